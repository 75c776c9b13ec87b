// Benchmark (not a test): decoding speed on the first instructions of every
// export of Wine's kernel32 and d3d9, bounded as the trampoline builder
// bounds it (the readable memory after the entry), as a ratio to a plain
// byte copy of the same bytes in the same run, and once more bounded at each
// instruction's own end; and the time hook_enable takes with 0, 8 and 64
// other threads running.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "patching/hook_internal.h"
#include "patching/x86_decode.h"
#include "tests/support/clock.h"

namespace {

// Collected once so that the timed loops replay the same addresses and bounds without walking the
// exports again. The at pointers lead into the DLLs, which collect leaves loaded.
struct Insn {
  const uint8_t* at;
  uint32_t length;
  uint32_t readable;  // bytes that may be read from at, as the builder sees them
};

double now_ns() { return clock_ms() * 1e6; }

// The mask 0xF0 covers the four PAGE_EXECUTE protections, 0x10 to 0x80. Exported data fails this
// test and is not decoded as code.
bool executable(const void* p) {
  MEMORY_BASIC_INFORMATION info;
  return VirtualQuery(p, &info, sizeof info) && info.State == MEM_COMMIT && (info.Protect & 0xF0);
}

// The first instructions (up to 16 bytes' worth) of every exported function.
size_t collect(const wchar_t* dll, std::vector<Insn>* out) {
  auto* base = reinterpret_cast<const uint8_t*>(LoadLibraryW(dll));
  // A DLL that cannot be loaded counts as zero exports and leaves out unchanged.
  if (!base) return 0;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  size_t taken = 0;
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
    const DWORD rva = functions[i];
    // A zero slot is an unused ordinal, and an address inside the export directory points at the
    // text naming another DLL's function, so neither leads to code.
    if (!rva || (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size)) continue;  // forwarder
    const uint8_t* p = base + rva;
    if (!executable(p)) continue;
    ++taken;
    const uint8_t* const end = hook_readable_end(p, 64);
    // The limit applies to where an instruction starts: one of 7 bytes at offset 14 is still taken
    // whole and ends at 21.
    for (uint32_t used = 0; used < 16;) {
      x86_insn_s insn;
      const uint32_t readable = static_cast<uint32_t>(end - (p + used));
      const uint32_t length = x86_insn_decode(p + used, readable, &insn);
      // After an error the start of the next instruction is unknown, so the rest of this export is
      // left out, though the export still counts in taken.
      if (insn.flags & InsnFlag::error) break;
      out->push_back({p + used, length, readable});
      used += length;
    }
  }
  return taken;
}

void bench_decode() {
  std::vector<Insn> insns;
  const size_t k32 = collect(L"kernel32.dll", &insns);
  const size_t d3d = collect(L"d3d9.dll", &insns);
  uint64_t bytes = 0;
  for (const Insn& i : insns) bytes += i.length;
  std::printf("decoder: %zu exports of kernel32, %zu of d3d9: %zu instructions, %llu bytes\n", k32, d3d,
              insns.size(), static_cast<unsigned long long>(bytes));
  const int rounds = 200;
  // Storing the sums in a volatile keeps the compiler from dropping loops whose results nobody
  // reads.
  volatile uint32_t sink = 0;
  uint8_t buffer[16];
  // The fastest of five trials is kept for each loop, since interruptions by other work can only
  // add time.
  double best_decode = 1e300, best_copy = 1e300, best_tight = 1e300;
  for (int trial = 0; trial < 5; ++trial) {
    double t0 = now_ns();
    uint32_t sum = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const Insn& i : insns) {
        x86_insn_s insn;
        sum += x86_insn_decode(i.at, i.readable, &insn);
      }
    }
    sink = sink + sum;
    double t1 = now_ns();
    sum = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const Insn& i : insns) {
        for (uint32_t b = 0; b < i.length; ++b) buffer[b] = i.at[b];
        sum += buffer[i.length - 1];
        // Tells the compiler that buffer may be read here, so the byte stores above must really be
        // made on each pass.
        asm volatile("" : : "r"(buffer) : "memory");
      }
    }
    sink = sink + sum;
    double t2 = now_ns();
    sum = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const Insn& i : insns) {
        x86_insn_s insn;
        sum += x86_insn_decode(i.at, i.length, &insn);
      }
    }
    sink = sink + sum;
    double t3 = now_ns();
    best_decode = std::min(best_decode, t1 - t0);
    best_copy = std::min(best_copy, t2 - t1);
    best_tight = std::min(best_tight, t3 - t2);
  }
  const double n = static_cast<double>(insns.size()) * rounds;
  std::printf("decoder: %.2f ns per instruction, byte copy %.2f ns: ratio %.2f\n", best_decode / n,
              best_copy / n, best_decode / best_copy);
  std::printf("decoder bounded at each instruction's end: %.2f ns per instruction: ratio %.2f\n",
              best_tight / n, best_tight / best_copy);
}

