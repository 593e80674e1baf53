// The stick's handle under a force. Expected values are worked out by hand
// from the mass-spring-damper it models (per unit mass: spring k = 158 per
// s^2, damping c = 4 per s, full strength 126 per s^2):
// - a held force F settles at 126 F / 158;
// - let go at x0 it swings with w0 = sqrt(158) = 12.57 rad/s, decay
//   c / 2 = 2 per s and wd = sqrt(158 - 4) = 12.41 rad/s:
//   x(t) = x0 e^(-2t) (cos wd t + (2 / wd) sin wd t), first through the
//   centre at wd t = pi - atan(wd / 2) (139.5 ms), at its far side at
//   wd t = pi (253.2 ms) with -x0 e^(-2 * 0.2532) = -0.603 x0;
// - a full-strength push from rest would overshoot to 0.8 (1 + e^(-pi
//   0.16 / sqrt(1 - 0.16^2))) = 1.28: the end stop holds it at 1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "force/force_stick.h"

namespace {

struct Held {
    float fx;
    float fy;
};

void HeldForce(void* context, int64_t, const FORCE_STICK_BODY*, float* fx, float* fy)
{
    const Held* held = static_cast<const Held*>(context);
    *fx = held->fx;
    *fy = held->fy;
}

TEST(ForceStick, HeldForceSettlesWhereTheSpringBalancesIt)
{
    const Held cases[] = {{0.5f, 0.0f}, {0.0f, -0.25f}, {-1.0f, 1.0f}, {0.3f, -0.7f}};
    for (const Held& held : cases) {
        FORCE_STICK_BODY body;
        force_StickReset(&body, 0);
        Held copy = held;
        EXPECT_EQ(force_StickAdvance(&body, 5000000, HeldForce, &copy), 5000);
        EXPECT_NEAR(body.position[0], 126.0f * held.fx / 158.0f, 1e-3f) << held.fx;
        EXPECT_NEAR(body.position[1], 126.0f * held.fy / 158.0f, 1e-3f) << held.fy;
        EXPECT_NEAR(body.velocity[0], 0.0f, 1e-3f);
        EXPECT_EQ(body.timeUs, 5000000);
    }
}

TEST(ForceStick, LetGoItSwingsThroughTheCentreAndBackAtTheSpringsPace)
{
    FORCE_STICK_BODY body;
    force_StickReset(&body, 0);
    ASSERT_EQ(force_StickPlace(&body, 0.5f, 0.0f), 0);
    Held none = {0.0f, 0.0f};
    int64_t crossedUs = -1;
    int64_t farUs = -1;
    float farthest = 0.0f;
    for (int64_t ms = 1; ms <= 400; ms++) {
        force_StickAdvance(&body, ms * 1000, HeldForce, &none);
        if (crossedUs < 0 && body.position[0] < 0.0f) crossedUs = ms * 1000;
        if (body.position[0] < farthest) {
            farthest = body.position[0];
            farUs = ms * 1000;
        }
    }
    EXPECT_NEAR(static_cast<double>(crossedUs), 139500.0, 3000.0);
    EXPECT_NEAR(static_cast<double>(farUs), 253200.0, 3000.0);
    EXPECT_NEAR(farthest, -0.603f * 0.5f, 0.005f);
    EXPECT_EQ(body.position[1], 0.0f); // Y untouched
}

TEST(ForceStick, EndStopsHoldTheOvershootAndStopTheStickDead)
{
    for (const float push : {1.0f, -1.0f}) {
        FORCE_STICK_BODY body;
        force_StickReset(&body, 0);
        Held held = {0.0f, push};
        float farthest = 0.0f;
        int32_t stoppedDead = 0;
        for (int64_t ms = 1; ms <= 600; ms++) {
            force_StickAdvance(&body, ms * 1000, HeldForce, &held);
            if (std::fabs(body.position[1]) > std::fabs(farthest)) farthest = body.position[1];
            if (std::fabs(body.position[1]) == 1.0f && body.velocity[1] == 0.0f) stoppedDead = 1;
        }
        EXPECT_EQ(farthest, push); // on the stop, never past it
        EXPECT_EQ(stoppedDead, 1);
        EXPECT_EQ(body.position[0], 0.0f);
    }
}

struct Asked {
    std::vector<int64_t> times;
};

void NoteTime(void* context, int64_t us, const FORCE_STICK_BODY*, float* fx, float* fy)
{
    static_cast<Asked*>(context)->times.push_back(us);
    *fx = 0.0f;
    *fy = 0.0f;
}

TEST(ForceStick, AdvanceAsksTheForceAtEachStepsEndAndSkipsLongGaps)
{
    FORCE_STICK_BODY body;
    force_StickReset(&body, 10000);
    Asked asked;
    EXPECT_EQ(force_StickAdvance(&body, 13500, NoteTime, &asked), 3);
    EXPECT_EQ(asked.times, (std::vector<int64_t>{11000, 12000, 13000}));
    EXPECT_EQ(body.timeUs, 13000); // the half step waits for the next call
    EXPECT_EQ(force_StickAdvance(&body, 12000, NoteTime, &asked), 0);
    EXPECT_EQ(body.timeUs, 13000);
    asked.times.clear();
    EXPECT_EQ(force_StickAdvance(&body, 13000 + 60000000, NoteTime, &asked), 5000);
    EXPECT_EQ(asked.times.front(), 13000 + 60000000 - 5000000 + 1000);
    EXPECT_EQ(force_StickAdvance(nullptr, 0, NoteTime, &asked), -1);
    EXPECT_EQ(force_StickAdvance(&body, 0, nullptr, &asked), -1);
}

TEST(ForceStick, RestMeansCentredAndStill)
{
    FORCE_STICK_BODY body;
    force_StickReset(&body, 0);
    EXPECT_EQ(force_StickAtRest(&body, 1e-4f), 1);
    force_StickPlace(&body, 0.001f, 0.0f);
    EXPECT_EQ(force_StickAtRest(&body, 1e-4f), 0);
    force_StickPlace(&body, 0.0f, 0.0f);
    body.velocity[1] = 0.5f; // passing through the centre
    EXPECT_EQ(force_StickAtRest(&body, 1e-4f), 0);
    EXPECT_EQ(force_StickAtRest(nullptr, 1e-4f), 0);
    // Let go from full travel, the spring and damping bring it to rest
    // within the few seconds the header promises.
    Held none = {0.0f, 0.0f};
    force_StickPlace(&body, 1.0f, -1.0f);
    force_StickAdvance(&body, 6000000, HeldForce, &none);
    EXPECT_EQ(force_StickAtRest(&body, 1e-4f), 1);
}

} // namespace
