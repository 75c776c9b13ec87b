#!/usr/bin/env python3
"""Writes patching/x86_opcode_table.cpp, the packed opcode table of the x86
length decoder, and patching/x86_opcode_layout.h, where its parts lie, from
the readable property lists below.

    tools/gen_opcode_table.py           write both files
    tools/gen_opcode_table.py --check   fail when either file differs from the lists
"""
import os
import sys

# -- Property bits and prefix classes (as in patching/x86_decode.h; the table checks them)
MODRM, IMM8, IMM16, OSI, REL8, REL32, GROUP, INVALID = 0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0xFF
NONE, F2, F3, OPSIZE, ADDRSIZE, LOCK, SEGMENT = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40


def codes(text):
    """'00-03, 62' -> [0, 1, 2, 3, 0x62]"""
    out = []
    for item in text.replace(' ', '').split(','):
        if not item:
            continue
        lo, _, hi = item.partition('-')
        out.extend(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


def regs(text):
    """A mask over ModRM.reg (or rm) values: bit 7 for value 0 ... bit 0 for 7."""
    mask = 0
    for value in codes(text):
        mask |= 0x80 >> value
    return mask


ALL_REGS = '0-7'

# -- One-byte map ---------------------------------------------------------------
ONE_BYTE = [  # (property, opcodes); every other opcode has no operand bytes
    (MODRM, '00-03, 08-0B, 10-13, 18-1B, 20-23, 28-2B, 30-33, 38-3B, 62, 63, 84-8E, C4, C5,'
            'D0-D3, D8-DF, F6, F7'),
    (MODRM | IMM8, '6B, 80, 82, 83, C0, C1'),
    (MODRM | OSI, '69, 81'),
    (IMM8, '04, 0C, 14, 1C, 24, 2C, 34, 3C, 6A, A8, B0-B7, CD, D4, D5, E4-E7'),
    (OSI, '05, 0D, 15, 1D, 25, 2D, 35, 3D, 68, A0-A3, A9, B8-BF'),
    (IMM16, 'C2, CA'),
    (IMM16 | IMM8, 'C8'),
    (IMM16 | OSI, '9A, EA'),
    (REL8, '70-7F, E0-E3, EB'),
    (REL32 | OSI, 'E8, E9'),
]
ONE_BYTE_GROUPS = [  # (opcode, member property, invalid regs), in record order
    (0xC6, MODRM | IMM8, '1-7'),
    (0xC7, MODRM | OSI, '1-7'),
    (0x8F, MODRM, '1-7'),
    (0xFE, MODRM, '2-7'),
    (0xFF, MODRM, '7'),
]

# -- Two-byte map (the byte after 0F) -------------------------------------------
# 78 and 79 (VMREAD, VMWRITE) and B8 (POPCNT with F3) take a ModRM byte.
# 66 0F 78 and F2 0F 78 (EXTRQ, INSERTQ with two immediates) are refused below.
TWO_BYTE = [  # every other second opcode byte has a ModRM byte
    (INVALID, '04, 0A-0C, 24-27, 36-3F, 7A, 7B, A6, A7, B9, FF'),
    (0, '05-09, 0E, 30-35, 77, A0-A2, A8-AA, C8-CF'),
    (MODRM | IMM8, '0F, 70, A4, AC, C2, C4-C6'),
    (REL32 | OSI, '80-8F'),
]
TWO_BYTE_GROUPS = [  # (second opcode bytes, member property, invalid regs), in record order
    ('00', MODRM, '6, 7'),
    ('01', MODRM, '5'),
    ('71, 72', MODRM | IMM8, '0, 1, 3, 5, 7'),
    ('73', MODRM | IMM8, '0, 1, 4, 5'),
    ('C7', MODRM, '0, 2-5'),
    ('BA', MODRM | IMM8, '0-3'),
]

# -- Two-byte prefix invalidity: the classes that make the opcode invalid --------
PREFIX_INVALID = [
    (F2 | F3, '13-15, 17, 28, 29, 2B, 2E, 2F, 50, 54-57, 68-6B, 6E, 71-76, C4-C6, D1-D5, D7,'
              'E0-E5, E7, F1-F7'),
    (F2, '16, 5B, 6F, 7E, 7F'),
    (F3, 'BA-BF'),
    (F2 | OPSIZE, '52, 53, 78'),  # 78: EXTRQ and INSERTQ carry two immediates
    (NONE | F2 | F3, '6C, 6D'),
    (F2 | F3 | OPSIZE, '77, C3'),
    (NONE | F3, '7C, 7D, D0'),
    (NONE, 'D6, E6'),
    (NONE | F3 | OPSIZE, 'F0'),
    (NONE | F2, 'B8'),  # POPCNT exists only with F3 (66 without F3: the decoder's own rule)
]

# -- x87 (D9..DF): invalid memory forms over reg, invalid register forms over rm --
X87_MEMORY = {0xD9: '1', 0xDB: '4, 6', 0xDD: '5'}
X87_REGISTER = {  # (opcode, reg): invalid rm values
    (0xD9, 2): '1-7', (0xD9, 4): '2, 3, 6, 7', (0xD9, 5): '7',
    (0xDA, 4): ALL_REGS, (0xDA, 6): ALL_REGS, (0xDA, 7): ALL_REGS, (0xDA, 5): '0, 2-7',
    (0xDB, 4): '5-7', (0xDB, 7): ALL_REGS,
    (0xDD, 6): ALL_REGS, (0xDD, 7): ALL_REGS,
    (0xDE, 3): '0, 2-7',
    (0xDF, 4): '1-7', (0xDF, 7): ALL_REGS,
}

# -- Lock allowed: (opcode, regs for which lock is allowed) ---------------------
# One-byte entries are the opcode with its lowest bit cleared.
LOCK_ONE_BYTE = [(0x00, ALL_REGS), (0x08, ALL_REGS), (0x10, ALL_REGS), (0x18, ALL_REGS),
                 (0x20, ALL_REGS), (0x28, ALL_REGS), (0x30, ALL_REGS), (0x86, ALL_REGS),
                 (0x80, '0-6'), (0x82, '0-6'), (0xF6, '2, 3'), (0xFE, '0, 1')]
LOCK_TWO_BYTE = [(0xAB, ALL_REGS), (0xB0, ALL_REGS), (0xB1, ALL_REGS), (0xB3, ALL_REGS),
                 (0xBB, ALL_REGS), (0xC0, ALL_REGS), (0xC1, ALL_REGS), (0xBA, '5-7'),
                 (0xC7, '1')]

# -- Memory only: the register form (mod 3) is invalid ---------------------------
# (opcode, prefix classes under which it is invalid or None for always,
#  regs for which it is invalid or None for every reg)
MEMORY_ONLY_ONE_BYTE = [(0x62, None, None), (0x8D, None, None), (0xC4, None, None),
                        (0xC5, None, None), (0xFF, None, '3, 5')]
MEMORY_ONLY_TWO_BYTE = [(0x01, None, '0-3, 7'), (0x12, OPSIZE, None), (0x16, OPSIZE, None),
                        (0x13, NONE | OPSIZE, None), (0x17, NONE | OPSIZE, None),
                        (0x2B, NONE | OPSIZE, None), (0xAE, None, '0-4'), (0xB2, None, None),
                        (0xB4, None, None), (0xB5, None, None), (0xC3, NONE, None),
                        (0xC7, None, '1'), (0xE7, OPSIZE, None), (0xF0, F2, None)]

# -- Layout ------------------------------------------------------------------------
PROPERTY_RUNS, PREFIX_RUNS = 91, 49  # room for the packed runs
SECTIONS = [  # (name, size, what the layout header says of it)
    ('one_byte_index', 64, 'opcode / 4 -> run offset'),
    ('one_byte_groups', 2 * len(ONE_BYTE_GROUPS), '%d x 2' % len(ONE_BYTE_GROUPS)),
    ('two_byte_index', 64, 'second opcode byte / 4 -> run offset'),
    ('two_byte_groups', 2 * len(TWO_BYTE_GROUPS), '%d x 2' % len(TWO_BYTE_GROUPS)),
    ('property_runs', PROPERTY_RUNS, 'runs of 4 property bytes'),
    ('x87_memory_masks', 7, 'D9..DF, over reg'),
    ('x87_register_masks', 56, '7 x 8, over rm'),
    ('prefix_index', 64, 'second opcode byte / 4 -> run offset'),
    ('prefix_runs', PREFIX_RUNS, 'runs of 4 PrefixClass masks'),
    ('lock_one_byte', 2 * len(LOCK_ONE_BYTE), '%d x 2' % len(LOCK_ONE_BYTE)),
    ('lock_two_byte', 2 * len(LOCK_TWO_BYTE), '%d x 2' % len(LOCK_TWO_BYTE)),
    ('memory_only_one_byte', 3 * len(MEMORY_ONLY_ONE_BYTE), '%d x 3' % len(MEMORY_ONLY_ONE_BYTE)),
    ('memory_only_two_byte', 3 * len(MEMORY_ONLY_TWO_BYTE), '%d x 3' % len(MEMORY_ONLY_TWO_BYTE)),
]
COUNTS = [  # (name, entries of a list section)
    ('lock_one_byte_count', len(LOCK_ONE_BYTE)), ('lock_two_byte_count', len(LOCK_TWO_BYTE)),
    ('memory_only_one_byte_count', len(MEMORY_ONLY_ONE_BYTE)),
    ('memory_only_two_byte_count', len(MEMORY_ONLY_TWO_BYTE)),
]
OFFSET = {}
_at = 0
for _name, _size, _ in SECTIONS:
    OFFSET[_name] = _at
    _at += _size
TABLE_SIZE = _at
assert TABLE_SIZE == 516


def map_properties(entries, groups, default, group_section, index_section):
    props = [default] * 256
    for prop, text in entries:
        for c in codes(text):
            props[c] = prop
    records = []
    for i, (which, member, invalid) in enumerate(groups):
        offset = OFFSET[group_section] + 2 * i - OFFSET[index_section]
        assert offset < 0x80
        for c in codes(which if isinstance(which, str) else '%02X' % which):
            props[c] = GROUP | offset
        records += [member, regs(invalid)]
    return props, records


def pack_runs(run_lists, capacity):
    """One byte string holding every distinct 4-byte run; overlaps greedily."""
    pieces = []
    for runs in run_lists:
        for run in runs:
            if run not in pieces:
                pieces.append(run)
    pieces = [p for p in pieces if not any(p != q and p in q for q in pieces)]
    while len(pieces) > 1:
        best = (-1, 0, 0)
        for i, a in enumerate(pieces):
            for j, b in enumerate(pieces):
                if i == j:
                    continue
                for k in range(min(len(a), len(b)) - 1, 0, -1):
                    if a[-k:] == b[:k]:
                        if k > best[0]:
                            best = (k, i, j)
                        break
        k, i, j = best
        if k <= 0:
            k, i, j = 0, 0, 1
        merged = pieces[i] + pieces[j][k:]
        pieces = [p for n, p in enumerate(pieces) if n not in (i, j)] + [merged]
        pieces = [p for p in pieces if not any(p != q and p in q for q in pieces)]
    packed = pieces[0]
    if len(packed) > capacity:
        sys.exit('runs need %d bytes, room for %d' % (len(packed), capacity))
    return packed + bytes(capacity - len(packed))


def build():
    table = bytearray(TABLE_SIZE)

    def put(section, data):
        at = OFFSET[section]
        table[at:at + len(data)] = bytes(data)

    one, one_groups = map_properties(ONE_BYTE, ONE_BYTE_GROUPS, 0, 'one_byte_groups', 'one_byte_index')
    two, two_groups = map_properties(TWO_BYTE, TWO_BYTE_GROUPS, MODRM, 'two_byte_groups', 'two_byte_index')
    one_runs = [bytes(one[k:k + 4]) for k in range(0, 256, 4)]
    two_runs = [bytes(two[k:k + 4]) for k in range(0, 256, 4)]
    runs = pack_runs([one_runs, two_runs], PROPERTY_RUNS)
    put('one_byte_groups', one_groups)
    put('two_byte_groups', two_groups)
    put('property_runs', runs)
    for section, run_list in (('one_byte_index', one_runs), ('two_byte_index', two_runs)):
        put(section, [OFFSET['property_runs'] + runs.index(r) - OFFSET[section] for r in run_list])

    put('x87_memory_masks', [regs(X87_MEMORY.get(op, '')) for op in range(0xD9, 0xE0)])
    put('x87_register_masks', [regs(X87_REGISTER.get((op, reg), ''))
                               for op in range(0xD9, 0xE0) for reg in range(8)])

    prefix = [0] * 256
    for classes, text in PREFIX_INVALID:
        for c in codes(text):
            assert prefix[c] == 0, hex(c)
            prefix[c] = classes
    prefix_runs = [bytes(prefix[k:k + 4]) for k in range(0, 256, 4)]
    packed = pack_runs([prefix_runs], PREFIX_RUNS)
    put('prefix_runs', packed)
    put('prefix_index', [OFFSET['prefix_runs'] + packed.index(r) - OFFSET['prefix_index']
                         for r in prefix_runs])

    def lock_list(entries):
        out = []
        for op, allowed in entries:
            out += [op, ~regs(allowed) & 0xFF]
        return out

    def memory_only_list(entries):
        out = []
        for op, classes, invalid in entries:
            assert classes is None or invalid is None
            out += [op, 0xFF if classes is None else classes,
                    0x00 if invalid is None else ~regs(invalid) & 0xFF]
        return out

    put('lock_one_byte', lock_list(LOCK_ONE_BYTE))
    put('lock_two_byte', lock_list(LOCK_TWO_BYTE))
    put('memory_only_one_byte', memory_only_list(MEMORY_ONLY_ONE_BYTE))
    put('memory_only_two_byte', memory_only_list(MEMORY_ONLY_TWO_BYTE))
    return table, len(runs.rstrip(b'\0')), len(packed)


GENERATED = '// Generated by tools/gen_opcode_table.py from its property lists; do not edit.'

# The bits that the lists above use, as the decoder names them.
BIT_NAMES = [('OpcodeProp::has_modrm', MODRM), ('OpcodeProp::imm8', IMM8), ('OpcodeProp::imm16', IMM16),
             ('OpcodeProp::operand_size_imm', OSI), ('OpcodeProp::rel8', REL8), ('OpcodeProp::rel32', REL32),
             ('OpcodeProp::group', GROUP), ('OpcodeProp::invalid', INVALID),
             ('PrefixClass::none', NONE), ('PrefixClass::f2', F2), ('PrefixClass::f3', F3),
             ('PrefixClass::operand_size', OPSIZE), ('PrefixClass::address_size', ADDRSIZE),
             ('PrefixClass::lock', LOCK), ('PrefixClass::segment', SEGMENT)]


def render_layout():
    lines = [
        GENERATED,
        '// Where the parts of x86_opcode_table lie.',
        '#pragma once',
        '#include <cstdint>',
        '',
        'namespace x86_table {',
        'constexpr uint32_t size = %d;' % TABLE_SIZE,
    ]
    for name, size, what in SECTIONS:
        lines.append('constexpr uint32_t %s = %d;  // %d bytes: %s' % (name, OFFSET[name], size, what))
    for name, count in COUNTS:
        lines.append('constexpr uint32_t %s = %d;' % (name, count))
    lines += ['}  // namespace x86_table', '']
    return '\n'.join(lines)


def render(table):
    lines = [
        GENERATED,
        '// The packed opcode table of the x86 length decoder (layout in x86_opcode_layout.h).',
        '#include "patching/x86_decode.h"',
        '',
        '// The property bits and prefix classes that the table was packed with.',
    ]
    for name, value in BIT_NAMES:
        lines.append('static_assert(%s == 0x%02X, "%s");' % (name, value, name))
    lines += [
        '',
        'const uint8_t x86_opcode_table[x86_table::size] = {',
    ]

    def row(data, label):
        return '    ' + ' '.join('0x%02X,' % b for b in data) + ('  // ' + label if label else '')

    for name, size, _ in SECTIONS:
        at = OFFSET[name]
        data = table[at:at + size]
        lines.append('    // %s (offset %d, %d bytes)' % (name, at, size))
        if name.endswith('_index'):
            prefix = '' if name == 'one_byte_index' else '0F '
            for k in range(0, size, 16):
                lines.append(row(data[k:k + 16], 'opcodes %s%02X-%s%02X, 4 per byte'
                                 % (prefix, 4 * k, prefix, 4 * k + 63)))
        elif name == 'x87_register_masks':
            for k in range(0, size, 8):
                lines.append(row(data[k:k + 8], '%02X, reg 0..7' % (0xD9 + k // 8)))
        else:
            width = 15 if name.startswith('memory_only') else 16
            for k in range(0, size, width):
                lines.append(row(data[k:k + width], ''))
    lines.append('};')
    lines.append('')
    return '\n'.join(lines)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table, runs_used, prefix_used = build()
    files = [(os.path.join(root, 'patching', 'x86_opcode_table.cpp'), render(table)),
             (os.path.join(root, 'patching', 'x86_opcode_layout.h'), render_layout())]
    if '--check' in sys.argv[1:]:
        stale = []
        for path, text in files:
            try:
                with open(path) as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(path)
        if stale:
            sys.exit('%s: not what the property lists give; run %s' % (', '.join(stale), sys.argv[0]))
        return
    for path, text in files:
        with open(path, 'w') as f:
            f.write(text)
        print('wrote %s' % path)
    print('property runs %d of %d bytes, prefix runs %d of %d'
          % (runs_used, PROPERTY_RUNS, prefix_used, PREFIX_RUNS))


if __name__ == '__main__':
    main()
