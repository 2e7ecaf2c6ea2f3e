#!/usr/bin/env python3
"""The storm's plan and its judge.

  storm.py plan <seed> <episodes> <macro folder>
      writes the macros of the plan into the folder and prints the plan's steps, one a line, for storm.sh
  storm.py figures <folder>...
      from the logs, moments and figures that storm.sh kept for every episode: how long after End the last
      played key came, over the episodes with a played key at most a second before End or any after it; when
      End was decided and what was in flight then
  storm.py hook-figures <folder>...
      the hook's figures that each keystrand.exe of a run wrote at its exit (<n>-<role>.figures), summed
  storm.py check <seed> <episodes> <episode> <key log> <moments> <trace folder> <figures out> [<saved macro>]
      judges one episode from the key logger's log, the moments that storm.sh noted, the traces of the
      keystrand.exe runs (KEYSTRAND_TRACE, <n>-<role>.trace) and the saved macro; prints one line per broken
      rule and exits with 1 when there is one; writes the episode's figures to <figures out>

One seed gives the same plan: the same episodes, the same macros, the same moments. A plan is a list of
episodes; each is a playback (a macro handed over to the running Keystrand by a second start, or the
macro's path given to a Keystrand started anew after the running one was left, perhaps a second macro handed
over while the first plays, the user's keys, End at a moment of the plan) or a
recording (keys typed into the key logger, End, the save dialog).
"""

import collections
import glob
import json
import os
import random
import re
import statistics
import sys

# The mark that Keystrand puts on every key it injects, as the key logger writes the key's extra information.
OWN_MARK = "4b534d4b"
END = 115
SOFT_KEY = 112
# The key logger's own check of End: the longest a key of a playback may arrive after End was handed to the X
# server, in microseconds. End still has to pass from the X server through the Wine driver of the program in
# front and the Wine server to Keystrand's hook, each a hop that a loaded machine may delay by a scheduling
# period or two, and a key already being injected when the stop was decided may still land. The traces judge
# the stop itself with no allowance (check_traces): after the decision no key of the playback goes out.
AFTER_END_LIMIT_US = 100_000

# Each macro of an episode has keys of its own, so that every played key in the log is known by its code.
FIRST_MACRO_KEYS = list(range(65, 78))  # A to M, and the soft key now and then
SECOND_MACRO_KEYS = list(range(78, 91))  # N to Z
USER_KEYS = [str(d) for d in range(10)]  # the user's keys during a playback: the digits
RECORDED_KEYS = "abcdefghijklmnopqrstuvwxyz"


def make_macro(rng, codes, soft_key):
    """A macro of close keys: each event 5 to 10 ms after the one before, at most two keys held at once."""
    presses = rng.randint(20, 150)
    at = rng.randint(1500, 2500)
    events = []
    held = []
    pressed = 0
    while pressed < presses or held:
        if held and (pressed >= presses or len(held) >= 2 or rng.random() < 0.6):
            events.append((at, held.pop(rng.randrange(len(held))), 2))
        else:
            free = [c for c in codes if c not in held]
            code = SOFT_KEY if soft_key and rng.random() < 0.05 and SOFT_KEY not in held else rng.choice(free)
            events.append((at, code, 0))
            held.append(code)
            pressed += 1
        at += rng.randint(5, 10)
    return events


def macro_text(events):
    return "#2,\\Windows\\keylogger.exe," + "".join(f"{at},{code},{flags}," for at, code, flags in events)


def duration(events):
    return events[-1][0] - events[0][0]


