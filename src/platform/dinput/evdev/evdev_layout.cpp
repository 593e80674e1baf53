/*
 * Decides whether an evdev device counts as a joystick, records which of its absolute axes, hat
 * axes, buttons and force-feedback abilities it offers, and later reads its current values into a
 * DIJOYSTATE2. evdev_LayoutRead runs once per device and fills an EVDEV_LAYOUT; evdev_StateRead,
 * evdev_LayoutFindObject and the effect queries read only that record afterwards, so the record
 * must be refreshed if the device's capabilities change. evdev_IsJoystickSysfs applies the same
 * test as evdev_IsJoystick to sysfs bitmap text, for nodes that cannot be opened.
 */
#include "platform/dinput/evdev/evdev_layout.h"

#include <libevdev/libevdev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dinput/evdev/evdev_map.h"

namespace {

// The DIJOYSTATE2 axes in state order and the ABS code feeding each.
constexpr int32_t kAxisSource[EVDEV_AXES] = {
    ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER,
};
// Indexed like kAxisSource; evdev_LayoutFindObject picks an entry by DIJOYSTATE2 offset / 4, since
// the eight axis fields are 4-byte longs in this same order.
constexpr const char* kAxisName[EVDEV_AXES] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider 1", "Slider 2",
};

// An inclusive range of EV_KEY codes: both first and last are tested.
struct CodeRange {
    uint32_t first;
    uint32_t last;
};
// The order of these ranges fixes the button numbering, so reordering them renumbers every button
// a caller sees.
constexpr CodeRange kButtonRanges[] = {
    {BTN_JOYSTICK, BTN_DEAD},  // BTN_TRIGGER .. BTN_DEAD
    {BTN_GAMEPAD, BTN_THUMBR}, // BTN_SOUTH .. BTN_THUMBR
    {BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40},
};

// Only the first two ranges (joystick and gamepad) are scanned, so a device whose only buttons are
// trigger-happy ones does not pass here.
int32_t has_joystick_or_gamepad_button(const libevdev* device)
{
    for (int r = 0; r < 2; ++r)
        for (uint32_t code = kButtonRanges[r].first; code <= kButtonRanges[r].last; ++code)
            if (libevdev_has_event_code(device, EV_KEY, code)) return 1;
    return 0;
}

} // namespace

int32_t evdev_IsJoystick(const libevdev* device)
{
    if (device == nullptr) return 0;
    // Both ABS_X and ABS_Y are required before any button or force-feedback test.
    if (!libevdev_has_event_code(device, EV_ABS, ABS_X) || !libevdev_has_event_code(device, EV_ABS, ABS_Y)) return 0;
    if (has_joystick_or_gamepad_button(device)) return 1;
    // Without such buttons, any EV_FF support is enough to count as a joystick.
    return libevdev_has_event_type(device, EV_FF) ? 1 : 0;
}

