/*
 * Checks how each effect kind turns its inputs into the records that a fake DirectInput device
 * receives. Each test creates effects on the feedback stick the fixture starts, then reads back
 * the recorded CreateEffect or SetParameters calls by their order and compares their fields with
 * table rows. StartAndGetSent counts the SetParameters calls made before a start, so a test can
 * pick out only the calls that start made; a null result means the start sent nothing. fake_Script
 * makes chosen calls fail, so the tests can follow how creation, start and download recover or
 * report.
 */
#include <cmath>
#include <limits>
#include <string>

#include "joy_fixture.h"

namespace {

class KindsTest : public JoyTest {
protected:
    // JoyTest::SetUp runs before the stick is started. The ASSERT ends the test inside SetUp when
    // no stick is returned, so test bodies use device_ without checking it.
    void SetUp() override
    {
        JoyTest::SetUp();
        device_ = StartWithFeedbackStick();
        ASSERT_NE(device_, nullptr);
    }

    // Starts effect and gives the n-th SetParameters call of that start.
    const FAKE_CALL* StartAndGetSent(EJOY_EFFECT* effect, int32_t n = 0)
    {
        // The count covers every SetParameters call so far, on any effect, so this start's own
        // calls sit at indices before, before + 1, and so on. The tests expect null from
        // fake_NthCall when the start made fewer than n + 1 calls, and that is how they check that
        // nothing was sent.
        const int32_t before = fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY);
        // The return value is kept in result_ so a test can still check it after reading the call.
        result_ = ejoy_EffectStart(effect);
        return fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, before + n);
    }

    // Checks the fields that every CreateEffect record shares, whatever its kind: the size and
    // flag constants, gain 10000, trigger values, two axes at offsets 0 and 4, and a zero
    // direction. Only the duration differs between kinds, so callers pass it in.
    static void ExpectCommonCreation(const FAKE_CALL* call, uint32_t duration)
    {
        ASSERT_NE(call, nullptr);
        // The ASSERT ends the helper before effectRecord is read when the call carried no effect
        // record.
        ASSERT_EQ(call->hasEffect, 1);
        const DIEFFECT& e = call->effectRecord;
        EXPECT_EQ(e.dwSize, 52u);
        EXPECT_EQ(e.dwFlags, 0x12u);
        EXPECT_EQ(e.dwDuration, duration);
        EXPECT_EQ(e.dwSamplePeriod, 0u);
        EXPECT_EQ(e.dwGain, 10000u);
        EXPECT_EQ(e.dwTriggerButton, 0xFFFFFFFFu);
        EXPECT_EQ(e.dwTriggerRepeatInterval, 0u);
        ASSERT_EQ(e.cAxes, 2u);
        EXPECT_EQ(call->axes[0], 0u);
        EXPECT_EQ(call->axes[1], 4u);
        // The direction pointer must be set before the two recorded direction values mean
        // anything.
        ASSERT_NE(e.rglDirection, nullptr);
        EXPECT_EQ(call->direction[0], 0);
        EXPECT_EQ(call->direction[1], 0);
    }

    EJOY_INFO* device_ = nullptr;
    int32_t result_ = 0;
};

// ---- creation ----------------------------------------------------------

