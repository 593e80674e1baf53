// dinput: the input and force-feedback layer.
//
// Joysticks and force feedback are reached only through this layer. It offers
// the calls, records, flags and result codes the device layer (joy/) and the
// effects use, under their DirectInput 5 names, and sits on top of backends
// (evdev, the simulated stick, test fakes) chosen once at start-up with
// dinput_SetBackends().
//
// This header is the callers' manual. Backends are written against
// dinput_core.h (the backend table and the device and effect base classes);
// the checked copy of an effect's parameters is dinput_params.h, and the
// arithmetic of what an effect pushes with is ffmath.h.
//
// Conventions of every interface method below:
//  - The result is an HRESULT: negative on failure (FAILED), 0 or positive on
//    success (SUCCEEDED). The values are the ones of the result table below.
//  - A null pointer argument, or a record whose size field does not hold the
//    size named here, is refused with DIERR_INVALIDPARAM and changes nothing.
//  - Release() drops one reference and deletes the object when none is left;
//    it gives the number of references left. The caller must not touch the
//    object after the Release() that took the count to 0.
//  - All calls come from one thread; nothing here takes a lock.
//
// Records that hold pointers (DIEFFECT) are bigger on 64-bit than the sizes
// callers put in their size fields; the *_SIZE constants are the values a
// caller stores in dwSize and the values the layer checks.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------

