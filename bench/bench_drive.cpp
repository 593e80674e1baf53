// stickwise_bench_drive: measurements that need a whole process each.
//
//   startup                   start as the program does (Qt backend, evdev
//                             joysticks and the simulated stick) and quit
//                             right after the first paint;
//                             prints the times and the peak RSS. With
//                             BENCH_T0_NS (CLOCK_MONOTONIC, ns) the time runs
//                             from that moment, else from main.
//   startup-series N          runs `startup` N times as fresh processes, the
//                             clock stamped just before exec; prints each run
//                             and the medians.
//   idle SECONDS [PAGE]       Qt backend, simulated stick on the real clock,
//                             PAGE (default info) shown, the program's own
//                             timer running: CPU time over SECONDS after 1 s.
//                             Under callgrind (--collect-atstart=no) it
//                             collects exactly those SECONDS.
//   idle-control SECONDS      the same measurement for a process that only
//                             wakes every 100 ms (no Qt, no program).
//   traffic PAGE TICKS [moving]
//                             headless backend, scriptable fake: device calls
//                             per tick after the first tick, per method;
//                             "moving" (Force Feedback page only) moves the
//                             Force X slider before every tick.
//   tick-times BACKEND PAGE TICKS
//                             times each tick alone (Qt: with its repaint);
//                             prints the median, 99th percentile and slowest.
//   callgrind BACKEND PAGE TICKS
//                             runs TICKS ticks with callgrind collecting only
//                             the ticks (run it under valgrind --tool=callgrind
//                             --instr-atstart=no --collect-atstart=no).
//   page-visits VISITS        Qt backend, simulated stick: every page in turn
//                             through its tab, each painted and the page left
//                             deleted; resident size after 60 visits of
//                             warm-up and after VISITS more, and the growth
//                             per visit (bench/page_visits_rss.sh).
// Output lines are key=value, for scripts/bench.sh.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(STICKWISE_HAVE_CALLGRIND_H)
#include <valgrind/callgrind.h>
#else
// Without valgrind's headers the marks do nothing (as they do outside valgrind).
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#define RUNNING_ON_VALGRIND 0
#endif

#include "app/page.h"
#include "bench_app.h"
#include "bench_qt.h"
#include "fakes/fake_dinput.h"
#include "platform/win/win_headless.h"

