// Event playback: queueing, game events, continuous forces, flushing.
#include "feedback/ffb_playback.h"

#include <cmath>

#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"

namespace {

// Turns degrees into radians (about pi / 180) for the sine and cosine calls, e.g. 90 degrees
// becomes 1.570770.
constexpr float FFB_DEGREES_TO_RADIANS = 0.017453f;

// The nine flight inputs: the setters write them, ffb_UpdateForce and ffb_UpdateVibrate read them,
// and ffb_StopAll resets them to all zeros.
FEEDBACK_FLIGHT ffb_flight{};

// Any non-zero enabled value counts as on. The index is used unchecked, so it must be a settings
// entry index.
bool ffb_IsOn(int32_t index) { return ffb_GetSettings()->entry[index].enabled != 0; }

float ffb_ScaleOf(int32_t index) { return ffb_GetSettings()->entry[index].scale; }

// One game event: its settings entry, the kind it fires and its built-in
// strength factor, duration and buzz flag.
struct FFB_EVENT_RECIPE {
    int32_t entry;
    int32_t kind;
    // Multiplied by the entry's scale. A negative factor reverses the push along y.
    float factor;
    // Milliseconds, passed unchanged into the request.
    int32_t duration;
    int32_t buzz;
};

} // namespace

int32_t ffb_QueueKind(int32_t number, const EJOY_KIND_PARAMS& params)
{
    const EJOY_KIND* kind = ejoy_KindOf(number);
    if (kind == nullptr) return -1;
    // A kind whose settingsEntry is negative has no overall scalar and counts as on.
    const bool on = kind->settingsEntry < 0 || ffb_IsOn(kind->settingsEntry);
    // A switched-off one-shot kind takes no request from the pool and still gives 0.
    if (!on && kind->continuous == 0) return 0;
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    // A switched-off continuous kind is sent all zeros, so its effect goes slack instead of
    // keeping its last push.
    const EJOY_KIND_PARAMS sent = on ? params : EJOY_KIND_PARAMS{};
    request->kind = number;
    request->x = sent.x;
    request->y = sent.y;
    request->strength = sent.strength;
    request->duration = sent.duration;
    request->buzz = sent.buzz;
    // The request stores the four resistance values as separate fields; ffb_Play rebuilds the
    // array from them.
    request->resistance1 = sent.resistance[0];
    request->resistance2 = sent.resistance[1];
    request->resistance3 = sent.resistance[2];
    request->resistance4 = sent.resistance[3];
    return 0;
}

namespace {

// A game event pushes along y (kicks) or buzzes (the others) with its strength.
int32_t ffb_Fire(const FFB_EVENT_RECIPE& recipe)
{
    // The event's own entry is checked here; ffb_QueueKind then checks the kind's overall scalar,
    // so both must be on.
    if (!ffb_IsOn(recipe.entry)) return 0;
    // For example, scale 0.5 with Touchdown's factor -1.0 gives -0.5.
    const float strength = ffb_ScaleOf(recipe.entry) * recipe.factor;
    EJOY_KIND_PARAMS params{};
    // Both y and strength carry the value, so one params serves the kick kinds, which read (x, y),
    // and Shock, which reads strength; x stays 0.
    params.y = strength;
    params.strength = strength;
    params.duration = recipe.duration;
    params.buzz = recipe.buzz;
    return ffb_QueueKind(recipe.kind, params);
}

// Halves a duration rounding toward minus infinity, so -1 (unlimited) stays -1.
int32_t ffb_HalfDuration(int32_t duration) { return duration / 2 - ((duration % 2 < 0) ? 1 : 0); }

void ffb_Play(EJOY_INFO* device, const FEEDBACK_EVENT* request)
{
    const EJOY_KIND* kind = ejoy_KindOf(request->kind);
    if (kind == nullptr) return;
    EJOY_KIND_PARAMS params{
        request->x,        request->y,
        request->strength, request->duration,
        request->buzz,     {request->resistance1, request->resistance2, request->resistance3, request->resistance4}};
    EJOY_EFFECT* effect = ejoy_EffectFind(device, request->kind);
    if (effect == nullptr && kind->fallback >= 0) {
        // No effect of this kind: its stand-in plays, at half the strength
        // and half the time.
        kind = ejoy_KindOf(kind->fallback);
        if (kind == nullptr) return;
        effect = ejoy_EffectFind(device, kind->number);
        params.strength = std::sqrt(request->x * request->x + request->y * request->y) * 0.5f;
        params.duration = ffb_HalfDuration(request->duration);
    }
    // The effect is started only when the kind's set routine gives 0.
    if (kind->set(effect, &params) == 0) ejoy_EffectStart(effect);
}

// Gives every pending request back unplayed.
void ffb_DropPending()
{
    // The count is taken once, so the loop ends even if the pool keeps reporting requests; it also
    // stops early when none is found.
    for (int32_t left = ffb_PendingCount(); left > 0; left--) {
        FEEDBACK_EVENT* request = ffb_EventFirstPending();
        if (request == nullptr) break;
        ffb_EventRelease(request);
    }
}

} // namespace

