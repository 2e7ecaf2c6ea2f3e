#!/usr/bin/env python3
"""The storm's plan and its judge.

  storm.py plan <seed> <episodes> <macro folder>
      writes the macros of the plan into the folder and prints the plan's steps, one a line, for storm.sh
  storm.py figures <folder>
      from the logs and moments that storm.sh kept for every episode: how long after End the last played key
      came, over the episodes with a played key at most a second before End or any after it
  storm.py check <seed> <episodes> <episode> <key log> <moments> [<saved macro>]
      judges one episode from the key logger's log, the moments that storm.sh noted and the saved macro;
      prints one line per broken rule and exits with 1 when there is one

One seed gives the same plan: the same episodes, the same macros, the same moments. A plan is a list of
episodes; each is a playback (a macro handed over to the running Keystrand by a second start, or the
macro's path given to a Keystrand started anew after the running one was left, perhaps a second macro handed
over while the first plays, the user's keys, End at a moment of the plan) or a
recording (keys typed into the key logger, End, the save dialog).
"""

import random
import sys

# The mark that Keystrand puts on every key it injects, as the key logger writes the key's extra information.
OWN_MARK = "4b534d4b"
END = 115
SOFT_KEY = 112
# The longest a key of a playback may arrive after End was handed to the X server, in microseconds: End
# still has to pass from the X server through the Wine driver of the program in front and the Wine server
# to Keystrand's hook, each a hop that a loaded machine may delay by a scheduling period or two, and one key
# that was already being injected when the stop was decided may still land. The key logger measures a hop
# under a millisecond on a quiet machine; 100 ms is many periods of scheduling on a loaded one, and less
# than the faults (keys that go on for seconds after End).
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


def check_episode(seed, episodes, number, log_path, moments_path, saved_path):
    kind, macros, _, typed = make_plan(seed, episodes)[number - 1]
    keys = read_log(log_path)
    moments = read_moments(moments_path)
    problems = []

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


def figures(folder):
    import glob
    import statistics
    delays = []
    for moments_path in sorted(glob.glob(f"{folder}/seed*-episode*-moments")):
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
        return
    delays.sort()
    over = sum(1 for d in delays if d * 1000 > AFTER_END_LIMIT_US)
    print(f"{len(delays)} episodes with a played key near End; the last played key came after End by: median "
          f"{statistics.median(delays):.1f} ms, 95th percentile {delays[int(0.95 * (len(delays) - 1))]:.1f} ms, "
          f"worst {delays[-1]:.1f} ms; {over} beyond {AFTER_END_LIMIT_US // 1000} ms")


def main(arguments):
    if arguments[0] == "plan":
        print_plan(int(arguments[1]), int(arguments[2]), arguments[3])
        return 0
    if arguments[0] == "figures":
        figures(arguments[1])
        return 0
    if arguments[0] == "check":
        problems = check_episode(int(arguments[1]), int(arguments[2]), int(arguments[3]), arguments[4],
                                 arguments[5], arguments[6] if len(arguments) > 6 else "")
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
