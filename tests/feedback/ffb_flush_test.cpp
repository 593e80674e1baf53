// The six effects every device gets, and flushing requests onto the fake
// device through the real effects: what reaches the device, in which order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fakes/fake_dinput.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "util/emem.h"
#include "support/alloc_counter.h"

namespace {

// Each recorded call's flags are compared whole against these words, so a flush that passes one
// part more or less for a force, vibrate or shock effect fails the test.
constexpr uint32_t kForceFlags = 0x20000141;   // start, type-specific, direction, duration
constexpr uint32_t kVibrateFlags = 0x20000101; // start, type-specific, duration
constexpr uint32_t kShockFlags = 0x20000181;   // start, type-specific, envelope, duration

// Every test starts from an empty fake with its own devices and leaves the shared settings record
// and the joystick layer as it found them.
class FfbFlushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fake_Install must succeed before any device is added; an ASSERT here ends the test
        // before the fake is used.
        ASSERT_EQ(fake_Install(), 0);
        // Routes the joystick layer's input creation to the fake, so ejoy_InfoInit enumerates the
        // devices added through AddStick.
        ejoy_InfoSetInputCreate(fake_DirectInputCreate);
    }

    void TearDown() override
    {
        // Feedback is stopped and shut down before the info layer, because the effects it plays
        // hang off the devices that ejoy_InfoShutdown removes.
        ffb_StopAll();
        ffb_Shutdown();
        ejoy_InfoShutdown();
        ejoy_InfoSetInputCreate(nullptr);
        // Tests write scales straight into the global settings record through Entry, so it is
        // reset here to keep one test's values out of the next.
        ffb_SetDefaults();
    }

    // A device added with forceFeedback 0 gets no effects at all, as the init test's middle stick
    // shows.
    static int32_t AddStick(const char* name, int32_t forceFeedback)
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = name;
        desc.productName = name;
        desc.forceFeedback = forceFeedback;
        return fake_AddDevice(&desc);
    }

    // One force-feedback stick, the layer and the settings module started.
    EJOY_INFO* StartStick()
    {
        AddStick("FF Stick", 1);
        EXPECT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        // The 20 is the request pool size: after a flush ffb_FreeCount is back at 20, and a 21st
        // queued request is refused.
        EXPECT_EQ(ffb_Init(20), 0);
        // Clears the calls made while init set up the effects, so Sent sees only what the test
        // itself causes.
        fake_ClearCalls();
        return ejoy_InfoCurrent();
    }

    // SetParameters calls made since the last fake_ClearCalls, in order.
    static std::vector<const FAKE_CALL*> Sent()
    {
        std::vector<const FAKE_CALL*> calls;
        // The loop stops at the first n for which the fake has no such call, so the vector holds
        // every SetParameters call in order.
        for (int32_t n = 0; const FAKE_CALL* call = fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, n); n++)
            calls.push_back(call);
        return calls;
    }

    // Returns a reference into the live record; effects hold pointers to these scales, so a write
    // here reaches them without rebinding.
    static FEEDBACK_SETTING& Entry(int32_t index) { return ffb_GetSettings()->entry[index]; }
};

