// Queueing rules, game events and the continuous forces: what lands on the
// pending queue (no device needed; flushing is tested on the fake device).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"

namespace {

// Each test starts with a 20-entry pool and an empty queue. TearDown stops everything, frees the
// pool and restores default settings, so settings changed through Entry cannot reach the next
// test.
class FfbQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp ends the test at once if the pool cannot be made, so no test body
        // runs without a pool.
        ASSERT_EQ(ffb_Init(20), 0);
        // StopAll also zeroes every flight input, as the last test here shows, so each test begins
        // from zero yaw, pitch, velocity, G and the other inputs.
        ffb_StopAll();
    }

    void TearDown() override
    {
        ffb_StopAll();
        ffb_Shutdown();
        // Settings are not reset by Shutdown on its own, so this call puts back enabled 1 and
        // scale 1 for every entry.
        ffb_SetDefaults();
    }

    // Returns a reference into the live settings record, so an assignment changes what the next
    // queue or update call reads.
    static FEEDBACK_SETTING& Entry(int32_t index) { return ffb_GetSettings()->entry[index]; }

    // Only `index` of the FORCE and VIBRATE groups stays on.
    static void OnlyOn(int32_t index)
    {
        // The loop covers every index from FFB_YAW to FFB_GROUND_FRICTION. An index outside that
        // range, such as -1, turns all of them off.
        for (int32_t i = FFB_YAW; i <= FFB_GROUND_FRICTION; i++) Entry(i).enabled = (i == index);
    }

    // The single pending request (fails the test when there is not exactly one).
    static const FEEDBACK_EVENT& Only()
    {
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The count is checked again on every call.
        EXPECT_EQ(ffb_PendingCount(), 1);
        // On an empty queue the caller reads this zero-filled event instead of dereferencing null,
        // and the failure is already recorded by the count check.
        static const FEEDBACK_EVENT none{};
        const FEEDBACK_EVENT* first = ffb_EventFirstPending();
        return first != nullptr ? *first : none;
    }

    // Also zeroes the flight inputs, so cases that follow a Clear set their inputs again.
    static void Clear() { ffb_StopAll(); }
};

// Continuous kinds still queue a request when switched off, but with every value zeroed. The three
// requests are linked through next in the order they were made: force, resistance, vibrate.
TEST_F(FfbQueueTest, ContinuousKindsSwitchedOffQueueZeroes)
{
    Entry(FFB_FORCE).enabled = 0;
    Entry(FFB_RESISTENCE).enabled = 0;
    Entry(FFB_VIBRATE).enabled = 0;
    ASSERT_EQ(ffb_QueueForce(0.3f, -0.4f), 0);
    ASSERT_EQ(ffb_QueueResistence(0.1f, 0.2f, 0.3f, 0.4f), 0);
    ASSERT_EQ(ffb_QueueVibrate(0.7f), 0);

    const FEEDBACK_EVENT* e = ffb_EventFirstPending();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, EJOY_KIND_FORCE);
    EXPECT_EQ(e->x, 0.0f);
    EXPECT_EQ(e->y, 0.0f);
    e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, EJOY_KIND_RESISTENCE);
    // All four resistances are summed so that one comparison covers them.
    EXPECT_EQ(e->resistance1 + e->resistance2 + e->resistance3 + e->resistance4, 0.0f);
    e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, EJOY_KIND_VIBRATE);
    EXPECT_EQ(e->strength, 0.0f);

    // Only the force entry is turned back on. With the default scale of 1, the x and y values pass
    // through unchanged.
    Clear();
    Entry(FFB_FORCE).enabled = 1;
    ASSERT_EQ(ffb_QueueForce(0.3f, -0.4f), 0);
    EXPECT_EQ(Only().x, 0.3f);
    EXPECT_EQ(Only().y, -0.4f);
}

