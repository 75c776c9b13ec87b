// The loader's entry points.
#include <windows.h>

#include <cstdint>
#include <cstring>

extern "C" {

bool CheckVersion(const void*) { return true; }

bool Initialize(HMODULE, const void*) { return true; }

void InitializeMainMenu(char* title, uint32_t* factory) {
  std::memcpy(title, "Marvane", 8);
  *factory = 0;
}

void AtExit() {}
}
