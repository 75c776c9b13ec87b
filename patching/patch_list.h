// Recorded byte patches of the host's memory, applied and restored in
// batches, and redirection of call instructions.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace THMemPatcher2 {

// One recorded change of a contiguous range. Destroying a record never
// writes memory.
struct Patch {
  uint8_t* address = nullptr;       // first byte of the range
  std::vector<uint8_t> new_bytes;   // written by apply_all
  std::vector<uint8_t> old_bytes;   // found at add time; written back by restore_all
  uint32_t size = 0;                // byte count given to add
  bool applied = false;             // new_bytes are in place
  bool skip_restore = false;        // cleared by restore_all; nothing sets it
};

// Records in the order they were added. Not safe for two threads at once.
struct PatchList {
  std::vector<std::shared_ptr<Patch>> patches;

  // Records the change of size bytes at address into bytes (copied now).
  // Reads the range as it is now; writes nothing.
  void add(uint8_t* address, const uint8_t* bytes, uint32_t size);
  // Writes every record not applied yet. A range whose protection cannot be
  // changed is passed over and stays pending for the next call.
  void apply_all();
  // Writes back the saved bytes of every applied record, first added first,
  // then empties the list.
  void restore_all();
};

}  // namespace THMemPatcher2

// The network hooks (filled by redirect_call) and the replaced method-table
// slots; both live as long as the module.
extern THMemPatcher2::PatchList net_patches;
extern THMemPatcher2::PatchList scene_patches;

// Records in net_patches the change of the call at site to replacement and
// returns the destination the call has now, or 0 when site holds no known
// call form. E8 rel32: replacement is the new callee. FF 15 [cell]:
// replacement is the address of a pointer cell holding the new callee.
uint32_t redirect_call(uint8_t* site, uint32_t replacement);
