// fake_dinput: a scriptable input-layer backend for tests.
//
// The test describes joysticks (names, attached or not, force feedback or
// not, which objects exist), installs the fake as the only backend and runs
// the code under test. The fake
//  - records every call it receives, in order, with its arguments (the full
//    DIEFFECT of CreateEffect and SetParameters is copied by value, with its
//    axes, direction, envelope and type-specific record);
//  - answers each call like a plain, well-behaved joystick, unless the test
//    scripted another answer for that method (once, n times or always);
//  - reports the state the test sets (axes, sliders, hats, buttons);
//  - lets a device vanish: Acquire, Poll and GetDeviceState then answer
//    DIERR_INPUTLOST and the capabilities lose DIDC_ATTACHED, until the
//    device returns.
//
// Typical use:
//     fake_Install();                          // reset + only backend
//     FAKE_DEVICE_DESC desc = fake_DefaultDesc();
//     desc.forceFeedback = 1;
//     int32_t stick = fake_AddDevice(&desc);
//     fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, FAKE_ANY, S_FALSE, 1);
//     ejoy_InfoInit(nullptr, nullptr);
//     ...
//     const FAKE_CALL* call = fake_LastCall(FAKE_SETPARAMETERS, stick);
//     EXPECT_EQ(call->constant.lMagnitude, 5000);
//
// Default answers (nothing scripted):
//   CreateDevice    DI_OK for a described device, DIERR_DEVICENOTREG otherwise
//   QueryInterface  DI_OK for IID_IDirectInputDevice(2), else DIERR_NOINTERFACE
//   SetDataFormat, SetCooperativeLevel   DI_OK
//   GetCapabilities DI_OK; DIDC_ATTACHED while attached and present,
//                   DIDC_FORCEFEEDBACK with force feedback
//   GetObjectInfo   DI_OK when the object at that offset exists, else
//                   DIERR_NOTFOUND (buttons: offsets of buttons 1..buttons)
//   GetProperty     as the desc tells (DIERR_UNSUPPORTED for gain and
//                   auto-centre the device lacks or without force feedback)
//   SetProperty     DI_OK with force feedback, else DIERR_UNSUPPORTED
//   Acquire         DI_OK when not held (then held), S_FALSE when held,
//                   DIERR_INPUTLOST while vanished
//   Unacquire       DI_OK when held (then not held), else S_FALSE
//   Poll, GetDeviceState  DI_OK when held, DIERR_NOTACQUIRED when not,
//                   DIERR_INPUTLOST while vanished (the hold is lost)
//   CreateEffect    DI_OK with force feedback, else DIERR_UNSUPPORTED
//   SendForceFeedbackCommand, Download, SetParameters, Start, Stop   DI_OK
// A scripted answer replaces the default; a scripted success of Acquire
// (DI_OK) marks the device held, a scripted failure leaves the hold as it was.
//
// Recording allocates no memory except when its store grows (every 8192
// calls; the store is kept across fake_ClearCalls and fake_Reset), so a test
// can show that the code under test allocates nothing per tick. Call records
// handed out stay valid until fake_ClearCalls or fake_Reset.
//
// All state is process-wide and single-threaded. Objects handed out stay
// valid (and answer) after fake_Reset; calls of objects made before a reset
// are recorded with device number -1 when their device is gone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dinput/dinput.h"

// Methods, for scripts and the call record.
enum FAKE_METHOD : int32_t {
    FAKE_DIRECTINPUTCREATE = 0, // fake_DirectInputCreate
    FAKE_ENUMDEVICES,           // the backend's enumeration
    FAKE_CREATEDEVICE,
    FAKE_QUERYINTERFACE,
    FAKE_SETDATAFORMAT,
    FAKE_SETCOOPERATIVELEVEL,
    FAKE_GETCAPABILITIES,
    FAKE_GETOBJECTINFO,
    FAKE_SETPROPERTY,
    FAKE_ACQUIRE,
    FAKE_UNACQUIRE,
    FAKE_POLL,
    FAKE_GETDEVICESTATE,
    FAKE_CREATEEFFECT,
    FAKE_SENDFORCEFEEDBACKCOMMAND,
    FAKE_DEVICERELEASE,
    FAKE_DOWNLOAD,
    FAKE_SETPARAMETERS,
    FAKE_START,
    FAKE_STOP,
    FAKE_EFFECTRELEASE,
    FAKE_GETPROPERTY,
    FAKE_METHOD_COUNT
};

// "any device" / "any effect" in scripts and queries.
inline constexpr int32_t FAKE_ANY = -1;
// Script count meaning "every call from now on".
inline constexpr int32_t FAKE_ALWAYS = -1;

