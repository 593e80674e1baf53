#include <string>

#include "joy_fixture.h"

namespace {

// A kind of our own for the lifecycle: counts the operations it receives and
// fails creation on demand.
struct COUNTING_EFFECT {
    EJOY_EFFECT effect;
    int32_t calls[5];
};

int32_t counting_fail_create = 0;

int32_t counting_Function(EJOY_EFFECT* effect, int32_t operation)
{
    if (effect == nullptr) {
        return -1;
    }
    auto* counting = reinterpret_cast<COUNTING_EFFECT*>(effect);
    if (operation < 0 || operation > 4) {
        return -1;
    }
    ++counting->calls[operation];
    return (operation == EJOY_EFFECT_CREATE && counting_fail_create != 0) ? -1 : 0;
}

class EffectTest : public JoyTest {
protected:
    void SetUp() override
    {
        JoyTest::SetUp();
        counting_fail_create = 0;
        device_ = StartWithFeedbackStick();
        ASSERT_NE(device_, nullptr);
    }

    COUNTING_EFFECT* Counting(const char* name, int32_t kind)
    {
        return reinterpret_cast<COUNTING_EFFECT*>(
            ejoy_EffectCreate(device_, name, kind, sizeof(COUNTING_EFFECT), counting_Function));
    }

    EJOY_INFO* device_ = nullptr;
};

TEST_F(EffectTest, CreateRefusesBadArgumentsAndAllocatesNothing)
{
    const int32_t blocks = emem_GetLiveCount();
    EXPECT_EQ(ejoy_EffectCreate(nullptr, "x", 0, sizeof(COUNTING_EFFECT), counting_Function), nullptr);
    EXPECT_EQ(ejoy_EffectCreate(device_, "x", 0, sizeof(EJOY_EFFECT) - 1, counting_Function), nullptr);
    EXPECT_EQ(ejoy_EffectCreate(device_, "x", 0, sizeof(COUNTING_EFFECT), nullptr), nullptr);
    EXPECT_EQ(emem_GetLiveCount(), blocks);
    EXPECT_EQ(device_->effectCount, 0);
}

TEST_F(EffectTest, CreateRunsCreateThenResetAndAFailedCreateReleasesAgain)
{
    COUNTING_EFFECT* made = Counting("Made", 7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->calls[EJOY_EFFECT_CREATE], 1);
    EXPECT_EQ(made->calls[EJOY_EFFECT_RESET], 1);
    EXPECT_EQ(made->calls[EJOY_EFFECT_RELEASE], 0);
    EXPECT_STREQ(made->effect.name, "Made");
    EXPECT_EQ(made->effect.kind, 7);
    EXPECT_EQ(made->effect.size, static_cast<int32_t>(sizeof(COUNTING_EFFECT)));
    EXPECT_EQ(made->effect.device, device_);
    EXPECT_STREQ(emem_GetHeader(made)->tag, "_EJOY_EFFECT");

    const int32_t blocks = emem_GetLiveCount();
    counting_fail_create = 1;
    EXPECT_EQ(Counting("Fails", 7), nullptr);
    EXPECT_EQ(emem_GetLiveCount(), blocks);
    EXPECT_EQ(device_->effectCount, 1);
    EXPECT_EQ(device_->effectLast, &made->effect);

    counting_fail_create = 0;
    COUNTING_EFFECT* unnamed = Counting(nullptr, 1);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->effect.name, "");
}

TEST_F(EffectTest, IndicesFollowTheListAndFindTakesTheFirstOfAKind)
{
    COUNTING_EFFECT* first = Counting("first", 3);
    COUNTING_EFFECT* second = Counting("second", 3);
    COUNTING_EFFECT* third = Counting("third", 4);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(third->effect.index, 2);
    EXPECT_EQ(ejoy_EffectFind(device_, 3), &first->effect);
    EXPECT_EQ(ejoy_EffectFind(device_, 4), &third->effect);
    EXPECT_EQ(ejoy_EffectFind(device_, 9), nullptr);
    EXPECT_EQ(ejoy_EffectFind(nullptr, 3), nullptr);

    EXPECT_EQ(ejoy_EffectDestroy(&second->effect), 0);
    EXPECT_EQ(device_->effectCount, 2);
    EXPECT_EQ(first->effect.index, 0);
    EXPECT_EQ(third->effect.index, 1);
    EXPECT_EQ(first->effect.next, &third->effect);
    EXPECT_EQ(third->effect.prev, &first->effect);

    EXPECT_EQ(ejoy_EffectDestroy(&first->effect), 0);
    EXPECT_EQ(device_->effectFirst, &third->effect);
    EXPECT_EQ(third->effect.index, 0);
    EXPECT_EQ(ejoy_EffectDestroy(nullptr), -1);
}

