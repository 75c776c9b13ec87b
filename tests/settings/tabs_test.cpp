// The six tabs: every widget drawn, each change saved in the frame in which
// it happens, the options that hide others, "Reset all".
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "host/input.h"
#include "tests/settings/settings_session.h"

using settings::Session;

namespace {

// Widget places on the screen with the window slid in (left edge x 70). Rows
// are 19 pixels (13-pixel text and 3 pixels of frame padding above and
// below), starting below the 19-pixel tab bar; two columns start at x 70 and
// 320, three at 70, 236 and 403; an item is 65 % of its column (or of the
// window) wide, its label to its right.
constexpr int row1 = 28, row2 = 47, row3 = 66, row4 = 85;
constexpr int col2_x = 320;

bool ini_gone(Session& s) { return !test::file_exists(s.copy.ini_path); }
void remove_ini(Session& s) { DeleteFileW(s.copy.ini_path.c_str()); }

bool differs(const host_pixels& a, const host_pixels& b, int x0, int y0, int x1, int y1) {
  return !settings::same_region(a, b, x0, y0, x1, y1);
}

// The tab bar and the widgets above the preview (y 19..105).
constexpr int content_y0 = 20, content_y1 = 104;

}  // namespace

TEST(SettingsTabs, EachTabDrawsItsOwnWidgets) {
  Session s("tabs_drawn");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  std::vector<host_pixels> shots;
  s.screenshot("settings_tab_position");
  shots.push_back(s.pixels());
  for (const char* tab : {"Text", "BG", "Display", "Hotkeys", "About"}) {
    s.tab(tab);
    s.move(600, 300);  // out of the window: no hover colours in the pictures
    s.frames(2);
    std::string name = tab;
    for (auto& c : name) c = char(std::tolower(c));
    s.screenshot("settings_tab_" + name);
    shots.push_back(s.pixels());
  }
  // Every tab's widgets differ from every other's; the preview below is the same.
  for (size_t a = 0; a < shots.size(); ++a) {
    for (size_t b = a + 1; b < shots.size(); ++b) {
      EXPECT_TRUE(differs(shots[a], shots[b], 70, content_y0, 570, content_y1)) << a << " " << b;
      EXPECT_TRUE(settings::same_region(shots[a], shots[b], 71, 106, 569, 479)) << a << " " << b;
    }
  }
  // Tab bar lookups: the selected tab is the orange one, at its place.
  const int tab_centres[] = {108, 171, 213, 266, 336, 399};
  for (size_t t = 0; t < shots.size(); ++t) {
    for (size_t u = 0; u < shots.size(); ++u) {
      uint32_t c = shots[t].at(tab_centres[u], 3);
      bool orange = ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60;
      EXPECT_EQ(orange, t == u) << "screen " << t << " tab " << u;
    }
  }
  // Nothing was saved by looking.
  EXPECT_EQ(s.ini(), "");
}

TEST(SettingsTabs, PositionYDragSavesInEveryFrameItMoves) {
  Session s("tabs_drag");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.move(80, row1);
  s.frame();
  s.press();
  std::string last = s.saved("Position", "Position Y");
  int moving_frames = 0;
  for (int x = 90; x <= 220; x += 26) {
    remove_ini(s);
    s.move(x, row1);
    ASSERT_FALSE(ini_gone(s)) << "the frame that moved the value saved it, x " << x;
    std::string now = s.saved("Position", "Position Y");
    EXPECT_NE(now, last) << x;
    last = now;
    ++moving_frames;
    // Held still: no change, no save.
    remove_ini(s);
    s.frame();
    EXPECT_TRUE(ini_gone(s)) << x;
    s.move(x, row1);  // the same place again: nothing moves
    EXPECT_TRUE(ini_gone(s)) << x;
  }
  s.release();
  EXPECT_EQ(moving_frames, 6);
  // The release saves nothing; the last value is in the file and grows
  // with x across 0..480.
  remove_ini(s);
  s.frames(2);
  EXPECT_TRUE(ini_gone(s));
  const double value = std::atof(last.c_str());
  EXPECT_GT(value, 400.0);
  EXPECT_LT(value, 480.0);
}

