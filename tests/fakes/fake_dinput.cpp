/*
 * Provides an in-memory DirectInput backend for tests. Devices are described with fake_AddDevice,
 * and their state and plug status are set directly. The backend hooks enumerate those devices and
 * create FakeDeviceObject and FakeEffect instances that answer the COM-style calls. Every call is
 * recorded into a chunked log, then answered either by a matching script from fake_Script or by a
 * default drawn from device state such as held, vanished and the effect slot limit. All state
 * lives in one static FakeState; fake_Reset bumps its generation, so objects made earlier report
 * device -1 and touch no device. Plug changes are announced through an eventfd that the watch
 * hooks open, drain and close.
 */
#include "fake_dinput.h"

#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "platform/dinput/dinput_core.h"

namespace {

// One described device plus its live state; its index in FakeState::devices is the device number
// used by every call, script and GUID.
struct FakeDevice {
    std::string instanceName;
    std::string productName;
    int32_t attached;
    int32_t forceFeedback;
    uint32_t objects;
    int32_t buttons;
    int32_t slots;
    int32_t hasGain;
    int32_t hasAutoCenter;
    std::string nodePath;
    std::string physicalPath;
    std::string uniqueId;
    DIJOYSTATE2 state;
    // Set on unplug or by fake_SetVanished; while set, Acquire, Poll and GetDeviceState answer
    // DIERR_INPUTLOST and clear held.
    int32_t vanished;
    // Hides the device from enumeration without freeing its number.
    int32_t unplugged;
    // Set by a successful Acquire; cleared by Unacquire, by the last Release of a device object,
    // or by input loss.
    int32_t held;
    int32_t slotLimit;           // slots downloads may fill; 0: no limit
    std::vector<int32_t> loaded; // numbers of the effects downloaded now
};

// Takes a slot for effect `number` of `device` unless it holds one: DI_OK,
// or DIERR_DEVICEFULL when the device's slots are all taken.
HRESULT fake_Load(FakeDevice* device, int32_t number)
{
    // A stale object's null device, and a device with no slot limit, succeed without tracking, so
    // loaded stays empty for them.
    if (device == nullptr || device->slotLimit == 0) {
        return DI_OK;
    }
    // An effect already holding a slot needs no new one, so repeated Download or Start of one
    // effect counts once.
    for (int32_t loaded : device->loaded) {
        if (loaded == number) {
            return DI_OK;
        }
    }
    if (static_cast<int32_t>(device->loaded.size()) >= device->slotLimit) {
        return DIERR_DEVICEFULL;
    }
    device->loaded.push_back(number);
    return DI_OK;
}

// Frees the effect's slot if it holds one; stopping at the first match is enough because fake_Load
// never stores a number twice.
void fake_Unload(FakeDevice* device, int32_t number)
{
    if (device == nullptr) {
        return;
    }
    for (size_t i = 0; i < device->loaded.size(); i++) {
        if (device->loaded[i] == number) {
            device->loaded.erase(device->loaded.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// A canned answer: the first script in list order whose method matches and whose device and effect
// match or are FAKE_ANY supplies the HRESULT in place of the default behaviour.
struct FakeScript {
    int32_t method;
    int32_t device;
    int32_t effect;
    HRESULT code;
    int32_t remaining; // FAKE_ALWAYS or a positive count
};

// Calls live in fixed chunks that are kept across fake_ClearCalls: records
// never move (their effect pointers point into themselves), and recording
// allocates only when a new chunk is needed, so tests can show that the code
// under test allocates nothing per tick.
constexpr size_t fake_chunk_calls = 8192;

// Append-only log kept in fixed arrays of fake_chunk_calls records; the vector holds only chunk
// pointers, so growing it never moves a record and references from push_back stay valid.
class FakeCalls {
public:
    FakeCalls()
    {
        // Room for 64 chunk pointers keeps the pointer vector from reallocating before 64*8192
        // calls.
        chunks_.reserve(64);
        Grow();
    }
    ~FakeCalls()
    {
        for (FAKE_CALL* chunk : chunks_) {
            delete[] chunk;
        }
    }
    FakeCalls(const FakeCalls&) = delete;
    FakeCalls& operator=(const FakeCalls&) = delete;

    size_t size() const { return count_; }
    // The index splits into chunk and slot, e.g. call 8193 is chunk 1, slot 1.
    FAKE_CALL& operator[](size_t i) { return chunks_[i / fake_chunk_calls][i % fake_chunk_calls]; }
    // Only the count rewinds; chunks stay allocated and later calls overwrite them.
    void clear() { count_ = 0; }
    FAKE_CALL& push_back(const FAKE_CALL& call)
    {
        // A chunk is added only when all are full, e.g. at call number 8192 (zero-based) with one
        // chunk.
        if (count_ == chunks_.size() * fake_chunk_calls) {
            Grow();
        }
        FAKE_CALL& slot = (*this)[count_++];
        slot = call;
        return slot;
    }

private:
    // Value-initialised, so every record in a new chunk starts zeroed.
    void Grow() { chunks_.push_back(new FAKE_CALL[fake_chunk_calls]()); }

    std::vector<FAKE_CALL*> chunks_;
    size_t count_ = 0;
};

// The single shared state; liveDevices and liveEffects count objects not yet released and, like
// watchFd, are kept across fake_Reset.
struct FakeState {
    std::vector<FakeDevice> devices;
    FakeCalls calls;
    std::vector<FakeScript> scripts;
    int32_t nextEffect = 0;
    // Bumped by each fake_Reset; device and effect objects keep the value they were made under and
    // compare against it.
    uint32_t generation = 0;
    int32_t liveDevices = 0;
    int32_t liveEffects = 0;
    int watchFd = -1; // eventfd, readable after a plug change
};

FakeState& fake_State()
{
    // Built on first use and shared by every function here.
    static FakeState state;
    return state;
}

// Indexed by method number through fake_MethodName; device and effect release both read "Release",
// so a trace does not tell them apart.
const char* const fake_method_names[FAKE_METHOD_COUNT] = {
    "DirectInputCreate",
    "EnumDevices",
    "CreateDevice",
    "QueryInterface",
    "SetDataFormat",
    "SetCooperativeLevel",
    "GetCapabilities",
    "GetObjectInfo",
    "SetProperty",
    "Acquire",
    "Unacquire",
    "Poll",
    "GetDeviceState",
    "CreateEffect",
    "SendForceFeedbackCommand",
    "Release",
    "Download",
    "SetParameters",
    "Start",
    "Stop",
    "Release",
    "GetProperty",
};

void fake_SignalChange()
{
    // With no watch open nothing is signalled; otherwise adding 1 to the eventfd counter makes it
    // readable for a watcher, and the write's result is discarded.
    const int fd = fake_State().watchFd;
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
}

std::string fake_Cut(const char* name)
{
    // Null gives an empty string, and longer names are cut to DINPUT_NAME_CHARS - 1 characters,
    // leaving room for the terminator that fake_EnumDevices copies.
    if (name == nullptr) {
        return std::string();
    }
    std::string text(name);
    if (text.size() > DINPUT_NAME_CHARS - 1) {
        text.resize(DINPUT_NAME_CHARS - 1);
    }
    return text;
}

GUID fake_MakeGuid(uint32_t base, int32_t device)
{
    // Only Data1 varies, as base plus device number, so each device number gives a distinct GUID
    // and a device's instance and product GUIDs differ only by base.
    GUID guid = {};
    guid.Data1 = base + static_cast<uint32_t>(device);
    guid.Data2 = 0xFA4E;
    guid.Data3 = 0xD1D1;
    const char tail[8] = {'s', 't', 'i', 'c', 'k', 'w', 'i', 's'};
    std::memcpy(guid.Data4, tail, sizeof tail);
    return guid;
}

constexpr uint32_t fake_instance_base = 0x1A570000u;
constexpr uint32_t fake_product_base = 0x2B680000u;

// Maps a GUID back to its device number by rebuilding each instance GUID; unplugged devices still
// match, so a GUID kept from before an unplug still creates a device.
int32_t fake_DeviceOfGuid(const GUID* instance)
{
    FakeState& state = fake_State();
    for (int32_t n = 0; n < static_cast<int32_t>(state.devices.size()); ++n) {
        const GUID guid = fake_MakeGuid(fake_instance_base, n);
        if (dinput_GuidEqual(&guid, instance) != 0) {
            return n;
        }
    }
    return -1;
}

// Finds and consumes a script for this call. Gives 1 and the code, or 0.
int32_t fake_Scripted(int32_t method, int32_t device, int32_t effect, HRESULT* code)
{
    // Scripts are tried in the order they were added, so an earlier script shadows a later one for
    // the same call.
    for (FakeScript& script : fake_State().scripts) {
        if (script.method != method || script.remaining == 0) {
            continue;
        }
        if (script.device != FAKE_ANY && script.device != device) {
            continue;
        }
        if (script.effect != FAKE_ANY && script.effect != effect) {
            continue;
        }
        // Only positive counts count down; a count that reaches 0 retires the script, which the
        // check above then skips.
        if (script.remaining > 0) {
            --script.remaining;
        }
        *code = script.code;
        return 1;
    }
    return 0;
}

// Appends a zeroed record carrying method, device and effect and returns it for the caller to fill
// in; the reference stays valid because records never move.
FAKE_CALL& fake_Record(int32_t method, int32_t device, int32_t effect)
{
    FAKE_CALL call = {};
    call.method = method;
    call.device = device;
    call.effect = effect;
    return fake_State().calls.push_back(call);
}

// Deep-copies a DIEFFECT into the record and points the copy's axes, direction, envelope and
// type-specific pointers at the record's own buffers, so the record stays readable after the
// caller's memory is gone.
void fake_CopyEffect(FAKE_CALL& call, const DIEFFECT* effect)
{
    if (effect == nullptr) {
        return;
    }
    call.hasEffect = 1;
    call.effectRecord = *effect;
    // Axes and directions are both copied for the axis count clamped to DINPUT_MAX_EFFECT_AXES.
    const uint32_t axes = effect->cAxes < DINPUT_MAX_EFFECT_AXES ? effect->cAxes : DINPUT_MAX_EFFECT_AXES;
    // Pointers are cleared first so any block the caller left null stays null in the copy.
    call.effectRecord.rgdwAxes = nullptr;
    call.effectRecord.rglDirection = nullptr;
    call.effectRecord.lpEnvelope = nullptr;
    call.effectRecord.lpvTypeSpecificParams = nullptr;
    if (effect->rgdwAxes != nullptr) {
        std::memcpy(call.axes, effect->rgdwAxes, axes * sizeof(uint32_t));
        call.effectRecord.rgdwAxes = call.axes;
    }
    if (effect->rglDirection != nullptr) {
        std::memcpy(call.direction, effect->rglDirection, axes * sizeof(int32_t));
        call.effectRecord.rglDirection = call.direction;
    }
    if (effect->lpEnvelope != nullptr) {
        call.envelope = *effect->lpEnvelope;
        call.effectRecord.lpEnvelope = &call.envelope;
    }
    if (effect->lpvTypeSpecificParams != nullptr) {
        size_t bytes = effect->cbTypeSpecificParams;
        // A type-specific block larger than the buffer is cut to fit.
        if (bytes > sizeof call.typeSpecific) {
            bytes = sizeof call.typeSpecific;
        }
        std::memcpy(call.typeSpecific, effect->lpvTypeSpecificParams, bytes);
        call.effectRecord.lpvTypeSpecificParams = call.typeSpecific;
        // The same bytes go into every typed view so a test can read the one matching the effect's
        // kind without casting; the other views hold no meaningful values.
        std::memcpy(&call.constant, call.typeSpecific, sizeof call.constant);
        std::memcpy(&call.ramp, call.typeSpecific, sizeof call.ramp);
        std::memcpy(&call.periodic, call.typeSpecific, sizeof call.periodic);
        std::memcpy(call.condition, call.typeSpecific, sizeof call.condition);
    }
}

int32_t fake_HasObject(const FakeDevice& device, uint32_t offset)
{
    // Offsets below the first button are 4-byte fields of DIJOYSTATE2, and bit offset/4 of objects
    // says whether that field exists, e.g. offset 4 tests bit 1.
    if (offset < DIJOFS_BUTTON(0)) {
        return (offset % 4 == 0 && (device.objects & (1u << (offset / 4))) != 0) ? 1 : 0;
    }
    // Buttons exist by index below the described button count.
    const uint32_t button = offset - DIJOFS_BUTTON(0);
    return button < static_cast<uint32_t>(device.buttons) ? 1 : 0;
}

// An effect handed out by CreateEffect and bound to a device number and generation; it holds one
// reference from creation and deletes itself on its last Release, freeing its slot.
class FakeEffect final : public IDirectInputEffect {
public:
    FakeEffect(int32_t device, int32_t number, uint32_t generation)
        : device_(device), number_(number), generation_(generation)
    {
        ++fake_State().liveEffects;
    }

    // Unscripted, Download answers DI_OK only if a slot is free, else DIERR_DEVICEFULL once the
    // slot limit is reached.
    HRESULT Download() override { return Loading(Plain(FAKE_DOWNLOAD)).result; }

    HRESULT SetParameters(const DIEFFECT* params, uint32_t flags) override
    {
        FAKE_CALL& call = Plain(FAKE_SETPARAMETERS);
        call.flags = flags;
        fake_CopyEffect(call, params);
        // Null parameters are refused only when no script answered.
        if (params == nullptr && call.scripted == 0) {
            call.result = DIERR_INVALIDPARAM;
        }
        // DIEP_NODOWNLOAD stores parameters without taking a slot; otherwise a successful update
        // also downloads.
        if ((flags & DIEP_NODOWNLOAD) == 0) {
            Loading(call);
        }
        return call.result;
    }

    HRESULT Start(uint32_t iterations, uint32_t flags) override
    {
        // Start downloads too, so starting an effect never downloaded can also fail with
        // DIERR_DEVICEFULL.
        FAKE_CALL& call = Loading(Plain(FAKE_START));
        call.value = iterations;
        call.flags = flags;
        return call.result;
    }

    // Stop keeps the slot; only the last Release or the device's Unacquire frees it.
    HRESULT Stop() override { return Plain(FAKE_STOP).result; }

    uint32_t Release() override
    {
        // Every Release is logged, including ones that leave references.
        fake_Record(FAKE_EFFECTRELEASE, Device(), number_);
        if (--references_ > 0) {
            return references_;
        }
        // For a stale effect Desc() is null and nothing is unloaded.
        fake_Unload(Desc(), number_);
        --fake_State().liveEffects;
        delete this;
        return 0;
    }

private:
    ~FakeEffect() override = default;

    // After fake_Reset the generations differ, so the effect reports device -1 and reaches no
    // device.
    int32_t Device() const { return generation_ == fake_State().generation ? device_ : -1; }

    FakeDevice* Desc() const
    {
        const int32_t device = Device();
        return device < 0 ? nullptr : &fake_State().devices[static_cast<size_t>(device)];
    }

    // A call that downloads: an unscripted success needs a slot.
    FAKE_CALL& Loading(FAKE_CALL& call)
    {
        // A scripted answer of any kind, or a call that already failed, bypasses the slot check.
        if (call.scripted == 0 && SUCCEEDED(call.result)) {
            call.result = fake_Load(Desc(), number_);
        }
        return call;
    }

    // Records a call answered DI_OK unless scripted.
    FAKE_CALL& Plain(int32_t method)
    {
        // Lookup and record use the same device, so a stale effect is matched and logged as device
        // -1.
        HRESULT code = DI_OK;
        const int32_t scripted = fake_Scripted(method, Device(), number_, &code);
        FAKE_CALL& call = fake_Record(method, Device(), number_);
        call.scripted = scripted;
        call.result = code;
        return call;
    }

    int32_t device_;
    int32_t number_;
    uint32_t generation_;
    uint32_t references_ = 1;
};

class FakeDeviceObject final : public IDirectInputDevice2 {
public:
    // Counted live until its last Release, which tests read through fake_LiveDevices.
    FakeDeviceObject(int32_t device, uint32_t generation) : device_(device), generation_(generation)
    {
        ++fake_State().liveDevices;
    }

    HRESULT QueryInterface(const GUID& iid, IDirectInputDevice2** out) override
    {
        FAKE_CALL& call = Begin(FAKE_QUERYINTERFACE);
        call.guid = iid;
        // The output is cleared before any decision so a failing call leaves it null.
        if (out != nullptr) {
            *out = nullptr;
        }
        HRESULT code = DI_OK;
        // Unscripted, only the two device interface IDs succeed; any success hands out this object
        // with an added reference that the caller must Release.
        if (Script(call, &code) == 0) {
            if (out == nullptr) {
                code = DIERR_INVALIDPARAM;
            } else if (dinput_GuidEqual(&iid, &IID_IDirectInputDevice2) == 0 &&
                       dinput_GuidEqual(&iid, &IID_IDirectInputDevice) == 0) {
                code = DIERR_NOINTERFACE;
            }
        }
        if (SUCCEEDED(code) && out != nullptr) {
            ++references_;
            *out = this;
        }
        call.result = code;
        return code;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        FAKE_CALL& call = Begin(FAKE_SETDATAFORMAT);
        call.pointer = format;
        if (format != nullptr) {
            call.size = format->dwSize;
            call.value = format->dwDataSize;
        }
        HRESULT code = DI_OK;
        // Unscripted, only a null format is refused; any format is otherwise accepted as logged.
        if (Script(call, &code) == 0 && format == nullptr) {
            code = DIERR_INVALIDPARAM;
        }
        call.result = code;
        return code;
    }

    HRESULT SetCooperativeLevel(void* window, uint32_t flags) override
    {
        FAKE_CALL& call = Begin(FAKE_SETCOOPERATIVELEVEL);
        call.pointer = window;
        call.flags = flags;
        HRESULT code = DI_OK;
        // Any window and flags are accepted unless scripted.
        Script(call, &code);
        call.result = code;
        return code;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        FAKE_CALL& call = Begin(FAKE_GETCAPABILITIES);
        if (caps != nullptr) {
            call.size = caps->dwSize;
        }
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0 && caps == nullptr) {
            code = DIERR_INVALIDPARAM;
        }
        FakeDevice* device = Desc();
        if (SUCCEEDED(code) && caps != nullptr) {
            const uint32_t size = caps->dwSize;
            // The caller's dwSize survives the clear; a stale object reports only the joystick
            // type with no flags or objects.
            std::memset(caps, 0, sizeof *caps);
            caps->dwSize = size;
            caps->dwDevType = DIDEVTYPE_JOYSTICK;
            if (device != nullptr) {
                // A vanished device is not reported attached even when described as attached.
                if (device->attached != 0 && device->vanished == 0) {
                    caps->dwFlags |= DIDC_ATTACHED;
                }
                if (device->forceFeedback != 0) {
                    caps->dwFlags |= DIDC_FORCEFEEDBACK;
                }
                caps->dwButtons = static_cast<uint32_t>(device->buttons);
                // Bits 0-7 of objects count as axes and bits 8-11 as POVs, the same bits
                // fake_HasObject tests by offset/4.
                for (int32_t bit = 0; bit < 12; ++bit) {
                    if ((device->objects & (1u << bit)) != 0) {
                        ++(bit < 8 ? caps->dwAxes : caps->dwPOVs);
                    }
                }
            }
        }
        call.result = code;
        return code;
    }

    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, uint32_t object, uint32_t how) override
    {
        FAKE_CALL& call = Begin(FAKE_GETOBJECTINFO);
        call.value = object;
        call.flags = how;
        if (info != nullptr) {
            call.size = info->dwSize;
        }
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0) {
            FakeDevice* device = Desc();
            // Only lookups by offset are served, and an object the device lacks gives
            // DIERR_NOTFOUND.
            if (info == nullptr || how != DIPH_BYOFFSET) {
                code = DIERR_INVALIDPARAM;
            } else if (device == nullptr || fake_HasObject(*device, object) == 0) {
                code = DIERR_NOTFOUND;
            }
        }
        if (SUCCEEDED(code) && info != nullptr) {
            info->dwOfs = object;
        }
        call.result = code;
        return code;
    }

    HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) override
    {
        FAKE_CALL& call = Begin(FAKE_SETPROPERTY);
        call.value = property;
        if (header != nullptr) {
            call.size = header->dwSize;
            call.property.diph = *header;
            // The DWORD payload is captured only when the header is large enough to hold one.
            if (header->dwSize >= DIPROPDWORD_SIZE) {
                call.property.dwData = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            }
        }
        HRESULT code = DI_OK;
        // Unscripted, any property set succeeds on a force-feedback device and changes nothing
        // GetProperty later reports.
        if (Script(call, &code) == 0) {
            FakeDevice* device = Desc();
            if (header == nullptr) {
                code = DIERR_INVALIDPARAM;
            } else if (device == nullptr || device->forceFeedback == 0) {
                code = DIERR_UNSUPPORTED;
            }
        }
        call.result = code;
        return code;
    }

    HRESULT GetProperty(uint32_t property, DIPROPHEADER* header) override
    {
        FAKE_CALL& call = Begin(FAKE_GETPROPERTY);
        call.value = property;
        if (header != nullptr) {
            call.size = header->dwSize;
        }
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0) {
            code = Property(property, header);
        }
        call.result = code;
        return code;
    }

