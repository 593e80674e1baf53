// The .FFB settings file: writer and tolerant two-pass reader.
#include "feedback/ffb_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "feedback/ffb_settings.h"
#include "joy/ejoy_kinds.h"
#include "platform/fs/fs.h"
#include "util/efile.h"

namespace {

constexpr int32_t FFB_FILE_VERSION = 1;
constexpr int32_t FFB_LINE_BYTES = 1024; // longer physical lines come back in pieces
constexpr int32_t FFB_MAX_TOKENS = 100;
constexpr int32_t FFB_FORMAT_BYTES = 256;                           // one written line; "%f" of FLT_MAX is 46 chars
constexpr unsigned char FFB_BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF}; // UTF-8, from Windows editors

const char* const FFB_RULE = "//############################################";

// Keywords in record order. The kinds' overall scalars (entries 0..5) are
// named by the kinds table (ffb_Keyword).
// clang-format off
const char* const FFB_KEYWORDS[FFB_ENTRY_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "YAW", "PITCH", "VELOCITY", "G", "BALANCE", "LEVEL",
    "STRESS", "ENGINE", "GROUND_FRICTION",
    "FIRE_CANNON",
    "LAUNCH_MISSILE", "DROP_BOMB", "JETTISON_ORDNANCE", "TOUCHDOWN", "EJECT", "PARACHUTE",
    "GEAR", "AFTERBURNER", "BULLET_HIT", "MISSILE_HIT", "EXPLODE", "CRASH"};
// clang-format on

// Section comments and the entries each section holds (first, end).
struct FFB_SECTION {
    const char* comment;
    int32_t first;
    int32_t end;
};
const FFB_SECTION FFB_SECTIONS[] = {
    {"// OVERALL SCALARS", FFB_FORCE, FFB_YAW},  {"// FORCE", FFB_YAW, FFB_STRESS},
    {"// VIBRATE", FFB_STRESS, FFB_FIRE_CANNON}, {"// TWITCH", FFB_FIRE_CANNON, FFB_LAUNCH_MISSILE},
    {"// JOLT", FFB_LAUNCH_MISSILE, FFB_GEAR},   {"// SHOCK", FFB_GEAR, FFB_ENTRY_COUNT},
};

// The keyword of settings entry index.
const char* ffb_Keyword(int32_t index)
{
    for (int32_t n = 0; n < ejoy_KindCount(); n++) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        if (kind->settingsEntry == index) return kind->keyword;
    }
    return FFB_KEYWORDS[index] != nullptr ? FFB_KEYWORDS[index] : "";
}

// The "C" locale, made once: numbers always use a decimal point.
locale_t ffb_CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// White space as the C locale knows it; bytes 0x80 and above never separate.
bool ffb_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char ffb_Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whole-token comparison, ASCII case folded.
bool ffb_SameWord(const char* token, const char* keyword)
{
    while (*token != '\0' && *keyword != '\0') {
        if (ffb_Upper(*token) != ffb_Upper(*keyword)) return false;
        token++;
        keyword++;
    }
    return *token == '\0' && *keyword == '\0';
}

// Splits line into tokens written to store (at least strlen(line) + 1 bytes):
// white space separates, a double quote toggles quoting and is dropped.
// Records up to FFB_MAX_TOKENS token pointers; result: the number recorded.
int32_t ffb_Tokenize(const char* line, char* store, const char** tokens)
{
    int32_t count = 0;
    const char* in = line;
    char* out = store;
    for (;;) {
        while (ffb_IsSpace(*in)) in++;
        if (*in == '\0') break;
        char* token = out;
        bool quoted = false;
        while (*in != '\0' && (quoted || !ffb_IsSpace(*in))) {
            if (*in == '"')
                quoted = !quoted;
            else
                *out++ = *in;
            in++;
        }
        *out++ = '\0';
        if (count < FFB_MAX_TOKENS) tokens[count++] = token;
    }
    return count;
}

