// The hook engine's statuses, its jumps in both modes, the growth of its
// table and trampoline blocks, targets at the edge of readable memory, and
// hooks side by side whose jumps must not overlap.
// The cases also pass run one after the other in one process; the only one
// that needs an engine not yet initialised says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "patching/hook_internal.h"
#include "tests/patching/patching_support.h"

using namespace patching_test;

namespace {

int detour_minus_one() { return -1; }
void* const detour = reinterpret_cast<void*>(detour_minus_one);
const Bytes hot_patch_prologue = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x33, 0xC0, 0x5D, 0xC3};  // returns 0

// mov eax, value; ret
Bytes returns(uint32_t value) {
  Bytes b = {0xB8};
  put32(b, value);
  b.push_back(0xC3);
  return b;
}

// "8B FF 55" -> bytes
Bytes hex_bytes(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::strtoul(p, const_cast<char**>(&p), 16)));
  }
  return out;
}

uint32_t rel32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int call(const void* fn) { return reinterpret_cast<int (*)()>(const_cast<void*>(fn))(); }

size_t block_count() {
  size_t n = 0;
  for (trampoline_block_s* b = trampoline_blocks; b; b = b->next) ++n;
  return n;
}

uint32_t free_slots() {
  uint32_t n = 0;
  for (trampoline_block_s* b = trampoline_blocks; b; b = b->next) n += trampoline_block_slots - b->used_count;
  return n;
}

// Every block with its free-list head and its count of slots in use.
std::vector<std::tuple<trampoline_block_s*, trampoline_slot_s*, uint32_t>> blocks() {
  std::vector<std::tuple<trampoline_block_s*, trampoline_slot_s*, uint32_t>> all;
  for (trampoline_block_s* b = trampoline_blocks; b; b = b->next) all.emplace_back(b, b->free_slots, b->used_count);
  return all;
}

// The slot that the next creation gets: the head of the first block with a
// free slot, or null when a new block must be made.
trampoline_slot_s* next_slot() {
  for (trampoline_block_s* b = trampoline_blocks; b; b = b->next)
    if (b->free_slots) return b->free_slots;
  return nullptr;
}

const hook_entry_s& entry_of(const void* target) { return hook_table.entries[hook_find(target)]; }

}  // namespace

TEST(Hook, BeforeInitNothingHappens) {
  if (hook_heap) GTEST_SKIP() << "needs an engine that hook_init has not made yet: run it in a process of its own";
  Code code;
  uint8_t* target = code.lay(16, hot_patch_prologue);
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(hook_create(target, detour, &out), HookStatus::not_initialized);
  EXPECT_EQ(hook_enable(target), HookStatus::not_initialized);
  EXPECT_EQ(hook_enable(nullptr), HookStatus::not_initialized);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(hook_table.count, 0u);
  EXPECT_EQ(trampoline_blocks, nullptr);
  EXPECT_EQ(target[0], 0x8B);
}

