#!/usr/bin/env python3
"""Main-thread CPU time of the feed's 5-second tick when nothing is new.

Starts the stand-in (its feed kept still) and the application, waits until the
first feed message is drawn and the feed has settled, then reads the main
thread's CPU time from /proc over N ticks and prints the cost per tick beside the
goal, and whether anything in the data folder changed meanwhile.

    bench/feed_tick.py [--build DIR] [--ticks N]
"""

import argparse
import time

import velkoapp

TICK_SECONDS = 5.0
GOAL_MS = 0.5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--ticks", type=int, default=24)
    parser.add_argument("--settle", type=float, default=12.0, help="seconds on the feed before measuring")
    args = parser.parse_args()

    run = velkoapp.Run(velkoapp.build_dir(args.build))
    try:
        run.wait_for_line("first feed message drawn", 60)
        time.sleep(args.settle)
        files_before = run.data_folder()
        precise_before, ticks_before = run.main_thread_cpu()
        process_before = run.process_cpu()
        time.sleep(args.ticks * TICK_SECONDS)
        precise_after, ticks_after = run.main_thread_cpu()
        process_after = run.process_cpu()
        files_after = run.data_folder()
    finally:
        run.close()

    per_tick = (precise_after - precise_before) * 1000.0 / args.ticks
    per_tick_coarse = (ticks_after - ticks_before) * 1000.0 / args.ticks
    per_tick_process = (process_after - process_before) * 1000.0 / args.ticks
    changed = sorted(name for name in set(files_before) | set(files_after)
                     if files_before.get(name) != files_after.get(name))
    print("feed tick with nothing new, over %d ticks of %.0f s" % (args.ticks, TICK_SECONDS))
    print("  main thread CPU per tick (schedstat)     ours %.3f ms   goal <= %.1f ms" % (per_tick, GOAL_MS))
    print("  main thread CPU per tick (utime+stime)   ours %.3f ms   (10 ms clock ticks)" % per_tick_coarse)
    print("  whole process CPU per tick (utime+stime) ours %.3f ms" % per_tick_process)
    print("  data folder files changed meanwhile: %s" % (", ".join(changed) if changed else "none"))


if __name__ == "__main__":
    main()
