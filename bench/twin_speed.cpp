// The twin's cost, measured inside the test VM (bench/twin_speed.sh): two
// uinput sticks stand for real 1 kHz USB sticks, A with `stickwise --twin`
// in front of it (a child process, as a user starts it), B read and driven
// directly; both get the same traffic in the same run, interleaved.
//   input: 1000 ABS_X changes a second on each; the time from the write on
//          the stick's uinput side to a reader of the twin (A) or of B's own
//          node getting it.
//   force: plays and stops written by a program to the twin (A) or to B's
//          node; the time to the stick's uinput side reading them.
//   cpu:   the twin process's user and system time (/proc/PID/stat) over
//          the input run, as a share of one core.
// Prints key=value lines and nothing is asserted about time; the closing
// "N passed, N failed" line tells run_vm.sh only whether the run completed.
#include <linux/input.h>
#include <linux/uinput.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "virtual/vcli.h"

namespace {

constexpr int kInputEvents = 10000; // 10 s at 1 kHz
constexpr int kForceRounds = 300;

int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t ns)
{
    const timespec at = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// The device side of a stick: answers uploads and erases, and notes when
// each EV_FF event written to the stick reached it.
struct RealStick {
    int fd = -1;
    std::string node;
    std::thread server;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::vector<std::pair<int32_t, int64_t>> ff; // value, arrival (ns); guarded by lock
};

void Serve(RealStick* stick)
{
    while (!stick->stopping) {
        pollfd p{stick->fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        input_event events[16];
        const ssize_t got = read(stick->fd, events, sizeof events);
        const int64_t at = NowNs();
        for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof(input_event)); i++) {
            const input_event& event = events[i];
            if (event.type == EV_UINPUT && event.code == UI_FF_UPLOAD) {
                uinput_ff_upload upload{};
                upload.request_id = static_cast<uint32_t>(event.value);
                ioctl(stick->fd, UI_BEGIN_FF_UPLOAD, &upload);
                upload.retval = 0;
                ioctl(stick->fd, UI_END_FF_UPLOAD, &upload);
            } else if (event.type == EV_UINPUT && event.code == UI_FF_ERASE) {
                uinput_ff_erase erase{};
                erase.request_id = static_cast<uint32_t>(event.value);
                ioctl(stick->fd, UI_BEGIN_FF_ERASE, &erase);
                erase.retval = 0;
                ioctl(stick->fd, UI_END_FF_ERASE, &erase);
            } else if (event.type == EV_FF && event.code < FF_GAIN) {
                std::lock_guard<std::mutex> guard(stick->lock);
                stick->ff.emplace_back(event.value, at);
            }
        }
    }
}

bool CreateStick(RealStick* stick, const char* name)
{
    stick->fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (stick->fd < 0) return false;
    int status = ioctl(stick->fd, UI_SET_EVBIT, EV_KEY) | ioctl(stick->fd, UI_SET_EVBIT, EV_ABS) |
                 ioctl(stick->fd, UI_SET_EVBIT, EV_FF);
    for (int button = BTN_TRIGGER; button < BTN_TRIGGER + 4; button++)
        status |= ioctl(stick->fd, UI_SET_KEYBIT, button);
    for (uint16_t axis : {ABS_X, ABS_Y}) {
        uinput_abs_setup abs{};
        abs.code = axis;
        abs.absinfo.minimum = -32768;
        abs.absinfo.maximum = 32767;
        status |= ioctl(stick->fd, UI_SET_ABSBIT, axis) | ioctl(stick->fd, UI_ABS_SETUP, &abs);
    }
    for (int bit : {FF_RUMBLE, FF_PERIODIC, FF_SINE, FF_GAIN}) status |= ioctl(stick->fd, UI_SET_FFBIT, bit);
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x0bec;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    setup.ff_effects_max = 8;
    status |= ioctl(stick->fd, UI_DEV_SETUP, &setup) | ioctl(stick->fd, UI_DEV_CREATE);
    char sysname[64] = {};
    if (status != 0 || ioctl(stick->fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return false;
    for (int waited = 0; stick->node.empty() && waited < 3000; waited += 10) {
        for (int n = 0; n < 64 && stick->node.empty(); n++) {
            const std::string event =
                "/sys/devices/virtual/input/" + std::string(sysname) + "/event" + std::to_string(n);
            const std::string node = "/dev/input/event" + std::to_string(n);
            if (access(event.c_str(), F_OK) == 0 && access(node.c_str(), F_OK) == 0) stick->node = node;
        }
        if (stick->node.empty()) usleep(10000);
    }
    stick->server = std::thread(Serve, stick);
    return !stick->node.empty();
}

void DestroyStick(RealStick* stick)
{
    stick->stopping = true;
    if (stick->server.joinable()) stick->server.join();
    if (stick->fd >= 0) {
        ioctl(stick->fd, UI_DEV_DESTROY);
        close(stick->fd);
    }
}

// `stickwise --twin NODE` in a child, its output in a file (read for the
// twin's node; a file never fills up as an unread pipe would).
pid_t StartTwin(const std::string& realNode, std::string* twinNode)
{
    const char* log = "/tmp/twin_speed.out";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::fopen(log, "w");
        std::string words[] = {"stickwise", "--twin", realNode};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        _exit(out != nullptr ? vcli_Run(3, argv, out, stderr) : 127);
    }
    for (int waited = 0; waited < 10000; waited += 20) {
        usleep(20000);
        FILE* in = std::fopen(log, "r");
        if (in == nullptr) continue;
        char text[4096] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        const std::string said(text, got);
        const size_t at = said.find("node:");
        if (said.find("Waiting for programs") == std::string::npos || at == std::string::npos) continue;
        const size_t start = said.find("/dev/", at);
        *twinNode = said.substr(start, said.find('\n', start) - start);
        for (int more = 0; access(twinNode->c_str(), F_OK) != 0 && more < 3000; more += 10) usleep(10000);
        return pid;
    }
    return pid;
}

// User plus system time of a process, in clock ticks (-1 when unreadable).
long CpuTicks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return -1;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    text[got] = '\0';
    const char* after = std::strrchr(text, ')'); // the name may hold spaces
    if (after == nullptr) return -1;
    unsigned long utime = 0, stime = 0;
    // Fields 3 to 13 are skipped; 14 and 15 are utime and stime.
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return static_cast<long>(utime + stime);
}

