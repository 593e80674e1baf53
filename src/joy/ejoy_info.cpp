/*
 * Keeps a module-wide, doubly linked list of joystick records built from DirectInput enumeration,
 * plus a current device and at most one parked record for a current device that vanished.
 * ejoy_InfoInit opens the input interface, builds the list and selects the default.
 * ejoy_InfoUpdateList enumerates again, appends new records, destroys or parks vanished ones, and
 * then settles the current device. Each record holds its device interface and effects; destroying
 * one stops and destroys the effects, releases the interface and frees the block. Polling resets a
 * record to rest values, acquires, polls, and copies only the parts whose has-flags were set at
 * creation.
 */
#include "joy/ejoy_info.h"

#include <cstring>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_result.h"
#include "util/emem.h"

namespace {

// Single state of the layer. first, last and count describe the list. The parked record is never
// on that list, so current may point either at a listed record or at the parked one.
struct INFO_STATE {
    IDirectInput* input;
    int32_t initialised;
    void* instance;
    void* window;
    EJOY_INFO* first;
    EJOY_INFO* last;
    int32_t count;
    EJOY_INFO* current;
    // Opener override; when null, init falls back to DirectInputCreateA.
    EJOY_INPUT_CREATE create;
    // The current device that went away, off the list, and how to know it
    // again.
    EJOY_INFO* parked;
    // Filled while the parked device still has its interface, because after info_Release,
    // info_ReadText would give only empty text.
    char parkedPhysicalPath[EJOY_NAME_MAX + 1];
    char parkedUniqueId[EJOY_NAME_MAX + 1];
};

// Instances an update found enumerated; devices past the capacity count as
// present (kept).
constexpr int32_t info_seen_capacity = 256;
// Scratch space for one update enumeration, allocated on the heap. seenCount and overflow are not
// set before enumerating, so they rely on the allocator returning a zeroed block, as record
// creation also does.
struct INFO_UPDATE {
    GUID seen[info_seen_capacity];
    int32_t seenCount;
    // Set once more than 256 instances were enumerated. info_WasSeen then treats every old record
    // as seen, so that update removes nothing.
    int32_t overflow;
    EJOY_LIST_CHANGE* change;
};

INFO_STATE info_state = {};

// Offsets asked for at creation, in the order of the has-flags they set.
const uint32_t info_object_offsets[] = {
    DIJOFS_Z, DIJOFS_RZ, DIJOFS_SLIDER(0), DIJOFS_SLIDER(1), DIJOFS_POV(0), DIJOFS_POV(1), DIJOFS_POV(2), DIJOFS_POV(3),
};

// Maps an index into info_object_offsets to its flag: 0 is hasThrottle, 1 hasRudder, 2 hasU, 3
// hasV, and 4 to 7 are hasHat[0..3]. For example, n = 6 (DIJOFS_POV(2)) gives hasHat[2]. n must
// stay within 0..7.
int32_t* info_HasFlag(EJOY_INFO* device, int32_t n)
{
    switch (n) {
    case 0:
        return &device->hasThrottle;
    case 1:
        return &device->hasRudder;
    case 2:
        return &device->hasU;
    case 3:
        return &device->hasV;
    default:
        return &device->hasHat[n - 4];
    }
}

// Length of a name, cut to what a record keeps.
int32_t info_NameLength(const char* name)
{
    // Caps at EJOY_NAME_MAX, so a 300-character name gives 259, and the record keeps 259
    // characters plus a terminator.
    int32_t length = 0;
    while (length < EJOY_NAME_MAX && name[length] != '\0') {
        ++length;
    }
    return length;
}

// Compares pointers, not GUIDs; ejoy_InfoDestroy uses it to refuse records that are not on the
// list.
int32_t info_IsListed(const EJOY_INFO* device)
{
    for (EJOY_INFO* walk = info_state.first; walk != nullptr; walk = walk->next) {
        if (walk == device) {
            return 1;
        }
    }
    return 0;
}

// Matches by instance GUID; the update callback uses it so already-listed devices are not created
// twice.
EJOY_INFO* info_FindListed(const GUID* guidInstance)
{
    for (EJOY_INFO* walk = info_state.first; walk != nullptr; walk = walk->next) {
        if (dinput_GuidEqual(&walk->guidInstance, guidInstance) != 0) {
            return walk;
        }
    }
    return nullptr;
}

// One text property of a device into text (EJOY_NAME_MAX + 1 bytes); empty
// when refused.
void info_ReadText(IDirectInputDevice2* device, uint32_t property, char* text)
{
    // Cleared first, so a null device or a refused property leaves empty text.
    text[0] = '\0';
    if (device == nullptr) {
        return;
    }
    DIPROPSTRING value = {};
    value.diph.dwSize = DIPROPSTRING_SIZE;
    value.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    value.diph.dwHow = DIPH_DEVICE;
    if (SUCCEEDED(device->GetProperty(property, &value.diph))) {
        // Forcing a terminator at EJOY_NAME_MAX bounds the measured length, so the copy of length
        // + 1 bytes always fits text.
        value.sz[EJOY_NAME_MAX] = '\0';
        emem_Copy(text, value.sz, info_NameLength(value.sz) + 1);
    }
}

// A number property; -1 when refused.
int32_t info_ReadNumber(IDirectInputDevice2* device, uint32_t property)
{
    if (device == nullptr) {
        return -1;
    }
    DIPROPDWORD value = {};
    value.diph.dwSize = DIPROPDWORD_SIZE;
    value.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    value.diph.dwHow = DIPH_DEVICE;
    // ejoy_InfoDescribe only checks whether this result is non-negative for gain and auto-centre,
    // and clamps it for slots.
    return SUCCEEDED(device->GetProperty(property, &value.diph)) ? static_cast<int32_t>(value.dwData) : -1;
}

// Precondition: device is on the list. The first or last pointer is moved when device sits at an
// end, and its own links are cleared so a stale next cannot be followed.
void info_Unlink(EJOY_INFO* device)
{
    if (device->prev != nullptr) {
        device->prev->next = device->next;
    } else {
        info_state.first = device->next;
    }
    if (device->next != nullptr) {
        device->next->prev = device->prev;
    } else {
        info_state.last = device->prev;
    }
    device->next = nullptr;
    device->prev = nullptr;
    --info_state.count;
}

// Stops and destroys the effects of device and releases its interface.
void info_Release(EJOY_INFO* device)
{
    // The loop relies on each successful destroy taking effectLast off the device's list. A
    // negative result ends the loop instead of retrying the same effect.
    ejoy_InfoStopEffects(device);
    while (device->effectLast != nullptr) {
        if (ejoy_EffectDestroy(device->effectLast) < 0) {
            break;
        }
    }
    if (device->device != nullptr) {
        device->device->Release();
        device->device = nullptr;
    }
}

// Also clears current when it pointed at the parked record, so current never refers to freed
// memory.
void info_FreeParked(void)
{
    EJOY_INFO* parked = info_state.parked;
    if (parked == nullptr) {
        return;
    }
    info_state.parked = nullptr;
    if (info_state.current == parked) {
        info_state.current = nullptr;
    }
    emem_Free(parked);
}

// The current device went away: off the list, effects dropped, interface
// released; it stays current with its rest values until it returns.
void info_Park(EJOY_INFO* device)
{
    // Only one record is parked at a time; an older one is freed here.
    info_FreeParked();
    // A vanished device still tells who it was.
    info_ReadText(device->device, DIPROP_PHYSICALPATH, info_state.parkedPhysicalPath);
    info_ReadText(device->device, DIPROP_UNIQUEID, info_state.parkedUniqueId);
    // Unlinked and then released; the cleared flags make ejoy_InfoPoll return after resetting and
    // make ejoy_InfoSetAutoCenter refuse the record.
    info_Unlink(device);
    info_Release(device);
    device->attached = 0;
    device->forceFeedback = 0;
    device->unplugged = 1;
    ejoy_InfoResetState(device);
    info_state.parked = device;
    info_state.current = device;
}

// 1 when device is the parked stick come back: the same product name, and
// the same unique id when both have one, else the same physical path.
int32_t info_IsParkedStick(EJOY_INFO* device)
{
    // Both unique ids must be non-empty to decide by unique id. If the parked stick had none, a
    // returning device with an id is compared by physical path instead.
    const EJOY_INFO* parked = info_state.parked;
    if (parked == nullptr || std::strcmp(parked->productName, device->productName) != 0) {
        return 0;
    }
    char text[EJOY_NAME_MAX + 1];
    info_ReadText(device->device, DIPROP_UNIQUEID, text);
    if (text[0] != '\0' && info_state.parkedUniqueId[0] != '\0') {
        return std::strcmp(text, info_state.parkedUniqueId) == 0 ? 1 : 0;
    }
    info_ReadText(device->device, DIPROP_PHYSICALPATH, text);
    return std::strcmp(text, info_state.parkedPhysicalPath) == 0 ? 1 : 0;
}

// Every enumerated GUID is recorded as seen, including devices that then fail to open. New records
// are appended at the list's end, so firstAdded and its next chain are exactly the records added
// by this update.
int32_t info_UpdateCallback(const DIDEVICEINSTANCEA* instance, void* context)
{
    auto* update = static_cast<INFO_UPDATE*>(context);
    if (instance == nullptr) {
        return DIENUM_CONTINUE;
    }
    if (update->seenCount < info_seen_capacity) {
        update->seen[update->seenCount++] = instance->guidInstance;
    } else {
        update->overflow = 1;
    }
    if (info_FindListed(&instance->guidInstance) != nullptr) {
        return DIENUM_CONTINUE;
    }
    EJOY_INFO* created = ejoy_InfoCreate(&instance->guidInstance, &instance->guidProduct, instance->tszInstanceName,
                                         instance->tszProductName);
    if (created != nullptr) {
        ++update->change->added;
        if (update->change->firstAdded == nullptr) {
            update->change->firstAdded = created;
        }
    }
    return DIENUM_CONTINUE;
}

// Answers 1 for every record once the seen array overflowed, so a partial list never causes a
// removal.
int32_t info_WasSeen(const INFO_UPDATE* update, const EJOY_INFO* device)
{
    if (update->overflow != 0) {
        return 1;
    }
    for (int32_t i = 0; i < update->seenCount; ++i) {
        if (dinput_GuidEqual(&update->seen[i], &device->guidInstance) != 0) {
            return 1;
        }
    }
    return 0;
}

// Used only for a full rebuild; the update path uses info_UpdateCallback instead.
int32_t info_EnumCallback(const DIDEVICEINSTANCEA* instance, void* context)
{
    (void)context;
    if (instance != nullptr) {
        // A device that does not open is left out; the enumeration goes on.
        ejoy_InfoCreate(&instance->guidInstance, &instance->guidProduct, instance->tszInstanceName,
                        instance->tszProductName);
    }
    return DIENUM_CONTINUE;
}

} // namespace

