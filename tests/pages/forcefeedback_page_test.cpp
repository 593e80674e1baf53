// Force Feedback page: the workbench of the six effect kinds.
#include "page_fixture.h"

#include "pages/page_forcefeedback.h"

namespace {

// The page keeps its slider and box values across tests, so teardown clicks 329, 337 and 344 and
// ticks once to push the reset values into the records; a null Control(329) means the page is gone
// and the clicks are skipped.
class ForceFeedbackPageTest : public PageTest {
protected:
    void TearDown() override
    {
        // The page keeps its values between visits; put back the program's start.
        if (Control(329)) {
            Click(329);
            Click(337);
            Click(344);
            page_ForceFeedbackTick();
        }
        PageTest::TearDown();
    }
};

// Control ids of the Twitch row (325 to 331), the Shock test button and the fallback label 347.
constexpr int32_t TWITCH_TEST = 325, TWITCH_X = 326, TWITCH_Y = 327, TWITCH_DURATION = 328, TWITCH_R = 329,
                  TWITCH_SCALE = 330, TWITCH_D = 331, SHOCK_TEST = 341, FALLBACK = 347;

// Top buttons are 34 high and the effect rows 48; 48 children in all. Scale sliders such as 307
// reach 200, where 100 stands for scale 1.0.
TEST_F(ForceFeedbackPageTest, CellsOfThePageArea)
{
    page_ForceFeedbackCreate(main_);
    EXPECT_EQ(CellOf(300), (CELL{5, 32, 790, 34}));
    EXPECT_EQ(CellOf(301), (CELL{5, 66, 790, 34}));
    EXPECT_EQ(CellOf(302), (CELL{5, 110, 39, 48}));
    EXPECT_EQ(CellOf(304), (CELL{202, 110, 138, 48}));
    EXPECT_EQ(CellOf(305), (CELL{340, 110, 138, 48}));
    EXPECT_EQ(CellOf(314), (CELL{5 + 404, 32 + 136, 69, 48}));
    EXPECT_EQ(CellOf(TWITCH_DURATION), (CELL{5 + 395, 32 + 252, 79, 48}));
    EXPECT_EQ(CellOf(346), (CELL{5 + 711, 32 + 367, 79, 48}));
    EXPECT_EQ(CellOf(FALLBACK), (CELL{5, 32 + 425, 790, 48}));
    EXPECT_EQ(headless_ChildCount(main_), 48);
    EXPECT_EQ(headless_TrackbarMin(Control(304)), -100);
    EXPECT_EQ(headless_TrackbarMax(Control(307)), 200);
    EXPECT_EQ(headless_TrackbarTicFrequency(Control(311)), 25);
}

// The tick before ClearCalls lets the sliders' own updates pass first. A slider at -50 becomes x
// -0.5; the played ramp then has direction 5000, lStart 5000, lEnd -5000 and 150000 µs, half the
// 300 ms typed.
TEST_F(ForceFeedbackPageTest, TwitchTestButtonPlaysThePageValues)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);

    ASSERT_EQ(Drag(TWITCH_X, -50), 0);
    ASSERT_EQ(Drag(TWITCH_Y, 0), 0);
    ASSERT_EQ(headless_SetEditText(Control(TWITCH_DURATION), "300"), 0);
    page_ForceFeedbackTick(); // the sliders reach the page values
    fake_ClearCalls();

    ASSERT_EQ(Click(TWITCH_TEST), 0);
    const FEEDBACK_EVENT* request = ffb_EventFirstPending();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->kind, EJOY_KIND_TWITCH);
    EXPECT_FLOAT_EQ(request->x, -0.5f);
    EXPECT_FLOAT_EQ(request->y, 0.0f);
    EXPECT_EQ(request->duration, 300);
    EXPECT_EQ(request->buzz, 0);

    page_ForceFeedbackTick();
    const auto ramps = SentParameters(sizeof(DIRAMPFORCE));
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_EQ(ramps[0]->direction[0], 5000);
    EXPECT_EQ(ramps[0]->direction[1], 0);
    EXPECT_EQ(ramps[0]->ramp.lStart, 5000);
    EXPECT_EQ(ramps[0]->ramp.lEnd, -5000);
    EXPECT_EQ(ramps[0]->effectRecord.dwDuration, 150000u);
}

