#!/usr/bin/env python3
"""Reads and writes the preferences file formats independently of the engine.

usage:
  prefs_oracle.py write OUT KEYTEXT OPS.json
      OPS is a list of chunks, in file order:
        ["IKEY", text]             enciphered install key (a zero is added)
        ["USER", index]            plain 16-bit block index
        ["KVPR", key, text]        enciphered record; text gets its zero
        ["KVPRHEX", key, hex]      enciphered record with raw value bytes
  prefs_oracle.py read IN KEYTEXT
      prints "first KEY", then per install "install KEY", per block
      "block I" and per value "value KEY HEX" (the value's bytes)
  prefs_oracle.py legacy OUT KEYTEXT INNER.xml [--bad-checksum]
      writes the older form: the inner document enciphered as Base64 in
      data1, its checksum in data2
Blowfish comes from pycryptodomex; the key text is 12 Base64 digits whose
last three are always "TMR", padded with "Q" when shorter.
"""
import json
import struct
import sys

from Cryptodome.Cipher import Blowfish

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def derive_key(text):
    text = (text + "Q" * 12)[:12]
    text = text[:9] + "TMR"
    bits = 0
    for ch in text:
        value = ALPHABET.index(ch) if ch in ALPHABET else 63
        bits = (bits << 6) | value
    return bits.to_bytes(9, "big")


def cipher(keytext):
    return Blowfish.new(derive_key(keytext), Blowfish.MODE_ECB)


def encipher(keytext, data):
    pad = 8 - len(data) % 8
    return cipher(keytext).encrypt(data + bytes([pad]) * pad)


def decipher(keytext, data):
    plain = cipher(keytext).decrypt(data)
    pad = plain[-1]
    if pad < 1 or pad > 8:
        raise ValueError("bad pad")
    return plain[:-pad]


def write(out, keytext, ops):
    blob = bytearray()
    for op in ops:
        if op[0] == "IKEY":
            data = encipher(keytext, op[1].encode("utf-8") + b"\0")
        elif op[0] == "USER":
            data = struct.pack("<H", op[1])
        elif op[0] in ("KVPR", "KVPRHEX"):
            key = op[1].encode("utf-8") + b"\0"
            value = op[2].encode("utf-8") + b"\0" if op[0] == "KVPR" else bytes.fromhex(op[2])
            data = encipher(keytext, struct.pack("<H", len(key)) + key + value)
        else:
            raise ValueError(op[0])
        blob += op[0][:4].encode("ascii") + struct.pack("<I", len(data)) + data
    with open(out, "wb") as f:
        f.write(blob)


def read(path, keytext):
    with open(path, "rb") as f:
        blob = f.read()
    installs = {}
    order = []  # sections in the order they are filled
    first = None
    section = None
    block = 0
    pos = 0
    while pos < len(blob):
        tag = blob[pos:pos + 4].decode("ascii")
        (length,) = struct.unpack_from("<I", blob, pos + 4)
        data = blob[pos + 8:pos + 8 + length]
        if len(data) != length:
            raise ValueError("short chunk")
        pos += 8 + length
        if tag == "IKEY":
            key = decipher(keytext, data)
            assert key.endswith(b"\0")
            section = key[:-1].decode("utf-8")
            installs.setdefault(section, [])
            block = 0
            # The first key names the writer; its section is listed where
            # it comes again, or where values follow it directly.
            if first is None:
                first = section
                continue
        elif tag == "USER":
            assert length == 2
            (block,) = struct.unpack("<H", data)
            while len(installs[section]) <= block:
                installs[section].append({})
        elif tag == "KVPR":
            plain = decipher(keytext, data)
            (n,) = struct.unpack_from("<H", plain)
            key = plain[2:2 + n]
            assert key.endswith(b"\0")
            while len(installs[section]) <= block:
                installs[section].append({})
            installs[section][block][key[:-1].decode("utf-8")] = plain[2 + n:]
        else:
            raise ValueError("unknown tag " + tag)
        if section not in order:
            order.append(section)
    lines = ["first " + str(first)]
    for key in order:
        lines.append("install " + key)
        for i, values in enumerate(installs[key]):
            lines.append("block %d" % i)
            for name, value in values.items():
                lines.append("value %s %s" % (name, value.hex()))
    print("\n".join(lines))


def checksum(text):
    total = 0
    for i, byte in enumerate(text):
        signed = byte - 256 if byte >= 128 else byte
        total ^= (signed << (8 * (i % 4))) & 0xFFFFFFFF
    return total - (1 << 32) if total >= (1 << 31) else total


def legacy(out, keytext, inner_path, bad):
    import base64
    with open(inner_path, "rb") as f:
        inner = f.read()
    data1 = base64.b64encode(encipher(keytext, inner)).decode("ascii")
    total = checksum(inner) + (1 if bad else 0)
    text = ("<>\n    <data1\n        data=\"%s\">\n    </data1>\n"
            "    <data2\n        data=\"%d\">\n    </data2>\n</>\n") % (data1, total)
    with open(out, "w") as f:
        f.write(text)


def main():
    command = sys.argv[1]
    if command == "write":
        with open(sys.argv[4]) as f:
            write(sys.argv[2], sys.argv[3], json.load(f))
    elif command == "read":
        read(sys.argv[2], sys.argv[3])
    elif command == "legacy":
        legacy(sys.argv[2], sys.argv[3], sys.argv[4], "--bad-checksum" in sys.argv[5:])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
