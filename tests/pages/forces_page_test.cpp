// Forces page: nine flight inputs driven by hand, their texts and settings.
#include "page_fixture.h"

#include <cstring>

#include "pages/page_forces.h"

namespace {

// Fixture for the Forces page; StartWithStick adds a stick whose third argument is 1 (0 in the
// no-feedback test below), starts the devices and only then builds the page.
class ForcesPageTest : public PageTest {
protected:
    // Each test here follows this order: add, start, then create. The enabling tests show that
    // Create reads the device and settings it finds.
    void StartWithStick()
    {
        AddStick("Stick", "Force Stick", 1);
        StartDevices();
        page_ForcesCreate(main_);
    }
};

// First id of each row, in page order.
constexpr int32_t YAW = 402, PITCH = 409, VELOCITY = 416, G = 423, BALANCE = 430, LEVEL = 437, STRESS = 445,
                  ENGINE = 452, FRICTION = 459;
// Each row takes seven consecutive ids, so YAW runs 402 to 408. The note text at 444 sits between
// LEVEL's 437..443 and STRESS's 445.
constexpr int32_t ROWS[] = {YAW, PITCH, VELOCITY, G, BALANCE, LEVEL, STRESS, ENGINE, FRICTION};
// Offsets of the parts inside a row; offset 1 is the row's label (FRICTION + 1 reads "Grnd
// Friction") and has no name here.
constexpr int32_t SWITCH = 0, VALUE = 2, VALUE_TEXT = 3, RESET = 4, SCALE = 5, DEFAULT = 6;

TEST_F(ForcesPageTest, OpeningShowsEveryInputAtRest)
{
    StartWithStick();
    for (int32_t row : ROWS) EXPECT_EQ(Position(row + VALUE), 0) << row;
    page_ForcesTick();
    // At zero, six rows show a word: G "NO G's", balance and level "LEVEL", stress "NONE", engine
    // "OFF", friction "STOPPED"; yaw, pitch and velocity still print a three-place number.
    const char* texts[] = {"  0 degs", "  0 degs", "  0%", "NO G's", "LEVEL", "LEVEL", "NONE", "OFF", "STOPPED"};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Text(ROWS[i] + VALUE_TEXT), texts[i]) << ROWS[i];
    EXPECT_EQ(Text(444),
              "Note:\t-yaw = force from right, -pitch = force from above.\n\t+balance=more weight on right side.");
}

// G positions are hundredths (-250 reads -2.5) and the others whole units. Only exactly 0 picks
// the word, so G at -1 prints "-0.0 G's" and balance at -1 prints " -1%".
TEST_F(ForcesPageTest, ValueTextsAtTheBandEdges)
{
    StartWithStick();
    const struct {
        int32_t row;
        int32_t position;
        const char* text;
    } cases[] = {
        {G, 1, "0.0 G's"},      {G, -1, "-0.0 G's"},      {G, 0, "NO G's"},        {G, 900, "9.0 G's"},
        {G, -250, "-2.5 G's"},  {BALANCE, 0, "LEVEL"},    {BALANCE, -1, " -1%"},   {BALANCE, 100, "100%"},
        {LEVEL, 1, "  1%"},     {STRESS, 0, "NONE"},      {STRESS, 1, "  1%"},     {ENGINE, 0, "OFF"},
        {ENGINE, 55, " 55%"},   {FRICTION, 0, "STOPPED"}, {FRICTION, 100, "100%"}, {VELOCITY, 0, "  0%"},
        {VELOCITY, 37, " 37%"}, {YAW, -180, "-180 degs"}, {PITCH, 45, " 45 degs"},
    };
    for (const auto& c : cases) {
        // Drag returns 0 when the slider takes the position; ASSERT ends the loop at the first one
        // it refuses.
        ASSERT_EQ(Drag(c.row + VALUE, c.position), 0);
        page_ForcesTick();
        EXPECT_EQ(Text(c.row + VALUE_TEXT), c.text) << "row " << c.row << " at " << c.position;
    }
}

