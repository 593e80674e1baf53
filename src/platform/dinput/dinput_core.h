// dinput_core: what a backend of the input layer is made of.
//
// Only backends (evdev, the simulated stick, test fakes) and the layer itself
// include this header; callers use dinput.h and never see the backend table
// or the base classes. A backend is a DINPUT_BACKEND table handed to
// dinput_SetBackends; its devices derive from DinputDeviceBase and its effects
// from DinputEffectBase, which do the reference counting, the argument checks
// and the acquire/download/start rules, so a backend writes only the hooks.
#pragma once

#include <cstdint>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_params.h"

// ---------------------------------------------------------------------------
// The backend table
// ---------------------------------------------------------------------------

// A backend: one table of functions, filled once, never changed. Devices it
// creates are ordinary IDirectInputDevice2 objects (see DinputDeviceBase).
struct DINPUT_BACKEND {
    // Short name for messages ("evdev", "sim"). Not null.
    const char* name;
    // Calls found(instance, context) once per device it has now, in a stable
    // order, with a fully filled record (dwSize DIDEVICEINSTANCEA_SIZE,
    // dwDevType DIDEVTYPE_JOYSTICK, zero-terminated names); stops when found
    // answers DIENUM_STOP. Gives the number of devices passed, or -1 when it
    // cannot look (then it passed none). Required.
    int32_t (*EnumDevices)(LPDIENUMDEVICESCALLBACKA found, void* context);
    // Creates the device with this instance GUID. DI_OK and *out (one
    // reference); DIERR_DEVICENOTREG when the GUID is not one of its own;
    // another failure code when the device cannot be opened. Required.
    HRESULT (*CreateDevice)(const GUID* instance, IDirectInputDevice2** out);
    // Frees what the backend keeps between input objects; called when the last
    // input object is released. Optional (null).
    void (*Shutdown)(void);
    // Starts watching for devices that come and go: gives a descriptor that
    // becomes readable when one may have, or -1 when the backend cannot tell.
    // Optional (null: its devices never change while the program runs).
    int32_t (*WatchOpen)(void) = nullptr;
    // Reads everything pending on the descriptor without blocking; gives 1
    // when a device may have come or gone since the last call, else 0.
    // Required with WatchOpen.
    int32_t (*WatchTake)(void) = nullptr;
    // Stops watching and closes the descriptor. Required with WatchOpen.
    void (*WatchClose)(void) = nullptr;
};

// ---------------------------------------------------------------------------
// Helper base classes for backends
// ---------------------------------------------------------------------------

class DinputEffectBase;

// A device with reference counting, argument checks and the acquire/effect
// bookkeeping done; a backend fills in the hooks. Objects are created with
// new and start with one reference.
class DinputDeviceBase : public IDirectInputDevice2 {
public:
    DinputDeviceBase();
    DinputDeviceBase(const DinputDeviceBase&) = delete;
    DinputDeviceBase& operator=(const DinputDeviceBase&) = delete;

