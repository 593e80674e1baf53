// The device layer and the six effect kinds, exactly as the program runs
// them, on a uinput joystick inside a real kernel: what arrives on the
// device side is checked field by field.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "kernel_support.h"
#include "uinput_stick.h"

namespace {

// Each test gets its own uinput stick and a device list built after the stick exists. The device
// is picked by product name because the list may also hold other joysticks of the guest.
class KernelEjoy : public ::testing::Test {
protected:
    void SetUp() override
    {
        stick = uinput_stick_Create(kernel_FullStick("Stickwise Layer Stick"));
        ASSERT_NE(stick, nullptr);
        // Runs after the stick is created, so the list it builds already holds the stick that the
        // loop below looks for.
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        // If two entries share the name, the last one wins.
        for (EJOY_INFO* d = ejoy_InfoFirst(); d != nullptr; d = d->next)
            if (std::strcmp(d->productName, "Stickwise Layer Stick") == 0) device = d;
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        // The device layer goes first. Its shutdown erases uploaded effects on the stick, so the
        // stick must still exist to take the erases.
        ejoy_InfoShutdown();
        uinput_stick_Destroy(stick);
    }
    // Starts effect with an empty record log; gives the uploads it caused
    // (waiting for at least count of them and for the plays that follow).
    std::vector<ff_effect> Start(EJOY_EFFECT* effect, size_t count)
    {
        // Clearing first means the records read below hold only what this start caused, so an
        // earlier download or start is never counted.
        uinput_stick_ClearRecords(stick);
        EXPECT_EQ(ejoy_EffectStart(effect), 0);
        // kernel_Upload waits until count uploads are recorded and gives the count-th. With count
        // 2 that is the start's parameters, whose id must then play.
        ff_effect last = kernel_Upload(stick, count);
        // The play with value 1 is waited for so that no test reads the uploads before the effect
        // is running.
        EXPECT_TRUE(kernel_WaitPlay(stick, last.id, 1));
        std::vector<ff_effect> uploads;
        for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick))
            if (r.kind == UINPUT_FF_RECORD::UPLOAD) uploads.push_back(r.effect);
        return uploads;
    }
    UINPUT_STICK* stick = nullptr;
    EJOY_INFO* device = nullptr;
};

TEST_F(KernelEjoy, DeviceRecordAndPolledState)
{
    // The full stick reports force feedback, throttle, rudder, U, V and exactly two hats, so the
    // third and fourth hat flags stay 0.
    EXPECT_EQ(device->attached, 1);
    EXPECT_EQ(device->forceFeedback, 1);
    EXPECT_EQ(device->hasThrottle, 1);
    EXPECT_EQ(device->hasRudder, 1);
    EXPECT_EQ(device->hasU, 1);
    EXPECT_EQ(device->hasV, 1);
    EXPECT_EQ(device->hasHat[0], 1);
    EXPECT_EQ(device->hasHat[1], 1);
    EXPECT_EQ(device->hasHat[2], 0);
    EXPECT_EQ(device->hasHat[3], 0);
    EXPECT_EQ(ejoy_InfoCurrent(), device);
    // Every force-feedback device starts with its auto-centre spring on.
    EXPECT_TRUE(kernel_WaitPlay(stick, FF_AUTOCENTER, 0xFFFF));

    // 0, 511 and 255 are ends of the stick's axis ranges, so they land on 0 and 65535. ABS_Z is
    // what feeds the throttle field.
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_X, 0), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_Y, 511), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_Z, 255), 0);
    // HAT1X at -1 points the second hat west, read as 27000 hundredths of a degree. The first hat
    // is untouched and stays centred.
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_HAT1X, -1), 0);
    // Buttons are numbered from BTN_TRIGGER in kernel code order: BTN_THUMB is bit 1, BTN_BASE6
    // bit 11.
    ASSERT_EQ(uinput_stick_Emit(stick, EV_KEY, BTN_THUMB, 1), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_KEY, BTN_BASE6, 1), 0);
    ejoy_InfoPoll(device);
    EXPECT_EQ(device->x, 0);
    EXPECT_EQ(device->y, 65535);
    EXPECT_EQ(device->throttle, 65535);
    EXPECT_EQ(device->hat[0], DIJOYSTATE_POV_CENTERED);
    EXPECT_EQ(device->hat[1], 27000u);
    EXPECT_EQ(device->buttons, (1u << 1) | (1u << 11));
}

