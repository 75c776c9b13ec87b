// The address space as VirtualQuery reports it: runs of pages of one state
// and protection. Every walk over foreign memory goes through here: the hook
// engine's readable window, the writes into protected memory and the reads
// of another module's image.
#pragma once
#include <cstdint>

struct memory_run_s {
  uint8_t* end;                 // the end of its run
  const void* allocation_base;  // the start of the allocation that holds it
  uint32_t state;               // MEM_COMMIT, MEM_RESERVE or MEM_FREE
  uint32_t protection;          // PAGE_ value with its modifier bits
};

// The run of pages that holds address: its end and what it is. False
// when the query fails.
bool memory_run_at(const void* address, memory_run_s* run);

// Committed pages that are neither guard nor no-access pages: they can be
// read without a fault, as long as nobody changes their protection.
bool memory_run_readable(const memory_run_s& run);
