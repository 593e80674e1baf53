// The evdev backend against a uinput joystick inside a real kernel, driven
// through the input layer's interfaces as the device layer drives them.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_support.h"
#include "platform/dinput/dinput.h"
#include "support/effect_record.h"
#include "uinput_stick.h"

namespace {

// Owns everything a test makes, in lists that TearDown releases: effects, then devices, then the
// input object, then the sticks.
class KernelStick : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = kernel_Input();
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override
    {
        // Our side first: closing the nodes erases what they hold, and the
        // sticks' threads must still be there to answer.
        for (IDirectInputEffect* e : effects) e->Release();
        for (IDirectInputDevice2* d : devices) d->Release();
        if (input != nullptr) input->Release();
        // Sticks go last, once every node of ours is closed.
        for (UINPUT_STICK* s : sticks) uinput_stick_Destroy(s);
    }
    UINPUT_STICK* Stick(const UINPUT_STICK_CONFIG& config)
    {
        // Failure is only an EXPECT here, so each caller checks for null itself before use.
        UINPUT_STICK* stick = uinput_stick_Create(config);
        EXPECT_NE(stick, nullptr) << "uinput refused " << config.name;
        if (stick != nullptr) sticks.push_back(stick);
        return stick;
    }
    IDirectInputDevice2* Open(const std::string& name)
    {
        // Exactly one match is required, so a name shared with another device opens nothing.
        std::vector<DIDEVICEINSTANCEA> found = kernel_Find(input, name);
        EXPECT_EQ(found.size(), 1u) << name;
        if (found.size() != 1) return nullptr;
        IDirectInputDevice2* device = kernel_Open(input, found[0]);
        if (device != nullptr) devices.push_back(device);
        return device;
    }
    IDirectInputEffect* Effect(IDirectInputDevice2* device, const GUID& type, const DIEFFECT* params)
    {
        IDirectInputEffect* effect = nullptr;
        // A returned effect is kept for TearDown even when the result differs from DI_OK.
        EXPECT_EQ(device->CreateEffect(type, params, &effect, nullptr), DI_OK);
        if (effect != nullptr) effects.push_back(effect);
        return effect;
    }
    void Release(IDirectInputEffect* effect)
    {
        // Taken off the list first so TearDown does not release it a second time.
        std::erase(effects, effect);
        effect->Release();
    }
    IDirectInput* input = nullptr;
    std::vector<UINPUT_STICK*> sticks;
    std::vector<IDirectInputDevice2*> devices;
    std::vector<IDirectInputEffect*> effects;
};

// A constant force as Force sends it: flags 0x12, two axes, the direction.
struct ConstantSend : DieffectRecord {
    // Duration INFINITE, which the kernel side receives as replay length 0.
    ConstantSend(int32_t x, int32_t y, int32_t magnitude) : DieffectRecord(INFINITE, x, y) { Constant(magnitude); }
};

// Every start from Force uses this set in a single SetParameters call, so the parameters are sent
// and the effect is started together.
constexpr uint32_t kForceStartFlags = DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_DURATION;

