#!/usr/bin/env python3
"""Turns the raw outputs of scripts/bench.sh into bench/RESULTS.md (stdout).

Usage: make_results.py RESULTS_DIR
       make_results.py --side-by-side-only RESULTS_DIR   (that section alone)
       make_results.py --page-visits-only RESULTS_DIR    (that section alone)
       make_results.py --twin-speed-only RESULTS_DIR     (that section alone)
"""
import datetime
import json
import os
import platform
import re
import subprocess
import sys

PAGES = ["files", "info", "forcefeedback", "forces", "effects", "misc"]
TICK_GOAL_US = 1000.0
STARTUP_GOAL_MS = 60.0
RSS_GOAL_KIB = 35 * 1024
IDLE_GOAL_PERCENT = 0.5
PAGE_VISIT_GOAL_BYTES = 1024
TWIN_ADDED_P99_GOAL_US = 1000.0
TWIN_CPU_GOAL_PERCENT = 2.0


def read(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return handle.read()
    except OSError:
        return ""


def pairs(line):
    """key=value words of one line as a dict of strings."""
    return dict(re.findall(r"(\w+)=(\S+)", line))


def last_pairs(text, key):
    """key=value pairs of the last line containing key."""
    lines = [line for line in text.splitlines() if key + "=" in line]
    return pairs(lines[-1]) if lines else {}


def fmt_plain(value):
    return "–" if value is None else format(value, "g")


def verdict(ok, value=None, limit=None):
    if ok is None:
        return "not measured"
    text = "**met**" if ok else "**MISSED**"
    if value is not None and limit and abs(value - limit) <= 0.1 * limit:
        text += " (within 10 % of the goal)"
    return text


def machine():
    model = ""
    for line in read("/proc/cpuinfo").splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    mem_kib = 0
    for line in read("/proc/meminfo").splitlines():
        if line.startswith("MemTotal:"):
            mem_kib = int(line.split()[1])
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                            check=False).stdout.strip()
    return {
        "cpus": os.cpu_count(),
        "model": model,
        "mem": f"{mem_kib / 1024 / 1024:.1f} GiB",
        "kernel": platform.release(),
        "commit": commit,
    }


def tick_rows(results):
    data = json.loads(read(os.path.join(results, "ticks.json")) or "{}")
    rows = {}
    for bench in data.get("benchmarks", []):
        if bench.get("aggregate_name") != "median":
            continue
        name = bench["run_name"].removesuffix("/real_time")
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[bench["time_unit"]]
        rows[name] = {
            "real": bench["real_time"] * scale,
            "cpu": bench["cpu_time"] * scale,
            "allocs": bench.get("allocs_per_tick", bench.get("allocs_per_redraw")),
            "paint_allocs": bench.get("paint_allocs_per_tick", bench.get("paint_allocs_per_redraw")),
            "paints": bench.get("paints_per_tick", bench.get("paints_per_redraw")),
            "error": bench.get("error_message"),
        }
    for bench in data.get("benchmarks", []):
        if bench.get("error_occurred"):
            rows[bench["run_name"]] = {"error": bench.get("error_message", "error")}
    return rows, data.get("context", {})


SCOPE_REDRAWS_PER_SECOND = 50  # its 20 ms timer


def scope_section(ticks, w):
    """The Scope window's redraw: what its timer costs while it is open."""
    def fmt(value, spec="g"):
        return "–" if value is None else format(value, spec)

    w("## Scope window")
    w("")
    w("One redraw of the open Scope window (760 x 420: 708 samples per line) as its 20 ms timer makes it: the "
      "stick's position polled, every line computed per pixel column from the device's command ring, the picture "
      "handed to the control and, on Qt, painted. Busy: a Twitch (kick and fading buzz) started every 160 ms, so "
      "all 128 commands of the ring lie in the 10 s shown and every line is a full-height wave, the worst case. "
      "Idle: nothing plays and the stick rests, so the picture does not change and is not repainted. While the "
      "window is closed nothing of it runs; the command ring costs one copy of the effect's parameters per start "
      "or stop on the tick path (no allocation).")
    w("")
    w("| Case | Backend | Wall µs | CPU µs | Allocs/redraw | Paint allocs/redraw | Paints/redraw | "
      f"CPU at {SCOPE_REDRAWS_PER_SECOND} redraws/s |")
    w("|---|---|---|---|---|---|---|---|")
    for name, label in (("scope", "busy"), ("scope_idle", "idle")):
        for backend in ("headless", "qt"):
            row = ticks.get(f"{name}/{backend}", {})
            cpu = row.get("cpu")
            share = None if cpu is None else cpu * SCOPE_REDRAWS_PER_SECOND / 1e4
            w(f"| {label} | {backend} | {fmt(row.get('real'), '.1f')} | {fmt(cpu, '.1f')} | "
              f"{fmt(row.get('allocs'), '.3g')} | {fmt(row.get('paint_allocs'), '.4g')} | "
              f"{fmt(row.get('paints'), '.3g')} | {fmt(share, '.2f')} % |")
    w("")
    busy = ticks.get("scope/qt", {}).get("cpu")
    own = ticks.get("scope/headless", {}).get("cpu")
    if busy is not None and own is not None:
        w(f"Against the tick budget (1 ms): the busiest redraw on Qt takes {busy:.0f} µs of CPU "
          f"({verdict(busy <= 1000.0, busy, 1000.0)}), of which the program's own work (the headless row) is "
          f"{own:.0f} µs and allocates nothing; the rest is Qt drawing about a dozen full-height waves of 708 "
          "points (wide pens are drawn as one-pixel lines side by side: a wide pen's stroker was 30 times slower). "
          "The wall times above the CPU times are waits for a core on the loaded machine.")
        w("")


SIDE_RSS_RATIO_GOAL = 1.1
SIDE_TERM_GOAL_MS = 10.0


