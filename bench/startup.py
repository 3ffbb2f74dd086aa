#!/usr/bin/env python3
"""Start-up: process start to the first feed message drawn, memory on the feed, and the
first web page.

Runs each measure once off screen (Qt's offscreen platform, no display at all) and once
on an X display (an Xvfb of its own, where Xvfb is installed), as a user runs the
application:

- starts the stand-in and the application RUNS times and takes the median time from
  the process's start to its first drawn feed message, less the launch pause (the
  launch screen's deliberate 1.0 s); keeps the last run on the feed for SECONDS and
  reads its resident memory, and which libraries of the web engine (or the Qt Quick
  and QML under it) and which GL drivers it has mapped;
- runs bench_firstwebpage (the application, started the same way) RUNS times: the
  median time from asking for the live tab's first article page to the page on the
  display, and the last run's memory and mapped libraries with the page open.

    bench/startup.py [--build DIR] [--runs N] [--seconds S] [--xvfb-display N]

(--xvfb-display: the number of the X display to start Xvfb on; default the first free one.)
"""

import argparse
import os
import time

import velkoapp

LAUNCH_PAUSE_SECONDS = 1.0
GOAL_SECONDS = 0.15
GOAL_MIB = 60.0
ANCHOR_MIB = 120.0
# A page not on the display by then counts as not drawn.
WEB_PAGE_TIMEOUT = 60


def feed(build, display, runs, seconds):
    times = []
    for i in range(runs):
        run = velkoapp.Run(build, display=display)
        try:
            times.append(run.wait_for_line("first feed message drawn", 60) - LAUNCH_PAUSE_SECONDS)
            if i == runs - 1:
                time.sleep(max(0.0, seconds - times[-1] - LAUNCH_PAUSE_SECONDS))
                resident = run.resident_mib()
                engine = run.engine_libraries()
                gl = run.gl_drivers()
        finally:
            run.close()
    return {"times": times, "resident": resident, "engine": engine, "gl": gl}


def web_page(build, display, runs):
    program = os.path.join("bench", "bench_firstwebpage")
    if not os.path.exists(os.path.join(build, program)):
        return None
    times = []
    missed = 0
    resident, gl = None, []
    for i in range(runs):
        run = velkoapp.Run(build, display=display, program=program)
        try:
            try:
                _, m = run.wait_for_match(r"first web page drawn in ([0-9.]+) s", WEB_PAGE_TIMEOUT)
                times.append(float(m.group(1)))
            except SystemExit:
                missed += 1
            if i == runs - 1:
                # What the page keeps once it has settled.
                time.sleep(3)
                resident = run.resident_mib()
                gl = run.gl_drivers()
        finally:
            run.close()
    return {"times": times, "missed": missed, "resident": resident, "gl": gl}


def names(libraries):
    return " ".join(libraries) if libraries else "none"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--xvfb-display", type=int)
    args = parser.parse_args()
    build = velkoapp.build_dir(args.build)

    platforms = [("offscreen", None)]
    xvfb = velkoapp.Xvfb(args.xvfb_display) if velkoapp.Xvfb.installed() else None
    if xvfb:
        platforms.append(("X display (Xvfb %s)" % xvfb.display, xvfb.display))
    try:
        results = [(label, feed(build, display, args.runs, args.seconds), web_page(build, display, args.runs))
                   for label, display in platforms]
    finally:
        if xvfb:
            xvfb.close()

    print("start-up against the stand-in, %d runs (median)" % args.runs)
    if not xvfb:
        print("  (no Xvfb installed: off screen only)")
    for label, f, w in results:
        print("%s:" % label)
        print("  process start to first feed message drawn, beyond the %.1f s launch pause:" % LAUNCH_PAUSE_SECONDS)
        print("      ours %.3f s   goal <= %.2f s   (runs: %s)" % (velkoapp.median(f["times"]), GOAL_SECONDS,
                                                               " ".join("%.3f" % t for t in f["times"])))
        print("  resident memory after %.0f s on the feed:" % args.seconds)
        print("      ours %.1f MiB   anchor %.0f MB   goal <= %.0f MiB" % (f["resident"], ANCHOR_MIB, GOAL_MIB))
        print("  GL drivers mapped on the feed (goal: none): %s" % names(f["gl"]))
        print("  web engine, Qt Quick or QML libraries mapped on the feed (goal: none): %s" % names(f["engine"]))
        if w is None:
            print("  first web page: no bench/bench_firstwebpage in this build")
            continue
        print("  first web page, from asking for it to its content on the display:")
        drawn = "ours %.3f s" % velkoapp.median(w["times"]) if w["times"] else "never drawn"
        missed = ", %d of %d runs not drawn within %d s" % (w["missed"], args.runs, WEB_PAGE_TIMEOUT) if w["missed"] else ""
        print("      %s   (runs: %s%s)" % (drawn, " ".join("%.3f" % t for t in w["times"]) or "-", missed))
        print("  with the page open: resident memory %.1f MiB, GL drivers mapped: %s" % (w["resident"], names(w["gl"])))


if __name__ == "__main__":
    main()