TEST_F(ForcesPageTest, SlidersDriveTheFlightInputsAndTheForce)
{
    StartWithStick();
    Drag(YAW + VALUE, 90);
    Drag(VELOCITY + VALUE, 100);
    Drag(G + VALUE, 250);
    Drag(STRESS + VALUE, 50);
    // Cleared after the drags so the counts below see only what the tick sends.
    fake_ClearCalls();
    page_ForcesTick();
    const FEEDBACK_FLIGHT* flight = ffb_GetFlight();
    // Yaw takes the position as degrees (90 → 90.0); velocity, G and stress take hundredths (100 →
    // 1.0, 250 → 2.5, 50 → 0.5).
    EXPECT_FLOAT_EQ(flight->yaw, 90.0f);
    EXPECT_FLOAT_EQ(flight->velocity, 1.0f);
    EXPECT_FLOAT_EQ(flight->g, 2.5f);
    EXPECT_FLOAT_EQ(flight->stress, 0.5f);
    // Both continuous effects are sent on the tick.
    EXPECT_EQ(SentParameters(sizeof(DICONSTANTFORCE)).size(), 1u);
    const auto vibrations = SentParameters(sizeof(DIPERIODIC));
    ASSERT_EQ(vibrations.size(), 1u);
    // 5000 is half of DirectInput's nominal maximum of 10000, the same fraction as the stress of
    // 0.5.
    EXPECT_EQ(vibrations[0]->periodic.dwMagnitude, 5000u);

    // "R" puts one value slider back; "Stop All Effects" all of them and
    // the flight inputs with them.
    Click(YAW + RESET);
    EXPECT_EQ(Position(YAW + VALUE), 0);
    EXPECT_EQ(Position(G + VALUE), 250);
    // 400 zeroes every value slider and also the flight inputs, which ffb_GetFlight shows without
    // a tick; RESET above left G's slider at 250.
    Click(400);
    for (int32_t row : ROWS) EXPECT_EQ(Position(row + VALUE), 0) << row;
    EXPECT_FLOAT_EQ(ffb_GetFlight()->g, 0.0f);
}

TEST_F(ForcesPageTest, OpeningStartsFromAllInputsAtZero)
{
    StartWithStick();
    Drag(BALANCE + VALUE, 40);
    page_ForcesTick();
    EXPECT_FLOAT_EQ(ffb_GetFlight()->balance, 0.4f);
    page_ForcesDestroy();
    // Destroying the page keeps the flight inputs; only creating it again zeroes them and the
    // sliders.
    EXPECT_FLOAT_EQ(ffb_GetFlight()->balance, 0.4f); // leaving changes nothing
    page_ForcesCreate(main_);
    EXPECT_FLOAT_EQ(ffb_GetFlight()->balance, 0.0f);
    EXPECT_EQ(Position(BALANCE + VALUE), 0);
}

TEST_F(ForcesPageTest, DefaultButtonMovesTheSliderAndRestoresTheEntry)
{
    StartWithStick();
    Drag(PITCH + SCALE, 37);
    page_ForcesTick();
    // The scale slider reaches the settings entry on the tick: 37 → 0.37.
    EXPECT_FLOAT_EQ(Entry(FFB_PITCH).scale, 0.37f);
    Click(PITCH + DEFAULT);
    EXPECT_EQ(Position(PITCH + SCALE), 100);
    // The default button writes the entry at once and moves the slider to 100, so the next tick
    // reads 100 back and keeps 1.0.
    EXPECT_FLOAT_EQ(Entry(FFB_PITCH).scale, 1.0f);
    page_ForcesTick();
    EXPECT_FLOAT_EQ(Entry(FFB_PITCH).scale, 1.0f);
}

TEST_F(ForcesPageTest, CheckBoxChangesOnlyItsOwnSwitch)
{
    StartWithStick();
    // Comparing the whole settings block proves the click changed only ENGINE's enabled flag, and
    // that the flag was 1 before.
    FEEDBACK_SETTINGS before = *ffb_GetSettings();
    ASSERT_EQ(Click(ENGINE + SWITCH), 0);
    before.entry[FFB_ENGINE].enabled = 0;
    EXPECT_EQ(std::memcmp(&before, ffb_GetSettings(), sizeof before), 0);
}

