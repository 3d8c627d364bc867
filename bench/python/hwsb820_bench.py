"""The Python package's figures, each against its baseline in the same run:

  attribute read     gpo.offset through hwsb820 (the generic interface)
                     against the field of a plain pybind11-bound struct
                     (target <= 2x);
  change to callback config.opMode = ... with one subscribed callable, per
                     change seen, against one pybind11 call from Python into
                     C++ that calls a Python callable with three arguments
                     (target <= 3x);
  read on the loop   gpo.offset once a Server runs (every call goes to the
                     package's loop thread) against a pybind11 call that hands
                     a struct's read to a thread of its own and waits for it
                     (no target: what the hand-over costs beside its floor).

Run by hand against a Release build (the bench preset builds the package and
the baselines; `--build` names another build folder):

    cmake --preset bench && cmake --build --preset bench --target hwsb820_python hwsb820_python_bench
    taskset -c 3 /usr/bin/python3 bench/python/hwsb820_bench.py

Each figure is the median of 15 repetitions of a timed loop (the fastest
beside it), in ns per operation, ours and its baseline timed in turn; the
ratio is of the medians.
"""

import argparse
import os
import statistics
import sys
import tempfile
import timeit

REPEAT = 15


def paired(ours, floor, setup_globals, number, ops_per_loop=1):
    """Both statements timed in turn, REPEAT times each, so that a change of
    the machine's pace between them reaches both alike; (median, min) of
    each in ns per operation."""
    timers = [timeit.Timer(stmt, globals=setup_globals) for stmt in (ours, floor)]
    times = ([], [])
    for _ in range(REPEAT):
        for timer, into in zip(timers, times):
            into.append(timer.timeit(number) / (number * ops_per_loop) * 1e9)
    return tuple((statistics.median(t), min(t)) for t in times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "bench"))
    parser.add_argument("--number", type=int, default=200000)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.build), "python"))
    import hwsb820
    import _hwsb820_baseline as baseline

    with tempfile.TemporaryDirectory() as folder:
        window = os.path.join(folder, "resource0")
        with open(window, "wb") as f:
            f.write(bytes(4096))
        config = hwsb820.Config("sb820")
        ham = config.hamIs("sb820", 0, 4096, window, "sb820", "", "0000:00:14.0", "1002:4385", False)
        ham.map_file(window)
        gpo = config.gpoIs("slotReset", "output", ham, 3, "activeLo")
        plain = baseline.Plain()
        assert gpo.offset == plain.offset == 3

        seen = [0]

        def callback(entity, attribute, key):
            pass

        g = {"gpo": gpo, "plain": plain, "config": config, "call": baseline.call, "cb": callback,
             "a": config, "b": "opMode", "c": None}
        rows = []
        ours, floor = paired("gpo.offset", "plain.offset", g, args.number)
        rows.append(("attribute read: gpo.offset vs plain pybind11 struct field", ours, floor, 2.0))

        subscription = config.on_change(callback)
        ours, floor = paired("config.opMode = 1; config.opMode = 0", "call(cb, a, b, c); call(cb, a, b, c)", g,
                             args.number // 2, 2)
        rows.append(("change seen by a callback vs pybind11 call of a callable", ours, floor, 3.0))
        subscription.cancel()
        del seen

        handoff = baseline.Handoff()
        g["handoff"] = handoff
        server = hwsb820.Server(config, os.path.join(folder, "sb820.sock"))
        ours, floor = paired("gpo.offset", "handoff.read(plain)", g, args.number // 100)
        rows.append(("attribute read on the loop vs read handed to a thread", ours, floor, None))
        server.close()
        del handoff, g["handoff"]

    print("hwsb820 %s, Python %s (ns per operation; ratio of the medians)" % (hwsb820.__version__, sys.version.split()[0]))
    print("    %-62s %11s %11s %7s %7s %7s  %s" % ("figure", "ours", "baseline", "median", "min", "target", "met"))
    for name, (om, omin), (bm, bmin), target in rows:
        ratio = om / bm
        goal = ("%6.1fx  %s" % (target, "met" if ratio <= target else "NOT MET")) if target else "      -   -"
        print("    %-62s %8.1f ns %8.1f ns %6.2fx %6.2fx %s" % (name, om, bm, ratio, omin / bmin, goal))


if __name__ == "__main__":
    main()