    HRESULT Acquire() override
    {
        FAKE_CALL& call = Begin(FAKE_ACQUIRE);
        FakeDevice* device = Desc();
        HRESULT code = DI_OK;
        // A scripted DI_OK still marks the device held so later Poll and GetDeviceState succeed;
        // other scripted answers leave held as it was.
        if (Script(call, &code) != 0) {
            if (code == DI_OK && device != nullptr) {
                device->held = 1;
            }
        } else if (device == nullptr || device->vanished != 0) {
            // A stale object or vanished device loses input, and a known device drops held.
            code = DIERR_INPUTLOST;
            if (device != nullptr) {
                device->held = 0;
            }
        } else if (device->held != 0) {
            // A second Acquire while held answers S_FALSE, which still counts as success.
            code = S_FALSE;
        } else {
            device->held = 1;
        }
        call.result = code;
        return code;
    }

    HRESULT Unacquire() override
    {
        FAKE_CALL& call = Begin(FAKE_UNACQUIRE);
        FakeDevice* device = Desc();
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0) {
            // Unscripted, releasing a device not held answers S_FALSE.
            code = (device != nullptr && device->held != 0) ? DI_OK : S_FALSE;
        }
        // Any success, scripted or not, clears held and every slot, so each effect must take a
        // slot again on its next Download or Start.
        if (SUCCEEDED(code) && device != nullptr) {
            device->held = 0;
            device->loaded.clear(); // unacquiring unloads every effect
        }
        call.result = code;
        return code;
    }

    HRESULT Poll() override
    {
        FAKE_CALL& call = Begin(FAKE_POLL);
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0) {
            code = HeldAnswer();
        }
        call.result = code;
        return code;
    }

    HRESULT GetDeviceState(uint32_t size, void* data) override
    {
        FAKE_CALL& call = Begin(FAKE_GETDEVICESTATE);
        call.size = size;
        call.pointer = data;
        HRESULT code = DI_OK;
        if (Script(call, &code) == 0) {
            // Only the exact DIJOYSTATE2 size is accepted; otherwise the answer follows held and
            // vanished.
            code = (data == nullptr || size != DIJOYSTATE2_SIZE) ? DIERR_INVALIDPARAM : HeldAnswer();
        }
        FakeDevice* device = Desc();
        // The state is copied on any success with the exact size, scripted or not.
        if (SUCCEEDED(code) && data != nullptr && size == DIJOYSTATE2_SIZE && device != nullptr) {
            std::memcpy(data, &device->state, sizeof device->state);
        }
        call.result = code;
        return code;
    }

    HRESULT CreateEffect(const GUID& type, const DIEFFECT* params, IDirectInputEffect** out, void* outer) override
    {
        FakeState& state = fake_State();
        // The number is read first so the record carries it, but nextEffect advances only on
        // success; a failed creation logs effect -1 and its number goes to the next creation.
        const int32_t number = state.nextEffect;
        FAKE_CALL& call = fake_Record(FAKE_CREATEEFFECT, Device(), number);
        call.guid = type;
        call.pointer = outer;
        fake_CopyEffect(call, params);
        if (out != nullptr) {
            *out = nullptr;
        }
        HRESULT code = DI_OK;
        call.scripted = fake_Scripted(FAKE_CREATEEFFECT, Device(), number, &code);
        if (call.scripted == 0) {
            FakeDevice* device = Desc();
            if (out == nullptr) {
                code = DIERR_INVALIDPARAM;
            } else if (outer != nullptr) {
                code = DIERR_NOAGGREGATION;
            } else if (device == nullptr || device->forceFeedback == 0) {
                code = DIERR_UNSUPPORTED;
            }
        }
        if (SUCCEEDED(code) && out != nullptr) {
            ++state.nextEffect;
            *out = new FakeEffect(Device(), number, generation_);
        } else {
            call.effect = -1;
        }
        call.result = code;
        return code;
    }

    HRESULT SendForceFeedbackCommand(uint32_t command) override
    {
        FAKE_CALL& call = Begin(FAKE_SENDFORCEFEEDBACKCOMMAND);
        call.flags = command;
        HRESULT code = DI_OK;
        // Any command is accepted unless scripted, and no device state changes.
        Script(call, &code);
        call.result = code;
        return code;
    }

    uint32_t Release() override
    {
        fake_Record(FAKE_DEVICERELEASE, Device(), -1);
        if (--references_ > 0) {
            return references_;
        }
        FakeDevice* device = Desc();
        // The last release drops held but, unlike Unacquire, leaves loaded slots in place.
        if (device != nullptr) {
            device->held = 0;
        }
        --fake_State().liveDevices;
        delete this;
        return 0;
    }

