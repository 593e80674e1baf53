// The twin's cost, measured inside the test VM (bench/twin_speed.sh): three
// uinput sticks stand for real 1 kHz USB sticks: A with `stickwise --twin`
// in front of it (a child process, as a user starts it), B read and driven
// directly, C behind a bare forwarder (a child doing no more than poll,
// read and write between C's node and a uinput twin of its own, with the
// uploads and erases answered and the plays passed on). All three get the
// same traffic in the same run, interleaved, so the bare forwarder shows
// what the kernel path costs on this machine and the twin's excess over it
// is the twin's own.
//   input: 1000 ABS_X changes a second on each; the time from the write on
//          the stick's uinput side to a reader of the twin (A), of the bare
//          forwarder's twin (C) or of B's own node getting it.
//   force: plays and stops written by a program to the twin (A), the bare
//          forwarder's twin (C) or B's node; the time to the stick's uinput
//          side reading them.
//   cpu:   each forwarder's CPU time over the input run (the scheduler's
//          /proc/PID/schedstat, in nanoseconds), its read and write calls
//          (/proc/PID/io syscr, syscw) and its sleeps (voluntary context
//          switches), per input report.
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

// A uinput stick with two axes, four buttons and rumble, sine and gain;
// gives its descriptor and event node, or -1.
int MakeStick(const char* name, std::string* node)
{
    const int fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int status = ioctl(fd, UI_SET_EVBIT, EV_KEY) | ioctl(fd, UI_SET_EVBIT, EV_ABS) | ioctl(fd, UI_SET_EVBIT, EV_FF);
    for (int button = BTN_TRIGGER; button < BTN_TRIGGER + 4; button++) status |= ioctl(fd, UI_SET_KEYBIT, button);
    for (uint16_t axis : {ABS_X, ABS_Y}) {
        uinput_abs_setup abs{};
        abs.code = axis;
        abs.absinfo.minimum = -32768;
        abs.absinfo.maximum = 32767;
        status |= ioctl(fd, UI_SET_ABSBIT, axis) | ioctl(fd, UI_ABS_SETUP, &abs);
    }
    for (int bit : {FF_RUMBLE, FF_PERIODIC, FF_SINE, FF_GAIN}) status |= ioctl(fd, UI_SET_FFBIT, bit);
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x0bec;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    setup.ff_effects_max = 8;
    status |= ioctl(fd, UI_DEV_SETUP, &setup) | ioctl(fd, UI_DEV_CREATE);
    char sysname[64] = {};
    if (status != 0 || ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) {
        close(fd);
        return -1;
    }
    node->clear();
    for (int waited = 0; node->empty() && waited < 3000; waited += 10) {
        for (int n = 0; n < 64 && node->empty(); n++) {
            const std::string event =
                "/sys/devices/virtual/input/" + std::string(sysname) + "/event" + std::to_string(n);
            const std::string path = "/dev/input/event" + std::to_string(n);
            if (access(event.c_str(), F_OK) == 0 && access(path.c_str(), F_OK) == 0) *node = path;
        }
        if (node->empty()) usleep(10000);
    }
    if (node->empty()) {
        ioctl(fd, UI_DEV_DESTROY);
        close(fd);
        return -1;
    }
    return fd;
}

