// The module build that counts its draw_score calls and fails allocations on
// demand, and the sections of its display options.
#pragma once
#include <string>
#include <vector>

#include "tests/score/game_host.h"

namespace test {

inline std::wstring draw_probe_dll() { return win_path(MARVANE_DRAW_PROBE); }

struct ProbeHost : GameHost {
  volatile long* draws;
  volatile long* draws_with_menu_open;
  volatile long* failing_allocations;  // the module's next allocations that fail

  // ini: "Section/Key=value" lines of the ini file (see ini_text).
  explicit ProbeHost(const std::string& hint, const std::vector<std::string>& ini = {})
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

// The display options' sections, as the start of "Section/Key=value" lines.
const std::string vs = "ShowOptionVsPlayerCom/";
const std::string net = "ShowOptionNetwork/";
const std::string watch = "ShowOptionWatching/";

}  // namespace test
