// The settings store and the option records, built into the test program: the
// reading rules, the file as saves write it, and saves that cannot reach the file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "keeper/marvane.h"
#include "tests/keeper/keeper_support.h"
#include "tests/support/random.h"
#include "tests/support/support.h"

using keeper_test::IniFile;

namespace {

std::string line(const std::string& section, const std::string& key, const std::string& text) {
  return "[" + section + "]\r\n" + key + " = " + text + "\r\n";
}

}  // namespace

TEST(IniStore, OneFloatOnAnEmptyStoreGivesTwoLines) {
  IniFile file("two-lines", "");
  Marvane keeper(file.path);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\n");
}

// Each row is one hand-written value; the option reads it as the rule says.
TEST(OptionReading, TextsReadAsTheRulesSay) {
  const float white[4] = {1, 1, 1, 1};
  const float max_positive[4] = {1, 1, 1, 127 * 0.003921569f};
  const float min_negative[4] = {0, 0, 0, 128 * 0.003921569f};
  const float half_red[4] = {1, 0, 0, 127 * 0.003921569f};
  const float black[4] = {0, 0, 0, 1};
  const float transparent[4] = {0, 0, 0, 0};
  auto color_is = [](const float expected[4]) {
    return [expected](const Marvane& k, const ColorOption& option) {
      (void)k;
      for (int i = 0; i < 4; ++i)
        if (option.value[i] != expected[i]) return false;
      return true;
    };
  };
  auto font_size_is = [](float expected) {
    return [expected](const Marvane& k) {
      return std::isnan(expected) ? std::isnan(k.font_size.value) : k.font_size.value == expected;
    };
  };
  const std::string digits64 = "1." + std::string(62, '0');  // 64 characters
  const std::string digits63 = "1." + std::string(61, '0');
  struct Case {
    const char* what;
    std::string section, key, text;
    std::function<bool(const Marvane&)> holds;
  };
  const Case cases[] = {
      {"float with trailing blanks", "Preview", "Font size", "12.5  \t", font_size_is(12.5f)},
      {"float exponent", "Preview", "Font size", "1e1", font_size_is(10.0f)},
      {"float hexadecimal", "Preview", "Font size", "0x1p4", font_size_is(16.0f)},
      {"float infinity", "Preview", "Font size", "-inf", font_size_is(-INFINITY)},
      {"float not-a-number", "Preview", "Font size", "nan", font_size_is(NAN)},
      {"float beyond double", "Preview", "Font size", "1e400", font_size_is(INFINITY)},
      {"float with unit", "Preview", "Font size", "20px", font_size_is(18.0f)},
      {"float empty", "Preview", "Font size", "", font_size_is(18.0f)},
      {"float of 64 characters", "Preview", "Font size", digits64, font_size_is(18.0f)},
      {"float of 63 characters", "Preview", "Font size", digits63, font_size_is(1.0f)},
      {"float narrowed", "Preview", "P1 x offset", "4.6", [](const Marvane& k) { return k.p1_x_offset.value == 4.6f; }},
      {"bool 2", "ShowOptionNetwork", "Show on loading screen", "2",
       [](const Marvane& k) { return k.net_loading_screen.value; }},
      {"bool -1", "ShowOptionNetwork", "Show on loading screen", "-1",
       [](const Marvane& k) { return k.net_loading_screen.value; }},
      {"bool 0x0", "ShowOptionNetwork", "Show on battle", "0x0",
       [](const Marvane& k) { return !k.net_battle.value; }},
      {"bool 0x alone", "ShowOptionNetwork", "Show on battle", "0x",
       [](const Marvane& k) { return k.net_battle.value; }},
      {"bool 1.0", "ShowOptionNetwork", "Show on loading screen", "1.0",
       [](const Marvane& k) { return !k.net_loading_screen.value; }},
      {"bool 0", "ShowOptionWatching", "Show on loading screen", "0",
       [](const Marvane& k) { return !k.watch_loading_screen.value; }},
      {"colour 4294967295", "Preview", "Font color", "4294967295",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.font_color); }},
      {"colour 0xFFFFFFFF", "Preview", "Font color", "0xFFFFFFFF",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.font_color); }},
      {"colour -1", "Preview", "BG color", "-1", [=](const Marvane& k) { return color_is(white)(k, k.bg_color); }},
      {"colour below the 32-bit range", "Preview", "BG color", "-99999999999",
       [=](const Marvane& k) { return color_is(min_negative)(k, k.bg_color); }},
      {"colour lower-case hexadecimal", "Preview", "Stroke color", "0x7f0000ff",
       [=](const Marvane& k) { return color_is(half_red)(k, k.stroke_color); }},
      {"colour hexadecimal beyond 0x7FFFFFFF", "Preview", "Stroke color", "0xFF0000FF",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.stroke_color); }},
      {"colour 0", "Preview", "Stroke color", "0",
       [=](const Marvane& k) { return color_is(transparent)(k, k.stroke_color); }},
      {"colour with leftover", "Preview", "Stroke color", "0x00000000g",
       [=](const Marvane& k) { return color_is(black)(k, k.stroke_color); }},
      {"hotkey beyond key codes", "Hotkeys", "Open/Close the preview menu", "99999",
       [](const Marvane& k) { return k.menu_hotkey.value == 99999; }},
      {"hotkey hexadecimal", "Hotkeys", "Open/Close the preview menu", "0x71",
       [](const Marvane& k) { return k.menu_hotkey.value == 0x71; }},
      {"hotkey by name", "Hotkeys", "Open/Close the preview menu", "F3",
       [](const Marvane& k) { return k.menu_hotkey.value == 114; }},
      {"font path that is no valid UTF-8", "Preview", "Font path", "\xC3\xA9 = \xFF",
       [](const Marvane& k) { return k.font_path.value.empty(); }},
      {"names in lower case", "preview", "font size", "30", font_size_is(30.0f)},
  };
  for (const Case& c : cases) {
    IniFile file("reading", line(c.section, c.key, c.text));
    Marvane keeper(file.path);
    EXPECT_TRUE(c.holds(keeper)) << c.what << ": \"" << c.text << "\"";
  }
}

