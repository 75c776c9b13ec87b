// The score on screen, checked by the pixels of real frames: the layout with
// the default box, with a picture of the test's own, without pictures and at
// the ends of the sliders' ranges; colours, outline, box height and offsets;
// the screens that show it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/score_screen.h"

using screen::box_s;
using screen::Session;
using test::ini_text;

namespace {

// Colours as the ini file holds them: R | G << 8 | B << 16 | A << 24, signed.
std::string packed(uint32_t abgr) { return std::to_string(int32_t(abgr)); }
const std::string opaque_red = packed(0xFF0000FF), opaque_green = packed(0xFF00FF00),
                  opaque_blue = packed(0xFFFF0000), transparent = packed(0);

int red(uint32_t c) { return (c >> 16) & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }
int blue(uint32_t c) { return c & 0xFF; }
bool is_red(uint32_t c) { return red(c) > 200 && green(c) < 80 && blue(c) < 80; }
bool is_green(uint32_t c) { return green(c) > 200 && red(c) < 80 && blue(c) < 80; }
bool is_blue(uint32_t c) { return blue(c) > 200 && red(c) < 80 && green(c) < 80; }

// The number's line height at the default "Font size" of 18.
constexpr int line_height = 18;

// -- With pictures ------------------------------------------------------------------

// The module's own box picture (32 x 32), numbers hidden: two boxes G apart,
// centred on x = 320, tops at Position Y, player 2's the mirror image.
TEST(ScoreLayout, DefaultBoxesSitGApartAroundTheCentreMirrored) {
  Session s("default-box", ini_text({"Position/Position Y=100", "Preview/Font color=" + transparent,
                                     "Preview/Stroke color=" + transparent}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("default_boxes_no_numbers");
  host_pixels p = host_read_pixels();
  ASSERT_FALSE(p.empty());

  // G = 122: player 1's box spans 227..259, player 2's 381..413.
  box_s all = screen::drawn(p);
  ASSERT_FALSE(all.empty());
  EXPECT_GE(all.x0, 227);
  EXPECT_LE(all.x1, 413);
  EXPECT_GE(all.y0, 100);
  EXPECT_LE(all.y1, 132);
  EXPECT_FALSE(screen::drawn(p, 227, 100, 259, 132).empty());
  EXPECT_TRUE(screen::drawn(p, 259, 0, 381, 480).empty()) << "the gap holds pixels";
  int asymmetric = 0;
  for (int y = 100; y < 132; ++y)
    for (int x = 227; x < 259; ++x) asymmetric += p.at(x, y) != p.at(639 - x, y);
  EXPECT_EQ(asymmetric, 0) << "player 2's box is not the mirror image of player 1's";
}

// The same screen with the numbers, kept as the reference artefact.
TEST(ScoreLayout, DefaultScoreWithNumbers) {
  Session s("default-score", "");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("default_score");
  host_pixels p = host_read_pixels();
  // Default Position Y 4: boxes at 227..259 and 381..413, 4..36; white numbers on them.
  box_s all = screen::drawn(p);
  EXPECT_GE(all.x0, 227 - 3);
  EXPECT_LE(all.x1, 413 + 3);
  EXPECT_GT(screen::count(p, [](uint32_t c) { return red(c) > 230 && green(c) > 230 && blue(c) > 230; },
                          227, 0, 259, 40), 0) << "no white number on player 1's box";
  EXPECT_GT(screen::count(p, [](uint32_t c) { return red(c) > 230 && green(c) > 230 && blue(c) > 230; },
                          381, 0, 413, 40), 0) << "no white number on player 2's box";
}

// A picture of the test's own ("bg.png", 40 x 20, red left half, green right
// half) at BG scale 1.5: exact extents, and player 2's picture mirrored.
TEST(ScoreLayout, OwnPictureScaledAndMirrored) {
  std::string picture = screen::png(40, 20, [](int x, int) { return x < 20 ? 0xFF0000u : 0x00FF00u; });
  Session s("own-picture",
            ini_text({"Position/Position Y=100", "Position/Spacing=50", "Preview/BG scale=1.5",
                      "Preview/Font color=" + transparent, "Preview/Stroke color=" + transparent}),
            {{L"bg.png", picture}});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("own_picture_scaled");
  host_pixels p = host_read_pixels();
  // s = 60 x 30, window 170 wide at x = 235: pictures 235..295 and 345..405.
  box_s all = screen::drawn(p);
  EXPECT_EQ(all.x0, 235);
  EXPECT_EQ(all.x1, 405);
  EXPECT_EQ(all.y0, 100);
  EXPECT_EQ(all.y1, 130);
  EXPECT_TRUE(screen::drawn(p, 295, 0, 345, 480).empty());
  EXPECT_TRUE(is_red(p.at(240, 115)));
  EXPECT_TRUE(is_green(p.at(290, 115)));
  EXPECT_TRUE(is_green(p.at(350, 115)));
  EXPECT_TRUE(is_red(p.at(400, 115)));
}

// Each number's box is centred on its picture, then moved by its offsets;
// its height is the line height plus BG height (smaller when negative).
struct box_case_s {
  const char* name;
  float bg_height;
  float p1_dx, p1_dy, p2_dx, p2_dy;
};
std::ostream& operator<<(std::ostream& os, const box_case_s& c) { return os << c.name; }


class NumberBoxOnPicture : public testing::TestWithParam<box_case_s> {};

TEST_P(NumberBoxOnPicture, CentredPlusOffsets) {
  const box_case_s& c = GetParam();
  std::string picture = screen::png(40, 20, [](int, int) { return 0x404040u; });
  auto f = [](float v) { return std::to_string(v); };
  Session s(std::string("number-box-") + c.name,
            ini_text({"Position/Position Y=100", "Position/Spacing=40", "Preview/BG scale=2",
                      "Preview/BG color=" + opaque_blue, "Preview/BG height=" + f(c.bg_height),
                      "Preview/Font color=" + transparent, "Preview/Stroke color=" + transparent,
                      "Preview/P1 x offset=" + f(c.p1_dx), "Preview/P1 y offset=" + f(c.p1_dy),
                      "Preview/P2 x offset=" + f(c.p2_dx), "Preview/P2 y offset=" + f(c.p2_dy)}),
            {{L"bg.png", picture}});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot(std::string("number_box_") + c.name);
  host_pixels p = host_read_pixels();
  // Pictures 80 x 40: 220..300 and 340..420, 100..140; centres (260, 120) and (380, 120).
  box_s b1 = screen::bounds(p, is_blue, 0, 0, 320, 480);
  box_s b2 = screen::bounds(p, is_blue, 320, 0, 640, 480);
  ASSERT_FALSE(b1.empty());
  ASSERT_FALSE(b2.empty());
  const int height = line_height + int(c.bg_height);
  EXPECT_EQ(b1.height(), height);
  EXPECT_EQ(b2.height(), height);
  EXPECT_NEAR((b1.x0 + b1.x1) / 2.0, 260 + c.p1_dx, 1.0);
  EXPECT_NEAR((b1.y0 + b1.y1) / 2.0, 120 + c.p1_dy, 1.0);
  EXPECT_NEAR((b2.x0 + b2.x1) / 2.0, 380 + c.p2_dx, 1.0);
  EXPECT_NEAR((b2.y0 + b2.y1) / 2.0, 120 + c.p2_dy, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberBoxOnPicture,
                         testing::Values(box_case_s{"Taller", 10, 10, -6, -8, 4},
                                         box_case_s{"Shorter", -6, -12, 5, 6, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

// At the ends of the sliders' ranges ("Position Y" 0 to 480, "Spacing" 0 to
// 640, "BG scale" 0.1 to 3) both items stand where the layout puts them, cut
// only by the screen's edges: player 1's ends G/2 left of x = 320, player 2's
// starts G/2 right of it, tops at Position Y.
struct range_end_case_s {
  const char* name;
  int y, spacing;
  float scale;
  int picture;  // side of a square one-colour picture; 0: no pictures, blue boxes
};
std::ostream& operator<<(std::ostream& os, const range_end_case_s& c) { return os << c.name; }

class ScoreAtRangeEnds : public testing::TestWithParam<range_end_case_s> {};

TEST_P(ScoreAtRangeEnds, ItemsStandWhereTheLayoutPutsThem) {
  const range_end_case_s& c = GetParam();
  auto is_picture = [](uint32_t p) { return red(p) > 0x30 && red(p) < 0x50 && green(p) > 0x90 && green(p) < 0xB0; };
  std::vector<std::string> lines = {"Position/Position Y=" + std::to_string(c.y),
                                    "Position/Spacing=" + std::to_string(c.spacing),
                                    "Preview/BG scale=" + std::to_string(c.scale),
                                    "Preview/Font color=" + transparent, "Preview/Stroke color=" + transparent};
  test::files_t files;
  if (c.picture)
    files.push_back({L"bg.png", screen::png(c.picture, c.picture, [](int, int) { return 0x40A0C0u; })});
  else
    lines.insert(lines.end(), {"Preview/Use custom BG=0", "Preview/BG color=" + opaque_blue});
  Session s(std::string("range-end-") + c.name, ini_text(lines), files);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot(std::string("range_end_") + c.name);
  host_pixels p = host_read_pixels();
  ASSERT_FALSE(p.empty());

  auto match = c.picture ? std::function<bool(uint32_t)>(is_picture) : std::function<bool(uint32_t)>(is_blue);
  box_s b1 = screen::bounds(p, match, 0, 0, 320, 480);
  box_s b2 = screen::bounds(p, match, 320, 0, 640, 480);
  const int p1_end = 320 - c.spacing / 2, p2_start = 320 + c.spacing / 2;
  const bool on_screen = c.y < 480;
  if (!c.picture) {
    // The boxes' inner edges and tops; their widths are the number's.
    EXPECT_EQ(b1.empty(), !on_screen || p1_end <= 0);
    EXPECT_EQ(b2.empty(), !on_screen || p2_start >= 640);
    if (!b1.empty()) {
      EXPECT_EQ(b1.x1, p1_end);
      EXPECT_EQ(b1.y0, c.y);
    }
    if (!b2.empty()) {
      EXPECT_EQ(b2.x0, p2_start);
      EXPECT_EQ(b2.y0, c.y);
    }
    return;
  }
  const int side = int(std::lround(c.picture * c.scale));
  auto on_screen_box = [&](int x0) {
    box_s b;
    b.x0 = std::max(x0, 0), b.x1 = std::min(x0 + side, 640);
    b.y0 = std::min(c.y, 480), b.y1 = std::min(c.y + side, 480);
    return b.empty() ? box_s{} : b;
  };
  for (const auto& [seen, expected, who] :
       {std::tuple{b1, on_screen_box(p1_end - side), "player 1"}, std::tuple{b2, on_screen_box(p2_start), "player 2"}}) {
    EXPECT_EQ(seen.empty(), expected.empty()) << who;
    if (seen.empty() || expected.empty()) continue;
    EXPECT_EQ(seen.x0, expected.x0) << who;
    EXPECT_EQ(seen.x1, expected.x1) << who;
    EXPECT_EQ(seen.y0, expected.y0) << who;
    EXPECT_EQ(seen.y1, expected.y1) << who;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreAtRangeEnds,
    testing::Values(range_end_case_s{"LowAtTheBottom", 470, 122, 1, 32},
                    range_end_case_s{"BelowTheScreen", 480, 122, 1, 32},
                    range_end_case_s{"TopAtZero", 0, 122, 1, 32},
                    range_end_case_s{"SmallestScale", 4, 122, 0.1f, 100},
                    range_end_case_s{"LargestScaleWideSpacing", 4, 500, 3, 32},
                    range_end_case_s{"LargestScaleNoSpacing", 4, 0, 3, 32},
                    range_end_case_s{"WidestSpacing", 4, 640, 3, 32},
                    range_end_case_s{"BoxesAtTheScreensEdges", 470, 638, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// -- Without pictures ---------------------------------------------------------------

// The boxes' inner edges are G apart around x = 320, tops at Position Y
// (a growing number: see the wheel tests).
TEST(ScoreLayout, WithoutPicturesInnerEdgesGApart) {
  Session s("no-pictures", ini_text({"Position/Position Y=50", "Preview/Use custom BG=0",
                                     "Preview/BG color=" + opaque_blue, "Preview/BG height=6",
                                     "Preview/Stroke width=0", "Preview/Font color=" + transparent}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  host_pixels p = host_read_pixels();
  box_s b1 = screen::bounds(p, is_blue, 0, 0, 320, 480);
  box_s b2 = screen::bounds(p, is_blue, 320, 0, 640, 480);
  EXPECT_EQ(b1.x1, 320 - 61);
  EXPECT_EQ(b2.x0, 320 + 61);
  EXPECT_EQ(b1.y0, 50);
  EXPECT_EQ(b2.y0, 50);
  EXPECT_EQ(b1.height(), line_height + 6);
  EXPECT_EQ(b1.width(), b2.width());

}

// Text colour, outline colour and width, as pixels.
struct colour_case_s {
  const char* name;
  std::string stroke_width, stroke_color, font_color;
  bool text_seen, outline_seen;
};
std::ostream& operator<<(std::ostream& os, const colour_case_s& c) { return os << c.name; }


class NumberColours : public testing::TestWithParam<colour_case_s> {};

TEST_P(NumberColours, TextAndOutline) {
  const colour_case_s& c = GetParam();
  Session s(std::string("colours-") + c.name,
            ini_text({"Position/Position Y=60", "Preview/Use custom BG=0",
                      "Preview/Stroke width=" + c.stroke_width, "Preview/Stroke color=" + c.stroke_color,
                      "Preview/Font color=" + c.font_color}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot(std::string("colours_") + c.name);
  host_pixels p = host_read_pixels();
  box_s text = screen::bounds(p, is_green);
  box_s outline = screen::bounds(p, is_red);
  EXPECT_EQ(!text.empty(), c.text_seen);
  EXPECT_EQ(!outline.empty(), c.outline_seen);
  if (!text.empty() && !outline.empty()) {
    // Four diagonal copies reach past the text on every side.
    EXPECT_LT(outline.x0, text.x0);
    EXPECT_GT(outline.x1, text.x1);
    EXPECT_LT(outline.y0, text.y0);
    EXPECT_GT(outline.y1, text.y1);
    EXPECT_LE(text.x0 - outline.x0, 4);
  }
  // Everything stays on the line of the numbers.
  box_s all = screen::drawn(p);
  EXPECT_GE(all.y0, 60 - 3);
  EXPECT_LE(all.y1, 60 + line_height + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberColours,
    testing::Values(colour_case_s{"Outlined", "2", opaque_red, opaque_green, true, true},
                    colour_case_s{"NegativeWidth", "-2", opaque_red, opaque_green, true, true},
                    colour_case_s{"ZeroWidth", "0", opaque_red, opaque_green, true, false},
                    colour_case_s{"OutlineAlphaZero", "2", packed(0x000000FF), opaque_green, true, false},
                    colour_case_s{"TextAlphaZero", "2", opaque_red, packed(0x0000FF00), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// -- When the score is shown -----------------------------------------------------------

TEST(ScoreScreens, HiddenWhileTheMenuIsOpen) {
  Session s("menu-open", "");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(2));
  ASSERT_FALSE(screen::drawn(host_read_pixels()).empty());
  ASSERT_NE(loader_pick_menu_entry(s.copy.module), 0u);  // makes the menu object
  ASSERT_TRUE(s.frames(2));
  EXPECT_TRUE(screen::drawn(host_read_pixels()).empty());
}

struct screen_case_s {
  const char* name;
  int mode;
  uintptr_t slot;  // a scene without arguments, or the battle slot
  uint32_t battle_b;
  std::vector<std::string> options;
  bool shown;
};
std::ostream& operator<<(std::ostream& os, const screen_case_s& c) { return os << c.name; }


class ScoreScreens : public testing::TestWithParam<screen_case_s> {};

TEST_P(ScoreScreens, DisplayOptionsChooseTheScreens) {
  const screen_case_s& c = GetParam();
  Session s(std::string("screens-") + c.name, ini_text(c.options));
  ASSERT_TRUE(s.ok());
  screen::set_game_mode(c.mode);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(c.slot == host_battle_slot.address ? s.battle_frame(c.battle_b) : s.scene_frame(c.slot));
  EXPECT_EQ(!screen::drawn(host_read_pixels()).empty(), c.shown);
}

const uint32_t flagged = 0x80000000u;
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreScreens,
    testing::Values(
        screen_case_s{"VsBattle", 2, host_battle_slot.address, flagged, {}, true},
        screen_case_s{"BattleWithoutFlag", 2, host_battle_slot.address, 0x7F000000u, {}, false},
        screen_case_s{"UncoveredModeBattle", 9, host_battle_slot.address, flagged, {}, false},
        screen_case_s{"UncoveredModeSelect", 9, host_vs_select_slot.address, 0, {}, false},
        screen_case_s{"UncoveredModeWatchLoading", 9, host_watch_loading_slot.address, 0, {}, true},
        screen_case_s{"VsBattleOff", 3, host_battle_slot.address, flagged, {"ShowOptionVsPlayerCom/Show on battle=0"}, false},
        screen_case_s{"VsSelectWithBattleOff", 3, host_vs_select_slot.address, 0, {"ShowOptionVsPlayerCom/Show on battle=0"}, true},
        screen_case_s{"VsLoadingDefaultOff", 2, host_vs_loading_slot.address, 0, {}, false},
        screen_case_s{"WatchBattle", 6, host_battle_slot.address, flagged, {}, true},
        screen_case_s{"WatchBattleOff", 6, host_battle_slot.address, flagged, {"ShowOptionWatching/Show on battle=0"}, false},
        screen_case_s{"NetSelect", 4, host_net_select_slot_a.address, 0, {}, true},
        screen_case_s{"NetHidden", 5, host_net_loading_slot_b.address, 0, {"ShowOptionNetwork/Show on loading screen=1", "ShowOptionNetwork/Show on network=0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
