// Device layout, state filling and identity of the evdev backend, on
// libevdev records built by hand (no device node needed).
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>

#include <cstring>
#include <string>

#include "platform/dinput/dinput.h"
#include "platform/dinput/evdev/evdev_device.h"
#include "platform/dinput/evdev/evdev_layout.h"

namespace {

class FakeDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = libevdev_new();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { libevdev_free(device); }
    void Abs(unsigned code, int minimum, int maximum)
    {
        input_absinfo info{};
        info.minimum = minimum;
        info.maximum = maximum;
        ASSERT_EQ(libevdev_enable_event_code(device, EV_ABS, code, &info), 0);
    }
    void Key(unsigned code) { ASSERT_EQ(libevdev_enable_event_code(device, EV_KEY, code, nullptr), 0); }
    void Ff(unsigned code) { ASSERT_EQ(libevdev_enable_event_code(device, EV_FF, code, nullptr), 0); }
    void Set(unsigned type, unsigned code, int value)
    {
        ASSERT_EQ(libevdev_set_event_value(device, type, code, value), 0);
    }
    libevdev* device = nullptr;
};

TEST_F(FakeDevice, JoystickNeedsBothMainAxesAndButtonsOrForceFeedback)
{
    Abs(ABS_X, 0, 255);
    EXPECT_EQ(evdev_IsJoystick(device), 0);
    Abs(ABS_Y, 0, 255);
    Key(BTN_TOUCH); // a touchpad's buttons do not count
    Key(BTN_TOOL_FINGER);
    EXPECT_EQ(evdev_IsJoystick(device), 0);
    Ff(FF_CONSTANT);
    EXPECT_EQ(evdev_IsJoystick(device), 1);
    EXPECT_EQ(evdev_IsJoystick(nullptr), 0);
}

TEST_F(FakeDevice, GamepadButtonsMakeAJoystick)
{
    Abs(ABS_X, -32768, 32767);
    Abs(ABS_Y, -32768, 32767);
    Key(BTN_SOUTH);
    EXPECT_EQ(evdev_IsJoystick(device), 1);
}

TEST_F(FakeDevice, LayoutAndStateFollowTheDeviceObjects)
{
    Abs(ABS_X, 0, 1023);
    Abs(ABS_Y, -512, 511);
    Abs(ABS_THROTTLE, 0, 255);
    Abs(ABS_HAT1X, -1, 1);
    Abs(ABS_HAT1Y, -1, 1);
    // Enabled out of order: buttons still number in key-code order.
    Key(BTN_TRIGGER_HAPPY1);
    Key(BTN_SOUTH);
    Key(BTN_THUMB);
    Key(BTN_TRIGGER);
    Ff(FF_CONSTANT);
    Ff(FF_PERIODIC);
    Ff(FF_SINE); // square missing: only sines are playable
    Ff(FF_GAIN);

    EVDEV_LAYOUT layout{};
    ASSERT_EQ(evdev_LayoutRead(device, &layout), 0);
    ASSERT_EQ(layout.buttonCount, 4);
    EXPECT_EQ(layout.buttonCodes[0], BTN_TRIGGER);
    EXPECT_EQ(layout.buttonCodes[1], BTN_THUMB);
    EXPECT_EQ(layout.buttonCodes[2], BTN_SOUTH);
    EXPECT_EQ(layout.buttonCodes[3], BTN_TRIGGER_HAPPY1);
    EXPECT_EQ(evdev_LayoutSupportsEffect(&layout, DINPUT_EFFECT_CONSTANT), 1);
    EXPECT_EQ(evdev_LayoutSupportsEffect(&layout, DINPUT_EFFECT_SINE), 1);
    EXPECT_EQ(evdev_LayoutSupportsEffect(&layout, DINPUT_EFFECT_SQUARE), 0);
    EXPECT_EQ(evdev_LayoutSupportsEffect(&layout, DINPUT_EFFECT_SPRING), 0);
    EXPECT_EQ(evdev_LayoutSupportsEffect(&layout, DINPUT_EFFECT_NONE), 0);
    EXPECT_EQ(layout.hasGain, 1);
    EXPECT_EQ(layout.hasAutoCenter, 0);
    // Force feedback needs effect slots too: a driver that failed half-way
    // leaves effect bits with none.
    EXPECT_EQ(evdev_LayoutForceFeedback(&layout, 16), 1);
    EXPECT_EQ(evdev_LayoutForceFeedback(&layout, 0), 0);
    EXPECT_EQ(evdev_LayoutForceFeedback(nullptr, 16), 0);

    // Objects by state offset.
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_X, nullptr), 1);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_Z, nullptr), 0);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_RZ, nullptr), 0);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_SLIDER(1), nullptr), 0);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_POV(0), nullptr), 0);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_POV(1), nullptr), 1);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_BUTTON(3), nullptr), 1);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_BUTTON(4), nullptr), 0);
    EXPECT_EQ(evdev_LayoutFindObject(&layout, 2, nullptr), 0); // not an object's start
    DIDEVICEOBJECTINSTANCEA info{};
    ASSERT_EQ(evdev_LayoutFindObject(&layout, DIJOFS_SLIDER(0), &info), 1);
    EXPECT_EQ(info.dwOfs, DIJOFS_SLIDER(0));
    EXPECT_STREQ(info.tszName, "Slider 1");

    Set(EV_ABS, ABS_X, 1023);
    Set(EV_ABS, ABS_Y, -512);
    Set(EV_ABS, ABS_THROTTLE, 255);
    Set(EV_ABS, ABS_HAT1X, 1);
    Set(EV_ABS, ABS_HAT1Y, -1);
    Set(EV_KEY, BTN_SOUTH, 1);

    DIJOYSTATE2 state{};
    state.lZ = 111; // absent objects keep what the caller put there
    state.rgdwPOV[0] = 65535;
    state.rgbButtons[4] = 0x80;
    ASSERT_EQ(evdev_StateRead(device, &layout, &state), 0);
    EXPECT_EQ(state.lX, 65535);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 111);
    EXPECT_EQ(state.rglSlider[0], 65535);
    EXPECT_EQ(state.rgdwPOV[0], 65535u);
    EXPECT_EQ(state.rgdwPOV[1], 4500u);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    EXPECT_EQ(state.rgbButtons[4], 0x80);

    Set(EV_ABS, ABS_HAT1X, 0);
    Set(EV_ABS, ABS_HAT1Y, 0);
    ASSERT_EQ(evdev_StateRead(device, &layout, &state), 0);
    EXPECT_EQ(state.rgdwPOV[1], DIJOYSTATE_POV_CENTERED);

    EXPECT_EQ(evdev_StateRead(nullptr, &layout, &state), -1);
    EXPECT_EQ(evdev_StateRead(device, nullptr, &state), -1);
    EXPECT_EQ(evdev_LayoutRead(device, nullptr), -1);
}

