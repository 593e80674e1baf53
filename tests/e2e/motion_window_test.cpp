// The Scope's motion check on the headless backend with the simulated
// stick, the stick's clock and the window timers moved together: the
// warning first, the verdicts in the terminal's words at the end, and every
// way of stopping it (a key, the button, closing the window, the stick
// going away) leaving no force playing.
#include "e2e_fixture.h"

#include <cstring>
#include <string>

#include "app/scope.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"

namespace {

int64_t SimClockUs(void) { return sim_NowMs() * 1000; }

class MotionWindowTest : public WholeProgramTest {
protected:
    void SetUp() override
    {
        WholeProgramTest::SetUp();
        ejoy_EffectSetClock(SimClockUs);
    }
    void TearDown() override
    {
        ejoy_EffectSetClock(nullptr);
        sim_SetVariant(0);
        WholeProgramTest::TearDown();
    }

    // Opens the Scope and gives its Check motion button.
    HWND OpenScope()
    {
        if (Start() == nullptr || scope_Open() != 0) return nullptr;
        return headless_FindChild(scope_Window(), SCOPE_ID_CHECK);
    }

    // Lets ms pass in steps of 10 ms for the stick and the timers.
    static void Pass(int32_t ms)
    {
        for (int32_t done = 0; done < ms; done += 10) {
            sim_AdvanceTime(10);
            headless_AdvanceTimers(10);
        }
    }

    // Runs until the check ends or limitMs passed; gives the time it took.
    static int32_t RunCheck(int32_t limitMs)
    {
        int32_t done = 0;
        while (scope_Checking() != 0 && done < limitMs) {
            Pass(10);
            done += 10;
        }
        return done;
    }

    // Runs until a force is playing (a push), at most limitMs.
    static bool UntilPushing(int32_t limitMs)
    {
        for (int32_t done = 0; done < limitMs && scope_Checking() != 0; done += 10) {
            if (sim_PlayingCount() > 0) return true;
            Pass(10);
        }
        return sim_PlayingCount() > 0;
    }

    std::string Note() const { return headless_Text(headless_FindChild(scope_Window(), SCOPE_ID_NOTE)); }

