// The inline hook engine: a table of hooks on a private heap, trampoline
// slots in executable pages, one spin lock, and the other threads frozen
// while a jump is written.
#include "patching/hook_internal.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

#include "patching/memory_regions.h"
#include "patching/memory_write.h"

static_assert(sizeof(THREADENTRY32) == 28, "THREADENTRY32 layout");

volatile uint32_t hook_spin_lock = 0;
void* hook_heap = nullptr;
hook_table_s hook_table = {nullptr, 0, 0};
trampoline_block_s* trampoline_blocks = nullptr;

namespace {

constexpr uint32_t long_jump_size = 5;      // E9 rel32
constexpr uint32_t hot_patch_size = 7;      // E9 rel32 before the target, EB F9 at it
constexpr uint32_t table_first_capacity = 32;
constexpr uint32_t threads_first_capacity = 128;
// THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION
constexpr DWORD thread_access = 0x5A;
constexpr DWORD owner_field_end = offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof(DWORD);
// What hook_create reads around a target: the five bytes before it and 59
// from it. The builder needs at most 34 of those: the instructions that start
// within the first five bytes and the one after them, each at most 15.
constexpr uint32_t read_window = 64;
constexpr uint32_t page_size = 4096;
constexpr DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

uint8_t* byte_ptr(void* p) { return static_cast<uint8_t*>(p); }

// The bytes that a hook's jump overwrites: five at the target, or in
// hot-patch mode seven from five bytes before it.
uint8_t* jump_place(void* target, bool hot_patch) { return byte_ptr(target) - (hot_patch ? long_jump_size : 0); }
uint32_t jump_size(bool hot_patch) { return hot_patch ? hot_patch_size : long_jump_size; }

}  // namespace

void hook_lock_acquire() {
  for (uint32_t failures = 0;; ++failures) {
    if (InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&hook_spin_lock), 1, 0) == 0) return;
    Sleep(failures < 32 ? 0 : 1);
  }
}

void hook_lock_release() { InterlockedExchange(reinterpret_cast<volatile LONG*>(&hook_spin_lock), 0); }

// A query only: it neither reads the page nor uses up a guard page's guard.
bool hook_is_executable(const void* address) {
  memory_run_s run;
  return memory_run_at(address, &run) && memory_run_readable(run) && (run.protection & executable) != 0;
}

const uint8_t* hook_readable_end(const void* address, uint32_t window) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  const uintptr_t limit = start + window < start ? UINTPTR_MAX : start + window;
  uintptr_t end = start;
  memory_run_s run;
  while (end < limit && memory_run_at(reinterpret_cast<const void*>(end), &run) && memory_run_readable(run))
    end = reinterpret_cast<uintptr_t>(run.end);
  return reinterpret_cast<const uint8_t*>(end < limit ? end : limit);
}

uint32_t hook_find(const void* target) {
  for (uint32_t i = 0; i < hook_table.count; ++i)
    if (hook_table.entries[i].target == target) return i;
  return hook_index_none;
}

hook_entry_s* hook_table_append() {
  if (hook_table.capacity == 0) {
    void* entries = HeapAlloc(hook_heap, 0, table_first_capacity * sizeof(hook_entry_s));
    if (!entries) return nullptr;
    hook_table.entries = static_cast<hook_entry_s*>(entries);
    hook_table.capacity = table_first_capacity;
  } else if (hook_table.count == hook_table.capacity) {
    void* entries = HeapReAlloc(hook_heap, 0, hook_table.entries,
                                2 * hook_table.capacity * sizeof(hook_entry_s));
    if (!entries) return nullptr;
    hook_table.entries = static_cast<hook_entry_s*>(entries);
    hook_table.capacity *= 2;
  }
  return &hook_table.entries[hook_table.count++];
}

