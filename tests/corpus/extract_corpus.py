#!/usr/bin/env python3
"""Extracts real PPD files from Debian's openprinting-ppds archive for the
differential test: every distinct file, or a deterministic sample.

The archive is a script that carries its PPDs as data: an index (JSON) and
one xz stream holding every file. Only the data is read here. The stream is
decompressed once, in one pass, keeping the slices of the chosen files.

Chosen: with --per-maker 0, every file whose bytes no earlier file (in
sorted order) has; otherwise the first N files of every maker in sorted
order. With --every N, one in N of those. Always the file with the most *UIConstraints and *NonUIConstraints
of the whole corpus. Writes OUT/<maker>__<path>.ppd (the folders below the
maker joined by "__") and OUT/manifest.txt (one file name a line).
"""
import argparse
import base64
import hashlib
import json
import lzma
import os
import re
import sys


def load_index(archive_path):
    with open(archive_path, "r", encoding="latin-1") as f:
        text = f.read()
    m = re.search(r'^ppds_compressed_b64\s*=\s*b?"([A-Za-z0-9+/=]*)"', text, re.M)
    if not m:
        sys.exit(f"{archive_path}: no PPD index found")
    return json.loads(lzma.decompress(base64.b64decode(m.group(1))).decode("ascii"))


def maker_of(key):
    parts = key.split("/")
    return parts[3] if len(parts) > 4 else "unknown"


def file_name(key):
    # Below the maker, the same name recurs per language or region folder.
    parts = key.split("/")
    name = "__".join([maker_of(key)] + parts[4:] if len(parts) > 4 else ["unknown", parts[-1]])
    return name if name.endswith(".ppd") else name + ".ppd"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--archive", default="/usr/lib/cups/driver/openprinting-ppds")
    ap.add_argument("--out", required=True)
    ap.add_argument("--per-maker", type=int, default=0,
                    help="files per maker; 0 = every distinct file")
    ap.add_argument("--every", type=int, default=1,
                    help="keep one distinct file in N (sorted order), and the largest")
    args = ap.parse_args()

    manifest = os.path.join(args.out, "manifest.txt")
    index = load_index(args.archive)
    archive_b64 = index.pop("ARCHIVE")
    entries = sorted((k, v[0], v[1]) for k, v in index.items())  # key, offset, size

    chosen = set()
    per_maker = {}
    for key, _, _ in entries:
        maker = maker_of(key)
        if args.per_maker == 0:
            chosen.add(key)
        elif per_maker.get(maker, 0) < args.per_maker:
            per_maker[maker] = per_maker.get(maker, 0) + 1
            chosen.add(key)

    # One pass over the stream: keep the chosen slices, count constraints of all.
    by_offset = sorted(entries, key=lambda e: e[1])
    decomp = lzma.LZMADecompressor()
    compressed = base64.b64decode(archive_b64)
    del archive_b64
    buf = bytearray()
    buf_start = 0
    feed_at = 0
    kept = {}
    most = (-1, "")
    for key, off, size in by_offset:
        while buf_start + len(buf) < off + size:
            if decomp.eof:
                sys.exit("archive ends early")
            chunk = compressed[feed_at:feed_at + (1 << 20)]
            feed_at += len(chunk)
            buf += decomp.decompress(chunk)
        data = bytes(buf[off - buf_start:off - buf_start + size])
        n = data.count(b"*UIConstraints") + data.count(b"*NonUIConstraints")
        if n > most[0] or (n == most[0] and key < most[1]):
            most = (n, key)
            kept["__most__"] = (key, data)
        if key in chosen:
            kept[key] = data
        drop = off + size - buf_start
        if drop > (64 << 20):
            del buf[:drop]
            buf_start += drop
    largest_key, largest = kept.pop("__most__")
    kept[largest_key] = largest
    # A file whose bytes an earlier one has would only be compared twice.
    seen = set()
    for key in sorted(kept):
        digest = hashlib.sha256(kept[key]).digest()
        if digest in seen and key != largest_key:
            del kept[key]
        seen.add(digest)
    for n, key in enumerate(sorted(k for k in kept if k != largest_key)):
        if n % args.every:
            del kept[key]

    os.makedirs(args.out, exist_ok=True)
    names = []
    for key in sorted(kept):
        name = file_name(key)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(kept[key])
        names.append(name)
    with open(os.path.join(args.out, "largest.txt"), "w") as f:
        f.write(file_name(largest_key) + "\n")
    # Files of an earlier, larger extraction would only take room.
    for stale in set(os.listdir(args.out)) - set(names):
        if stale.endswith(".ppd"):
            os.remove(os.path.join(args.out, stale))
    with open(manifest + ".tmp", "w") as f:
        f.write("\n".join(names) + "\n")
    os.replace(manifest + ".tmp", manifest)
    print(f"extracted {len(names)} PPDs; most constraints: {largest_key} ({most[0]})")


if __name__ == "__main__":
    main()
