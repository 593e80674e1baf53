// Event playback: queueing, game events, continuous forces, flushing.
#include "feedback/ffb_playback.h"

#include <cmath>

#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"

namespace {

constexpr float FFB_DEGREES_TO_RADIANS = 0.017453f;

FEEDBACK_FLIGHT ffb_flight{};

bool ffb_IsOn(int32_t index) { return ffb_GetSettings()->entry[index].enabled != 0; }

float ffb_ScaleOf(int32_t index) { return ffb_GetSettings()->entry[index].scale; }

// One game event: its settings entry, the kind it fires and its built-in
// strength factor, duration and buzz flag.
struct FFB_EVENT_RECIPE {
    int32_t entry;
    int32_t kind;
    float factor;
    int32_t duration;
    int32_t buzz;
};

int32_t ffb_Fire(const FFB_EVENT_RECIPE& recipe)
{
    if (!ffb_IsOn(recipe.entry)) return 0;
    float strength = ffb_ScaleOf(recipe.entry) * recipe.factor;
    switch (recipe.kind) {
    case EJOY_KIND_TWITCH:
        return ffb_QueueTwitch(0.0f, strength, recipe.duration, recipe.buzz);
    case EJOY_KIND_JOLT:
        return ffb_QueueJolt(0.0f, strength, recipe.duration, recipe.buzz);
    default:
        return ffb_QueueShock(strength, recipe.duration);
    }
}

// Twitch and Jolt requests share their fields.
int32_t ffb_QueueKick(int32_t scalar, int32_t kind, float x, float y, int32_t duration, int32_t buzz)
{
    if (!ffb_IsOn(scalar)) return 0;
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    request->kind = kind;
    request->x = x;
    request->y = y;
    request->duration = duration;
    request->buzz = buzz;
    return 0;
}

// Halves a duration rounding toward minus infinity, so -1 (unlimited) stays -1.
int32_t ffb_HalfDuration(int32_t duration) { return duration / 2 - ((duration % 2 < 0) ? 1 : 0); }

void ffb_PlayShock(EJOY_EFFECT* effect, float strength, int32_t duration)
{
    EJOY_EFFECT_SHOCK* shock = ejoy_EffectAsShock(effect);
    if (shock == nullptr) return;
    shock->strength = strength;
    shock->duration = duration;
    ejoy_EffectStart(effect);
}

void ffb_PlayKick(EJOY_INFO* device, EJOY_EFFECT* effect, EJOY_EFFECT_TWITCH* kick, const FEEDBACK_EVENT* request)
{
    if (kick != nullptr) {
        kick->x = request->x;
        kick->y = request->y;
        kick->duration = request->duration;
        kick->buzzOn = request->buzz;
        ejoy_EffectStart(effect);
        return;
    }
    // No effect of this kind: a Shock of half the strength and time stands in.
    float strength = std::sqrt(request->x * request->x + request->y * request->y) * 0.5f;
    ffb_PlayShock(ejoy_EffectFind(device, EJOY_KIND_SHOCK), strength, ffb_HalfDuration(request->duration));
}

void ffb_Play(EJOY_INFO* device, const FEEDBACK_EVENT* request)
{
    EJOY_EFFECT* effect = ejoy_EffectFind(device, request->kind);
    switch (request->kind) {
    case EJOY_KIND_FORCE:
        if (EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(effect)) {
            force->x = request->x;
            force->y = request->y;
            ejoy_EffectStart(effect);
        }
        break;
    case EJOY_KIND_RESISTENCE:
        if (EJOY_EFFECT_RESISTENCE* resistence = ejoy_EffectAsResistence(effect)) {
            resistence->resistance[0] = request->resistance1;
            resistence->resistance[1] = request->resistance2;
            resistence->resistance[2] = request->resistance3;
            resistence->resistance[3] = request->resistance4;
            ejoy_EffectStart(effect);
        }
        break;
    case EJOY_KIND_VIBRATE:
        if (EJOY_EFFECT_VIBRATE* vibrate = ejoy_EffectAsVibrate(effect)) {
            vibrate->strength = request->strength;
            ejoy_EffectStart(effect);
        }
        break;
    case EJOY_KIND_TWITCH:
        ffb_PlayKick(device, effect, ejoy_EffectAsTwitch(effect), request);
        break;
    case EJOY_KIND_JOLT:
        ffb_PlayKick(device, effect, ejoy_EffectAsJolt(effect), request);
        break;
    case EJOY_KIND_SHOCK:
        ffb_PlayShock(effect, request->strength, request->duration);
        break;
    default:
        break;
    }
}

// Gives every pending request back unplayed.
void ffb_DropPending()
{
    for (int32_t left = ffb_PendingCount(); left > 0; left--) {
        FEEDBACK_EVENT* request = ffb_EventFirstPending();
        if (request == nullptr) break;
        ffb_EventRelease(request);
    }
}

} // namespace