TEST_F(KernelEjoy, ForceSendsAConstantPushAgainstItsDirection)
{
    // 0.3 and 0.4 have length 0.5, so the level is 0.5 x 32767 = 16383.5, sent as 16384. The push
    // points the opposite way, scaled to (-3000, -4000).
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    std::vector<ff_effect> uploads = Start(force, 2);
    ASSERT_EQ(uploads.size(), 2u); // the download, then the start's parameters
    // Start downloads first and then updates the same kernel slot with its parameters, so both
    // uploads carry one id.
    EXPECT_EQ(uploads[1].id, uploads[0].id);
    const ff_effect& k = uploads[1];
    EXPECT_EQ(k.type, FF_CONSTANT);
    EXPECT_EQ(k.direction, 58824); // (-3000, -4000): 323.13 degrees
    EXPECT_EQ(k.u.constant.level, 16384);
    // Length 0 keeps the force on until it is stopped.
    EXPECT_EQ(k.replay.length, 0);
    // Turning the actuators on leaves the device-wide gain as the user set it.
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick))
        EXPECT_FALSE(r.kind == UINPUT_FF_RECORD::PLAY && r.effect_id == FF_GAIN) << r.value;

    // Unchanged parameters on a held device: nothing is sent again.
    uinput_stick_ClearRecords(stick);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    // Changing the stored vector makes the next start send exactly one update into the same slot,
    // with no new download. (-1, 0) has length 1, so the level is the full 32767.
    ejoy_EffectAsForce(force)->x = -1.0f;
    ejoy_EffectAsForce(force)->y = 0.0f;
    std::vector<ff_effect> moved = Start(force, 1);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].id, k.id);
    EXPECT_EQ(moved[0].direction, 0x4000); // pushed east against the stick's west
    EXPECT_EQ(moved[0].u.constant.level, 32767);

    uinput_stick_ClearRecords(stick);
    // Stopping writes a play with value 0 for the same id.
    EXPECT_EQ(ejoy_EffectStop(force), 0);
    EXPECT_TRUE(kernel_WaitPlay(stick, k.id, 0));
}

TEST_F(KernelEjoy, ResistenceSendsOneSpringConditionPerAxis)
{
    float scale = 2.0f;
    // With scale 2 every coefficient is doubled: 0.5 x 2 = 1.0 gives the full 32767 on both sides
    // of the first axis.
    EJOY_EFFECT* spring =
        ejoy_EffectResistenceCreate(device, "Resistence", EJOY_KIND_RESISTENCE, 0.5f, 0.5f, 0.25f, 0.1f, &scale);
    ASSERT_NE(spring, nullptr);
    const ff_effect k = Start(spring, 2).back();
    EXPECT_EQ(k.type, FF_SPRING);
    EXPECT_EQ(k.direction, 19896); // ((R1 + R2) / 2, (R3 + R4) / 2) = (10000, 3500): 109.29 degrees
    EXPECT_EQ(k.replay.length, 0);
    // The first two coefficients set the first axis's condition, left then right. The last two set
    // the second axis's.
    EXPECT_EQ(k.u.condition[0].left_coeff, 32767);
    EXPECT_EQ(k.u.condition[0].right_coeff, 32767);
    EXPECT_EQ(k.u.condition[1].left_coeff, 16384); // 0.25 x 2
    EXPECT_EQ(k.u.condition[1].right_coeff, 6554); // 0.1 x 2 = 2000, rounded up to a kernel step
    // Both conditions use full saturation, no dead band, and centre on the stick's middle.
    for (const ff_condition_effect& c : k.u.condition) {
        EXPECT_EQ(c.right_saturation, 0xFFFF);
        EXPECT_EQ(c.left_saturation, 0xFFFF);
        EXPECT_EQ(c.deadband, 0);
        EXPECT_EQ(c.center, 0);
    }
}

TEST_F(KernelEjoy, VibrateSendsAnEndlessSineOnce)
{
    EJOY_EFFECT* vibrate = ejoy_EffectVibrateCreate(device, "Vibrate", EJOY_KIND_VIBRATE, 0.25f, nullptr);
    ASSERT_NE(vibrate, nullptr);
    // The last of the two uploads (download, then start) holds the parameters. 0.25 x 32767 =
    // 8191.75 gives magnitude 8192.
    const ff_effect k = Start(vibrate, 2).back();
    EXPECT_EQ(k.type, FF_PERIODIC);
    EXPECT_EQ(k.u.periodic.waveform, FF_SINE);
    EXPECT_EQ(k.u.periodic.magnitude, 8192);
    EXPECT_EQ(k.u.periodic.period, 50);
    EXPECT_EQ(k.u.periodic.offset, 0);
    EXPECT_EQ(k.replay.length, 0);
    EXPECT_EQ(k.u.periodic.envelope.fade_length, 0);
}

