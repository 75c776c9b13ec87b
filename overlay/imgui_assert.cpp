// Failed Dear ImGui assertions: reported and counted, never fatal to the host.
#include "overlay/imconfig_marvane.h"

#include <cstdio>

int marvane_imgui_assert_failures = 0;

void marvane_imgui_assert(const char* expression, const char* file, int line) {
  ++marvane_imgui_assert_failures;
  std::fprintf(stderr, "imgui assert: %s (%s:%d)\n", expression, file, line);
  std::fflush(stderr);
}