TEST_F(EffectTest, NullEffectsAndUnknownOperationsGiveMinusOne)
{
    EXPECT_EQ(ejoy_EffectStart(nullptr), -1);
    EXPECT_EQ(ejoy_EffectStop(nullptr), -1);
    EXPECT_EQ(ejoy_EffectReset(nullptr), -1);
    EXPECT_EQ(ejoy_EffectStart(ejoy_EffectFind(device_, 3)), -1) << "start of a missing effect";
    ejoy_EffectRenumber(nullptr);

    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 0.0f, 0.0f, nullptr);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->function(force, 5), -1);
    EXPECT_EQ(force->function(force, -1), -1);
    const EJOY_EFFECT_FUNCTION functions[] = {
        ejoy_EffectForceFunction,  ejoy_EffectResistenceFunction, ejoy_EffectVibrateFunction,
        ejoy_EffectTwitchFunction, ejoy_EffectJoltFunction,       ejoy_EffectShockFunction,
    };
    for (EJOY_EFFECT_FUNCTION function : functions) {
        for (int32_t operation = 0; operation <= 4; ++operation) {
            EXPECT_EQ(function(nullptr, operation), -1);
        }
    }
    // An effect handed to another kind's function is refused, not misread.
    EXPECT_EQ(ejoy_EffectShockFunction(force, EJOY_EFFECT_START), -1);
    EXPECT_EQ(ejoy_EffectAsShock(force), nullptr);
    EXPECT_EQ(ejoy_EffectForceFunctionStart(nullptr), -1);
    EXPECT_EQ(ejoy_EffectTwitchFunctionStop(nullptr), -1);
}

TEST_F(EffectTest, ReleasedEffectNoLongerStartsOrStops)
{
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device_, "Shock", 5, 1.0f, 100, nullptr);
    ASSERT_NE(shock, nullptr);
    EXPECT_EQ(shock->function(shock, EJOY_EFFECT_RELEASE), 0);
    EXPECT_EQ(ejoy_EffectAsShock(shock)->dieffect, nullptr);
    fake_ClearCalls();
    EXPECT_EQ(ejoy_EffectStart(shock), -1);
    EXPECT_EQ(ejoy_EffectStop(shock), -1);
    EXPECT_EQ(fake_CallCount(), 0);
}

TEST_F(EffectTest, DeviceWithoutForceFeedbackHasNoEffects)
{
    AddStick("Plain", 1, 0);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* plain = ejoy_InfoLast();
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->forceFeedback, 0);
    const int32_t blocks = emem_GetLiveCount();
    EXPECT_EQ(ejoy_EffectForceCreate(plain, "Force", 0, 0.0f, 0.5f, nullptr), nullptr);
    EXPECT_EQ(ejoy_EffectResistenceCreate(plain, "Resistence", 1, 0.5f, 0.5f, 0.5f, 0.5f, nullptr), nullptr);
    EXPECT_EQ(ejoy_EffectVibrateCreate(plain, "Vibrate", 2, 0.25f, nullptr), nullptr);
    EXPECT_EQ(ejoy_EffectTwitchCreate(plain, "Twitch", 3, 0.0f, 1.0f, 500, 1, nullptr), nullptr);
    EXPECT_EQ(ejoy_EffectJoltCreate(plain, "Jolt", 4, 0.0f, 1.0f, 500, 1, nullptr), nullptr);
    EXPECT_EQ(ejoy_EffectShockCreate(plain, "Shock", 5, 1.0f, 500, nullptr), nullptr);
    EXPECT_EQ(plain->effectCount, 0);
    EXPECT_EQ(plain->effectFirst, nullptr);
    EXPECT_EQ(emem_GetLiveCount(), blocks);
    EXPECT_EQ(ejoy_EffectForceCreate(nullptr, "Force", 0, 0.0f, 0.5f, nullptr), nullptr);
}

