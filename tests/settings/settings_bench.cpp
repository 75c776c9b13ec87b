// Benchmark (run by hand): the cost of one settings-window frame against the
// same host frame without the module drawing, and the cost of one option
// save (the whole ini file rewritten) in a frame of a slider drag.
//   settings_bench.exe  (MARVANE_DLL names the module)
#include <windows.h>

#include <cstdio>
#include <functional>

#include "host/input.h"
#include "tests/settings/settings_session.h"
#include "tests/support/clock.h"

namespace {

double now_ms() { return clock_ms(); }

// Mean milliseconds of one call of step, over count calls after a warm-up.
double mean_ms(int count, const std::function<void()>& step) {
  for (int i = 0; i < 10; ++i) step();
  const double start = now_ms();
  for (int i = 0; i < count; ++i) step();
  return (now_ms() - start) / count;
}

}  // namespace

int main() {
  settings::Session s("bench", test::ini_text({"Preview/Font size=18"}));
  if (!s.ok() || !s.open()) {
    std::printf("bench: the module or the device did not start\n");
    return 1;
  }
  const int frames = 300;
  const double bare = mean_ms(frames, [] { host_frame(); });
  const double settings_frame = mean_ms(frames, [&] { s.frame(); });
  std::printf("settings window frame: %.3f ms, bare host frame: %.3f ms, ratio %.2f\n", settings_frame, bare,
              settings_frame / bare);

  // A drag on "Position Y": every frame moves the value (and saves), against
  // frames with the button held still (no save).
  s.move(80, 28);
  s.frame();
  s.press();
  int x = 80;
  const double moving = mean_ms(frames, [&] {
    x = x == 80 ? 220 : 80;
    host_mouse_move(x, 28);
    s.frame();
  });
  const double still = mean_ms(frames, [&] {
    host_mouse_move(x, 28);
    s.frame();
  });
  s.release();
  std::printf("drag frame with a save: %.3f ms, held still: %.3f ms, one save about %.3f ms (ratio %.2f)\n",
              moving, still, moving - still, moving / still);
  return 0;
}
