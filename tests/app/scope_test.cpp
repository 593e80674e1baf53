// The Scope window on the headless backend: how it opens (button, F2), where
// its button sits, and the samples it draws for a Twitch and for a Force that
// changes direction, against values worked out by hand from the effect
// recipes (kick ramp from full to full reverse over half the time, a
// half-strength square buzz of 20 per second fading over the whole time;
// the direction names where the force comes from).
#include <cmath>
#include <cstring>
#include <string>

#include "app/frame.h"
#include "app/scope.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "shell_fixture.h"
#include "virtual/vwin.h"

namespace {

int64_t scope_now_us = 0;

int64_t ScopeClock(void) { return scope_now_us; }

const WIN_SCOPE_LINE* Line(const WIN_SCOPE* picture, const char* name)
{
    for (int32_t n = 0; n < picture->lineCount; n++) {
        if (std::strcmp(picture->lines[n].name, name) == 0) return &picture->lines[n];
    }
    return nullptr;
}

class ScopeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The window starts before the span the pictures below show.
        scope_now_us = 5000000;
        ejoy_EffectSetClock(ScopeClock);
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        ejoy_EffectSetClock(nullptr);
    }
};

TEST_F(ScopeTest, VirtualStickButtonOpensOneVirtualStickWindow)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    HWND button = headless_FindChildByText(scope_Window(), "Virtual stick");
    ASSERT_NE(button, nullptr);
    RECT bar = {};
    win_GetWindowRect(button, &bar);
    RECT plot = {};
    win_GetWindowRect(scope_Control(), &plot);
    EXPECT_LE(bar.bottom, plot.top) << "above the plot, not over it";
    ASSERT_EQ(headless_Click(button), 0);
    HWND stick = vwin_Window();
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(win_GetParent(stick), nullptr) << "a top-level window of its own";
    // With a stick made or not (a machine without uinput gets the reason),
    // the header says which.
    const std::string header = headless_Text(vwin_Control(VWIN_HEADER_ID));
    EXPECT_NE(header.find(vwin_Stick() != nullptr ? "Node /dev/input/event" : "No virtual stick."), std::string::npos)
        << header;
    ASSERT_EQ(headless_Click(button), 0);
    EXPECT_EQ(vwin_Window(), stick) << "a second click shows the same window";
    // Closing it leaves the Scope and the main window.
    ASSERT_EQ(headless_Close(stick), 0);
    EXPECT_EQ(vwin_Window(), nullptr);
    EXPECT_NE(scope_Window(), nullptr);
    EXPECT_EQ(MainAlive(), true);
}

