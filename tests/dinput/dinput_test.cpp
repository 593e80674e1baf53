// The input object over two small backends, and the checks of the device and
// effect base classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dinput/dinput_core.h"
#include "support/effect_record.h"

namespace {

int g_devicesAlive = 0;
int g_effectsAlive = 0;

// A joystick whose answers the test sets.
class TestDevice final : public DinputDeviceBase {
public:
    explicit TestDevice(int32_t lx) : lx_(lx) { ++g_devicesAlive; }

    HRESULT stateAnswer = DI_OK;
    int32_t forceFeedback = 1;
    int32_t autoCenter = -1;

protected:
    ~TestDevice() override { --g_devicesAlive; }
    void FillCapabilities(DIDEVCAPS* caps) override { caps->dwFlags = DIDC_ATTACHED; }
    int32_t FindObject(uint32_t offset, DIDEVICEOBJECTINSTANCEA* info) override
    {
        std::strcpy(info->tszName, "Z");
        return offset == DIJOFS_Z ? 1 : 0;
    }
    int32_t HasForceFeedback() override { return forceFeedback; }
    HRESULT OnAcquire() override { return DI_OK; }
    HRESULT ReadState(DIJOYSTATE2* state) override
    {
        if (FAILED(stateAnswer)) {
            state->lX = -1; // scribbles on the copy: the caller must not see it
            return stateAnswer;
        }
        state->lX = lx_;
        return DI_OK;
    }
    HRESULT OnAutoCenter(uint32_t on) override
    {
        autoCenter = static_cast<int32_t>(on);
        return DI_OK;
    }
    HRESULT OnCreateEffect(int32_t type, DinputEffectBase** out) override;

private:
    int32_t lx_;
};

class TestEffect final : public DinputEffectBase {
public:
    TestEffect(DinputDeviceBase* device, int32_t type) : DinputEffectBase(device, type) { ++g_effectsAlive; }
    int downloads = 0;
    int starts = 0;
    int stops = 0;

protected:
    ~TestEffect() override { --g_effectsAlive; }
    HRESULT OnDownload() override
    {
        ++downloads;
        return DI_OK;
    }
    HRESULT OnStart(uint32_t) override
    {
        ++starts;
        return DI_OK;
    }
    HRESULT OnStop() override
    {
        ++stops;
        return DI_OK;
    }
};

HRESULT TestDevice::OnCreateEffect(int32_t type, DinputEffectBase** out)
{
    *out = new TestEffect(this, type);
    return DI_OK;
}

// Two backends, each with named devices; they count what they were asked.
struct TestBackend {
    std::vector<std::string> names;
    int creates = 0;
    int shutdowns = 0;
    int32_t lxBase = 0;
};
TestBackend g_a;
TestBackend g_b;

GUID guidOf(const std::string& name)
{
    GUID guid;
    dinput_GuidFromText(&guid, ("test:" + name).c_str());
    return guid;
}

int32_t enumFrom(TestBackend& backend, LPDIENUMDEVICESCALLBACKA found, void* context)
{
    int32_t count = 0;
    for (const std::string& name : backend.names) {
        DIDEVICEINSTANCEA instance{};
        instance.dwSize = DIDEVICEINSTANCEA_SIZE;
        instance.guidInstance = guidOf(name);
        instance.dwDevType = DIDEVTYPE_JOYSTICK;
        std::strncpy(instance.tszInstanceName, name.c_str(), DINPUT_NAME_CHARS - 1);
        ++count;
        if (found(&instance, context) == DIENUM_STOP) {
            break;
        }
    }
    return count;
}

HRESULT createFrom(TestBackend& backend, const GUID* instance, IDirectInputDevice2** out)
{
    for (size_t i = 0; i < backend.names.size(); ++i) {
        const GUID own = guidOf(backend.names[i]);
        if (dinput_GuidEqual(&own, instance) != 0) {
            ++backend.creates;
            *out = new TestDevice(backend.lxBase + static_cast<int32_t>(i));
            return DI_OK;
        }
    }
    return DIERR_DEVICENOTREG;
}

const DINPUT_BACKEND kBackendA = {"a", [](LPDIENUMDEVICESCALLBACKA f, void* c) { return enumFrom(g_a, f, c); },
                                  [](const GUID* g, IDirectInputDevice2** o) { return createFrom(g_a, g, o); },
                                  [] { ++g_a.shutdowns; }};
const DINPUT_BACKEND kBackendB = {"b", [](LPDIENUMDEVICESCALLBACKA f, void* c) { return enumFrom(g_b, f, c); },
                                  [](const GUID* g, IDirectInputDevice2** o) { return createFrom(g_b, g, o); },
                                  nullptr};

struct Listed {
    std::vector<std::string> names;
    int stopAfter = -1;
};

int32_t collect(const DIDEVICEINSTANCEA* instance, void* context)
{
    auto* listed = static_cast<Listed*>(context);
    listed->names.emplace_back(instance->tszInstanceName);
    return static_cast<int>(listed->names.size()) == listed->stopAfter ? DIENUM_STOP : DIENUM_CONTINUE;
}

class InputObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_a = TestBackend{{"A1", "A2"}, 0, 0, 100};
        g_b = TestBackend{{"B1"}, 0, 0, 200};
        const DINPUT_BACKEND* both[] = {&kBackendA, &kBackendB};
        ASSERT_EQ(dinput_SetBackends(both, 2), 0);
        ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input_, nullptr), DI_OK);
        ASSERT_NE(input_, nullptr);
    }
    void TearDown() override
    {
        if (input_ != nullptr) {
            input_->Release();
        }
        EXPECT_EQ(g_devicesAlive, 0);
        EXPECT_EQ(g_effectsAlive, 0);
    }

    // Creates a device ready for effects: format, exclusive level, acquired.
    TestDevice* OpenDevice(const char* name)
    {
        IDirectInputDevice2* device = nullptr;
        EXPECT_EQ(input_->CreateDevice(guidOf(name), &device, nullptr), DI_OK);
        EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        return static_cast<TestDevice*>(device);
    }

    IDirectInput* input_ = nullptr;
};

