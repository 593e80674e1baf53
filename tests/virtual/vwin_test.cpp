// The virtual stick's window on the headless backend, fed recorded events
// through the one event path. fftest's recording holds what fftest declares
// (six effects, gain 75 %, two plays, then every effect stopped and erased);
// the force a constant effect pushes with is its level over 0x7FFF along
// linux/input.h's direction (0xC000 right), and the stick settles at 126 /
// 158 of that (force/force_stick.h).
#include "virtual/vwin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/win/win_headless.h"
#include "recording_support.h"
#include "support/alloc_counter.h"

namespace {

class VwinTest : public ::testing::Test {
protected:
    void SetUp() override { headless_Reset(); }
    void TearDown() override
    {
        vwin_Close();
        headless_Reset();
    }
};

std::string Header() { return headless_Text(vwin_Control(VWIN_HEADER_ID)); }

std::string Row(int32_t index) { return headless_ItemText(vwin_Control(VWIN_TABLE_ID), index); }

// The scope's sample of a line at a time (seconds, -10..0 from now).
float SampleAt(const WIN_SCOPE* picture, int32_t line, float seconds)
{
    const WIN_SCOPE_LINE& l = picture->lines[line];
    const float share = (seconds - picture->timeFrom) / (picture->timeTo - picture->timeFrom);
    const int32_t index = static_cast<int32_t>(share * static_cast<float>(l.count - 1) + 0.5f);
    return l.samples[index];
}

// Opens a fed window (node /dev/input/event9), uploads effect (its JSON
// members) to slot 0 at uploadMs, plays it once at playMs, moves the clock
// to nowUs and gives the scope's picture (null when a step failed).
const WIN_SCOPE* PlayOne(const std::string& effect, long uploadMs, long playMs, int64_t nowUs)
{
    REC_HEADER header;
    std::snprintf(header.node, sizeof header.node, "/dev/input/event9");
    header.effectsMax = 16;
    if (vwin_OpenFed(&header) == nullptr) return nullptr;
    const REC_RECORDING recording =
        HandRecording({UploadLine(0, uploadMs, effect), EventLine(playMs, "play", "\"id\":0,\"count\":1")});
    for (const REC_EVENT& event : recording.events) {
        if (vwin_Feed(&event) != 0) return nullptr;
    }
    if (vwin_StepTo(nowUs) != 0) return nullptr;
    return headless_Scope(vwin_Control(VWIN_SCOPE_ID));
}

// A sine much faster than the scope's columns (fftest's period of 10 ms)
// fills its whole swing in every column while it plays: a magnitude of
// 16384 swings +-16384 / 32767 along X (direction 0xC000).
TEST_F(VwinTest, AWaveFasterThanTheColumnsShowsItsWholeSwing)
{
    const WIN_SCOPE* picture =
        PlayOne("\"type\":\"periodic\",\"id\":0,\"direction\":49152,\"replay\":{\"length\":0,\"delay\":0},"
                "\"periodic\":{\"waveform\":\"sine\",\"period\":10,\"magnitude\":16384}",
                0, 100, 5100000);
    ASSERT_NE(picture, nullptr);
    const WIN_SCOPE_LINE& line = picture->lines[VWIN_LINE_FORCE_X];
    const float swing = 16384.0f / 32767.0f;
    // The last 4 s (the play was at 0.1 s, the middle of the span), column
    // by column. The stick's 1 ms steps see at most sin(72 deg) of a 10 ms
    // sine, within the tolerance.
    int32_t columns = 0;
    for (int32_t i = (line.count * 6 / 10) & ~1; i + 1 < line.count; i += 2) {
        const float low = std::fmin(line.samples[i], line.samples[i + 1]);
        const float high = std::fmax(line.samples[i], line.samples[i + 1]);
        EXPECT_NEAR(low, -swing, 0.05f) << "column " << i / 2;
        EXPECT_NEAR(high, swing, 0.05f) << "column " << i / 2;
        columns++;
    }
    EXPECT_GT(columns, 10);
    EXPECT_EQ(line.samples[2], 0.0f) << "before the play";
}

TEST_F(VwinTest, FftestsRecordingFillsTheHeaderAndOneRowPerSlotInEachState)
{
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile(TestData("fftest.jsonl").c_str(), &recording, error), 0) << error;
    ASSERT_NE(vwin_OpenFed(&recording.header), nullptr);
    EXPECT_NE(Header().find("Node /dev/input/event1"), std::string::npos) << Header();
    EXPECT_NE(Header().find("Gain not set (full)"), std::string::npos) << Header();

