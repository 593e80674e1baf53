// dinput: GUIDs, the input object over the chosen backends, effect parameter
// checks and the helper base classes for devices and effects.
#include "platform/dinput/dinput.h"

#include <cstring>
#include <new>
#include <sys/epoll.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

// This layer's own identities: "STWS" in Data1, a running number in Data2.
#define STICKWISE_GUID(n) {0x53545753u, (n), 0x4449u, {'s', 't', 'i', 'c', 'k', 'w', 'i', 's'}}
const GUID GUID_ConstantForce = STICKWISE_GUID(0x0101);
const GUID GUID_RampForce = STICKWISE_GUID(0x0102);
const GUID GUID_Sine = STICKWISE_GUID(0x0103);
const GUID GUID_Square = STICKWISE_GUID(0x0104);
const GUID GUID_Spring = STICKWISE_GUID(0x0105);
const GUID IID_IDirectInputDevice = STICKWISE_GUID(0x0201);
const GUID IID_IDirectInputDevice2 = STICKWISE_GUID(0x0202);
#undef STICKWISE_GUID

const DIDATAFORMAT c_dfDIJoystick2 = {DIDATAFORMAT_SIZE, 16, DIDF_ABSAXIS, DIJOYSTATE2_SIZE, 164};

int32_t dinput_GuidEqual(const GUID* a, const GUID* b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return std::memcmp(a, b, sizeof(GUID)) == 0 ? 1 : 0;
}