// Objects a device can have (bits of FAKE_DEVICE_DESC.objects), one per
// DIJOYSTATE2 offset 0, 4, ... 44.
inline constexpr uint32_t FAKE_OBJECT_X = 1u << 0;
inline constexpr uint32_t FAKE_OBJECT_Y = 1u << 1;
inline constexpr uint32_t FAKE_OBJECT_Z = 1u << 2;
inline constexpr uint32_t FAKE_OBJECT_RX = 1u << 3;
inline constexpr uint32_t FAKE_OBJECT_RY = 1u << 4;
inline constexpr uint32_t FAKE_OBJECT_RZ = 1u << 5;
inline constexpr uint32_t FAKE_OBJECT_SLIDER0 = 1u << 6;
inline constexpr uint32_t FAKE_OBJECT_SLIDER1 = 1u << 7;
inline constexpr uint32_t FAKE_OBJECT_POV0 = 1u << 8;
inline constexpr uint32_t FAKE_OBJECT_POV1 = 1u << 9;
inline constexpr uint32_t FAKE_OBJECT_POV2 = 1u << 10;
inline constexpr uint32_t FAKE_OBJECT_POV3 = 1u << 11;
inline constexpr uint32_t FAKE_OBJECTS_XY = FAKE_OBJECT_X | FAKE_OBJECT_Y;
inline constexpr uint32_t FAKE_OBJECTS_ALL = 0xFFFu;

// One described joystick.
struct FAKE_DEVICE_DESC {
    const char* instanceName; // copied (cut to 259 characters); null gives ""
    const char* productName;  // copied likewise
    int32_t attached;         // 1: reports DIDC_ATTACHED
    int32_t forceFeedback;    // 1: reports DIDC_FORCEFEEDBACK and makes effects
    uint32_t objects;         // FAKE_OBJECT_* bits
    int32_t buttons;          // number of buttons, 0..128
    // What GetProperty tells (with force feedback): effect slots, a gain
    // control, an auto-centre spring; and the texts (null gives "").
    int32_t effectSlots;
    int32_t hasGain;
    int32_t hasAutoCenter;
    const char* nodePath;
    const char* physicalPath;
    const char* uniqueId;
};

// A desc for an attached joystick "Fake Stick" with X, Y and 8 buttons, no
// force feedback (16 slots, gain and auto-centre once it is switched on),
// no texts.
FAKE_DEVICE_DESC fake_DefaultDesc(void);

// One recorded call. Fields a method does not use stay zero.
struct FAKE_CALL {
    int32_t method;   // FAKE_METHOD
    int32_t device;   // device number, or -1 (none or no longer described)
    int32_t effect;   // effect number (creation order, from 0), or -1
    HRESULT result;   // what the fake answered
    int32_t scripted; // 1 when the answer came from a script
    // Method arguments:
    //   DirectInputCreate  value = version
    //   EnumDevices        value = number of devices passed
    //   CreateDevice       guid = instance
    //   QueryInterface     guid = interface id
    //   SetDataFormat      pointer = the format, size = its dwSize,
    //                      value = its dwDataSize
    //   SetCooperativeLevel pointer = window, flags = flags
    //   GetCapabilities    size = caps dwSize
    //   GetObjectInfo      size = info dwSize, value = offset, flags = how
    //   SetProperty        value = property, property = the record copied
    //   GetDeviceState     size = size argument
    //   CreateEffect       guid = type, effect record below (hasEffect)
    //   SendForceFeedbackCommand  flags = command
    //   SetParameters      flags = DIEP_ flags, effect record below
    //   Start              value = iterations, flags = flags
    //   GetProperty        value = property, size = the record's dwSize
    uint32_t value;
    uint32_t flags;
    uint32_t size;
    GUID guid;
    const void* pointer;
    DIPROPDWORD property;
    // The DIEFFECT passed, copied. Its pointers point into this record
    // (axes, direction, envelope, typeSpecific) or are null when the caller
    // passed null; they stay valid while the call record lives.
    int32_t hasEffect;
    DIEFFECT effectRecord;
    uint32_t axes[DINPUT_MAX_EFFECT_AXES];
    int32_t direction[DINPUT_MAX_EFFECT_AXES];
    DIENVELOPE envelope;
    uint8_t typeSpecific[64]; // the first cbTypeSpecificParams bytes (up to 64)
    // typeSpecific read as each record (whichever the size fits).
    DICONSTANTFORCE constant;
    DIRAMPFORCE ramp;
    DIPERIODIC periodic;
    DICONDITION condition[DINPUT_MAX_EFFECT_AXES];
};

// Resets everything: devices, scripts, calls, effect numbering, the
// DirectInputCreate answer. Live objects stay valid.
void fake_Reset(void);

// fake_Reset, then makes the fake the only backend (dinput_SetBackends).
// Gives 0, or -1 when the layer refuses the backend.
int32_t fake_Install(void);

// The backend table, for tests that combine it with other backends.
const DINPUT_BACKEND* fake_Backend(void);