// Text-to-long as far as the text is valid (0 when nothing is), held to the
// 32-bit range.
int32_t ffb_ParseInt(const char* text, locale_t c)
{
    long value = strtol_l(text, nullptr, 10, c);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Text-to-double as far as the text is valid, stored as a float; a value that
// is no finite float takes fallback so no NaN or infinity reaches a device.
float ffb_ParseScale(const char* text, float fallback, locale_t c)
{
    float value = static_cast<float>(strtod_l(text, nullptr, c));
    return std::isfinite(value) ? value : fallback;
}

int32_t ffb_FindKeyword(const char* token)
{
    for (int32_t i = 0; i < FFB_ENTRY_COUNT; i++) {
        if (ffb_SameWord(token, ffb_Keyword(i))) return i;
    }
    return -1;
}

FFB_READ_NOTES g_notes = {-1, 0, {}};
int32_t g_lastUnread = 0; // number of the line noted last

// The whole token is a number of the kind asked for, as strtol / strtod read it.
bool ffb_IsWholeInt(const char* text, locale_t c)
{
    char* end = nullptr;
    strtol_l(text, &end, 10, c);
    return end != text && *end == '\0';
}

bool ffb_IsWholeScale(const char* text, locale_t c)
{
    char* end = nullptr;
    const float value = static_cast<float>(strtod_l(text, &end, c));
    return end != text && *end == '\0' && std::isfinite(value);
}

// Keeps one line that was not understood (the first few with their text);
// a long line's later pieces add nothing.
void ffb_NoteUnread(int32_t number, const char* line)
{
    if (g_notes.unreadCount > 0 && g_lastUnread == number) return;
    g_lastUnread = number;
    if (g_notes.unreadCount < FFB_UNREAD_KEPT) {
        FFB_UNREAD_LINE& note = g_notes.unread[g_notes.unreadCount];
        note.number = number;
        while (ffb_IsSpace(*line)) line++;
        size_t length = std::strlen(line);
        if (length > sizeof note.text - 1) {
            length = sizeof note.text - 1;
            // A character cut in two would show as stray bytes: cut before it.
            while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) length--;
        }
        std::memcpy(note.text, line, length);
        note.text[length] = '\0';
    }
    g_notes.unreadCount++;
}

// Whether a line of count tokens (count > 0) has the read form; see
// ffb_LastReadNotes.
bool ffb_IsUnderstood(const char* const* tokens, int32_t count, locale_t c)
{
    if (ffb_SameWord(tokens[0], "VERSION")) return count >= 2 && ffb_IsWholeInt(tokens[1], c);
    if (ffb_FindKeyword(tokens[0]) < 0 || count < 3) return false;
    return ffb_IsWholeInt(tokens[1], c) && ffb_IsWholeScale(tokens[2], c);
}

bool ffb_IsSkipped(const char* line) { return line[0] == '\0' || (line[0] == '/' && line[1] == '/'); }

// Writes one line; a short write counts as a failure.
bool ffb_PutLine(EFILE* file, const char* text)
{
    return efile_WriteLine(file, text) == static_cast<int32_t>(std::strlen(text)) + 2;
}

int32_t ffb_WriteLines(EFILE* file, locale_t c)
{
    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    char text[FFB_FORMAT_BYTES];
    locale_t previous = uselocale(c);
    int32_t result = 0;

    std::snprintf(text, sizeof text, "VERSION %ld", static_cast<long>(FFB_FILE_VERSION));
    const char* head[] = {FFB_RULE, "// Tervano Force Feedback Settings File", FFB_RULE, "", text, ""};
    for (const char* line : head) {
        if (!ffb_PutLine(file, line)) result = -1;
    }
    bool firstSection = true;
    for (const FFB_SECTION& section : FFB_SECTIONS) {
        if (!firstSection && !ffb_PutLine(file, "")) result = -1;
        firstSection = false;
        if (!ffb_PutLine(file, section.comment)) result = -1;
        for (int32_t i = section.first; i < section.end; i++) {
            const FEEDBACK_SETTING& entry = settings->entry[i];
            std::snprintf(text, sizeof text, "%s %ld %f", ffb_Keyword(i), static_cast<long>(entry.enabled),
                          static_cast<double>(entry.scale));
            if (!ffb_PutLine(file, text)) result = -1;
        }
    }
    uselocale(previous);
    return result;
}

} // namespace

namespace {

// Appended to the old contents while a file is rewritten in place: the last
// version line counts, so until the new text is whole the reader refuses the
// file instead of reading a mix of new and old lines.
const char* const FFB_DAMAGED_MARK =
    "\r\n// Stickwise was stopped while saving this file: it is incomplete.\r\nVERSION 0\r\n";

// The settings as the file's text in a memory file, or null.
EFILE* ffb_Text(void)
{
    locale_t c = ffb_CLocale();
    if (c == static_cast<locale_t>(0)) return nullptr;
    EFILE* file = efile_Open(nullptr, EFILE_MEMORY | EFILE_WRITE);
    if (file == nullptr) return nullptr;
    if (ffb_WriteLines(file, c) != 0) {
        efile_Close(file);
        return nullptr;
    }
    return file;
}

// Where the version number of the text stands: written last when the file
// is rewritten in place. -1 when the text has none.
int32_t ffb_VersionDigitOffset(const EFILE* file)
{
    char line[32];
    const int length = std::snprintf(line, sizeof line, "\r\nVERSION %ld\r\n", static_cast<long>(FFB_FILE_VERSION));
    const void* found = memmem(file->buffer, static_cast<size_t>(file->size), line, static_cast<size_t>(length));
    if (found == nullptr) return -1;
    return static_cast<int32_t>(static_cast<const uint8_t*>(found) - file->buffer) + length - 3;
}

} // namespace