namespace {

int64_t g_startNs = 0;

int32_t PageByName(const char* name)
{
    for (int32_t page = 0; page < PAGES_COUNT; page++)
        if (std::strcmp(name, bench_PageName(page)) == 0) return page;
    std::fprintf(stderr, "unknown page '%s'\n", name);
    return -1;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system CPU time of this process, seconds.
void CpuSeconds(double* user, double* system)
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    *user = Seconds(usage.ru_utime);
    *system = Seconds(usage.ru_stime);
}

// ---- startup ----

struct StartupRun {
    HWND mainWindow = nullptr;
    int64_t backendNs = 0;
    int64_t windowNs = 0;
    int64_t paintNs = 0;
};

void OnFirstPaint(void* context)
{
    auto* run = static_cast<StartupRun*>(context);
    run->paintNs = bench_NowNs();
    win_SendMessage(run->mainWindow, WM_CLOSE, 0, 0);
}

int RunStartup(void)
{
    int64_t t0 = g_startNs;
    if (const char* stamp = std::getenv("BENCH_T0_NS")) t0 = std::strtoll(stamp, nullptr, 10);
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(BENCH_QT, BENCH_SIM_STICK_REAL_TIME) != 0) return 1;
    StartupRun run;
    run.backendNs = bench_NowNs();
    benchqt_OnFirstPaint(OnFirstPaint, &run);
    run.mainWindow = bench_StartMainWindow();
    if (run.mainWindow == nullptr) return 1;
    run.windowNs = bench_NowNs();
    const int32_t code = win_RunMessageLoop();
    bench_Stop(nullptr);
    if (run.paintNs == 0 || code != 0) {
        std::fprintf(stderr, "startup: no paint seen (loop code %d)\n", code);
        return 1;
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("startup_ms=%.3f exec_to_main_ms=%.3f main_to_backend_ms=%.3f backend_to_window_ms=%.3f "
                "window_to_paint_ms=%.3f maxrss_kib=%ld\n",
                Ms(run.paintNs - t0), Ms(g_startNs - t0), Ms(run.backendNs - g_startNs),
                Ms(run.windowNs - run.backendNs), Ms(run.paintNs - run.windowNs), usage.ru_maxrss);
    return 0;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

int RunStartupSeries(int32_t runs)
{
    std::vector<double> startup;
    std::vector<double> cpu;
    std::vector<double> rss;
    for (int32_t i = 0; i < runs; i++) {
        int channel[2];
        if (pipe(channel) != 0) return 1;
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            dup2(channel[1], STDOUT_FILENO);
            close(channel[0]);
            close(channel[1]);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(bench_NowNs()));
            setenv("BENCH_T0_NS", stamp, 1);
            char mode[] = "startup";
            char* arguments[] = {mode, mode, nullptr};
            char self[] = "/proc/self/exe";
            execv(self, arguments);
            _exit(127);
        }
        close(channel[1]);
        std::string output;
        char buffer[512];
        ssize_t got;
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
        close(channel[0]);
        int status = 0;
        rusage usage;
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "startup run %d failed\n", i);
            return 1;
        }
        double ms = 0.0;
        const size_t at = output.find("startup_ms=");
        if (at == std::string::npos || std::sscanf(output.c_str() + at, "startup_ms=%lf", &ms) != 1) {
            std::fprintf(stderr, "startup run %d printed no time\n", i);
            return 1;
        }
        // The child's whole CPU time: start-up plus a quick exit, and unlike
        // the wall time it does not grow while other work holds the cores.
        const double cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        startup.push_back(ms);
        cpu.push_back(cpuMs);
        rss.push_back(static_cast<double>(usage.ru_maxrss));
        std::printf("run=%d cpu_ms=%.1f %s", i, cpuMs, output.c_str());
    }
    std::printf("startup_ms_median=%.3f startup_ms_min=%.3f startup_ms_max=%.3f cpu_ms_median=%.1f "
                "maxrss_kib_median=%.0f maxrss_kib_max=%.0f runs=%d\n",
                Median(startup), *std::min_element(startup.begin(), startup.end()),
                *std::max_element(startup.begin(), startup.end()), Median(cpu), Median(rss),
                *std::max_element(rss.begin(), rss.end()), runs);
    return 0;
}

// ---- idle ----

// Ids of the Info page's texts.
constexpr int32_t kInfoFirstId = 200;
constexpr int32_t kInfoLastId = 230;
constexpr int32_t kInfoTextSize = 128;

struct IdleRun {
    HWND mainWindow = nullptr;
    double userStart = 0.0;
    double systemStart = 0.0;
    int64_t wallStart = 0;
    uint64_t paintsStart = 0;
    double userEnd = 0.0;
    double systemEnd = 0.0;
    int64_t wallEnd = 0;
    uint64_t paintsEnd = 0;
    char texts[kInfoLastId - kInfoFirstId + 1][kInfoTextSize] = {};
    int32_t textsChanged = 0;
};

void ReadInfoTexts(HWND mainWindow, char (*texts)[kInfoTextSize])
{
    for (int32_t id = kInfoFirstId; id <= kInfoLastId; id++)
        win_GetWindowText(win_GetDlgItem(mainWindow, id), texts[id - kInfoFirstId], kInfoTextSize);
}

void IdleBegin(void* context)
{
    auto* run = static_cast<IdleRun*>(context);
    CpuSeconds(&run->userStart, &run->systemStart);
    run->wallStart = bench_NowNs();
    run->paintsStart = benchqt_PaintCount();
    CALLGRIND_TOGGLE_COLLECT;
}

