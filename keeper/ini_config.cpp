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
#include <array>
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

// What a read of the ini file found.
enum class FileRead {
  read,        // the whole file is in memory
  missing,     // nothing is at the path (nor, maybe, its folder)
  unreadable,  // something is there that cannot be opened, sized or read whole
};

struct file_bytes_s {
  std::unique_ptr<char[]> data;  // size bytes and a NUL
  size_t size = 0;
  DWORD error = ERROR_SUCCESS;   // why an open failed
};

// Reads the whole file. It is opened sharing reading, writing and deleting,
// so that another program's save, which renames or rewrites it, goes on.
FileRead read_whole(const std::wstring& path, file_bytes_s& bytes) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    bytes.error = GetLastError();
    const bool missing = bytes.error == ERROR_FILE_NOT_FOUND || bytes.error == ERROR_PATH_NOT_FOUND;
    return missing ? FileRead::missing : FileRead::unreadable;
  }
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && uint64_t(size.QuadPart) < SIZE_MAX;
  if (ok) {
    bytes.size = size_t(size.QuadPart);
    bytes.data.reset(new (std::nothrow) char[bytes.size + 1]);
    ok = bytes.data && read_all(file, bytes.data.get(), bytes.size);
    if (ok) bytes.data[bytes.size] = '\0';
  }
  CloseHandle(file);
  return ok ? FileRead::read : FileRead::unreadable;
}

// Start-up reads that meet another program's open without read sharing try
// again for a short while (about a quarter of a second), as a scanner or
// another instance holds the file only briefly. A save never waits.
constexpr int start_read_attempts = 25;
constexpr DWORD start_read_pause_ms = 10;

FileRead read_whole_at_start(const std::wstring& path, file_bytes_s& bytes) {
  for (int attempt = 1;; ++attempt) {
    const FileRead result = read_whole(path, bytes);
    if (result != FileRead::unreadable || bytes.error != ERROR_SHARING_VIOLATION || attempt == start_read_attempts)
      return result;
    Sleep(start_read_pause_ms);
  }
}

// Parses the bytes into the store: false when the store cannot take them.
// An empty file is a success with nothing parsed.
bool parse(CSimpleIniA* ini, file_bytes_s& bytes) {
  if (bytes.size == 0) return true;
  char* data = bytes.data.get();
  // SimpleIni stops at the first NUL byte, and the next save would drop
  // everything after it: a NUL reads as a blank.
  std::replace(data, data + bytes.size, '\0', ' ');
  blank_unclosed_section_lines(data, bytes.size);
  return ini->LoadData(data, bytes.size) >= 0;
}

// Every key of the store with its value, in the order the store met them.
std::vector<std::array<std::string, 3>> entries(const CSimpleIniA& ini) {
  std::vector<std::array<std::string, 3>> all;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto& section : sections) {
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.pItem, keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& key : keys) all.push_back({section.pItem, key.pItem, ini.GetValue(section.pItem, key.pItem, "")});
  }
  return all;
}

// An empty file at path unless something is there already: false when a
// file is there now (another instance made it since it was looked for).
bool create_if_missing(const std::wstring& path) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS;
}

// Rewrites an existing file with bytes (no new file is made), sharing it with
// no one meanwhile, so that no reader sees it half written. A longer text
// first takes the file to its new length, so that a full disk refuses before
// a byte of the old text is overwritten; the end is set after the write.
bool write_in_place(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(call_path(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER old_size = {}, new_size = {}, start = {};
  new_size.QuadPart = LONGLONG(bytes.size());
  bool ok = GetFileSizeEx(file, &old_size);
  if (ok && new_size.QuadPart > old_size.QuadPart)
    ok = SetFilePointerEx(file, new_size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  ok = ok && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && write_all(file, bytes.data(), bytes.size()) &&
       SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

// The file that path names, through any symbolic link; path itself when
// nothing is there or its name cannot be had.
std::wstring final_path(const std::wstring& path) {
  // No access is asked for, so that no other program's sharing refuses it.
  HANDLE file = CreateFileW(call_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, &name[0], DWORD(name.size()), FILE_NAME_NORMALIZED);
  if (length >= name.size()) {
    name.resize(length);
    length = GetFinalPathNameByHandleW(file, &name[0], length, FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (length == 0 || length >= name.size()) return path;
  name.resize(length);
  return name;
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

// Writes bytes to the file that path names (through a link, to the file the
// link names) by way of a temporary file beside it, which then replaces it;
// false, with the file untouched, on any failure. The temporary file shares
// reading and deleting, so that another program can read the ini file and
// replace it even while the renamed handle is still open. Where no temporary
// file can be made (a folder that refuses new files), or the replace is
// refused (a folder that lets the file be written but not replaced), the
// existing ini file is written in place.
bool replace_file(const std::wstring& path, const std::string& bytes) {
  const std::wstring target = final_path(path);
  // A read-only ini file is left as it is (the replace step would not refuse it everywhere).
  const DWORD attributes = GetFileAttributesW(call_path(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const std::wstring temp = call_path(target + L".tmp");
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return write_in_place(target, bytes);
  const bool written = write_all(file, bytes.data(), bytes.size());
  const bool replaced = written && rename_open_file(file, target);
  CloseHandle(file);
  if (replaced) return true;
  DeleteFileW(temp.c_str());
  return written && write_in_place(target, bytes);
}

}  // namespace

IniConfig::IniConfig() : IniConfig(module_ini_path()) {}

IniConfig::IniConfig(std::wstring ini_path)
    : ini(std::make_shared<CSimpleIniA>(/*utf8*/ true, /*multi_key*/ false, /*multi_line*/ false)),
      path(std::move(ini_path)) {
  ini->SetSpaces(true);
  // An empty file loads as an empty store and is left alone, and a missing
  // one is created empty. A file that exists but cannot be read (or that
  // another instance made meanwhile) leaves the store empty and is written
  // by no save until it reads.
  file_bytes_s bytes;
  switch (read_whole_at_start(path, bytes)) {
    case FileRead::read:
      unread = !parse(ini.get(), bytes);
      if (unread) ini->Reset();
      break;
    case FileRead::missing:
      unread = !create_if_missing(path);
      break;
    case FileRead::unreadable:
      unread = true;
      break;
  }
}

IniConfig::~IniConfig() = default;

void IniConfig::set_float(const char* section, const char* key, float value) {
  if (section && key) ini->SetDoubleValue(section, key, double(value));
}

void IniConfig::set_string(const char* section, const char* key, std::string value) {
  if (section && key) ini->SetValue(section, key, value.c_str());
}

bool IniConfig::reload() {
  file_bytes_s bytes;
  const FileRead result = read_whole(path, bytes);
  if (result == FileRead::unreadable) return false;
  if (result == FileRead::read) {
    // The store started empty: all it holds are the changes made since.
    const auto changes = entries(*ini);
    ini->Reset();
    const bool parsed = parse(ini.get(), bytes);
    if (!parsed) ini->Reset();
    for (const auto& [section, key, value] : changes) ini->SetValue(section.c_str(), key.c_str(), value.c_str());
    if (!parsed) return false;
  }
  unread = false;
  return true;
}

void IniConfig::save() {
  if (unread && !reload()) return;
  std::string bytes;
  CSimpleIniA::StringWriter writer(bytes);
  if (ini->Save(writer, /*add_signature*/ false) < 0) return;
  replace_file(path, bytes);
}
