// Recordings: lines written by hand as docs/recording-format.md shows them
// are read into the kernel's record; every kind survives writing and reading
// back; broken lines are refused with a reason; a file cut by a killed
// writer gives back everything before the cut.
#include "virtual/rec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Parsed {
    int32_t kind;
    REC_HEADER header;
    REC_EVENT event;
    std::string error;
};

Parsed Parse(const std::string& line)
{
    Parsed parsed{};
    char error[REC_ERROR_BYTES] = "";
    parsed.kind = rec_ParseLine(line.c_str(), &parsed.header, &parsed.event, error);
    parsed.error = error;
    return parsed;
}

std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "/" + name + "." + std::to_string(getpid()) + ".jsonl";
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

const char* const kHeader = "{\"format\":\"stickwise-ff-recording\",\"version\":1,\"mode\":\"virtual\",\"device\":{"
                            "\"name\":\"Stick \\\"A\\\"\",\"node\":\"/dev/input/event7\",\"vendor\":21335,"
                            "\"product\":1,\"effects_max\":16}}\n";

TEST(Rec, HandWrittenLinesReadAsTheKernelRecord)
{
    Parsed header = Parse(kHeader);
    ASSERT_EQ(header.kind, 1) << header.error;
    EXPECT_STREQ(header.header.name, "Stick \"A\"");
    EXPECT_STREQ(header.header.node, "/dev/input/event7");
    EXPECT_EQ(header.header.vendor, 0x5357);
    EXPECT_EQ(header.header.effectsMax, 16);

    Parsed sine = Parse("{\"us\":1500,\"event\":\"upload\",\"id\":0,\"update\":false,\"result\":0,\"effect\":{"
                        "\"type\":\"periodic\",\"id\":0,\"direction\":16384,\"trigger\":{\"button\":0,\"interval\":0},"
                        "\"replay\":{\"length\":20000,\"delay\":0},\"periodic\":{\"waveform\":\"sine\",\"period\":100,"
                        "\"magnitude\":16384,\"offset\":0,\"phase\":0,\"envelope\":{\"attack_length\":1000,"
                        "\"attack_level\":32767,\"fade_length\":1000,\"fade_level\":0},\"custom_len\":0}}}");
    ASSERT_EQ(sine.kind, 0) << sine.error;
    EXPECT_EQ(sine.event.kind, REC_UPLOAD);
    EXPECT_EQ(sine.event.us, 1500);
    EXPECT_EQ(sine.event.effect.type, FF_PERIODIC);
    EXPECT_EQ(sine.event.effect.direction, 0x4000);
    EXPECT_EQ(sine.event.effect.replay.length, 20000);
    EXPECT_EQ(sine.event.effect.u.periodic.waveform, FF_SINE);
    EXPECT_EQ(sine.event.effect.u.periodic.period, 100);
    EXPECT_EQ(sine.event.effect.u.periodic.magnitude, 0x4000);
    EXPECT_EQ(sine.event.effect.u.periodic.envelope.attack_length, 1000);
    EXPECT_EQ(sine.event.effect.u.periodic.envelope.attack_level, 0x7FFF);
    EXPECT_EQ(sine.event.effect.u.periodic.envelope.fade_length, 1000);

    // Blanks between members, and the type as the kernel's number.
    Parsed spring = Parse("{ \"us\": 2, \"event\": \"upload\", \"id\": 3, \"update\": true, \"effect\": { \"type\": 83,"
                          " \"condition\": [ {\"right_saturation\": 65535, \"left_coeff\": -32768},"
                          " {\"center\": -5} ] } }");
    ASSERT_EQ(spring.kind, 0) << spring.error;
    EXPECT_EQ(spring.event.id, 3);
    EXPECT_EQ(spring.event.update, 1);
    EXPECT_EQ(spring.event.effect.type, FF_SPRING);
    EXPECT_EQ(spring.event.effect.u.condition[0].right_saturation, 0xFFFF);
    EXPECT_EQ(spring.event.effect.u.condition[0].left_coeff, -0x8000);
    EXPECT_EQ(spring.event.effect.u.condition[1].center, -5);

    const struct {
        const char* line;
        int32_t kind;
        int32_t id;
        int32_t value;
    } rows[] = {
        {"{\"us\":10,\"event\":\"play\",\"id\":4,\"count\":3}", REC_PLAY, 4, 3},
        {"{\"us\":11,\"event\":\"stop\",\"id\":4}", REC_STOP, 4, 0},
        {"{\"us\":12,\"event\":\"erase\",\"id\":4,\"result\":0}", REC_ERASE, 4, 0},
        {"{\"us\":13,\"event\":\"gain\",\"value\":49152}", REC_GAIN, 0, 49152},
        {"{\"us\":14,\"event\":\"autocenter\",\"value\":65535}", REC_AUTOCENTER, 0, 65535},
        {"{\"us\":15,\"event\":\"end\"}", REC_END, 0, 0},
        {"{\"us\":16,\"event\":\"input\",\"type\":3,\"code\":1,\"value\":-32768}", REC_INPUT, 0, -32768},
    };
    for (const auto& row : rows) {
        Parsed parsed = Parse(row.line);
        ASSERT_EQ(parsed.kind, 0) << row.line << ": " << parsed.error;
        EXPECT_EQ(parsed.event.kind, row.kind) << row.line;
        EXPECT_EQ(parsed.event.id, row.id) << row.line;
        EXPECT_EQ(parsed.event.value, row.value) << row.line;
    }
}