    HRESULT QueryInterface(const GUID& iid, IDirectInputDevice2** out) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(void* window, uint32_t flags) override;
    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, uint32_t object, uint32_t how) override;
    HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) override;
    HRESULT GetProperty(uint32_t property, DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT Poll() override;
    HRESULT GetDeviceState(uint32_t size, void* data) override;
    HRESULT CreateEffect(const GUID& type, const DIEFFECT* params, IDirectInputEffect** out, void* outer) override;
    HRESULT SendForceFeedbackCommand(uint32_t command) override;
    uint32_t Release() override;

    // One more reference; gives the new count.
    uint32_t AddRef();
    // 1 while acquired, else 0.
    int32_t IsAcquired() const;
    // 1 when acquired with DISCL_EXCLUSIVE, else 0.
    int32_t IsExclusive() const;
    // The DISCL_* flags last set (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND before
    // any SetCooperativeLevel).
    uint32_t CooperativeFlags() const;

protected:
    ~DinputDeviceBase() override;

    // Hooks. Called only with checked arguments.
    // Fills flags (DIDC_*, incl. DIDC_ATTACHED while present), type and
    // counts; dwSize is already set and the rest zeroed.
    virtual void FillCapabilities(DIDEVCAPS* caps) = 0;
    // 1 when an object sits at this DIJOYSTATE2 offset (axes, sliders, hats,
    // buttons), else 0; may fill info's name, type and offset.
    virtual int32_t FindObject(uint32_t offset, DIDEVICEOBJECTINSTANCEA* info) = 0;
    // 1 when the device plays force feedback (checked by the effect calls).
    virtual int32_t HasForceFeedback() = 0;
    // Takes hold of the device: DI_OK, or a failure (DIERR_INPUTLOST for a
    // device that is gone). Called only when not held.
    virtual HRESULT OnAcquire() = 0;
    // Lets go of the device. Effects were already stopped and unloaded.
    virtual void OnUnacquire() {}
    // Reads new input: DI_OK or DIERR_INPUTLOST (the base then lets go).
    virtual HRESULT OnPoll() { return DI_OK; }
    // Fills the state (prefilled by the caller): DI_OK or DIERR_INPUTLOST.
    // Must not allocate.
    virtual HRESULT ReadState(DIJOYSTATE2* state) = 0;
    // Auto-centre spring on (1) or off (0). Default DIERR_UNSUPPORTED.
    virtual HRESULT OnAutoCenter(uint32_t on);
    // The device gain, 0..10000 (DIPROP_FFGAIN), on a device with a gain
    // control. Default DIERR_UNSUPPORTED.
    virtual HRESULT OnGain(uint32_t gain);
    // What the device offers for GetProperty: 1 when it has a gain control
    // (DISFFC_SETACTUATORSON/_OFF set full or no gain), 1 when it has an
    // auto-centre spring; its effect slots; its node path, physical path
    // and unique id (written into text, DINPUT_NAME_CHARS bytes, already
    // empty). Defaults: none, 0, empty.
    virtual int32_t HasGain() { return 0; }
    virtual int32_t HasAutoCenter() { return 0; }
    virtual uint32_t EffectSlots() { return 0; }
    virtual void DescribeText(uint32_t property, char* text)
    {
        (void)property;
        (void)text;
    }
    // Creates an effect object of a known type (DINPUT_EFFECT_*) for this
    // device: DI_OK and *out, or a failure. Default DIERR_UNSUPPORTED.
    virtual HRESULT OnCreateEffect(int32_t type, DinputEffectBase** out);
    // A DISFFC_* command on a held device. Default DI_OK.
    virtual HRESULT OnCommand(uint32_t command);
    // 1 when a held device has gone away since it was acquired. This is the
    // one place the lost-device rule lives: Acquire then lets go (effects
    // unloaded) and calls OnAcquire afresh, so a device that is back answers
    // DI_OK (the caller sends its effects again) and one still gone answers
    // OnAcquire's failure (DIERR_INPUTLOST). Default 0.
    virtual int32_t IsLost() { return 0; }
    // Lets go after the device reported itself gone (no OnUnacquire call).
    void MarkLost();

private:
    friend class DinputEffectBase;
    void UnloadEffects();

    uint32_t references_;
    int32_t formatSet_;
    int32_t acquired_;
    uint32_t cooperation_;
    uint32_t autoCenter_;       // last auto-centre value set
    uint32_t gain_;             // device gain last set (DIPROP_FFGAIN)
    int32_t actuatorsOff_;      // 1 while DISFFC_SETACTUATORSOFF holds (the gain reads 0)
    DinputEffectBase* effects_; // live effects of this device, newest first
};

// An effect with reference counting, parameter checks and the
// download/start rules done; a backend plays it in the hooks. It holds a
// reference to its device, so a device lives as long as its effects.
class DinputEffectBase : public IDirectInputEffect {
public:
    // type: DINPUT_EFFECT_*. device must not be null.
    DinputEffectBase(DinputDeviceBase* device, int32_t type);
    DinputEffectBase(const DinputEffectBase&) = delete;
    DinputEffectBase& operator=(const DinputEffectBase&) = delete;

    HRESULT Download() override;
    HRESULT SetParameters(const DIEFFECT* params, uint32_t flags) override;
    HRESULT Start(uint32_t iterations, uint32_t flags) override;
    HRESULT Stop() override;
    uint32_t Release() override;

    uint32_t AddRef();
    // The parameters as stored (always valid for reading).
    const DINPUT_EFFECT_PARAMS* Params() const;
    // 1 while downloaded, else 0.
    int32_t IsDownloaded() const;
    // 1 after a successful Start until Stop or unload (the hooks track the end
    // of a limited duration themselves), else 0.
    int32_t IsStarted() const;

protected:
    ~DinputEffectBase() override;

    // Puts Params() on the device (new or changed). DI_OK or a failure
    // (DIERR_DEVICEFULL, DIERR_INPUTLOST).
    virtual HRESULT OnDownload() = 0;
    // Plays from the beginning, iterations times. DI_OK or a failure.
    virtual HRESULT OnStart(uint32_t iterations) = 0;
    // Stops playing. DI_OK or a failure.
    virtual HRESULT OnStop() = 0;
    // Removes the effect from the device (on unacquire or release) after it
    // was stopped. Default nothing.
    virtual void OnUnload() {}

    DinputDeviceBase* device_;

private:
    friend class DinputDeviceBase;
    void Unload();

    uint32_t references_;
    int32_t downloaded_;
    int32_t stale_; // parameters changed since the last download
    int32_t started_;
    DINPUT_EFFECT_PARAMS params_;
    DinputEffectBase* nextOfDevice_;
};
