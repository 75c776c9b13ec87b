// Option records: one value bound to a section and key of the ini file.
// Other subsystems use value, id, key, save() and reset(). The keeper binds
// each record with its constructor (owner, section, key, default; the id is the
// next number of the record's type) and loads it, in its own order; a
// default-constructed record is unbound and takes no id.
#pragma once
#include <cstdint>
#include <string>

class IniConfig;

struct FloatOption {
  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  float value = 0.0f;
  float default_value = 0.0f;

  FloatOption() = default;
  FloatOption(IniConfig* owner, const char* section, const char* key, float default_value);
  void load();
  void save();
  void reset();
};

struct BoolOption {
  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  bool value = false;
  bool default_value = false;

  BoolOption() = default;
  BoolOption(IniConfig* owner, const char* section, const char* key, bool default_value);
  void load();
  void save();
  void reset();
};

struct ColorOption {
  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  float value[4] = {};  // R, G, B, A in 0..1
  float default_value[4] = {};

  ColorOption() = default;
  ColorOption(IniConfig* owner, const char* section, const char* key, const float (&default_value)[4]);
  void load();
  void save();
  void reset();
};

struct StringOption {
  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  std::string value;  // UTF-8
  std::string default_value;

  StringOption() = default;
  StringOption(IniConfig* owner, const char* section, const char* key, const char* default_value);
  StringOption(const StringOption&) = default;
  StringOption& operator=(const StringOption&) = default;
  ~StringOption();
  void load();
  void save();
  void reset();
};

struct HotkeyOption {
  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  int32_t value = 0;  // Windows virtual-key code, 0 = none
  int32_t default_value = 0;

  HotkeyOption() = default;
  HotkeyOption(IniConfig* owner, const char* section, const char* key, int32_t default_value);
  void load();
  void save();
  void reset();
};

// Colour encoding: R | G << 8 | B << 16 | A << 24, each channel clamped to
// 0..1, times 255, plus 0.5, truncated; unpacked with the single-precision 1/255.
int32_t pack_color(const float rgba[4]);
void unpack_color(int32_t packed, float rgba[4]);
