// rec: recordings of what programs send a force-feedback stick, one JSON
// object a line (docs/recording-format.md is the format's manual).
//
// The first line is the header ({"format":"stickwise-ff-recording",
// "version":1,...}); every later line is one event, timestamped in
// microseconds since the recording began. A line is written with a single
// write(2) as soon as it happens, so a reader can parse everything written
// before the writer was killed. Formatting and parsing are pure and do not
// allocate; reading a whole file fills a vector.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <vector>

inline constexpr const char* REC_FORMAT = "stickwise-ff-recording";
inline constexpr int32_t REC_VERSION = 1;

// Size of a buffer that holds any formatted line, newline included.
inline constexpr int32_t REC_LINE_BYTES = 2048;
// Size of an error text.
inline constexpr int32_t REC_ERROR_BYTES = 256;

enum REC_KIND : int32_t {
    REC_UPLOAD,     // a program uploaded (or updated) an effect; id, update, result, effect
    REC_ERASE,      // a program erased the effect id (or closed the device holding it); id, result
    REC_PLAY,       // EV_FF id with value > 0: played value times; id, value
    REC_STOP,       // EV_FF id with value 0; id
    REC_GAIN,       // EV_FF FF_GAIN; value 0..0xFFFF
    REC_AUTOCENTER, // EV_FF FF_AUTOCENTER; value 0..0xFFFF
    REC_END,        // the recording ended cleanly
    REC_INPUT,      // a twin's real stick sent an input event; inputType, inputCode, value
    REC_KIND_COUNT
};

struct REC_EVENT {
    int64_t us = 0; // since the recording began
    int32_t kind = REC_END;
    int32_t id = 0;        // the effect slot
    int32_t value = 0;     // play count, gain or autocentre; REC_INPUT: the event's value
    int32_t inputType = 0; // REC_INPUT: EV_KEY, EV_ABS ... (linux/input-event-codes.h)
    int32_t inputCode = 0; // REC_INPUT: ABS_X, BTN_TRIGGER ...
    int32_t result = 0;    // 0, or the negative errno the device answered
    int32_t update = 0;    // REC_UPLOAD: 1 when the slot held an effect already
    ff_effect effect{};    // REC_UPLOAD: as the program sent it (effect.id is the slot)
};

// What the header says about the recording and the device.
struct REC_HEADER {
    int32_t version = REC_VERSION;
    char mode[16] = "virtual"; // "virtual" (a virtual stick) or "twin"
    char name[128] = "";       // device name
    char node[64] = "";        // its event node
    char realName[128] = "";   // "twin": the real stick behind it
    char realNode[64] = "";
    int32_t vendor = 0;
    int32_t product = 0;
    int32_t effectsMax = 0; // effect slots
};

// "upload", "erase", "play", "stop", "gain", "autocenter", "end", "input"; null
// for any other kind.
const char* rec_KindName(int32_t kind);

// The header line, newline included, into out (REC_LINE_BYTES). Gives its
// length, -1 for null arguments.
int32_t rec_FormatHeader(const REC_HEADER* header, char* out);

// The event's line, newline included, into out (REC_LINE_BYTES). Gives its
// length, -1 for null arguments or an unknown kind.
int32_t rec_FormatEvent(const REC_EVENT* event, char* out);

// Reads one line (with or without its newline). Gives 1 for a header (in
// *header), 0 for an event (in *event), -1 with the reason in error
// (REC_ERROR_BYTES) when the line is not one of this format's: not JSON, a
// member missing or of the wrong kind, an unknown event or type, a number
// out of its field's range, another format or version.
int32_t rec_ParseLine(const char* line, REC_HEADER* header, REC_EVENT* event, char* error);

// A whole recording read back.
struct REC_RECORDING {
    REC_HEADER header;
    std::vector<REC_EVENT> events;
    int32_t cut = 0; // 1 when the last line had no newline and did not parse (a killed writer)
};

// Reads path: the header first, then every event. Gives 0, or -1 with the
// reason (file and line number) in error (REC_ERROR_BYTES).
int32_t rec_ReadFile(const char* path, REC_RECORDING* out, char* error);

// ---- writing ----------------------------------------------------------------

struct REC_WRITER {
    int fd = -1;
    int64_t startNs = 0; // CLOCK_MONOTONIC at the header
};

// Creates (or empties) path and writes the header. Gives 0, or -1 with
// errno set.
int32_t rec_Create(const char* path, const REC_HEADER* header, REC_WRITER* writer);

// Microseconds since the header was written.
int64_t rec_Now(const REC_WRITER* writer);

// Writes one event line at once. Gives 0, or -1 with errno set (also for a
// closed writer).
int32_t rec_Write(REC_WRITER* writer, const REC_EVENT* event);

// Closes the file (an open writer's REC_END line is the caller's). Null or
// closed: nothing.
void rec_Close(REC_WRITER* writer);