// Twitch and Jolt: a ramp along the kick and, on top, a fading square buzz.
void ExpectKickAndBuzz(const std::vector<ff_effect>& uploads, int16_t rampEnd)
{
    // When several uploads share a type, the later one is checked, since it carries the start's
    // parameters.
    const ff_effect* ramp = nullptr;
    const ff_effect* buzz = nullptr;
    for (const ff_effect& k : uploads) {
        if (k.type == FF_RAMP) ramp = &k;
        if (k.type == FF_PERIODIC) buzz = &k;
    }
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(buzz, nullptr);
    EXPECT_EQ(ramp->direction, 0x8000); // a kick from y = -1 pushes south
    // With the 500 ms given at creation, the ramp lasts 250 ms and the buzz all 500.
    EXPECT_EQ(ramp->replay.length, 250);
    EXPECT_EQ(ramp->u.ramp.start_level, 32767);
    EXPECT_EQ(ramp->u.ramp.end_level, rampEnd);
    EXPECT_EQ(ramp->u.ramp.envelope.attack_level, 0);
    EXPECT_EQ(ramp->u.ramp.envelope.fade_length, 0);
    EXPECT_EQ(buzz->u.periodic.waveform, FF_SQUARE);
    EXPECT_EQ(buzz->replay.length, 500);
    // The buzz attacks at its own magnitude, so it starts at full strength and fades to 0 over its
    // whole length.
    EXPECT_EQ(buzz->u.periodic.magnitude, 16384);
    EXPECT_EQ(buzz->u.periodic.period, 50);
    EXPECT_EQ(buzz->u.periodic.envelope.attack_level, 16384);
    EXPECT_EQ(buzz->u.periodic.envelope.attack_length, 0);
    EXPECT_EQ(buzz->u.periodic.envelope.fade_level, 0);
    EXPECT_EQ(buzz->u.periodic.envelope.fade_length, 500);
}

TEST_F(KernelEjoy, TwitchKicksToFullReverseWithAFadingBuzz)
{
    EJOY_EFFECT* twitch = ejoy_EffectTwitchCreate(device, "Twitch", EJOY_KIND_TWITCH, 0.0f, -1.0f, 500, 1, nullptr);
    ASSERT_NE(twitch, nullptr);
    // Two effects, each downloaded and then started, give four uploads. Here the ramp ends at full
    // reverse, -32768.
    ExpectKickAndBuzz(Start(twitch, 4), -32768);
}

TEST_F(KernelEjoy, JoltKicksAndEasesToHalfStrength)
{
    EJOY_EFFECT* jolt = ejoy_EffectJoltCreate(device, "Jolt", EJOY_KIND_JOLT, 0.0f, -1.0f, 500, 1, nullptr);
    ASSERT_NE(jolt, nullptr);
    // Here the ramp eases to 16384, half of its 32767 start, instead of reversing.
    ExpectKickAndBuzz(Start(jolt, 4), 16384);
}

TEST_F(KernelEjoy, ShockIsAFadingSquare)
{
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device, "Shock", EJOY_KIND_SHOCK, 1.0f, 500, nullptr);
    ASSERT_NE(shock, nullptr);
    // Strength 1.0 gives the full 32767. The 500 ms serves both as the play length and the fade
    // length, so the square falls to silence exactly as it ends.
    const ff_effect k = Start(shock, 2).back();
    EXPECT_EQ(k.type, FF_PERIODIC);
    EXPECT_EQ(k.u.periodic.waveform, FF_SQUARE);
    EXPECT_EQ(k.replay.length, 500);
    EXPECT_EQ(k.u.periodic.magnitude, 32767);
    EXPECT_EQ(k.u.periodic.period, 50);
    EXPECT_EQ(k.u.periodic.envelope.attack_level, 32767);
    EXPECT_EQ(k.u.periodic.envelope.fade_level, 0);
    EXPECT_EQ(k.u.periodic.envelope.fade_length, 500);
}