using HRESULT = int32_t;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT dinput_Code(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT DI_OK = dinput_Code(0x00000000u);
inline constexpr HRESULT S_FALSE = dinput_Code(0x00000001u);
inline constexpr HRESULT DI_NOEFFECT = S_FALSE; // same value: "nothing to do"
inline constexpr HRESULT DI_POLLEDDEVICE = dinput_Code(0x00000002u);
inline constexpr HRESULT DI_DOWNLOADSKIPPED = dinput_Code(0x00000003u);
inline constexpr HRESULT DI_EFFECTRESTARTED = dinput_Code(0x00000004u);
inline constexpr HRESULT DI_TRUNCATED = dinput_Code(0x00000008u);
inline constexpr HRESULT DI_TRUNCATEDANDRESTARTED = dinput_Code(0x0000000Cu);
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = dinput_Code(0x8007047Eu);
inline constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = dinput_Code(0x80070481u);
inline constexpr HRESULT DIERR_BADDRIVERVER = dinput_Code(0x80070077u);
inline constexpr HRESULT DIERR_DEVICENOTREG = dinput_Code(0x80040154u);
inline constexpr HRESULT DIERR_NOTFOUND = dinput_Code(0x80070002u);
inline constexpr HRESULT DIERR_INVALIDPARAM = dinput_Code(0x80070057u);
inline constexpr HRESULT DIERR_NOINTERFACE = dinput_Code(0x80004002u);
inline constexpr HRESULT DIERR_GENERIC = dinput_Code(0x80004005u);
inline constexpr HRESULT DIERR_OUTOFMEMORY = dinput_Code(0x8007000Eu);
inline constexpr HRESULT DIERR_UNSUPPORTED = dinput_Code(0x80004001u);
inline constexpr HRESULT DIERR_NOTINITIALIZED = dinput_Code(0x80070015u);
inline constexpr HRESULT DIERR_ALREADYINITIALIZED = dinput_Code(0x800704DFu);
inline constexpr HRESULT DIERR_NOAGGREGATION = dinput_Code(0x80040110u);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = dinput_Code(0x80070005u);
inline constexpr HRESULT DIERR_INPUTLOST = dinput_Code(0x8007001Eu);
inline constexpr HRESULT DIERR_ACQUIRED = dinput_Code(0x800700AAu);
inline constexpr HRESULT DIERR_NOTACQUIRED = dinput_Code(0x8007000Cu);
inline constexpr HRESULT DIERR_INSUFFICIENTPRIVS = dinput_Code(0x80040200u);
inline constexpr HRESULT DIERR_DEVICEFULL = dinput_Code(0x80040201u);
inline constexpr HRESULT DIERR_MOREDATA = dinput_Code(0x80040202u);
inline constexpr HRESULT DIERR_NOTDOWNLOADED = dinput_Code(0x80040203u);
inline constexpr HRESULT DIERR_HASEFFECTS = dinput_Code(0x80040204u);
inline constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = dinput_Code(0x80040205u);
inline constexpr HRESULT DIERR_INCOMPLETEEFFECT = dinput_Code(0x80040206u);
inline constexpr HRESULT DIERR_NOTBUFFERED = dinput_Code(0x80040207u);
inline constexpr HRESULT DIERR_EFFECTPLAYING = dinput_Code(0x80040208u);
inline constexpr HRESULT E_PENDING = dinput_Code(0x8000000Au);

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// Gives 1 when both GUIDs hold the same 16 bytes, 0 otherwise or when either
// pointer is null.
int32_t dinput_GuidEqual(const GUID* a, const GUID* b);

// Builds a stable GUID from a text (a device's identity, e.g. its bus, vendor,
// product and physical path): equal texts give equal GUIDs, different texts
// almost surely different ones. Gives 0; -1 (and *out untouched) when out or
// text is null.
int32_t dinput_GuidFromText(GUID* out, const char* text);

// Effect types. The values are this layer's own; only identity matters.
extern const GUID GUID_ConstantForce;
extern const GUID GUID_RampForce;
extern const GUID GUID_Sine;
extern const GUID GUID_Square;
extern const GUID GUID_Spring;
// Interface ids accepted by IDirectInputDevice2::QueryInterface.
extern const GUID IID_IDirectInputDevice;
extern const GUID IID_IDirectInputDevice2;

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

inline constexpr uint32_t DINPUT_VERSION = 0x0500; // the version callers pass
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;  // unlimited effect duration
inline constexpr int32_t DI_FFNOMINALMAX = 10000;  // full strength, full gain
inline constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFFu;

// EnumDevices: device type and flags; callback answers.
inline constexpr uint32_t DIDEVTYPE_DEVICE = 1;
inline constexpr uint32_t DIDEVTYPE_MOUSE = 2;
inline constexpr uint32_t DIDEVTYPE_KEYBOARD = 3;
inline constexpr uint32_t DIDEVTYPE_JOYSTICK = 4;
inline constexpr uint32_t DIEDFL_ALLDEVICES = 0x00;
inline constexpr uint32_t DIEDFL_ATTACHEDONLY = 0x01;
inline constexpr int32_t DIENUM_STOP = 0;
inline constexpr int32_t DIENUM_CONTINUE = 1;

// SetCooperativeLevel flags: exactly one of EXCLUSIVE/NONEXCLUSIVE and one of
// BACKGROUND/FOREGROUND (EXCLUSIVE | BACKGROUND is 5).
inline constexpr uint32_t DISCL_EXCLUSIVE = 0x01;
inline constexpr uint32_t DISCL_NONEXCLUSIVE = 0x02;
inline constexpr uint32_t DISCL_BACKGROUND = 0x04;
inline constexpr uint32_t DISCL_FOREGROUND = 0x08;

// DIDEVCAPS flags.
inline constexpr uint32_t DIDC_ATTACHED = 0x00000001;
inline constexpr uint32_t DIDC_POLLEDDEVICE = 0x00000002;
inline constexpr uint32_t DIDC_FORCEFEEDBACK = 0x00000100;

// How GetObjectInfo / SetProperty name the object.
inline constexpr uint32_t DIPH_DEVICE = 0;
inline constexpr uint32_t DIPH_BYOFFSET = 1;

// Properties (SetProperty's and GetProperty's first argument).
inline constexpr uint32_t DIPROP_FFGAIN = 7;     // DIPROPDWORD, 0..10000
inline constexpr uint32_t DIPROP_AUTOCENTER = 9; // DIPROPDWORD, DIPROPAUTOCENTER_*
inline constexpr uint32_t DIPROPAUTOCENTER_OFF = 0;
inline constexpr uint32_t DIPROPAUTOCENTER_ON = 1;
// This layer's own read-only properties (GetProperty), for telling devices
// apart and describing them.
inline constexpr uint32_t DIPROP_FFSLOTS = 0x1000;      // DIPROPDWORD: effects held at once
inline constexpr uint32_t DIPROP_NODEPATH = 0x1001;     // DIPROPSTRING: device node, "/dev/input/event5"
inline constexpr uint32_t DIPROP_PHYSICALPATH = 0x1002; // DIPROPSTRING: where it is plugged in
inline constexpr uint32_t DIPROP_UNIQUEID = 0x1003;     // DIPROPSTRING: its serial number

// SendForceFeedbackCommand commands (one at a time).
inline constexpr uint32_t DISFFC_RESET = 0x01;
inline constexpr uint32_t DISFFC_STOPALL = 0x02;
inline constexpr uint32_t DISFFC_PAUSE = 0x04;
inline constexpr uint32_t DISFFC_CONTINUE = 0x08;
inline constexpr uint32_t DISFFC_SETACTUATORSON = 0x10;
inline constexpr uint32_t DISFFC_SETACTUATORSOFF = 0x20;

// DIEFFECT.dwFlags: how axes are named and how the direction is given.
inline constexpr uint32_t DIEFF_OBJECTIDS = 0x01;
inline constexpr uint32_t DIEFF_OBJECTOFFSETS = 0x02;
inline constexpr uint32_t DIEFF_CARTESIAN = 0x10;
inline constexpr uint32_t DIEFF_POLAR = 0x20;
inline constexpr uint32_t DIEFF_SPHERICAL = 0x40;

// SetParameters flags: which DIEFFECT members to take, and what to do then.
inline constexpr uint32_t DIEP_DURATION = 0x00000001;
inline constexpr uint32_t DIEP_SAMPLEPERIOD = 0x00000002;
inline constexpr uint32_t DIEP_GAIN = 0x00000004;
inline constexpr uint32_t DIEP_TRIGGERBUTTON = 0x00000008;
inline constexpr uint32_t DIEP_TRIGGERREPEATINTERVAL = 0x00000010;
inline constexpr uint32_t DIEP_AXES = 0x00000020;
inline constexpr uint32_t DIEP_DIRECTION = 0x00000040;
inline constexpr uint32_t DIEP_ENVELOPE = 0x00000080;
inline constexpr uint32_t DIEP_TYPESPECIFICPARAMS = 0x00000100;
inline constexpr uint32_t DIEP_ALLPARAMS = 0x000001FF;
inline constexpr uint32_t DIEP_START = 0x20000000;      // start after setting
inline constexpr uint32_t DIEP_NORESTART = 0x40000000;  // refuse if a restart is needed
inline constexpr uint32_t DIEP_NODOWNLOAD = 0x80000000; // store only

// IDirectInputEffect::Start flags.
inline constexpr uint32_t DIES_SOLO = 0x01;
inline constexpr uint32_t DIES_NODOWNLOAD = 0x80000000;

// Data format flag.
inline constexpr uint32_t DIDF_ABSAXIS = 0x01;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Extended joystick state, the state GetDeviceState fills after
// SetDataFormat(&c_dfDIJoystick2). Axes and sliders 0..65535 (centre 32768),
// hats in hundredths of a degree clockwise from forward or DIJOYSTATE_POV_CENTERED,
// a button is down when its 0x80 bit is set.
struct DIJOYSTATE2 {
    int32_t lX, lY, lZ, lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[128];
    int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    int32_t rglVSlider[2];
    int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
    int32_t rglASlider[2];
    int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    int32_t rglFSlider[2];
};
inline constexpr uint32_t DIJOYSTATE2_SIZE = 272;
inline constexpr uint32_t DIJOYSTATE_POV_CENTERED = 0xFFFFFFFFu;
inline constexpr int32_t DIJOYSTATE_AXIS_MAX = 65535;
inline constexpr int32_t DIJOYSTATE_AXIS_CENTER = 32768;
static_assert(sizeof(DIJOYSTATE2) == DIJOYSTATE2_SIZE, "DIJOYSTATE2 is 272 bytes");

// Object offsets in DIJOYSTATE2 (GetObjectInfo with DIPH_BYOFFSET, effect axes).
inline constexpr uint32_t DIJOFS_X = 0;
inline constexpr uint32_t DIJOFS_Y = 4;
inline constexpr uint32_t DIJOFS_Z = 8;
inline constexpr uint32_t DIJOFS_RX = 12;
inline constexpr uint32_t DIJOFS_RY = 16;
inline constexpr uint32_t DIJOFS_RZ = 20;
inline constexpr uint32_t DIJOFS_SLIDER(uint32_t n) { return 24 + 4 * n; } // n = 0, 1
inline constexpr uint32_t DIJOFS_POV(uint32_t n) { return 32 + 4 * n; }    // n = 0..3
inline constexpr uint32_t DIJOFS_BUTTON(uint32_t n) { return 48 + n; }     // n = 0..127
static_assert(offsetof(DIJOYSTATE2, lZ) == DIJOFS_Z);
static_assert(offsetof(DIJOYSTATE2, lRz) == DIJOFS_RZ);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == DIJOFS_SLIDER(0));
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == DIJOFS_POV(0));
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == DIJOFS_BUTTON(0));
static_assert(offsetof(DIJOYSTATE2, lVX) == 176);

