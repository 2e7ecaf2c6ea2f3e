#!/usr/bin/env python3
"""The Wine figures' macros and reports: playback timing, memory and the latency of a recording.

  timing.py make <folder>                 writes <name>.mac (UTF-16LE) and <name>.json for every macro
  timing.py report <folder> <player>...   reads <name>.<player>.<run>.log beside them (every run found) and
                                          prints one row per macro and player, over all its runs
  timing.py memory-macro <file>           writes the 10,000-event macro of the memory sample
  timing.py latency <work folder> <yes|no>
                                          reads latency-<without|with>.presses and .log there and prints the
                                          latency row; the second argument says whether End brought the save
                                          dialog after the presses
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
    # Without the pause: every key must be on time by itself.
    yield "gap5-1000", "keys 5 ms apart, 500 keys, no pause", spaced(1000, 5, rng)
    yield "burst-400", "bursts of 4 keys at one offset, 250 ms apart, no pause", bursts(50, rng)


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
            if len(parts) >= 4 and parts[0] in ("down", "up"):
                rows.append((parts[0], int(parts[1]), int(parts[3])))
    return rows


def holds(events):
    """(press index, release index) of each key: a release ends the earliest press of its key still held."""
    held, pairs = {}, []
    for index, (_, key, flags) in enumerate(events):
        if flags == 0:
            held.setdefault(key, []).append(index)
        elif held.get(key):
            pairs.append((held[key].pop(0), index))
    return pairs


def run_errors(events, got):
    """Key errors and hold errors in ms of one run, aligned on the first key; None when keys are missing."""
    if [(d, k) for d, k, _ in got] != [("down" if f == 0 else "up", k) for _, k, f in events]:
        return None
    t0, o0 = got[0][2], events[0][0]
    errors = [(us - t0) / 1000 - (o - o0) for (_, _, us), (o, _, _) in zip(got, events)]
    hold = [abs((got[r][2] - got[p][2]) / 1000 - (events[r][0] - events[p][0])) for p, r in holds(events)]
    return errors, hold


def report(folder, players):
    print("macro|kind|events|length s|player|runs|received|p50 ms|p99 ms|max ms|end ms|hold p99 ms")
    for name, kind, events in macros():
        length = (events[-1][0] - events[0][0]) / 1000
        for player in players:
            logs = sorted(folder.glob(f"{name}.{player}.*.log"))
            absolute, hold, ends, counts = [], [], [], []
            for log in logs:
                got = received(log)
                counts.append(len(got))
                errors = run_errors(events, got)
                if errors is None:
                    continue
                absolute += [abs(e) for e in errors[0]]
                hold += errors[1]
                ends.append(f"{errors[0][-1]:+.1f}")
            got_all = "all" if counts and all(c == len(events) for c in counts) and len(ends) == len(logs) else \
                "/".join(str(c) for c in counts)
            received_text = f"{sum(counts)} of {len(events) * len(logs)} ({got_all})"
            if not absolute:
                print(f"{name}|{kind}|{len(events)}|{length:.1f}|{player}|{len(logs)}|{received_text}|-|-|-|-|-")
                continue
            print(f"{name}|{kind}|{len(events)}|{length:.1f}|{player}|{len(logs)}|{received_text}|"
                  f"{statistics.median(absolute):.1f}|{percentile(absolute, 99):.1f}|{max(absolute):.1f}|"
                  f"{' '.join(ends)}|{percentile(hold, 99):.1f}")


def memory_macro(path):
    """10,000 events of the key logger, the first one due well after the sample is taken."""
    events = "".join(f"{60000 + i * 20},{65 + (i // 2) % 26},{0 if i % 2 == 0 else 2}," for i in range(10000))
    path.write_bytes(("#2," + TARGET + "," + events).encode("utf-16-le"))


def latencies(work, what, column):
    """Milliseconds from each press leaving xinject to the logger receiving it; None when some are missing."""
    presses = [int(line.split()[column]) for line in (work / f"latency-{what}.presses").read_text().splitlines()]
    logged = [int(line.split()[3]) for line in (work / f"latency-{what}.log").read_text(errors="replace").splitlines()
              if line.startswith("down 65 ")]
    if len(logged) != len(presses):
        return None, len(logged), len(presses)
    return [(us * 1000 - ns) / 1e6 for us, ns in zip(logged, presses)], len(logged), len(presses)


def latency(work, recorded):
    complete = True
    for clock, column in (("CLOCK_MONOTONIC", 1), ("CLOCK_MONOTONIC_RAW", 2)):
        row = [clock]
        medians = []
        for what in ("without", "with"):
            try:
                values, got, sent = latencies(work, what, column)
            except FileNotFoundError:
                values, got, sent = None, 0, 0
            if values is None:
                complete = False
                row.append(f"{what}: {got} of {sent} presses logged")
            else:
                medians.append(statistics.median(values))
                row.append(f"{what}: median {medians[-1]:.3f} ms, p90 {sorted(values)[int(len(values) * 0.9)]:.3f} ms")
        row.append(f"save dialog after End: {recorded}")
        if len(medians) == 2:
            row.append(f"added {medians[1] - medians[0]:.3f} ms")
        print("latency|" + "|".join(row))
    return complete


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(Path(sys.argv[2]))
    elif command == "report":
        report(Path(sys.argv[2]), sys.argv[3:])
    elif command == "memory-macro":
        memory_macro(Path(sys.argv[2]))
    elif command == "latency":
        sys.exit(0 if latency(Path(sys.argv[2]), sys.argv[3]) else 1)
    else:
        sys.exit(f"timing.py: no command {command}")
