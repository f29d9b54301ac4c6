#!/usr/bin/python3
"""Reference outputs of Python's own MT19937 for the generator tests.

usage: mt_oracle.py INTS DOUBLES WORD...

Seeds Python's generator with the integer whose little-endian 32-bit words
are WORD... (hexadecimal; the last one must be non-zero, because that is how
random.seed(int) builds its key), then prints INTS lines of getrandbits(32)
followed by DOUBLES lines of random() scaled by 2**53 (an exact integer).
"""
import random
import sys


def main():
    ints = int(sys.argv[1])
    doubles = int(sys.argv[2])
    words = [int(w, 16) for w in sys.argv[3:]]
    seed = 0
    for i, w in enumerate(words):
        seed |= w << (32 * i)
    gen = random.Random(seed)
    out = []
    for _ in range(ints):
        out.append(str(gen.getrandbits(32)))
    for _ in range(doubles):
        out.append(str(int(gen.random() * (1 << 53))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