// Counts the threads as the hook code lists them. The lock is held from before the listing until
// the ids are back in hook_heap, and the count is read out before that.
uint32_t listed_threads() {
  thread_list_s list{};
  hook_lock_acquire();
  hook_list_threads(&list);
  const uint32_t n = list.count;
  if (list.ids) HeapFree(hook_heap, 0, list.ids);
  hook_lock_release();
  return n;
}

void bench_enable() {
  hook_init();
  // Five runs of 25 targets, 16 bytes apart from offset 16, end at 2016, well inside this block.
  auto* code = static_cast<uint8_t*>(VirtualAlloc(nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  std::memset(code, 0xCC, 65536);
  const uint8_t fn[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x33, 0xC0, 0x5D, 0xC3};
  uint32_t next = 16;
  void* detour = code;  // any executable address; the targets are never called
  std::printf("hook_enable on %u processors:\n", std::thread::hardware_concurrency());
  for (int run = 0; run < 6; ++run) {
    // run / 2 picks the thread count and run % 2 whether they are busy: run 5 is 64 running
    // threads. Run 1 is skipped, as no threads cannot be busy.
    const int others = (int[]){0, 8, 64}[run / 2];
    const bool busy = run % 2;
    if (others == 0 && busy) continue;
    std::atomic<bool> stop{false};
    std::atomic<long> work{0};
    // Manual reset, so that a single SetEvent releases all the waiting threads.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < others; ++t)
      threads.emplace_back([&] {
        if (!busy) WaitForSingleObject(release, INFINITE);
        while (!stop) work.fetch_add(1, std::memory_order_relaxed);
      });
    // Gives the new threads time to reach their loop or their wait before timing begins.
    Sleep(50);
    std::vector<double> times;
    for (int i = 0; i < 25; ++i) {
      uint8_t* target = code + next;
      next += 16;
      std::memcpy(target, fn, sizeof fn);
      // Creation stays outside the timed span; only hook_enable is measured, on a fresh target for
      // each sample.
      if (hook_create(target, detour, nullptr) != HookStatus::ok) continue;
      const double t0 = now_ns();
      const HookStatus status = hook_enable(target);
      times.push_back((now_ns() - t0) / 1000.0);
      if (status != HookStatus::ok) std::printf("  enable failed: %d\n", static_cast<int>(status));
    }
    // Must come before the threads are released, so that the printed count includes them.
    const uint32_t listed = listed_threads();
    // stop is set before the event, so a waiting thread that wakes finds it true and leaves
    // without working.
    stop = true;
    SetEvent(release);
    for (auto& t : threads) t.join();
    CloseHandle(release);
    // Sorting puts min and max at the ends; with 25 samples the median is times[12].
    std::sort(times.begin(), times.end());
    std::printf("  %2d other threads %-8s (%2u listed): median %8.0f us, min %8.0f us, max %8.0f us\n", others,
                others ? (busy ? "running" : "waiting") : "", listed, times[times.size() / 2], times.front(),
                times.back());
  }
}

}  // namespace

int main() {
  bench_decode();
  bench_enable();
  return 0;
}