TEST(SettingsTabs, OneWidgetOfEachKindChangesAndSavesItsOption) {
  Session s("tabs_kinds");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());

  // Slider: a click sets "Spacing" at the click's place (0..640 across the frame).
  remove_ini(s);
  s.click(151, row2);
  ASSERT_FALSE(ini_gone(s));
  const double spacing = std::atof(s.saved("Position", "Spacing").c_str());
  EXPECT_NEAR(spacing, 320.0, 10.0);
  EXPECT_EQ(s.saved("Position", "Position Y"), "<missing>") << "only the changed option is written";

  // Drag field: "Font size" moves by one per pixel after the drag threshold.
  s.tab("Text");
  remove_ini(s);
  s.drag(150, row2, 190, row2, 4);
  ASSERT_FALSE(ini_gone(s));
  const double size = std::atof(s.saved("Preview", "Font size").c_str());
  EXPECT_GT(size, 18.0 + 20.0);
  EXPECT_LE(size, 18.0 + 40.0);

  // Colour editor: dragging the R field of "Font color" to the left lowers R.
  remove_ini(s);
  s.drag(88, row3, 48, row3, 4);
  ASSERT_FALSE(ini_gone(s));
  const long packed = std::atol(s.saved("Preview", "Font color").c_str());
  const uint32_t rgba = uint32_t(packed);
  EXPECT_LT(rgba & 0xFF, 0xFFu);
  EXPECT_GT(rgba & 0xFF, 0xC0u);
  EXPECT_EQ(rgba >> 8, 0xFFFFFFu) << "G, B and A stay 255";

  // Checkbox: "Show on network" on the Display tab.
  s.tab("Display");
  remove_ini(s);
  s.click(79, row1);
  ASSERT_FALSE(ini_gone(s));
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on network"), "0");
  EXPECT_EQ(s.saved("ShowOptionVsPlayerCom", "Show on VsPlayer/VsCom"), "<missing>");

  // Button: "Reset all" writes every option.
  s.tab("Position");
  s.click(320, 95);
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on network"), "1");
  EXPECT_EQ(s.saved("Preview", "Font size"), "18.000000");
  EXPECT_EQ(s.saved("Position", "Spacing"), "122.000000");
  EXPECT_EQ(s.saved("Preview", "Font color"), "-1");
}