// Stands in for DirectInputCreateA (same contract): records the call and,
// unless a FAKE_DIRECTINPUTCREATE script answers a failure (then *out is
// null), creates the input object with DirectInputCreateA. Hand it to the
// device layer with ejoy_InfoSetInputCreate.
HRESULT fake_DirectInputCreate(void* instance, uint32_t version, IDirectInput** out, void* outer);

// Describes a device; enumeration lists devices in the order added.
// Result: the device number (0, 1, ...), or -1 for a null desc.
int32_t fake_AddDevice(const FAKE_DEVICE_DESC* desc);

// Number of described devices.
int32_t fake_DeviceCount(void);

// The GUIDs the fake gives device n (instance and product). Zero GUID for a
// device number that does not exist.
GUID fake_InstanceGuid(int32_t device);
GUID fake_ProductGuid(int32_t device);

// Device state. Each gives 0, or -1 for a device that does not exist or a
// null/out-of-range argument.
//   fake_SetState: the whole state as GetDeviceState will copy it.
//   fake_SetAxis: the int32 at a DIJOYSTATE2 offset 0..28 (X ... slider 1).
//   fake_SetHat: hat n (0..3), hundredths of a degree or DIJOYSTATE_POV_CENTERED.
//   fake_SetButton: button n (0..127) down (1, 0x80 in the state) or up (0).
int32_t fake_SetState(int32_t device, const DIJOYSTATE2* state);
int32_t fake_SetAxis(int32_t device, uint32_t offset, int32_t value);
int32_t fake_SetHat(int32_t device, int32_t n, uint32_t value);
int32_t fake_SetButton(int32_t device, int32_t n, int32_t down);

// The device goes away (vanished 1) or comes back (0). While away: Acquire,
// Poll and GetDeviceState answer DIERR_INPUTLOST, the hold is lost and the
// capabilities lack DIDC_ATTACHED. Gives 0, or -1 for no such device.
int32_t fake_SetVanished(int32_t device, int32_t vanished);

// Gives the device `slots` effect slots, as a kernel device has, and makes
// it report that number (DIPROP_FFSLOTS); 0 lifts the limit (the default:
// no limit, whatever effectSlots says). With a limit, an effect takes a slot when it is
// downloaded (Download, SetParameters without DIEP_NODOWNLOAD, Start) and
// keeps it until the device is unacquired or the effect released, which
// unload it; a download that needs a slot when all are taken answers
// DIERR_DEVICEFULL (a scripted answer still comes first). Gives 0, or -1 for
// no such device or a negative count.
int32_t fake_SetEffectSlots(int32_t device, int32_t slots);

// The number of the device's effects downloaded now (-1: no device).
int32_t fake_LoadedEffects(int32_t device);

// The device is unplugged (plugged 0) or plugged in again (1). While
// unplugged it is not enumerated and is vanished as above. A change makes
// the backend's watch readable (when watched). Gives 0, or -1 for no such
// device. fake_AddDevice counts as plugging in a new device.
int32_t fake_SetPlugged(int32_t device, int32_t plugged);

// 1 while the backend's watch is open (WatchOpen without WatchClose).
int32_t fake_Watching(void);

// 1 while some object of device holds it acquired, else 0 (-1: no device).
int32_t fake_IsHeld(int32_t device);

// Scripts the answer of method: the next `count` calls (FAKE_ALWAYS: all)
// that match device and effect (FAKE_ANY matches all) answer code. Later
// scripts for the same call are consulted after earlier ones run out. For
// creating calls (CreateDevice, QueryInterface, CreateEffect, DirectInput-
// Create) a failure code yields no object. Gives 0, or -1 for a bad method
// or a count of 0 or below other than FAKE_ALWAYS.
int32_t fake_Script(int32_t method, int32_t device, int32_t effect, HRESULT code, int32_t count);

// Drops every script.
void fake_ClearScripts(void);

// Call record.
int32_t fake_CallCount(void);
const FAKE_CALL* fake_Call(int32_t i); // null out of range
// Number of calls of method on device (FAKE_ANY: all) .
int32_t fake_CountCalls(int32_t method, int32_t device);
// The last call of method on device (FAKE_ANY: any), or null.
const FAKE_CALL* fake_LastCall(int32_t method, int32_t device);
// The n-th (from 0) call of method on device (FAKE_ANY: any), or null.
const FAKE_CALL* fake_NthCall(int32_t method, int32_t device, int32_t n);
// Forgets the calls (scripts and devices stay).
void fake_ClearCalls(void);
// The method's name as in the interface ("Acquire", "SetParameters", ...).
const char* fake_MethodName(int32_t method);
// The calls of device (FAKE_ANY: all) from index `from` on as method names
// joined by spaces, e.g. "Acquire Poll GetDeviceState".
std::string fake_Trace(int32_t device, int32_t from);

// Live objects: device objects and effect objects not yet fully released.
int32_t fake_LiveDevices(void);
int32_t fake_LiveEffects(void);
