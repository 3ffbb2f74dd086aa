#!/usr/bin/env python3
"""Start-up: process start to the first feed message drawn, and resident memory on the feed.

Starts the stand-in and the application RUNS times and takes the median time from
the process's start to its first drawn feed message, less the launch pause (the
launch screen's deliberate 1.0 s); then keeps the last run on the feed for
SECONDS and reads its resident memory and whether any library of the web engine
(or the Qt Quick and QML under it) is mapped.

    bench/startup.py [--build DIR] [--runs N] [--seconds S]
"""

import argparse
import time

import velkoapp

LAUNCH_PAUSE_SECONDS = 1.0
GOAL_SECONDS = 0.5
GOAL_MIB = 60.0
ANCHOR_MIB = 120.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    build = velkoapp.build_dir(args.build)

    times = []
    for i in range(args.runs):
        run = velkoapp.Run(build)
        try:
            times.append(run.wait_for_line("first feed message drawn", 60) - LAUNCH_PAUSE_SECONDS)
            if i == args.runs - 1:
                time.sleep(max(0.0, args.seconds - times[-1] - LAUNCH_PAUSE_SECONDS))
                resident = run.resident_mib()
                engine = run.engine_libraries()
        finally:
            run.close()

    print("start-up against the stand-in, %d runs (median)" % args.runs)
    print("  process start to first feed message drawn, beyond the %.1f s launch pause:" % LAUNCH_PAUSE_SECONDS)
    print("      ours %.3f s   goal <= %.1f s   (runs: %s)" % (velkoapp.median(times), GOAL_SECONDS,
                                                          " ".join("%.3f" % t for t in times)))
    print("  resident memory after %.0f s on the feed:" % args.seconds)
    print("      ours %.1f MiB   anchor %.0f MB   goal <= %.0f MB" % (resident, ANCHOR_MIB, GOAL_MIB))
    print("  web engine, Qt Quick or QML libraries mapped: %s" % (" ".join(engine) if engine else "none"))


if __name__ == "__main__":
    main()
