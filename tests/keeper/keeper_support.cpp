/*
 * Gives the keeper tests their ini file on disk and a way to notice a rewrite: make_old dates a
 * file back, and a later write shows as a changed last_write_time.
 */
#include "tests/keeper/keeper_support.h"

#include "tests/support/support.h"

namespace keeper_test {

IniFile::IniFile(const std::string& hint) {
  folder = test::fresh_dir(hint);
  path = folder + L"\\marvane.ini";
}

// The delegated constructor runs first, so path is set before the bytes are written.
IniFile::IniFile(const std::string& hint, const std::string& bytes) : IniFile(hint) {
  test::write_file(path, bytes);
}

std::string IniFile::bytes() const { return test::read_file(path); }

bool IniFile::exists() const { return test::file_exists(path); }

std::string fixture(const std::string& name) {
  return test::read_file(test::win_path(KEEPER_FIXTURES) + L"\\" + test::widen(name));
}

ULONGLONG last_write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  // 0 stands for a file whose attributes cannot be read.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void make_old(const std::wstring& path) {
  SYSTEMTIME old = {};
  old.wYear = 2001;
  old.wMonth = 1;
  old.wDay = 1;
  FILETIME time;
  SystemTimeToFileTime(&old, &time);
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // The two null arguments leave the creation and access times alone.
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

}  // namespace keeper_test