trampoline_slot_s* hook_slot_alloc() {
  trampoline_block_s* block = trampoline_blocks;
  while (block && !block->free_slots) block = block->next;
  if (!block) {
    block = static_cast<trampoline_block_s*>(
        VirtualAlloc(nullptr, trampoline_block_size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (!block) return nullptr;
    block->free_slots = nullptr;
    block->used_count = 0;
    // Pushed in ascending order: the highest slot is handed out first.
    for (trampoline_slot_s& slot : block->slots) {
      std::memcpy(slot.code, &block->free_slots, sizeof block->free_slots);
      block->free_slots = &slot;
    }
    block->next = trampoline_blocks;
    trampoline_blocks = block;
  }
  trampoline_slot_s* slot = block->free_slots;
  std::memcpy(&block->free_slots, slot->code, sizeof block->free_slots);
  ++block->used_count;
  return slot;
}

void hook_slot_free(trampoline_slot_s* slot) {
  auto* block = reinterpret_cast<trampoline_block_s*>(reinterpret_cast<uintptr_t>(slot) &
                                                      ~uintptr_t{trampoline_block_size - 1});
  trampoline_block_s** link = &trampoline_blocks;
  while (*link && *link != block) link = &(*link)->next;
  if (!*link) return;
  std::memcpy(slot->code, &block->free_slots, sizeof block->free_slots);
  block->free_slots = slot;
  if (--block->used_count == 0) {
    *link = block->next;
    VirtualFree(block, 0, MEM_RELEASE);
  }
}

void hook_list_threads(thread_list_s* list) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  const DWORD self_process = GetCurrentProcessId();
  const DWORD self_thread = GetCurrentThreadId();
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    const bool take = entry.dwSize >= owner_field_end && entry.th32OwnerProcessID == self_process &&
                      entry.th32ThreadID != self_thread;
    entry.dwSize = sizeof entry;
    if (!take) continue;
    if (!list->ids) {
      list->ids = static_cast<uint32_t*>(HeapAlloc(hook_heap, 0, threads_first_capacity * sizeof(uint32_t)));
      if (!list->ids) break;
      list->capacity = threads_first_capacity;
    } else if (list->count == list->capacity) {
      void* ids = HeapReAlloc(hook_heap, 0, list->ids, 2 * list->capacity * sizeof(uint32_t));
      if (!ids) break;
      list->ids = static_cast<uint32_t*>(ids);
      list->capacity *= 2;
    }
    list->ids[list->count++] = entry.th32ThreadID;
  }
  CloseHandle(snapshot);
}

void hook_move_thread_ip(void* thread, uint32_t index) {
  // Reading the context also waits until the suspension has taken effect.
  CONTEXT context;
  std::memset(&context, 0, sizeof context);
  context.ContextFlags = CONTEXT_CONTROL;
  if (!GetThreadContext(thread, &context)) return;
  const uint32_t first = index == hook_index_none ? 0 : index;
  const uint32_t last = index == hook_index_none ? hook_table.count : index + 1;
  for (uint32_t e = first; e < last; ++e) {
    const hook_entry_s& entry = hook_table.entries[e];
    if (entry.flags & HookFlag::enabled) continue;
    for (uint32_t i = 0; i < entry.boundary_count; ++i) {
      if (context.Eip == reinterpret_cast<uintptr_t>(entry.target) + entry.target_offsets[i]) {
        context.Eip = reinterpret_cast<uintptr_t>(entry.trampoline) + entry.trampoline_offsets[i];
        SetThreadContext(thread, &context);
        return;
      }
    }
  }
}

void hook_freeze_threads(thread_list_s* list, uint32_t index) {
  list->ids = nullptr;
  list->capacity = 0;
  list->count = 0;
  hook_list_threads(list);
  // Only the threads suspended here are kept, so that thawing resumes
  // exactly those.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    HANDLE thread = OpenThread(thread_access, FALSE, list->ids[i]);
    if (!thread) continue;
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
      hook_move_thread_ip(thread, index);
      list->ids[kept++] = list->ids[i];
    }
    CloseHandle(thread);
  }
  list->count = kept;
}

void hook_thaw_threads(thread_list_s* list) {
  if (!list->ids) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    HANDLE thread = OpenThread(thread_access, FALSE, list->ids[i]);
    if (!thread) continue;
    ResumeThread(thread);
    CloseHandle(thread);
  }
  HeapFree(hook_heap, 0, list->ids);
  list->ids = nullptr;
  list->capacity = 0;
  list->count = 0;
}

HookStatus hook_write_jump(uint32_t index) {
  hook_entry_s& entry = hook_table.entries[index];
  const bool hot_patch = entry.flags & HookFlag::hot_patch;
  uint8_t* const place = jump_place(entry.target, hot_patch);
  const uint32_t size = jump_size(hot_patch);
  // E9 rel32: jmp to the detour.
  uint8_t jump[hot_patch_size];
  const uint32_t displacement = reinterpret_cast<uintptr_t>(entry.detour) - (reinterpret_cast<uintptr_t>(place) + 5);
  jump[0] = 0xE9;
  std::memcpy(jump + 1, &displacement, 4);
  // EB F9 at the target: jmp short 7 bytes back, onto the long jump.
  jump[5] = 0xEB;
  jump[6] = 0xF9;
  if (!write_protected(place, jump, size)) return HookStatus::protect_failed;
  FlushInstructionCache(GetCurrentProcess(), place, size);
  entry.flags |= HookFlag::enabled | HookFlag::queued;
  return HookStatus::ok;
}

HookStatus hook_enable_all() {
  uint32_t first = 0;
  while (first < hook_table.count && (hook_table.entries[first].flags & HookFlag::enabled)) ++first;
  if (first == hook_table.count) return HookStatus::ok;
  thread_list_s threads;
  hook_freeze_threads(&threads, hook_index_none);
  HookStatus status = HookStatus::ok;
  for (uint32_t i = first; i < hook_table.count && status == HookStatus::ok; ++i)
    if (!(hook_table.entries[i].flags & HookFlag::enabled)) status = hook_write_jump(i);
  hook_thaw_threads(&threads);
  return status;
}

