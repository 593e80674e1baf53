// Saves one of two settings records to a file and exits: the process the
// interrupted-save tests kill at chosen system calls.
//   ffb_save_child PATH a|b
// Record a: every entry on, scale 0.25; record b: every entry off, scale
// 0.75, so a file that mixes lines of the two reads as neither.
#include <cstdio>
#include <cstring>

#include "feedback/ffb_file.h"
#include "feedback/ffb_settings.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "a") != 0 && std::strcmp(argv[2], "b") != 0)) {
        std::fprintf(stderr, "usage: ffb_save_child PATH a|b\n");
        return 2;
    }
    const bool a = argv[2][0] == 'a';
    for (FEEDBACK_SETTING& entry : ffb_GetSettings()->entry) entry = FEEDBACK_SETTING{a ? 1 : 0, a ? 0.25f : 0.75f};
    return ffb_Write(argv[1]) == 0 ? 0 : 1;
}
