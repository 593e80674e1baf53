#include "app/statusbar.h"

#include <cstdint>

#include "app/app_state.h"
#include "util/emem.h"

namespace {

// Border flag sent with a pane's text, by style.
constexpr uint32_t kStyleFlags[3] = {0, SBT_NOBORDERS, SBT_POPOUT};

bool PaneValid(const STATUSBAR* bar, int32_t pane) { return pane >= 0 && pane < bar->paneCount; }

// Sums one of the width arrays, held at INT32_MAX so huge maxima cannot wrap.
int32_t SumWidths(const int32_t* widths, int32_t count)
{
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) total += widths[i];
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

} // namespace

STATUSBAR* statusbar_Create(int32_t paneCount)
{
    if (paneCount < 1 || paneCount > WIN_STATUS_MAX_PARTS) return nullptr;
    const int32_t arrayBytes = paneCount * static_cast<int32_t>(sizeof(int32_t));
    auto* bar =
        static_cast<STATUSBAR*>(emem_Alloc("_STATUSBAR", static_cast<int32_t>(sizeof(STATUSBAR)) + 5 * arrayBytes));
    if (bar == nullptr) return nullptr;
    auto* arrays = reinterpret_cast<int32_t*>(bar + 1);
    bar->minimumWidths = arrays;
    bar->maximumWidths = arrays + paneCount;
    bar->styles = arrays + 2 * paneCount;
    bar->widths = arrays + 3 * paneCount;
    bar->rightEdges = arrays + 4 * paneCount;

    bar->window = win_CreateStatusWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, "", app_MainWindow(), 0);
    if (bar->window == nullptr) {
        emem_Free(bar);
        return nullptr;
    }
    bar->paneCount = paneCount;
    bar->minimumTotal = 0;
    bar->maximumTotal = 0;
    for (int32_t pane = 0; pane < paneCount; pane++) {
        statusbar_SetWidths(bar, pane, 0, STATUSBAR_DEFAULT_MAXIMUM);
        statusbar_SetStyle(bar, pane, STATUSBAR_STYLE_SUNKEN);
    }
    statusbar_Layout(bar);
    return bar;
}

void statusbar_Free(STATUSBAR* bar)
{
    if (bar == nullptr) return;
    if (win_IsWindow(bar->window)) win_DestroyWindow(bar->window);
    emem_Free(bar);
}

int32_t statusbar_Layout(STATUSBAR* bar)
{
    if (bar == nullptr) return -1;
    win_SendMessage(bar->window, WM_SIZE, 0, 0);
    int32_t width = 0;
    statusbar_GetRect(bar, nullptr, nullptr, &width, nullptr);

    const int32_t count = bar->paneCount;
    if (width < bar->minimumTotal) {
        for (int32_t i = 0; i < count; i++) bar->widths[i] = bar->minimumWidths[i];
    } else if (width <= bar->maximumTotal) {
        int32_t total = bar->minimumTotal;
        for (int32_t i = 0; i < count; i++) bar->widths[i] = bar->minimumWidths[i];
        // One pixel at a time, in turn, to the panes that still have room.
        bool grew = true;
        while (total < width && grew) {
            grew = false;
            for (int32_t i = 0; i < count && total < width; i++) {
                if (bar->widths[i] < bar->maximumWidths[i]) {
                    bar->widths[i]++;
                    total++;
                    grew = true;
                }
            }
        }
    } else {
        for (int32_t i = 0; i < count; i++) bar->widths[i] = bar->maximumWidths[i];
    }

    int64_t edge = 0;
    for (int32_t i = 0; i < count; i++) {
        edge += bar->widths[i];
        bar->rightEdges[i] = edge > INT32_MAX ? INT32_MAX : static_cast<int32_t>(edge);
    }
    win_SendMessage(bar->window, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(bar->rightEdges));
    return 0;
}

int32_t statusbar_GetRect(STATUSBAR* bar, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (bar == nullptr) return -1;
    RECT rect = {};
    if (win_GetWindowRect(bar->window, &rect) != 0) return -1;
    if (x != nullptr) *x = rect.left;
    if (y != nullptr) *y = rect.top;
    if (width != nullptr) *width = rect.right - rect.left;
    if (height != nullptr) *height = rect.bottom - rect.top;
    return 0;
}

int32_t statusbar_SetStyle(STATUSBAR* bar, int32_t pane, int32_t style)
{
    if (bar == nullptr || !PaneValid(bar, pane) || style < 0 || style > 2) return -1;
    bar->styles[pane] = style;
    char text[STATUSBAR_TEXT_SIZE] = "";
    win_SendMessage(bar->window, SB_GETTEXT, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
    text[STATUSBAR_TEXT_SIZE - 1] = '\0';
    statusbar_SetText(bar, pane, text);
    if (style == STATUSBAR_STYLE_NOBORDER) win_InvalidateRect(bar->window, 1);
    return 0;
}

int32_t statusbar_SetWidths(STATUSBAR* bar, int32_t pane, int32_t minimum, int32_t maximum)
{
    if (bar == nullptr || !PaneValid(bar, pane)) return -1;
    if (minimum < 0) minimum = 0;
    if (maximum < minimum) maximum = minimum;
    bar->minimumWidths[pane] = minimum;
    bar->maximumWidths[pane] = maximum;
    bar->minimumTotal = SumWidths(bar->minimumWidths, bar->paneCount);
    bar->maximumTotal = SumWidths(bar->maximumWidths, bar->paneCount);
    return 0;
}

int32_t statusbar_SetText(STATUSBAR* bar, int32_t pane, const char* text)
{
    if (bar == nullptr || !PaneValid(bar, pane) || text == nullptr) return -1;
    const WPARAM flags = static_cast<WPARAM>(pane) | kStyleFlags[bar->styles[pane]];
    win_SendMessage(bar->window, SB_SETTEXT, flags, reinterpret_cast<LPARAM>(text));
    return 0;
}

int32_t statusbar_SetTip(STATUSBAR* bar, int32_t pane, const char* text)
{
    if (bar == nullptr || !PaneValid(bar, pane) || text == nullptr) return -1;
    win_SendMessage(bar->window, SB_SETTIPTEXT, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
    return 0;
}

int32_t statusbar_SetPane(STATUSBAR* bar, int32_t pane, int32_t style, int32_t minimum, int32_t maximum,
                          const char* text)
{
    int32_t result = statusbar_SetStyle(bar, pane, style);
    if (result == 0) result = statusbar_SetWidths(bar, pane, minimum, maximum);
    if (result == 0) result = statusbar_SetText(bar, pane, text);
    return result;
}