void hook_init() {
  hook_lock_acquire();
  if (!hook_heap) hook_heap = HeapCreate(0, 0, 0);
  hook_lock_release();
}

namespace {

// Copies what can be read of the size bytes at address into out, and returns
// how many bytes that is. Only memory that VirtualQuery shows readable counts,
// and it is read through a call that fails instead of faulting, page by page:
// another thread may take a page's access away between the query and the read.
uint32_t copy_readable(const uint8_t* address, uint32_t size, uint8_t* out) {
  const uint8_t* const end = hook_readable_end(address, size);
  uint32_t copied = 0;
  while (address + copied < end) {
    const uint8_t* const at = address + copied;
    const uint32_t to_page_end = page_size - reinterpret_cast<uintptr_t>(at) % page_size;
    const SIZE_T chunk = std::min<SIZE_T>(end - at, to_page_end);
    SIZE_T read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), at, out + copied, chunk, &read) || read != chunk) break;
    copied += chunk;
  }
  return copied;
}

// True when the size bytes at place share a byte with those that the jump of
// some hook overwrites, enabled or not.
bool jump_overlaps(const uint8_t* place, uint32_t size) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(place);
  for (uint32_t i = 0; i < hook_table.count; ++i) {
    const hook_entry_s& entry = hook_table.entries[i];
    const bool hot_patch = entry.flags & HookFlag::hot_patch;
    const uintptr_t other = reinterpret_cast<uintptr_t>(jump_place(entry.target, hot_patch));
    if (begin < other + jump_size(hot_patch) && other < begin + size) return true;
  }
  return false;
}

HookStatus create_locked(void* target, void* detour, void** trampoline_out) {
  if (!hook_heap) return HookStatus::not_initialized;
  if (!hook_is_executable(target) || !hook_is_executable(detour)) return HookStatus::not_executable;
  if (hook_find(target) != hook_index_none) return HookStatus::already_created;
  trampoline_slot_s* slot = hook_slot_alloc();
  if (!slot) return HookStatus::out_of_memory;
  // The builder works on this copy, never on the target itself.
  uint8_t window[read_window] = {};
  uint8_t* const code = window + long_jump_size;
  trampoline_build_s build;
  std::memset(&build, 0, sizeof build);
  build.target = byte_ptr(target);
  build.detour = detour;
  build.trampoline = slot;
  build.code = code;
  build.code_size = copy_readable(byte_ptr(target), read_window - long_jump_size, code);
  if (copy_readable(byte_ptr(target) - long_jump_size, long_jump_size, window) == long_jump_size)
    build.before = window;
  if (!hook_build_trampoline(&build)) {
    hook_slot_free(slot);
    return HookStatus::cannot_relocate;
  }
  // A jump over another hook's jump would break both.
  uint8_t* const place = jump_place(target, build.hot_patch);
  if (jump_overlaps(place, jump_size(build.hot_patch))) {
    hook_slot_free(slot);
    return HookStatus::already_created;
  }
  hook_entry_s* entry = hook_table_append();
  if (!entry) {
    hook_slot_free(slot);
    return HookStatus::out_of_memory;
  }
  entry->target = target;
  entry->detour = detour;
  entry->trampoline = slot;
  entry->flags = build.hot_patch ? HookFlag::hot_patch : 0;
  entry->boundary_count = build.boundary_count;
  std::memcpy(entry->target_offsets, build.target_offsets, sizeof entry->target_offsets);
  std::memcpy(entry->trampoline_offsets, build.trampoline_offsets, sizeof entry->trampoline_offsets);
  std::memset(entry->saved_bytes, 0, sizeof entry->saved_bytes);
  // The builder accepted only bytes it found in the copy.
  std::memcpy(entry->saved_bytes, code + (place - byte_ptr(target)), jump_size(build.hot_patch));
  if (trampoline_out) *trampoline_out = slot;
  return HookStatus::ok;
}

HookStatus enable_locked(void* target) {
  if (!hook_heap) return HookStatus::not_initialized;
  if (!target) return hook_enable_all();
  const uint32_t index = hook_find(target);
  if (index == hook_index_none) return HookStatus::not_created;
  if (hook_table.entries[index].flags & HookFlag::enabled) return HookStatus::already_enabled;
  thread_list_s threads;
  hook_freeze_threads(&threads, index);
  const HookStatus status = hook_write_jump(index);
  hook_thaw_threads(&threads);
  return status;
}

}  // namespace

HookStatus hook_create(void* target, void* detour, void** trampoline_out) {
  hook_lock_acquire();
  const HookStatus status = create_locked(target, detour, trampoline_out);
  hook_lock_release();
  return status;
}

HookStatus hook_enable(void* target) {
  hook_lock_acquire();
  const HookStatus status = enable_locked(target);
  hook_lock_release();
  return status;
}
