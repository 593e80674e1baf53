// Info page: the texts follow the current device as its last poll left it.
#include "page_fixture.h"

#include "pages/page_info.h"

namespace {

// Fixture for the Info page; tests poll only through Tick, so each checked text reflects the state
// set before the last Tick.
class InfoPageTest : public PageTest {
protected:
    // Polls the current device and refreshes the page, as the main
    // window's tick does while the page is shown.
    void Tick()
    {
        // The poll must come before the refresh, which shows whatever the last poll left.
        ejoy_InfoPoll(ejoy_InfoCurrent());
        page_InfoRefresh();
    }
};

// Raw and derived cells of the ten value rows (X, Y, throttle, rudder, U, V,
// hats 1 to 4).
constexpr int32_t RAW_X = 211, DERIVED_X = 212, RAW_Y = 213, DERIVED_Y = 214, RAW_THROTTLE = 215,
                  DERIVED_THROTTLE = 216, DERIVED_RUDDER = 218, RAW_HAT1 = 223, DERIVED_HAT1 = 224;

TEST_F(InfoPageTest, FollowsTheStick)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_InfoCreate(main_);

    fake_SetButton(stick, 0, 1);
    fake_SetButton(stick, 9, 1);
    fake_SetHat(stick, 0, 9000);
    fake_SetAxis(stick, DIJOFS_Z, 0);
    fake_SetAxis(stick, DIJOFS_X, 65535);
    fake_SetAxis(stick, DIJOFS_Y, 0);
    fake_SetAxis(stick, DIJOFS_RZ, 32768);
    Tick();

    EXPECT_EQ(Text(104), "Stick : Force Stick");
    // Sixteen places, one per button: down shows 1 to 9 then A to G, up shows '.', so buttons 0
    // and 9 give "1" and "A".
    EXPECT_EQ(Text(210), "1........A......");
    EXPECT_EQ(Text(RAW_HAT1), "9000");
    EXPECT_EQ(Text(DERIVED_HAT1), "RIGHT");
    EXPECT_EQ(Text(RAW_THROTTLE), "0");
    // Throttle runs reversed: raw 0 reads 1.0, and raw 65535 further down reads 0.0.
    EXPECT_EQ(Text(DERIVED_THROTTLE), "1.000000");
    EXPECT_EQ(Text(RAW_X), "65535");
    // X and Y are centred on 32768: 65535 reads 1.0, 0 reads -1.0, and the rudder at 32768 reads
    // 0.0.
    EXPECT_EQ(Text(DERIVED_X), "1.000000");
    EXPECT_EQ(Text(RAW_Y), "0");
    EXPECT_EQ(Text(DERIVED_Y), "-1.000000");
    EXPECT_EQ(Text(DERIVED_RUDDER), "0.000000");

    // Everything released and the throttle pushed fully forward.
    fake_SetButton(stick, 0, 0);
    fake_SetButton(stick, 9, 0);
    fake_SetHat(stick, 0, DIJOYSTATE_POV_CENTERED);
    fake_SetAxis(stick, DIJOFS_Z, 65535);
    Tick();
    EXPECT_EQ(Text(210), "................");
    EXPECT_EQ(Text(DERIVED_HAT1), "CENTERED");
    EXPECT_EQ(Text(DERIVED_THROTTLE), "0.000000");

    // All sixteen down; buttons beyond 16 never show.
    for (int32_t n = 0; n < 16; ++n) fake_SetButton(stick, n, 1);
    Tick();
    EXPECT_EQ(Text(210), "123456789ABCDEFG");
}

