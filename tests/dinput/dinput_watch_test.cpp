// The layer's device watch over several backends, and the properties a
// device tells about itself.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

#include "platform/dinput/dinput_core.h"
#include "platform/dinput/sim_stick.h"

namespace {

// A backend without devices whose watch is an eventfd the test rings.
struct Bell {
    int fd = -1;
    int32_t opens = 0;
    int32_t closes = 0;
    int32_t refuse = 0; // WatchOpen gives -1
};
Bell g_first;
Bell g_second;

int32_t NoDevices(LPDIENUMDEVICESCALLBACKA, void*) { return 0; }
HRESULT NoCreate(const GUID*, IDirectInputDevice2**) { return DIERR_DEVICENOTREG; }

int32_t Open(Bell& bell)
{
    ++bell.opens;
    if (bell.refuse != 0) return -1;
    bell.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return bell.fd;
}
int32_t Take(Bell& bell)
{
    uint64_t count = 0;
    return read(bell.fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) ? 1 : 0;
}
void Close(Bell& bell)
{
    ++bell.closes;
    close(bell.fd);
    bell.fd = -1;
}
void Ring(Bell& bell)
{
    const uint64_t one = 1;
    ASSERT_EQ(write(bell.fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

const DINPUT_BACKEND kFirst = {"first",
                               NoDevices,
                               NoCreate,
                               nullptr,
                               [] { return Open(g_first); },
                               [] { return Take(g_first); },
                               [] { Close(g_first); }};
const DINPUT_BACKEND kSecond = {"second",
                                NoDevices,
                                NoCreate,
                                nullptr,
                                [] { return Open(g_second); },
                                [] { return Take(g_second); },
                                [] { Close(g_second); }};
const DINPUT_BACKEND kDeaf = {"deaf", NoDevices, NoCreate, nullptr};

int Readable(int fd, int timeoutMs)
{
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, timeoutMs);
}

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_first = Bell{};
        g_second = Bell{};
    }
    void TearDown() override
    {
        dinput_UnwatchDevices();
        dinput_SetBackends(nullptr, 0);
    }
};

TEST_F(WatchTest, OneDescriptorTellsOfEveryBackend)
{
    const DINPUT_BACKEND* backends[] = {&kDeaf, &kFirst, &kSecond};
    ASSERT_EQ(dinput_SetBackends(backends, 3), 0);
    const int32_t fd = dinput_WatchDevices();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dinput_WatchDevices(), fd) << "watching again gives the same descriptor";
    EXPECT_EQ(g_first.opens, 1);
    EXPECT_EQ(Readable(fd, 0), 0);
    EXPECT_EQ(dinput_TakeDeviceChanges(), 0);

    Ring(g_second);
    EXPECT_EQ(Readable(fd, 1000), 1);
    EXPECT_EQ(dinput_TakeDeviceChanges(), 1);
    EXPECT_EQ(Readable(fd, 0), 0) << "read empty";
    Ring(g_first);
    EXPECT_EQ(Readable(fd, 1000), 1);
    EXPECT_EQ(dinput_TakeDeviceChanges(), 1);

    dinput_UnwatchDevices();
    EXPECT_EQ(g_first.closes, 1);
    EXPECT_EQ(g_second.closes, 1);
    EXPECT_EQ(dinput_TakeDeviceChanges(), 0);
    dinput_UnwatchDevices(); // nothing more to close
    EXPECT_EQ(g_first.closes, 1);
}

TEST_F(WatchTest, NobodyToTellGivesNoDescriptor)
{
    g_first.refuse = 1;
    const DINPUT_BACKEND* backends[] = {&kDeaf, &kFirst};
    ASSERT_EQ(dinput_SetBackends(backends, 2), 0);
    EXPECT_EQ(dinput_WatchDevices(), -1);
    EXPECT_EQ(dinput_TakeDeviceChanges(), 0);
    const DINPUT_BACKEND halfWatch = {"half", NoDevices, NoCreate, nullptr, [] { return 0; }};
    const DINPUT_BACKEND* refused[] = {&halfWatch};
    EXPECT_EQ(dinput_SetBackends(refused, 1), -1) << "a watch needs its take and close";
}

