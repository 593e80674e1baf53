// Effects page: thirteen game events from test buttons and joystick buttons.
#include "page_fixture.h"

#include "pages/page_effects.h"

namespace {

// Fixture for the Effects page: StartWithStick adds a stick and starts the devices before building
// the page, so the controls are enabled against the device present then.
class EffectsPageTest : public PageTest {
protected:
    int32_t StartWithStick()
    {
        const int32_t stick = AddStick("Stick", "Force Stick", 1);
        StartDevices();
        page_EffectsCreate(main_);
        return stick;
    }

    // The first SetParameters since the calls were cleared: the flush plays
    // requests in order, so this is the first event's main effect.
    static const FAKE_CALL* FirstPlayed() { return fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, 0); }
};

// First id of row k (1 to 13) and the controls within a row.
constexpr int32_t RowId(int32_t row) { return 502 + 4 * (row - 1); }
// Offsets within a row: row k's switch is RowId(k), its test button is +1, its strength slider +2
// and its default button +3; row 13's strength is 502 + 48 + 2 = 552.
constexpr int32_t SWITCH = 0, TEST = 1, STRENGTH = 2, DEFAULT = 3;

// A held button repeats rather than firing only on the press: ten ticks give exactly ten ramp
// SetParameters calls.
TEST_F(EffectsPageTest, HeldButtonOneFiresTheCannonEveryTick)
{
    const int32_t stick = StartWithStick();
    fake_SetButton(stick, 0, 1);
    fake_ClearCalls();
    for (int32_t tick = 0; tick < 10; ++tick) page_EffectsTick();
    const auto ramps = SentParameters(sizeof(DIRAMPFORCE));
    ASSERT_EQ(ramps.size(), 10u);
    for (const FAKE_CALL* ramp : ramps) {
        EXPECT_EQ(ramp->effectRecord.dwDuration, 50000u); // half of 100 ms
        EXPECT_EQ(ramp->ramp.lStart, 5000);
        EXPECT_EQ(ramp->ramp.lEnd, -5000);
    }
}

// Each button is pressed alone for one tick and released before the next case, so FirstPlayed
// belongs to that button's event; ramp events are checked by lStart, periodic ones by dwMagnitude,
// each within 1.
TEST_F(EffectsPageTest, JoystickButtonsFireTheirEvents)
{
    const int32_t stick = StartWithStick();
    const struct {
        int32_t button; // 1-based
        const char* event;
        bool ramp; // Twitch or Jolt (else Shock)
        uint32_t duration;
        int32_t magnitude;
    } cases[] = {
        {1, "Fire Cannon", true, 50000, 5000},   {2, "Launch Missile", true, 300000, 8999},
        {3, "Drop Bomb", true, 750000, 8999},    {4, "Jettison Ordnance", true, 500000, 8000},
        {5, "Touchdown", true, 1500000, 10000},  {6, "Afterburner", false, 1000000, 3500},
        {7, "Bullet Hit", false, 400000, 10000}, {8, "Missile Hit", false, 500000, 10000},
        {9, "Explode", false, 1000000, 10000},   {10, "Crash", false, 1500000, 10000},
    };
    for (const auto& c : cases) {
        // Buttons are numbered from 1 in the table but indexed from 0 by fake_SetButton.
        fake_SetButton(stick, c.button - 1, 1);
        fake_ClearCalls();
        page_EffectsTick();
        fake_SetButton(stick, c.button - 1, 0);
        const FAKE_CALL* played = FirstPlayed();
        ASSERT_NE(played, nullptr) << c.event;
        const uint32_t size = played->effectRecord.cbTypeSpecificParams;
        EXPECT_EQ(size, c.ramp ? sizeof(DIRAMPFORCE) : sizeof(DIPERIODIC)) << c.event;
        EXPECT_EQ(played->effectRecord.dwDuration, c.duration) << c.event;
        const int32_t magnitude = c.ramp ? played->ramp.lStart : static_cast<int32_t>(played->periodic.dwMagnitude);
        EXPECT_NEAR(magnitude, c.magnitude, 1) << c.event;
    }

    // Buttons 11 to 16 fire nothing.
    for (int32_t n = 10; n < 16; ++n) fake_SetButton(stick, n, 1);
    fake_ClearCalls();
    page_EffectsTick();
    // Buttons with index 10 to 15 are pressed at once, and still nothing plays.
    EXPECT_EQ(FirstPlayed(), nullptr);
}

