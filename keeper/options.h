// Option records: one value bound to a section and key of the ini file.
// Other subsystems use value, id, key, save() and reset(). The keeper binds
// each record with its constructor (owner, section, key, default; the id is the
// next number of the record's type) and loads it, in its own order; a
// default-constructed record is unbound and takes no id.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

class IniConfig;

// One value of type T bound to a section and key of the ini file, with its
// default. Each value type is one record type, with its own id counter.
template <typename T>
struct Option {
  // The default is given as a value of T, or as a text for a string record.
  using default_arg = std::conditional_t<std::is_same_v<T, std::string>, const char*, const T&>;

  static int32_t instance_count;
  IniConfig* owner = nullptr;
  const char* section = nullptr;
  const char* key = nullptr;
  int32_t id = 0;
  T value{};
  T default_value{};

  Option() = default;
  Option(IniConfig* owner, const char* section, const char* key, default_arg default_value);
  void load();
  void save();
  void reset();
};

using FloatOption = Option<float>;
using BoolOption = Option<bool>;
using ColorOption = Option<float[4]>;      // R, G, B, A in 0..1
using StringOption = Option<std::string>;  // UTF-8
using HotkeyOption = Option<int32_t>;      // Windows virtual-key code, 0 = none

// The five record types are compiled once, in keeper/options.cpp.
extern template struct Option<float>;
extern template struct Option<bool>;
extern template struct Option<float[4]>;
extern template struct Option<std::string>;
extern template struct Option<int32_t>;

// Colour encoding: R | G << 8 | B << 16 | A << 24, each channel clamped to
// 0..1, times 255, plus 0.5, truncated; unpacked with the single-precision 1/255.
int32_t pack_color(const float rgba[4]);
void unpack_color(int32_t packed, float rgba[4]);
