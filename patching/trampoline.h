// Builds the trampoline of a hooked function: its first instructions copied
// and relocated into a 32-byte slot, then a jump back to the rest.
// Pure code: the only platform question goes through hook_is_executable.
// The builder never reads the function itself: it works on copies of its
// bytes that the caller read, and computes every address from the entry.
#pragma once
#include <cstdint>

struct trampoline_slot_s {
  uint8_t code[32];
};
static_assert(sizeof(trampoline_slot_s) == 32, "a trampoline slot is 32 bytes");

constexpr uint32_t trampoline_max_pairs = 8;

struct trampoline_build_s {
  uint8_t* target;                     // in: the function's entry
  void* detour;                        // in: unused by the builder
  trampoline_slot_s* trampoline;       // in: the slot to fill
  const uint8_t* code;                 // in: a copy of the function's bytes from the entry on
  uint32_t code_size;                  // in: bytes in that copy
  const uint8_t* before;               // in: a copy of the five bytes before the entry; null: unreadable
  uint32_t hot_patch;                  // out: 1 when the long jump goes before the entry
  uint32_t boundary_count;             // out: valid pairs, 0..8
  uint8_t target_offsets[trampoline_max_pairs];      // out: instruction starts in the function
  uint8_t trampoline_offsets[trampoline_max_pairs];  // out: where each copy starts
};

// Fills build->trampoline. False: the function cannot be diverted, also when
// deciding it would take bytes beyond the copies.
bool hook_build_trampoline(trampoline_build_s* build);

// True when bytes[0] is 00, 90 or CC and the first count bytes all equal it
// (count 0 or 1: only bytes[0] is tested).
bool hook_is_filler(const uint8_t* bytes, uint32_t count);
