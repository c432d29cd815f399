#!/usr/bin/env python3
"""Opens the demo patch in Pd + Gem as a user does and plays it: every effect of the chooser.

usage: demo_check.py PATCH WORK_DIR [--film VIDEO] [PD_PATH...]      (DISPLAY must be set)

A second patch plays a script of messages to the demo's receivers (as clicks would send them):
open the window, show the source with no effect and save a picture of it, then choose each of
the eight effects in turn, let it run for a second and save a picture. Each effect must load
(Gem lists its parameters), its picture must differ from the source's in most pixels, and Pd's
log must hold no error. With --film, the script then opens VIDEO as a user's video file and
saves a picture of it without and with an effect: both must have the video's size and differ.
Each slider must send its parameter under the key Gem 0.94 needs (one
above the parameter's index) and be labelled with the parameter's name. PD_PATH folders go on Pd's search path (the installed packages need
none: the demo finds the plug-ins beside it).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gem"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from gem_check import CheckError, read_tiff  # noqa: E402
from effect_table import column  # noqa: E402

# The chooser's effects, in its order (the table's).
EFFECTS = column("word")
# The sliders' parameters, from index 1: "Blend" (0) cannot be reached from Gem 0.94.
SLIDERS = ["Scale XY1", "Scale XY2", "Scale XY3", "Scale XY4", "Dist Mul", "Step Val", "Ang Mul"]
RUN_MS = 1000  # Pd's logical time; -batch runs it flat out


def script(out, film):
    lines = ["0 fgdemo-win dimen 160 120;", "0 fgdemo-win create;", "0 fgdemo-win 1;",
             "0 fgdemo-effect 0;", f"500 fgdemo-save file {out}/source 0;", "0 fgdemo-save bang;"]
    for k in range(1, len(EFFECTS) + 1):
        lines += [f"100 fgdemo-effect {k};", f"{RUN_MS} fgdemo-save file {out}/effect{k}- 0;",
                  "0 fgdemo-save bang;"]
    if film:
        lines += [f"100 fgdemo-film symbol {film};", "0 fgdemo-effect 0;",
                  f"500 fgdemo-save file {out}/film 0;", "0 fgdemo-save bang;", "0 fgdemo-effect 1;",
                  f"{RUN_MS} fgdemo-save file {out}/film-effect 0;", "0 fgdemo-save bang;"]
    lines += ["100 fgdemo-win 0;", "0 pd-fluxgrain-demo.pd menuclose 1;", "0 pd quit;"]
    return "\n".join(lines) + "\n"


def slider_problems(patch):
    """Each slider must send its parameter j under Gem 0.94's key j + 1 and carry its name.

    The patch is read as Pd reads it: boxes numbered in order on each canvas (a subpatch is one
    box of its parent), "#X connect" lines between the boxes of their canvas."""
    with open(patch) as f:
        records = [r.strip() for r in f.read().replace("\\;", "\x00").split(";\n")]
    canvases = []  # (boxes, links) of each open canvas, the main one first
    for r in records:
        words = r.split()
        if r.startswith("#N canvas"):
            canvases.append(([], {}))
        elif r.startswith("#X restore"):
            canvases.pop()
            canvases[-1][0].append(("obj", int(words[2]), int(words[3]), " ".join(words[4:])))
        elif r.startswith(("#X obj", "#X msg", "#X text", "#X floatatom", "#X symbolatom")):
            canvases[-1][0].append((words[1], int(words[2]), int(words[3]), " ".join(words[4:])))
        elif r.startswith("#X connect"):
            canvases[-1][1].setdefault(int(words[2]), []).append(int(words[4]))
    boxes, links = canvases[0]
    problems = []
    for j, name in enumerate(SLIDERS, start=1):
        sliders = [i for i, b in enumerate(boxes) if b[0] == "obj" and b[3].startswith("hsl ")
                   and b[3].split()[8] == f"fgdemo-p{j}"]
        if len(sliders) != 1:
            problems.append(f"no slider with the receive name fgdemo-p{j} ({name})")
            continue
        _, x, y, _ = boxes[sliders[0]]
        sent = [boxes[t][3] for t in links.get(sliders[0], []) if boxes[t][0] == "msg"]
        if sent != [f"\\#{j + 1} \\$1"]:
            problems.append(f"the {name} slider sends {sent}, expected the key #{j + 1}")
        labels = [b[3] for b in boxes if b[0] == "text" and b[2] == y and b[1] > x]
        if not any(label.startswith(name) for label in labels):
            problems.append(f"the slider of parameter {j} is not labelled {name}: {labels}")
    return problems


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    patch, work, paths = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    film = None
    if paths[:1] == ["--film"] and len(paths) >= 2:
        film, paths = os.path.abspath(paths[1]), paths[2:]
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        if name.endswith(".tif"):
            os.remove(os.path.join(work, name))
    with open(os.path.join(work, "script.txt"), "w") as f:
        f.write(script(work, film))
    with open(os.path.join(work, "player.pd"), "w") as f:
        f.write("#N canvas 0 0 300 200 10;\n#X obj 10 10 loadbang;\n"
                f"#X msg 10 40 read {work}/script.txt \\, bang;\n#X obj 10 70 qlist;\n"
                "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n")
    cmd = ["timeout", "120", "pd", "-noprefs", "-nogui", "-noaudio", "-nomidi", "-nrt", "-stderr",
           "-batch"]
    for p in paths:
        cmd += ["-path", os.path.abspath(p)]
    cmd += ["-open", patch, "-open", os.path.join(work, "player.pd")]
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace")
    with open(os.path.join(work, "pd.log"), "w") as f:
        f.write(res.stdout)
    problems = slider_problems(patch)
    if res.returncode != 0:
        problems.append(f"pd exited with {res.returncode}")
    problems += [f"pd log: {line}" for line in res.stdout.splitlines()
                 if line.startswith("error:") or "couldn't create" in line]
    # Gem lists a plug-in's parameters when it loads it: one "param#1" line per effect.
    loads = sum(1 for line in res.stdout.splitlines() if line.startswith("param#1: Scale XY1"))
    if loads < len(EFFECTS):
        problems.append(f"Gem loaded {loads} plug-ins, expected each of the {len(EFFECTS)}")
    try:
        _, _, source = read_tiff(os.path.join(work, "source00000.tif"))
        pixels = len(source) // 4
        for k, name in enumerate(EFFECTS, start=1):
            _, _, picture = read_tiff(os.path.join(work, f"effect{k}-00000.tif"))
            changed = sum(1 for p in range(pixels) if picture[4 * p:4 * p + 3] != source[4 * p:4 * p + 3])
            status = "ok  " if changed >= pixels // 2 else "FAIL"
            print(f"{status} {name}: {changed} of {pixels} pixels differ from the source", flush=True)
            if status == "FAIL":
                problems.append(f"{name}: its picture is too close to the source's")
        if film:
            fw, fh, plain = read_tiff(os.path.join(work, "film00000.tif"))
            ew, eh, effect = read_tiff(os.path.join(work, "film-effect00000.tif"))
            changed = sum(1 for p in range(fw * fh) if effect[4 * p:4 * p + 3] != plain[4 * p:4 * p + 3])
            print(f"film: {fw} x {fh}, {changed} of {fw * fh} pixels differ with Pellum", flush=True)
            if (fw, fh) != (ew, eh) or (fw, fh) == (128, 128) or changed < fw * fh // 2:
                problems.append("the video file did not run through the effect")
    except (CheckError, OSError, KeyError, ValueError) as e:
        problems.append(f"a picture is missing or unreadable: {e}")
    for p in problems:
        print("FAIL " + p)
    print(f"demo patch {patch}: " + ("every effect ran" if not problems else "failed") +
          f" (log {work}/pd.log)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
