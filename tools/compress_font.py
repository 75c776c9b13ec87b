#!/usr/bin/env python3
"""Compresses a font file into Dear ImGui's compressed TrueType form and
writes it as a C++ source defining embedded_font_data and embedded_font_size.

The form: a 16-byte header (57 BC 00 00, a zero word, the expanded length and
the largest match distance, big-endian), a stream of literal and match tokens,
and an end mark 05 FA followed by the Adler-32 sum of the expanded bytes.

Tokens are chosen by a shortest-path parse over the file: at each position the
cheapest way to the end is either a literal run or one of the matches found
through hash chains, priced at its exact encoded size.

Usage: compress_font.py FONT_FILE OUTPUT_CPP [NAME]
NAME (default embedded_font) names the two definitions NAME_data and NAME_size.
"""
import struct
import sys
import zlib
from collections import deque

MIN_MATCH = 3
MAX_MATCH = 0x10000
MAX_DIST = 0x1000000
CHAIN_DEPTH = 48
LIT_RUN = 32  # runs the parse prices; longer runs are merged afterwards
LONG_MATCH = 1024


def match_cost(dist, length):
    """Encoded size of a match token, or None when none can carry it."""
    if dist <= 0x100 and length <= 0x80:
        return 2
    if dist <= 0x4000 and length <= 0x100:
        return 3
    if dist <= 0x80000:
        return 4 if length <= 0x100 else 5
    return 5 if length <= 0x100 else 6


def encode_match(dist, length):
    d = dist - 1
    n = length - 1
    if dist <= 0x100 and length <= 0x80:
        return bytes((0x80 + n, d))
    if dist <= 0x4000 and length <= 0x100:
        v = 0x4000 + d
        return bytes((v >> 8, v & 0xFF, n))
    if dist <= 0x80000:
        if length <= 0x100:
            v = 0x180000 + d
            return bytes((v >> 16, (v >> 8) & 0xFF, v & 0xFF, n))
        v = 0x100000 + d
        return bytes((v >> 16, (v >> 8) & 0xFF, v & 0xFF, n >> 8, n & 0xFF))
    if length <= 0x100:
        return bytes((0x06, d >> 16, (d >> 8) & 0xFF, d & 0xFF, n))
    return bytes((0x04, d >> 16, (d >> 8) & 0xFF, d & 0xFF, n >> 8, n & 0xFF))


def encode_literal(chunk):
    out = bytearray()
    while chunk:
        part, chunk = chunk[:0x10000], chunk[0x10000:]
        n = len(part) - 1
        if len(part) <= 0x20:
            out.append(0x20 + n)
        elif len(part) <= 0x800:
            v = 0x0800 + n
            out += bytes((v >> 8, v & 0xFF))
        else:
            out += bytes((0x07, n >> 8, n & 0xFF))
        out += part
    return bytes(out)


def common_length(data, a, b, limit):
    """Length of the common run of data[a:] and data[b:], at most limit."""
    if data[a:a + MIN_MATCH] != data[b:b + MIN_MATCH]:
        return 0
    lo, step = MIN_MATCH, 16
    while lo < limit:  # grow in doubling steps, then narrow down
        hi = min(limit, lo + step)
        if data[a + lo:a + hi] == data[b + lo:b + hi]:
            lo = hi
            step *= 2
            continue
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if data[a + lo:a + mid] == data[b + lo:b + mid]:
                lo = mid
            else:
                hi = mid
        return lo
    return lo


def find_matches(data):
    """For each position, (distance, length) pairs with lengths increasing."""
    n = len(data)
    head = {}
    prev = [-1] * n
    found = [None] * n
    carried = None  # a long match of the previous position, one byte shorter here
    for i in range(n - MIN_MATCH + 1):
        key = data[i:i + MIN_MATCH]
        j = head.get(key, -1)
        head[key] = i
        prev[i] = j
        limit = min(MAX_MATCH, n - i)
        if carried and carried[1] > LONG_MATCH:
            # Inside a long match the chain search would find the same match
            # again at a high cost; its tail is taken as it is.
            carried = (carried[0], min(carried[1] - 1, limit))
            found[i] = [carried]
            continue
        best = MIN_MATCH - 1
        cands = []
        depth = 0
        while j >= 0 and depth < CHAIN_DEPTH and i - j <= MAX_DIST:
            length = common_length(data, j, i, limit)
            if length > best:
                best = length
                cands.append((i - j, length))
                if length == limit:
                    break
            j = prev[j]
            depth += 1
        if cands:
            found[i] = cands
        carried = cands[-1] if cands else None
    return found


def parse(data):
    """Cheapest token sequence: a list of ('lit', start, end) and ('match', dist, length)."""
    n = len(data)
    found = find_matches(data)
    INF = float('inf')
    cost = [INF] * (n + 1)
    step = [None] * (n + 1)
    cost[n] = 0
    window = deque()  # positions j in (i, i + LIT_RUN] by increasing cost[j] + j
    for i in range(n - 1, -1, -1):
        j = i + 1
        while window and cost[window[-1]] + window[-1] >= cost[j] + j:
            window.pop()
        window.append(j)
        while window[0] > i + LIT_RUN:
            window.popleft()
        best_j = window[0]
        best = 1 + (best_j - i) + cost[best_j]
        choice = ('lit', best_j - i)
        cands = found[i]
        if cands:
            shorter = MIN_MATCH - 1
            for dist, length in cands:
                lengths = set(range(shorter + 1, min(length, shorter + 16) + 1))
                lengths.add(length)
                for edge in (0x80, 0x100):
                    if shorter < edge < length:
                        lengths.add(edge)
                for ln in lengths:
                    c = match_cost(dist, ln) + cost[i + ln]
                    if c < best:
                        best = c
                        choice = ('match', dist, ln)
                shorter = length
        cost[i] = best
        step[i] = choice
    tokens = []
    i = 0
    while i < n:
        s = step[i]
        if s[0] == 'lit':
            if tokens and tokens[-1][0] == 'lit':
                tokens[-1] = ('lit', tokens[-1][1], i + s[1])
            else:
                tokens.append(('lit', i, i + s[1]))
            i += s[1]
        else:
            tokens.append(s)
            i += s[2]
    return tokens