def side_by_side_runs(results):
    """Per-program start rows and summary of bench/measure_window.sh."""
    text = read(os.path.join(results, "side-by-side", "side-by-side.txt"))
    rows, summary, header = {}, {}, []
    for line in text.splitlines():
        if line.startswith("# "):
            header.append(line[2:])
        elif line.startswith("summary "):
            p = pairs(line)
            summary[p["program"]] = p
        elif line.startswith("program=") and " run=warm " not in line:
            p = pairs(line)
            if p.get("result") == "OK":
                rows.setdefault(p["program"], []).append(p)
    return rows, summary, header


def side_by_side_section(results, w):
    """Stickwise beside jstest-gtk (bench/measure_window.sh): the four goals."""
    rows, summary, header = side_by_side_runs(results)
    sw, js = summary.get("stickwise"), summary.get("jstest-gtk")
    w("## Side by side with jstest-gtk")
    w("")
    if not sw or not js or int(sw.get("runs", 0)) == 0 or int(js.get("runs", 0)) == 0:
        w("Not measured (`bench/measure_window.sh` wrote no results).")
        w("")
        return
    w("`bench/measure_window.sh`: `stickwise` (Release) and Debian's `jstest-gtk` (and a bare Qt window, below) "
      "started in turn in one "
      "Xvfb (1600 x 1200, no window manager, no session bus, the same fresh settings folder for the whole series), "
      "watched from outside by `bench/measure_window.c`: fork to the main window viewable (the root window's "
      "MapNotify wakes the watcher), then after a settling second a few idle seconds on the first page "
      "(Stickwise: File/Joysticks; no joystick attached), wake-ups counted as voluntary context switches of all "
      "threads and CPU from their schedstat, then SIGTERM to the process reaped (SIGCHLD), and the peak RSS "
      "(`ru_maxrss`, the whole life). One warm-up start of each is not counted.")
    w("")
    if header:
        w("Run: " + "; ".join(header) + ".")
        w("")

    def num(p, key):
        return float(p[key]) if key in p else None

    def ratio(a, b):
        return f"{a / b:.2f}" if a is not None and b else "–"

    n_sw, n_js = int(sw["runs"]), int(js["runs"])
    map_sw, map_js = num(sw, "map_ms_median"), num(js, "map_ms_median")
    rss_sw, rss_js = num(sw, "maxrss_kb_median"), num(js, "maxrss_kb_median")
    wake_sw, wake_js = num(sw, "wakeups_per_s_median"), num(js, "wakeups_per_s_median")
    wake_sw_max = num(sw, "wakeups_per_s_max")
    term_sw, term_js = num(sw, "term_ms_median"), num(js, "term_ms_median")
    within = sum(1 for r in rows.get("stickwise", []) if float(r["term_ms"]) <= SIDE_TERM_GOAL_MS)
    cpu_sw, cpu_js = num(sw, "idle_cpu_pct_median"), num(js, "idle_cpu_pct_median")
    w(f"| Measure (median of {n_sw} / {n_js} starts) | stickwise | jstest-gtk | Ratio | Goal | Verdict |")
    w("|---|---|---|---|---|---|")
    w(f"| Start to mapped window | {map_sw:.1f} ms (min {num(sw, 'map_ms_min'):.1f}, max {num(sw, 'map_ms_max'):.1f}) | "
      f"{map_js:.1f} ms (min {num(js, 'map_ms_min'):.1f}, max {num(js, 'map_ms_max'):.1f}) | {ratio(map_sw, map_js)} | "
      f"no slower than jstest-gtk | {verdict(map_sw <= map_js, map_sw, map_js)} |")
    w(f"| Peak RSS | {rss_sw / 1024:.1f} MiB | {rss_js / 1024:.1f} MiB | {ratio(rss_sw, rss_js)} | "
      f"≤ {SIDE_RSS_RATIO_GOAL:g} × jstest-gtk ({SIDE_RSS_RATIO_GOAL * rss_js / 1024:.1f} MiB) | "
      f"{verdict(rss_sw <= SIDE_RSS_RATIO_GOAL * rss_js, rss_sw, SIDE_RSS_RATIO_GOAL * rss_js)} |")
    w(f"| Idle wake-ups on the first page | {wake_sw:g}/s (max {wake_sw_max:g}/s; CPU {cpu_sw:.3f} %) | "
      f"{wake_js:g}/s (CPU {cpu_js:.3f} %) | – | none while the page has no tick work | "
      f"{verdict(wake_sw_max == 0)} |")
    w(f"| SIGTERM to exit | {term_sw:.1f} ms (min {num(sw, 'term_ms_min'):.1f}, max {num(sw, 'term_ms_max'):.1f}; "
      f"{within} of {n_sw} within {SIDE_TERM_GOAL_MS:g} ms) | {term_js:.1f} ms (killed by the signal's default "
      f"action) | {ratio(term_sw, term_js)} | ≤ {SIDE_TERM_GOAL_MS:g} ms | "
      f"{verdict(term_sw <= SIDE_TERM_GOAL_MS, term_sw, SIDE_TERM_GOAL_MS)} |")
    w("")
    qt = summary.get("qt-window")
    if qt and int(qt.get("runs", 0)) > 0:
        map_qt, rss_qt = num(qt, "map_ms_median"), num(qt, "maxrss_kb_median")
        w(f"Beside them, in the same rotation, the least a Qt 6 Widgets program can be with a window of Stickwise's "
          f"size (`bench/qt_window.cpp`: one label, nothing else; {int(qt['runs'])} starts): start to mapped window "
          f"{map_qt:.1f} ms ({ratio(map_qt, map_js)} × jstest-gtk), peak RSS {rss_qt / 1024:.1f} MiB "
          f"({ratio(rss_qt, rss_js)} × jstest-gtk), SIGTERM to exit {num(qt, 'term_ms_median'):.1f} ms. "
          f"That is Qt's own floor here: Stickwise's start is {map_sw - map_qt:.1f} ms and its peak RSS "
          f"{(rss_sw - rss_qt) / 1024:.1f} MiB above it.")
        w("")
    w(f"Threads after start: stickwise {num(sw, 'threads_median'):g}, jstest-gtk {num(js, 'threads_median'):g}. "
      "Stickwise's window is three quarters of the screen (1200 x 900 here: a 4.1 MiB window buffer shared with "
      "the X server, counted in its RSS); jstest-gtk's is 450 x 310 and drawn in the X server. On SIGTERM "
      "Stickwise stops every force, saves its settings (written and synced) and closes its window before it "
      "exits; jstest-gtk has nothing to keep and dies at once.")
    w("")


