// The module's own handle and folder.
#pragma once
#include <windows.h>

#include <string>

HMODULE own_module_handle();
HMODULE module_base_from_address();
// own_module_handle, or module_base_from_address when that gives null.
HMODULE module_handle();
// The full name of the module's file, of any length; empty when the platform
// cannot name it.
std::wstring module_file_name(HMODULE module);
// The folder of the module's file, without a trailing separator; empty when
// the platform cannot name the file.
std::wstring module_folder(HMODULE module);