def make_plan(seed, episodes):
    """The episodes of a seed: a list of (kind, macros, steps); steps are the lines that storm.sh runs."""
    rng = random.Random(seed)
    plan = []
    for number in range(1, episodes + 1):
        if rng.random() < 0.15:
            typed = [rng.choice(RECORDED_KEYS) for _ in range(rng.randint(3, 10))]
            gap = rng.randint(20, 150)
            steps = [f"record {gap} {' '.join(typed)}", "idle"]
            plan.append(("record", {}, steps, typed))
            continue
        # A third of the playbacks take the shortcut's road instead: Keystrand left, then started with the
        # macro's path, so that it plays and closes itself. Drawn apart, so that the rest of a plan stays.
        launched = random.Random(seed * 7919 + number).random() < 0.35
        first = make_macro(rng, FIRST_MACRO_KEYS, soft_key=rng.random() < 0.5)
        macros = {"A": first}
        steps = ["handover A"]
        if rng.random() < 0.2:
            # End while the playback waits for its program or has just begun.
            steps += ["wait_logger", f"sleep {rng.randint(0, 1500)}", "end"]
        else:
            steps.append("wait_first A")
            actions = []
            if rng.random() < 0.4:
                actions.append((rng.randint(0, duration(first)), f"type {' '.join(rng.sample(USER_KEYS, rng.randint(1, 4)))}"))
            choice = rng.random()
            if choice < 0.35:
                second = make_macro(rng, SECOND_MACRO_KEYS, soft_key=False)
                moment = rng.randint(0, duration(first) + 200)
                # A run started with a path closes itself a second after its last key, and a second start
                # takes about as long to hand over: such a run gets End at that moment instead.
                if launched:
                    actions.append((moment, "end"))
                else:
                    macros["B"] = second
                    actions.append((moment, "handover B"))
            elif choice < 0.8:
                actions.append((rng.randint(0, duration(first) + 300), "end"))
            at = 0
            for moment, action in sorted(actions):
                steps.append(f"sleep {moment - at}")
                steps.append(action)
                at = moment
            if "B" in macros:
                steps.append("wait_first B")
                if rng.random() < 0.6:
                    steps += [f"sleep {rng.randint(0, duration(macros['B']) + 300)}", "end"]
        if launched:
            steps = ["leave", "launch A"] + steps[1:] + ["wait_exit", "resident"]
        steps.append("idle")
        plan.append(("play", macros, steps, None))
    return plan


def print_plan(seed, episodes, folder):
    for number, (kind, macros, steps, _) in enumerate(make_plan(seed, episodes), 1):
        for name, events in macros.items():
            with open(f"{folder}/storm{name}{number}.mac", "wb") as out:
                out.write(macro_text(events).encode("utf-16-le"))
        print(f"episode {number} {kind}")
        for step in steps:
            print(step)


def read_log(path):
    """The key logger's lines as (kind, code, micros, marked)."""
    keys = []
    try:
        with open(path, encoding="ascii", errors="replace") as log:
            for line in log:
                words = line.split()
                if len(words) >= 7:
                    keys.append((words[0], int(words[1]), int(words[3]), words[6] == OWN_MARK))
    except FileNotFoundError:
        pass
    return keys


def read_moments(path):
    """What storm.sh did and when: (what, micros) in order, the micros from the key logger's clock."""
    moments = []
    with open(path) as notes:
        for line in notes:
            words = line.split()
            if len(words) >= 2:
                moments.append((words[0], int(words[1])))
    return moments


def check_played(macro_name, events, played, problems):
    """The played keys of one macro in the log: a part of the macro from its start, in order, then the
    releases of the keys it held when it stopped, every press with its release. Gives whether it played
    to its end."""
    expected = [("down" if flags == 0 else "up", code) for _, code, flags in events]
    position = 0
    held = set()
    stopped = False
    for kind, code, micros, _ in played:
        if not stopped and position < len(expected) and (kind, code) == expected[position]:
            position += 1
        elif kind == "up" and code in held:
            stopped = True  # a release of the stop: the macro's own keys end here
        else:
            want = expected[position] if position < len(expected) and not stopped else "nothing more"
            problems.append(f"macro {macro_name}: got {kind} {code} at {micros} us where {want} was due "
                            f"(event {position} of {len(expected)}); a key went elsewhere, came twice or "
                            f"came after the stop")
            return False
        if kind == "down":
            held.add(code)
        else:
            held.discard(code)
    if held:
        problems.append(f"macro {macro_name}: pressed and never released: {sorted(held)}")
    return position == len(expected)