TEST_F(InputObject, EnumeratesEveryBackendInOrderAndStopsWhenAsked)
{
    Listed all;
    EXPECT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &all, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_EQ(all.names, (std::vector<std::string>{"A1", "A2", "B1"}));

    Listed first;
    first.stopAfter = 1;
    EXPECT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &first, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_EQ(first.names, (std::vector<std::string>{"A1"}));

    Listed anyType;
    EXPECT_EQ(input_->EnumDevices(0, collect, &anyType, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_EQ(anyType.names.size(), 3u);

    Listed mice;
    EXPECT_EQ(input_->EnumDevices(DIDEVTYPE_MOUSE, collect, &mice, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_TRUE(mice.names.empty());

    EXPECT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, nullptr, nullptr, DIEDFL_ALLDEVICES), DIERR_INVALIDPARAM);
    EXPECT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &mice, 0x80), DIERR_INVALIDPARAM);
}

TEST_F(InputObject, CreateDeviceGoesToTheBackendThatListedTheGuid)
{
    Listed all;
    input_->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &all, DIEDFL_ALLDEVICES);

    IDirectInputDevice2* device = nullptr;
    ASSERT_EQ(input_->CreateDevice(guidOf("B1"), &device, nullptr), DI_OK);
    EXPECT_EQ(g_a.creates, 0);
    EXPECT_EQ(g_b.creates, 1);
    // The device is B's first: its X reads 200.
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    DIJOYSTATE2 state{};
    ASSERT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.lX, 200);
    EXPECT_EQ(device->Release(), 0u);

    // Without an enumeration first, the backends are asked in turn.
    IDirectInput* fresh = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &fresh, nullptr), DI_OK);
    ASSERT_EQ(fresh->CreateDevice(guidOf("A2"), &device, nullptr), DI_OK);
    EXPECT_EQ(g_a.creates, 1);
    device->Release();
    fresh->Release();
}

// The device layer creates each device from inside the enumeration callback.
struct CreateWhileListing {
    IDirectInput* input;
    std::vector<IDirectInputDevice2*> devices;
};

