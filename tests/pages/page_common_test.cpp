// What every page shares: opening a page stops the current device's
// effects, and the slider arithmetic keeps the settings as they were.
#include "page_fixture.h"

#include <limits>

#include "pages/page_controls.h"
#include "pages/page_effects.h"
#include "pages/page_files.h"
#include "pages/page_forcefeedback.h"
#include "pages/page_forces.h"
#include "pages/page_info.h"
#include "pages/page_misc.h"

namespace {

// One page under test: a name for the test label plus its create and destroy functions.
struct PAGE_CASE {
    const char* name;
    void (*create)(HWND);
    void (*destroy)(void);
};

class OpeningAPageTest : public PageTest, public ::testing::WithParamInterface<PAGE_CASE> {};

TEST_P(OpeningAPageTest, StopsEveryEffectOfTheCurrentDevice)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    // Queues and flushes a vibration so the stick has been sent an effect before the page opens.
    ASSERT_EQ(ffb_QueueVibrate(0.5f), 0);
    ASSERT_EQ(ffb_Flush(), 0);
    // Cleared so the stop counts below see only the page's Create.
    fake_ClearCalls();

    GetParam().create(main_);
    // At least one Stop per effect interface: six effects, Twitch and Jolt
    // with a buzz (the Effects page stops them twice: its own stop and the
    // feedback module's).
    EXPECT_GE(fake_CountCalls(FAKE_STOP, stick), 8);
    // Each effect index 0 to 7 needs at least one Stop; the total may be higher because a page can
    // stop an effect twice.
    for (int32_t effect = 0; effect < 8; ++effect) {
        bool stopped = false;
        // fake_NthCall returns null past the last recorded Stop, which ends the loop.
        for (int32_t n = 0; const FAKE_CALL* call = fake_NthCall(FAKE_STOP, stick, n); ++n)
            stopped = stopped || call->effect == effect;
        EXPECT_TRUE(stopped) << "effect " << effect;
    }

    // Leaving stops nothing; opening again while open builds nothing more.
    const int32_t children = headless_ChildCount(main_);
    fake_ClearCalls();
    // A second create on a built page sends no Stop and adds no child; destroy then removes every
    // child, also without a Stop.
    GetParam().create(main_);
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, stick), 0);
    EXPECT_EQ(headless_ChildCount(main_), children);
    GetParam().destroy();
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, stick), 0);
    EXPECT_EQ(headless_ChildCount(main_), 0);
}

TEST_P(OpeningAPageTest, WorksWithoutAnyDevice)
{
    // With no device added, create and destroy must still pair up and leave no child.
    StartDevices();
    GetParam().create(main_);
    GetParam().destroy();
    EXPECT_EQ(headless_ChildCount(main_), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, OpeningAPageTest,
                         ::testing::Values(PAGE_CASE{"Files", page_FilesCreate, page_FilesDestroy},
                                           PAGE_CASE{"Info", page_InfoCreate, page_InfoDestroy},
                                           PAGE_CASE{"ForceFeedback", page_ForceFeedbackCreate,
                                                     page_ForceFeedbackDestroy},
                                           PAGE_CASE{"Forces", page_ForcesCreate, page_ForcesDestroy},
                                           PAGE_CASE{"Effects", page_EffectsCreate, page_EffectsDestroy},
                                           PAGE_CASE{"Misc", page_MiscCreate, page_MiscDestroy}),
                         [](const ::testing::TestParamInfo<PAGE_CASE>& info) { return std::string(info.param.name); });

TEST_F(PageTest, MiscPageKeepsPendingRequestsAndFlightInputs)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    ffb_SetBalance(0.5f);
    ffb_QueueShock(1.0f, 100);
    // The Misc page builds no child. Unlike the Forces page's create, it leaves the pending shock
    // queued and the balance at 0.5.
    page_MiscCreate(main_);
    EXPECT_EQ(headless_ChildCount(main_), 0);
    EXPECT_EQ(ffb_PendingCount(), 1);
    EXPECT_FLOAT_EQ(ffb_GetFlight()->balance, 0.5f);
}

TEST_F(PageTest, CommandsOfAPageThatIsNotBuiltAreNotTaken)
{
    // Refused with -1 until the page is built. Once built, 300 is taken but 299 and 348 are not,
    // and the pages never built still refuse theirs.
    EXPECT_EQ(page_ForceFeedbackCommand(300, BN_CLICKED), -1);
    page_ForceFeedbackCreate(main_);
    EXPECT_EQ(page_ForceFeedbackCommand(300, BN_CLICKED), 0);
    EXPECT_EQ(page_ForceFeedbackCommand(348, BN_CLICKED), -1);
    EXPECT_EQ(page_ForceFeedbackCommand(299, BN_CLICKED), -1);
    EXPECT_EQ(page_ForcesCommand(400, BN_CLICKED), -1);
    EXPECT_EQ(page_EffectsCommand(500, BN_CLICKED), -1);
    page_ForceFeedbackTick(); // the other pages' ticks do nothing while not built
    page_ForcesTick();
    page_EffectsTick();
}

TEST(PageSliders, PositionShowsTheNearestHundredth)
{
    const struct {
        float value;
        int32_t position;
    } cases[] = {{1.0f, 100},         {0.37f, 37},
                 {0.375f, 38},        {-1.0f, -100},
                 {0.0f, 0},           {2.0f, 200},
                 {-0.37f, -37},       {1e12f, INT32_MAX},
                 {-1e12f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(page_ValueToPosition(c.value), c.position) << c.value;
    // Every position of a 0..200 slider reads back as the value it shows.
    for (int32_t position = 0; position <= 200; ++position)
        EXPECT_EQ(page_ValueToPosition(page_PositionToValue(position)), position);
}

TEST(PageSliders, ReadScaleWithoutAControlChangesNothing)
{
    // Neither an empty CTRL nor a null pointer may change the scale of 0.375.
    FEEDBACK_SETTING entry = {1, 0.375f};
    CTRL none = {};
    page_ReadScale(&none, &entry, 0, 200);
    page_ReadScale(nullptr, &entry, 0, 200);
    EXPECT_FLOAT_EQ(entry.scale, 0.375f);
}

TEST(PageText, CachedTextIsCutAndTerminated)
{
    CTRL none = {};
    // A four-byte cache keeps "LEV" plus the terminator; the zero-size and null-CTRL calls are
    // only required to return.
    char cache[4] = {'x', 'x', 'x', 'x'};
    page_SetTextCached(&none, "LEVEL", cache, sizeof cache);
    EXPECT_STREQ(cache, "LEV");
    page_SetTextCached(&none, "LEVEL", cache, 0);
    page_SetTextCached(nullptr, "LEVEL", cache, sizeof cache);
    char text[8] = "junk";
    // An empty CTRL makes page_GetText return -1 and leave an empty string; a null buffer also
    // gives -1.
    EXPECT_EQ(page_GetText(&none, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(page_GetText(&none, nullptr, 8), -1);
}

} // namespace
