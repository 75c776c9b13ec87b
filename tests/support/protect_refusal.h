// A page whose protection cannot be changed, as a module sees it: the
// module's import of VirtualProtect is replaced, for the object's life, by
// one that refuses every change whose range holds a chosen byte and passes
// every other change on. The test host's image is writable throughout, so
// a write made in spite of a refusal shows.
#pragma once
#include <windows.h>

#include <cstdint>

#include "tests/support/import_swap.h"

namespace test {

class ProtectRefusal {
 public:
  // One at a time: module is the image whose calls are watched.
  explicit ProtectRefusal(HMODULE module) : cell_(kernel32_import_cell(module, "VirtualProtect")) {
    if (!cell_) return;
    state().original = reinterpret_cast<protect_fn>(*cell_);
    set_cell(reinterpret_cast<uintptr_t>(&refusing_protect));
  }
  ~ProtectRefusal() {
    if (cell_) set_cell(reinterpret_cast<uintptr_t>(state().original));
    state() = {};
  }
  ProtectRefusal(const ProtectRefusal&) = delete;
  ProtectRefusal& operator=(const ProtectRefusal&) = delete;

  bool watching() const { return cell_ != nullptr; }
  // Changes whose range holds this byte fail with ERROR_INVALID_ADDRESS.
  void refuse(uintptr_t address) { state().refused_byte = address; }
  uint32_t refusals() const { return state().refusals; }

 private:
  using protect_fn = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD, PDWORD);
  struct state_s {
    protect_fn original;  // what the cell held; the watched module may be this program
    uintptr_t refused_byte;
    uint32_t refusals;
  };
  static state_s& state() {
    static state_s s = {};
    return s;
  }

  static BOOL WINAPI refusing_protect(LPVOID address, SIZE_T size, DWORD protection, PDWORD previous) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t byte = state().refused_byte;
    if (byte && byte >= start && byte - start < (size ? size : 1)) {
      ++state().refusals;
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    return state().original(address, size, protection, previous);
  }

  void set_cell(uintptr_t value) { set_import_cell(cell_, value); }

  uintptr_t* cell_ = nullptr;
};

}  // namespace test
