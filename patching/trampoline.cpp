// The trampoline builder: copies the instructions that a 5-byte jump at the
// entry overwrites, rebuilds the relative ones for the slot's address, and
// ends with a jump back to the first instruction not copied.
#include "patching/trampoline.h"

#include <cstring>

#include "patching/hook_internal.h"
#include "patching/x86_decode.h"

namespace {

constexpr uint32_t long_jump_size = 5;   // E9 rel32
constexpr uint32_t short_jump_size = 2;  // EB rel8
constexpr uint32_t slot_size = sizeof(trampoline_slot_s);

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Where a relative branch or call leads: the next instruction plus its
// immediate, 8-bit or 32-bit, sign-extended.
uint32_t destination(uint32_t at, const x86_insn_s& insn) {
  const uint32_t next = at + insn.length;
  if (insn.flags & InsnFlag::imm8) return next + static_cast<uint32_t>(static_cast<int8_t>(insn.immediate.u8));
  return next + insn.immediate.u32;
}

// True when the instruction copied from offset old starts in the slot at
// old - shift, as the current instruction does.
bool same_shift(const trampoline_build_s* build, uint32_t old, uint32_t shift) {
  for (uint32_t i = 0; i < build->boundary_count; ++i)
    if (build->target_offsets[i] == old)
      return static_cast<uint32_t>(build->target_offsets[i] - build->trampoline_offsets[i]) == shift;
  return false;
}

void put_rel32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// The bytes of the copy from offset on.
uint32_t copied_from(const trampoline_build_s* build, uint32_t offset) {
  return offset < build->code_size ? build->code_size - offset : 0;
}

// hook_is_filler on count bytes (at least the first) from offset, all in the copy.
bool copied_filler(const trampoline_build_s* build, uint32_t offset, uint32_t count) {
  return copied_from(build, offset) >= (count ? count : 1) && hook_is_filler(build->code + offset, count);
}

}  // namespace

bool hook_is_filler(const uint8_t* bytes, uint32_t count) {
  const uint8_t first = bytes[0];
  if (first != 0x00 && first != 0x90 && first != 0xCC) return false;
  for (uint32_t i = 1; i < count; ++i)
    if (bytes[i] != first) return false;
  return true;
}

bool hook_build_trampoline(trampoline_build_s* build) {
  uint8_t* const target = build->target;
  uint8_t* const slot = build->trampoline->code;
  const uint32_t target_address = address_of(target);
  const uint32_t slot_address = address_of(slot);
  uint32_t old_pos = 0, new_pos = 0;
  uint32_t highest_internal = 0;  // 0: no jump inside the first five bytes yet
  bool finished = false;
  build->hot_patch = 0;
  build->boundary_count = 0;

  while (!finished) {
    x86_insn_s insn;
    const uint8_t* code = build->code + old_pos;
    const uint32_t at = target_address + old_pos;
    const uint32_t length = x86_insn_decode(code, copied_from(build, old_pos), &insn);
    if (insn.flags & InsnFlag::error) return false;

    uint8_t bytes[8];
    const uint8_t* write = code;
    uint32_t write_size = length;
    const uint32_t rebuilt_from = slot_address + new_pos;
    const uint8_t op = insn.opcode;
    const bool cond_rel8 = (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3);
    const bool cond_rel32 = op == 0x0F && insn.second_opcode >= 0x80 && insn.second_opcode <= 0x8F;
    const bool branch = op == 0xE8 || op == 0xE9 || op == 0xEB || cond_rel8 || cond_rel32;

    if (old_pos >= long_jump_size) {
      // E9 rel32: jump back to the first instruction not copied.
      bytes[0] = 0xE9;
      put_rel32(bytes + 1, at - (rebuilt_from + 5));
      write = bytes;
      write_size = 5;
      finished = true;
    } else if (branch && (insn.flags & InsnFlag::relative) && insn.operand_size_prefix) {
      // A 16-bit displacement truncates the destination; rebuilding it as
      // rel32 would branch elsewhere.
      return false;
    } else if (op == 0xE8) {
      // E8 rel32: the same callee, called from the slot.
      bytes[0] = 0xE8;
      put_rel32(bytes + 1, destination(at, insn) - (rebuilt_from + 5));
      write = bytes;
      write_size = 5;
    } else if (op == 0xE9 || op == 0xEB || cond_rel8 || cond_rel32) {
      const uint32_t dest = destination(at, insn);
      const bool internal = dest >= target_address && dest < target_address + long_jump_size;
      const bool conditional = cond_rel8 || cond_rel32;
      if (internal) {
        if (dest > highest_internal) highest_internal = dest;
        // A jump back to an earlier copied instruction lands right only when
        // that instruction's copy stands at the same distance.
        if (dest < at && !same_shift(build, dest - target_address, old_pos - new_pos)) return false;
      } else if (!conditional) {
        // E9 rel32 to the same place.
        bytes[0] = 0xE9;
        put_rel32(bytes + 1, dest - (rebuilt_from + 5));
        write = bytes;
        write_size = 5;
        finished = at >= highest_internal;
      } else if (op >= 0xE0 && op <= 0xE3) {
        return false;  // loop and jecxz have no rel32 form
      } else {
        // 0F 8x rel32: the same condition, to the same place.
        const uint8_t condition = (cond_rel32 ? insn.second_opcode : op) & 0x0F;
        bytes[0] = 0x0F;
        bytes[1] = static_cast<uint8_t>(0x80 | condition);
        put_rel32(bytes + 2, dest - (rebuilt_from + 6));
        write = bytes;
        write_size = 6;
      }
    } else if (op == 0xC2 || op == 0xC3) {
      finished = at >= highest_internal;
    }

    // An instruction that a copied jump jumps over must keep its length.
    if (at < highest_internal && write_size != length) return false;
    if (new_pos + write_size > slot_size) return false;
    if (build->boundary_count == trampoline_max_pairs) return false;
    build->target_offsets[build->boundary_count] = static_cast<uint8_t>(old_pos);
    build->trampoline_offsets[build->boundary_count] = static_cast<uint8_t>(new_pos);
    ++build->boundary_count;
    std::memcpy(slot + new_pos, write, write_size);
    new_pos += write_size;
    old_pos += length;
  }

  if (old_pos >= long_jump_size) return true;
  // The function ends within its first five bytes.
  if (copied_filler(build, old_pos, long_jump_size - old_pos)) return true;
  if (old_pos < short_jump_size && !copied_filler(build, old_pos, short_jump_size - old_pos)) return false;
  if (!hook_is_executable(target - long_jump_size) || !build->before ||
      !hook_is_filler(build->before, long_jump_size))
    return false;
  build->hot_patch = 1;
  return true;
}
