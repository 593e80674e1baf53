// "D" and "Restore All Defaults" on the three settings pages put back the
// default scale itself, also when the slider already stands where the
// default shows.
#include "page_fixture.h"

#include "pages/page_effects.h"
#include "pages/page_forcefeedback.h"
#include "pages/page_forces.h"

namespace {

class RestoreDefaultsTest : public PageTest {};

TEST_F(RestoreDefaultsTest, ScaleNextToTheDefaultBecomesTheDefaultItself)
{
    AddStick("Stick", "Force Stick", 1);
    StartDevices();
    const struct {
        const char* page;
        void (*create)(HWND);
        void (*destroy)(void);
        void (*tick)(void);
        int32_t entry;
        int32_t defaultButton;
        int32_t restoreButton;
    } pages[] = {
        {"Force Feedback", page_ForceFeedbackCreate, page_ForceFeedbackDestroy, page_ForceFeedbackTick, FFB_TWITCH, 331,
         301},
        {"Forces", page_ForcesCreate, page_ForcesDestroy, page_ForcesTick, FFB_YAW, 408, 401},
        {"Effects", page_EffectsCreate, page_EffectsDestroy, page_EffectsTick, FFB_EXPLODE, 549, 501},
    };
    const float defaultScale = ffb_GetDefaults()->entry[FFB_TWITCH].scale;
    ASSERT_EQ(defaultScale, 1.0f);
    for (const auto& p : pages) {
        ASSERT_EQ(ffb_GetDefaults()->entry[p.entry].scale, 1.0f) << p.page;
        for (const int32_t button : {p.defaultButton, p.restoreButton}) {
            Entry(p.entry).scale = 0.996f; // the slider shows it at 100
            p.create(main_);
            p.tick();
            ASSERT_EQ(Entry(p.entry).scale, 0.996f) << p.page;
            ASSERT_EQ(Click(button), 0) << p.page << " " << button;
            EXPECT_EQ(Entry(p.entry).scale, 1.0f) << p.page << " " << button;
            p.tick();
            EXPECT_EQ(Entry(p.entry).scale, 1.0f) << p.page << " " << button;
            p.destroy();
        }
    }
}

} // namespace