TEST_F(KindsTest, CreationRecordsOfEveryKind)
{
    // The six creators run in this order, which fixes the CreateEffect indices that the table
    // below relies on.
    ASSERT_NE(ejoy_EffectForceCreate(device_, "Force", 0, 0, 0, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectResistenceCreate(device_, "Resistence", 1, 0, 0, 0, 0, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectVibrateCreate(device_, "Vibrate", 2, 0, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectTwitchCreate(device_, "Twitch", 3, 0, 1, 500, 1, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectJoltCreate(device_, "Jolt", 4, 0, 1, 500, 1, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectShockCreate(device_, "Shock", 5, 1, 500, nullptr), nullptr);
    // Six effects need eight CreateEffect calls, because Twitch and Jolt each create a ramp and a
    // buzz. effectCount counts effects, while the fake counts created records.
    ASSERT_EQ(fake_CountCalls(FAKE_CREATEEFFECT, stick_), 8);
    EXPECT_EQ(device_->effectCount, 6);

    struct CreateCase {
        const GUID* type;
        uint32_t duration;
        uint32_t typeSize;
        // The attack level is the only envelope field that differs between kinds; time, fade level
        // and fade time are checked to sum to 0.
        int32_t envelope; // -1 none, else the attack level (all else 0)
    };
    // Rows follow the creation order above: Force, Resistence's spring, Vibrate's sine, then a
    // ramp and a square for Twitch and for Jolt, and Shock's square last. Only the Shock envelope
    // starts at full attack level.
    const CreateCase cases[] = {
        {&GUID_ConstantForce, INFINITE, 4, -1},
        {&GUID_Spring, INFINITE, 48, -1},
        {&GUID_Sine, 1, 16, -1},
        {&GUID_RampForce, 1, 8, 0}, // Twitch
        {&GUID_Square, 1, 16, 0},
        {&GUID_RampForce, 1, 8, 0}, // Jolt
        {&GUID_Square, 1, 16, 0},
        {&GUID_Square, 1, 16, 10000}, // Shock
    };
    for (int32_t n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        const FAKE_CALL* call = fake_NthCall(FAKE_CREATEEFFECT, stick_, n);
        ExpectCommonCreation(call, cases[n].duration);
        EXPECT_EQ(dinput_GuidEqual(&call->guid, cases[n].type), 1);
        EXPECT_EQ(call->effectRecord.cbTypeSpecificParams, cases[n].typeSize);
        if (cases[n].envelope < 0) {
            EXPECT_EQ(call->effectRecord.lpEnvelope, nullptr);
        } else {
            ASSERT_NE(call->effectRecord.lpEnvelope, nullptr);
            EXPECT_EQ(call->envelope.dwSize, 20u);
            EXPECT_EQ(call->envelope.dwAttackLevel, static_cast<uint32_t>(cases[n].envelope));
            EXPECT_EQ(call->envelope.dwAttackTime + call->envelope.dwFadeLevel + call->envelope.dwFadeTime, 0u);
        }
    }
    // Force is created with zero magnitude; its strength is only sent at start.
    EXPECT_EQ(fake_NthCall(FAKE_CREATEEFFECT, stick_, 0)->constant.lMagnitude, 0);
    const FAKE_CALL* spring = fake_NthCall(FAKE_CREATEEFFECT, stick_, 1);
    // Both spring conditions are created with coefficients of +10000 and -10000 and zero offset,
    // saturation and dead band. Start later sends its own coefficients, as the Resistence test
    // shows.
    for (const DICONDITION& condition : spring->condition) {
        EXPECT_EQ(condition.lOffset, 0);
        EXPECT_EQ(condition.lPositiveCoefficient, 10000);
        EXPECT_EQ(condition.lNegativeCoefficient, -10000);
        EXPECT_EQ(condition.dwPositiveSaturation + condition.dwNegativeSaturation, 0u);
        EXPECT_EQ(condition.lDeadBand, 0);
    }
    // periodic[] gives the CreateEffect index of each periodic record. The Jolt buzz is the only
    // one created with period 10000, and its start later sends 50000.
    const uint32_t periods[] = {50000, 50000, 10000, 50000}; // sine, twitch buzz, jolt buzz, shock
    const int32_t periodic[] = {2, 4, 6, 7};
    for (int32_t n = 0; n < 4; ++n) {
        const DIPERIODIC& p = fake_NthCall(FAKE_CREATEEFFECT, stick_, periodic[n])->periodic;
        EXPECT_EQ(p.dwMagnitude, 10000u);
        EXPECT_EQ(p.lOffset, 0);
        EXPECT_EQ(p.dwPhase, 0u);
        EXPECT_EQ(p.dwPeriod, periods[n]);
    }
    // The Twitch ramp runs from +10000 to -10000, while the Jolt ramp ends at 5000, half of its
    // start.
    EXPECT_EQ(fake_NthCall(FAKE_CREATEEFFECT, stick_, 3)->ramp.lStart, 10000);
    EXPECT_EQ(fake_NthCall(FAKE_CREATEEFFECT, stick_, 3)->ramp.lEnd, -10000);
    EXPECT_EQ(fake_NthCall(FAKE_CREATEEFFECT, stick_, 5)->ramp.lEnd, 5000);
    // The last report comes from the last creation, which is Shock.
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectShockFunctionCreate::CreateEffect : DI_OK");
}

TEST_F(KindsTest, TwitchBuzzCreationIsOptionalAndUnreported)
{
    // Effect numbers: 0 is the ramp, 1 would be the buzz.
    fake_Script(FAKE_CREATEEFFECT, stick_, 1, DIERR_DEVICEFULL, 1);
    // The buzz's CreateEffect is refused with DIERR_DEVICEFULL. The twitch is still returned, with
    // a null buzz, and the last result still reads DI_OK, so the refusal is not reported.
    EJOY_EFFECT_TWITCH* twitch =
        ejoy_EffectAsTwitch(ejoy_EffectTwitchCreate(device_, "Twitch", 3, 0, 1, 500, 1, nullptr));
    ASSERT_NE(twitch, nullptr);
    EXPECT_NE(twitch->ramp, nullptr);
    EXPECT_EQ(twitch->buzz, nullptr);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectTwitchFunctionCreate::CreateEffect : DI_OK");

    // The ramp is required.
    fake_Script(FAKE_CREATEEFFECT, stick_, FAKE_ANY, DIERR_DEVICEFULL, 1);
    // live is read after the script is set, so the check below shows that a refused ramp leaves no
    // live device effect behind.
    const int32_t live = fake_LiveEffects();
    // Every CreateEffect now fails. A refused ramp fails the whole Jolt, and effectCount stays at
    // 1, the Twitch made above.
    EXPECT_EQ(ejoy_EffectJoltCreate(device_, "Jolt", 4, 0, 1, 500, 1, nullptr), nullptr);
    EXPECT_EQ(fake_LiveEffects(), live);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectJoltFunctionCreate::CreateEffect : DIERR_DEVICEFULL");
    EXPECT_EQ(device_->effectCount, 1);
}

// ---- Force ---------------------------------------------------------------

struct ForceCase {
    float x, y;
    float scale; // 0: no scale reference
    // dx and dy are the expected direction, and magnitude is the expected constant force.
    int32_t dx, dy, magnitude;
};

TEST_F(KindsTest, ForceSendsTheReversedPushAndItsLength)
{
    // Each value is x or y times the scale, times 10000, negated, clamped to ±10000 and cut toward
    // zero. The magnitude is the length of the sent pair, capped at 10000. For example, (0.25,
    // -0.1) at scale 0.5 is (0.125, -0.05), sent as (-1250, 500), with length sqrt(1250² + 500²) =
    // 1346.3, which is sent as 1346. (-0.5, 0.5) at scale 2 gives (10000, -10000), whose length of
    // 14142 is capped.
    const ForceCase cases[] = {
        {0.0f, 0.0f, 0.0f, 0, 0, 0},
        {0.3f, 0.4f, 0.0f, -3000, -4000, 5000},
        {3.0f, 0.0f, 0.0f, -10000, 0, 10000},
        {-0.5f, 0.5f, 2.0f, 10000, -10000, 10000}, // length 14142 limited
        {0.25f, -0.1f, 0.5f, -1250, 500, 1346},
        {0.00009f, 0.0f, 0.0f, 0, 0, 0}, // 0.9 cut toward zero
        {-0.00019f, 0.0f, 0.0f, 1, 0, 1},
    };
    // scale lives outside the loop because the effect keeps its address and reads it at start,
    // after creation has returned.
    float scale = 1.0f;
    for (const ForceCase& row : cases) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << " scale " << row.scale);
        scale = row.scale;
        EJOY_EFFECT* force =
            ejoy_EffectForceCreate(device_, "Force", 0, row.x, row.y, row.scale != 0.0f ? &scale : nullptr);
        ASSERT_NE(force, nullptr);
        const FAKE_CALL* sent = StartAndGetSent(force);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(result_, 0);
        EXPECT_EQ(sent->flags, 0x20000141u);
        EXPECT_EQ(sent->effectRecord.dwFlags, 0x12u);
        EXPECT_EQ(sent->effectRecord.dwDuration, INFINITE);
        EXPECT_EQ(sent->effectRecord.cAxes, 2u);
        EXPECT_EQ(sent->effectRecord.lpEnvelope, nullptr);
        EXPECT_EQ(sent->effectRecord.cbTypeSpecificParams, 4u);
        EXPECT_EQ(sent->direction[0], row.dx);
        EXPECT_EQ(sent->direction[1], row.dy);
        EXPECT_EQ(sent->constant.lMagnitude, row.magnitude);
        ejoy_EffectDestroy(force);
    }
}

TEST_F(KindsTest, ForceReadsTheScaleAtEveryStartAndSendsOnlyChanges)
{
    float scale = 1.0f;
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(ejoy_EffectForceCreate(device_, "Force", 0, 0.0f, 0.5f, &scale));
    ASSERT_NE(force, nullptr);
    // y 0.5 at scale 1 is sent reversed as -5000.
    EXPECT_EQ(StartAndGetSent(&force->effect)->direction[1], -5000);
    // A repeated start with the same inputs sends no SetParameters, yet it still returns 0.
    EXPECT_EQ(StartAndGetSent(&force->effect), nullptr) << "unchanged: nothing sent";
    EXPECT_EQ(result_, 0);
    // Changing only the float behind the pointer changes what is sent, so the scale is read at
    // each start: 0.5 × 0.5 × 10000 gives -2500.
    scale = 0.5f;
    EXPECT_EQ(StartAndGetSent(&force->effect)->direction[1], -2500);
    // Writing the effect's fields directly is enough for the next start to see a change.
    force->x = std::numeric_limits<float>::quiet_NaN();
    force->y = 1.0f;
    const FAKE_CALL* sent = StartAndGetSent(&force->effect);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->direction[0], 0) << "a value that is not a number counts as 0";
}

// ---- Resistence ----------------------------------------------------------

struct ResistenceCase {
    // r holds the X negative, X positive, Y negative and Y positive coefficients, in that order.
    float r[4];
    float scale;
    int32_t negativeX, positiveX, negativeY, positiveY;
    // dx and dy are the expected direction: the mean of each axis's two coefficients.
    int32_t dx, dy;
};

TEST_F(KindsTest, ResistenceSendsFourCoefficientsAndTheirMeans)
{
    // Each coefficient is r times scale times 10000, clamped to 0..10000 and cut toward zero, and
    // the direction holds each axis's mean. In row 2, X gives (2000 + 4000) / 2 = 3000 and Y gives
    // (6000 + 8000) / 2 = 7000. In row 3, -0.5 clamps to 0 and 1.5 to 10000, giving a mean of
    // 5000, while 0.00015 gives 1 and the Y mean of 0 and 1 comes out 0.
    const ResistenceCase cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 2.0f, 10000, 10000, 10000, 10000, 10000, 10000},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 0.0f, 2000, 4000, 6000, 8000, 3000, 7000},
        {{-0.5f, 1.5f, 0.0f, 0.00015f}, 0.0f, 0, 10000, 0, 1, 5000, 0},
    };
    float scale = 1.0f;
    for (const ResistenceCase& row : cases) {
        SCOPED_TRACE(row.r[0]);
        scale = row.scale;
        EJOY_EFFECT* effect = ejoy_EffectResistenceCreate(device_, "Resistence", 1, row.r[0], row.r[1], row.r[2],
                                                          row.r[3], row.scale != 0.0f ? &scale : nullptr);
        ASSERT_NE(effect, nullptr);
        const FAKE_CALL* sent = StartAndGetSent(effect);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->flags, 0x20000141u);
        EXPECT_EQ(sent->effectRecord.dwFlags, 0x12u);
        EXPECT_EQ(sent->effectRecord.dwDuration, INFINITE);
        EXPECT_EQ(sent->effectRecord.cbTypeSpecificParams, 48u);
        EXPECT_EQ(sent->condition[0].lNegativeCoefficient, row.negativeX);
        EXPECT_EQ(sent->condition[0].lPositiveCoefficient, row.positiveX);
        EXPECT_EQ(sent->condition[1].lNegativeCoefficient, row.negativeY);
        EXPECT_EQ(sent->condition[1].lPositiveCoefficient, row.positiveY);
        for (const DICONDITION& condition : sent->condition) {
            EXPECT_EQ(condition.lOffset, 0);
            EXPECT_EQ(condition.dwPositiveSaturation + condition.dwNegativeSaturation, 0u);
            EXPECT_EQ(condition.lDeadBand, 0);
        }
        EXPECT_EQ(sent->direction[0], row.dx);
        EXPECT_EQ(sent->direction[1], row.dy);
        // Each row also checks that a repeated start with unchanged inputs sends nothing.
        EXPECT_EQ(StartAndGetSent(effect), nullptr) << "unchanged: nothing sent";
        ejoy_EffectDestroy(effect);
    }
}

