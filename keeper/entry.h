// The loader's entry points, exported by name (keeper/marvane.def): plain
// cdecl functions whose arguments the loader removes.
#pragma once
#include <minwindef.h>

#include <cstdint>

extern "C" {

// Accepts any loader.
bool CheckVersion(const void* loader);
// Installs the module in the host; a second call before an AtExit that gave
// the host every recorded byte back is ignored.
bool Initialize(HMODULE module, const void* loader);
// Writes the menu title into title and the settings menu's factory into
// factory; also exported as InitializeEngineMenu.
void InitializeMainMenu(char* title, uint32_t* factory);
// Gives the host every byte that start-up recorded.
void AtExit();

}  // extern "C"
