#include "pages/page_info.h"

#include <cstdio>

#include "app/ctrl.h"
#include "app/frame.h"
#include "joy/ejoy_info.h"
#include "pages/page_controls.h"

namespace {

constexpr int32_t INFO_COUNT = 43;
constexpr int32_t INFO_TITLE = 0;
constexpr int32_t INFO_FIRST_CAPABILITY = 1; // controls 1 to 10
constexpr int32_t INFO_CAPABILITY_COUNT = 10;
constexpr int32_t INFO_BUTTONS = 12;
constexpr int32_t INFO_FIRST_VALUE_ROW = 13; // label, raw, derived per row
constexpr int32_t INFO_VALUE_ROW_COUNT = 10; // X, Y, throttle, rudder, U, V, hats 1 to 4

// Value rows in control order.
enum : int32_t { ROW_X, ROW_Y, ROW_THROTTLE, ROW_RUDDER, ROW_U, ROW_V, ROW_HAT1 };

const char* const VALUE_ROW_LABELS[INFO_VALUE_ROW_COUNT] = {"Axis X", "Axis Y", "Throttle", "Rudder", "Axis U",
                                                            "Axis V", "HAT1",   "HAT2",     "HAT3",   "HAT4"};

const char* const CAPABILITY_NAMES[INFO_CAPABILITY_COUNT] = {
    "ATTACHED", "THROTTLE", "RUDDER", "AXIS U", "AXIS V", "HAT1", "HAT2", "HAT3", "HAT4", "FORCE FEEDBACK"};

const char BUTTON_CHARACTERS[EJOY_BUTTON_COUNT + 1] = "123456789ABCDEFG";

// Single-precision factors, widened where they meet the page size.
const double COLUMN2 = static_cast<double>(0.33333f);
const double COLUMN3 = static_cast<double>(0.66666f);
const double COLUMN_WIDTH = static_cast<double>(0.333333f);
const double LABEL_WIDTH = static_cast<double>(0.4f);
const double VALUE_WIDTH = static_cast<double>(0.3f);
const double DERIVED_LEFT = static_cast<double>(0.7f);
const double BUTTONS_WIDTH = static_cast<double>(0.6f);

const float AXIS_ABOVE_ZERO = 1.0f / 32767.0f;
const float AXIS_ZERO_OR_BELOW = 1.0f / 32768.0f;
const float THROTTLE_FACTOR = 1.0f / 65535.0f;

int32_t g_created = 0;
CTRL g_ctrls[INFO_COUNT] = {};

int32_t RawControl(int32_t row) { return INFO_FIRST_VALUE_ROW + 3 * row + 1; }
int32_t DerivedControl(int32_t row) { return INFO_FIRST_VALUE_ROW + 3 * row + 2; }

int32_t ControlId(int32_t index)
{
    if (index == INFO_TITLE) return 104;
    if (index <= INFO_CAPABILITY_COUNT) return 199 + index; // 200 to 209
    if (index == INFO_BUTTONS) return 210;
    if (index < INFO_FIRST_VALUE_ROW) return CTRL_NO_ID; // "Buttons"
    const int32_t within = (index - INFO_FIRST_VALUE_ROW) % 3;
    if (within == 0) return CTRL_NO_ID;
    const int32_t row = (index - INFO_FIRST_VALUE_ROW) / 3;
    return 211 + 2 * row + (within - 1);
}

const char* FixedText(int32_t index)
{
    if (index == INFO_BUTTONS - 1) return "Buttons";
    if (index >= INFO_FIRST_VALUE_ROW && (index - INFO_FIRST_VALUE_ROW) % 3 == 0)
        return VALUE_ROW_LABELS[(index - INFO_FIRST_VALUE_ROW) / 3];
    return "";
}

float CentredValue(int32_t raw)
{
    const float factor = raw > 0 ? AXIS_ABOVE_ZERO : AXIS_ZERO_OR_BELOW;
    return static_cast<float>(static_cast<int64_t>(raw) - 32768) * factor;
}

void ShowNumber(int32_t control, int32_t raw)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(raw));
    page_SetText(&g_ctrls[control], text);
}

