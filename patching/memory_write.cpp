// Protection changes for writes into protected memory, one run of pages at a
// time, each run given back what it had. Nothing here allocates: the hook
// engine writes through it while the process's other threads are frozen.
#include "patching/memory_write.h"

#include <windows.h>

#include <cstring>

#include "patching/memory_regions.h"

namespace {

// Pages of one protection within the range.
struct protection_run_s {
  uint8_t* base;
  SIZE_T size;
  DWORD protection;  // what the run had before the change
};

// A patch spans one or two runs; a range with more than this is refused.
constexpr uint32_t max_runs = 16;

struct lifted_s {
  protection_run_s runs[max_runs];
  uint32_t count;
};

void put_back(lifted_s* lifted) {
  while (lifted->count > 0) {
    const protection_run_s& run = lifted->runs[--lifted->count];
    DWORD ignored = 0;
    VirtualProtect(run.base, run.size, run.protection, &ignored);
  }
}

// Gives every page of the range the protection, run by run, remembering what
// each run had (VirtualProtect reports only the first page's). False, with
// the runs changed so far put back, when some run cannot be changed.
bool lift(uint8_t* address, uint32_t size, DWORD protection, lifted_s* lifted) {
  lifted->count = 0;
  uint8_t* at = address;
  uint8_t* const end = address + size;
  while (at < end) {
    memory_run_s run;
    if (lifted->count == max_runs || !memory_run_at(at, &run)) {
      put_back(lifted);
      return false;
    }
    uint8_t* const run_end = run.end < end ? run.end : end;
    DWORD previous = 0;
    if (!VirtualProtect(at, run_end - at, protection, &previous)) {
      put_back(lifted);
      return false;
    }
    lifted->runs[lifted->count++] = {at, static_cast<SIZE_T>(run_end - at), previous};
    at = run_end;
  }
  return true;
}

}  // namespace

bool write_protected(void* address, const void* bytes, uint32_t size) {
  lifted_s lifted;
  if (!lift(static_cast<uint8_t*>(address), size, PAGE_EXECUTE_READWRITE, &lifted)) return false;
  std::memcpy(address, bytes, size);
  put_back(&lifted);
  return true;
}

bool make_read_write(void* address, uint32_t size) {
  lifted_s lifted;
  return lift(static_cast<uint8_t*>(address), size, PAGE_READWRITE, &lifted);
}
