#!/usr/bin/env python3
"""Reads and writes the high-score file independently of the engine.

usage:
  hiscore_oracle.py read FILE KEYTEXT
      checks the trailer (the enciphered little-endian XOR fold of the
      enciphered body), deciphers the body, parses its top-level elements
      with ElementTree and prints one line per element and per child:
        "TAG name=value name=value ..." (children indented by two blanks)
      exits 2 when the checksum does not match
  hiscore_oracle.py write FILE KEYTEXT DOCUMENT
      enciphers the document text (with a terminating zero) and appends the
      trailer
Blowfish and the key derivation come from prefs_oracle.py (pycryptodomex).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "files"))
import prefs_oracle  # noqa: E402


def fold(data):
    acc = [0, 0, 0, 0]
    for i, byte in enumerate(data):
        acc[i % 4] ^= byte
    return bytes(acc)


def read(path, keytext):
    with open(path, "rb") as f:
        blob = f.read()
    body, trailer = blob[:-8], blob[-8:]
    if prefs_oracle.decipher(keytext, trailer)[:4] != fold(body):
        sys.exit(2)
    text = prefs_oracle.decipher(keytext, body)
    assert text.endswith(b"\0"), "the text lacks its zero"
    text = text[:-1].decode("ascii")
    text = re.sub(r"^<\?xml[^>]*\?>", "", text)
    root = ET.fromstring("<all>" + text + "</all>")
    lines = []
    for element in root:
        lines.append(" ".join([element.tag] + ["%s=%s" % kv for kv in element.attrib.items()]))
        for child in element:
            lines.append("  " + " ".join([child.tag] + ["%s=%s" % kv for kv in child.attrib.items()]))
    print("\n".join(lines))


def write(path, keytext, document):
    body = prefs_oracle.encipher(keytext, document.encode("utf-8") + b"\0")
    trailer = prefs_oracle.encipher(keytext, fold(body))
    with open(path, "wb") as f:
        f.write(body + trailer)


def main():
    if sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "write":
        with open(sys.argv[4], encoding="utf-8") as f:
            write(sys.argv[2], sys.argv[3], f.read())
    else:
        raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
