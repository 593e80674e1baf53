/*
 * Turns six kinds of joystick feedback (Force, Resistence, Vibrate, Twitch, Jolt, Shock) into
 * DirectInput effects and keeps the table that describes each kind. Each kind follows one path: a
 * Create function asks ejoy_EffectCreate for a record sized for the kind and stores the kind's
 * fields, the create operation builds the DirectInput effect with placeholder parameters, start
 * turns the fractions into device numbers of up to 10000 and sends them with a start flag, stop
 * halts the effect and release frees the interface. Each kind's public Function entry checks the
 * record with kind_As and hands it, with the kind's ops table, to ejoy_EffectOperate. Force,
 * Resistence and Vibrate remember the values last sent and skip a start that would send the same
 * values, unless the acquire returns 1; stop and reset clear that memory. The kind table is module
 * state that ejoy_KindsUse can point at another array, read by index, by number and in check
 * order.
 */
#include "joy/ejoy_kinds.h"

#include <cmath>
#include <cstdint>

#include "joy/ejoy_result.h"

namespace {

// Report contexts of one kind.
struct KIND_TEXTS {
    const char* create;
    const char* download;
    const char* parameters;
    const char* stop;
    // Contexts ending in (2) report the second, buzz effect of Twitch and Jolt; only kick_Start
    // and kick_Stop use them.
    const char* download2;
    const char* parameters2;
    const char* stop2;
};

// clang-format off
#define KIND_TEXTS_OF(kind)                                                                                   \
    {"ejoy_Effect" kind "FunctionCreate::CreateEffect", "ejoy_Effect" kind "FunctionStart::DownLoad",          \
     "ejoy_Effect" kind "FunctionStart::SetParameters", "ejoy_Effect" kind "FunctionStop::Stop",               \
     "ejoy_Effect" kind "FunctionStart::DownLoad(2)", "ejoy_Effect" kind "FunctionStart::SetParameters(2)",    \
     "ejoy_Effect" kind "FunctionStop::Stop(2)"}
// clang-format on

const KIND_TEXTS force_texts = KIND_TEXTS_OF("Force");
const KIND_TEXTS resistence_texts = KIND_TEXTS_OF("Resistence");
const KIND_TEXTS vibrate_texts = KIND_TEXTS_OF("Vibrate");
const KIND_TEXTS twitch_texts = KIND_TEXTS_OF("Twitch");
const KIND_TEXTS jolt_texts = KIND_TEXTS_OF("Jolt");
const KIND_TEXTS shock_texts = KIND_TEXTS_OF("Shock");

#undef KIND_TEXTS_OF

// Parameter flags for a send: each sets the type-specific parameters and the duration and has
// DirectInput start the effect once they are set; the first adds the direction, the second the
// envelope, the third neither.
constexpr uint32_t kind_start_direction = DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_DURATION;
constexpr uint32_t kind_start_envelope = DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_ENVELOPE | DIEP_DURATION;
constexpr uint32_t kind_start_plain = DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_DURATION;
// Effect flags for the kinds that push along x and y: axes named by data-format offsets,
// directions in Cartesian form.
constexpr uint32_t kind_flags_axes = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
constexpr uint32_t kind_flags_plain = DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS;
// Buzz period in microseconds, as DIPERIODIC takes it: 50000 is 20 cycles a second. Twitch's
// create record and every start use it; Jolt creates with 10000.
constexpr uint32_t kind_buzz_period = 50000;

// The value behind a scale reference, 1 without one.
float kind_Scale(const float* scale) { return scale != nullptr ? *scale : 1.0f; }

// Limits v to low..high; a value that is not a number counts as 0.
float kind_Limit(float v, float low, float high)
{
    // NaN fails every comparison, so it is handled first, with 0 itself limited: a range of 0..1
    // or -1..1 gives 0, a range such as 0.2..1 gives low.
    if (std::isnan(v)) {
        return 0.0f < low ? low : (0.0f > high ? high : 0.0f);
    }
    return v < low ? low : (v > high ? high : v);
}

// A limited fraction as an input-layer number: times 10000, cut toward zero.
int32_t kind_Number(float v)
{
    // Example: 0.5 gives 5000, -0.25 gives -2500 and 0.99995 gives 9999 because the cast drops the
    // fraction. Callers limit v to -1..1 first, so the result stays within -10000..10000.
    const float scaled = v * 10000.0f;
    return static_cast<int32_t>(scaled);
}

// Length of (ix, iy), cut toward zero and limited to 0..10000.
int32_t kind_Magnitude(int32_t ix, int32_t iy)
{
    if (ix == 0 && iy == 0) {
        return 0;
    }
    // Squares are summed in double so two 10000² terms cannot overflow int32. Example: (6000,
    // -8000) gives 10000; (10000, 10000) gives 14142, cut to DI_FFNOMINALMAX (10000).
    const double length = std::sqrt(static_cast<double>(ix) * ix + static_cast<double>(iy) * iy);
    const int32_t m = static_cast<int32_t>(length);
    return m > DI_FFNOMINALMAX ? DI_FFNOMINALMAX : m;
}

// A duration in milliseconds times factor microseconds; INFINITE for a
// negative (unlimited) duration, never more than just below INFINITE.
uint32_t kind_Duration(int32_t duration, uint32_t factor)
{
    // Negative means unlimited and maps to INFINITE, which DirectInput plays until stopped.
    if (duration < 0) {
        return INFINITE;
    }
    // The product is taken in 64 bits, and a limited duration that reaches INFINITE is held one
    // below it so it never turns unlimited. Example: 500 ms times 1000 gives 500000; times 500
    // gives 250000.
    const uint64_t micro = static_cast<uint64_t>(duration) * factor;
    return micro >= INFINITE ? INFINITE - 1 : static_cast<uint32_t>(micro);
}

// Fade time of a limited effect: the whole duration; none when unlimited.
uint32_t kind_Fade(int32_t duration) { return duration < 0 ? 0 : kind_Duration(duration, 1000); }

// The record every creation fills alike; the caller adds duration, envelope
// and type-specific parameters.
struct KIND_CREATE {
    // The arrays live beside the DIEFFECT because kind_CreateInit points rgdwAxes and rglDirection
    // at them; a copy of this struct would still point at the original's arrays.
    uint32_t axes[2];
    int32_t direction[2];
    DIEFFECT effect;
};

// Fills create for CreateEffect with both joystick axes, a zero direction, full gain, no trigger
// and the caller's duration, envelope and parameters. Envelope and parameters are pointed to, not
// copied, so they must outlive the CreateEffect call.
void kind_CreateInit(KIND_CREATE* create, uint32_t duration, DIENVELOPE* envelope, void* parameters,
                     uint32_t parametersSize)
{
    create->axes[0] = DIJOFS_X;
    create->axes[1] = DIJOFS_Y;
    create->direction[0] = 0;
    create->direction[1] = 0;
    DIEFFECT& effect = create->effect;
    effect = {};
    effect.dwSize = DIEFFECT_SIZE;
    effect.dwFlags = kind_flags_axes;
    // Kicks, Vibrate and Shock pass 1 here; their real durations go out with each start.
    effect.dwDuration = duration;
    effect.dwSamplePeriod = 0;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = 2;
    effect.rgdwAxes = create->axes;
    effect.rglDirection = create->direction;
    effect.lpEnvelope = envelope;
    effect.cbTypeSpecificParams = parametersSize;
    effect.lpvTypeSpecificParams = parameters;
}

// Creates one input-layer effect on the device of effect. Reported with
// context when it is not null.
int32_t kind_CreateEffect(EJOY_EFFECT* effect, const GUID& type, KIND_CREATE* create, const char* context,
                          IDirectInputEffect** out)
{
    // Returns -1 before calling DirectInput when the record has no device, the device lacks force
    // feedback or it has no interface; *out is then left as it was.
    EJOY_INFO* device = effect->device;
    if (device == nullptr || device->forceFeedback == 0 || device->device == nullptr) {
        return -1;
    }
    IDirectInputEffect* made = nullptr;
    const HRESULT hr = device->device->CreateEffect(type, &create->effect, &made, nullptr);
    // A null context creates silently and leaves effect->answer as the last reported step;
    // kick_Create uses this for its optional buzz.
    if (context != nullptr) {
        ejoy_ReportResult(context, hr);
        effect->answer = EJOY_ANSWER{hr, "create"};
    }
    // A failure, or a success that returned no interface, releases anything returned and leaves
    // *out untouched; only an effect that was made is stored and recorded.
    if (FAILED(hr) || made == nullptr) {
        if (made != nullptr) {
            made->Release();
        }
        return -1;
    }
    *out = made;
    ejoy_EffectRecordCreate(effect, made, type, &create->effect);
    return 0;
}

// Releases the interface and nulls the pointer, so a second call, or a call on an effect never
// made, does nothing.
void kind_Release(IDirectInputEffect** dieffect)
{
    if (*dieffect != nullptr) {
        (*dieffect)->Release();
        *dieffect = nullptr;
    }
}

// The record of a start: flags, duration, optional axes with direction,
// optional envelope, and the type-specific parameters.
void kind_StartInit(DIEFFECT* effect, uint32_t flags, uint32_t duration, uint32_t* axes, int32_t* direction,
                    DIENVELOPE* envelope, void* parameters, uint32_t parametersSize)
{
    *effect = {};
    effect->dwSize = DIEFFECT_SIZE;
    effect->dwFlags = flags;
    effect->dwDuration = duration;
    effect->dwSamplePeriod = 0;
    effect->dwGain = DI_FFNOMINALMAX;
    effect->dwTriggerButton = DIEB_NOTRIGGER;
    effect->dwTriggerRepeatInterval = 0;
    // cAxes follows axes: 2 with axes and a direction, 0 for the kinds that send neither.
    effect->cAxes = axes != nullptr ? 2 : 0;
    effect->rgdwAxes = axes;
    effect->rglDirection = direction;
    effect->lpEnvelope = envelope;
    effect->cbTypeSpecificParams = parametersSize;
    effect->lpvTypeSpecificParams = parameters;
}

// Sends and sorts: 0 when accepted, -1 otherwise.
int32_t kind_SendSorted(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, DIEFFECT* parameters, uint32_t flags,
                        const char* downloadContext, const char* parametersContext)
{
    // ejoy_EffectSend gives a code besides its result; a start counts only when the send succeeds
    // and ejoy_EffectAccepted approves that code.
    int32_t code = 0;
    if (ejoy_EffectSend(effect, dieffect, parameters, flags, downloadContext, parametersContext, &code) < 0) {
        return -1;
    }
    return ejoy_EffectAccepted(code) != 0 ? 0 : -1;
}

// Always returns 0: the Stop result is reported, kept as the effect's answer and recorded, but
// never fails the caller.
int32_t kind_Stop(EJOY_EFFECT* effect, IDirectInputEffect* dieffect, const char* context)
{
    const HRESULT hr = dieffect->Stop();
    ejoy_ReportResult(context, hr);
    effect->answer = EJOY_ANSWER{hr, "stop"};
    ejoy_EffectRecordStop(effect, dieffect, hr);
    return 0;
}

// Envelope of a fading buzz: from level to nothing over fade.
DIENVELOPE kind_Envelope(uint32_t attackLevel, uint32_t fadeTime)
{
    // With attack time 0 the attack level holds from the start, and the level falls to 0 over the
    // last fadeTime microseconds.
    DIENVELOPE envelope = {};
    envelope.dwSize = DIENVELOPE_SIZE;
    envelope.dwAttackLevel = attackLevel;
    envelope.dwAttackTime = 0;
    envelope.dwFadeLevel = 0;
    envelope.dwFadeTime = fadeTime;
    return envelope;
}

// A periodic block with no offset or phase; the period is in microseconds.
DIPERIODIC kind_Periodic(uint32_t magnitude, uint32_t period)
{
    DIPERIODIC periodic = {};
    periodic.dwMagnitude = magnitude;
    periodic.lOffset = 0;
    periodic.dwPhase = 0;
    periodic.dwPeriod = period;
    return periodic;
}

// Kick direction of Force, Twitch and Jolt: (-x*s, -y*s) limited to -1..1.
void kind_Push(float x, float y, const float* scale, float* fx, float* fy)
{
    // The push is negated, so it points away from (x, y). Example: x 0.5, y -0.2 with scale 2
    // gives -1 and 0.4.
    const float s = kind_Scale(scale);
    *fx = kind_Limit(-(x * s), -1.0f, 1.0f);
    *fy = kind_Limit(-(y * s), -1.0f, 1.0f);
}

// ---- Twitch and Jolt share everything but the ramp's end and the texts.

struct KICK_KIND {
    const KIND_TEXTS* texts;
    int32_t rampEndCreate;     // ramp end of the creation record
    uint32_t buzzPeriodCreate; // buzz period of the creation record
    int32_t halfEnd;           // 0: the ramp ends at -m; 1: at m / 2
};

// Twitch's created ramp runs 10000 to -10000 with a 50000 buzz; Jolt's runs 10000 to 5000 with a
// 10000 buzz. Each start replaces both.
const KICK_KIND twitch_kind = {&twitch_texts, -10000, 50000, 0};
const KICK_KIND jolt_kind = {&jolt_texts, 5000, 10000, 1};

// Creates the ramp, then the square buzz, both 1 microsecond long with empty envelopes. A ramp
// that fails returns -1 and the buzz is never tried.
int32_t kick_Create(EJOY_EFFECT_TWITCH* kick, const KICK_KIND& kind)
{
    if (kick == nullptr) {
        return -1;
    }
    DIENVELOPE envelope = kind_Envelope(0, 0);
    DIRAMPFORCE ramp = {DI_FFNOMINALMAX, kind.rampEndCreate};
    KIND_CREATE create;
    kind_CreateInit(&create, 1, &envelope, &ramp, sizeof ramp);
    if (kind_CreateEffect(&kick->effect, GUID_RampForce, &create, kind.texts->create, &kick->ramp) < 0) {
        return -1;
    }
    // The buzz is optional: a device that refuses it plays the kick alone.
    DIPERIODIC periodic = kind_Periodic(DI_FFNOMINALMAX, kind.buzzPeriodCreate);
    DIENVELOPE buzzEnvelope = kind_Envelope(0, 0);
    kind_CreateInit(&create, 1, &buzzEnvelope, &periodic, sizeof periodic);
    kind_CreateEffect(&kick->effect, GUID_Square, &create, nullptr, &kick->buzz);
    return 0;
}

// Unlike Force, every start sends again, since a kick plays once for its duration. Example: x 0, y
// 1 and no scale give direction (0, -10000), m 10000 and h 5000; Twitch ramps 10000 to -10000,
// Jolt 10000 to 5000.
int32_t kick_Start(EJOY_EFFECT_TWITCH* kick, const KICK_KIND& kind)
{
    if (kick == nullptr || kick->ramp == nullptr) {
        return -1;
    }
    if (ejoy_EffectAcquire(&kick->effect) < 0) {
        return -1;
    }
    float fx = 0.0f;
    float fy = 0.0f;
    kind_Push(kick->x, kick->y, kick->scale, &fx, &fy);
    uint32_t axes[2] = {DIJOFS_X, DIJOFS_Y};
    int32_t direction[2] = {kind_Number(fx), kind_Number(fy)};
    const int32_t m = kind_Magnitude(direction[0], direction[1]);
    // Half the kick magnitude sets both the buzz's attack level and its periodic magnitude.
    const int32_t h = m / 2;

    DIRAMPFORCE ramp = {m, kind.halfEnd != 0 ? m / 2 : -m};
    DIEFFECT effect;
    // The ramp plays for half the duration: factor 500 turns 500 ms into 250000 microseconds.
    kind_StartInit(&effect, kind_flags_axes, kind_Duration(kick->duration, 500), axes, direction, nullptr, &ramp,
                   sizeof ramp);
    if (kind_SendSorted(&kick->effect, kick->ramp, &effect, kind_start_direction, kind.texts->download,
                        kind.texts->parameters) < 0) {
        return -1;
    }

    // The buzz goes out only when it was created and buzzOn is set; it uses kind_buzz_period
    // rather than the kind's create period and fades from h to 0 over the full duration. If it
    // fails, -1 returns while the ramp already sent stays.
    if (kick->buzz != nullptr && kick->buzzOn != 0) {
        DIENVELOPE envelope = kind_Envelope(static_cast<uint32_t>(h), kind_Fade(kick->duration));
        DIPERIODIC periodic = kind_Periodic(static_cast<uint32_t>(h), kind_buzz_period);
        kind_StartInit(&effect, kind_flags_plain, kind_Duration(kick->duration, 1000), nullptr, nullptr, &envelope,
                       &periodic, sizeof periodic);
        if (kind_SendSorted(&kick->effect, kick->buzz, &effect, kind_start_envelope, kind.texts->download2,
                            kind.texts->parameters2) < 0) {
            return -1;
        }
    }
    return 0;
}

int32_t kick_Stop(EJOY_EFFECT_TWITCH* kick, const KICK_KIND& kind)
{
    if (kick == nullptr || kick->ramp == nullptr) {
        return -1;
    }
    // Stop results never fail this: both effects are stopped in turn and 0 returns.
    kind_Stop(&kick->effect, kick->ramp, kind.texts->stop);
    if (kick->buzz != nullptr) {
        kind_Stop(&kick->effect, kick->buzz, kind.texts->stop2);
    }
    return 0;
}

// Release operation of both the Twitch and Jolt tables; each pointer is released and nulled on its
// own.
int32_t kick_ReleaseOp(EJOY_EFFECT* effect)
{
    auto* kick = reinterpret_cast<EJOY_EFFECT_TWITCH*>(effect);
    kind_Release(&kick->ramp);
    kind_Release(&kick->buzz);
    return 0;
}

// Creates a Twitch or Jolt record with its parameters.
EJOY_EFFECT* kick_New(EJOY_INFO* device, const char* name, int32_t kind, float x, float y, int32_t duration,
                      int32_t buzzOn, const float* scale, EJOY_EFFECT_FUNCTION function)
{
    // Fields are set on any non-null record, which was asked for at the size of
    // EJOY_EFFECT_TWITCH.
    EJOY_EFFECT* effect = ejoy_EffectCreate(device, name, kind, sizeof(EJOY_EFFECT_TWITCH), function);
    if (effect != nullptr) {
        auto* kick = reinterpret_cast<EJOY_EFFECT_TWITCH*>(effect);
        kick->x = x;
        kick->y = y;
        kick->duration = duration;
        kick->buzzOn = buzzOn;
        kick->scale = scale;
    }
    return effect;
}

// An operation of the table: the typed operation function of a record.
template <typename RECORD, int32_t (*OPERATION)(RECORD*)> int32_t kind_Op(EJOY_EFFECT* effect)
{
    // Lets each ops table hold a uniform EJOY_EFFECT function while the typed function gets its
    // own record type; the cast itself checks nothing.
    return OPERATION(reinterpret_cast<RECORD*>(effect));
}

// Reset for kinds that remember no sent values.
int32_t kind_Nothing(EJOY_EFFECT*) { return 0; }

template <typename RECORD> RECORD* kind_As(EJOY_EFFECT* effect, EJOY_EFFECT_FUNCTION function)
{
    // A record matches only when its function is this kind's Function entry and its size covers
    // RECORD; anything else, null included, gives nullptr.
    if (effect == nullptr || effect->function != function || effect->size < static_cast<int32_t>(sizeof(RECORD))) {
        return nullptr;
    }
    return reinterpret_cast<RECORD*>(effect);
}

} // namespace