TEST_F(KernelStick, EnumerationListsJoysticksWithNamesAndCapabilities)
{
    UINPUT_STICK* full = Stick(kernel_FullStick("Stickwise Full Stick"));
    // The plain stick has no force-feedback slots, fewer axes and two buttons.
    UINPUT_STICK_CONFIG plain_config;
    plain_config.name = "Stickwise Plain Stick";
    plain_config.ff_effects_max = 0;
    plain_config.all_axes = false;
    plain_config.buttons = 2;
    UINPUT_STICK* plain = Stick(plain_config);
    ASSERT_TRUE(full && plain);

    // Only joysticks are listed: here just the two sticks (the guest's
    // keyboard is not one).
    std::vector<DIDEVICEINSTANCEA> all = kernel_Find(input, "Stickwise Full Stick");
    ASSERT_EQ(all.size(), 1u);
    // The instance name is the product name followed by the last part of the node's path, as in
    // "Stickwise Full Stick (event5)".
    std::string node = full->event_node.substr(full->event_node.rfind('/') + 1);
    EXPECT_EQ(std::string(all[0].tszInstanceName), "Stickwise Full Stick (" + node + ")");
    EXPECT_EQ(all[0].dwDevType, DIDEVTYPE_JOYSTICK);
    std::vector<DIDEVICEINSTANCEA> plain_found = kernel_Find(input, "Stickwise Plain Stick");
    ASSERT_EQ(plain_found.size(), 1u);
    // 0 from dinput_GuidEqual: the two sticks have different instance GUIDs.
    EXPECT_EQ(dinput_GuidEqual(&all[0].guidInstance, &plain_found[0].guidInstance), 0);
    size_t listed = 0;
    // Counts every listed joystick through the void pointer, continuing to the end of the list.
    input->EnumDevices(
        DIDEVTYPE_JOYSTICK,
        [](const DIDEVICEINSTANCEA*, void* n) {
            ++*static_cast<size_t*>(n);
            return DIENUM_CONTINUE;
        },
        &listed, DIEDFL_ALLDEVICES);
    EXPECT_EQ(listed, 2u);

    IDirectInputDevice2* device = Open("Stickwise Full Stick");
    ASSERT_NE(device, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & (DIDC_ATTACHED | DIDC_FORCEFEEDBACK), DIDC_ATTACHED | DIDC_FORCEFEEDBACK);
    EXPECT_EQ(caps.dwAxes, 6u); // X, Y, Z, Rz, throttle, rudder
    EXPECT_EQ(caps.dwButtons, 12u);
    EXPECT_EQ(caps.dwPOVs, 2u);
    // The device layer's has-flags: Z, Rz, both sliders, hats 1 and 2.
    const struct {
        uint32_t offset;
        HRESULT expected;
    } objects[] = {
        {DIJOFS_Z, DI_OK},
        {DIJOFS_RZ, DI_OK},
        {DIJOFS_SLIDER(0), DI_OK},
        {DIJOFS_SLIDER(1), DI_OK},
        {DIJOFS_POV(0), DI_OK},
        {DIJOFS_POV(1), DI_OK},
        {DIJOFS_POV(2), DIERR_NOTFOUND},
        {DIJOFS_POV(3), DIERR_NOTFOUND},
        {DIJOFS_BUTTON(12), DIERR_NOTFOUND},
    };
    // Each offset is probed on its own. The twelve buttons sit at 0 to 11, so button 12 is absent.
    for (const auto& o : objects) {
        DIDEVICEOBJECTINSTANCEA info{};
        info.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
        EXPECT_EQ(device->GetObjectInfo(&info, o.offset, DIPH_BYOFFSET), o.expected) << "offset " << o.offset;
    }

    IDirectInputDevice2* plain_device = Open("Stickwise Plain Stick");
    ASSERT_NE(plain_device, nullptr);
    // caps still carries its size from the first query.
    ASSERT_EQ(plain_device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & (DIDC_ATTACHED | DIDC_FORCEFEEDBACK), DIDC_ATTACHED);
    EXPECT_EQ(caps.dwAxes, 2u);
    EXPECT_EQ(caps.dwButtons, 2u);
    DIDEVICEOBJECTINSTANCEA info{};
    info.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
    EXPECT_EQ(plain_device->GetObjectInfo(&info, DIJOFS_Z, DIPH_BYOFFSET), DIERR_NOTFOUND);
    // A device without force feedback refuses the effect and leaves the out pointer null. It also
    // refuses auto-centre.
    ConstantSend send(0, -10000, 10000);
    IDirectInputEffect* none = nullptr;
    EXPECT_EQ(plain_device->CreateEffect(GUID_ConstantForce, &send.effect, &none, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(none, nullptr);
    DIPROPDWORD on{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 1};
    EXPECT_EQ(plain_device->SetProperty(DIPROP_AUTOCENTER, &on.diph), DIERR_UNSUPPORTED);

    GUID unknown{};
    IDirectInputDevice2* missing = nullptr;
    EXPECT_EQ(input->CreateDevice(unknown, &missing, nullptr), DIERR_DEVICENOTREG);
}

TEST_F(KernelStick, InjectedAxesHatsAndButtonsArriveInThePolledState)
{
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise State Stick"));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise State Stick");
    ASSERT_NE(device, nullptr);
    // Polling needs acquisition. A second Acquire on a held device answers S_FALSE, not an error.
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), S_FALSE);

    // Each axis goes to an end of its range: X 1023, Z 255, RZ 127 and rudder 4095 read as 65535;
    // Y -512 and throttle 0 read as 0.
    const int events[][3] = {
        {EV_ABS, ABS_X, 1023},     {EV_ABS, ABS_Y, -512},      {EV_ABS, ABS_Z, 255},   {EV_ABS, ABS_RZ, 127},
        {EV_ABS, ABS_THROTTLE, 0}, {EV_ABS, ABS_RUDDER, 4095}, {EV_ABS, ABS_HAT0X, 1}, {EV_ABS, ABS_HAT0Y, 1},
        {EV_ABS, ABS_HAT1Y, -1},   {EV_KEY, BTN_TRIGGER, 1},   {EV_KEY, BTN_BASE6, 1},
    };
    for (const auto& e : events) ASSERT_EQ(uinput_stick_Emit(stick, e[0], e[1], e[2]), 0);
    // Our own force-feedback writes are echoed to the node; they must not
    // disturb the state.
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF), DI_OK);
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);

    DIJOYSTATE2 state;
    std::memset(&state, 0, sizeof state);
    // POVs start at 65535 so that a hat the stick lacks shows as untouched.
    for (uint32_t& pov : state.rgdwPOV) pov = 65535;
    ASSERT_EQ(device->Poll(), DI_OK);
    ASSERT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.lX, 65535);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 65535);
    EXPECT_EQ(state.lRz, 65535);
    EXPECT_EQ(state.rglSlider[0], 0);
    EXPECT_EQ(state.rglSlider[1], 65535);
    // Hat 0 at (1, 1) is right and back: 135 degrees, 13500 in hundredths.
    EXPECT_EQ(state.rgdwPOV[0], 13500u); // back-right
    // HAT1Y at -1 is forward.
    EXPECT_EQ(state.rgdwPOV[1], 0u);     // forward
    EXPECT_EQ(state.rgdwPOV[2], 65535u); // no such hat: left as it was
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0x00);
    EXPECT_EQ(state.rgbButtons[11], 0x80); // BTN_BASE6, the twelfth button

    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_HAT0X, 0), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_HAT0Y, 0), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_KEY, BTN_TRIGGER, 0), 0);
    // No Poll before this read, yet the released hat and trigger show up in the state.
    ASSERT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgdwPOV[0], DIJOYSTATE_POV_CENTERED);
    EXPECT_EQ(state.rgbButtons[0], 0x00);

    // Far more events than the node buffers: the kernel drops some, and the
    // state is read again from the device. The last value wins.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_X, i % 1024), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_ABS, ABS_X, 0), 0);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_KEY, BTN_THUMB, 1), 0);
    ASSERT_EQ(device->Poll(), DI_OK);
    ASSERT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    // BTN_THUMB is the second button.
    EXPECT_EQ(state.rgbButtons[1], 0x80);
}

