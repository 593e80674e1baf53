// sim: the simulated force-feedback stick (see sim_stick.h).
#include "platform/dinput/sim_stick.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "force/force_stick.h"
#include "platform/dinput/dinput_core.h"
#include "platform/dinput/ffmath.h"

namespace {

// The stick's handle follows force/force_stick.h: its centring spring and
// damping let a full Twitch (500 ms) swing the stick to its stops and back for
// about a second and a half -- long enough to be watched on the Info page,
// which samples ten times a second -- and it settles within four seconds.

const char kInstanceName[] = "Simulated Stick";
const char kProductName[] = "Stickwise Simulated Force-Feedback Stick";

struct SimSlot {
    const void* owner; // the effect object holding the slot, null when free
    int32_t playing;
    uint32_t iterations;
    int64_t startUs;
    DINPUT_EFFECT_PARAMS params;
};

struct SimState {
    int32_t attached;
    uint32_t generation; // changes on unplug and reset: holds and downloads from before are void
    const void* exclusiveOwner;
    int32_t autoCenter;
    int32_t actuators;
    int32_t manualClock;
    int64_t manualUs;
    FORCE_STICK_BODY body;
    int32_t z, rz;
    int32_t slider[2];
    uint32_t pov[4];
    uint32_t buttons;
    SimSlot slots[SIM_EFFECT_SLOTS];
};

SimState g_sim;
int32_t g_simReady = 0;

int64_t realClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t NowUs() { return g_sim.manualClock != 0 ? g_sim.manualUs : realClockUs(); }

void ClearSlots()
{
    for (SimSlot& slot : g_sim.slots) {
        slot.owner = nullptr;
        slot.playing = 0;
    }
}

void PowerOn()
{
    const uint32_t generation = g_sim.generation;
    std::memset(&g_sim, 0, sizeof(g_sim));
    g_sim.generation = generation + 1;
    g_sim.attached = 1;
    g_sim.actuators = 1;
    g_sim.rz = DIJOYSTATE_AXIS_CENTER;
    g_sim.slider[0] = DIJOYSTATE_AXIS_CENTER;
    g_sim.slider[1] = DIJOYSTATE_AXIS_CENTER;
    for (uint32_t& pov : g_sim.pov) {
        pov = DIJOYSTATE_POV_CENTERED;
    }
    force_StickReset(&g_sim.body, NowUs());
    g_simReady = 1;
}

void EnsureReady()
{
    if (g_simReady == 0) {
        PowerOn();
    }
}

// Moves every stored time by delta, so a clock switch shows no jump.
void ShiftTimes(int64_t delta)
{
    g_sim.body.timeUs += delta;
    for (SimSlot& slot : g_sim.slots) {
        slot.startUs += delta;
    }
}

float LimitUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// Adds the force of one slot at time t (microseconds) and stick position (px, py).
void AddSlotForce(const SimSlot& slot, int64_t t, float px, float py, float* fx, float* fy)
{
    if (slot.owner == nullptr || slot.playing == 0) {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (ffmath_Force(&slot.params, slot.iterations, t - slot.startUs, px, py, &x, &y, nullptr) == FFMATH_PLAYING) {
        *fx += x;
        *fy += y;
    }
}

void TotalForce(int64_t t, float px, float py, float* fx, float* fy)
{
    float x = 0.0f;
    float y = 0.0f;
    if (g_sim.attached != 0 && g_sim.actuators != 0) {
        for (const SimSlot& slot : g_sim.slots) {
            AddSlotForce(slot, t, px, py, &x, &y);
        }
        if (g_sim.autoCenter != 0) {
            x -= px;
            y -= py;
        }
    }
    *fx = LimitUnit(x);
    *fy = LimitUnit(y);
}

void BodyForce(void*, int64_t us, const FORCE_STICK_BODY* body, float* fx, float* fy)
{
    TotalForce(us, body->position[0], body->position[1], fx, fy);
}

void StepPhysics() { force_StickAdvance(&g_sim.body, NowUs(), BodyForce, nullptr); }

int32_t axisValue(float position)
{
    const long value = DIJOYSTATE_AXIS_CENTER + std::lround(position * 32767.0f);
    return static_cast<int32_t>(value < 0 ? 0 : (value > DIJOYSTATE_AXIS_MAX ? DIJOYSTATE_AXIS_MAX : value));
}

GUID InstanceGuid()
{
    GUID guid;
    dinput_GuidFromText(&guid, "stickwise-sim:instance:1");
    return guid;
}

GUID ProductGuid()
{
    GUID guid;
    dinput_GuidFromText(&guid, "stickwise-sim:product");
    return guid;
}

class SimDevice;

class SimEffect final : public DinputEffectBase {
public:
    SimEffect(SimDevice* device, int32_t type);

protected:
    HRESULT OnDownload() override;
    HRESULT OnStart(uint32_t iterations) override;
    HRESULT OnStop() override;
    void OnUnload() override;

private:
    SimSlot* Slot();
    int32_t DeviceLost() const;

    int32_t slot_ = -1;
    uint32_t generation_ = 0;
};

class SimDevice final : public DinputDeviceBase {
public:
    int32_t Lost() const { return g_sim.attached == 0 || generation_ != g_sim.generation ? 1 : 0; }

protected:
    ~SimDevice() override { LetGo(); }

    void FillCapabilities(DIDEVCAPS* caps) override
    {
        EnsureReady();
        caps->dwFlags = (g_sim.attached != 0 ? DIDC_ATTACHED : 0) | DIDC_FORCEFEEDBACK;
        caps->dwDevType = DIDEVTYPE_JOYSTICK;
        caps->dwAxes = 6;
        caps->dwButtons = 16;
        caps->dwPOVs = 4;
        caps->dwFFSamplePeriod = 1000;
        caps->dwFFMinTimeResolution = 1000;
        caps->dwFFDriverVersion = 1;
    }

    int32_t FindObject(uint32_t offset, DIDEVICEOBJECTINSTANCEA* info) override
    {
        const char* name = nullptr;
        switch (offset) {
        case DIJOFS_X:
            name = "X Axis";
            break;
        case DIJOFS_Y:
            name = "Y Axis";
            break;
        case DIJOFS_Z:
            name = "Z Axis";
            break;
        case DIJOFS_RZ:
            name = "Z Rotation";
            break;
        case DIJOFS_SLIDER(0):
            name = "Slider 1";
            break;
        case DIJOFS_SLIDER(1):
            name = "Slider 2";
            break;
        case DIJOFS_POV(0):
            name = "Hat 1";
            break;
        case DIJOFS_POV(1):
            name = "Hat 2";
            break;
        case DIJOFS_POV(2):
            name = "Hat 3";
            break;
        case DIJOFS_POV(3):
            name = "Hat 4";
            break;
        default:
            if (offset >= DIJOFS_BUTTON(0) && offset < DIJOFS_BUTTON(16)) {
                name = "Button";
            }
            break;
        }
        if (name == nullptr) {
            return 0;
        }
        std::strncpy(info->tszName, name, DINPUT_NAME_CHARS - 1);
        if (offset <= DIJOFS_Y) {
            info->dwFFMaxForce = DI_FFNOMINALMAX;
            info->dwFFForceResolution = 1;
        }
        return 1;
    }

    int32_t HasForceFeedback() override { return 1; }

    int32_t IsLost() override
    {
        if (Lost() == 0) {
            return 0;
        }
        LetGo();
        return 1;
    }

    HRESULT OnAcquire() override
    {
        EnsureReady();
        if (g_sim.attached == 0) {
            return DIERR_INPUTLOST;
        }
        const int32_t exclusive = (CooperativeFlags() & DISCL_EXCLUSIVE) != 0 ? 1 : 0;
        if (exclusive != 0 && g_sim.exclusiveOwner != nullptr && g_sim.exclusiveOwner != this) {
            return DIERR_OTHERAPPHASPRIO;
        }
        if (exclusive != 0) {
            g_sim.exclusiveOwner = this;
        }
        generation_ = g_sim.generation;
        return DI_OK;
    }

    void OnUnacquire() override { LetGo(); }

    HRESULT OnPoll() override
    {
        if (Lost() != 0) {
            LetGo();
            return DIERR_INPUTLOST;
        }
        StepPhysics();
        return DI_OK;
    }

    HRESULT ReadState(DIJOYSTATE2* state) override
    {
        if (Lost() != 0) {
            LetGo();
            return DIERR_INPUTLOST;
        }
        StepPhysics();
        state->lX = axisValue(g_sim.body.position[0]);
        state->lY = axisValue(g_sim.body.position[1]);
        state->lZ = g_sim.z;
        state->lRz = g_sim.rz;
        state->rglSlider[0] = g_sim.slider[0];
        state->rglSlider[1] = g_sim.slider[1];
        for (int i = 0; i < 4; ++i) {
            state->rgdwPOV[i] = g_sim.pov[i];
        }
        for (int i = 0; i < 16; ++i) {
            state->rgbButtons[i] = (g_sim.buttons & (1u << i)) != 0 ? 0x80 : 0x00;
        }
        return DI_OK;
    }

    HRESULT OnAutoCenter(uint32_t on) override
    {
        EnsureReady();
        if (g_sim.attached == 0) {
            return DIERR_INPUTLOST;
        }
        g_sim.autoCenter = on != 0 ? 1 : 0;
        return DI_OK;
    }

    HRESULT OnCreateEffect(int32_t type, DinputEffectBase** out) override
    {
        auto* effect = new (std::nothrow) SimEffect(this, type);
        if (effect == nullptr) {
            return DIERR_OUTOFMEMORY;
        }
        *out = effect;
        return DI_OK;
    }

    // The actuators switch act as a full-or-none gain.
    int32_t HasGain() override { return 1; }
    int32_t HasAutoCenter() override { return 1; }
    uint32_t EffectSlots() override { return SIM_EFFECT_SLOTS; }

    HRESULT OnCommand(uint32_t command) override
    {
        if (Lost() != 0) {
            return DIERR_INPUTLOST;
        }
        if (command == DISFFC_SETACTUATORSON || command == DISFFC_RESET) {
            g_sim.actuators = 1;
        } else if (command == DISFFC_SETACTUATORSOFF) {
            g_sim.actuators = 0;
        }
        return DI_OK; // pause and continue are accepted and not modelled
    }

private:
    void LetGo()
    {
        if (g_sim.exclusiveOwner == this) {
            g_sim.exclusiveOwner = nullptr;
        }
    }

    uint32_t generation_ = 0;
};

SimEffect::SimEffect(SimDevice* device, int32_t type) : DinputEffectBase(device, type) {}

int32_t SimEffect::DeviceLost() const { return static_cast<const SimDevice*>(device_)->Lost(); }

SimSlot* SimEffect::Slot()
{
    if (slot_ < 0 || generation_ != g_sim.generation || g_sim.slots[slot_].owner != this) {
        return nullptr;
    }
    return &g_sim.slots[slot_];
}

HRESULT SimEffect::OnDownload()
{
    if (DeviceLost() != 0) {
        return DIERR_INPUTLOST;
    }
    SimSlot* slot = Slot();
    if (slot == nullptr) {
        for (int32_t i = 0; i < SIM_EFFECT_SLOTS && slot == nullptr; ++i) {
            if (g_sim.slots[i].owner == nullptr) {
                slot = &g_sim.slots[i];
                slot_ = i;
                generation_ = g_sim.generation;
                slot->owner = this;
                slot->playing = 0;
            }
        }
        if (slot == nullptr) {
            return DIERR_DEVICEFULL;
        }
    }
    // A playing effect takes the new parameters at once, without restarting.
    StepPhysics();
    slot->params = *Params();
    return DI_OK;
}

HRESULT SimEffect::OnStart(uint32_t iterations)
{
    if (DeviceLost() != 0) {
        return DIERR_INPUTLOST;
    }
    SimSlot* slot = Slot();
    if (slot == nullptr) {
        return DIERR_NOTDOWNLOADED;
    }
    StepPhysics();
    slot->playing = 1;
    slot->iterations = iterations;
    slot->startUs = NowUs();
    return DI_OK;
}

HRESULT SimEffect::OnStop()
{
    SimSlot* slot = Slot();
    if (slot != nullptr) {
        StepPhysics();
        slot->playing = 0;
    }
    return DI_OK;
}

void SimEffect::OnUnload()
{
    SimSlot* slot = Slot();
    if (slot != nullptr) {
        slot->owner = nullptr;
        slot->playing = 0;
    }
    slot_ = -1;
}

int32_t simEnumDevices(LPDIENUMDEVICESCALLBACKA found, void* context)
{
    if (found == nullptr) {
        return -1;
    }
    DIDEVICEINSTANCEA instance;
    std::memset(&instance, 0, sizeof(instance));
    instance.dwSize = DIDEVICEINSTANCEA_SIZE;
    instance.guidInstance = InstanceGuid();
    instance.guidProduct = ProductGuid();
    instance.dwDevType = DIDEVTYPE_JOYSTICK;
    std::strncpy(instance.tszInstanceName, kInstanceName, DINPUT_NAME_CHARS - 1);
    std::strncpy(instance.tszProductName, kProductName, DINPUT_NAME_CHARS - 1);
    found(&instance, context);
    return 1;
}

HRESULT SimCreateDevice(const GUID* instance, IDirectInputDevice2** out)
{
    if (instance == nullptr || out == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    *out = nullptr;
    const GUID own = InstanceGuid();
    if (dinput_GuidEqual(instance, &own) == 0) {
        return DIERR_DEVICENOTREG;
    }
    EnsureReady();
    auto* device = new (std::nothrow) SimDevice();
    if (device == nullptr) {
        return DIERR_OUTOFMEMORY;
    }
    *out = device;
    return DI_OK;
}

const DINPUT_BACKEND kSimBackend = {"sim", simEnumDevices, SimCreateDevice, nullptr};

} // namespace

const DINPUT_BACKEND* sim_Backend(void) { return &kSimBackend; }

int32_t sim_Wanted(void)
{
    const char* value = std::getenv("STICKWISE_SIMULATED_STICK");
    return value != nullptr && std::strcmp(value, "1") == 0 ? 1 : 0;
}

int32_t sim_UseManualClock(int64_t startMs)
{
    EnsureReady();
    StepPhysics();
    const int64_t before = NowUs();
    g_sim.manualClock = 1;
    g_sim.manualUs = startMs * 1000;
    ShiftTimes(g_sim.manualUs - before);
    return 0;
}

int32_t sim_UseRealClock(void)
{
    EnsureReady();
    StepPhysics();
    const int64_t before = NowUs();
    g_sim.manualClock = 0;
    ShiftTimes(NowUs() - before);
    return 0;
}

int32_t sim_AdvanceTime(int64_t ms)
{
    EnsureReady();
    if (g_sim.manualClock == 0 || ms < 0) {
        return -1;
    }
    g_sim.manualUs += ms * 1000;
    StepPhysics();
    return 0;
}

int64_t sim_NowMs(void)
{
    EnsureReady();
    return NowUs() / 1000;
}

int32_t sim_ForceAt(int64_t timeMs, float* x, float* y)
{
    if (x == nullptr || y == nullptr) {
        return -1;
    }
    EnsureReady();
    TotalForce(timeMs * 1000, g_sim.body.position[0], g_sim.body.position[1], x, y);
    return 0;
}

int32_t sim_GetStick(float* x, float* y)
{
    if (x == nullptr || y == nullptr) {
        return -1;
    }
    EnsureReady();
    StepPhysics();
    *x = g_sim.body.position[0];
    *y = g_sim.body.position[1];
    return 0;
}

int32_t sim_SetStick(float x, float y)
{
    EnsureReady();
    StepPhysics();
    force_StickPlace(&g_sim.body, x, y);
    return 0;
}

int32_t sim_PlayingCount(void)
{
    EnsureReady();
    const int64_t now = NowUs();
    int32_t count = 0;
    for (const SimSlot& slot : g_sim.slots) {
        if (slot.owner == nullptr || slot.playing == 0) {
            continue;
        }
        const int32_t phase = ffmath_Phase(&slot.params, slot.iterations, now - slot.startUs, nullptr);
        if (phase == FFMATH_PLAYING) {
            ++count;
        }
    }
    return count;
}

int32_t sim_AutoCenter(void)
{
    EnsureReady();
    return g_sim.autoCenter;
}

int32_t sim_SetButton(int32_t index, int32_t down)
{
    if (index < 0 || index >= 16) {
        return -1;
    }
    EnsureReady();
    if (down != 0) {
        g_sim.buttons |= 1u << index;
    } else {
        g_sim.buttons &= ~(1u << index);
    }
    return 0;
}

int32_t sim_SetHat(int32_t index, uint32_t value)
{
    if (index < 0 || index >= 4 || (value >= 36000 && value != DIJOYSTATE_POV_CENTERED)) {
        return -1;
    }
    EnsureReady();
    g_sim.pov[index] = value;
    return 0;
}

int32_t sim_SetAxis(uint32_t offset, int32_t value)
{
    if (value < 0 || value > DIJOYSTATE_AXIS_MAX) {
        return -1;
    }
    EnsureReady();
    switch (offset) {
    case DIJOFS_Z:
        g_sim.z = value;
        return 0;
    case DIJOFS_RZ:
        g_sim.rz = value;
        return 0;
    case DIJOFS_SLIDER(0):
        g_sim.slider[0] = value;
        return 0;
    case DIJOFS_SLIDER(1):
        g_sim.slider[1] = value;
        return 0;
    default:
        return -1;
    }
}

int32_t sim_SetAttached(int32_t attached)
{
    EnsureReady();
    StepPhysics();
    if (attached == 0 && g_sim.attached != 0) {
        g_sim.attached = 0;
        ++g_sim.generation;
        g_sim.exclusiveOwner = nullptr;
        ClearSlots();
    } else if (attached != 0) {
        g_sim.attached = 1;
    }
    return 0;
}

int32_t sim_Reset(void)
{
    g_sim.manualClock = 0;
    PowerOn();
    return 0;
}
