#include "pages/page_misc.h"

#include "pages/page_controls.h"

namespace {
int32_t g_created = 0;
}

void page_MiscCreate(HWND)
{
    if (g_created) return;
    page_StopCurrentEffects();
    g_created = 1;
}

void page_MiscDestroy(void) { g_created = 0; }
