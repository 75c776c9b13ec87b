// The module's handle and folder, for the test program itself and for module
// files loaded (without running their code) from chosen folders.
#include <gtest/gtest.h>

#include "keeper/module_location.h"
#include "tests/support/support.h"

namespace {

// Makes every folder of a path (X:\... or \\?\X:\...).
void make_folders(const std::wstring& path) {
  const size_t first = path.compare(0, 4, L"\\\\?\\") == 0 ? 7 : 3;
  for (size_t at = path.find(L'\\', first); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

// The folder of the module's file, as the platform names the file in full.
std::wstring expected_folder(HMODULE module) {
  std::wstring name(32768, L'\0');
  name.resize(GetModuleFileNameW(module, &name[0], DWORD(name.size())));
  size_t slash = name.rfind(L'\\');
  return slash == 2 ? name.substr(0, 3) : name.substr(0, slash);
}

}  // namespace

TEST(ModuleLocation, OwnHandleIsTheImageThatHoldsTheCode) {
  HMODULE image = GetModuleHandleW(nullptr);
  EXPECT_EQ(own_module_handle(), image);
  EXPECT_EQ(module_base_from_address(), image);
  EXPECT_EQ(module_handle(), image);
}

TEST(ModuleLocation, FolderOfModulesInSubFoldersRootsAndLongPaths) {
  const std::wstring base = test::fresh_dir("location");
  std::wstring long_folder = L"\\\\?\\" + base + L"\\modules";
  while (long_folder.size() < 4 + 300) long_folder += L"\\a-rather-long-folder-name";
  wchar_t system_root[MAX_PATH];
  GetSystemWindowsDirectoryW(system_root, MAX_PATH);
  const std::wstring root = std::wstring(system_root).substr(0, 3);  // e.g. C:\ (the prefix's own drive)
  struct Case {
    const char* what;
    std::wstring folder;  // where the module file goes
    std::wstring expected;
  };
  const Case cases[] = {
      {"modules folder below the host's", base + L"\\host\\modules\\marvane", base + L"\\host\\modules\\marvane"},
      {"drive root", root, root},
      {"path beyond MAX_PATH", long_folder, L""},  // expected: as the platform names the file
  };
  for (const Case& c : cases) {
    make_folders(c.folder);
    std::wstring file = c.folder;
    if (file.back() != L'\\') file += L'\\';
    file += L"marvane-location-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    ASSERT_TRUE(CopyFileW(test::module_dll().c_str(), file.c_str(), FALSE)) << c.what;
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr) << c.what;
    const std::wstring folder = module_folder(module);
    std::wstring expected = c.expected;
    if (expected.empty()) {
      wchar_t name[1024];
      ASSERT_GT(GetModuleFileNameW(module, name, 1024), DWORD(MAX_PATH)) << "the name is not beyond MAX_PATH";
      expected = expected_folder(module);
      EXPECT_GE(expected.size(), size_t(300));
    }
    EXPECT_EQ(test::narrow(folder), test::narrow(expected)) << c.what;
    FreeLibrary(module);
    DeleteFileW(file.c_str());
  }
}

TEST(ModuleLocation, NoFileNameGivesAnEmptyFolder) {
  EXPECT_EQ(module_folder(reinterpret_cast<HMODULE>(0x10)), L"");
  // A null handle names the host's own executable.
  EXPECT_EQ(module_folder(nullptr), expected_folder(nullptr));
}
