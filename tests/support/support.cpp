/*
 * Gives tests their own folders, files and module copies, and lets them read back what the process
 * prints. Paths are wide Windows strings throughout; UTF-8 text and Unix paths are converted on
 * entry. The scratch root comes from the environment first, and each module copy and output
 * capture gets its own folder below it. A module copy is built first, then loaded, then started,
 * and its stored paths must stay in step with where the file lies.
 */
#include "tests/support/support.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace test {

std::wstring widen(const std::string& utf8) {
  // A length of zero makes the conversion fail, so empty text returns early. The first call below
  // measures and the second fills; the explicit length keeps a terminator out of the count.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring win_path(const std::string& unix_path) {
  if (unix_path.empty() || unix_path[0] != '/') return widen(unix_path);
  std::wstring out = L"Z:" + widen(unix_path);
  for (auto& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

static std::wstring env_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? win_path(value) : std::wstring();
}

std::wstring module_dll() { return env_path("MARVANE_DLL"); }

std::wstring scratch_root() {
  std::wstring root = env_path("MARVANE_SCRATCH");
  if (root.empty()) root = win_path(MARVANE_SCRATCH_DIR);
  if (root.empty()) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // GetTempPathW ends its result with a backslash, so none is added here.
    root = std::wstring(tmp) + L"marvane-tests";
  }
  CreateDirectoryW(root.c_str(), nullptr);
  return root;
}

std::wstring fresh_dir(const std::string& hint) {
  static int counter = 0;
  for (;;) {
    std::wstringstream name;
    name << scratch_root() << L"\\" << widen(hint) << L"-" << GetCurrentProcessId() << L"-"
         << GetTickCount() << L"-" << ++counter;
    if (CreateDirectoryW(name.str().c_str(), nullptr)) return name.str();
    // Only a name clash is worth another try, with the next counter value. Any other error, such
    // as a missing parent, would repeat for ever, so the path is returned although no folder was
    // made.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return name.str();
  }
}

std::string ini_text(const std::vector<std::string>& lines) {
  const char* const line_end = "\r\n";
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string> order;
  for (const auto& line : lines) {
    // "A/B/C=1" has slash 1 and eq 5: section "A", key "B/C" (3 characters from 2), value "1".
    // Only the first "=" splits, so a value may hold more.
    auto slash = line.find('/');
    auto eq = line.find('=');
    std::string section = line.substr(0, slash);
    // The map sorts by name, so first-met order is kept separately.
    if (!sections.count(section)) order.push_back(section);
    sections[section].push_back(line.substr(slash + 1, eq - slash - 1) + " = " + line.substr(eq + 1));
  }
  std::ostringstream out;
  for (const auto& section : order) {
    out << "[" << section << "]" << line_end;
    for (const auto& entry : sections[section]) out << entry << line_end;
    out << line_end;
  }
  return out.str();
}

bool file_exists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_file(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

void copy_file(const std::wstring& from, const std::wstring& to) {
  CopyFileW(from.c_str(), to.c_str(), FALSE);
}

StdoutCapture::StdoutCapture() {
  path_ = fresh_dir("stdout") + L"\\stdout.txt";
  // Text still buffered belongs to the old output and must leave before descriptor 1 is switched.
  std::fflush(stdout);
  saved_fd_ = _dup(1);
  int fd = _wopen(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
  _dup2(fd, 1);
  _close(fd);
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  _dup2(saved_fd_, 1);
  _close(saved_fd_);
}

std::string StdoutCapture::text() {
  std::fflush(stdout);
  std::string all = read_file(path_);
  // substr throws when its start lies past the end, hence the clamp.
  return all.substr(consumed_ <= all.size() ? consumed_ : all.size());
}

void StdoutCapture::clear() {
  std::fflush(stdout);
  // The file is not cut; only the mark moves from which text() reads.
  consumed_ = read_file(path_).size();
}

ModuleCopy::ModuleCopy(const std::string& hint, const std::wstring& file_name) {
  folder = fresh_dir(hint);
  dll_path = folder + L"\\" + file_name;
  // Swaps the last four characters, "marvane.dll" to "marvane.ini", so file_name needs a
  // three-letter extension.
  ini_path = dll_path.substr(0, dll_path.size() - 4) + L".ini";
  copy_file(module_dll(), dll_path);
}

bool ModuleCopy::load() {
  loaded = loader_load(dll_path, module);
  return loaded;
}

bool ModuleCopy::start() { return loader_start(module); }

void ModuleCopy::unload() {
  if (loaded) loader_unload(module);
  loaded = false;
}

std::string ModuleCopy::ini() { return read_file(ini_path); }

ModuleCopy::~ModuleCopy() = default;  // the process ends with the module loaded

bool move_to_long_folder(ModuleCopy& copy, size_t folder_length) {
  std::wstring folder = copy.folder;
  while (folder.size() + 1 < folder_length) {
    // Elements of at most 200 characters; the last one has at least one.
    const size_t rest = folder_length - folder.size() - 1;
    size_t element = std::min<size_t>(rest, 200);
    // A remainder of 1 would fit a backslash but no name. From 50 to 252 characters, rest is 201:
    // 199 is taken instead of 200, giving 250, and then "\f" gives 252.
    if (rest - element == 1) --element;
    folder += L"\\" + std::wstring(element, L'f');
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  }
  // Catches a start folder that is already too long, or just one character short.
  if (folder.size() != folder_length) return false;
  const std::wstring file_name = copy.dll_path.substr(copy.folder.size() + 1);
  const std::wstring dll_path = folder + L"\\" + file_name;
  if (!MoveFileW(copy.dll_path.c_str(), dll_path.c_str())) return false;
  // The paths change only after the move succeeded, so a failure leaves the copy pointing at its
  // old place. An ini file written earlier is not moved along.
  copy.folder = folder;
  copy.dll_path = dll_path;
  copy.ini_path = dll_path.substr(0, dll_path.size() - 4) + L".ini";
  return true;
}

}  // namespace test