// ---- Vibrate -------------------------------------------------------------

TEST_F(KindsTest, VibrateSendsTheStrengthOnceForUnchangedValues)
{
    float scale = 1.0f;
    // The vibrate is created without a scale pointer, so strength 0.25 is sent as magnitude 2500.
    EJOY_EFFECT_VIBRATE* vibrate =
        ejoy_EffectAsVibrate(ejoy_EffectVibrateCreate(device_, "Vibrate", 2, 0.25f, nullptr));
    ASSERT_NE(vibrate, nullptr);
    const FAKE_CALL* sent = StartAndGetSent(&vibrate->effect);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->flags, 0x20000101u);
    EXPECT_EQ(sent->effectRecord.dwFlags, 3u);
    EXPECT_EQ(sent->effectRecord.dwDuration, INFINITE);
    // At start the vibrate record has no axes, no direction and no envelope.
    EXPECT_EQ(sent->effectRecord.cAxes, 0u);
    EXPECT_EQ(sent->effectRecord.rgdwAxes, nullptr);
    EXPECT_EQ(sent->effectRecord.rglDirection, nullptr);
    EXPECT_EQ(sent->effectRecord.lpEnvelope, nullptr);
    EXPECT_EQ(sent->periodic.dwMagnitude, 2500u);
    EXPECT_EQ(sent->periodic.lOffset, 0);
    EXPECT_EQ(sent->periodic.dwPhase, 0u);
    EXPECT_EQ(sent->periodic.dwPeriod, 50000u);
    // An unchanged strength sends nothing on the second start.
    EXPECT_EQ(StartAndGetSent(&vibrate->effect), nullptr);

    struct StrengthCase {
        float strength;
        float scale;
        uint32_t magnitude;
    };
    // Magnitude is strength times scale times 10000, clamped to 0..10000: -0.5 gives 0, 0.5 × 4 =
    // 2 gives 10000, and 0.5 × 0.5 gives 2500. The last row equals the first start's 2500 but is
    // still sent, because the comparison is with the previous start's 10000.
    const StrengthCase cases[] = {{-0.5f, 1.0f, 0u}, {0.5f, 4.0f, 10000u}, {0.5f, 0.5f, 2500u}};
    // The scale pointer can be attached after creation and is read at the next start.
    vibrate->scale = &scale;
    for (const StrengthCase& row : cases) {
        vibrate->strength = row.strength;
        scale = row.scale;
        sent = StartAndGetSent(&vibrate->effect);
        ASSERT_NE(sent, nullptr) << row.strength;
        EXPECT_EQ(sent->periodic.dwMagnitude, row.magnitude);
    }
}