def page_visit_rows(results):
    """platform -> key=value pairs of bench/page_visits_rss.sh's lines."""
    rows = {}
    for line in read(os.path.join(results, "page-visits.txt")).splitlines():
        p = pairs(line)
        if "bytes_per_visit" in p:
            rows[p["platform"]] = p
    return rows


def page_visit_goal_rows(results, w):
    for platform, p in page_visit_rows(results).items():
        per = int(p["bytes_per_visit"])
        w(f"| Memory per page visit ≤ 1 kB after warm-up ({platform}, every page in turn, "
          f"{int(p['page_visits']):,} visits) | {per:,} bytes | {verdict(per <= PAGE_VISIT_GOAL_BYTES)} |")


def page_visits_section(results, w):
    rows = page_visit_rows(results)
    w("## Memory over page visits")
    w("")
    w("`bench/page_visits_rss.sh`: every page in turn (File, Info, Force Feedback, Forces, Effects, Misc, "
      "File, ...) 60 times to warm up, then the visits counted; resident size before and after. Offscreen: "
      "`stickwise_bench_drive page-visits` selects each tab as a click does, lets Qt paint the page and "
      "delete the page left. Xvfb: the real program with the openbox window manager, Ctrl+Tab typed with "
      "xdotool.")
    w("")
    w("| Platform | Visits | RSS before | RSS after | Bytes per visit |")
    w("|---|---|---|---|---|")
    for platform, p in rows.items():
        w(f"| {platform} | {int(p['page_visits']):,} | {int(p['rss_before_kib']) / 1024:.1f} MiB | "
          f"{int(p['rss_after_kib']) / 1024:.1f} MiB | {int(p['bytes_per_visit']):,} |")
    w("")
    w("Before the style gave every widget one shared palette (ClassicStyle::polish) the same runs grew "
      "10,670 bytes a visit offscreen (42 to 72 MiB over 3,000 visits) and 10,276 on Xvfb (over 1,800 visits): each "
      "control made for a page got a palette copy with a cache key of its own, and Fusion keeps what it "
      "paints in QPixmapCache under that key, so every visit added its pictures to the cache.")
    w("")


def twin_speed_rows(results):
    """(what, path) -> key=value pairs of bench/twin_speed.sh's lines."""
    rows = {}
    for line in read(os.path.join(results, "twin-speed.txt")).splitlines():
        if not line.startswith("twin_speed "):
            continue
        words = line.split()
        p = pairs(line)
        key = (words[1], p.get("path", ""))
        rows[key] = p
    return rows


def twin_speed_goal_rows(results, w):
    rows = twin_speed_rows(results)
    host = rows.get(("host", ""), {})
    where = f"test VM, {host.get('accel', 'tcg').upper()}, {host.get('vcpus', '1')} vCPU"
    for what, label in (("input", "an input event, real stick → program reading the twin"),
                        ("force_play", "a play, program → twin → real stick"),
                        ("force_stop", "a stop, program → twin → real stick")):
        direct, twin = rows.get((what, "direct")), rows.get((what, "twin"))
        if not direct or not twin:
            continue
        added = float(twin["p99_us"]) - float(direct["p99_us"])
        w(f"| The twin adds ≤ 1 ms at p99 to {label} ({where}) | {added / 1000:+.2f} ms "
          f"(p99 {float(twin['p99_us']) / 1000:.2f} ms through the twin, {float(direct['p99_us']) / 1000:.2f} ms "
          f"directly) | {verdict(added <= TWIN_ADDED_P99_GOAL_US)} |")
    cpu = rows.get(("cpu", "twin"))
    if cpu:
        percent = float(cpu["core_percent"])
        bare = rows.get(("cpu", "bare"))
        against = f"; a bare forwarder {float(bare['core_percent']):.1f} %" if bare else ""
        w(f"| The twin uses < 2 % of a core forwarding 1000 events/s ({where}) | {percent:.1f} % "
          f"({float(cpu['events_per_s']):.0f} events/s for {float(cpu['seconds']):.1f} s{against}) | "
          f"{verdict(percent < TWIN_CPU_GOAL_PERCENT)} |")


