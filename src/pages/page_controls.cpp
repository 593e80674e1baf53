/*
 * Shared helpers for the tab pages: integer layout arithmetic, loops over a page's CTRL array, and
 * thin wrappers that send text, check, trackbar and enable messages to a control's window. Each
 * wrapper first checks the record and its window, and does nothing or returns 0 or -1 when either
 * is missing. Pages may therefore call them before their controls exist or after they are
 * destroyed. Slider scales pass through page_ValueToPosition and page_PositionToValue, and the
 * Read, Restore and RestoreEntry helpers keep a settings entry and its slider in step. The last
 * three functions look up the current device with ejoy_InfoCurrent on every call.
 */
#include "pages/page_controls.h"

#include <cstdio>

#include <cmath>
#include <cstring>

#include "app/app_state.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"

// The cast cuts toward zero, so length 300 with factor 0.3333 gives 99.99, stored as 99.
int32_t page_Part(int32_t length, double factor) { return static_cast<int32_t>(static_cast<double>(length) * factor); }

void page_SetCell(CTRL* ctrl, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!ctrl) return;
    ctrl->x = x;
    ctrl->y = y;
    ctrl->width = width;
    ctrl->height = height;
}

void page_MoveAll(CTRL* ctrls, int32_t count)
{
    if (!ctrls) return;
    for (int32_t i = 0; i < count; ++i) ctrl_Move(&ctrls[i]);
}

void page_DestroyAll(CTRL* ctrls, int32_t count)
{
    if (!ctrls) return;
    for (int32_t i = 0; i < count; ++i) ctrl_Destroy(&ctrls[i]);
}

void page_SetText(const CTRL* ctrl, const char* text)
{
    if (!ctrl || !ctrl->window || !text) return;
    win_SendMessage(ctrl->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void page_Tip(const CTRL* ctrl, const char* text)
{
    if (!ctrl || !ctrl->window || !text) return;
    win_SetToolTip(ctrl->window, text);
}

void page_TipSwitch(const CTRL* box, const char* name)
{
    if (!box || !box->window || !name) return;
    char text[256];
    // The check state is read from the box when this runs, so the tip only matches the box if this
    // is called again after the box changes.
    std::snprintf(text, sizeof text, page_GetCheck(box) ? "%s: on (untick to silence it)" : "%s: off (tick to play it)",
                  name);
    win_SetToolTip(box->window, text);
}

void page_TipDefault(const CTRL* button, const char* name, float scale)
{
    if (!button || !button->window || !name) return;
    char text[256];
    // %.2f shows the scale in the slider's hundredths, so a default of 1 reads "1.00".
    std::snprintf(text, sizeof text, "D: %s scale back to its default, %.2f", name, static_cast<double>(scale));
    win_SetToolTip(button->window, text);
}

void page_SetTextCached(const CTRL* ctrl, const char* text, char* cache, size_t cacheSize)
{
    if (!ctrl || !text || !cache || cacheSize == 0) return;
    // Both tests must hold to skip the send; the length test means a text of cacheSize bytes or
    // more never counts as a match, because the cache could only hold it cut.
    if (std::strncmp(text, cache, cacheSize) == 0 && std::strlen(text) < cacheSize) return;
    page_SetText(ctrl, text);
    // strncpy leaves a cut copy unterminated, hence the terminator written below; a 10-byte text
    // into an 8-byte cache keeps its first 7 bytes.
    std::strncpy(cache, text, cacheSize - 1);
    cache[cacheSize - 1] = '\0';
}

int32_t page_GetText(const CTRL* ctrl, char* text, size_t size)
{
    if (!text || size == 0) return -1;
    text[0] = '\0';
    if (!ctrl || !ctrl->window) return -1;
    // WM_GETTEXT takes the buffer size, terminator included, in wParam; the terminator below is
    // written whatever the control copied.
    win_SendMessage(ctrl->window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text));
    text[size - 1] = '\0';
    return 0;
}

void page_Enable(const CTRL* ctrl, int32_t enabled)
{
    if (!ctrl || !ctrl->window) return;
    win_EnableWindow(ctrl->window, enabled ? 1 : 0);
}

int32_t page_GetCheck(const CTRL* ctrl)
{
    if (!ctrl || !ctrl->window) return 0;
    // Only BST_CHECKED counts, so the indeterminate state of a three-state box reads as 0.
    return win_SendMessage(ctrl->window, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void page_SetCheck(const CTRL* ctrl, int32_t checked)
{
    if (!ctrl || !ctrl->window) return;
    win_SendMessage(ctrl->window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int32_t page_GetPosition(const CTRL* ctrl)
{
    if (!ctrl || !ctrl->window) return 0;
    return static_cast<int32_t>(win_SendMessage(ctrl->window, TBM_GETPOS, 0, 0));
}

void page_SetPosition(const CTRL* ctrl, int32_t position)
{
    if (!ctrl || !ctrl->window) return;
    // wParam 1 asks the trackbar to redraw at its new position.
    win_SendMessage(ctrl->window, TBM_SETPOS, 1, static_cast<LPARAM>(position));
}

int32_t page_ValueToPosition(float value)
{
    // The limits are tested after rounding, so the cast only sees doubles in range; for example,
    // 3e7f becomes 3e9 and is held at INT32_MAX.
    const double scaled = std::round(static_cast<double>(value) * 100.0);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// This is not an exact inverse of page_ValueToPosition: position 37 gives 0.37f, but a scale of
// 0.375 shown at 38 would read back as 0.38.
float page_PositionToValue(int32_t position) { return static_cast<float>(position) * 0.01f; }

void page_ReadScale(const CTRL* slider, FEEDBACK_SETTING* entry, int32_t minimum, int32_t maximum)
{
    if (!slider || !slider->window || !entry) return;
    const int32_t position = page_GetPosition(slider);
    // The scale is converted and clamped the same way the slider was set, so a slider left alone
    // compares equal. For example, 0.375 gives 37.5, which rounds to 38, so a slider at 38 writes
    // nothing.
    int32_t shown = page_ValueToPosition(entry->scale);
    if (shown < minimum) shown = minimum;
    if (shown > maximum) shown = maximum;
    if (position != shown) entry->scale = page_PositionToValue(position);
}

void page_RestoreScale(const CTRL* scaleSlider, FEEDBACK_SETTING* entry, const FEEDBACK_SETTING* defaults)
{
    if (!scaleSlider || !entry || !defaults) return;
    entry->scale = defaults->scale;
    page_SetPosition(scaleSlider, page_ValueToPosition(defaults->scale));
}

void page_RestoreEntry(const CTRL* scaleSlider, const CTRL* switchBox, FEEDBACK_SETTING* entry,
                       const FEEDBACK_SETTING* defaults)
{
    if (!scaleSlider || !switchBox || !entry || !defaults) return;
    page_RestoreScale(scaleSlider, entry, defaults);
    page_SetCheck(switchBox, 1);
    entry->enabled = defaults->enabled;
}

int32_t page_CurrentHasEffect(int32_t kind)
{
    EJOY_INFO* device = ejoy_InfoCurrent();
    if (!device) return 0;
    // A non-null result from ejoy_EffectFind is what counts as holding the effect.
    return ejoy_EffectFind(device, kind) ? 1 : 0;
}

int32_t page_CurrentIsLive(void)
{
    const EJOY_INFO* device = ejoy_InfoCurrent();
    // A device without force feedback reads the same as no device.
    return device && device->forceFeedback ? 1 : 0;
}

void page_StopCurrentEffects(void)
{
    EJOY_INFO* device = ejoy_InfoCurrent();
    if (device) ejoy_InfoStopEffects(device);
}
