// The real module in a fresh folder: what its construction does to the ini
// file beside it, seen in the file's bytes after load and unload.
#include <gtest/gtest.h>

#include "tests/keeper/keeper_support.h"
#include "tests/support/support.h"

using keeper_test::fixture;
using keeper_test::last_write_time;
using keeper_test::make_old;

TEST(KeeperModuleIni, StartWithoutAFileCreatesAnEmptyOneAndUnloadWritesNothing) {
  test::ModuleCopy copy("no-ini");
  ASSERT_FALSE(test::file_exists(copy.ini_path));
  ASSERT_TRUE(copy.load());
  ASSERT_TRUE(test::file_exists(copy.ini_path));
  EXPECT_EQ(copy.ini(), "");
  make_old(copy.ini_path);
  const ULONGLONG time = last_write_time(copy.ini_path);
  copy.unload();
  EXPECT_EQ(copy.ini(), "");
  EXPECT_EQ(last_write_time(copy.ini_path), time);
}

// Loading alone writes nothing unless "Font path" is set: these files keep
// their bytes, though a save would lay them out anew.
TEST(KeeperModuleIni, FileWithoutFontPathIsNotWritten) {
  const std::string files[] = {
      "",
      "[Preview]\nFont size=20\nFont path=\n",
      "\xEF\xBB\xBF[preview]\r\nfont size = 12.5  \r\n\r\n\r\n\r\n[Position]\r\nSpacing=1e1",
  };
  for (const std::string& bytes : files) {
    test::ModuleCopy copy("kept-ini");
    test::write_file(copy.ini_path, bytes);
    make_old(copy.ini_path);
    const ULONGLONG time = last_write_time(copy.ini_path);
    ASSERT_TRUE(copy.load());
    copy.unload();
    EXPECT_EQ(copy.ini(), bytes);
    EXPECT_EQ(last_write_time(copy.ini_path), time) << bytes;
  }
}

// A hand-edited file with a "Font path" that names nothing: the path is
// cleared and the whole store saved at construction, laid out anew.
TEST(KeeperModuleIni, HandEditedFileIsWrittenBackInItsOwnOrder) {
  test::ModuleCopy copy("hand-edited");
  test::write_file(copy.ini_path, fixture("hand_edited.ini"));
  ASSERT_TRUE(copy.load());
  EXPECT_EQ(copy.ini(), fixture("hand_edited.saved.ini"));
  copy.unload();
  EXPECT_EQ(copy.ini(), fixture("hand_edited.saved.ini"));
}

TEST(KeeperModuleIni, AnyBytesLoad) {
  std::string noise;
  uint32_t state = 99;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    noise += char(state >> 24);
  }
  const char with_nul[] = "[Preview]\0Font path = x.ttf\r\n";
  const std::string files[] = {
      noise,
      "[Preview]\r\n" + std::string(1 << 20, 'k') + " = " + std::string(1 << 20, 'v') + "\r\n",
      std::string(with_nul, sizeof(with_nul) - 1),
      "\xEF\xBB\xBF",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[\r\n]]]]]]]]]]]]]]]\r\n==========\r\n",
  };
  for (const std::string& bytes : files) {
    test::ModuleCopy copy("any-bytes");
    test::write_file(copy.ini_path, bytes);
    ASSERT_TRUE(copy.load());
    copy.unload();
    EXPECT_EQ(copy.ini(), bytes);
  }
}

// The ini file is the module's name less its last four characters, plus ".ini".
TEST(KeeperModuleIni, NamedAfterTheModuleFile) {
  const std::pair<std::wstring, std::wstring> names[] = {
      {L"Other.dll", L"Other.ini"},
      {L"score.mod", L"score.ini"},
      {L"UPPER.DLL", L"UPPER.ini"},
  };
  for (const auto& [module, ini] : names) {
    test::ModuleCopy copy("named", module);
    ASSERT_TRUE(copy.load());
    EXPECT_TRUE(test::file_exists(copy.folder + L"\\" + ini)) << test::narrow(ini);
    copy.unload();
  }
}

// Where the ini file cannot be written (here a folder stands in its place),
// the module loads, works on its defaults and leaves nothing behind.
TEST(KeeperModuleIni, UnwritableIniLoadsQuietly) {
  test::ModuleCopy copy("unwritable");
  ASSERT_TRUE(CreateDirectoryW(copy.ini_path.c_str(), nullptr));
  ASSERT_TRUE(copy.load());
  copy.unload();
  EXPECT_TRUE(GetFileAttributesW(copy.ini_path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(test::file_exists(copy.ini_path + L".tmp"));
}