private:
    ~FakeDeviceObject() override = default;

    int32_t Device() const { return generation_ == fake_State().generation ? device_ : -1; }

    FakeDevice* Desc() const
    {
        const int32_t device = Device();
        return device < 0 ? nullptr : &fake_State().devices[static_cast<size_t>(device)];
    }

    // Device calls are logged with effect -1.
    FAKE_CALL& Begin(int32_t method) { return fake_Record(method, Device(), -1); }

    int32_t Script(FAKE_CALL& call, HRESULT* code)
    {
        // Device calls are matched with effect -1, so their scripts need FAKE_ANY or -1 as the
        // effect.
        call.scripted = fake_Scripted(call.method, call.device, -1, code);
        return call.scripted;
    }

    // Default answer of GetProperty, from the desc.
    HRESULT Property(uint32_t property, DIPROPHEADER* header)
    {
        FakeDevice* device = Desc();
        if (header == nullptr || device == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        // The three string properties read from the device; every other property goes to the DWORD
        // handling below.
        const std::string* text = property == DIPROP_NODEPATH       ? &device->nodePath
                                  : property == DIPROP_PHYSICALPATH ? &device->physicalPath
                                  : property == DIPROP_UNIQUEID     ? &device->uniqueId
                                                                    : nullptr;
        if (text != nullptr) {
            // String properties need the exact DIPROPSTRING size, and the buffer is zeroed first
            // so bytes past the text are zero.
            if (header->dwSize != DIPROPSTRING_SIZE) {
                return DIERR_INVALIDPARAM;
            }
            auto* record = reinterpret_cast<DIPROPSTRING*>(header);
            std::memset(record->sz, 0, sizeof record->sz);
            std::memcpy(record->sz, text->c_str(), text->size());
            return DI_OK;
        }
        if (property != DIPROP_FFSLOTS && property != DIPROP_FFGAIN && property != DIPROP_AUTOCENTER) {
            return DIERR_UNSUPPORTED;
        }
        if (header->dwSize != DIPROPDWORD_SIZE) {
            return DIERR_INVALIDPARAM;
        }
        auto* value = reinterpret_cast<DIPROPDWORD*>(header);
        const int32_t feedback = device->forceFeedback;
        // The slot count reads 0 without force feedback, otherwise the described count, which can
        // differ from the download limit unless fake_SetEffectSlots set both.
        if (property == DIPROP_FFSLOTS) {
            value->dwData = feedback != 0 ? static_cast<uint32_t>(device->slots) : 0;
            return DI_OK;
        }
        // Gain and auto-centre each need force feedback and their own flag, and then report fixed
        // values.
        const int32_t has = property == DIPROP_FFGAIN ? device->hasGain : device->hasAutoCenter;
        if (feedback == 0 || has == 0) {
            return DIERR_UNSUPPORTED;
        }
        value->dwData = property == DIPROP_FFGAIN ? DI_FFNOMINALMAX : DIPROPAUTOCENTER_ON;
        return DI_OK;
    }

    // Default answer of Poll and GetDeviceState.
    HRESULT HeldAnswer()
    {
        FakeDevice* device = Desc();
        // Loss, from a stale object or a vanished device, drops held and gives DIERR_INPUTLOST;
        // otherwise the answer follows held.
        if (device == nullptr || device->vanished != 0) {
            if (device != nullptr) {
                device->held = 0;
            }
            return DIERR_INPUTLOST;
        }
        return device->held != 0 ? DI_OK : DIERR_NOTACQUIRED;
    }

    int32_t device_;
    uint32_t generation_;
    uint32_t references_ = 1;
};

