// The spectator's wheel correction: while watching, a held left (right)
// button and one wheel notch change player 1's (player 2's) number by one.
// The score is read back from the line the module writes at a game end.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "host/input.h"
#include "host/scenes.h"
#include "tests/support/score_screen.h"

namespace {

// The score as "P1:P2": a game start and a drawn game end leave it as it is
// and write it.
std::string score() {
  test::StdoutCapture out;
  host_set_players(7, 7);  // equal values and no rounds: a game end gives nobody a point
  host_game_event(0);
  host_game_event(5);
  std::string text = out.text();
  const std::string tag = "update score:\t";
  auto at = text.rfind(tag);
  if (at == std::string::npos) return "no line: " + text;
  return text.substr(at + tag.size(), text.find('\n', at) - at - tag.size());
}

struct step_s {
  const char* what;
  int mode;
  std::vector<int> buttons;  // held during the step
  std::vector<int> deltas;   // wheel messages, all within one frame
  const char* expected;
};

TEST(WheelEdit, WhileWatching) {
  screen::Session s("wheel", "");
  ASSERT_TRUE(s.ok());
  screen::set_game_mode(6);
  host_mouse_move(200, 300);
  ASSERT_TRUE(s.frames(2));

  const step_s steps[] = {
      {"left, one notch up", 6, {0}, {120}, "1:0"},
      {"right, one notch up", 6, {1}, {120}, "1:1"},
      {"right, one notch down", 6, {1}, {-120}, "1:0"},
      {"right, one notch down at 0", 6, {1}, {-120}, "1:0"},
      {"both buttons, one notch up", 6, {0, 1}, {120}, "2:1"},
      {"no button", 6, {}, {120}, "2:1"},
      {"two notches in one message", 6, {0}, {240}, "2:1"},
      {"two messages in one frame", 6, {0}, {120, 120}, "2:1"},
      {"half a notch", 6, {0}, {60}, "2:1"},
      {"left, one notch down", 6, {0}, {-120}, "1:1"},
      {"not watching", 2, {0}, {120}, "1:1"},
      {"watching again", 6, {0}, {120}, "2:1"},
  };
  for (const auto& step : steps) {
    screen::set_game_mode(step.mode);
    for (int button : step.buttons) {
      host_mouse_button(button, true);
      s.battle_frame();
    }
    for (int delta : step.deltas) host_mouse_wheel_delta(delta);
    s.frames(3);
    for (int button : step.buttons) {
      host_mouse_button(button, false);
      s.battle_frame();
    }
    s.battle_frame();
    EXPECT_EQ(score(), step.expected) << step.what;
  }
}

// Without pictures player 1's box is right-aligned at 320 - G/2: a number
// that grows (to 12 here, by the wheel) grows to the left.
TEST(WheelEdit, GrowingNumberGrowsToTheLeft) {
  const std::string opaque_blue = std::to_string(int32_t(0xFFFF0000u));
  screen::Session s("wheel-grow", test::ini_text({"Position/Position Y=50", "Preview/Use custom BG=0",
                                                 "Preview/BG color=" + opaque_blue, "Preview/Stroke width=0",
                                                 "Preview/Font color=0"}));
  ASSERT_TRUE(s.ok());
  screen::set_game_mode(6);
  auto is_blue = [](uint32_t c) { return (c & 0xFFFFFF) == 0x0000FF; };
  host_mouse_move(100, 300);
  ASSERT_TRUE(s.frames(3));
  screen::box_s before = screen::bounds(host_read_pixels(), is_blue, 0, 0, 320, 480);

  host_mouse_button(0, true);
  s.battle_frame();
  for (int i = 0; i < 12; ++i) {
    host_mouse_wheel(1);
    s.battle_frame();
  }
  host_mouse_button(0, false);
  s.frames(3);
  screen::keep_screenshot("wheel_12_to_0_without_pictures");
  host_pixels p = host_read_pixels();
  screen::box_s grown = screen::bounds(p, is_blue, 0, 0, 320, 480);
  EXPECT_EQ(before.x1, 320 - 61);
  EXPECT_EQ(grown.x1, 320 - 61) << "player 1's box must keep its right edge";
  EXPECT_GT(grown.width(), before.width());
  EXPECT_EQ(screen::bounds(p, is_blue, 320, 0, 640, 480).x0, 320 + 61);
  EXPECT_EQ(score(), "12:0");
}

}  // namespace
