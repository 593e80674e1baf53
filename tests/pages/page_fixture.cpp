#include "page_fixture.h"

#include <ostream>

#include "app/page.h"
#include "support/stand_in_window.h"

namespace {

// Hands commands to their page, as the main window does.
LRESULT TestProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        const int32_t id = win_LoWord(wParam);
        if (const PAGE* page = app_PageForId(id)) page->command(id, win_HiWord(wParam));
        return 0;
    }
    return win_DefWindowProc(window, message, wParam, lParam);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CELL& cell)
{
    return out << "(" << cell.x << ", " << cell.y << ", " << cell.width << " x " << cell.height << ")";
}

void page_TestDestroyAllPages(void)
{
    for (const PAGE* page = app_PageTable(); page->name != nullptr; page++) page->destroy();
}

void PageTest::SetUp()
{
    headless_Reset();
    app_ResetState();
    ASSERT_EQ(fake_Install(), 0);
    main_ = test_StandInMainWindow(800, 580, TestProc);
    ASSERT_NE(main_, nullptr);
    frame_Layout();
    const APP_RECT* area = frame_PageArea();
    ASSERT_EQ(area->x, 5);
    ASSERT_EQ(area->y, 32);
    ASSERT_EQ(area->width, 790);
    ASSERT_EQ(area->height, 482);
}

void PageTest::TearDown()
{
    page_TestDestroyAllPages();
    ffb_Shutdown();
    ejoy_InfoShutdown();
    ffb_SetDefaults();
    headless_Reset();
    app_ResetState();
    fake_Reset();
}

int32_t PageTest::AddStick(const char* instanceName, const char* productName, int32_t forceFeedback)
{
    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.instanceName = instanceName;
    desc.productName = productName;
    desc.forceFeedback = forceFeedback;
    desc.objects = FAKE_OBJECTS_ALL;
    desc.buttons = 16;
    return fake_AddDevice(&desc);
}

void PageTest::StartDevices()
{
    ASSERT_EQ(ejoy_InfoInit(win_GetInstance(), main_), 0);
    ASSERT_EQ(ffb_Init(20), 0);
}

CELL PageTest::CellOf(HWND control) const
{
    RECT rect = {};
    win_GetWindowRect(control, &rect);
    return CELL{rect.left - 1, rect.top - 1, rect.right - rect.left + 2, rect.bottom - rect.top + 2};
}

std::vector<const FAKE_CALL*> PageTest::SentParameters(uint32_t typeSize)
{
    std::vector<const FAKE_CALL*> calls;
    for (int32_t n = 0;; ++n) {
        const FAKE_CALL* call = fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, n);
        if (!call) break;
        if (call->hasEffect && call->effectRecord.cbTypeSpecificParams == typeSize) calls.push_back(call);
    }
    return calls;
}
