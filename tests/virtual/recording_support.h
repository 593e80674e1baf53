// Small recordings written by hand for the tests: a header for a stick of
// the given slots, then one JSON line per event.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual/rec.h"

inline REC_RECORDING HandRecording(const std::vector<std::string>& lines, int slots = 16)
{
    REC_RECORDING recording;
    recording.header.effectsMax = slots;
    for (const std::string& line : lines) {
        REC_HEADER header;
        REC_EVENT event;
        char error[REC_ERROR_BYTES] = "";
        EXPECT_EQ(rec_ParseLine(line.c_str(), &header, &event, error), 0) << line << ": " << error;
        recording.events.push_back(event);
    }
    return recording;
}

// An upload line: slot, time in ms, and the effect's JSON members after "type".
inline std::string UploadLine(int slot, long ms, const std::string& effect, bool update = false)
{
    return "{\"us\":" + std::to_string(ms * 1000) + ",\"event\":\"upload\",\"id\":" + std::to_string(slot) +
           ",\"update\":" + (update ? "true" : "false") + ",\"effect\":{" + effect + "}}";
}

inline std::string EventLine(long ms, const std::string& kind, const std::string& members = "")
{
    return "{\"us\":" + std::to_string(ms * 1000) + ",\"event\":\"" + kind + "\"" +
           (members.empty() ? "" : "," + members) + "}";
}

// One event as the table takes it: kind at ms, slot id, value.
inline REC_EVENT TableEvent(int32_t kind, int64_t ms, int32_t id, int32_t value = 0)
{
    REC_EVENT event;
    event.kind = kind;
    event.us = ms * 1000;
    event.id = id;
    event.value = value;
    return event;
}

inline std::string TestData(const char* name) { return std::string(STICKWISE_TEST_DATA) + "/" + name; }
