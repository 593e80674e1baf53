// Cost of one 100 ms tick of each page: wall time per tick, heap
// allocations per tick and (on Qt) paint events per tick. On Qt the
// allocations are counted apart: allocs_per_tick during the tick work
// (the program and the window layer's widget updates), paint_allocs_per_tick
// while Qt then delivers the pending events and paints.
//
//   headless/<page>   the program's own tick work on the headless backend
//   qt/<page>         the same on the Qt backend, with the window repainted
//                     after each tick (QT_QPA_PLATFORM=offscreen)
//   headless/forcefeedback_slider_moving   a slider moves on every tick, so
//                     every tick sends new parameters to the device
//   sim_physics_100ms the simulated stick's 100 steps of physics alone (part
//                     of every tick above, where it stands in for hardware)
//
// Every tick moves the simulated stick's hand first (outside the allocation
// count), so the Info page always has new values to show.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "alloc_count.h"
#include "app/page.h"
#include "app/scope.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "bench_app.h"
#include "bench_qt.h"
#include "platform/dinput/sim_stick.h"
#include "platform/win/win_headless.h"
#include "virtual/vwin.h"

namespace {

constexpr int32_t kWarmUpTicks = 20;
constexpr int32_t kForceXSlider = 304;

struct TickCase {
    BENCH_BACKEND backend;
    int32_t page;
    bool moveSlider;
};

void MoveSlider(HWND mainWindow, BENCH_BACKEND backend, uint32_t step)
{
    HWND slider = win_GetDlgItem(mainWindow, kForceXSlider);
    const int32_t position = (step % 2u) == 0u ? 10 : 20;
    if (backend == BENCH_HEADLESS)
        headless_SetTrackbarPos(slider, position);
    else
        win_SendMessage(slider, TBM_SETPOS, 1, position);
}

void RunTicks(benchmark::State& state, TickCase tick)
{
    BenchSandbox sandbox;
    if (!sandbox.ok()) {
        state.SkipWithError("no sandbox directory");
        return;
    }
    if (bench_UseBackends(tick.backend, BENCH_SIM_STICK) != 0) {
        state.SkipWithError("backend cannot start");
        return;
    }
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, tick.page) != 0) {
        state.SkipWithError("main window or page did not start");
        bench_Stop(mainWindow);
        return;
    }
    if (tick.moveSlider && win_GetDlgItem(mainWindow, kForceXSlider) == nullptr) {
        state.SkipWithError("no Force X slider");
        bench_Stop(mainWindow);
        return;
    }
    const bool qt = tick.backend == BENCH_QT;
    if (qt) {
        bench_StopAppTimer(mainWindow);
        benchqt_CountPaints();
    }

    uint32_t step = 0;
    for (; step < kWarmUpTicks; step++) {
        bench_MoveHand(step);
        if (tick.moveSlider) MoveSlider(mainWindow, tick.backend, step);
        bench_Tick(mainWindow, tick.backend, BENCH_SIM_STICK);
        if (qt) benchqt_ProcessEvents();
    }

    uint64_t allocations = 0;
    uint64_t paintAllocations = 0;
    int64_t failedTicks = 0;
    const uint64_t paintsBefore = benchqt_PaintCount();
    for (auto _ : state) {
        bench_MoveHand(step);
        if (tick.moveSlider) MoveSlider(mainWindow, tick.backend, step);
        step++;
        alloc_Start();
        failedTicks += bench_Tick(mainWindow, tick.backend, BENCH_SIM_STICK) != 0;
        allocations += alloc_Stop();
        if (qt) {
            alloc_Start();
            benchqt_ProcessEvents();
            paintAllocations += alloc_Stop();
        }
    }
    if (failedTicks != 0) state.SkipWithError("a tick was not delivered");
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (qt)
        state.counters["paint_allocs_per_tick"] =
            benchmark::Counter(static_cast<double>(paintAllocations), benchmark::Counter::kAvgIterations);
    if (qt)
        state.counters["paints_per_tick"] = benchmark::Counter(static_cast<double>(benchqt_PaintCount() - paintsBefore),
                                                               benchmark::Counter::kAvgIterations);
    bench_Stop(mainWindow);
}

