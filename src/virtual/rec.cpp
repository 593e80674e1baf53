/*
 * Writes and reads force-feedback recordings, one JSON object per line: the header first, then one
 * line per event. The format functions build text into a REC_LINE_BYTES buffer through Add, which
 * cuts rather than overflows. rec_Create writes the header and starts the clock. Each rec_Write
 * then sends one event line with a single write. Reading flattens each line into up to 64
 * path/value leaves with a small recursive parser, then picks members by path with range checks.
 * rec_ReadFile applies this line by line and accepts a recording whose last line was cut.
 */
#include "virtual/rec.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "virtual/vdesc.h"

namespace {

// Indexed by event kind, so the order must follow the REC_ kind numbers; rec_KindName and the
// parser's kind lookup both rely on it.
const char* const kKindNames[REC_KIND_COUNT] = {"upload", "erase",      "play", "stop",
                                                "gain",   "autocenter", "end",  "input"};

// ---- writing lines ------------------------------------------------------------

struct Line {
    char* out;
    int32_t length;
};

void Add(Line* line, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Add(Line* line, const char* format, ...)
{
    // room counts the terminating NUL. Once only that byte is left, later Adds write nothing, so
    // length stays below REC_LINE_BYTES.
    const int32_t room = REC_LINE_BYTES - line->length;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line->out + line->length, static_cast<size_t>(room), format, args);
    va_end(args);
    // vsnprintf gives the length it would have written. If that does not fit, length grows only by
    // what was stored. For example, room 10 and written 15 add 9, leaving room 1 and the buffer
    // full.
    if (written > 0) line->length += written < room ? written : room - 1;
}

void AddString(Line* line, const char* text)
{
    Add(line, "\"");
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != '\0'; at++) {
        if (*at == '"' || *at == '\\')
            Add(line, "\\%c", *at);
        else if (*at < 0x20 || *at == 0x7F)
            Add(line, "\\u%04x", *at);
        else
            Add(line, "%c", *at);
    }
    Add(line, "\"");
}

void AddEnvelope(Line* line, const ff_envelope& envelope)
{
    Add(line, ",\"envelope\":{\"attack_length\":%u,\"attack_level\":%u,\"fade_length\":%u,\"fade_level\":%u}",
        envelope.attack_length, envelope.attack_level, envelope.fade_length, envelope.fade_level);
}

void AddEffect(Line* line, const ff_effect& effect)
{
    // A type vdesc knows is written as its name and any other as its number; Named accepts either
    // form on reading.
    const char* type = vdesc_TypeName(effect.type);
    if (type != nullptr)
        Add(line, "{\"type\":\"%s\"", type);
    else
        Add(line, "{\"type\":%u", effect.type);
    Add(line, ",\"id\":%d,\"direction\":%u,\"trigger\":{\"button\":%u,\"interval\":%u}", effect.id, effect.direction,
        effect.trigger.button, effect.trigger.interval);
    Add(line, ",\"replay\":{\"length\":%u,\"delay\":%u}", effect.replay.length, effect.replay.delay);
    // Only the union member that matches the type is written; other types get no type-specific
    // part.
    switch (effect.type) {
    case FF_CONSTANT:
        Add(line, ",\"constant\":{\"level\":%d", effect.u.constant.level);
        AddEnvelope(line, effect.u.constant.envelope);
        Add(line, "}");
        break;
    case FF_RAMP:
        Add(line, ",\"ramp\":{\"start_level\":%d,\"end_level\":%d", effect.u.ramp.start_level, effect.u.ramp.end_level);
        AddEnvelope(line, effect.u.ramp.envelope);
        Add(line, "}");
        break;
    case FF_PERIODIC: {
        const ff_periodic_effect& periodic = effect.u.periodic;
        const char* waveform = vdesc_WaveformName(periodic.waveform);
        if (waveform != nullptr)
            Add(line, ",\"periodic\":{\"waveform\":\"%s\"", waveform);
        else
            Add(line, ",\"periodic\":{\"waveform\":%u", periodic.waveform);
        Add(line, ",\"period\":%u,\"magnitude\":%d,\"offset\":%d,\"phase\":%u", periodic.period, periodic.magnitude,
            periodic.offset, periodic.phase);
        AddEnvelope(line, periodic.envelope);
        Add(line, ",\"custom_len\":%u}", periodic.custom_len);
        break;
    }
    case FF_SPRING:
    case FF_FRICTION:
    case FF_DAMPER:
    case FF_INERTIA:
        Add(line, ",\"condition\":[");
        // Both condition axes are always written, as array elements 0 and 1.
        for (int axis = 0; axis < 2; axis++) {
            const ff_condition_effect& c = effect.u.condition[axis];
            Add(line,
                "%s{\"right_saturation\":%u,\"left_saturation\":%u,\"right_coeff\":%d,\"left_coeff\":%d,"
                "\"deadband\":%u,\"center\":%d}",
                axis == 0 ? "" : ",", c.right_saturation, c.left_saturation, c.right_coeff, c.left_coeff, c.deadband,
                c.center);
        }
        Add(line, "]");
        break;
    case FF_RUMBLE:
        Add(line, ",\"rumble\":{\"strong_magnitude\":%u,\"weak_magnitude\":%u}", effect.u.rumble.strong_magnitude,
            effect.u.rumble.weak_magnitude);
        break;
    default:
        break;
    }
    Add(line, "}");
}