void ejoy_InfoSetInputCreate(EJOY_INPUT_CREATE create) { info_state.create = create; }

// current is cleared before opening so that a failed init leaves no current device. initialised is
// set only at the end; on failure it stays 0 and input is never stored.
int32_t ejoy_InfoInit(void* instance, void* window)
{
    if (info_state.initialised != 0) {
        ejoy_InfoShutdown();
    }
    info_state.instance = instance;
    info_state.window = window;
    info_state.current = nullptr;

    // A test opener set through ejoy_InfoSetInputCreate takes the place of DirectInputCreateA.
    EJOY_INPUT_CREATE create = info_state.create != nullptr ? info_state.create : DirectInputCreateA;
    IDirectInput* input = nullptr;
    const HRESULT hr = create(instance, DINPUT_VERSION, &input, nullptr);
    ejoy_ReportResult("DirectInputCreate", hr);
    if (FAILED(hr) || input == nullptr) {
        // Releases an interface that came back together with a failure code.
        if (input != nullptr) {
            input->Release();
        }
        return -1;
    }
    info_state.input = input;
    // The list is built before initialised is set; ejoy_InfoCreateList checks only input.
    ejoy_InfoCreateList();
    ejoy_InfoSelect(ejoy_InfoGetDefault());
    info_state.initialised = 1;
    return 0;
}

