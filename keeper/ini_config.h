// The settings store: the ini file beside the module, held in memory by
// SimpleIni and written back whole after every change.
#pragma once
#include <memory>
#include <string>

#include <SimpleIni.h>

class IniConfig {
 public:
  std::shared_ptr<CSimpleIniA> ini;
  std::string path;  // ANSI code page

  IniConfig();
  ~IniConfig();

  void set_float(const char* section, const char* key, float value);
  void set_string(const char* section, const char* key, std::string value);
  void save();
};