TEST_F(FfbFlushTest, InitGivesEveryDeviceSixEffectsBoundToTheOverallScalars)
{
    AddStick("First", 1);
    AddStick("Plain", 0);
    AddStick("Second", 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ffb_Init(20), 0);

    const char* names[] = {"Force", "Resistence", "Vibrate", "Twitch", "Jolt", "Shock"};
    const FEEDBACK_SETTING* scalar = ffb_GetSettings()->entry;
    std::vector<int32_t> counts;
    // Devices form a list in the order they were added; only those with force feedback are checked
    // for effects.
    for (EJOY_INFO* device = ejoy_InfoFirst(); device != nullptr; device = device->next) {
        counts.push_back(device->effectCount);
        if (!device->forceFeedback) continue;
        EJOY_EFFECT* effect = device->effectFirst;
        // The six effects sit in the list in kind order 0 to 5, which is why kind doubles as the
        // index into names.
        for (int32_t kind = 0; kind < 6; kind++, effect = effect->next) {
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->kind, kind);
            EXPECT_STREQ(effect->name, names[kind]);
        }
        EJOY_EFFECT* first = device->effectFirst;
        // The effect stores the address of the settings scale, not its value, so a later change in
        // the record applies to the next play.
        EXPECT_EQ(ejoy_EffectAsForce(first)->scale, &scalar[FFB_FORCE].scale);
        EXPECT_EQ(ejoy_EffectAsForce(first)->y, 0.5f);
        EXPECT_EQ(ejoy_EffectAsResistence(first->next)->scale, &scalar[FFB_RESISTENCE].scale);
        EXPECT_EQ(ejoy_EffectAsVibrate(first->next->next)->strength, 0.25f);
        EXPECT_EQ(ejoy_EffectAsVibrate(first->next->next)->scale, &scalar[FFB_VIBRATE].scale);
        EJOY_EFFECT_TWITCH* twitch = ejoy_EffectAsTwitch(ejoy_EffectFind(device, EJOY_KIND_TWITCH));
        EXPECT_EQ(twitch->scale, &scalar[FFB_TWITCH].scale);
        EXPECT_EQ(twitch->duration, 500);
        EXPECT_EQ(twitch->buzzOn, 1);
        EXPECT_EQ(ejoy_EffectAsJolt(ejoy_EffectFind(device, EJOY_KIND_JOLT))->scale, &scalar[FFB_JOLT].scale);
        EJOY_EFFECT_SHOCK* shock = ejoy_EffectAsShock(ejoy_EffectFind(device, EJOY_KIND_SHOCK));
        EXPECT_EQ(shock->scale, &scalar[FFB_SHOCK].scale);
        EXPECT_EQ(shock->strength, 1.0f);
        EXPECT_EQ(shock->duration, 500);
    }
    // Expected counts follow the add order: First and Second get six effects, Plain none.
    EXPECT_EQ(counts, (std::vector<int32_t>{6, 0, 6})); // no effects without force feedback
}

TEST_F(FfbFlushTest, RequestsReachTheDeviceInQueueOrderScaledByTheOverallScalar)
{
    ASSERT_NE(StartStick(), nullptr);
    Entry(FFB_SHOCK).scale = 0.5f;
    ASSERT_EQ(ffb_QueueShock(0.8f, 400), 0);
    ASSERT_EQ(ffb_QueueForce(0.3f, 0.4f), 0);
    ASSERT_EQ(ffb_QueueVibrate(0.25f), 0);
    ASSERT_EQ(ffb_QueueResistence(0.1f, 0.2f, 0.3f, 0.4f), 0);

    EXPECT_EQ(ffb_Flush(), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);
    EXPECT_EQ(ffb_FreeCount(), 20);

    std::vector<const FAKE_CALL*> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]->flags, kShockFlags);
    // Scale 1.0 maps to 10000, so 0.8 times the SHOCK scale 0.5 gives 0.4, that is 4000; the 400
    // becomes 400000 in the duration field.
    EXPECT_EQ(sent[0]->periodic.dwMagnitude, 4000u); // 0.8 x SHOCK scale 0.5
    EXPECT_EQ(sent[0]->effectRecord.dwDuration, 400000u);
    EXPECT_EQ(sent[1]->flags, kForceFlags);
    // The force (0.3, 0.4) has length 0.5, hence 5000, and its direction is sent as the negated
    // components times 10000.
    EXPECT_EQ(sent[1]->constant.lMagnitude, 5000);
    EXPECT_EQ(sent[1]->direction[0], -3000);
    EXPECT_EQ(sent[1]->direction[1], -4000);
    EXPECT_EQ(sent[2]->flags, kVibrateFlags);
    EXPECT_EQ(sent[2]->periodic.dwMagnitude, 2500u);
    // The four resistence values each map times 10000 into the two axes' negative and positive
    // coefficients.
    EXPECT_EQ(sent[3]->condition[0].lNegativeCoefficient, 1000);
    EXPECT_EQ(sent[3]->condition[0].lPositiveCoefficient, 2000);
    EXPECT_EQ(sent[3]->condition[1].lNegativeCoefficient, 3000);
    EXPECT_EQ(sent[3]->condition[1].lPositiveCoefficient, 4000);
}

