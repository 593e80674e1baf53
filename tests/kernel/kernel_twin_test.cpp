// stickwise --twin in a real kernel, between a client and the USB gadgets the
// kernel's own drivers bind (the PID stick through usbhid and hid-pidff, the
// rumble pad through xpad): what reaches a gadget through the twin must be
// what reaches it when the same client drives the real stick directly, the
// reports and motor bytes decoded from the wire. Also: the twin copies the
// real stick's name, ids and axes, passes its input on and holds it for
// itself (EVIOCGRAB); a twin that ends, or a stick pulled from under it,
// leaves nothing playing or loaded; a client that grabs the twin still gets
// its stop through. A replay of fftest's recording onto the
// PID stick puts fftest's own reports on the wire, and a replay of SDL
// testhaptic's recording made on the twin puts what SDL sent through the
// twin on the wire.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kernel_support.h"
#include "pid_stick.h"
#include "rumble_pad.h"
#include "virtual/rec.h"
#include "virtual/vcli.h"

namespace {

// A running stickwise command in a child process, as a user starts it.
struct CliRun {
    pid_t pid = -1;
    int out = -1;
    std::string text;
    std::string node; // the twin's node
};

bool ReadUntil(CliRun* run, const std::string& want, int timeoutMs = 5000)
{
    for (int waited = 0; run->text.find(want) == std::string::npos; waited += 50) {
        if (waited > timeoutMs) return false;
        pollfd p{run->out, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(run->out, buffer, sizeof buffer);
        if (got <= 0) return run->text.find(want) != std::string::npos;
        run->text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

CliRun StartTwin(const std::string& realNode, const std::string& record)
{
    CliRun run;
    for (int waited = 0; access(realNode.c_str(), F_OK) != 0 && waited < 3000; waited += 50) usleep(50000);
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) return run;
    std::fflush(stdout);
    run.pid = fork();
    if (run.pid == 0) {
        close(pipes[0]);
        FILE* out = fdopen(pipes[1], "w");
        std::string words[] = {"stickwise", "--twin", realNode, "--record", record};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(), nullptr};
        const int code = vcli_Run(5, argv, out, stderr);
        std::fflush(out);
        _exit(code);
    }
    close(pipes[1]);
    run.out = pipes[0];
    if (ReadUntil(&run, "Waiting for programs")) {
        const size_t at = run.text.find("node:");
        if (at != std::string::npos) {
            const size_t start = run.text.find("/dev/", at);
            run.node = run.text.substr(start, run.text.find('\n', start) - start);
        }
    }
    std::printf("%s", run.text.c_str());
    return run;
}

// Waits (after sending signal, when not 0) for the child's end; gives its
// exit code, -1 when it did not end within five seconds.
int Wait(CliRun* run, int signal)
{
    if (signal != 0) kill(run->pid, signal);
    int status = 0;
    for (int waited = 0; waited < 5000; waited += 20) {
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            ReadUntil(run, "\n\n", 200); // the rest of the output
            close(run->out);
            std::printf("%s", run->text.c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(20000);
    }
    kill(run->pid, SIGKILL);
    waitpid(run->pid, &status, 0);
    close(run->out);
    return -1;
}

int WriteFf(int fd, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = EV_FF;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) ? 0 : -errno;
}

int Upload(int fd, ff_effect* effect) { return ioctl(fd, EVIOCSFF, effect) == 0 ? 0 : -errno; }

// One client's force feedback, the same whichever node it drives: gain and
// autocentre, a constant force with an envelope played, updated while
// playing and stopped, a spring played twice, both erased.
void PidSession(int fd)
{
    ASSERT_EQ(WriteFf(fd, FF_GAIN, 0xC000), 0);
    ASSERT_EQ(WriteFf(fd, FF_AUTOCENTER, 0x4000), 0);
    ff_effect constant;
    std::memset(&constant, 0, sizeof constant);
    constant.type = FF_CONSTANT;
    constant.id = -1;
    constant.direction = 0x4000;
    constant.u.constant.level = 0x4000;
    constant.u.constant.envelope.attack_length = 100;
    constant.u.constant.envelope.attack_level = 0x1000;
    constant.replay.length = 2000;
    ASSERT_EQ(Upload(fd, &constant), 0);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(constant.id), 1), 0);
    usleep(50000);
    constant.u.constant.level = -0x2000;
    ASSERT_EQ(Upload(fd, &constant), 0);
    ff_effect spring;
    std::memset(&spring, 0, sizeof spring);
    spring.type = FF_SPRING;
    spring.id = -1;
    for (ff_condition_effect& axis : spring.u.condition) {
        axis.right_saturation = 0xC000;
        axis.left_saturation = 0xC000;
        axis.right_coeff = 0x3000;
        axis.left_coeff = -0x1000;
        axis.deadband = 0x100;
        axis.center = 0x200;
    }
    spring.replay.length = 1000;
    ASSERT_EQ(Upload(fd, &spring), 0);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(spring.id), 2), 0);
    usleep(50000);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(constant.id), 0), 0);
    ASSERT_EQ(ioctl(fd, EVIOCRMFF, constant.id), 0);
    ASSERT_EQ(ioctl(fd, EVIOCRMFF, spring.id), 0);
}