TEST_F(KernelEjoy, ShutdownErasesEveryUploadedEffect)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.0f, 1.0f, nullptr);
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device, "Shock", EJOY_KIND_SHOCK, 0.5f, -1, nullptr);
    ASSERT_TRUE(force && shock);
    int force_id = Start(force, 2).back().id;
    const ff_effect endless = Start(shock, 2).back();
    EXPECT_EQ(endless.replay.length, 0); // duration -1: until stopped
    EXPECT_EQ(endless.u.periodic.envelope.fade_length, 0);
    // Two effects held at once get two kernel slots.
    EXPECT_NE(endless.id, force_id);

    uinput_stick_ClearRecords(stick);
    // Stopping writes a play with value 0 for each started effect. The erases are looked for only
    // after shutdown below.
    EXPECT_EQ(ejoy_InfoStopEffects(device), 0);
    EXPECT_TRUE(kernel_WaitPlay(stick, force_id, 0));
    EXPECT_TRUE(kernel_WaitPlay(stick, endless.id, 0));
    ejoy_InfoShutdown();
    // uinput_stick_WaitFor gives 0 once the predicate holds over the records; here both ids must
    // have been erased.
    EXPECT_EQ(uinput_stick_WaitFor(stick,
                                   [&](const auto& records) {
                                       bool a = false, b = false;
                                       for (const UINPUT_FF_RECORD& r : records) {
                                           a |= r.kind == UINPUT_FF_RECORD::ERASE && r.effect_id == force_id;
                                           b |= r.kind == UINPUT_FF_RECORD::ERASE && r.effect_id == endless.id;
                                       }
                                       return a && b;
                                   }),
              0);
}

TEST(KernelEjoyFull, TwoSlotStickKeepsTwoEffectsPlayingWithoutChurn)
{
    // This stick takes only two effects at a time.
    UINPUT_STICK* stick = uinput_stick_Create(kernel_FullStick("Stickwise Two Slots", 2));
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* device = nullptr;
    for (EJOY_INFO* d = ejoy_InfoFirst(); d != nullptr; d = d->next)
        if (std::strcmp(d->productName, "Stickwise Two Slots") == 0) device = d;
    ASSERT_NE(device, nullptr);
    float scale = 1.0f;
    // Started in this order, Force and Resistence take the two slots and Vibrate is the one
    // refused.
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device, "Force", EJOY_KIND_FORCE, 0.5f, 0.0f, &scale);
    EJOY_EFFECT* spring =
        ejoy_EffectResistenceCreate(device, "Resistence", EJOY_KIND_RESISTENCE, 0.5f, 0.5f, 0.5f, 0.5f, &scale);
    EJOY_EFFECT* vibrate = ejoy_EffectVibrateCreate(device, "Vibrate", EJOY_KIND_VIBRATE, 0.25f, &scale);
    ASSERT_TRUE(force && spring && vibrate);

    // Ten ticks of all three in play: two fit, the third is refused.
    for (int tick = 0; tick < 10; tick++) {
        ejoy_EffectStart(force);
        ejoy_EffectStart(spring);
        ejoy_EffectStart(vibrate);
    }
    EXPECT_EQ(ejoy_InfoSlotsFull(device), 1);
    // Kernel ids run from 0 to one less than the slot count. So plays of ids 0 and 1 with a
    // nonzero value are the two held effects running.
    ASSERT_EQ(uinput_stick_WaitFor(stick,
                                   [](const auto& records) {
                                       int plays = 0;
                                       for (const UINPUT_FF_RECORD& r : records)
                                           plays += r.kind == UINPUT_FF_RECORD::PLAY && r.effect_id >= 0 &&
                                                    r.effect_id < 2 && r.value != 0;
                                       return plays >= 2;
                                   }),
              0);
    const std::vector<UINPUT_FF_RECORD> seen = uinput_stick_Records(stick);
    int newUploads = 0, erases = 0;
    for (const UINPUT_FF_RECORD& r : seen) {
        // An upload whose old effect has type 0 filled an empty slot; updates of a held effect
        // carry the old type.
        newUploads += r.kind == UINPUT_FF_RECORD::UPLOAD && r.old.type == 0;
        erases += r.kind == UINPUT_FF_RECORD::ERASE;
    }
    EXPECT_EQ(newUploads, 2) << "each of the two slots filled once";
    EXPECT_EQ(erases, 0) << "nothing unloaded to make room";

    // More ticks: nothing new arrives for the refused effect, nothing is erased.
    uinput_stick_ClearRecords(stick);
    // Starting the refused effect again must neither evict a held one nor try a fresh download.
    for (int tick = 0; tick < 10; tick++) ejoy_EffectStart(vibrate);
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick)) {
        EXPECT_NE(r.kind, UINPUT_FF_RECORD::ERASE);
        EXPECT_FALSE(r.kind == UINPUT_FF_RECORD::UPLOAD && r.old.type == 0);
    }
    ejoy_InfoShutdown();
    uinput_stick_Destroy(stick);
}

} // namespace
