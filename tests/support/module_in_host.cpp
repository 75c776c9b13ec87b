/*
 * Host textures, items and game mode are laid in the constructor, then load_and_start writes the
 * ini and extra files before loading the copy.
 */
#include "tests/support/module_in_host.h"

#include "host/d3d.h"
#include "host/scenes.h"
#include "host/textures.h"

namespace test {

ModuleInHost::ModuleInHost(const std::string& hint, const std::wstring& file_name) : copy(hint, file_name) {
  host_textures_init();
  host_lay_game_items();
  host_set_game_mode(2);
}

bool ModuleInHost::load_and_start(const std::string& ini_text, const files_t& files, bool start) {
  if (!ini_text.empty()) write_file(copy.ini_path, ini_text);
  for (const auto& file : files) write_file(copy.folder + L"\\" + file.first, file.second);
  // With start false, started stays false even after a good load, so copy.loaded gives the answer.
  started = copy.load() && start && copy.start();
  return start ? started : copy.loaded;
}

bool ModuleInHost::battle_frame(uint32_t b) {
  return host_frame([b] { host_battle_frame(0, b); });
}

}  // namespace test
