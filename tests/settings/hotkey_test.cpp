// The hotkey field on the "Hotkeys" tab with the module's own input layer:
// what a click, the keys of a real keyboard and a click elsewhere do to the
// binding and the ini file.
#include <gtest/gtest.h>

#include <windows.h>

#include "game/host_items.h"
#include "host/input.h"
#include "tests/settings/settings_session.h"

using settings::Session;

namespace {

constexpr int field_x = 327, field_y = 42;  // the frame right of the label, below the first text line

struct HotkeySession : Session {
  explicit HotkeySession(const std::string& hint, const std::string& ini_text = "") : Session(hint, ini_text) {}

  bool ready() {
    if (!ok() || !open()) return false;
    tab("Hotkeys");
    move(600, 300);
    frame();
    return true;
  }
  void capture() { click(field_x, field_y); move(600, 300); }
  bool saved_nothing() { return !test::file_exists(copy.ini_path); }
  void forget_file() { DeleteFileW(copy.ini_path.c_str()); }
  std::string key_code() { return saved("Hotkeys", "Open/Close the preview menu"); }
  host_pixels field() { return pixels(); }
};

bool field_differs(const host_pixels& a, const host_pixels& b) {
  return !settings::same_region(a, b, 259, 33, 395, 52);
}

}  // namespace

TEST(SettingsHotkey, ClickStartsCaptureAndKeysSetTheBinding) {
  HotkeySession s("hotkey_capture");
  ASSERT_TRUE(s.ready());
  const host_pixels idle = s.field();
  screen::keep_screenshot("settings_hotkey_idle");

  // The click shows "<Press a key>" and empties the binding without saving.
  s.forget_file();
  s.capture();
  EXPECT_TRUE(s.saved_nothing());
  const host_pixels capturing = s.field();
  screen::keep_screenshot("settings_hotkey_capturing");
  EXPECT_TRUE(field_differs(idle, capturing));

  // A is saved as 65 in the frame of the key press; the capture ends.
  host_key('A', true);
  s.frame();
  EXPECT_EQ(s.key_code(), "65");
  host_key('A', false);
  s.frame();
  screen::keep_screenshot("settings_hotkey_a");
  EXPECT_TRUE(field_differs(capturing, s.field()));

  const struct {
    const char* name;
    std::vector<std::pair<int, unsigned>> keys;  // pressed in one frame
    const char* code;
  } table[] = {
      {"left Shift", {{VK_LSHIFT, 0}}, "160"},
      {"right Control", {{VK_RCONTROL, host_key_extended}}, "163"},
      {"Shift and A together: the higher code", {{'A', 0}, {VK_LSHIFT, 0}}, "160"},
      {"F12", {{VK_F12, 0}}, "123"},
      {"keypad 5", {{VK_NUMPAD5, 0}}, "101"},
      {"Escape: none", {{VK_ESCAPE, 0}}, "0"},
  };
  for (const auto& row : table) {
    s.capture();
    s.forget_file();
    for (const auto& [vk, flags] : row.keys) host_key(vk, true, flags);
    s.frame();
    EXPECT_EQ(s.key_code(), row.code) << row.name;
    for (const auto& [vk, flags] : row.keys) host_key(vk, false, flags);
    s.frame();
    s.frame();
  }
}

TEST(SettingsHotkey, KeysWithoutACodeLeaveItCapturing) {
  HotkeySession s("hotkey_uncaptured");
  ASSERT_TRUE(s.ready());
  s.capture();
  s.forget_file();
  // Arrows, F13..F24, punctuation (codes above 165), keypad Enter (269).
  const std::pair<int, unsigned> keys[] = {
      {VK_LEFT, host_key_extended}, {VK_UP, host_key_extended}, {VK_RIGHT, host_key_extended},
      {VK_DOWN, host_key_extended}, {VK_F13, 0},  {VK_F18, 0}, {VK_F24, 0}, {VK_OEM_1, 0},
      {VK_OEM_COMMA, 0}, {VK_OEM_PERIOD, 0}, {VK_OEM_2, 0}, {VK_OEM_7, 0}, {VK_RETURN, host_key_extended},
  };
  for (const auto& [vk, flags] : keys) {
    host_key(vk, true, flags);
    s.frame();
    host_key(vk, false, flags);
    s.frame();
    EXPECT_TRUE(s.saved_nothing()) << vk;
  }
  // Still capturing: the next letter is taken.
  host_key('B', true);
  s.frame();
  host_key('B', false);
  EXPECT_EQ(s.key_code(), "66");
}

// An abandoned capture (a click elsewhere, another tab, the window closed)
// keeps the binding it had before the click, in memory as in the file: once
// the window is closed, F3 opens the menu again.
enum class Abandon { click_elsewhere, another_tab, window_closed };

class SettingsHotkeyAbandoned : public testing::TestWithParam<Abandon> {};