TEST_F(EffectTest, RefusedCreationLeavesNoEffect)
{
    fake_Script(FAKE_CREATEEFFECT, stick_, FAKE_ANY, DIERR_DEVICEFULL, 1);
    const int32_t blocks = emem_GetLiveCount();
    EXPECT_EQ(ejoy_EffectVibrateCreate(device_, "Vibrate", 2, 0.25f, nullptr), nullptr);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectVibrateFunctionCreate::CreateEffect : DIERR_DEVICEFULL");
    EXPECT_EQ(device_->effectCount, 0);
    EXPECT_EQ(emem_GetLiveCount(), blocks);
}

TEST_F(EffectTest, StartFollowsTheSharedSequence)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    fake_ClearCalls();
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_Trace(FAKE_ANY, 0), "Acquire Download SendForceFeedbackCommand SetParameters Start");
    EXPECT_EQ(fake_LastCall(FAKE_SENDFORCEFEEDBACKCOMMAND, stick_)->flags, DISFFC_SETACTUATORSON);
    const FAKE_CALL* start = fake_LastCall(FAKE_START, FAKE_ANY);
    EXPECT_EQ(start->value, 1u);
    EXPECT_EQ(start->flags, 0u);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectForceFunctionStart::SetParameters : DI_OK");
}

TEST_F(EffectTest, FailedDownloadGivesTheDeviceUpAndTakesItAgain)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    ASSERT_EQ(ejoy_InfoAcquire(device_), 1);

    fake_ClearCalls();
    fake_Script(FAKE_DOWNLOAD, FAKE_ANY, FAKE_ANY, DIERR_NOTEXCLUSIVEACQUIRED, 1);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_Trace(FAKE_ANY, 0),
              "Acquire Download Unacquire Acquire SendForceFeedbackCommand SetParameters Start");
    EXPECT_EQ(fake_CountCalls(FAKE_DOWNLOAD, FAKE_ANY), 1) << "the download is not repeated";

    struct FailCase {
        int32_t method;
        const char* trace;
    };
    const FailCase cases[] = {
        {FAKE_UNACQUIRE, "Acquire Download Unacquire"},
        {FAKE_ACQUIRE, "Acquire Download Unacquire Acquire"},
    };
    for (const FailCase& row : cases) {
        SCOPED_TRACE(fake_MethodName(row.method));
        ejoy_EffectReset(force);
        fake_ClearCalls();
        fake_Script(FAKE_DOWNLOAD, FAKE_ANY, FAKE_ANY, DIERR_INPUTLOST, 1);
        if (row.method == FAKE_ACQUIRE) {
            // The first Acquire finds the device held, the second one fails.
            fake_Script(FAKE_ACQUIRE, FAKE_ANY, FAKE_ANY, S_FALSE, 1);
        }
        fake_Script(row.method, FAKE_ANY, FAKE_ANY, DIERR_GENERIC, 1);
        EXPECT_EQ(ejoy_EffectStart(force), -1);
        EXPECT_EQ(fake_Trace(FAKE_ANY, 0), row.trace);
    }
}

