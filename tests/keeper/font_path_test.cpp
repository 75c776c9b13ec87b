// "Font path" as the real module settles it at construction, seen in the ini
// file after load: kept, resolved below the module's folder, or cleared.
#include <gtest/gtest.h>

#include "tests/keeper/keeper_support.h"
#include "tests/support/support.h"

using keeper_test::last_write_time;
using keeper_test::make_old;

namespace {

const char* const input_prefix = "[Preview]\nFont size=20\nFont path=";

std::string saved(const std::string& font_path) {
  return "[Preview]\r\nFont size = 20\r\nFont path = " + font_path + "\r\n";
}

}  // namespace

TEST(FontPath, SettledAtLoadAsSeenInTheIniFile) {
  // The host's current folder holds one font file; the module's folder
  // another, in a sub-folder, plus a file with a non-ASCII name.
  const std::wstring current = test::fresh_dir("font-cwd");
  test::write_file(current + L"\\cwd-font.ttf", "font");
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  const std::string elsewhere = test::narrow(test::fresh_dir("font-elsewhere"));
  test::write_file(test::widen(elsewhere) + L"\\face.ttf", "font");

  struct Case {
    const char* what;
    std::string typed;
    std::string settled;  // "<module>" stands for the module's folder in UTF-8
  };
  const Case cases[] = {
      {"absolute, as typed", elsewhere + "\\face.ttf", elsewhere + "\\face.ttf"},
      {"absolute with forward slashes", elsewhere + "/face.ttf", elsewhere + "/face.ttf"},
      {"relative to the current folder", "cwd-font.ttf", "cwd-font.ttf"},
      {"relative to the module folder", "fonts/score.ttf", "<module>/fonts/score.ttf"},
      {"backslashes below the module folder", "fonts\\score.ttf", "<module>/fonts\\score.ttf"},
      {"non-ASCII name below the module folder", "fonts/\xC3\xA9t\xC3\xA9.ttf", "<module>/fonts/\xC3\xA9t\xC3\xA9.ttf"},
      {"missing everywhere", "nowhere.ttf", ""},
      {"missing folder on the way", "no-such-folder/score.ttf", ""},
      {"a folder", elsewhere, ""},
      {"a folder below the module folder", "fonts", ""},
      {"not UTF-8", "fonts/\xE9t\xE9.ttf", ""},
      {"wildcards", "fonts/*.ttf", ""},
      {"unreachable share", "\\\\no-such-host\\share\\score.ttf", ""},
      {"device name", "nul", ""},
      {"too long", std::string(400, 'a') + ".ttf", ""},
  };
  for (const Case& c : cases) {
    test::ModuleCopy copy("font-path");
    const std::string module = test::narrow(copy.folder);
    CreateDirectoryW((copy.folder + L"\\fonts").c_str(), nullptr);
    test::write_file(copy.folder + L"\\fonts\\score.ttf", "font");
    test::write_file(copy.folder + L"\\fonts\\" + test::widen("\xC3\xA9t\xC3\xA9.ttf"), "font");
    test::write_file(copy.ini_path, input_prefix + c.typed + "\n");
    std::string expected = c.settled;
    if (expected.compare(0, 8, "<module>") == 0) expected = module + expected.substr(8);
    ASSERT_TRUE(copy.load()) << c.what;
    EXPECT_EQ(copy.ini(), saved(expected)) << c.what;
    copy.unload();
  }
}

// A relative path found at the first start is stored in full, so the next
// start keeps it as it is and still saves the file.
TEST(FontPath, ResolvedPathIsKeptAtTheNextStart) {
  test::ModuleCopy copy("font-next-start");
  CreateDirectoryW((copy.folder + L"\\fonts").c_str(), nullptr);
  test::write_file(copy.folder + L"\\fonts\\score.ttf", "font");
  test::write_file(copy.ini_path, std::string(input_prefix) + "fonts/score.ttf\n");
  ASSERT_TRUE(copy.load());
  copy.unload();
  const std::string first = copy.ini();
  EXPECT_EQ(first, saved(test::narrow(copy.folder) + "/fonts/score.ttf"));
  make_old(copy.ini_path);
  const ULONGLONG time = last_write_time(copy.ini_path);
  ASSERT_TRUE(copy.load());
  copy.unload();
  EXPECT_EQ(copy.ini(), first);
  EXPECT_NE(last_write_time(copy.ini_path), time);
}

// The module folder of a module deep below the host's folder, up to beyond
// MAX_PATH, as a relative "Font path" shows it: the folder without a trailing
// separator, then "/".
TEST(FontPath, ModuleInALongSubFolder) {
  for (const size_t length : {230, 259, 260, 400}) {
    test::ModuleCopy copy("font-deep");
    ASSERT_TRUE(test::move_to_long_folder(copy, length)) << length;
    test::write_file(copy.folder + L"\\score.ttf", "font");
    test::write_file(copy.ini_path, std::string(input_prefix) + "score.ttf\n");
    ASSERT_TRUE(copy.load()) << length;
    EXPECT_EQ(copy.ini(), saved(test::narrow(copy.folder) + "/score.ttf")) << length;
    copy.unload();
  }
}
