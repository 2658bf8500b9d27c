#!/usr/bin/env python3
"""Draws a mutation sample for scripts/mutation-sample.sh, by rule, not by hand.

    scripts/mutants/draw.py SEED NEW OLD [EARLIER.list...] > scripts/mutants/NAME.list

Every candidate is one mechanical operator applied at one place of a source
line in the files below:
  rel    a relational operator swapped for its neighbour (< <=, > >=, == !=)
  logic  && for || and back
  bool   true for false and back
  off1   a "+ 1" or "- 1" dropped
  neg    an if condition negated
  del    an assignment or call statement deleted
A line is "new" when git blame gives it to a commit of the listed branches
(the code this wave wrote), else "old"; old lines are drawn from the
framework and the bridge only (not the effect). Candidates are shuffled with SEED;
the first NEW new ones and the first OLD old ones are printed, in the
shuffled order, leaving out any mutant an earlier list already holds. Lines that are comments, preprocessor lines, or hold a
backslash or " ;; " are skipped. The text to find is the line, grown by the
following lines until it occurs once in the file.
"""
import random
import re
import subprocess
import sys

# The wave's branches: commits reachable from the second parent of these
# merges and not from the first.
NEW_MERGES = ["b28be21", "fcab4bc"]
# Commits on main that belong to the wave (the thread key's move into the
# platform layer and its per-platform forms).
NEW_COMMITS = ["1aa2c94", "2a14b5b"]

# file -> test group, in two sets: the wave's files (new and old lines) and
# the rest of the framework drawn from (old lines only).
WAVE_FILES = {
    "src/vst3/bridge/handle_table.cc": "bridge",
    "plugins/distortion/coilwarm/transformer_recovery.cc": "coilwarm",
    "plugins/distortion/coilwarm/processor.cc": "coilwarm",
    "src/framework/process/context.cc": "changes",
    "src/framework/process/context.h": "changes",
    "src/vst3/component/editor_view_bridge.cc": "view",
    "src/vst3/component/editor_view_bridge.h": "view",
    "src/vst3/bridge/reclaim.cc": "threads",
    "src/platform/posix/thread_key.cc": "threads",
    "src/vst3/component/component_controller.cc": "component",
    "src/vst3/component/component_impl.cc": "component",
    "src/framework/param/smoother.cc": "param",
}
OTHER_FILES = {
    "src/framework/state/manager.cc": "state",
    "src/framework/state/buffer.cc": "state",
    "src/vst3/objects/mem_stream.cc": "state",
    "src/framework/param/registry.cc": "param",
    "src/vst3/component/component_events.cc": "events",
    "src/midi/event_queue.cc": "events",
    "src/vst3/component/component_processing.cc": "component",
    "src/vst3/bridge/fault.cc": "bridge",
    "src/vst3/bridge/char8_copy.cc": "bridge",
    "src/vst3/bridge/instance.cc": "bridge",
}

REL = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ", " != ": " == "}
LOGIC = {" && ": " || ", " || ": " && "}
BOOL = {"true": "false", "false": "true"}
ASSIGN = re.compile(r"^\s*[\w.\->\[\]*:()]+ (=|\+=|-=|\|=|&=) [^=].*;$")
CALL = re.compile(r"^\s*[\w.\->:]+\(.*\);$")


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout


def new_commits():
    found = set()
    for m in NEW_MERGES:
        found.update(git("rev-list", f"{m}^1..{m}^2").split())
    for c in NEW_COMMITS:
        found.add(git("rev-parse", c).strip())
    return found


def blame(path):
    """The commit of each line, in order."""
    commits = []
    for line in git("blame", "--porcelain", path).splitlines():
        m = re.match(r"^([0-9a-f]{40}) \d+ \d+", line)
        if m:
            commits.append(m.group(1))
    return commits


def negate_if(line):
    i = line.find("if (")
    # A condition that declares a variable cannot be negated.
    if i < 0 or re.match(r"[A-Za-z_][\w:<>]* \w+ = ", line[i + 4 :]):
        return None
    start = i + 3
    depth = 0
    for j in range(start, len(line)):
        depth += {"(": 1, ")": -1}.get(line[j], 0)
        if depth == 0:
            return line[: start + 1] + "!(" + line[start + 1 : j] + ")" + line[j:]
    return None