def check_episode(seed, episodes, number, log_path, moments_path, trace_folder, figures, saved_path):
    kind, macros, _, typed = make_plan(seed, episodes)[number - 1]
    keys = read_log(log_path)
    moments = read_moments(moments_path)
    problems = []
    check_traces(kind, macros, typed, trace_folder, moments, keys, problems, figures)

    # End never stays down, whoever pressed it.
    f4_down = 0
    for kind_, code, _, marked in keys:
        if code == END and not marked:
            f4_down += 1 if kind_ == "down" else -1 if f4_down > 0 else 0
    if f4_down > 0:
        problems.append("F4 (End) was pressed in the key logger and never released there")

    if kind == "record":
        check_recording(typed, keys, saved_path, problems)
        return problems

    owner = {}
    for name, events in macros.items():
        for _, code, _ in events:
            owner[code] = name
    played = {name: [] for name in macros}
    for key in keys:
        if key[3]:
            name = owner.get(key[1])
            if name is None:
                problems.append(f"a played key that no macro of the episode holds: {key[0]} {key[1]} at {key[2]} us")
            else:
                played[name].append(key)
    ends = [micros for what, micros in moments if what == "end"]
    handed = {what.split(":")[1]: micros for what, micros in moments if what.startswith("handover:")}
    for name, events in macros.items():
        complete = check_played(name, events, played[name], problems)
        # What stops this macro: the first End or hand-over after its own hand-over.
        start = handed.get(name, 0)
        later_ends = [m for m in ends if m > start]
        later_handovers = [(m, n) for n, m in handed.items() if m > start]
        stop_end = min(later_ends) if later_ends else None
        stop_handover = min(later_handovers) if later_handovers else None
        if stop_handover and (stop_end is None or stop_handover[0] < stop_end):
            successor = stop_handover[1]
            if played[successor]:
                first_next = played[successor][0][2]
                after = [k for k in played[name] if k[2] > first_next]
                if after:
                    problems.append(f"macro {name}: {len(after)} of its keys came after the first key of {successor}, "
                                    f"which was handed over while it played (first at {after[0][2]} us)")
        elif stop_end is not None:
            late = [k for k in played[name] if k[2] > stop_end + AFTER_END_LIMIT_US]
            if late:
                problems.append(f"macro {name}: {len(late)} of its keys came more than {AFTER_END_LIMIT_US // 1000} ms "
                                f"after End (the last {(late[-1][2] - stop_end) // 1000} ms after)")
        elif not complete:
            problems.append(f"macro {name}: neither End nor a hand-over stopped it, and only "
                            f"{len(played[name])} of its {len(events)} events arrived")
    return problems


# ---- The judge of the traces: what keystrand.exe itself said it did, on the key logger's clock

TRACE_LINE = re.compile(r"(\d+) (.*)$")
STATE_CHANGE = re.compile(r"state (\w+) -> (\w+) on (.+)$")
HOOK_DECISION = re.compile(r"hook (\d+) (down|up|other) (kept|passed)( injected)?(?: late (\d+))?$")
INJECTION = re.compile(r"inject (\d+) (down|up) ([0-9a-f]+) front (own|other|none|-) (sent|refused|not in front) "
                       r"returned (\d+)$")
RELEASE_PASSED_ON = re.compile(r"hook (\d+) up passed on: its press went on$")
LOST = re.compile(r"trace lost (\d+) lines$")


def read_trace(path):
    """A run's trace as (micros, text), in the order of their moments: a line is stamped with its moment but
    written once complete (an injection's when the desktop's call returned)."""
    lines = []
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = TRACE_LINE.match(line.rstrip("\r\n"))
            if match:
                lines.append((int(match[1]), match[2]))
    lines.sort(key=lambda line: line[0])
    return lines


