// Faces made to hold the atlas builder for minutes, named by "Font path" at
// start: the real module keeps them out like an unreadable file, comes up,
// rebuilds its fonts on the second frame and draws the score in Dear ImGui's
// default font (13 px) in place of the face at "Font size".
#include <gtest/gtest.h>

#include <string>

#include "tests/overlay/face_bytes.h"
#include "tests/support/score_screen.h"

namespace {

struct hostile_face_s {
  const char* name;
  const char* source;  // the installed face it is made from
  std::string (*make)(std::string);
};

[[maybe_unused]] void PrintTo(const hostile_face_s& row, std::ostream* out) { *out << row.name; }

class HostileFaceAtStart : public testing::TestWithParam<hostile_face_s> {};

}  // namespace

TEST_P(HostileFaceAtStart, IsKeptOutAndTheScoreDrawsAtOnce) {
  const hostile_face_s& c = GetParam();
  const std::string face = test::read_file(test::win_path(c.source));
  ASSERT_GT(face.size(), 1000u) << c.source;
  const std::wstring folder = test::fresh_dir("hostile_face");
  test::write_file(folder + L"\\hostile.ttf", c.make(face));
  const std::string path = test::narrow(folder) + "\\hostile.ttf";
  // The numbers on opaque red boxes as tall as the font, without outline.
  screen::Session s("hostile_face", test::ini_text({"Preview/Font path=" + path, "Preview/Font size=40",
                                                    "Preview/Use custom BG=0", "Preview/BG color=-16776961",
                                                    "Preview/BG height=0", "Preview/Stroke width=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));  // bring-up build, then the rebuild
  const screen::box_s boxes =
      screen::bounds(host_read_pixels(), [](uint32_t c) { return (c & 0xFFFFFF) == 0xFF0000; });
  ASSERT_FALSE(boxes.empty()) << "the score is drawn";
  EXPECT_EQ(boxes.height(), 13) << "drawn in the default font, as for a file that cannot be read";
  EXPECT_NE(s.copy.ini().find("Font path = " + path + "\r\n"), std::string::npos) << "the path is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Faces, HostileFaceAtStart,
    testing::Values(hostile_face_s{"far_control_points", DEJAVU_SANS_FILE,
                                   [](std::string f) { return faces::far_off_curve_points(std::move(f), 32767); }},
                    hostile_face_s{"cubics_across_the_wrap", DISPLAY_FACE_FILE,
                                   [](std::string f) { return faces::wrapped_cubics(std::move(f), 40); }}),
    [](const testing::TestParamInfo<hostile_face_s>& info) { return info.param.name; });