int32_t dinput_GuidFromText(GUID* out, const char* text)
{
    if (out == nullptr || text == nullptr) {
        return -1;
    }
    // Two FNV-1a passes with different seeds give the 16 bytes.
    uint64_t h1 = 0xcbf29ce484222325ull;
    uint64_t h2 = 0x84222325cbf29ce4ull;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<uint8_t>(*c);
        h1 = (h1 ^ byte) * 0x100000001b3ull;
        h2 = (h2 ^ byte) * 0x100000001b3ull;
        h2 ^= h2 >> 29;
    }
    out->Data1 = static_cast<uint32_t>(h1 >> 32);
    out->Data2 = static_cast<uint16_t>(h1 >> 16);
    out->Data3 = static_cast<uint16_t>(h1);
    for (int i = 0; i < 8; ++i) {
        out->Data4[i] = static_cast<uint8_t>(h2 >> (8 * i));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Backends and the input object
// ---------------------------------------------------------------------------

namespace {

const DINPUT_BACKEND* g_backends[DINPUT_MAX_BACKENDS];
int32_t g_backendCount = 0;
int32_t g_liveInputs = 0;

int32_t backendUsable(const DINPUT_BACKEND* backend)
{
    return backend != nullptr && backend->name != nullptr && backend->EnumDevices != nullptr &&
           backend->CreateDevice != nullptr &&
           (backend->WatchOpen == nullptr || (backend->WatchTake != nullptr && backend->WatchClose != nullptr));
}

// The device watch: one epoll set over the descriptors of the backends that
// can tell when devices come and go.
struct Watch {
    int fd = -1;
    const DINPUT_BACKEND* backends[DINPUT_MAX_BACKENDS] = {};
    int32_t count = 0;
};
Watch g_watch;

// Which backend listed which instance GUID; a full table falls back to asking
// every backend in turn.
constexpr int32_t kRouteCapacity = 64;

struct Route {
    GUID instance;
    int32_t backend;
};

class DinputInput final : public IDirectInput {
public:
    DinputInput()
    {
        backendCount_ = g_backendCount;
        for (int32_t i = 0; i < backendCount_; ++i) {
            backends_[i] = g_backends[i];
        }
        ++g_liveInputs;
    }

    HRESULT EnumDevices(uint32_t devType, LPDIENUMDEVICESCALLBACKA callback, void* context,
                        uint32_t flags) override
    {
        if (callback == nullptr || (flags & ~DIEDFL_ATTACHEDONLY) != 0) {
            return DIERR_INVALIDPARAM;
        }
        if (devType != 0 && (devType & 0xFFu) != DIDEVTYPE_JOYSTICK) {
            return DI_OK;  // we only have joysticks
        }
        Walk walk{this, 0, callback, context, 0};
        HRESULT result = DI_OK;
        for (int32_t i = 0; i < backendCount_ && walk.stopped == 0; ++i) {
            walk.backend = i;
            if (backends_[i]->EnumDevices(&DinputInput::Found, &walk) < 0) {
                result = S_FALSE;
            }
        }
        return result;
    }

    HRESULT CreateDevice(const GUID& instance, IDirectInputDevice2** out, void* outer) override
    {
        if (out == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        *out = nullptr;
        if (outer != nullptr) {
            return DIERR_NOAGGREGATION;
        }
        const int32_t routed = FindRoute(instance);
        if (routed >= 0) {
            const HRESULT hr = Ask(routed, instance, out);
            if (hr != DIERR_DEVICENOTREG) {
                return hr;
            }
        }
        for (int32_t i = 0; i < backendCount_; ++i) {
            if (i == routed) {
                continue;
            }
            const HRESULT hr = Ask(i, instance, out);
            if (hr != DIERR_DEVICENOTREG) {
                return hr;
            }
        }
        return DIERR_DEVICENOTREG;
    }

    uint32_t Release() override
    {
        if (--references_ > 0) {
            return references_;
        }
        if (--g_liveInputs == 0) {
            for (int32_t i = 0; i < backendCount_; ++i) {
                if (backends_[i]->Shutdown != nullptr) {
                    backends_[i]->Shutdown();
                }
            }
        }
        delete this;
        return 0;
    }

private:
    struct Walk {
        DinputInput* input;
        int32_t backend;
        LPDIENUMDEVICESCALLBACKA callback;
        void* context;
        int32_t stopped;
    };

    static int32_t Found(const DIDEVICEINSTANCEA* instance, void* context)
    {
        auto* walk = static_cast<Walk*>(context);
        if (walk == nullptr || walk->stopped != 0) {
            return DIENUM_STOP;
        }
        if (instance == nullptr || instance->dwSize != DIDEVICEINSTANCEA_SIZE) {
            return DIENUM_CONTINUE;  // a malformed record from a backend is skipped
        }
        // The caller gets a copy whose names are surely terminated.
        DIDEVICEINSTANCEA copy = *instance;
        copy.tszInstanceName[DINPUT_NAME_CHARS - 1] = '\0';
        copy.tszProductName[DINPUT_NAME_CHARS - 1] = '\0';
        walk->input->Remember(copy.guidInstance, walk->backend);
        if (walk->callback(&copy, walk->context) == DIENUM_STOP) {
            walk->stopped = 1;
            return DIENUM_STOP;
        }
        return DIENUM_CONTINUE;
    }

    void Remember(const GUID& instance, int32_t backend)
    {
        for (int32_t i = 0; i < routeCount_; ++i) {
            if (dinput_GuidEqual(&routes_[i].instance, &instance) != 0) {
                routes_[i].backend = backend;
                return;
            }
        }
        if (routeCount_ < kRouteCapacity) {
            routes_[routeCount_++] = Route{instance, backend};
        }
    }

    int32_t FindRoute(const GUID& instance) const
    {
        for (int32_t i = 0; i < routeCount_; ++i) {
            if (dinput_GuidEqual(&routes_[i].instance, &instance) != 0) {
                return routes_[i].backend;
            }
        }
        return -1;
    }

    HRESULT Ask(int32_t backend, const GUID& instance, IDirectInputDevice2** out)
    {
        IDirectInputDevice2* device = nullptr;
        const HRESULT hr = backends_[backend]->CreateDevice(&instance, &device);
        if (SUCCEEDED(hr) && device == nullptr) {
            return DIERR_GENERIC;  // a backend that claims success must give a device
        }
        if (FAILED(hr)) {
            if (device != nullptr) {
                device->Release();
            }
            return hr;
        }
        *out = device;
        return DI_OK;
    }

    ~DinputInput() override = default;

    uint32_t references_ = 1;
    const DINPUT_BACKEND* backends_[DINPUT_MAX_BACKENDS] = {};
    int32_t backendCount_ = 0;
    Route routes_[kRouteCapacity] = {};
    int32_t routeCount_ = 0;
};

}  // namespace

int32_t dinput_SetBackends(const DINPUT_BACKEND* const* backends, int32_t count)
{
    if (count < 0 || count > DINPUT_MAX_BACKENDS || (count > 0 && backends == nullptr)) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (backendUsable(backends[i]) == 0) {
            return -1;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        g_backends[i] = backends[i];
    }
    g_backendCount = count;
    return 0;
}

int32_t dinput_WatchDevices(void)
{
    if (g_watch.fd >= 0) {
        return g_watch.fd;
    }
    const int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        return -1;
    }
    g_watch.fd = set;
    g_watch.count = 0;
    for (int32_t i = 0; i < g_backendCount; ++i) {
        const DINPUT_BACKEND* backend = g_backends[i];
        if (backend->WatchOpen == nullptr) {
            continue;
        }
        const int32_t fd = backend->WatchOpen();
        if (fd < 0) {
            continue;
        }
        epoll_event event = {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0) {
            backend->WatchClose();
            continue;
        }
        g_watch.backends[g_watch.count++] = backend;
    }
    if (g_watch.count == 0) {
        dinput_UnwatchDevices();
        return -1;
    }
    return g_watch.fd;
}

int32_t dinput_TakeDeviceChanges(void)
{
    int32_t changed = 0;
    for (int32_t i = 0; i < g_watch.count; ++i) {
        if (g_watch.backends[i]->WatchTake() != 0) {
            changed = 1;
        }
    }
    return changed;
}

void dinput_UnwatchDevices(void)
{
    for (int32_t i = 0; i < g_watch.count; ++i) {
        g_watch.backends[i]->WatchClose();
    }
    if (g_watch.fd >= 0) {
        close(g_watch.fd);
    }
    g_watch = Watch{};
}

HRESULT DirectInputCreateA(void* instance, uint32_t version, IDirectInput** out, void* outer)
{
    (void)instance;
    if (out == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return DIERR_NOAGGREGATION;
    }
    if (version > DINPUT_VERSION) {
        return DIERR_OLDDIRECTINPUTVERSION;
    }
    if (version < 0x0300) {
        return DIERR_BETADIRECTINPUTVERSION;
    }
    auto* input = new (std::nothrow) DinputInput();
    if (input == nullptr) {
        return DIERR_OUTOFMEMORY;
    }
    *out = input;
    return DI_OK;
}

// ---------------------------------------------------------------------------
// Effect parameters
// ---------------------------------------------------------------------------

int32_t dinput_EffectTypeFromGuid(const GUID* type)
{
    if (type == nullptr) {
        return DINPUT_EFFECT_NONE;
    }
    if (dinput_GuidEqual(type, &GUID_ConstantForce) != 0) {
        return DINPUT_EFFECT_CONSTANT;
    }
    if (dinput_GuidEqual(type, &GUID_RampForce) != 0) {
        return DINPUT_EFFECT_RAMP;
    }
    if (dinput_GuidEqual(type, &GUID_Sine) != 0) {
        return DINPUT_EFFECT_SINE;
    }
    if (dinput_GuidEqual(type, &GUID_Square) != 0) {
        return DINPUT_EFFECT_SQUARE;
    }
    if (dinput_GuidEqual(type, &GUID_Spring) != 0) {
        return DINPUT_EFFECT_SPRING;
    }
    return DINPUT_EFFECT_NONE;
}

int32_t dinput_EffectParamsInit(DINPUT_EFFECT_PARAMS* params, int32_t type)
{
    if (params == nullptr || type <= DINPUT_EFFECT_NONE || type > DINPUT_EFFECT_SPRING) {
        return -1;
    }
    std::memset(params, 0, sizeof(*params));
    params->type = type;
    params->duration = INFINITE;
    params->gain = DI_FFNOMINALMAX;
    params->triggerButton = DIEB_NOTRIGGER;
    params->conditionCount = 1;
    return 0;
}

namespace {

// Limits value to lo..hi and notes when it had to.
template <typename T>
T limitTo(T value, T lo, T hi, int32_t* truncated)
{
    if (value < lo) {
        *truncated = 1;
        return lo;
    }
    if (value > hi) {
        *truncated = 1;
        return hi;
    }
    return value;
}

int32_t isAxisOffset(uint32_t offset)
{
    return offset <= DIJOFS_SLIDER(1) && offset % 4 == 0 ? 1 : 0;
}

void limitCondition(DICONDITION* c, int32_t* truncated)
{
    c->lOffset = limitTo(c->lOffset, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->lPositiveCoefficient = limitTo(c->lPositiveCoefficient, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->lNegativeCoefficient = limitTo(c->lNegativeCoefficient, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, truncated);
    c->dwPositiveSaturation = limitTo<uint32_t>(c->dwPositiveSaturation, 0, DI_FFNOMINALMAX, truncated);
    c->dwNegativeSaturation = limitTo<uint32_t>(c->dwNegativeSaturation, 0, DI_FFNOMINALMAX, truncated);
    c->lDeadBand = limitTo(c->lDeadBand, 0, DI_FFNOMINALMAX, truncated);
}

}  // namespace

HRESULT dinput_EffectParamsApply(DINPUT_EFFECT_PARAMS* params, const DIEFFECT* effect, uint32_t flags)
{
    if (params == nullptr || effect == nullptr ||
        (effect->dwSize != DIEFFECT_SIZE && effect->dwSize != DIEFFECT_DX6_SIZE)) {
        return DIERR_INVALIDPARAM;
    }
    if (params->type <= DINPUT_EFFECT_NONE || params->type > DINPUT_EFFECT_SPRING) {
        return DIERR_INVALIDPARAM;
    }
    flags &= DIEP_ALLPARAMS | DIEP_STARTDELAY;
    DINPUT_EFFECT_PARAMS next = *params;
    int32_t truncated = 0;

    if ((flags & DIEP_STARTDELAY) != 0) {
        if (effect->dwSize != DIEFFECT_DX6_SIZE) {
            return DIERR_INVALIDPARAM;  // the short record has no start delay
        }
        next.startDelay = effect->dwStartDelay;
    }
    if ((flags & DIEP_DURATION) != 0) {
        next.duration = effect->dwDuration;
    }
    if ((flags & DIEP_SAMPLEPERIOD) != 0) {
        next.samplePeriod = effect->dwSamplePeriod;
    }
    if ((flags & DIEP_GAIN) != 0) {
        if (effect->dwGain > static_cast<uint32_t>(DI_FFNOMINALMAX)) {
            return DIERR_INVALIDPARAM;
        }
        next.gain = effect->dwGain;
    }
    if ((flags & DIEP_TRIGGERBUTTON) != 0) {
        const uint32_t button = effect->dwTriggerButton;
        if ((effect->dwFlags & DIEFF_OBJECTOFFSETS) != 0 && button != DIEB_NOTRIGGER &&
            (button < DIJOFS_BUTTON(0) || button > DIJOFS_BUTTON(127))) {
            return DIERR_INVALIDPARAM;
        }
        next.triggerButton = button;
    }
    if ((flags & DIEP_TRIGGERREPEATINTERVAL) != 0) {
        next.triggerRepeatInterval = effect->dwTriggerRepeatInterval;
    }
    if ((flags & DIEP_AXES) != 0) {
        if (effect->cAxes == 0 || effect->cAxes > DINPUT_MAX_EFFECT_AXES || effect->rgdwAxes == nullptr ||
            (effect->dwFlags & DIEFF_OBJECTOFFSETS) == 0) {
            return DIERR_INVALIDPARAM;
        }
        for (uint32_t i = 0; i < effect->cAxes; ++i) {
            if (isAxisOffset(effect->rgdwAxes[i]) == 0) {
                return DIERR_INVALIDPARAM;
            }
            for (uint32_t j = 0; j < i; ++j) {
                if (effect->rgdwAxes[j] == effect->rgdwAxes[i]) {
                    return DIERR_INVALIDPARAM;
                }
            }
            next.axes[i] = effect->rgdwAxes[i];
        }
        if (next.axisCount != effect->cAxes) {
            for (int32_t& d : next.direction) {
                d = 0;  // a direction for the old axes means nothing for the new ones
            }
        }
        next.axisCount = effect->cAxes;
    }
    if ((flags & DIEP_DIRECTION) != 0) {
        const uint32_t coordinates = effect->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
        if (coordinates != DIEFF_CARTESIAN && coordinates != DIEFF_POLAR && coordinates != DIEFF_SPHERICAL) {
            return DIERR_INVALIDPARAM;
        }
        if (effect->cAxes == 0 || effect->cAxes != next.axisCount || effect->rglDirection == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        if (coordinates == DIEFF_POLAR && effect->cAxes != 2) {
            return DIERR_INVALIDPARAM;
        }
        next.directionFlags = coordinates;
        for (uint32_t i = 0; i < effect->cAxes; ++i) {
            next.direction[i] = effect->rglDirection[i];
        }
        if (coordinates != DIEFF_CARTESIAN) {
            next.direction[0] %= 36000;
            if (next.direction[0] < 0) {
                next.direction[0] += 36000;
            }
        }
    }
    if ((flags & DIEP_ENVELOPE) != 0) {
        if (effect->lpEnvelope == nullptr) {
            next.hasEnvelope = 0;
        } else {
            if (effect->lpEnvelope->dwSize != DIENVELOPE_SIZE) {
                return DIERR_INVALIDPARAM;
            }
            next.hasEnvelope = 1;
            next.envelope = *effect->lpEnvelope;
            next.envelope.dwAttackLevel = limitTo<uint32_t>(next.envelope.dwAttackLevel, 0, DI_FFNOMINALMAX, &truncated);
            next.envelope.dwFadeLevel = limitTo<uint32_t>(next.envelope.dwFadeLevel, 0, DI_FFNOMINALMAX, &truncated);
        }
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        const uint32_t size = effect->cbTypeSpecificParams;
        const void* data = effect->lpvTypeSpecificParams;
        if (data == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        switch (next.type) {
        case DINPUT_EFFECT_CONSTANT:
            if (size != sizeof(DICONSTANTFORCE)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.constant, data, sizeof(DICONSTANTFORCE));
            next.constant.lMagnitude = limitTo(next.constant.lMagnitude, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            break;
        case DINPUT_EFFECT_RAMP:
            if (size != sizeof(DIRAMPFORCE)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.ramp, data, sizeof(DIRAMPFORCE));
            next.ramp.lStart = limitTo(next.ramp.lStart, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            next.ramp.lEnd = limitTo(next.ramp.lEnd, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            break;
        case DINPUT_EFFECT_SINE:
        case DINPUT_EFFECT_SQUARE:
            if (size != sizeof(DIPERIODIC)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(&next.periodic, data, sizeof(DIPERIODIC));
            next.periodic.dwMagnitude = limitTo<uint32_t>(next.periodic.dwMagnitude, 0, DI_FFNOMINALMAX, &truncated);
            next.periodic.lOffset = limitTo(next.periodic.lOffset, -DI_FFNOMINALMAX, DI_FFNOMINALMAX, &truncated);
            if (next.periodic.dwPhase >= 36000) {
                next.periodic.dwPhase %= 36000;
                truncated = 1;
            }
            break;
        case DINPUT_EFFECT_SPRING: {
            uint32_t count = 0;
            if (size == sizeof(DICONDITION)) {
                count = 1;
            } else if (next.axisCount >= 2 && size == sizeof(DICONDITION) * next.axisCount) {
                count = next.axisCount;
            } else {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(next.condition, data, sizeof(DICONDITION) * count);
            for (uint32_t i = 0; i < count; ++i) {
                limitCondition(&next.condition[i], &truncated);
            }
            next.conditionCount = count;
            break;
        }
        default:
            return DIERR_INVALIDPARAM;
        }
    }
    next.given |= flags;
    *params = next;
    return truncated != 0 ? DI_TRUNCATED : DI_OK;
}

// ---------------------------------------------------------------------------
// Device base
// ---------------------------------------------------------------------------

DinputDeviceBase::DinputDeviceBase()
    : references_(1), formatSet_(0), acquired_(0), cooperation_(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
      autoCenter_(DIPROPAUTOCENTER_ON), gain_(DI_FFNOMINALMAX), effects_(nullptr)
{
}

DinputDeviceBase::~DinputDeviceBase() = default;

uint32_t DinputDeviceBase::AddRef()
{
    return ++references_;
}

uint32_t DinputDeviceBase::Release()
{
    if (--references_ > 0) {
        return references_;
    }
    // Effects hold references, so none is left here.
    if (acquired_ != 0) {
        acquired_ = 0;
        OnUnacquire();
    }
    delete this;
    return 0;
}

int32_t DinputDeviceBase::IsAcquired() const
{
    return acquired_;
}

int32_t DinputDeviceBase::IsExclusive() const
{
    return acquired_ != 0 && (cooperation_ & DISCL_EXCLUSIVE) != 0 ? 1 : 0;
}

uint32_t DinputDeviceBase::CooperativeFlags() const
{
    return cooperation_;
}

HRESULT DinputDeviceBase::QueryInterface(const GUID& iid, IDirectInputDevice2** out)
{
    if (out == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (dinput_GuidEqual(&iid, &IID_IDirectInputDevice2) == 0 &&
        dinput_GuidEqual(&iid, &IID_IDirectInputDevice) == 0) {
        *out = nullptr;
        return DIERR_NOINTERFACE;
    }
    AddRef();
    *out = this;
    return DI_OK;
}

HRESULT DinputDeviceBase::SetDataFormat(const DIDATAFORMAT* format)
{
    if (format == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (acquired_ != 0) {
        return DIERR_ACQUIRED;
    }
    if (format != &c_dfDIJoystick2 && std::memcmp(format, &c_dfDIJoystick2, sizeof(DIDATAFORMAT)) != 0) {
        return DIERR_INVALIDPARAM;
    }
    formatSet_ = 1;
    return DI_OK;
}

HRESULT DinputDeviceBase::SetCooperativeLevel(void* window, uint32_t flags)
{
    (void)window;  // focus is not tracked: every level works in the background
    const uint32_t access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const uint32_t focus = flags & (DISCL_BACKGROUND | DISCL_FOREGROUND);
    if ((flags & ~0x0Fu) != 0 || (access != DISCL_EXCLUSIVE && access != DISCL_NONEXCLUSIVE) ||
        (focus != DISCL_BACKGROUND && focus != DISCL_FOREGROUND)) {
        return DIERR_INVALIDPARAM;
    }
    if (acquired_ != 0) {
        return DIERR_ACQUIRED;
    }
    cooperation_ = flags;
    return DI_OK;
}

HRESULT DinputDeviceBase::GetCapabilities(DIDEVCAPS* caps)
{
    if (caps == nullptr || caps->dwSize != DIDEVCAPS_SIZE) {
        return DIERR_INVALIDPARAM;
    }
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = DIDEVCAPS_SIZE;
    FillCapabilities(caps);
    return DI_OK;
}

HRESULT DinputDeviceBase::GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, uint32_t object, uint32_t how)
{
    if (info == nullptr ||
        (info->dwSize != DIDEVICEOBJECTINSTANCEA_SIZE && info->dwSize != DIDEVICEOBJECTINSTANCEA_DX3_SIZE) ||
        how != DIPH_BYOFFSET) {
        return DIERR_INVALIDPARAM;
    }
    if (object >= DIJOFS_BUTTON(128)) {
        return DIERR_NOTFOUND;
    }
    // The backend fills a full record; the caller gets as much as it asked for.
    DIDEVICEOBJECTINSTANCEA full;
    std::memset(&full, 0, sizeof(full));
    full.dwOfs = object;
    if (FindObject(object, &full) == 0) {
        return DIERR_NOTFOUND;
    }
    full.tszName[DINPUT_NAME_CHARS - 1] = '\0';
    const uint32_t size = info->dwSize;
    full.dwSize = size;
    std::memcpy(info, &full, size);
    return DI_OK;
}

HRESULT DinputDeviceBase::SetProperty(uint32_t property, const DIPROPHEADER* header)
{
    if (header == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (property != DIPROP_AUTOCENTER) {
        return DIERR_UNSUPPORTED;
    }
    if (header->dwSize != DIPROPDWORD_SIZE || header->dwHeaderSize != DIPROPHEADER_SIZE ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
        return DIERR_INVALIDPARAM;
    }
    const auto* value = reinterpret_cast<const DIPROPDWORD*>(header);
    if (value->dwData != DIPROPAUTOCENTER_OFF && value->dwData != DIPROPAUTOCENTER_ON) {
        return DIERR_INVALIDPARAM;
    }
    if (HasForceFeedback() == 0) {
        return DIERR_UNSUPPORTED;
    }
    const HRESULT hr = OnAutoCenter(value->dwData);
    if (SUCCEEDED(hr)) {
        autoCenter_ = value->dwData;
    }
    return hr;
}

HRESULT DinputDeviceBase::GetProperty(uint32_t property, DIPROPHEADER* header)
{
    if (header == nullptr || header->dwHeaderSize != DIPROPHEADER_SIZE || header->dwHow != DIPH_DEVICE ||
        header->dwObj != 0) {
        return DIERR_INVALIDPARAM;
    }
    switch (property) {
    case DIPROP_FFGAIN:
    case DIPROP_AUTOCENTER:
    case DIPROP_FFSLOTS: {
        if (header->dwSize != DIPROPDWORD_SIZE) {
            return DIERR_INVALIDPARAM;
        }
        auto* value = reinterpret_cast<DIPROPDWORD*>(header);
        const int32_t feedback = HasForceFeedback();
        if (property == DIPROP_FFSLOTS) {
            value->dwData = feedback != 0 ? EffectSlots() : 0;
            return DI_OK;
        }
        const int32_t has = property == DIPROP_FFGAIN ? HasGain() : HasAutoCenter();
        if (feedback == 0 || has == 0) {
            return DIERR_UNSUPPORTED;
        }
        value->dwData = property == DIPROP_FFGAIN ? gain_ : autoCenter_;
        return DI_OK;
    }
    case DIPROP_NODEPATH:
    case DIPROP_PHYSICALPATH:
    case DIPROP_UNIQUEID: {
        if (header->dwSize != DIPROPSTRING_SIZE) {
            return DIERR_INVALIDPARAM;
        }
        auto* value = reinterpret_cast<DIPROPSTRING*>(header);
        std::memset(value->sz, 0, sizeof value->sz);
        DescribeText(property, value->sz);
        value->sz[DINPUT_NAME_CHARS - 1] = '\0';
        return DI_OK;
    }
    default:
        return DIERR_UNSUPPORTED;
    }
}

HRESULT DinputDeviceBase::Acquire()
{
    if (formatSet_ == 0) {
        return DIERR_INVALIDPARAM;
    }
    if (acquired_ != 0 && IsLost() != 0) {
        MarkLost();
    }
    if (acquired_ != 0) {
        return S_FALSE;
    }
    const HRESULT hr = OnAcquire();
    if (FAILED(hr)) {
        return hr;
    }
    acquired_ = 1;
    return DI_OK;
}

HRESULT DinputDeviceBase::Unacquire()
{
    if (acquired_ == 0) {
        return DI_NOEFFECT;
    }
    UnloadEffects();
    acquired_ = 0;
    OnUnacquire();
    return DI_OK;
}

HRESULT DinputDeviceBase::Poll()
{
    if (acquired_ == 0) {
        return DIERR_NOTACQUIRED;
    }
    const HRESULT hr = OnPoll();
    if (hr == DIERR_INPUTLOST) {
        MarkLost();
    }
    return hr;
}

HRESULT DinputDeviceBase::GetDeviceState(uint32_t size, void* data)
{
    if (data == nullptr || size != DIJOYSTATE2_SIZE || formatSet_ == 0) {
        return DIERR_INVALIDPARAM;
    }
    if (acquired_ == 0) {
        return DIERR_NOTACQUIRED;
    }
    // Read into a copy so that a failure leaves the caller's buffer as it was.
    DIJOYSTATE2 state;
    std::memcpy(&state, data, sizeof(state));
    const HRESULT hr = ReadState(&state);
    if (FAILED(hr)) {
        if (hr == DIERR_INPUTLOST) {
            MarkLost();
        }
        return hr;
    }
    std::memcpy(data, &state, sizeof(state));
    return DI_OK;
}

HRESULT DinputDeviceBase::CreateEffect(const GUID& type, const DIEFFECT* params, IDirectInputEffect** out,
                                       void* outer)
{
    if (out == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return DIERR_NOAGGREGATION;
    }
    const int32_t kind = dinput_EffectTypeFromGuid(&type);
    if (kind == DINPUT_EFFECT_NONE || HasForceFeedback() == 0) {
        return DIERR_UNSUPPORTED;
    }
    DINPUT_EFFECT_PARAMS initial;
    dinput_EffectParamsInit(&initial, kind);
    if (params != nullptr) {
        const uint32_t all = DIEP_ALLPARAMS | (params->dwSize == DIEFFECT_DX6_SIZE ? DIEP_STARTDELAY : 0);
        const HRESULT hr = dinput_EffectParamsApply(&initial, params, all);
        if (FAILED(hr)) {
            return hr;
        }
    }
    DinputEffectBase* effect = nullptr;
    const HRESULT hr = OnCreateEffect(kind, &effect);
    if (FAILED(hr)) {
        if (effect != nullptr) {
            effect->Release();
        }
        return hr;
    }
    if (effect == nullptr) {
        return DIERR_GENERIC;
    }
    effect->params_ = initial;
    *out = effect;
    return DI_OK;
}

HRESULT DinputDeviceBase::SendForceFeedbackCommand(uint32_t command)
{
    switch (command) {
    case DISFFC_RESET:
    case DISFFC_STOPALL:
    case DISFFC_PAUSE:
    case DISFFC_CONTINUE:
    case DISFFC_SETACTUATORSON:
    case DISFFC_SETACTUATORSOFF:
        break;
    default:
        return DIERR_INVALIDPARAM;
    }
    if (HasForceFeedback() == 0) {
        return DIERR_UNSUPPORTED;
    }
    if (IsExclusive() == 0) {
        return DIERR_NOTEXCLUSIVEACQUIRED;
    }
    if (command == DISFFC_RESET) {
        UnloadEffects();
    } else if (command == DISFFC_STOPALL) {
        for (DinputEffectBase* e = effects_; e != nullptr; e = e->nextOfDevice_) {
            if (e->started_ != 0) {
                e->OnStop();
                e->started_ = 0;
            }
        }
    }
    const HRESULT hr = OnCommand(command);
    if (SUCCEEDED(hr) && (command == DISFFC_SETACTUATORSON || command == DISFFC_SETACTUATORSOFF)) {
        gain_ = command == DISFFC_SETACTUATORSON ? DI_FFNOMINALMAX : 0;
    }
    return hr;
}

HRESULT DinputDeviceBase::OnAutoCenter(uint32_t on)
{
    (void)on;
    return DIERR_UNSUPPORTED;
}

HRESULT DinputDeviceBase::OnCreateEffect(int32_t type, DinputEffectBase** out)
{
    (void)type;
    (void)out;
    return DIERR_UNSUPPORTED;
}

HRESULT DinputDeviceBase::OnCommand(uint32_t command)
{
    (void)command;
    return DI_OK;
}

void DinputDeviceBase::MarkLost()
{
    if (acquired_ == 0) {
        return;
    }
    UnloadEffects();
    acquired_ = 0;
}

void DinputDeviceBase::UnloadEffects()
{
    for (DinputEffectBase* e = effects_; e != nullptr; e = e->nextOfDevice_) {
        e->Unload();
    }
}

// ---------------------------------------------------------------------------
// Effect base
// ---------------------------------------------------------------------------

DinputEffectBase::DinputEffectBase(DinputDeviceBase* device, int32_t type)
    : device_(device), references_(1), downloaded_(0), stale_(0), started_(0), nextOfDevice_(nullptr)
{
    if (dinput_EffectParamsInit(&params_, type) != 0) {
        dinput_EffectParamsInit(&params_, DINPUT_EFFECT_CONSTANT);
    }
    if (device_ != nullptr) {
        device_->AddRef();
        nextOfDevice_ = device_->effects_;
        device_->effects_ = this;
    }
}

DinputEffectBase::~DinputEffectBase()
{
    if (device_ != nullptr) {
        device_->Release();
    }
}

uint32_t DinputEffectBase::AddRef()
{
    return ++references_;
}

uint32_t DinputEffectBase::Release()
{
    if (--references_ > 0) {
        return references_;
    }
    Unload();
    if (device_ != nullptr) {
        DinputEffectBase** link = &device_->effects_;
        while (*link != nullptr && *link != this) {
            link = &(*link)->nextOfDevice_;
        }
        if (*link == this) {
            *link = nextOfDevice_;
        }
    }
    delete this;
    return 0;
}

const DINPUT_EFFECT_PARAMS* DinputEffectBase::Params() const
{
    return &params_;
}

int32_t DinputEffectBase::IsDownloaded() const
{
    return downloaded_;
}

int32_t DinputEffectBase::IsStarted() const
{
    return started_;
}

void DinputEffectBase::Unload()
{
    if (started_ != 0) {
        OnStop();
        started_ = 0;
    }
    if (downloaded_ != 0) {
        OnUnload();
        downloaded_ = 0;
    }
}

HRESULT DinputEffectBase::Download()
{
    if (device_ == nullptr || device_->IsExclusive() == 0) {
        return DIERR_NOTEXCLUSIVEACQUIRED;
    }
    if ((params_.given & DIEP_TYPESPECIFICPARAMS) == 0) {
        return DIERR_INCOMPLETEEFFECT;
    }
    if (downloaded_ != 0 && stale_ == 0) {
        return S_FALSE;
    }
    const HRESULT hr = OnDownload();
    if (FAILED(hr)) {
        if (hr == DIERR_INPUTLOST) {
            device_->MarkLost();
        }
        return hr;
    }
    downloaded_ = 1;
    stale_ = 0;
    return DI_OK;
}

HRESULT DinputEffectBase::SetParameters(const DIEFFECT* params, uint32_t flags)
{
    constexpr uint32_t known = DIEP_ALLPARAMS | DIEP_STARTDELAY | DIEP_START | DIEP_NORESTART | DIEP_NODOWNLOAD;
    if (params == nullptr || (flags & ~known) != 0) {
        return DIERR_INVALIDPARAM;
    }
    DINPUT_EFFECT_PARAMS next = params_;
    const HRESULT checked = dinput_EffectParamsApply(&next, params, flags);
    if (FAILED(checked)) {
        return checked;
    }
    const int32_t held = device_ != nullptr && device_->IsExclusive() != 0 ? 1 : 0;
    if ((flags & DIEP_NODOWNLOAD) == 0 && held == 0) {
        if ((flags & DIEP_START) != 0) {
            return DIERR_NOTEXCLUSIVEACQUIRED;
        }
        params_ = next;
        stale_ = 1;
        return DI_DOWNLOADSKIPPED;
    }
    if ((flags & DIEP_NODOWNLOAD) == 0 && (next.given & DIEP_TYPESPECIFICPARAMS) == 0) {
        return DIERR_INCOMPLETEEFFECT;
    }
    params_ = next;
    stale_ = 1;
    if ((flags & DIEP_NODOWNLOAD) != 0) {
        return checked;
    }
    const HRESULT downloaded = Download();
    if (FAILED(downloaded)) {
        return downloaded;
    }
    if ((flags & DIEP_START) != 0) {
        const HRESULT started = Start(1, 0);
        if (FAILED(started)) {
            return started;
        }
    }
    return checked;
}

HRESULT DinputEffectBase::Start(uint32_t iterations, uint32_t flags)
{
    if (iterations == 0 || (flags & ~(DIES_SOLO | DIES_NODOWNLOAD)) != 0) {
        return DIERR_INVALIDPARAM;
    }
    if (device_ == nullptr || device_->IsExclusive() == 0) {
        return DIERR_NOTEXCLUSIVEACQUIRED;
    }
    if (downloaded_ == 0 || stale_ != 0) {
        if ((flags & DIES_NODOWNLOAD) != 0) {
            return DIERR_NOTDOWNLOADED;
        }
        const HRESULT hr = Download();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if ((flags & DIES_SOLO) != 0) {
        for (DinputEffectBase* e = device_->effects_; e != nullptr; e = e->nextOfDevice_) {
            if (e != this && e->started_ != 0) {
                e->OnStop();
                e->started_ = 0;
            }
        }
    }
    const HRESULT hr = OnStart(iterations);
    if (FAILED(hr)) {
        if (hr == DIERR_INPUTLOST) {
            device_->MarkLost();
        }
        return hr;
    }
    started_ = 1;
    return DI_OK;
}

HRESULT DinputEffectBase::Stop()
{
    if (device_ == nullptr || device_->IsExclusive() == 0) {
        return DIERR_NOTEXCLUSIVEACQUIRED;
    }
    if (started_ == 0) {
        return DI_OK;
    }
    const HRESULT hr = OnStop();
    started_ = 0;
    if (hr == DIERR_INPUTLOST) {
        device_->MarkLost();
    }
    return hr;
}
