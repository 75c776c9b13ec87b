// The settings store. SimpleIni parses the file and lays out its text; the
// text is written to a temporary file beside the ini file, which then replaces
// the ini file in one step, so a failure part way through a save leaves the old
// file or the new one, never a truncated one.
#define SI_IMPLEMENTATION
#include "keeper/ini_config.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "keeper/module_location.h"

template class CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

namespace {

// The module's file name with its last four characters (".dll") replaced by ".ini".
std::string module_ini_path() {
  char buffer[MAX_PATH];
  DWORD length = GetModuleFileNameA(module_handle(), buffer, MAX_PATH);
  // A name that did not fit is cut to MAX_PATH - 1 characters.
  std::string name(buffer, length < MAX_PATH ? length : MAX_PATH - 1);
  if (name.size() >= 4) name.resize(name.size() - 4);
  return name + ".ini";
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

// Reads the whole file into the store: false when it cannot be opened, sized,
// read whole or parsed. An empty file is a success with nothing parsed.
bool load(CSimpleIniA* ini, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  bool ok = size >= 0;
  if (ok && size > 0) {
    std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(size) + 1]);
    ok = data && std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fread(data.get(), 1, size_t(size), file) == size_t(size);
    if (ok) {
      data[size_t(size)] = '\0';
      blank_unclosed_section_lines(data.get(), size_t(size));
      ok = ini->LoadData(data.get(), size_t(size)) >= 0;
    }
  }
  std::fclose(file);
  return ok;
}

// Writes bytes to path through path.tmp; false, with path untouched, on any failure.
bool replace_file(const std::string& path, const std::string& bytes) {
  // A read-only ini file is left as it is (the replace step would not refuse it everywhere).
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const std::string temp = path + ".tmp";
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (!bytes.empty()) {
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  }
  ok = ok && FlushFileBuffers(file);
  CloseHandle(file);
  ok = ok && MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace

IniConfig::IniConfig() : IniConfig(module_ini_path()) {}

IniConfig::IniConfig(std::string ini_path)
    : ini(std::make_shared<CSimpleIniA>(/*utf8*/ true, /*multi_key*/ false, /*multi_line*/ false)),
      path(std::move(ini_path)) {
  ini->SetSpaces(true);
  // An empty file loads as an empty store and is left alone; a file that is
  // missing or cannot be read is written at once (a missing one is created empty).
  if (!load(ini.get(), path)) save();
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
