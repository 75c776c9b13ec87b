// A stand-in for the sibling module: a DLL whose image
// holds one area that the tests lay out byte by byte (then make read-only
// and executable, like code).
#include <windows.h>

#include <cstdint>

extern "C" {

__declspec(dllexport) __attribute__((section(".sib"), aligned(4096)))
uint8_t sibling_area[SIBLING_AREA_SIZE] = {1};

__declspec(dllexport) extern const uint32_t sibling_area_size;
const uint32_t sibling_area_size = SIBLING_AREA_SIZE;

#ifndef SIBLING_WITH_RUNTIME
// The image's entry point, named to the linker.
BOOL WINAPI sibling_entry(HINSTANCE, DWORD, LPVOID);
BOOL WINAPI sibling_entry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
}