// After the measurement: the page must still be alive, so a moved stick
// shows up in its texts within a few ticks.
void IdleCheckTicks(void* context)
{
    auto* run = static_cast<IdleRun*>(context);
    char now[kInfoLastId - kInfoFirstId + 1][kInfoTextSize] = {};
    ReadInfoTexts(run->mainWindow, now);
    for (int32_t i = 0; i <= kInfoLastId - kInfoFirstId; i++)
        run->textsChanged += std::strcmp(now[i], run->texts[i]) != 0;
    win_SendMessage(run->mainWindow, WM_CLOSE, 0, 0);
}

void IdleEnd(void* context)
{
    auto* run = static_cast<IdleRun*>(context);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("idle");
    CpuSeconds(&run->userEnd, &run->systemEnd);
    run->wallEnd = bench_NowNs();
    run->paintsEnd = benchqt_PaintCount();
    ReadInfoTexts(run->mainWindow, run->texts);
    bench_MoveHand(37);
    benchqt_After(500, IdleCheckTicks, run);
}

int RunIdle(int32_t seconds, int32_t page)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(BENCH_QT, BENCH_SIM_STICK_REAL_TIME) != 0) return 1;
    IdleRun run;
    run.mainWindow = bench_StartMainWindow();
    if (run.mainWindow == nullptr || bench_SelectPage(run.mainWindow, page) != 0) return 1;
    benchqt_CountPaints();
    benchqt_After(1000, IdleBegin, &run);
    benchqt_After(1000 + static_cast<uint32_t>(seconds) * 1000u, IdleEnd, &run);
    const int32_t code = win_RunMessageLoop();
    bench_Stop(nullptr);
    if (code != 0 || run.wallEnd == 0) {
        std::fprintf(stderr, "idle: the run did not finish (loop code %d)\n", code);
        return 1;
    }
    if (page == PAGES_INFO && run.textsChanged == 0) {
        std::fprintf(stderr, "idle: the Info page did not follow a moved stick: no ticks ran\n");
        return 1;
    }
    const double wall = static_cast<double>(run.wallEnd - run.wallStart) / 1e9;
    const double user = run.userEnd - run.userStart;
    const double system = run.systemEnd - run.systemStart;
    const double cpu = user + system;
    std::printf("page=%s idle_wall_s=%.3f idle_cpu_s=%.4f user_s=%.4f system_s=%.4f idle_cpu_percent=%.3f "
                "paints_per_s=%.1f texts_changed_after_move=%d\n",
                bench_PageName(page), wall, cpu, user, system, 100.0 * cpu / wall,
                static_cast<double>(run.paintsEnd - run.paintsStart) / wall, run.textsChanged);
    return 0;
}