void ejoy_InfoShutdown(void)
{
    if (info_state.initialised == 0) {
        return;
    }
    ejoy_InfoDestroyList();
    info_FreeParked();
    // The input interface is released after every device created from it has been destroyed.
    if (info_state.input != nullptr) {
        info_state.input->Release();
        info_state.input = nullptr;
    }
    info_state.initialised = 0;
}

int32_t ejoy_InfoIsInitialised(void) { return info_state.initialised; }

void ejoy_InfoCreateList(void)
{
    // Destroying first means a second call does not duplicate records; it also clears current when
    // current was listed.
    ejoy_InfoDestroyList();
    if (info_state.input == nullptr) {
        return;
    }
    // DIEDFL_ALLDEVICES includes detached devices, which get records with attached at 0.
    const HRESULT hr = info_state.input->EnumDevices(DIDEVTYPE_JOYSTICK, info_EnumCallback, nullptr, DIEDFL_ALLDEVICES);
    ejoy_ReportResult("ejoy_InfoCreateList::EnumDevices", hr);
}

// Opens, asks for the IDirectInputDevice2 interface, sets the data format, then the cooperative
// level. Each failure releases what was obtained and returns before allocating, so the list stays
// unchanged. Once allocated, the record is appended before its capabilities are queried.
EJOY_INFO* ejoy_InfoCreate(const GUID* guidInstance, const GUID* guidProduct, const char* instanceName,
                           const char* productName)
{
    if (info_state.input == nullptr || guidInstance == nullptr || guidProduct == nullptr || instanceName == nullptr ||
        productName == nullptr) {
        return nullptr;
    }

    IDirectInputDevice2* first = nullptr;
    HRESULT hr = info_state.input->CreateDevice(*guidInstance, &first, nullptr);
    ejoy_ReportResult("ejoy_InfoCreate::CreateDevice", hr);
    if (FAILED(hr) || first == nullptr) {
        if (first != nullptr) {
            first->Release();
        }
        return nullptr;
    }

    IDirectInputDevice2* device = nullptr;
    hr = first->QueryInterface(IID_IDirectInputDevice2, &device);
    ejoy_ReportResult("ejoy_InfoCreate::QueryInterface", hr);
    // The first interface is dropped either way; on success device holds its own reference.
    first->Release();
    if (FAILED(hr) || device == nullptr) {
        if (device != nullptr) {
            device->Release();
        }
        return nullptr;
    }

    hr = device->SetDataFormat(&c_dfDIJoystick2);
    ejoy_ReportResult("ejoy_InfoCreate::SetDataFormat", hr);
    if (FAILED(hr)) {
        device->Release();
        return nullptr;
    }

    // DirectInput needs exclusive access for force feedback; background lets the device be used
    // while the window is not in front.
    hr = device->SetCooperativeLevel(info_state.window, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    ejoy_ReportResult("ejoy_InfoCreate::SetCooperativeLevel", hr);
    if (FAILED(hr)) {
        device->Release();
        return nullptr;
    }

    const int32_t instanceLength = info_NameLength(instanceName);
    const int32_t productLength = info_NameLength(productName);
    // Record and both names share one block. For instance, names "Stick" (5) and "Pad" (3) need
    // sizeof(EJOY_INFO) + 6 + 4 bytes.
    const int32_t size = static_cast<int32_t>(sizeof(EJOY_INFO)) + instanceLength + 1 + productLength + 1;
    auto* info = static_cast<EJOY_INFO*>(emem_Alloc("_EJOY_INFO", size));
    if (info == nullptr) {
        device->Release();
        return nullptr;
    }

    // The block is zeroed: flags, list index and the effect list start at 0.
    char* names = reinterpret_cast<char*>(info + 1);
    info->instanceName = names;
    emem_Copy(info->instanceName, instanceName, instanceLength);
    info->instanceName[instanceLength] = '\0';
    info->productName = names + instanceLength + 1;
    emem_Copy(info->productName, productName, productLength);
    info->productName[productLength] = '\0';
    info->guidInstance = *guidInstance;
    info->guidProduct = *guidProduct;
    info->device = device;
    ejoy_InfoResetState(info);

    // Appending at the end keeps enumeration order, which ejoy_InfoUpdateList depends on to tell
    // old records from new ones.
    info->prev = info_state.last;
    if (info_state.last != nullptr) {
        info_state.last->next = info;
    } else {
        info_state.first = info;
    }
    info_state.last = info;
    ++info_state.count;

    DIDEVCAPS caps = {};
    caps.dwSize = DIDEVCAPS_SIZE;
    hr = device->GetCapabilities(&caps);
    ejoy_ReportResult("ejoy_InfoCreate::GetCapabilies", hr);
    if (SUCCEEDED(hr) && (caps.dwFlags & DIDC_ATTACHED) != 0) {
        info->attached = 1;
    }
    // Objects are probed only on attached devices; flags are set in the order of
    // info_object_offsets through info_HasFlag.
    if (info->attached != 0) {
        const int32_t objects = static_cast<int32_t>(sizeof info_object_offsets / sizeof info_object_offsets[0]);
        for (int32_t n = 0; n < objects; ++n) {
            DIDEVICEOBJECTINSTANCEA object = {};
            object.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
            if (SUCCEEDED(device->GetObjectInfo(&object, info_object_offsets[n], DIPH_BYOFFSET))) {
                *info_HasFlag(info, n) = 1;
            }
        }
        if ((caps.dwFlags & DIDC_FORCEFEEDBACK) != 0) {
            info->forceFeedback = 1;
        }
    }

    // Fails on a device without force feedback; that is expected.
    ejoy_InfoSetAutoCenter(info, 1);
    return info;
}

// The parked record is checked first because it is off the list and info_IsListed would refuse it.
void ejoy_InfoDestroy(EJOY_INFO* device)
{
    if (device != nullptr && device == info_state.parked) {
        info_FreeParked();
        return;
    }
    if (device == nullptr || info_IsListed(device) == 0) {
        return;
    }
    ejoy_InfoStopEffects(device);
    // current is cleared before the record is freed, so no dangling current remains.
    if (info_state.current == device) {
        info_state.current = nullptr;
    }
    info_Unlink(device);
    info_Release(device);
    emem_Free(device);
}

void ejoy_InfoDestroyList(void)
{
    // Each destroy unlinks the first record, so first moves on until the list is empty.
    while (info_state.first != nullptr) {
        ejoy_InfoDestroy(info_state.first);
    }
    info_FreeParked();
}

void ejoy_InfoSelect(EJOY_INFO* device)
{
    // Reselecting the parked record keeps it parked; any other choice, null included, frees it.
    if (device != info_state.parked) {
        info_FreeParked();
    }
    info_state.current = device;
}

int32_t ejoy_InfoUpdateList(EJOY_LIST_CHANGE* change)
{
    if (change == nullptr) {
        return -1;
    }
    // *change is zeroed even when the call is then refused.
    emem_Zero(change, static_cast<int32_t>(sizeof *change));
    if (info_state.initialised == 0 || info_state.input == nullptr) {
        return -1;
    }
    auto* update = static_cast<INFO_UPDATE*>(emem_Alloc("_INFO_UPDATE", static_cast<int32_t>(sizeof(INFO_UPDATE))));
    if (update == nullptr) {
        return -1;
    }
    update->change = change;
    // Captured before enumerating. Records up to oldLast are the old ones; anything after was just
    // appended. With oldLast null, there were no old records and the walk below is skipped.
    EJOY_INFO* oldLast = info_state.last;
    const HRESULT hr =
        info_state.input->EnumDevices(DIDEVTYPE_JOYSTICK, info_UpdateCallback, update, DIEDFL_ALLDEVICES);
    ejoy_ReportResult("ejoy_InfoCreateList::EnumDevices", hr);

    // The records that were listed before stop at oldLast; new ones follow.
    // A look that was not complete (S_FALSE) removes nothing.
    EJOY_INFO* walk = oldLast != nullptr ? info_state.first : nullptr;
    while (walk != nullptr) {
        // next is taken before walk may be freed or parked, which unlinks it.
        EJOY_INFO* next = walk == oldLast ? nullptr : walk->next;
        // Only a DI_OK enumeration removes records; S_FALSE or a failure keeps them all.
        if (hr == DI_OK && info_WasSeen(update, walk) == 0) {
            ++change->removed;
            if (walk == info_state.current) {
                info_Park(walk);
                change->currentLost = 1;
            } else {
                ejoy_InfoDestroy(walk);
            }
        }
        walk = next;
    }
    emem_Free(update);

    // info_FreeParked clears current because it pointed at the parked record, so current is set
    // only after it. If the stick vanished earlier in this same update, currentLost is reset and
    // currentReturned is reported instead.
    for (EJOY_INFO* added = change->firstAdded; added != nullptr; added = added->next) {
        if (info_state.parked != nullptr && info_IsParkedStick(added) != 0) {
            info_FreeParked();
            info_state.current = added;
            change->currentReturned = 1;
            change->currentLost = 0;
            break;
        }
    }
    // A parked record keeps current non-null, so a new device is chosen only when nothing is
    // current at all. The first attached force-feedback device wins; plain remembers the first
    // attached one as a fallback.
    if (info_state.current == nullptr) {
        EJOY_INFO* plain = nullptr;
        for (EJOY_INFO* added = change->firstAdded; added != nullptr; added = added->next) {
            if (added->attached != 0 && added->forceFeedback != 0) {
                info_state.current = added;
                break;
            }
            if (added->attached != 0 && plain == nullptr) {
                plain = added;
            }
        }
        if (info_state.current == nullptr) {
            info_state.current = plain;
        }
        change->currentChosen = info_state.current != nullptr ? 1 : 0;
    }
    // currentLost always comes with removed above 0, so it needs no term of its own.
    return change->added != 0 || change->removed != 0 || change->currentReturned != 0 || change->currentChosen != 0 ? 1
                                                                                                                    : 0;
}

int32_t ejoy_InfoWatch(void) { return dinput_WatchDevices(); }

int32_t ejoy_InfoTakeChanges(EJOY_LIST_CHANGE* change)
{
    if (change == nullptr) {
        return -1;
    }
    // Without news nothing is enumerated; the change is zeroed and 0 returned.
    if (dinput_TakeDeviceChanges() == 0) {
        emem_Zero(change, static_cast<int32_t>(sizeof *change));
        return 0;
    }
    return ejoy_InfoUpdateList(change);
}

void ejoy_InfoUnwatch(void) { dinput_UnwatchDevices(); }

int32_t ejoy_InfoDescribe(EJOY_INFO* device, EJOY_INFO_DETAILS* details)
{
    if (device == nullptr || details == nullptr) {
        return -1;
    }
    // Zeroed first, so any refused query leaves 0 or an empty text. An unplugged record, with no
    // interface, returns here with everything zero.
    emem_Zero(details, static_cast<int32_t>(sizeof *details));
    IDirectInputDevice2* input = device->device;
    if (input == nullptr) {
        return 0;
    }
    DIDEVCAPS caps = {};
    caps.dwSize = DIDEVCAPS_SIZE;
    if (SUCCEEDED(input->GetCapabilities(&caps))) {
        details->axes = static_cast<int32_t>(caps.dwAxes);
        details->buttons = static_cast<int32_t>(caps.dwButtons);
        details->hats = static_cast<int32_t>(caps.dwPOVs);
    }
    info_ReadText(input, DIPROP_NODEPATH, details->nodePath);
    info_ReadText(input, DIPROP_PHYSICALPATH, details->physicalPath);
    info_ReadText(input, DIPROP_UNIQUEID, details->uniqueId);
    const int32_t slots = info_ReadNumber(input, DIPROP_FFSLOTS);
    // A refused read (-1) becomes 0 slots.
    details->effectSlots = slots > 0 ? slots : 0;
    details->hasGain = info_ReadNumber(input, DIPROP_FFGAIN) >= 0 ? 1 : 0;
    details->hasAutoCenter = info_ReadNumber(input, DIPROP_AUTOCENTER) >= 0 ? 1 : 0;
    return 0;
}

// Example: A attached without force feedback, B detached with it, C attached with it gives C;
// without C it gives A.
EJOY_INFO* ejoy_InfoGetDefault(void)
{
    EJOY_INFO* attached = nullptr;
    for (EJOY_INFO* walk = info_state.first; walk != nullptr; walk = walk->next) {
        if (walk->attached == 0) {
            continue;
        }
        if (walk->forceFeedback != 0) {
            return walk;
        }
        if (attached == nullptr) {
            attached = walk;
        }
    }
    return attached;
}

EJOY_INFO* ejoy_InfoFindByIndex(int32_t index)
{
    // Records start with listIndex 0, so index 0 matches the first record whose index was never
    // set.
    for (EJOY_INFO* walk = info_state.first; walk != nullptr; walk = walk->next) {
        if (walk->listIndex == index) {
            return walk;
        }
    }
    return nullptr;
}

EJOY_INFO* ejoy_InfoFirst(void) { return info_state.first; }

EJOY_INFO* ejoy_InfoLast(void) { return info_state.last; }

int32_t ejoy_InfoCount(void) { return info_state.count; }

EJOY_INFO* ejoy_InfoCurrent(void) { return info_state.current; }

int32_t ejoy_InfoSetAutoCenter(EJOY_INFO* device, int32_t on)
{
    // Refused without force feedback, so the call made at creation does nothing on other devices.
    if (device == nullptr || device->forceFeedback == 0 || device->device == nullptr) {
        return -1;
    }
    DIPROPDWORD property = {};
    property.diph.dwSize = DIPROPDWORD_SIZE;
    property.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    property.diph.dwObj = 0;
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = on != 0 ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF;
    const HRESULT hr = device->device->SetProperty(DIPROP_AUTOCENTER, &property.diph);
    ejoy_ReportResult("ejoy_InfoSetAutoCenter::SetProperty", hr);
    return FAILED(hr) ? -1 : 0;
}

void ejoy_InfoResetState(EJOY_INFO* device)
{
    if (device == nullptr) {
        return;
    }
    device->x = EJOY_AXIS_REST;
    device->y = EJOY_AXIS_REST;
    device->throttle = EJOY_THROTTLE_REST;
    device->rudder = EJOY_AXIS_REST;
    device->u = EJOY_AXIS_REST;
    device->v = EJOY_AXIS_REST;
    for (uint32_t& hat : device->hat) {
        hat = EJOY_HAT_REST;
    }
    device->buttons = 0;
}

// DirectInput answers DI_OK for a new acquisition and S_FALSE when the device was already held.
// answer is stored whatever the outcome.
int32_t ejoy_InfoAcquire(EJOY_INFO* device)
{
    if (device == nullptr || device->device == nullptr) {
        return -1;
    }
    const HRESULT hr = device->device->Acquire();
    ejoy_ReportResult("ejoy_InfoAcquire::Acquire", hr);
    device->answer = EJOY_ANSWER{hr, "acquire"};
    if (hr == DI_OK) {
        // Newly held: whatever the device had of our effects is gone, so
        // effects refused for want of a slot may fit now.
        ++device->slotEpoch;
        for (EJOY_EFFECT* effect = device->effectFirst; effect != nullptr; effect = effect->next) {
            ejoy_EffectReset(effect);
        }
        return 1;
    }
    if (hr == S_FALSE) {
        return 0;
    }
    return -1;
}

void ejoy_InfoPoll(EJOY_INFO* device)
{
    if (device == nullptr) {
        return;
    }
    // Resetting first means every early return below leaves rest values, not stale readings.
    ejoy_InfoResetState(device);
    if (device->attached == 0) {
        return;
    }
    if (ejoy_InfoAcquire(device) < 0) {
        return;
    }
    HRESULT hr = device->device->Poll();
    ejoy_ReportResult("ejoy_InfoPoll::Poll", hr);
    device->answer = EJOY_ANSWER{hr, "poll"};
    if (FAILED(hr)) {
        return;
    }

    DIJOYSTATE2 state;
    emem_Zero(&state, static_cast<int32_t>(sizeof state));
    state.lX = EJOY_AXIS_REST;
    state.lY = EJOY_AXIS_REST;
    state.lZ = EJOY_THROTTLE_REST;
    state.lRz = EJOY_AXIS_REST;
    state.rglSlider[0] = EJOY_AXIS_REST;
    state.rglSlider[1] = EJOY_AXIS_REST;
    for (uint32_t& pov : state.rgdwPOV) {
        pov = EJOY_HAT_REST;
    }
    hr = device->device->GetDeviceState(DIJOYSTATE2_SIZE, &state);
    ejoy_ReportResult("ejoy_InfoPoll::GetDeviceState", hr);
    if (FAILED(hr)) {
        return;
    }

    uint32_t buttons = 0;
    for (int32_t n = 0; n < EJOY_BUTTON_COUNT; ++n) {
        // A pressed button has the byte's high bit set. Example: buttons 1 and 3 down give bits 0
        // and 2, mask 0x5.
        if ((state.rgbButtons[n] & 0x80) != 0) {
            buttons |= 1u << n;
        }
    }
    device->buttons = buttons;
    device->x = state.lX;
    device->y = state.lY;
    if (device->hasThrottle != 0) {
        device->throttle = state.lZ;
    }
    if (device->hasRudder != 0) {
        device->rudder = state.lRz;
    }
    if (device->hasU != 0) {
        device->u = state.rglSlider[0];
    }
    if (device->hasV != 0) {
        device->v = state.rglSlider[1];
    }
    for (int32_t n = 0; n < EJOY_HAT_COUNT; ++n) {
        if (device->hasHat[n] != 0) {
            device->hat[n] = state.rgdwPOV[n];
        }
    }
}

int32_t ejoy_InfoStopEffects(EJOY_INFO* device)
{
    if (device == nullptr) {
        return -1;
    }
    // Read before stopping and before slotEpoch moves on, because moving slotEpoch makes
    // ejoy_InfoSlotsFull answer 0.
    const int32_t full = ejoy_InfoSlotsFull(device);
    for (EJOY_EFFECT* effect = device->effectFirst; effect != nullptr; effect = effect->next) {
        ejoy_EffectStop(effect);
    }
    ++device->slotEpoch; // what plays next may fit where this did not
    if (full != 0 && device->device != nullptr) {
        // Stopped effects still hold their slots; with nothing playing,
        // letting the device go unloads them all, so the effects wanted
        // next take the slots in the order they are asked for.
        ejoy_ReportResult("ejoy_InfoStopEffects::Unacquire", device->device->Unacquire());
    }
    return 0;
}

// An effect counts only if it was refused in the current epoch; once the device's slotEpoch moves
// on, older refusals no longer match.
int32_t ejoy_InfoSlotsFull(const EJOY_INFO* device)
{
    if (device == nullptr) {
        return 0;
    }
    for (const EJOY_EFFECT* effect = device->effectFirst; effect != nullptr; effect = effect->next) {
        if (effect->slotRefused != 0 && effect->slotEpoch == device->slotEpoch) {
            return 1;
        }
    }
    return 0;
}
