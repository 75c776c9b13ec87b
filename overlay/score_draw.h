// The score over the host's picture, and the drawing helpers it shares with
// the settings window.
#pragma once
#include <cstdint>

#include <imgui.h>

void draw_score();

enum WindowAnchor : int {
  top_left = 1,
  top_center = 2,
  top_right = 3,
  middle_left = 4,
  center = 5,
  middle_right = 6,
  bottom_left = 7,
  bottom_center = 8,
  bottom_right = 9,
};

struct window_anchor_s {
  int anchor;
  float offset_x;
  float offset_y;
};

void begin_score_window(const ImVec2& offset, const ImVec4& bg_color, float bg_alpha);
void anchor_size_callback(ImGuiSizeCallbackData* data);
ImVec2 draw_outlined_text(ImFont* font, ImU32 text_color, float bg_height, ImU32 bg_color,
                          float stroke_width, ImU32 stroke_color, const char* format, ...);
void wheel_edit(int32_t* value, int mouse_button);
