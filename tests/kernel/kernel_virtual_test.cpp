// stickwise --virtual in a real kernel, driven by programs no one here
// wrote: the recording must hold what each program declares it sends. The
// expected effects are fftest's own (linuxconsoletools utils/fftest.c: the
// six effects it uploads, the 75 % gain it sets); the kernel's answers to
// bad requests are those of drivers/input/ff-core.c (EINVAL for a type or
// waveform the device does not offer, ENOSPC when the slots are full, an
// erase of every effect a closing program left behind). SDL2's testhaptic
// (libsdl2-tests 2.26) is checked against what its source test/testhaptic.c
// sets in SDL's haptic structs (SDL_haptic.h) and how SDL's Linux backend
// (src/haptic/linux/SDL_syshaptic.c) declares it fills the kernel's
// ff_effect from them; the values are worked out by hand below.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kernel_support.h"
#include "virtual/rdiff.h"
#include "virtual/rec.h"
#include "platform/win/win_headless.h"
#include "virtual/vcli.h"
#include "virtual/vmove.h"
#include "virtual/vwin.h"

namespace {

// A running `stickwise --virtual --record PATH`, in a child process as a
// user starts it (vcli_Run is what the program's main runs for it).
struct VirtualRun {
    pid_t pid = -1;
    int out = -1; // the child's standard output
    std::string text;
    std::string node;
};

// Reads the child's output until want appears or five seconds pass.
bool ReadUntil(VirtualRun* run, const std::string& want)
{
    for (int waited = 0; run->text.find(want) == std::string::npos; waited += 50) {
        if (waited > 5000) return false;
        pollfd p{run->out, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(run->out, buffer, sizeof buffer);
        if (got <= 0) return run->text.find(want) != std::string::npos;
        run->text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

VirtualRun StartVirtual(const std::string& record)
{
    VirtualRun run;
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) return run;
    std::fflush(stdout);
    run.pid = fork();
    if (run.pid == 0) {
        close(pipes[0]);
        FILE* out = fdopen(pipes[1], "w");
        std::string words[] = {"stickwise", "--virtual", "--record", record};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
        const int code = vcli_Run(4, argv, out, stderr);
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

// Sends signal and gives the child's exit status (-1 when it did not end).
int Stop(VirtualRun* run, int signal)
{
    kill(run->pid, signal);
    int status = 0;
    for (int waited = 0; waited < 5000; waited += 20) {
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            ReadUntil(run, "\n\n"); // the rest of the output, if any
            close(run->out);
            return status;
        }
        usleep(20000);
    }
    kill(run->pid, SIGKILL);
    waitpid(run->pid, &status, 0);
    close(run->out);
    return -1;
}

REC_RECORDING Read(const std::string& path)
{
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    EXPECT_EQ(rec_ReadFile(path.c_str(), &recording, error), 0) << error;
    return recording;
}

std::vector<REC_EVENT> OfKind(const REC_RECORDING& recording, int32_t kind)
{
    std::vector<REC_EVENT> events;
    for (const REC_EVENT& event : recording.events)
        if (event.kind == kind) events.push_back(event);
    return events;
}

TEST(KernelVirtual, FftestUploadsPlaysStopsAndErasesWhatItDeclares)
{
    if (access("/usr/bin/fftest", X_OK) != 0) GTEST_FAIL() << "fftest (Debian package joystick) is not in the VM";
    const std::string path = "/tmp/fftest.jsonl";
    VirtualRun run = StartVirtual(path);
    ASSERT_FALSE(run.node.empty()) << run.text;

    // Play effect 0 (the sine) and 1 (the constant force), then end.
    const std::string command = "/usr/bin/fftest " + run.node + " > /tmp/fftest.out 2>&1";
    FILE* fftest = popen(command.c_str(), "w");
    ASSERT_NE(fftest, nullptr);
    std::fputs("0\n1\n-1\n", fftest);
    const int fftestStatus = pclose(fftest);
    EXPECT_EQ(fftestStatus, 0);
    ASSERT_EQ(Stop(&run, SIGTERM), 0) << run.text;
    EXPECT_NE(run.text.find("The virtual stick is gone."), std::string::npos);
    // The live view and the recording, for the log.
    const size_t live = run.text.find("Waiting for programs");
    std::printf("%s=== %s ===\n", run.text.substr(live).c_str(), path.c_str());
    std::fflush(stdout);
    system(("cat " + path).c_str());

    const REC_RECORDING recording = Read(path);
    EXPECT_STREQ(recording.header.name, "Stickwise Virtual Force-Feedback Stick");
    EXPECT_EQ(recording.header.node, run.node);
    ASSERT_GE(recording.events.size(), 9u);

    // The gain first: 0xC000, "75 %".
    EXPECT_EQ(recording.events[0].kind, REC_GAIN);
    EXPECT_EQ(recording.events[0].value, 0xC000);

    // Six new effects in fftest's order, into the free slots 0 to 5.
    for (int i = 0; i < 6; i++) {
        const REC_EVENT& upload = recording.events[1 + i];
        ASSERT_EQ(upload.kind, REC_UPLOAD) << i;
        EXPECT_EQ(upload.id, i);
        EXPECT_EQ(upload.effect.id, i);
        EXPECT_EQ(upload.update, 0);
        EXPECT_EQ(upload.result, 0);
    }
    const ff_effect& sine = recording.events[1].effect;
    EXPECT_EQ(sine.type, FF_PERIODIC);
    EXPECT_EQ(sine.u.periodic.waveform, FF_SINE);
    // linuxconsoletools 1.8.1 sets 10 (its comment says "0.1 second"; the kernel's unit is the millisecond).
    EXPECT_EQ(sine.u.periodic.period, 10);
    EXPECT_EQ(sine.u.periodic.magnitude, 0x7fff);
    EXPECT_EQ(sine.u.periodic.offset, 0);
    EXPECT_EQ(sine.u.periodic.phase, 0);
    EXPECT_EQ(sine.direction, 0x4000);
    EXPECT_EQ(sine.u.periodic.envelope.attack_length, 1000);
    EXPECT_EQ(sine.u.periodic.envelope.attack_level, 0x7fff);
    EXPECT_EQ(sine.u.periodic.envelope.fade_length, 1000);
    EXPECT_EQ(sine.u.periodic.envelope.fade_level, 0x7fff);
    EXPECT_EQ(sine.trigger.button, 0);
    EXPECT_EQ(sine.trigger.interval, 0);
    EXPECT_EQ(sine.replay.length, 20000);
    EXPECT_EQ(sine.replay.delay, 1000);

    const ff_effect& constant = recording.events[2].effect;
    EXPECT_EQ(constant.type, FF_CONSTANT);
    EXPECT_EQ(constant.u.constant.level, 0x2000);
    EXPECT_EQ(constant.direction, 0x6000);
    EXPECT_EQ(constant.u.constant.envelope.attack_length, 1000);
    EXPECT_EQ(constant.u.constant.envelope.attack_level, 0x1000);
    EXPECT_EQ(constant.u.constant.envelope.fade_length, 1000);
    EXPECT_EQ(constant.u.constant.envelope.fade_level, 0x1000);
    EXPECT_EQ(constant.replay.length, 20000);
    EXPECT_EQ(constant.replay.delay, 0);

    // Spring and damper: both axes alike. fftest leaves their direction unset.
    const uint16_t conditions[] = {FF_SPRING, FF_DAMPER};
    for (int i = 0; i < 2; i++) {
        const ff_effect& condition = recording.events[3 + i].effect;
        EXPECT_EQ(condition.type, conditions[i]);
        for (int axis = 0; axis < 2; axis++) {
            EXPECT_EQ(condition.u.condition[axis].right_saturation, 0x7fff);
            EXPECT_EQ(condition.u.condition[axis].left_saturation, 0x7fff);
            EXPECT_EQ(condition.u.condition[axis].right_coeff, 0x2000);
            EXPECT_EQ(condition.u.condition[axis].left_coeff, 0x2000);
            EXPECT_EQ(condition.u.condition[axis].deadband, 0);
            EXPECT_EQ(condition.u.condition[axis].center, 0);
        }
        EXPECT_EQ(condition.trigger.button, 0);
        EXPECT_EQ(condition.replay.length, 20000);
        EXPECT_EQ(condition.replay.delay, 0);
    }

    const ff_effect& strong = recording.events[5].effect;
    EXPECT_EQ(strong.type, FF_RUMBLE);
    EXPECT_EQ(strong.u.rumble.strong_magnitude, 0x8000);
    EXPECT_EQ(strong.u.rumble.weak_magnitude, 0);
    EXPECT_EQ(strong.replay.length, 5000);
    EXPECT_EQ(strong.replay.delay, 1000);
    const ff_effect& weak = recording.events[6].effect;
    EXPECT_EQ(weak.type, FF_RUMBLE);
    EXPECT_EQ(weak.u.rumble.strong_magnitude, 0);
    EXPECT_EQ(weak.u.rumble.weak_magnitude, 0xc000);
    EXPECT_EQ(weak.replay.length, 5000);
    EXPECT_EQ(weak.replay.delay, 0);

    // The two numbers typed: a play of one each.
    ASSERT_EQ(recording.events[7].kind, REC_PLAY);
    EXPECT_EQ(recording.events[7].id, 0);
    EXPECT_EQ(recording.events[7].value, 1);
    ASSERT_EQ(recording.events[8].kind, REC_PLAY);
    EXPECT_EQ(recording.events[8].id, 1);
    EXPECT_EQ(recording.events[8].value, 1);

    // Then only stops and erases: every slot stopped, and erased once after a
    // stop of its own (ff-core stops an effect before erasing it).
    int erased[6] = {};
    bool stopped[6] = {};
    for (size_t i = 9; i < recording.events.size(); i++) {
        const REC_EVENT& event = recording.events[i];
        if (event.kind == REC_END) {
            EXPECT_EQ(i, recording.events.size() - 1) << "the end is the last line";
            continue;
        }
        ASSERT_TRUE(event.kind == REC_STOP || event.kind == REC_ERASE) << "line " << i + 2;
        ASSERT_GE(event.id, 0);
        ASSERT_LT(event.id, 6);
        if (event.kind == REC_STOP) stopped[event.id] = true;
        if (event.kind == REC_ERASE) {
            EXPECT_TRUE(stopped[event.id]) << "slot " << event.id;
            erased[event.id]++;
        }
    }
    for (int id = 0; id < 6; id++) EXPECT_EQ(erased[id], 1) << "slot " << id;
    EXPECT_EQ(recording.events.back().kind, REC_END);

    // Times grow, and the live view showed the same effects in words.
    for (size_t i = 1; i < recording.events.size(); i++) EXPECT_GE(recording.events[i].us, recording.events[i - 1].us);
    EXPECT_NE(run.text.find("upload     slot 0   periodic sine: period 10 ms, magnitude 32767 (100 %)"),
              std::string::npos);
    EXPECT_NE(run.text.find("gain       49152 (75 %)"), std::string::npos);
}

TEST(KernelVirtual, AReplayOfFftestsRecordingSendsWhatFftestSent)
{
    // The recording fftest made in this VM (tests/virtual/data), replayed onto
    // a second virtual stick: its own recording must hold the same events.
    const std::string original = STICKWISE_FFTEST_RECORDING;
    const std::string path = "/tmp/replayed.jsonl";
    VirtualRun run = StartVirtual(path);
    ASSERT_FALSE(run.node.empty()) << run.text;
    std::string words[] = {"stickwise", "--replay", original, run.node};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    EXPECT_EQ(vcli_Run(4, argv, out, stderr), 0);
    std::fclose(out);
    std::printf("%s", text);
    std::free(text);
    usleep(100000);
    ASSERT_EQ(Stop(&run, SIGTERM), 0) << run.text;

    REC_RECORDING a, b;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile(original.c_str(), &a, error), 0) << error;
    ASSERT_EQ(rec_ReadFile(path.c_str(), &b, error), 0) << error;
    EXPECT_EQ(rdiff_Run(&a, &b, stdout), 0);
    // With its timing: each event within 50 ms of the original's time.
    ASSERT_EQ(a.events.size(), b.events.size());
    const int64_t shift = b.events[0].us - a.events[0].us;
    for (size_t i = 0; i + 1 < a.events.size(); i++)
        EXPECT_NEAR(static_cast<double>(b.events[i].us - shift), static_cast<double>(a.events[i].us), 50000.0) << i;
}

// Every field of an effect the kernel reads for its type, in words, so two
// effects compare without their padding and a difference reads plainly.
std::string Fields(const ff_effect& e)
{
    std::ostringstream out;
    out << "type " << e.type << " id " << e.id << " direction " << e.direction << " trigger " << e.trigger.button << "/"
        << e.trigger.interval << " replay " << e.replay.length << "/" << e.replay.delay;
    const auto envelope = [&out](const ff_envelope& v) {
        out << " envelope " << v.attack_length << "/" << v.attack_level << "/" << v.fade_length << "/" << v.fade_level;
    };
    switch (e.type) {
    case FF_CONSTANT:
        out << " level " << e.u.constant.level;
        envelope(e.u.constant.envelope);
        break;
    case FF_RAMP:
        out << " ramp " << e.u.ramp.start_level << ".." << e.u.ramp.end_level;
        envelope(e.u.ramp.envelope);
        break;
    case FF_PERIODIC:
        out << " waveform " << e.u.periodic.waveform << " period " << e.u.periodic.period << " magnitude "
            << e.u.periodic.magnitude << " offset " << e.u.periodic.offset << " phase " << e.u.periodic.phase;
        envelope(e.u.periodic.envelope);
        break;
    case FF_RUMBLE:
        out << " rumble " << e.u.rumble.strong_magnitude << "/" << e.u.rumble.weak_magnitude;
        break;
    default:
        for (const ff_condition_effect& c : e.u.condition)
            out << " axis " << c.right_saturation << "/" << c.left_saturation << "/" << c.right_coeff << "/"
                << c.left_coeff << "/" << c.deadband << "/" << c.center;
    }
    return out.str();
}

// What the recording holds so far: a line being written reads as an error, so
// the caller polls again.
int CountOfKind(const std::string& path, int32_t kind)
{
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    if (rec_ReadFile(path.c_str(), &recording, error) != 0) return -1;
    return static_cast<int>(OfKind(recording, kind).size());
}

TEST(KernelVirtual, SdlTesthapticUploadsAndPlaysWhatSdlDeclares)
{
    if (access(kernel_Testhaptic, X_OK) != 0)
        GTEST_FAIL() << "testhaptic (Debian package libsdl2-tests) is not in the VM";
    const std::string path = "/tmp/testhaptic.jsonl";
    VirtualRun run = StartVirtual(path);
    ASSERT_FALSE(run.node.empty()) << run.text;

    // Without a running udev SDL finds event nodes only by scanning /dev/input.
    // testhaptic plays each of its nine effects for 5 s with 1 s between:
    // the uploads and the first two plays are enough, then it is ended.
    const pid_t client = kernel_StartTesthaptic(nullptr, "/tmp/testhaptic.out");
    ASSERT_GT(client, 0);
    bool enough = false;
    int clientStatus = 0;
    bool clientEnded = false;
    for (int waited = 0; waited < 60000 && !enough && !clientEnded; waited += 100) {
        usleep(100000);
        enough = CountOfKind(path, REC_UPLOAD) >= 9 && CountOfKind(path, REC_PLAY) >= 2;
        clientEnded = waitpid(client, &clientStatus, WNOHANG) == client;
    }
    if (!clientEnded) {
        kill(client, SIGKILL);
        waitpid(client, &clientStatus, 0);
    }
    usleep(200000); // the kernel's erases for the closed device
    ASSERT_EQ(Stop(&run, SIGTERM), 0) << run.text;
    std::fflush(stdout);
    system("cat /tmp/testhaptic.out");
    std::printf("=== %s ===\n", path.c_str());
    std::fflush(stdout);
    system(("cat " + path).c_str());
    ASSERT_TRUE(enough) << "testhaptic did not upload nine effects and play two (it " << (clientEnded ? "ended" : "ran")
                        << ")";

    const REC_RECORDING recording = Read(path);
    ASSERT_GE(recording.events.size(), 13u);
    // SDL_HapticOpen: gain 100 % (0xFFFF * 100 / 100) and autocentre off.
    EXPECT_EQ(recording.events[0].kind, REC_GAIN);
    EXPECT_EQ(recording.events[0].value, 0xFFFF);
    EXPECT_EQ(recording.events[1].kind, REC_AUTOCENTER);
    EXPECT_EQ(recording.events[1].value, 0);

    // The nine uploads in testhaptic's order, each a new effect (id -1) that
    // the kernel puts in the next free slot. SDL clears the whole ff_effect
    // first, so every field not named below is 0.
    ff_effect expected[9];
    std::memset(expected, 0, sizeof expected);
    for (int i = 0; i < 9; i++) {
        expected[i].id = static_cast<int16_t>(i);
        expected[i].replay.length = 5000;
    }
    // Sine: magnitude -0x2000 with a phase of 18000 (180 degrees), period
    // 1000; SDL's phase becomes 18000 * 0x10000 / 36000 = 0x8000.
    expected[0].type = FF_PERIODIC;
    expected[0].u.periodic.waveform = FF_SINE;
    expected[0].u.periodic.period = 1000;
    expected[0].u.periodic.magnitude = -0x2000;
    expected[0].u.periodic.phase = 0x8000;
    expected[0].u.periodic.envelope.attack_length = 1000;
    expected[0].u.periodic.envelope.fade_length = 1000;
    expected[1].type = FF_PERIODIC;
    expected[1].u.periodic.waveform = FF_SAW_UP;
    expected[1].u.periodic.period = 500;
    expected[1].u.periodic.magnitude = 0x5000;
    expected[1].u.periodic.envelope.attack_length = 1000;
    expected[1].u.periodic.envelope.fade_length = 1000;
    // Constant: polar 20000 (200 degrees) becomes 20000 * 0x8000 / 18000 = 36408.
    expected[2].type = FF_CONSTANT;
    expected[2].direction = 36408;
    expected[2].u.constant.level = 0x6000;
    expected[2].u.constant.envelope.attack_length = 1000;
    expected[2].u.constant.envelope.fade_length = 1000;
    // Conditions on both axes (SDL's Linux stick has two): saturation 0xFFFF,
    // coefficients 0x2000; the spring's centre 0x1000, the inertia's dead band 0x1000.
    const uint16_t conditions[] = {FF_SPRING, FF_DAMPER, FF_INERTIA, FF_FRICTION};
    for (int i = 0; i < 4; i++) {
        ff_effect& condition = expected[3 + i];
        condition.type = conditions[i];
        for (ff_condition_effect& axis : condition.u.condition) {
            axis.right_saturation = 0xFFFF;
            axis.left_saturation = 0xFFFF;
            axis.right_coeff = 0x2000;
            axis.left_coeff = 0x2000;
            if (conditions[i] == FF_SPRING) axis.center = 0x1000;
            if (conditions[i] == FF_INERTIA) axis.deadband = 0x1000;
        }
    }
    // Ramp: Cartesian (1, -1), atan2(-1, 1) = -45 degrees, (-4500 + 45000)
    // % 36000 = 4500 hundredths, * 0x8000 / 18000 = 0x2000.
    expected[7].type = FF_RAMP;
    expected[7].direction = 0x2000;
    expected[7].u.ramp.start_level = 0x4000;
    expected[7].u.ramp.end_level = -0x4000;
    expected[7].u.ramp.envelope.attack_length = 1000;
    expected[7].u.ramp.envelope.fade_length = 1000;
    // Left/right as rumble: each magnitude clamped to 0x7FFF, then doubled.
    expected[8].type = FF_RUMBLE;
    expected[8].u.rumble.strong_magnitude = 0x6000;
    expected[8].u.rumble.weak_magnitude = 0xFFFE;

    for (int i = 0; i < 9; i++) {
        const REC_EVENT& upload = recording.events[2 + static_cast<size_t>(i)];
        ASSERT_EQ(upload.kind, REC_UPLOAD) << "upload " << i;
        EXPECT_EQ(upload.id, i);
        EXPECT_EQ(upload.update, 0);
        EXPECT_EQ(upload.result, 0);
        EXPECT_EQ(Fields(upload.effect), Fields(expected[i])) << "upload " << i;
    }

    // SDL_HapticRunEffect(haptic, id, 1): slot 0, then slot 1, once each.
    ASSERT_EQ(recording.events[11].kind, REC_PLAY);
    EXPECT_EQ(recording.events[11].id, 0);
    EXPECT_EQ(recording.events[11].value, 1);
    ASSERT_EQ(recording.events[12].kind, REC_PLAY);
    EXPECT_EQ(recording.events[12].id, 1);
    EXPECT_EQ(recording.events[12].value, 1);
    // About 6 s apart (SDL_Delay(6000) between them).
    EXPECT_GE(recording.events[12].us - recording.events[11].us, 5500000);

    // Ended early: the kernel erases all nine for the closed device.
    std::vector<int> erased(9, 0);
    for (const REC_EVENT& erase : OfKind(recording, REC_ERASE)) {
        ASSERT_LT(erase.id, 9);
        erased[static_cast<size_t>(erase.id)]++;
    }
    EXPECT_EQ(erased, std::vector<int>(9, 1));
}

int Upload(int fd, ff_effect* effect) { return ioctl(fd, EVIOCSFF, effect) == 0 ? 0 : -errno; }

ff_effect Rumble(int16_t id)
{
    ff_effect effect;
    std::memset(&effect, 0, sizeof effect);
    effect.type = FF_RUMBLE;
    effect.id = id;
    effect.u.rumble.strong_magnitude = 0x1000;
    effect.replay.length = 100;
    return effect;
}

TEST(KernelVirtual, BadProgramsGetTheKernelsAnswersAndAKillLeavesAReadableRecording)
{
    const std::string path = "/tmp/bad.jsonl";
    VirtualRun run = StartVirtual(path);
    ASSERT_FALSE(run.node.empty()) << run.text;
    const int fd = open(run.node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);

    // Refused by the kernel before the device is asked: never recorded.
    ff_effect unknown = Rumble(-1);
    unknown.type = 0x7F;
    EXPECT_EQ(Upload(fd, &unknown), -EINVAL);
    ff_effect noWaveform = Rumble(-1);
    noWaveform.type = FF_PERIODIC;
    noWaveform.u.periodic.waveform = 0x40;
    EXPECT_EQ(Upload(fd, &noWaveform), -EINVAL);

    // Taken as sent: a period of 0, then 200 quick updates of it.
    ff_effect zeroPeriod = Rumble(-1);
    zeroPeriod.type = FF_PERIODIC;
    zeroPeriod.u.periodic.waveform = FF_SQUARE;
    zeroPeriod.u.periodic.period = 0;
    ASSERT_EQ(Upload(fd, &zeroPeriod), 0);
    EXPECT_EQ(zeroPeriod.id, 0);
    for (int i = 1; i <= 200; i++) {
        zeroPeriod.u.periodic.magnitude = static_cast<int16_t>(i);
        ASSERT_EQ(Upload(fd, &zeroPeriod), 0);
    }
    input_event play{};
    play.type = EV_FF;
    play.code = 0;
    play.value = INT_MAX;
    ASSERT_EQ(write(fd, &play, sizeof play), static_cast<ssize_t>(sizeof play));

    // Every slot taken: the next upload finds none.
    for (int i = 1; i < 16; i++) {
        ff_effect rumble = Rumble(-1);
        ASSERT_EQ(Upload(fd, &rumble), 0) << i;
    }
    ff_effect extra = Rumble(-1);
    EXPECT_EQ(Upload(fd, &extra), -ENOSPC);

    // Another eight programs open the stick, none finds a free slot; the first
    // closes without erasing: the kernel erases all 16 for it.
    int others[8];
    for (int& other : others) {
        other = open(run.node.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        ff_effect rumble = Rumble(-1);
        EXPECT_EQ(Upload(other, &rumble), -ENOSPC);
    }
    close(fd);
    for (int other : others) close(other);
    usleep(200000);

    // Killed without warning: everything written so far reads back.
    EXPECT_NE(Stop(&run, SIGKILL), -1);
    const REC_RECORDING recording = Read(path);
    EXPECT_EQ(recording.cut, 0);
    const std::vector<REC_EVENT> uploads = OfKind(recording, REC_UPLOAD);
    ASSERT_EQ(uploads.size(), 201u + 15u);
    EXPECT_EQ(uploads[0].effect.u.periodic.period, 0);
    EXPECT_EQ(uploads[0].update, 0);
    for (int i = 1; i <= 200; i++) {
        EXPECT_EQ(uploads[i].update, 1);
        EXPECT_EQ(uploads[i].effect.u.periodic.magnitude, i);
    }
    const std::vector<REC_EVENT> plays = OfKind(recording, REC_PLAY);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].value, INT_MAX);
    std::vector<int> erased(16, 0);
    for (const REC_EVENT& erase : OfKind(recording, REC_ERASE)) {
        ASSERT_LT(erase.id, 16);
        erased[static_cast<size_t>(erase.id)]++;
    }
    EXPECT_EQ(erased, std::vector<int>(16, 1));
    EXPECT_TRUE(OfKind(recording, REC_END).empty()) << "a killed run has no end line";

    // The device went with the process.
    EXPECT_NE(access(run.node.c_str(), F_OK), 0);
}

// The stick moves under a force a program plays: the direction's words are
// linux/input.h's (0x4000 left, 0x8000 up, 0xC000 right, 0x0000 down) and
// an axis's sign Documentation/input/gamepad.rst's (ABS_X negative to the
// left, positive to the right; ABS_Y negative up, positive down). Stopped,
// the stick comes back to the centre, and while it rests the device sends
// nothing.
int32_t AxisNow(int fd, uint16_t axis)
{
    input_absinfo info{};
    return ioctl(fd, EVIOCGABS(axis), &info) == 0 ? info.value : INT_MIN;
}

// Reads every event waiting on reader; gives how many ABS_X / ABS_Y came.
int DrainAxes(int reader)
{
    int count = 0;
    input_event events[64];
    for (;;) {
        const ssize_t got = read(reader, events, sizeof events);
        if (got <= 0) return count;
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); i++)
            if (events[i].type == EV_ABS && (events[i].code == ABS_X || events[i].code == ABS_Y)) count++;
    }
}