TEST_F(ScopeTest, ButtonBetweenUsageAndExitAndF2OpenOneScopeWindow)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_EQ(headless_Resize(main_, 800, 600), 0); // status bar 20 high: W 800, H 580
    HWND button = Control(FRAME_ID_SCOPE);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(headless_Text(button), "Scope");
    RECT at = {};
    win_GetWindowRect(button, &at);
    RECT usage = {};
    win_GetWindowRect(Control(FRAME_ID_USAGE), &usage);
    EXPECT_EQ(at.left - usage.left, 400 - 168) << "x = trunc(W * 0.5)";
    EXPECT_EQ(at.top, usage.top) << "the same row";
    EXPECT_EQ(at.right - at.left, 168);
    EXPECT_EQ(at.bottom - at.top, 46);
    EXPECT_EQ(win_IsWindowVisible(button), 1);
    const APP_RECT page = *frame_PageArea();
    EXPECT_EQ(page.x, 5);
    EXPECT_EQ(page.y, 32);
    EXPECT_EQ(page.width, 790);
    EXPECT_EQ(page.height, 482) << "the pages keep their area";

    EXPECT_EQ(scope_Window(), nullptr);
    ASSERT_EQ(headless_Click(button), 0);
    HWND scope = scope_Window();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(win_GetParent(scope), nullptr) << "a top-level window of its own";
    EXPECT_STREQ(headless_Text(scope), SCOPE_TITLE);
    ASSERT_EQ(headless_Click(button), 0);
    EXPECT_EQ(scope_Window(), scope) << "a second click shows the same window";

    // Resizable: the plot follows the window.
    ASSERT_EQ(headless_Resize(scope, 900, 500), 0);
    RECT plot = {};
    win_GetClientRect(scope_Control(), &plot);
    EXPECT_EQ(plot.right, 900);
    EXPECT_EQ(plot.bottom, 500 - SCOPE_BAR_HEIGHT) << "below the bar of the Virtual stick button";
    EXPECT_EQ(headless_Scope(scope_Control())->lines[0].count, 900 - WIN_SCOPE_MARGIN_LEFT - WIN_SCOPE_MARGIN_RIGHT)
        << "redrawn at once: one sample per pixel";

    // Closing it leaves the main window; F2 from any control opens it again.
    ASSERT_EQ(headless_Close(scope), 0);
    EXPECT_EQ(scope_Window(), nullptr);
    EXPECT_EQ(MainAlive(), true);
    ASSERT_EQ(headless_KeyDown(Control(FRAME_ID_EXIT), VK_F2), 0);
    ASSERT_NE(scope_Window(), nullptr);
    EXPECT_EQ(headless_KeyDown(main_, 'A'), -1) << "only function keys are passed on";

    // Too narrow for four buttons: the Scope button goes, the others stay.
    ASSERT_EQ(headless_Resize(main_, 300, 600), 0); // cells 63 wide
    EXPECT_EQ(win_IsWindowVisible(Control(FRAME_ID_SCOPE)), 0);
    EXPECT_EQ(win_IsWindowVisible(Control(FRAME_ID_EXIT)), 1);
    ASSERT_EQ(headless_Resize(main_, 800, 600), 0);
    EXPECT_EQ(win_IsWindowVisible(Control(FRAME_ID_SCOPE)), 1);

    // The main window takes the scope with it.
    ASSERT_EQ(headless_Close(main_), 0);
    EXPECT_EQ(scope_Window(), nullptr);
}

TEST_F(ScopeTest, F2OpensItAndF2EscapeOrCtrlWInItCloseIt)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    HWND opened = scope_Window();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    EXPECT_EQ(scope_Window(), opened) << "F2 in the main window brings the open one forward";

    // Typed in the Scope (where the focus is once it opens), each closes it.
    ASSERT_EQ(scope_Close(), 0);
    const uint32_t closers[] = {VK_F2, VK_ESCAPE, WIN_KEY_CTRL | 'W'};
    for (uint32_t key : closers) {
        ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
        HWND scope = scope_Window();
        ASSERT_NE(scope, nullptr);
        ASSERT_EQ(headless_KeyDown(scope_Control(), key), 0) << key;
        EXPECT_EQ(scope_Window(), nullptr) << key;
    }
    // The main window takes no such key as leave to close.
    ASSERT_EQ(headless_KeyDown(main_, VK_ESCAPE), 0);
    ASSERT_EQ(headless_KeyDown(main_, WIN_KEY_CTRL | 'W'), 0);
    EXPECT_TRUE(MainAlive());
    EXPECT_EQ(headless_KeyDown(main_, 'W'), -1) << "W without Ctrl is not passed on";
}