// The same measurement for a process that only wakes every 100 ms and does
// nothing: what a wake-up alone costs on this machine.
int RunIdleControl(int32_t seconds)
{
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int32_t wakes = seconds * 10;
    double userStart = 0.0;
    double systemStart = 0.0;
    int64_t wallStart = 0;
    for (int32_t i = -10; i < wakes; i++) // the first second settles
    {
        if (i == 0) {
            CpuSeconds(&userStart, &systemStart);
            wallStart = bench_NowNs();
        }
        next.tv_nsec += 100000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    double userEnd = 0.0;
    double systemEnd = 0.0;
    CpuSeconds(&userEnd, &systemEnd);
    const double wall = static_cast<double>(bench_NowNs() - wallStart) / 1e9;
    const double user = userEnd - userStart;
    const double system = systemEnd - systemStart;
    std::printf("page=control idle_wall_s=%.3f idle_cpu_s=%.4f user_s=%.4f system_s=%.4f idle_cpu_percent=%.3f "
                "paints_per_s=0.0\n",
                wall, user + system, user, system, 100.0 * (user + system) / wall);
    return 0;
}

// ---- traffic ----

constexpr int32_t kForceXSlider = 304;

// The fake's method names, with the two Release methods told apart.
const char* MethodName(int32_t method)
{
    if (method == FAKE_DEVICERELEASE) return "DeviceRelease";
    if (method == FAKE_EFFECTRELEASE) return "EffectRelease";
    return fake_MethodName(method);
}

// moveSlider: the Force X slider of the Force Feedback page moves before
// every tick, so every tick has new parameters to send (the counter's own
// check: uploads must show up then).
int RunTraffic(int32_t page, int32_t ticks, bool moveSlider)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(BENCH_HEADLESS, BENCH_FAKE) != 0) return 1;
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, page) != 0) return 1;
    fake_ClearCalls();
    if (bench_Tick(mainWindow, BENCH_HEADLESS, BENCH_FAKE) != 0) return 1;
    const char* label = moveSlider ? "forcefeedback_slider_moving" : bench_PageName(page);
    std::printf("page=%s first_tick:", label);
    for (int32_t method = 0; method < FAKE_METHOD_COUNT; method++)
        if (const int32_t count = fake_CountCalls(method, FAKE_ANY)) std::printf(" %s=%d", MethodName(method), count);
    std::printf("\n");

    fake_ClearCalls();
    HWND slider = win_GetDlgItem(mainWindow, kForceXSlider);
    for (int32_t i = 0; i < ticks; i++) {
        if (moveSlider && headless_SetTrackbarPos(slider, i % 2 == 0 ? 10 : 20) != 0) return 1;
        if (bench_Tick(mainWindow, BENCH_HEADLESS, BENCH_FAKE) != 0) return 1;
    }
    // Every method that was called, and the two uploads even when not.
    std::printf("page=%s ticks=%d per_tick:", label, ticks);
    for (int32_t method = 0; method < FAKE_METHOD_COUNT; method++) {
        const int32_t count = fake_CountCalls(method, FAKE_ANY);
        if (count != 0 || method == FAKE_DOWNLOAD || method == FAKE_SETPARAMETERS)
            std::printf(" %s=%.3f", MethodName(method), static_cast<double>(count) / ticks);
    }
    std::printf("\n");
    std::printf(
        "page=%s uploads_per_tick=%.3f\n", label,
        static_cast<double>(fake_CountCalls(FAKE_DOWNLOAD, FAKE_ANY) + fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY)) /
            ticks);
    bench_Stop(mainWindow);
    return 0;
}

// ---- tick times ----

// Times every tick on its own: the median, the 99th percentile and the
// slowest, which a mean over many ticks hides.
int RunTickTimes(BENCH_BACKEND backend, int32_t page, int32_t ticks)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(backend, BENCH_SIM_STICK) != 0) return 1;
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, page) != 0) return 1;
    const bool qt = backend == BENCH_QT;
    if (qt) bench_StopAppTimer(mainWindow);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(ticks));
    int32_t failed = 0;
    for (int32_t i = -20; i < ticks; i++) {
        bench_MoveHand(static_cast<uint32_t>(i + 20));
        const int64_t start = bench_NowNs();
        failed += bench_Tick(mainWindow, backend, BENCH_SIM_STICK) != 0;
        if (qt) benchqt_ProcessEvents();
        if (i >= 0) // the first 20 warm up
            times.push_back(static_cast<double>(bench_NowNs() - start) / 1e3);
    }
    bench_Stop(mainWindow);
    if (failed != 0) {
        std::fprintf(stderr, "tick-times: %d ticks were not delivered\n", failed);
        return 1;
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const size_t p99 = std::min(sorted.size() - 1, (sorted.size() * 99) / 100);
    std::printf("backend=%s page=%s ticks=%d median_us=%.2f p99_us=%.2f max_us=%.2f\n", qt ? "qt" : "headless",
                bench_PageName(page), ticks, Median(times), sorted[p99], sorted.back());
    return 0;
}

// ---- callgrind ----

