// force_stick: the stick's handle moving under a force (see force_stick.h).
#include "force/force_stick.h"

#include <cmath>

namespace {

constexpr float kStepSeconds = 0.001f;
static_assert(FORCE_STICK_STEP_US == 1000, "kStepSeconds is one step");

float LimitUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

} // namespace

void force_StickReset(FORCE_STICK_BODY* body, int64_t us)
{
    if (body == nullptr) return;
    *body = FORCE_STICK_BODY{};
    body->timeUs = us;
}

int32_t force_StickPlace(FORCE_STICK_BODY* body, float x, float y)
{
    if (body == nullptr) return -1;
    body->position[0] = LimitUnit(x);
    body->position[1] = LimitUnit(y);
    for (int axis = 0; axis < 2; axis++) {
        body->velocity[axis] = 0.0f;
        body->acceleration[axis] = 0.0f;
    }
    return 0;
}

int32_t force_StickStep(FORCE_STICK_BODY* body, float fx, float fy)
{
    if (body == nullptr) return -1;
    const float force[2] = {fx, fy};
    for (int axis = 0; axis < 2; axis++) {
        float& position = body->position[axis];
        float& velocity = body->velocity[axis];
        const float acceleration =
            FORCE_STICK_FORCE_GAIN * force[axis] - FORCE_STICK_SPRING * position - FORCE_STICK_DAMPING * velocity;
        body->acceleration[axis] = acceleration;
        velocity += acceleration * kStepSeconds;
        position += velocity * kStepSeconds;
        if (position > 1.0f || position < -1.0f) {
            position = LimitUnit(position);
            velocity = 0.0f;
        }
    }
    body->timeUs += FORCE_STICK_STEP_US;
    return 0;
}

int32_t force_StickAdvance(FORCE_STICK_BODY* body, int64_t us, FORCE_STICK_FORCE force, void* context)
{
    if (body == nullptr || force == nullptr) return -1;
    if (us - body->timeUs > FORCE_STICK_CATCH_UP_US) body->timeUs = us - FORCE_STICK_CATCH_UP_US;
    int32_t steps = 0;
    while (body->timeUs + FORCE_STICK_STEP_US <= us) {
        float fx = 0.0f;
        float fy = 0.0f;
        force(context, body->timeUs + FORCE_STICK_STEP_US, body, &fx, &fy);
        force_StickStep(body, fx, fy);
        steps++;
    }
    return steps;
}

int32_t force_StickAtRest(const FORCE_STICK_BODY* body, float positionTolerance)
{
    if (body == nullptr) return 0;
    for (int axis = 0; axis < 2; axis++) {
        if (std::fabs(body->position[axis]) > positionTolerance ||
            std::fabs(body->velocity[axis]) > 100.0f * positionTolerance)
            return 0;
    }
    return 1;
}

void force_StickMotion(const FORCE_STICK_BODY* body, FORCE_STICK* out)
{
    if (body == nullptr || out == nullptr) return;
    for (int axis = 0; axis < 2; axis++) {
        out->position[axis] = body->position[axis];
        out->velocity[axis] = body->velocity[axis];
        out->acceleration[axis] = body->acceleration[axis];
    }
}