// ---- Force ------------------------------------------------------------

EJOY_EFFECT_FORCE* ejoy_EffectAsForce(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_FORCE>(effect, ejoy_EffectForceFunction);
}

EJOY_EFFECT* ejoy_EffectForceCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                    const float* scale)
{
    // The record goes through ejoy_EffectAsForce before its fields are set, so nothing is written
    // when creation gives null or a record of another kind.
    EJOY_EFFECT* effect = ejoy_EffectCreate(device, name, kind, sizeof(EJOY_EFFECT_FORCE), ejoy_EffectForceFunction);
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(effect);
    if (force != nullptr) {
        force->x = x;
        force->y = y;
        force->scale = scale;
    }
    return effect;
}

int32_t ejoy_EffectForceFunctionCreate(EJOY_EFFECT_FORCE* force)
{
    if (force == nullptr) {
        return -1;
    }
    // Created with magnitude 0 and an unlimited duration; the push comes with each start.
    DICONSTANTFORCE constant = {0};
    KIND_CREATE create;
    kind_CreateInit(&create, INFINITE, nullptr, &constant, sizeof constant);
    return kind_CreateEffect(&force->effect, GUID_ConstantForce, &create, force_texts.create, &force->dieffect);
}

int32_t ejoy_EffectForceFunctionStart(EJOY_EFFECT_FORCE* force)
{
    if (force == nullptr || force->dieffect == nullptr) {
        return -1;
    }
    const int32_t acquired = ejoy_EffectAcquire(&force->effect);
    if (acquired < 0) {
        return -1;
    }
    float fx = 0.0f;
    float fy = 0.0f;
    kind_Push(force->x, force->y, force->scale, &fx, &fy);
    // Resends only when ejoy_EffectAcquire returns 1 or the push differs from the last one sent;
    // otherwise returns 0 without calling the device.
    if (acquired != 1 && force->sentValid != 0 && fx == force->sentX && fy == force->sentY) {
        return 0;
    }
    uint32_t axes[2] = {DIJOFS_X, DIJOFS_Y};
    int32_t direction[2] = {kind_Number(fx), kind_Number(fy)};
    // The magnitude is the direction's length, so the direction carries the sign. Example: x 0.3,
    // y -0.4 gives (-3000, 4000) and magnitude 5000.
    DICONSTANTFORCE constant = {kind_Magnitude(direction[0], direction[1])};
    DIEFFECT effect;
    kind_StartInit(&effect, kind_flags_axes, INFINITE, axes, direction, nullptr, &constant, sizeof constant);
    if (kind_SendSorted(&force->effect, force->dieffect, &effect, kind_start_direction, force_texts.download,
                        force_texts.parameters) < 0) {
        return -1;
    }
    // The memory is written only after an accepted send, so a refused push is tried again on the
    // next start.
    force->sentX = fx;
    force->sentY = fy;
    force->sentValid = 1;
    return 0;
}