int32_t createEach(const DIDEVICEINSTANCEA* instance, void* context)
{
    auto* walk = static_cast<CreateWhileListing*>(context);
    IDirectInputDevice2* device = nullptr;
    if (walk->input->CreateDevice(instance->guidInstance, &device, nullptr) == DI_OK) {
        walk->devices.push_back(device);
    }
    return DIENUM_CONTINUE;
}

TEST_F(InputObject, DevicesCanBeCreatedFromInsideTheEnumeration)
{
    CreateWhileListing walk{input_, {}};
    ASSERT_EQ(input_->EnumDevices(DIDEVTYPE_JOYSTICK, createEach, &walk, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_EQ(walk.devices.size(), 3u);
    EXPECT_EQ(g_a.creates, 2);
    EXPECT_EQ(g_b.creates, 1);
    for (IDirectInputDevice2* device : walk.devices) {
        device->Release();
    }
}

TEST_F(InputObject, CreateDeviceRefusesUnknownGuidsAndBadArguments)
{
    IDirectInputDevice2* device = reinterpret_cast<IDirectInputDevice2*>(&g_a);
    EXPECT_EQ(input_->CreateDevice(guidOf("nobody"), &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    int outer = 0;
    EXPECT_EQ(input_->CreateDevice(guidOf("A1"), &device, &outer), DIERR_NOAGGREGATION);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(input_->CreateDevice(guidOf("A1"), nullptr, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(g_a.creates, 0);
}

TEST(DirectInputCreate, ChecksItsArguments)
{
    struct Case {
        uint32_t version;
        bool outer;
        HRESULT expected;
    };
    const Case cases[] = {
        {0x0500, false, DI_OK},
        {0x0300, false, DI_OK},
        {0x0700, false, DIERR_OLDDIRECTINPUTVERSION},
        {0x0200, false, DIERR_BETADIRECTINPUTVERSION},
        {0x0500, true, DIERR_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        IDirectInput* input = reinterpret_cast<IDirectInput*>(1);
        int outer = 0;
        const HRESULT hr = DirectInputCreateA(nullptr, c.version, &input, c.outer ? &outer : nullptr);
        EXPECT_EQ(hr, c.expected) << std::hex << c.version;
        if (SUCCEEDED(hr)) {
            ASSERT_NE(input, nullptr);
            input->Release();
        } else {
            EXPECT_EQ(input, nullptr);
        }
    }
    EXPECT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST(SetBackends, RefusesBadTablesAndKeepsTheChoice)
{
    const DINPUT_BACKEND noCreate = {"x", kBackendA.EnumDevices, nullptr, nullptr};
    const DINPUT_BACKEND noName = {nullptr, kBackendA.EnumDevices, kBackendA.CreateDevice, nullptr};
    const DINPUT_BACKEND* withNull[] = {&kBackendA, nullptr};
    const DINPUT_BACKEND* withNoCreate[] = {&noCreate};
    const DINPUT_BACKEND* withNoName[] = {&noName};
    const DINPUT_BACKEND* onlyB[] = {&kBackendB};
    ASSERT_EQ(dinput_SetBackends(onlyB, 1), 0);
    EXPECT_EQ(dinput_SetBackends(withNull, 2), -1);
    EXPECT_EQ(dinput_SetBackends(withNoCreate, 1), -1);
    EXPECT_EQ(dinput_SetBackends(withNoName, 1), -1);
    EXPECT_EQ(dinput_SetBackends(nullptr, 1), -1);
    EXPECT_EQ(dinput_SetBackends(onlyB, -1), -1);
    EXPECT_EQ(dinput_SetBackends(onlyB, DINPUT_MAX_BACKENDS + 1), -1);

    g_a = TestBackend{{"A1"}, 0, 0, 0};
    g_b = TestBackend{{"B1"}, 0, 0, 0};
    IDirectInput* input = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input, nullptr), DI_OK);
    Listed listed;
    input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &listed, DIEDFL_ALLDEVICES);
    EXPECT_EQ(listed.names, (std::vector<std::string>{"B1"}));
    input->Release();

    // No backends: no devices, no failure.
    ASSERT_EQ(dinput_SetBackends(nullptr, 0), 0);
    ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input, nullptr), DI_OK);
    Listed none;
    EXPECT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &none, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_TRUE(none.names.empty());
    input->Release();
}

TEST_F(InputObject, ShutsBackendsDownWhenTheLastInputObjectGoes)
{
    IDirectInput* second = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &second, nullptr), DI_OK);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(g_a.shutdowns, 0);
    EXPECT_EQ(input_->Release(), 0u);
    input_ = nullptr;
    EXPECT_EQ(g_a.shutdowns, 1);
}

TEST_F(InputObject, ReferencesKeepDevicesAndEffectsAlive)
{
    IDirectInputDevice2* first = nullptr;
    ASSERT_EQ(input_->CreateDevice(guidOf("A1"), &first, nullptr), DI_OK);
    IDirectInputDevice2* second = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IDirectInputDevice2, &second), DI_OK);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(g_devicesAlive, 1);

    IDirectInputDevice2* other = first;
    EXPECT_EQ(second->QueryInterface(guidOf("not an interface"), &other), DIERR_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // An effect holds its device.
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(second->CreateEffect(GUID_ConstantForce, nullptr, &effect, nullptr), DI_OK);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(g_devicesAlive, 1);
    EXPECT_EQ(effect->Release(), 0u);
    EXPECT_EQ(g_devicesAlive, 0);
    EXPECT_EQ(g_effectsAlive, 0);
}

