// dinput: GUIDs and the input object over the chosen backends.
#include "platform/dinput/dinput.h"

#include "platform/dinput/dinput_core.h"

#include <cstring>
#include <new>
#include <sys/epoll.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

// This layer's own identities: "STWS" in Data1, a running number in Data2.
#define STICKWISE_GUID(n)                                                                                              \
    {                                                                                                                  \
        0x53545753u, (n), 0x4449u, { 's', 't', 'i', 'c', 'k', 'w', 'i', 's' }                                          \
    }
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

    HRESULT EnumDevices(uint32_t devType, LPDIENUMDEVICESCALLBACKA callback, void* context, uint32_t flags) override
    {
        if (callback == nullptr || (flags & ~DIEDFL_ATTACHEDONLY) != 0) {
            return DIERR_INVALIDPARAM;
        }
        if (devType != 0 && (devType & 0xFFu) != DIDEVTYPE_JOYSTICK) {
            return DI_OK; // we only have joysticks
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
            return DIENUM_CONTINUE; // a malformed record from a backend is skipped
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
            return DIERR_GENERIC; // a backend that claims success must give a device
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

} // namespace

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