TEST(Rec, ATwinsHeaderNamesTheRealStickAndItsInputKeepsTypeAndCode)
{
    const Parsed header =
        Parse("{\"format\":\"stickwise-ff-recording\",\"version\":1,\"mode\":\"twin\",\"device\":{\"name\":"
              "\"Pad (Stickwise twin)\",\"node\":\"/dev/input/event9\",\"vendor\":1118,\"product\":654,"
              "\"effects_max\":16},\"real\":{\"name\":\"Pad\",\"node\":\"/dev/input/event4\"}}");
    ASSERT_EQ(header.kind, 1) << header.error;
    EXPECT_STREQ(header.header.mode, "twin");
    EXPECT_STREQ(header.header.realName, "Pad");
    EXPECT_STREQ(header.header.realNode, "/dev/input/event4");
    char line[REC_LINE_BYTES];
    ASSERT_GT(rec_FormatHeader(&header.header, line), 0);
    const Parsed again = Parse(line);
    ASSERT_EQ(again.kind, 1) << again.error;
    EXPECT_STREQ(again.header.realNode, "/dev/input/event4");
    // A virtual stick's header has no real member.
    REC_HEADER plain;
    ASSERT_GT(rec_FormatHeader(&plain, line), 0);
    EXPECT_EQ(std::strstr(line, "real"), nullptr) << line;

    const Parsed input = Parse("{\"us\":16,\"event\":\"input\",\"type\":1,\"code\":288,\"value\":1}");
    ASSERT_EQ(input.kind, 0) << input.error;
    EXPECT_EQ(input.event.inputType, EV_KEY);
    EXPECT_EQ(input.event.inputCode, BTN_TRIGGER);
    EXPECT_EQ(input.event.value, 1);
    ASSERT_GT(rec_FormatEvent(&input.event, line), 0);
    EXPECT_STREQ(line, "{\"us\":16,\"event\":\"input\",\"type\":1,\"code\":288,\"value\":1}\n");
}