int32_t ejoy_EffectForceFunctionStop(EJOY_EFFECT_FORCE* force)
{
    if (force == nullptr || force->dieffect == nullptr) {
        return -1;
    }
    kind_Stop(&force->effect, force->dieffect, force_texts.stop);
    // Clearing the memory makes the next start send even an unchanged push.
    force->sentX = EJOY_NOT_SENT;
    force->sentY = EJOY_NOT_SENT;
    force->sentValid = 0;
    return 0;
}

namespace {

int32_t force_Release(EJOY_EFFECT* effect)
{
    kind_Release(&reinterpret_cast<EJOY_EFFECT_FORCE*>(effect)->dieffect);
    return 0;
}

// Forgets what was sent without stopping the effect.
int32_t force_Reset(EJOY_EFFECT* effect)
{
    auto* force = reinterpret_cast<EJOY_EFFECT_FORCE*>(effect);
    force->sentX = EJOY_NOT_SENT;
    force->sentY = EJOY_NOT_SENT;
    force->sentValid = 0;
    return 0;
}

// Every ops table lists create, release, reset, start and stop in this order.
const EJOY_EFFECT_OPS force_ops = {
    kind_Op<EJOY_EFFECT_FORCE, ejoy_EffectForceFunctionCreate>,
    force_Release,
    force_Reset,
    kind_Op<EJOY_EFFECT_FORCE, ejoy_EffectForceFunctionStart>,
    kind_Op<EJOY_EFFECT_FORCE, ejoy_EffectForceFunctionStop>,
};

} // namespace

