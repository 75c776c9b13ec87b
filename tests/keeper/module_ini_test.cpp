// The real module in a fresh folder: what its construction does to the ini
// file beside it, seen in the file's bytes after load and unload.
#include <gtest/gtest.h>

#include "host/d3d.h"
#include "host/input.h"
#include "host/menu.h"
#include "tests/keeper/keeper_support.h"
#include "tests/support/module_in_host.h"
#include "tests/support/random.h"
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
  const std::string noise = test::Random(99).bytes(200000);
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

namespace {

// Moves the copy's module file to a name that makes its path length characters long.
void lengthen(test::ModuleCopy& copy, size_t length) {
  const std::wstring name(length - copy.folder.size() - 1 - 4, L'm');
  const std::wstring dll_path = copy.folder + L"\\" + name + L".dll";
  ASSERT_TRUE(MoveFileW(copy.dll_path.c_str(), dll_path.c_str()));
  copy.dll_path = dll_path;
  copy.ini_path = copy.folder + L"\\" + name + L".ini";
}

}  // namespace

// A folder that the ANSI code page cannot name, module paths of 256 to 259
// characters (whose temporary file name passes MAX_PATH) and of MAX_PATH
// characters and more, and module folders as long: the ini file beside the
// module is created when missing, and a hand-edited one is read and written back.
TEST(KeeperModuleIni, AnyFolderNameAndLongModulePaths) {
  struct Case {
    const char* what;
    const char* hint;
    size_t length;         // of the module's path; 0 keeps the copy's own
    size_t folder_length;  // of the module's folder; 0 keeps the copy's own
  };
  const Case cases[] = {
      {"folder outside the ANSI code page", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, 0},  // 日本語
      {"module path of 256 characters", "long", 256, 0},
      {"module path of 259 characters", "long", 259, 0},
      {"module path of 260 characters", "long", 260, 0},
      {"module path of 262 characters", "long", 262, 0},
      {"module path of 300 characters", "long", 300, 0},
      {"module folder of 259 characters", "long", 0, 259},
      {"module folder of 260 characters", "long", 0, 260},
      {"module folder of 262 characters", "long", 0, 262},
      {"module folder of 400 characters", "long", 0, 400},
  };
  for (const Case& c : cases) {
    auto place = [&c](test::ModuleCopy& copy) {
      if (c.folder_length) {
        ASSERT_TRUE(test::move_to_long_folder(copy, c.folder_length)) << c.what;
      }
      if (c.length) lengthen(copy, c.length);
    };
    test::ModuleCopy created(c.hint);
    place(created);
    ASSERT_TRUE(created.load()) << c.what;
    created.unload();
    EXPECT_TRUE(test::file_exists(created.ini_path)) << c.what;
    EXPECT_EQ(created.ini(), "") << c.what;

    test::ModuleCopy edited(c.hint);
    place(edited);
    test::write_file(edited.ini_path, fixture("hand_edited.ini"));
    ASSERT_TRUE(edited.load()) << c.what;
    edited.unload();
    EXPECT_EQ(edited.ini(), fixture("hand_edited.saved.ini")) << c.what;
    EXPECT_FALSE(test::file_exists(edited.ini_path + L".tmp")) << c.what;
  }
}

// A file that exists but cannot be read is left as it is at load, never
// replaced by an empty one: here held open by a program that shares no
// reading, or too big to read whole (a sparse file of 5 GB).
TEST(KeeperModuleIni, UnreadableFileIsNotReplaced) {
  const std::string bytes = "[Preview]\r\nFont size = 30\r\nFont path = missing-font.ttf\r\n";
  {
    test::ModuleCopy copy("held");
    test::write_file(copy.ini_path, bytes);
    HANDLE holder = CreateFileW(copy.ini_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(copy.load());
    copy.unload();
    CloseHandle(holder);
    EXPECT_EQ(copy.ini(), bytes) << "held open";
  }
  {
    test::ModuleCopy copy("huge");
    HANDLE file = CreateFileW(copy.ini_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    LARGE_INTEGER huge;
    huge.QuadPart = 5LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file, huge, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    ASSERT_TRUE(copy.load());
    copy.unload();
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(copy.ini_path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow, ULONGLONG(huge.QuadPart)) << "too big";
    HANDLE again = CreateFileW(copy.ini_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    std::string head(bytes.size(), '\0');
    DWORD read = 0;
    ReadFile(again, &head[0], DWORD(head.size()), &read, nullptr);
    CloseHandle(again);
    EXPECT_EQ(head, bytes) << "too big";
    DeleteFileW(copy.ini_path.c_str());
  }
}

// A file held open at start by a program that shares nothing: the module
// comes up on its defaults, and its first change, made in the settings
// window once the file is free, keeps every other setting of the file.
TEST(KeeperModuleIni, FileHeldAtStartKeepsEveryOtherSettingAtTheFirstChange) {
  test::ModuleInHost module("held-at-start");
  const std::string bytes = test::ini_text(
      {"Position/Spacing=7", "Preview/Font size=30", "Preview/BG scale=2", "Hotkeys/Open/Close the preview menu=113"});
  test::write_file(module.copy.ini_path, bytes);
  HANDLE holder = CreateFileW(module.copy.ini_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(module.load_and_start());
  CloseHandle(holder);
  ASSERT_NE(host_create_device(), nullptr);
  host_release_all_keys();
  // The settings window, slid in over its first frames; then a click on the
  // "Spacing" slider of its first tab, about half way along.
  ASSERT_EQ(loader_pick_menu_entry(module.copy.module), host_activate_menu_result);
  auto frame = [] { ASSERT_TRUE(host_frame([] { host_menu_frame(); })); };
  for (int i = 0; i < 7; ++i) frame();
  host_mouse_move(151, 47);
  frame();
  frame();
  host_mouse_button(0, true);
  frame();
  host_mouse_button(0, false);
  frame();
  const std::string saved = module.copy.ini();
  EXPECT_EQ(saved.find("Spacing = 7\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Spacing = "), std::string::npos) << saved;
  for (const char* kept : {"Font size = 30\r\n", "BG scale = 2\r\n", "Open/Close the preview menu = 113\r\n"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in\n" << saved;
}
