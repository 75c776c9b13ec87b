// Runs of pages from VirtualQuery, and which of them can be read.
#include "patching/memory_regions.h"

#include <windows.h>

static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28, "MEMORY_BASIC_INFORMATION layout");

bool memory_run_at(const void* address, memory_run_s* run) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(address, &info, sizeof info) == 0) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  if (end <= reinterpret_cast<uintptr_t>(info.BaseAddress)) end = UINTPTR_MAX;  // runs to the top
  if (end <= at) return false;
  run->end = reinterpret_cast<uint8_t*>(end);
  run->allocation_base = info.AllocationBase;
  run->state = info.State;
  run->protection = info.Protect;
  return true;
}

bool memory_run_readable(const memory_run_s& run) {
  constexpr DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return run.state == MEM_COMMIT && !(run.protection & (PAGE_GUARD | PAGE_NOACCESS)) && (run.protection & readable);
}