// Requests are checked in the pending queue, not on the device; ffb_StopAll empties the queue
// first, so the first pending request is the click's. Durations are in ms: row 1's 100 is the
// Twitch seen above as 50000 µs.
TEST_F(EffectsPageTest, TestButtonsQueueTheirEvents)
{
    StartWithStick();
    const struct {
        int32_t row;
        int32_t kind;
        int32_t duration;
    } cases[] = {
        {1, EJOY_KIND_TWITCH, 100},  {2, EJOY_KIND_JOLT, 600},   {3, EJOY_KIND_JOLT, 1500},
        {4, EJOY_KIND_JOLT, 1000},   {5, EJOY_KIND_JOLT, 3000},  {6, EJOY_KIND_JOLT, 1500},
        {7, EJOY_KIND_JOLT, 1500},   {8, EJOY_KIND_SHOCK, 2500}, {9, EJOY_KIND_SHOCK, 1000},
        {10, EJOY_KIND_SHOCK, 400},  {11, EJOY_KIND_SHOCK, 500}, {12, EJOY_KIND_SHOCK, 1000},
        {13, EJOY_KIND_SHOCK, 1500},
    };
    for (const auto& c : cases) {
        ffb_StopAll();
        ASSERT_EQ(Click(RowId(c.row) + TEST), 0) << Text(RowId(c.row) + TEST);
        const FEEDBACK_EVENT* request = ffb_EventFirstPending();
        ASSERT_NE(request, nullptr) << Text(RowId(c.row) + TEST);
        EXPECT_EQ(request->kind, c.kind) << Text(RowId(c.row) + TEST);
        EXPECT_EQ(request->duration, c.duration) << Text(RowId(c.row) + TEST);
    }
    EXPECT_EQ(Text(RowId(6) + TEST), "Eject");
    EXPECT_EQ(Text(RowId(8) + TEST), "Landing Gear");
}

// The slider at 50 becomes scale 0.5 only on the next tick, not at the drag; the test click then
// queues strength 0.5.
TEST_F(EffectsPageTest, StrengthSliderScalesTheEvent)
{
    StartWithStick();
    Drag(RowId(13) + STRENGTH, 50);
    page_EffectsTick();
    EXPECT_FLOAT_EQ(Entry(FFB_CRASH).scale, 0.5f);
    ffb_StopAll();
    Click(RowId(13) + TEST);
    ASSERT_NE(ffb_EventFirstPending(), nullptr);
    EXPECT_FLOAT_EQ(ffb_EventFirstPending()->strength, 0.5f);
}

// The first five CreateEffect calls on any device are refused; every row stays enabled, and Fire
// Cannon plays a periodic effect instead of its ramp.
TEST_F(EffectsPageTest, ADeviceWithOnlyShockEnablesEveryTestButton)
{
    AddStick("Stick", "Force Stick", 1);
    fake_Script(FAKE_CREATEEFFECT, FAKE_ANY, FAKE_ANY, DIERR_UNSUPPORTED, 5); // all but Shock
    StartDevices();
    page_EffectsCreate(main_);
    for (int32_t row = 1; row <= 13; ++row) {
        EXPECT_TRUE(Enabled(RowId(row) + TEST)) << row;
        EXPECT_TRUE(Enabled(RowId(row) + SWITCH)) << row;
    }
    // Fire Cannon then plays the Shock effect instead.
    fake_ClearCalls();
    Click(RowId(1) + TEST);
    page_EffectsTick();
    ASSERT_NE(FirstPlayed(), nullptr);
    EXPECT_EQ(FirstPlayed()->effectRecord.cbTypeSpecificParams, sizeof(DIPERIODIC));
}

// Rows 2 to 7 are the Jolt events: only their switches are disabled, and their test buttons stay
// enabled but queue nothing.
TEST_F(EffectsPageTest, WithJoltOffItsBoxesAreDisabledAndItsEventsQueueNothing)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    Entry(FFB_JOLT).enabled = 0;
    page_EffectsCreate(main_);
    for (int32_t row = 1; row <= 13; ++row) {
        const bool jolt = row >= 2 && row <= 7;
        EXPECT_EQ(Enabled(RowId(row) + SWITCH) == 1, !jolt) << row;
        EXPECT_TRUE(Enabled(RowId(row) + TEST)) << row;
    }
    ASSERT_EQ(Click(RowId(2) + TEST), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);
}