// ---- reading lines: JSON flattened into paths ("effect.replay.length",
// "effect.condition.1.center") and their values ---------------------------------

constexpr int kMaxLeaves = 64;
constexpr int kPathBytes = 64;
constexpr int kStringBytes = 160;

struct Leaf {
    // The dotted path of the value, such as "effect.replay.length".
    char path[kPathBytes];
    int isString; // else a number (true and false are 1 and 0)
    long long number;
    char text[kStringBytes];
};

// Leaves are stored in reading order, and failure keeps the reason of the first error.
struct Parser {
    const char* at;
    Leaf leaves[kMaxLeaves];
    int count;
    const char* failure; // null while all is well
};

void SkipBlanks(Parser* p)
{
    while (*p->at == ' ' || *p->at == '\t' || *p->at == '\r' || *p->at == '\n') p->at++;
}

int Fail(Parser* p, const char* why)
{
    // Only the first reason is kept; later failures keep the message but still return -1, so
    // callers can return Fail directly.
    if (p->failure == nullptr) p->failure = why;
    return -1;
}

Leaf* NewLeaf(Parser* p, const char* path)
{
    if (p->count >= kMaxLeaves) {
        Fail(p, "too many members");
        return nullptr;
    }
    Leaf* leaf = &p->leaves[p->count++];
    // The path always fits here, because ReadMember already refuses paths of kPathBytes or more.
    std::snprintf(leaf->path, sizeof leaf->path, "%s", path);
    leaf->isString = 0;
    leaf->number = 0;
    leaf->text[0] = '\0';
    return leaf;
}

// Reads a JSON string into out (cut at size); the cursor is on the quote.
int ReadString(Parser* p, char* out, int size)
{
    // Expects the cursor on the opening quote and leaves it just after the closing quote. A string
    // longer than size - 1 characters is cut, but the rest is still read past.
    if (*p->at != '"') return Fail(p, "a string was expected");
    p->at++;
    int length = 0;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p->at);
        if (c == '\0') return Fail(p, "a string does not end");
        p->at++;
        if (c == '"') break;
        if (c < 0x20) return Fail(p, "a control character in a string");
        if (c == '\\') {
            // A backslash at the very end of the text gives '\0' here, which falls to the default
            // case and fails.
            const char escape = *p->at++;
            switch (escape) {
            case '"':
                c = '"';
                break;
            case '\\':
                c = '\\';
                break;
            case '/':
                c = '/';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u': {
                unsigned code = 0;
                for (int i = 0; i < 4; i++) {
                    const char h = *p->at++;
                    code <<= 4;
                    // A NUL among the four digits is not a hex digit, so the escape fails instead
                    // of reading past the end.
                    if (h >= '0' && h <= '9')
                        code |= static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        code |= static_cast<unsigned>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        code |= static_cast<unsigned>(h - 'A' + 10);
                    else
                        return Fail(p, "a bad \\u escape");
                }
                // Only the controls this format writes are read back; others become '?'.
                c = code < 0x80 ? static_cast<unsigned char>(code) : '?';
                break;
            }
            default:
                return Fail(p, "a bad escape in a string");
            }
        }
        if (length < size - 1) out[length++] = static_cast<char>(c);
    }
    out[length] = '\0';
    return 0;
}