TEST_F(InfoPageTest, CapabilityLinesAndMissingObjects)
{
    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.instanceName = "Pad";
    desc.productName = "Plain Pad";
    // The description keeps X, Y, RZ and one POV object. The expected lines show that POV as "HAT2
    // : YES" (raw -1 reads CENTERED in 225/226), while throttle, U, V, HAT1 and force feedback
    // read NO.
    desc.objects = FAKE_OBJECTS_XY | FAKE_OBJECT_RZ | FAKE_OBJECT_POV1;
    const int32_t pad = fake_AddDevice(&desc);
    // Reads 0.500015, i.e. (49152 − 32768) / 32767.
    fake_SetAxis(pad, DIJOFS_RZ, 49152);
    StartDevices();
    page_InfoCreate(main_);
    Tick();

    const struct {
        int32_t id;
        const char* text;
    } expected[] = {
        {200, "ATTACHED : YES"},
        {201, "THROTTLE : NO"},
        {202, "RUDDER : YES"},
        {203, "AXIS U : NO"},
        {204, "AXIS V : NO"},
        {205, "HAT1 : NO"},
        {206, "HAT2 : YES"},
        {207, "HAT3 : NO"},
        {208, "HAT4 : NO"},
        {209, "FORCE FEEDBACK : NO"},
        // Rows of missing objects read N/A twice; present ones show values.
        {215, "N/A"},
        {216, "N/A"},
        {217, "49152"},
        {218, "0.500015"},
        {219, "N/A"},
        {220, "N/A"},
        {221, "N/A"},
        {222, "N/A"},
        {223, "N/A"},
        {224, "N/A"},
        {225, "-1"},
        {226, "CENTERED"},
        {227, "N/A"},
        {228, "N/A"},
        {229, "N/A"},
        {230, "N/A"},
    };
    for (const auto& row : expected) EXPECT_EQ(Text(row.id), row.text) << "control " << row.id;
}

TEST_F(InfoPageTest, WithoutADeviceOnlyTheFixedLabelsShow)
{
    StartDevices();
    page_InfoCreate(main_);
    page_InfoRefresh();
    EXPECT_EQ(Text(104), "");
    // With no device, the name at 104, every capability line, the button line and all twenty value
    // cells stay blank.
    for (int32_t id = 200; id <= 230; ++id) EXPECT_EQ(Text(id), "") << "control " << id;
    const char* labels[] = {"Buttons", "Axis X", "Axis Y", "Throttle", "Rudder", "Axis U",
                            "Axis V",  "HAT1",   "HAT2",   "HAT3",     "HAT4"};
    for (const char* label : labels) EXPECT_NE(headless_FindChildByText(main_, label), nullptr) << label;
    // 43 children, the same as with a stick in CreateTwiceBuildsOnce.
    EXPECT_EQ(headless_ChildCount(main_), 43);
}

TEST_F(InfoPageTest, AVanishedDeviceShowsTheRestValues)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_InfoCreate(main_);
    fake_SetButton(stick, 2, 1);
    fake_SetAxis(stick, DIJOFS_X, 100);
    Tick();
    EXPECT_EQ(Text(210), "..3.............");

    // After the device vanishes, the next poll shows rest values: X back to raw 32768, throttle
    // 1.0, hat centred, no buttons.
    fake_SetVanished(stick, 1);
    Tick();
    EXPECT_EQ(Text(210), "................");
    EXPECT_EQ(Text(RAW_X), "32768");
    EXPECT_EQ(Text(DERIVED_X), "0.000000");
    EXPECT_EQ(Text(DERIVED_THROTTLE), "1.000000");
    EXPECT_EQ(Text(DERIVED_HAT1), "CENTERED");
}

// Each multiple of 4500 from 0 to 31500 gets a compass name, and 65535 and -1 read CENTERED.
// Angles such as 2250, 4400 and 35998 print as whole degrees with hundredths cut off (22, 44,
// 359).
TEST(InfoHatText, NamesOnlyExactCompassDirections)
{
    const struct {
        int32_t position;
        const char* text;
    } cases[] = {
        {65535, "CENTERED"},  {-1, "CENTERED"},    {4501, "CENTERED"}, {-100, "CENTERED"},    {0, "UP"},
        {4500, "UP-RIGHT"},   {4598, "UP-RIGHT"},  {9000, "RIGHT"},    {13500, "DOWN-RIGHT"}, {18000, "DOWN"},
        {22500, "DOWN-LEFT"}, {27000, "LEFT"},     {31500, "UP-LEFT"}, {2250, "22 degs"},     {4400, "44 degs"},
        {35998, "359 degs"},  {36000, "360 degs"}, {-200, "-2 degs"},
    };
    char text[32];
    for (const auto& c : cases) {
        // 0 on success; the calls below return -1 for a null buffer or zero size.
        ASSERT_EQ(page_InfoHatText(c.position, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text) << "position " << c.position;
    }
    EXPECT_EQ(page_InfoHatText(0, nullptr, 8), -1);
    EXPECT_EQ(page_InfoHatText(0, text, 0), -1);
    // A short buffer is cut, never overrun.
    char shortText[4] = {'x', 'x', 'x', 'x'};
    // Size 3 keeps two characters plus the terminator.
    ASSERT_EQ(page_InfoHatText(65535, shortText, 3), 0);
    EXPECT_STREQ(shortText, "CE");
}

TEST_F(InfoPageTest, AxisValuesAreCentredAndScaled)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    page_InfoCreate(main_);
    const struct {
        int32_t raw;
        const char* derived;
    } cases[] = {{0, "-1.000000"}, {2, "-0.999969"}, {16384, "-0.500015"}, {32768, "0.000000"}, {65535, "1.000000"}};
    for (const auto& c : cases) {
        fake_SetAxis(stick, DIJOFS_Y, c.raw);
        Tick();
        EXPECT_EQ(Text(DERIVED_Y), c.derived) << "raw " << c.raw;
    }
}