// Data format token. Only &c_dfDIJoystick2 (or a record equal to it) is
// accepted by SetDataFormat.
struct DIDATAFORMAT {
    uint32_t dwSize;     // DIDATAFORMAT_SIZE
    uint32_t dwObjSize;  // size of one object description (16)
    uint32_t dwFlags;    // DIDF_ABSAXIS
    uint32_t dwDataSize; // size of the state record (272)
    uint32_t dwNumObjs;  // objects described (164)
};
inline constexpr uint32_t DIDATAFORMAT_SIZE = 20;
static_assert(sizeof(DIDATAFORMAT) == DIDATAFORMAT_SIZE);
extern const DIDATAFORMAT c_dfDIJoystick2;

// Device capabilities (GetCapabilities).
struct DIDEVCAPS {
    uint32_t dwSize;  // DIDEVCAPS_SIZE
    uint32_t dwFlags; // DIDC_*
    uint32_t dwDevType;
    uint32_t dwAxes;
    uint32_t dwButtons;
    uint32_t dwPOVs;
    uint32_t dwFFSamplePeriod;
    uint32_t dwFFMinTimeResolution;
    uint32_t dwFirmwareRevision;
    uint32_t dwHardwareRevision;
    uint32_t dwFFDriverVersion;
};
inline constexpr uint32_t DIDEVCAPS_SIZE = 44;
static_assert(sizeof(DIDEVCAPS) == DIDEVCAPS_SIZE);

