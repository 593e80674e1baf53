// The whole program, driven as a user would: tabs, test buttons, sliders and
// the simulated stick's own buttons, with the Info page showing the result.
#include "pages/pages.h"
#include "e2e_fixture.h"

#include <algorithm>
#include <cmath>

#include "app/frame.h"

namespace {

TEST_F(WholeProgramTest, EveryTabShowsItsPageAndOnlyItsPage)
{
    ASSERT_NE(Start(), nullptr);
    HWND list = Control(105);
    ASSERT_EQ(headless_ItemCount(list), 1);
    EXPECT_STREQ(headless_ItemText(list, 0), "Simulated Stick : Stickwise Simulated Force-Feedback Stick");
    EXPECT_EQ(headless_Selection(list), 0);
    EXPECT_STREQ(headless_Text(Control(104)), "Simulated Stick : Stickwise Simulated Force-Feedback Stick");

    // A control of each page, and of none for Misc.
    const intptr_t signature[PAGES_COUNT] = {101, 210, 347, 444, 553, 0};
    for (int32_t page : {1, 2, 3, 4, 5, 0, 3, 1}) {
        ASSERT_EQ(SelectTab(page), 0);
        EXPECT_EQ(app_CurrentPage(), page);
        for (int32_t other = 0; other < PAGES_COUNT; ++other) {
            if (signature[other] == 0) continue;
            EXPECT_EQ(Control(signature[other]) != nullptr, other == page)
                << "page " << page << ", control " << signature[other];
        }
    }
}

TEST_F(WholeProgramTest, InfoPageFollowsTheSimulatedStick)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_INFO), 0);
    Tick();
    EXPECT_STREQ(headless_Text(Control(200)), "ATTACHED : YES");
    EXPECT_STREQ(headless_Text(Control(209)), "FORCE FEEDBACK : YES");
    EXPECT_STREQ(headless_Text(Control(210)), "................");

    sim_SetButton(0, 1);
    sim_SetButton(9, 1);
    sim_SetHat(0, 9000);
    sim_SetHat(1, 31500);
    sim_SetAxis(DIJOFS_Z, 0);
    sim_SetAxis(DIJOFS_RZ, 65535);
    sim_SetStick(0.5f, -1.0f);
    Tick();
    EXPECT_STREQ(headless_Text(Control(210)), "1........A......");
    EXPECT_STREQ(headless_Text(Control(224)), "RIGHT");
    EXPECT_STREQ(headless_Text(Control(226)), "UP-LEFT");
    EXPECT_STREQ(headless_Text(Control(215)), "0");
    EXPECT_STREQ(headless_Text(Control(216)), "1.000000");
    EXPECT_STREQ(headless_Text(Control(218)), "1.000000");
    EXPECT_NEAR(Number(211), 32768 + 16383, 2);
    EXPECT_EQ(Number(213), 1);
    EXPECT_STREQ(headless_Text(Control(214)), "-1.000000");

    // Let go: the auto-centre spring brings the stick home.
    Run(3000);
    EXPECT_LT(InfoDisplacement(), 700);
}

// Fires one effect by its test button on its page, lets it play a moment,
// then opens the Info page (which stops every effect) and reads where the
// stick was left.
struct FIRING {
    const char* name;
    int32_t page;
    intptr_t testButton;
};

class FiringTest : public WholeProgramTest, public ::testing::WithParamInterface<FIRING> {};

TEST_P(FiringTest, TheStickMovesAndTheInfoPageShowsIt)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(GetParam().page), 0);
    Tick();
    ASSERT_EQ(Click(GetParam().testButton), 0);
    Tick();              // the flush starts the effect
    sim_AdvanceTime(30); // a push near its first peak (shocks buzz at 20 Hz)
    ASSERT_EQ(SelectTab(PAGES_INFO), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
    Tick();
    EXPECT_GT(InfoDisplacement(), 300) << "X " << Number(211) << ", Y " << Number(213);
}

INSTANTIATE_TEST_SUITE_P(
    Effects, FiringTest,
    ::testing::Values(FIRING{"Twitch", PAGES_FORCE_FEEDBACK, 325}, FIRING{"Jolt", PAGES_FORCE_FEEDBACK, 333},
                      FIRING{"Shock", PAGES_FORCE_FEEDBACK, 341}, FIRING{"FireCannon", PAGES_EFFECTS, 503},
                      FIRING{"LaunchMissile", PAGES_EFFECTS, 507}, FIRING{"DropBomb", PAGES_EFFECTS, 511},
                      FIRING{"JettisonOrdnance", PAGES_EFFECTS, 515}, FIRING{"Touchdown", PAGES_EFFECTS, 519},
                      FIRING{"Eject", PAGES_EFFECTS, 523}, FIRING{"Parachute", PAGES_EFFECTS, 527},
                      FIRING{"LandingGear", PAGES_EFFECTS, 531}, FIRING{"Afterburner", PAGES_EFFECTS, 535},
                      FIRING{"BulletHit", PAGES_EFFECTS, 539}, FIRING{"MissileHit", PAGES_EFFECTS, 543},
                      FIRING{"Explode", PAGES_EFFECTS, 547}, FIRING{"Crash", PAGES_EFFECTS, 551}),
    [](const ::testing::TestParamInfo<FIRING>& info) { return std::string(info.param.name); });