TEST_F(FakeDevice, OnlyGainOrAutoCentreIsNoForceFeedback)
{
    Abs(ABS_X, 0, 255);
    Abs(ABS_Y, 0, 255);
    Ff(FF_GAIN);
    Ff(FF_AUTOCENTER);
    EVDEV_LAYOUT layout{};
    ASSERT_EQ(evdev_LayoutRead(device, &layout), 0);
    EXPECT_EQ(evdev_LayoutForceFeedback(&layout, 16), 0); // nothing it can play
}

TEST_F(FakeDevice, EveryButtonOfTheThreeRangesIsNumbered)
{
    Abs(ABS_X, 0, 1);
    Abs(ABS_Y, 0, 1);
    for (unsigned code = BTN_JOYSTICK; code <= BTN_DEAD; ++code) Key(code);
    for (unsigned code = BTN_GAMEPAD; code <= BTN_THUMBR; ++code) Key(code);
    for (unsigned code = BTN_TRIGGER_HAPPY; code <= BTN_TRIGGER_HAPPY40; ++code) Key(code);
    EVDEV_LAYOUT layout{};
    ASSERT_EQ(evdev_LayoutRead(device, &layout), 0);
    EXPECT_EQ(layout.buttonCount, 71); // 16 + 15 + 40
    EXPECT_EQ(layout.buttonCodes[16], BTN_SOUTH);
    EXPECT_EQ(layout.buttonCodes[70], BTN_TRIGGER_HAPPY40);
}

TEST(EvdevSysfs, CapabilityBitmapsReadWordsFromTheEnd)
{
    EXPECT_EQ(evdev_SysfsBitSet("1f", 0), 1);
    EXPECT_EQ(evdev_SysfsBitSet("1f", 4), 1);
    EXPECT_EQ(evdev_SysfsBitSet("1f", 5), 0);
    EXPECT_EQ(evdev_SysfsBitSet("1 0\n", 64), 1);
    EXPECT_EQ(evdev_SysfsBitSet("1 0\n", 0), 0);
    EXPECT_EQ(evdev_SysfsBitSet("1 0", 128), 0); // beyond the text
    EXPECT_EQ(evdev_SysfsBitSet("", 0), 0);
    EXPECT_EQ(evdev_SysfsBitSet(nullptr, 0), 0);

    // BTN_TRIGGER is bit 288: word 4 from the end, bit 32 of it.
    const char* stick_keys = "100000000 0 0 0 0";
    const char* keyboard_keys = "fffffffffffffffe";
    EXPECT_EQ(evdev_IsJoystickSysfs("3", stick_keys, "0"), 1);
    EXPECT_EQ(evdev_IsJoystickSysfs("3", keyboard_keys, "0"), 0);
    EXPECT_EQ(evdev_IsJoystickSysfs("1", stick_keys, "0"), 0); // no ABS_Y
    EXPECT_EQ(evdev_IsJoystickSysfs("3", "0", "30000 0"), 1);  // force feedback only
    EXPECT_EQ(evdev_IsJoystickSysfs(nullptr, nullptr, nullptr), 0);
}

