// The six tabs: every widget drawn, each change saved in the frame in which
// it happens, the options that hide others, "Reset all".
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
  screen::keep_screenshot("settings_tab_position");
  shots.push_back(s.pixels());
  for (const char* tab : {"Text", "BG", "Display", "Hotkeys", "About"}) {
    s.tab(tab);
    s.move(600, 300);  // out of the window: no hover colours in the pictures
    s.frames(2);
    std::string name = tab;
    for (auto& c : name) c = char(std::tolower(c));
    screen::keep_screenshot("settings_tab_" + name);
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

namespace {

// The three columns of the "Display" tab, each a master and the options it hides.
struct display_group_s {
  const char* name;
  const char* section;
  const char* master;
  int x0, x1;  // the column
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const display_group_s& row, std::ostream* out) { *out << row.name; }

class SettingsDisplayGroup : public testing::TestWithParam<display_group_s> {};

}  // namespace

TEST_P(SettingsDisplayGroup, MasterCheckboxHidesItsOwnOptionsAndKeepsTheirValues) {
  const display_group_s& g = GetParam();
  Session s(std::string("tabs_master_") + g.name, test::ini_text({std::string(g.section) + "/Show on battle=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("Display");
  s.move(600, 300);
  s.frame();
  const host_pixels shown = s.pixels();
  screen::keep_screenshot(std::string("settings_display_") + g.name + "_on");

  // Off: the options below it vanish in the same frame; the other columns
  // stay as they were.
  const int master_x = g.x0 + 9;
  s.click(master_x, row1);
  s.move(600, 300);
  const host_pixels hidden = s.pixels();
  screen::keep_screenshot(std::string("settings_display_") + g.name + "_off");
  EXPECT_EQ(s.saved(g.section, g.master), "0");
  EXPECT_TRUE(differs(shown, hidden, g.x0, 38, g.x1, 95));
  EXPECT_TRUE(settings::same_region(shown, hidden, 70, 20, g.x0 - 1, 95));
  EXPECT_TRUE(settings::same_region(shown, hidden, g.x1 + 1, 20, 570, 95));
  // Where the options were, only the window's background remains: one colour.
  const uint32_t background = hidden.at(g.x0 + 80, 60);
  EXPECT_TRUE(screen::bounds(hidden, [&](uint32_t c) { return c != background; }, g.x0 + 1, 39, g.x1 - 1, 94).empty());

  // On again: the options come back with the values they had.
  s.click(master_x, row1);
  s.move(600, 300);
  s.frame();
  EXPECT_TRUE(settings::same_region(shown, s.pixels(), 70, 20, 570, 104));
  EXPECT_EQ(s.saved(g.section, g.master), "1");
  EXPECT_EQ(s.saved(g.section, "Show on battle"), "0") << "never written by the master";
  EXPECT_EQ(s.saved(g.section, "Show on loading screen"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Tabs, SettingsDisplayGroup,
                         testing::Values(display_group_s{"network", "ShowOptionNetwork", "Show on network", 70, 236},
                                         display_group_s{"vs", "ShowOptionVsPlayerCom", "Show on VsPlayer/VsCom", 236,
                                                         403},
                                         display_group_s{"watching", "ShowOptionWatching", "Show on watching", 403,
                                                         570}),
                         [](const testing::TestParamInfo<display_group_s>& info) { return info.param.name; });

// The checkboxes of equal labels in the three columns are kept apart: each
// "Show on battle" changes its own section only.
TEST(SettingsTabs, CheckboxesOfEqualLabelsKeepToTheirSections) {
  Session s("tabs_equal_labels", test::ini_text({"ShowOptionNetwork/Show on battle=0"}));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("Display");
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
  screen::keep_screenshot("settings_bg_help");
  EXPECT_TRUE(differs(on, s.pixels(), 190, 40, 560, 110)) << "the tooltip below the marker";

  s.click(79, row1);
  s.move(600, 300);
  s.frame();
  const host_pixels off = s.pixels();
  screen::keep_screenshot("settings_tab_bg_off");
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
            test::ini_text({"Hotkeys/Open/Close the preview menu=65", "Position/Spacing=300",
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
  screen::keep_screenshot("settings_after_reset");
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

namespace {

// [SECTION] Every widget of the six tabs, driven through the real window.

enum class widget_kind {
  slider,      // Ctrl+click types a value
  drag,        // the same, and a drag moves it by the speed per pixel
  preview,     // a drag field of the preview numbers: typed values clamped, never saved
  checkbox,    // a click flips it
  color,       // a drag on the red field moves red alone
  hotkey,      // a click, then a key
};

struct widget_s {
  const char* tab;
  const char* label;  // also the ini key
  widget_kind kind;
  int x, y;             // where it is clicked (its red field, for a colour)
  const char* section;  // where it is saved
  double min, max;      // range (colour: the default, packed; checkbox: the default)
  double speed;         // drag: value per pixel
  bool grows_preview;   // the typed maximum makes the preview's numbers larger
};

constexpr int col1 = 150, col2 = 400, full = 230, preview_y = 42;
constexpr int check1 = 79, check2 = 245, check3 = 412;

// In the order they are driven: on the "BG" tab with "Use custom BG" on, its
// checkbox turns it off before the widgets it shows; the further checkboxes
// of "Display" come before the masters that hide them.
const widget_s widgets[] = {
    {"Position", "Position Y", widget_kind::slider, col1, row1, "Position", 0, 480, 0, false},
    {"Position", "Spacing", widget_kind::slider, col1, row2, "Position", 0, 640, 0, false},
    {"Position", "##p1", widget_kind::preview, 380, preview_y, nullptr, 0, 99, 1, false},
    {"Position", "##p2", widget_kind::preview, 507, preview_y, nullptr, 0, 99, 1, false},
    {"Text", "Font size", widget_kind::drag, col1, row2, "Preview", 0, 150, 1, true},
    {"Text", "Stroke width", widget_kind::drag, col2, row2, "Preview", 0, 10, 0.1, false},
    {"Text", "Font color", widget_kind::color, 88, row3, "Preview", -1, 0, 0, false},
    {"Text", "Stroke color", widget_kind::color, 338, row3, "Preview", -16777216, 0, 0, false},
    {"BG", "BG scale", widget_kind::drag, full, row2, "Preview", 0.1, 3, 0.1, false},
    {"BG", "P1 x offset", widget_kind::slider, col1, row3, "Preview", -20, 20, 0, false},
    {"BG", "P2 x offset", widget_kind::slider, col2, row3, "Preview", -20, 20, 0, false},
    {"BG", "P1 y offset", widget_kind::slider, col1, row4, "Preview", -20, 20, 0, false},
    {"BG", "P2 y offset", widget_kind::slider, col2, row4, "Preview", -20, 20, 0, false},
    {"BG", "Use custom BG", widget_kind::checkbox, check1, row1, "Preview", 1, 0, 0, false},
    {"BG", "BG height", widget_kind::drag, full, row2, "Preview", -30, 30, 0.1, false},
    {"BG", "BG color", widget_kind::color, 110, row3, "Preview", 0, 0, 0, false},
    {"Display", "Show on character select", widget_kind::checkbox, check1, row2, "ShowOptionNetwork", 1, 0, 0, false},
    {"Display", "Show on loading screen", widget_kind::checkbox, check1, row3, "ShowOptionNetwork", 0, 0, 0, false},
    {"Display", "Show on battle", widget_kind::checkbox, check1, row4, "ShowOptionNetwork", 1, 0, 0, false},
    {"Display", "Show on character select", widget_kind::checkbox, check2, row2, "ShowOptionVsPlayerCom", 1, 0, 0, false},
    {"Display", "Show on loading screen", widget_kind::checkbox, check2, row3, "ShowOptionVsPlayerCom", 0, 0, 0, false},
    {"Display", "Show on battle", widget_kind::checkbox, check2, row4, "ShowOptionVsPlayerCom", 1, 0, 0, false},
    {"Display", "Show on loading screen", widget_kind::checkbox, check3, row2, "ShowOptionWatching", 1, 0, 0, false},
    {"Display", "Show on battle", widget_kind::checkbox, check3, row3, "ShowOptionWatching", 1, 0, 0, false},
    {"Display", "Show on network", widget_kind::checkbox, check1, row1, "ShowOptionNetwork", 1, 0, 0, false},
    {"Display", "Show on VsPlayer/VsCom", widget_kind::checkbox, check2, row1, "ShowOptionVsPlayerCom", 1, 0, 0, false},
    {"Display", "Show on watching", widget_kind::checkbox, check3, row1, "ShowOptionWatching", 1, 0, 0, false},
    {"Hotkeys", "Open/Close the preview menu", widget_kind::hotkey, 327, 42, "Hotkeys", 114, 0, 0, false},
};

// The live preview below the tab bar: the box of the pixels that differ.
screen::box_s preview_change(const host_pixels& a, const host_pixels& b) {
  screen::box_s box{640, 480, 0, 0};
  for (int y = 106; y < 480; ++y)
    for (int x = 71; x < 569; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1), box.y1 = std::max(box.y1, y + 1);
      }
  return box;
}

struct WidgetSession : Session {
  explicit WidgetSession(const std::string& hint) : Session(hint) {}

  // The widget as a text field, the text typed (Dear ImGui applies it as it
  // is typed), Enter: true when the frame of the typing wrote the ini file.
  bool typed(const widget_s& w, const std::wstring& text) {
    edit_as_text(w.x, w.y);
    remove_ini(*this);
    type(text);
    const bool written = !ini_gone(*this);
    key(VK_RETURN);
    return written;
  }
  double value(const widget_s& w) { return std::atof(saved(w.section, w.label).c_str()); }
};

class SettingsWidgets : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SettingsWidgets, EachWritesItsOwnOptionWithinItsRangeInTheFrameOfTheChange) {
  WidgetSession s(std::string("widgets_") + GetParam());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab(GetParam());
  for (const widget_s& w : widgets) {
    if (std::strcmp(w.tab, GetParam()) != 0) continue;
    SCOPED_TRACE(std::string(w.section ? w.section : "preview") + "/" + w.label);
    switch (w.kind) {
      case widget_kind::slider:
      case widget_kind::drag: {
        s.move(600, 300);
        s.frames(2);
        const host_pixels before = s.pixels();
        EXPECT_TRUE(s.typed(w, L"1e39"));
        EXPECT_NEAR(s.value(w), w.max, 1e-4) << "typed above the range";
        if (w.grows_preview) {
          s.move(600, 300);
          s.frames(2);
          const screen::box_s grown = preview_change(before, s.pixels());
          EXPECT_GT(grown.y1 - grown.y0, 40) << "the preview's numbers drawn at the new size";
        }
        EXPECT_TRUE(s.typed(w, L"-inf"));
        EXPECT_NEAR(s.value(w), w.min, 1e-4) << "typed below the range";
        s.move(600, 300);
        s.frame();
        const host_pixels at_min = s.pixels();
        EXPECT_FALSE(s.typed(w, L"nan")) << "no number: nothing saved";
        s.move(600, 300);
        s.frame();
        EXPECT_TRUE(settings::same_region(at_min, s.pixels(), 70, w.y - 9, 570, w.y + 9)) << "the value stays";
        // Pressed away from the typing's click, so as not to be its double-click.
        if (w.kind == widget_kind::drag) {
          // 15 pixels at the drag's speed, rounded to the shown format in
          // each frame: "%.0f" would round 0.1 x 15 to 2.
          remove_ini(s);
          s.drag(w.x + 10, w.y, w.x + 25, w.y, 3);
          ASSERT_FALSE(ini_gone(s));
          EXPECT_NEAR(s.value(w), w.min + 15 * w.speed, 1e-4) << "15 pixels at the drag's speed";
        } else {
          // A click sets the value at its place, rounded to three decimals.
          remove_ini(s);
          s.click(w.x + 10, w.y);
          ASSERT_FALSE(ini_gone(s));
          const double thousandths = s.value(w) * 1000, tenths = s.value(w) * 10;
          EXPECT_NEAR(thousandths, std::round(thousandths), 0.01) << s.value(w);
          EXPECT_GT(std::abs(tenths - std::round(tenths)), 0.001) << s.value(w) << " holds three decimals";
        }
        // A typed "-0" is stored as 0.
        if (w.min <= 0 && w.max >= 0) {
          EXPECT_TRUE(s.typed(w, L"-0"));
          EXPECT_EQ(s.saved(w.section, w.label), "0.000000");
        }
        break;
      }
      case widget_kind::preview: {
        // Typed values beyond the range show as its ends; nothing is saved.
        remove_ini(s);
        const std::pair<const wchar_t*, const wchar_t*> same[] = {{L"99999999999", L"99"}, {L"-99999999999", L"0"}};
        for (const auto& pair : same) {
          s.typed(w, pair.first);
          s.move(600, 300);
          const host_pixels typed = s.pixels();
          s.typed(w, pair.second);
          s.move(600, 300);
          EXPECT_TRUE(settings::same_region(typed, s.pixels(), 71, 106, 569, 479)) << test::narrow(pair.first);
        }
        EXPECT_TRUE(ini_gone(s));
        // A drag of 15 pixels moves the number by 15 at its speed.
        s.typed(w, L"0");
        s.drag(w.x + 10, w.y, w.x + 25, w.y, 3);
        s.move(600, 300);
        const host_pixels dragged = s.pixels();
        s.typed(w, std::to_wstring(int(15 * w.speed)));
        s.move(600, 300);
        EXPECT_TRUE(settings::same_region(dragged, s.pixels(), 71, 106, 569, 479)) << "dragged to 15";
        break;
      }
      case widget_kind::checkbox: {
        s.move(w.x, w.y);
        s.frame();
        s.press();
        remove_ini(s);
        s.release();
        ASSERT_FALSE(ini_gone(s)) << "saved in the frame of the click";
        EXPECT_EQ(s.saved(w.section, w.label), w.min ? "0" : "1");
        break;
      }
      case widget_kind::color: {
        // Red moves towards the other end; green, blue and alpha stay.
        const uint32_t old = uint32_t(int32_t(w.min));
        const bool full_red = (old & 0xFF) == 0xFF;
        remove_ini(s);
        s.drag(w.x, w.y, w.x + (full_red ? -40 : 40), w.y, 4);
        ASSERT_FALSE(ini_gone(s));
        const uint32_t now = uint32_t(std::atol(s.saved(w.section, w.label).c_str()));
        EXPECT_NE(now & 0xFF, old & 0xFF);
        EXPECT_EQ(now >> 8, old >> 8);
        // A typed red beyond 0..255 is held at the end it passes, on the
        // screen as in the file.
        const struct {
          const wchar_t *typed, *end;
          uint32_t red;
        } beyond[] = {{L"999", L"255", 255}, {L"-5", L"0", 0}, {L"99999999999", L"255", 255}};
        for (const auto& b : beyond) {
          s.typed(w, b.typed);
          s.move(600, 300);
          s.frame();
          const host_pixels shown = s.pixels();
          const uint32_t saved = uint32_t(std::atol(s.saved(w.section, w.label).c_str()));
          EXPECT_EQ(saved & 0xFF, b.red) << test::narrow(b.typed);
          EXPECT_EQ(saved >> 8, old >> 8) << test::narrow(b.typed);
          s.typed(w, b.end);
          s.move(600, 300);
          s.frame();
          EXPECT_TRUE(settings::same_region(shown, s.pixels(), 70, w.y - 9, 570, w.y + 9)) << test::narrow(b.typed);
        }
        break;
      }
      case widget_kind::hotkey: {
        s.click(w.x, w.y);
        s.move(600, 300);
        remove_ini(s);
        host_key('K', true);
        s.frame();
        ASSERT_FALSE(ini_gone(s)) << "saved in the frame of the key";
        host_key('K', false);
        s.frame();
        EXPECT_EQ(s.saved(w.section, w.label), "75");
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tabs, SettingsWidgets, testing::Values("Position", "Text", "BG", "Display", "Hotkeys"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The window is black at 30 % over the host's picture, where no widget is.
TEST(SettingsWindow, BackgroundIsBlackAtThirtyPercent) {
  Session s("window_alpha");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("About");
  s.move(600, 300);
  s.frames(2);
  const host_pixels p = s.pixels();
  EXPECT_EQ(p.at(600, 60) & 0xFFFFFF, host_clear_color & 0xFFFFFF) << "the host's picture beside the window";
  const uint32_t inside = p.at(500, 60);
  for (int shift : {0, 8, 16}) {
    const double host = (host_clear_color >> shift) & 0xFF;
    EXPECT_NEAR((inside >> shift) & 0xFF, host * 0.7, 1.5) << "channel at bit " << shift;
  }
}