def compress(data):
    tokens = parse(data)
    body = bytearray()
    window = 0
    for t in tokens:
        if t[0] == 'lit':
            body += encode_literal(data[t[1]:t[2]])
        else:
            body += encode_match(t[1], t[2])
            window = max(window, t[1])
    header = struct.pack('>IIII', 0x57BC0000, 0, len(data), window)
    trailer = b'\x05\xfa' + struct.pack('>I', zlib.adler32(data) & 0xFFFFFFFF)
    return header + bytes(body) + trailer


def expand(packed):
    """Reads the form back; used to check every output before it is written."""
    magic, high, length, _ = struct.unpack('>IIII', packed[:16])
    if magic != 0x57BC0000 or high != 0:
        raise ValueError('bad header')
    out = bytearray()
    i = 16

    def copy(dist, count):
        if dist > len(out) or len(out) + count > length:
            raise ValueError('match out of range at %d' % i)
        for _ in range(count):
            out.append(out[-dist])

    def lit(start, count):
        if len(out) + count > length or start + count > len(packed):
            raise ValueError('literal out of range at %d' % i)
        out.extend(packed[start:start + count])

    while True:
        b = packed[i]
        if b >= 0x80:
            copy(packed[i + 1] + 1, b - 0x80 + 1)
            i += 2
        elif b >= 0x40:
            copy(((b << 8) | packed[i + 1]) - 0x4000 + 1, packed[i + 2] + 1)
            i += 3
        elif b >= 0x20:
            lit(i + 1, b - 0x20 + 1)
            i += 1 + b - 0x20 + 1
        elif b >= 0x18:
            v = (b << 16) | (packed[i + 1] << 8) | packed[i + 2]
            copy(v - 0x180000 + 1, packed[i + 3] + 1)
            i += 4
        elif b >= 0x10:
            v = (b << 16) | (packed[i + 1] << 8) | packed[i + 2]
            copy(v - 0x100000 + 1, ((packed[i + 3] << 8) | packed[i + 4]) + 1)
            i += 5
        elif b >= 0x08:
            count = ((b << 8) | packed[i + 1]) - 0x0800 + 1
            lit(i + 2, count)
            i += 2 + count
        elif b == 0x07:
            count = ((packed[i + 1] << 8) | packed[i + 2]) + 1
            lit(i + 3, count)
            i += 3 + count
        elif b == 0x06:
            v = (packed[i + 1] << 16) | (packed[i + 2] << 8) | packed[i + 3]
            copy(v + 1, packed[i + 4] + 1)
            i += 5
        elif b == 0x04:
            v = (packed[i + 1] << 16) | (packed[i + 2] << 8) | packed[i + 3]
            copy(v + 1, ((packed[i + 4] << 8) | packed[i + 5]) + 1)
            i += 6
        elif b == 0x05 and packed[i + 1] == 0xFA:
            if len(out) != length or i + 6 != len(packed):
                raise ValueError('wrong length')
            if struct.unpack('>I', packed[i + 2:i + 6])[0] != zlib.adler32(bytes(out)) & 0xFFFFFFFF:
                raise ValueError('wrong checksum')
            return bytes(out)
        else:
            raise ValueError('bad token %02x at %d' % (b, i))


def cpp_source(packed, font_name, name):
    lines = [
        '// Generated by tools/compress_font.py from %s; do not edit.' % font_name,
        '// Dear ImGui\'s compressed TrueType form of that file.',
        '#include <cstdint>',
        '',
        'alignas(4) extern const unsigned char %s_data[] = {' % name,
    ]
    for k in range(0, len(packed), 16):
        lines.append('  ' + ','.join('0x%02x' % b for b in packed[k:k + 16]) + ',')
    lines += [
        '};',
        'extern const uint32_t %s_size = %d;' % (name, len(packed)),
        '',
    ]
    return '\n'.join(lines)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write('usage: compress_font.py FONT_FILE OUTPUT_CPP [NAME]\n')
        return 2
    name = argv[3] if len(argv) == 4 else 'embedded_font'
    with open(argv[1], 'rb') as f:
        data = f.read()
    if not data:
        sys.stderr.write('compress_font.py: %s is empty\n' % argv[1])
        return 1
    packed = compress(data)
    if expand(packed) != data:
        sys.stderr.write('compress_font.py: output does not expand to the input\n')
        return 1
    text = cpp_source(packed, argv[1].replace('\\', '/').rsplit('/', 1)[-1], name)
    with open(argv[2], 'w', newline='\n') as f:
        f.write(text)
    print('compress_font.py: %d -> %d bytes' % (len(data), len(packed)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