int32_t ffb_QueueForce(float x, float y)
{
    EJOY_KIND_PARAMS params{};
    params.x = x;
    params.y = y;
    return ffb_QueueKind(EJOY_KIND_FORCE, params);
}

int32_t ffb_QueueResistence(float r1, float r2, float r3, float r4)
{
    EJOY_KIND_PARAMS params{};
    params.resistance[0] = r1;
    params.resistance[1] = r2;
    params.resistance[2] = r3;
    params.resistance[3] = r4;
    return ffb_QueueKind(EJOY_KIND_RESISTENCE, params);
}

int32_t ffb_QueueVibrate(float strength)
{
    EJOY_KIND_PARAMS params{};
    params.strength = strength;
    return ffb_QueueKind(EJOY_KIND_VIBRATE, params);
}

int32_t ffb_QueueTwitch(float x, float y, int32_t duration, int32_t buzz)
{
    return ffb_QueueKind(EJOY_KIND_TWITCH, EJOY_KIND_PARAMS{x, y, 0.0f, duration, buzz, {}});
}

int32_t ffb_QueueJolt(float x, float y, int32_t duration, int32_t buzz)
{
    return ffb_QueueKind(EJOY_KIND_JOLT, EJOY_KIND_PARAMS{x, y, 0.0f, duration, buzz, {}});
}

int32_t ffb_QueueShock(float strength, int32_t duration)
{
    return ffb_QueueKind(EJOY_KIND_SHOCK, EJOY_KIND_PARAMS{0.0f, 0.0f, strength, duration, 0, {}});
}

// Each setter stores its value without range checks. Nothing reaches the device until an Update
// call queues a request and ffb_Flush plays it.
int32_t ffb_SetYaw(float degrees)
{
    ffb_flight.yaw = degrees;
    return 0;
}

int32_t ffb_SetPitch(float degrees)
{
    ffb_flight.pitch = degrees;
    return 0;
}

int32_t ffb_SetVelocity(float fraction)
{
    ffb_flight.velocity = fraction;
    return 0;
}

int32_t ffb_SetG(float g)
{
    ffb_flight.g = g;
    return 0;
}

int32_t ffb_SetBalance(float fraction)
{
    ffb_flight.balance = fraction;
    return 0;
}

int32_t ffb_SetLevel(float fraction)
{
    ffb_flight.level = fraction;
    return 0;
}

int32_t ffb_SetStress(float fraction)
{
    ffb_flight.stress = fraction;
    return 0;
}

int32_t ffb_SetEngine(float fraction)
{
    ffb_flight.engine = fraction;
    return 0;
}

int32_t ffb_SetGroundFriction(float fraction)
{
    ffb_flight.groundFriction = fraction;
    return 0;
}

const FEEDBACK_FLIGHT* ffb_GetFlight(void) { return &ffb_flight; }

int32_t ffb_UpdateForce(void)
{
    const FEEDBACK_FLIGHT& in = ffb_flight;
    // The sine and cosine of yaw are computed even when YAW is off, because the PITCH share also
    // uses them.
    float yaw = in.yaw * FFB_DEGREES_TO_RADIANS;
    float sy = std::sin(yaw);
    float cy = std::cos(yaw);
    float x = 0.0f;
    float y = 0.0f;

    // Outside -90..90 degrees only the YAW share is skipped. For example, yaw 30, velocity 1 and
    // scale 1 give x 0.225 and y 0.390.
    if (ffb_IsOn(FFB_YAW) && in.yaw >= -90.0f && in.yaw <= 90.0f) {
        x = ffb_ScaleOf(FFB_YAW) * in.velocity * sy * 0.45f;
        y = ffb_ScaleOf(FFB_YAW) * in.velocity * cy * 0.45f;
    }
    if (ffb_IsOn(FFB_PITCH)) {
        float p;
        // At plus or minus 45 degrees, sin(2 pitch) is already plus or minus 1, so the clamp joins
        // the curve without a step.
        if (in.pitch < -45.0f)
            p = -1.0f;
        else if (in.pitch > 45.0f)
            p = 1.0f;
        else
            p = std::sin(2.0f * (in.pitch * FFB_DEGREES_TO_RADIANS));
        x += p * in.velocity * sy * 0.35f * ffb_ScaleOf(FFB_PITCH);
        y += p * in.velocity * cy * 0.35f * ffb_ScaleOf(FFB_PITCH);
    }
    if (ffb_IsOn(FFB_VELOCITY)) y += in.velocity * 0.1f * ffb_ScaleOf(FFB_VELOCITY);
    if (ffb_IsOn(FFB_G)) {
        float f;
        // The pieces meet: -3 G gives 1, 0 and 1 G give 0, 6 G gives -1. For example, 2 G gives f
        // = -0.2.
        if (in.g < -3.0f)
            f = 1.0f;
        else if (in.g < 0.0f)
            f = -in.g / 3.0f;
        else if (in.g < 1.0f)
            f = 0.0f;
        else if (in.g < 6.0f)
            f = -(in.g - 1.0f) * 0.2f;
        else
            f = -1.0f;
        y += ffb_ScaleOf(FFB_G) * f;
    }
    if (ffb_IsOn(FFB_BALANCE)) x += in.balance * ffb_ScaleOf(FFB_BALANCE);
    if (ffb_IsOn(FFB_LEVEL)) x += in.level * 0.75f * ffb_ScaleOf(FFB_LEVEL);
    // The sum is not clamped here. With every share at full scale it can go beyond -1..1.
    return ffb_QueueForce(x, y);
}