TEST_F(KernelStick, EveryCompassDirectionReachesTheKernelInPlace)
{
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise Compass Stick"));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Compass Stick");
    ASSERT_NE(device, nullptr);
    ConstantSend create(0, 0, 0);
    IDirectInputEffect* effect = Effect(device, GUID_ConstantForce, &create.effect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(device->Acquire(), DI_OK);

    // Directions run clockwise from north, where north is negative y and one full turn is 0x10000.
    // East (10000, 0) is 0x4000 and south 0x8000.
    const struct {
        int32_t x, y;
        uint16_t direction;
    } compass[] = {
        {0, -10000, 0x0000}, {7071, -7071, 0x2000}, {10000, 0, 0x4000},  {7071, 7071, 0x6000},
        {0, 10000, 0x8000},  {-7071, 7071, 0xA000}, {-10000, 0, 0xC000}, {-7071, -7071, 0xE000},
    };
    int first_id = -1;
    size_t uploads = 0;
    for (const auto& c : compass) {
        // Magnitude 10000 maps to the full 32767.
        ConstantSend send(c.x, c.y, 10000);
        ASSERT_EQ(effect->SetParameters(&send.effect, kForceStartFlags), DI_OK);
        // The record log is never cleared in this loop, so the n-th direction is the n-th upload.
        ff_effect k = kernel_Upload(stick, ++uploads);
        EXPECT_EQ(k.type, FF_CONSTANT);
        EXPECT_EQ(k.direction, c.direction) << c.x << "," << c.y;
        EXPECT_EQ(k.u.constant.level, 32767);
        EXPECT_EQ(k.replay.length, 0);
        if (first_id < 0) first_id = k.id;
        EXPECT_EQ(k.id, first_id); // updated in place, one slot
    }
    // Moving the direction never frees and re-takes the slot.
    EXPECT_EQ(kernel_Count(stick, UINPUT_FF_RECORD::ERASE), 0u);
}