TEST_F(InputObject, DeviceCallsCheckSizesAndPointers)
{
    TestDevice* device = OpenDevice("A1");

    DIDEVCAPS caps{};
    caps.dwSize = 40;
    EXPECT_EQ(device->GetCapabilities(&caps), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetCapabilities(nullptr), DIERR_INVALIDPARAM);
    caps.dwSize = DIDEVCAPS_SIZE;
    EXPECT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags, DIDC_ATTACHED);

    // Object info: the full and the short record; the short one is not written past.
    struct {
        DIDEVICEOBJECTINSTANCEA info;
        uint8_t guard;
    } object;
    std::memset(&object, 0xAB, sizeof(object));
    object.info.dwSize = DIDEVICEOBJECTINSTANCEA_DX3_SIZE;
    EXPECT_EQ(device->GetObjectInfo(&object.info, DIJOFS_Z, DIPH_BYOFFSET), DI_OK);
    EXPECT_STREQ(object.info.tszName, "Z");
    EXPECT_EQ(object.info.dwFFMaxForce, 0xABABABABu);
    object.info.dwSize = DIDEVICEOBJECTINSTANCEA_SIZE;
    EXPECT_EQ(device->GetObjectInfo(&object.info, DIJOFS_Z, DIPH_BYOFFSET), DI_OK);
    EXPECT_EQ(object.info.dwFFMaxForce, 0u);
    EXPECT_EQ(object.guard, 0xAB);
    EXPECT_EQ(device->GetObjectInfo(&object.info, DIJOFS_RZ, DIPH_BYOFFSET), DIERR_NOTFOUND);
    EXPECT_EQ(device->GetObjectInfo(&object.info, 100000, DIPH_BYOFFSET), DIERR_NOTFOUND);
    EXPECT_EQ(device->GetObjectInfo(&object.info, DIJOFS_Z, DIPH_DEVICE), DIERR_INVALIDPARAM);
    object.info.dwSize = 300;
    EXPECT_EQ(device->GetObjectInfo(&object.info, DIJOFS_Z, DIPH_BYOFFSET), DIERR_INVALIDPARAM);

    // Auto-centre property.
    DIPROPDWORD prop{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 1};
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &prop.diph), DI_OK);
    EXPECT_EQ(device->autoCenter, 1);
    DIPROPDWORD badSize = prop;
    badSize.diph.dwSize = 16;
    DIPROPDWORD badHow = prop;
    badHow.diph.dwHow = DIPH_BYOFFSET;
    DIPROPDWORD badData = prop;
    badData.dwData = 2;
    for (const DIPROPDWORD* bad : {&badSize, &badHow, &badData}) {
        EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &bad->diph), DIERR_INVALIDPARAM);
    }
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetProperty(1234, &prop.diph), DIERR_UNSUPPORTED);
    device->forceFeedback = 0;
    EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &prop.diph), DIERR_UNSUPPORTED);
    IDirectInputEffect* effect = nullptr;
    EXPECT_EQ(device->CreateEffect(GUID_Sine, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);
    device->forceFeedback = 1;
    EXPECT_EQ(device->CreateEffect(IID_IDirectInputDevice2, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(device->CreateEffect(GUID_Sine, nullptr, nullptr, nullptr), DIERR_INVALIDPARAM);

    // Data format and cooperative level.
    const DIDATAFORMAT other = {DIDATAFORMAT_SIZE, 16, DIDF_ABSAXIS, 80, 44};
    EXPECT_EQ(device->SetDataFormat(&other), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    for (uint32_t flags : {0u, 3u, 12u, 1u, 0x15u}) {
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, flags), DIERR_INVALIDPARAM) << flags;
    }

    // State: size checked.
    ASSERT_EQ(device->Acquire(), DI_OK);
    DIJOYSTATE2 state{};
    EXPECT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE - 1, &state), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DIERR_ACQUIRED);
    device->Release();
}