TEST(Hook, CreateStatuses) {
  hook_init();
  void* const heap = hook_heap;
  ASSERT_NE(heap, nullptr);
  hook_init();
  EXPECT_EQ(hook_heap, heap);  // a second init does nothing

  Code code;
  const uint32_t count = hook_table.count;
  // A refused creation gives its slot back, and a block made for it alone
  // (the first creation of a fresh engine) is released.
  const auto before = blocks();
  uint8_t* refused = code.lay(0x100, {0x66, 0xE8, 0xF0, 0xFF, 0x90, 0x90});
  EXPECT_EQ(hook_create(refused, detour, nullptr), HookStatus::cannot_relocate);
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(hook_table.count, count);

  uint8_t* target = code.lay(0x40, hot_patch_prologue);
  trampoline_slot_s* const expected = next_slot();
  void* first = nullptr;
  ASSERT_EQ(hook_create(target, detour, &first), HookStatus::ok);
  if (expected) {
    EXPECT_EQ(first, expected);
  } else {  // a new block, at the head, hands out its highest slot first
    ASSERT_EQ(block_count(), before.size() + 1);
    EXPECT_EQ(first, &trampoline_blocks->slots[trampoline_block_slots - 1]);
    EXPECT_EQ(trampoline_blocks->used_count, 1u);
  }
  EXPECT_EQ(hook_table.count, count + 1);

  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(hook_create(target, detour, &out), HookStatus::already_created);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));

  // Refusals after a success: the slot is free again, every block as it was.
  const auto after_success = blocks();
  const Bytes refusals[] = {{0x66, 0xE9, 0xF0, 0xFF, 0x90}, {0xE2, 0x10}, {0x55, 0x8B, 0xEC, 0x53, 0x56, 0x0F, 0x0B}};
  for (const Bytes& r : refusals) {
    EXPECT_EQ(hook_create(code.lay(0x200, r), detour, &out), HookStatus::cannot_relocate);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(blocks(), after_success);
    EXPECT_EQ(hook_table.count, count + 1);
  }

  // Memory that is not executable, or not committed.
  auto* reserved = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
  auto* data = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  std::memcpy(data, hot_patch_prologue.data(), hot_patch_prologue.size());
  uint8_t* other = code.lay(0x80, hot_patch_prologue);
  EXPECT_EQ(hook_create(reserved, detour, nullptr), HookStatus::not_executable);
  EXPECT_EQ(hook_create(data, detour, nullptr), HookStatus::not_executable);
  EXPECT_EQ(hook_create(other, data, nullptr), HookStatus::not_executable);
  EXPECT_EQ(hook_create(other, reserved, nullptr), HookStatus::not_executable);
  EXPECT_EQ(hook_table.count, count + 1);
  EXPECT_EQ(blocks(), after_success);
  EXPECT_EQ(hook_create(other, detour, nullptr), HookStatus::ok);
  EXPECT_EQ(hook_table.count, count + 2);
}

TEST(Hook, EnableStatuses) {
  hook_init();
  EXPECT_EQ(hook_enable(nullptr), HookStatus::ok);  // an empty table when fresh, else hooks that can be enabled
  Code code;
  uint8_t* a = code.lay(0x10, returns(1));
  uint8_t* b = code.lay(0x20, returns(2));
  uint8_t* c = code.lay(0x30, returns(3));
  EXPECT_EQ(hook_enable(a), HookStatus::not_created);
  ASSERT_EQ(hook_create(a, detour, nullptr), HookStatus::ok);
  ASSERT_EQ(hook_create(b, detour, nullptr), HookStatus::ok);
  ASSERT_EQ(hook_create(c, detour, nullptr), HookStatus::ok);
  EXPECT_EQ(call(a), 1);  // creating writes nothing to the target
  EXPECT_EQ(hook_enable(b), HookStatus::ok);
  EXPECT_EQ(hook_enable(b), HookStatus::already_enabled);
  EXPECT_EQ(call(a), 1);
  EXPECT_EQ(call(b), -1);
  EXPECT_EQ(hook_enable(nullptr), HookStatus::ok);
  EXPECT_EQ(call(a), -1);
  EXPECT_EQ(call(c), -1);
  for (const uint8_t* t : {a, b, c}) EXPECT_EQ(entry_of(t).flags, HookFlag::enabled | HookFlag::queued);
  EXPECT_EQ(hook_enable(nullptr), HookStatus::ok);  // all enabled already
  EXPECT_EQ(hook_enable(a), HookStatus::already_enabled);
}

TEST(Hook, WriteFailureLeavesTheHookDisabledAndStopsEnableAll) {
  hook_init();
  auto* page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  Code code;
  std::memcpy(page + 0x10, hot_patch_prologue.data(), hot_patch_prologue.size());
  uint8_t* gone = page + 0x10;
  uint8_t* later = code.lay(0x10, returns(5));
  ASSERT_EQ(hook_create(gone, detour, nullptr), HookStatus::ok);
  ASSERT_EQ(hook_create(later, detour, nullptr), HookStatus::ok);
  VirtualFree(page, 4096, MEM_DECOMMIT);  // its protection can no longer change
  EXPECT_EQ(hook_enable(gone), HookStatus::protect_failed);
  EXPECT_EQ(hook_enable(nullptr), HookStatus::protect_failed);
  EXPECT_EQ(entry_of(gone).flags, 0);
  EXPECT_EQ(entry_of(later).flags, 0);  // not attempted after the failure
  EXPECT_EQ(call(later), 5);
  EXPECT_EQ(hook_enable(later), HookStatus::ok);
  EXPECT_EQ(call(later), -1);
  // The page back with its code: the hook is enabled after all, and no entry
  // is left behind that would fail every later enable of all hooks.
  ASSERT_NE(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_EXECUTE_READWRITE), nullptr);
  std::memcpy(gone, hot_patch_prologue.data(), hot_patch_prologue.size());
  EXPECT_EQ(hook_enable(nullptr), HookStatus::ok);
  EXPECT_EQ(call(gone), -1);
}