// ---- Twitch and Jolt -----------------------------------------------------

struct KickCase {
    const char* what;
    int32_t jolt;
    float x, y;
    // The duration is given as passed to the creator; finite values appear times 1000 in the
    // records, and any negative value means unlimited.
    int32_t duration;
    int32_t dx, dy;
    int32_t rampStart, rampEnd;
    // rampDuration is half the buzz duration. fade equals the buzz duration when it is finite and
    // is 0 when it is unlimited.
    uint32_t rampDuration, buzzDuration, fade;
    // half is the buzz's attack level and magnitude, which is half the push length.
    uint32_t half;
};

TEST_F(KindsTest, TwitchAndJoltSendARampThenAFadingBuzz)
{
    // The ramp carries the reversed push and lasts half the duration, while the buzz lasts the
    // whole duration and fades out over it from half the push length. Twitch ramps from +length to
    // -length, and Jolt ramps from +length to half of it. In "jolt odd", y -0.0333 is sent
    // reversed as 333, and 333 / 2 gives 166; duration 1 gives a ramp of 500 and a buzz of 1000.
    // For 5000000, the ramp is 2500000000, but the buzz length of 5000000000 exceeds 32 bits and
    // stops at INFINITE - 1.
    const KickCase cases[] = {
        {"twitch 500", 0, 0.0f, 1.0f, 500, 0, -10000, 10000, -10000, 250000, 500000, 500000, 5000},
        {"twitch unlimited", 0, 0.0f, 1.0f, -1, 0, -10000, 10000, -10000, INFINITE, INFINITE, 0, 5000},
        {"twitch 0.3/0.4", 0, 0.3f, 0.4f, 100, -3000, -4000, 5000, -5000, 50000, 100000, 100000, 2500},
        {"jolt 1500", 1, 0.0f, 0.9f, 1500, 0, -9000, 9000, 4500, 750000, 1500000, 1500000, 4500},
        {"jolt odd", 1, 0.0f, -0.0333f, 1, 0, 333, 333, 166, 500, 1000, 1000, 166},
        {"negative other than -1 is unlimited", 0, 0.0f, 1.0f, -3, 0, -10000, 10000, -10000, INFINITE, INFINITE, 0,
         5000},
        {"huge duration saturates", 1, 0.0f, 1.0f, 5000000, 0, -10000, 10000, 5000, 2500000000u, INFINITE - 1,
         INFINITE - 1, 5000},
    };
    for (const KickCase& row : cases) {
        SCOPED_TRACE(row.what);
        EJOY_EFFECT* kick = row.jolt != 0
                                ? ejoy_EffectJoltCreate(device_, "Jolt", 4, row.x, row.y, row.duration, 1, nullptr)
                                : ejoy_EffectTwitchCreate(device_, "Twitch", 3, row.x, row.y, row.duration, 1, nullptr);
        ASSERT_NE(kick, nullptr);
        const int32_t before = fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY);
        EXPECT_EQ(ejoy_EffectStart(kick), 0);
        // Each start sends exactly two records, the ramp first and then the buzz, on two different
        // effects.
        ASSERT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), before + 2);
        const FAKE_CALL* ramp = fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, before);
        const FAKE_CALL* buzz = fake_NthCall(FAKE_SETPARAMETERS, FAKE_ANY, before + 1);
        EXPECT_NE(ramp->effect, buzz->effect);

        EXPECT_EQ(ramp->flags, 0x20000141u);
        EXPECT_EQ(ramp->effectRecord.dwFlags, 0x12u);
        EXPECT_EQ(ramp->effectRecord.dwDuration, row.rampDuration);
        EXPECT_EQ(ramp->effectRecord.cAxes, 2u);
        EXPECT_EQ(ramp->effectRecord.lpEnvelope, nullptr);
        EXPECT_EQ(ramp->direction[0], row.dx);
        EXPECT_EQ(ramp->direction[1], row.dy);
        EXPECT_EQ(ramp->ramp.lStart, row.rampStart);
        EXPECT_EQ(ramp->ramp.lEnd, row.rampEnd);

        EXPECT_EQ(buzz->flags, 0x20000181u);
        EXPECT_EQ(buzz->effectRecord.dwFlags, 3u);
        EXPECT_EQ(buzz->effectRecord.dwDuration, row.buzzDuration);
        EXPECT_EQ(buzz->effectRecord.cAxes, 0u);
        EXPECT_EQ(buzz->effectRecord.rglDirection, nullptr);
        ASSERT_NE(buzz->effectRecord.lpEnvelope, nullptr);
        EXPECT_EQ(buzz->envelope.dwSize, 20u);
        EXPECT_EQ(buzz->envelope.dwAttackLevel, row.half);
        EXPECT_EQ(buzz->envelope.dwAttackTime, 0u);
        EXPECT_EQ(buzz->envelope.dwFadeLevel, 0u);
        EXPECT_EQ(buzz->envelope.dwFadeTime, row.fade);
        EXPECT_EQ(buzz->periodic.dwMagnitude, row.half);
        EXPECT_EQ(buzz->periodic.dwPeriod, 50000u) << "the Jolt's creation period is replaced";
        const std::string kind = row.jolt != 0 ? "Jolt" : "Twitch";
        // The report names the buzz's call with "(2)", since it is the last call made.
        EXPECT_EQ(std::string(ejoy_GetLastResult()), "ejoy_Effect" + kind + "FunctionStart::SetParameters(2) : DI_OK");

        // No last-sent values: every start sends.
        EXPECT_EQ(ejoy_EffectStart(kick), 0);
        EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), before + 4);
        ejoy_EffectDestroy(kick);
    }
}