int ReadValue(Parser* p, const char* path, int depth);

int ReadMember(Parser* p, const char* path, const char* name, int depth)
{
    char child[kPathBytes];
    // Joins the path with a dot, for example "effect" and "replay" give "effect.replay"; at the
    // top the path is empty and no dot is added.
    const int n = std::snprintf(child, sizeof child, "%s%s%s", path, path[0] != '\0' ? "." : "", name);
    if (n >= static_cast<int>(sizeof child)) return Fail(p, "a member's name is too long");
    return ReadValue(p, child, depth + 1);
}

int ReadValue(Parser* p, const char* path, int depth)
{
    // The top object is depth 0, so "effect.condition.1.center" is read at depth 4.
    if (depth > 6) return Fail(p, "nested too deeply");
    SkipBlanks(p);
    const char c = *p->at;
    if (c == '{') {
        p->at++;
        SkipBlanks(p);
        if (*p->at == '}') {
            p->at++;
            return 0;
        }
        for (;;) {
            SkipBlanks(p);
            char name[kPathBytes];
            if (ReadString(p, name, sizeof name) != 0) return -1;
            SkipBlanks(p);
            if (*p->at++ != ':') return Fail(p, "':' was expected");
            if (ReadMember(p, path, name, depth) != 0) return -1;
            SkipBlanks(p);
            if (*p->at == ',') {
                p->at++;
                continue;
            }
            if (*p->at == '}') {
                p->at++;
                return 0;
            }
            return Fail(p, "',' or '}' was expected");
        }
    }
    if (c == '[') {
        p->at++;
        SkipBlanks(p);
        if (*p->at == ']') {
            p->at++;
            return 0;
        }
        for (int index = 0;; index++) {
            // Array elements become members named by their index, giving paths such as
            // "effect.condition.0".
            char name[12];
            std::snprintf(name, sizeof name, "%d", index);
            if (ReadMember(p, path, name, depth) != 0) return -1;
            SkipBlanks(p);
            if (*p->at == ',') {
                p->at++;
                continue;
            }
            if (*p->at == ']') {
                p->at++;
                return 0;
            }
            return Fail(p, "',' or ']' was expected");
        }
    }
    // Objects and arrays make no leaf of their own; only scalars do. A repeated key makes a second
    // leaf, but Find returns the first one.
    Leaf* leaf = NewLeaf(p, path);
    if (leaf == nullptr) return -1;
    if (c == '"') {
        leaf->isString = 1;
        return ReadString(p, leaf->text, sizeof leaf->text);
    }
    // Only the prefix is checked; text such as "truex" passes here and then fails at the following
    // ',' or '}' check.
    if (std::strncmp(p->at, "true", 4) == 0 || std::strncmp(p->at, "false", 5) == 0) {
        leaf->number = c == 't' ? 1 : 0;
        p->at += c == 't' ? 4 : 5;
        return 0;
    }
    // null and a leading '+' are not accepted and reach the "a value was expected" failure.
    if (c == '-' || (c >= '0' && c <= '9')) {
        char* end = nullptr;
        errno = 0;
        leaf->number = std::strtoll(p->at, &end, 10);
        // strtoll sets ERANGE for values outside long long; a lone "-" leaves end at the start and
        // also fails.
        if (errno != 0 || end == p->at) return Fail(p, "a number out of range");
        if (*end == '.' || *end == 'e' || *end == 'E') return Fail(p, "numbers here are whole");
        p->at = end;
        return 0;
    }
    return Fail(p, "a value was expected");
}

