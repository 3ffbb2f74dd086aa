#!/usr/bin/env python3
"""Main-thread CPU time of the feed's 5-second tick when nothing is new.

Starts the stand-in (its feed kept still) and the application, waits until the
first feed message is drawn and the feed has settled, then reads the main
thread's CPU time from /proc every half second over N ticks. The readings are cut
into one 5-second window per tick, starting a second before the tick, so each
window holds one tick's requests and replies whole. Prints the median tick, the
mean and the dearest beside the goal, and whether anything in the data folder
changed meanwhile.

The figures count what the kernel charges the thread, so a busy machine (or
a busy host under a virtual machine) makes single ticks dearer: the median is the
tick's own cost, the mean and the dearest show the noise.

    bench/feed_tick.py [--build DIR] [--ticks N] [--settle SECONDS]
"""

import argparse
import statistics
import time

import velkoapp

TICK_SECONDS = 5.0
SAMPLE_SECONDS = 0.5
GOAL_MS = 0.5


def per_tick(deltas):
    """Sums of half-second readings per tick, windows aligned one second before the ticks."""
    slots = int(TICK_SECONDS / SAMPLE_SECONDS)
    # The tick's slot is the one that carries the most CPU over all periods.
    by_phase = [sum(deltas[i] for i in range(phase, len(deltas), slots)) for phase in range(slots)]
    first = (by_phase.index(max(by_phase)) - int(1.0 / SAMPLE_SECONDS)) % slots
    return [sum(deltas[i:i + slots]) for i in range(first, len(deltas) - slots + 1, slots)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--ticks", type=int, default=24)
    # Qt's font cache sweeps itself every 10 s for the first half minute or so after
    # the feed is first drawn; that is start-up work, not the tick's.
    parser.add_argument("--settle", type=float, default=40.0, help="seconds on the feed before measuring")
    args = parser.parse_args()

    run = velkoapp.Run(velkoapp.build_dir(args.build))
    try:
        run.wait_for_line("first feed message drawn", 60)
        time.sleep(args.settle)
        files_before = run.data_folder()
        process_before = run.process_cpu()
        readings = [run.main_thread_cpu()[0]]
        # One window more than asked for: the first and last are cut by the alignment.
        deadline = time.monotonic()
        for _ in range(int((args.ticks + 1) * TICK_SECONDS / SAMPLE_SECONDS)):
            deadline += SAMPLE_SECONDS
            time.sleep(max(0.0, deadline - time.monotonic()))
            readings.append(run.main_thread_cpu()[0])
        process_after = run.process_cpu()
        files_after = run.data_folder()
    finally:
        run.close()

    deltas = [(b - a) * 1000.0 for a, b in zip(readings, readings[1:])]
    ticks = per_tick(deltas)[:args.ticks]
    seconds = len(deltas) * SAMPLE_SECONDS
    per_tick_process = (process_after - process_before) * 1000.0 * TICK_SECONDS / seconds
    changed = sorted(name for name in set(files_before) | set(files_after)
                     if files_before.get(name) != files_after.get(name))
    print("feed tick with nothing new, over %d ticks of %.0f s" % (len(ticks), TICK_SECONDS))
    print("  main thread CPU per tick (schedstat)     median %.3f ms   goal <= %.1f ms" % (statistics.median(ticks), GOAL_MS))
    print("                                           mean %.3f ms, dearest %.3f ms, cheapest %.3f ms"
          % (statistics.mean(ticks), max(ticks), min(ticks)))
    print("  each tick (ms): %s" % " ".join("%.2f" % t for t in ticks))
    print("  whole process CPU per tick (utime+stime) %.3f ms (10 ms clock ticks)" % per_tick_process)
    print("  data folder files changed meanwhile: %s" % (", ".join(changed) if changed else "none"))


if __name__ == "__main__":
    main()