TEST_F(InputObject, AcquireAnswersNewlyHeldThenHeldAlready)
{
    IDirectInputDevice2* device = nullptr;
    ASSERT_EQ(input_->CreateDevice(guidOf("A1"), &device, nullptr), DI_OK);
    DIJOYSTATE2 state{};
    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), S_FALSE);
    EXPECT_EQ(device->Poll(), DI_OK);
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Unacquire(), S_FALSE);
    EXPECT_EQ(device->Acquire(), DI_OK);
    device->Release();
}

TEST_F(InputObject, LostDeviceLeavesTheCallersStateAloneAndCanBeAcquiredAgain)
{
    TestDevice* device = OpenDevice("A1");
    ASSERT_EQ(device->Acquire(), DI_OK);
    DIJOYSTATE2 state{};
    state.lX = 32768;
    device->stateAnswer = DIERR_INPUTLOST;
    EXPECT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DIERR_INPUTLOST);
    EXPECT_EQ(state.lX, 32768);
    device->stateAnswer = DI_OK;
    EXPECT_EQ(device->Acquire(), DI_OK); // the loss let go of the device
    EXPECT_EQ(device->GetDeviceState(DIJOYSTATE2_SIZE, &state), DI_OK);
    EXPECT_EQ(state.lX, 100);
    device->Release();
}

// A complete constant-force record, as the effect kinds fill it.
struct EffectRecord : DieffectRecord {
    EffectRecord() { Constant(5000); }
};

TEST(EffectParams, RefusedRecordsChangeNothing)
{
    struct Case {
        const char* what;
        void (*spoil)(EffectRecord*);
        uint32_t flags;
    };
    const Case cases[] = {
        {"size", [](EffectRecord* r) { r->effect.dwSize = 72; }, DIEP_ALLPARAMS},
        {"gain", [](EffectRecord* r) { r->effect.dwGain = 10001; }, DIEP_GAIN},
        {"axis count", [](EffectRecord* r) { r->effect.cAxes = 3; }, DIEP_AXES},
        {"axis offset", [](EffectRecord* r) { r->axes[1] = 48; }, DIEP_AXES},
        {"axis twice", [](EffectRecord* r) { r->axes[1] = DIJOFS_X; }, DIEP_AXES},
        {"axes as ids", [](EffectRecord* r) { r->effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTIDS; }, DIEP_AXES},
        {"no coordinates", [](EffectRecord* r) { r->effect.dwFlags = DIEFF_OBJECTOFFSETS; }, DIEP_DIRECTION},
        {"direction count", [](EffectRecord* r) { r->effect.cAxes = 1; }, DIEP_DIRECTION},
        {"null direction", [](EffectRecord* r) { r->effect.rglDirection = nullptr; }, DIEP_DIRECTION},
        {"envelope size",
         [](EffectRecord* r) {
             r->envelope.dwSize = 16;
             r->effect.lpEnvelope = &r->envelope;
         },
         DIEP_ENVELOPE},
        {"type size", [](EffectRecord* r) { r->effect.cbTypeSpecificParams = 8; }, DIEP_TYPESPECIFICPARAMS},
        {"type null", [](EffectRecord* r) { r->effect.lpvTypeSpecificParams = nullptr; }, DIEP_TYPESPECIFICPARAMS},
        {"trigger", [](EffectRecord* r) { r->effect.dwTriggerButton = DIJOFS_X; }, DIEP_TRIGGERBUTTON},
    };
    for (const Case& c : cases) {
        DINPUT_EFFECT_PARAMS params;
        ASSERT_EQ(dinput_EffectParamsInit(&params, DINPUT_EFFECT_CONSTANT), 0);
        EffectRecord good;
        ASSERT_EQ(dinput_EffectParamsApply(&params, &good.effect, DIEP_ALLPARAMS), DI_OK);
        const DINPUT_EFFECT_PARAMS before = params;
        EffectRecord bad;
        bad.constant.lMagnitude = 1;
        bad.effect.dwDuration = 7;
        c.spoil(&bad);
        EXPECT_EQ(dinput_EffectParamsApply(&params, &bad.effect, c.flags | DIEP_DURATION | DIEP_TYPESPECIFICPARAMS),
                  DIERR_INVALIDPARAM)
            << c.what;
        EXPECT_EQ(std::memcmp(&params, &before, sizeof(params)), 0) << c.what;
    }
    EffectRecord record;
    EXPECT_EQ(dinput_EffectParamsApply(nullptr, &record.effect, DIEP_ALLPARAMS), DIERR_INVALIDPARAM);
    EXPECT_EQ(dinput_EffectParamsInit(nullptr, DINPUT_EFFECT_SINE), -1);
    EXPECT_EQ(dinput_EffectParamsInit(nullptr, DINPUT_EFFECT_NONE), -1);
}