int32_t ejoy_EffectForceFunction(EJOY_EFFECT* effect, int32_t operation)
{
    // A record of another kind reaches ejoy_EffectOperate as null.
    return ejoy_EffectOperate(ejoy_EffectAsForce(effect) != nullptr ? effect : nullptr, operation, &force_ops);
}

// ---- Resistence -------------------------------------------------------

EJOY_EFFECT_RESISTENCE* ejoy_EffectAsResistence(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_RESISTENCE>(effect, ejoy_EffectResistenceFunction);
}

EJOY_EFFECT* ejoy_EffectResistenceCreate(EJOY_INFO* device, const char* name, int32_t kind, float resistance1,
                                         float resistance2, float resistance3, float resistance4, const float* scale)
{
    EJOY_EFFECT* effect =
        ejoy_EffectCreate(device, name, kind, sizeof(EJOY_EFFECT_RESISTENCE), ejoy_EffectResistenceFunction);
    EJOY_EFFECT_RESISTENCE* resistence = ejoy_EffectAsResistence(effect);
    if (resistence != nullptr) {
        resistence->resistance[0] = resistance1;
        resistence->resistance[1] = resistance2;
        resistence->resistance[2] = resistance3;
        resistence->resistance[3] = resistance4;
        resistence->scale = scale;
    }
    return effect;
}

