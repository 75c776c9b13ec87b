// The hook engine with real threads: a thread parked inside the bytes that a
// jump overwrites is moved into the trampoline, threads calling the targets
// while hooks are enabled never crash and every call is counted, and the
// freeze suspends every other thread that it can open and no more; creation
// never faults while another thread changes the protection of the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <thread>
#include <vector>

#include "patching/hook_internal.h"
#include "tests/patching/patching_support.h"

using namespace patching_test;

namespace {

int detour_minus_one() { return -1; }
DWORD WINAPI return_zero(void*) { return 0; }

uint32_t eip_of(HANDLE thread) {
  SuspendThread(thread);
  CONTEXT context;
  std::memset(&context, 0, sizeof context);
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(thread, &context);
  ResumeThread(thread);
  return context.Eip;
}

// Waits until the condition holds, however long the machine takes; a
// condition that never comes is the test's watchdog's to end.
void wait_until(const std::function<bool()>& condition) {
  while (!condition()) Sleep(5);
}

}  // namespace

TEST(HookThreads, ParkedThreadContinuesInTheTrampoline) {
  Watchdog watchdog(60000, "parked thread test");
  hook_init();
  for (bool enable_all : {false, true}) {
    SCOPED_TRACE(enable_all ? "enable all" : "enable one");
    Code code;
    // mov edi, edi; then jmp $ at target + 2
    uint8_t* target = code.lay(0x40, {0x8B, 0xFF, 0xEB, 0xFE, 0x90, 0x90, 0xC3});
    HANDLE thread = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(target), nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    wait_until([&] { return eip_of(thread) == addr(target + 2); });
    void* trampoline = nullptr;
    ASSERT_EQ(hook_create(target, reinterpret_cast<void*>(detour_minus_one), &trampoline), HookStatus::ok);
    ASSERT_EQ(hook_enable(enable_all ? nullptr : target), HookStatus::ok);
    EXPECT_EQ(target[0], 0xE9);
    // It spins on at the copy of its instruction.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(eip_of(thread), addr(trampoline) + 2);
      Sleep(2);
    }
    TerminateThread(thread, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

namespace {

constexpr int target_count = 16;
constexpr int worker_count = 6;

// stdcall int f(int x) returning x + k and counting its own calls, in two
// shapes: a hot-patch prologue (normal mode) and a short jump over code
// (hot-patch mode). Each detour counts and continues through a cell that
// hook_create fills with the trampoline.
struct Round {
  Code code{target_count * 64 + 64};
  Code stubs{target_count * 16};
  uint8_t* targets[target_count];
  uint8_t* detours[target_count];
  void* cells[target_count] = {};
  volatile LONG body_calls[target_count] = {};
  volatile LONG detour_calls[target_count] = {};

  Round() {
    for (int k = 0; k < target_count; ++k) {
      Bytes fn;
      if (k % 2 == 0) {
        fn = {0x8B, 0xFF, 0x55, 0x8B, 0xEC};  // mov edi, edi; push ebp; mov ebp, esp
      } else {
        // jmp short over mov edi, edi and filler to push ebp; mov ebp, esp
        fn = {0xEB, 0x05, 0x8B, 0xFF, 0xCC, 0xCC, 0xCC, 0x55, 0x8B, 0xEC};
      }
      fn.insert(fn.end(), {0xF0, 0xFF, 0x05});  // lock inc dword [body_calls[k]]
      put32(fn, addr(const_cast<LONG*>(&body_calls[k])));
      fn.insert(fn.end(), {0x8B, 0x45, 0x08, 0x05});  // mov eax, [ebp+8]; add eax, k
      put32(fn, k);
      fn.insert(fn.end(), {0x5D, 0xC2, 0x04, 0x00});  // pop ebp; ret 4
      targets[k] = code.lay(64 + k * 64, fn);

      Bytes stub = {0xF0, 0xFF, 0x05};  // lock inc dword [detour_calls[k]]
      put32(stub, addr(const_cast<LONG*>(&detour_calls[k])));
      stub.insert(stub.end(), {0xFF, 0x25});  // jmp [cells[k]]
      put32(stub, addr(&cells[k]));
      detours[k] = stubs.lay(k * 16, stub);
    }
  }
};

using Fn = int(__stdcall*)(int);

}  // namespace

TEST(HookThreads, CallersNeverCrashAndEveryCallIsCounted) {
  Watchdog watchdog(90000, "callers test");
  hook_init();
  std::atomic<bool> stop{false};
  std::atomic<Round*> current{nullptr};
  std::atomic<long> mismatches{0};
  std::atomic<long> calls[worker_count];
  for (auto& c : calls) c = 0;
  // Each round ends when every worker has seen that it ended: a worker
  // acknowledges the end only between two calls, so no call of a round is
  // still in flight when its calls are counted.
  std::atomic<uint32_t> round_ends{0};
  std::atomic<uint32_t> acknowledged[worker_count];
  for (auto& a : acknowledged) a = 0;

  std::vector<std::thread> threads;
  for (int w = 0; w < worker_count; ++w) {
    threads.emplace_back([&, w] {
      for (uint32_t i = w;; ++i) {
        Round* round = current.load();
        if (!round) {
          acknowledged[w] = round_ends.load();
          if (stop) return;
          Sleep(0);
          continue;
        }
        const int k = i % target_count, x = static_cast<int>(i & 0xFFFF);
        if (reinterpret_cast<Fn>(round->targets[k])(x) != x + k) ++mismatches;
        ++calls[w];
      }
    });
  }
  // Neighbours that hold the process heap lock and load libraries meanwhile:
  // the engine must not need either while threads are frozen.
  threads.emplace_back([&] {
    while (!stop) {
      HeapLock(GetProcessHeap());
      for (volatile int spin = 0; spin < 200; spin = spin + 1) {
      }
      HeapUnlock(GetProcessHeap());
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      HMODULE module = LoadLibraryW(L"imagehlp.dll");
      if (module) FreeLibrary(module);
    }
  });

  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    auto* round = new Round;  // the hooks stay: never freed
    long before = 0;
    for (auto& c : calls) before += c;
    current = round;
    Sleep(20);
    for (int k = 0; k < target_count; ++k)
      ASSERT_EQ(hook_create(round->targets[k], round->detours[k], &round->cells[k]), HookStatus::ok);
    const uint32_t first = hook_table.count - target_count;
    EXPECT_EQ((hook_table.entries[first + 1].flags & HookFlag::hot_patch) != 0, true);
    EXPECT_EQ((hook_table.entries[first].flags & HookFlag::hot_patch) != 0, false);
    Sleep(10);
    // Half one by one, then the rest at once.
    for (int k = 0; k < target_count / 2; ++k) {
      ASSERT_EQ(hook_enable(round->targets[k]), HookStatus::ok);
      Sleep(1);
    }
    ASSERT_EQ(hook_enable(nullptr), HookStatus::ok);
    // Every worker runs again after the last enable.
    long after_enable[worker_count];
    for (int w = 0; w < worker_count; ++w) after_enable[w] = calls[w];
    for (int w = 0; w < worker_count; ++w)
      wait_until([&] { return calls[w] > after_enable[w] + 100; });
    current = nullptr;
    const uint32_t end = ++round_ends;
    for (int w = 0; w < worker_count; ++w)
      wait_until([&] { return acknowledged[w] == end; });
    long made = -before, counted = 0;
    for (auto& c : calls) made += c;
    for (int k = 0; k < target_count; ++k) {
      counted += round->body_calls[k];
      EXPECT_GT(round->detour_calls[k], 0) << k;
      EXPECT_LE(round->detour_calls[k], round->body_calls[k]) << k;
    }
    EXPECT_EQ(counted, made);
  }
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(HookThreads, FreezeSuspendsEveryOtherThreadItCanOpenAndThawResumesThose) {
  Watchdog watchdog(60000, "freeze test");
  hook_init();
  std::atomic<bool> stop{false};
  std::atomic<long> progress[3];
  std::atomic<DWORD> ids[3];
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    progress[w] = 0;
    ids[w] = 0;
    workers.emplace_back([&, w] {
      ids[w] = GetCurrentThreadId();
      while (!stop) ++progress[w];
    });
  }
  // A thread already suspended by someone else stays suspended after a thaw.
  HANDLE parked = CreateThread(nullptr, 0, return_zero, nullptr, CREATE_SUSPENDED, nullptr);
  const DWORD parked_id = GetThreadId(parked);
  std::vector<DWORD> worker_ids;
  for (auto& id : ids) {
    wait_until([&] { return id != 0; });
    worker_ids.push_back(id);
  }

  hook_lock_acquire();
  thread_list_s list;
  std::memset(&list, 0, sizeof list);
  hook_list_threads(&list);
  std::vector<DWORD> listed(list.ids, list.ids + list.count);
  EXPECT_EQ(list.capacity, 128u);
  HeapFree(hook_heap, 0, list.ids);

  hook_freeze_threads(&list, hook_index_none);
  std::vector<DWORD> frozen(list.ids, list.ids + list.count);
  long before[3], during[3];
  for (int w = 0; w < 3; ++w) before[w] = progress[w];
  Sleep(50);
  for (int w = 0; w < 3; ++w) during[w] = progress[w];
  hook_thaw_threads(&list);
  hook_lock_release();
  EXPECT_EQ(list.ids, nullptr);
  EXPECT_EQ(list.count, 0u);

  auto has = [](const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  EXPECT_FALSE(has(listed, GetCurrentThreadId()));
  EXPECT_FALSE(has(frozen, GetCurrentThreadId()));
  EXPECT_TRUE(has(listed, watchdog.thread_id()));
  EXPECT_FALSE(has(frozen, watchdog.thread_id()));  // it cannot be opened: left running
  EXPECT_TRUE(has(frozen, parked_id));
  for (int w = 0; w < 3; ++w) {
    EXPECT_TRUE(has(frozen, worker_ids[w])) << w;
    EXPECT_EQ(before[w], during[w]) << "worker " << w << " ran while frozen";
    wait_until([&] { return progress[w] > during[w] + 1000; });  // it runs again
    // Not left suspended: its suspend count is 0 again.
    HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, worker_ids[w]);
    EXPECT_EQ(SuspendThread(h), 0u);
    ResumeThread(h);
    CloseHandle(h);
  }
  EXPECT_EQ(ResumeThread(parked), 1u);  // suspended once, by its creator only
  WaitForSingleObject(parked, INFINITE);
  CloseHandle(parked);
  stop = true;
  for (auto& t : workers) t.join();
}

TEST(HookThreads, CreateNeverFaultsWhileTheNextPageChangesProtection) {
  hook_init();
  constexpr uint32_t page = 4096;
  constexpr int targets = 64;
  constexpr int tries = 100;
  // Each target is a prologue whose first three bytes end one page, and the
  // rest lies on the next page, whose protection another thread flips
  // between executable and no access while the hook is created.
  const Bytes prologue = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x33, 0xC0, 0x5D, 0xC3};  // returns 0
  auto* area = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page * targets, MEM_COMMIT | MEM_RESERVE,
                                                  PAGE_EXECUTE_READWRITE));
  ASSERT_NE(area, nullptr);
  std::memset(area, 0xCC, 2 * page * targets);
  std::atomic<uint8_t*> flipped{nullptr};
  std::atomic<long> flips{0};
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    while (!stop) {
      uint8_t* next_page = flipped;
      if (!next_page) continue;
      DWORD old;
      VirtualProtect(next_page, page, PAGE_NOACCESS, &old);
      VirtualProtect(next_page, page, PAGE_EXECUTE_READWRITE, &old);
      ++flips;
    }
  });

  std::vector<uint8_t*> created;
  std::vector<void*> trampolines;
  int refused = 0;
  for (int t = 0; t < targets; ++t) {
    uint8_t* next_page = area + (2 * t + 1) * page;
    uint8_t* target = next_page - 3;
    std::memcpy(target, prologue.data(), prologue.size());
    flipped = next_page;
    const long seen = flips;
    while (flips < seen + 2) Sleep(0);  // the thread flips this page now
    for (int i = 0; i < tries; ++i) {
      void* trampoline = nullptr;
      const HookStatus status = hook_create(target, reinterpret_cast<void*>(detour_minus_one), &trampoline);
      EXPECT_EQ(hook_spin_lock, 0u);
      if (status == HookStatus::ok) {
        created.push_back(target);
        trampolines.push_back(trampoline);
        break;
      }
      ASSERT_EQ(status, HookStatus::cannot_relocate);  // the rest of the prologue could not be read
      ++refused;
    }
  }
  stop = true;
  flipper.join();
  std::printf("%zu of %d created, %d creations refused, %ld flips\n", created.size(), targets, refused,
              flips.load());
  // Built from what was read, at the target's address.
  ASSERT_EQ(hook_enable(nullptr), HookStatus::ok);
  for (size_t k = 0; k < created.size(); ++k) {
    EXPECT_EQ(reinterpret_cast<int (*)()>(created[k])(), -1);
    EXPECT_EQ(reinterpret_cast<int (*)()>(trampolines[k])(), 0);
  }
}