TEST_F(KernelStick, PlayStopUpdateAndReleaseOneEffect)
{
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise Play Stick"));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Play Stick");
    ASSERT_NE(device, nullptr);
    ConstantSend send(0, -10000, 5000);
    IDirectInputEffect* effect = Effect(device, GUID_ConstantForce, &send.effect);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Download(), DIERR_NOTEXCLUSIVEACQUIRED); // not held yet
    ASSERT_EQ(device->Acquire(), DI_OK);

    ASSERT_EQ(effect->Download(), DI_OK);
    ff_effect first = kernel_Upload(stick, 1);
    // 5000 of 10000 is 0.5 x 32767 = 16383.5, sent as 16384.
    EXPECT_EQ(first.u.constant.level, 16384);
    std::vector<UINPUT_FF_RECORD> records = uinput_stick_Records(stick);
    EXPECT_EQ(records.back().old.type, 0); // a new effect

    // Start(1, 0) plays it once, a play record with value 1; Stop writes value 0.
    ASSERT_EQ(effect->Start(1, 0), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, first.id, 1));
    ASSERT_EQ(effect->Stop(), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, first.id, 0));

    send.constant.lMagnitude = -10000;
    // Only the type-specific parameters are set, yet an update reaches the kernel because the
    // effect is already downloaded.
    ASSERT_EQ(effect->SetParameters(&send.effect, DIEP_TYPESPECIFICPARAMS), DI_OK);
    ff_effect second = kernel_Upload(stick, 2);
    EXPECT_EQ(second.id, first.id);
    // -10000 maps to -32768, the kernel's lowest level, while +10000 gives 32767.
    EXPECT_EQ(second.u.constant.level, -32768);
    records = uinput_stick_Records(stick);
    // Walks back to the newest upload, whose old copy must be the first upload's level.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->kind != UINPUT_FF_RECORD::UPLOAD) continue;
        EXPECT_EQ(it->old.type, FF_CONSTANT); // replaces the first upload
        EXPECT_EQ(it->old.u.constant.level, 16384);
        break;
    }

    // Releasing a downloaded effect erases its kernel slot.
    Release(effect);
    EXPECT_EQ(uinput_stick_WaitFor(stick,
                                   [&](const auto& rs) {
                                       for (const UINPUT_FF_RECORD& r : rs)
                                           if (r.kind == UINPUT_FF_RECORD::ERASE && r.effect_id == first.id)
                                               return true;
                                       return false;
                                   }),
              0);
}

TEST_F(KernelStick, AFullDeviceAnswersDeviceFullUntilASlotIsFreed)
{
    // A stick with three effect slots.
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise Small Stick", 3));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Small Stick");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Acquire(), DI_OK);
    ConstantSend send(0, -10000, 5000);
    IDirectInputEffect* made[4] = {};
    // Creating an effect takes no slot, so all four are made; only downloads fill slots.
    for (IDirectInputEffect*& e : made) {
        e = Effect(device, GUID_ConstantForce, &send.effect);
        ASSERT_NE(e, nullptr);
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(made[i]->Download(), DI_OK) << i;
    // The fourth download finds no slot, and so does a SetParameters that would start it.
    EXPECT_EQ(made[3]->Download(), DIERR_DEVICEFULL);
    EXPECT_EQ(made[3]->SetParameters(&send.effect, kForceStartFlags), DIERR_DEVICEFULL);
    // kernel_Upload gives the count-th upload, here the first. Its id is then freed by releasing
    // that effect.
    ff_effect freed = kernel_Upload(stick, 1); // the first upload's slot
    Release(made[0]);
    EXPECT_EQ(made[3]->Download(), DI_OK);
    ff_effect taken = kernel_Upload(stick, 4);
    EXPECT_EQ(taken.id, freed.id);
    // Only the released effect was erased; the refused download erased nothing.
    EXPECT_EQ(kernel_Count(stick, UINPUT_FF_RECORD::ERASE), 1u);

    // A second program (here a second device on the same node) finds the
    // slots taken: the kernel's refusal reads as a full device too.
    IDirectInputDevice2* other = Open("Stickwise Small Stick");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Acquire(), DI_OK);
    IDirectInputEffect* extra = Effect(other, GUID_ConstantForce, &send.effect);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Download(), DIERR_DEVICEFULL);
}