TEST_F(KindsTest, TwitchPlaysTheRampAloneWithoutBuzzOrWhenItIsRefused)
{
    // A last argument of 0 asks for no buzz, so a start sends only the ramp and its report has no
    // "(2)".
    EJOY_EFFECT_TWITCH* twitch =
        ejoy_EffectAsTwitch(ejoy_EffectTwitchCreate(device_, "Twitch", 3, 0, 0.5f, 100, 0, nullptr));
    ASSERT_NE(twitch, nullptr);
    // Clearing the recorded calls makes the counts below cover only the next start.
    fake_ClearCalls();
    EXPECT_EQ(ejoy_EffectStart(&twitch->effect), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 1);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectTwitchFunctionStart::SetParameters : DI_OK");

    // Buzz wanted but the ramp is refused: nothing more is sent.
    twitch->buzzOn = 1;
    fake_ClearCalls();
    // S_FALSE counts as a refusal of the ramp: start returns -1 and the buzz is never sent.
    fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, FAKE_ANY, S_FALSE, 1);
    EXPECT_EQ(ejoy_EffectStart(&twitch->effect), -1);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 1);

    // The buzz refused: -1, reported with the "(2)" context. Effect 0 is the
    // ramp, 1 the buzz.
    fake_ClearCalls();
    fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, 1, DIERR_INCOMPLETEEFFECT, 1);
    EXPECT_EQ(ejoy_EffectStart(&twitch->effect), -1);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 2);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectTwitchFunctionStart::SetParameters(2) : DIERR_INCOMPLETEEFFECT");

    // A device that refused the buzz at creation plays the ramp alone:
    // effect 2 is the new ramp, 3 would be its buzz.
    fake_Script(FAKE_CREATEEFFECT, stick_, 3, DIERR_DEVICEFULL, 1);
    EJOY_EFFECT_TWITCH* bare =
        ejoy_EffectAsTwitch(ejoy_EffectTwitchCreate(device_, "Twitch", 3, 0, 0.5f, 100, 1, nullptr));
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->buzz, nullptr);
    fake_ClearCalls();
    // With a null buzz, start and stop each touch only the ramp: one SetParameters call and one
    // Stop.
    EXPECT_EQ(ejoy_EffectStart(&bare->effect), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 1);
    EXPECT_EQ(ejoy_EffectStop(&bare->effect), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, FAKE_ANY), 1);
}

