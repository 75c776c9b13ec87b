// The settings store. SimpleIni parses the file and lays out its text; the
// text is written to a temporary file beside the ini file, which then replaces
// the ini file in one step, so a host that dies part way through a save leaves
// the old file or the new one, never a truncated one. A save runs in the
// host's frame, so it never waits for the disk (no flush, no write-through).
// Every file call is a wide one: the path holds what the platform named.
#define SI_IMPLEMENTATION
#include "keeper/ini_config.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "keeper/module_location.h"

template class CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

namespace {

// The module's file name with its last four characters (".dll") replaced by ".ini".
std::wstring module_ini_path() {
  std::wstring name = module_file_name(module_handle());
  if (name.size() >= 4) name.resize(name.size() - 4);
  return name + L".ini";
}

// The full path, with any "." and ".." resolved as the file calls would.
std::wstring full_path(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, &full[0], nullptr));
  return full;
}

// The path's native form, \??\C:\... or \??\UNC\server\share\..., as a rename
// through a handle takes it.
std::wstring native_path(const std::wstring& path) {
  const std::wstring full = full_path(path);
  if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return L"\\??\\" + full.substr(4);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// The path as the wide file calls take it: one of MAX_PATH characters or more
// (an ini path of 256 to 259 characters gives such a temporary path) in its
// extended-length form, \\?\C:\... or \\?\UNC\server\share\...; shorter ones
// as they are.
std::wstring call_path(const std::wstring& path) {
  if (path.size() < MAX_PATH) return path;
  return L"\\\\?\\" + native_path(path).substr(4);
}

// Blanks every line whose first non-blank character is "[" and that holds no
// "]". Such a line is ignored; SimpleIni would instead take the next key as
// the start of a section named from "[" to that key.
void blank_unclosed_section_lines(char* data, size_t size) {
  size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < size) {
    const size_t start = at;
    while (at < size && (data[at] == ' ' || data[at] == '\t')) ++at;
    const bool opens = at < size && data[at] == '[';
    bool closes = false;
    while (at < size && data[at] != '\r' && data[at] != '\n') closes |= data[at++] == ']';
    if (opens && !closes) std::memset(data + start, ' ', at - start);
    ++at;  // past one line-end character
  }
}

bool read_all(HANDLE file, char* data, size_t size) {
  while (size > 0) {
    DWORD read = 0;
    if (!ReadFile(file, data, DWORD(std::min<size_t>(size, 1u << 30)), &read, nullptr) || read == 0) return false;
    data += read;
    size -= read;
  }
  return true;
}

bool write_all(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, DWORD(std::min<size_t>(size, 1u << 30)), &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

// Reads the whole file into the store: false when it cannot be opened, sized,
// read whole or parsed. An empty file is a success with nothing parsed.
bool load(CSimpleIniA* ini, const std::wstring& path) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && uint64_t(size.QuadPart) < SIZE_MAX;
  if (ok && size.QuadPart > 0) {
    const size_t length = size_t(size.QuadPart);
    std::unique_ptr<char[]> data(new (std::nothrow) char[length + 1]);
    ok = data && read_all(file, data.get(), length);
    if (ok) {
      data[length] = '\0';
      // SimpleIni stops at the first NUL byte, and the next save would drop
      // everything after it: a NUL reads as a blank.
      std::replace(data.get(), data.get() + length, '\0', ' ');
      blank_unclosed_section_lines(data.get(), length);
      ok = ini->LoadData(data.get(), length) >= 0;
    }
  }
  CloseHandle(file);
  return ok;
}

// An empty file at path unless something is there already.
void create_if_missing(const std::wstring& path) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Overwrites an existing file with bytes (no new file is made).
bool write_in_place(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = write_all(file, bytes.data(), bytes.size()) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

// Puts the open file in place of the file at target, replacing it: the rename
// that MoveFileExW makes, without opening the file once more.
bool rename_open_file(HANDLE file, const std::wstring& target) {
  const std::wstring name = native_path(target);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buffer.size()));
}

// Writes bytes to path through path.tmp, which then replaces path; false, with
// path untouched, on any failure. Where no temporary file can be made (a
// folder that refuses new files), an existing ini file is written in place.
bool replace_file(const std::wstring& path, const std::string& bytes) {
  const std::wstring target = call_path(path);
  // A read-only ini file is left as it is (the replace step would not refuse it everywhere).
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const std::wstring temp = call_path(path + L".tmp");
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return write_in_place(path, bytes);
  const bool ok = write_all(file, bytes.data(), bytes.size()) && rename_open_file(file, path);
  CloseHandle(file);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace

IniConfig::IniConfig() : IniConfig(module_ini_path()) {}

IniConfig::IniConfig(std::wstring ini_path)
    : ini(std::make_shared<CSimpleIniA>(/*utf8*/ true, /*multi_key*/ false, /*multi_line*/ false)),
      path(std::move(ini_path)) {
  ini->SetSpaces(true);
  // An empty file loads as an empty store and is left alone, and a missing
  // one is created empty. A file that exists but cannot be read is not
  // written here: an empty store must not replace what it holds.
  if (!load(ini.get(), path)) create_if_missing(path);
}

IniConfig::~IniConfig() = default;

void IniConfig::set_float(const char* section, const char* key, float value) {
  if (section && key) ini->SetDoubleValue(section, key, double(value));
}

void IniConfig::set_string(const char* section, const char* key, std::string value) {
  if (section && key) ini->SetValue(section, key, value.c_str());
}

void IniConfig::save() {
  std::string bytes;
  CSimpleIniA::StringWriter writer(bytes);
  if (ini->Save(writer, /*add_signature*/ false) < 0) return;
  replace_file(path, bytes);
}