void ShowFraction(int32_t control, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    page_SetText(&g_ctrls[control], text);
}

void ShowNotAvailable(int32_t row)
{
    page_SetText(&g_ctrls[RawControl(row)], "N/A");
    page_SetText(&g_ctrls[DerivedControl(row)], "N/A");
}

void ShowCentredRow(int32_t row, int32_t present, int32_t raw)
{
    if (!present) {
        ShowNotAvailable(row);
        return;
    }
    ShowNumber(RawControl(row), raw);
    ShowFraction(DerivedControl(row), CentredValue(raw));
}

} // namespace

int32_t page_InfoHatText(int32_t position, char* text, size_t size)
{
    if (!text || size == 0) return -1;
    static const char* const COMPASS[8] = {"UP",   "UP-RIGHT",  "RIGHT", "DOWN-RIGHT",
                                           "DOWN", "DOWN-LEFT", "LEFT",  "UP-LEFT"};
    const int32_t degrees = position / 100;
    if (position % 2 != 0 || degrees == -1) {
        std::snprintf(text, size, "CENTERED");
    } else if (degrees >= 0 && degrees <= 315 && degrees % 45 == 0) {
        std::snprintf(text, size, "%s", COMPASS[degrees / 45]);
    } else {
        std::snprintf(text, size, "%ld degs", static_cast<long>(degrees));
    }
    return 0;
}

void page_InfoLayout(void)
{
    const APP_RECT area = *frame_PageArea();
    const int32_t x0 = area.x;
    const int32_t y0 = area.y;
    const int32_t w = area.width;
    const int32_t h = area.height;
    const int32_t rowHeight = h * 11 / 192;
    // top(u) = y0 + H·u/192 cut, in whole numbers: rows sit on half units, so
    // count in halves of H/192. (In floating point, H·(u/192) falls just
    // below a whole pixel whenever the exact result is one.)
    auto top = [&](int32_t halfUnits) { return y0 + static_cast<int32_t>(int64_t{h} * halfUnits / 384); };

    page_SetCell(&g_ctrls[INFO_TITLE], x0, y0, w, h / 12);

    // Capability lines: three columns on three lines, then one full line.
    const int32_t columnLeft[3] = {x0, x0 + page_Part(w, COLUMN2), x0 + page_Part(w, COLUMN3)};
    const int32_t columnWidth = page_Part(w, COLUMN_WIDTH);
    for (int32_t i = 0; i < INFO_CAPABILITY_COUNT - 1; ++i)
        page_SetCell(&g_ctrls[INFO_FIRST_CAPABILITY + i], columnLeft[i % 3], top(43 + 22 * (i / 3)), columnWidth,
                     rowHeight);
    page_SetCell(&g_ctrls[INFO_FIRST_CAPABILITY + INFO_CAPABILITY_COUNT - 1], x0, top(109), w, rowHeight);

    const int32_t labelWidth = page_Part(w, LABEL_WIDTH);
    const int32_t valueWidth = page_Part(w, VALUE_WIDTH);
    const int32_t derivedLeft = x0 + page_Part(w, DERIVED_LEFT);
    page_SetCell(&g_ctrls[INFO_BUTTONS - 1], x0, top(142), labelWidth, rowHeight);
    page_SetCell(&g_ctrls[INFO_BUTTONS], x0 + labelWidth, top(142), page_Part(w, BUTTONS_WIDTH), rowHeight);
    for (int32_t row = 0; row < INFO_VALUE_ROW_COUNT; ++row) {
        const int32_t y = top(164 + 22 * row);
        page_SetCell(&g_ctrls[INFO_FIRST_VALUE_ROW + 3 * row], x0, y, labelWidth, rowHeight);
        page_SetCell(&g_ctrls[RawControl(row)], x0 + labelWidth, y, valueWidth, rowHeight);
        page_SetCell(&g_ctrls[DerivedControl(row)], derivedLeft, y, valueWidth, rowHeight);
    }
}