const Leaf* Find(const Parser* p, const char* path)
{
    // Linear search; the first leaf with the path wins.
    for (int i = 0; i < p->count; i++)
        if (std::strcmp(p->leaves[i].path, path) == 0) return &p->leaves[i];
    return nullptr;
}

// Reads the number at path into *out within minimum..maximum. A missing
// member is 0 unless required.
int Number(Parser* p, const char* path, long long minimum, long long maximum, int required, long long* out)
{
    const Leaf* leaf = Find(p, path);
    if (leaf == nullptr) {
        *out = 0;
        // When the member is not required, a missing member reads as 0 and succeeds. On a type or
        // range failure, *out is left as it was.
        return required != 0 ? Fail(p, "a member is missing") : 0;
    }
    if (leaf->isString != 0) return Fail(p, "a member should be a number");
    if (leaf->number < minimum || leaf->number > maximum) return Fail(p, "a number is out of its range");
    *out = leaf->number;
    return 0;
}

// Unsigned and signed 16-bit fields of the kernel record.
int U16(Parser* p, const char* path, uint16_t* out)
{
    long long value = 0;
    // The member is optional, so a missing one gives 0.
    if (Number(p, path, 0, 0xFFFF, 0, &value) != 0) return -1;
    *out = static_cast<uint16_t>(value);
    return 0;
}

int S16(Parser* p, const char* path, int16_t* out)
{
    long long value = 0;
    if (Number(p, path, -0x8000, 0x7FFF, 0, &value) != 0) return -1;
    *out = static_cast<int16_t>(value);
    return 0;
}

// A name or a number: the names of vdesc, or the kernel's number itself.
int Named(Parser* p, const char* path, int32_t (*fromName)(const char*), uint16_t* out)
{
    const Leaf* leaf = Find(p, path);
    // The member is required. A number goes through U16's 0..0xFFFF check; a name goes through
    // fromName, where a negative result means the name is unknown.
    if (leaf == nullptr) return Fail(p, "a member is missing");
    if (leaf->isString == 0) return U16(p, path, out);
    const int32_t value = fromName(leaf->text);
    if (value < 0) return Fail(p, "an unknown type or waveform name");
    *out = static_cast<uint16_t>(value);
    return 0;
}

int Envelope(Parser* p, const char* prefix, ff_envelope* out)
{
    char path[kPathBytes];
    int status = 0;
    std::snprintf(path, sizeof path, "%s.envelope.attack_length", prefix);
    // Results are or-ed together, so all four members are read even after one fails; the first
    // message is the one kept.
    status |= U16(p, path, &out->attack_length);
    std::snprintf(path, sizeof path, "%s.envelope.attack_level", prefix);
    status |= U16(p, path, &out->attack_level);
    std::snprintf(path, sizeof path, "%s.envelope.fade_length", prefix);
    status |= U16(p, path, &out->fade_length);
    std::snprintf(path, sizeof path, "%s.envelope.fade_level", prefix);
    status |= U16(p, path, &out->fade_level);
    return status;
}