TEST_F(InfoPageTest, CellsFollowTheGrid)
{
    page_InfoCreate(main_);
    // H = 482: row height 27, top(u) = 32 + 482 u / 192.
    EXPECT_EQ(CellOf(104), (CELL{5, 32, 790, 40}));
    EXPECT_EQ(CellOf(200), (CELL{5, 32 + 53, 263, 27}));
    EXPECT_EQ(CellOf(204), (CELL{5 + 263, 32 + 81, 263, 27}));
    EXPECT_EQ(CellOf(208), (CELL{5 + 526, 32 + 109, 263, 27}));
    EXPECT_EQ(CellOf(209), (CELL{5, 32 + 136, 790, 27}));
    EXPECT_EQ(CellOf(210), (CELL{5 + 316, 32 + 178, 474, 27}));
    EXPECT_EQ(CellOf(211), (CELL{5 + 316, 32 + 205, 237, 27}));
    EXPECT_EQ(CellOf(212), (CELL{5 + 552, 32 + 205, 237, 27}));
    EXPECT_EQ(CellOf(230), (CELL{5 + 552, 32 + 454, 237, 27}));
}

TEST_F(InfoPageTest, RowTopsAreCutInWholeNumbersAtEveryHeight)
{
    // Heights where H·u/192 comes out whole for some rows (multiples of 24)
    // and one where none does.
    for (const int32_t wanted : {216, 408, 432, 482}) {
        // The client height whose page area has this height.
        int32_t client = 100;
        // Grows the window one pixel at a time until the page area first reaches the wanted
        // height; the ASSERT fails if that height is skipped.
        for (; client < 2000; ++client) {
            win_MoveWindow(main_, 0, 0, 800, client, 0);
            frame_Layout();
            if (frame_PageArea()->height >= wanted) break;
        }
        ASSERT_EQ(frame_PageArea()->height, wanted);
        const int32_t y0 = frame_PageArea()->y;
        page_InfoCreate(main_);
        // Row tops in half units of the 192-unit grid: capability lines at
        // 21.5, 32.5, 43.5, 54.5, the buttons at 71, the values from 82 on.
        auto expectedTop = [&](int32_t halfUnits) { return y0 + wanted * halfUnits / 384; };
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(CellOf(200 + i).y, expectedTop(43 + 22 * (i / 3))) << "H " << wanted << " id " << 200 + i;
        EXPECT_EQ(CellOf(210).y, expectedTop(142)) << "H " << wanted;
        for (int32_t row = 0; row < 10; ++row)
            EXPECT_EQ(CellOf(211 + 2 * row).y, expectedTop(164 + 22 * row)) << "H " << wanted << " row " << row;
        // Destroyed each pass so the next Create builds at the new height.
        page_InfoDestroy();
    }
}

TEST_F(InfoPageTest, CreateTwiceBuildsOnce)
{
    // A second Create while built adds nothing, and a second Destroy finds nothing to remove.
    page_InfoCreate(main_);
    page_InfoCreate(main_);
    EXPECT_EQ(headless_ChildCount(main_), 43);
    page_InfoDestroy();
    page_InfoDestroy();
    EXPECT_EQ(headless_ChildCount(main_), 0);
}

} // namespace