// ---- Shock ---------------------------------------------------------------

struct ShockCase {
    float strength;
    int32_t duration;
    // magnitude is both the attack level and the square's magnitude; length is the effect duration
    // and fade is the fade time.
    uint32_t magnitude, length, fade;
};

TEST_F(KindsTest, ShockSendsAFadingSquare)
{
    // Strength is clamped to 0..1 and multiplied by 10000. A finite duration is multiplied by 1000
    // and used as both the length and the fade time, while -1 gives INFINITE with no fade.
    // Duration 0 gives length and fade 0, strength -2 gives magnitude 0, and strength 3 gives
    // 10000.
    const ShockCase cases[] = {
        {1.0f, 500, 10000, 500000, 500000},
        {0.45f, 750, 4500, 750000, 750000},
        {1.0f, -1, 10000, INFINITE, 0},
        {-2.0f, 100, 0, 100000, 100000},
        {3.0f, 0, 10000, 0, 0},
    };
    for (const ShockCase& row : cases) {
        SCOPED_TRACE(testing::Message() << row.strength << " for " << row.duration);
        EJOY_EFFECT* shock = ejoy_EffectShockCreate(device_, "Shock", 5, row.strength, row.duration, nullptr);
        ASSERT_NE(shock, nullptr);
        const FAKE_CALL* sent = StartAndGetSent(shock);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(result_, 0);
        EXPECT_EQ(sent->flags, 0x20000181u);
        EXPECT_EQ(sent->effectRecord.dwFlags, 3u);
        EXPECT_EQ(sent->effectRecord.cAxes, 0u);
        EXPECT_EQ(sent->effectRecord.dwDuration, row.length);
        ASSERT_NE(sent->effectRecord.lpEnvelope, nullptr);
        EXPECT_EQ(sent->envelope.dwAttackLevel, row.magnitude);
        EXPECT_EQ(sent->envelope.dwAttackTime, 0u);
        EXPECT_EQ(sent->envelope.dwFadeLevel, 0u);
        EXPECT_EQ(sent->envelope.dwFadeTime, row.fade);
        EXPECT_EQ(sent->periodic.dwMagnitude, row.magnitude);
        EXPECT_EQ(sent->periodic.dwPeriod, 50000u);
        EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectShockFunctionStart::SetParameters : DI_OK");
        ejoy_EffectDestroy(shock);
    }
}

