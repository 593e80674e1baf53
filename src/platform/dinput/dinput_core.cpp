// dinput_core: the device and effect base classes backends build on.
#include "platform/dinput/dinput_core.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Device base
// ---------------------------------------------------------------------------

DinputDeviceBase::DinputDeviceBase()
    : references_(1), formatSet_(0), acquired_(0), cooperation_(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
      autoCenter_(DIPROPAUTOCENTER_ON), gain_(DI_FFNOMINALMAX), actuatorsOff_(0), effects_(nullptr)
{
}

DinputDeviceBase::~DinputDeviceBase() = default;

uint32_t DinputDeviceBase::AddRef() { return ++references_; }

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

int32_t DinputDeviceBase::IsAcquired() const { return acquired_; }

int32_t DinputDeviceBase::IsExclusive() const
{
    return acquired_ != 0 && (cooperation_ & DISCL_EXCLUSIVE) != 0 ? 1 : 0;
}

uint32_t DinputDeviceBase::CooperativeFlags() const { return cooperation_; }

HRESULT DinputDeviceBase::QueryInterface(const GUID& iid, IDirectInputDevice2** out)
{
    if (out == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (dinput_GuidEqual(&iid, &IID_IDirectInputDevice2) == 0 && dinput_GuidEqual(&iid, &IID_IDirectInputDevice) == 0) {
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
    (void)window; // focus is not tracked: every level works in the background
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

HRESULT DinputDeviceBase::OnGain(uint32_t gain)
{
    (void)gain;
    return DIERR_UNSUPPORTED;
}

HRESULT DinputDeviceBase::SetProperty(uint32_t property, const DIPROPHEADER* header)
{
    if (header == nullptr) {
        return DIERR_INVALIDPARAM;
    }
    if (property != DIPROP_AUTOCENTER && property != DIPROP_FFGAIN) {
        return DIERR_UNSUPPORTED;
    }
    if (header->dwSize != DIPROPDWORD_SIZE || header->dwHeaderSize != DIPROPHEADER_SIZE ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
        return DIERR_INVALIDPARAM;
    }
    const auto* value = reinterpret_cast<const DIPROPDWORD*>(header);
    if (property == DIPROP_FFGAIN) {
        if (value->dwData > DI_FFNOMINALMAX) {
            return DIERR_INVALIDPARAM;
        }
        if (HasForceFeedback() == 0 || HasGain() == 0) {
            return DIERR_UNSUPPORTED;
        }
        const HRESULT hr = OnGain(value->dwData);
        if (SUCCEEDED(hr)) {
            gain_ = value->dwData;
        }
        return hr;
    }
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
        value->dwData = property == DIPROP_FFGAIN ? (actuatorsOff_ != 0 ? 0 : gain_) : autoCenter_;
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

HRESULT DinputDeviceBase::CreateEffect(const GUID& type, const DIEFFECT* params, IDirectInputEffect** out, void* outer)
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
        const HRESULT hr = dinput_EffectParamsApply(&initial, params, DIEP_ALLPARAMS);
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
        actuatorsOff_ = command == DISFFC_SETACTUATORSOFF ? 1 : 0;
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

uint32_t DinputEffectBase::AddRef() { return ++references_; }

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

const DINPUT_EFFECT_PARAMS* DinputEffectBase::Params() const { return &params_; }

int32_t DinputEffectBase::IsDownloaded() const { return downloaded_; }

int32_t DinputEffectBase::IsStarted() const { return started_; }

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
    constexpr uint32_t known = DIEP_ALLPARAMS | DIEP_START | DIEP_NORESTART | DIEP_NODOWNLOAD;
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