// 100 slider units are 10000: force at -50 gives direction 5000 and magnitude 5000, and vibrate at
// 25 gives magnitude 2500.
TEST_F(ForceFeedbackPageTest, ContinuousKindsFollowTheSlidersEveryTick)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    EXPECT_EQ(Position(304), 0); // force x starts at 0 on every visit

    Drag(304, -50);
    Drag(320, 25);
    fake_ClearCalls();
    page_ForceFeedbackTick();
    const auto forces = SentParameters(sizeof(DICONSTANTFORCE));
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0]->direction[0], 5000);
    EXPECT_EQ(forces[0]->constant.lMagnitude, 5000);
    const auto buzzes = SentParameters(sizeof(DIPERIODIC));
    ASSERT_EQ(buzzes.size(), 1u);
    EXPECT_EQ(buzzes[0]->periodic.dwMagnitude, 2500u);

    // "Stop All Effects" drops the continuous sliders back to 0.
    ASSERT_EQ(Click(300), 0);
    EXPECT_EQ(Position(304), 0);
    EXPECT_EQ(Position(320), 0);
}

// Index 2 is button 3; only periodic calls that carry an envelope and have magnitude 5000 are
// counted as shocks.
TEST_F(ForceFeedbackPageTest, HeldJoystickButtonsFireEveryTick)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    fake_SetButton(stick, 2, 1); // button 3: Shock
    fake_ClearCalls();
    for (int32_t tick = 0; tick < 5; ++tick) page_ForceFeedbackTick();
    // The shock square carries an envelope; the vibrate sine does not.
    int32_t shocks = 0;
    for (const FAKE_CALL* call : SentParameters(sizeof(DIPERIODIC)))
        if (call->effectRecord.lpEnvelope && call->periodic.dwMagnitude == 5000u) ++shocks;
    EXPECT_EQ(shocks, 5);
}

// Each typed value goes through page_ForceFeedbackCommand. Accepted values queue a request with no
// box, and an overlong number is clamped to INT32_MAX; other negatives, a lone "-", trailing text
// and an empty box are all refused.
TEST_F(ForceFeedbackPageTest, DurationBoxTakesMinusOneOrZeroAndMoreOnly)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    const char* const rule = "Durations are -1 (unlimited) or 0 or more milliseconds.";
    const struct {
        const char* typed;
        int32_t duration; // played; ignored when refused
        const char* box;  // null: taken, no box
    } cases[] = {
        {"750", 750, nullptr},
        {"0", 0, nullptr},
        {"-1", -1, nullptr},
        {"99999999999", INT32_MAX, nullptr},
        {"-712", 0, "The Twitch duration \"-712\" is not taken."},
        {"-", 0, "The Twitch duration \"-\" is not taken."},
        {"750ms", 0, "The Twitch duration \"750ms\" is not taken."},
        {"", 0, "The Twitch duration is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(headless_SetEditText(Control(TWITCH_DURATION), c.typed), 0);
        ffb_StopAll(); // empty the queue, so the request below is the click's
        // Twitch is switched on every round, so a refusal comes from the duration and not from a
        // disabled switch.
        Entry(FFB_TWITCH).enabled = 1;
        // The box count is taken before the click, so each round checks only the box it raised.
        const int32_t boxes = headless_MessageBoxCount();
        page_ForceFeedbackCommand(TWITCH_TEST, BN_CLICKED);
        const FEEDBACK_EVENT* request = ffb_EventFirstPending();
        if (c.box == nullptr) {
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(request->duration, c.duration);
            EXPECT_EQ(headless_MessageBoxCount(), boxes);
            EXPECT_EQ(headless_Refused(Control(TWITCH_DURATION)), 0);
            continue;
        }
        // Refused visibly: nothing plays, the box is marked, its tip and a
        // message say why.
        EXPECT_EQ(request, nullptr);
        EXPECT_EQ(headless_Refused(Control(TWITCH_DURATION)), 1);
        EXPECT_NE(std::string(headless_ToolTip(Control(TWITCH_DURATION))).find(rule), std::string::npos);
        ASSERT_EQ(headless_MessageBoxCount(), boxes + 1);
        HEADLESS_MESSAGE_BOX box = {};
        headless_MessageBoxAt(boxes, &box);
        EXPECT_EQ(std::string(box.text), std::string(c.box) + "\n\n" + rule);
        // The stick's own button fires nothing either.
        fake_SetButton(stick, 0, 1);
        page_ForceFeedbackTick();
        fake_SetButton(stick, 0, 0);
        EXPECT_EQ(ffb_EventFirstPending(), nullptr);
    }
    // R puts back a duration that is taken.
    ASSERT_EQ(Click(TWITCH_R), 0);
    // R resets the duration to 500, and with it the refused mark and the tooltip.
    EXPECT_STREQ(headless_Text(Control(TWITCH_DURATION)), "500");
    EXPECT_EQ(headless_Refused(Control(TWITCH_DURATION)), 0);
    EXPECT_STREQ(headless_ToolTip(Control(TWITCH_DURATION)), "Twitch duration: 500 ms (-1: unlimited)");
}

