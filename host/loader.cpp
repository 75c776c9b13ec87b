/*
 * Drives a module DLL through its life: load, start, menu pick, unload. One LoadedModule carries
 * the handle, export pointers, title and factory cell between the calls, so loading must succeed
 * before starting, and starting fills the factory that the menu pick calls.
 */
#include "host/loader.h"

namespace {
// The loader's version record; the module reads none of it.
struct loader_version_s {
  uint32_t major = 1, minor = 2;
} loader_version;

template <typename F>
bool resolve(HMODULE handle, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
  return out != nullptr;
}
}  // namespace

bool loader_load(const std::wstring& path, LoadedModule& module) {
  module = LoadedModule{};
  module.handle = LoadLibraryW(path.c_str());
  if (!module.handle) return false;
  // Joined with &= rather than &&, so each later export is still looked up after one is missing.
  bool ok = resolve(module.handle, "CheckVersion", module.check_version);
  ok &= resolve(module.handle, "Initialize", module.initialize);
  ok &= resolve(module.handle, "InitializeMainMenu", module.initialize_main_menu);
  ok &= resolve(module.handle, "InitializeEngineMenu", module.initialize_engine_menu);
  ok &= resolve(module.handle, "AtExit", module.at_exit);
  return ok;
}

bool loader_start(LoadedModule& module) {
  if (!module.check_version(&loader_version)) return false;
  bool ok = module.initialize(module.handle, nullptr);
  module.initialize_main_menu(module.title, &module.factory);
  return ok;
}

uint32_t loader_pick_menu_entry(LoadedModule& module) {
  if (!module.factory) return 0;
  auto factory = reinterpret_cast<uint32_t (*)()>(module.factory);
  return factory();
}

// A null at_exit is skipped, and clearing the handle makes a second unload do nothing.
void loader_unload(LoadedModule& module) {
  if (!module.handle) return;
  if (module.at_exit) module.at_exit();
  FreeLibrary(module.handle);
  module.handle = nullptr;
}