int32_t evdev_LayoutRead(const libevdev* device, EVDEV_LAYOUT* layout)
{
    if (device == nullptr || layout == nullptr) return -1;
    // The record is built in a local and copied out only at the end; zero-initialising it leaves
    // absent axes and hats with minimum and maximum 0.
    EVDEV_LAYOUT l{};
    for (int32_t i = 0; i < EVDEV_AXES; ++i) {
        l.axisCode[i] = -1;
        const input_absinfo* info = libevdev_get_abs_info(device, static_cast<unsigned>(kAxisSource[i]));
        // No absinfo means the device lacks this ABS code, so axisCode stays -1 and
        // evdev_StateRead skips it.
        if (info == nullptr) continue;
        l.axisCode[i] = kAxisSource[i];
        l.axisMinimum[i] = info->minimum;
        l.axisMaximum[i] = info->maximum;
    }
    for (int32_t n = 0; n < EVDEV_HATS; ++n) {
        for (int32_t a = 0; a < 2; ++a) {
            // Hat n uses ABS_HAT0X + 2n for X (a = 0) and the code after it for Y (a = 1), e.g.
            // hat 1's Y is ABS_HAT0X + 3.
            const input_absinfo* info = libevdev_get_abs_info(device, static_cast<unsigned>(ABS_HAT0X + 2 * n + a));
            if (info == nullptr) continue;
            l.hatAxisPresent[n][a] = 1;
            l.hatMinimum[n][a] = info->minimum;
            l.hatMaximum[n][a] = info->maximum;
            // A hat counts as present when either of its axes exists.
            l.hatPresent[n] = 1;
        }
    }
    // Buttons are numbered in the order found, stopping at EVDEV_MAX_BUTTONS (128) so buttonCodes
    // cannot overflow.
    for (const CodeRange& range : kButtonRanges)
        for (uint32_t code = range.first; code <= range.last && l.buttonCount < EVDEV_MAX_BUTTONS; ++code)
            if (libevdev_has_event_code(device, EV_KEY, code))
                l.buttonCodes[l.buttonCount++] = static_cast<uint16_t>(code);
    if (libevdev_has_event_type(device, EV_FF)) {
        // Bit type of effectTypes is set only when both the kernel type and, for periodic types,
        // the waveform bit are offered.
        for (int32_t type = DINPUT_EFFECT_CONSTANT; type <= DINPUT_EFFECT_SPRING; ++type) {
            uint16_t waveform = 0;
            int32_t ff_type = evdev_FfTypeFromEffectType(type, &waveform);
            if (ff_type < 0 || !libevdev_has_event_code(device, EV_FF, static_cast<unsigned>(ff_type))) continue;
            // The kernel refuses a periodic effect whose waveform bit is missing.
            if (waveform != 0 && !libevdev_has_event_code(device, EV_FF, waveform)) continue;
            l.effectTypes |= 1u << type;
        }
        l.hasGain = libevdev_has_event_code(device, EV_FF, FF_GAIN) ? 1 : 0;
        l.hasAutoCenter = libevdev_has_event_code(device, EV_FF, FF_AUTOCENTER) ? 1 : 0;
    }
    *layout = l;
    return 0;
}

int32_t evdev_LayoutForceFeedback(const EVDEV_LAYOUT* layout, int32_t slots)
{
    return layout != nullptr && layout->effectTypes != 0 && slots > 0 ? 1 : 0;
}

int32_t evdev_LayoutSupportsEffect(const EVDEV_LAYOUT* layout, int32_t type)
{
    if (layout == nullptr || type <= DINPUT_EFFECT_NONE || type > DINPUT_EFFECT_SPRING) return 0;
    // Shifting by type and masking gives 0 or 1 directly.
    return (layout->effectTypes >> type) & 1u;
}

int32_t evdev_StateRead(const libevdev* device, const EVDEV_LAYOUT* layout, DIJOYSTATE2* state)
{
    if (device == nullptr || layout == nullptr || state == nullptr) return -1;
    // The pointers follow kAxisSource's order, so axes[i] receives the value of
    // layout->axisCode[i].
    int32_t* axes[EVDEV_AXES] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                                 &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    for (int32_t i = 0; i < EVDEV_AXES; ++i) {
        // Absent axes are skipped, so those fields keep whatever the caller left in state.
        if (layout->axisCode[i] < 0) continue;
        int value = libevdev_get_event_value(device, EV_ABS, static_cast<unsigned>(layout->axisCode[i]));
        *axes[i] = evdev_ScaleAxis(value, layout->axisMinimum[i], layout->axisMaximum[i]);
    }
    for (int32_t n = 0; n < EVDEV_HATS; ++n) {
        if (!layout->hatPresent[n]) continue;
        // A missing axis of a present hat reads as step 0, so a hat with only X still reports
        // left, centre or right.
        int32_t step[2] = {0, 0};
        for (int32_t a = 0; a < 2; ++a) {
            if (!layout->hatAxisPresent[n][a]) continue;
            int value = libevdev_get_event_value(device, EV_ABS, static_cast<unsigned>(ABS_HAT0X + 2 * n + a));
            step[a] = evdev_HatStep(value, layout->hatMinimum[n][a], layout->hatMaximum[n][a]);
        }
        state->rgdwPOV[n] = evdev_PovFromHat(step[0], step[1]);
    }
    for (int32_t b = 0; b < layout->buttonCount; ++b)
        state->rgbButtons[b] = libevdev_get_event_value(device, EV_KEY, layout->buttonCodes[b]) ? 0x80 : 0x00;
    return 0;
}

