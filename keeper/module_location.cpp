// The module finds its own handle from the address of its own code, and the
// folder of its file from the handle.
#include "keeper/module_location.h"

#include <shlwapi.h>

#include <cwchar>

static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28, "32-bit MEMORY_BASIC_INFORMATION");

HMODULE own_module_handle() {
  HMODULE module = nullptr;
  // 6 = FROM_ADDRESS | UNCHANGED_REFCOUNT: nothing to release afterwards.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_module_handle), &module);
  return module;
}

HMODULE module_base_from_address() {
  MEMORY_BASIC_INFORMATION info = {};
  if (VirtualQuery(reinterpret_cast<LPCVOID>(&module_base_from_address), &info, sizeof(info)) == 0)
    return nullptr;
  return static_cast<HMODULE>(info.AllocationBase);
}

HMODULE module_handle() {
  HMODULE module = own_module_handle();
  return module ? module : module_base_from_address();
}

std::wstring module_file_name(HMODULE module) {
  // A name that does not fit is cut and the buffer's size returned: the
  // buffer grows until the return is smaller. No path is longer than 32767
  // characters, so the growth ends.
  std::wstring name(MAX_PATH, L'\0');
  while (name.size() <= 65536) {
    const DWORD length = GetModuleFileNameW(module, &name[0], DWORD(name.size()));
    if (length == 0) return std::wstring();
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
  return std::wstring();
}

std::wstring module_folder(HMODULE module) {
  std::wstring folder = module_file_name(module);
  if (folder.empty()) return folder;
  PathRemoveFileSpecW(&folder[0]);
  folder.resize(std::wcslen(folder.c_str()));
  return folder;
}