int32_t fake_EnumDevices(LPDIENUMDEVICESCALLBACKA found, void* context)
{
    FakeState& state = fake_State();
    // Enumeration logs as device -1; a scripted failure returns -1 before any callback, and
    // call.value later holds how many devices were passed.
    FAKE_CALL& call = fake_Record(FAKE_ENUMDEVICES, -1, -1);
    HRESULT code = DI_OK;
    call.scripted = fake_Scripted(FAKE_ENUMDEVICES, -1, -1, &code);
    call.result = code;
    if (FAILED(code)) {
        return -1;
    }
    int32_t passed = 0;
    const int32_t count = static_cast<int32_t>(state.devices.size());
    for (int32_t n = 0; n < count && found != nullptr; ++n) {
        // Unplugged devices are skipped but keep their numbers, so the GUIDs of the others do not
        // shift.
        if (state.devices[static_cast<size_t>(n)].unplugged != 0) {
            continue;
        }
        DIDEVICEINSTANCEA instance = {};
        instance.dwSize = DIDEVICEINSTANCEA_SIZE;
        instance.guidInstance = fake_MakeGuid(fake_instance_base, n);
        instance.guidProduct = fake_MakeGuid(fake_product_base, n);
        instance.dwDevType = DIDEVTYPE_JOYSTICK;
        const FakeDevice& device = state.devices[static_cast<size_t>(n)];
        // Copies include the terminator; names were cut to fit by fake_Cut when the device was
        // added.
        std::memcpy(instance.tszInstanceName, device.instanceName.c_str(), device.instanceName.size() + 1);
        std::memcpy(instance.tszProductName, device.productName.c_str(), device.productName.size() + 1);
        // Counted before the callback, so the device whose callback stops enumeration is included.
        ++passed;
        if (found(&instance, context) == DIENUM_STOP) {
            break;
        }
    }
    call.value = static_cast<uint32_t>(passed);
    return passed;
}