TEST_F(KernelStick, TypesTheDeviceLacksAreRefused)
{
    UINPUT_STICK_CONFIG config;
    config.name = "Stickwise Simple Stick";
    config.ff_effects_max = 4;
    // Only FF_CONSTANT and FF_PERIODIC with the FF_SINE waveform. Sine works, while square is
    // refused though it is also periodic.
    config.ff_codes = {FF_CONSTANT, FF_PERIODIC, FF_SINE};
    UINPUT_STICK* stick = Stick(config);
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Simple Stick");
    ASSERT_NE(device, nullptr);
    const struct {
        const GUID* type;
        HRESULT expected;
    } cases[] = {
        {&GUID_ConstantForce, DI_OK},         {&GUID_Sine, DI_OK},
        {&GUID_Square, DIERR_UNSUPPORTED},    {&GUID_Spring, DIERR_UNSUPPORTED},
        {&GUID_RampForce, DIERR_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        IDirectInputEffect* effect = nullptr;
        // CreateEffect accepts null parameters here; only the type decides the result.
        EXPECT_EQ(device->CreateEffect(*c.type, nullptr, &effect, nullptr), c.expected);
        if (effect != nullptr) effects.push_back(effect);
    }
    // Without FF_AUTOCENTER and FF_GAIN: auto-centre refused, actuators
    // always on (nothing written).
    DIPROPDWORD on{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 1};
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &on.diph), DIERR_UNSUPPORTED);
    ASSERT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
}

TEST_F(KernelStick, AutoCentreAndActuatorsBecomeKernelControls)
{
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise Centre Stick"));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Centre Stick");
    ASSERT_NE(device, nullptr);
    DIPROPDWORD property{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 1};
    // Auto-centre is set without acquiring the device. 1 arrives as FF_AUTOCENTER at 0xFFFF, and 0
    // as 0.
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &property.diph), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, FF_AUTOCENTER, 0xFFFF));
    property.dwData = 0;
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &property.diph), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, FF_AUTOCENTER, 0));
    ASSERT_EQ(device->Acquire(), DI_OK);
    // The gain is the user's: turning the actuators on leaves it alone ...
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
    // ... turning them off silences the device, and on again undoes that.
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, FF_GAIN, 0));
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
    EXPECT_TRUE(kernel_WaitPlay(stick, FF_GAIN, 0xFFFF));
    size_t gains = 0;
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick))
        gains += r.kind == UINPUT_FF_RECORD::PLAY && r.effect_id == FF_GAIN;
    // Two gain writes, from the off and the second on; the first on wrote nothing.
    EXPECT_EQ(gains, 2u);
}