// One enumerated device (EnumDevices callback).
inline constexpr size_t DINPUT_NAME_CHARS = 260; // names: up to 259 chars + terminator
struct DIDEVICEINSTANCEA {
    uint32_t dwSize; // DIDEVICEINSTANCEA_SIZE
    GUID guidInstance;
    GUID guidProduct;
    uint32_t dwDevType;
    char tszInstanceName[DINPUT_NAME_CHARS];
    char tszProductName[DINPUT_NAME_CHARS];
    GUID guidFFDriver;
    uint16_t wUsagePage;
    uint16_t wUsage;
};
inline constexpr uint32_t DIDEVICEINSTANCEA_SIZE = 580;
static_assert(sizeof(DIDEVICEINSTANCEA) == DIDEVICEINSTANCEA_SIZE);

// One device object (GetObjectInfo).
struct DIDEVICEOBJECTINSTANCEA {
    uint32_t dwSize; // DIDEVICEOBJECTINSTANCEA_SIZE (or the shorter _DX3 size)
    GUID guidType;
    uint32_t dwOfs;
    uint32_t dwType;
    uint32_t dwFlags;
    char tszName[DINPUT_NAME_CHARS];
    uint32_t dwFFMaxForce;
    uint32_t dwFFForceResolution;
    uint16_t wCollectionNumber;
    uint16_t wDesignatorIndex;
    uint16_t wUsagePage;
    uint16_t wUsage;
    uint32_t dwDimension;
    uint16_t wExponent;
    uint16_t wReserved;
};
inline constexpr uint32_t DIDEVICEOBJECTINSTANCEA_SIZE = 316;
inline constexpr uint32_t DIDEVICEOBJECTINSTANCEA_DX3_SIZE = 292; // up to tszName
using DIDEVICEOBJECTINSTANCE = DIDEVICEOBJECTINSTANCEA;
static_assert(sizeof(DIDEVICEOBJECTINSTANCEA) == DIDEVICEOBJECTINSTANCEA_SIZE);
static_assert(offsetof(DIDEVICEOBJECTINSTANCEA, dwFFMaxForce) == DIDEVICEOBJECTINSTANCEA_DX3_SIZE);

// Property header and the one-number property (SetProperty).
struct DIPROPHEADER {
    uint32_t dwSize;       // size of the whole property record (DIPROPDWORD_SIZE)
    uint32_t dwHeaderSize; // DIPROPHEADER_SIZE
    uint32_t dwObj;        // 0 with DIPH_DEVICE
    uint32_t dwHow;        // DIPH_*
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    uint32_t dwData;
};
// A text property: zero-terminated, up to 259 characters.
struct DIPROPSTRING {
    DIPROPHEADER diph;
    char sz[DINPUT_NAME_CHARS];
};
inline constexpr uint32_t DIPROPHEADER_SIZE = 16;
inline constexpr uint32_t DIPROPDWORD_SIZE = 20;
inline constexpr uint32_t DIPROPSTRING_SIZE = 276;
static_assert(sizeof(DIPROPHEADER) == DIPROPHEADER_SIZE);
static_assert(sizeof(DIPROPDWORD) == DIPROPDWORD_SIZE);
static_assert(sizeof(DIPROPSTRING) == DIPROPSTRING_SIZE);

