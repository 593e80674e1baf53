// A seventh kind added through the kinds table alone: "Hum", a sine buzz of
// its own (the Vibrate record and operations under another name, number,
// default and colour), checked first, with no overall scalar and no row on
// the Force Feedback page. Every layer that loops over the table picks it
// up: each device gets its effect, --list and --check name it (in check
// order), playback queues and plays it, the Scope draws it in its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_cli.h"
#include "app/scope.h"
#include "fakes/fake_dinput.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "shell_fixture.h"

namespace {

constexpr int32_t HUM = 6;
constexpr uint32_t HUM_COLOUR = 0x2E8B57;

// The six built-in rows and the Hum after them.
struct SEVEN_KINDS {
    EJOY_KIND rows[7];

    SEVEN_KINDS()
    {
        for (int32_t n = 0; n < 6; n++) rows[n] = *ejoy_KindBuiltIn(n);
        EJOY_KIND hum = *ejoy_KindBuiltIn(EJOY_KIND_VIBRATE);
        hum.number = HUM;
        hum.name = "Hum";
        hum.keyword = "HUM";
        hum.defaults = EJOY_KIND_PARAMS{};
        hum.defaults.strength = 0.6f;
        hum.settingsEntry = -1;
        hum.pageRow = -1;
        hum.scopeColour = HUM_COLOUR;
        hum.checkOrder = -1; // before the Force
        rows[6] = hum;
    }
};

SEVEN_KINDS seven;

int32_t NoWait(int32_t) { return 0; }

class SeventhKindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fake_Install(), 0);
        ejoy_KindsUse(seven.rows, 7);
        app_CliSetWait(NoWait);
    }

    void TearDown() override
    {
        app_CliSetWait(nullptr);
        ejoy_KindsUse(nullptr, 0);
        ffb_SetDefaults();
    }

    static int32_t AddWheel()
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = "Wheel (event5)";
        desc.productName = "Wheel";
        desc.forceFeedback = 1;
        desc.effectSlots = 16;
        desc.nodePath = "/dev/input/event5";
        return fake_AddDevice(&desc);
    }

    std::string Run(std::vector<std::string> words, int32_t* code)
    {
        words.insert(words.begin(), "stickwise");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        char* outText = nullptr;
        size_t outSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = std::fopen("/dev/null", "w");
        *code = app_CliRun(static_cast<int>(argv.size()), argv.data(), out, err);
        std::fclose(out);
        std::fclose(err);
        std::string text = outText;
        std::free(outText);
        return text;
    }
};

TEST_F(SeventhKindTest, ListedAndCheckedInItsOrder)
{
    const int32_t wheel = AddWheel();
    int32_t code = -1;
    const std::string list = Run({"--list"}, &code);
    EXPECT_EQ(code, APP_CLI_OK);
    EXPECT_NE(list.find("  effects:      Force Resistence Vibrate Twitch Jolt Shock Hum\n"), std::string::npos) << list;

    const std::string check = Run({"--check"}, &code);
    EXPECT_EQ(code, APP_CLI_OK);
    EXPECT_NE(check.find("  Kind        Advertised  Answer\n"
                         "  Hum         yes         played\n"
                         "  Force       yes         played\n"),
              std::string::npos)
        << check;
    EXPECT_NE(check.find("Verdict: OK: all 7 advertised kinds played\n"), std::string::npos) << check;
    // Its own sine, started first at the check's quarter strength.
    const FAKE_CALL* first = fake_NthCall(FAKE_SETPARAMETERS, wheel, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->periodic.dwMagnitude, 2500u);
    EXPECT_NE(first->effect, fake_NthCall(FAKE_SETPARAMETERS, wheel, 3)->effect) << "not the Vibrate's sine";

    const std::string json = Run({"--check", "--json"}, &code);
    EXPECT_NE(json.find("\"kinds\":[{\"kind\":\"Hum\",\"advertised\":true,\"played\":true,\"answer\":\"played\""),
              std::string::npos)
        << json;
}

