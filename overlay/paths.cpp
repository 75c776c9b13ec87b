// UTF-8 and UTF-16 paths, and the regular-file test.
#include "overlay/paths.h"

#include <windows.h>

// Each conversion calls the system twice, first for the length and then to fill a buffer of that
// size; explicit lengths carry embedded nulls through and count no terminator. The file test
// refuses what it can by text and attributes before it opens a handle.
bool utf8_to_wide(const std::string& utf8, std::wstring* wide) {
  wide->clear();
  // A source length of zero is an error to MultiByteToWideChar, so empty text has to succeed here.
  if (utf8.empty()) return true;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(size_t(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &(*wide)[0], length);
  return true;
}

std::string wide_to_utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], length, nullptr, nullptr);
  return utf8;
}

bool is_regular_file(const std::wstring& path) {
  // c_str() would end at an embedded null, and a shorter path would be tested.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return false;
  // Opened for no access at all: nothing is read, and no sharing is refused.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The handle's type rules out character devices and pipes that passed the attribute test.
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return on_disk;
}