HRESULT fake_CreateDevice(const GUID* instance, IDirectInputDevice2** out)
{
    FakeState& state = fake_State();
    // A null GUID is treated as unknown and logged with device -1.
    const int32_t device = instance != nullptr ? fake_DeviceOfGuid(instance) : -1;
    FAKE_CALL& call = fake_Record(FAKE_CREATEDEVICE, device, -1);
    if (instance != nullptr) {
        call.guid = *instance;
    }
    if (out != nullptr) {
        *out = nullptr;
    }
    HRESULT code = DI_OK;
    if (device < 0) {
        // Not one of ours; other backends may know it.
        code = DIERR_DEVICENOTREG;
    } else {
        call.scripted = fake_Scripted(FAKE_CREATEDEVICE, device, -1, &code);
        if (call.scripted == 0 && out == nullptr) {
            code = DIERR_INVALIDPARAM;
        }
        // The new object takes the current generation, so the next fake_Reset detaches it.
        if (SUCCEEDED(code) && out != nullptr) {
            *out = new FakeDeviceObject(device, state.generation);
        }
    }
    call.result = code;
    return code;
}

int32_t fake_WatchOpen(void)
{
    FakeState& state = fake_State();
    // Created once and then reused; non-blocking, so fake_WatchTake returns 0 instead of waiting
    // when nothing changed.
    if (state.watchFd < 0) {
        state.watchFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    return state.watchFd;
}

int32_t fake_WatchTake(void)
{
    uint64_t count = 0;
    const int fd = fake_State().watchFd;
    // One read returns and resets the eventfd counter, so several plug changes since the last take
    // report as a single 1.
    return fd >= 0 && read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0 ? 1 : 0;
}

void fake_WatchClose(void)
{
    FakeState& state = fake_State();
    if (state.watchFd >= 0) {
        // Resetting the descriptor lets a later fake_WatchOpen make a fresh one, and fake_Watching
        // reads 0 meanwhile.
        close(state.watchFd);
    }
    state.watchFd = -1;
}

// The hook table given to dinput_SetBackends by fake_Install.
const DINPUT_BACKEND fake_backend = {"fake",         fake_EnumDevices, fake_CreateDevice, nullptr,
                                     fake_WatchOpen, fake_WatchTake,   fake_WatchClose};

FakeDevice* fake_Find(int32_t device)
{
    FakeState& state = fake_State();
    // Bounds-checked lookup used by the public setters; numbers not yet added give null.
    if (device < 0 || device >= static_cast<int32_t>(state.devices.size())) {
        return nullptr;
    }
    return &state.devices[static_cast<size_t>(device)];
}

int32_t fake_Matches(const FAKE_CALL& call, int32_t method, int32_t device)
{
    // FAKE_ANY matches calls of every device, including stale ones logged as -1.
    return call.method == method && (device == FAKE_ANY || call.device == device) ? 1 : 0;
}

} // namespace