int32_t ffb_QueueForce(float x, float y)
{
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    bool on = ffb_IsOn(FFB_FORCE);
    request->kind = EJOY_KIND_FORCE;
    request->x = on ? x : 0.0f;
    request->y = on ? y : 0.0f;
    return 0;
}

int32_t ffb_QueueResistence(float r1, float r2, float r3, float r4)
{
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    bool on = ffb_IsOn(FFB_RESISTENCE);
    request->kind = EJOY_KIND_RESISTENCE;
    request->resistance1 = on ? r1 : 0.0f;
    request->resistance2 = on ? r2 : 0.0f;
    request->resistance3 = on ? r3 : 0.0f;
    request->resistance4 = on ? r4 : 0.0f;
    return 0;
}

int32_t ffb_QueueVibrate(float strength)
{
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    request->kind = EJOY_KIND_VIBRATE;
    request->strength = ffb_IsOn(FFB_VIBRATE) ? strength : 0.0f;
    return 0;
}

int32_t ffb_QueueTwitch(float x, float y, int32_t duration, int32_t buzz)
{
    return ffb_QueueKick(FFB_TWITCH, EJOY_KIND_TWITCH, x, y, duration, buzz);
}

int32_t ffb_QueueJolt(float x, float y, int32_t duration, int32_t buzz)
{
    return ffb_QueueKick(FFB_JOLT, EJOY_KIND_JOLT, x, y, duration, buzz);
}

int32_t ffb_QueueShock(float strength, int32_t duration)
{
    if (!ffb_IsOn(FFB_SHOCK)) return 0;
    FEEDBACK_EVENT* request = ffb_EventAcquire();
    if (request == nullptr) return -1;
    request->kind = EJOY_KIND_SHOCK;
    request->strength = strength;
    request->duration = duration;
    return 0;
}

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
    float yaw = in.yaw * FFB_DEGREES_TO_RADIANS;
    float sy = std::sin(yaw);
    float cy = std::cos(yaw);
    float x = 0.0f;
    float y = 0.0f;

    if (ffb_IsOn(FFB_YAW) && in.yaw >= -90.0f && in.yaw <= 90.0f) {
        x = ffb_ScaleOf(FFB_YAW) * in.velocity * sy * 0.45f;
        y = ffb_ScaleOf(FFB_YAW) * in.velocity * cy * 0.45f;
    }
    if (ffb_IsOn(FFB_PITCH)) {
        float p;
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
    return ffb_QueueForce(x, y);
}

int32_t ffb_UpdateVibrate(void)
{
    const FEEDBACK_FLIGHT& in = ffb_flight;
    float strength = 0.0f;
    if (ffb_IsOn(FFB_STRESS)) strength = std::fmax(strength, ffb_ScaleOf(FFB_STRESS) * in.stress);
    if (ffb_IsOn(FFB_ENGINE)) strength = std::fmax(strength, ffb_ScaleOf(FFB_ENGINE) * in.engine * 0.25f);
    if (ffb_IsOn(FFB_GROUND_FRICTION))
        strength = std::fmax(strength, ffb_ScaleOf(FFB_GROUND_FRICTION) * in.groundFriction * 0.35f);
    return ffb_QueueVibrate(strength);
}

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
    ffb_flight = FEEDBACK_FLIGHT{};
    return 0;
}