TEST(Rec, BrokenLinesAreRefusedWithAReason)
{
    const struct {
        const char* line;
        const char* reason;
    } rows[] = {
        {"not json", "one JSON object"},
        {"{\"us\":1,\"event\":\"play\",\"id\":1}", "missing"},
        {"{\"event\":\"stop\",\"id\":1}", "missing"},
        {"{\"us\":1,\"event\":\"jump\"}", "unknown event"},
        {"{\"us\":1,\"event\":\"gain\",\"value\":65536}", "out of its range"},
        {"{\"us\":1,\"event\":\"gain\",\"value\":\"loud\"}", "should be a number"},
        {"{\"us\":1.5,\"event\":\"end\"}", "whole"},
        {"{\"us\":1,\"event\":\"end\"} trailing", "after the object"},
        {"{\"us\":1,\"event\":\"upload\",\"id\":0,\"effect\":{\"type\":\"wobble\"}}", "unknown type"},
        {"{\"us\":1,\"event\":\"upload\",\"id\":0,\"effect\":{\"type\":\"constant\",\"constant\":{\"level\":40000}}}",
         "out of its range"},
        {"{\"us\":1,\"event\":\"play\",\"id\":1,\"count\":0}", "out of its range"},
        {"{\"us\":1,\"event\":\"input\",\"type\":3,\"value\":1}", "missing"},
        {"{\"us\":1,\"event\":\"input\",\"type\":32,\"code\":0,\"value\":1}", "out of its range"},
        {"{\"format\":\"stickwise-ff-recording\",\"version\":2}", "version 2"},
        {"{\"format\":\"other\",\"version\":1}", "not a Stickwise recording"},
        {"{\"us\":1,\"event\":\"end\"", "',' or '}'"},
    };
    for (const auto& row : rows) {
        Parsed parsed = Parse(row.line);
        EXPECT_EQ(parsed.kind, -1) << row.line;
        EXPECT_NE(parsed.error.find(row.reason), std::string::npos) << row.line << " gave: " << parsed.error;
    }
}

ff_effect Effect(uint16_t type)
{
    ff_effect effect;
    std::memset(&effect, 0, sizeof effect);
    effect.type = type;
    effect.id = 5;
    effect.direction = 0xC000;
    effect.trigger = {0x120, 7};
    effect.replay = {32767, 65535};
    return effect;
}

TEST(Rec, EveryKindAndTypeReadsBackAsWritten)
{
    std::vector<REC_EVENT> events;
    ff_effect constant = Effect(FF_CONSTANT);
    constant.u.constant = {-32768, {1, 2, 3, 4}};
    ff_effect ramp = Effect(FF_RAMP);
    ramp.u.ramp = {32767, -1, {65535, 32767, 0, 9}};
    ff_effect periodic = Effect(FF_PERIODIC);
    periodic.u.periodic.waveform = FF_SAW_DOWN;
    periodic.u.periodic.period = 65535;
    periodic.u.periodic.magnitude = -7;
    periodic.u.periodic.offset = 32767;
    periodic.u.periodic.phase = 0xFFFF;
    periodic.u.periodic.envelope = {10, 20, 30, 40};
    periodic.u.periodic.custom_len = 12;
    ff_effect damper = Effect(FF_DAMPER);
    damper.u.condition[0] = {1, 2, -3, 4, 5, -6};
    damper.u.condition[1] = {65535, 0, 32767, -32768, 65535, 32767};
    ff_effect rumble = Effect(FF_RUMBLE);
    rumble.u.rumble = {65535, 1};
    ff_effect unknown = Effect(0x4F);
    int64_t us = 0;
    for (const ff_effect& effect : {constant, ramp, periodic, damper, rumble, unknown}) {
        REC_EVENT event;
        event.kind = REC_UPLOAD;
        event.us = us += 1000;
        event.id = effect.id;
        event.update = effect.type == FF_RAMP ? 1 : 0;
        event.result = effect.type == FF_RUMBLE ? -22 : 0;
        event.effect = effect;
        events.push_back(event);
    }
    const int32_t kinds[][3] = {
        {REC_ERASE, 9, 0},     {REC_PLAY, 15, 0x7FFFFFFF}, {REC_STOP, 15, 0},
        {REC_GAIN, 0, 0xFFFF}, {REC_AUTOCENTER, 0, 0},     {REC_END, 0, 0},
    };
    for (const auto& row : kinds) {
        REC_EVENT event;
        event.kind = row[0];
        event.id = row[1];
        event.value = row[2];
        event.us = us += 1;
        events.push_back(event);
    }
    events.back().us = 0x7FFFFFFFFFFFLL; // times past 32 bits

    for (const REC_EVENT& written : events) {
        char line[REC_LINE_BYTES];
        const int32_t length = rec_FormatEvent(&written, line);
        ASSERT_GT(length, 0);
        ASSERT_EQ(line[length - 1], '\n');
        ASSERT_EQ(std::strchr(line, '\n'), line + length - 1) << "one line per event";
        Parsed read = Parse(line);
        ASSERT_EQ(read.kind, 0) << line << read.error;
        EXPECT_EQ(read.event.kind, written.kind) << line;
        EXPECT_EQ(read.event.us, written.us) << line;
        EXPECT_EQ(read.event.id, written.id) << line;
        EXPECT_EQ(read.event.value, written.value) << line;
        EXPECT_EQ(read.event.update, written.update) << line;
        EXPECT_EQ(read.event.result, written.result) << line;
        EXPECT_EQ(std::memcmp(&read.event.effect, &written.effect, sizeof written.effect), 0) << line;
    }
}