int ReadEffect(Parser* p, ff_effect* out)
{
    *out = ff_effect{};
    int status = Named(p, "effect.type", vdesc_TypeFromName, &out->type);
    // Its status is not or-ed in, but a failure still lands in p->failure, which rec_ParseLine
    // checks after ReadEffect.
    S16(p, "effect.id", &out->id);
    status |= U16(p, "effect.direction", &out->direction);
    status |= U16(p, "effect.trigger.button", &out->trigger.button);
    status |= U16(p, "effect.trigger.interval", &out->trigger.interval);
    status |= U16(p, "effect.replay.length", &out->replay.length);
    status |= U16(p, "effect.replay.delay", &out->replay.delay);
    // The union is read only when the common members, including the type, were read.
    if (status != 0) return -1;
    switch (out->type) {
    case FF_CONSTANT:
        status |= S16(p, "effect.constant.level", &out->u.constant.level);
        status |= Envelope(p, "effect.constant", &out->u.constant.envelope);
        break;
    case FF_RAMP:
        status |= S16(p, "effect.ramp.start_level", &out->u.ramp.start_level);
        status |= S16(p, "effect.ramp.end_level", &out->u.ramp.end_level);
        status |= Envelope(p, "effect.ramp", &out->u.ramp.envelope);
        break;
    case FF_PERIODIC:
        status |= Named(p, "effect.periodic.waveform", vdesc_WaveformFromName, &out->u.periodic.waveform);
        status |= U16(p, "effect.periodic.period", &out->u.periodic.period);
        status |= S16(p, "effect.periodic.magnitude", &out->u.periodic.magnitude);
        status |= S16(p, "effect.periodic.offset", &out->u.periodic.offset);
        status |= U16(p, "effect.periodic.phase", &out->u.periodic.phase);
        status |= Envelope(p, "effect.periodic", &out->u.periodic.envelope);
        {
            long long length = 0;
            // custom_len is 32 bits wide, so it is read through Number with its own range rather
            // than through U16.
            status |= Number(p, "effect.periodic.custom_len", 0, UINT32_MAX, 0, &length);
            out->u.periodic.custom_len = static_cast<uint32_t>(length);
        }
        break;
    case FF_SPRING:
    case FF_FRICTION:
    case FF_DAMPER:
    case FF_INERTIA:
        for (int axis = 0; axis < 2; axis++) {
            ff_condition_effect* c = &out->u.condition[axis];
            char path[kPathBytes];
            std::snprintf(path, sizeof path, "effect.condition.%d.right_saturation", axis);
            status |= U16(p, path, &c->right_saturation);
            std::snprintf(path, sizeof path, "effect.condition.%d.left_saturation", axis);
            status |= U16(p, path, &c->left_saturation);
            std::snprintf(path, sizeof path, "effect.condition.%d.right_coeff", axis);
            status |= S16(p, path, &c->right_coeff);
            std::snprintf(path, sizeof path, "effect.condition.%d.left_coeff", axis);
            status |= S16(p, path, &c->left_coeff);
            std::snprintf(path, sizeof path, "effect.condition.%d.deadband", axis);
            status |= U16(p, path, &c->deadband);
            std::snprintf(path, sizeof path, "effect.condition.%d.center", axis);
            status |= S16(p, path, &c->center);
        }
        break;
    case FF_RUMBLE:
        status |= U16(p, "effect.rumble.strong_magnitude", &out->u.rumble.strong_magnitude);
        status |= U16(p, "effect.rumble.weak_magnitude", &out->u.rumble.weak_magnitude);
        break;
    default:
        break;
    }
    return status != 0 ? -1 : 0;
}

void CopyText(const Parser* p, const char* path, char* out, size_t size)
{
    const Leaf* leaf = Find(p, path);
    // A missing member, or one holding a number, gives an empty string.
    std::snprintf(out, size, "%s", leaf != nullptr && leaf->isString != 0 ? leaf->text : "");
}