TEST(Hook, NormalModeJumpAndTrampoline) {
  hook_init();
  Code code;
  uint8_t* target = code.lay(0x40, hot_patch_prologue);
  void* trampoline = nullptr;
  ASSERT_EQ(hook_create(target, detour, &trampoline), HookStatus::ok);
  ASSERT_EQ(hook_enable(target), HookStatus::ok);
  // E9 rel32 to the detour at the target.
  EXPECT_EQ(target[0], 0xE9);
  EXPECT_EQ(rel32_at(target + 1), addr(detour) - addr(target + 5));
  // The trampoline: the five bytes, then E9 back to target + 5.
  const auto* t = static_cast<const uint8_t*>(trampoline);
  EXPECT_EQ(Bytes(t, t + 5), Bytes(hot_patch_prologue.begin(), hot_patch_prologue.begin() + 5));
  EXPECT_EQ(t[5], 0xE9);
  EXPECT_EQ(rel32_at(t + 6), addr(target + 5) - addr(t + 10));
  const hook_entry_s& e = entry_of(target);
  EXPECT_EQ(e.target, target);
  EXPECT_EQ(e.detour, detour);
  EXPECT_EQ(e.trampoline, trampoline);
  EXPECT_EQ(Bytes(e.saved_bytes, e.saved_bytes + 5), Bytes(hot_patch_prologue.begin(), hot_patch_prologue.begin() + 5));
  EXPECT_EQ(e.flags, HookFlag::enabled | HookFlag::queued);
  EXPECT_EQ(e.boundary_count, 4);
  EXPECT_EQ(call(target), -1);
  EXPECT_EQ(call(trampoline), 0);
}

TEST(Hook, HotPatchModeJumpsFromTheFillerBefore) {
  hook_init();
  Code code;
  const Bytes fn = {0x33, 0xC0, 0xC3, 0x8B, 0xFF};  // xor eax, eax; ret; then the next function
  uint8_t* target = code.lay(0x40, fn);             // CC before it
  void* trampoline = nullptr;
  ASSERT_EQ(hook_create(target, detour, &trampoline), HookStatus::ok);
  const hook_entry_s& e = entry_of(target);
  EXPECT_EQ(e.flags, HookFlag::hot_patch);
  EXPECT_EQ(Bytes(e.saved_bytes, e.saved_bytes + 7), (Bytes{0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x33, 0xC0}));
  ASSERT_EQ(hook_enable(target), HookStatus::ok);
  EXPECT_EQ(target[-5], 0xE9);
  EXPECT_EQ(rel32_at(target - 4), addr(detour) - addr(target));
  EXPECT_EQ(target[0], 0xEB);  // jmp short -7
  EXPECT_EQ(target[1], 0xF9);
  EXPECT_EQ(target[2], 0xC3);  // nothing further written
  EXPECT_EQ(e.flags, HookFlag::hot_patch | HookFlag::enabled | HookFlag::queued);
  EXPECT_EQ(call(target), -1);
  EXPECT_EQ(call(trampoline), 0);
}