TEST(SettingsTabs, MasterCheckboxHidesItsOptionsAndKeepsTheirValues) {
  Session s("tabs_master", settings::ini({"ShowOptionNetwork/Show on battle=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("Display");
  s.move(600, 300);
  s.frame();
  const host_pixels shown = s.pixels();
  s.screenshot("settings_display_network_on");

  // Off: the three options below it vanish in the same frame; the other
  // columns stay as they were.
  s.click(79, row1);
  s.move(600, 300);
  const host_pixels hidden = s.pixels();
  s.screenshot("settings_display_network_off");
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on network"), "0");
  EXPECT_TRUE(differs(shown, hidden, 70, 38, 236, 95));
  EXPECT_TRUE(settings::same_region(shown, hidden, 237, 20, 570, 95));
  // Where the options were, only the window's background remains: one colour.
  const uint32_t background = hidden.at(150, 60);
  EXPECT_EQ(settings::bounds(hidden, [&](uint32_t c) { return c != background; }, 71, 39, 235, 94).empty(), true);

  // On again: the options come back with the values they had.
  s.click(79, row1);
  s.move(600, 300);
  s.frame();
  EXPECT_TRUE(settings::same_region(shown, s.pixels(), 70, 20, 570, 104));
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on network"), "1");
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on battle"), "0") << "never written by the master";
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on character select"), "<missing>");

  // The checkboxes of equal labels in the three columns are kept apart:
  // "Show on battle" of the second column changes its own section only.
  s.click(245, row4);
  EXPECT_EQ(s.saved("ShowOptionVsPlayerCom", "Show on battle"), "0");
  EXPECT_EQ(s.saved("ShowOptionNetwork", "Show on battle"), "0");
  EXPECT_EQ(s.saved("ShowOptionWatching", "Show on battle"), "<missing>");
  s.click(412, row3);
  EXPECT_EQ(s.saved("ShowOptionWatching", "Show on battle"), "0");
  EXPECT_EQ(s.saved("ShowOptionVsPlayerCom", "Show on battle"), "0");
}

TEST(SettingsTabs, UseCustomBgSwitchesThePictureAndTheWidgets) {
  Session s("tabs_custom_bg");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("BG");
  s.move(600, 300);
  s.frame();
  const host_pixels on = s.pixels();

  // The "(?)" marker beside the checkbox explains where the picture comes from.
  s.move(193, row1);
  s.frames(2);
  s.screenshot("settings_bg_help");
  EXPECT_TRUE(differs(on, s.pixels(), 190, 40, 560, 110)) << "the tooltip below the marker";

  s.click(79, row1);
  s.move(600, 300);
  s.frame();
  const host_pixels off = s.pixels();
  s.screenshot("settings_tab_bg_off");
  EXPECT_EQ(s.saved("Preview", "Use custom BG"), "0");
  // "BG height" and "BG color" stand where "BG scale" and the offsets were,
  // and the background pictures leave the preview (its top strip).
  EXPECT_TRUE(differs(on, off, 70, 38, 570, 95));
  EXPECT_TRUE(differs(on, off, 71, 106, 569, 140));

  s.click(79, row1);
  s.move(600, 300);
  s.frame();
  EXPECT_EQ(s.saved("Preview", "Use custom BG"), "1");
  EXPECT_TRUE(settings::same_region(on, s.pixels(), 70, 20, 570, 479)) << "the picture is loaded again";
}

TEST(SettingsTabs, ResetAllGivesTheDefaultFileOnAnEmptyStore) {
  Session s("tabs_reset_empty");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.click(320, 95);
  EXPECT_EQ(s.ini(),
            "[Position]\r\nPosition Y = 4.000000\r\nSpacing = 122.000000\r\n\r\n\r\n"
            "[Preview]\r\nBG height = 0.000000\r\nFont size = 18.000000\r\nFont path = \r\n"
            "Stroke width = 1.500000\r\nBG color = 0\r\nFont color = -1\r\nStroke color = -16777216\r\n"
            "BG scale = 1.000000\r\nUse custom BG = 1\r\nP1 x offset = 4.600000\r\nP1 y offset = -4.500000\r\n"
            "P2 x offset = -3.400000\r\nP2 y offset = -4.500000\r\n\r\n\r\n"
            "[Hotkeys]\r\nOpen/Close the preview menu = 114\r\n\r\n\r\n"
            "[ShowOptionVsPlayerCom]\r\nShow on VsPlayer/VsCom = 1\r\nShow on character select = 1\r\n"
            "Show on loading screen = 0\r\nShow on battle = 1\r\n\r\n\r\n"
            "[ShowOptionNetwork]\r\nShow on network = 1\r\nShow on character select = 1\r\n"
            "Show on loading screen = 0\r\nShow on battle = 1\r\n\r\n\r\n"
            "[ShowOptionWatching]\r\nShow on watching = 1\r\nShow on loading screen = 1\r\nShow on battle = 1\r\n");
}

TEST(SettingsTabs, ResetAllRestoresChangedOptionsInTheirPlaces) {
  Session s("tabs_reset_changed",
            settings::ini({"Hotkeys/Open/Close the preview menu=65", "Position/Spacing=300",
                           "Preview/Use custom BG=0", "Preview/Font color=255", "ShowOptionWatching/Show on battle=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.move(600, 300);
  s.frame();
  const host_pixels before = s.pixels();
  s.click(320, 95);
  // Keys the file held keep their places; the others follow in the order of
  // the reset.
  EXPECT_EQ(s.ini(),
            "[Hotkeys]\r\nOpen/Close the preview menu = 114\r\n\r\n\r\n"
            "[Position]\r\nSpacing = 122.000000\r\nPosition Y = 4.000000\r\n\r\n\r\n"
            "[Preview]\r\nUse custom BG = 1\r\nFont color = -1\r\nBG height = 0.000000\r\nFont size = 18.000000\r\n"
            "Font path = \r\nStroke width = 1.500000\r\nBG color = 0\r\nStroke color = -16777216\r\n"
            "BG scale = 1.000000\r\nP1 x offset = 4.600000\r\nP1 y offset = -4.500000\r\n"
            "P2 x offset = -3.400000\r\nP2 y offset = -4.500000\r\n\r\n\r\n"
            "[ShowOptionWatching]\r\nShow on battle = 1\r\nShow on watching = 1\r\nShow on loading screen = 1\r\n\r\n\r\n"
            "[ShowOptionVsPlayerCom]\r\nShow on VsPlayer/VsCom = 1\r\nShow on character select = 1\r\n"
            "Show on loading screen = 0\r\nShow on battle = 1\r\n\r\n\r\n"
            "[ShowOptionNetwork]\r\nShow on network = 1\r\nShow on character select = 1\r\n"
            "Show on loading screen = 0\r\nShow on battle = 1\r\n");
  // The option was off: the background pictures are back in the preview at once.
  s.move(600, 300);
  s.frame();
  s.screenshot("settings_after_reset");
  EXPECT_TRUE(differs(before, s.pixels(), 71, 106, 569, 140));
}

TEST(SettingsTabs, LastTabStaysChosenAcrossClosingAndOpening) {
  Session s("tabs_kept");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("Display");
  s.move(600, 300);
  s.frame();
  const host_pixels before = s.pixels();
  host_set_leave_requested(1);
  EXPECT_FALSE(s.frame());
  host_set_leave_requested(0);
  ASSERT_EQ(host_active_menu(), 0u);
  s.battle_frame();
  ASSERT_TRUE(s.open());
  EXPECT_TRUE(settings::same_region(before, s.pixels(), 70, 0, 570, 104));
}
