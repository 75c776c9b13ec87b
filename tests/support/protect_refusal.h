// A page whose protection cannot be changed, as a module sees it: the
// module's import of VirtualProtect is replaced, for the object's life, by
// one that refuses every change whose range holds a chosen byte and passes
// every other change on. The test host's image is writable throughout, so
// a write made in spite of a refusal shows.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace test {

class ProtectRefusal {
 public:
  // One at a time: module is the image whose calls are watched.
  explicit ProtectRefusal(HMODULE module) : cell_(import_cell(module)) {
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

  // The module's import address cell of kernel32's VirtualProtect.
  static uintptr_t* import_cell(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "kernel32.dll") != 0) continue;
      const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(
          base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
      auto* cells = reinterpret_cast<uintptr_t*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++cells) {
        if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
        const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "VirtualProtect") == 0) return cells;
      }
    }
    return nullptr;
  }

  void set_cell(uintptr_t value) {
    DWORD old = 0;
    VirtualProtect(cell_, sizeof *cell_, PAGE_READWRITE, &old);
    *cell_ = value;
    VirtualProtect(cell_, sizeof *cell_, old, &old);
  }

  uintptr_t* cell_ = nullptr;
};

}  // namespace test
