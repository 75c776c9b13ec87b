// The keeper's construction (store, option records, fonts) and the reset of
// every option behind the settings window's "Reset all" button.
#include "keeper/marvane.h"

namespace {

// Binds a record to its section, key and default, taking the next id of its
// type, and loads its value from the store.
template <class Option, class Default>
void bind(Option& option, Marvane* owner, const char* section, const char* key, const Default& default_value) {
  option = Option(owner, section, key, default_value);
  option.load();
}

const float transparent_black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float opaque_white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float opaque_black[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The option table, in the order in which the records are made (which differs
// from the order of the members). The ids follow from it.
void bind_options(Marvane& k) {
  bind(k.position_y, &k, "Position", "Position Y", 4.0f);
  bind(k.spacing, &k, "Position", "Spacing", 122.0f);
  bind(k.bg_height, &k, "Preview", "BG height", 0.0f);
  bind(k.font_size, &k, "Preview", "Font size", 18.0f);
  bind(k.stroke_width, &k, "Preview", "Stroke width", 1.5f);
  bind(k.bg_color, &k, "Preview", "BG color", transparent_black);
  bind(k.font_color, &k, "Preview", "Font color", opaque_white);
  bind(k.stroke_color, &k, "Preview", "Stroke color", opaque_black);
  bind(k.font_path, &k, "Preview", "Font path", "");
  bind(k.bg_scale, &k, "Preview", "BG scale", 1.0f);
  bind(k.use_custom_bg, &k, "Preview", "Use custom BG", true);
  bind(k.p1_x_offset, &k, "Preview", "P1 x offset", 4.6f);
  bind(k.p1_y_offset, &k, "Preview", "P1 y offset", -4.5f);
  bind(k.p2_x_offset, &k, "Preview", "P2 x offset", -3.4f);
  bind(k.p2_y_offset, &k, "Preview", "P2 y offset", -4.5f);
  bind(k.menu_hotkey, &k, "Hotkeys", "Open/Close the preview menu", int32_t(VK_F3));
  bind(k.vs_show, &k, "ShowOptionVsPlayerCom", "Show on VsPlayer/VsCom", true);
  bind(k.vs_character_select, &k, "ShowOptionVsPlayerCom", "Show on character select", true);
  bind(k.vs_loading_screen, &k, "ShowOptionVsPlayerCom", "Show on loading screen", false);
  bind(k.vs_battle, &k, "ShowOptionVsPlayerCom", "Show on battle", true);
  bind(k.net_show, &k, "ShowOptionNetwork", "Show on network", true);
  bind(k.net_character_select, &k, "ShowOptionNetwork", "Show on character select", true);
  bind(k.net_loading_screen, &k, "ShowOptionNetwork", "Show on loading screen", false);
  bind(k.net_battle, &k, "ShowOptionNetwork", "Show on battle", true);
  bind(k.watch_show, &k, "ShowOptionWatching", "Show on watching", true);
  bind(k.watch_loading_screen, &k, "ShowOptionWatching", "Show on loading screen", true);
  bind(k.watch_battle, &k, "ShowOptionWatching", "Show on battle", true);
}

}  // namespace

Marvane::Marvane() : IniConfig() {
  bind_options(*this);
  apply_font_settings();
}

Marvane::Marvane(std::wstring ini_path) : IniConfig(std::move(ini_path)) {
  bind_options(*this);
  apply_font_settings();
}

void Marvane::reset_all() {
  for (int32_t* pair : {current_score, current_round_score, rollback_score, rollback_round_score, preview_score})
    pair[0] = pair[1] = 0;

  // Each reset saves the file: 27 writes in all.
  position_y.reset();
  spacing.reset();
  bg_height.reset();
  font_size.reset();
  FontManager::set_size(main_font, font_size.value);
  FontManager::set_size(small_font, font_size.value * small_font_scale);
  font_path.reset();
  apply_font_settings();
  stroke_width.reset();
  bg_color.reset();
  font_color.reset();
  stroke_color.reset();
  bg_scale.reset();
  const bool custom_bg_was_on = use_custom_bg.value;
  use_custom_bg.reset();
  if (use_custom_bg.value != custom_bg_was_on) load_background(device);
  menu_hotkey.reset();
  p1_x_offset.reset();
  p1_y_offset.reset();
  p2_x_offset.reset();
  p2_y_offset.reset();
  vs_show.reset();
  vs_character_select.reset();
  vs_loading_screen.reset();
  vs_battle.reset();
  net_show.reset();
  net_character_select.reset();
  net_loading_screen.reset();
  net_battle.reset();
  watch_show.reset();
  watch_loading_screen.reset();
  watch_battle.reset();
}