int32_t ejoy_EffectResistenceFunctionCreate(EJOY_EFFECT_RESISTENCE* resistence)
{
    if (resistence == nullptr) {
        return -1;
    }
    // Two spring conditions, x then y, at full coefficients and zero saturation; each start
    // replaces them.
    DICONDITION conditions[2] = {};
    for (DICONDITION& condition : conditions) {
        condition.lOffset = 0;
        condition.lPositiveCoefficient = DI_FFNOMINALMAX;
        condition.lNegativeCoefficient = -DI_FFNOMINALMAX;
        condition.dwPositiveSaturation = 0;
        condition.dwNegativeSaturation = 0;
        condition.lDeadBand = 0;
    }
    KIND_CREATE create;
    kind_CreateInit(&create, INFINITE, nullptr, conditions, sizeof conditions);
    return kind_CreateEffect(&resistence->effect, GUID_Spring, &create, resistence_texts.create, &resistence->dieffect);
}

int32_t ejoy_EffectResistenceFunctionStart(EJOY_EFFECT_RESISTENCE* resistence)
{
    if (resistence == nullptr || resistence->dieffect == nullptr) {
        return -1;
    }
    const int32_t acquired = ejoy_EffectAcquire(&resistence->effect);
    if (acquired < 0) {
        return -1;
    }
    const float s = kind_Scale(resistence->scale);
    float r[4];
    int32_t same = 1;
    for (int32_t n = 0; n < 4; ++n) {
        // Each value is scaled, limited to 0..1 and compared with the last one sent; any
        // difference marks the set as changed.
        r[n] = kind_Limit(resistence->resistance[n] * s, 0.0f, 1.0f);
        if (r[n] != resistence->sentResistance[n]) {
            same = 0;
        }
    }
    if (acquired != 1 && same != 0) {
        return 0;
    }
    int32_t big[4];
    for (int32_t n = 0; n < 4; ++n) {
        big[n] = kind_Number(r[n]);
    }
    uint32_t axes[2] = {DIJOFS_X, DIJOFS_Y};
    // The direction is the mean of each axis pair. Example: r 0.5, 0.5, 0.2, 0.6 gives big 5000,
    // 5000, 2000, 6000 and direction (5000, 4000).
    int32_t direction[2] = {(big[0] + big[1]) / 2, (big[2] + big[3]) / 2};
    DICONDITION conditions[2] = {};
    // Values 0 and 1 become the x negative and positive coefficients, 2 and 3 those of y; offset,
    // saturation and dead band stay 0 from the zeroing.
    conditions[0].lPositiveCoefficient = big[1];
    conditions[0].lNegativeCoefficient = big[0];
    conditions[1].lPositiveCoefficient = big[3];
    conditions[1].lNegativeCoefficient = big[2];
    DIEFFECT effect;
    kind_StartInit(&effect, kind_flags_axes, INFINITE, axes, direction, nullptr, conditions, sizeof conditions);
    if (kind_SendSorted(&resistence->effect, resistence->dieffect, &effect, kind_start_direction,
                        resistence_texts.download, resistence_texts.parameters) < 0) {
        return -1;
    }
    // Sent values change only after an accepted send.
    for (int32_t n = 0; n < 4; ++n) {
        resistence->sentResistance[n] = r[n];
    }
    return 0;
}

int32_t ejoy_EffectResistenceFunctionStop(EJOY_EFFECT_RESISTENCE* resistence)
{
    if (resistence == nullptr || resistence->dieffect == nullptr) {
        return -1;
    }
    kind_Stop(&resistence->effect, resistence->dieffect, resistence_texts.stop);
    // Clearing makes the next start send whatever the values.
    for (float& sent : resistence->sentResistance) {
        sent = EJOY_NOT_SENT;
    }
    return 0;
}

namespace {

int32_t resistence_Release(EJOY_EFFECT* effect)
{
    kind_Release(&reinterpret_cast<EJOY_EFFECT_RESISTENCE*>(effect)->dieffect);
    return 0;
}

int32_t resistence_Reset(EJOY_EFFECT* effect)
{
    for (float& sent : reinterpret_cast<EJOY_EFFECT_RESISTENCE*>(effect)->sentResistance) {
        sent = EJOY_NOT_SENT;
    }
    return 0;
}

const EJOY_EFFECT_OPS resistence_ops = {
    kind_Op<EJOY_EFFECT_RESISTENCE, ejoy_EffectResistenceFunctionCreate>,
    resistence_Release,
    resistence_Reset,
    kind_Op<EJOY_EFFECT_RESISTENCE, ejoy_EffectResistenceFunctionStart>,
    kind_Op<EJOY_EFFECT_RESISTENCE, ejoy_EffectResistenceFunctionStop>,
};

} // namespace

int32_t ejoy_EffectResistenceFunction(EJOY_EFFECT* effect, int32_t operation)
{
    return ejoy_EffectOperate(ejoy_EffectAsResistence(effect) != nullptr ? effect : nullptr, operation,
                              &resistence_ops);
}

// ---- Vibrate ----------------------------------------------------------

EJOY_EFFECT_VIBRATE* ejoy_EffectAsVibrate(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_VIBRATE>(effect, ejoy_EffectVibrateFunction);
}

EJOY_EFFECT* ejoy_EffectVibrateCreate(EJOY_INFO* device, const char* name, int32_t kind, float strength,
                                      const float* scale)
{
    EJOY_EFFECT* effect =
        ejoy_EffectCreate(device, name, kind, sizeof(EJOY_EFFECT_VIBRATE), ejoy_EffectVibrateFunction);
    EJOY_EFFECT_VIBRATE* vibrate = ejoy_EffectAsVibrate(effect);
    if (vibrate != nullptr) {
        vibrate->strength = strength;
        vibrate->scale = scale;
    }
    return effect;
}

int32_t ejoy_EffectVibrateFunctionCreate(EJOY_EFFECT_VIBRATE* vibrate)
{
    if (vibrate == nullptr) {
        return -1;
    }
    // A sine at full magnitude, 1 microsecond long and without envelope; start sets the strength
    // and an unlimited duration.
    DIPERIODIC periodic = kind_Periodic(DI_FFNOMINALMAX, kind_buzz_period);
    KIND_CREATE create;
    kind_CreateInit(&create, 1, nullptr, &periodic, sizeof periodic);
    return kind_CreateEffect(&vibrate->effect, GUID_Sine, &create, vibrate_texts.create, &vibrate->dieffect);
}

