// The hook engine's own state and operations, for the trampoline builder and
// the tests; callers use patching/hook.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "patching/hook.h"
#include "patching/trampoline.h"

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

// Committed memory with an executable protection, neither a guard page nor
// a no-access page (such memory can be read, too).
bool hook_is_executable(const void* address);
// The end of the readable memory that starts at address (committed, neither
// guard nor no-access pages), looked for no further than window bytes:
// address itself when it cannot be read.
const uint8_t* hook_readable_end(const void* address, uint32_t window);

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