TEST(EffectParams, TakesOnlyTheSelectedMembersAndLimitsValues)
{
    DINPUT_EFFECT_PARAMS params;
    ASSERT_EQ(dinput_EffectParamsInit(&params, DINPUT_EFFECT_CONSTANT), 0);
    EffectRecord record;
    ASSERT_EQ(dinput_EffectParamsApply(&params, &record.effect, DIEP_ALLPARAMS), DI_OK);
    EXPECT_EQ(params.axisCount, 2u);
    EXPECT_EQ(params.hasEnvelope, 0);

    record.constant.lMagnitude = 20000;
    record.direction[0] = -3000;
    record.effect.dwDuration = 1000;
    EXPECT_EQ(dinput_EffectParamsApply(&params, &record.effect, DIEP_TYPESPECIFICPARAMS | DIEP_START), DI_TRUNCATED);
    EXPECT_EQ(params.constant.lMagnitude, DI_FFNOMINALMAX);
    EXPECT_EQ(params.direction[0], 0);    // not selected
    EXPECT_EQ(params.duration, INFINITE); // not selected

    // Two spring conditions need two axes; one condition serves all.
    DINPUT_EFFECT_PARAMS spring;
    ASSERT_EQ(dinput_EffectParamsInit(&spring, DINPUT_EFFECT_SPRING), 0);
    DICONDITION conditions[2] = {{0, 10000, 10000, 0, 0, -5}, {0, 20000, 10000, 0, 0, 0}};
    record.effect.cbTypeSpecificParams = sizeof(conditions);
    record.effect.lpvTypeSpecificParams = conditions;
    EXPECT_EQ(dinput_EffectParamsApply(&spring, &record.effect, DIEP_TYPESPECIFICPARAMS), DIERR_INVALIDPARAM);
    EXPECT_EQ(dinput_EffectParamsApply(&spring, &record.effect, DIEP_AXES | DIEP_TYPESPECIFICPARAMS), DI_TRUNCATED);
    EXPECT_EQ(spring.conditionCount, 2u);
    EXPECT_EQ(spring.condition[0].lDeadBand, 0);
    EXPECT_EQ(spring.condition[1].lPositiveCoefficient, DI_FFNOMINALMAX);
}