int32_t ejoy_EffectVibrateFunctionStart(EJOY_EFFECT_VIBRATE* vibrate)
{
    if (vibrate == nullptr || vibrate->dieffect == nullptr) {
        return -1;
    }
    const int32_t acquired = ejoy_EffectAcquire(&vibrate->effect);
    if (acquired < 0) {
        return -1;
    }
    // Strength times scale, limited to 0..1; an unchanged strength is not resent unless the
    // acquire returned 1.
    const float v = kind_Limit(vibrate->strength * kind_Scale(vibrate->scale), 0.0f, 1.0f);
    if (acquired != 1 && v == vibrate->sentStrength) {
        return 0;
    }
    // v lies in 0..1, so the number is 0..10000 and the unsigned cast keeps it. Example: strength
    // 0.25 gives 2500.
    DIPERIODIC periodic = kind_Periodic(static_cast<uint32_t>(kind_Number(v)), kind_buzz_period);
    DIEFFECT effect;
    kind_StartInit(&effect, kind_flags_plain, INFINITE, nullptr, nullptr, nullptr, &periodic, sizeof periodic);
    int32_t code = 0;
    // Any answer counts: the buzz is sent again only when the strength changes.
    if (ejoy_EffectSend(&vibrate->effect, vibrate->dieffect, &effect, kind_start_plain, vibrate_texts.download,
                        vibrate_texts.parameters, &code) < 0) {
        return -1;
    }
    vibrate->sentStrength = v;
    return 0;
}

int32_t ejoy_EffectVibrateFunctionStop(EJOY_EFFECT_VIBRATE* vibrate)
{
    if (vibrate == nullptr || vibrate->dieffect == nullptr) {
        return -1;
    }
    kind_Stop(&vibrate->effect, vibrate->dieffect, vibrate_texts.stop);
    // The next start then sends even the same strength.
    vibrate->sentStrength = EJOY_NOT_SENT;
    return 0;
}

namespace {

int32_t vibrate_Release(EJOY_EFFECT* effect)
{
    kind_Release(&reinterpret_cast<EJOY_EFFECT_VIBRATE*>(effect)->dieffect);
    return 0;
}

int32_t vibrate_Reset(EJOY_EFFECT* effect)
{
    reinterpret_cast<EJOY_EFFECT_VIBRATE*>(effect)->sentStrength = EJOY_NOT_SENT;
    return 0;
}

const EJOY_EFFECT_OPS vibrate_ops = {
    kind_Op<EJOY_EFFECT_VIBRATE, ejoy_EffectVibrateFunctionCreate>,
    vibrate_Release,
    vibrate_Reset,
    kind_Op<EJOY_EFFECT_VIBRATE, ejoy_EffectVibrateFunctionStart>,
    kind_Op<EJOY_EFFECT_VIBRATE, ejoy_EffectVibrateFunctionStop>,
};

} // namespace

int32_t ejoy_EffectVibrateFunction(EJOY_EFFECT* effect, int32_t operation)
{
    return ejoy_EffectOperate(ejoy_EffectAsVibrate(effect) != nullptr ? effect : nullptr, operation, &vibrate_ops);
}

// ---- Twitch -----------------------------------------------------------

EJOY_EFFECT_TWITCH* ejoy_EffectAsTwitch(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_TWITCH>(effect, ejoy_EffectTwitchFunction);
}

EJOY_EFFECT* ejoy_EffectTwitchCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                     int32_t duration, int32_t buzzOn, const float* scale)
{
    return kick_New(device, name, kind, x, y, duration, buzzOn, scale, ejoy_EffectTwitchFunction);
}

int32_t ejoy_EffectTwitchFunctionCreate(EJOY_EFFECT_TWITCH* twitch) { return kick_Create(twitch, twitch_kind); }

int32_t ejoy_EffectTwitchFunctionStart(EJOY_EFFECT_TWITCH* twitch) { return kick_Start(twitch, twitch_kind); }

int32_t ejoy_EffectTwitchFunctionStop(EJOY_EFFECT_TWITCH* twitch) { return kick_Stop(twitch, twitch_kind); }

namespace {

// Twitch and Jolt remember no sent values, so their reset does nothing.
const EJOY_EFFECT_OPS twitch_ops = {
    kind_Op<EJOY_EFFECT_TWITCH, ejoy_EffectTwitchFunctionCreate>,
    kick_ReleaseOp,
    kind_Nothing,
    kind_Op<EJOY_EFFECT_TWITCH, ejoy_EffectTwitchFunctionStart>,
    kind_Op<EJOY_EFFECT_TWITCH, ejoy_EffectTwitchFunctionStop>,
};

} // namespace

int32_t ejoy_EffectTwitchFunction(EJOY_EFFECT* effect, int32_t operation)
{
    return ejoy_EffectOperate(ejoy_EffectAsTwitch(effect) != nullptr ? effect : nullptr, operation, &twitch_ops);
}

// ---- Jolt -------------------------------------------------------------

EJOY_EFFECT_JOLT* ejoy_EffectAsJolt(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_JOLT>(effect, ejoy_EffectJoltFunction);
}

EJOY_EFFECT* ejoy_EffectJoltCreate(EJOY_INFO* device, const char* name, int32_t kind, float x, float y,
                                   int32_t duration, int32_t buzzOn, const float* scale)
{
    return kick_New(device, name, kind, x, y, duration, buzzOn, scale, ejoy_EffectJoltFunction);
}

int32_t ejoy_EffectJoltFunctionCreate(EJOY_EFFECT_JOLT* jolt) { return kick_Create(jolt, jolt_kind); }

int32_t ejoy_EffectJoltFunctionStart(EJOY_EFFECT_JOLT* jolt) { return kick_Start(jolt, jolt_kind); }

int32_t ejoy_EffectJoltFunctionStop(EJOY_EFFECT_JOLT* jolt) { return kick_Stop(jolt, jolt_kind); }

namespace {

const EJOY_EFFECT_OPS jolt_ops = {
    kind_Op<EJOY_EFFECT_JOLT, ejoy_EffectJoltFunctionCreate>,
    kick_ReleaseOp,
    kind_Nothing,
    kind_Op<EJOY_EFFECT_JOLT, ejoy_EffectJoltFunctionStart>,
    kind_Op<EJOY_EFFECT_JOLT, ejoy_EffectJoltFunctionStop>,
};

} // namespace

int32_t ejoy_EffectJoltFunction(EJOY_EFFECT* effect, int32_t operation)
{
    return ejoy_EffectOperate(ejoy_EffectAsJolt(effect) != nullptr ? effect : nullptr, operation, &jolt_ops);
}

// ---- Shock ------------------------------------------------------------

EJOY_EFFECT_SHOCK* ejoy_EffectAsShock(EJOY_EFFECT* effect)
{
    return kind_As<EJOY_EFFECT_SHOCK>(effect, ejoy_EffectShockFunction);
}