EVDEV_IDENTITY identity(int32_t node, const char* name)
{
    EVDEV_IDENTITY id{};
    id.eventNumber = node;
    id.bus = BUS_USB;
    id.vendor = 0x046d;
    id.product = 0xc215;
    id.version = 0x0110;
    std::snprintf(id.name, sizeof id.name, "%s", name);
    return id;
}

TEST(EvdevIdentity, InstanceRecordNamesTheNodeAndKeepsGuidsStable)
{
    EVDEV_IDENTITY a = identity(7, "Logitech Extreme 3D");
    DIDEVICEINSTANCEA first{}, again{};
    ASSERT_EQ(evdev_InstanceFill(&a, &first), 0);
    ASSERT_EQ(evdev_InstanceFill(&a, &again), 0);
    EXPECT_EQ(first.dwSize, DIDEVICEINSTANCEA_SIZE);
    EXPECT_EQ(first.dwDevType, DIDEVTYPE_JOYSTICK);
    EXPECT_STREQ(first.tszInstanceName, "Logitech Extreme 3D (event7)");
    EXPECT_STREQ(first.tszProductName, "Logitech Extreme 3D");
    EXPECT_EQ(dinput_GuidEqual(&first.guidInstance, &again.guidInstance), 1);

    // Same product at another node: another instance, the same product.
    EVDEV_IDENTITY b = identity(8, "Logitech Extreme 3D");
    DIDEVICEINSTANCEA second{};
    ASSERT_EQ(evdev_InstanceFill(&b, &second), 0);
    EXPECT_EQ(dinput_GuidEqual(&first.guidInstance, &second.guidInstance), 0);
    EXPECT_EQ(dinput_GuidEqual(&first.guidProduct, &second.guidProduct), 1);
    EXPECT_EQ(evdev_IdentitySame(&a, &b), 0);
    std::snprintf(b.uniq, sizeof b.uniq, "serial-1");
    b.eventNumber = 7;
    EXPECT_EQ(evdev_IdentitySame(&a, &b), 0);
    b.uniq[0] = '\0';
    EXPECT_EQ(evdev_IdentitySame(&a, &b), 1);

    EXPECT_EQ(evdev_InstanceFill(nullptr, &first), -1);
    EXPECT_EQ(evdev_InstanceFill(&a, nullptr), -1);
}

TEST(EvdevIdentity, LongAndMissingNames)
{
    std::string long_name(300, 'n');
    EVDEV_IDENTITY a = identity(12, long_name.c_str());
    DIDEVICEINSTANCEA record{};
    ASSERT_EQ(evdev_InstanceFill(&a, &record), 0);
    EXPECT_EQ(std::strlen(record.tszInstanceName), 259u);
    EXPECT_EQ(std::string(record.tszInstanceName).substr(259 - 10), " (event12)");
    EXPECT_EQ(std::strlen(record.tszProductName), 259u);

    EVDEV_IDENTITY unnamed = identity(3, "");
    ASSERT_EQ(evdev_InstanceFill(&unnamed, &record), 0);
    EXPECT_STREQ(record.tszInstanceName, "Joystick (event3)");
    EXPECT_STREQ(record.tszProductName, "Joystick");
}

TEST(EvdevNode, PathsAndOpenFailures)
{
    char path[32];
    ASSERT_EQ(evdev_NodePath(5, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/input/event5");
    EXPECT_EQ(evdev_NodePath(-1, path, sizeof path), -1);
    EXPECT_EQ(evdev_NodePath(5, path, 8), -1);
    int fd = 3;
    libevdev* device = reinterpret_cast<libevdev*>(&fd);
    EXPECT_LT(evdev_NodeOpen(999999, &fd, &device), 0); // no such node
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(evdev_NodeOpen(0, nullptr, &device), -EINVAL);
}

} // namespace
