// Length decoder for 32-bit x86 instructions: one- and two-byte opcode maps
// (with x87, MMX and SSE forms), no REX or VEX. Pure code: no platform.
#pragma once
#include <cstdint>

#include "patching/x86_opcode_layout.h"  // x86_table: where the table's parts lie (generated)

// An 8-, 16- or 32-bit value read in place: a narrower read keeps the upper
// bytes as they were.
union x86_value_u {
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
};

struct x86_insn_s {
  uint8_t length;               // 1..15 (15 also when too long)
  uint8_t rep_prefix;           // last F2 or F3, else 0
  uint8_t lock_prefix;          // F0 or 0
  uint8_t segment_prefix;       // last of 26 2E 36 3E 64 65, else 0
  uint8_t operand_size_prefix;  // 66 or 0
  uint8_t address_size_prefix;  // 67 or 0
  uint8_t opcode;               // 0F for a two-byte opcode
  uint8_t second_opcode;        // byte after 0F, else 0
  uint8_t modrm;
  uint8_t mod;                  // bits 7-6 as found
  uint8_t reg;                  // bits 5-3
  uint8_t rm;                   // bits 2-0
  uint8_t sib;
  uint8_t scale;
  uint8_t index;
  uint8_t base;
  x86_value_u immediate;        // immediate, or a branch/call displacement
  x86_value_u displacement;     // memory displacement, or a second imm16
  uint32_t flags;               // InsnFlag bits
};

namespace InsnFlag {
enum : uint32_t {
  has_modrm = 0x1,
  has_sib = 0x2,
  imm8 = 0x4,
  imm16 = 0x8,
  imm32 = 0x10,
  disp8 = 0x20,
  disp16 = 0x40,
  disp32 = 0x80,
  relative = 0x100,           // the immediate is relative to the next instruction
  two_imm16 = 0x800,          // second 16-bit immediate in the displacement
  error = 0x1000,             // invalid; at least one reason bit below is set
  bad_opcode = 0x2000,        // opcode, group member, x87 form or prefix
  too_long = 0x4000,          // more than 15 bytes
  bad_lock = 0x8000,          // lock where it is not allowed
  bad_operand = 0x10000,      // operand form the opcode does not allow
  truncated = 0x20000,        // the instruction runs past the bytes that may be read
  prefix_f2 = 0x01000000,
  prefix_f3 = 0x02000000,
  prefix_66 = 0x04000000,
  prefix_67 = 0x08000000,
  prefix_lock = 0x10000000,
  prefix_segment = 0x20000000,
};
}  // namespace InsnFlag

// The decoder's working set of prefix classes; the prefix bits of InsnFlag
// are these shifted left by 23.
namespace PrefixClass {
enum : uint8_t {
  none = 0x01,  // no prefix byte at all
  f2 = 0x02,
  f3 = 0x04,
  operand_size = 0x08,
  address_size = 0x10,
  lock = 0x20,
  segment = 0x40,
};
}  // namespace PrefixClass

// The property byte of an opcode in x86_opcode_table.
namespace OpcodeProp {
enum : uint8_t {
  has_modrm = 0x01,
  imm8 = 0x02,
  imm16 = 0x04,
  operand_size_imm = 0x10,  // 16 bits with 66, else 32
  rel8 = 0x20,
  rel32 = 0x40,             // with operand_size_imm: rel16 with 66, else rel32
  group = 0x80,             // low 7 bits: offset of a group record in the map's index
  invalid = 0xFF,
};
}  // namespace OpcodeProp

extern const uint8_t x86_opcode_table[x86_table::size];

// Look-ups into x86_opcode_table, as the decoder makes them.
namespace x86_lookup {
// The stored property byte of c in the one- or two-byte map (may be a group
// reference or invalid).
uint8_t property(bool two_byte, uint8_t c);
// The group record (member property, invalid-reg mask) that p refers to.
void group(bool two_byte, uint8_t p, uint8_t* member, uint8_t* invalid_regs);
// True when the x87 form of opcode (D9..DF) with these ModRM fields is invalid.
bool x87_invalid(uint8_t opcode, uint8_t mod, uint8_t reg, uint8_t rm);
// The PrefixClass set that makes the two-byte opcode c invalid.
uint8_t prefix_invalid(uint8_t c);
// Lock-allowed entry of c (one-byte: c with its low bit cleared): false when
// c is not listed; else *mask is the reg set for which lock is not allowed.
bool lock_entry(bool two_byte, uint8_t c, uint8_t* mask);
// Memory-only entry of c: false when not listed.
bool memory_only_entry(bool two_byte, uint8_t c, uint8_t* prefixes, uint8_t* allowed_regs);
}  // namespace x86_lookup

// Decodes the instruction at code into out and returns its length. Never
// fails: invalid forms are reported in out->flags. Reads only the size bytes
// from code on, and of those at most 16 prefix and opcode bytes and then what
// the instruction's form needs. An instruction that does not lie wholly
// inside them gains error and truncated; its length is then what the form
// would take.
uint32_t x86_insn_decode(const uint8_t* code, uint32_t size, x86_insn_s* out);