// The events below map to switched-off kinds: FireCannon to TWITCH, Gear and Crash to SHOCK, Eject
// to JOLT, as in the event table. They are suppressed even though their own entries stay enabled.
// Each call still returns 0, so a switched-off effect does not count as a failure.
TEST_F(FfbQueueTest, OneShotKindsSwitchedOffQueueNothing)
{
    Entry(FFB_TWITCH).enabled = 0;
    Entry(FFB_JOLT).enabled = 0;
    Entry(FFB_SHOCK).enabled = 0;
    EXPECT_EQ(ffb_QueueTwitch(0.1f, 0.2f, 300, 1), 0);
    EXPECT_EQ(ffb_QueueJolt(0.1f, 0.2f, 300, 1), 0);
    EXPECT_EQ(ffb_QueueShock(0.5f, 300), 0);
    EXPECT_EQ(ffb_EventFireCannon(), 0);
    EXPECT_EQ(ffb_EventCrash(), 0);
    EXPECT_EQ(ffb_EventGear(), 0);
    EXPECT_EQ(ffb_EventEject(), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);

    // Once JOLT is back on, its x, y, duration and buzz are copied unchanged at the default scale.
    Entry(FFB_JOLT).enabled = 1;
    ASSERT_EQ(ffb_QueueJolt(0.1f, 0.2f, 300, 1), 0);
    EXPECT_EQ(Only().kind, EJOY_KIND_JOLT);
    EXPECT_EQ(Only().x, 0.1f);
    EXPECT_EQ(Only().y, 0.2f);
    EXPECT_EQ(Only().duration, 300);
    EXPECT_EQ(Only().buzz, 1);
}

// Init(1) replaces the fixture's 20-entry pool with a single entry. After one request, every other
// request type, including UpdateVibrate, returns -1, and the first request stays queued.
TEST_F(FfbQueueTest, FullPoolDropsTheRequest)
{
    ASSERT_EQ(ffb_Init(1), 0);
    ASSERT_EQ(ffb_QueueShock(0.5f, 100), 0);
    EXPECT_EQ(ffb_QueueShock(0.5f, 100), -1);
    EXPECT_EQ(ffb_QueueForce(0.0f, 0.0f), -1);
    EXPECT_EQ(ffb_EventFireCannon(), -1);
    EXPECT_EQ(ffb_UpdateVibrate(), -1);
    EXPECT_EQ(ffb_PendingCount(), 1);
}

// One row per game event: the function that fires it, its settings entry, the expected kind, a
// factor multiplied by the entry's scale, the duration, and the buzz flag.
struct EventCase {
    const char* name;
    int32_t (*fire)(void);
    int32_t entry;
    int32_t kind;
    // The expected push is scale times factor. It lands on y, or in strength for SHOCK events.
    // Touchdown and Parachute use -1, so their push is expected on negative y.
    float factor;
    int32_t duration;
    int32_t buzz;
};

// Inherits FfbQueueTest, so each parameter row gets a fresh pool and default settings.
class FfbEventTest : public FfbQueueTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(FfbEventTest, QueuesItsKindWithScaleTimesFactor)
{
    const EventCase& c = GetParam();
    // With scale 0.5 the expected value is half the factor. For example, LaunchMissile expects y =
    // 0.5 * 0.9 = 0.45.
    Entry(c.entry).scale = 0.5f;
    ASSERT_EQ(c.fire(), 0);
    const FEEDBACK_EVENT& e = Only();
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.duration, c.duration);
    // SHOCK events carry their size in strength. The others carry it on y with x held at 0.
    if (c.kind == EJOY_KIND_SHOCK) {
        EXPECT_FLOAT_EQ(e.strength, 0.5f * c.factor);
    } else {
        EXPECT_EQ(e.x, 0.0f);
        EXPECT_FLOAT_EQ(e.y, 0.5f * c.factor);
        EXPECT_EQ(e.buzz, c.buzz);
    }

    Clear();
    // Switching off the event's own entry also queues nothing, and the call still returns 0.
    Entry(c.entry).enabled = 0;
    EXPECT_EQ(c.fire(), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);
}

