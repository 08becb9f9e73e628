#!/usr/bin/env python3
"""Runs the benchmarks that print their figures as JSON lines
({"figure", "ours_us", "libcups_us" or "peer_us", "ratio"}) and prints them
as one table, with the machine's load. A program that is missing is passed
over; a file argument of the form @FILE adds the figures of a run made
before (a JSON line per figure).

    bench_table.py [--timeout SECONDS] PROGRAM|@FILE ...
"""
import json
import os
import subprocess
import sys


def figures(lines):
    for line in lines:
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            figure = json.loads(line)
        except ValueError:
            continue
        if isinstance(figure, dict) and "figure" in figure and "ours_us" in figure:
            yield figure


def gather(source, timeout):
    if source.startswith("@"):
        path = source[1:]
        if not os.path.exists(path):
            return [], None
        with open(path) as f:
            return list(figures(f)), None
    program = source.split()
    if not os.access(program[0], os.X_OK):
        return [], f"{os.path.basename(program[0])}: not built"
    try:
        run = subprocess.run(program, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             timeout=timeout)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        return list(figures(out.splitlines())), f"{os.path.basename(program[0])}: stopped after {timeout} s"
    note = None
    if run.returncode != 0:
        last = run.stderr.strip().splitlines()[-1:] or [f"exit {run.returncode}"]
        note = f"{os.path.basename(program[0])}: {last[0]}"
    return list(figures(run.stdout.splitlines())), note


def us(value):
    if value >= 10000:
        return f"{value / 1000:.1f} ms"
    if value >= 100:
        return f"{value:.0f} us"
    return f"{value:.2f} us"


def load():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def main():
    args = sys.argv[1:]
    timeout = 100
    if args[:1] == ["--timeout"]:
        timeout = float(args[1])
        args = args[2:]
    rows, notes = [], []
    load_before = load()
    for source in args:
        found, note = gather(source, timeout)
        rows.extend(found)
        if note:
            notes.append(note)
    table = [("figure", "ours", "libcups", "ratio")]
    for r in rows:
        peer = r.get("libcups_us", r.get("peer_us", 0.0))
        name = r["figure"] + (f" (peer: {r['peer']})" if "peer" in r else "")
        ratio = r["ours_us"] / peer if peer else 0.0
        cheaper = f" ({1 / ratio:.0f}x cheaper)" if 0 < ratio < 0.5 else ""
        table.append((name, us(r["ours_us"]), us(peer), f"{ratio:.4g}{cheaper}"))
    widths = [max(len(row[i]) for row in table) for i in range(4)]
    print(f"load before: {load_before}; after: {load()}   (ratio = ours / libcups)")
    for n, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) if i == 0 else cell.rjust(widths[i])
                        for i, cell in enumerate(row)).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
    for note in notes:
        print(f"note: {note}")
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main())