TEST_F(KernelStick, ADeviceDestroyedWhileAnEffectPlaysIsLost)
{
    UINPUT_STICK* stick = Stick(kernel_FullStick("Stickwise Vanishing Stick"));
    ASSERT_NE(stick, nullptr);
    IDirectInputDevice2* device = Open("Stickwise Vanishing Stick");
    ASSERT_NE(device, nullptr);
    ConstantSend send(10000, 0, 10000);
    IDirectInputEffect* effect = Effect(device, GUID_ConstantForce, &send.effect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(effect->SetParameters(&send.effect, kForceStartFlags), DI_OK);
    ff_effect playing = kernel_Upload(stick, 1);
    EXPECT_TRUE(kernel_WaitPlay(stick, playing.id, 1));

    // Cleared so TearDown does not destroy the stick a second time.
    sticks.clear();
    uinput_stick_Destroy(stick);

    // Acquire cannot reopen a node that is gone, and it keeps saying so.
    EXPECT_EQ(device->Acquire(), DIERR_INPUTLOST);
    EXPECT_EQ(device->Acquire(), DIERR_INPUTLOST); // still gone: no reopen
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    // Capabilities still answer, with the attached flag cleared.
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);
    // The loss also dropped acquisition, so polling and starting an effect are refused.
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(effect->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
    // The vanished stick is no longer enumerated.
    EXPECT_EQ(kernel_Find(input, "Stickwise Vanishing Stick").size(), 0u);
    // Releasing everything (in TearDown) must neither hang nor crash.
}

TEST_F(KernelStick, PollNoticesALossAndALaterAcquireReopensTheNode)
{
    UINPUT_STICK_CONFIG config = kernel_FullStick("Stickwise Returning Stick");
    UINPUT_STICK* stick = Stick(config);
    ASSERT_NE(stick, nullptr);
    // The node's path is kept to check that the recreated stick gets the same one.
    std::string node = stick->event_node;
    IDirectInputDevice2* device = Open("Stickwise Returning Stick");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Acquire(), DI_OK);
    // Cleared so TearDown does not destroy the first stick again; Stick adds the second one back.
    sticks.clear();
    uinput_stick_Destroy(stick);

    // On a held device, a poll is where the loss shows first.
    EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(device->Acquire(), DIERR_INPUTLOST);

    stick = Stick(config);
    ASSERT_NE(stick, nullptr);
    // The reopen goes by path, so the rest only means something when the kernel reuses the node.
    if (stick->event_node != node) GTEST_SKIP() << "the kernel gave the stick another node";
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(uinput_stick_Emit(stick, EV_KEY, BTN_TRIGGER, 1), 0);
    DIJOYSTATE2 state{};
    ASSERT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    // Effects work on the new node.
    ConstantSend send(0, 10000, 10000);
    IDirectInputEffect* effect = Effect(device, GUID_ConstantForce, &send.effect);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->SetParameters(&send.effect, kForceStartFlags), DI_OK);
    // (0, 10000) points south, 0x8000, and the upload arrives on the new node.
    EXPECT_EQ(kernel_Upload(stick, 1).direction, 0x8000);
}

} // namespace

namespace {

// Enumerates twice as user nobody in a child process, stderr into a pipe.
// Gives the child's exit status (0: only the open stick listed, both times)
// and what it wrote on stderr.
int EnumerateAsNobody(std::string* errors)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // The child's stderr goes into the pipe so the parent can read what enumeration reports.
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        // The group is dropped before the user, since a process that is no longer root cannot
        // change its group. Exit codes 3, 4 and 5 tell apart a failed drop, a failed create and a
        // wrong listing.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        IDirectInput* input = nullptr;
        if (DirectInputCreateA(nullptr, DINPUT_VERSION, &input, nullptr) != DI_OK) _exit(4);
        int status = 0;
        // Two rounds on the same input object check that a refused node is reported once, not once
        // per enumeration.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string> names;
            input->EnumDevices(
                DIDEVTYPE_JOYSTICK,
                [](const DIDEVICEINSTANCEA* i, void* c) {
                    static_cast<std::vector<std::string>*>(c)->push_back(i->tszProductName);
                    return DIENUM_CONTINUE;
                },
                &names, DIEDFL_ALLDEVICES);
            if (names != std::vector<std::string>{"Stickwise Open Stick"}) status = 5;
        }
        input->Release();
        // _exit skips the atexit handlers and stdio flushing copied from the test process.
        _exit(status);
    }
    // The parent closes its write end so the read loop ends at EOF once the child exits.
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) errors->append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, for instance when a signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches too, so "aaa" holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(KernelStick, AStickTheUserMayNotOpenIsReportedOnceAndSkipped)
{
    UINPUT_STICK* locked = Stick(kernel_FullStick("Stickwise Locked Stick"));
    UINPUT_STICK* open_stick = Stick(kernel_FullStick("Stickwise Open Stick"));
    ASSERT_TRUE(locked && open_stick);
    // 0600 leaves the locked node to root; 0666 lets anyone open the other.
    ASSERT_EQ(chmod(locked->event_node.c_str(), 0600), 0);
    ASSERT_EQ(chmod(open_stick->event_node.c_str(), 0666), 0);

    std::string errors;
    EXPECT_EQ(EnumerateAsNobody(&errors), 0) << errors;
    // A space after the path keeps a node such as event1 from matching inside event10.
    EXPECT_EQ(Occurrences(errors, locked->event_node + " "), 1u) << errors;
    EXPECT_EQ(Occurrences(errors, "stickwise:"), 1u) << errors; // not the keyboard, not twice
    // The message names both ways of gaining access: the 'input' group and uaccess.
    EXPECT_NE(errors.find("'input' group"), std::string::npos) << errors;
    EXPECT_NE(errors.find("uaccess"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(open_stick->event_node + " "), std::string::npos) << errors;
}

} // namespace