int64_t MonotonicNs(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The clock is monotonic, so changes to the wall clock do not shift recording times; for
    // example, 2 s and 5 ns give 2,000,000,005.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

const char* rec_KindName(int32_t kind) { return kind >= 0 && kind < REC_KIND_COUNT ? kKindNames[kind] : nullptr; }

// out must hold REC_LINE_BYTES. The result is the line's length without the NUL, including the
// final newline.
int32_t rec_FormatHeader(const REC_HEADER* header, char* out)
{
    if (header == nullptr || out == nullptr) return -1;
    Line line{out, 0};
    out[0] = '\0';
    Add(&line, "{\"format\":\"%s\",\"version\":%d,\"mode\":", REC_FORMAT, header->version);
    AddString(&line, header->mode);
    Add(&line, ",\"device\":{\"name\":");
    AddString(&line, header->name);
    Add(&line, ",\"node\":");
    AddString(&line, header->node);
    Add(&line, ",\"vendor\":%d,\"product\":%d,\"effects_max\":%d}", header->vendor, header->product,
        header->effectsMax);
    // The real block is written only if either of its texts is set; a header without it reads back
    // as two empty texts.
    if (header->realName[0] != '\0' || header->realNode[0] != '\0') {
        Add(&line, ",\"real\":{\"name\":");
        AddString(&line, header->realName);
        Add(&line, ",\"node\":");
        AddString(&line, header->realNode);
        Add(&line, "}");
    }
    Add(&line, "}\n");
    return line.length;
}

int32_t rec_FormatEvent(const REC_EVENT* event, char* out)
{
    if (event == nullptr || out == nullptr) return -1;
    const char* kind = rec_KindName(event->kind);
    if (kind == nullptr) return -1;
    Line line{out, 0};
    out[0] = '\0';
    // Each kind writes just the members that rec_ParseLine reads for it; an end event carries only
    // us and event.
    Add(&line, "{\"us\":%lld,\"event\":\"%s\"", static_cast<long long>(event->us), kind);
    switch (event->kind) {
    case REC_UPLOAD:
        Add(&line, ",\"id\":%d,\"update\":%s,\"result\":%d,\"effect\":", event->id,
            event->update != 0 ? "true" : "false", event->result);
        AddEffect(&line, event->effect);
        break;
    case REC_ERASE:
        Add(&line, ",\"id\":%d,\"result\":%d", event->id, event->result);
        break;
    case REC_PLAY:
        Add(&line, ",\"id\":%d,\"count\":%d", event->id, event->value);
        break;
    case REC_STOP:
        Add(&line, ",\"id\":%d", event->id);
        break;
    case REC_GAIN:
    case REC_AUTOCENTER:
        Add(&line, ",\"value\":%d", event->value);
        break;
    case REC_INPUT:
        Add(&line, ",\"type\":%d,\"code\":%d,\"value\":%d", event->inputType, event->inputCode, event->value);
        break;
    default:
        break;
    }
    Add(&line, "}\n");
    return line.length;
}

// Returns 1 for a header line, 0 for an event line with *event filled, and -1 with a message in
// error. Only the output that matches the result is written.
int32_t rec_ParseLine(const char* text, REC_HEADER* header, REC_EVENT* event, char* error)
{
    if (text == nullptr || header == nullptr || event == nullptr || error == nullptr) return -1;
    // Each thread has its own parser, and every call starts over by resetting count and failure.
    static thread_local Parser parser; // large; kept off the stack
    Parser* p = &parser;
    p->at = text;
    p->count = 0;
    p->failure = nullptr;
    SkipBlanks(p);
    if (*p->at != '{') Fail(p, "a line is one JSON object");
    // ReadValue runs only if the line starts with '{', because Fail does not stop the flow by
    // itself.
    if (p->failure == nullptr) ReadValue(p, "", 0);
    if (p->failure == nullptr) {
        SkipBlanks(p);
        if (*p->at != '\0') Fail(p, "text after the object");
    }
    if (p->failure != nullptr) {
        std::snprintf(error, REC_ERROR_BYTES, "%s", p->failure);
        return -1;
    }

    // Any line with a "format" member is treated as the header.
    if (Find(p, "format") != nullptr) {
        char format[kStringBytes];
        CopyText(p, "format", format, sizeof format);
        long long version = 0;
        if (std::strcmp(format, REC_FORMAT) != 0) {
            std::snprintf(error, REC_ERROR_BYTES, "not a Stickwise recording (format \"%.60s\")", format);
            return -1;
        }
        // The version is required and must equal REC_VERSION exactly; a missing version is
        // reported as version 0.
        if (Number(p, "version", 0, INT32_MAX, 1, &version) != 0 || version != REC_VERSION) {
            std::snprintf(error, REC_ERROR_BYTES, "recording format version %lld; this program reads version %d",
                          version, REC_VERSION);
            return -1;
        }
        *header = REC_HEADER{};
        header->version = static_cast<int32_t>(version);
        CopyText(p, "mode", header->mode, sizeof header->mode);
        CopyText(p, "device.name", header->name, sizeof header->name);
        CopyText(p, "device.node", header->node, sizeof header->node);
        CopyText(p, "real.name", header->realName, sizeof header->realName);
        CopyText(p, "real.node", header->realNode, sizeof header->realNode);
        long long number = 0;
        // These results are not checked one by one; any failure is caught by the p->failure test
        // below.
        Number(p, "device.vendor", 0, 0xFFFF, 0, &number);
        header->vendor = static_cast<int32_t>(number);
        Number(p, "device.product", 0, 0xFFFF, 0, &number);
        header->product = static_cast<int32_t>(number);
        Number(p, "device.effects_max", 0, INT32_MAX, 0, &number);
        header->effectsMax = static_cast<int32_t>(number);
        if (p->failure != nullptr) {
            std::snprintf(error, REC_ERROR_BYTES, "header: %s", p->failure);
            return -1;
        }
        return 1;
    }

    REC_EVENT read{};
    char kind[kStringBytes];
    CopyText(p, "event", kind, sizeof kind);
    read.kind = -1;
    // A missing "event" member gives an empty name, which matches no kind and is reported as
    // unknown.
    for (int32_t k = 0; k < REC_KIND_COUNT; k++)
        if (std::strcmp(kind, kKindNames[k]) == 0) read.kind = k;
    if (read.kind < 0) {
        std::snprintf(error, REC_ERROR_BYTES, "unknown event \"%.60s\"", kind);
        return -1;
    }
    long long number = 0;
    // us is required and cannot be negative.
    Number(p, "us", 0, LLONG_MAX, 1, &number);
    read.us = number;
    switch (read.kind) {
    case REC_UPLOAD:
        // Upload and erase accept slot -1, and their result may only be 0 or negative. Play and
        // stop need a slot from 0 to 0xFFFF, and a play needs a count of at least 1.
        Number(p, "id", -1, 0x7FFF, 1, &number);
        read.id = static_cast<int32_t>(number);
        Number(p, "update", 0, 1, 0, &number);
        read.update = static_cast<int32_t>(number);
        Number(p, "result", INT32_MIN, 0, 0, &number);
        read.result = static_cast<int32_t>(number);
        ReadEffect(p, &read.effect);
        break;
    case REC_ERASE:
        Number(p, "id", -1, 0x7FFF, 1, &number);
        read.id = static_cast<int32_t>(number);
        Number(p, "result", INT32_MIN, 0, 0, &number);
        read.result = static_cast<int32_t>(number);
        break;
    case REC_PLAY:
        Number(p, "id", 0, 0xFFFF, 1, &number);
        read.id = static_cast<int32_t>(number);
        Number(p, "count", 1, INT32_MAX, 1, &number);
        read.value = static_cast<int32_t>(number);
        break;
    case REC_STOP:
        Number(p, "id", 0, 0xFFFF, 1, &number);
        read.id = static_cast<int32_t>(number);
        break;
    case REC_GAIN:
    case REC_AUTOCENTER:
        Number(p, "value", 0, 0xFFFF, 1, &number);
        read.value = static_cast<int32_t>(number);
        break;
    case REC_INPUT:
        Number(p, "type", 0, EV_MAX, 1, &number);
        read.inputType = static_cast<int32_t>(number);
        // The code is bounded by KEY_MAX whatever the input type.
        Number(p, "code", 0, KEY_MAX, 1, &number);
        read.inputCode = static_cast<int32_t>(number);
        Number(p, "value", INT32_MIN, INT32_MAX, 1, &number);
        read.value = static_cast<int32_t>(number);
        break;
    default:
        break;
    }
    if (p->failure != nullptr) {
        // The kind is cut to 20 characters so the message fits in REC_ERROR_BYTES.
        std::snprintf(error, REC_ERROR_BYTES, "%.20s event: %s", kind, p->failure);
        return -1;
    }
    *event = read;
    return 0;
}

int32_t rec_ReadFile(const char* path, REC_RECORDING* out, char* error)
{
    if (path == nullptr || out == nullptr || error == nullptr) return -1;
    // The "e" mode opens with close-on-exec; getline below reuses one buffer it grows as needed,
    // freed after the loop.
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        std::snprintf(error, REC_ERROR_BYTES, "%.160s: %s", path, std::strerror(errno));
        return -1;
    }
    *out = REC_RECORDING{};
    char* text = nullptr;
    size_t capacity = 0;
    long number = 0;
    int32_t status = 0;
    bool haveHeader = false;
    for (;;) {
        const ssize_t length = getline(&text, &capacity, file);
        if (length < 0) break;
        number++;
        // Only a line read at end of file can lack its newline.
        const bool whole = length > 0 && text[length - 1] == '\n';
        REC_HEADER header;
        REC_EVENT event;
        char why[REC_ERROR_BYTES];
        const int32_t kind = rec_ParseLine(text, &header, &event, why);
        // An unparsable last line without a newline, after the header, counts as a write that was
        // stopped. The events read before it are kept, and the read succeeds with cut set.
        if (kind < 0 && !whole && haveHeader) {
            out->cut = 1; // the writer was stopped in the middle of this line
            break;
        }
        if (kind < 0) {
            std::snprintf(error, REC_ERROR_BYTES, "%.100s, line %ld: %.120s", path, number, why);
            status = -1;
            break;
        }
        // A header after the first line, or an event before any header, stops the read with an
        // error. On any error, out keeps the events read before the failing line.
        if ((kind == 1) == haveHeader) {
            std::snprintf(error, REC_ERROR_BYTES, "%.100s, line %ld: %s", path, number,
                          haveHeader ? "a second header" : "the first line is not the recording's header");
            status = -1;
            break;
        }
        if (kind == 1) {
            out->header = header;
            haveHeader = true;
        } else {
            out->events.push_back(event);
        }
    }
    std::free(text);
    std::fclose(file);
    // A file with no lines has no header and fails.
    if (status == 0 && !haveHeader) {
        std::snprintf(error, REC_ERROR_BYTES, "%.200s: empty, no recording header", path);
        status = -1;
    }
    return status;
}

