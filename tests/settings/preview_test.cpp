// The live preview at the bottom of the settings window: its place and size,
// the numbers laid out as the overlay lays out the score at the scale
// 500/640, the mirrored pictures (also at the ends of the sliders' ranges),
// the one-frame-late centring, and the preview numbers edited by the drag
// fields and the wheel.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "host/input.h"
#include "tests/settings/settings_session.h"

using screen::box_s;
using settings::Session;

namespace {

constexpr float scale = 0.78125f;  // 500 / 640
constexpr float centre_x = 320.0f;  // the child's centre line: 70 + 250
constexpr float child_y = 105.0f;   // 480 - 375

constexpr const char* green = "-16711936";  // opaque (0, 255, 0)

bool is_green(uint32_t c) { return ((c >> 8) & 0xFF) > 0xF0 && ((c >> 16) & 0xFF) < 0x20 && (c & 0xFF) < 0x20; }
bool is_magenta(uint32_t c) { return ((c >> 16) & 0xFF) > 0xF0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) > 0xF0; }
bool is_yellow(uint32_t c) { return ((c >> 16) & 0xFF) > 0xF0 && ((c >> 8) & 0xFF) > 0xF0 && (c & 0xFF) < 0x20; }

// The first pixel a filled rectangle edge at coordinate a covers (pixel
// centres inside it).
int first_pixel(float a) { return int(std::ceil(a - 0.5f)); }

box_s left_of_centre(const host_pixels& p, bool (*match)(uint32_t)) {
  return screen::bounds(p, match, 71, 106, 320, 479);
}
box_s right_of_centre(const host_pixels& p, bool (*match)(uint32_t)) {
  return screen::bounds(p, match, 320, 106, 569, 479);
}

// A picture file of w x h: the left half magenta, the right half yellow.
void write_two_colour_picture(const std::wstring& path, int w, int h) {
  test::write_file(path, screen::png(w, h, [w](int x, int) { return x < w / 2 ? 0xFF00FFu : 0xFFFF00u; }));
}

struct layout_case_s {
  const char* name;
  float position_y, spacing, font_size, bg_height;
  bool font_size_typed;  // set on the "Text" tab, else read from the ini file
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const layout_case_s& row, std::ostream* out) { *out << row.name; }

class PreviewLayout : public testing::TestWithParam<layout_case_s> {};

}  // namespace

TEST(SettingsPreview, ChildSpansTheBottomOfTheWindow) {
  Session s("preview_child");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.move(600, 300);
  s.frame();
  host_pixels p = s.pixels();
  screen::keep_screenshot("settings_preview");
  // The child's border (the style's grey) runs along x 70 and 569, and along
  // y 105; the window's own background lies above it, the host's picture
  // beside it.
  auto border = [](uint32_t c) {
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r == g && g == b && r > 0x50 && r < 0x70;
  };
  for (int y : {110, 300, 470}) {
    EXPECT_TRUE(border(p.at(70, y))) << y;
    EXPECT_TRUE(border(p.at(569, y))) << y;
    EXPECT_EQ(p.at(69, y) & 0xFFFFFF, host_clear_color & 0xFFFFFF) << y;
    EXPECT_EQ(p.at(570, y) & 0xFFFFFF, host_clear_color & 0xFFFFFF) << y;
  }
  for (int x : {100, 320, 540}) {
    EXPECT_TRUE(border(p.at(x, 105))) << x;
    EXPECT_FALSE(border(p.at(x, 104))) << x;
  }
}