int32_t ffb_Write(const char* path)
{
    if (path == nullptr || path[0] == '\0') return -1;
    // The lines are made in memory and handed to the file layer whole, which
    // decides how the file on disk is replaced.
    EFILE* file = ffb_Text();
    if (file == nullptr) return -1;
    const int32_t digit = ffb_VersionDigitOffset(file);
    const FS_IN_PLACE_GUARD guard = {digit, '0', FFB_DAMAGED_MARK};
    const int32_t result =
        fs_SaveFileGuarded(path, file->buffer, file->size, digit >= 0 ? &guard : nullptr) == 0 ? 0 : -1;
    const int saved = errno; // the caller reports the reason
    efile_Close(file);
    errno = saved;
    return result;
}

int32_t ffb_WriteNew(const char* path, const char* suffix, char* chosen, int32_t chosenSize)
{
    if (path == nullptr || path[0] == '\0' || suffix == nullptr || chosen == nullptr || chosenSize <= 0) return -1;
    EFILE* file = ffb_Text();
    if (file == nullptr) return -1;
    const int32_t result = fs_SaveNewFile(path, suffix, file->buffer, file->size, chosen, chosenSize);
    const int saved = errno;
    efile_Close(file);
    errno = saved;
    return result;
}

int32_t ffb_Read(const char* path)
{
    g_notes.fileBytes = -1;
    g_notes.unreadCount = 0;
    if (path == nullptr) return -1;
    locale_t c = ffb_CLocale();
    if (c == static_cast<locale_t>(0)) return -1;
    EFILE* file = efile_Open(path, EFILE_READ | EFILE_SHARED);
    if (file == nullptr) return -1;
    g_notes.fileBytes = file->size;
    // The writer makes about 1 kB; a bigger file is no settings file, and
    // reading it a byte at a time would hold the program for minutes.
    if (file->size > FFB_MAX_FILE_BYTES) {
        efile_Close(file);
        errno = EFBIG;
        return -1;
    }
    errno = 0; // from here a failure with errno 0 is the content's fault

    ffb_SetDefaults();
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();
    char line[FFB_LINE_BYTES];
    char store[FFB_LINE_BYTES + 1];
    const char* tokens[FFB_MAX_TOKENS];

    // A leading byte-order mark is no part of the first line.
    unsigned char head[sizeof FFB_BYTE_ORDER_MARK];
    int32_t start = 0;
    if (efile_Read(file, head, sizeof head) == static_cast<int32_t>(sizeof head) &&
        std::memcmp(head, FFB_BYTE_ORDER_MARK, sizeof head) == 0)
        start = sizeof head;
    if (efile_Seek(file, start, 0) < 0) {
        efile_Close(file);
        return -1;
    }

    // First pass: the last version line decides.
    if (efile_ReadLine(file, line, sizeof line) < 0) {
        efile_Close(file);
        return -1;
    }
    long version = 0;
    do {
        if (ffb_IsSkipped(line)) continue;
        int32_t count = ffb_Tokenize(line, store, tokens);
        if (count >= 2 && ffb_SameWord(tokens[0], "VERSION")) version = ffb_ParseInt(tokens[1], c);
    } while (efile_ReadLine(file, line, sizeof line) >= 0);
    if (version != FFB_FILE_VERSION || efile_Seek(file, start, 0) < 0) {
        efile_Close(file);
        return -1;
    }

    // Second pass: keyword lines, the last one of a keyword wins. Lines are
    // numbered as the user's editor does: the pieces of a cut long line
    // share one number.
    int32_t number = 0;
    bool continued = false;
    for (int32_t length; (length = efile_ReadLine(file, line, sizeof line)) >= 0;) {
        if (!continued) number++;
        continued = length == FFB_LINE_BYTES - 1;
        if (ffb_IsSkipped(line)) continue;
        int32_t count = ffb_Tokenize(line, store, tokens);
        if (count > 0 && !ffb_IsUnderstood(tokens, count, c)) ffb_NoteUnread(number, line);
        if (count < 3) continue;
        int32_t index = ffb_FindKeyword(tokens[0]);
        if (index < 0) continue;
        settings->entry[index].enabled = ffb_ParseInt(tokens[1], c);
        settings->entry[index].scale = ffb_ParseScale(tokens[2], defaults->entry[index].scale, c);
    }
    efile_Close(file);
    return 0;
}

const FFB_READ_NOTES* ffb_LastReadNotes(void) { return &g_notes; }
