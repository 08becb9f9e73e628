#!/usr/bin/env python3
"""Writes a copy of a PPD that names the press: its *Manufacturer,
*ModelName, *NickName, *ShortNickName and *Product lines are those of the
press's own PPD, so that the panes accept it.

    press_named_ppd.py SOURCE PRESS_PPD OUT
"""
import os
import sys

NAMING = ("*Manufacturer:", "*ModelName:", "*NickName:", "*ShortNickName:", "*Product:")


def naming_lines(path):
    lines = {}
    with open(path, "rb") as f:
        for line in f:
            for key in NAMING:
                if line.startswith(key.encode()) and key not in lines:
                    lines[key] = line.rstrip(b"\r\n")
    return lines


def main():
    source, press, out = sys.argv[1:4]
    press_lines = naming_lines(press)
    done = set()
    result = []
    with open(source, "rb") as f:
        for line in f:
            key = next((k for k in NAMING if line.startswith(k.encode())), None)
            if key is None or key not in press_lines:
                result.append(line)
            elif key not in done:
                ending = line[len(line.rstrip(b"\r\n")):]
                result.append(press_lines[key] + (ending or b"\n"))
                done.add(key)
            # later lines of a naming keyword already given are dropped
    # A naming line the source lacks goes after its first line.
    missing = [press_lines[k] + b"\n" for k in NAMING if k in press_lines and k not in done]
    result[1:1] = missing
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.writelines(result)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
