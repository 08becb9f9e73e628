#!/usr/bin/env python3
"""Where a run of `pdehost show` spends its time: samples of perf over RUNS
runs, each sample put under the first part of the dialog found on its call
stack. perf makes the run slower; the shares are what to read.

    show_breakdown.py PDEHOST [RUNS] [-- PDEHOST ARGUMENTS...]
"""
import collections
import os
import subprocess
import sys
import tempfile

RATE = 20000  # samples a second

# (what, a function on the stack), the first that matches wins.
PARTS = [
    ("nib: XML property list", "PXPropertyListCreateFromFile"),
    ("nib: controls", "CreateWindowFromNib"),
    ("nib: other", "CreateNibReference"),
    ("PPD opens (with the equipment's states)", "ppdOpenCompiledPPDFromTicket"),
    ("pane: control table", "Common_InitPDECtrlTable"),
    ("pane: update pass", "_MyUpdateControls"),
    ("pane: sync", "Sync"),
    ("bundle load (dlopen, Info.plist, factory)", "PanePlugIn::load"),
    ("bundle probe", "PanePlugIn::isPane"),
    ("pane: the rest of Initialize", "Initialize"),
    ("session, tickets, PPD check", "buildSession"),
    ("window", "buildWindow"),
    ("open the first pane", "openPane"),
    ("saved choices", "checkSavedChoices"),
    ("show and output", "showCurrent"),
    ("summary", "showSummary"),
    ("close, terminate", "PrintDialog::close"),
    ("command line", "parseCommandLine"),
    ("start-up: dynamic loader, static initialisers", "_dl_"),
    ("exit", "exit"),
]


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    pdehost = args[0]
    runs = int(args[1]) if len(args) > 1 else 10
    command = " ".join([pdehost] + extra + ["show"])
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        subprocess.run(["perf", "record", "-q", "-F", str(RATE), "--call-graph", "dwarf,16384",
                        "-o", data, "--", "bash", "-c",
                        f"for i in $(seq {runs}); do {command} >/dev/null; done"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        script = subprocess.run(["perf", "script", "-i", data, "--comm", "pdehost", "-F", "ip,sym"],
                                check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True).stdout
    parts = collections.Counter()
    stack = []
    for line in script.splitlines() + [""]:
        line = line.strip()
        if line:
            stack.append(line)
            continue
        if not stack:
            continue
        for name, key in PARTS:
            if any(key in frame for frame in stack):
                parts[name] += 1
                break
        else:
            parts["other"] += 1
        stack = []
    total = sum(parts.values())
    if total == 0:
        print("no samples", file=sys.stderr)
        return 1
    per_run = total / RATE / runs * 1000
    print(f"{command}: {per_run:.2f} ms a run under perf, {runs} runs")
    for name in [n for n, _ in PARTS] + ["other"]:
        if parts[name]:
            share = parts[name] / total
            print(f"  {name:46s} {share * per_run:6.2f} ms  {100 * share:4.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
