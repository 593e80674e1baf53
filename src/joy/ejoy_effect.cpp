#include "joy/ejoy_effect.h"

#include <climits>
#include <cstring>

#include "joy/ejoy_result.h"
#include "util/emem.h"

namespace {

int32_t effect_Operation(EJOY_EFFECT* effect, int32_t operation)
{
    if (effect == nullptr || effect->function == nullptr) {
        return -1;
    }
    return effect->function(effect, operation);
}

void effect_Unlink(EJOY_EFFECT* effect)
{
    EJOY_INFO* device = effect->device;
    if (effect->prev != nullptr) {
        effect->prev->next = effect->next;
    } else {
        device->effectFirst = effect->next;
    }
    if (effect->next != nullptr) {
        effect->next->prev = effect->prev;
    } else {
        device->effectLast = effect->prev;
    }
    effect->prev = nullptr;
    effect->next = nullptr;
    --device->effectCount;
}

}  // namespace

EJOY_EFFECT* ejoy_EffectCreate(EJOY_INFO* device, const char* name, int32_t kind, int32_t size,
                               EJOY_EFFECT_FUNCTION function)
{
    if (device == nullptr || function == nullptr || size < static_cast<int32_t>(sizeof(EJOY_EFFECT))) {
        return nullptr;
    }
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength > static_cast<size_t>(INT32_MAX - 1 - size)) {
        return nullptr;
    }
    const int32_t length = static_cast<int32_t>(nameLength);
    auto* effect = static_cast<EJOY_EFFECT*>(emem_Alloc("_EJOY_EFFECT", size + length + 1));
    if (effect == nullptr) {
        return nullptr;
    }

    effect->device = device;
    effect->name = reinterpret_cast<char*>(effect) + size;
    emem_Copy(effect->name, name, length);
    effect->name[length] = '\0';
    effect->kind = kind;
    effect->size = size;
    effect->function = function;

    effect->prev = device->effectLast;
    if (device->effectLast != nullptr) {
        device->effectLast->next = effect;
    } else {
        device->effectFirst = effect;
    }
    device->effectLast = effect;
    ++device->effectCount;
    ejoy_EffectRenumber(device);

    if (effect_Operation(effect, EJOY_EFFECT_CREATE) < 0) {
        ejoy_EffectDestroy(effect);
        return nullptr;
    }
    effect_Operation(effect, EJOY_EFFECT_RESET);
    return effect;
}

int32_t ejoy_EffectDestroy(EJOY_EFFECT* effect)
{
    if (effect == nullptr || effect->device == nullptr) {
        return -1;
    }
    EJOY_INFO* device = effect->device;
    effect_Operation(effect, EJOY_EFFECT_RELEASE);
    effect_Unlink(effect);
    emem_Free(effect);
    ejoy_EffectRenumber(device);
    return 0;
}

void ejoy_EffectRenumber(EJOY_INFO* device)
{
    if (device == nullptr) {
        return;
    }
    int32_t index = 0;
    for (EJOY_EFFECT* effect = device->effectFirst; effect != nullptr; effect = effect->next) {
        effect->index = index++;
    }
}

int32_t ejoy_EffectReset(EJOY_EFFECT* effect)
{
    return effect_Operation(effect, EJOY_EFFECT_RESET);
}

int32_t ejoy_EffectStart(EJOY_EFFECT* effect)
{
    return effect_Operation(effect, EJOY_EFFECT_START);
}

int32_t ejoy_EffectStop(EJOY_EFFECT* effect)
{
    return effect_Operation(effect, EJOY_EFFECT_STOP);
}

EJOY_EFFECT* ejoy_EffectFind(EJOY_INFO* device, int32_t kind)
{
    if (device == nullptr) {
        return nullptr;
    }
    for (EJOY_EFFECT* effect = device->effectFirst; effect != nullptr; effect = effect->next) {
        if (effect->kind == kind) {
            return effect;
        }
    }
    return nullptr;
}

int32_t ejoy_EffectAcquire(EJOY_EFFECT* effect)
{
    if (effect == nullptr) {
        return -1;
    }
    return ejoy_InfoAcquire(effect->device);
}

int32_t ejoy_EffectSend(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, DIEFFECT* parameters,
                        uint32_t flags, const char* downloadContext,
                        const char* parametersContext, int32_t* code)
{
    if (effect == nullptr || effect->device == nullptr || effect->device->device == nullptr ||
        dieffect == nullptr || parameters == nullptr || code == nullptr) {
        return -1;
    }
    IDirectInputDevice2* device = effect->device->device;

    // Refused for want of a slot and nothing changed since: asking again
    // every tick would only fail again.
    if (effect->slotRefused != 0 && effect->slotEpoch == effect->device->slotEpoch) {
        ejoy_ReportResult(downloadContext, DIERR_DEVICEFULL);
        return -1;
    }
    HRESULT hr = dieffect->Download();
    ejoy_ReportResult(downloadContext, hr);
    if (hr == DIERR_DEVICEFULL) {
        // Every slot holds an effect that plays: keep them playing and leave
        // this one out until something changes. (Letting the device go
        // would unload them all, and each tick would refill and refuse
        // again.)
        effect->slotRefused = 1;
        effect->slotEpoch = effect->device->slotEpoch;
        return -1;
    }
    effect->slotRefused = 0;
    if (FAILED(hr)) {
        // The device may have been lost: give it up and take it again; the
        // parameters below download the effect anew.
        if (FAILED(device->Unacquire())) {
            return -1;
        }
        if (ejoy_InfoAcquire(effect->device) < 0) {
            return -1;
        }
    }

    device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON);

    hr = dieffect->SetParameters(parameters, flags);
    ejoy_ReportResult(parametersContext, hr);
    dieffect->Start(1, 0);
    *code = hr;
    return 0;
}

int32_t ejoy_EffectAccepted(int32_t code)
{
    switch (code) {
    case DI_OK:
    case DI_EFFECTRESTARTED:
    case DI_DOWNLOADSKIPPED:
    case DI_TRUNCATED:
    case DI_TRUNCATEDANDRESTARTED:
        return 1;
    default:
        return 0;
    }
}