// One attached stick with X and Y, 8 buttons and 16 reported slots, but no force feedback, so
// effect tests must enable forceFeedback themselves.
FAKE_DEVICE_DESC fake_DefaultDesc(void)
{
    FAKE_DEVICE_DESC desc = {};
    desc.instanceName = "Fake Stick";
    desc.productName = "Fake Stick";
    desc.attached = 1;
    desc.forceFeedback = 0;
    desc.objects = FAKE_OBJECTS_XY;
    desc.buttons = 8;
    desc.effectSlots = 16;
    desc.hasGain = 1;
    desc.hasAutoCenter = 1;
    return desc;
}

void fake_Reset(void)
{
    FakeState& state = fake_State();
    state.devices.clear();
    state.calls.clear();
    state.scripts.clear();
    state.nextEffect = 0;
    ++state.generation;
}

int32_t fake_Install(void)
{
    // Resetting first gives the installed backend no devices.
    fake_Reset();
    const DINPUT_BACKEND* backends[] = {&fake_backend};
    return dinput_SetBackends(backends, 1);
}

const DINPUT_BACKEND* fake_Backend(void) { return &fake_backend; }

HRESULT fake_DirectInputCreate(void* instance, uint32_t version, IDirectInput** out, void* outer)
{
    FAKE_CALL& call = fake_Record(FAKE_DIRECTINPUTCREATE, -1, -1);
    call.value = version;
    HRESULT code = DI_OK;
    call.scripted = fake_Scripted(FAKE_DIRECTINPUTCREATE, -1, -1, &code);
    // Only a scripted failure short-circuits; after a scripted success the real object is still
    // created and its result replaces the scripted code.
    if (call.scripted != 0 && FAILED(code)) {
        if (out != nullptr) {
            *out = nullptr;
        }
    } else {
        code = DirectInputCreateA(instance, version, out, outer);
    }
    call.result = code;
    return code;
}