TEST(Rec, AWrittenFileReadsBackAndACutOneKeepsWhatCameBefore)
{
    const std::string path = TempPath("written");
    REC_HEADER header;
    std::snprintf(header.name, sizeof header.name, "Tab\there");
    header.effectsMax = 16;
    REC_WRITER writer;
    ASSERT_EQ(rec_Create(path.c_str(), &header, &writer), 0);
    REC_EVENT gain;
    gain.kind = REC_GAIN;
    gain.value = 49152;
    gain.us = rec_Now(&writer);
    ASSERT_EQ(rec_Write(&writer, &gain), 0);
    REC_EVENT play;
    play.kind = REC_PLAY;
    play.id = 2;
    play.value = 1;
    play.us = rec_Now(&writer);
    ASSERT_EQ(rec_Write(&writer, &play), 0);
    EXPECT_GE(play.us, gain.us);

    // Read while the writer is still open: every line is on disk already.
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile(path.c_str(), &recording, error), 0) << error;
    EXPECT_STREQ(recording.header.name, "Tab\there");
    ASSERT_EQ(recording.events.size(), 2u);
    EXPECT_EQ(recording.events[0].value, 49152);
    EXPECT_EQ(recording.events[1].kind, REC_PLAY);
    EXPECT_EQ(recording.cut, 0);
    rec_Close(&writer);
    EXPECT_EQ(rec_Write(&writer, &play), -1);

    // A writer killed in the middle of a line.
    WriteText(path, std::string(kHeader) + "{\"us\":1,\"event\":\"gain\",\"value\":1}\n{\"us\":2,\"event\":\"pl");
    ASSERT_EQ(rec_ReadFile(path.c_str(), &recording, error), 0) << error;
    EXPECT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.cut, 1);

    const struct {
        std::string text;
        const char* reason;
    } broken[] = {
        {"", "empty"},
        {"{\"us\":1,\"event\":\"end\"}\n", "line 1: the first line is not the recording's header"},
        {std::string(kHeader) + kHeader, "line 2: a second header"},
        {std::string(kHeader) + "{\"us\":1,\"event\":\"gain\"}\n{\"us\":2,\"event\":\"end\"}\n", "line 2: gain event"},
    };
    for (const auto& row : broken) {
        WriteText(path, row.text);
        EXPECT_EQ(rec_ReadFile(path.c_str(), &recording, error), -1) << row.text;
        EXPECT_NE(std::string(error).find(row.reason), std::string::npos) << error;
    }
    std::remove(path.c_str());
    EXPECT_EQ(rec_ReadFile(path.c_str(), &recording, error), -1);
    EXPECT_NE(std::string(error).find("No such file"), std::string::npos) << error;
}

} // namespace
