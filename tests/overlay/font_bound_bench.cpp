// Benchmark: the atlas build of faces made to hold the builder, against the
// build of DejaVu Sans at the same size, in one run. The faces: digits of
// far-apart off-curve points (as made, and with the largest spread that the
// font check lets in), CFF curves across the 16-bit wrap, and random mutants
// of DejaVu Sans that the check lets in.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/font_check.h"
#include "tests/overlay/face_bytes.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/clock.h"
#include "tests/support/support.h"

namespace {

constexpr int repeats = 5;

// The fastest of some atlas builds (clear, then the default font and the
// face) of the face file at the size, in milliseconds.
double build_ms(const std::string& path, float size, int count = repeats) {
  FontManager::fonts.clear();
  request_file_font(path, size);
  double best = 1e30;
  for (int i = 0; i < count; ++i) {
    ImGui::GetIO().Fonts->Clear();
    const double start = clock_ms();
    FontManager::build_all();
    best = std::min(best, clock_ms() - start);
  }
  return best;
}

bool accepted(const std::string& face, float size) {
  const ImFontConfig config;
  return font_face_buildable(face.data(), face.size(), size, config.OversampleH, config.OversampleV);
}

std::string write_face(const std::wstring& folder, const std::string& name, const std::string& bytes) {
  const std::wstring path = folder + L"\\" + test::widen(name);
  test::write_file(path, bytes);
  return test::narrow(path);
}

// The largest spread of the far-apart points that the check lets in (0: none).
int widest_accepted_spread(const std::string& dejavu, float size) {
  int low = 0, high = 32767;
  if (accepted(faces::far_off_curve_points(dejavu, high), size)) return high;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    (accepted(faces::far_off_curve_points(dejavu, mid), size) ? low : high) = mid;
  }
  return low;
}

}  // namespace

int main() {
  ImGui::CreateContext();
  const std::string dejavu = test::read_file(test::win_path(MARVANE_TEST_TRUETYPE_FONT));
  const std::string bebas = test::read_file(test::win_path(MARVANE_TEST_FONT));
  if (dejavu.empty() || bebas.empty()) {
    std::printf("the faces are missing: %s, %s\n", MARVANE_TEST_TRUETYPE_FONT, MARVANE_TEST_FONT);
    return 1;
  }
  const std::wstring folder = test::fresh_dir("font_bound_bench");
  const std::string baseline_path = write_face(folder, "dejavu.ttf", dejavu);
  std::printf("font bound benchmark: atlas builds (fastest of %d) against DejaVu Sans at the same size\n", repeats);
  double worst_ratio = 0;
  for (float size : {18.0f, 150.0f}) {
    const double baseline = build_ms(baseline_path, size);
    std::printf("\n%.0f px: DejaVu Sans %.2f ms\n", size, baseline);
    auto report = [&](const std::string& name, const std::string& bytes, bool of_these_kinds = true) {
      const double ms = build_ms(write_face(folder, "face.ttf", bytes), size);
      const bool in = ImGui::GetIO().Fonts->Fonts.Size == 2;
      std::printf("  %-52s %-8s %9.2f ms  ratio %.2f\n", name.c_str(), in ? "built" : "kept out", ms, ms / baseline);
      if (of_these_kinds) worst_ratio = std::max(worst_ratio, ms / baseline);
    };
    report("digits of 3000 points at +-32767 units", faces::far_off_curve_points(dejavu, 32767));
    const int spread = widest_accepted_spread(dejavu, size);
    if (spread > 0)
      report("the same at +-" + std::to_string(spread) + " units (widest let in)",
             faces::far_off_curve_points(dejavu, spread));
    else
      std::printf("  the same at +-1 unit and more: every spread kept out\n");
    report("CFF: 40 curves across the 16-bit wrap per glyph", faces::wrapped_cubics(bebas, 40));
    report("CFF: 1 curve across the 16-bit wrap per glyph", faces::wrapped_cubics(bebas, 1));

    // Not of these kinds, and not in the worst ratio: boxes as large as the
    // check lets in (its bound on the atlas area), for comparison.
    int low = 0, high = 32767;
    while (high - low > 1) {
      const int mid = (low + high) / 2;
      (accepted(faces::glyph_boxes(dejavu, mid), size) ? low : high) = mid;
    }
    report("(other kind) boxes of +-" + std::to_string(low) + " units, the largest let in",
           faces::glyph_boxes(dejavu, low), false);

    // Mutants: the slowest of those let in, measured again.
    int let_in = 0;
    double slowest = 0;
    uint32_t slowest_seed = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      const std::string mutant = faces::random_mutant(dejavu, seed, 16);
      if (!accepted(mutant, size)) continue;
      ++let_in;
      const double ms = build_ms(write_face(folder, "mutant.ttf", mutant), size, 1);
      if (ms > slowest) slowest = ms, slowest_seed = seed;
    }
    if (let_in)
      report("slowest of " + std::to_string(let_in) + " of 200 mutants let in (seed " + std::to_string(slowest_seed) +
                 ")",
             faces::random_mutant(dejavu, slowest_seed, 16));
  }
  std::printf("\nworst ratio to DejaVu Sans of the faces of these kinds: %.2f (bound: 3)\n", worst_ratio);
  return 0;
}
