// Inline hook engine: diverts a function to a detour by writing a jump over
// its first instructions, hands out a trampoline that still runs the
// function as it was, and freezes the process's other threads while a jump
// is written. Hooks are created and enabled, never removed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "patching/trampoline.h"

enum class HookStatus : int32_t {
  ok = 0,                // done (also: enable all with nothing to enable)
  not_initialized = 2,   // hook_init has not made the heap
  already_created = 3,   // hook_create for a target already in the table
  not_created = 4,       // hook_enable for a target not in the table
  already_enabled = 5,   // hook_enable for a hook whose jump is written
  not_executable = 7,    // target or detour not in committed executable memory
  cannot_relocate = 8,   // the trampoline builder refused the target
  out_of_memory = 9,     // no trampoline slot, or the table could not grow
  protect_failed = 10,   // the place of the jump could not be made writable
};

namespace HookFlag {
enum : uint8_t {
  hot_patch = 0x01,  // long jump in the five filler bytes before the target, EB F9 at it
  enabled = 0x02,    // the jump is written
  queued = 0x04,     // set together with enabled
};
}  // namespace HookFlag

struct hook_entry_s {
  void* target;                    // key of the table
  void* detour;
  trampoline_slot_s* trampoline;
  uint8_t saved_bytes[8];          // 5 bytes at target, or 7 at target - 5 (hot patch)
  uint8_t flags;                   // HookFlag bits
  uint8_t boundary_count : 4;      // valid pairs below
  uint8_t target_offsets[trampoline_max_pairs];
  uint8_t trampoline_offsets[trampoline_max_pairs];
};
static_assert(sizeof(hook_entry_s) == 40, "hook entry layout");

struct hook_table_s {
  hook_entry_s* entries;  // on hook_heap; may move when it grows
  uint32_t capacity;      // 0 until the first entry, then 32, doubling
  uint32_t count;
};

constexpr uint32_t hook_index_none = 0xFFFFFFFF;  // no entry, or every entry
constexpr uint32_t trampoline_block_size = 4096;
constexpr uint32_t trampoline_block_slots = 127;

// One page of executable memory: a 32-byte header and 127 slots. A free
// slot's first 4 bytes link to the next free slot.
struct trampoline_block_s {
  trampoline_block_s* next;
  trampoline_slot_s* free_slots;  // last freed first out
  uint32_t used_count;
  uint8_t reserved[20];
  trampoline_slot_s slots[trampoline_block_slots];
};
static_assert(sizeof(trampoline_block_s) == trampoline_block_size, "block is one page");
static_assert(offsetof(trampoline_block_s, slots) == 32, "block header is 32 bytes");

// Ids of the threads suspended for one write.
struct thread_list_s {
  uint32_t* ids;      // on hook_heap
  uint32_t capacity;  // 128 at the first id, doubling
  uint32_t count;
};

extern volatile uint32_t hook_spin_lock;  // 0 free, 1 taken
extern void* hook_heap;                   // private heap; null until hook_init
extern hook_table_s hook_table;
extern trampoline_block_s* trampoline_blocks;  // newest first

void hook_init();
HookStatus hook_create(void* target, void* detour, void** trampoline_out);
// Writes the jump of target's hook; a null target enables every hook.
HookStatus hook_enable(void* target);

// Committed memory with an executable protection.
bool hook_is_executable(const void* address);

// The engine's spin lock (not re-entrant).
void hook_lock_acquire();
void hook_lock_release();

// Internal operations; they expect hook_spin_lock to be held.
uint32_t hook_find(const void* target);
hook_entry_s* hook_table_append();
trampoline_slot_s* hook_slot_alloc();
void hook_slot_free(trampoline_slot_s* slot);
void hook_list_threads(thread_list_s* list);
// Lists and suspends every other thread, moving those inside the bytes that
// entry index (or every entry for hook_index_none) will overwrite. Only the
// threads actually suspended stay in the list.
void hook_freeze_threads(thread_list_s* list, uint32_t index);
void hook_thaw_threads(thread_list_s* list);
void hook_move_thread_ip(void* thread, uint32_t index);
HookStatus hook_write_jump(uint32_t index);
HookStatus hook_enable_all();