// The caller learns the device's answer and the step that gave it, while
// the last-result text stays as it is.
TEST_F(EffectTest, StartKeepsTheAnswerAndItsStep)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->answer.code, DI_OK);
    EXPECT_STREQ(force->answer.step, "create");

    struct StepCase {
        int32_t method;
        HRESULT code;
        const char* step;
        const char* lastResult;
    };
    const StepCase cases[] = {
        {FAKE_SETPARAMETERS, DIERR_INVALIDPARAM, "set parameters",
         "ejoy_EffectForceFunctionStart::SetParameters : DIERR_INVALIDPARAM"},
        {FAKE_DOWNLOAD, DIERR_DEVICEFULL, "download", "ejoy_EffectForceFunctionStart::DownLoad : DIERR_DEVICEFULL"},
        {FAKE_ACQUIRE, DIERR_OTHERAPPHASPRIO, "acquire", "ejoy_InfoAcquire::Acquire : DIERR_OTHERAPPHASPRIO"},
        {FAKE_SETPARAMETERS, DI_TRUNCATED, "set parameters",
         "ejoy_EffectForceFunctionStart::SetParameters : DI_TRUNCATED"},
    };
    for (const StepCase& row : cases) {
        SCOPED_TRACE(row.lastResult);
        ejoy_InfoStopEffects(device_); // a new slot epoch: a full device is asked again
        fake_Script(row.method, FAKE_ANY, FAKE_ANY, row.code, 1);
        ejoy_EffectStart(force);
        EXPECT_EQ(force->answer.code, row.code);
        EXPECT_STREQ(force->answer.step, row.step);
        EXPECT_STREQ(ejoy_GetLastResult(), row.lastResult);
    }

    // Left out for want of a slot: the refusal is kept without asking.
    ejoy_InfoStopEffects(device_);
    fake_Script(FAKE_DOWNLOAD, FAKE_ANY, FAKE_ANY, DIERR_DEVICEFULL, 1);
    ASSERT_EQ(ejoy_EffectStart(force), -1);
    fake_ClearCalls();
    ASSERT_EQ(ejoy_EffectStart(force), -1);
    EXPECT_EQ(fake_CountCalls(FAKE_DOWNLOAD, FAKE_ANY), 0);
    EXPECT_EQ(force->answer.code, DIERR_DEVICEFULL);
    EXPECT_STREQ(force->answer.step, "download");

    ejoy_InfoStopEffects(device_);
    EXPECT_STREQ(force->answer.step, "stop");
    EXPECT_EQ(force->answer.code, DI_OK);
}

struct AcceptCase {
    HRESULT code;
    int32_t sorted; // result of a sorting kind
};

TEST_F(EffectTest, SetParametersAnswersAreSortedButVibrateTakesAll)
{
    const AcceptCase cases[] = {
        {DI_OK, 0},
        {DI_EFFECTRESTARTED, 0},
        {DI_DOWNLOADSKIPPED, 0},
        {DI_TRUNCATED, 0},
        {DI_TRUNCATEDANDRESTARTED, 0},
        {S_FALSE, -1},
        {DI_POLLEDDEVICE, -1},
        {DIERR_INCOMPLETEEFFECT, -1},
        {DIERR_NOTEXCLUSIVEACQUIRED, -1},
    };
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(ejoy_EffectForceCreate(device_, "Force", 0, 0.3f, 0.4f, nullptr));
    EJOY_EFFECT_VIBRATE* vibrate = ejoy_EffectAsVibrate(ejoy_EffectVibrateCreate(device_, "Vibrate", 2, 0.3f, nullptr));
    ASSERT_TRUE(force && vibrate);
    for (const AcceptCase& row : cases) {
        SCOPED_TRACE(ejoy_ResultName(row.code));
        ejoy_EffectReset(&force->effect);
        ejoy_EffectReset(&vibrate->effect);
        fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, FAKE_ANY, row.code, 2);
        EXPECT_EQ(ejoy_EffectStart(&force->effect), row.sorted);
        EXPECT_EQ(force->sentValid, row.sorted == 0 ? 1 : 0) << "refused values count as not sent";
        EXPECT_EQ(ejoy_EffectStart(&vibrate->effect), 0);
        EXPECT_FLOAT_EQ(vibrate->sentStrength, 0.3f);
    }
}

TEST_F(EffectTest, UnchangedValuesAreSentOnceUntilTheDeviceIsAcquiredAnew)
{
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 0.3f, 0.4f, nullptr);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 1);

    // Another program took the device; the next start acquires it afresh.
    ASSERT_EQ(fake_Script(FAKE_ACQUIRE, stick_, FAKE_ANY, DI_OK, 1), 0);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 2);

    // A stop forgets what was sent.
    EXPECT_EQ(ejoy_EffectStop(force), 0);
    EXPECT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 3);
}

TEST_F(EffectTest, FullReversePushIsSentAgainAfterAReset)
{
    // Limited values of exactly -1 equal the not-sent mark; they must still
    // be sent after a stop or reset.
    EJOY_EFFECT* force = ejoy_EffectForceCreate(device_, "Force", 0, 1.0f, 1.0f, nullptr);
    ASSERT_NE(force, nullptr);
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 1);
    ejoy_EffectStop(force);
    ASSERT_EQ(ejoy_EffectStart(force), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 2);
    const FAKE_CALL* sent = fake_LastCall(FAKE_SETPARAMETERS, FAKE_ANY);
    EXPECT_EQ(sent->direction[0], -10000);
    EXPECT_EQ(sent->direction[1], -10000);
    EXPECT_EQ(sent->constant.lMagnitude, 10000);
}

