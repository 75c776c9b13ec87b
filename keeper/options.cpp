// Option records: loading through SimpleIni's readers (which give the default
// for a missing key, an empty text, a text of 64 characters or more and a text
// with anything left over), saving through the store, and the colour encoding.
#include "keeper/options.h"

#include "keeper/ini_config.h"

int32_t FloatOption::instance_count = 0;
int32_t BoolOption::instance_count = 0;
int32_t ColorOption::instance_count = 0;
int32_t StringOption::instance_count = 0;
int32_t HotkeyOption::instance_count = 0;

// [SECTION] FloatOption: "%f" in the file, read with strtod

FloatOption::FloatOption(IniConfig* owner, const char* section, const char* key, float default_value)
    : owner(owner), section(section), key(key), id(++instance_count), value(default_value),
      default_value(default_value) {}

void FloatOption::load() { value = float(owner->ini->GetDoubleValue(section, key, default_value)); }

void FloatOption::save() {
  owner->set_float(section, key, value);
  owner->save();
}

void FloatOption::reset() {
  value = default_value;
  save();
}

// [SECTION] BoolOption: 0 or 1 in the file, any other integer reads as on

BoolOption::BoolOption(IniConfig* owner, const char* section, const char* key, bool default_value)
    : owner(owner), section(section), key(key), id(++instance_count), value(default_value),
      default_value(default_value) {}

void BoolOption::load() { value = owner->ini->GetLongValue(section, key, default_value) != 0; }

void BoolOption::save() {
  owner->ini->SetLongValue(section, key, value ? 1 : 0);
  owner->save();
}

void BoolOption::reset() {
  value = default_value;
  save();
}

// [SECTION] ColorOption: the packed colour as a signed decimal

ColorOption::ColorOption(IniConfig* owner, const char* section, const char* key,
                         const float (&default_value)[4])
    : owner(owner), section(section), key(key), id(++instance_count) {
  for (int i = 0; i < 4; ++i) value[i] = this->default_value[i] = default_value[i];
}

void ColorOption::load() {
  unpack_color(int32_t(owner->ini->GetLongValue(section, key, pack_color(default_value))), value);
}

void ColorOption::save() {
  owner->ini->SetLongValue(section, key, pack_color(value));
  owner->save();
}

void ColorOption::reset() {
  for (int i = 0; i < 4; ++i) value[i] = default_value[i];
  save();
}

// [SECTION] StringOption: the bytes unchanged; an empty text is a value

StringOption::StringOption(IniConfig* owner, const char* section, const char* key, const char* default_value)
    : owner(owner), section(section), key(key), id(++instance_count), value(default_value),
      default_value(default_value) {}

// default_value is destroyed before value (reverse order of the members).
StringOption::~StringOption() = default;

void StringOption::load() { value = owner->ini->GetValue(section, key, default_value.c_str()); }

void StringOption::save() {
  owner->set_string(section, key, value);
  owner->save();
}

void StringOption::reset() {
  value = default_value;
  save();
}

// [SECTION] HotkeyOption: a virtual-key code as a signed decimal, unchecked

HotkeyOption::HotkeyOption(IniConfig* owner, const char* section, const char* key, int32_t default_value)
    : owner(owner), section(section), key(key), id(++instance_count), value(default_value),
      default_value(default_value) {}

void HotkeyOption::load() { value = int32_t(owner->ini->GetLongValue(section, key, default_value)); }

void HotkeyOption::save() {
  owner->ini->SetLongValue(section, key, value);
  owner->save();
}

void HotkeyOption::reset() {
  value = default_value;
  save();
}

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
