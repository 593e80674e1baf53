#include "joy/ejoy_effect.h"

#include <chrono>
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

// The commands of one device and the parameters each of its input-layer
// effects holds.
struct EFFECT_RECORDS {
    EJOY_COMMAND ring[EJOY_COMMAND_RING];
    int32_t next;                               // slot of the next command
    int32_t count;                              // commands kept
    uint32_t serial;                            // commands ever recorded
    const void* partSource[EJOY_COMMAND_PARTS]; // null: free
    const EJOY_EFFECT* partOwner[EJOY_COMMAND_PARTS];
    DINPUT_EFFECT_PARAMS partParams[EJOY_COMMAND_PARTS];
};

struct EFFECT_RECORDER {
    const EJOY_INFO* device;
    EFFECT_RECORDS* records;
};

EFFECT_RECORDER effect_recorders[EJOY_COMMAND_DEVICES] = {};
int64_t (*effect_clock)(void) = nullptr;

int64_t effect_SteadyUs(void)
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

EFFECT_RECORDS* effect_Records(const EJOY_INFO* device)
{
    if (device == nullptr) {
        return nullptr;
    }
    for (const EFFECT_RECORDER& recorder : effect_recorders) {
        if (recorder.device == device) {
            return recorder.records;
        }
    }
    return nullptr;
}

// The device's records, made on first need; null when every recorder is
// taken or memory runs out.
EFFECT_RECORDS* effect_ClaimRecords(const EJOY_INFO* device)
{
    EFFECT_RECORDS* records = effect_Records(device);
    if (records != nullptr) {
        return records;
    }
    for (EFFECT_RECORDER& recorder : effect_recorders) {
        if (recorder.device == nullptr) {
            records = static_cast<EFFECT_RECORDS*>(emem_Alloc("_EJOY_COMMANDS", sizeof(EFFECT_RECORDS)));
            if (records == nullptr) {
                return nullptr;
            }
            recorder.device = device;
            recorder.records = records;
            return records;
        }
    }
    return nullptr;
}

void effect_ReleaseRecords(const EJOY_INFO* device)
{
    for (EFFECT_RECORDER& recorder : effect_recorders) {
        if (recorder.device == device) {
            emem_Free(recorder.records);
            recorder = EFFECT_RECORDER{};
        }
    }
}

// The parameter copy of one input-layer effect, or null when not followed.
DINPUT_EFFECT_PARAMS* effect_PartParams(EFFECT_RECORDS* records, const void* source)
{
    for (int32_t n = 0; n < EJOY_COMMAND_PARTS; ++n) {
        if (records->partSource[n] == source) {
            return &records->partParams[n];
        }
    }
    return nullptr;
}

// The next ring entry, filled with what every command has.
EJOY_COMMAND* effect_NewCommand(EFFECT_RECORDS* records, const EJOY_EFFECT* effect, const void* source, int32_t what,
                                int32_t result)
{
    EJOY_COMMAND* command = &records->ring[records->next];
    records->next = (records->next + 1) % EJOY_COMMAND_RING;
    if (records->count < EJOY_COMMAND_RING) {
        ++records->count;
    }
    ++records->serial;
    command->timeUs = ejoy_EffectNowUs();
    command->what = what;
    command->kind = effect->kind;
    command->source = source;
    command->result = result;
    command->accepted = 1;
    return command;
}

// Records a start of dieffect with parameters and flags and the device's
// answer; an accepted start becomes what the effect holds.
void effect_RecordStart(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, const DIEFFECT* parameters, uint32_t flags,
                        int32_t result, int32_t reached)
{
    EFFECT_RECORDS* records = effect_Records(effect->device);
    if (records == nullptr) {
        return;
    }
    DINPUT_EFFECT_PARAMS* held = effect_PartParams(records, dieffect);
    EJOY_COMMAND* command = effect_NewCommand(records, effect, dieffect, EJOY_COMMAND_START, result);
    command->accepted = reached != 0 && ejoy_EffectAccepted(result) != 0 ? 1 : 0;
    if (held != nullptr) {
        command->params = *held;
        if (dinput_EffectParamsApply(&command->params, parameters, flags) < 0) {
            command->params = *held;
        } else if (command->accepted != 0) {
            *held = command->params;
        }
    } else {
        dinput_EffectParamsInit(&command->params, DINPUT_EFFECT_NONE);
    }
}

} // namespace

int64_t ejoy_EffectNowUs(void) { return effect_clock != nullptr ? effect_clock() : effect_SteadyUs(); }

void ejoy_EffectSetClock(int64_t (*nowUs)(void)) { effect_clock = nowUs; }

int32_t ejoy_EffectCommandCount(const EJOY_INFO* device)
{
    const EFFECT_RECORDS* records = effect_Records(device);
    return records != nullptr ? records->count : 0;
}

const EJOY_COMMAND* ejoy_EffectCommandAt(const EJOY_INFO* device, int32_t index)
{
    const EFFECT_RECORDS* records = effect_Records(device);
    if (records == nullptr || index < 0 || index >= records->count) {
        return nullptr;
    }
    const int32_t oldest = (records->next - records->count + EJOY_COMMAND_RING) % EJOY_COMMAND_RING;
    return &records->ring[(oldest + index) % EJOY_COMMAND_RING];
}

uint32_t ejoy_EffectCommandSerial(const EJOY_INFO* device)
{
    const EFFECT_RECORDS* records = effect_Records(device);
    return records != nullptr ? records->serial : 0;
}

