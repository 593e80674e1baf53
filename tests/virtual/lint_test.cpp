// --lint on small recordings written by hand, one per suspicious pattern,
// and on fftest's and SDL testhaptic's real recordings, which are clean.
#include "virtual/lint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recording_support.h"

namespace {

const std::string kConstant = "\"type\":\"constant\",\"direction\":16384,\"replay\":{\"length\":500},"
                              "\"constant\":{\"level\":8000}";

std::string Constant(int direction, int length)
{
    return "\"type\":\"constant\",\"direction\":" + std::to_string(direction) +
           ",\"replay\":{\"length\":" + std::to_string(length) + "},\"constant\":{\"level\":8000}";
}

std::multiset<std::string> Checks(const REC_RECORDING& recording)
{
    std::vector<LINT_FINDING> findings;
    const int32_t count = lint_Run(&recording, &findings);
    EXPECT_EQ(count, static_cast<int32_t>(findings.size()));
    std::multiset<std::string> names;
    for (const LINT_FINDING& finding : findings) {
        names.insert(lint_CheckName(finding.check));
        EXPECT_NE(finding.text[0], '\0') << lint_CheckName(finding.check);
    }
    return names;
}

TEST(Lint, EachPatternIsNamed)
{
    const std::string erase0 = EventLine(900, "erase", "\"id\":0");
    const struct {
        const char* why;
        std::vector<std::string> lines;
        std::multiset<std::string> checks;
    } cases[] = {
        {"clean: played to its end, erased",
         {UploadLine(0, 0, kConstant), EventLine(10, "play", "\"id\":0,\"count\":1"), erase0},
         {}},
        {"length 0, played, never stopped nor erased",
         {UploadLine(0, 0, Constant(0x4000, 0)), EventLine(10, "play", "\"id\":0,\"count\":1")},
         {"zero-length", "endless", "not-erased"}},
        {"length 0, stopped and erased",
         {UploadLine(0, 0, Constant(0x4000, 0)), EventLine(5, "stop", "\"id\":0"), erase0},
         {"zero-length"}},
        {"a square of period 0",
         {UploadLine(0, 0, "\"type\":\"periodic\",\"replay\":{\"length\":100},\"periodic\":{\"waveform\":\"square\"}"),
          erase0},
         {"zero-period"}},
        {"left/right only, as a wheel wants",
         {UploadLine(0, 0, Constant(0x4000, 100)), UploadLine(1, 1, Constant(0xC000, 100)), erase0,
          EventLine(950, "erase", "\"id\":1")},
         {}},
        {"vertical only",
         {UploadLine(0, 0, Constant(0x0000, 100)), UploadLine(1, 1, Constant(0x8000, 100)),
          UploadLine(0, 2, Constant(0x8000, 100), true), erase0, EventLine(950, "erase", "\"id\":1")},
         {"one-axis"}},
        {"updated while playing (twice), before its 500 ms are over",
         {UploadLine(0, 0, kConstant), EventLine(10, "play", "\"id\":0,\"count\":1"),
          UploadLine(0, 100, kConstant, true), UploadLine(0, 200, kConstant, true), UploadLine(0, 700, kConstant, true),
          erase0},
         {"restart"}},
        {"gain before every play",
         {UploadLine(0, 0, kConstant), EventLine(1, "gain", "\"value\":65535"),
          EventLine(2, "play", "\"id\":0,\"count\":1"), EventLine(600, "gain", "\"value\":65535"),
          EventLine(601, "play", "\"id\":0,\"count\":1"), erase0},
         {"gain-each-play"}},
        {"a play of a slot never uploaded, and of an erased one",
         {EventLine(1, "play", "\"id\":3,\"count\":1"), UploadLine(0, 2, kConstant), erase0,
          EventLine(950, "play", "\"id\":0,\"count\":1")},
         {"play-unloaded", "play-unloaded"}},
        {"refused upload",
         {"{\"us\":0,\"event\":\"upload\",\"id\":0,\"result\":-22,\"effect\":{" + kConstant + "}}"},
         {"refused"}},
    };
    for (const auto& row : cases) EXPECT_EQ(Checks(HandRecording(row.lines)), row.checks) << row.why;
}

TEST(Lint, SlotsRunningOutAndAnUnerasedEffectAreNamedOnce)
{
    std::vector<std::string> lines;
    for (int slot = 0; slot < 4; slot++) lines.push_back(UploadLine(slot, slot, kConstant));
    for (int slot = 0; slot < 3; slot++)
        lines.push_back(EventLine(10 + slot, "erase", "\"id\":" + std::to_string(slot)));
    lines.push_back(UploadLine(0, 20, kConstant));
    lines.push_back(EventLine(30, "erase", "\"id\":0"));
    std::vector<LINT_FINDING> findings;
    const REC_RECORDING recording = HandRecording(lines, 4);
    ASSERT_EQ(lint_Run(&recording, &findings), 2);
    EXPECT_STREQ(lint_CheckName(findings[0].check), "slots-full");
    EXPECT_EQ(findings[0].us, 3000);
    EXPECT_NE(std::string(findings[0].text).find("all 4 effect slots"), std::string::npos);
    EXPECT_STREQ(lint_CheckName(findings[1].check), "not-erased");
    EXPECT_EQ(findings[1].id, 3);
}

TEST(Lint, RepeatsAreCountedOnOneLine)
{
    std::vector<std::string> lines;
    for (int slot = 0; slot < 2; slot++)
        for (int i = 0; i < 3; i++) lines.push_back(UploadLine(slot, slot * 10 + i, Constant(0x4000, 0), i > 0));
    lines.push_back(EventLine(100, "erase", "\"id\":0"));
    lines.push_back(EventLine(100, "erase", "\"id\":1"));
    std::vector<LINT_FINDING> findings;
    const REC_RECORDING recording = HandRecording(lines);
    ASSERT_EQ(lint_Run(&recording, &findings), 2); // zero-length, for slots 0 and 1
    EXPECT_EQ(findings[0].times, 3);
    EXPECT_EQ(findings[0].id, 0);
    EXPECT_EQ(findings[1].check, LINT_ZERO_LENGTH);
    EXPECT_EQ(findings[1].id, 1);
    EXPECT_EQ(findings[1].times, 3);
}

// Two real clients that clean up after themselves: fftest, and SDL2's
// testhaptic's whole run (nine effects, each played for 5 s, stopped and
// erased; recorded on the virtual stick in the test VM).
TEST(Lint, RealClientsRecordingsAreClean)
{
    for (const char* name : {"fftest.jsonl", "testhaptic.jsonl"}) {
        SCOPED_TRACE(name);
        REC_RECORDING recording;
        char error[REC_ERROR_BYTES] = "";
        ASSERT_EQ(rec_ReadFile(TestData(name).c_str(), &recording, error), 0) << error;
        EXPECT_GT(recording.events.size(), 20u);
        EXPECT_EQ(Checks(recording), std::multiset<std::string>{});
    }
}

} // namespace
