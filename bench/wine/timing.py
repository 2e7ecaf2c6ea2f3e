#!/usr/bin/env python3
"""Macros for the playback timing runs, and the report of what the logger received.

  timing.py make <folder>                 writes <name>.mac (UTF-16LE) and <name>.json for every macro
  timing.py report <folder> <player>...   reads <name>.<player>.log beside them and prints one row each
"""
import json
import random
import statistics
import sys
from pathlib import Path

TARGET = "\\Windows\\keylogger.exe"
LEAD_MS = 3000  # the logger is up and in front by then


def letters(rng):
    return 65 + rng.randrange(26)


def human(keys, rng):
    events, t = [], LEAD_MS
    for _ in range(keys):
        key, hold = letters(rng), rng.randint(60, 120)
        events += [(t, key, 0), (t + hold, key, 2)]
        t += rng.randint(40, 250)
    return sorted(events, key=lambda e: e[0])


def spaced(count, gap, rng):
    events, t = [], LEAD_MS
    for i in range(count // 2):
        key = letters(rng)
        events += [(t, key, 0), (t + gap, key, 2)]
        t += 2 * gap
    return events


def bursts(count, rng):
    events, t = [], LEAD_MS
    for _ in range(count):
        for _ in range(4):
            key = letters(rng)
            events += [(t, key, 0), (t, key, 2)]
        t += 250
    return events


def random_gaps(count, rng):
    events, t = [], LEAD_MS
    for i in range(count // 2):
        key = letters(rng)
        events.append((t, key, 0))
        t += rng.randint(0, 60)
        events.append((t, key, 2))
        t += rng.randint(0, 60)
    return events


def with_pause(events, pause_ms=1000):
    """A last key after a pause, so that a schedule that fell behind can catch up before the end: one
    record per timer tick of at least 10 ms falls behind keys 5 ms apart by up to 20 ms a record here."""
    t = events[-1][0] + pause_ms
    return events + [(t, 90, 0), (t + 30, 90, 2)]


def macros():
    rng = random.Random(20261216)
    # name, kind, events
    yield "human-60", "human typing", human(60, rng)
    yield "human-240", "human typing", human(240, rng)
    yield "gap20-200", "keys 20 ms apart", spaced(200, 20, rng)
    yield "gap20-1000", "keys 20 ms apart", spaced(1000, 20, rng)
    yield "gap5-100", "keys 5 ms apart, then a pause", with_pause(spaced(100, 5, rng), 100 * 20)
    yield "gap5-400", "keys 5 ms apart, then a pause", with_pause(spaced(400, 5, rng), 400 * 20)
    yield "burst-10", "bursts of 4 keys, 250 ms apart, then a pause", with_pause(bursts(10, rng))
    yield "burst-40", "bursts of 4 keys, 250 ms apart, then a pause", with_pause(bursts(40, rng))
    yield "random-200", "random gaps 0-60 ms, then a pause", with_pause(random_gaps(200, rng))
    yield "random-800", "random gaps 0-60 ms, then a pause", with_pause(random_gaps(800, rng))


def make(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, kind, events in macros():
        text = "#2," + TARGET + "," + "".join(f"{o},{k},{f}," for o, k, f in events)
        (folder / f"{name}.mac").write_bytes(text.encode("utf-16-le"))
        (folder / f"{name}.json").write_text(json.dumps({"kind": kind, "events": events}))
        print(name)


def percentile(values, p):
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, int(round(p / 100 * len(ordered) + 0.5)) - 1))
    return ordered[rank]


def received(log):
    rows = []
    if log.exists():
        for line in log.read_text(errors="replace").splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[0] in ("down", "up"):
                rows.append((parts[0], int(parts[1]), int(parts[3])))
    return rows


def report(folder, players):
    print("macro|kind|events|length s|player|received|p50 ms|p99 ms|max ms|end ms")
    for name, kind, events in macros():
        for player in players:
            got = received(folder / f"{name}.{player}.log")
            want = [("down" if f == 0 else "up", k) for _, k, f in events]
            length = (events[-1][0] - events[0][0]) / 1000
            if [(d, k) for d, k, _ in got] != want:
                print(f"{name}|{kind}|{len(events)}|{length:.1f}|{player}|{len(got)} of {len(events)} in order: "
                      f"{'yes' if [(d, k) for d, k, _ in got] == want[:len(got)] else 'no'}|-|-|-|-")
                continue
            t0, o0 = got[0][2], events[0][0]
            errors = [(us - t0) / 1000 - (o - o0) for (_, _, us), (o, _, _) in zip(got, events)]
            absolute = [abs(e) for e in errors]
            print(f"{name}|{kind}|{len(events)}|{length:.1f}|{player}|{len(got)}|"
                  f"{statistics.median(absolute):.1f}|{percentile(absolute, 99):.1f}|{max(absolute):.1f}|"
                  f"{errors[-1]:+.1f}")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(Path(sys.argv[2]))
    else:
        report(Path(sys.argv[2]), sys.argv[3:])