bool CreateStick(RealStick* stick, const char* name)
{
    stick->fd = MakeStick(name, &stick->node);
    if (stick->fd < 0) return false;
    stick->server = std::thread(Serve, stick);
    return true;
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

// The least a forwarder does: input read from the grabbed real node in one
// read and written to its twin in one write, the twin's uploads, erases,
// plays and stops passed to the real node; no stop is held, nothing shown.
[[noreturn]] void ForwardBare(const char* realNode, int report)
{
    const int real = open(realNode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::string node;
    const int twin = real >= 0 && ioctl(real, EVIOCGRAB, 1) == 0 ? MakeStick("Bench Bare Twin", &node) : -1;
    node += "\n";
    if (write(report, node.c_str(), node.size()) < 0 || twin < 0) _exit(1);
    close(report);
    int16_t realIds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    input_event batch[64];
    for (;;) {
        pollfd watched[2] = {{twin, POLLIN, 0}, {real, POLLIN, 0}};
        if (poll(watched, 2, -1) <= 0) continue;
        if ((watched[1].revents & POLLIN) != 0) {
            const ssize_t got = read(real, batch, sizeof batch);
            size_t count = 0;
            for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof(input_event)); i++)
                if (batch[i].type != EV_FF) batch[count++] = batch[i];
            if (count > 0 && write(twin, batch, count * sizeof(input_event)) < 0) _exit(1);
        } else if ((watched[1].revents & (POLLERR | POLLHUP)) != 0) {
            _exit(1);
        }
        if ((watched[0].revents & POLLIN) == 0) continue;
        const ssize_t got = read(twin, batch, sizeof batch);
        for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof(input_event)); i++) {
            const input_event& event = batch[i];
            if (event.type == EV_UINPUT && event.code == UI_FF_UPLOAD) {
                uinput_ff_upload upload{};
                upload.request_id = static_cast<uint32_t>(event.value);
                if (ioctl(twin, UI_BEGIN_FF_UPLOAD, &upload) != 0) continue;
                const int slot = upload.effect.id;
                ff_effect effect = upload.effect;
                effect.id = slot >= 0 && slot < 8 ? realIds[slot] : -1;
                upload.retval = ioctl(real, EVIOCSFF, &effect) == 0 ? 0 : -errno;
                if (upload.retval == 0 && slot >= 0 && slot < 8) realIds[slot] = effect.id;
                ioctl(twin, UI_END_FF_UPLOAD, &upload);
            } else if (event.type == EV_UINPUT && event.code == UI_FF_ERASE) {
                uinput_ff_erase erase{};
                erase.request_id = static_cast<uint32_t>(event.value);
                if (ioctl(twin, UI_BEGIN_FF_ERASE, &erase) != 0) continue;
                if (erase.effect_id < 8 && realIds[erase.effect_id] >= 0) {
                    ioctl(real, EVIOCRMFF, realIds[erase.effect_id]);
                    realIds[erase.effect_id] = -1;
                }
                erase.retval = 0;
                ioctl(twin, UI_END_FF_ERASE, &erase);
            } else if (event.type == EV_FF) {
                input_event out = event;
                if (event.code < 8) out.code = static_cast<uint16_t>(realIds[event.code]);
                if ((event.code >= 8 || realIds[event.code] >= 0) && write(real, &out, sizeof out) < 0) _exit(1);
            }
        }
    }
}

// The bare forwarder in a child; gives its pid, its twin's node in twinNode
// (empty when it did not start).
pid_t StartBare(const std::string& realNode, std::string* twinNode)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        ForwardBare(realNode.c_str(), report[1]);
    }
    close(report[1]);
    char text[128] = {};
    size_t have = 0;
    pollfd p{report[0], POLLIN, 0};
    while (have < sizeof text - 1 && std::memchr(text, '\n', have) == nullptr && poll(&p, 1, 10000) > 0) {
        const ssize_t got = read(report[0], text + have, sizeof text - 1 - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    close(report[0]);
    const char* end = static_cast<const char*>(std::memchr(text, '\n', have));
    twinNode->assign(text, end != nullptr ? static_cast<size_t>(end - text) : 0);
    return pid;
}

// What a forwarder spent: CPU time (the scheduler's sum, ns), read and
// write calls, sleeps. -1 where the kernel does not say.
struct Cost {
    int64_t cpuNs = -1;
    long reads = -1, writes = -1, sleeps = -1;
    long userTicks = -1, systemTicks = -1; // /proc/PID/stat, sampled at each clock tick
};

long Field(const char* path, const char* name)
{
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(name);
    while (value < 0 && std::fgets(line, sizeof line, in) != nullptr)
        if (std::strncmp(line, name, length) == 0) value = std::strtol(line + length, nullptr, 10);
    std::fclose(in);
    return value;
}

Cost CostOf(pid_t pid)
{
    Cost cost;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
    if (FILE* in = std::fopen(path, "r")) {
        long long ns = -1;
        if (std::fscanf(in, "%lld", &ns) == 1) cost.cpuNs = ns;
        std::fclose(in);
    }
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (FILE* in = std::fopen(path, "r")) {
        char text[1024] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        text[got] = '\0';
        const char* after = std::strrchr(text, ')'); // the name may hold spaces
        // Fields 3 to 13 are skipped; 14 and 15 are utime and stime.
        if (after != nullptr && std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                                            &cost.userTicks, &cost.systemTicks) != 2)
            cost.userTicks = cost.systemTicks = -1;
    }
    std::snprintf(path, sizeof path, "/proc/%d/io", pid);
    cost.reads = Field(path, "syscr:");
    cost.writes = Field(path, "syscw:");
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    cost.sleeps = Field(path, "voluntary_ctxt_switches:");
    return cost;
}