TEST(Hook, TableGrowsAndBlocksAreAdded) {
  hook_init();
  // Enough hooks that the table doubles and that, once the free slots are
  // used up, a new block fills and one more is needed (128 in a fresh engine).
  const uint32_t start = hook_table.count;
  const uint32_t capacity = hook_table.capacity ? hook_table.capacity : 32;
  const uint32_t spare = free_slots();
  const size_t blocks_before = block_count();
  const uint32_t n = std::max(spare + trampoline_block_slots + 1, capacity - start + 1);
  Code code(n * 16);
  std::vector<uint8_t*> targets;
  std::vector<void*> trampolines;
  for (uint32_t i = 0; i < n; ++i) {
    targets.push_back(code.lay(i * 16, returns(i)));
    void* t = nullptr;
    ASSERT_EQ(hook_create(targets[i], detour, &t), HookStatus::ok) << i;
    trampolines.push_back(t);
    if (hook_table.count == capacity) {
      EXPECT_EQ(hook_table.capacity, capacity);
    }
    if (hook_table.count == capacity + 1) {
      EXPECT_EQ(hook_table.capacity, 2 * capacity);
    }
    if (i + 1 == spare) {
      EXPECT_EQ(block_count(), blocks_before);
    }
    if (i >= spare && (i - spare) % trampoline_block_slots == 0) {
      // A new block at the head: its highest slot first.
      EXPECT_EQ(trampolines[i], &trampoline_blocks->slots[trampoline_block_slots - 1]) << i;
      EXPECT_EQ(trampoline_blocks->used_count, 1u) << i;
    }
    if (i + 1 == spare + trampoline_block_slots) {
      EXPECT_EQ(block_count(), blocks_before + 1);
      EXPECT_EQ(trampoline_blocks->used_count, trampoline_block_slots);
    }
  }
  EXPECT_EQ(hook_table.count, start + n);
  const uint32_t fresh = n - spare;  // creations served by new blocks
  const uint32_t new_blocks = (fresh + trampoline_block_slots - 1) / trampoline_block_slots;
  EXPECT_EQ(block_count(), blocks_before + new_blocks);
  EXPECT_EQ(trampoline_blocks->used_count, fresh - (new_blocks - 1) * trampoline_block_slots);
  EXPECT_EQ(trampoline_blocks->next->used_count, trampoline_block_slots);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(hook_find(targets[i]), start + i);
  EXPECT_EQ(hook_find(code.base + 8), hook_index_none);
  ASSERT_EQ(hook_enable(nullptr), HookStatus::ok);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(call(targets[i]), -1);
    EXPECT_EQ(call(trampolines[i]), static_cast<int>(i));
  }
}

TEST(Hook, ExecutableTest) {
  auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, 5 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  const DWORD protections[] = {PAGE_EXECUTE, PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE, PAGE_READWRITE};
  for (int i = 0; i < 4; ++i) VirtualAlloc(region + i * 4096, 4096, MEM_COMMIT, protections[i]);
  EXPECT_TRUE(hook_is_executable(region));
  EXPECT_TRUE(hook_is_executable(region + 4096 + 100));
  EXPECT_TRUE(hook_is_executable(region + 2 * 4096));
  EXPECT_FALSE(hook_is_executable(region + 3 * 4096));
  EXPECT_FALSE(hook_is_executable(region + 4 * 4096));  // reserved only
  // A guard page cannot be read without a fault: not executable, and the
  // test leaves its guard in place.
  DWORD old;
  VirtualProtect(region, 4096, PAGE_EXECUTE_READ | PAGE_GUARD, &old);
  EXPECT_FALSE(hook_is_executable(region));
  EXPECT_FALSE(hook_is_executable(region));
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(region, &info, sizeof info);
  EXPECT_EQ(info.Protect, DWORD(PAGE_EXECUTE_READ | PAGE_GUARD));
  VirtualProtect(region + 4096, 4096, PAGE_NOACCESS, &old);
  EXPECT_FALSE(hook_is_executable(region + 4096));
  EXPECT_TRUE(hook_is_executable(reinterpret_cast<void*>(detour_minus_one)));
  VirtualFree(region, 0, MEM_RELEASE);
}

// -- Targets at the edge of readable memory ---------------------------------------------