TEST(KernelVirtual, AConstantForceMovesTheStickTheWayTheKernelNamesItAndTheStickComesBack)
{
    VirtualRun run = StartVirtual("/tmp/moves.jsonl");
    ASSERT_FALSE(run.node.empty()) << run.text;
    const int fd = open(run.node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const int reader = open(run.node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        uint16_t direction;
        const char* word;
        uint16_t axis; // the axis it moves
        int32_t sign;  // and which way
    };
    const Case cases[] = {{0xC000, "right", ABS_X, 1}, {0x8000, "up", ABS_Y, -1}};
    for (const Case& c : cases) {
        ff_effect effect;
        std::memset(&effect, 0, sizeof effect);
        effect.type = FF_CONSTANT;
        effect.id = -1;
        effect.direction = c.direction;
        effect.u.constant.level = 0x6000; // three quarters of full strength
        ASSERT_EQ(Upload(fd, &effect), 0) << c.word;
        input_event play{};
        play.type = EV_FF;
        play.code = static_cast<uint16_t>(effect.id);
        play.value = 1;
        ASSERT_EQ(write(fd, &play, sizeof play), static_cast<ssize_t>(sizeof play));
        usleep(1500000);
        const uint16_t other = c.axis == ABS_X ? ABS_Y : ABS_X;
        // Well off centre (a full-strength push holds the stick at 0.8 of
        // its travel; three quarters of it near 0.6), the other axis still.
        EXPECT_GT(c.sign * AxisNow(reader, c.axis), 10000) << c.word;
        EXPECT_EQ(AxisNow(reader, other), 0) << c.word;
        EXPECT_GT(DrainAxes(reader), 10) << c.word << ": the stick's way there was reported";

        play.value = 0;
        ASSERT_EQ(write(fd, &play, sizeof play), static_cast<ssize_t>(sizeof play));
        // Back it swings, through the centre, and settles there: then the
        // device goes quiet.
        int32_t quietMs = 0;
        int32_t crossed = 0;
        int waited = 0;
        for (; waited < 10000 && quietMs < 500; waited += 100) {
            usleep(100000);
            quietMs = DrainAxes(reader) == 0 ? quietMs + 100 : 0;
            if (c.sign * AxisNow(reader, c.axis) <= 0) crossed = 1;
        }
        EXPECT_EQ(crossed, 1) << c.word << ": pulled back through the centre after the stop";
        EXPECT_GE(quietMs, 500) << c.word << ": a resting stick sends nothing (waited " << waited << " ms)";
        EXPECT_EQ(AxisNow(reader, c.axis), 0) << c.word << ": at rest in the centre";
        ASSERT_EQ(ioctl(fd, EVIOCRMFF, effect.id), 0);
    }
    close(reader);
    close(fd);
    EXPECT_EQ(WEXITSTATUS(Stop(&run, SIGTERM)), 0);
    // The plays and stops went to the recording as before: each effect's
    // stop, and the stop ff-core's erase_effect sends before an erase.
    const REC_RECORDING recording = Read("/tmp/moves.jsonl");
    EXPECT_EQ(OfKind(recording, REC_PLAY).size(), 2u);
    EXPECT_EQ(OfKind(recording, REC_STOP).size(), 4u);
    EXPECT_EQ(OfKind(recording, REC_ERASE).size(), 2u);
}

// The window over a real virtual stick (the headless window backend, the
// stick in the kernel): a program in another thread uploads and plays a
// constant force to the right; the window's row says it plays, the stick
// moves right (linux/input.h: 0xC000 right; gamepad.rst: ABS_X positive to
// the right), and closing the window takes the device away and ends the
// recording with its end line.
TEST(KernelVirtual, TheWindowShowsWhatPlaysMovesTheStickAndClosingItEndsAll)
{
    headless_Reset();
    const std::string path = "/tmp/window.jsonl";
    ASSERT_NE(vwin_Open(path.c_str(), nullptr, nullptr, 0), nullptr);
    const VSTICK* stick = vwin_Stick();
    ASSERT_NE(stick, nullptr) << vwin_Error();
    const std::string node = stick->node;
    ASSERT_FALSE(node.empty());

    std::atomic<int> stage{0};
    int client = -1;
    std::thread program([&] {
        client = open(node.c_str(), O_RDWR);
        if (client < 0) return;
        ff_effect effect;
        std::memset(&effect, 0, sizeof effect);
        effect.type = FF_CONSTANT;
        effect.id = -1;
        effect.direction = 0xC000;
        effect.u.constant.level = 0x7FFF;
        if (Upload(client, &effect) != 0) return;
        input_event play{};
        play.type = EV_FF;
        play.code = static_cast<uint16_t>(effect.id);
        play.value = 1;
        if (write(client, &play, sizeof play) == static_cast<ssize_t>(sizeof play)) stage = 1;
    });
    // The window answers the upload through the message loop's watch.
    for (int waited = 0; waited < 5000 && stage == 0; waited += 10) {
        headless_PollWatches(10);
        headless_AdvanceTimers(0);
    }
    program.join();
    ASSERT_EQ(stage.load(), 1);
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (int ms = 0; ms < 1500; ms += VMOVE_STEP_MS) {
        usleep(VMOVE_STEP_MS * 1000);
        headless_PollWatches(0);
        headless_AdvanceTimers(VMOVE_STEP_MS);
    }
    EXPECT_GT(AxisNow(reader, ABS_X), 0.6 * 32767) << "a full-strength push holds the stick near 0.8 to the right";
    HWND table = vwin_Control(VWIN_TABLE_ID);
    ASSERT_EQ(headless_ItemCount(table), 1);
    EXPECT_EQ(
        std::string(headless_ItemText(table, 0)).rfind("slot 0   playing   plays 1    constant: 32767 (100 %)", 0), 0u)
        << headless_ItemText(table, 0);
    EXPECT_NE(std::string(headless_Text(vwin_Control(VWIN_HEADER_ID))).find("Node " + node), std::string::npos);

    ASSERT_EQ(headless_KeyDown(vwin_Window(), VK_ESCAPE), 0);
    EXPECT_EQ(vwin_Window(), nullptr);
    close(reader);
    close(client);
    EXPECT_NE(access(node.c_str(), F_OK), 0) << "the device went with the window";
    const REC_RECORDING recording = Read(path);
    EXPECT_EQ(OfKind(recording, REC_UPLOAD).size(), 1u);
    EXPECT_EQ(OfKind(recording, REC_PLAY).size(), 1u);
    EXPECT_EQ(OfKind(recording, REC_END).size(), 1u);
    headless_Reset();
}

} // namespace