// A client that grabs the node it drives (the twin then reads none of its
// force feedback back): a constant force played and stopped, the stop given
// time to pass any hold; erased when the node is closed.
void GrabbingSession(int fd)
{
    ASSERT_EQ(ioctl(fd, EVIOCGRAB, 1), 0);
    ff_effect constant;
    std::memset(&constant, 0, sizeof constant);
    constant.type = FF_CONSTANT;
    constant.id = -1;
    constant.u.constant.level = 0x3000;
    constant.replay.length = 5000;
    ASSERT_EQ(Upload(fd, &constant), 0);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(constant.id), 1), 0);
    usleep(50000);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(constant.id), 0), 0);
    usleep(300000);
}

// The reports as lines, for comparing and printing.
std::vector<std::string> Lines(const std::vector<PID_REPORT>& reports)
{
    std::vector<std::string> lines;
    for (const PID_REPORT& report : reports) {
        std::string line = report.name + ":";
        for (const auto& [key, value] : report.field) line += " " + key + "=" + std::to_string(value);
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

// The reports the session puts on the wire through node; the node is opened
// (and what opening sends let pass) before the record is cleared.
std::vector<std::string> PidWire(PID_STICK* stick, const std::string& node, void (*session)(int))
{
    const int fd = open(node.c_str(), O_RDWR);
    EXPECT_GE(fd, 0) << node;
    if (fd < 0) return {};
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    session(fd);
    pid_stick_Settle(stick);
    std::vector<std::string> lines = Lines(pid_stick_Reports(stick));
    close(fd);
    pid_stick_Settle(stick);
    return lines;
}

std::vector<std::string> FftestWire(PID_STICK* stick, const std::string& node)
{
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    const std::string command = "/usr/bin/fftest " + node + " > /dev/null 2>&1";
    FILE* fftest = popen(command.c_str(), "w");
    EXPECT_NE(fftest, nullptr);
    if (fftest == nullptr) return {};
    std::fputs("0\n1\n-1\n", fftest);
    pclose(fftest);
    pid_stick_Settle(stick);
    return Lines(pid_stick_Reports(stick));
}

// The reports `stickwise --replay path` puts on the wire of the stick; code
// is its exit code.
std::vector<std::string> ReplayWire(PID_STICK* stick, const std::string& path, int* code)
{
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    std::string words[] = {"stickwise", "--replay", path, stick->event_node};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    *code = vcli_Run(4, argv, stdout, stdout);
    pid_stick_Settle(stick);
    return Lines(pid_stick_Reports(stick));
}

class KernelTwin : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        pid_stick_Unplug();
        rumble_pad_Unplug();
    }
};