int32_t evdev_LayoutFindObject(const EVDEV_LAYOUT* layout, uint32_t offset, DIDEVICEOBJECTINSTANCEA* info)
{
    if (layout == nullptr) return 0;
    char name[32] = {};
    // DIJOYSTATE2 offsets below DIJOFS_POV(0) are the eight 4-byte axes, then four 4-byte hats,
    // then one byte per button from DIJOFS_BUTTON(0).
    if (offset < DIJOFS_POV(0)) {
        // An offset that is not at the start of a 4-byte field names no object.
        if (offset % 4 != 0 || layout->axisCode[offset / 4] < 0) return 0;
        std::snprintf(name, sizeof name, "%s", kAxisName[offset / 4]);
    } else if (offset < DIJOFS_BUTTON(0)) {
        uint32_t n = (offset - DIJOFS_POV(0)) / 4;
        if (offset % 4 != 0 || !layout->hatPresent[n]) return 0;
        std::snprintf(name, sizeof name, "Hat %u", n + 1);
    } else {
        uint32_t n = offset - DIJOFS_BUTTON(0);
        // Any offset past the last present button, including the state's later fields, gives 0.
        if (n >= static_cast<uint32_t>(layout->buttonCount)) return 0;
        std::snprintf(name, sizeof name, "Button %u", n + 1);
    }
    if (info != nullptr) {
        info->dwOfs = offset;
        std::snprintf(info->tszName, sizeof info->tszName, "%s", name);
    }
    return 1;
}

int32_t evdev_SysfsBitSet(const char* bitmap, uint32_t bit)
{
    if (bitmap == nullptr) return 0;
    // 64 bits on a platform with 64-bit long, matching how the kernel prints these bitmaps.
    constexpr uint32_t word_bits = sizeof(unsigned long) * 8;
    // Words are listed most significant first: count them, then take the one
    // that holds bit, counting from the end.
    int32_t words = 0;
    for (const char* p = bitmap; *p != '\0';) {
        while (*p == ' ' || *p == '\n') ++p;
        if (*p == '\0') break;
        ++words;
        while (*p != '\0' && *p != ' ' && *p != '\n') ++p;
    }
    uint32_t wanted = bit / word_bits;
    // A bit beyond the words present is treated as clear.
    if (wanted >= static_cast<uint32_t>(words)) return 0;
    int32_t index = words - 1 - static_cast<int32_t>(wanted);
    const char* p = bitmap;
    // This loop always stops, since index is below the word count found above.
    for (int32_t w = 0;; ++w) {
        while (*p == ' ' || *p == '\n') ++p;
        if (w == index) break;
        while (*p != '\0' && *p != ' ' && *p != '\n') ++p;
    }
    // strtoul stops at the space, newline or end that follows the word.
    unsigned long word = std::strtoul(p, nullptr, 16);
    // With 64-bit long and "1f 0 30000": bit 16 is word index 2, "30000", 0x30000 >> 16 = 3,
    // giving 1; bit 128 is word index 0, "1f", giving 1.
    return static_cast<int32_t>((word >> (bit % word_bits)) & 1ul);
}

int32_t evdev_IsJoystickSysfs(const char* abs, const char* key, const char* ff)
{
    // A null abs makes evdev_SysfsBitSet give 0, so the device is rejected.
    if (!evdev_SysfsBitSet(abs, ABS_X) || !evdev_SysfsBitSet(abs, ABS_Y)) return 0;
    for (int r = 0; r < 2; ++r)
        for (uint32_t code = kButtonRanges[r].first; code <= kButtonRanges[r].last; ++code)
            if (evdev_SysfsBitSet(key, code)) return 1;
    // Without an ff bitmap, the lack of joystick or gamepad buttons is final.
    if (ff == nullptr) return 0;
    // The ff bitmap holds FF_* codes, so any set code up to FF_MAX stands for force-feedback
    // support.
    for (uint32_t code = 0; code <= FF_MAX; ++code)
        if (evdev_SysfsBitSet(ff, code)) return 1;
    return 0;
}