void SimPhysics(benchmark::State& state)
{
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(BENCH_HEADLESS, BENCH_SIM_STICK) != 0) {
        state.SkipWithError("backend cannot start");
        return;
    }
    HWND mainWindow = bench_StartMainWindow();
    // The Force Feedback page's first ticks start its continuous effects.
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, PAGES_FORCE_FEEDBACK) != 0) {
        state.SkipWithError("main window did not start");
        bench_Stop(mainWindow);
        return;
    }
    for (uint32_t step = 0; step < kWarmUpTicks; step++) bench_Tick(mainWindow, BENCH_HEADLESS, BENCH_SIM_STICK);
    uint64_t allocations = 0;
    for (auto _ : state) {
        alloc_Start();
        sim_AdvanceTime(100);
        allocations += alloc_Stop();
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    bench_Stop(mainWindow);
}

int64_t SimClockUs(void) { return sim_NowMs() * 1000; }

// Starts the device's Twitch (both its effects: two commands).
void StartTwitch(uint32_t step)
{
    EJOY_EFFECT_TWITCH* twitch = ejoy_EffectAsTwitch(ejoy_EffectFind(ejoy_InfoCurrent(), EJOY_KIND_TWITCH));
    if (twitch == nullptr) return;
    twitch->x = (step % 2u) == 0u ? 0.8f : -0.6f;
    twitch->y = 0.3f;
    twitch->duration = 400;
    twitch->buzzOn = 1;
    ejoy_EffectStart(&twitch->effect);
}

struct ScopeCase {
    BENCH_BACKEND backend;
    bool busy; // Twitches keep the ring full; else nothing plays
};

