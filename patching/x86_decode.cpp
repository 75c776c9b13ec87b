// The length decoder: a fixed sequence of rules applied to x86_opcode_table.
#include "patching/x86_decode.h"

#include <cstring>

namespace {

const uint8_t* const table = x86_opcode_table;

// Bit 7 of a ModRM-value mask stands for value 0, bit 0 for value 7.
bool marks(uint8_t mask, uint8_t value) { return ((mask << value) & 0x80) != 0; }

uint8_t prefix_class(uint8_t byte) {
  switch (byte) {
    case 0xF2: return PrefixClass::f2;
    case 0xF3: return PrefixClass::f3;
    case 0xF0: return PrefixClass::lock;
    case 0x66: return PrefixClass::operand_size;
    case 0x67: return PrefixClass::address_size;
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: return PrefixClass::segment;
    default: return 0;
  }
}

}  // namespace

namespace x86_lookup {

uint8_t property(bool two_byte, uint8_t c) {
  const uint32_t index = two_byte ? x86_table::two_byte_index : x86_table::one_byte_index;
  return table[index + table[index + c / 4] + c % 4];
}

void group(bool two_byte, uint8_t p, uint8_t* member, uint8_t* invalid_regs) {
  const uint32_t index = two_byte ? x86_table::two_byte_index : x86_table::one_byte_index;
  const uint8_t* record = table + index + (p & 0x7F);
  *member = record[0];
  *invalid_regs = record[1];
}

bool x87_invalid(uint8_t opcode, uint8_t mod, uint8_t reg, uint8_t rm) {
  if (opcode < 0xD9 || opcode > 0xDF) return false;
  const uint32_t t = opcode - 0xD9;
  if (mod == 3) return marks(table[x86_table::x87_register_masks + t * 8 + reg], rm);
  return marks(table[x86_table::x87_memory_masks + t], reg);
}

uint8_t prefix_invalid(uint8_t c) {
  const uint32_t index = x86_table::prefix_index;
  return table[index + table[index + c / 4] + c % 4];
}

bool lock_entry(bool two_byte, uint8_t c, uint8_t* mask) {
  const uint8_t* list = table + (two_byte ? x86_table::lock_two_byte : x86_table::lock_one_byte);
  const uint32_t count = two_byte ? x86_table::lock_two_byte_count : x86_table::lock_one_byte_count;
  const uint8_t key = two_byte ? c : static_cast<uint8_t>(c & 0xFE);
  for (uint32_t i = 0; i < count; ++i, list += 2) {
    if (list[0] == key) {
      *mask = list[1];
      return true;
    }
  }
  return false;
}

bool memory_only_entry(bool two_byte, uint8_t c, uint8_t* prefixes, uint8_t* allowed_regs) {
  const uint8_t* list =
      table + (two_byte ? x86_table::memory_only_two_byte : x86_table::memory_only_one_byte);
  const uint32_t count =
      two_byte ? x86_table::memory_only_two_byte_count : x86_table::memory_only_one_byte_count;
  for (uint32_t i = 0; i < count; ++i, list += 3) {
    if (list[0] == c) {
      *prefixes = list[1];
      *allowed_regs = list[2];
      return true;
    }
  }
  return false;
}

}  // namespace x86_lookup