int RunCallgrind(BENCH_BACKEND backend, int32_t page, int32_t ticks)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(backend, BENCH_SIM_STICK) != 0) return 1;
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, page) != 0) return 1;
    const bool qt = backend == BENCH_QT;
    if (qt) bench_StopAppTimer(mainWindow);
    uint32_t step = 0;
    for (; step < 20; step++) {
        bench_MoveHand(step);
        bench_Tick(mainWindow, backend, BENCH_SIM_STICK);
        if (qt) benchqt_ProcessEvents();
    }
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    int32_t failed = 0;
    for (int32_t i = 0; i < ticks; i++, step++) {
        bench_MoveHand(step);
        CALLGRIND_TOGGLE_COLLECT;
        failed += bench_Tick(mainWindow, backend, BENCH_SIM_STICK) != 0;
        if (qt) benchqt_ProcessEvents();
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT("ticks");
    CALLGRIND_STOP_INSTRUMENTATION;
    bench_Stop(mainWindow);
    if (failed != 0) {
        std::fprintf(stderr, "callgrind: %d ticks were not delivered\n", failed);
        return 1;
    }
    std::printf("callgrind backend=%s page=%s ticks=%d running_on_valgrind=%d\n", qt ? "qt" : "headless",
                bench_PageName(page), ticks, static_cast<int>(RUNNING_ON_VALGRIND));
    return 0;
}

// ---- page visits ----

long ResidentKib(void)
{
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
        }
        std::fclose(status);
    }
    return kib;
}

int RunPageVisits(int32_t visits)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(BENCH_QT, BENCH_SIM_STICK) != 0) return 1;
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr) return 1;
    bench_StopAppTimer(mainWindow);
    constexpr int32_t kWarmUp = 60;
    long before = 0;
    for (int32_t i = -kWarmUp; i < visits; i++) {
        // Every page in turn, from the second one on, as Ctrl+Tab steps.
        const int32_t page = ((i + kWarmUp) + 1) % PAGES_COUNT;
        if (bench_SelectPage(mainWindow, page) != 0) return 1;
        benchqt_ProcessEvents();
        benchqt_DeletePending();
        if (i == -1) before = ResidentKib();
    }
    const long after = ResidentKib();
    bench_Stop(mainWindow);
    std::printf("platform=offscreen page_visits=%d rss_before_kib=%ld rss_after_kib=%ld bytes_per_visit=%ld\n", visits,
                before, after, (after - before) * 1024 / visits);
    return 0;
}

int Usage(void)
{
    std::fprintf(stderr, "usage: stickwise_bench_drive startup | startup-series N | idle SECONDS [PAGE] |\n"
                         "       idle-control SECONDS |\n"
                         "       traffic PAGE TICKS [moving] | tick-times headless|qt PAGE TICKS |\n"
                         "       callgrind headless|qt PAGE TICKS | page-visits VISITS\n"
                         "pages: files info forcefeedback forces effects misc\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    g_startNs = bench_NowNs();
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "startup") return RunStartup();
    if (mode == "startup-series" && argc == 3) return RunStartupSeries(std::max(1, std::atoi(argv[2])));
    if (mode == "idle-control" && argc == 3) return RunIdleControl(std::max(1, std::atoi(argv[2])));
    if (mode == "idle" && (argc == 3 || argc == 4)) {
        const int32_t page = argc == 4 ? PageByName(argv[3]) : PAGES_INFO;
        return page < 0 ? 2 : RunIdle(std::max(1, std::atoi(argv[2])), page);
    }
    if (mode == "traffic" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "moving") == 0))) {
        const int32_t page = PageByName(argv[2]);
        if (argc == 5 && page != PAGES_FORCE_FEEDBACK) return Usage();
        return page < 0 ? 2 : RunTraffic(page, std::max(1, std::atoi(argv[3])), argc == 5);
    }
    if (mode == "tick-times" && argc == 5) {
        const int32_t page = PageByName(argv[3]);
        const BENCH_BACKEND backend = std::strcmp(argv[2], "qt") == 0 ? BENCH_QT : BENCH_HEADLESS;
        return page < 0 ? 2 : RunTickTimes(backend, page, std::max(1, std::atoi(argv[4])));
    }
    if (mode == "callgrind" && argc == 5) {
        const int32_t page = PageByName(argv[3]);
        const BENCH_BACKEND backend = std::strcmp(argv[2], "qt") == 0 ? BENCH_QT : BENCH_HEADLESS;
        return page < 0 ? 2 : RunCallgrind(backend, page, std::max(1, std::atoi(argv[4])));
    }
    if (mode == "page-visits" && argc == 3) return RunPageVisits(std::max(1, std::atoi(argv[2])));
    return Usage();
}
