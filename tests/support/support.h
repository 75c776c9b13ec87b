// Helpers shared by the tests: Windows paths of build files, fresh folders,
// a module copy loaded by the loader role, and capture of standard output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/loader.h"

namespace test {

// A Unix path as Wine's Z: drive sees it ("/a/b" -> "Z:\a\b"); other paths unchanged.
std::wstring win_path(const std::string& unix_path);
std::string narrow(const std::wstring& wide);  // UTF-8
std::wstring widen(const std::string& utf8);

// Environment set by the test runner.
std::wstring module_dll();       // MARVANE_DLL: the built marvane.dll
std::wstring scratch_root();     // MARVANE_SCRATCH: a folder for test files

// A new empty folder below the scratch root, unique to this process and call.
std::wstring fresh_dir(const std::string& hint);

// An ini file's text from "Section/Key=value" lines, the key after the first
// "/" (it may hold more): sections in first-met order, " = " between key and
// value, CR LF line ends, an empty line after each section.
std::string ini_text(const std::vector<std::string>& lines);

bool file_exists(const std::wstring& path);
std::string read_file(const std::wstring& path);  // bytes; empty when missing
void write_file(const std::wstring& path, const std::string& bytes);
void copy_file(const std::wstring& from, const std::wstring& to);

// Redirects the process's standard output (file descriptor 1, which the
// module's std::cout reaches through the shared C runtime) to a file.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string text();  // everything written so far
  void clear();

 private:
  int saved_fd_ = -1;
  std::wstring path_;
  size_t consumed_ = 0;
};

// The module copied into a fresh folder under a file name and loaded there.
struct ModuleCopy {
  std::wstring folder;
  std::wstring dll_path;
  std::wstring ini_path;
  LoadedModule module;
  bool loaded = false;

  // Copies marvane.dll to folder\file_name.
  explicit ModuleCopy(const std::string& hint, const std::wstring& file_name = L"marvane.dll");
  bool load();            // LoadLibrary + exports
  bool start();           // CheckVersion, Initialize, InitializeMainMenu
  void unload();          // AtExit + FreeLibrary
  std::string ini();      // the ini file's bytes
  ~ModuleCopy();
};

// Moves the copy's module file into new folders below its own, so that the
// folder that holds it has a path of exactly folder_length characters.
bool move_to_long_folder(ModuleCopy& copy, size_t folder_length);

}  // namespace test