TEST_F(SeventhKindTest, EveryDeviceGetsItAndPlaybackPlaysIt)
{
    const int32_t wheel = AddWheel();
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ffb_Init(20), 0);
    EJOY_INFO* device = ejoy_InfoCurrent();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->effectCount, 7);
    EJOY_EFFECT* hum = ejoy_EffectFind(device, HUM);
    ASSERT_NE(hum, nullptr);
    EXPECT_STREQ(hum->name, "Hum");
    EXPECT_EQ(hum->index, 6) << "created after the six, in table order";
    ASSERT_NE(ejoy_EffectAsVibrate(hum), nullptr);
    EXPECT_FLOAT_EQ(ejoy_EffectAsVibrate(hum)->strength, 0.6f);
    EXPECT_EQ(ejoy_EffectAsVibrate(hum)->scale, nullptr) << "no overall scalar";

    // Queued and flushed like the six: 0.5 is sent as magnitude 5000.
    EJOY_KIND_PARAMS params{};
    params.strength = 0.5f;
    ASSERT_EQ(ffb_QueueKind(HUM, params), 0);
    ASSERT_EQ(ffb_Flush(), 0);
    const FAKE_CALL* sent = fake_LastCall(FAKE_SETPARAMETERS, wheel);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->periodic.dwMagnitude, 5000u);
    EXPECT_EQ(ffb_QueueKind(HUM + 1, params), -1) << "a number the table lacks";

    ffb_StopAll();
    ffb_Shutdown();
    ejoy_InfoShutdown();
}

int64_t hum_now_us = 0;
int64_t HumClock(void) { return hum_now_us; }

// The Scope gives it a line of its own, in its colour, among the kinds.
// The records' clock is the test's: the sine is drawn after it has run a
// known while, not after however long the machine took.
class SeventhKindScopeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ejoy_KindsUse(seven.rows, 7);
        ShellTest::SetUp();
        hum_now_us = 5000000;
        ejoy_EffectSetClock(HumClock);
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        ejoy_EffectSetClock(nullptr);
        ejoy_KindsUse(nullptr, 0);
        ffb_SetDefaults();
    }
};

TEST_F(SeventhKindScopeTest, DrawnInItsColour)
{
    ASSERT_NE(StartWithStick(), nullptr);
    EJOY_INFO* device = ejoy_InfoCurrent();
    ASSERT_NE(device, nullptr);
    EJOY_EFFECT* hum = ejoy_EffectFind(device, HUM);
    ASSERT_NE(hum, nullptr);
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    ASSERT_NE(scope_Window(), nullptr);
    ejoy_EffectAsVibrate(hum)->strength = 0.5f;
    ASSERT_EQ(ejoy_EffectStart(hum), 0);
    hum_now_us += 500000; // many periods of the sine
    headless_AdvanceTimers(SCOPE_TIMER_MS);
    const WIN_SCOPE* picture = headless_Scope(scope_Control());
    ASSERT_NE(picture, nullptr);
    int32_t at = -1;
    for (int32_t n = 0; n < picture->lineCount; n++) {
        if (std::strcmp(picture->lines[n].name, "Hum") == 0) at = n;
    }
    ASSERT_GE(at, 0);
    EXPECT_EQ(picture->lines[at].color, HUM_COLOUR);
    ASSERT_LT(at + 1, picture->lineCount);
    EXPECT_STREQ(picture->lines[at + 1].name, "Stick X") << "after the kinds, before the stick";
    // A sine of magnitude 5000 swings within +-0.5.
    float peak = 0.0f;
    for (int32_t i = 0; i < picture->lines[at].count; i++) {
        const float v = picture->lines[at].samples[i];
        if (!std::isnan(v) && std::fabs(v) > peak) peak = std::fabs(v);
    }
    EXPECT_GT(peak, 0.0f);
    EXPECT_LE(peak, 0.5f + 1e-4f);
}

} // namespace