// The name lambda turns each row's name into the test's name, so a failure points at the event.
INSTANTIATE_TEST_SUITE_P(
    Events, FfbEventTest,
    ::testing::Values(
        EventCase{"FireCannon", ffb_EventFireCannon, FFB_FIRE_CANNON, EJOY_KIND_TWITCH, 0.5f, 100, 0},
        EventCase{"LaunchMissile", ffb_EventLaunchMissile, FFB_LAUNCH_MISSILE, EJOY_KIND_JOLT, 0.9f, 600, 1},
        EventCase{"DropBomb", ffb_EventDropBomb, FFB_DROP_BOMB, EJOY_KIND_JOLT, 0.9f, 1500, 0},
        EventCase{"JettisonOrdnance", ffb_EventJettisonOrdnance, FFB_JETTISON_ORDNANCE, EJOY_KIND_JOLT, 0.8f, 1000, 0},
        EventCase{"Touchdown", ffb_EventTouchdown, FFB_TOUCHDOWN, EJOY_KIND_JOLT, -1.0f, 3000, 0},
        EventCase{"Eject", ffb_EventEject, FFB_EJECT, EJOY_KIND_JOLT, 1.0f, 1500, 0},
        EventCase{"Parachute", ffb_EventParachute, FFB_PARACHUTE, EJOY_KIND_JOLT, -1.0f, 1500, 0},
        EventCase{"Gear", ffb_EventGear, FFB_GEAR, EJOY_KIND_SHOCK, 0.2f, 2500, 0},
        EventCase{"Afterburner", ffb_EventAfterburner, FFB_AFTERBURNER, EJOY_KIND_SHOCK, 0.35f, 1000, 0},
        EventCase{"BulletHit", ffb_EventBulletHit, FFB_BULLET_HIT, EJOY_KIND_SHOCK, 1.0f, 400, 0},
        EventCase{"MissileHit", ffb_EventMissileHit, FFB_MISSILE_HIT, EJOY_KIND_SHOCK, 1.0f, 500, 0},
        EventCase{"Explode", ffb_EventExplode, FFB_EXPLODE, EJOY_KIND_SHOCK, 1.0f, 1000, 0},
        EventCase{"Crash", ffb_EventCrash, FFB_CRASH, EJOY_KIND_SHOCK, 1.0f, 1500, 0}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Expected x = 0.45 * velocity * scale * sin(yaw) and y = the same times cos(yaw), and nothing
// beyond 90 degrees. Worked example: at yaw -30 with velocity 1 and scale 2, x = -0.5 * 0.9 =
// -0.45 and y = 0.866 * 0.9 ≈ 0.779.
TEST_F(FfbQueueTest, YawPushesOnlyWithinNinetyDegrees)
{
    OnlyOn(FFB_YAW);
    Entry(FFB_YAW).scale = 2.0f;
    // Only the yaw entry is on, so no other FORCE source adds to x or y.
    ffb_SetVelocity(0.5f);

    ffb_SetYaw(90.0f);
    ASSERT_EQ(ffb_UpdateForce(), 0);
    EXPECT_FLOAT_EQ(Only().x, 0.45f * 0.5f * 2.0f);
    // NEAR because the cosine of 90 degrees is not exactly zero in float.
    EXPECT_NEAR(Only().y, 0.0f, 1e-4f);

    Clear();
    // Velocity is set again because Clear zeroed it.
    ffb_SetVelocity(0.5f);
    // At 100 degrees a zero push is still queued, as Only() requires one request.
    ffb_SetYaw(100.0f);
    ASSERT_EQ(ffb_UpdateForce(), 0);
    EXPECT_EQ(Only().x, 0.0f);
    EXPECT_EQ(Only().y, 0.0f);

    Clear();
    ffb_SetVelocity(1.0f);
    ffb_SetYaw(-30.0f);
    ASSERT_EQ(ffb_UpdateForce(), 0);
    EXPECT_NEAR(Only().x, -0.5f * 0.45f * 2.0f, 1e-4f);
    EXPECT_NEAR(Only().y, 0.8660254f * 0.45f * 2.0f, 1e-4f);
}

// Expected size is 0.35 * sin(2 * pitch), held at 0.35 from 45 degrees on, then turned by yaw. At
// 15 degrees, sin 30 = 0.5 gives 0.175. At 60 degrees it stays 0.35, not 0.35 * 0.866. With yaw
// 120, x = 0.35 * sin 120 and y = 0.35 * cos 120 = -0.175.
TEST_F(FfbQueueTest, PitchFollowsSineOfTwicePitchHeldBeyondFortyFive)
{
    OnlyOn(FFB_PITCH);
    const struct {
        float pitch;
        float yaw;
        float x;
        float y;
    } cases[] = {
        {60.0f, 0.0f, 0.0f, 0.35f},
        {-60.0f, 0.0f, 0.0f, -0.35f},
        {15.0f, 0.0f, 0.0f, 0.175f},
        {45.0f, 0.0f, 0.0f, 0.35f},
        {60.0f, 120.0f, 0.35f * 0.8660254f, -0.175f}, // no yaw range test for pitch
    };
    // Each row starts from a cleared queue with zeroed inputs.
    for (const auto& c : cases) {
        Clear();
        ffb_SetVelocity(1.0f);
        ffb_SetPitch(c.pitch);
        ffb_SetYaw(c.yaw);
        ASSERT_EQ(ffb_UpdateForce(), 0);
        // Streaming pitch and yaw names the failing row.
        EXPECT_NEAR(Only().x, c.x, 1e-4f) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(Only().y, c.y, 1e-4f) << c.pitch << " " << c.yaw;
    }
}

// Expected y is 1 down to -3 G and -g/3 between -3 and 0, so -1.5 gives 0.5. It is 0 from 0 to 1
// G, then -(g-1)/5 up to 6 G: 2 gives -0.2 and 5.5 gives -0.9. From 6 on it is -1. The bands meet
// at -3, 0, 1 and 6 without a jump.
TEST_F(FfbQueueTest, GBandsAreContinuous)
{
    OnlyOn(FFB_G);
    const struct {
        float g;
        float y;
    } cases[] = {{-6.0f, 1.0f}, {-3.0f, 1.0f}, {-1.5f, 0.5f}, {0.0f, 0.0f},  {0.5f, 0.0f},
                 {1.0f, 0.0f},  {2.0f, -0.2f}, {5.5f, -0.9f}, {6.0f, -1.0f}, {9.0f, -1.0f}};
    for (const auto& c : cases) {
        Clear();
        ffb_SetG(c.g);
        ASSERT_EQ(ffb_UpdateForce(), 0);
        // The 1e-6 tolerance means the band edges must land on the stated values almost exactly.
        EXPECT_NEAR(Only().y, c.y, 1e-6f) << "G " << c.g;
        EXPECT_EQ(Only().x, 0.0f);
    }
}

// Enabled sources add up. x = balance 0.4 * 0.5 + level -0.2 * 0.75 * 2 = -0.1. y = velocity 0.5 *
// 0.1 * 2 plus G 3 at scale 1, which gives -(3-1)/5 = -0.4, for a total of -0.3.
TEST_F(FfbQueueTest, ForceSharesAddUpWithTheirScales)
{
    // Every FORCE and VIBRATE entry goes off first, then only the four sources under test come
    // back on.
    OnlyOn(-1);
    for (int32_t i : {FFB_VELOCITY, FFB_BALANCE, FFB_LEVEL, FFB_G}) Entry(i).enabled = 1;
    Entry(FFB_VELOCITY).scale = 2.0f;
    Entry(FFB_BALANCE).scale = 0.5f;
    Entry(FFB_LEVEL).scale = 2.0f;
    ffb_SetVelocity(0.5f);
    ffb_SetBalance(0.4f);
    ffb_SetLevel(-0.2f);
    ffb_SetG(3.0f);
    ASSERT_EQ(ffb_UpdateForce(), 0);
    EXPECT_NEAR(Only().x, 0.4f * 0.5f + (-0.2f * 0.75f * 2.0f), 1e-6f);
    EXPECT_NEAR(Only().y, 0.5f * 0.1f * 2.0f - 0.4f, 1e-6f);
}

// Strength is the largest enabled contribution, not a sum. Stress 0.5 gives 0.5, beating the
// others. Without stress, 0.35 is left from engine and ground friction. Engine at scale 3 gives
// 0.75, that is 0.25 per unit of engine, so in the second case the 0.35 comes from ground
// friction.
TEST_F(FfbQueueTest, VibrateTakesTheStrongestEnabledSource)
{
    ffb_SetStress(0.5f);
    ffb_SetEngine(1.0f);
    ffb_SetGroundFriction(1.0f);
    ASSERT_EQ(ffb_UpdateVibrate(), 0);
    EXPECT_FLOAT_EQ(Only().strength, 0.5f);

    Clear();
    ffb_SetStress(0.5f);
    ffb_SetEngine(1.0f);
    ffb_SetGroundFriction(1.0f);
    // Clear does not touch settings, so the stress entry stays off until it is switched on again
    // below.
    Entry(FFB_STRESS).enabled = 0;
    ASSERT_EQ(ffb_UpdateVibrate(), 0);
    EXPECT_FLOAT_EQ(Only().strength, 0.35f);

    Clear();
    ffb_SetEngine(1.0f);
    // Scale is not capped at 1 here: 0.25 * 1 * 3 = 0.75. Ground friction was zeroed by Clear.
    Entry(FFB_ENGINE).scale = 3.0f;
    ASSERT_EQ(ffb_UpdateVibrate(), 0);
    EXPECT_FLOAT_EQ(Only().strength, 0.75f);

    Clear();
    ffb_SetStress(-0.8f); // never below 0
    // Re-enabled because the earlier case turned it off. The engine scale of 3 remains, but the
    // engine input is zero.
    Entry(FFB_STRESS).enabled = 1;
    ASSERT_EQ(ffb_UpdateVibrate(), 0);
    EXPECT_EQ(Only().strength, 0.0f);
}

// StopAll empties the queue, returns every entry to the free list and zeroes all nine flight
// inputs.
TEST_F(FfbQueueTest, StopAllClearsTheQueueAndTheFlightInputs)
{
    ffb_SetYaw(1.0f);
    ffb_SetPitch(2.0f);
    ffb_SetVelocity(3.0f);
    ffb_SetG(4.0f);
    ffb_SetBalance(5.0f);
    ffb_SetLevel(6.0f);
    ffb_SetStress(7.0f);
    ffb_SetEngine(8.0f);
    ffb_SetGroundFriction(9.0f);
    // The pointer is kept across StopAll, and the reads after it see zeros, so GetFlight exposes
    // the module's live input record.
    const FEEDBACK_FLIGHT* flight = ffb_GetFlight();
    EXPECT_EQ(flight->groundFriction, 9.0f);
    EXPECT_EQ(flight->g, 4.0f);
    ffb_EventCrash();
    ffb_QueueForce(0.1f, 0.1f);

    EXPECT_EQ(ffb_StopAll(), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);
    // 20 is the fixture's pool size: every queued entry went back to the free list.
    EXPECT_EQ(ffb_FreeCount(), 20);
    const float values[] = {flight->yaw,    flight->pitch,   flight->velocity,
                            flight->g,      flight->balance, flight->level,
                            flight->stress, flight->engine,  flight->groundFriction};
    for (size_t i = 0; i < std::size(values); i++) EXPECT_EQ(values[i], 0.0f) << "input " << i;
}

} // namespace
