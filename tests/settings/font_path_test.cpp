// "Font path" on the "Text" tab: typing changes nothing saved; Enter or
// "set" resolves the text, saves it and asks for the fonts again; bad text
// never breaks the window.
#include <gtest/gtest.h>

#include <windows.h>

#include "host/input.h"
#include "tests/settings/settings_session.h"

using settings::Session;

namespace {

constexpr int field_x = 200, field_y = 28;  // the text field, left of its label
constexpr int set_x = 477;                  // the "set" button right of the label

struct FontPathSession : Session {
  explicit FontPathSession(const std::string& hint, const std::string& ini_text = "") : Session(hint, ini_text) {}
  bool ready() {
    if (!ok() || !open()) return false;
    tab("Text");
    return true;
  }
  void focus_field() { click(field_x, field_y); }
  void enter() { key(VK_RETURN); }
  std::string font_path() { return saved("Preview", "Font path"); }
  bool file_gone() { return !test::file_exists(copy.ini_path); }
  void forget_file() { DeleteFileW(copy.ini_path.c_str()); }
  // The window still draws: its preview picture fills the bottom.
  bool still_drawing() {
    if (!frames(2)) return false;
    host_pixels p = pixels();
    return !p.empty() && (p.at(320, 300) & 0xFFFFFF) != (host_clear_color & 0xFFFFFF);
  }
};

}  // namespace

TEST(SettingsFontPath, TypedTextIsSavedOnlyOnEnterAndResolvedBesideTheModule) {
  FontPathSession s("font_path_enter");
  test::write_file(s.copy.folder + L"\\face.ttf", "not really a font");
  ASSERT_TRUE(s.ready());
  s.forget_file();
  s.focus_field();
  s.type(L"face.ttf", true);
  s.move(600, 300);
  s.frames(3);
  EXPECT_TRUE(s.file_gone()) << "typing saves nothing";
  screen::keep_screenshot("settings_font_path_typed");

  s.focus_field();
  s.enter();
  ASSERT_FALSE(s.file_gone());
  // The module's folder, a forward slash, the typed name; UTF-8.
  EXPECT_EQ(s.font_path(), test::narrow(s.copy.folder) + "/face.ttf");
  EXPECT_TRUE(s.still_drawing()) << "a file that is no font leaves the fonts empty, nothing breaks";
  screen::keep_screenshot("settings_font_path_resolved");
}

TEST(SettingsFontPath, SetButtonAppliesTheTypedTextToo) {
  FontPathSession s("font_path_set");
  ASSERT_TRUE(s.ready());
  s.focus_field();
  s.type(L"nothing here.ttf");
  s.forget_file();
  s.click(set_x, field_y);
  ASSERT_FALSE(s.file_gone());
  EXPECT_EQ(s.font_path(), "") << "a name of no file is cleared, and the empty text saved";
  EXPECT_TRUE(s.still_drawing());
}

struct bad_path_s {
  const char* name;
  std::wstring (*text)(const Session&);
  bool kept;  // the text names a regular file and is kept as it is
};

class SettingsFontPathBad : public testing::TestWithParam<bad_path_s> {};

TEST_P(SettingsFontPathBad, NoCrashAndTheFileHoldsWhatTheResolutionGives) {
  const bad_path_s& c = GetParam();
  FontPathSession s(std::string("font_path_") + c.name);
  ASSERT_TRUE(s.ready());
  const std::wstring text = c.text(s);
  s.focus_field();
  s.type(text);
  s.move(600, 300);
  s.frames(2);
  screen::keep_screenshot(std::string("settings_font_path_") + c.name);
  s.forget_file();
  s.focus_field();
  s.enter();
  ASSERT_FALSE(s.file_gone());
  if (c.kept)
    EXPECT_EQ(s.font_path(), test::narrow(text));
  else
    EXPECT_EQ(s.font_path(), "");
  EXPECT_TRUE(s.still_drawing());
  // The window answers as before: a tab still switches.
  s.tab("Position");
  s.click(320, 95);
  EXPECT_EQ(s.saved("Position", "Spacing"), "122.000000");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SettingsFontPathBad,
    testing::Values(
        // Characters of several planes: Latin-1, CJK, and a pair of UTF-16
        // surrogates (U+1D11E), then a lone high surrogate.
        bad_path_s{"planes",
                   [](const Session&) { return std::wstring(L"f\u00e9\u65e5\u672c\xD834\xDD1E\xD800z.ttf"); },
                   false},
        bad_path_s{"long", [](const Session&) { return std::wstring(1000, L'a'); }, false},
        bad_path_s{"folder", [](const Session& s) { return s.copy.folder; }, false},
        // The module itself: a regular file, kept, but no font.
        bad_path_s{"not_a_font", [](const Session& s) { return s.copy.dll_path; }, true}),
    [](const testing::TestParamInfo<bad_path_s>& info) { return info.param.name; });

