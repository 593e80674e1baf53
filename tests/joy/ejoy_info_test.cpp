/*
 * Tests the device layer's lifecycle against a fake input layer: starting it, listing the sticks,
 * choosing the default, and creating and releasing records. They also cover the has-flags,
 * auto-centre, acquiring, polling and stopping effects. Each test sets up fake devices through the
 * JoyTest helpers, then calls ejoy_InfoInit and reads the records, the fake's recorded calls and
 * ejoy_GetLastResult. Table tests call fake_Reset and ejoy_InfoShutdown around each row so every
 * row starts from an empty fake and a stopped layer.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "joy_fixture.h"

namespace {

using InfoTest = JoyTest;

TEST_F(InfoTest, NoJoystickStartsWithAnEmptyList)
{
    EXPECT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EXPECT_EQ(ejoy_InfoIsInitialised(), 1);
    EXPECT_EQ(ejoy_InfoCount(), 0);
    EXPECT_EQ(ejoy_InfoFirst(), nullptr);
    EXPECT_EQ(ejoy_InfoCurrent(), nullptr);
    // Even with no devices, a successful enumeration is recorded as the last result.
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoCreateList::EnumDevices : DI_OK");
    const FAKE_CALL* create = fake_LastCall(FAKE_DIRECTINPUTCREATE, FAKE_ANY);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->value, 0x0500u);
}

TEST_F(InfoTest, InputLayerThatDoesNotOpenLeavesTheLayerStopped)
{
    // The stick exists but is never listed, because the layer fails before enumeration.
    AddStick("Stick", 1, 1);
    fake_Script(FAKE_DIRECTINPUTCREATE, FAKE_ANY, FAKE_ANY, DIERR_OUTOFMEMORY, 1);
    EXPECT_EQ(ejoy_InfoInit(nullptr, nullptr), -1);
    EXPECT_EQ(ejoy_InfoIsInitialised(), 0);
    EXPECT_EQ(ejoy_InfoCount(), 0);
    EXPECT_EQ(fake_CountCalls(FAKE_ENUMDEVICES, FAKE_ANY), 0);
    EXPECT_STREQ(ejoy_GetLastResult(), "DirectInputCreate : DIERR_OUTOFMEMORY");
    ejoy_InfoShutdown(); // does nothing, must not crash
    EXPECT_EQ(ejoy_InfoCount(), 0);
    // Creating a device without an open input layer is refused.
    const GUID guid = fake_InstanceGuid(0);
    // The fake GUID stands for both instance and product; the call is refused only because the
    // layer is stopped.
    EXPECT_EQ(ejoy_InfoCreate(&guid, &guid, "a", "b"), nullptr);
}

// Up to three fake devices; count says how many of the attached and feedback entries are used.
struct DefaultCase {
    const char* what;
    int32_t attached[3];
    int32_t feedback[3];
    int32_t count;
    int32_t expected; // index of the chosen device, -1 for none
};

TEST_F(InfoTest, DefaultDevicePrefersForceFeedbackAndNeverTakesDetached)
{
    // The rule traced by the rows: the first attached stick with force feedback, else the first
    // attached stick, never a detached one. In "detached first, then plain, then feedback", index
    // 0 is skipped as detached and index 1 lacks feedback, so index 2 wins; in "all detached"
    // there is no current stick.
    const DefaultCase cases[] = {
        {"only the second has force feedback", {1, 1, 0}, {0, 1, 0}, 2, 1},
        {"both have force feedback", {1, 1, 0}, {1, 1, 0}, 2, 0},
        {"neither has force feedback", {1, 1, 0}, {0, 0, 0}, 2, 0},
        {"detached force feedback first", {0, 1, 0}, {1, 0, 0}, 2, 1},
        {"detached first, then plain, then feedback", {0, 1, 1}, {1, 0, 1}, 3, 2},
        {"all detached", {0, 0, 0}, {1, 1, 0}, 2, -1},
    };
    for (const DefaultCase& row : cases) {
        SCOPED_TRACE(row.what);
        fake_Reset();
        for (int32_t n = 0; n < row.count; ++n) {
            AddStick("Stick", row.attached[n], row.feedback[n]);
        }
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        ASSERT_EQ(ejoy_InfoCount(), row.count);
        EJOY_INFO* expected = nullptr;
        if (row.expected >= 0) {
            expected = ejoy_InfoFirst();
            // Steps through next row.expected times to reach the record at that list position.
            for (int32_t n = 0; n < row.expected; ++n) {
                expected = expected->next;
            }
        }
        EXPECT_EQ(ejoy_InfoCurrent(), expected);
        // After Init the default and the current stick are the same record.
        EXPECT_EQ(ejoy_InfoGetDefault(), expected);
        ejoy_InfoShutdown();
    }
}

TEST_F(InfoTest, CreationAsksInOrderWithTheRecordsItPasses)
{
    AddStick("Stick", 1, 1);
    int window = 0;
    ASSERT_EQ(ejoy_InfoInit(nullptr, &window), 0);
    // The calls for device 0, counted from its first call, in the fixed order of setup.
    // Auto-centre is set last and only for a force-feedback stick; the detached and no-caps test
    // expects no SetProperty.
    EXPECT_EQ(fake_Trace(0, 0), "CreateDevice QueryInterface Release SetDataFormat SetCooperativeLevel GetCapabilities "
                                "GetObjectInfo GetObjectInfo GetObjectInfo GetObjectInfo GetObjectInfo GetObjectInfo "
                                "GetObjectInfo GetObjectInfo SetProperty");

    EXPECT_EQ(dinput_GuidEqual(&fake_LastCall(FAKE_QUERYINTERFACE, 0)->guid, &IID_IDirectInputDevice2), 1);
    EXPECT_EQ(fake_LastCall(FAKE_SETDATAFORMAT, 0)->pointer, &c_dfDIJoystick2);
    const FAKE_CALL* level = fake_LastCall(FAKE_SETCOOPERATIVELEVEL, 0);
    // The window passed as Init's second argument reaches SetCooperativeLevel unchanged.
    EXPECT_EQ(level->pointer, &window);
    EXPECT_EQ(level->flags, 5u);
    EXPECT_EQ(fake_LastCall(FAKE_GETCAPABILITIES, 0)->size, 44u);

    // Eight object lookups, each by offset, in this order and with the same size and flags.
    const uint32_t offsets[] = {8, 20, 24, 28, 32, 36, 40, 44};
    for (int32_t n = 0; n < 8; ++n) {
        const FAKE_CALL* object = fake_NthCall(FAKE_GETOBJECTINFO, 0, n);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->value, offsets[n]);
        EXPECT_EQ(object->size, 316u);
        EXPECT_EQ(object->flags, DIPH_BYOFFSET);
    }

    const FAKE_CALL* property = fake_LastCall(FAKE_SETPROPERTY, 0);
    EXPECT_EQ(property->value, DIPROP_AUTOCENTER);
    EXPECT_EQ(property->property.diph.dwSize, 20u);
    EXPECT_EQ(property->property.diph.dwHeaderSize, 16u);
    EXPECT_EQ(property->property.diph.dwObj, 0u);
    EXPECT_EQ(property->property.diph.dwHow, DIPH_DEVICE);
    // 1 turns auto-centre on; ejoy_InfoSetAutoCenter(feedback, 0) below sends 0.
    EXPECT_EQ(property->property.dwData, 1u);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoCreateList::EnumDevices : DI_OK");

    EJOY_INFO* info = ejoy_InfoFirst();
    ASSERT_NE(info, nullptr);
    const GUID instance = fake_InstanceGuid(0);
    const GUID product = fake_ProductGuid(0);
    EXPECT_EQ(dinput_GuidEqual(&info->guidInstance, &instance), 1);
    EXPECT_EQ(dinput_GuidEqual(&info->guidProduct, &product), 1);
    EXPECT_STREQ(info->instanceName, "Stick");
    // A new record starts at rest: X at 32768, throttle at 0 and the hats at 65535, the same
    // values a failed poll leaves.
    EXPECT_EQ(info->listIndex, 0);
    EXPECT_EQ(info->effectCount, 0);
    EXPECT_EQ(info->x, 32768);
    EXPECT_EQ(info->throttle, 0);
    EXPECT_EQ(info->hat[3], 65535u);
    // The record and its names live in one tagged block.
    EXPECT_STREQ(emem_GetHeader(info)->tag, "_EJOY_INFO");
    // The product name is stored after the instance name in the same block as the record.
    EXPECT_GT(info->productName, info->instanceName);
}

struct SkipCase {
    // The fake method scripted to fail on device 0.
    int32_t method;
    // The step's name as it would appear in a last-result string; here it is used only for the
    // trace.
    const char* context;
};

TEST_F(InfoTest, DeviceThatFailsToOpenIsSkippedAndReleased)
{
    const SkipCase cases[] = {
        {FAKE_CREATEDEVICE, "ejoy_InfoCreate::CreateDevice"},
        {FAKE_QUERYINTERFACE, "ejoy_InfoCreate::QueryInterface"},
        {FAKE_SETDATAFORMAT, "ejoy_InfoCreate::SetDataFormat"},
        {FAKE_SETCOOPERATIVELEVEL, "ejoy_InfoCreate::SetCooperativeLevel"},
    };
    for (const SkipCase& row : cases) {
        SCOPED_TRACE(row.context);
        fake_Reset();
        AddStick("First", 1, 1);
        AddStick("Second", 1, 0);
        // Only the first device fails at this step, and only once, so Second opens normally.
        fake_Script(row.method, 0, FAKE_ANY, DIERR_GENERIC, 1);
        const int32_t before = fake_LiveDevices();
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        ASSERT_EQ(ejoy_InfoCount(), 1);
        EXPECT_STREQ(ejoy_InfoFirst()->instanceName, "Second");
        EXPECT_EQ(ejoy_InfoCurrent(), ejoy_InfoFirst());
        // The only new live interface is Second's, so nothing opened for First stays alive.
        EXPECT_EQ(fake_LiveDevices(), before + 1) << "the failed device was not released";
        const FAKE_CALL* failed = fake_NthCall(row.method, 0, 0);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->result, DIERR_GENERIC);
        ejoy_InfoShutdown();
    }
}

TEST_F(InfoTest, DeviceWithoutMemoryForItsRecordIsSkipped)
{
    AddStick("Stick", 1, 1);
    // An allocator that always refuses, with free kept as the release so the table stays valid.
    const EMEM_ALLOCATOR refuse = {[](size_t) -> void* { return nullptr; }, nullptr,
                                   [](void* memory) { std::free(memory); }};
    const int32_t before = fake_LiveDevices();
    ASSERT_EQ(emem_SetAllocator(&refuse), 0);
    const int32_t result = ejoy_InfoInit(nullptr, nullptr);
    // The default allocator is restored before any check, so the rest of the test allocates
    // normally.
    emem_SetAllocator(nullptr);
    // A device that cannot get its record is skipped, and its interface is released, without
    // failing Init.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ejoy_InfoCount(), 0);
    EXPECT_EQ(fake_LiveDevices(), before);
}

TEST_F(InfoTest, FailedCapabilitiesOrDetachedKeepTheDeviceWithFlagsZero)
{
    AddStick("No caps", 1, 1);
    AddStick("Detached", 0, 1);
    // Device 0 gets no capabilities; device 1 is detached. Both stay listed, with attached,
    // forceFeedback and every has-flag at 0.
    fake_Script(FAKE_GETCAPABILITIES, 0, FAKE_ANY, DIERR_GENERIC, 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ejoy_InfoCount(), 2);
    for (EJOY_INFO* info = ejoy_InfoFirst(); info != nullptr; info = info->next) {
        SCOPED_TRACE(info->instanceName);
        EXPECT_EQ(info->attached, 0);
        EXPECT_EQ(info->forceFeedback, 0);
        EXPECT_EQ(info->hasThrottle + info->hasRudder + info->hasU + info->hasV, 0);
        EXPECT_EQ(info->hasHat[0] + info->hasHat[1] + info->hasHat[2] + info->hasHat[3], 0);
    }
    EXPECT_EQ(fake_CountCalls(FAKE_GETOBJECTINFO, FAKE_ANY), 0);
    // Auto-centre is not asked for a device without force feedback.
    EXPECT_EQ(fake_CountCalls(FAKE_SETPROPERTY, FAKE_ANY), 0);
    // No attached stick, so no default is chosen.
    EXPECT_EQ(ejoy_InfoCurrent(), nullptr);
}

struct FlagCase {
    uint32_t objects;
    int32_t throttle, rudder, u, v;
    int32_t hats[4];
};

TEST_F(InfoTest, HasFlagsFollowTheObjectsFound)
{
    // Z sets throttle, Rz sets rudder, slider 0 sets u, slider 1 sets v, and POV n sets hat n. The
    // fourth row has slider 0 and POVs 1 and 3, so u and hats 1 and 3 are set.
    const FlagCase cases[] = {
        {FAKE_OBJECTS_XY, 0, 0, 0, 0, {0, 0, 0, 0}},
        {FAKE_OBJECTS_XY | FAKE_OBJECT_Z, 1, 0, 0, 0, {0, 0, 0, 0}},
        {FAKE_OBJECTS_XY | FAKE_OBJECT_RZ | FAKE_OBJECT_SLIDER1, 0, 1, 0, 1, {0, 0, 0, 0}},
        {FAKE_OBJECTS_XY | FAKE_OBJECT_SLIDER0 | FAKE_OBJECT_POV1 | FAKE_OBJECT_POV3, 0, 0, 1, 0, {0, 1, 0, 1}},
        // Rx and Ry are never asked for; they set nothing.
        {FAKE_OBJECTS_XY | FAKE_OBJECT_RX | FAKE_OBJECT_RY, 0, 0, 0, 0, {0, 0, 0, 0}},
        {FAKE_OBJECTS_ALL, 1, 1, 1, 1, {1, 1, 1, 1}},
    };
    for (const FlagCase& row : cases) {
        SCOPED_TRACE(row.objects);
        fake_Reset();
        AddStick("Stick", 1, 0, row.objects);
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        const EJOY_INFO* info = ejoy_InfoFirst();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->hasThrottle, row.throttle);
        EXPECT_EQ(info->hasRudder, row.rudder);
        EXPECT_EQ(info->hasU, row.u);
        EXPECT_EQ(info->hasV, row.v);
        for (int32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(info->hasHat[n], row.hats[n]) << "hat " << n;
        }
        ejoy_InfoShutdown();
    }
}

TEST_F(InfoTest, NamesOfFullLengthArriveWholeAndLongerOnesAreCut)
{
    // 259 characters arrive whole; the 400-character name below is cut to that length.
    const std::string full(259, 'i');
    const std::string product(259, 'p');
    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.instanceName = full.c_str();
    desc.productName = product.c_str();
    fake_AddDevice(&desc);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ejoy_InfoCount(), 1);
    EXPECT_EQ(std::string(ejoy_InfoFirst()->instanceName), full);
    EXPECT_EQ(std::string(ejoy_InfoFirst()->productName), product);

    const std::string longer(400, 'x');
    const GUID guid = fake_InstanceGuid(0);
    // A record made by hand is appended at the tail and counted like an enumerated one.
    EJOY_INFO* cut = ejoy_InfoCreate(&guid, &guid, longer.c_str(), "short");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut->instanceName), 259u);
    EXPECT_STREQ(cut->productName, "short");
    EXPECT_EQ(ejoy_InfoCount(), 2);
    EXPECT_EQ(ejoy_InfoLast(), cut);
}

TEST_F(InfoTest, CreateRefusesMissingArguments)
{
    AddStick("Stick", 1, 0);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    const GUID guid = fake_InstanceGuid(0);
    EXPECT_EQ(ejoy_InfoCreate(nullptr, &guid, "a", "b"), nullptr);
    EXPECT_EQ(ejoy_InfoCreate(&guid, nullptr, "a", "b"), nullptr);
    EXPECT_EQ(ejoy_InfoCreate(&guid, &guid, nullptr, "b"), nullptr);
    EXPECT_EQ(ejoy_InfoCreate(&guid, &guid, "a", nullptr), nullptr);
    // None of the refused calls added a record.
    EXPECT_EQ(ejoy_InfoCount(), 1);
}

TEST_F(InfoTest, SelectFindAndDestroyKeepTheListConsistent)
{
    AddStick("A", 1, 1);
    AddStick("B", 1, 0);
    AddStick("C", 1, 0);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* a = ejoy_InfoFirst();
    EJOY_INFO* b = a->next;
    EJOY_INFO* c = b->next;
    // Set by hand because ejoy_InfoFindByIndex matches this field, and index 7 matches no record.
    a->listIndex = 0;
    b->listIndex = 1;
    c->listIndex = 2;
    EXPECT_EQ(ejoy_InfoFindByIndex(2), c);
    EXPECT_EQ(ejoy_InfoFindByIndex(7), nullptr);

    ejoy_InfoSelect(b);
    EXPECT_EQ(ejoy_InfoCurrent(), b);
    EXPECT_EQ(fake_CountCalls(FAKE_ACQUIRE, FAKE_ANY), 0) << "select touches no device";

    ASSERT_NE(ejoy_EffectForceCreate(a, "Force", 0, 0.0f, 0.5f, nullptr), nullptr);
    const int32_t effectsBefore = fake_LiveEffects();
    ejoy_InfoDestroy(a);
    // Destroying a record releases its effects as well.
    EXPECT_EQ(fake_LiveEffects(), effectsBefore - 1) << "the device's effects go with it";
    ejoy_InfoDestroy(b);
    // Destroying the current record leaves no current one.
    EXPECT_EQ(ejoy_InfoCurrent(), nullptr);
    EXPECT_EQ(ejoy_InfoCount(), 1);
    EXPECT_EQ(ejoy_InfoFirst(), c);
    EXPECT_EQ(ejoy_InfoLast(), c);
    // After two removals from the front, c is both head and tail and its links are repaired.
    EXPECT_EQ(c->prev, nullptr);
    // A null record is ignored.
    ejoy_InfoDestroy(nullptr);
    EXPECT_EQ(ejoy_InfoCount(), 1);
}

TEST_F(InfoTest, InitTwiceRebuildsEverything)
{
    AddStick("A", 1, 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_NE(ejoy_EffectShockCreate(ejoy_InfoCurrent(), "Shock", 5, 1.0f, 500, nullptr), nullptr);
    const int32_t blocks = emem_GetLiveCount();
    // A second Init without Shutdown tears down the old list, effects included, and opens the
    // input layer again.
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EXPECT_EQ(ejoy_InfoCount(), 1);
    EXPECT_EQ(ejoy_InfoCurrent()->effectCount, 0);
    EXPECT_EQ(emem_GetLiveCount(), blocks - 2) << "the old effect block and its device's command ring are freed";
    EXPECT_EQ(fake_CountCalls(FAKE_DIRECTINPUTCREATE, FAKE_ANY), 2);
}

TEST_F(InfoTest, AutoCenterNeedsForceFeedback)
{
    AddStick("Plain", 1, 0);
    AddStick("Feedback", 1, 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* plain = ejoy_InfoFirst();
    EJOY_INFO* feedback = plain->next;
    // The call log is cleared so the counts below see only the auto-centre calls.
    fake_ClearCalls();

    EXPECT_EQ(ejoy_InfoSetAutoCenter(nullptr, 1), -1);
    // Refused before any call for a null record or a stick without force feedback.
    EXPECT_EQ(ejoy_InfoSetAutoCenter(plain, 1), -1);
    EXPECT_EQ(fake_CountCalls(FAKE_SETPROPERTY, FAKE_ANY), 0);

    EXPECT_EQ(ejoy_InfoSetAutoCenter(feedback, 0), 0);
    EXPECT_EQ(fake_LastCall(FAKE_SETPROPERTY, 1)->property.dwData, 0u);
    // A scripted failure makes the call return -1 and records the step and the code.
    fake_Script(FAKE_SETPROPERTY, 1, FAKE_ANY, DIERR_UNSUPPORTED, 1);
    EXPECT_EQ(ejoy_InfoSetAutoCenter(feedback, 1), -1);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoSetAutoCenter::SetProperty : DIERR_UNSUPPORTED");
}

// ---- acquire and poll ----------------------------------------------------

struct AcquireCase {
    // The answer scripted for Acquire.
    HRESULT code;
    // The value ejoy_InfoAcquire is expected to return.
    int32_t result;
    // 1 when the effects' sent state is expected to be cleared.
    int32_t resets;
};

TEST_F(InfoTest, AcquireSortsTheAnswerAndResetsEffectsOnlyWhenNewlyHeld)
{
    EJOY_INFO* stick = StartWithFeedbackStick();
    ASSERT_NE(stick, nullptr);
    EJOY_EFFECT* effect = ejoy_EffectVibrateCreate(stick, "Vibrate", 2, 0.5f, nullptr);
    EJOY_EFFECT_VIBRATE* vibrate = ejoy_EffectAsVibrate(effect);
    ASSERT_NE(vibrate, nullptr);

    // Only DI_OK, a fresh acquisition, returns 1 and resets the effects. S_FALSE, already held,
    // returns 0 and keeps them. Every other answer returns -1, DI_POLLEDDEVICE included.
    const AcquireCase cases[] = {
        {DI_OK, 1, 1},
        {S_FALSE, 0, 0},
        {DI_POLLEDDEVICE, -1, 0},
        {DIERR_OTHERAPPHASPRIO, -1, 0},
        {DIERR_INPUTLOST, -1, 0},
    };
    for (const AcquireCase& row : cases) {
        SCOPED_TRACE(ejoy_ResultName(row.code));
        // A known sent strength before each row makes a reset visible as EJOY_NOT_SENT.
        vibrate->sentStrength = 0.5f;
        fake_Script(FAKE_ACQUIRE, stick_, FAKE_ANY, row.code, 1);
        EXPECT_EQ(ejoy_InfoAcquire(stick), row.result);
        EXPECT_EQ(vibrate->sentStrength, row.resets != 0 ? EJOY_NOT_SENT : 0.5f);
        EXPECT_EQ(std::string(ejoy_GetLastResult()),
                  std::string("ejoy_InfoAcquire::Acquire : ") + ejoy_ResultName(row.code));
    }
    EXPECT_EQ(ejoy_InfoAcquire(nullptr), -1);
}

TEST_F(InfoTest, PollCopiesOnlyTheAxesAndHatsThatExist)
{
    AddStick("Partial", 1, 0, FAKE_OBJECTS_XY | FAKE_OBJECT_RZ | FAKE_OBJECT_POV1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* info = ejoy_InfoCurrent();
    ASSERT_NE(info, nullptr);
    // Every field is filled, so any field copied for an object the stick lacks would show.
    DIJOYSTATE2 state = {};
    state.lX = 100;
    state.lY = 65535;
    state.lZ = 12345;
    state.lRz = 200;
    state.rglSlider[0] = 300;
    state.rglSlider[1] = 400;
    state.rgdwPOV[0] = 9000;
    state.rgdwPOV[1] = 18000;
    state.rgdwPOV[2] = 27000;
    state.rgdwPOV[3] = 0;
    ASSERT_EQ(fake_SetState(0, &state), 0);
    fake_ClearCalls();

    ejoy_InfoPoll(info);
    EXPECT_EQ(fake_Trace(0, 0), "Acquire Poll GetDeviceState");
    EXPECT_EQ(fake_LastCall(FAKE_GETDEVICESTATE, 0)->size, 272u);
    // Only X, Y, Rz into rudder, and POV 1 are copied; the rest keep their rest values.
    EXPECT_EQ(info->x, 100);
    EXPECT_EQ(info->y, 65535);
    EXPECT_EQ(info->throttle, 0) << "no throttle: the rest value whatever the device sends";
    EXPECT_EQ(info->rudder, 200);
    EXPECT_EQ(info->u, 32768);
    EXPECT_EQ(info->v, 32768);
    EXPECT_EQ(info->hat[0], 65535u);
    EXPECT_EQ(info->hat[1], 18000u);
    EXPECT_EQ(info->hat[2], 65535u);
    EXPECT_EQ(info->hat[3], 65535u);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoPoll::GetDeviceState : DI_OK");

    // The second poll finds the device held.
    const int32_t before = fake_CallCount();
    ejoy_InfoPoll(info);
    EXPECT_EQ(fake_NthCall(FAKE_ACQUIRE, 0, 1)->result, S_FALSE);
    EXPECT_EQ(fake_Trace(0, before), "Acquire Poll GetDeviceState");
}

TEST_F(InfoTest, ButtonMaskTakesTheHighBitOfTheFirstSixteenButtons)
{
    EJOY_INFO* info = StartWithFeedbackStick();
    ASSERT_NE(info, nullptr);
    struct ButtonCase {
        int32_t button; // index in rgbButtons
        uint8_t value;
        uint32_t mask;
    };
    // Button n sets bit n only for n below 16 and only when the value's high bit is set. 0xC0 on
    // button 5 gives 0x0020, while 0x7F on button 3 gives nothing.
    const ButtonCase cases[] = {
        {0, 0x80, 0x0001u},   {15, 0x80, 0x8000u}, {16, 0x80, 0x0000u}, // button 17 is not recorded
        {127, 0xFF, 0x0000u}, {3, 0x7F, 0x0000u},                       // only the high bit counts
        {5, 0xC0, 0x0020u},
    };
    for (const ButtonCase& row : cases) {
        SCOPED_TRACE(row.button);
        DIJOYSTATE2 state = {};
        state.rgbButtons[row.button] = row.value;
        fake_SetState(stick_, &state);
        ejoy_InfoPoll(info);
        EXPECT_EQ(info->buttons, row.mask);
    }
    // All 128 buttons pressed still give only the low 16 bits.
    DIJOYSTATE2 all = {};
    std::memset(all.rgbButtons, 0x80, sizeof all.rgbButtons);
    fake_SetState(stick_, &all);
    ejoy_InfoPoll(info);
    EXPECT_EQ(info->buttons, 0xFFFFu);
}

TEST_F(InfoTest, VanishedDeviceShowsRestValuesAndIsReacquiredOnReturn)
{
    EJOY_INFO* info = StartWithFeedbackStick();
    ASSERT_NE(info, nullptr);
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(ejoy_EffectForceCreate(info, "Force", 0, 0.0f, 0.5f, nullptr));
    ASSERT_NE(force, nullptr);
    fake_SetAxis(stick_, DIJOFS_X, 1000);
    fake_SetAxis(stick_, DIJOFS_Z, 2000);
    fake_SetButton(stick_, 0, 1);
    ejoy_InfoPoll(info);
    ASSERT_EQ(info->x, 1000);
    ASSERT_EQ(info->throttle, 2000);
    ASSERT_EQ(ejoy_EffectStart(&force->effect), 0);
    ASSERT_EQ(force->sentValid, 1);

    // Acquire now fails with DIERR_INPUTLOST, and the poll leaves rest values instead of the last
    // state.
    fake_SetVanished(stick_, 1);
    ejoy_InfoPoll(info);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoAcquire::Acquire : DIERR_INPUTLOST");
    EXPECT_EQ(info->x, 32768);
    EXPECT_EQ(info->throttle, 0);
    EXPECT_EQ(info->buttons, 0u);
    // Lost while held: the poll itself reports the loss.
    fake_Script(FAKE_ACQUIRE, stick_, FAKE_ANY, S_FALSE, 1);
    ejoy_InfoPoll(info);
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_InfoPoll::Poll : DIERR_INPUTLOST");
    EXPECT_EQ(info->x, 32768);
    EXPECT_EQ(ejoy_EffectStart(&force->effect), -1) << "a start on a lost device fails";

    // Once the device is back, the fresh acquisition reads the saved state again and clears the
    // effects' sent state.
    fake_SetVanished(stick_, 0);
    ejoy_InfoPoll(info);
    EXPECT_EQ(info->x, 1000);
    EXPECT_EQ(info->buttons, 1u);
    EXPECT_EQ(force->sentValid, 0) << "the fresh acquisition reset the effects";
}

TEST_F(InfoTest, PollFailuresLeaveRestValues)
{
    EJOY_INFO* info = StartWithFeedbackStick();
    ASSERT_NE(info, nullptr);
    fake_SetAxis(stick_, DIJOFS_X, 5);
    fake_SetButton(stick_, 2, 1);
    ejoy_InfoPoll(info);
    ASSERT_EQ(info->x, 5);

    // Either step failing resets the axes and buttons to rest.
    const int32_t methods[] = {FAKE_POLL, FAKE_GETDEVICESTATE};
    for (int32_t method : methods) {
        SCOPED_TRACE(fake_MethodName(method));
        fake_Script(method, stick_, FAKE_ANY, DIERR_NOTACQUIRED, 1);
        ejoy_InfoPoll(info);
        EXPECT_EQ(info->x, 32768);
        EXPECT_EQ(info->y, 32768);
        EXPECT_EQ(info->buttons, 0u);
    }
    // A null record is ignored.
    ejoy_InfoPoll(nullptr);
}

TEST_F(InfoTest, DetachedDeviceIsNeverAskedForItsState)
{
    AddStick("Detached", 0, 0);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* info = ejoy_InfoFirst();
    // A value that is not a rest value shows that the poll resets it without any call to the
    // device.
    info->x = 7;
    fake_ClearCalls();
    ejoy_InfoPoll(info);
    EXPECT_EQ(fake_CallCount(), 0);
    EXPECT_EQ(info->x, 32768);
}

TEST_F(InfoTest, StopEffectsStopsEveryEffectInOrder)
{
    EJOY_INFO* info = StartWithFeedbackStick();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(ejoy_EffectForceCreate(info, "Force", 0, 0.0f, 0.0f, nullptr), nullptr);
    ASSERT_NE(ejoy_EffectShockCreate(info, "Shock", 5, 1.0f, 100, nullptr), nullptr);
    fake_ClearCalls();
    EXPECT_EQ(ejoy_InfoStopEffects(info), 0);
    ASSERT_EQ(fake_CountCalls(FAKE_STOP, FAKE_ANY), 2);
    // The check takes the first Stop's effect handle to be lower than the second's, so the Force
    // effect is stopped before the Shock.
    EXPECT_LT(fake_NthCall(FAKE_STOP, FAKE_ANY, 0)->effect, fake_NthCall(FAKE_STOP, FAKE_ANY, 1)->effect);
    // The last result comes from the Shock stop, the last one made.
    EXPECT_STREQ(ejoy_GetLastResult(), "ejoy_EffectShockFunctionStop::Stop : DI_OK");
    EXPECT_EQ(ejoy_InfoStopEffects(nullptr), -1);
}

} // namespace