EJOY_EFFECT* ejoy_EffectShockCreate(EJOY_INFO* device, const char* name, int32_t kind, float strength, int32_t duration,
                                    const float* scale)
{
    EJOY_EFFECT* effect = ejoy_EffectCreate(device, name, kind, sizeof(EJOY_EFFECT_SHOCK), ejoy_EffectShockFunction);
    EJOY_EFFECT_SHOCK* shock = ejoy_EffectAsShock(effect);
    if (shock != nullptr) {
        shock->strength = strength;
        shock->duration = duration;
        shock->scale = scale;
    }
    return effect;
}

int32_t ejoy_EffectShockFunctionCreate(EJOY_EFFECT_SHOCK* shock)
{
    if (shock == nullptr) {
        return -1;
    }
    // Created as a square at full attack level with no fade; start replaces level, fade and
    // duration.
    DIENVELOPE envelope = kind_Envelope(DI_FFNOMINALMAX, 0);
    DIPERIODIC periodic = kind_Periodic(DI_FFNOMINALMAX, kind_buzz_period);
    KIND_CREATE create;
    kind_CreateInit(&create, 1, &envelope, &periodic, sizeof periodic);
    return kind_CreateEffect(&shock->effect, GUID_Square, &create, shock_texts.create, &shock->dieffect);
}

int32_t ejoy_EffectShockFunctionStart(EJOY_EFFECT_SHOCK* shock)
{
    if (shock == nullptr || shock->dieffect == nullptr) {
        return -1;
    }
    // Shock remembers nothing sent: each start sends.
    if (ejoy_EffectAcquire(&shock->effect) < 0) {
        return -1;
    }
    // Example: strength 0.8, no scale and duration 500 give level and magnitude 8000, 500000
    // microseconds of play and a fade over all of them; a negative duration plays unlimited with
    // no fade.
    const float v = kind_Limit(shock->strength * kind_Scale(shock->scale), 0.0f, 1.0f);
    const uint32_t big = static_cast<uint32_t>(kind_Number(v));
    DIENVELOPE envelope = kind_Envelope(big, kind_Fade(shock->duration));
    DIPERIODIC periodic = kind_Periodic(big, kind_buzz_period);
    DIEFFECT effect;
    kind_StartInit(&effect, kind_flags_plain, kind_Duration(shock->duration, 1000), nullptr, nullptr, &envelope,
                   &periodic, sizeof periodic);
    // Returns the sorted answer: 0 when accepted, -1 otherwise.
    return kind_SendSorted(&shock->effect, shock->dieffect, &effect, kind_start_envelope, shock_texts.download,
                           shock_texts.parameters);
}

int32_t ejoy_EffectShockFunctionStop(EJOY_EFFECT_SHOCK* shock)
{
    if (shock == nullptr || shock->dieffect == nullptr) {
        return -1;
    }
    // kind_Stop always returns 0.
    return kind_Stop(&shock->effect, shock->dieffect, shock_texts.stop);
}

namespace {

int32_t shock_Release(EJOY_EFFECT* effect)
{
    kind_Release(&reinterpret_cast<EJOY_EFFECT_SHOCK*>(effect)->dieffect);
    return 0;
}

const EJOY_EFFECT_OPS shock_ops = {
    kind_Op<EJOY_EFFECT_SHOCK, ejoy_EffectShockFunctionCreate>,
    shock_Release,
    kind_Nothing,
    kind_Op<EJOY_EFFECT_SHOCK, ejoy_EffectShockFunctionStart>,
    kind_Op<EJOY_EFFECT_SHOCK, ejoy_EffectShockFunctionStop>,
};

} // namespace

int32_t ejoy_EffectShockFunction(EJOY_EFFECT* effect, int32_t operation)
{
    return ejoy_EffectOperate(ejoy_EffectAsShock(effect) != nullptr ? effect : nullptr, operation, &shock_ops);
}

// ---- The table of kinds -----------------------------------------------

namespace {

EJOY_EFFECT* force_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                       const float* scale)
{
    return ejoy_EffectForceCreate(device, name, number, p->x, p->y, scale);
}

// Changes only the stored values; nothing reaches the device until the next start. A record of
// another kind gives -1.
int32_t force_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p)
{
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(effect);
    if (force == nullptr) {
        return -1;
    }
    force->x = p->x;
    force->y = p->y;
    return 0;
}

EJOY_EFFECT* resistence_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                            const float* scale)
{
    return ejoy_EffectResistenceCreate(device, name, number, p->resistance[0], p->resistance[1], p->resistance[2],
                                       p->resistance[3], scale);
}

int32_t resistence_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p)
{
    EJOY_EFFECT_RESISTENCE* resistence = ejoy_EffectAsResistence(effect);
    if (resistence == nullptr) {
        return -1;
    }
    for (int32_t n = 0; n < 4; ++n) {
        resistence->resistance[n] = p->resistance[n];
    }
    return 0;
}

EJOY_EFFECT* vibrate_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                         const float* scale)
{
    return ejoy_EffectVibrateCreate(device, name, number, p->strength, scale);
}

int32_t vibrate_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p)
{
    EJOY_EFFECT_VIBRATE* vibrate = ejoy_EffectAsVibrate(effect);
    if (vibrate == nullptr) {
        return -1;
    }
    vibrate->strength = p->strength;
    return 0;
}

EJOY_EFFECT* twitch_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                        const float* scale)
{
    return ejoy_EffectTwitchCreate(device, name, number, p->x, p->y, p->duration, p->buzz, scale);
}

EJOY_EFFECT* jolt_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                      const float* scale)
{
    return ejoy_EffectJoltCreate(device, name, number, p->x, p->y, p->duration, p->buzz, scale);
}

// Serves both Twitch and Jolt; the kind_As check in twitch_Set or jolt_Set gives null for a record
// of the wrong kind, which returns -1 here.
int32_t kick_Set(EJOY_EFFECT_TWITCH* kick, const EJOY_KIND_PARAMS* p)
{
    if (kick == nullptr) {
        return -1;
    }
    kick->x = p->x;
    kick->y = p->y;
    kick->duration = p->duration;
    kick->buzzOn = p->buzz;
    return 0;
}

int32_t twitch_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p) { return kick_Set(ejoy_EffectAsTwitch(effect), p); }

int32_t jolt_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p) { return kick_Set(ejoy_EffectAsJolt(effect), p); }