// Envelope: levels 0..10000, times in microseconds.
struct DIENVELOPE {
    uint32_t dwSize; // DIENVELOPE_SIZE
    uint32_t dwAttackLevel;
    uint32_t dwAttackTime;
    uint32_t dwFadeLevel;
    uint32_t dwFadeTime;
};
inline constexpr uint32_t DIENVELOPE_SIZE = 20;
static_assert(sizeof(DIENVELOPE) == DIENVELOPE_SIZE);

// Type-specific parameters; magnitudes -10000..10000 unless said otherwise.
struct DICONSTANTFORCE {
    int32_t lMagnitude;
};
struct DIRAMPFORCE {
    int32_t lStart;
    int32_t lEnd;
};
struct DIPERIODIC {
    uint32_t dwMagnitude; // 0..10000
    int32_t lOffset;
    uint32_t dwPhase;  // hundredths of a degree, 0..35999
    uint32_t dwPeriod; // microseconds
};
struct DICONDITION {
    int32_t lOffset;               // centre of the condition, -10000..10000
    int32_t lPositiveCoefficient;  // -10000..10000
    int32_t lNegativeCoefficient;  // -10000..10000
    uint32_t dwPositiveSaturation; // 0..10000; 0 is taken as no limit
    uint32_t dwNegativeSaturation; // 0..10000; 0 is taken as no limit
    int32_t lDeadBand;             // 0..10000
};
static_assert(sizeof(DICONSTANTFORCE) == 4);
static_assert(sizeof(DIRAMPFORCE) == 8);
static_assert(sizeof(DIPERIODIC) == 16);
static_assert(sizeof(DICONDITION) == 24);

// Effect parameters (CreateEffect, SetParameters). Holds pointers, so its
// in-memory size differs from DIEFFECT_SIZE, the value dwSize must hold
// (DIEFFECT_DX6_SIZE is accepted too: the longer record of later versions,
// whose extra start-delay member this layer neither reads nor plays).
struct DIEFFECT {
    uint32_t dwSize;          // DIEFFECT_SIZE
    uint32_t dwFlags;         // DIEFF_*
    uint32_t dwDuration;      // microseconds, or INFINITE
    uint32_t dwSamplePeriod;  // microseconds, 0 for the default
    uint32_t dwGain;          // 0..10000
    uint32_t dwTriggerButton; // DIEB_NOTRIGGER
    uint32_t dwTriggerRepeatInterval;
    uint32_t cAxes;         // 0..DINPUT_MAX_EFFECT_AXES
    uint32_t* rgdwAxes;     // cAxes object offsets (DIEFF_OBJECTOFFSETS)
    int32_t* rglDirection;  // cAxes direction values
    DIENVELOPE* lpEnvelope; // or null for none
    uint32_t cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
};
inline constexpr uint32_t DIEFFECT_SIZE = 52;
inline constexpr uint32_t DIEFFECT_DX6_SIZE = 56; // the longer record (start delay not read)
inline constexpr uint32_t DINPUT_MAX_EFFECT_AXES = 2;

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

class IDirectInputEffect;
class IDirectInputDevice2;
using IDirectInputDevice = IDirectInputDevice2; // one class serves both interface ids

// Enumeration callback: one device per call; answer DIENUM_CONTINUE or DIENUM_STOP.
using LPDIENUMDEVICESCALLBACKA = int32_t (*)(const DIDEVICEINSTANCEA* instance, void* context);