// Tooltips follow the box state: unticking 302 changes its tip, and Restore (301) ticks it and
// restores the text.
TEST_F(ForceFeedbackPageTest, SmallControlsSayWhatTheyDoInToolTips)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    EXPECT_STREQ(headless_ToolTip(Control(302)), "Force: on (untick to silence it)");
    EXPECT_STREQ(headless_ToolTip(Control(306)), "R: Force sliders back to 0");
    EXPECT_STREQ(headless_ToolTip(Control(308)), "D: Force scale back to its default, 1.00");
    EXPECT_STREQ(headless_ToolTip(Control(TWITCH_R)),
                 "R: Twitch direction back to forward (0.00, 1.00), duration to 500 ms");
    ASSERT_EQ(Click(302), 0);
    EXPECT_STREQ(headless_ToolTip(Control(302)), "Force: off (tick to play it)") << "the tip follows the box";
    ASSERT_EQ(Click(301), 0); // Restore All Defaults ticks it again
    EXPECT_STREQ(headless_ToolTip(Control(302)), "Force: on (untick to silence it)");
}

// R resets Twitch to forward: x 0, y 100 and duration 500. A dragged scale reaches the entry on
// the tick, while D sets both the slider and the entry at once, and the next tick keeps 1.0.
TEST_F(ForceFeedbackPageTest, ResetDefaultAndRestore)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    Drag(TWITCH_X, 70);
    Drag(TWITCH_Y, -20);
    headless_SetEditText(Control(TWITCH_DURATION), "90");
    Click(TWITCH_R);
    EXPECT_EQ(Position(TWITCH_X), 0);
    EXPECT_EQ(Position(TWITCH_Y), 100);
    EXPECT_EQ(Text(TWITCH_DURATION), "500");

    // "D" moves the slider and restores the entry at once.
    Drag(TWITCH_SCALE, 37);
    page_ForceFeedbackTick();
    EXPECT_FLOAT_EQ(Entry(FFB_TWITCH).scale, 0.37f);
    Click(TWITCH_D);
    EXPECT_EQ(Position(TWITCH_SCALE), 100);
    EXPECT_FLOAT_EQ(Entry(FFB_TWITCH).scale, 1.0f);
    page_ForceFeedbackTick();
    EXPECT_FLOAT_EQ(Entry(FFB_TWITCH).scale, 1.0f);

    // Restore: all six scale sliders to 100, all six boxes ticked, and the
    // record's switches with them.
    Entry(FFB_FORCE).enabled = 0;
    Entry(FFB_SHOCK).enabled = 0;
    page_ForceFeedbackDestroy();
    page_ForceFeedbackCreate(main_);
    EXPECT_FALSE(Checked(302));
    Drag(345, 150);
    Click(301);
    for (int32_t id : {302, 309, 318, 324, 332, 340}) EXPECT_TRUE(Checked(id)) << id;
    for (int32_t id : {307, 316, 322, 330, 338, 345}) EXPECT_EQ(Position(id), 100) << id;
    EXPECT_EQ(Entry(FFB_FORCE).enabled, 1);
    EXPECT_EQ(Entry(FFB_SHOCK).enabled, 1);
}

// Unticking Vibrate (318) changes only its enabled flag; its scale and the other five switches
// stay as they were.
TEST_F(ForceFeedbackPageTest, CheckBoxesSetOnlyTheirOwnSwitch)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    ASSERT_EQ(Click(318), 0);
    EXPECT_EQ(Entry(FFB_VIBRATE).enabled, 0);
    EXPECT_FLOAT_EQ(Entry(FFB_VIBRATE).scale, 1.0f);
    for (int32_t entry : {FFB_FORCE, FFB_RESISTENCE, FFB_TWITCH, FFB_JOLT, FFB_SHOCK})
        EXPECT_EQ(Entry(entry).enabled, 1) << entry;
    ASSERT_EQ(Click(318), 0);
    EXPECT_EQ(Entry(FFB_VIBRATE).enabled, 1);
}

// Scales a 0 to 200 slider cannot show exactly (0.375 shows as 38, 3.0 as 200) survive the tick
// untouched; only a real drag, here to 199, rewrites the scale as 1.99.
TEST_F(ForceFeedbackPageTest, ShowingThePageKeepsScalesTheSlidersCannotShow)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    Entry(FFB_FORCE).scale = 0.375f;
    Entry(FFB_JOLT).scale = 3.0f;
    Entry(FFB_SHOCK).scale = 0.37f;
    page_ForceFeedbackCreate(main_);
    EXPECT_EQ(Position(307), 38);
    EXPECT_EQ(Position(338), 200);
    EXPECT_EQ(Position(345), 37);
    page_ForceFeedbackTick();
    EXPECT_FLOAT_EQ(Entry(FFB_FORCE).scale, 0.375f);
    EXPECT_FLOAT_EQ(Entry(FFB_JOLT).scale, 3.0f);
    EXPECT_FLOAT_EQ(Entry(FFB_SHOCK).scale, 0.37f);
    Drag(338, 199);
    page_ForceFeedbackTick();
    EXPECT_FLOAT_EQ(Entry(FFB_JOLT).scale, 1.99f);
}