    // Up to the play of slot 1: six effects loaded, both played ones playing.
    size_t next = 0;
    while (next < recording.events.size() && recording.events[next].us <= 285481)
        ASSERT_EQ(vwin_Feed(&recording.events[next++]), 0);
    EXPECT_NE(Header().find("Gain 49152 (75 %)"), std::string::npos) << Header();
    EXPECT_NE(Header().find("Slots in use 6 of 16"), std::string::npos) << Header();
    ASSERT_EQ(headless_ItemCount(vwin_Control(VWIN_TABLE_ID)), 6);
    EXPECT_EQ(Row(0).rfind("slot 0   playing   plays 1    periodic sine: period 10 ms, magnitude 32767 (100 %)", 0), 0u)
        << Row(0);
    EXPECT_NE(Row(0).find("direction 0x4000 (90 deg, left)"), std::string::npos) << Row(0);
    EXPECT_NE(Row(0).find("length 20000 ms, delay 1000 ms"), std::string::npos) << Row(0);
    EXPECT_EQ(Row(1).rfind("slot 1   playing   plays 1    constant: 8192 (25 %)", 0), 0u) << Row(1);
    EXPECT_EQ(Row(2).rfind("slot 2   loaded    plays 0    spring", 0), 0u) << Row(2);
    EXPECT_EQ(Row(5).rfind("slot 5   loaded    plays 0    rumble", 0), 0u) << Row(5);

    // The rest: stopped and erased, every one.
    while (next < recording.events.size()) ASSERT_EQ(vwin_Feed(&recording.events[next++]), 0);
    EXPECT_NE(Header().find("Slots in use 0 of 16"), std::string::npos) << Header();
    ASSERT_EQ(headless_ItemCount(vwin_Control(VWIN_TABLE_ID)), 6);
    for (int32_t row = 0; row < 6; row++) EXPECT_NE(Row(row).find("erased"), std::string::npos) << Row(row);
}

