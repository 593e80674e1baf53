#include "app/app_args.h"

namespace {

bool IsBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

} // namespace

int32_t app_ParseArgs(const char* line, char* wordBuffer, char** pointerArray)
{
    if (line == nullptr || wordBuffer == nullptr || pointerArray == nullptr)
        return 0;

    wordBuffer[0] = '\0';
    int32_t count = 0;
    int32_t used = 0; // bytes of the word buffer written, terminators included
    bool quoted = false;
    bool wordOpen = false;
    // Once the words or the bytes run out the rest of the line is dropped.
    bool full = false;

    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(line); *at != '\0' && !full;
         at++)
    {
        const unsigned char byte = *at;
        if (byte == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (IsBlank(byte) && !quoted)
        {
            if (wordOpen)
            {
                wordBuffer[used++] = '\0';
                wordOpen = false;
            }
            continue;
        }
        if (!wordOpen)
        {
            // A new word needs a pointer, one byte and its terminator.
            if (count >= APP_ARGS_MAX_WORDS || used + 2 > APP_ARGS_WORD_BYTES)
            {
                full = true;
                break;
            }
            pointerArray[count++] = wordBuffer + used;
            wordOpen = true;
        }
        else if (used + 2 > APP_ARGS_WORD_BYTES)
        {
            // No room for this byte and the terminator: cut the word here.
            full = true;
            break;
        }
        wordBuffer[used++] = static_cast<char>(byte);
    }

    if (wordOpen)
        wordBuffer[used] = '\0';
    return count;
}
