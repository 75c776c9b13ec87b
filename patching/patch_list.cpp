// Byte patches: recorded first, written in batches with the protection
// lifted for the write and each page's own put back after it.
#include "patching/patch_list.h"

#include <cstring>

#include "keeper/construction_order.h"
#include "patching/memory_write.h"

THMemPatcher2::PatchList net_patches __attribute__((init_priority(init_order_net_patches)));
THMemPatcher2::PatchList scene_patches __attribute__((init_priority(init_order_scene_patches)));

namespace THMemPatcher2 {

void PatchList::add(uint8_t* address, const uint8_t* bytes, uint32_t size) {
  auto patch = std::make_shared<Patch>();
  patch->address = address;
  patch->size = size;
  patch->old_bytes.assign(address, address + size);
  patch->new_bytes.assign(bytes, bytes + size);
  patches.push_back(std::move(patch));
}

void PatchList::apply_all() {
  for (const auto& patch : patches) {
    if (patch->applied) continue;
    if (write_protected(patch->address, patch->new_bytes.data(), patch->new_bytes.size())) patch->applied = true;
  }
}

void PatchList::restore_all() {
  for (const auto& patch : patches) patch->skip_restore = false;
  for (const auto& patch : patches) {
    if (patch->skip_restore || !patch->applied) continue;
    if (write_protected(patch->address, patch->old_bytes.data(), patch->old_bytes.size())) patch->applied = false;
  }
  patches.clear();  // releases the records first to last; the capacity stays
}

}  // namespace THMemPatcher2

uint32_t redirect_call(uint8_t* site, uint32_t replacement) {
  const uint32_t site_address = reinterpret_cast<uintptr_t>(site);
  if (site[0] == 0xE8) {
    // E8 rel32: the callee is relative to the next instruction.
    uint32_t current = 0;
    std::memcpy(&current, site + 1, 4);
    const uint32_t displacement = replacement - (site_address + 5);
    uint8_t bytes[4];
    std::memcpy(bytes, &displacement, 4);
    net_patches.add(site + 1, bytes, 4);
    return site_address + 5 + current;
  }
  if (site[0] == 0xFF && site[1] == 0x15) {
    // FF 15 [cell]: the callee is read through an absolute pointer cell.
    uint32_t cell = 0;
    std::memcpy(&cell, site + 2, 4);
    uint8_t bytes[4];
    std::memcpy(bytes, &replacement, 4);
    net_patches.add(site + 2, bytes, 4);
    return *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(cell));
  }
  return 0;
}