// A reader of one node noting when each ABS_X value arrived, and counting
// the SYN_DROPPED the kernel sends it when its buffer overflowed.
void ReadInput(const std::string& node, std::vector<int64_t>* arrivals, int* dropped, std::atomic<bool>* stopping)
{
    const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (!*stopping) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        input_event events[64];
        const ssize_t got = read(fd, events, sizeof events);
        const int64_t at = NowNs();
        for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof(input_event)); i++) {
            const input_event& event = events[i];
            if (event.type == EV_SYN && event.code == SYN_DROPPED) ++*dropped;
            if (event.type == EV_ABS && event.code == ABS_X && event.value > 0 && event.value <= kInputEvents)
                (*arrivals)[static_cast<size_t>(event.value)] = at;
        }
    }
    close(fd);
}

struct Figures {
    int count = 0;
    int lost = 0;
    double p50 = 0, p99 = 0, max = 0; // microseconds
};

Figures Latencies(const std::vector<int64_t>& sent, const std::vector<int64_t>& arrived)
{
    Figures figures;
    std::vector<double> us;
    for (size_t i = 0; i < sent.size(); i++) {
        if (sent[i] == 0) continue;
        if (i >= arrived.size() || arrived[i] == 0) {
            figures.lost++;
            continue;
        }
        us.push_back(static_cast<double>(arrived[i] - sent[i]) / 1000.0);
    }
    figures.count = static_cast<int>(us.size());
    if (us.empty()) return figures;
    std::sort(us.begin(), us.end());
    const auto at = [&us](double q) {
        return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))];
    };
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    figures.max = us.back();
    return figures;
}

void Print(const char* what, const char* path, const Figures& f, int readerDrops = 0)
{
    std::printf("twin_speed %s path=%s count=%d lost=%d reader_drops=%d p50_us=%.1f p99_us=%.1f max_us=%.1f\n", what,
                path, f.count, f.lost, readerDrops, f.p50, f.p99, f.max);
}

int WriteFf(int fd, int code, int value)
{
    input_event event{};
    event.type = EV_FF;
    event.code = static_cast<uint16_t>(code);
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event) ? 0 : -1;
}

// The arrival times of the EV_FF events of one value, in order.
std::vector<int64_t> Arrivals(RealStick* stick, int32_t value)
{
    std::vector<int64_t> times;
    std::lock_guard<std::mutex> guard(stick->lock);
    for (const auto& [got, at] : stick->ff)
        if (got == value) times.push_back(at);
    return times;
}

} // namespace