TEST(DeviceProperties, SimulatedStickTellsItsAbilities)
{
    sim_Reset();
    const DINPUT_BACKEND* backends[] = {sim_Backend()};
    ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
    IDirectInput* input = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input, nullptr), DI_OK);
    DIDEVICEINSTANCEA found{};
    input->EnumDevices(
        DIDEVTYPE_JOYSTICK,
        [](const DIDEVICEINSTANCEA* instance, void* context) {
            *static_cast<DIDEVICEINSTANCEA*>(context) = *instance;
            return DIENUM_STOP;
        },
        &found, DIEDFL_ALLDEVICES);
    IDirectInputDevice2* device = nullptr;
    ASSERT_EQ(input->CreateDevice(found.guidInstance, &device, nullptr), DI_OK);

    DIPROPDWORD number{};
    number.diph.dwSize = DIPROPDWORD_SIZE;
    number.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    number.diph.dwHow = DIPH_DEVICE;
    ASSERT_EQ(device->GetProperty(DIPROP_FFSLOTS, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, static_cast<uint32_t>(SIM_EFFECT_SLOTS));
    ASSERT_EQ(device->GetProperty(DIPROP_FFGAIN, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, 10000u);
    ASSERT_EQ(device->GetProperty(DIPROP_AUTOCENTER, &number.diph), DI_OK);

    // Switching the actuators off and the spring off shows in the answers.
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    // The gain as set; the actuators off read as 0 and on give it back.
    DIPROPDWORD gain = number;
    gain.dwData = 2500;
    ASSERT_EQ(device->SetProperty(DIPROP_FFGAIN, &gain.diph), DI_OK);
    ASSERT_EQ(device->GetProperty(DIPROP_FFGAIN, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, 2500u);
    ASSERT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF), DI_OK);
    ASSERT_EQ(device->GetProperty(DIPROP_FFGAIN, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, 0u);
    ASSERT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
    ASSERT_EQ(device->GetProperty(DIPROP_FFGAIN, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, 2500u);
    gain.dwData = 10001;
    EXPECT_EQ(device->SetProperty(DIPROP_FFGAIN, &gain.diph), DIERR_INVALIDPARAM);
    sim_SetVariant(SIM_NO_GAIN); // as a stick whose driver has no gain
    gain.dwData = 5000;
    EXPECT_EQ(device->SetProperty(DIPROP_FFGAIN, &gain.diph), DIERR_UNSUPPORTED);
    EXPECT_EQ(device->GetProperty(DIPROP_FFGAIN, &number.diph), DIERR_UNSUPPORTED);
    sim_SetVariant(0);
    ASSERT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF), DI_OK);
    DIPROPDWORD off = number;
    off.dwData = DIPROPAUTOCENTER_OFF;
    ASSERT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &off.diph), DI_OK);
    ASSERT_EQ(device->GetProperty(DIPROP_AUTOCENTER, &number.diph), DI_OK);
    EXPECT_EQ(number.dwData, DIPROPAUTOCENTER_OFF);

    DIPROPSTRING text{};
    text.diph.dwSize = DIPROPSTRING_SIZE;
    text.diph.dwHeaderSize = DIPROPHEADER_SIZE;
    text.diph.dwHow = DIPH_DEVICE;
    std::strcpy(text.sz, "stale");
    ASSERT_EQ(device->GetProperty(DIPROP_NODEPATH, &text.diph), DI_OK);
    EXPECT_STREQ(text.sz, "") << "the simulated stick has no node";

    // Wrong records and unknown properties.
    EXPECT_EQ(device->GetProperty(DIPROP_NODEPATH, &number.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetProperty(DIPROP_FFSLOTS, &text.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetProperty(0x4242, &number.diph), DIERR_UNSUPPORTED);
    EXPECT_EQ(device->GetProperty(DIPROP_FFSLOTS, nullptr), DIERR_INVALIDPARAM);
    number.diph.dwHow = DIPH_BYOFFSET;
    EXPECT_EQ(device->GetProperty(DIPROP_FFSLOTS, &number.diph), DIERR_INVALIDPARAM);

    device->Release();
    input->Release();
    sim_Reset();
    dinput_SetBackends(nullptr, 0);
}

} // namespace
