// The scriptable fake itself: other test programs rely on its scripts and
// its copies of what was sent.
#include <gtest/gtest.h>

#include "fakes/fake_dinput.h"
#include "platform/dinput/dinput_core.h"
#include "support/effect_record.h"

namespace {

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fake_Install(), 0);
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.forceFeedback = 1;
        first_ = fake_AddDevice(&desc);
        second_ = fake_AddDevice(&desc);
        ASSERT_EQ(fake_Backend()->CreateDevice(&(guid_ = fake_InstanceGuid(first_)), &device_), DI_OK);
        ASSERT_EQ(fake_Backend()->CreateDevice(&(guid_ = fake_InstanceGuid(second_)), &other_), DI_OK);
    }

    void TearDown() override
    {
        device_->Release();
        other_->Release();
        fake_Reset();
    }

    int32_t first_ = -1;
    int32_t second_ = -1;
    GUID guid_ = {};
    IDirectInputDevice2* device_ = nullptr;
    IDirectInputDevice2* other_ = nullptr;
};

TEST_F(FakeTest, ScriptsAnswerOnceNTimesOrAlwaysForTheMatchingDevice)
{
    ASSERT_EQ(fake_Script(FAKE_POLL, first_, FAKE_ANY, DIERR_GENERIC, 2), 0);
    ASSERT_EQ(fake_Script(FAKE_POLL, FAKE_ANY, FAKE_ANY, DIERR_INPUTLOST, FAKE_ALWAYS), 0);
    EXPECT_EQ(fake_Script(FAKE_POLL, FAKE_ANY, FAKE_ANY, DI_OK, 0), -1);
    EXPECT_EQ(fake_Script(FAKE_METHOD_COUNT, FAKE_ANY, FAKE_ANY, DI_OK, 1), -1);

    EXPECT_EQ(other_->Poll(), DIERR_INPUTLOST) << "the first script is for another device";
    EXPECT_EQ(device_->Poll(), DIERR_GENERIC);
    EXPECT_EQ(device_->Poll(), DIERR_GENERIC);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
    }
    EXPECT_EQ(fake_LastCall(FAKE_POLL, first_)->scripted, 1);
    fake_ClearScripts();
    EXPECT_EQ(device_->Poll(), DIERR_NOTACQUIRED) << "the plain answer of a device not held";
    EXPECT_EQ(fake_LastCall(FAKE_POLL, first_)->scripted, 0);
}

TEST_F(FakeTest, AcquireHoldsUntilUnacquireOrVanishing)
{
    EXPECT_EQ(device_->Acquire(), DI_OK);
    EXPECT_EQ(device_->Acquire(), S_FALSE);
    EXPECT_EQ(fake_IsHeld(first_), 1);
    EXPECT_EQ(device_->Unacquire(), DI_OK);
    EXPECT_EQ(device_->Unacquire(), S_FALSE);
    EXPECT_EQ(device_->Acquire(), DI_OK);

    fake_SetButton(first_, 4, 1);
    DIJOYSTATE2 state = {};
    EXPECT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[4], 0x80);

    fake_SetVanished(first_, 1);
    EXPECT_EQ(fake_IsHeld(first_), 0);
    EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);
    EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(device_->GetDeviceState(DIJOYSTATE2_SIZE, &state), DIERR_INPUTLOST);
    DIDEVCAPS caps = {};
    caps.dwSize = DIDEVCAPS_SIZE;
    EXPECT_EQ(device_->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);
    fake_SetVanished(first_, 0);
    EXPECT_EQ(device_->Acquire(), DI_OK);
}

TEST_F(FakeTest, SentEffectRecordsAreCopiedByValue)
{
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(device_->CreateEffect(GUID_Square, nullptr, &effect, nullptr), DI_OK);
    DieffectRecord record(INFINITE, -3000, 4000);
    record.Envelope(10000, 0, 0, 500000).Periodic(5000, 50000);
    EXPECT_EQ(effect->SetParameters(&record.effect, 0x20000181), DI_OK);
    // The caller's buffers change afterwards; the record keeps what was sent.
    record.direction[0] = 0;
    record.envelope.dwFadeTime = 0;
    record.periodic.dwMagnitude = 0;

    const FAKE_CALL* sent = fake_LastCall(FAKE_SETPARAMETERS, first_);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->effect, 0);
    EXPECT_EQ(sent->flags, 0x20000181u);
    EXPECT_EQ(sent->direction[0], -3000);
    EXPECT_EQ(sent->effectRecord.rglDirection[1], 4000);
    EXPECT_EQ(sent->effectRecord.lpEnvelope->dwFadeTime, 500000u);
    EXPECT_EQ(sent->periodic.dwMagnitude, 5000u);
    EXPECT_EQ(fake_Trace(first_, 0), "CreateDevice CreateEffect SetParameters");
    EXPECT_EQ(effect->Release(), 0u);
    EXPECT_EQ(fake_LiveEffects(), 0);
}

TEST_F(FakeTest, EffectScriptsCanAimAtOneEffect)
{
    IDirectInputEffect* a = nullptr;
    IDirectInputEffect* b = nullptr;
    fake_Script(FAKE_CREATEEFFECT, FAKE_ANY, 1, DIERR_DEVICEFULL, 1);
    ASSERT_EQ(device_->CreateEffect(GUID_Sine, nullptr, &a, nullptr), DI_OK);
    EXPECT_EQ(device_->CreateEffect(GUID_Sine, nullptr, &b, nullptr), DIERR_DEVICEFULL);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(device_->CreateEffect(GUID_Sine, nullptr, &b, nullptr), DI_OK);
    fake_Script(FAKE_DOWNLOAD, FAKE_ANY, 1, DIERR_INPUTLOST, FAKE_ALWAYS);
    EXPECT_EQ(a->Download(), DI_OK);
    EXPECT_EQ(b->Download(), DIERR_INPUTLOST);
    a->Release();
    b->Release();
}

} // namespace
