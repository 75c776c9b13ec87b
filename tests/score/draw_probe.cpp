// A build of the module whose calls of draw_score are counted, and whose
// next allocations can be made to fail (the linker sends both here first);
// everything else is the module as shipped.
#include <cstddef>
#include <new>

#include "keeper/marvane.h"

extern "C" {
__declspec(dllexport) volatile long marvane_probe_draw_calls = 0;
__declspec(dllexport) volatile long marvane_probe_draws_with_menu_open = 0;
// While above 0, each operator new throws std::bad_alloc and counts it down.
__declspec(dllexport) volatile long marvane_probe_failing_allocations = 0;

// The linker sends the module's calls of draw_score and operator new to the
// __wrap_ functions, and their __real_ names to the functions themselves.
void __real__Z10draw_scorev();
void* __real__Znwj(size_t size);
void __wrap__Z10draw_scorev();
void* __wrap__Znwj(size_t size);

void __wrap__Z10draw_scorev() {
  ++marvane_probe_draw_calls;
  if (keeper.menu_open) ++marvane_probe_draws_with_menu_open;
  __real__Z10draw_scorev();
}

void* __wrap__Znwj(size_t size) {
  if (marvane_probe_failing_allocations > 0) {
    --marvane_probe_failing_allocations;
    throw std::bad_alloc();
  }
  return __real__Znwj(size);
}
}