void page_InfoMove(void) { page_MoveAll(g_ctrls, INFO_COUNT); }

void page_InfoCreate(HWND)
{
    if (g_created) return;
    page_StopCurrentEffects();
    page_InfoLayout();
    for (int32_t i = 0; i < INFO_COUNT; ++i) ctrl_CreateLabel(&g_ctrls[i], FixedText(i), ControlId(i));
    g_created = 1;
    page_InfoRefresh();
}

void page_InfoDestroy(void)
{
    if (!g_created) return;
    page_DestroyAll(g_ctrls, INFO_COUNT);
    g_created = 0;
}

void page_InfoTick(void)
{
    ejoy_InfoPoll(ejoy_InfoCurrent());
    page_InfoRefresh();
}

void page_InfoRefresh(void)
{
    if (!g_created) return;
    const EJOY_INFO* device = ejoy_InfoCurrent();
    if (!device) {
        for (int32_t i = 0; i <= INFO_BUTTONS; ++i)
            if (i != INFO_BUTTONS - 1) page_SetText(&g_ctrls[i], "");
        for (int32_t row = 0; row < INFO_VALUE_ROW_COUNT; ++row) {
            page_SetText(&g_ctrls[RawControl(row)], "");
            page_SetText(&g_ctrls[DerivedControl(row)], "");
        }
        return;
    }

    char title[APP_DEVICE_LABEL_SIZE];
    app_DeviceLabel(device, title);
    page_SetText(&g_ctrls[INFO_TITLE], title);

    const int32_t flags[INFO_CAPABILITY_COUNT] = {
        device->attached,  device->hasThrottle, device->hasRudder, device->hasU,      device->hasV,
        device->hasHat[0], device->hasHat[1],   device->hasHat[2], device->hasHat[3], device->forceFeedback};
    char line[64];
    for (int32_t i = 0; i < INFO_CAPABILITY_COUNT; ++i) {
        std::snprintf(line, sizeof line, "%s : %s", CAPABILITY_NAMES[i], flags[i] ? "YES" : "NO");
        page_SetText(&g_ctrls[INFO_FIRST_CAPABILITY + i], line);
    }

    char buttons[EJOY_BUTTON_COUNT + 1];
    for (int32_t bit = 0; bit < EJOY_BUTTON_COUNT; ++bit)
        buttons[bit] = (device->buttons >> bit) & 1u ? BUTTON_CHARACTERS[bit] : '.';
    buttons[EJOY_BUTTON_COUNT] = '\0';
    page_SetText(&g_ctrls[INFO_BUTTONS], buttons);

    ShowCentredRow(ROW_X, 1, device->x);
    ShowCentredRow(ROW_Y, 1, device->y);

    if (!device->hasThrottle) {
        ShowNotAvailable(ROW_THROTTLE);
    } else {
        ShowNumber(RawControl(ROW_THROTTLE), device->throttle);
        ShowFraction(DerivedControl(ROW_THROTTLE),
                     static_cast<float>(65535 - static_cast<int64_t>(device->throttle)) * THROTTLE_FACTOR);
    }

    ShowCentredRow(ROW_RUDDER, device->hasRudder, device->rudder);
    ShowCentredRow(ROW_U, device->hasU, device->u);
    ShowCentredRow(ROW_V, device->hasV, device->v);

    char direction[32];
    for (int32_t hat = 0; hat < EJOY_HAT_COUNT; ++hat) {
        const int32_t row = ROW_HAT1 + hat;
        if (!device->hasHat[hat]) {
            ShowNotAvailable(row);
            continue;
        }
        const int32_t position = static_cast<int32_t>(device->hat[hat]);
        ShowNumber(RawControl(row), position);
        page_InfoHatText(position, direction, sizeof direction);
        page_SetText(&g_ctrls[DerivedControl(row)], direction);
    }
}
