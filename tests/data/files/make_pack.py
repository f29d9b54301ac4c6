#!/usr/bin/env python3
"""Writes a pack file from the format table, independently of the engine.

usage: make_pack.py OUT NAME=TEXT ...
The directory comes first, then the entries' data in argument order.
"""
import struct
import sys


def main():
    out = sys.argv[1]
    entries = []
    for arg in sys.argv[2:]:
        name, _, text = arg.partition("=")
        entries.append((name.encode("utf-8"), text.encode("utf-8")))
    directory_size = 8 + sum(9 + len(name) for name, _ in entries)
    blob = bytearray(b"LKPK" + struct.pack("<i", len(entries)))
    offset = directory_size
    for name, data in entries:
        blob += struct.pack("<B", len(name)) + name + struct.pack("<ii", offset, len(data))
        offset += len(data)
    for _, data in entries:
        blob += data
    with open(out, "wb") as f:
        f.write(blob)


if __name__ == "__main__":
    main()
