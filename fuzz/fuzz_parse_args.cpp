// Splits arbitrary command lines into buffers of exactly the sizes the start-up code uses,
// so AddressSanitizer catches any write past them, and checks every word lies inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    std::vector<char> words(APP_ARGS_WORD_BYTES);
    std::vector<char*> pointers(APP_ARGS_MAX_WORDS);

    int32_t count = app_ParseArgs(line.data(), words.data(), pointers.data());
    if (count < 0 || count > APP_ARGS_MAX_WORDS) std::abort();
    for (int32_t i = 0; i < count; i++) {
        const char* word = pointers[i];
        if (word < words.data() || word >= words.data() + words.size()) std::abort();
        if (std::memchr(word, '\0', words.data() + words.size() - word) == nullptr) std::abort();
    }
    return 0;
}