// A path the user empties is saved empty: the old face does not come back at
// the next start.
TEST(SettingsFontPath, ClearingAPathSetBeforeIsSaved) {
  const std::wstring folder = test::fresh_dir("font_path_clear");
  test::write_file(folder + L"\\face.otf", test::read_file(test::win_path(MARVANE_DISPLAY_FACE_FILE)));
  const std::string face = test::narrow(folder) + "\\face.otf";
  FontPathSession s("font_path_clear", test::ini_text({"Preview/Font path=" + face}));
  ASSERT_TRUE(s.ready());
  EXPECT_EQ(s.font_path(), face);
  s.focus_field();
  host_set_key_held(VK_CONTROL, true);
  s.key('A');
  host_set_key_held(VK_CONTROL, false);
  s.key(VK_BACK);
  s.enter();
  EXPECT_EQ(s.font_path(), "") << "the cleared path is saved";
  EXPECT_TRUE(s.still_drawing());
}

// "Font size" as the file holds it, whatever it holds: the fonts build at the
// nearest size the atlas holds, the score and the preview draw, and the file
// keeps its text.
class SettingsStoredFontSize : public testing::TestWithParam<const char*> {};

TEST_P(SettingsStoredFontSize, BuildsWithinTheBoundsAndTheFileKeepsIt) {
  Session s(std::string("font_size_") + GetParam(), test::ini_text({std::string("Preview/Font size=") + GetParam()}));
  ASSERT_TRUE(s.ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.battle_frame());
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot(std::string("settings_font_size_") + GetParam());
  EXPECT_EQ(s.saved("Preview", "Font size"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsStoredFontSize, testing::Values("1000", "0", "-5", "nan", "inf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return "size_" + (name[0] == '-' ? "minus" + name.substr(1) : name);
                         });

// A face whose character map points past the end of its file, named by the
// file at start: kept out of the atlas like an unreadable file, the score and
// the window draw, and the path stays as the file holds it.
TEST(SettingsFontPath, ADamagedFaceAtStartIsKeptOutAndNothingBreaks) {
  std::string face = test::read_file(test::win_path(MARVANE_DISPLAY_FACE_FILE));
  ASSERT_GT(face.size(), 1000u);
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(face[at + i]);
    return v;
  };
  for (size_t i = 0; i < be(4, 2); ++i) {
    if (face.compare(12 + 16 * i, 4, "cmap") != 0) continue;
    const size_t cmap = be(12 + 16 * i + 8, 4);
    const uint32_t past_the_end = uint32_t(face.size() - cmap);
    for (size_t r = 0; r < be(cmap + 2, 2); ++r)
      for (int b = 0; b < 4; ++b) face[cmap + 8 + 8 * r + b] = char(past_the_end >> (24 - 8 * b));
  }
  const std::wstring folder = test::fresh_dir("font_path_damaged");
  test::write_file(folder + L"\\damaged.otf", face);
  const std::string path = test::narrow(folder) + "\\damaged.otf";
  FontPathSession s("font_path_damaged", test::ini_text({"Preview/Font path=" + path}));
  ASSERT_TRUE(s.ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.battle_frame());
  ASSERT_TRUE(s.ready());
  EXPECT_TRUE(s.still_drawing());
  EXPECT_EQ(s.font_path(), path);
}