namespace {

constexpr uint32_t page = 4096;
constexpr DWORD reserved_only = 0;

// Two pages, each committed with its protection (or left reserved), CC
// everywhere and the code laid at an offset from the start of the second
// page (negative: on the first). Never released: a hook may point into it.
struct EdgePages {
  uint8_t* base;
  EdgePages(DWORD first, DWORD second, int offset, const Bytes& code) {
    base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(base, 2 * page, MEM_COMMIT, PAGE_READWRITE);
    std::memset(base, 0xCC, 2 * page);
    std::memcpy(at(offset), code.data(), code.size());
    DWORD old;
    VirtualProtect(base, page, first, &old);
    if (second == reserved_only) {
      VirtualFree(base + page, page, MEM_DECOMMIT);
    } else {
      VirtualProtect(base + page, page, second, &old);
    }
  }
  uint8_t* at(int offset) const { return base + page + offset; }
  DWORD protection(int which) const {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(base + which * page, &info, sizeof info);
    return info.State == MEM_COMMIT ? info.Protect : reserved_only;
  }
};

struct EdgeCase {
  const char* name;
  DWORD first, second;  // protections of the two pages
  int offset;           // of the target from the start of the second page
  const char* code;
  HookStatus status;
  bool hot_patch = false;
};

const DWORD rx = PAGE_EXECUTE_READ, rwx = PAGE_EXECUTE_READWRITE;
const char* const five_then_return = "8B FF 55 8B EC 33 C0 5D C3";  // returns 0

const EdgeCase edge_cases[] = {
    {"next page no-access", rwx, PAGE_NOACCESS, -5, "8B FF 55 8B EC", HookStatus::cannot_relocate},
    {"next page reserved", rwx, reserved_only, -5, "8B FF 55 8B EC", HookStatus::cannot_relocate},
    {"next page a guard page", rwx, rx | PAGE_GUARD, -5, "8B FF 55 8B EC", HookStatus::cannot_relocate},
    {"one-byte function in the page's last byte", rwx, PAGE_NOACCESS, -1, "C3", HookStatus::cannot_relocate},
    {"short function, filler after cut by a no-access page, hot patch", rwx, PAGE_NOACCESS, -4, "33 C0 C3 CC",
     HookStatus::ok, true},
    {"short function before a no-access page, hot patch", rwx, PAGE_NOACCESS, -3, "33 C0 C3", HookStatus::ok, true},
    {"target on a guard page", rx | PAGE_GUARD, rwx, -16, five_then_return, HookStatus::not_executable},
    {"target on a no-access page", PAGE_NOACCESS, rwx, -16, five_then_return, HookStatus::not_executable},
    {"next page readable with another protection", rwx, rx, -5, five_then_return, HookStatus::ok},
    {"jump across two pages", rx, rwx, -2, five_then_return, HookStatus::ok},
    {"hot-patch jump across two pages", rwx, rx, 2, "33 C0 C3 8B FF", HookStatus::ok, true},
};

}  // namespace

TEST(Hook, TargetsAtTheEdgeOfReadableMemory) {
  hook_init();
  for (const EdgeCase& row : edge_cases) {
    SCOPED_TRACE(row.name);
    EdgePages pages(row.first, row.second, row.offset, hex_bytes(row.code));
    uint8_t* target = pages.at(row.offset);
    const uint32_t count = hook_table.count;
    void* trampoline = nullptr;
    EXPECT_EQ(hook_create(target, detour, &trampoline), row.status);
    EXPECT_EQ(hook_spin_lock, 0u);
    // Nothing was read that would use up a guard.
    EXPECT_EQ(pages.protection(0), row.first);
    EXPECT_EQ(pages.protection(1), row.second);
    if (row.status != HookStatus::ok) {
      EXPECT_EQ(hook_table.count, count);
      continue;
    }
    EXPECT_EQ((entry_of(target).flags & HookFlag::hot_patch) != 0, row.hot_patch);
    ASSERT_EQ(hook_enable(target), HookStatus::ok);
    // Each page keeps its own protection after the jump is written.
    EXPECT_EQ(pages.protection(0), row.first);
    EXPECT_EQ(pages.protection(1), row.second);
    EXPECT_EQ(call(target), -1);
    EXPECT_EQ(call(trampoline), 0);
  }
}

