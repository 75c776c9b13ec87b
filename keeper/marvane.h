// The keeper: settings store, option records, fonts, pictures, score state.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <string>

#include "keeper/ini_config.h"
#include "keeper/options.h"
#include "overlay/font_manager.h"
#include "overlay/textures.h"

class Marvane : public IniConfig {
 public:
  struct Menu;  // the settings menu object (settings/menu.h)

  // Option records, in table order.
  FloatOption position_y;
  FloatOption spacing;
  FloatOption bg_height;
  FloatOption font_size;
  FloatOption stroke_width;
  FloatOption bg_scale;
  StringOption font_path;
  ColorOption bg_color;
  ColorOption font_color;
  ColorOption stroke_color;
  BoolOption use_custom_bg;
  FloatOption p1_x_offset;
  FloatOption p1_y_offset;
  FloatOption p2_x_offset;
  FloatOption p2_y_offset;
  BoolOption vs_show;
  BoolOption vs_character_select;
  BoolOption vs_loading_screen;
  BoolOption vs_battle;
  BoolOption net_show;
  BoolOption net_character_select;
  BoolOption net_loading_screen;
  BoolOption net_battle;
  BoolOption watch_show;
  BoolOption watch_loading_screen;
  BoolOption watch_battle;
  HotkeyOption menu_hotkey;

  FontManager::font_handle main_font = nullptr;
  FontManager::font_handle small_font = nullptr;
  texture_s preview_texture{};
  texture_s bg_texture{};

  // Index 0 is player 1, index 1 player 2.
  int32_t current_score[2] = {};
  int32_t current_round_score[2] = {};
  int32_t rollback_score[2] = {};
  int32_t rollback_round_score[2] = {};
  int32_t preview_score[2] = {};
  bool peer_score_announced = false;
  IDirect3DDevice9* device = nullptr;
  bool menu_open = false;

  // The keeper of the ini file beside the module.
  Marvane();
  // A keeper of the ini file at ini_path, for programs that build the keeper in.
  explicit Marvane(std::wstring ini_path);
  void reset_all();

  // Fonts (overlay/font_manager.cpp).
  void apply_font_settings();
  // Pictures (overlay/textures.cpp).
  void load_background(IDirect3DDevice9* device);
  // Start-up on the device (keeper/device_start.cpp).
  void on_device_ready(IDirect3DDevice9* device);
  // Network (keeper/network.cpp).
  int32_t get_p1_score();
  int32_t get_p2_score();
  void set_scores_from_peer(int32_t p1, int32_t p2);
  // Settings window (settings/*.cpp).
  void draw_settings_window();
  void draw_settings_content();
  void draw_live_preview();
};

// The one keeper, made when the module is loaded.
extern Marvane keeper;