// The input object: lists devices and creates them.
class IDirectInput {
public:
    // Calls callback once per device of type devType (DIDEVTYPE_JOYSTICK, or 0
    // for all) of every backend in backend order, before returning; stops when
    // the callback answers DIENUM_STOP. The callback may create the device it
    // is given (CreateDevice) before answering. flags: DIEDFL_ALLDEVICES or
    // DIEDFL_ATTACHEDONLY. DI_OK; S_FALSE when a backend could not look (the
    // list may lack devices that are there); DIERR_INVALIDPARAM for a null
    // callback or unknown flags.
    virtual HRESULT EnumDevices(uint32_t devType, LPDIENUMDEVICESCALLBACKA callback, void* context, uint32_t flags) = 0;
    // Creates the device with this instance GUID, routed to the backend that
    // listed it. DI_OK and *out (one reference, owned by the caller);
    // DIERR_DEVICENOTREG for a GUID no backend knows; DIERR_NOAGGREGATION when
    // outer is not null; DIERR_INVALIDPARAM for a null out. *out is null on
    // every failure (when out itself is not null).
    virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice2** out, void* outer) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInput() = default;
};

// One joystick.
class IDirectInputDevice2 {
public:
    // IID_IDirectInputDevice or IID_IDirectInputDevice2: DI_OK, *out is this
    // object with one more reference. Other ids: DIERR_NOINTERFACE, *out null.
    virtual HRESULT QueryInterface(const GUID& iid, IDirectInputDevice2** out) = 0;
    // Only c_dfDIJoystick2 is known: DI_OK. Other formats DIERR_INVALIDPARAM;
    // DIERR_ACQUIRED while acquired.
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    // window is opaque (may be null); flags as DISCL_* above, else
    // DIERR_INVALIDPARAM; DIERR_ACQUIRED while acquired.
    virtual HRESULT SetCooperativeLevel(void* window, uint32_t flags) = 0;
    // Fills caps (dwSize must be DIDEVCAPS_SIZE). A device that has gone away
    // still answers DI_OK, without DIDC_ATTACHED.
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    // how DIPH_BYOFFSET: object is a DIJOYSTATE2 offset. DI_OK and info filled
    // when the object exists; DIERR_NOTFOUND when not; DIERR_INVALIDPARAM for
    // another how or a dwSize other than DIDEVICEOBJECTINSTANCEA_SIZE/_DX3_SIZE.
    virtual HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, uint32_t object, uint32_t how) = 0;
    // DIPROP_AUTOCENTER with a DIPROPDWORD (sizes 20/16, object 0, DIPH_DEVICE,
    // data 0 or 1), DIPROP_FFGAIN likewise (data 0..10000: the device gain,
    // which scales every effect it plays). DIERR_UNSUPPORTED on a device
    // without force feedback or without that control, or for another property.
    virtual HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) = 0;
    // Reads a property into header's record (object 0, DIPH_DEVICE):
    //   DIPROP_FFGAIN (DIPROPDWORD): the gain last set (10000 before any),
    //     0 while DISFFC_SETACTUATORSOFF holds; DIPROP_AUTOCENTER: the value
    //     last set (on before any).
    //     DIERR_UNSUPPORTED when the device has no such control.
    //   DIPROP_FFSLOTS (DIPROPDWORD): effects the device holds at once, 0
    //     without force feedback.
    //   DIPROP_NODEPATH, DIPROP_PHYSICALPATH, DIPROP_UNIQUEID (DIPROPSTRING):
    //     the text, empty when the device has none.
    // DIERR_INVALIDPARAM for a null header, a record of the wrong size or
    // another object; DIERR_UNSUPPORTED for another property. Works on a
    // device that has gone away (the texts are those it had). A device that
    // tells nothing about itself keeps this default: DIERR_UNSUPPORTED.
    virtual HRESULT GetProperty(uint32_t property, DIPROPHEADER* header)
    {
        (void)property;
        (void)header;
        return DIERR_UNSUPPORTED;
    }
    // DI_OK: acquired by this call (also when it was held but had been lost
    // since); S_FALSE: held already. DIERR_INVALIDPARAM before SetDataFormat;
    // DIERR_INPUTLOST (or another failure) when the device is gone.
    virtual HRESULT Acquire() = 0;
    // DI_OK, or S_FALSE when not held. Stops and unloads every effect.
    virtual HRESULT Unacquire() = 0;
    // Refreshes the state. DI_OK; DIERR_NOTACQUIRED when not held;
    // DIERR_INPUTLOST when the device went away (it is then no longer held).
    virtual HRESULT Poll() = 0;
    // size must be DIJOYSTATE2_SIZE and data a DIJOYSTATE2. DI_OK;
    // DIERR_NOTACQUIRED when not held; DIERR_INPUTLOST when the device went
    // away (it is then no longer held and data is untouched).
    virtual HRESULT GetDeviceState(uint32_t size, void* data) = 0;
    // Creates an effect of this type (GUID_ConstantForce ...). params, when not
    // null, are taken as with SetParameters(params, DIEP_ALLPARAMS |
    // DIEP_NODOWNLOAD). DI_OK and *out (one reference); DIERR_UNSUPPORTED for
    // an unknown type or a device without force feedback; DIERR_NOAGGREGATION
    // when outer is not null; DIERR_INVALIDPARAM for bad params or null out.
    virtual HRESULT CreateEffect(const GUID& type, const DIEFFECT* params, IDirectInputEffect** out, void* outer) = 0;
    // DISFFC_* command. DI_OK; DIERR_NOTEXCLUSIVEACQUIRED when not held
    // exclusively; DIERR_UNSUPPORTED without force feedback.
    virtual HRESULT SendForceFeedbackCommand(uint32_t command) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInputDevice2() = default;
};