    HEADLESS_MESSAGE_BOX LastBox() const
    {
        HEADLESS_MESSAGE_BOX box = {};
        headless_MessageBoxAt(headless_MessageBoxCount() - 1, &box);
        return box;
    }
};

TEST_F(MotionWindowTest, WarnsThenGivesEachAxisItsVerdictInTheTerminalsWords)
{
    sim_SetVariant(SIM_INVERTED_X | SIM_NO_SPRING);
    HWND button = OpenScope();
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(headless_Text(button), "Check motion (F5)");

    // Cancel: nothing moves.
    headless_PushMessageBoxAnswer(IDCANCEL);
    ASSERT_EQ(headless_Click(button), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_STREQ(LastBox().text, "let go of the stick; it will move by itself");
    EXPECT_EQ(LastBox().flags & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(scope_Checking(), 0);
    Pass(1500);
    EXPECT_EQ(sim_PlayingCount(), 0);

    ASSERT_EQ(sim_AutoCenter(), 1) << "the device layer turns it on for every stick";

    // OK, by F5 this time: it runs on the timers, the plot going on meanwhile.
    headless_PushMessageBoxAnswer(IDOK);
    ASSERT_EQ(headless_KeyDown(scope_Window(), SCOPE_CHECK_KEY), 0);
    ASSERT_EQ(scope_Checking(), 1);
    EXPECT_STREQ(headless_Text(button), "Stop the check");
    ASSERT_TRUE(UntilPushing(3000));
    EXPECT_NE(Note().find("Checking the X axis"), std::string::npos) << Note();
    EXPECT_EQ(sim_AutoCenter(), 0) << "off while the check pushes";
    // The plot shows what it was told (a fifth of full strength to the right)
    // and, the X motor being the other way round, the stick going left.
    Pass(300);
    ASSERT_EQ(scope_Refresh(), 0);
    const WIN_SCOPE* during = headless_Scope(scope_Control());
    ASSERT_NE(during, nullptr);
    const WIN_SCOPE_LINE* sumX = nullptr;
    const WIN_SCOPE_LINE* stickX = nullptr;
    for (int32_t n = 0; n < during->lineCount; n++) {
        if (std::strcmp(during->lines[n].name, "Sum X") == 0) sumX = &during->lines[n];
        if (std::strcmp(during->lines[n].name, "Stick X") == 0) stickX = &during->lines[n];
    }
    ASSERT_NE(sumX, nullptr);
    ASSERT_NE(stickX, nullptr);
    EXPECT_NEAR(sumX->samples[sumX->count - 1], 0x1999 / 32767.0f, 0.001f);
    EXPECT_LT(stickX->samples[stickX->count - 1], -0.05f);
    EXPECT_GE(during->markCount, 1) << "its start is marked";
    const int32_t took = RunCheck(60000);
    EXPECT_EQ(scope_Checking(), 0) << "still running after " << took << " ms";

    // The verdicts: beside the button and in a box, as the terminal words them.
    const MOTION_RESULT* result = scope_MotionResult();
    ASSERT_EQ(result->checkable, 1);
    EXPECT_EQ(result->axes[0].verdict, MOTION_INVERTED);
    EXPECT_EQ(result->axes[1].verdict, MOTION_AS_TOLD);
    EXPECT_EQ(result->axes[0].springChecked, 0) << "a stick without springs is not asked for one";
    EXPECT_EQ(Note(), "X axis: moved the wrong way (polarity inverted)\nY axis: moved as told");
    ASSERT_EQ(headless_MessageBoxCount(), 3);
    const std::string box = LastBox().text;
    EXPECT_EQ(box.find("Motion check:\nX axis: moved the wrong way (polarity inverted) (pushed towards its maximum: -"),
              0u)
        << box;
    EXPECT_NE(box.find("\nY axis: moved as told (pushed towards its maximum: +"), std::string::npos) << box;
    EXPECT_NE(box.find("  gain: half the gain moved it less"), std::string::npos) << box;
    EXPECT_EQ(LastBox().flags & MB_ICONMASK, MB_ICONWARNING) << "a fault was found";
    EXPECT_STREQ(headless_Text(button), "Check motion (F5)");
    EXPECT_EQ(sim_PlayingCount(), 0);
    EXPECT_EQ(sim_AutoCenter(), 1) << "on again after it";
}

TEST_F(MotionWindowTest, AnyKeyTheButtonClosingOrUnpluggingStopsEveryForce)
{
    HWND button = OpenScope();
    ASSERT_NE(button, nullptr);
    struct Way {
        const char* name;
        void (*stop)(HWND button);
        const char* reason;
    };
    const Way ways[] = {
        {"a letter", [](HWND) { headless_KeyDown(scope_Window(), 'Q'); }, "stopped; every force was stopped"},
        {"Escape", [](HWND) { headless_KeyDown(scope_Window(), VK_ESCAPE); }, "stopped; every force was stopped"},
        {"the button", [](HWND b) { headless_Click(b); }, "stopped; every force was stopped"},
        {"unplugged", [](HWND) { sim_SetAttached(0); }, "stopped: the device went away"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        sim_SetAttached(1);
        Pass(200); // the program takes the stick back
        headless_PushMessageBoxAnswer(IDOK);
        ASSERT_EQ(headless_Click(button), 0);
        ASSERT_TRUE(UntilPushing(3000));
        way.stop(button);
        RunCheck(2000); // the stick gone: found at the next read
        EXPECT_EQ(scope_Checking(), 0);
        EXPECT_EQ(sim_PlayingCount(), 0);
        EXPECT_EQ(scope_MotionResult()->interrupted, 1);
        EXPECT_STREQ(scope_MotionResult()->reason, way.reason);
        EXPECT_NE(scope_Window(), nullptr) << "the window stays to show it";
        EXPECT_NE(Note().find(way.reason), std::string::npos) << Note();
    }
    sim_SetAttached(1);
    Pass(200);

    // Closing the window stops it too, without a box for a window that is gone.
    headless_PushMessageBoxAnswer(IDOK);
    ASSERT_EQ(headless_Click(button), 0);
    ASSERT_TRUE(UntilPushing(3000));
    const int32_t boxes = headless_MessageBoxCount();
    ASSERT_EQ(headless_Close(scope_Window()), 0);
    EXPECT_EQ(scope_Window(), nullptr);
    EXPECT_EQ(scope_Checking(), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
    EXPECT_EQ(headless_MessageBoxCount(), boxes);

    // And the program ending (the main window takes the Scope along).
    ASSERT_EQ(scope_Open(), 0);
    headless_PushMessageBoxAnswer(IDOK);
    ASSERT_EQ(headless_Click(headless_FindChild(scope_Window(), SCOPE_ID_CHECK)), 0);
    ASSERT_TRUE(UntilPushing(3000));
    ASSERT_EQ(headless_Close(main_), 0);
    EXPECT_EQ(scope_Checking(), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
}

TEST_F(MotionWindowTest, NoStickGetsTheTerminalsCannotBeCheckedText)
{
    HWND button = OpenScope();
    ASSERT_NE(button, nullptr);
    sim_SetAttached(0);
    Pass(200);
    headless_PushMessageBoxAnswer(IDOK);
    ASSERT_EQ(headless_Click(button), 0);
    EXPECT_EQ(scope_Checking(), 0);
    EXPECT_EQ(scope_MotionResult()->checkable, 0);
    EXPECT_EQ(Note(), "cannot be checked: the stick is not plugged in");
    EXPECT_EQ(std::string(LastBox().text), "Motion check:\n" + Note());
    sim_SetAttached(1);
}

} // namespace