class Run:
    """One keystrand.exe's trace walked line by line: its state, its hook, the keys it holds down."""

    def __init__(self, name):
        self.name = name
        self.state = "Idle"
        self.hook_in = False
        self.held = set()
        self.decided = None  # the moment of the user's End decision, once it came in this episode
        self.decision = None  # its figures
        self.held_at_decision = set()
        self.returns = collections.deque(maxlen=8)  # when the last injections' calls returned
        self.went_on = {}  # the user's keys whose press was decided late, and so went on: how late, in ms
        self.release_kept = {}  # of those, the releases that the system kept: the port must pass them on


def check_traces(kind, macros, typed, trace_folder, moments, keys, problems, figures):
    """The rules that need keystrand.exe's own account: no state fault; Playing exactly while a playback
    runs, its hook in; after the user's End is decided, no key of that playback injected but the releases of
    what it held; every injected press released; every key sent reached the key logger; a recording saw the
    user's keys in the order typed."""
    begin = next((micros for what, micros in moments if what == "episode"), None)
    if begin is None:
        problems.append("storm.sh noted no start of the episode")
        return
    # Lines after the judging (a later episode's, in traces kept for judging again) are not this episode's.
    end = next((micros for what, micros in moments if what == "judged"), float("inf"))
    handed = {what.split(":")[1]: micros for what, micros in moments if what.startswith("handover:")}
    # When storm.sh started xdotool for each End.
    end_presses = [micros for what, micros in moments if what == "end_begin"]
    owner = {code: name for name, events in macros.items() for _, code, _ in events}
    sent = collections.Counter()
    away = collections.defaultdict(list)
    decisions = []
    late_keys = 0
    recorded = []
    paths = sorted(glob.glob(os.path.join(trace_folder, "*.trace")))
    if not paths:
        problems.append(f"no trace of keystrand.exe in {trace_folder}")
        return
    for path in paths:
        run = Run(os.path.basename(path))
        for micros, text in read_trace(path):
            if micros >= end:
                break
            judged = micros >= begin
            where = f"{run.name} at {micros} us"
            change = STATE_CHANGE.match(text)
            if text.startswith("state fault"):
                if judged:
                    problems.append(f"{text} ({where})")
            elif change:
                if change[1] != run.state and judged:
                    problems.append(f"the trace says {change[1]} -> {change[2]}, the state was {run.state} ({where})")
                if judged and change[2] == "Playing" and not any(m <= micros for m in handed.values()):
                    problems.append(f"Playing began before any macro was handed over in this episode ({where})")
                if judged and change[1] == "Playing" and run.held:
                    problems.append(f"Playing ended with keys of the playback still down: {sorted(run.held)} ({where})")
                run.state = change[2]
            elif passed_on := RELEASE_PASSED_ON.match(text):
                run.release_kept.pop(int(passed_on[1]), None)
            elif text == "hook in":
                run.hook_in = True
            elif text.startswith("hook out"):
                run.hook_in = False
            elif (lost := LOST.match(text)) and int(lost[1]) > 0 and judged:
                problems.append(f"{run.name}: the trace lost {lost[1]} lines; the episode cannot be judged whole")
            elif (decision := HOOK_DECISION.match(text)) and judged:
                code, motion, verdict, injected, late = decision.groups()
                code = int(code)
                late_keys += late is not None
                if injected:
                    continue
                if run.state == "Recording" and code != END:
                    recorded.append((motion, code))
                # A key decided late went on to the program in front: its release must go on too.
                if late is not None and motion == "down":
                    run.went_on[code] = late
                elif motion == "up" and code in run.went_on:
                    press_late = run.went_on.pop(code)
                    if verdict == "kept":
                        run.release_kept[code] = (press_late, where)
                if code != END or motion != "down" or run.state != "Playing":
                    continue
                if verdict == "passed":
                    problems.append(f"the user's End was passed on while a playback ran ({where})")
                elif run.decided is None:
                    run.decided = micros
                    run.held_at_decision = set(run.held)
                    pressed = [m for m in end_presses if m <= micros]
                    run.decision = {"run": run.name, "at": micros, "late_ms": int(late) if late else None,
                                    "after_xdotool_us": micros - max(pressed) if pressed else None,
                                    "in_flight": 0, "released_after": 0}
                    # Handed to Windows before the decision: the desktop's call had begun, with the system
                    # held, and not yet returned when the hook decided.
                    run.decision["in_flight"] = sum(1 for returned in run.returns if returned >= micros)
                    decisions.append(run.decision)
            elif (injection := INJECTION.match(text)) and judged:
                code, motion, mark, front, outcome, returned = injection.groups()
                code, returned = int(code), int(returned)
                if mark != OWN_MARK:
                    continue
                name = owner.get(code)
                key = f"{motion} {code}" + (f" of macro {name}" if name else "")
                if name is None:
                    problems.append(f"injected {motion} {code}, which no macro of the episode holds ({where})")
                if outcome == "refused":
                    problems.append(f"Windows refused the injected {key} ({where})")
                if outcome != "sent":
                    continue
                sent[(motion, code)] += 1
                run.returns.append(returned)
                if front != "other":
                    # Where the key went shows in the key logger's count; this names the likely one lost.
                    away[(motion, code)].append(f"{where}, {'Keystrand' if front == 'own' else 'no window'} in front "
                                                f"when its call returned")
                if run.state != "Playing":
                    problems.append(f"injected {key} while the state was {run.state}, not Playing ({where})")
                if not run.hook_in:
                    problems.append(f"injected {key} with no hook in to stop it ({where})")
                if run.decided is not None:
                    stopped = [n for n, m in handed.items() if m < run.decided]
                    if micros > run.decided and name in stopped:
                        if motion == "down" or code not in run.held_at_decision:
                            problems.append(f"injected {key} {micros - run.decided} us after the user's End was "
                                            f"decided ({where})")
                        else:
                            run.decision["released_after"] += 1
                if motion == "down":
                    run.held.add(code)
                else:
                    run.held.discard(code)
        for code, (press_late, where) in sorted(run.release_kept.items()):
            problems.append(f"the press of {code} went on to the program in front, decided {press_late} ms late, "
                            f"but its release was kept from it: the key stays down there ({where})")
        if run.state == "Playing":
            problems.append(f"{run.name}: the state stayed Playing after the episode's playbacks ended")
        if run.held:
            problems.append(f"{run.name}: pressed by the playback and never released: {sorted(run.held)}")

    landed = collections.Counter((k, code) for k, code, _, marked in keys if marked)
    for motion, code in sorted(set(sent) | set(landed)):
        if sent[(motion, code)] != landed[(motion, code)]:
            suspects = "; ".join(away[(motion, code)])
            problems.append(f"injected {motion} {code} {sent[(motion, code)]} times, the key logger got it "
                            f"{landed[(motion, code)]} times: a played key went elsewhere"
                            f"{f' (sent at {suspects})' if suspects else ''}")
    for decision in decisions:
        after = [micros for _, code, micros, marked in keys if marked and micros > decision["at"]]
        decision["landed_after_us"] = max(after) - decision["at"] if after else 0
    if kind == "record":
        want = [(motion, ord(letter.upper())) for letter in typed for motion in ("down", "up")]
        if recorded != want:
            problems.append(f"the hook saw {recorded} during the recording, the user typed {want}")
    figures.update({"decisions": decisions, "late_keys": late_keys, "sent": sum(sent.values())})