int32_t rec_Create(const char* path, const REC_HEADER* header, REC_WRITER* writer)
{
    if (path == nullptr || header == nullptr || writer == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // An existing file at path is truncated.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    char line[REC_LINE_BYTES];
    const int32_t length = rec_FormatHeader(header, line);
    // A short write that leaves errno at 0 is reported as EIO. The descriptor is closed, and errno
    // is restored after close.
    if (write(fd, line, static_cast<size_t>(length)) != length) {
        const int saved = errno != 0 ? errno : EIO;
        close(fd);
        errno = saved;
        return -1;
    }
    writer->fd = fd;
    // writer->fd is set only on success. The clock starts after the header is written, so event
    // times count from there.
    writer->startNs = MonotonicNs();
    return 0;
}

// Microseconds since rec_Create: 1,500,000 ns elapsed gives 1500; a null writer gives 0.
int64_t rec_Now(const REC_WRITER* writer) { return writer != nullptr ? (MonotonicNs() - writer->startNs) / 1000 : 0; }

int32_t rec_Write(REC_WRITER* writer, const REC_EVENT* event)
{
    // A writer closed by rec_Close has fd -1 and is refused here with EBADF.
    if (writer == nullptr || writer->fd < 0 || event == nullptr) {
        errno = EBADF;
        return -1;
    }
    char line[REC_LINE_BYTES];
    const int32_t length = rec_FormatEvent(event, line);
    if (length < 0) {
        errno = EINVAL;
        return -1;
    }
    // One write per line: a reader never sees half of a line that was written.
    const ssize_t written = write(writer->fd, line, static_cast<size_t>(length));
    if (written != length) {
        // A short write becomes EIO; a failed write keeps its own errno.
        if (written >= 0) errno = EIO;
        return -1;
    }
    return 0;
}

void rec_Close(REC_WRITER* writer)
{
    if (writer == nullptr || writer->fd < 0) return;
    close(writer->fd);
    // Setting fd to -1 makes a second rec_Close do nothing and later rec_Write calls fail with
    // EBADF.
    writer->fd = -1;
}