EJOY_EFFECT* shock_New(EJOY_INFO* device, const char* name, int32_t number, const EJOY_KIND_PARAMS* p,
                       const float* scale)
{
    return ejoy_EffectShockCreate(device, name, number, p->strength, p->duration, scale);
}

int32_t shock_Set(EJOY_EFFECT* effect, const EJOY_KIND_PARAMS* p)
{
    EJOY_EFFECT_SHOCK* shock = ejoy_EffectAsShock(effect);
    if (shock == nullptr) {
        return -1;
    }
    shock->strength = p->strength;
    shock->duration = p->duration;
    return 0;
}

// The six kinds. Settings entries 0..5 and page rows 0..5 follow the kind
// numbers; so does --check.
// clang-format off
const EJOY_KIND kinds_builtIn[] = {
    {EJOY_KIND_FORCE, "Force", "FORCE", &GUID_ConstantForce, sizeof(EJOY_EFFECT_FORCE),
     ejoy_EffectForceFunction, &force_ops, force_New, force_Set,
     {0.0f, 0.5f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f, 0.0f}}, 1, -1,
     0, 1, 1.0f, 0, 0xE07800, 0},
    {EJOY_KIND_RESISTENCE, "Resistence", "RESISTENCE", &GUID_Spring, sizeof(EJOY_EFFECT_RESISTENCE),
     ejoy_EffectResistenceFunction, &resistence_ops, resistence_New, resistence_Set,
     {0.0f, 0.0f, 0.0f, 0, 0, {0.5f, 0.5f, 0.5f, 0.5f}}, 1, -1,
     1, 1, 1.0f, 1, 0x8A2BE2, 1},
    {EJOY_KIND_VIBRATE, "Vibrate", "VIBRATE", &GUID_Sine, sizeof(EJOY_EFFECT_VIBRATE),
     ejoy_EffectVibrateFunction, &vibrate_ops, vibrate_New, vibrate_Set,
     {0.0f, 0.0f, 0.25f, 0, 0, {0.0f, 0.0f, 0.0f, 0.0f}}, 1, -1,
     2, 1, 1.0f, 2, 0x00A0A8, 2},
    {EJOY_KIND_TWITCH, "Twitch", "TWITCH", &GUID_RampForce, sizeof(EJOY_EFFECT_TWITCH),
     ejoy_EffectTwitchFunction, &twitch_ops, twitch_New, twitch_Set,
     {0.0f, 1.0f, 0.0f, 500, 1, {0.0f, 0.0f, 0.0f, 0.0f}}, 0, EJOY_KIND_SHOCK,
     3, 1, 1.0f, 3, 0xD0307F, 3},
    {EJOY_KIND_JOLT, "Jolt", "JOLT", &GUID_RampForce, sizeof(EJOY_EFFECT_JOLT),
     ejoy_EffectJoltFunction, &jolt_ops, jolt_New, jolt_Set,
     {0.0f, 1.0f, 0.0f, 500, 1, {0.0f, 0.0f, 0.0f, 0.0f}}, 0, EJOY_KIND_SHOCK,
     4, 1, 1.0f, 4, 0x8B5A00, 4},
    {EJOY_KIND_SHOCK, "Shock", "SHOCK", &GUID_Square, sizeof(EJOY_EFFECT_SHOCK),
     ejoy_EffectShockFunction, &shock_ops, shock_New, shock_Set,
     {0.0f, 0.0f, 1.0f, 500, 0, {0.0f, 0.0f, 0.0f, 0.0f}}, 0, -1,
     5, 1, 1.0f, 5, 0x606060, 5},
};
// clang-format on

constexpr int32_t kinds_builtInCount = static_cast<int32_t>(sizeof kinds_builtIn / sizeof kinds_builtIn[0]);
// Built-in kinds must fit the same EJOY_KIND_MAX that ejoy_KindsUse demands of a replacement
// table.
static_assert(kinds_builtInCount <= EJOY_KIND_MAX);

// The table every lookup but ejoy_KindBuiltIn reads; it starts at the built-in array and only
// ejoy_KindsUse changes it.
const EJOY_KIND* kinds_table = kinds_builtIn;
int32_t kinds_count = kinds_builtInCount;

} // namespace

int32_t ejoy_KindCount(void) { return kinds_count; }

const EJOY_KIND* ejoy_KindAt(int32_t index)
{
    // index is a table position, not a kind number; out of range gives nullptr.
    return index >= 0 && index < kinds_count ? &kinds_table[index] : nullptr;
}

const EJOY_KIND* ejoy_KindOf(int32_t number)
{
    // Linear search; the first entry with the number wins, so a later duplicate is never found
    // here.
    for (int32_t n = 0; n < kinds_count; ++n) {
        if (kinds_table[n].number == number) {
            return &kinds_table[n];
        }
    }
    return nullptr;
}

// Positions follow checkOrder, smaller first, with ties kept in table order as a stable sort
// would. Example: check orders 3, 1, 1 put positions 0, 1, 2 at indexes 1, 2, 0.
const EJOY_KIND* ejoy_KindInCheckOrder(int32_t position)
{
    if (position < 0 || position >= kinds_count) {
        return nullptr;
    }
    // The row with position rows before it in check order.
    for (int32_t n = 0; n < kinds_count; ++n) {
        // before counts the rows ahead of row n; these ranks are distinct, so each valid position
        // matches exactly one row, at a cost of count² steps.
        int32_t before = 0;
        for (int32_t m = 0; m < kinds_count; ++m) {
            const int32_t order = kinds_table[m].checkOrder;
            if (order < kinds_table[n].checkOrder || (order == kinds_table[n].checkOrder && m < n)) {
                ++before;
            }
        }
        if (before == position) {
            return &kinds_table[n];
        }
    }
    return nullptr;
}

const EJOY_KIND* ejoy_KindBuiltIn(int32_t number)
{
    // Searches the built-in array even while ejoy_KindsUse has installed another table.
    for (const EJOY_KIND& kind : kinds_builtIn) {
        if (kind.number == number) {
            return &kind;
        }
    }
    return nullptr;
}

void ejoy_KindsUse(const EJOY_KIND* table, int32_t count)
{
    // A null table or a count outside 1..EJOY_KIND_MAX restores the built-in kinds rather than
    // failing.
    if (table == nullptr || count < 1 || count > EJOY_KIND_MAX) {
        kinds_table = kinds_builtIn;
        kinds_count = kinds_builtInCount;
        return;
    }
    // The pointer is kept, not the entries, so the caller's table must stay alive while it is in
    // use.
    kinds_table = table;
    kinds_count = count;
}
