// Option records: one value bound to a section and key of the ini file.
// Other subsystems use value, id, key, save() and reset(); the keeper makes
// each record (owner, section, key, id from its type's counter, default) and
// loads it, in its own order.
#pragma once
#include <cstdint>
#include <string>

class IniConfig;

struct FloatOption {
  static int32_t instance_count;
  IniConfig* owner;
  const char* section;
  const char* key;
  int32_t id;
  float value;
  float default_value;

  void load();
  void save();
  void reset();
};

struct BoolOption {
  static int32_t instance_count;
  IniConfig* owner;
  const char* section;
  const char* key;
  int32_t id;
  bool value;
  bool default_value;

  void load();
  void save();
  void reset();
};

struct ColorOption {
  static int32_t instance_count;
  IniConfig* owner;
  const char* section;
  const char* key;
  int32_t id;
  float value[4];  // R, G, B, A in 0..1
  float default_value[4];

  void load();
  void save();
  void reset();
};

struct StringOption {
  static int32_t instance_count;
  IniConfig* owner;
  const char* section;
  const char* key;
  int32_t id;
  std::string value;  // UTF-8
  std::string default_value;

  ~StringOption();
  void load();
  void save();
  void reset();
};

struct HotkeyOption {
  static int32_t instance_count;
  IniConfig* owner;
  const char* section;
  const char* key;
  int32_t id;
  int32_t value;  // Windows virtual-key code, 0 = none
  int32_t default_value;

  void load();
  void save();
  void reset();
};

// Colour encoding: R | G << 8 | B << 16 | A << 24, each channel clamped to
// 0..1, times 255, plus 0.5, truncated; unpacked with the single-precision 1/255.
int32_t pack_color(const float rgba[4]);
void unpack_color(int32_t packed, float rgba[4]);