void ejoy_EffectRecordCreate(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, const GUID& type,
                             const DIEFFECT* parameters)
{
    if (effect == nullptr || dieffect == nullptr || parameters == nullptr) {
        return;
    }
    EFFECT_RECORDS* records = effect_ClaimRecords(effect->device);
    if (records == nullptr) {
        return;
    }
    DINPUT_EFFECT_PARAMS* held = effect_PartParams(records, dieffect);
    if (held == nullptr) {
        held = effect_PartParams(records, nullptr); // a free slot
    }
    if (held == nullptr) {
        return;
    }
    records->partSource[held - records->partParams] = dieffect;
    records->partOwner[held - records->partParams] = effect;
    dinput_EffectParamsInit(held, dinput_EffectTypeFromGuid(&type));
    dinput_EffectParamsApply(held, parameters, DIEP_ALLPARAMS);
}

void ejoy_EffectRecordStop(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, int32_t result)
{
    if (effect == nullptr || dieffect == nullptr) {
        return;
    }
    EFFECT_RECORDS* records = effect_Records(effect->device);
    if (records != nullptr) {
        effect_NewCommand(records, effect, dieffect, EJOY_COMMAND_STOP, result);
    }
}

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
    // Its input-layer effects are gone: their parameter copies too.
    if (EFFECT_RECORDS* records = effect_Records(device)) {
        for (int32_t n = 0; n < EJOY_COMMAND_PARTS; ++n) {
            if (records->partOwner[n] == effect) {
                records->partSource[n] = nullptr;
                records->partOwner[n] = nullptr;
            }
        }
    }
    effect_Unlink(effect);
    emem_Free(effect);
    ejoy_EffectRenumber(device);
    if (device->effectCount == 0) {
        effect_ReleaseRecords(device);
    }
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

int32_t ejoy_EffectOperate(EJOY_EFFECT* effect, int32_t operation, const EJOY_EFFECT_OPS* ops)
{
    if (effect == nullptr || ops == nullptr) {
        return -1;
    }
    int32_t (*run)(EJOY_EFFECT*) = nullptr;
    switch (operation) {
    case EJOY_EFFECT_CREATE:
        run = ops->create;
        break;
    case EJOY_EFFECT_RELEASE:
        run = ops->release;
        break;
    case EJOY_EFFECT_RESET:
        run = ops->reset;
        break;
    case EJOY_EFFECT_START:
        run = ops->start;
        break;
    case EJOY_EFFECT_STOP:
        run = ops->stop;
        break;
    default:
        break;
    }
    return run != nullptr ? run(effect) : -1;
}

int32_t ejoy_EffectReset(EJOY_EFFECT* effect) { return effect_Operation(effect, EJOY_EFFECT_RESET); }

int32_t ejoy_EffectStart(EJOY_EFFECT* effect)
{
    if (effect != nullptr) {
        effect->answer = EJOY_ANSWER{DI_OK, nullptr};
    }
    return effect_Operation(effect, EJOY_EFFECT_START);
}

int32_t ejoy_EffectStop(EJOY_EFFECT* effect)
{
    if (effect != nullptr) {
        effect->answer = EJOY_ANSWER{DI_OK, nullptr};
    }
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
    const int32_t acquired = ejoy_InfoAcquire(effect->device);
    if (acquired < 0) {
        effect->answer = effect->device != nullptr && effect->device->answer.step != nullptr
                             ? effect->device->answer
                             : EJOY_ANSWER{DIERR_NOTACQUIRED, "acquire"};
    }
    return acquired;
}

int32_t ejoy_EffectSend(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, DIEFFECT* parameters, uint32_t flags,
                        const char* downloadContext, const char* parametersContext, int32_t* code)
{
    if (effect == nullptr || effect->device == nullptr || effect->device->device == nullptr || dieffect == nullptr ||
        parameters == nullptr || code == nullptr) {
        return -1;
    }
    IDirectInputDevice2* device = effect->device->device;

    // Refused for want of a slot and nothing changed since: asking again
    // every tick would only fail again.
    if (effect->slotRefused != 0 && effect->slotEpoch == effect->device->slotEpoch &&
        ++effect->slotWaits < EJOY_SLOT_RETRY_SENDS) {
        ejoy_ReportResult(downloadContext, DIERR_DEVICEFULL);
        effect->answer = EJOY_ANSWER{DIERR_DEVICEFULL, "download"};
        return -1;
    }
    HRESULT hr = dieffect->Download();
    ejoy_ReportResult(downloadContext, hr);
    effect->answer = EJOY_ANSWER{hr, "download"};
    if (hr == DIERR_DEVICEFULL) {
        // Every slot holds an effect that plays: keep them playing and leave
        // this one out until something changes. (Letting the device go
        // would unload them all, and each tick would refill and refuse
        // again.)
        effect->slotRefused = 1;
        effect->slotEpoch = effect->device->slotEpoch;
        effect->slotWaits = 0;
        return -1;
    }
    effect->slotRefused = 0;
    if (FAILED(hr)) {
        // The device may have been lost: give it up and take it again; the
        // parameters below download the effect anew.
        if (FAILED(device->Unacquire()) || ejoy_EffectAcquire(effect) < 0) {
            effect_RecordStart(effect, dieffect, parameters, flags, hr, 0);
            return -1;
        }
    }

    device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON);

    hr = dieffect->SetParameters(parameters, flags);
    ejoy_ReportResult(parametersContext, hr);
    effect->answer = EJOY_ANSWER{hr, "set parameters"};
    dieffect->Start(1, 0);
    effect_RecordStart(effect, dieffect, parameters, flags, hr, 1);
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