TEST_F(ScopeTest, DrawsATwitchAndAForceThatChangesDirectionAsCommanded)
{
    ASSERT_NE(StartWithStick(), nullptr);
    EJOY_INFO* device = ejoy_InfoCurrent();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    HWND scope = scope_Window();
    ASSERT_NE(scope, nullptr);
    // 1001 samples over 10 s: one every 10 ms, sample i at 10 s + i * 10 ms
    // once the clock stands at 20 s.
    ASSERT_EQ(headless_Resize(scope, 1001 + WIN_SCOPE_MARGIN_LEFT + WIN_SCOPE_MARGIN_RIGHT, 300), 0);

    // A Twitch toward (0.3, 0.4) for 500 ms at 11 s: the kick comes from
    // (-3000, -4000) with magnitude 5000, so it pushes along (0.6, 0.8) at
    // 0.5 and ramps to -0.5 over 250 ms; the buzz (magnitude 2500, no
    // direction, so from the north: it pushes along +Y) fades from 0.25 to 0
    // over 500 ms, +1 in the first 25 ms of every 50 ms, -1 in the second.
    EJOY_EFFECT* twitch = ejoy_EffectTwitchCreate(device, "T", EJOY_KIND_TWITCH, 0.3f, 0.4f, 500, 1, nullptr);
    ASSERT_NE(twitch, nullptr);
    scope_now_us = 11000000;
    ASSERT_EQ(ejoy_EffectStart(twitch), 0);

    // A Force of 0.5 from 13 s: x = 0.5 is sent as direction (-5000, 0), a
    // push toward +X; at 14 s x = -0.5 turns it round; stopped at 15 s. At
    // 16 s the device refuses a start.
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "F", EJOY_KIND_FORCE, 0.5f, 0.0f, nullptr);
    ASSERT_NE(force, nullptr);
    scope_now_us = 13000000;
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    scope_now_us = 14000000;
    ejoy_EffectAsForce(force)->x = -0.5f;
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    scope_now_us = 15000000;
    ASSERT_EQ(ejoy_EffectStop(force), 0);
    scope_now_us = 16000000;
    ejoy_EffectAsForce(force)->x = 0.2f;
    fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, FAKE_ANY, DIERR_INPUTLOST, 1);
    ASSERT_EQ(ejoy_EffectStart(force), -1);

    scope_now_us = 20000000;
    headless_AdvanceTimers(SCOPE_TIMER_MS); // the scope's own timer redraws
    const WIN_SCOPE* picture = headless_Scope(scope_Control());
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->timeFrom, -10.0f);
    EXPECT_FLOAT_EQ(picture->timeTo, 0.0f);
    const WIN_SCOPE_LINE* sumX = Line(picture, "Sum X");
    const WIN_SCOPE_LINE* sumY = Line(picture, "Sum Y");
    const WIN_SCOPE_LINE* twitchLine = Line(picture, "Twitch");
    const WIN_SCOPE_LINE* forceLine = Line(picture, "Force");
    ASSERT_TRUE(sumX && sumY && twitchLine && forceLine);
    EXPECT_EQ(Line(picture, "Shock"), nullptr) << "only kinds that played get a line";
    ASSERT_EQ(sumX->count, 1001);
    ASSERT_EQ(twitchLine->count, 1001);

    struct Sample {
        int32_t index;
        float x, y, twitch, force; // NaN: the kind's line has no value there
    };
    const float none = NAN;
    const Sample samples[] = {
        // Twitch: tau = (index - 100) * 10 ms.
        {99, 0.0f, 0.0f, none, none},
        {100, 0.3f, 0.65f, 0.75f, none},        // kick 0.5, buzz +0.25
        {110, 0.06f, 0.28f, 0.3f, none},        // kick 0.1, buzz +0.25 * 0.8
        {112, 0.012f, 0.206f, 0.21f, none},     // kick 0.02, buzz +0.25 * 0.76
        {113, -0.012f, -0.201f, -0.205f, none}, // kick -0.02, buzz -0.25 * 0.74
        {124, -0.276f, -0.498f, -0.59f, none},  // kick -0.46, buzz -0.25 * 0.52
        {125, 0.0f, 0.125f, 0.125f, none},      // the kick is over, buzz +0.25 * 0.5
        {130, 0.0f, 0.1f, 0.1f, none},          // buzz +0.25 * 0.4
        {148, 0.0f, -0.01f, -0.01f, none},      // buzz -0.25 * 0.04
        {150, 0.0f, 0.0f, none, none},          // all over
        // Force: pushes +X at 0.5, then -X, then nothing.
        {299, 0.0f, 0.0f, none, none},
        {300, 0.5f, 0.0f, none, 0.5f},
        {399, 0.5f, 0.0f, none, 0.5f},
        {400, -0.5f, 0.0f, none, 0.5f},
        {499, -0.5f, 0.0f, none, 0.5f},
        {500, 0.0f, 0.0f, none, none},
        {650, 0.0f, 0.0f, none, none}, // the refused start plays nothing
    };
    for (const Sample& s : samples) {
        EXPECT_NEAR(sumX->samples[s.index], s.x, 1e-4f) << "Sum X at " << s.index;
        EXPECT_NEAR(sumY->samples[s.index], s.y, 1e-4f) << "Sum Y at " << s.index;
        if (std::isnan(s.twitch))
            EXPECT_TRUE(std::isnan(twitchLine->samples[s.index])) << "Twitch at " << s.index;
        else
            EXPECT_NEAR(twitchLine->samples[s.index], s.twitch, 1e-4f) << "Twitch at " << s.index;
        if (std::isnan(s.force))
            EXPECT_TRUE(std::isnan(forceLine->samples[s.index])) << "Force at " << s.index;
        else
            EXPECT_NEAR(forceLine->samples[s.index], s.force, 1e-4f) << "Force at " << s.index;
    }

    // Marks: the two starts of the Twitch, the Force's two starts and its
    // stop, and the refused start in red with the device's answer in words.
    struct Mark {
        float time;
        int32_t shape;
    };
    const Mark expected[] = {
        {-9.0f, WIN_SCOPE_MARK_START}, {-9.0f, WIN_SCOPE_MARK_START}, {-7.0f, WIN_SCOPE_MARK_START},
        {-6.0f, WIN_SCOPE_MARK_START}, {-5.0f, WIN_SCOPE_MARK_STOP},  {-4.0f, WIN_SCOPE_MARK_ALERT},
    };
    ASSERT_EQ(picture->markCount, 6);
    for (int32_t n = 0; n < 6; n++) {
        EXPECT_NEAR(picture->marks[n].time, expected[n].time, 1e-4f) << "mark " << n;
        EXPECT_EQ(picture->marks[n].shape, expected[n].shape) << "mark " << n;
    }
    EXPECT_EQ(picture->marks[5].color, 0xE00000u);
    EXPECT_STREQ(picture->marks[5].text, "stick lost");
    EXPECT_EQ(picture->marks[0].color, Line(picture, "Twitch")->color);
}

} // namespace

