// The hook engine's statuses, its jumps in both modes, and the growth of its
// table and trampoline blocks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "patching/hook.h"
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

}  // namespace

TEST(Hook, BeforeInitNothingHappens) {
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
  // A refused first creation gives its slot back and releases the block.
  uint8_t* refused = code.lay(0x100, {0x66, 0xE8, 0xF0, 0xFF, 0x90, 0x90});
  EXPECT_EQ(hook_create(refused, detour, nullptr), HookStatus::cannot_relocate);
  EXPECT_EQ(trampoline_blocks, nullptr);
  EXPECT_EQ(hook_table.count, 0u);

  uint8_t* target = code.lay(0x40, hot_patch_prologue);
  void* first = nullptr;
  ASSERT_EQ(hook_create(target, detour, &first), HookStatus::ok);
  ASSERT_EQ(block_count(), 1u);
  trampoline_block_s* block = trampoline_blocks;
  EXPECT_EQ(first, &block->slots[trampoline_block_slots - 1]);  // highest slot first
  EXPECT_EQ(block->used_count, 1u);

  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(hook_create(target, detour, &out), HookStatus::already_created);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));

  // Refusals after a success: the slot is free again, the block stays.
  const Bytes refusals[] = {{0x66, 0xE9, 0xF0, 0xFF, 0x90}, {0xE2, 0x10}, {0x55, 0x8B, 0xEC, 0x53, 0x56, 0x0F, 0x0B}};
  for (const Bytes& r : refusals) {
    EXPECT_EQ(hook_create(code.lay(0x200, r), detour, &out), HookStatus::cannot_relocate);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(block_count(), 1u);
    EXPECT_EQ(block->used_count, 1u);
    EXPECT_EQ(block->free_slots, &block->slots[trampoline_block_slots - 2]);
    EXPECT_EQ(hook_table.count, 1u);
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
  EXPECT_EQ(hook_table.count, 1u);
  EXPECT_EQ(block->used_count, 1u);
  EXPECT_EQ(hook_create(other, detour, nullptr), HookStatus::ok);
  EXPECT_EQ(hook_table.count, 2u);
}

TEST(Hook, EnableStatuses) {
  hook_init();
  EXPECT_EQ(hook_enable(nullptr), HookStatus::ok);  // empty table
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
  for (uint32_t i = 0; i < hook_table.count; ++i)
    EXPECT_EQ(hook_table.entries[i].flags, HookFlag::enabled | HookFlag::queued);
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
  EXPECT_EQ(hook_table.entries[0].flags, 0);
  EXPECT_EQ(hook_table.entries[1].flags, 0);  // not attempted after the failure
  EXPECT_EQ(call(later), 5);
  EXPECT_EQ(hook_enable(later), HookStatus::ok);
  EXPECT_EQ(call(later), -1);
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
  const hook_entry_s& e = hook_table.entries[0];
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
  const hook_entry_s& e = hook_table.entries[0];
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
  Code code(128 * 16);
  std::vector<uint8_t*> targets;
  std::vector<void*> trampolines;
  for (uint32_t i = 0; i < 128; ++i) {
    targets.push_back(code.lay(i * 16, returns(i)));
    void* t = nullptr;
    ASSERT_EQ(hook_create(targets[i], detour, &t), HookStatus::ok) << i;
    trampolines.push_back(t);
    if (i == 31) {
      EXPECT_EQ(hook_table.capacity, 32u);
    }
    if (i == 32) {
      EXPECT_EQ(hook_table.capacity, 64u);
      EXPECT_EQ(hook_table.count, 33u);
    }
    if (i == 126) {
      EXPECT_EQ(block_count(), 1u);
    }
  }
  EXPECT_EQ(hook_table.count, 128u);
  EXPECT_EQ(hook_table.capacity, 128u);
  ASSERT_EQ(block_count(), 2u);
  EXPECT_EQ(trampoline_blocks->used_count, 1u);  // the newest block first
  EXPECT_EQ(trampoline_blocks->next->used_count, 127u);
  EXPECT_EQ(trampolines[127], &trampoline_blocks->slots[trampoline_block_slots - 1]);
  for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(hook_find(targets[i]), i);
  EXPECT_EQ(hook_find(code.base + 8), hook_index_none);
  ASSERT_EQ(hook_enable(nullptr), HookStatus::ok);
  for (uint32_t i = 0; i < 128; ++i) {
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
  DWORD old;
  VirtualProtect(region, 4096, PAGE_EXECUTE_READ | PAGE_GUARD, &old);
  EXPECT_TRUE(hook_is_executable(region));  // modifier bits do not count
  EXPECT_TRUE(hook_is_executable(reinterpret_cast<void*>(detour_minus_one)));
  VirtualFree(region, 0, MEM_RELEASE);
}
