#!/usr/bin/env python3
"""Independent checks for the engine's XML files.

  xml_oracle.py dump FILE         parse FILE with ElementTree and print a canonical dump
  xml_oracle.py zxml OUT [LEN]    compress stdin into a "ZXML" file; LEN overrides the
                                  stored text length
The dump prints one element per line: depth, name, attributes in order and the text with
its white space collapsed; strings are shown as the hex of their Latin-1 bytes, because the
engine writes every byte from 128 up as its own character reference.
"""
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def hexed(text):
    return text.encode("latin-1").hex()


def dump(element, depth, out):
    attrs = ",".join(hexed(k) + "=" + hexed(v) for k, v in element.attrib.items())
    text = " ".join((element.text or "").split())
    out.append("%d %s [%s] %s" % (depth, hexed(element.tag), attrs, hexed(text)))
    for child in element:
        dump(child, depth + 1, out)


def main():
    if sys.argv[1] == "dump":
        out = []
        dump(ET.parse(sys.argv[2]).getroot(), 0, out)
        print("\n".join(out))
    elif sys.argv[1] == "zxml":
        text = sys.stdin.buffer.read()
        packed = zlib.compress(text)
        length = int(sys.argv[3]) if len(sys.argv) > 3 else len(text)
        with open(sys.argv[2], "wb") as f:
            f.write(b"ZXML" + struct.pack("<ii", len(packed), length) + packed)


if __name__ == "__main__":
    main()