TEST_F(VwinTest, TheScopeShowsTheForceAndTheStickFollowingIt)
{
    const WIN_SCOPE* picture =
        PlayOne("\"type\":\"constant\",\"id\":0,\"direction\":49152,\"replay\":{\"length\":2000,\"delay\":0},"
                "\"constant\":{\"level\":16384}",
                500, 1000, 2900000);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->lineCount, 4);
    EXPECT_STREQ(picture->lines[VWIN_LINE_FORCE_X].name, "Force X");
    EXPECT_STREQ(picture->lines[VWIN_LINE_STICK_X].name, "Stick X");
    // Now is 2.9 s: the play began 1.9 s ago.
    EXPECT_EQ(SampleAt(picture, VWIN_LINE_FORCE_X, -2.5f), 0.0f) << "before the play";
    EXPECT_NEAR(SampleAt(picture, VWIN_LINE_FORCE_X, -1.0f), 16384.0f / 32767.0f, 1e-3f);
    EXPECT_NEAR(SampleAt(picture, VWIN_LINE_FORCE_Y, -1.0f), 0.0f, 1e-3f);
    EXPECT_GT(SampleAt(picture, VWIN_LINE_STICK_X, -0.05f), 0.25f) << "pushed right";
    EXPECT_NEAR(SampleAt(picture, VWIN_LINE_STICK_Y, -0.05f), 0.0f, 1e-3f);
    ASSERT_GE(picture->markCount, 1);
    EXPECT_EQ(picture->marks[0].shape, WIN_SCOPE_MARK_START);
    EXPECT_NEAR(picture->marks[0].time, -1.9f, 1e-3f);
    EXPECT_NE(Header().find("Stick X "), std::string::npos);
    EXPECT_EQ(Header().find("Stick X 0 "), std::string::npos) << Header();

    // The effect ended at 3 s; by 12 s the stick rests in the centre again
    // and nothing moves but the trace leaving the scope.
    ASSERT_EQ(vwin_StepTo(12000000), 0);
    picture = headless_Scope(vwin_Control(VWIN_SCOPE_ID));
    EXPECT_EQ(SampleAt(picture, VWIN_LINE_FORCE_X, -0.5f), 0.0f);
    EXPECT_NEAR(SampleAt(picture, VWIN_LINE_STICK_X, 0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(SampleAt(picture, VWIN_LINE_FORCE_X, -9.5f), 16384.0f / 32767.0f, 1e-3f) << "2.5 s, still playing";
    EXPECT_NE(Header().find("Stick X 0 (0 %)  Y 0 (0 %)"), std::string::npos) << Header();
    EXPECT_NE(Row(0).find("stopped"), std::string::npos) << Row(0);
    EXPECT_EQ(vwin_Refresh(), 1) << "the trace is still on the scope";
    ASSERT_EQ(vwin_StepTo(30000000), 0);
    EXPECT_EQ(vwin_Refresh(), 0) << "idle";
}

TEST_F(VwinTest, StepsWhileAForcePlaysAllocateNothing)
{
    ASSERT_NE(vwin_OpenFed(nullptr), nullptr);
    const REC_RECORDING recording = HandRecording({
        UploadLine(0, 0,
                   "\"type\":\"periodic\",\"id\":0,\"direction\":16384,\"replay\":{\"length\":0,\"delay\":0},"
                   "\"periodic\":{\"waveform\":\"sine\",\"period\":700,\"magnitude\":20000,\"offset\":0,"
                   "\"phase\":0}"),
        EventLine(10, "play", "\"id\":0,\"count\":1"),
    });
    for (const REC_EVENT& event : recording.events) ASSERT_EQ(vwin_Feed(&event), 0);
    ASSERT_EQ(vwin_StepTo(1000000), 0); // texts and rows at their size
    const int64_t before = alloc_Count();
    for (int64_t ms = 1010; ms <= 4000; ms += VMOVE_STEP_MS) ASSERT_EQ(vwin_StepTo(ms * 1000), 0);
    EXPECT_EQ(alloc_Count(), before);
    EXPECT_NE(Header().find("Stick X "), std::string::npos);
}

TEST_F(VwinTest, EscapeAndCtrlWCloseTheWindow)
{
    for (const uint32_t key : {VK_ESCAPE, WIN_KEY_CTRL | 'W'}) {
        ASSERT_NE(vwin_OpenFed(nullptr), nullptr);
        HWND window = vwin_Window();
        ASSERT_EQ(headless_KeyDown(window, key), 0);
        EXPECT_EQ(vwin_Window(), nullptr);
        EXPECT_EQ(win_IsWindow(window), 0);
    }
}

TEST_F(VwinTest, WithoutUinputTheWindowSaysWhyAndTheFix)
{
    if (access("/dev/uinput", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/uinput";
    ASSERT_NE(vwin_Open(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(vwin_Stick(), nullptr);
    EXPECT_EQ(Header().rfind("No virtual stick.\ncannot open /dev/uinput", 0), 0u) << Header();
    EXPECT_NE(Header().find("sudo modprobe uinput"), std::string::npos) << Header();
    EXPECT_EQ(std::string(vwin_Error()).find(vstick_AccessAdvice(ENOENT)) != std::string::npos, true) << vwin_Error();
    EXPECT_EQ(vwin_Refresh(), 0) << "nothing to step";
}

} // namespace