TEST_F(FfbFlushTest, GameEventPlaysItsEffectWithTheEventFields)
{
    EJOY_INFO* stick = StartStick();
    ASSERT_NE(stick, nullptr);
    Entry(FFB_FIRE_CANNON).scale = 0.8f;
    ASSERT_EQ(ffb_EventFireCannon(), 0);
    ffb_Flush();

    EJOY_EFFECT_TWITCH* twitch = ejoy_EffectAsTwitch(ejoy_EffectFind(stick, EJOY_KIND_TWITCH));
    EXPECT_EQ(twitch->x, 0.0f);
    // With FIRE_CANNON scaled to 0.8 the twitch kick is 0.4 up; the kick's duration field holds
    // 50000, half of the 100 the twitch keeps.
    EXPECT_FLOAT_EQ(twitch->y, 0.4f);
    EXPECT_EQ(twitch->duration, 100);
    EXPECT_EQ(twitch->buzzOn, 0);
    std::vector<const FAKE_CALL*> sent = Sent();
    ASSERT_EQ(sent.size(), 1u); // the kick only: no buzz for the cannon
    EXPECT_EQ(sent[0]->ramp.lStart, 4000);
    EXPECT_EQ(sent[0]->direction[1], -4000);
    EXPECT_EQ(sent[0]->effectRecord.dwDuration, 50000u);
}

TEST_F(FfbFlushTest, KickWithoutItsEffectPlaysShockAtHalfStrengthAndTime)
{
    EJOY_INFO* stick = StartStick();
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(ejoy_EffectDestroy(ejoy_EffectFind(stick, EJOY_KIND_JOLT)), 0);
    ASSERT_EQ(ejoy_EffectDestroy(ejoy_EffectFind(stick, EJOY_KIND_TWITCH)), 0);
    EJOY_EFFECT_SHOCK* shock = ejoy_EffectAsShock(ejoy_EffectFind(stick, EJOY_KIND_SHOCK));
    fake_ClearCalls();

    // With Jolt and Twitch gone the jolt falls back to shock: 0.9 halved gives 4500 and 1500
    // halved gives 750000 in the duration field.
    ASSERT_EQ(ffb_QueueJolt(0.0f, 0.9f, 1500, 0), 0);
    ffb_Flush();
    std::vector<const FAKE_CALL*> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->flags, kShockFlags);
    EXPECT_EQ(sent[0]->periodic.dwMagnitude, 4500u);
    EXPECT_EQ(sent[0]->effectRecord.dwDuration, 750000u);

    const struct {
        float x;
        float y;
        int32_t duration;
        float strength;
        int32_t half;
    } cases[] = {{0.6f, -0.8f, 1, 0.5f, 0},
                 {0.0f, -1.0f, -1, 0.5f, -1},
                 {0.3f, 0.4f, -3, 0.25f, -2},
                 {-0.6f, 0.8f, 7, 0.5f, 3},
                 {0.0f, 0.0f, 0, 0.0f, 0}};
    // Strength is half the length of (x, y), for example (0.3, 0.4) gives 0.25, and the duration
    // halves rounding down, so -1 gives -1 and -3 gives -2, not the zero and -1 of truncating
    // division.
    for (const auto& c : cases) {
        ASSERT_EQ(ffb_QueueTwitch(c.x, c.y, c.duration, 1), 0);
        ffb_Flush();
        EXPECT_FLOAT_EQ(shock->strength, c.strength) << c.duration;
        EXPECT_EQ(shock->duration, c.half) << c.duration;
    }
}