TEST_F(KernelTwin, CopiesTheRealStickPassesItsInputOnAndHoldsItForItself)
{
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    CliRun run = StartTwin(stick->event_node, "/tmp/twin-input.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const int real = open(stick->event_node.c_str(), O_RDONLY | O_NONBLOCK);
    const int twin = open(run.node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(real, 0);
    ASSERT_GE(twin, 0);

    char realName[128] = "", twinName[128] = "";
    ioctl(real, EVIOCGNAME(sizeof realName), realName);
    ioctl(twin, EVIOCGNAME(sizeof twinName), twinName);
    EXPECT_EQ(std::string(twinName), std::string(realName) + " (Stickwise twin)");
    input_id realId{}, twinId{};
    ASSERT_EQ(ioctl(real, EVIOCGID, &realId), 0);
    ASSERT_EQ(ioctl(twin, EVIOCGID, &twinId), 0);
    EXPECT_EQ(twinId.vendor, 0x1209);
    EXPECT_EQ(twinId.product, 0x0F0F);
    EXPECT_EQ(twinId.bustype, realId.bustype);
    EXPECT_EQ(twinId.version, realId.version);
    for (int axis : {ABS_X, ABS_Y}) {
        input_absinfo realAbs{}, twinAbs{};
        ASSERT_EQ(ioctl(real, EVIOCGABS(axis), &realAbs), 0);
        ASSERT_EQ(ioctl(twin, EVIOCGABS(axis), &twinAbs), 0);
        EXPECT_EQ(twinAbs.minimum, 0); // the descriptor's logical range
        EXPECT_EQ(twinAbs.maximum, 4095);
        EXPECT_EQ(twinAbs.flat, realAbs.flat);
        EXPECT_EQ(twinAbs.fuzz, realAbs.fuzz);
    }
    int realEffects = 0, twinEffects = 0;
    ASSERT_EQ(ioctl(real, EVIOCGEFFECTS, &realEffects), 0);
    ASSERT_EQ(ioctl(twin, EVIOCGEFFECTS, &twinEffects), 0);
    EXPECT_EQ(twinEffects, realEffects);

    // The twin holds the real node: nobody else may grab it, and its own
    // readers hear nothing while the twin gets the stick's movement.
    EXPECT_NE(ioctl(real, EVIOCGRAB, 1), 0);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(pid_stick_Move(stick, 1024, 4095, 0x05), 0);
    int x = -1, y = -1, trigger = -1, thumb2 = -1;
    for (int waited = 0; waited < 3000 && (y != 4095 || thumb2 != 1); waited += 20) {
        input_event event{};
        while (read(twin, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_ABS && event.code == ABS_X) x = event.value;
            if (event.type == EV_ABS && event.code == ABS_Y) y = event.value;
            if (event.type == EV_KEY && event.code == BTN_TRIGGER) trigger = event.value;
            if (event.type == EV_KEY && event.code == BTN_THUMB2) thumb2 = event.value;
        }
        usleep(20000);
    }
    // Buttons 1 and 3 of a joystick are BTN_TRIGGER and BTN_THUMB2 (hid-input).
    EXPECT_EQ(x, 1024);
    EXPECT_EQ(y, 4095);
    EXPECT_EQ(trigger, 1);
    EXPECT_EQ(thumb2, 1);
    input_event event{};
    EXPECT_LT(read(real, &event, sizeof event), 0) << "a reader of the held real node got an event";
    close(real);
    close(twin);
    ASSERT_EQ(Wait(&run, SIGTERM), 0);

    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile("/tmp/twin-input.jsonl", &recording, error), 0) << error;
    EXPECT_STREQ(recording.header.mode, "twin");
    EXPECT_EQ(std::string(recording.header.realNode), stick->event_node);
    bool recordedY = false;
    for (const REC_EVENT& e : recording.events)
        if (e.kind == REC_INPUT && e.inputType == EV_ABS && e.inputCode == ABS_Y && e.value == 4095) recordedY = true;
    EXPECT_TRUE(recordedY);
    EXPECT_EQ(recording.events.back().kind, REC_END);

    // Let go: the real node may be grabbed again.
    const int again = open(stick->event_node.c_str(), O_RDONLY);
    ASSERT_GE(again, 0);
    EXPECT_EQ(ioctl(again, EVIOCGRAB, 1), 0);
    ioctl(again, EVIOCGRAB, 0);
    close(again);
}

TEST_F(KernelTwin, ThePidStickGetsTheSameReportsThroughTheTwinAsDirectly)
{
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    const std::vector<std::string> direct = PidWire(stick, stick->event_node, PidSession);
    ASSERT_FALSE(direct.empty());

    CliRun run = StartTwin(stick->event_node, "/tmp/twin-pid.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const std::vector<std::string> twinned = PidWire(stick, run.node, PidSession);
    EXPECT_EQ(twinned, direct) << "direct:\n" << Joined(direct) << "through the twin:\n" << Joined(twinned);
    EXPECT_EQ(Wait(&run, SIGTERM), 0);

    // The recording holds the session as sent, each answered by the real stick.
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile("/tmp/twin-pid.jsonl", &recording, error), 0) << error;
    std::vector<std::string> kinds;
    for (const REC_EVENT& e : recording.events) {
        if (e.kind == REC_INPUT) continue;
        kinds.push_back(rec_KindName(e.kind));
        EXPECT_EQ(e.result, 0) << rec_KindName(e.kind);
    }
    // The kernel stops an effect before erasing it.
    const std::vector<std::string> expected = {"gain", "autocenter", "upload", "play", "upload", "upload", "play",
                                               "stop", "stop",       "erase",  "stop", "erase",  "end"};
    EXPECT_EQ(kinds, expected);

    if (access("/usr/bin/fftest", X_OK) != 0) GTEST_FAIL() << "fftest (Debian package joystick) is not in the VM";
    const std::vector<std::string> fftestDirect = FftestWire(stick, stick->event_node);
    ASSERT_FALSE(fftestDirect.empty());
    run = StartTwin(stick->event_node, "/tmp/twin-fftest.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const std::vector<std::string> fftestTwinned = FftestWire(stick, run.node);
    EXPECT_EQ(fftestTwinned, fftestDirect) << "direct:\n"
                                           << Joined(fftestDirect) << "through the twin:\n"
                                           << Joined(fftestTwinned);
    EXPECT_EQ(Wait(&run, SIGTERM), 0);
}

TEST_F(KernelTwin, AStopFromAProgramGrabbingTheTwinStillReachesThePidStick)
{
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    const std::vector<std::string> direct = PidWire(stick, stick->event_node, GrabbingSession);
    ASSERT_FALSE(direct.empty());
    ASSERT_NE(direct.back().find("operation=3"), std::string::npos) << Joined(direct); // the stop came last

    CliRun run = StartTwin(stick->event_node, "/tmp/twin-grab.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const std::vector<std::string> twinned = PidWire(stick, run.node, GrabbingSession);
    EXPECT_EQ(twinned, direct) << "direct:\n" << Joined(direct) << "through the twin:\n" << Joined(twinned);
    EXPECT_EQ(Wait(&run, SIGTERM), 0);
}

TEST_F(KernelTwin, AReplayOfFftestsRecordingPutsFftestsReportsOnTheWire)
{
    if (access("/usr/bin/fftest", X_OK) != 0) GTEST_FAIL() << "fftest (Debian package joystick) is not in the VM";
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    const std::vector<std::string> fftest = FftestWire(stick, stick->event_node);
    ASSERT_FALSE(fftest.empty());

    int code = 0;
    const std::vector<std::string> replayed = ReplayWire(stick, STICKWISE_FFTEST_RECORDING, &code);
    EXPECT_NE(code, 2);
    EXPECT_EQ(replayed, fftest) << "fftest:\n" << Joined(fftest) << "replayed:\n" << Joined(replayed);
}

// How many events of kind the recording holds so far; -1 while a line is
// still being written.
int Recorded(const std::string& path, int32_t kind)
{
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    if (rec_ReadFile(path.c_str(), &recording, error) != 0) return -1;
    int count = 0;
    for (const REC_EVENT& e : recording.events) count += e.kind == kind;
    return count;
}

TEST_F(KernelTwin, AReplayOfSdlsRecordingOnTheTwinPutsTheSameReportsOnTheWire)
{
    if (access(kernel_Testhaptic, X_OK) != 0)
        GTEST_FAIL() << "testhaptic (Debian package libsdl2-tests) is not in the VM";
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    // The kinds SDL's testhaptic uploads, each only when the stick advertises
    // it (rumble too: the kernel's ff-core offers it on any periodic stick).
    unsigned long ff[(FF_MAX + 1 + 8 * sizeof(long) - 1) / (8 * sizeof(long))] = {};
    {
        const int real = open(stick->event_node.c_str(), O_RDONLY);
        ASSERT_GE(real, 0);
        ASSERT_GE(ioctl(real, EVIOCGBIT(EV_FF, sizeof ff), ff), 0);
        close(real);
    }
    const auto advertised = [&ff](int bit) { return (ff[bit / (8 * sizeof(long))] >> (bit % (8 * sizeof(long)))) & 1; };

    const std::string path = "/tmp/sdl-twin.jsonl";
    CliRun run = StartTwin(stick->event_node, path);
    ASSERT_FALSE(run.node.empty()) << run.text;
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);

    // testhaptic takes a device argument that is not a two-digit number as
    // part of the name (its usage text), so it opens the twin, not the real
    // stick. It plays each effect for 5 s with 1 s between: the uploads and
    // the first two plays are enough, then it is ended and the kernel stops
    // and erases what it left.
    const pid_t client = kernel_StartTesthaptic("Stickwise twin", "/tmp/sdl-twin.out");
    ASSERT_GT(client, 0);
    bool enough = false;
    bool clientEnded = false;
    int clientStatus = 0;
    for (int waited = 0; waited < 60000 && !enough && !clientEnded; waited += 100) {
        usleep(100000);
        enough = Recorded(path, REC_PLAY) >= 2;
        clientEnded = waitpid(client, &clientStatus, WNOHANG) == client;
    }
    if (!clientEnded) {
        kill(client, SIGKILL);
        waitpid(client, &clientStatus, 0);
    }
    usleep(200000); // the kernel's erases for the closed twin
    EXPECT_EQ(Wait(&run, SIGTERM), 0);
    pid_stick_Settle(stick);
    const std::vector<std::string> twinned = Lines(pid_stick_Reports(stick));
    std::fflush(stdout);
    system("cat /tmp/sdl-twin.out");
    std::fflush(stdout);
    ASSERT_TRUE(enough) << "testhaptic did not play two effects on the twin (it " << (clientEnded ? "ended" : "ran")
                        << ")";

    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile(path.c_str(), &recording, error), 0) << error;
    // SDL_HapticOpen: gain 100 % and autocentre off, where the stick has them.
    bool gain = false, autocenter = false;
    std::vector<std::pair<int, int>> uploads; // type, waveform
    for (const REC_EVENT& e : recording.events) {
        gain |= e.kind == REC_GAIN && e.value == 0xFFFF;
        autocenter |= e.kind == REC_AUTOCENTER && e.value == 0;
        if (e.kind == REC_UPLOAD)
            uploads.emplace_back(e.effect.type, e.effect.type == FF_PERIODIC ? e.effect.u.periodic.waveform : 0);
    }
    EXPECT_EQ(gain, advertised(FF_GAIN) != 0);
    EXPECT_EQ(autocenter, advertised(FF_AUTOCENTER) != 0);
    const std::pair<int, int> sdlKinds[] = {
        {FF_PERIODIC, FF_SINE}, {FF_PERIODIC, FF_SAW_UP}, {FF_CONSTANT, 0}, {FF_SPRING, 0}, {FF_DAMPER, 0},
        {FF_INERTIA, 0},        {FF_FRICTION, 0},         {FF_RAMP, 0},     {FF_RUMBLE, 0}};
    int expectedUploads = 0;
    for (const auto& [type, waveform] : sdlKinds) {
        if (!advertised(type) || (waveform != 0 && !advertised(waveform))) continue;
        ++expectedUploads;
        EXPECT_NE(std::find(uploads.begin(), uploads.end(), std::make_pair(type, waveform)), uploads.end())
            << "no upload of type " << type << " waveform " << waveform;
    }
    EXPECT_GE(expectedUploads, 1);
    ASSERT_FALSE(twinned.empty());

    // The recording replayed onto the real stick: what a driver author gets
    // from a user's recording is what SDL put on the wire through the twin.
    int code = -1;
    const std::vector<std::string> replayed = ReplayWire(stick, path, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(replayed, twinned) << "through the twin:\n" << Joined(twinned) << "replayed:\n" << Joined(replayed);
}

TEST_F(KernelTwin, ATwinEndingOrItsStickPulledLeavesNothingPlayingOrLoaded)
{
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    CliRun run = StartTwin(stick->event_node, "/tmp/twin-end.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const int fd = open(run.node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    ff_effect constant;
    std::memset(&constant, 0, sizeof constant);
    constant.type = FF_CONSTANT;
    constant.id = -1;
    constant.u.constant.level = 0x7000;
    constant.replay.length = 0; // no end
    ASSERT_EQ(Upload(fd, &constant), 0);
    ASSERT_EQ(WriteFf(fd, static_cast<uint16_t>(constant.id), 1), 0);
    ASSERT_TRUE(pid_stick_WaitFor(stick, [](const std::vector<PID_REPORT>& reports) {
        for (const PID_REPORT& r : pid_stick_Named(reports, "Effect Operation"))
            if (r["operation"] == PID_OP_START && r["block"] != 1) return true;
        return false;
    }));
    // The twin ends while the client still holds its playing effect.
    EXPECT_EQ(Wait(&run, SIGTERM), 0);
    close(fd);
    pid_stick_Settle(stick);
    const std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
    std::vector<int> loaded;
    for (const PID_REPORT& r : pid_stick_Named(reports, "PID Block Load"))
        if (r["status"] == PID_LOAD_SUCCESS) loaded.push_back(r["block"]);
    ASSERT_EQ(loaded.size(), 1u) << Joined(Lines(reports));
    EXPECT_FALSE(pid_stick_Named(reports, "PID Block Free", loaded[0]).empty()) << Joined(Lines(reports));
    bool stopped = false;
    for (const PID_REPORT& r : pid_stick_Named(reports, "Effect Operation", loaded[0]))
        stopped = r["operation"] == PID_OP_STOP;
    EXPECT_TRUE(stopped || !pid_stick_Named(reports, "PID Block Free", loaded[0]).empty());
    {
        std::lock_guard<std::mutex> hold(stick->lock);
        EXPECT_FALSE(stick->loaded[loaded[0]]);
    }
    EXPECT_NE(run.text.find("The twin is gone"), std::string::npos);
    EXPECT_NE(access(run.node.c_str(), F_OK), 0) << "the twin's node is still there";

    // The stick pulled from under a running twin: the twin goes too.
    run = StartTwin(stick->event_node, "/tmp/twin-pulled.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    pid_stick_Unplug();
    EXPECT_EQ(Wait(&run, 0), 1);
    EXPECT_NE(run.text.find("The real stick went away"), std::string::npos) << run.text;
    EXPECT_NE(access(run.node.c_str(), F_OK), 0) << "the twin's node is still there";
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile("/tmp/twin-pulled.jsonl", &recording, error), 0) << error;
    EXPECT_EQ(recording.events.back().kind, REC_END);
}

// Motor speeds the pad was sent, repeats left out.
std::vector<std::pair<int, int>> Motors(RUMBLE_PAD* pad)
{
    std::vector<std::pair<int, int>> motors;
    for (const RUMBLE_PACKET& p : rumble_pad_Packets(pad))
        if (p.rumble && (motors.empty() || motors.back() != std::make_pair(p.strong, p.weak)))
            motors.emplace_back(p.strong, p.weak);
    return motors;
}

std::vector<std::pair<int, int>> PadWire(RUMBLE_PAD* pad, const std::string& node)
{
    int fd = open(node.c_str(), O_RDWR);
    for (int waited = 0; fd < 0 && waited < 3000; waited += 50) { // udev may still be making the node
        usleep(50000);
        fd = open(node.c_str(), O_RDWR);
    }
    EXPECT_GE(fd, 0) << node;
    if (fd < 0) return {};
    usleep(200000);
    rumble_pad_Clear(pad);
    ff_effect rumble;
    std::memset(&rumble, 0, sizeof rumble);
    rumble.type = FF_RUMBLE;
    rumble.id = -1;
    rumble.u.rumble.strong_magnitude = 0x8000;
    rumble.u.rumble.weak_magnitude = 0x4000;
    // Long enough to be still playing when the update comes on a loaded
    // machine; stopped by hand once the update reached the pad.
    rumble.replay.length = 5000;
    EXPECT_EQ(Upload(fd, &rumble), 0);
    EXPECT_EQ(WriteFf(fd, static_cast<uint16_t>(rumble.id), 1), 0);
    usleep(100000);
    rumble.u.rumble.weak_magnitude = 0xFFFF; // updated while playing
    EXPECT_EQ(Upload(fd, &rumble), 0);
    rumble_pad_WaitFor(pad, 3000, [](const std::vector<RUMBLE_PACKET>& packets) {
        return !packets.empty() && packets.back().rumble && packets.back().weak == 0xFF;
    });
    EXPECT_EQ(WriteFf(fd, static_cast<uint16_t>(rumble.id), 0), 0);
    rumble_pad_WaitFor(pad, 3000, [](const std::vector<RUMBLE_PACKET>& packets) {
        return !packets.empty() && packets.back().rumble && packets.back().strong == 0 && packets.back().weak == 0;
    });
    usleep(100000);
    close(fd);
    return Motors(pad);
}

TEST_F(KernelTwin, TheRumblePadGetsTheSameMotorBytesThroughTheTwinAsDirectly)
{
    RUMBLE_PAD* pad = rumble_pad_Get();
    ASSERT_NE(pad, nullptr);
    const std::vector<std::pair<int, int>> direct = PadWire(pad, pad->event_node);
    // xpad sends the high byte of each magnitude; the stop stops both.
    const std::vector<std::pair<int, int>> expected = {{0x80, 0x40}, {0x80, 0xFF}, {0, 0}};
    EXPECT_EQ(direct, expected);

    CliRun run = StartTwin(pad->event_node, "/tmp/twin-pad.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    EXPECT_EQ(PadWire(pad, run.node), direct);
    EXPECT_EQ(Wait(&run, SIGTERM), 0);
}

} // namespace