TEST_P(SettingsHotkeyAbandoned, KeepsTheEarlierKey) {
  HotkeySession s("hotkey_abandon");
  ASSERT_TRUE(s.ready());
  s.forget_file();
  s.capture();
  auto close = [&s] {
    host_set_leave_requested(1);
    s.frame();
    host_set_leave_requested(0);
  };
  if (GetParam() == Abandon::window_closed) {
    close();
  } else {
    if (GetParam() == Abandon::click_elsewhere) s.click(500, 300);
    if (GetParam() == Abandon::another_tab) s.tab("Display");
    // A key now reaches no capture.
    host_key('C', true);
    s.frame();
    host_key('C', false);
    s.frame();
    close();
  }
  EXPECT_TRUE(s.saved_nothing()) << "an abandoned capture saves nothing";
  ASSERT_EQ(host_active_menu(), 0u);
  for (int i = 0; i < 3; ++i) s.battle_frame();
  host_set_key_held(VK_F3, true);
  host_run_scene(HostScene::menu);
  host_set_key_held(VK_F3, false);
  EXPECT_EQ(host_menu_activations().size(), 2u) << "F3 no longer opens the menu";
}

namespace {
std::string abandon_name(const testing::TestParamInfo<Abandon>& info) {
  const char* const names[] = {"click_elsewhere", "another_tab", "window_closed"};
  return names[int(info.param)];
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Ways, SettingsHotkeyAbandoned,
                         testing::Values(Abandon::click_elsewhere, Abandon::another_tab, Abandon::window_closed),
                         abandon_name);

// In the main menu no GUI frame runs while the window is closed, so what
// reaches the GUI then waits for the next opening. A capture still running
// when the window closes, or when its menu object is destroyed, must not
// take those keys: the binding stays F3, in memory as in the file.
namespace {

struct reopen_row_s {
  const char* name;
  bool by_hotkey;  // else through the loader's factory
  bool replaced;   // the factory called while open: the host destroys the open menu
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const reopen_row_s& row, std::ostream* out) { *out << row.name; }

class SettingsHotkeyReopened : public testing::TestWithParam<reopen_row_s> {};

}  // namespace

TEST_P(SettingsHotkeyReopened, CaptureEndsWithTheWindowAndTakesNoKeyPressedWhileClosed) {
  const reopen_row_s& row = GetParam();
  HotkeySession s("hotkey_reopen");
  ASSERT_TRUE(s.ready());
  const host_pixels idle = s.field();
  s.forget_file();
  s.capture();
  if (row.replaced) {
    EXPECT_EQ(s.open_from_loader(), host_activate_menu_result);
    EXPECT_EQ(host_menu_stats().destroys, 1);
  } else {
    host_set_input(host_input_button_2, 1);
    EXPECT_FALSE(s.frame()) << "closed by the host's second button";
    host_clear_input();
    ASSERT_EQ(host_active_menu(), 0u);
    // Keys while closed, then opened again with no frame in between.
    for (const auto& [vk, flags] : {std::pair<int, unsigned>{VK_DOWN, host_key_extended}, {'X', 0u}}) {
      host_key(vk, true, flags);
      host_key(vk, false, flags);
    }
    if (row.by_hotkey) {
      host_key(VK_F3, true);
      host_run_scene(HostScene::menu);
      host_key(VK_F3, false);
    } else {
      EXPECT_EQ(s.open_from_loader(), host_activate_menu_result);
    }
  }
  ASSERT_EQ(host_menu_activations().size(), 2u);
  ASSERT_TRUE(s.frames(7));
  EXPECT_TRUE(s.saved_nothing()) << s.key_code();
  EXPECT_FALSE(field_differs(idle, s.field())) << "the field shows F3 again, not capturing";

  // Closed again: X does not open the menu, F3 does.
  host_set_leave_requested(1);
  s.frame();
  host_set_leave_requested(0);
  const std::pair<int, size_t> presses[] = {{'X', 2}, {VK_F3, 3}};
  for (const auto& [vk, menus] : presses) {
    host_set_key_held(vk, true);
    host_run_scene(HostScene::menu);
    host_set_key_held(vk, false);
    EXPECT_EQ(host_menu_activations().size(), menus) << vk;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsHotkeyReopened,
                         testing::Values(reopen_row_s{"closed_then_hotkey", true, false},
                                         reopen_row_s{"closed_then_loader", false, false},
                                         reopen_row_s{"replaced_by_loader", false, true}),
                         [](const testing::TestParamInfo<reopen_row_s>& info) { return info.param.name; });

TEST(SettingsHotkey, CapturedKeyOpensTheMenu) {
  HotkeySession s("hotkey_opens");
  ASSERT_TRUE(s.ready());
  s.capture();
  host_key('M', true);
  s.frame();
  host_key('M', false);
  s.frame();
  ASSERT_EQ(s.key_code(), "77");
  host_set_leave_requested(1);
  s.frame();
  host_set_leave_requested(0);
  ASSERT_EQ(host_active_menu(), 0u);
  host_set_key_held('M', true);
  host_run_scene(HostScene::menu);
  host_set_key_held('M', false);
  EXPECT_EQ(host_menu_activations().size(), 2u);
}

class SettingsHotkeyStored : public testing::TestWithParam<const char*> {};

// A hand-edited binding outside 0..165 is shown as "Unknown" (both look the
// same) and neither changed nor saved.
TEST_P(SettingsHotkeyStored, OutOfRangeBindingShownAsUnknownAndLeftAlone) {
  const std::string stored = GetParam();
  HotkeySession s("hotkey_unknown", test::ini_text({"Hotkeys/Open/Close the preview menu=" + stored}));
  ASSERT_TRUE(s.ready());
  s.forget_file();
  s.frames(3);
  screen::keep_screenshot("settings_hotkey_unknown_" + std::string(stored == "-1" ? "minus1" : stored));
  EXPECT_TRUE(s.saved_nothing());
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsHotkeyStored, testing::Values("200", "-1"));