void PrintCost(const char* path, const Cost& before, const Cost& after, int reports, double seconds)
{
    const auto per = [reports](long a, long b) { return a < 0 || b < 0 ? -1.0 : static_cast<double>(b - a) / reports; };
    const double cpu =
        before.cpuNs < 0 || after.cpuNs < 0 ? -1.0 : static_cast<double>(after.cpuNs - before.cpuNs) / 1e9;
    const long user = after.userTicks - before.userTicks, system = after.systemTicks - before.systemTicks;
    const double userShare = before.userTicks < 0 || after.userTicks < 0 || user + system <= 0
                                 ? -1.0
                                 : 100.0 * static_cast<double>(user) / static_cast<double>(user + system);
    std::printf("twin_speed cpu path=%s events_per_s=%.0f seconds=%.2f cpu_s=%.3f core_percent=%.2f us_per_event=%.1f "
                "user_percent=%.0f reads_per_event=%.2f writes_per_event=%.2f sleeps_per_event=%.2f\n",
                path, reports / seconds, seconds, cpu, 100.0 * cpu / seconds, 1e6 * cpu / reports, userShare,
                per(before.reads, after.reads), per(before.writes, after.writes), per(before.sleeps, after.sleeps));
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

// A small text file's first line (the clock source, the CPU count).
std::string FirstLine(const char* path)
{
    char line[128] = "?";
    if (FILE* in = std::fopen(path, "r")) {
        if (std::fgets(line, sizeof line, in) == nullptr) std::snprintf(line, sizeof line, "?");
        std::fclose(in);
    }
    line[std::strcspn(line, "\n")] = '\0';
    return line;
}

int main()
{
    RealStick a, b, c;
    if (!CreateStick(&a, "Bench Real Stick A") || !CreateStick(&b, "Bench Real Stick B") ||
        !CreateStick(&c, "Bench Real Stick C")) {
        std::printf("twin_speed: cannot make the uinput sticks: %s\n0 passed, 1 failed\n", std::strerror(errno));
        return 1;
    }
    std::string twinNode, bareNode;
    const pid_t twin = StartTwin(a.node, &twinNode);
    const pid_t bare = StartBare(c.node, &bareNode);
    if (twinNode.empty() || bareNode.empty()) {
        std::printf("twin_speed: the %s did not start\n0 passed, 1 failed\n",
                    twinNode.empty() ? "twin" : "bare forwarder");
        return 1;
    }
    for (int waited = 0; access(bareNode.c_str(), F_OK) != 0 && waited < 3000; waited += 10) usleep(10000);
    std::printf("twin_speed setup real_a=%s real_b=%s real_c=%s twin=%s bare=%s vcpus=%ld clocksource=%s\n",
                a.node.c_str(), b.node.c_str(), c.node.c_str(), twinNode.c_str(), bareNode.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN),
                FirstLine("/sys/devices/system/clocksource/clocksource0/current_clocksource").c_str());
    std::fflush(stdout);

    // ---- input: 1000 events a second on each stick, interleaved ----
    // Path 0 direct (B), 1 bare (C), 2 twin (A); each millisecond the order
    // turns, so no path is always first.
    const char* names[3] = {"direct", "bare", "twin"};
    const int writers[3] = {b.fd, c.fd, a.fd};
    const std::string readNodes[3] = {b.node, bareNode, twinNode};
    std::vector<int64_t> sent[3], arrived[3];
    int drops[3] = {};
    std::atomic<bool> stopping{false};
    std::thread readers[3];
    for (int path = 0; path < 3; path++) {
        sent[path].assign(kInputEvents + 1, 0);
        arrived[path].assign(kInputEvents + 1, 0);
        readers[path] = std::thread(ReadInput, readNodes[path], &arrived[path], &drops[path], &stopping);
    }
    usleep(300000); // the readers open
    const Cost twinBefore = CostOf(twin), bareBefore = CostOf(bare);
    const int64_t start = NowNs();
    for (int i = 1; i <= kInputEvents; i++) {
        SleepUntil(start + static_cast<int64_t>(i) * 1000000);
        const input_event events[2] = {{{0, 0}, EV_ABS, ABS_X, i}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
        for (int k = 0; k < 3; k++) {
            const int path = (i + k) % 3;
            sent[path][static_cast<size_t>(i)] = NowNs();
            if (write(writers[path], events, sizeof events) != static_cast<ssize_t>(sizeof events))
                sent[path][static_cast<size_t>(i)] = 0;
        }
    }
    const int64_t end = NowNs();
    const Cost twinAfter = CostOf(twin), bareAfter = CostOf(bare);
    usleep(300000);
    stopping = true;
    for (std::thread& reader : readers) reader.join();
    for (int path = 0; path < 3; path++) Print("input", names[path], Latencies(sent[path], arrived[path]), drops[path]);
    const double seconds = static_cast<double>(end - start) / 1e9;
    PrintCost("bare", bareBefore, bareAfter, kInputEvents, seconds);
    PrintCost("twin", twinBefore, twinAfter, kInputEvents, seconds);
    std::fflush(stdout);

    // ---- force: plays and stops to the twin, the bare forwarder and B ----
    RealStick* sticks[3] = {&b, &c, &a};
    const std::string writeNodes[3] = {b.node, bareNode, twinNode};
    int programs[3];
    ff_effect rumbles[3];
    for (int path = 0; path < 3; path++) {
        programs[path] = open(writeNodes[path].c_str(), O_RDWR | O_CLOEXEC);
        rumbles[path] = ff_effect{};
        rumbles[path].type = FF_RUMBLE;
        rumbles[path].id = -1;
        rumbles[path].u.rumble.strong_magnitude = 0x4000;
        rumbles[path].replay.length = 1000;
        if (programs[path] < 0 || ioctl(programs[path], EVIOCSFF, &rumbles[path]) != 0) {
            std::printf("twin_speed: cannot load a rumble effect through %s: %s\n0 passed, 1 failed\n", names[path],
                        std::strerror(errno));
            return 1;
        }
    }
    usleep(100000);
    for (RealStick* stick : sticks) {
        std::lock_guard<std::mutex> guard(stick->lock);
        stick->ff.clear();
    }
    std::vector<int64_t> plays[3], stops[3];
    for (int k = 0; k < kForceRounds; k++) {
        for (int value : {1, 0}) {
            for (int path = 0; path < 3; path++) {
                (value == 1 ? plays : stops)[path].push_back(NowNs());
                WriteFf(programs[path], rumbles[path].id, value);
                usleep(3000);
            }
        }
    }
    usleep(200000);
    for (int path = 0; path < 3; path++)
        Print("force_play", names[path], Latencies(plays[path], Arrivals(sticks[path], 1)));
    for (int path = 0; path < 3; path++)
        Print("force_stop", names[path], Latencies(stops[path], Arrivals(sticks[path], 0)));
    for (int program : programs) close(program);

    int status = 0;
    for (pid_t child : {twin, bare}) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    DestroyStick(&a);
    DestroyStick(&b);
    DestroyStick(&c);
    std::printf("1 passed, 0 failed\n");
    return 0;
}
