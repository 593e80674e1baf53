#include "diagnose/motion_input.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <linux/input.h>

namespace {

MOTION_INPUT* Input(void* context) { return static_cast<MOTION_INPUT*>(context); }

uint32_t Offset(int32_t code) { return code == ABS_X ? DIJOFS_X : DIJOFS_Y; }

// Notes a device that went away behind a failed call: its own answer, or,
// when another holder met the loss first (and the device now answers "not
// held"), its capabilities without DIDC_ATTACHED.
void Note(MOTION_INPUT* input, HRESULT hr)
{
    if (SUCCEEDED(hr)) return;
    DIDEVCAPS caps = {};
    caps.dwSize = DIDEVCAPS_SIZE;
    if (hr == DIERR_INPUTLOST || FAILED(input->device->GetCapabilities(&caps)) || (caps.dwFlags & DIDC_ATTACHED) == 0)
        input->lost = 1;
}

// 1 when the device makes an effect of this type (made and let go at once).
int32_t Makes(MOTION_INPUT* input, const GUID& type)
{
    IDirectInputEffect* effect = nullptr;
    if (FAILED(input->device->CreateEffect(type, nullptr, &effect, nullptr)) || effect == nullptr) return 0;
    effect->Release();
    return 1;
}

int32_t Open(void* context, char* reason, int32_t reasonSize)
{
    MOTION_INPUT* input = Input(context);
    const size_t size = static_cast<size_t>(reasonSize);
    IDirectInputDevice2* device = input->device;
    std::memset(input, 0, sizeof *input);
    if (device == nullptr || FAILED(device->QueryInterface(IID_IDirectInputDevice2, &input->device))) {
        input->device = nullptr;
        std::snprintf(reason, size, "cannot be checked: no device");
        return -1;
    }
    input->held = 1;
    DIDEVCAPS caps = {};
    caps.dwSize = DIDEVCAPS_SIZE;
    const HRESULT acquired = input->device->Acquire();
    if (FAILED(input->device->GetCapabilities(&caps)) || (caps.dwFlags & DIDC_ATTACHED) == 0 ||
        acquired == DIERR_INPUTLOST) {
        std::snprintf(reason, size, "cannot be checked: the stick is not plugged in");
    } else if (FAILED(acquired)) {
        std::snprintf(reason, size, "cannot be checked: the stick cannot be held (answer 0x%08X)",
                      static_cast<uint32_t>(acquired));
    } else {
        input->hasForce = (caps.dwFlags & DIDC_FORCEFEEDBACK) != 0 ? Makes(input, GUID_ConstantForce) : 0;
        input->hasSpring = input->hasForce != 0 ? Makes(input, GUID_Spring) : 0;
        DIPROPDWORD gain = {};
        gain.diph.dwSize = DIPROPDWORD_SIZE;
        gain.diph.dwHeaderSize = DIPROPHEADER_SIZE;
        gain.diph.dwHow = DIPH_DEVICE;
        input->hasGain = input->hasForce != 0 && SUCCEEDED(input->device->GetProperty(DIPROP_FFGAIN, &gain.diph));
        // An auto-centre spring would hold back every push and speed up the
        // stick's swing: off for the check, on again after it.
        DIPROPDWORD centre = gain;
        centre.dwData = DIPROPAUTOCENTER_OFF;
        if (input->hasForce != 0 && SUCCEEDED(input->device->GetProperty(DIPROP_AUTOCENTER, &centre.diph)) &&
            centre.dwData == DIPROPAUTOCENTER_ON) {
            centre.dwData = DIPROPAUTOCENTER_OFF;
            input->autoCenterOff = SUCCEEDED(input->device->SetProperty(DIPROP_AUTOCENTER, &centre.diph)) ? 1 : 0;
        }
        return 0;
    }
    input->device->Release();
    input->device = device;
    input->held = 0;
    return -1;
}

void Erase(void* context, int32_t handle)
{
    MOTION_INPUT* input = Input(context);
    if (handle < 0 || handle >= MOTION_INPUT_EFFECTS || input->effects[handle] == nullptr) return;
    input->effects[handle]->Stop();
    input->effects[handle]->Release(); // unloads it from the device
    input->effects[handle] = nullptr;
}

void Close(void* context)
{
    MOTION_INPUT* input = Input(context);
    for (int32_t handle = 0; handle < MOTION_INPUT_EFFECTS; handle++) Erase(context, handle);
    if (input->autoCenterOff != 0 && input->held != 0) {
        DIPROPDWORD centre = {};
        centre.diph.dwSize = DIPROPDWORD_SIZE;
        centre.diph.dwHeaderSize = DIPROPHEADER_SIZE;
        centre.diph.dwHow = DIPH_DEVICE;
        centre.dwData = DIPROPAUTOCENTER_ON;
        input->device->SetProperty(DIPROP_AUTOCENTER, &centre.diph);
    }
    input->autoCenterOff = 0;
    if (input->held != 0) input->device->Release(); // the owner's reference stays
    input->held = 0;
}

int32_t HasPosition(void* context) { return Input(context)->hasForce; }

int32_t Axes(void* context, int32_t codes[2])
{
    MOTION_INPUT* input = Input(context);
    int32_t count = 0;
    for (int32_t code : {ABS_X, ABS_Y}) {
        DIDEVICEOBJECTINSTANCEA info = {};
        info.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
        if (SUCCEEDED(input->device->GetObjectInfo(&info, Offset(code), DIPH_BYOFFSET))) codes[count++] = code;
    }
    return count;
}

int32_t HasGain(void* context) { return Input(context)->hasGain; }

int32_t HasSpring(void* context) { return Input(context)->hasSpring; }

// Makes and downloads an effect of type with params: a handle, or -1.
int32_t Make(MOTION_INPUT* input, const GUID& type, DIEFFECT* params)
{
    int32_t handle = 0;
    while (handle < MOTION_INPUT_EFFECTS && input->effects[handle] != nullptr) handle++;
    if (handle == MOTION_INPUT_EFFECTS) return -1;
    IDirectInputEffect* effect = nullptr;
    HRESULT hr = input->device->CreateEffect(type, params, &effect, nullptr);
    if (FAILED(hr) || effect == nullptr) {
        Note(input, hr);
        return -1;
    }
    hr = effect->Download();
    if (FAILED(hr)) {
        Note(input, hr);
        effect->Release();
        return -1;
    }
    input->effects[handle] = effect;
    return handle;
}

// The record both effects share: both axes, lasting ms, at full effect gain.
void Prepare(DIEFFECT* params, uint32_t axes[2], int32_t direction[2], int32_t ms)
{
    axes[0] = DIJOFS_X;
    axes[1] = DIJOFS_Y;
    params->dwSize = DIEFFECT_SIZE;
    params->dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    params->dwDuration = static_cast<uint32_t>(ms) * 1000;
    params->dwGain = DI_FFNOMINALMAX;
    params->dwTriggerButton = DIEB_NOTRIGGER;
    params->cAxes = 2;
    params->rgdwAxes = axes;
    params->rglDirection = direction;
}

// Levels of 0x7FFF in the input layer's 0..10000.
int32_t Nominal(int32_t level) { return static_cast<int32_t>(static_cast<int64_t>(level) * DI_FFNOMINALMAX / 0x7FFF); }

int32_t UploadConstant(void* context, int32_t code, int32_t plus, int32_t level, int32_t ms)
{
    // A direction names where the force comes from: from the minimum side
    // it pushes towards the maximum.
    uint32_t axes[2];
    int32_t direction[2] = {0, 0};
    direction[code == ABS_X ? 0 : 1] = plus != 0 ? -1 : 1;
    DICONSTANTFORCE force = {Nominal(level)};
    DIEFFECT params = {};
    Prepare(&params, axes, direction, ms);
    params.cbTypeSpecificParams = sizeof force;
    params.lpvTypeSpecificParams = &force;
    return Make(Input(context), GUID_ConstantForce, &params);
}

int32_t UploadSpring(void* context, int32_t code, int32_t coefficient, int32_t ms)
{
    uint32_t axes[2];
    int32_t direction[2] = {0, 0};
    DICONDITION conditions[2] = {};
    DICONDITION& held = conditions[code == ABS_X ? 0 : 1];
    held.lPositiveCoefficient = Nominal(coefficient);
    held.lNegativeCoefficient = Nominal(coefficient);
    held.dwPositiveSaturation = DI_FFNOMINALMAX;
    held.dwNegativeSaturation = DI_FFNOMINALMAX;
    DIEFFECT params = {};
    Prepare(&params, axes, direction, ms);
    params.cbTypeSpecificParams = sizeof conditions;
    params.lpvTypeSpecificParams = conditions;
    return Make(Input(context), GUID_Spring, &params);
}

IDirectInputEffect* EffectOf(MOTION_INPUT* input, int32_t handle)
{
    return handle >= 0 && handle < MOTION_INPUT_EFFECTS ? input->effects[handle] : nullptr;
}

int32_t Play(void* context, int32_t handle)
{
    IDirectInputEffect* effect = EffectOf(Input(context), handle);
    if (effect == nullptr) return -1;
    const HRESULT hr = effect->Start(1, 0);
    Note(Input(context), hr);
    return SUCCEEDED(hr) ? 0 : -1;
}

int32_t Stop(void* context, int32_t handle)
{
    IDirectInputEffect* effect = EffectOf(Input(context), handle);
    return effect != nullptr && SUCCEEDED(effect->Stop()) ? 0 : -1;
}

int32_t SetGain(void* context, int32_t gain)
{
    DIPROPDWORD value = {};
    value.diph.dwSize = DIPROPDWORD_SIZE;
    value.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    value.diph.dwHow = DIPH_DEVICE;
    value.dwData = static_cast<uint32_t>(static_cast<int64_t>(gain) * DI_FFNOMINALMAX / 0xFFFF);
    const HRESULT hr = Input(context)->device->SetProperty(DIPROP_FFGAIN, &value.diph);
    Note(Input(context), hr);
    return SUCCEEDED(hr) ? 0 : -1;
}

int32_t Position(void* context, int32_t code, int32_t* thousandths)
{
    MOTION_INPUT* input = Input(context);
    DIJOYSTATE2 state = {};
    HRESULT hr = input->device->Poll();
    if (SUCCEEDED(hr)) hr = input->device->GetDeviceState(DIJOYSTATE2_SIZE, &state);
    if (FAILED(hr)) {
        Note(input, hr);
        return -1;
    }
    const int32_t value = code == ABS_X ? state.lX : state.lY;
    constexpr int32_t kHalf = DIJOYSTATE_AXIS_MAX - DIJOYSTATE_AXIS_CENTER;
    *thousandths = static_cast<int32_t>(static_cast<int64_t>(value - DIJOYSTATE_AXIS_CENTER) * 1000 / kHalf);
    return 0;
}

int32_t Lost(void* context) { return Input(context)->lost; }

const MOTION_DEVICE_OPS kInputOps = {Open,         Close, HasPosition, Axes,  HasGain, HasSpring, UploadConstant,
                                     UploadSpring, Play,  Stop,        Erase, SetGain, Position,  Lost};

} // namespace

const MOTION_DEVICE_OPS* motion_InputOps(void) { return &kInputOps; }

int32_t motion_RunInput(IDirectInputDevice2* device, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result)
{
    MOTION_INPUT input = {};
    input.device = device;
    return motion_Run(&kInputOps, &input, wait, nudge, result);
}