TEST(OptionReading, RejectedTextStaysInTheFileUntilItsOptionIsSaved) {
  IniFile file("rejected", "[Position]\r\nPosition Y = 20px\r\nSpacing = 7\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.position_y.value, 4.0f);
  keeper.spacing.save();
  EXPECT_EQ(file.bytes(), "[Position]\r\nPosition Y = 20px\r\nSpacing = 7.000000\r\n");
  keeper.position_y.save();
  EXPECT_EQ(file.bytes(), "[Position]\r\nPosition Y = 4.000000\r\nSpacing = 7.000000\r\n");
}

TEST(IniStore, NamesKeepTheirCaseAndPlaceAndADuplicateKeyIsWrittenOnce) {
  IniFile file("names",
               "[preview]\r\nfont size = 12\r\nBG scale = 2\r\nFONT SIZE = 14\r\n[Position]\r\nspacing = 5\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.font_size.value, 14.0f);  // the later value counts
  EXPECT_EQ(keeper.bg_scale.value, 2.0f);
  EXPECT_EQ(keeper.spacing.value, 5.0f);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  keeper.spacing.save();
  EXPECT_EQ(file.bytes(),
            "[preview]\r\nfont size = 20.000000\r\nBG scale = 2\r\n\r\n\r\n[Position]\r\nspacing = 5.000000\r\n");
}

// Any bytes load; every value the reader cannot take keeps its default.
TEST(IniLoad, BadBytesLoadWithDefaults) {
  const std::string noise = test::Random(12345).bytes(70000);
  const std::string long_text(300000, 'x');
  const std::string inputs[] = {
      noise,
      "[Preview]\r\nFont size = " + long_text + "\r\n" + long_text + " = 5\r\n[" + long_text + "]\r\n",
      "[Preview]\r\nFont path = " + long_text + ".ttf\r\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "[",
      "=",
      "]\r\n[]\r\n[ ]\r\n = \r\n\t=\t\r\n",
      "[[[[[[Preview]]]]\r\nFont size = 40\r\n",
      "\r\r\r\n\n\n\r",
      "[Preview]\r\nStroke color = 0x\r\nBG color = --1\r\nUse custom BG = +\r\nFont size = .\r\n",
  };
  IniFile reference_file("bad-reference", "");
  Marvane reference(reference_file.path);
  for (const std::string& input : inputs) {
    IniFile file("bad", input);
    Marvane keeper(file.path);
    EXPECT_TRUE(keeper.font_size.value == 18.0f || keeper.font_size.value == 30.0f) << keeper.font_size.value;
    EXPECT_EQ(keeper.bg_scale.value, 1.0f);
    EXPECT_EQ(pack_color(keeper.stroke_color.value), pack_color(reference.stroke_color.value));
    EXPECT_EQ(pack_color(keeper.bg_color.value), 0);
    EXPECT_EQ(keeper.use_custom_bg.value, true);
    EXPECT_EQ(keeper.font_path.value, "");
    EXPECT_EQ(keeper.menu_hotkey.value, 114);
  }
}

// SimpleIni would stop at a NUL byte and the next save would drop the rest of
// the file: a NUL reads as a blank.
TEST(IniLoad, NulByteReadsAsABlank) {
  const std::string nul(1, '\0');
  IniFile file("nul", "[Preview]\r\nFont size = 30\r\n" + nul + "BG scale = 3" + nul + "\r\nStroke width = 2" + nul +
                          "5\r\n[Position]\r\nSpacing = 7\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.font_size.value, 30.0f);
  EXPECT_EQ(keeper.bg_scale.value, 3.0f);
  EXPECT_EQ(keeper.stroke_width.value, 1.5f) << "2 5 is no number";
  EXPECT_EQ(keeper.spacing.value, 7.0f);
  keeper.font_size.save();
  EXPECT_EQ(file.bytes(),
            "[Preview]\r\nFont size = 30.000000\r\nBG scale = 3\r\nStroke width = 2 5\r\n\r\n\r\n[Position]\r\n"
            "Spacing = 7\r\n");
}

// A save whose replace step fails leaves the old file whole, leaves no
// temporary file behind and keeps the new value in the store; the next save
// that can replace the file writes it.
TEST(IniSave, FailedReplaceLeavesTheOldFile) {
  const std::string old_bytes = "[Preview]\r\nFont size = 30.000000\r\n";
  const std::string new_bytes = "[Preview]\r\nFont size = 20.000000\r\n";
  struct Blocker {
    const char* what;
    std::function<HANDLE(const std::wstring&)> block;
    std::function<void(const std::wstring&, HANDLE)> release;
  };
  const Blocker blockers[] = {
      {"held open without delete sharing",
       [](const std::wstring& path) {
         return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
       },
       [](const std::wstring&, HANDLE handle) { CloseHandle(handle); }},
      {"read-only",
       [](const std::wstring& path) {
         SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
         return HANDLE(nullptr);
       },
       [](const std::wstring& path, HANDLE) { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); }},
  };
  for (const Blocker& blocker : blockers) {
    IniFile file("replace-fails", old_bytes);
    Marvane keeper(file.path);
    HANDLE handle = blocker.block(file.path);
    keeper.font_size.value = 20.0f;
    keeper.font_size.save();
    EXPECT_EQ(file.bytes(), old_bytes) << blocker.what;
    EXPECT_FALSE(test::file_exists(file.path + L".tmp")) << blocker.what;
    EXPECT_EQ(keeper.font_size.value, 20.0f);
    EXPECT_STREQ(keeper.ini->GetValue("Preview", "Font size", ""), "20.000000");
    blocker.release(file.path, handle);
    keeper.bg_scale.save();
    EXPECT_EQ(file.bytes(), new_bytes + "BG scale = 1.000000\r\n") << blocker.what;
    EXPECT_FALSE(test::file_exists(file.path + L".tmp")) << blocker.what;
  }
}

// No file can be written where the folder is missing: the keeper still works
// in memory, and nothing is reported.
TEST(IniSave, UnwritableFolderChangesTakeEffectInMemory) {
  const std::wstring folder = test::fresh_dir("unwritable") + L"\\missing";
  const std::wstring path = folder + L"\\marvane.ini";
  Marvane keeper(path);
  EXPECT_EQ(keeper.font_size.value, 18.0f);
  keeper.font_size.value = 25.0f;
  keeper.font_size.save();
  keeper.use_custom_bg.value = false;
  keeper.use_custom_bg.save();
  EXPECT_EQ(keeper.font_size.value, 25.0f);
  EXPECT_STREQ(keeper.ini->GetValue("Preview", "Font size", ""), "25.000000");
  keeper.current_score[0] = 3;
  keeper.reset_all();
  EXPECT_EQ(keeper.font_size.value, 18.0f);
  EXPECT_TRUE(keeper.use_custom_bg.value);
  EXPECT_EQ(keeper.current_score[0], 0);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Where no temporary file can be made beside the ini file (here a folder
// stands at its name; under Wine as root a folder's permissions refuse
// nothing), a writable ini file is written in place, and a read-only one is
// left as it is.
TEST(IniSave, NoTemporaryFileWritesTheIniInPlace) {
  const std::string old_bytes = "[Preview]\r\nFont size = 30.00000000000000000000000000\r\n";
  IniFile file("in-place", old_bytes);
  ASSERT_TRUE(CreateDirectoryW((file.path + L".tmp").c_str(), nullptr));
  Marvane keeper(file.path);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\n");
  keeper.bg_scale.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 1.000000\r\n");

  SetFileAttributesW(file.path.c_str(), FILE_ATTRIBUTE_READONLY);
  keeper.font_size.value = 40.0f;
  keeper.font_size.save();
  SetFileAttributesW(file.path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 1.000000\r\n");
}
