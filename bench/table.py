#!/usr/bin/env python3
"""Prints the table of every benchmark figure from the outputs of one run of scripts/bench.sh.

  table.py <output folder>   (macro_file.json, capture.json, memory.json, size.txt, wine.txt)
"""
import json
import sys
from pathlib import Path

out = Path(sys.argv[1])
rows = []


def row(figure, measured, target, verdict):
    rows.append((figure, measured, target, verdict))


def ok(condition):
    return "met" if condition else "MISSED"


def benchmarks(name):
    path = out / name
    if not path.exists():
        return None
    return {b["name"]: b for b in json.loads(path.read_text())["benchmarks"]}


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["real_time"] * scale


# ---- Capture cost
capture = benchmarks("capture.json")
if capture:
    on, off = capture.get("hookCapturing/real_time"), capture.get("hookCaptureStopped/real_time")
    ns = seconds(on) * 1e9
    row("capture: hook path, one captured key (simulated phone)",
        f"{ns:.0f} ns, {on['allocations_per_key']:.2f} allocations per key", "< 200 ns, 1 allocation",
        ok(ns < 200 and abs(on["allocations_per_key"] - 1) < 1e-9))
    row("capture: hook path, capture stopped", f"{seconds(off) * 1e9:.0f} ns, "
        f"{off['allocations_per_key']:.2f} allocations per key", "(reported)", "-")
else:
    row("capture cost", "not measured", "< 200 ns", "-")

# ---- Macro files
files = benchmarks("macro_file.json")
if files:
    for kind, label in (("writeMacroFile", "write"), ("loadMacroFile", "load"),
                        ("loadMacroFileKeptHeap", "load, host heap kept")):
        runs = sorted(((int(n.split("/")[1]), b) for n, b in files.items()
                       if n.startswith(kind + "/") and b.get("run_type") == "iteration"
                       and n.split("/")[0] == kind), key=lambda r: r[0])
        if not runs:
            continue
        per_event = [seconds(b) / n * 1e9 for n, b in runs]
        million = dict(runs).get(1000000)
        rate = million["bytes_per_second"] / 1e6 if million else 0
        linear = max(per_event) / min(per_event) < 2.0
        shape = ", ".join(f"{n // 1000}k: {p:.0f} ns/event" for (n, _), p in zip(runs, per_event))
        target = "linear; >= 100 MB/s of file" if label.startswith("load") else "linear"
        verdict = ok(linear and (rate >= 100 or not label.startswith("load")))
        row(f"macro file: {label}, 1,000,000 events",
            f"{seconds(million) * 1000:.0f} ms, {rate:.0f} MB/s ({shape})", target, verdict)
else:
    row("macro files", "not measured", "linear, >= 100 MB/s", "-")

# ---- Memory on the simulated phone
memory = benchmarks("memory.json")
if memory:
    rest = memory.get("memoryAtRest/iterations:1")
    play = memory.get("memoryDuringPlayback/10000/iterations:1")
    rest_bytes = rest["block_bytes_in_use"]
    row("memory at rest (allocation pair, with heap overhead)",
        f"{rest_bytes:.0f} B in {rest['blocks_in_use']:.0f} blocks ({rest['bytes_in_use']:.0f} B asked)",
        "< 64 KB", ok(rest_bytes < 65536))
    events = play["events"]
    limit = 65536 + 48 * events
    row("memory during a 10,000-event playback",
        f"{play['peak_block_bytes_in_use']:.0f} B peak while playing "
        f"({(play['peak_block_bytes_in_use'] - rest_bytes) / events:.1f} B per event; "
        f"{play['peak_bytes_in_use']:.0f} B asked)", f"< {limit:.0f} B (64 KB + 48 B per event)",
        ok(play["peak_block_bytes_in_use"] < limit))
    row("memory: peak of the load itself (file text and list at once)",
        f"{play['device_peak_block_bytes']:.0f} B", f"< {limit:.0f} B", ok(play["device_peak_block_bytes"] < limit))
else:
    row("memory", "not measured", "< 64 KB + 48 B per event", "-")

# ---- Program size
size = out / "size.txt"
if size.exists():
    fields = dict(line.split("=", 1) for line in size.read_text().splitlines() if "=" in line)
    b = int(fields["bytes"])
    row("keystrand.exe, stripped, static", f"{b} B ({b / 1024:.1f} KB); DLLs imported: {fields['imports']}",
        "< 160 KB", ok(b < 160 * 1024 and fields["static"] == "yes"))
else:
    row("program size", "not measured", "< 160 KB", "-")

# ---- Wine figures
wine = out / "wine.txt"
playback = []
if wine.exists():
    section = ""
    for line in wine.read_text().splitlines():
        if line.startswith("## "):
            section = line[3:]
            continue
        parts = line.split("|")
        if section == "playback" and parts[0] != "macro":
            playback.append(parts)
        elif section == "load":
            row("load average when the playback runs ended (1, 5, 15 min)", parts[1], "(reported)", "-")
        elif section == "memory":
            row(f"working set under Wine, {parts[0]} (VmRSS, host process)", f"{parts[1]} KB (peak {parts[2]} KB)",
                "(reported)", "-")
        elif section == "latency" and len(parts) > 1:
            measured = "; ".join(parts[2:])
            verdict = "-"
            if parts[-1].startswith("added "):
                added = float(parts[-1].split()[1])
                verdict = ok(added < 1.0)
            row(f"key latency added by a recording under Wine (X test press to logger, {parts[1]})", measured,
                "< 1 ms added at the median", verdict)
else:
    row("Wine figures", "not measured", "", "-")

print("| figure | measured | target | verdict |")
print("|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(str(c) for c in r) + " |")

if playback:
    print()
    print("Playback under Wine, all runs of each macro together: absolute key error against the recorded "
          "offsets, aligned on the first key; end = error of the last key in each run (+ late); hold = error of "
          "each key's press-to-release time.")
    print()
    print("| macro | events | length s | player | runs | received | p50 ms | p99 ms | max ms | end ms | hold p99 ms "
          "| verdict |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, kind, events, length, player, runs, got, p50, p99, worst, end, hold in playback:
        verdict = "-"
        if runs == "0":
            verdict = "NOT MEASURED" if player == "keystrand" else "-"
        elif player == "keystrand":
            if p99 == "-" or not got.endswith("(all)"):
                verdict = "MISSED (keys lost)"
            else:
                misses = []
                if float(p50) > 2:
                    misses.append("p50")
                if float(p99) > 8:
                    misses.append("p99")
                if any(abs(float(e)) > 3 for e in end.split()):
                    misses.append("end")
                if float(hold) > 8:
                    misses.append("hold")
                verdict = "met" if not misses else "MISSED (" + ", ".join(misses) + ")"
        print(f"| {name} ({kind}) | {events} | {length} | {player} | {runs} | {got} | {p50} | {p99} | {worst} | "
              f"{end} | {hold} | {verdict} |")