def twin_speed_section(results, w):
    rows = twin_speed_rows(results)
    if not rows:
        return
    host = rows.get(("host", ""), {})
    accel = host.get("accel", "tcg")
    vcpus = host.get("vcpus", "1")
    setup = rows.get(("setup", ""), {})
    w("## Twin speed")
    w("")
    w("`bench/twin_speed.sh` (`stickwise_bench_twin` booted in the kernel tests' VM: Debian's kernel under "
      f"QEMU, {vcpus} virtual CPU{'s' if vcpus != '1' else ''}, guest clock source "
      f"{setup.get('clocksource', '?')}). Three uinput sticks stand for 1 kHz USB sticks: A behind "
      "`stickwise --twin` (a child process, as a user starts it), B read and driven directly, C behind a "
      "bare forwarder (a child process written in the bench that only polls, reads and writes between C's "
      "node and a uinput twin of its own, uploads, erases, plays and stops passed on, no stop held, nothing "
      "shown), all in the same run with the same traffic interleaved (the order turning every millisecond). "
      "Input: 1000 ABS_X changes a second on each for 10 s, timed from the write on the stick's uinput side "
      "to a reader of the twin (A), of B's node or of the bare forwarder's twin (C). Force: 300 plays and "
      "300 stops of a loaded rumble effect written by a program to each, timed to the stick's uinput side "
      "reading them. CPU: each forwarder's time on the CPU over the input run (`/proc/PID/schedstat`), the "
      "part of it in user space (`/proc/PID/stat`'s clock-tick samples of user and system time), its read "
      "and write calls (`/proc/PID/io`) and its sleeps (voluntary context switches), per input report.")
    w("")
    w("| Way | Path | Count | Lost | Reader drops | p50 | p99 | Max |")
    w("|---|---|---|---|---|---|---|---|")
    for what, label in (("input", "input event"), ("force_play", "force: play"), ("force_stop", "force: stop")):
        for path in ("direct", "bare", "twin"):
            p = rows.get((what, path))
            if p:
                w(f"| {label} | {path} | {int(p['count']):,} | {int(p['lost'])} | {p.get('reader_drops', '–')} "
                  f"| {float(p['p50_us']) / 1000:.2f} ms "
                  f"| {float(p['p99_us']) / 1000:.2f} ms | {float(p['max_us']) / 1000:.2f} ms |")
    w("")
    cpus = [(path, rows.get(("cpu", path))) for path in ("bare", "twin")]
    if any(p for _, p in cpus):
        w("| Forwarder | CPU s | Share of a core | CPU per report | In user space | Reads per report "
          "| Writes per report | Sleeps per report |")
        w("|---|---|---|---|---|---|---|---|")
        for path, p in cpus:
            if p:
                w(f"| {path} | {float(p['cpu_s']):.3f} s over {float(p['seconds']):.2f} s "
                  f"| {float(p['core_percent']):.1f} % | {float(p['us_per_event']):.0f} µs "
                  f"| {p.get('user_percent', '–')} % "
                  f"| {float(p['reads_per_event']):.2f} | {float(p['writes_per_event']):.2f} "
                  f"| {float(p['sleeps_per_event']):.2f} |")
        w("")
    under = ("The VM ran under TCG (QEMU's emulated CPU; KVM does not run guests on this machine). "
             if accel == "tcg" else f"The VM ran with {accel}. ")
    if "load_before" in host:
        under += (f"The host's load average (1 min) was {host['load_before']} before and {host['load_after']} "
                  "after on its 2 cores, shared with other work. ")
    else:
        under += "The host (2 cores) was shared with other builds during the run. "
    w(under + "Under TCG every system call, context switch and device access costs many times what it costs "
      "natively, so the absolute figures are pessimistic and the CPU share is that of an emulated core; "
      "the bare forwarder, doing only the calls any forwarder must, shows that cost: the twin's own is "
      "its excess over the bare one. What one run compares is fair: all paths cross the same kernel at "
      "the same time. With one virtual CPU a forwarder's reader (the program, or the stick's driver side "
      "here) runs only once the forwarder sleeps again, so whatever a forwarder does after passing an "
      "event on also counts in the latency. Lost input events were dropped by the kernel when an evdev "
      "reader's buffer filled while the virtual CPUs were busy elsewhere: the program's reader (its "
      "SYN_DROPPED counted under Reader drops) or, for the rest, the forwarder's own read of the real "
      "stick, which a direct reader does not have in its way.")
    w("")


