// The module finds its own handle from the address of its own code, and the
// folder of its file from the handle.
#include "keeper/module_location.h"

#include <shlwapi.h>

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

std::wstring module_folder(HMODULE module) {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  if (length == 0) return std::wstring();
  // A path that did not fit is cut to MAX_PATH - 1 characters; older systems
  // leave it without the terminating zero.
  buffer[length < MAX_PATH ? length : MAX_PATH - 1] = L'\0';
  PathRemoveFileSpecW(buffer);
  return std::wstring(buffer);
}
