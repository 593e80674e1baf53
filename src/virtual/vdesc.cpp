#include "virtual/vdesc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const kTypeNames[] = {"rumble", "periodic", "constant", "spring", "friction", "damper", "inertia", "ramp"};
const uint16_t kTypes[] = {FF_RUMBLE, FF_PERIODIC, FF_CONSTANT, FF_SPRING, FF_FRICTION, FF_DAMPER, FF_INERTIA, FF_RAMP};
const char* const kWaveformNames[] = {"square", "triangle", "sine", "saw_up", "saw_down", "custom"};
const uint16_t kWaveforms[] = {FF_SQUARE, FF_TRIANGLE, FF_SINE, FF_SAW_UP, FF_SAW_DOWN, FF_CUSTOM};

// Appends to a text that is always terminated and never overrun.
struct Text {
    char* out;
    int32_t size;
    int32_t length;
};

void Add(Text* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Add(Text* text, const char* format, ...)
{
    if (text->length >= text->size - 1) return;
    va_list args;
    va_start(args, format);
    const int written =
        std::vsnprintf(text->out + text->length, static_cast<size_t>(text->size - text->length), format, args);
    va_end(args);
    if (written < 0) return;
    text->length += written;
    if (text->length > text->size - 1) text->length = text->size - 1;
}

// Whole per cent of value / full, rounded to the nearest.
long Percent(long value, long full)
{
    const long scaled = value * 100;
    return scaled >= 0 ? (scaled + full / 2) / full : -((-scaled + full / 2) / full);
}

// A signed 16-bit level: full strength is 0x7FFF upwards and 0x8000 downwards.
void AddLevel(Text* text, const char* name, int32_t level)
{
    Add(text, "%s %d (%ld %%)", name, level, Percent(level, level < 0 ? 0x8000 : 0x7FFF));
}

void AddShare(Text* text, const char* name, long value, long full)
{
    Add(text, "%s %ld (%ld %%)", name, value, Percent(value, full));
}

// Degrees of a 16-bit turn, without trailing zeros: 0x4000 "90", 0x1000 "22.5".
void AddTurn(Text* text, uint16_t turn)
{
    char degrees[24];
    std::snprintf(degrees, sizeof degrees, "%.2f", turn * 360.0 / 65536.0);
    char* end = degrees + std::strlen(degrees) - 1;
    while (*end == '0') *end-- = '\0';
    if (*end == '.') *end = '\0';
    Add(text, "%s deg", degrees);
}

void AddEnvelope(Text* text, const ff_envelope& envelope)
{
    Add(text, "; envelope: attack %u ms", envelope.attack_length);
    AddShare(text, " from", envelope.attack_level, 0x7FFF);
    Add(text, ", fade %u ms", envelope.fade_length);
    AddShare(text, " to", envelope.fade_level, 0x7FFF);
}

void AddCondition(Text* text, const char* axis, const ff_condition_effect& condition)
{
    Add(text, "%s: ", axis);
    AddShare(text, "right saturation", condition.right_saturation, 0xFFFF);
    AddShare(text, ", left saturation", condition.left_saturation, 0xFFFF);
    AddLevel(text, ", right coefficient", condition.right_coeff);
    AddLevel(text, ", left coefficient", condition.left_coeff);
    AddShare(text, ", dead band", condition.deadband, 0xFFFF);
    AddLevel(text, ", centre", condition.center);
}

} // namespace

const char* vdesc_TypeName(uint16_t type)
{
    for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; i++)
        if (kTypes[i] == type) return kTypeNames[i];
    return nullptr;
}

int32_t vdesc_TypeFromName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; i++)
        if (std::strcmp(kTypeNames[i], name) == 0) return kTypes[i];
    return -1;
}

const char* vdesc_WaveformName(uint16_t waveform)
{
    for (size_t i = 0; i < sizeof kWaveforms / sizeof kWaveforms[0]; i++)
        if (kWaveforms[i] == waveform) return kWaveformNames[i];
    return nullptr;
}

int32_t vdesc_WaveformFromName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < sizeof kWaveforms / sizeof kWaveforms[0]; i++)
        if (std::strcmp(kWaveformNames[i], name) == 0) return kWaveforms[i];
    return -1;
}

int32_t vdesc_Effect(const ff_effect* effect, char* out, int32_t size)
{
    if (effect == nullptr || out == nullptr || size < 1) return -1;
    Text text{out, size, 0};
    out[0] = '\0';
    const char* type = vdesc_TypeName(effect->type);
    if (type != nullptr)
        Add(&text, "%s", type);
    else
        Add(&text, "type 0x%02x (unknown)", effect->type);

    switch (effect->type) {
    case FF_CONSTANT:
        AddLevel(&text, ":", effect->u.constant.level);
        AddEnvelope(&text, effect->u.constant.envelope);
        break;
    case FF_RAMP:
        AddLevel(&text, ": start", effect->u.ramp.start_level);
        AddLevel(&text, ", end", effect->u.ramp.end_level);
        AddEnvelope(&text, effect->u.ramp.envelope);
        break;
    case FF_PERIODIC: {
        const ff_periodic_effect& periodic = effect->u.periodic;
        const char* waveform = vdesc_WaveformName(periodic.waveform);
        if (waveform != nullptr)
            Add(&text, " %s", waveform);
        else
            Add(&text, " waveform 0x%02x (unknown)", periodic.waveform);
        Add(&text, ": period %u ms", periodic.period);
        if (periodic.period == 0) Add(&text, " (none)");
        AddLevel(&text, ", magnitude", periodic.magnitude);
        AddLevel(&text, ", offset", periodic.offset);
        Add(&text, ", phase %u (", periodic.phase);
        AddTurn(&text, periodic.phase);
        Add(&text, ")");
        if (periodic.waveform == FF_CUSTOM)
            Add(&text, ", %u custom values (held by the program, not passed on by uinput)", periodic.custom_len);
        AddEnvelope(&text, periodic.envelope);
        break;
    }
    case FF_SPRING:
    case FF_FRICTION:
    case FF_DAMPER:
    case FF_INERTIA:
        AddCondition(&text, ": x", effect->u.condition[0]);
        AddCondition(&text, "; y", effect->u.condition[1]);
        break;
    case FF_RUMBLE:
        AddShare(&text, ": strong", effect->u.rumble.strong_magnitude, 0xFFFF);
        AddShare(&text, ", weak", effect->u.rumble.weak_magnitude, 0xFFFF);
        break;
    default:
        break;
    }

    Add(&text, "; direction 0x%04x (", effect->direction);
    AddTurn(&text, effect->direction);
    switch (effect->direction) {
    case 0x0000:
        Add(&text, ", down");
        break;
    case 0x4000:
        Add(&text, ", left");
        break;
    case 0x8000:
        Add(&text, ", up");
        break;
    case 0xC000:
        Add(&text, ", right");
        break;
    default:
        break;
    }
    Add(&text, "); length %u ms", effect->replay.length);
    if (effect->replay.length == 0) Add(&text, " (no end)");
    Add(&text, ", delay %u ms; trigger button %u, interval %u ms", effect->replay.delay, effect->trigger.button,
        effect->trigger.interval);
    return text.length;
}