def mutations(code):
    """(operator, mutated line) for one line of code."""
    out = []
    for table, op in ((REL, "rel"), (LOGIC, "logic")):
        for a, b in table.items():
            for m in re.finditer(re.escape(a), code):
                out.append((op, code[: m.start()] + b + code[m.end() :]))
    for a, b in BOOL.items():
        for m in re.finditer(rf"\b{a}\b", code):
            out.append(("bool", code[: m.start()] + b + code[m.end() :]))
    for a in (" + 1", " - 1"):
        for m in re.finditer(re.escape(a) + r"\b", code):
            out.append(("off1", code[: m.start()] + code[m.end() :]))
    neg = negate_if(code)
    if neg:
        out.append(("neg", neg))
    stripped = code.strip()
    if (ASSIGN.match(code) or CALL.match(code)) and not stripped.startswith(("return", "auto ", "const ")):
        out.append(("del", code[: len(code) - len(code.lstrip())] + "(void)0;"))
    return out


def candidates(files, new, want_new):
    for path, group in files.items():
        lines = open(path).read().split("\n")
        text = "\n".join(lines)
        owners = blame(path)
        for i, line in enumerate(lines[: len(owners)]):
            is_new = owners[i] in new
            if is_new != want_new:
                continue
            s = line.strip()
            if not s or s.startswith(("//", "/*", "*", "#", "static_assert")):
                continue
            if "\\" in line or " ;; " in line:
                continue
            # A trailing comment stays as it is.
            cut = line.find("//")
            if cut >= 0 and '"' in line:
                continue
            code, comment = (line[:cut], line[cut:]) if cut >= 0 else (line, "")
            for op, mutated_code in mutations(code.rstrip()):
                mutated = mutated_code + code[len(code.rstrip()):] + comment
                # Grow the text to find until it is unique in the file.
                end = i + 1
                while text.count("\n".join(lines[i:end]).lstrip()) != 1 and end < len(lines):
                    end += 1
                find = "\n".join(lines[i:end]).lstrip()
                if text.count(find) != 1:
                    continue
                repl = "\n".join([mutated] + lines[i + 1 : end]).lstrip()
                if " ;; " in find or "\\" in find:
                    continue
                yield (path, group, i + 1, op, find.replace("\n", "\\n"), repl.replace("\n", "\\n"))


def main():
    seed, n_new, n_old = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    earlier = set()
    for path in sys.argv[4:]:
        for line in open(path):
            f = line.rstrip("\n").split(" ;; ")
            if not line.startswith("#") and len(f) >= 6:
                earlier.add((f[3], f[4], f[5]))
    new = new_commits()
    rng = random.Random(seed)
    fresh = list(candidates(WAVE_FILES, new, True))
    # The effect's own older code is not framework code.
    framework = {f: g for f, g in WAVE_FILES.items() if not f.startswith("plugins/")}
    older = list(candidates({**framework, **OTHER_FILES}, new, False))
    rng.shuffle(fresh)
    rng.shuffle(older)
    fresh = [c for c in fresh if (c[0], c[4], c[5]) not in earlier]
    older = [c for c in older if (c[0], c[4], c[5]) not in earlier]
    print(f"# Drawn by scripts/mutants/draw.py {seed} {n_new} {n_old} {' '.join(sys.argv[4:])}".rstrip())
    print(f"# {len(fresh)} candidates in the wave's code, {len(older)} in older code; the")
    print(f"# first of each after a shuffle with seed {seed}. Comment after the id:")
    print("# file line and operator.")
    for kind, pool, n in (("new", fresh, n_new), ("old", older, n_old)):
        for k, (path, group, line, op, find, repl) in enumerate(pool[:n], 1):
            ident = f"{'N' if kind == 'new' else 'K'}{k:02d}"
            print(f"# {ident}: {path}:{line} {op}")
            print(f"{ident} ;; {kind} ;; {group} ;; {path} ;; {find} ;; {repl}")


if __name__ == "__main__":
    main()
