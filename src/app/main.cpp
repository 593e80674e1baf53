// Entry point. Until the window shell exists the program only says so.
#include <cstdio>

int main()
{
    std::fputs("stickwise: the window is not built yet\n", stderr);
    return 1;
}
