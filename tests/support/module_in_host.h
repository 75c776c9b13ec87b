// The real module in the test host: a copy in a fresh folder, loaded and
// started as the loader does, over the host's game items. The sessions of
// the test programs build on it with what they add: a device and frames, the
// menu system and a scripted user, the socket and a peer.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/support.h"

namespace test {

// Files written beside the module before it is loaded (name, bytes).
using files_t = std::vector<std::pair<std::wstring, std::string>>;

struct ModuleInHost {
  ModuleCopy copy;
  bool started = false;

  // Copies the module (under file_name) and lays the host's game items and
  // its texture manager, with the game mode at 2; nothing is loaded yet.
  explicit ModuleInHost(const std::string& hint, const std::wstring& file_name = L"marvane.dll");

  // Writes the ini text (none when empty) and the files beside the module,
  // loads it and, when start is true, starts it as the loader does. Whether
  // it got as far as asked.
  bool load_and_start(const std::string& ini_text = "", const files_t& files = {}, bool start = true);

  // One host frame whose scene is the host's battle method, in the score's
  // drawing phase (b's top byte 0x80) by default. False when the host draws
  // no frame (no device yet).
  bool battle_frame(uint32_t b = 0x80000000u);
};

}  // namespace test
