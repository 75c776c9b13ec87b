// A build of the module whose calls of draw_score are counted (the linker
// sends them here first); everything else is the module as shipped.
#include "keeper/marvane.h"

extern "C" {
__declspec(dllexport) volatile long marvane_probe_draw_calls = 0;
__declspec(dllexport) volatile long marvane_probe_draws_with_menu_open = 0;

void __real__Z10draw_scorev();

void __wrap__Z10draw_scorev() {
  ++marvane_probe_draw_calls;
  if (keeper.menu_open) ++marvane_probe_draws_with_menu_open;
  __real__Z10draw_scorev();
}
}
