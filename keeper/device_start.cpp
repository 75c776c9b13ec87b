// Start-up work that needs the host's device: the one-instruction change in
// the sibling module, the device stored, the two pictures loaded.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iostream>

#include "keeper/marvane.h"
#include "keeper/module_location.h"
#include "overlay/textures.h"
#include "patching/memory_regions.h"
#include "patching/patch_list.h"

namespace {

// Tried in this order from the sibling's base.
constexpr uint32_t sibling_candidates[] = {0x2036F, 0x1FB9F, 0x20BFF};
// C6 41 02 00: mov byte ptr [ecx+2], 0
constexpr uint8_t sibling_expected[4] = {0xC6, 0x41, 0x02, 0x00};
constexpr uint8_t nop = 0x90;

// True when [address, address + size) is committed, readable memory of the
// allocation that starts at base.
bool readable_in(const uint8_t* base, const uint8_t* address, size_t size) {
  const uint8_t* const end = address + size;
  memory_run_s run;
  for (const uint8_t* at = address; at < end; at = run.end)
    if (!memory_run_at(at, &run) || run.allocation_base != base || !memory_run_readable(run)) return false;
  return true;
}

// The size of a loaded module's image from its PE headers, or 0 when the
// headers cannot be read.
uint32_t image_size(const uint8_t* base) {
  if (!readable_in(base, base, sizeof(IMAGE_DOS_HEADER))) return 0;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return 0;
  const uint8_t* nt_at = base + dos->e_lfanew;
  if (!readable_in(base, nt_at, sizeof(IMAGE_NT_HEADERS32))) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(nt_at);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  return nt->OptionalHeader.SizeOfImage;
}

// Removes one instruction of the sibling module when it is loaded and holds
// it at one of the known places. Reads stay inside the sibling's image: a
// smaller module of the same name is left alone.
void sibling_fix() {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA("Ostrivel.dll"));
  if (!base) return;
  const uint32_t size = image_size(base);
  const uint8_t* chosen = nullptr;
  for (uint32_t offset : sibling_candidates) {
    if (offset + sizeof sibling_expected > size) continue;
    const uint8_t* at = base + offset;
    if (!readable_in(base, at, sizeof sibling_expected)) continue;
    if (std::memcmp(at, sibling_expected, sizeof sibling_expected) == 0) {
      chosen = at;
      break;
    }
  }
  if (!chosen) return;

  std::cout << "Ostrivel is found\n";
  THMemPatcher2::PatchList patches;
  for (size_t i = 0; i < sizeof sibling_expected; ++i)
    patches.add(const_cast<uint8_t*>(chosen + i), &nop, 1);
  patches.apply_all();
  // The list goes out of scope without restoring: the change stays.
}

}  // namespace

void Marvane::on_device_ready(IDirect3DDevice9* device) {
  sibling_fix();
  this->device = device;
  load_background(device);
  load_texture_from_resource(device, module_handle(), resource_preview, &preview_texture);
}
