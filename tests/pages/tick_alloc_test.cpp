// The pages' tick work, ten times a second for as long as the program runs,
// allocates nothing: every text is formed in a fixed buffer and requests
// come from the fixed pool.
#include "page_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "pages/page_effects.h"
#include "pages/page_forcefeedback.h"
#include "pages/page_forces.h"
#include "pages/page_info.h"
#include "support/alloc_counter.h"

namespace {

struct TICK_CASE {
    const char* name;
    void (*create)(HWND);
    void (*tick)(void);
    intptr_t slider; // a slider the user keeps moving, 0 for none
};

void InfoTick(void)
{
    ejoy_InfoPoll(ejoy_InfoCurrent());
    page_InfoRefresh();
}

class TickAllocationTest : public PageTest, public ::testing::WithParamInterface<TICK_CASE> {};

TEST_P(TickAllocationTest, TicksAllocateNothing)
{
    const int32_t stick = AddStick("Stick", "Force Stick", 1);
    StartDevices();
    GetParam().create(main_);
    fake_SetButton(stick, 0, 1); // held: fires on every tick where it fires anything
    fake_SetButton(stick, 2, 1);
    auto oneTick = [&](int32_t n) {
        fake_SetAxis(stick, DIJOFS_X, 1000 * n);
        fake_SetHat(stick, 0, static_cast<uint32_t>(4500 * (n % 8)));
        if (GetParam().slider) Drag(GetParam().slider, n % 50);
        GetParam().tick();
    };
    for (int32_t n = 0; n < 60; ++n) oneTick(n); // warm up: lists and texts at their largest

    const long before = alloc_Count();
    for (int32_t n = 0; n < 60; ++n) oneTick(n);
    EXPECT_EQ(alloc_Count() - before, 0);
    EXPECT_GT(fake_CallCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, TickAllocationTest,
                         ::testing::Values(TICK_CASE{"Info", page_InfoCreate, InfoTick, 0},
                                           TICK_CASE{"ForceFeedback", page_ForceFeedbackCreate, page_ForceFeedbackTick,
                                                     304},
                                           TICK_CASE{"Forces", page_ForcesCreate, page_ForcesTick, 432},
                                           TICK_CASE{"Effects", page_EffectsCreate, page_EffectsTick, 504}),
                         [](const ::testing::TestParamInfo<TICK_CASE>& info) { return std::string(info.param.name); });

} // namespace