void ScopeRedraw(benchmark::State& state, ScopeCase scopeCase)
{
    const BENCH_BACKEND backend = scopeCase.backend;
    BenchSandbox sandbox;
    if (!sandbox.ok() || bench_UseBackends(backend, BENCH_SIM_STICK) != 0) {
        state.SkipWithError("backend cannot start");
        return;
    }
    ejoy_EffectSetClock(SimClockUs);
    HWND mainWindow = bench_StartMainWindow();
    if (mainWindow == nullptr || bench_SelectPage(mainWindow, PAGES_MISC) != 0 || scope_Open() != 0) {
        state.SkipWithError("main window or scope did not start");
        bench_Stop(mainWindow);
        ejoy_EffectSetClock(nullptr);
        return;
    }
    const bool qt = backend == BENCH_QT;
    if (qt) {
        bench_StopAppTimer(mainWindow);
        win_KillTimer(scope_Window(), SCOPE_TIMER_ID);
        benchqt_CountPaints();
    }
    win_MoveWindow(scope_Window(), 0, 0, 760, 420, 1);
    // Fill the ring: a Twitch every 160 ms (two commands) keeps all of its
    // EJOY_COMMAND_RING commands within the 10 s shown.
    uint32_t step = 0;
    for (; step < 8u * static_cast<uint32_t>(EJOY_COMMAND_RING); step++) {
        sim_AdvanceTime(SCOPE_TIMER_MS);
        if (scopeCase.busy && step % 8u == 0u) StartTwitch(step / 8u);
        scope_Refresh();
    }
    if (qt) benchqt_ProcessEvents();
    uint64_t allocations = 0;
    uint64_t paintAllocations = 0;
    const uint64_t paintsBefore = qt ? benchqt_PaintCount() : 0;
    for (auto _ : state) {
        sim_AdvanceTime(SCOPE_TIMER_MS);
        if (scopeCase.busy && step % 8u == 0u) StartTwitch(step / 8u);
        step++;
        alloc_Start();
        scope_Refresh();
        allocations += alloc_Stop();
        if (qt) {
            alloc_Start();
            benchqt_ProcessEvents();
            paintAllocations += alloc_Stop();
        }
    }
    state.counters["commands_in_ring"] = static_cast<double>(ejoy_EffectCommandCount(ejoy_InfoCurrent()));
    state.counters["allocs_per_redraw"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (qt) {
        state.counters["paint_allocs_per_redraw"] =
            benchmark::Counter(static_cast<double>(paintAllocations), benchmark::Counter::kAvgIterations);
        state.counters["paints_per_redraw"] = benchmark::Counter(
            static_cast<double>(benchqt_PaintCount() - paintsBefore), benchmark::Counter::kAvgIterations);
    }
    bench_Stop(mainWindow);
    ejoy_EffectSetClock(nullptr);
}

// One effect of each kind the virtual stick moves under, all playing.
void FeedPlayingEffects(void)
{
    const uint16_t types[] = {FF_CONSTANT, FF_PERIODIC, FF_RAMP, FF_SPRING, FF_DAMPER, FF_FRICTION, FF_INERTIA};
    int16_t id = 0;
    for (const uint16_t type : types) {
        REC_EVENT upload;
        upload.kind = REC_UPLOAD;
        upload.us = 1000 * id;
        upload.id = id;
        upload.effect.type = type;
        upload.effect.id = id;
        upload.effect.direction = static_cast<uint16_t>(0x2000 * id);
        if (type == FF_PERIODIC) {
            upload.effect.u.periodic.waveform = FF_SINE;
            upload.effect.u.periodic.period = 700;
            upload.effect.u.periodic.magnitude = 0x3000;
        } else if (type == FF_CONSTANT) {
            upload.effect.u.constant.level = 0x3000;
        } else if (type == FF_RAMP) {
            upload.effect.u.ramp.start_level = 0x1000;
            upload.effect.u.ramp.end_level = 0x3000;
        } else {
            for (ff_condition_effect& axis : upload.effect.u.condition)
                axis = ff_condition_effect{0x7FFF, 0x7FFF, 0x2000, 0x2000, 0, 0};
        }
        vwin_Feed(&upload);
        REC_EVENT play;
        play.kind = REC_PLAY;
        play.us = upload.us + 500;
        play.id = id;
        play.value = 1;
        vwin_Feed(&play);
        id++;
    }
}

void VirtualStep(benchmark::State& state, BENCH_BACKEND backend)
{
    if (bench_UseBackends(backend, BENCH_FAKE) != 0) {
        state.SkipWithError("backend cannot start");
        return;
    }
    HWND window = vwin_OpenFed(nullptr);
    if (window == nullptr) {
        state.SkipWithError("the virtual stick's window did not open");
        return;
    }
    win_MoveWindow(window, 0, 0, VWIN_WIDTH, VWIN_HEIGHT, 1);
    const bool qt = backend == BENCH_QT;
    if (qt) benchqt_CountPaints();
    FeedPlayingEffects();
    int64_t now = 10000;
    for (int32_t step = 0; step < 200; step++) vwin_StepTo(now += VMOVE_STEP_MS * 1000);
    if (qt) benchqt_ProcessEvents();
    uint64_t allocations = 0;
    uint64_t paintAllocations = 0;
    const uint64_t paintsBefore = qt ? benchqt_PaintCount() : 0;
    for (auto _ : state) {
        alloc_Start();
        vwin_StepTo(now += VMOVE_STEP_MS * 1000);
        allocations += alloc_Stop();
        if (qt) {
            alloc_Start();
            benchqt_ProcessEvents();
            paintAllocations += alloc_Stop();
        }
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (qt) {
        state.counters["paint_allocs_per_step"] =
            benchmark::Counter(static_cast<double>(paintAllocations), benchmark::Counter::kAvgIterations);
        state.counters["paints_per_step"] = benchmark::Counter(static_cast<double>(benchqt_PaintCount() - paintsBefore),
                                                               benchmark::Counter::kAvgIterations);
    }
    vwin_Close();
    if (qt) benchqt_ProcessEvents();
}

void Register(const char* backendName, BENCH_BACKEND backend)
{
    for (int32_t page = 0; page < PAGES_COUNT; page++) {
        char name[64];
        std::snprintf(name, sizeof name, "tick/%s/%s", backendName, bench_PageName(page));
        benchmark::RegisterBenchmark(name, RunTicks, TickCase{backend, page, false})
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (alloc_SelfCheck() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register("headless", BENCH_HEADLESS);
    benchmark::RegisterBenchmark("tick/headless/forcefeedback_slider_moving", RunTicks,
                                 TickCase{BENCH_HEADLESS, PAGES_FORCE_FEEDBACK, true})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("sim_physics_100ms", SimPhysics)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("scope/headless", ScopeRedraw, ScopeCase{BENCH_HEADLESS, true})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("scope_idle/headless", ScopeRedraw, ScopeCase{BENCH_HEADLESS, false})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("virtual_step/headless", VirtualStep, BENCH_HEADLESS)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    if (std::getenv("QT_QPA_PLATFORM") != nullptr || std::getenv("DISPLAY") != nullptr) {
        Register("qt", BENCH_QT);
        benchmark::RegisterBenchmark("virtual_step/qt", VirtualStep, BENCH_QT)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("scope/qt", ScopeRedraw, ScopeCase{BENCH_QT, true})
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("scope_idle/qt", ScopeRedraw, ScopeCase{BENCH_QT, false})
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