TEST_F(FfbFlushTest, RequestsWithoutAnyEffectToPlayAreDropped)
{
    EJOY_INFO* stick = StartStick();
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(ejoy_EffectDestroy(ejoy_EffectFind(stick, EJOY_KIND_JOLT)), 0);
    ASSERT_EQ(ejoy_EffectDestroy(ejoy_EffectFind(stick, EJOY_KIND_SHOCK)), 0);
    fake_ClearCalls();
    ASSERT_EQ(ffb_QueueJolt(0.0f, 0.9f, 1500, 0), 0);
    ASSERT_EQ(ffb_QueueShock(1.0f, 100), 0);
    ffb_Flush();
    // Both requests were still taken off the queue although nothing could play them.
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);

    // No current device: everything queued is released unplayed.
    ejoy_InfoSelect(nullptr);
    ASSERT_EQ(ffb_QueueForce(0.5f, 0.5f), 0);
    ASSERT_EQ(ffb_EventCrash(), 0);
    EXPECT_EQ(ffb_Flush(), 0);
    EXPECT_EQ(fake_CallCount(), 0);
    EXPECT_EQ(ffb_FreeCount(), 20);
}

TEST_F(FfbFlushTest, FullPoolDropsOnlyTheOverflowAndRecoversAfterAFlush)
{
    ASSERT_NE(StartStick(), nullptr);
    // Durations 100, 200 and on up to 2000 mark each request, so the order on the device can be
    // checked after the flush.
    for (int i = 0; i < 20; i++) ASSERT_EQ(ffb_QueueShock(0.5f, 100 * (i + 1)), 0);
    EXPECT_EQ(ffb_QueueShock(1.0f, 100), -1);
    // Events take from the same pool, so a game event fails too while the pool is full.
    EXPECT_EQ(ffb_EventBulletHit(), -1);

    ffb_Flush();
    std::vector<const FAKE_CALL*> sent = Sent();
    ASSERT_EQ(sent.size(), 20u);
    for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(sent[i]->effectRecord.dwDuration, 100000u * (i + 1)) << i;
    EXPECT_EQ(ffb_EventBulletHit(), 0);
}

TEST_F(FfbFlushTest, StopAllStopsTheDeviceEffectsAndDropsRequests)
{
    ASSERT_NE(StartStick(), nullptr);
    ASSERT_EQ(ffb_QueueForce(0.5f, 0.5f), 0);
    ffb_Flush();
    ASSERT_EQ(ffb_EventCrash(), 0);
    fake_ClearCalls();

    EXPECT_EQ(ffb_StopAll(), 0);
    EXPECT_EQ(ffb_PendingCount(), 0);
    // Eight device effects: Twitch and Jolt each have a kick and a buzz.
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, FAKE_ANY), 8);
    ffb_Flush();
    // The crash event queued before StopAll was dropped, so the following flush sends nothing.
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 0);
}

// The tick work of the pages: flight inputs, both updates, a few events and
// the flush.
void RunTicks(int count)
{
    for (int tick = 0; tick < count; tick++) {
        // The value climbs by 0.02 a tick, reaching 0.98 and a yaw of 88.2 on the fiftieth tick,
        // so each tick sends new parameters.
        float value = 0.02f * static_cast<float>(tick);
        ffb_SetYaw(value * 90.0f);
        ffb_SetVelocity(value);
        ffb_SetEngine(value);
        ffb_UpdateForce();
        ffb_UpdateVibrate();
        ffb_QueueResistence(value, value, value, value);
        ffb_EventCrash();
        ffb_EventFireCannon();
        ffb_EventDropBomb();
        ffb_Flush();
    }
}

TEST_F(FfbFlushTest, TicksAllocateNothing)
{
    ASSERT_NE(StartStick(), nullptr);
    // emem_GetSerial advances with each memory block made, so an equal serial after the ticks
    // means none was made.
    uint32_t blocks = emem_GetSerial();

    // With the device: no memory block is made (the fake's own call record
    // allocates, so C++ allocations are counted without it below).
    RunTicks(50);
    EXPECT_GT(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 200); // the ticks did play
    EXPECT_EQ(emem_GetSerial(), blocks);

    // Without a device the fake records no calls, so here C++ allocations can be counted as well,
    // including those of ffb_StopAll.
    ejoy_InfoSelect(nullptr);
    int64_t news = alloc_Count();
    RunTicks(50);
    ffb_StopAll();
    EXPECT_EQ(alloc_Count(), news);
    EXPECT_EQ(emem_GetSerial(), blocks);
}

} // namespace