def check_recording(typed, keys, saved_path, problems):
    if any(marked for _, _, _, marked in keys):
        problems.append("a played key arrived during the recording")
    want = []
    for letter in typed:
        code = ord(letter.upper())
        want += [(code, 0), (code, 2)]
    try:
        with open(saved_path, "rb") as saved:
            fields = saved.read().decode("utf-16-le").split(",")
    except OSError as error:
        problems.append(f"no saved recording: {error}")
        return
    got = [(int(fields[i + 1]), int(fields[i + 2])) for i in range(2, len(fields) - 2, 3)]
    if fields[1] != "\\Windows\\keylogger.exe":
        problems.append(f"the recording's target is {fields[1]}")
    if got != want:
        problems.append(f"the recording holds {got}, the user typed {want}")


def percentiles(values):
    values = sorted(values)
    return (f"median {statistics.median(values):.1f}, 95th percentile {values[int(0.95 * (len(values) - 1))]:.1f}, "
            f"worst {values[-1]:.1f}")


def in_folders(folders, pattern):
    return sorted(path for folder in folders for path in glob.glob(os.path.join(folder, pattern)))


def figures(folders):
    delays = []
    for moments_path in in_folders(folders, "seed*-episode*-moments"):
        ends = [micros for what, micros in read_moments(moments_path) if what == "end"]
        keys = read_log(moments_path.replace("-moments", "-keylogger.log"))
        if not ends:
            continue
        played = [micros for _, _, micros, marked in keys if marked and micros > ends[0] - 1_000_000]
        if not played:
            continue  # no playback typed around End
        delays.append(max(0, max(played) - ends[0]) / 1000)
    if not delays:
        print("no episode with a played key near End")
    else:
        over = sum(1 for d in delays if d * 1000 > AFTER_END_LIMIT_US)
        print(f"{len(delays)} episodes with a played key near End; the last played key came after End by (ms): "
              f"{percentiles(delays)}; {over} beyond {AFTER_END_LIMIT_US // 1000} ms")
    decisions = []
    late_keys = 0
    episodes = 0
    for path in in_folders(folders, "seed*-episode*-figures.json"):
        with open(path) as data:
            episode = json.load(data)
        episodes += 1
        late_keys += episode.get("late_keys", 0)
        decisions += episode.get("decisions", [])
    print(f"{episodes} episodes judged from the traces, {late_keys} keys decided late in them")
    if not decisions:
        return
    seen = [d["after_xdotool_us"] / 1000 for d in decisions if d["after_xdotool_us"] is not None]
    landed = [d["landed_after_us"] / 1000 for d in decisions]
    in_flight = sum(d["in_flight"] for d in decisions)
    print(f"{len(decisions)} End decisions during a playback: decided after xdotool was started for End by (ms): "
          f"{percentiles(seen) if seen else 'none'}; {sum(1 for d in decisions if d['late_ms'] is not None)} "
          f"decided late; {in_flight} keys in flight (their injection begun before the decision, "
          f"returned after it) in {sum(1 for d in decisions if d['in_flight'])} of them; "
          f"{sum(d['released_after'] for d in decisions)} releases of held keys after it; the last played key "
          f"reached the key logger after the decision by (ms): {percentiles(landed)}")