def main():
    results = sys.argv[1]
    info = machine()
    ticks, context = tick_rows(results)
    times = {}
    for line in read(os.path.join(results, "tick-times.txt")).splitlines():
        p = pairs(line)
        if "backend" in p:
            times[(p["backend"], p["page"])] = p
    callgrind = {}
    for line in read(os.path.join(results, "callgrind.txt")).splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[3].isdigit():
            callgrind[(parts[0], parts[1])] = int(parts[3]) / int(parts[2])
    startup_off = last_pairs(read(os.path.join(results, "startup-offscreen.txt")), "startup_ms_median")
    startup_x = last_pairs(read(os.path.join(results, "startup-xvfb.txt")), "startup_ms_median")
    real = last_pairs(read(os.path.join(results, "real-program.txt")), "hwm_kib")
    idle = {}
    for line in read(os.path.join(results, "idle.txt")).splitlines():
        p = pairs(line)
        if "idle_cpu_percent" in p:
            idle.setdefault((p["platform"], p["page"]), []).append(p)

    def idle_median(key):
        values = sorted(float(r["idle_cpu_percent"]) for r in idle.get(key, []))
        if not values:
            return None
        middle = len(values) // 2
        return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2

    traffic_text = read(os.path.join(results, "traffic.txt"))
    valgrind_text = read(os.path.join(results, "valgrind.txt"))
    load_before = read(os.path.join(results, "load-before.txt")).strip()
    load_after = read(os.path.join(results, "load-after.txt")).strip()

    out = []
    w = out.append
    w("# Stickwise benchmark results")
    w("")
    w("Written by `scripts/bench.sh` (raw outputs in `build-bench/bench-results/`). Release build.")
    w("")
    w("## Machine")
    w("")
    w(f"- Date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M %Z').strip()}")
    w(f"- CPU: {info['model']}, {info['cpus']} cores (nproc)")
    w(f"- Memory: {info['mem']}")
    w(f"- Kernel: {info['kernel']}; commit {info['commit']}")
    w(f"- Load average (1, 5, 15 min) before: {load_before}; after: {load_after}. The machine is shared "
      "with other builds: wall times above the CPU times mean the benchmark waited for a core.")
    if context:
        w(f"- Google Benchmark {context.get('library_build_type', '?')} library build (the distribution's "
          f"package; its build type touches only the benchmark loop's own bookkeeping); "
          f"CPU scaling reported as {'on' if context.get('cpu_scaling_enabled') else 'off'}.")
    w("")

    # ---- goals ----
    w("## Against the goals")
    w("")
    w("| Goal | Measured | Verdict |")
    w("|---|---|---|")
    worst = None
    for page in PAGES:
        for backend in ("headless", "qt"):
            row = ticks.get(f"tick/{backend}/{page}")
            if row and "real" in row and (worst is None or row["real"] > worst[0]):
                worst = (row["real"], backend, page)
    if worst:
        w(f"| Tick ≤ 1 ms on every page (median) | slowest page: {worst[2]} on {worst[1]}, "
          f"{worst[0]:.1f} µs | {verdict(worst[0] <= TICK_GOAL_US)} |")
    else:
        w("| Tick ≤ 1 ms on every page (median) | no data | not measured |")
    slowest_max = max((float(t["max_us"]), b, p) for (b, p), t in times.items()) if times else None
    if slowest_max:
        w(f"| (not a goal) each tick timed alone, slowest of 1000 per page | {slowest_max[0]:.0f} µs "
          f"({slowest_max[2]} on {slowest_max[1]}) | see the note under the tick table |")
    headless_allocs = [ticks.get(f"tick/headless/{p}", {}).get("allocs") for p in PAGES]
    if all(a is not None for a in headless_allocs):
        w(f"| Zero allocations per tick (headless: the program's own work) | "
          f"max {max(headless_allocs):g} per tick | {verdict(max(headless_allocs) == 0)} |")
    qt_allocs = [(ticks.get(f"tick/qt/{p}", {}).get("allocs"), p) for p in PAGES]
    if all(a is not None for a, _ in qt_allocs):
        most = max(qt_allocs)
        w(f"| Zero allocations per tick (Qt: tick work incl. widget updates, painting apart) | "
          f"max {most[0]:g} per tick ({most[1]}) | {verdict(most[0] == 0)} |")
    for label, data in (("Qt offscreen", startup_off), ("Xvfb", startup_x)):
        if data:
            ms = float(data["startup_ms_median"])
            cpu = data.get("cpu_ms_median")
            cpu_text = f", process CPU {float(cpu):.0f} ms" if cpu else ""
            w(f"| First paint ≤ 60 ms ({label}, median of {data['runs']}) | {ms:.1f} ms "
              f"(min {float(data['startup_ms_min']):.1f}{cpu_text}) | {verdict(ms <= STARTUP_GOAL_MS, ms, STARTUP_GOAL_MS)} |")
    for label, data in (("Qt offscreen", startup_off), ("Xvfb", startup_x)):
        if data:
            kib = float(data["maxrss_kib_max"])
            w(f"| Peak RSS ≤ 35 MiB (driver, {label}) | {kib / 1024:.1f} MiB | "
              f"{verdict(kib <= RSS_GOAL_KIB, kib, RSS_GOAL_KIB)} |")
    if real.get("hwm_end_kib"):
        kib = float(real["hwm_end_kib"])
        w(f"| Peak RSS ≤ 35 MiB (`stickwise` under Xvfb, after 3 s and 10 s idle) | {kib / 1024:.1f} MiB | "
          f"{verdict(kib <= RSS_GOAL_KIB, kib, RSS_GOAL_KIB)} |")
    for label, platform_name in (("Qt offscreen", "offscreen"), ("Xvfb", "xvfb")):
        runs = idle.get((platform_name, "info"))
        if runs:
            pcts = sorted(float(r["idle_cpu_percent"]) for r in runs)
            median = idle_median((platform_name, "info"))
            files = idle_median((platform_name, "files"))
            control = idle_median(("none", "control"))
            context_text = ""
            if files is not None and control is not None:
                context_text = (f"; File/Joysticks page (no tick work) {files:.3f} %, a process "
                                f"that only wakes every 100 ms {control:.3f} %")
            w(f"| Idle CPU ≤ 0.5 % on the Info page ({label}, median of {len(pcts)} runs of "
              f"{float(runs[0]['idle_wall_s']):.0f} s) | {median:.3f} % (runs: "
              f"{', '.join(f'{x:.2f}' for x in pcts)}{context_text}) | {verdict(median <= IDLE_GOAL_PERCENT, median, IDLE_GOAL_PERCENT)} |")
    for page in ("forcefeedback", "forces"):
        data = {}
        for line in traffic_text.splitlines():
            if line.startswith(f"page={page} uploads_per_tick="):
                data = pairs(line)
        if data:
            ups = float(data["uploads_per_tick"])
            w(f"| No upload while no slider moves ({page}: Download + SetParameters per tick after the first) | "
              f"{ups:g} | {verdict(ups == 0)} |")
    if valgrind_text:
        passed = "valgrind-run: passed" in valgrind_text
        summary = "; ".join(line.strip() for line in valgrind_text.splitlines()
                            if re.search(r"ERROR SUMMARY|definitely lost|indirectly lost", line))
        w(f"| Memcheck session: no leak, no invalid access | {summary} | {verdict(passed)} |")
    page_visit_goal_rows(results, w)
    twin_speed_goal_rows(results, w)
    w("")

    side_by_side_section(results, w)
    page_visits_section(results, w)
    twin_speed_section(results, w)

    # ---- findings ----
    w("## Findings")
    w("")
    info_qt = ticks.get("tick/qt/info", {})
    if info_qt.get("allocs"):
        w(f"- The program's own tick work allocates nothing on any page (headless). On Qt the Info tick makes "
          f"{info_qt['allocs']:g} allocations while the window layer hands the changed texts to the labels "
          f"(`QString::fromUtf8` and `QLabel::setText`), and {fmt_plain(info_qt.get('paint_allocs'))} more "
          "while Qt paints them: Qt's, not avoidable from the program short of drawing the texts itself.")
    for line in traffic_text.splitlines():
        m = re.match(r"page=forcefeedback ticks=\d+ per_tick:.*Acquire=([\d.]+)", line)
        if m and float(m.group(1)) > 1:
            w(f"- No upload while the sliders rest, but the Force Feedback page calls Acquire "
              f"{float(m.group(1)):g} times per tick: once for the poll and once per continuous effect (Force, "
              "Resistence, Vibrate), whose start acquires the device before it finds nothing new to send; "
              "the device answers S_FALSE (already held), so it costs a call, not traffic.")
    if startup_x and startup_off:
        w(f"- Start-up: {float(startup_off['startup_ms_median']):.0f} ms to the first paint offscreen, "
          f"{float(startup_x['startup_ms_median']):.0f} ms under Xvfb, where talking to the X server "
          "(connection, window, first flush) adds the difference. In instructions, loading the shared "
          "libraries and fontconfig's start (made by the first font the frame creates) are most of it; "
          "the program's own start (devices, settings, pages) is well under 1 %.")
    if real.get("hwm_end_kib"):
        w(f"- Peak RSS under Xvfb is {int(real['hwm_end_kib']) / 1024:.1f} MiB, close to the 35 MiB goal; "
          f"{int(real.get('rss_file_kib', 0)) / 1024:.1f} MiB of it are mapped files (Qt and the other shared "
          "libraries, shared with other Qt programs) and only "
          f"{int(real.get('rss_anon_kib', 0)) / 1024:.1f} MiB private memory.")
    w("")

    # ---- ticks ----
    w("## Per-tick cost")
    w("")
    w("One tick = the simulated stick's clock moves 100 ms (its 100 physics steps run, as they would inside "
      "the poll on the real clock), then WM_TIMER reaches the main window (headless: through the layer's "
      "timer; Qt: sent, the program's own QTimer stopped, then Qt's pending events run so the window "
      "repaints). Before each tick the stick's hand moves (stick, throttle, rudder, hat), so the Info page "
      "always has new values.")
    w("")
    w("Google Benchmark, median over repetitions of the mean time per tick (wall and CPU), and the counters "
      "per tick: heap allocations during the tick work, and on Qt the allocations and paint events while Qt "
      "delivers the repaint.")
    w("")
    w("| Page | Backend | Wall µs | CPU µs | Allocs/tick | Paint allocs/tick | Paints/tick | Instr/tick (callgrind) | "
      "Alone: median / p99 / max µs |")
    w("|---|---|---|---|---|---|---|---|---|")

    def fmt(value, spec="g"):
        return "–" if value is None else format(value, spec)

    for backend in ("headless", "qt"):
        for page in PAGES:
            row = ticks.get(f"tick/{backend}/{page}", {})
            t = times.get((backend, page))
            alone = f"{float(t['median_us']):.1f} / {float(t['p99_us']):.1f} / {float(t['max_us']):.0f}" if t else "–"
            ir = callgrind.get((backend, page))
            w(f"| {page} | {backend} | {fmt(row.get('real'), '.1f')} | {fmt(row.get('cpu'), '.1f')} | "
              f"{fmt(row.get('allocs'))} | {fmt(row.get('paint_allocs'))} | {fmt(row.get('paints'))} | "
              f"{fmt(ir, ',.0f')} | {alone} |")
    for name, label in (("tick/headless/forcefeedback_slider_moving", "forcefeedback, Force X slider moving"),
                        ("sim_physics_100ms", "simulated stick physics alone (100 ms)")):
        row = ticks.get(name, {})
        w(f"| {label} | headless | {fmt(row.get('real'), '.1f')} | {fmt(row.get('cpu'), '.1f')} | "
          f"{fmt(row.get('allocs'))} | – | – | – | – |")
    w("")
    w("The files and misc pages have no tick work and the program runs no timer on them; their rows show "
      "what a tick message would cost there (the simulated stick's physics, the dispatch and, on Qt, one "
      "turn of Qt's event processing).")
    w("")
    # What the window layer's Qt backend calls per changed text (the Qt tick allocations).
    calling = read(os.path.join(results, "qt-info-calling.txt")).splitlines()
    qt_ticks = next((int(line.split()[2]) for line in read(os.path.join(results, "callgrind.txt")).splitlines()
                     if line.startswith("qt info ")), 0)
    callees = []
    for i, line in enumerate(calling):
        if re.search(r"%\)\s+\*\s", line) and "ApplyText(" in line:
            for follow in calling[i + 1:]:
                m = re.search(r">\s+\S*?:(.*?) \((\d[\d,]*)x\)", follow)
                if not m:
                    break
                callees.append((m.group(1), int(m.group(2).replace(",", ""))))
            break
    info_qt = ticks.get("tick/qt/info", {})
    if callees and qt_ticks and info_qt.get("allocs") is not None:
        listing = ", ".join(f"`{name}` {count / qt_ticks:g}" for name, count in callees)
        w(f"Allocations of the Qt Info tick: the window layer's Qt backend (`ApplyText` in win_qt.cpp) "
          f"runs per tick: {listing} (callgrind call counts per tick). With "
          f"{info_qt['allocs']:g} allocations per tick that is about "
          f"{info_qt['allocs'] / max(1, callees[0][1] / qt_ticks):.0f} per changed text: one for the "
          f"`QString::fromUtf8` copy, the rest inside `QLabel::setText`. Painting the changed labels adds "
          f"{fmt(info_qt.get('paint_allocs'))} per tick inside Qt's text layout and raster engine. The "
          f"program's own tick work allocates nothing (headless rows).")
        w("")
    w("The slowest single ticks (max column) are waits for a core on the shared, loaded machine (see the load "
      "average): the same ticks' CPU cost is the CPU column, and callgrind's instruction counts do not move "
      "with the load.")
    w("")

    # ---- start-up ----
    scope_section(ticks, w)
    w("## Start-up and memory")
    w("")
    w("`stickwise_bench_drive startup-series`: each run is a fresh process started with the clock stamped "
      "just before exec; it starts exactly as `stickwise` does (Qt backend, real joysticks through evdev and the "
      "simulated stick, settings in a fresh directory) and notes the time once the first paint of the window has been handled, then "
      "exits. Peak RSS is the child's `ru_maxrss` from `wait4`.")
    w("")
    w("| Platform | Median ms | Min ms | Max ms | Process CPU ms (median) | "
      "exec→main / main→Qt started / →window created / →first paint (median, ms) | Peak RSS median / max |")
    w("|---|---|---|---|---|---|---|")
    for label, name in (("Qt offscreen", "startup-offscreen.txt"), ("Xvfb (xcb)", "startup-xvfb.txt")):
        text = read(os.path.join(results, name))
        data = last_pairs(text, "startup_ms_median")
        steps = ("exec_to_main_ms", "main_to_backend_ms", "backend_to_window_ms", "window_to_paint_ms")
        runs = [pairs(line) for line in text.splitlines() if "exec_to_main_ms=" in line]
        if data:
            parts = "–"
            if runs and all(step in runs[0] for step in steps):
                medians = []
                for step in steps:
                    values = sorted(float(r[step]) for r in runs)
                    medians.append(values[len(values) // 2])
                parts = " / ".join(f"{m:.1f}" for m in medians)
            w(f"| {label} | {float(data['startup_ms_median']):.1f} | {float(data['startup_ms_min']):.1f} | "
              f"{float(data['startup_ms_max']):.1f} | {data.get('cpu_ms_median', '–')} | {parts} | "
              f"{float(data['maxrss_kib_median']) / 1024:.1f} / {float(data['maxrss_kib_max']) / 1024:.1f} MiB |")
    w("")
    if real:
        mapped = real.get("mapped_us", "none")
        mapped_text = "not seen" if mapped == "none" else f"{int(mapped) / 1000:.0f} ms"
        cpu_pct = 100.0 * int(real["cpu_ticks"]) / int(real["clk_tck"]) / (int(real["wall_ns"]) / 1e9)
        w(f"`stickwise` itself under Xvfb with `STICKWISE_SIMULATED_STICK=1`, watched from outside: window "
          f"viewable after {mapped_text} (xwininfo polled every 5 ms: coarse, and the polling competes for "
          f"the cores); VmHWM {int(real['hwm_kib']) / 1024:.1f} MiB after 3 s, "
          f"{int(real['hwm_end_kib']) / 1024:.1f} MiB at the end (resident now: "
          f"{int(real.get('rss_anon_kib', 0)) / 1024:.1f} MiB private anonymous memory, "
          f"{int(real.get('rss_file_kib', 0)) / 1024:.1f} MiB mapped files, mostly the shared libraries); "
          f"CPU on its first page "
          f"(File/Joysticks, no tick work) {cpu_pct:.2f} % over {int(real['wall_ns']) / 1e9:.1f} s "
          f"(/proc/<pid>/stat, 1/{real['clk_tck']} s resolution).")
        w("")

    # ---- start-up instructions ----
    annotate = read(os.path.join(results, "startup-callgrind.txt")).splitlines()
    parts = [
        ("PROGRAM TOTALS", "whole run (start to first paint, then exit)"),
        ("rtld.c:_dl_start ", "loading and relocating the shared libraries"),
        ("QApplicationPrivate::init()", "QApplication set-up"),
        ("app_CreateMainWindow()", "main window creation (WM_CREATE: devices, settings, frame)"),
        ("ejoy_InfoInit(", "  device layer start (simulated stick)"),
        ("ffb_Init(", "  feedback settings and effects"),
        ("app_LoadStartupSettings()", "  start-up settings file"),
        ("frame_Create(", "  frame and first page"),
        ("win_CreateFont(", "    fonts (window layer, Qt backend)"),
        ("FcInit ", "      of which fontconfig start (reads its XML configuration)"),
        ("QWidgetRepaintManager::paintAndFlush()", "painting and flushing the window"),
    ]
    found = []
    for key, label in parts:
        for line in annotate:
            if key in line:
                m = re.match(r"\s*([\d,]+)", line)
                if m:
                    found.append((label, int(m.group(1).replace(",", ""))))
                break
    if found and found[0][0].startswith("whole"):
        total = found[0][1]
        w("Where start-up's instructions go (callgrind over one `startup` run on Qt offscreen; inclusive "
          "counts, so indented parts are within the line above):")
        w("")
        w("| Part | Instructions | Share |")
        w("|---|---|---|")
        for label, count in found:
            indent = "&nbsp;" * (len(label) - len(label.lstrip(" ")))
            w(f"| {indent}{label.strip()} | {count:,} | {100.0 * count / total:.1f} % |")
        w("")

    # ---- idle ----
    w("## Idle CPU on the Info page")
    w("")
    w("`stickwise_bench_drive idle`: the program with the simulated stick on the real clock, the Info page "
      "selected, its own 100 ms timer running; CPU time (getrusage) over the measured wall time after 1 s "
      "of settling. Afterwards the stick is moved and the run fails unless the Info texts follow (the "
      "ticks were running).")
    w("")
    info_ir = callgrind.get(("headless", "info"))
    info_ir_text = f"{info_ir:,.0f} instructions per tick on the headless backend, " if info_ir else ""
    w("The File/Joysticks page has no tick work: its runs are the baseline of the idle Qt program (the "
      "100 ms timer's wake-up and one turn of the event loop). On this virtual machine a wake-up costs a "
      "varying amount, so runs of the same page can differ by more than the Info page's tick work "
      f"({info_ir_text}simulated stick physics included).")
    w("")
    idle_ir = {}
    for line in read(os.path.join(results, "idle-callgrind.txt")).splitlines():
        p = pairs(line)
        if p.get("instructions", "").isdigit() and p.get("wall_s"):
            idle_ir[p["page"]] = int(p["instructions"]) / float(p["wall_s"])
    if idle_ir:
        listing = "; ".join(f"{page} page {rate:,.0f} instructions per second" for page, rate in sorted(idle_ir.items()))
        w(f"Callgrind over the same idle seconds (Qt offscreen, the program under valgrind): {listing}. "
          "Instruction counts do not depend on the machine's wake-up costs; the difference between the two "
          "pages is the Info page's tick work.")
        w("")
    warm = ticks.get("tick/qt/info", {}).get("cpu")
    if warm is not None:
        w(f"The Info tick measured warm on Qt (tick table, with every text changing and repainting): "
          f"{warm:.0f} µs CPU per tick, that is {warm * 10 / 1e4:.3f} % of one core at 10 ticks per second. "
          "What the idle runs measure above that is the cost of each wake-up on this virtual machine (cold "
          "caches, timer and scheduler work, time the host takes), which the File/Joysticks runs show as well.")
        w("")
    medians = [(label, idle_median(key)) for label, key in (
        ("a process that only wakes every 100 ms", ("none", "control")),
        ("File/Joysticks page, offscreen", ("offscreen", "files")),
        ("Info page, offscreen", ("offscreen", "info")),
        ("File/Joysticks page, Xvfb", ("xvfb", "files")),
        ("Info page, Xvfb", ("xvfb", "info")))]
    if all(m is not None for _, m in medians):
        w("Medians: " + "; ".join(f"{label} {m:.3f} %" for label, m in medians) + ".")
        w("")
    w("| Platform | Page | Wall s | CPU s (user + system) | CPU % of one core | Paints/s |")
    w("|---|---|---|---|---|---|")
    for (platform_name, page), runs in sorted(idle.items()):
        for r in runs:
            w(f"| {platform_name} | {page} | {float(r['idle_wall_s']):.2f} | {float(r['idle_cpu_s']):.4f} "
              f"({float(r['user_s']):.4f} + {float(r['system_s']):.4f}) | {float(r['idle_cpu_percent']):.3f} | "
              f"{r['paints_per_s']} |")
    w("")

    # ---- traffic ----
    w("## Device calls per tick (scriptable fake)")
    w("")
    w("Headless backend, one force-feedback stick from the scriptable fake; calls counted over 100 ticks "
      "after the first tick. The last row moves the Force X slider before every tick: it shows that the "
      "count does see uploads when there is something new to send.")
    w("")
    w("| Page | First tick | Per tick after it | Uploads per tick |")
    w("|---|---|---|---|")
    first = {}
    per = {}
    uploads = {}
    for line in traffic_text.splitlines():
        m = re.match(r"page=(\S+) (first_tick|ticks=\d+ per_tick|uploads_per_tick=)(.*)", line)
        if not m:
            continue
        page, kind, rest = m.groups()
        if kind == "first_tick":
            first[page] = ", ".join(f"{k} {v}" for k, v in re.findall(r"(\w+)=(\S+)", rest))
        elif kind.startswith("ticks"):
            per[page] = ", ".join(f"{k} {float(v):g}" for k, v in re.findall(r"(\w+)=(\S+)", rest))
        else:
            uploads[page] = rest.strip()
    for page in first:
        w(f"| {page} | {first.get(page, '')} | {per.get(page, '')} | {uploads.get(page, '')} |")
    w("")

    # ---- valgrind ----
    w("## Memcheck session")
    w("")
    w("`scripts/valgrind-run.sh` (here on the Release build): `stickwise_script_run` under "
      "`valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1`: start, "
      "every page with ticks, the Twitch/Jolt/Shock test buttons and joystick buttons 1-3 on Force Feedback, "
      "all sliders moved, the 13 Effects test buttons and joystick buttons 1-10, every R, D, Stop and "
      "Restore button, a settings file opened, "
      "changed, saved, changed and closed with Yes, device selection, Reset, About, Usage, Exit. The "
      "session runs on the headless window backend: fontconfig and the X connection are not in it. The real "
      "program under Xvfb shows two findings in system libraries, both suppressed in `scripts/valgrind.supp` "
      "with their reasons: 288 bytes \"definitely lost\" in fontconfig's configuration (FcInit, on the font "
      "warm-up thread; FcInit alone in a two-line program shows the same, and FcFini frees it) and an "
      "uninitialised `writev` of libxcb's request padding at Qt's X connection.")
    w("")
    w("```")
    for line in valgrind_text.splitlines():
        w(line)
    w("```")
    w("")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--page-visits-only":
        lines = []
        page_visits_section(sys.argv[2], lines.append)
        print("\n".join(lines))
    elif len(sys.argv) == 3 and sys.argv[1] == "--twin-speed-only":
        # Only this section with its goal rows, for a run of bench/twin_speed.sh alone.
        lines = []
        twin_speed_section(sys.argv[2], lines.append)
        lines += ["| Goal | Measured | Verdict |", "|---|---|---|"]
        twin_speed_goal_rows(sys.argv[2], lines.append)
        print("\n".join(lines))
    elif len(sys.argv) == 3 and sys.argv[1] == "--side-by-side-only":
        # Only this section, for a run of bench/measure_window.sh alone.
        lines = []
        side_by_side_section(sys.argv[2], lines.append)
        print("\n".join(lines))
    else:
        main()