TEST_F(EffectTest, StopReportsEachEffectWithItsContext)
{
    struct StopCase {
        EJOY_EFFECT* effect;
        const char* last;
        int32_t stops;
    };
    const StopCase cases[] = {
        {ejoy_EffectForceCreate(device_, "Force", 0, 0, 0, nullptr),
         "ejoy_EffectForceFunctionStop::Stop : DIERR_GENERIC", 1},
        {ejoy_EffectResistenceCreate(device_, "Resistence", 1, 0, 0, 0, 0, nullptr),
         "ejoy_EffectResistenceFunctionStop::Stop : DIERR_GENERIC", 1},
        {ejoy_EffectVibrateCreate(device_, "Vibrate", 2, 0, nullptr),
         "ejoy_EffectVibrateFunctionStop::Stop : DIERR_GENERIC", 1},
        {ejoy_EffectTwitchCreate(device_, "Twitch", 3, 0, 1, 500, 1, nullptr),
         "ejoy_EffectTwitchFunctionStop::Stop(2) : DI_OK", 2},
        {ejoy_EffectJoltCreate(device_, "Jolt", 4, 0, 1, 500, 1, nullptr),
         "ejoy_EffectJoltFunctionStop::Stop(2) : DI_OK", 2},
        {ejoy_EffectShockCreate(device_, "Shock", 5, 1, 500, nullptr),
         "ejoy_EffectShockFunctionStop::Stop : DIERR_GENERIC", 1},
    };
    for (const StopCase& row : cases) {
        SCOPED_TRACE(row.last);
        ASSERT_NE(row.effect, nullptr);
        fake_ClearCalls();
        // Stop results are only reported: a failure still gives 0.
        fake_Script(FAKE_STOP, FAKE_ANY, FAKE_ANY, DIERR_GENERIC, 1);
        EXPECT_EQ(ejoy_EffectStop(row.effect), 0);
        EXPECT_EQ(fake_CountCalls(FAKE_STOP, FAKE_ANY), row.stops);
        EXPECT_STREQ(ejoy_GetLastResult(), row.last);
    }
}

} // namespace

namespace {

int64_t record_now_us = 0;

int64_t RecordClock(void) { return record_now_us; }

} // namespace