int32_t ffb_UpdateVibrate(void)
{
    const FEEDBACK_FLIGHT& in = ffb_flight;
    float strength = 0.0f;
    // Starting from 0 makes negative sources give 0. For example, stress 0.4 and engine 1.0 give
    // max(0.4, 0.25) = 0.4.
    if (ffb_IsOn(FFB_STRESS)) strength = std::fmax(strength, ffb_ScaleOf(FFB_STRESS) * in.stress);
    if (ffb_IsOn(FFB_ENGINE)) strength = std::fmax(strength, ffb_ScaleOf(FFB_ENGINE) * in.engine * 0.25f);
    if (ffb_IsOn(FFB_GROUND_FRICTION))
        strength = std::fmax(strength, ffb_ScaleOf(FFB_GROUND_FRICTION) * in.groundFriction * 0.35f);
    return ffb_QueueVibrate(strength);
}

// The numbers are factor, duration in ms and buzz, in the order of the recipe fields.
int32_t ffb_EventFireCannon(void) { return ffb_Fire({FFB_FIRE_CANNON, EJOY_KIND_TWITCH, 0.5f, 100, 0}); }

int32_t ffb_EventLaunchMissile(void) { return ffb_Fire({FFB_LAUNCH_MISSILE, EJOY_KIND_JOLT, 0.9f, 600, 1}); }

int32_t ffb_EventDropBomb(void) { return ffb_Fire({FFB_DROP_BOMB, EJOY_KIND_JOLT, 0.9f, 1500, 0}); }

int32_t ffb_EventJettisonOrdnance(void) { return ffb_Fire({FFB_JETTISON_ORDNANCE, EJOY_KIND_JOLT, 0.8f, 1000, 0}); }

int32_t ffb_EventTouchdown(void) { return ffb_Fire({FFB_TOUCHDOWN, EJOY_KIND_JOLT, -1.0f, 3000, 0}); }

int32_t ffb_EventEject(void) { return ffb_Fire({FFB_EJECT, EJOY_KIND_JOLT, 1.0f, 1500, 0}); }

int32_t ffb_EventParachute(void) { return ffb_Fire({FFB_PARACHUTE, EJOY_KIND_JOLT, -1.0f, 1500, 0}); }

int32_t ffb_EventGear(void) { return ffb_Fire({FFB_GEAR, EJOY_KIND_SHOCK, 0.2f, 2500, 0}); }

int32_t ffb_EventAfterburner(void) { return ffb_Fire({FFB_AFTERBURNER, EJOY_KIND_SHOCK, 0.35f, 1000, 0}); }

int32_t ffb_EventBulletHit(void) { return ffb_Fire({FFB_BULLET_HIT, EJOY_KIND_SHOCK, 1.0f, 400, 0}); }

int32_t ffb_EventMissileHit(void) { return ffb_Fire({FFB_MISSILE_HIT, EJOY_KIND_SHOCK, 1.0f, 500, 0}); }

int32_t ffb_EventExplode(void) { return ffb_Fire({FFB_EXPLODE, EJOY_KIND_SHOCK, 1.0f, 1000, 0}); }

int32_t ffb_EventCrash(void) { return ffb_Fire({FFB_CRASH, EJOY_KIND_SHOCK, 1.0f, 1500, 0}); }

int32_t ffb_Flush(void)
{
    EJOY_INFO* device = ejoy_InfoCurrent();
    // Each request is released after its play whether or not it played, so the pool never keeps
    // played or failed requests.
    for (int32_t left = ffb_PendingCount(); left > 0; left--) {
        FEEDBACK_EVENT* request = ffb_EventFirstPending();
        if (request == nullptr) break;
        ffb_Play(device, request);
        ffb_EventRelease(request);
    }
    // The last word of a flush on a full device is that it is full, not the
    // success of the effects that fit.
    if (ejoy_InfoSlotsFull(device) != 0) ejoy_ReportResult("ffb_Flush", DIERR_DEVICEFULL);
    return 0;
}

int32_t ffb_StopAll(void)
{
    EJOY_INFO* device = ejoy_InfoCurrent();
    if (device != nullptr) ejoy_InfoStopEffects(device);
    ffb_DropPending();
    // Zeroing the inputs makes the next ffb_UpdateForce and ffb_UpdateVibrate queue zero forces.
    ffb_flight = FEEDBACK_FLIGHT{};
    return 0;
}