// Default writes enabled 1 and scale 1.0 to the entry at once but leaves the box unticked; the
// next click ticks it and keeps 1, and the one after that sets 0.
TEST_F(EffectsPageTest, DefaultSetsTheEntryAtOnceAndLeavesTheBox)
{
    StartWithStick();
    ASSERT_EQ(Click(RowId(4) + SWITCH), 0);
    EXPECT_EQ(Entry(FFB_JETTISON_ORDNANCE).enabled, 0);
    Drag(RowId(4) + STRENGTH, 20);
    page_EffectsTick();
    EXPECT_FLOAT_EQ(Entry(FFB_JETTISON_ORDNANCE).scale, 0.2f);

    ASSERT_EQ(Click(RowId(4) + DEFAULT), 0);
    EXPECT_EQ(Entry(FFB_JETTISON_ORDNANCE).enabled, 1);
    EXPECT_FLOAT_EQ(Entry(FFB_JETTISON_ORDNANCE).scale, 1.0f);
    EXPECT_EQ(Position(RowId(4) + STRENGTH), 100);
    EXPECT_FALSE(Checked(RowId(4) + SWITCH));
    page_EffectsTick();
    EXPECT_FLOAT_EQ(Entry(FFB_JETTISON_ORDNANCE).scale, 1.0f);

    // The box takes over again on its next click.
    ASSERT_EQ(Click(RowId(4) + SWITCH), 0);
    EXPECT_TRUE(Checked(RowId(4) + SWITCH));
    EXPECT_EQ(Entry(FFB_JETTISON_ORDNANCE).enabled, 1);
    ASSERT_EQ(Click(RowId(4) + SWITCH), 0);
    EXPECT_EQ(Entry(FFB_JETTISON_ORDNANCE).enabled, 0);
}

// 501 is Restore: a scale of 1.5 shows as slider position 150; Restore sets the enabled flags at
// once, while the scale changes only on the next tick.
TEST_F(EffectsPageTest, RestoreTicksEveryBoxAndResetsEverySlider)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    Entry(FFB_CRASH).enabled = 0;
    Entry(FFB_EJECT).enabled = 0;
    Entry(FFB_EXPLODE).scale = 1.5f;
    page_EffectsCreate(main_);
    EXPECT_EQ(Position(RowId(12) + STRENGTH), 150);
    ASSERT_EQ(Click(501), 0);
    for (int32_t row = 1; row <= 13; ++row) {
        EXPECT_TRUE(Checked(RowId(row) + SWITCH)) << row;
        EXPECT_EQ(Position(RowId(row) + STRENGTH), 100) << row;
    }
    EXPECT_EQ(Entry(FFB_CRASH).enabled, 1);
    EXPECT_EQ(Entry(FFB_EJECT).enabled, 1);
    page_EffectsTick();
    EXPECT_FLOAT_EQ(Entry(FFB_EXPLODE).scale, 1.0f);
}

// Without a device, 500 and 501 are disabled, and a tick makes no fake call at all while a dragged
// strength still reaches its entry.
TEST_F(EffectsPageTest, WithoutADeviceOnlyStrengthsCanBeEdited)
{
    StartDevices();
    page_EffectsCreate(main_);
    EXPECT_FALSE(Enabled(500));
    EXPECT_FALSE(Enabled(501));
    for (int32_t row = 1; row <= 13; ++row) {
        EXPECT_FALSE(Enabled(RowId(row) + SWITCH)) << row;
        EXPECT_FALSE(Enabled(RowId(row) + TEST)) << row;
        EXPECT_TRUE(Enabled(RowId(row) + STRENGTH) && Enabled(RowId(row) + DEFAULT)) << row;
    }
    Drag(RowId(1) + STRENGTH, 80);
    fake_ClearCalls();
    page_EffectsTick();
    EXPECT_EQ(fake_CallCount(), 0); // nothing polled, nothing played
    EXPECT_FLOAT_EQ(Entry(FFB_FIRE_CANNON).scale, 0.8f);
}

// Fifteen rows over page height 482 from y 32: row r's top is 32 + 482 r / 15 in integer division,
// so row 14 gives 32 + 6748 / 15 = 32 + 449. The event rows sit one grid row below their number,
// after 500 and 501.
TEST_F(EffectsPageTest, CellsOfTheFifteenRowGrid)
{
    page_EffectsCreate(main_);
    // H = 482: row height 32, top(r) = 32 + 482 r / 15.
    EXPECT_EQ(CellOf(500), (CELL{5, 32, 790, 32}));
    EXPECT_EQ(CellOf(501), (CELL{5, 64, 790, 32}));
    EXPECT_EQ(CellOf(RowId(1) + SWITCH), (CELL{5, 96, 39, 32}));
    EXPECT_EQ(CellOf(RowId(1) + TEST), (CELL{5 + 39, 96, 276, 32}));
    EXPECT_EQ(CellOf(RowId(13) + STRENGTH), (CELL{5 + 316, 32 + 449, 395, 32}));
    EXPECT_EQ(CellOf(553), (CELL{5 + 711, 32 + 449, 79, 32}));
    // The 2 top buttons plus 13 rows of 4 controls give 54 children.
    EXPECT_EQ(headless_ChildCount(main_), 54);
    // 553 - 1 is row 13's strength slider; its maximum of 200 stands for scale 2.0, since 100 is
    // scale 1.0.
    EXPECT_EQ(headless_TrackbarMax(Control(553 - 1)), 200);
}

} // namespace