def hook_figures(folders):
    names = ("longest_hook_call_us", "calls", "keys_decided_late", "keys_dropped", "hooks_put_back")
    total = dict.fromkeys(names, 0)
    runs = 0
    longest_in = ""
    for path in in_folders(folders, "*.figures"):
        with open(path) as data:
            values = dict((line.split() + ["0"])[:2] for line in data if line.strip())
        runs += 1
        for name in names:
            value = int(values.get(name, 0))
            if name == "longest_hook_call_us":
                if value > total[name]:
                    total[name], longest_in = value, os.path.basename(path)
            else:
                total[name] += value
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    print(f"hook figures of {runs} runs of keystrand.exe: longest hook call {total['longest_hook_call_us']} us"
          f"{f' ({longest_in})' if longest_in else ''}, calls {total['calls']}, keys decided late "
          f"{total['keys_decided_late']}, dropped {total['keys_dropped']}, hooks put back "
          f"{total['hooks_put_back']}; load average {load}")


def main(arguments):
    if arguments[0] == "plan":
        print_plan(int(arguments[1]), int(arguments[2]), arguments[3])
        return 0
    if arguments[0] == "figures":
        figures(arguments[1:])
        return 0
    if arguments[0] == "hook-figures":
        hook_figures(arguments[1:])
        return 0
    if arguments[0] == "check":
        episode_figures = {}
        problems = check_episode(int(arguments[1]), int(arguments[2]), int(arguments[3]), arguments[4],
                                 arguments[5], arguments[6], episode_figures,
                                 arguments[8] if len(arguments) > 8 else "")
        with open(arguments[7], "w") as out:
            json.dump(episode_figures, out)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