int32_t fake_AddDevice(const FAKE_DEVICE_DESC* desc)
{
    if (desc == nullptr) {
        return -1;
    }
    FakeDevice device = {};
    device.instanceName = fake_Cut(desc->instanceName);
    device.productName = fake_Cut(desc->productName);
    // Flags are stored as 0 or 1.
    device.attached = desc->attached != 0 ? 1 : 0;
    device.forceFeedback = desc->forceFeedback != 0 ? 1 : 0;
    device.objects = desc->objects;
    // Button counts are clamped to 0..128.
    device.buttons = desc->buttons < 0 ? 0 : (desc->buttons > 128 ? 128 : desc->buttons);
    // Only the reported count is set; slotLimit stays 0, so downloads are unlimited until
    // fake_SetEffectSlots.
    device.slots = desc->effectSlots < 0 ? 0 : desc->effectSlots;
    device.hasGain = desc->hasGain != 0 ? 1 : 0;
    device.hasAutoCenter = desc->hasAutoCenter != 0 ? 1 : 0;
    device.nodePath = fake_Cut(desc->nodePath);
    device.physicalPath = fake_Cut(desc->physicalPath);
    device.uniqueId = fake_Cut(desc->uniqueId);
    std::memset(&device.state, 0, sizeof device.state);
    // X and Y start centred and every POV centred; every other field stays zero.
    device.state.lX = DIJOYSTATE_AXIS_CENTER;
    device.state.lY = DIJOYSTATE_AXIS_CENTER;
    for (uint32_t& pov : device.state.rgdwPOV) {
        pov = DIJOYSTATE_POV_CENTERED;
    }
    FakeState& state = fake_State();
    state.devices.push_back(device);
    // Adding a device signals the watch like a plug-in.
    fake_SignalChange();
    // The new device's number is its index, one less than the device count.
    return static_cast<int32_t>(state.devices.size()) - 1;
}

int32_t fake_DeviceCount(void) { return static_cast<int32_t>(fake_State().devices.size()); }

GUID fake_InstanceGuid(int32_t device)
{
    return fake_Find(device) != nullptr ? fake_MakeGuid(fake_instance_base, device) : GUID{};
}

GUID fake_ProductGuid(int32_t device)
{
    return fake_Find(device) != nullptr ? fake_MakeGuid(fake_product_base, device) : GUID{};
}

