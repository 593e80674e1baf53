#include "app/page.h"

#include "pages/page_effects.h"
#include "pages/page_files.h"
#include "pages/page_forcefeedback.h"
#include "pages/page_forces.h"
#include "pages/page_info.h"
#include "pages/page_misc.h"

namespace {

const PAGE kPageTable[APP_PAGE_COUNT + 1] = {
    {" File/Joysticks ", page_FilesCreate, page_FilesDestroy, page_FilesLayout, page_FilesMove,
     page_FilesEnable, page_FilesRefresh},
    {" Info ", page_InfoCreate, page_InfoDestroy, page_InfoLayout, page_InfoMove, page_DoNothing,
     page_InfoRefresh},
    {" Force Feedback ", page_ForceFeedbackCreate, page_ForceFeedbackDestroy,
     page_ForceFeedbackLayout, page_ForceFeedbackMove, page_ForceFeedbackEnable, page_DoNothing},
    {" Forces ", page_ForcesCreate, page_ForcesDestroy, page_ForcesLayout, page_ForcesMove,
     page_ForcesEnable, page_DoNothing},
    {" Effects ", page_EffectsCreate, page_EffectsDestroy, page_EffectsLayout, page_EffectsMove,
     page_EffectsEnable, page_DoNothing},
    {" Misc ", page_MiscCreate, page_MiscDestroy, page_DoNothing, page_DoNothing, page_DoNothing,
     page_DoNothing},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int32_t g_currentPage = APP_PAGE_FILES;

} // namespace

void page_DoNothing(void) {}

const PAGE* app_PageTable(void) { return kPageTable; }

const PAGE* app_PageAt(int32_t index)
{
    if (index < 0 || index >= APP_PAGE_COUNT)
        return nullptr;
    return &kPageTable[index];
}

int32_t app_CurrentPage(void) { return g_currentPage; }

int32_t app_SetCurrentPage(int32_t index)
{
    if (index < 0 || index >= APP_PAGE_COUNT)
        return -1;
    g_currentPage = index;
    return 0;
}