// With a device that has no force feedback, every id from 300 to 346 is disabled except Restore
// (301); the fallback label stays enabled and empty.
TEST_F(ForceFeedbackPageTest, WithoutForceFeedbackOnlyRestoreIsEnabled)
{
    AddStick("Pad", "Plain Pad", 0);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    for (int32_t id = 300; id <= 346; ++id) {
        HWND control = Control(id);
        if (!control) continue; // the centred labels have no id
        EXPECT_EQ(win_IsWindowEnabled(control), id == 301 ? 1 : 0) << "control " << id;
    }
    EXPECT_TRUE(Enabled(FALLBACK));
    EXPECT_EQ(Text(FALLBACK), "");
    EXPECT_FALSE(win_IsWindowEnabled(headless_FindChildByText(main_, "Force")));
}

// Devices that refuse some effects: the rows follow the effects the device
// holds, and the label names the fallback to Shock.
struct FALLBACK_CASE {
    const char* name;
    int32_t refusedEffect; // number the refused effect would get, or FAKE_ANY
    int32_t refusedCount;  // creations refused
    int32_t alsoRefused;   // a second refused number, or -2 for none
    const char* text;
    bool twitchRow, joltRow, shockRow, forceRow;
};

class ForceFeedbackFallbackTest : public ForceFeedbackPageTest, public ::testing::WithParamInterface<FALLBACK_CASE> {};

// Counting from 0 with nothing refused, creation number 3 is the Twitch ramp, 5 the Jolt ramp and
// 7 Shock; 333 is a control in the Jolt row.
TEST_P(ForceFeedbackFallbackTest, RowsAndMessage)
{
    const FALLBACK_CASE& c = GetParam();
    AddStick("Stick", "Force Stick", 1);
    // Creation order: Force, Resistence, Vibrate, Twitch ramp (+ buzz), Jolt
    // ramp (+ buzz), Shock; a refused creation takes no number.
    if (c.refusedCount) fake_Script(FAKE_CREATEEFFECT, FAKE_ANY, c.refusedEffect, DIERR_UNSUPPORTED, c.refusedCount);
    if (c.alsoRefused != -2) fake_Script(FAKE_CREATEEFFECT, FAKE_ANY, c.alsoRefused, DIERR_UNSUPPORTED, 1);
    StartDevices();
    page_ForceFeedbackCreate(main_);
    EXPECT_EQ(Text(FALLBACK), c.text);
    EXPECT_EQ(Enabled(TWITCH_TEST) == 1, c.twitchRow);
    EXPECT_EQ(Enabled(TWITCH_DURATION) == 1, c.twitchRow);
    EXPECT_EQ(Enabled(333) == 1, c.joltRow);
    EXPECT_EQ(Enabled(SHOCK_TEST) == 1, c.shockRow);
    EXPECT_EQ(Enabled(304) == 1, c.forceRow);
    EXPECT_TRUE(Enabled(300));
}

// The lambda turns each case's name into the test's suffix. Refusing Shock gives no message even
// though its row is disabled.
INSTANTIATE_TEST_SUITE_P(
    Devices, ForceFeedbackFallbackTest,
    ::testing::Values(FALLBACK_CASE{"Everything", FAKE_ANY, 0, -2, "", true, true, true, true},
                      FALLBACK_CASE{"OnlyShock", FAKE_ANY, 5, -2,
                                    "TWITCH and JOLT effects can't be created.  Using SHOCK effect instead.", true,
                                    true, true, false},
                      FALLBACK_CASE{"NoTwitch", 3, 1, -2,
                                    "TWITCH effect can't be created.  Using SHOCK effect instead.", true, true, true,
                                    true},
                      FALLBACK_CASE{"NoJolt", 5, 1, -2, "JOLT effect can't be created.  Using SHOCK effect instead.",
                                    true, true, true, true},
                      FALLBACK_CASE{"NoShock", 7, 1, -2, "", true, true, false, true},
                      FALLBACK_CASE{"NoShockNoTwitch", 3, 1, 5, "", false, true, false, true}),
    [](const ::testing::TestParamInfo<FALLBACK_CASE>& info) { return std::string(info.param.name); });

} // namespace