// -- Hooks side by side ------------------------------------------------------------------

namespace {

struct NeighbourCase {
  const char* name;
  int first_at;        // offsets from the same place in a page of CC
  const char* first;   // code laid there
  int second_at;
  const char* second;  // null: the second target lies in the first one's code
  bool enable_first;   // the first hook's jump is written before the second is created
  HookStatus second_status;
};

const char* const prologue_returning_zero = "8B FF 55 8B EC 33 C0 5D C3";

const NeighbourCase neighbour_cases[] = {
    // A short function's jump runs into the filler after it, which is where
    // the hot-patch jump of the function 8 bytes on goes.
    {"normal jump into the filler of a later hot-patch jump", 0, "33 C0 C3", 8, "33 C0 40 C3 8B FF", false,
     HookStatus::already_created},
    {"hot-patch jump into the filler of an earlier normal jump", 8, "33 C0 40 C3 8B FF", 0, "33 C0 C3", false,
     HookStatus::already_created},
    {"target inside another hook's first five bytes", 0, prologue_returning_zero, 2, nullptr, false,
     HookStatus::already_created},
    {"target on the last byte of another hook's jump", 0, prologue_returning_zero, 4, nullptr, false,
     HookStatus::already_created},
    {"function whose first bytes run into another hook's jump", 2, prologue_returning_zero, 0, "33 C0", false,
     HookStatus::already_created},
    {"function whose first bytes run into an enabled hook's jump", 2, prologue_returning_zero, 0, "33 C0", true,
     HookStatus::already_created},
    // Jumps that only touch.
    {"normal jumps side by side", 0, "33 C0 C3", 5, "33 C0 40 C3", false, HookStatus::ok},
    {"hot-patch jump right after a normal jump", 0, "33 C0 C3", 10, "33 C0 40 C3 8B FF", false, HookStatus::ok},
    {"normal jump just after a hot-patch jump's short jump", 5, "33 C0 C3 8B FF 55 8B EC 33 C0 40 5D C3", 8, nullptr, false,
     HookStatus::ok},
};

}  // namespace

TEST(Hook, NoJumpOverwritesAnotherHooksJump) {
  hook_init();
  for (const NeighbourCase& row : neighbour_cases) {
    SCOPED_TRACE(row.name);
    Code code;
    uint8_t* first = code.lay(0x100 + row.first_at, hex_bytes(row.first));
    uint8_t* second = code.base + 0x100 + row.second_at;
    if (row.second) code.lay(0x100 + row.second_at, hex_bytes(row.second));
    const Bytes before(code.base, code.base + code.size);
    const int first_value = call(first);
    const int second_value = row.second_status == HookStatus::ok ? call(second) : 0;
    const uint32_t count = hook_table.count;

    void* first_trampoline = nullptr;
    ASSERT_EQ(hook_create(first, detour, &first_trampoline), HookStatus::ok);
    if (row.enable_first) {
      ASSERT_EQ(hook_enable(first), HookStatus::ok);
    }
    void* second_trampoline = reinterpret_cast<void*>(0x1234);
    const HookStatus status = hook_create(second, detour, &second_trampoline);
    EXPECT_EQ(status, row.second_status);
    if (status != row.second_status) continue;
    if (row.second_status != HookStatus::ok) {
      EXPECT_EQ(second_trampoline, reinterpret_cast<void*>(0x1234));
      EXPECT_EQ(hook_table.count, count + 1);
      EXPECT_EQ(hook_find(second), hook_index_none);
      if (!row.enable_first) {
        EXPECT_EQ(Bytes(code.base, code.base + code.size), before);
      }
    }
    // Every jump written: each hooked function leads to the detour, and each
    // trampoline still runs the function as it was.
    ASSERT_EQ(hook_enable(nullptr), HookStatus::ok);
    EXPECT_EQ(call(first), -1);
    EXPECT_EQ(call(first_trampoline), first_value);
    if (row.second_status == HookStatus::ok) {
      EXPECT_EQ(call(second), -1);
      EXPECT_EQ(call(second_trampoline), second_value);
    }
  }
}