int main()
{
    RealStick a, b;
    if (!CreateStick(&a, "Bench Real Stick A") || !CreateStick(&b, "Bench Real Stick B")) {
        std::printf("twin_speed: cannot make the uinput sticks: %s\n0 passed, 1 failed\n", std::strerror(errno));
        return 1;
    }
    std::string twinNode;
    const pid_t twin = StartTwin(a.node, &twinNode);
    if (twinNode.empty()) {
        std::printf("twin_speed: the twin did not start\n0 passed, 1 failed\n");
        return 1;
    }
    std::printf("twin_speed setup real_a=%s real_b=%s twin=%s\n", a.node.c_str(), b.node.c_str(), twinNode.c_str());
    std::fflush(stdout);

    // ---- input: 1000 events a second on each stick, interleaved ----
    std::vector<int64_t> sentA(kInputEvents + 1, 0), sentB(kInputEvents + 1, 0);
    std::vector<int64_t> viaTwin(kInputEvents + 1, 0), direct(kInputEvents + 1, 0);
    std::atomic<bool> stopping{false};
    int twinDrops = 0, directDrops = 0;
    std::thread twinReader(ReadInput, twinNode, &viaTwin, &twinDrops, &stopping);
    std::thread directReader(ReadInput, b.node, &direct, &directDrops, &stopping);
    usleep(300000); // both readers open
    const long ticksBefore = CpuTicks(twin);
    const int64_t start = NowNs();
    for (int i = 1; i <= kInputEvents; i++) {
        SleepUntil(start + static_cast<int64_t>(i) * 1000000);
        const input_event events[2] = {{{0, 0}, EV_ABS, ABS_X, i}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
        sentA[static_cast<size_t>(i)] = NowNs();
        if (write(a.fd, events, sizeof events) != static_cast<ssize_t>(sizeof events))
            sentA[static_cast<size_t>(i)] = 0;
        sentB[static_cast<size_t>(i)] = NowNs();
        if (write(b.fd, events, sizeof events) != static_cast<ssize_t>(sizeof events))
            sentB[static_cast<size_t>(i)] = 0;
    }
    const int64_t end = NowNs();
    const long ticksAfter = CpuTicks(twin);
    usleep(300000);
    stopping = true;
    twinReader.join();
    directReader.join();
    Print("input", "direct", Latencies(sentB, direct), directDrops);
    Print("input", "twin", Latencies(sentA, viaTwin), twinDrops);
    const double seconds = static_cast<double>(end - start) / 1e9;
    const double cpu = static_cast<double>(ticksAfter - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("twin_speed cpu events_per_s=%.0f seconds=%.2f twin_cpu_s=%.3f twin_core_percent=%.2f\n",
                kInputEvents / seconds, seconds, cpu, 100.0 * cpu / seconds);
    std::fflush(stdout);

    // ---- force: plays and stops to the twin and to B ----
    const int toTwin = open(twinNode.c_str(), O_RDWR | O_CLOEXEC);
    const int toB = open(b.node.c_str(), O_RDWR | O_CLOEXEC);
    ff_effect rumbleTwin{}, rumbleB{};
    for (ff_effect* rumble : {&rumbleTwin, &rumbleB}) {
        rumble->type = FF_RUMBLE;
        rumble->id = -1;
        rumble->u.rumble.strong_magnitude = 0x4000;
        rumble->replay.length = 1000;
    }
    if (toTwin < 0 || toB < 0 || ioctl(toTwin, EVIOCSFF, &rumbleTwin) != 0 || ioctl(toB, EVIOCSFF, &rumbleB) != 0) {
        std::printf("twin_speed: cannot load a rumble effect: %s\n0 passed, 1 failed\n", std::strerror(errno));
        return 1;
    }
    usleep(100000);
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.ff.clear();
    }
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.ff.clear();
    }
    std::vector<int64_t> playTwin, playB, stopTwin, stopB;
    for (int k = 0; k < kForceRounds; k++) {
        playTwin.push_back(NowNs());
        WriteFf(toTwin, rumbleTwin.id, 1);
        usleep(3000);
        playB.push_back(NowNs());
        WriteFf(toB, rumbleB.id, 1);
        usleep(3000);
        stopTwin.push_back(NowNs());
        WriteFf(toTwin, rumbleTwin.id, 0);
        usleep(3000);
        stopB.push_back(NowNs());
        WriteFf(toB, rumbleB.id, 0);
        usleep(3000);
    }
    usleep(200000);
    Print("force_play", "direct", Latencies(playB, Arrivals(&b, 1)));
    Print("force_play", "twin", Latencies(playTwin, Arrivals(&a, 1)));
    Print("force_stop", "direct", Latencies(stopB, Arrivals(&b, 0)));
    Print("force_stop", "twin", Latencies(stopTwin, Arrivals(&a, 0)));
    close(toTwin);
    close(toB);

    kill(twin, SIGTERM);
    int status = 0;
    waitpid(twin, &status, 0);
    DestroyStick(&a);
    DestroyStick(&b);
    std::printf("1 passed, 0 failed\n");
    return 0;
}