TEST_F(ForcesPageTest, RestoreTicksEveryBoxDisabledOnesIncluded)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    // Set after StartDevices but before Create, so the page opens with YAW unchecked and G's scale
    // at 50.
    Entry(FFB_FORCE).enabled = 0; // the Force group's boxes are disabled
    Entry(FFB_YAW).enabled = 0;
    Entry(FFB_STRESS).enabled = 0;
    Entry(FFB_G).scale = 0.5f;
    page_ForcesCreate(main_);
    EXPECT_FALSE(Checked(YAW + SWITCH));
    EXPECT_FALSE(Enabled(YAW + SWITCH));
    EXPECT_EQ(Position(G + SCALE), 50);

    // 401 checks every box, disabled ones included, and sets every scale to 100. Enabled flags are
    // written at once; G's scale becomes 1.0 only on the next tick.
    ASSERT_EQ(Click(401), 0);
    for (int32_t row : ROWS) {
        EXPECT_TRUE(Checked(row + SWITCH)) << row;
        EXPECT_EQ(Position(row + SCALE), 100) << row;
    }
    EXPECT_EQ(Entry(FFB_YAW).enabled, 1);
    EXPECT_EQ(Entry(FFB_STRESS).enabled, 1);
    EXPECT_EQ(Entry(FFB_FORCE).enabled, 0); // not one of this page's entries
    page_ForcesTick();
    EXPECT_FLOAT_EQ(Entry(FFB_G).scale, 1.0f);
}

TEST_F(ForcesPageTest, EnablingFollowsTheDeviceAndTheGroupSwitches)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    Entry(FFB_FORCE).enabled = 0;
    page_ForcesCreate(main_);
    for (int32_t row : ROWS) {
        // With FFB_FORCE off, the six rows before STRESS have their switch disabled, while STRESS,
        // ENGINE and FRICTION keep theirs.
        const bool forceRow = row < STRESS;
        EXPECT_EQ(Enabled(row + SWITCH) == 1, !forceRow) << row;
        EXPECT_TRUE(Enabled(row + VALUE) && Enabled(row + SCALE) && Enabled(row + DEFAULT)) << row;
    }
    // The sliders of the switched-off group still work.
    EXPECT_EQ(Drag(YAW + VALUE, 10), 0);
}

TEST_F(ForcesPageTest, WithoutForceFeedbackOnlyScalesCanBeEdited)
{
    AddStick("Pad", "Plain Pad", 0);
    StartDevices();
    page_ForcesCreate(main_);
    EXPECT_FALSE(Enabled(400));
    EXPECT_FALSE(Enabled(401));
    EXPECT_FALSE(Enabled(444));
    for (int32_t row : ROWS) {
        // Parts 0 to 4 of every row are off, along with 400, 401 and 444; only scale and default
        // remain usable.
        for (int32_t part : {SWITCH, 1, VALUE, VALUE_TEXT, RESET}) EXPECT_FALSE(Enabled(row + part)) << row + part;
        EXPECT_TRUE(Enabled(row + SCALE) && Enabled(row + DEFAULT)) << row;
    }
    // Scale positions are hundredths above 100 too: 150 → 1.5.
    Drag(ENGINE + SCALE, 150);
    page_ForcesTick(); // runs without a device to play on
    EXPECT_FLOAT_EQ(Entry(FFB_ENGINE).scale, 1.5f);
}

TEST_F(ForcesPageTest, CellsOfTheFourteenRowGrid)
{
    page_ForcesCreate(main_);
    // H = 482: row height 34, top(r) = 32 + 482 r / 14.
    EXPECT_EQ(CellOf(400), (CELL{5, 32, 790, 34}));
    EXPECT_EQ(CellOf(YAW), (CELL{5, 32 + 68, 39, 34}));
    EXPECT_EQ(CellOf(YAW + VALUE), (CELL{5 + 197, 32 + 68, 158, 34}));
    EXPECT_EQ(CellOf(444), (CELL{5, 32 + 275, 790, 51}));
    EXPECT_EQ(CellOf(STRESS + VALUE_TEXT), (CELL{5 + 355, 32 + 327, 118, 34}));
    EXPECT_EQ(CellOf(FRICTION + DEFAULT), (CELL{5 + 711, 32 + 395, 79, 34}));
    // 66 = 9 rows × 7 parts + 400, 401 and 444.
    EXPECT_EQ(headless_ChildCount(main_), 66);
    // G's slider goes down to -900, which is -9.0 G, with a tic every 1 G; yaw has a tic every 90
    // degrees.
    EXPECT_EQ(headless_TrackbarMin(Control(G + VALUE)), -900);
    EXPECT_EQ(headless_TrackbarTicFrequency(Control(G + VALUE)), 100);
    EXPECT_EQ(headless_TrackbarTicFrequency(Control(YAW + VALUE)), 90);
    EXPECT_EQ(Text(FRICTION + 1), "Grnd Friction");
}

} // namespace