TEST_F(InputObject, EffectsNeedAnExclusivelyHeldDevice)
{
    TestDevice* device = OpenDevice("A1");
    EffectRecord record;
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(device->CreateEffect(GUID_ConstantForce, &record.effect, &effect, nullptr), DI_OK);
    auto* test = static_cast<TestEffect*>(effect);

    EXPECT_EQ(effect->Download(), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(effect->SetParameters(&record.effect, DIEP_TYPESPECIFICPARAMS), DI_DOWNLOADSKIPPED);
    EXPECT_EQ(effect->SetParameters(&record.effect, DIEP_TYPESPECIFICPARAMS | DIEP_START), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(effect->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(test->downloads, 0);

    ASSERT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(effect->Download(), DI_OK);
    EXPECT_EQ(effect->Download(), S_FALSE); // nothing changed since
    EXPECT_EQ(device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON), DI_OK);
    EXPECT_EQ(device->SendForceFeedbackCommand(0x40), DIERR_INVALIDPARAM);
    const uint32_t twitchFlags = DIEP_START | DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_DURATION;
    EXPECT_EQ(effect->SetParameters(&record.effect, twitchFlags), DI_OK);
    EXPECT_EQ(test->downloads, 2);
    EXPECT_EQ(test->starts, 1);
    EXPECT_EQ(effect->Start(1, 0), DI_OK);
    EXPECT_EQ(test->downloads, 2); // no change, no download
    EXPECT_EQ(effect->Start(0, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(effect->SetParameters(nullptr, DIEP_DURATION), DIERR_INVALIDPARAM);
    EXPECT_EQ(effect->SetParameters(&record.effect, 0x1000), DIERR_INVALIDPARAM);

    // Letting go of the device stops the effect and forgets the download.
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(test->stops, 1);
    EXPECT_EQ(test->IsDownloaded(), 0);
    ASSERT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(effect->Start(1, DIES_NODOWNLOAD), DIERR_NOTDOWNLOADED);
    EXPECT_EQ(effect->Start(1, 0), DI_OK);
    EXPECT_EQ(test->downloads, 3);
    EXPECT_EQ(effect->Stop(), DI_OK);
    EXPECT_EQ(test->stops, 2);

    effect->Release();
    device->Release();
}

TEST_F(InputObject, NonExclusiveHoldPlaysNoEffects)
{
    TestDevice* device = OpenDevice("A1");
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    EffectRecord record;
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(device->CreateEffect(GUID_ConstantForce, &record.effect, &effect, nullptr), DI_OK);
    EXPECT_EQ(effect->Download(), DIERR_NOTEXCLUSIVEACQUIRED);
    effect->Release();
    device->Release();
}

TEST_F(InputObject, IncompleteEffectIsNotDownloaded)
{
    TestDevice* device = OpenDevice("A1");
    ASSERT_EQ(device->Acquire(), DI_OK);
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(device->CreateEffect(GUID_Square, nullptr, &effect, nullptr), DI_OK);
    EXPECT_EQ(effect->Download(), DIERR_INCOMPLETEEFFECT);
    EXPECT_EQ(effect->Start(1, 0), DIERR_INCOMPLETEEFFECT);
    EffectRecord record;
    EXPECT_EQ(effect->SetParameters(&record.effect, DIEP_DURATION | DIEP_START), DIERR_INCOMPLETEEFFECT);
    effect->Release();
    device->Release();
}

TEST(Guids, TextGuidsAreStableAndDistinct)
{
    GUID a1, a2, b;
    ASSERT_EQ(dinput_GuidFromText(&a1, "usb:046d:c215:event5"), 0);
    ASSERT_EQ(dinput_GuidFromText(&a2, "usb:046d:c215:event5"), 0);
    ASSERT_EQ(dinput_GuidFromText(&b, "usb:046d:c215:event6"), 0);
    EXPECT_EQ(dinput_GuidEqual(&a1, &a2), 1);
    EXPECT_EQ(dinput_GuidEqual(&a1, &b), 0);
    EXPECT_EQ(dinput_GuidEqual(&a1, nullptr), 0);
    EXPECT_EQ(dinput_GuidFromText(nullptr, "x"), -1);
    EXPECT_EQ(dinput_GuidFromText(&a1, nullptr), -1);
    const GUID* effects[] = {&GUID_ConstantForce, &GUID_RampForce, &GUID_Sine, &GUID_Square, &GUID_Spring};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dinput_EffectTypeFromGuid(effects[i]), DINPUT_EFFECT_CONSTANT + i);
    }
    EXPECT_EQ(dinput_EffectTypeFromGuid(&IID_IDirectInputDevice2), DINPUT_EFFECT_NONE);
}

} // namespace