TEST_P(PreviewLayout, NumbersStandWhereTheScaledLayoutPutsThem) {
  const layout_case_s& c = GetParam();
  // Without pictures each number is its rectangle: opaque green, the text
  // and the outline transparent, so only the rectangles show.
  Session s("preview_layout",
            test::ini_text({"Position/Position Y=" + std::to_string(c.position_y),
                            "Position/Spacing=" + std::to_string(c.spacing),
                            "Preview/Font size=" + std::to_string(c.font_size_typed ? 18.0f : c.font_size),
                            "Preview/BG height=" + std::to_string(c.bg_height), "Preview/Use custom BG=0",
                            std::string("Preview/BG color=") + green, "Preview/Font color=0",
                            "Preview/Stroke color=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  if (c.font_size_typed) {
    s.tab("Text");
    s.edit_as_text(150, 47);
    s.type(std::to_wstring(int(c.font_size)));
    s.key(VK_RETURN);
    ASSERT_EQ(s.saved("Preview", "Font size"), std::to_string(c.font_size));
    s.move(600, 300);
    s.frames(2);
  }
  host_pixels p = s.pixels();
  screen::keep_screenshot(std::string("settings_preview_") + c.name);
  box_s p1 = left_of_centre(p, is_green);
  box_s p2 = right_of_centre(p, is_green);
  ASSERT_FALSE(p1.empty());
  ASSERT_FALSE(p2.empty());

  const float half_gap = c.spacing * 0.5f * scale;
  const float top = child_y + c.position_y * scale;
  // The small font is the main font's face at 0.78125 of its size; a line of
  // it is its size high.
  const float height = c.font_size * scale + c.bg_height * scale;
  EXPECT_NEAR(p1.x1, first_pixel(centre_x - half_gap), 1);
  EXPECT_NEAR(p2.x0, first_pixel(centre_x + half_gap), 1);
  EXPECT_NEAR(p1.y0, first_pixel(top), 1);
  EXPECT_NEAR(p2.y0, first_pixel(top), 1);
  EXPECT_NEAR(p1.y1, first_pixel(top + height), 1);
  EXPECT_NEAR(p2.y1, first_pixel(top + height), 1);
  // The same number, the same width, on both sides.
  EXPECT_NEAR(p1.x1 - p1.x0, p2.x1 - p2.x0, 1);

  // Closed, the score has the main font: the same layout at full size.
  host_set_leave_requested(1);
  EXPECT_FALSE(s.frame());
  host_set_leave_requested(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.battle_frame());
  p = s.pixels();
  box_s score = screen::bounds(p, is_green, 0, 0, 320, 480);
  ASSERT_FALSE(score.empty());
  EXPECT_NEAR(score.x1, first_pixel(320 - c.spacing * 0.5f), 1);
  EXPECT_NEAR(score.y0, first_pixel(c.position_y), 1);
  EXPECT_NEAR(score.y1, first_pixel(c.position_y + c.font_size + c.bg_height), 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, PreviewLayout,
                         testing::Values(layout_case_s{"defaults", 4, 122, 18, 10, false},
                                         layout_case_s{"moved", 100, 300, 18, 20, false},
                                         layout_case_s{"big_font", 40, 128, 36, 0, false},
                                         layout_case_s{"no_gap_short_box", 0, 0, 24, -5, false},
                                         layout_case_s{"font_size_typed", 4, 122, 100, 0, true}),
                         [](const testing::TestParamInfo<layout_case_s>& info) { return info.param.name; });

TEST(SettingsPreview, OutlineOffsetIsTheScaledStrokeWidth) {
  // Red text over blue outline copies: the outline reaches stroke x scale
  // beyond the text on every side.
  Session s("preview_stroke",
            test::ini_text({"Position/Position Y=40", "Preview/Use custom BG=0", "Preview/Stroke width=8", "Preview/Font size=40",
                            "Preview/Font color=-16776961" /* opaque red */,
                            "Preview/Stroke color=-65536" /* opaque blue */}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  host_pixels p = s.pixels();
  screen::keep_screenshot("settings_preview_stroke");
  auto red = [](uint32_t c) { return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40; };
  auto blue = [](uint32_t c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40; };
  box_s text = screen::bounds(p, red, 320, 106, 569, 200);
  box_s outline = screen::bounds(p, blue, 320, 106, 569, 200);
  ASSERT_FALSE(text.empty());
  ASSERT_FALSE(outline.empty());
  const float reach = 8 * scale;  // 6.25
  EXPECT_NEAR(text.x0 - outline.x0, reach, 1.5);
  EXPECT_NEAR(outline.x1 - text.x1, reach, 1.5);
  EXPECT_NEAR(text.y0 - outline.y0, reach, 1.5);
  EXPECT_NEAR(outline.y1 - text.y1, reach, 1.5);
}

TEST(SettingsPreview, PicturesMirroredAndNumbersCentredOneFrameLate) {
  Session s("preview_pictures",
            test::ini_text({"Position/Spacing=128", "Preview/BG color=" + std::string(green), "Preview/Font color=0",
                            "Preview/Stroke color=0", "Preview/P1 x offset=10", "Preview/P1 y offset=4",
                            "Preview/P2 x offset=-8", "Preview/P2 y offset=0", "Preview/BG scale=2"}));
  write_two_colour_picture(s.copy.folder + L"\\data_modules_marvane_bg.png", 40, 20);
  ASSERT_TRUE(s.ok());
  // The first drawing of the window, already slid in: nothing measured yet.
  ASSERT_EQ(s.open_from_loader(), host_activate_menu_result);
  host_ref<uint8_t>(host_menu_slide) = 255;
  ASSERT_TRUE(s.render_only());
  host_pixels first = s.pixels();
  screen::keep_screenshot("settings_preview_first_frame");
  ASSERT_TRUE(s.render_only());
  ASSERT_TRUE(s.render_only());
  host_pixels settled = s.pixels();
  screen::keep_screenshot("settings_preview_pictures");

  const float half_gap = 64 * scale;           // 50
  const float w = 40 * 2 * scale, h = 20 * 2 * scale;  // 62.5 x 31.25
  const float top = child_y + 4 * scale;       // the default Position Y

  // Settled: P1's picture ends half the gap left of the centre, P2's starts
  // half the gap right of it; P2's is the mirror image (yellow half first).
  box_s p1_magenta = left_of_centre(settled, is_magenta), p1_yellow = left_of_centre(settled, is_yellow);
  box_s p2_magenta = right_of_centre(settled, is_magenta), p2_yellow = right_of_centre(settled, is_yellow);
  EXPECT_NEAR(p1_magenta.x0, first_pixel(centre_x - half_gap - w), 1);
  EXPECT_NEAR(p1_yellow.x1, first_pixel(centre_x - half_gap), 1);
  EXPECT_LT(p1_magenta.x0, p1_yellow.x0);
  EXPECT_NEAR(p2_yellow.x0, first_pixel(centre_x + half_gap), 1);
  EXPECT_NEAR(p2_magenta.x1, first_pixel(centre_x + half_gap + w), 1);
  EXPECT_LT(p2_yellow.x0, p2_magenta.x0);
  EXPECT_NEAR(p1_magenta.y0, first_pixel(top), 1);
  EXPECT_NEAR(p1_magenta.y1, first_pixel(top + h), 1);

  // Each number's box is centred on its picture, then moved by its own
  // player's offsets times the scale.
  box_s n1 = left_of_centre(settled, is_green), n2 = right_of_centre(settled, is_green);
  ASSERT_FALSE(n1.empty());
  ASSERT_FALSE(n2.empty());
  const float p1_cx = centre_x - half_gap - w / 2, p2_cx = centre_x + half_gap + w / 2, cy = top + h / 2;
  EXPECT_NEAR((n1.x0 + n1.x1) / 2.0f, p1_cx + 10 * scale, 1.0);
  EXPECT_NEAR((n1.y0 + n1.y1) / 2.0f, cy + 4 * scale, 1.0);
  EXPECT_NEAR((n2.x0 + n2.x1) / 2.0f, p2_cx - 8 * scale, 1.0);
  EXPECT_NEAR((n2.y0 + n2.y1) / 2.0f, cy, 1.0);

  // First frame: P1's item was measured 0 wide, so its picture starts half
  // the gap left of the centre; each number's top-left corner stands at its
  // picture's centre plus its offsets.
  box_s f1 = screen::bounds(first, is_magenta, 71, 106, 569, 479);
  EXPECT_NEAR(f1.x0, first_pixel(centre_x - half_gap), 1);
  box_s fn = screen::bounds(first, is_green, 71, 106, 360, 479);
  EXPECT_NEAR(fn.x0, first_pixel(centre_x - half_gap + w / 2 + 10 * scale), 1);
  EXPECT_NEAR(fn.y0, first_pixel(cy + 4 * scale), 1);
}

// At the ends of the sliders' ranges ("Position Y" 0 to 480, "Spacing" 0 to
// 640, "BG scale" 0.1 to 3) the pictures stand where the scaled layout puts
// them, cut only by the child's inner edges (x 71 to 569, y 106 to 479).
struct preview_end_case_s {
  const char* name;
  int position_y, spacing;
  float bg_scale;
  int picture;  // side of a square magenta picture
};

class PreviewAtRangeEnds : public testing::TestWithParam<preview_end_case_s> {};

TEST_P(PreviewAtRangeEnds, PicturesStandWhereTheScaledLayoutPutsThem) {
  const preview_end_case_s& c = GetParam();
  Session s("preview_range_end",
            test::ini_text({"Position/Position Y=" + std::to_string(c.position_y),
                            "Position/Spacing=" + std::to_string(c.spacing),
                            "Preview/BG scale=" + std::to_string(c.bg_scale), "Preview/Font color=0",
                            "Preview/Stroke color=0"}));
  host_pixels picture;
  picture.width = picture.height = c.picture;
  picture.argb.assign(size_t(c.picture) * c.picture, 0xFFFF00FFu);
  host_write_png((s.copy.folder + L"\\data_modules_marvane_bg.png").c_str(), picture);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  host_pixels p = s.pixels();
  screen::keep_screenshot(std::string("settings_preview_range_end_") + c.name);

  const float half_gap = c.spacing * 0.5f * scale;
  const float side = c.picture * c.bg_scale * scale;
  const float top = child_y + c.position_y * scale;
  struct expected_s {
    float x0, x1;
  };
  const expected_s items[] = {{centre_x - half_gap - side, centre_x - half_gap}, {centre_x + half_gap, centre_x + half_gap + side}};
  const box_s seen[] = {screen::bounds(p, is_magenta, 71, 106, 320, 479),
                        screen::bounds(p, is_magenta, 320, 106, 569, 479)};
  for (int i = 0; i < 2; ++i) {
    const int x0 = std::max(first_pixel(items[i].x0), 71), x1 = std::min(first_pixel(items[i].x1), 569);
    const int y0 = std::max(first_pixel(top), 106), y1 = std::min(first_pixel(top + side), 479);
    const bool visible = x0 < x1 && y0 < y1;
    EXPECT_EQ(!seen[i].empty(), visible) << "player " << i + 1;
    if (!visible || seen[i].empty()) continue;
    EXPECT_NEAR(seen[i].x0, x0, 1) << "player " << i + 1;
    EXPECT_NEAR(seen[i].x1, x1, 1) << "player " << i + 1;
    EXPECT_NEAR(seen[i].y0, y0, 1) << "player " << i + 1;
    EXPECT_NEAR(seen[i].y1, y1, 1) << "player " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PreviewAtRangeEnds,
                         testing::Values(preview_end_case_s{"low_at_the_bottom", 470, 122, 1, 32},
                                         preview_end_case_s{"below_the_screen", 480, 122, 1, 32},
                                         preview_end_case_s{"smallest_scale", 4, 122, 0.1f, 100},
                                         preview_end_case_s{"largest_scale_wide_spacing", 4, 500, 3, 32},
                                         preview_end_case_s{"widest_spacing", 4, 640, 3, 32}),
                         [](const testing::TestParamInfo<preview_end_case_s>& info) { return info.param.name; });

TEST(SettingsPreview, DragFieldsHoldNumbersInRangeAndTheWheelGoesBeyond) {
  // An even spacing puts both numbers on whole pixels, so equal numbers give
  // equal pictures on both sides.
  Session s("preview_numbers", test::ini_text({"Position/Spacing=128", "Preview/Use custom BG=0"}));
  ASSERT_TRUE(s.ok());
  // The score settles on its second frame.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.battle_frame());
  const host_pixels score_before = s.pixels();
  ASSERT_TRUE(s.open());
  auto number_pixels_equal = [&]() {
    s.move(600, 300);
    s.frame();
    host_pixels p = s.pixels();
    auto lit = [](uint32_t c) { return ((c >> 16) & 0xFF) > 0xF0 && ((c >> 8) & 0xFF) > 0xF0 && (c & 0xFF) > 0xF0; };
    box_s a = screen::bounds(p, lit, 150, 106, 320, 140), b = screen::bounds(p, lit, 320, 106, 490, 140);
    if (a.empty() || b.empty() || a.x1 - a.x0 != b.x1 - b.x0) return false;
    // P1's box ends 50 left of the centre line, P2's starts 50 right of it.
    const int shift = b.x0 - a.x0;
    for (int y = 106; y < 140; ++y)
      for (int x = a.x0; x < a.x1; ++x)
        if (lit(p.at(x, y)) != lit(p.at(x + shift, y))) return false;
    return true;
  };

  // Dragged far to the right, both fields stop at 99; nothing is saved.
  DeleteFileW(s.copy.ini_path.c_str());
  s.drag(380, 41, 620, 41, 6);
  s.drag(500, 41, 639, 41, 6);
  EXPECT_FALSE(test::file_exists(s.copy.ini_path)) << "the preview numbers are never saved";
  screen::keep_screenshot("settings_preview_99");
  EXPECT_TRUE(number_pixels_equal());

  // The wheel with the left button held raises P1: 99, then 102 after three
  // single notches in three frames, with no bound.
  s.move(320, 300);
  s.frame();
  s.press(0);
  for (int i = 0; i < 3; ++i) {
    host_mouse_wheel(1);
    s.frame();
  }
  s.release(0);
  EXPECT_FALSE(number_pixels_equal());
  // The right button raises P2 the same way; after two notches it differs
  // still, after the third both show 102.
  s.move(320, 300);
  s.press(1);
  for (int i = 0; i < 2; ++i) {
    host_mouse_wheel(1);
    s.frame();
  }
  s.release(1);
  EXPECT_FALSE(number_pixels_equal());
  s.move(320, 300);
  s.press(1);
  host_mouse_wheel(1);
  s.frame();
  s.release(1);
  screen::keep_screenshot("settings_preview_102");
  EXPECT_TRUE(number_pixels_equal());
  EXPECT_FALSE(test::file_exists(s.copy.ini_path));

  // Down to 0 and no further: a notch backward at 0 changes nothing.
  s.drag(380, 41, 0, 41, 8);
  s.drag(500, 41, 100, 41, 8);
  EXPECT_TRUE(number_pixels_equal());
  s.move(320, 300);
  s.press(0);
  host_mouse_wheel(-1);
  s.frame();
  s.release(0);
  EXPECT_TRUE(number_pixels_equal()) << "0 stays 0";

  // The match score was never touched: closed, the score shows as before.
  host_set_leave_requested(1);
  s.frame();
  host_set_leave_requested(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.battle_frame());
  EXPECT_TRUE(settings::same_region(score_before, s.pixels(), 0, 0, 640, 80));
}
