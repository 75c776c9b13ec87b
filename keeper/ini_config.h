// The settings store: the ini file beside the module, held in memory by
// SimpleIni and written back whole after every change.
#pragma once
#include <memory>
#include <string>

// Section and key names fold only ASCII letters (the data is UTF-8, which the
// code-page folding of the Win32 variant would misread). Every file must see
// SimpleIni with the same setting, so it is included only through here.
#if defined(INCLUDED_SimpleIni_h) && !defined(SI_NO_MBCS)
#error "include SimpleIni.h through keeper/ini_config.h"
#endif
#ifndef SI_NO_MBCS
#define SI_NO_MBCS
#endif
#include <SimpleIni.h>

// Debian's SimpleIni.h declares the members and defines them only under
// SI_IMPLEMENTATION: keeper/ini_config.cpp compiles them once for CSimpleIniA.
extern template class CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

class IniConfig {
 public:
  std::shared_ptr<CSimpleIniA> ini;
  std::wstring path;  // UTF-16, for the wide file calls: any folder name works

  // The ini file beside the module.
  IniConfig();
  // The ini file at ini_path, for programs that build the store in.
  explicit IniConfig(std::wstring ini_path);
  ~IniConfig();

  void set_float(const char* section, const char* key, float value);
  void set_string(const char* section, const char* key, std::string value);
  // Writes the whole store to the file. While a file that was there at
  // start has not been read, each save first tries to read it again: once
  // it reads, the store's changes are put on top of what it holds, and until
  // then the changes stay in memory and the file is left as it is.
  void save();

 private:
  bool unread = false;  // a file is there that the store could not read
  bool reload();        // true when a save may write the file now
};
