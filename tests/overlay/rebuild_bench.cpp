// Benchmark: the cost of one font rebuild. Host frames with a GUI frame of
// the overlay, with and without a font change before each, in one run.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/d3d.h"
#include "host/host.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/clock.h"
#include "tests/support/support.h"

namespace {

double now_ms() { return clock_ms(); }

// Milliseconds per frame over count frames; rebuild marks the fonts changed before each.
double frames(int count, bool rebuild, ImFont** cell) {
  double start = now_ms();
  for (int i = 0; i < count; ++i) {
    if (rebuild) FontManager::dirty = true;
    overlay_frame(cell);
  }
  return (now_ms() - start) / count;
}

}  // namespace

int main() {
  host_image_init();
  if (!host_create_device()) {
    std::printf("no device\n");
    return 1;
  }
  // The keeper's two requests: the main font and the small font of one face.
  std::string face = test::narrow(test::win_path(MARVANE_TEST_FONT));
  ImFont** main_cell = request_file_font(face, 18.0f);
  request_file_font(face, 18.0f * small_font_scale);
  for (int i = 0; i < 10; ++i) overlay_frame(main_cell);  // bring-up, start-up rebuild, warm-up
  if (!*main_cell) {
    std::printf("the face did not load: %s\n", face.c_str());
    return 1;
  }
  const int count = 200;
  double plain = frames(count, false, main_cell);
  double changed = frames(count, true, main_cell);
  double plain_again = frames(count, false, main_cell);
  double baseline = (plain + plain_again) / 2;
  std::printf("font rebuild benchmark (%d frames each, face %s, 18 px and 14.0625 px)\n", count, MARVANE_TEST_FONT);
  std::printf("frame without change: %.3f ms\n", baseline);
  std::printf("frame with a rebuild: %.3f ms\n", changed);
  std::printf("rebuild cost: %.3f ms per rebuild; ratio to a plain frame: %.2f\n", changed - baseline,
              changed / baseline);
  return 0;
}