TEST_F(KindsTest, FailedDownloadsAreReportedWithTheKindContexts)
{
    EJOY_EFFECT* jolt = ejoy_EffectJoltCreate(device_, "Jolt", 4, 0, 1, 500, 1, nullptr);
    ASSERT_NE(jolt, nullptr);
    // The first start succeeds normally, and the calls are then cleared so the trace below holds
    // only the second start.
    ASSERT_EQ(ejoy_EffectStart(jolt), 0);
    fake_ClearCalls();
    // The buzz's download fails; the device is taken again and the buzz sent.
    fake_Script(FAKE_DOWNLOAD, FAKE_ANY, FAKE_ANY, DI_OK, 1);
    fake_Script(FAKE_DOWNLOAD, FAKE_ANY, FAKE_ANY, DIERR_NOTDOWNLOADED, 1);
    EXPECT_EQ(ejoy_EffectStart(jolt), 0);
    // After the refused download, the device is unacquired and acquired again and the buzz's
    // parameters are sent without a second Download. The start therefore still returns 0, and only
    // two downloads are recorded.
    EXPECT_EQ(fake_Trace(FAKE_ANY, 0), "Acquire Download SendForceFeedbackCommand SetParameters Start "
                                       "Download Unacquire Acquire SendForceFeedbackCommand SetParameters Start");
    EXPECT_EQ(fake_CountCalls(FAKE_DOWNLOAD, FAKE_ANY), 2);
}

} // namespace