// One force-feedback effect on one device.
class IDirectInputEffect {
public:
    // Sends the stored parameters to the device. DI_OK (S_FALSE when already
    // there); DIERR_NOTEXCLUSIVEACQUIRED when the device is not held;
    // DIERR_INCOMPLETEEFFECT before any type-specific parameters were given;
    // DIERR_DEVICEFULL when the device has no room.
    virtual HRESULT Download() = 0;
    // Takes the members flags selects (DIEP_*), checking them all first (a
    // refused call changes nothing). Then downloads unless DIEP_NODOWNLOAD,
    // and starts with DIEP_START. DI_OK; DI_TRUNCATED when a value was limited
    // to its range; DI_DOWNLOADSKIPPED when the device is not held (and no
    // DIEP_START); DIERR_NOTEXCLUSIVEACQUIRED with DIEP_START on a device not
    // held; DIERR_INVALIDPARAM for a bad record.
    virtual HRESULT SetParameters(const DIEFFECT* params, uint32_t flags) = 0;
    // Plays the effect from its beginning (restarts it when playing).
    // iterations: 1 (INFINITE repeats until stopped); flags 0 or DIES_*.
    // DIERR_NOTEXCLUSIVEACQUIRED when not held; DIERR_INCOMPLETEEFFECT before
    // parameters.
    virtual HRESULT Start(uint32_t iterations, uint32_t flags) = 0;
    // Stops playing. DI_OK; DIERR_NOTEXCLUSIVEACQUIRED when not held.
    virtual HRESULT Stop() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInputEffect() = default;
};

// Creates the input object over the backends set with dinput_SetBackends.
// instance is opaque and not read. version: DINPUT_VERSION (0x0300..0x0500
// accepted; newer gives DIERR_OLDDIRECTINPUTVERSION, older
// DIERR_BETADIRECTINPUTVERSION). DI_OK and *out (one reference);
// DIERR_INVALIDPARAM for a null out; DIERR_NOAGGREGATION when outer is not
// null. *out is null on every failure.
HRESULT DirectInputCreateA(void* instance, uint32_t version, IDirectInput** out, void* outer);

// ---------------------------------------------------------------------------
// Backends (their table is defined in dinput_core.h; callers only hand it on)
// ---------------------------------------------------------------------------

struct DINPUT_BACKEND;

inline constexpr int32_t DINPUT_MAX_BACKENDS = 8;

// Chooses the backends the next DirectInputCreateA uses, in enumeration order.
// The table is copied; the backends themselves must outlive their use.
// count 0 leaves no backend (no devices). Gives 0; -1 (and the choice
// unchanged) when backends is null with count > 0, count is negative or above
// DINPUT_MAX_BACKENDS, or an entry is null or lacks name, EnumDevices or
// CreateDevice. Input objects already created keep their backends.
int32_t dinput_SetBackends(const DINPUT_BACKEND* const* backends, int32_t count);

// Starts watching the chosen backends for devices that come and go. Gives
// one descriptor, readable while any backend has news, for the event loop
// to watch (it stays owned by the layer), or -1 when no backend can tell.
// While watching, gives the same descriptor again.
int32_t dinput_WatchDevices(void);

// Reads what the backends' watches hold, without blocking. Gives 1 when a
// device may have come or gone since the last call (enumerate again to
// learn which), else 0 (also while not watching).
int32_t dinput_TakeDeviceChanges(void);

// Stops watching; the descriptor is closed. Nothing while not watching.
void dinput_UnwatchDevices(void);
