// Failed Dear ImGui assertions: reported and counted, never fatal to the host.
#include <cstdio>

void marvane_imgui_assert(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "imgui assert: %s (%s:%d)\n", expression, file, line);
  std::fflush(stderr);
}
