// The module build that counts its draw_score calls and fails allocations on
// demand, and ini texts for its display options.
#pragma once
#include <string>
#include <vector>

#include "tests/score/game_host.h"

namespace test {

inline std::wstring draw_probe_dll() { return win_path(MARVANE_DRAW_PROBE); }

struct ini_value_s {
  const char* section;
  const char* key;
  const char* value;
};

// One line per value under its section, in the store's "key = value" form.
inline std::string ini_text(const std::vector<ini_value_s>& values) {
  std::string text;
  for (const auto& value : values) {
    text += std::string("[") + value.section + "]\n" + value.key + " = " + value.value + "\n";
  }
  return text;
}

struct ProbeHost : GameHost {
  volatile long* draws;
  volatile long* draws_with_menu_open;
  volatile long* failing_allocations;  // the module's next allocations that fail

  explicit ProbeHost(const std::string& hint, const std::vector<ini_value_s>& ini = {})
      : GameHost(hint, ini_text(ini), draw_probe_dll()) {
    draws = reinterpret_cast<volatile long*>(GetProcAddress(copy.module.handle, "marvane_probe_draw_calls"));
    draws_with_menu_open =
        reinterpret_cast<volatile long*>(GetProcAddress(copy.module.handle, "marvane_probe_draws_with_menu_open"));
    failing_allocations =
        reinterpret_cast<volatile long*>(GetProcAddress(copy.module.handle, "marvane_probe_failing_allocations"));
    EXPECT_NE(draws, nullptr);
    EXPECT_NE(draws_with_menu_open, nullptr);
    EXPECT_NE(failing_allocations, nullptr);
  }
};

constexpr const char* vs = "ShowOptionVsPlayerCom";
constexpr const char* net = "ShowOptionNetwork";
constexpr const char* watch = "ShowOptionWatching";

}  // namespace test
