#!/usr/bin/env python3
"""Resident memory of a user going through stock details.

Runs bench_stockdetailvisits (the application, started as src/app/main.cpp starts it,
against the stand-in) off screen (Qt's offscreen platform) and on an X display (an
Xvfb of its own, where Xvfb is installed). The program waits on the feed until it has
settled, when the resident memory is read, then opens the stock detail VISITS times
from the watchlist tab, cycling through STOCKS stocks; on each visit it waits for the
chart and lets the screen refresh REFRESHES times (its 5-second tick, fired at once)
before going back, so that every chart load carries a new time stamp, as on the
phone. Once the visits are done and have settled the resident memory is read again.
Prints both, the growth, and what the image cache's memory tier holds at the end.

    bench/stockdetail_memory.py [--build DIR] [--visits N] [--stocks N] [--refreshes N]
                                [--settle SECONDS] [--xvfb-display N]

(--stocks: how many different stocks the visits go through, at most 20.)
"""

import argparse
import os
import time

import velkoapp

PROGRAM = os.path.join("bench", "bench_stockdetailvisits")


def measure(build, display, args):
    run = velkoapp.Run(build, display=display, program=PROGRAM,
                       arguments=[str(args.visits), str(args.stocks), str(args.refreshes),
                                  str(int(args.settle * 1000))])
    try:
        # The program pauses a second after this line before its first visit.
        run.wait_for_line("feed settled", 60 + args.settle)
        feed = run.resident_mib()
        _, m = run.wait_for_match(r"visits done: ([^\n]*)", 60 + args.visits * 10)
        time.sleep(args.settle)
        return feed, run.resident_mib(), m.group(1).decode()
    finally:
        run.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--visits", type=int, default=100)
    parser.add_argument("--stocks", type=int, default=5)
    parser.add_argument("--refreshes", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds on the feed, and after the visits, "
                                                                  "before the memory is read")
    parser.add_argument("--xvfb-display", type=int)
    args = parser.parse_args()
    build = velkoapp.build_dir(args.build)
    if not os.path.exists(os.path.join(build, PROGRAM)):
        raise SystemExit("no %s in %s" % (PROGRAM, build))

    platforms = [("offscreen", None)]
    xvfb = velkoapp.Xvfb(args.xvfb_display) if velkoapp.Xvfb.installed() else None
    if xvfb:
        platforms.append(("X display (Xvfb %s)" % xvfb.display, xvfb.display))
    try:
        results = [(label,) + measure(build, display, args) for label, display in platforms]
    finally:
        if xvfb:
            xvfb.close()

    print("stock details: %d visits over %d stocks, %d refreshes each, against the stand-in"
          % (args.visits, args.stocks, args.refreshes))
    if not xvfb:
        print("  (no Xvfb installed: off screen only)")
    for label, feed, after, summary in results:
        print("%s:" % label)
        print("  resident memory on the feed, before the visits: %6.1f MiB" % feed)
        print("  resident memory after the visits:               %6.1f MiB   (+%.1f MiB)" % (after, after - feed))
        print("  %s" % summary)


if __name__ == "__main__":
    main()
