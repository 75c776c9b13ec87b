// Helpers of the keeper tests: ini files in fresh folders, fixtures, file times.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include <d3d9.h>

namespace keeper_test {

// An ini path in a fresh folder, optionally with the file written first.
struct IniFile {
  std::wstring folder;
  std::wstring path;

  explicit IniFile(const std::string& hint);
  IniFile(const std::string& hint, const std::string& bytes);
  std::string bytes() const;
  bool exists() const;
};

// The bytes of tests/data/keeper/<name> (the folder comes from the build).
std::string fixture(const std::string& name);

// The file's last write time, and a way to set it to a fixed old time, so a
// test can tell whether the file was written again.
ULONGLONG last_write_time(const std::wstring& path);
void make_old(const std::wstring& path);

// Calls of Marvane::load_background in the keeper test program (keeper_fakes.cpp).
extern std::vector<IDirect3DDevice9*> load_background_calls;

}  // namespace keeper_test
