#include "kernel_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "app/app_cli.h"

UINPUT_STICK_CONFIG kernel_FullStick(const std::string& name, int slots)
{
    UINPUT_STICK_CONFIG config;
    config.name = name;
    config.ff_effects_max = slots;
    config.ff_codes = {FF_CONSTANT, FF_RAMP, FF_PERIODIC, FF_SINE, FF_SQUARE, FF_SPRING, FF_GAIN, FF_AUTOCENTER};
    return config;
}

namespace {
int32_t collect(const DIDEVICEINSTANCEA* instance, void* context)
{
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
    return DIENUM_CONTINUE;
}
} // namespace

std::vector<DIDEVICEINSTANCEA> kernel_Find(IDirectInput* input, const std::string& name)
{
    std::vector<DIDEVICEINSTANCEA> all, matching;
    EXPECT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &all, DIEDFL_ALLDEVICES), DI_OK);
    for (const DIDEVICEINSTANCEA& instance : all)
        if (name == instance.tszProductName) matching.push_back(instance);
    return matching;
}

IDirectInput* kernel_Input()
{
    IDirectInput* input = nullptr;
    EXPECT_EQ(DirectInputCreateA(nullptr, DINPUT_VERSION, &input, nullptr), DI_OK);
    return input;
}

IDirectInputDevice2* kernel_Open(IDirectInput* input, const DIDEVICEINSTANCEA& instance)
{
    IDirectInputDevice2* first = nullptr;
    EXPECT_EQ(input->CreateDevice(instance.guidInstance, &first, nullptr), DI_OK);
    if (first == nullptr) return nullptr;
    IDirectInputDevice2* device = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IDirectInputDevice2, &device), DI_OK);
    first->Release();
    if (device == nullptr) return nullptr;
    EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    return device;
}

ff_effect kernel_Upload(UINPUT_STICK* stick, size_t count)
{
    auto uploads = [](const std::vector<UINPUT_FF_RECORD>& records) {
        size_t n = 0;
        for (const UINPUT_FF_RECORD& r : records) n += r.kind == UINPUT_FF_RECORD::UPLOAD;
        return n;
    };
    EXPECT_EQ(uinput_stick_WaitFor(stick, [&](const auto& records) { return uploads(records) >= count; }), 0)
        << "expected " << count << " uploads";
    size_t seen = 0;
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick))
        if (r.kind == UINPUT_FF_RECORD::UPLOAD && ++seen == count) return r.effect;
    return ff_effect{};
}

size_t kernel_Count(UINPUT_STICK* stick, UINPUT_FF_RECORD::Kind kind, int code, int value)
{
    size_t n = 0;
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick))
        if (r.kind == kind && (code < 0 || (r.effect_id == code && r.value == value))) ++n;
    return n;
}

bool kernel_WaitPlay(UINPUT_STICK* stick, int code, int value)
{
    return uinput_stick_WaitFor(stick, [&](const auto& records) {
               for (const UINPUT_FF_RECORD& r : records)
                   if (r.kind == UINPUT_FF_RECORD::PLAY && r.effect_id == code && r.value == value) return true;
               return false;
           }) == 0;
}

KERNEL_CLI_RUN kernel_RunCli(std::vector<std::string> words)
{
    words.insert(words.begin(), "stickwise");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    KERNEL_CLI_RUN run{app_CliRun(static_cast<int>(argv.size()), argv.data(), out, err), "", ""};
    std::fclose(out);
    std::fclose(err);
    run.out = outText;
    run.err = errText;
    std::free(outText);
    std::free(errText);
    std::printf("%s%s", run.out.c_str(), run.err.c_str());
    return run;
}

const char* const kernel_Testhaptic = "/usr/libexec/installed-tests/SDL2/testhaptic";

pid_t kernel_StartTesthaptic(const char* device, const char* log)
{
    std::fflush(stdout);
    const pid_t client = fork();
    if (client != 0) return client;
    const int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    execl(kernel_Testhaptic, kernel_Testhaptic, device, static_cast<char*>(nullptr));
    _exit(127);
}
