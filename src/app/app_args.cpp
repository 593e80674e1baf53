#include "app/app_args.h"

namespace {

bool IsBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

} // namespace

int32_t app_ParseArgs(const char* line, char* wordBuffer, char** pointerArray)
{
    if (line == nullptr || wordBuffer == nullptr || pointerArray == nullptr) return 0;

    wordBuffer[0] = '\0';
    int32_t count = 0;
    int32_t used = 0; // bytes of the word buffer written, terminators included
    bool quoted = false;
    bool wordOpen = false;
    // Once the words or the bytes run out the rest of the line is dropped.
    bool full = false;

    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(line); *at != '\0' && !full; at++) {
        const unsigned char byte = *at;
        if (byte == '"') {
            quoted = !quoted;
            continue;
        }
        if (IsBlank(byte) && !quoted) {
            if (wordOpen) {
                wordBuffer[used++] = '\0';
                wordOpen = false;
            }
            continue;
        }
        if (!wordOpen) {
            // A new word needs a pointer, one byte and its terminator.
            if (count >= APP_ARGS_MAX_WORDS || used + 2 > APP_ARGS_WORD_BYTES) {
                full = true;
                break;
            }
            pointerArray[count++] = wordBuffer + used;
            wordOpen = true;
        } else if (used + 2 > APP_ARGS_WORD_BYTES) {
            // No room for this byte and the terminator: cut the word here.
            full = true;
            break;
        }
        wordBuffer[used++] = static_cast<char>(byte);
    }

    if (wordOpen) wordBuffer[used] = '\0';
    return count;
}

namespace {

// The short escape of a C0 control, or 0 when it has none.
char ShortEscape(unsigned char c)
{
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    case 0x1B:
        return 'e';
    default:
        return 0;
    }
}

} // namespace

int32_t app_EscapeControls(const char* text, char* out, int32_t size)
{
    if (text == nullptr || out == nullptr || size < 1) return -1;
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int32_t used = 0;
    while (*in != 0) {
        char piece[8];
        int32_t pieceLength = 0;
        int32_t consumed = 1;
        const unsigned char c = *in;
        if (c < 0x20 || c == 0x7F) {
            piece[pieceLength++] = '\\';
            if (const char letter = ShortEscape(c))
                piece[pieceLength++] = letter;
            else {
                piece[pieceLength++] = 'x';
                piece[pieceLength++] = kHex[c >> 4];
                piece[pieceLength++] = kHex[c & 15];
            }
        } else if (c < 0x80)
            piece[pieceLength++] = static_cast<char>(c);
        else if (const int32_t length = app_Utf8Length(reinterpret_cast<const char*>(in))) {
            consumed = length;
            if (c == 0xC2 && in[1] <= 0x9F) // a C1 control
            {
                const char escape[] = {'\\', 'u', '0', '0', kHex[in[1] >> 4], kHex[in[1] & 15]};
                for (const char e : escape) piece[pieceLength++] = e;
            } else {
                for (int32_t i = 0; i < length; i++) piece[pieceLength++] = static_cast<char>(in[i]);
            }
        } else {
            piece[pieceLength++] = '\\';
            piece[pieceLength++] = 'x';
            piece[pieceLength++] = kHex[c >> 4];
            piece[pieceLength++] = kHex[c & 15];
        }
        if (used + pieceLength > size - 1) break;
        for (int32_t i = 0; i < pieceLength; i++) out[used++] = piece[i];
        in += consumed;
    }
    out[used] = '\0';
    return used;
}

int32_t app_Utf8Length(const char* text)
{
    if (text == nullptr || text[0] == '\0') return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    int32_t length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else
        return 0;
    if (bytes[1] < low || bytes[1] > high) return 0;
    for (int32_t i = 2; i < length; i++) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
    }
    return length;
}