namespace {

// The most bytes one decode can read: 15 prefixes, the opcode byte, 0F's
// second byte, ModRM, SIB, a 4-byte displacement and at most 8 bytes of
// immediates (every immediate bit of a property byte at once).
constexpr uint32_t max_reach = 15 + 1 + 1 + 1 + 1 + 4 + 8;

// Decodes without a bound and returns the bytes consumed, before the cut at
// 15. Inlined, so that a decode with room to spare costs no more than one
// without a bound.
__attribute__((always_inline)) inline uint32_t decode(const uint8_t* code, x86_insn_s* out) {
  std::memset(out, 0, sizeof *out);
  const uint8_t* p = code;
  uint8_t prefixes = 0;

  // At most 15 prefix bytes; the 16th byte is the opcode whatever it is.
  for (int n = 0; n < 15; ++n, ++p) {
    const uint8_t cls = prefix_class(*p);
    if (!cls) break;
    switch (cls) {
      case PrefixClass::f2: case PrefixClass::f3: out->rep_prefix = *p; break;
      case PrefixClass::lock: out->lock_prefix = *p; break;
      case PrefixClass::operand_size: out->operand_size_prefix = *p; break;
      case PrefixClass::address_size: out->address_size_prefix = *p; break;
      default: out->segment_prefix = *p; break;
    }
    prefixes |= cls;
  }
  uint32_t flags = static_cast<uint32_t>(prefixes) << 23;
  if (!prefixes) prefixes = PrefixClass::none;
  const auto has = [&](uint8_t cls) { return (prefixes & cls) != 0; };

  out->opcode = *p++;
  const bool two_byte = out->opcode == 0x0F;
  uint8_t c = out->opcode;
  if (two_byte) {
    c = out->second_opcode = *p++;
  } else if (c >= 0xA0 && c <= 0xA3) {
    // The memory offset is 16 bits with 67, else 32, whatever 66 says.
    if (has(PrefixClass::address_size)) {
      prefixes |= PrefixClass::operand_size;
    } else {
      prefixes &= ~PrefixClass::operand_size;
    }
  }

  uint8_t prop = x86_lookup::property(two_byte, c);
  uint8_t invalid_regs = 0;
  if (prop == OpcodeProp::invalid) {
    flags |= InsnFlag::error | InsnFlag::bad_opcode;
    // The test-register moves (0F 24, 0F 26) keep their ModRM byte in the length.
    prop = (c & 0xFD) == 0x24 ? OpcodeProp::has_modrm : 0;
  } else if (prop & OpcodeProp::group) {
    x86_lookup::group(two_byte, prop, &prop, &invalid_regs);
  }
  if (two_byte && (x86_lookup::prefix_invalid(c) & prefixes))
    flags |= InsnFlag::error | InsnFlag::bad_opcode;
  // POPCNT (0F B8) exists only with F3, with or without 66; a mask over the
  // classes present cannot say "66 without F3".
  if (two_byte && c == 0xB8 && !has(PrefixClass::f3)) flags |= InsnFlag::error | InsnFlag::bad_opcode;

  if (prop & OpcodeProp::has_modrm) {
    flags |= InsnFlag::has_modrm;
    out->modrm = *p++;
    out->mod = out->modrm >> 6;
    out->reg = (out->modrm >> 3) & 7;
    out->rm = out->modrm & 7;
    uint8_t mod = out->mod;
    const uint8_t reg = out->reg, rm = out->rm;

    if (marks(invalid_regs, reg)) flags |= InsnFlag::error | InsnFlag::bad_opcode;
    if (!two_byte && x86_lookup::x87_invalid(c, mod, reg, rm))
      flags |= InsnFlag::error | InsnFlag::bad_opcode;
    if (has(PrefixClass::lock)) {
      uint8_t mask = 0;
      if (mod == 3 || !x86_lookup::lock_entry(two_byte, c, &mask) || marks(mask, reg))
        flags |= InsnFlag::error | InsnFlag::bad_lock;
    }

    bool bad_operand = false;
    if (two_byte && (c == 0x20 || c == 0x22)) {  // control registers
      mod = 3;
      bad_operand = reg == 1 || reg > 4;
    } else if (two_byte && (c == 0x21 || c == 0x23)) {  // debug registers
      mod = 3;
      bad_operand = reg == 4 || reg == 5;
    } else if (!two_byte && c == 0x8C) {
      bad_operand = reg > 5;
    } else if (!two_byte && c == 0x8E) {
      bad_operand = reg == 1 || reg > 5;
    } else if (mod == 3) {
      uint8_t classes = 0, allowed = 0;
      if (x86_lookup::memory_only_entry(two_byte, c, &classes, &allowed))
        bad_operand = (classes & prefixes) && !marks(allowed, reg);
    } else if (two_byte) {
      if (c == 0x50 || c == 0xD7 || c == 0xF7)
        bad_operand = has(PrefixClass::none | PrefixClass::operand_size);
      else if (c == 0xD6)
        bad_operand = has(PrefixClass::f2 | PrefixClass::f3);
      else if (c == 0xC5)
        bad_operand = true;
    }
    if (bad_operand) flags |= InsnFlag::error | InsnFlag::bad_operand;

    // The immediate of TEST (F6 /0, /1 and F7 /0, /1) is not in the table.
    if (!two_byte && (c == 0xF6 || c == 0xF7) && reg < 2)
      prop |= c == 0xF6 ? OpcodeProp::imm8 : OpcodeProp::operand_size_imm;

    const bool addr16 = has(PrefixClass::address_size);
    uint32_t disp_size = 0;
    if (mod == 0) {
      disp_size = addr16 ? (rm == 6 ? 2 : 0) : (rm == 5 ? 4 : 0);
    } else if (mod == 1) {
      disp_size = 1;
    } else if (mod == 2) {
      disp_size = addr16 ? 2 : 4;
    }
    if (mod != 3 && rm == 4 && !addr16) {
      flags |= InsnFlag::has_sib;
      out->sib = *p++;
      out->scale = out->sib >> 6;
      out->index = (out->sib >> 3) & 7;
      out->base = out->sib & 7;
      if (out->base == 5 && (mod == 0 || mod == 2)) disp_size = 4;
    }
    switch (disp_size) {
      case 1: out->displacement.u8 = *p; flags |= InsnFlag::disp8; break;
      case 2: std::memcpy(&out->displacement.u16, p, 2); flags |= InsnFlag::disp16; break;
      case 4: std::memcpy(&out->displacement.u32, p, 4); flags |= InsnFlag::disp32; break;
    }
    p += disp_size;
  } else if (has(PrefixClass::lock)) {
    flags |= InsnFlag::error | InsnFlag::bad_lock;
  }

  const bool size16 = has(PrefixClass::operand_size);
  if ((prop & OpcodeProp::operand_size_imm) && (prop & OpcodeProp::rel32)) {
    // rel16 with 66, else rel32; nothing else follows.
    if (size16) {
      std::memcpy(&out->immediate.u16, p, 2);
      p += 2;
      flags |= InsnFlag::imm16 | InsnFlag::relative;
    } else {
      std::memcpy(&out->immediate.u32, p, 4);
      p += 4;
      flags |= InsnFlag::imm32 | InsnFlag::relative;
    }
  } else {
    if (prop & OpcodeProp::operand_size_imm) {
      if (size16) {
        std::memcpy(&out->immediate.u16, p, 2);
        p += 2;
        flags |= InsnFlag::imm16;
      } else {
        std::memcpy(&out->immediate.u32, p, 4);
        p += 4;
        flags |= InsnFlag::imm32;
      }
    }
    if (prop & OpcodeProp::imm16) {
      if (flags & InsnFlag::imm32) {
        std::memcpy(&out->displacement.u16, p, 2);
        flags |= InsnFlag::imm16;
      } else if (flags & InsnFlag::imm16) {
        std::memcpy(&out->displacement.u16, p, 2);
        flags |= InsnFlag::two_imm16;
      } else {
        std::memcpy(&out->immediate.u16, p, 2);
        flags |= InsnFlag::imm16;
      }
      p += 2;
    }
    if (prop & OpcodeProp::imm8) {
      out->immediate.u8 = *p++;
      flags |= InsnFlag::imm8;
    }
    if (prop & OpcodeProp::rel8) {
      out->immediate.u8 = *p++;
      flags |= InsnFlag::imm8 | InsnFlag::relative;
    }
  }

  const uint32_t consumed = static_cast<uint32_t>(p - code);
  if (consumed > 15) flags |= InsnFlag::error | InsnFlag::too_long;
  out->length = static_cast<uint8_t>(consumed > 15 ? 15 : consumed);
  out->flags = flags;
  return consumed;
}

}  // namespace

uint32_t x86_insn_decode(const uint8_t* code, uint32_t size, x86_insn_s* out) {
  if (size >= max_reach) {
    decode(code, out);
    return out->length;
  }
  // Near the end of what may be read: decode a copy padded with zeros. Each
  // byte read depends only on the bytes before it, so an instruction that
  // ends within the size decodes exactly as in place.
  uint8_t copy[max_reach] = {};
  std::memcpy(copy, code, size);
  if (decode(copy, out) > size) out->flags |= InsnFlag::error | InsnFlag::truncated;
  return out->length;
}