int32_t fake_SetState(int32_t device, const DIJOYSTATE2* state)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr || state == nullptr) {
        return -1;
    }
    found->state = *state;
    return 0;
}

int32_t fake_SetAxis(int32_t device, uint32_t offset, int32_t value)
{
    FakeDevice* found = fake_Find(device);
    // Offsets must be 4-byte-aligned fields of DIJOYSTATE2 up to the second slider; the value is
    // written raw at that offset.
    if (found == nullptr || offset % 4 != 0 || offset > DIJOFS_SLIDER(1)) {
        return -1;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(&found->state) + offset, &value, sizeof value);
    return 0;
}

int32_t fake_SetHat(int32_t device, int32_t n, uint32_t value)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr || n < 0 || n > 3) {
        return -1;
    }
    // Indexes 0..3 only, matching the four rgdwPOV entries.
    found->state.rgdwPOV[n] = value;
    return 0;
}

int32_t fake_SetButton(int32_t device, int32_t n, int32_t down)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr || n < 0 || n > 127) {
        return -1;
    }
    // 0x80 is DirectInput's pressed bit.
    found->state.rgbButtons[n] = down != 0 ? 0x80 : 0x00;
    return 0;
}

int32_t fake_SetVanished(int32_t device, int32_t vanished)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr) {
        return -1;
    }
    found->vanished = vanished != 0 ? 1 : 0;
    // Vanishing drops held, so a fresh Acquire is needed; clearing vanished does not restore held.
    if (found->vanished != 0) {
        found->held = 0;
    }
    return 0;
}

int32_t fake_SetEffectSlots(int32_t device, int32_t slots)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr || slots < 0) {
        return -1;
    }
    // Setting 0 removes the download limit but reports 0 slots.
    found->slotLimit = slots;
    found->slots = slots; // and what the device says it has
    return 0;
}

int32_t fake_LoadedEffects(int32_t device)
{
    const FakeDevice* found = fake_Find(device);
    return found == nullptr ? -1 : static_cast<int32_t>(found->loaded.size());
}

int32_t fake_SetPlugged(int32_t device, int32_t plugged)
{
    FakeDevice* found = fake_Find(device);
    if (found == nullptr) {
        return -1;
    }
    found->unplugged = plugged != 0 ? 0 : 1;
    // Unplugging also vanishes the device so open objects lose input; replugging clears vanished.
    fake_SetVanished(device, found->unplugged);
    fake_SignalChange();
    return 0;
}

int32_t fake_Watching(void) { return fake_State().watchFd >= 0 ? 1 : 0; }

int32_t fake_IsHeld(int32_t device)
{
    FakeDevice* found = fake_Find(device);
    return found == nullptr ? -1 : found->held;
}

int32_t fake_Script(int32_t method, int32_t device, int32_t effect, HRESULT code, int32_t count)
{
    // The method must be in range, and the count positive or FAKE_ALWAYS.
    if (method < 0 || method >= FAKE_METHOD_COUNT || (count <= 0 && count != FAKE_ALWAYS)) {
        return -1;
    }
    fake_State().scripts.push_back(FakeScript{method, device, effect, code, count});
    return 0;
}

void fake_ClearScripts(void) { fake_State().scripts.clear(); }

int32_t fake_CallCount(void) { return static_cast<int32_t>(fake_State().calls.size()); }

const FAKE_CALL* fake_Call(int32_t i)
{
    FakeState& state = fake_State();
    // Out-of-range indexes give null.
    if (i < 0 || i >= static_cast<int32_t>(state.calls.size())) {
        return nullptr;
    }
    return &state.calls[static_cast<size_t>(i)];
}

int32_t fake_CountCalls(int32_t method, int32_t device)
{
    FakeCalls& calls = fake_State().calls;
    int32_t count = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        count += fake_Matches(calls[i], method, device);
    }
    return count;
}

const FAKE_CALL* fake_LastCall(int32_t method, int32_t device)
{
    FakeCalls& calls = fake_State().calls;
    // Scans from the newest call backward.
    for (size_t i = calls.size(); i > 0; --i) {
        if (fake_Matches(calls[i - 1], method, device) != 0) {
            return &calls[i - 1];
        }
    }
    return nullptr;
}

const FAKE_CALL* fake_NthCall(int32_t method, int32_t device, int32_t n)
{
    FakeCalls& calls = fake_State().calls;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (fake_Matches(calls[i], method, device) != 0) {
            // n counts from zero among matching calls only.
            if (n == 0) {
                return &calls[i];
            }
            --n;
        }
    }
    return nullptr;
}

void fake_ClearCalls(void) { fake_State().calls.clear(); }

const char* fake_MethodName(int32_t method)
{
    if (method < 0 || method >= FAKE_METHOD_COUNT) {
        return "?";
    }
    return fake_method_names[method];
}

std::string fake_Trace(int32_t device, int32_t from)
{
    std::string trace;
    FakeCalls& calls = fake_State().calls;
    // A negative start counts as 0; names are joined by single spaces, skipping other devices'
    // calls unless FAKE_ANY.
    for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < calls.size(); ++i) {
        if (device != FAKE_ANY && calls[i].device != device) {
            continue;
        }
        if (!trace.empty()) {
            trace += ' ';
        }
        trace += fake_MethodName(calls[i].method);
    }
    return trace;
}

// Devices created and not yet fully released, across resets.
int32_t fake_LiveDevices(void) { return fake_State().liveDevices; }

// Effects created and not yet fully released, across resets.
int32_t fake_LiveEffects(void) { return fake_State().liveEffects; }
