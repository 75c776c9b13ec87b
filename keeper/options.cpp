// Option records: loading through SimpleIni's readers (which give the default
// for a missing key, an empty text, a text of 64 characters or more and a text
// with anything left over), saving through the store, and the colour encoding.
#include "keeper/options.h"

#include "keeper/ini_config.h"

namespace {

void assign(float& to, float from) { to = from; }
void assign(bool& to, bool from) { to = from; }
void assign(int32_t& to, int32_t from) { to = from; }
void assign(std::string& to, const char* from) { to = from; }
void assign(std::string& to, const std::string& from) { to = from; }
void assign(float (&to)[4], const float (&from)[4]) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

// [SECTION] FloatOption: "%f" in the file, read with strtod

void read_value(IniConfig& owner, const char* section, const char* key, float default_value, float& value) {
  value = float(owner.ini->GetDoubleValue(section, key, default_value));
}

void write_value(IniConfig& owner, const char* section, const char* key, float value) {
  owner.set_float(section, key, value);
}

// [SECTION] BoolOption: 0 or 1 in the file, any other integer reads as on

void read_value(IniConfig& owner, const char* section, const char* key, bool default_value, bool& value) {
  value = owner.ini->GetLongValue(section, key, default_value) != 0;
}

void write_value(IniConfig& owner, const char* section, const char* key, bool value) {
  owner.ini->SetLongValue(section, key, value ? 1 : 0);
}

// [SECTION] ColorOption: the packed colour as a signed decimal

void read_value(IniConfig& owner, const char* section, const char* key, const float (&default_value)[4],
          float (&value)[4]) {
  unpack_color(int32_t(owner.ini->GetLongValue(section, key, pack_color(default_value))), value);
}

void write_value(IniConfig& owner, const char* section, const char* key, const float (&value)[4]) {
  owner.ini->SetLongValue(section, key, pack_color(value));
}

// [SECTION] StringOption: the bytes unchanged; an empty text is a value

void read_value(IniConfig& owner, const char* section, const char* key, const std::string& default_value,
          std::string& value) {
  value = owner.ini->GetValue(section, key, default_value.c_str());
}

void write_value(IniConfig& owner, const char* section, const char* key, const std::string& value) {
  owner.set_string(section, key, value);
}

// [SECTION] HotkeyOption: a virtual-key code as a signed decimal, unchecked

void read_value(IniConfig& owner, const char* section, const char* key, int32_t default_value, int32_t& value) {
  value = int32_t(owner.ini->GetLongValue(section, key, default_value));
}

void write_value(IniConfig& owner, const char* section, const char* key, int32_t value) {
  owner.ini->SetLongValue(section, key, value);
}

}  // namespace

// [SECTION] The records: made with the next id of their type; each save and
// reset rewrites the file

template <typename T>
int32_t Option<T>::instance_count = 0;

template <typename T>
Option<T>::Option(IniConfig* owner, const char* section, const char* key, default_arg default_value)
    : owner(owner), section(section), key(key), id(++instance_count) {
  assign(value, default_value);
  assign(this->default_value, default_value);
}

template <typename T>
void Option<T>::load() {
  read_value(*owner, section, key, default_value, value);
}

template <typename T>
void Option<T>::save() {
  write_value(*owner, section, key, value);
  owner->save();
}

template <typename T>
void Option<T>::reset() {
  assign(value, default_value);
  save();
}

template struct Option<float>;
template struct Option<bool>;
template struct Option<float[4]>;
template struct Option<std::string>;
template struct Option<int32_t>;

// [SECTION] Colour encoding, red in the low byte

namespace {

// truncate(s * 255 + 0.5) with s = c clamped to 0..1, rounded to single
// precision at each step (x87 arithmetic would otherwise keep more).
uint32_t pack_channel(float c) {
  volatile float s = c < 0.0f ? 0.0f : (c < 1.0f ? c : 1.0f);
  volatile float scaled = s * 255.0f;
  volatile float rounded = scaled + 0.5f;
  return uint32_t(rounded);
}

}  // namespace

int32_t pack_color(const float rgba[4]) {
  uint32_t packed = pack_channel(rgba[0]) | pack_channel(rgba[1]) << 8 | pack_channel(rgba[2]) << 16 |
                    pack_channel(rgba[3]) << 24;
  return int32_t(packed);
}

void unpack_color(int32_t packed, float rgba[4]) {
  const float step = 0.003921569f;  // 1/255 in single precision
  uint32_t bits = uint32_t(packed);
  for (int i = 0; i < 4; ++i) {
    volatile float channel = float((bits >> (8 * i)) & 0xFF) * step;
    rgba[i] = channel;
  }
}
