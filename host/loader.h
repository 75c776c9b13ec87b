// The module loader's role: loads a module DLL, calls its exports the way the
// loader does, and unloads it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

struct LoadedModule {
  HMODULE handle = nullptr;
  // Exports: plain cdecl functions; the loader removes the arguments.
  bool (*check_version)(const void*) = nullptr;
  bool (*initialize)(HMODULE, const void*) = nullptr;
  void (*initialize_main_menu)(char* title, uint32_t* factory_cell) = nullptr;
  void (*initialize_engine_menu)(char* title, uint32_t* factory_cell) = nullptr;
  void (*at_exit)() = nullptr;

  // Title buffer and factory cell that the loader hands to InitializeMainMenu.
  char title[64] = {};
  uint32_t factory = 0;
};

// Loads the DLL at path (a Windows path) and resolves its exports. False when
// the DLL or any export is missing.
bool loader_load(const std::wstring& path, LoadedModule& module);

// CheckVersion, Initialize and InitializeMainMenu, as the loader calls them at start.
bool loader_start(LoadedModule& module);

// Calls the menu factory stored by InitializeMainMenu; returns its 32-bit result.
uint32_t loader_pick_menu_entry(LoadedModule& module);

// AtExit, then FreeLibrary.
void loader_unload(LoadedModule& module);
