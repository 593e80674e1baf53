#include "pages/pages.h"

#include "pages/page_effects.h"
#include "pages/page_files.h"
#include "pages/page_forcefeedback.h"
#include "pages/page_forces.h"
#include "pages/page_info.h"
#include "pages/page_misc.h"

namespace {

const PAGE kPageTable[PAGES_COUNT + 1] = {
    {" File/Joysticks ", page_FilesCreate, page_FilesDestroy, page_FilesLayout, page_FilesMove, page_FilesEnable,
     page_FilesRefresh, PAGE_FILES_FIRST_ID, PAGE_FILES_LAST_ID, page_FilesCommand, page_DoNothing},
    {" Info ", page_InfoCreate, page_InfoDestroy, page_InfoLayout, page_InfoMove, page_DoNothing, page_InfoRefresh, 1,
     0, page_NoCommand, page_InfoTick},
    {" Force Feedback ", page_ForceFeedbackCreate, page_ForceFeedbackDestroy, page_ForceFeedbackLayout,
     page_ForceFeedbackMove, page_ForceFeedbackEnable, page_DoNothing, PAGE_FORCE_FEEDBACK_FIRST_ID,
     PAGE_FORCE_FEEDBACK_LAST_ID, page_ForceFeedbackCommand, page_ForceFeedbackTick},
    {" Forces ", page_ForcesCreate, page_ForcesDestroy, page_ForcesLayout, page_ForcesMove, page_ForcesEnable,
     page_DoNothing, PAGE_FORCES_FIRST_ID, PAGE_FORCES_LAST_ID, page_ForcesCommand, page_ForcesTick},
    {" Effects ", page_EffectsCreate, page_EffectsDestroy, page_EffectsLayout, page_EffectsMove, page_EffectsEnable,
     page_DoNothing, PAGE_EFFECTS_FIRST_ID, PAGE_EFFECTS_LAST_ID, page_EffectsCommand, page_EffectsTick},
    {" Misc ", page_MiscCreate, page_MiscDestroy, page_DoNothing, page_DoNothing, page_DoNothing, page_DoNothing, 1, 0,
     page_NoCommand, page_DoNothing},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
};

} // namespace

const PAGE* page_Table(void) { return kPageTable; }