TEST_F(WholeProgramTest, ForceSliderPushesTheStickItsWay)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_FORCE_FEEDBACK), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(304), 100), 0); // force x full right
    Run(1000);
    float x = 0.0f, y = 0.0f;
    sim_GetStick(&x, &y);
    EXPECT_GT(x, 0.1f);

    // "R" takes the force away and the stick comes back.
    ASSERT_EQ(Click(306), 0);
    Run(3000);
    sim_GetStick(&x, &y);
    EXPECT_LT(x, 0.05f);
}

TEST_F(WholeProgramTest, VibrateShakesTheStickAndResistencePullsItHome)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_FORCE_FEEDBACK), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(320), 100), 0); // vibrate strength
    float most = 0.0f;
    for (int32_t step = 0; step < 20; ++step) {
        sim_AdvanceTime(10);
        headless_AdvanceTimers(10);
        float x = 0.0f, y = 0.0f;
        sim_GetStick(&x, &y);
        most = std::max(most, std::fabs(x) + std::fabs(y));
    }
    EXPECT_GT(most, 0.01f);

    ASSERT_EQ(Click(321), 0); // vibrate "R"
    Run(500);
    // The pull toward the centre on a stick held right of it, without and
    // with the four resistance sliders up.
    auto pullAtRight = [] {
        sim_SetStick(0.6f, 0.0f);
        float x = 0.0f, y = 0.0f;
        sim_ForceAt(sim_NowMs(), &x, &y);
        return x;
    };
    const float slack = pullAtRight();
    for (int32_t id : {311, 312, 313, 314}) ASSERT_EQ(headless_SetTrackbarPos(Control(id), 100), 0);
    Run(300);
    const float held = pullAtRight();
    EXPECT_LT(held, slack - 0.1f) << "without " << slack << ", with " << held;
}

TEST_F(WholeProgramTest, ForcesPageBalanceLeansTheStickAndMiscStopsIt)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_FORCES), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(432), 100), 0); // balance
    Run(1000);
    EXPECT_STREQ(headless_Text(Control(433)), "100%");
    float x = 0.0f, y = 0.0f;
    sim_GetStick(&x, &y);
    EXPECT_GT(x, 0.1f);

    ASSERT_EQ(SelectTab(PAGES_MISC), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
    Run(3000);
    ASSERT_EQ(SelectTab(PAGES_FORCES), 0);
    EXPECT_EQ(headless_TrackbarPos(Control(432)), 0);
    Run(200);
    EXPECT_STREQ(headless_Text(Control(433)), "LEVEL");
    sim_GetStick(&x, &y);
    EXPECT_LT(x, 0.05f);
}

TEST_F(WholeProgramTest, HoldingTheTriggerOnTheEffectsPageKeepsFiring)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_EFFECTS), 0);
    sim_SetButton(0, 1);
    Tick();             // the first shot
    float least = 1.0f; // the smallest of the ticks' largest swings
    for (int32_t tick = 0; tick < 10; ++tick) {
        float largest = 0.0f;
        for (int32_t step = 0; step < 10; ++step) {
            sim_AdvanceTime(10);
            float x = 0.0f, y = 0.0f;
            sim_GetStick(&x, &y);
            largest = std::max(largest, std::fabs(y));
        }
        headless_AdvanceTimers(100);
        least = std::min(least, largest);
    }
    sim_SetButton(0, 0);
    // A cannon shot every tick: the stick never gets back to rest (exactly
    // the centre); the stick's 2 Hz spring smooths the ten shots a second to
    // a shake of a hundredth of its travel or so.
    EXPECT_GT(least, 0.004f);
    EXPECT_GT(sim_PlayingCount(), 0);
}

TEST_F(WholeProgramTest, UnpluggingTheStickOnAnyPageIsHarmless)
{
    ASSERT_NE(Start(), nullptr);
    sim_SetButton(0, 1); // held: the live pages keep firing at a stick that is gone
    for (int32_t page : {PAGES_FORCE_FEEDBACK, PAGES_FORCES, PAGES_EFFECTS, PAGES_INFO}) {
        ASSERT_EQ(SelectTab(page), 0);
        Run(200);
        sim_SetAttached(0);
        Run(300);
        sim_SetAttached(1);
        Run(200);
    }
    // Back on the Info page the stick is read again after its return.
    sim_SetAttached(0);
    Run(200);
    EXPECT_STREQ(headless_Text(Control(210)), "................");
    sim_SetAttached(1);
    Run(200);
    EXPECT_STREQ(headless_Text(Control(210)), "1...............");
    EXPECT_TRUE(MainAlive());
}

TEST_F(WholeProgramTest, SettingsEditedOnThePagesReachTheIniFile)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(SelectTab(PAGES_EFFECTS), 0);
    ASSERT_EQ(headless_SetTrackbarPos(Control(552), 150), 0); // Crash strength
    ASSERT_EQ(Click(550), 0);                                 // Crash switch off
    Tick();
    ASSERT_EQ(SelectTab(PAGES_FORCES), 0);
    ASSERT_EQ(Click(416), 0); // Velocity switch off
    ASSERT_EQ(headless_Close(main_), 0);
    const std::string ini = ReadText(IniPath());
    EXPECT_NE(ini.find("CRASH 0 1.500000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("VELOCITY 0 1.000000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("EXPLODE 1 1.000000"), std::string::npos) << ini;
}

} // namespace