namespace {

// Resistence is drawn as its spring's pull at the stick's position, and
// only where the scope has polled the position: a full spring (coefficient
// 10000 on both sides) pulls a stick held at +0.5 back with 0.5.
TEST_F(ScopeTest, ResistenceShowsItsPullWhereThePositionIsKnown)
{
    const int32_t stick = AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    EJOY_INFO* device = ejoy_InfoCurrent();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(fake_SetAxis(stick, DIJOFS_X, 32768 + 16384), 0); // x = 16384 / 32767
    const float x = 16384.0f / 32767.0f;

    // The spring starts at 4.5 s, the scope opens at 5 s and polls every
    // 20 ms from then on; the picture at 7 s has a sample every 10 ms from
    // -3 s (index 750: 4.5 s, 800: 5 s).
    EJOY_EFFECT* resistence =
        ejoy_EffectResistenceCreate(device, "R", EJOY_KIND_RESISTENCE, 1.0f, 1.0f, 1.0f, 1.0f, nullptr);
    ASSERT_NE(resistence, nullptr);
    scope_now_us = 4500000;
    ASSERT_EQ(ejoy_EffectStart(resistence), 0);
    scope_now_us = 5000000;
    ASSERT_EQ(headless_KeyDown(main_, VK_F2), 0);
    ASSERT_EQ(headless_Resize(scope_Window(), 1001 + WIN_SCOPE_MARGIN_LEFT + WIN_SCOPE_MARGIN_RIGHT, 300), 0);
    for (int32_t step = 0; step < 100; step++) {
        scope_now_us += 20000;
        headless_AdvanceTimers(SCOPE_TIMER_MS);
    }
    const WIN_SCOPE* picture = headless_Scope(scope_Control());
    ASSERT_NE(picture, nullptr);
    const WIN_SCOPE_LINE* pull = Line(picture, "Resistence");
    const WIN_SCOPE_LINE* sumX = Line(picture, "Sum X");
    const WIN_SCOPE_LINE* stickX = Line(picture, "Stick X");
    ASSERT_TRUE(pull && sumX && stickX);
    ASSERT_EQ(pull->count, 1001);

    EXPECT_TRUE(std::isnan(stickX->samples[780])) << "not polled yet";
    EXPECT_TRUE(std::isnan(pull->samples[780])) << "the pull is unknown without the position";
    EXPECT_NEAR(sumX->samples[780], 0.0f, 1e-6f) << "the sum takes the stick at the centre";
    for (int32_t i : {800, 900, 1000}) {
        EXPECT_NEAR(stickX->samples[i], x, 1e-4f) << i;
        EXPECT_NEAR(pull->samples[i], x, 1e-4f) << i;
        EXPECT_NEAR(sumX->samples[i], -x, 1e-4f) << "pulls back toward -X at " << i;
    }
}

} // namespace
