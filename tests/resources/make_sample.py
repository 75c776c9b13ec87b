#!/usr/bin/env python3
"""Writes a sample file that makes the font compressor use every kind of
token: short and long literal runs (also past 65536 bytes), matches near and
far (past 16384 and past 524288 bytes back), short and long (past 256 bytes).

Usage: make_sample.py OUTPUT
"""
import sys


def noise(seed, count):
    out = bytearray()
    x = seed
    for _ in range(count):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(x >> 16 & 0xFF)
    return bytes(out)


def main(argv):
    head = noise(1, 3000)                     # one literal run past 2048 bytes
    data = bytearray(head)
    data += b'abcabcabcabd' * 20              # matches a few bytes back
    data += noise(2, 500)                     # a literal run of 33..2048 bytes
    data += bytes(70000)                      # a match longer than 65536 bytes
    body = noise(3, 600000)                   # literals past 65536 in one stretch
    data += body
    data += body[-100000:-99800]              # 200 bytes from 100000 back
    data += body[-100000:-99400]              # 600 bytes from about 100000 back
    data += body[-5000:-4800]                 # 200 bytes from about 5000 back
    data += head[:200]                        # far back, short
    data += head[1000:2000]                   # far back, long
    data += noise(4, 10)
    with open(argv[1], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