// What a Twitch start and stop leave in the device's command ring: when,
// which effect, the parameters the device then holds (creation values where
// the start sends none) and the answer.
TEST_F(EffectTest, StartsAndStopsAreRecordedWithTimeParametersAndAnswer)
{
    ejoy_EffectSetClock(RecordClock);
    record_now_us = 5000000;
    EJOY_EFFECT_TWITCH* twitch =
        ejoy_EffectAsTwitch(ejoy_EffectTwitchCreate(device_, "Twitch", EJOY_KIND_TWITCH, 0.3f, 0.4f, 500, 1, nullptr));
    ASSERT_NE(twitch, nullptr);
    EXPECT_EQ(ejoy_EffectCommandCount(device_), 0) << "creation is no command";

    ASSERT_EQ(ejoy_EffectStart(&twitch->effect), 0);
    ASSERT_EQ(ejoy_EffectCommandCount(device_), 2);
    const EJOY_COMMAND* ramp = ejoy_EffectCommandAt(device_, 0);
    const EJOY_COMMAND* buzz = ejoy_EffectCommandAt(device_, 1);
    EXPECT_EQ(ramp->timeUs, 5000000);
    EXPECT_EQ(ramp->what, EJOY_COMMAND_START);
    EXPECT_EQ(ramp->kind, EJOY_KIND_TWITCH);
    EXPECT_EQ(ramp->source, twitch->ramp);
    EXPECT_EQ(ramp->result, DI_OK);
    EXPECT_EQ(ramp->accepted, 1);
    EXPECT_EQ(ramp->params.type, DINPUT_EFFECT_RAMP);
    EXPECT_EQ(ramp->params.duration, 250000u);
    EXPECT_EQ(ramp->params.ramp.lStart, 5000);
    EXPECT_EQ(ramp->params.ramp.lEnd, -5000);
    EXPECT_EQ(ramp->params.direction[0], -3000);
    EXPECT_EQ(ramp->params.direction[1], -4000);
    EXPECT_EQ(ramp->params.gain, 10000u) << "the creation's gain stays in force";
    EXPECT_EQ(buzz->source, twitch->buzz);
    EXPECT_EQ(buzz->params.type, DINPUT_EFFECT_SQUARE);
    EXPECT_EQ(buzz->params.duration, 500000u);
    EXPECT_EQ(buzz->params.periodic.dwMagnitude, 2500u);
    EXPECT_EQ(buzz->params.periodic.dwPeriod, 50000u);
    EXPECT_EQ(buzz->params.hasEnvelope, 1);
    EXPECT_EQ(buzz->params.envelope.dwAttackLevel, 2500u);
    EXPECT_EQ(buzz->params.envelope.dwFadeTime, 500000u);
    EXPECT_EQ(buzz->params.axisCount, 2u) << "the buzz sends no axes: the creation's stay";
    EXPECT_EQ(buzz->params.direction[0], 0);

    // A refused start is recorded with the answer, and what the effect holds
    // does not change.
    record_now_us = 6000000;
    twitch->x = -1.0f;
    fake_Script(FAKE_SETPARAMETERS, FAKE_ANY, FAKE_ANY, DIERR_INPUTLOST, 1);
    EXPECT_EQ(ejoy_EffectStart(&twitch->effect), -1);
    ASSERT_EQ(ejoy_EffectCommandCount(device_), 3);
    const EJOY_COMMAND* refused = ejoy_EffectCommandAt(device_, 2);
    EXPECT_EQ(refused->timeUs, 6000000);
    EXPECT_EQ(refused->result, DIERR_INPUTLOST);
    EXPECT_EQ(refused->accepted, 0);
    EXPECT_EQ(refused->params.direction[0], 10000) << "what was asked";

    record_now_us = 6100000;
    ASSERT_EQ(ejoy_EffectStop(&twitch->effect), 0);
    ASSERT_EQ(ejoy_EffectCommandCount(device_), 5);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 3)->what, EJOY_COMMAND_STOP);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 3)->source, twitch->ramp);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 4)->source, twitch->buzz);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 4)->timeUs, 6100000);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 5), nullptr);
    EXPECT_EQ(ejoy_EffectCommandSerial(device_), 5u);

    // The ring keeps the newest EJOY_COMMAND_RING, oldest first.
    for (int32_t n = 0; n < EJOY_COMMAND_RING; ++n) {
        record_now_us = 7000000 + n;
        ejoy_EffectStop(&twitch->effect);
    }
    EXPECT_EQ(ejoy_EffectCommandCount(device_), EJOY_COMMAND_RING);
    EXPECT_EQ(ejoy_EffectCommandSerial(device_), 5u + 2u * EJOY_COMMAND_RING);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 0)->timeUs, 7000000 + EJOY_COMMAND_RING / 2);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, EJOY_COMMAND_RING - 1)->timeUs, 7000000 + EJOY_COMMAND_RING - 1);
    ejoy_EffectSetClock(nullptr);
}

TEST_F(EffectTest, CommandsAreKeptWithTheDeviceAndGoWithItsLastEffect)
{
    EXPECT_EQ(ejoy_EffectCommandCount(nullptr), 0);
    EXPECT_EQ(ejoy_EffectCommandAt(nullptr, 0), nullptr);
    EJOY_EFFECT* shock = ejoy_EffectShockCreate(device_, "Shock", EJOY_KIND_SHOCK, 1.0f, 500, nullptr);
    ASSERT_NE(shock, nullptr);
    ASSERT_EQ(ejoy_EffectStart(shock), 0);
    EXPECT_EQ(ejoy_EffectCommandCount(device_), 1);
    EXPECT_EQ(ejoy_EffectCommandAt(device_, 0)->params.envelope.dwAttackLevel, 10000u);
    ASSERT_EQ(ejoy_EffectDestroy(shock), 0);
    EXPECT_EQ(ejoy_EffectCommandCount(device_), 0) << "no effect left: the ring is given up";
}
