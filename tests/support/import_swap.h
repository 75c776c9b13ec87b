// A kernel32 function as one module calls it, replaced for the object's life
// in that module's import address table. The watched module may be the test
// program itself: code built into it then calls the replacement.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace test {

// The module's import address cell of kernel32's function name, or null.
inline uintptr_t* kernel32_import_cell(HMODULE module, const char* name) {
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
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) == 0) return cells;
    }
  }
  return nullptr;
}

// Writes an import cell, whatever the protection of its page.
inline void set_import_cell(uintptr_t* cell, uintptr_t value) {
  DWORD old = 0;
  VirtualProtect(cell, sizeof *cell, PAGE_READWRITE, &old);
  *cell = value;
  VirtualProtect(cell, sizeof *cell, old, &old);
}

template <class Function>
class ImportSwap {
 public:
  ImportSwap(HMODULE module, const char* name, Function replacement)
      : cell_(kernel32_import_cell(module, name)) {
    if (!cell_) return;
    original_ = reinterpret_cast<Function>(*cell_);
    set_import_cell(cell_, reinterpret_cast<uintptr_t>(replacement));
  }
  ~ImportSwap() {
    if (cell_) set_import_cell(cell_, reinterpret_cast<uintptr_t>(original_));
  }
  ImportSwap(const ImportSwap&) = delete;
  ImportSwap& operator=(const ImportSwap&) = delete;

  bool watching() const { return cell_ != nullptr; }
  Function original() const { return original_; }  // what the cell held

 private:
  uintptr_t* cell_ = nullptr;
  Function original_ = nullptr;
};

}  // namespace test
