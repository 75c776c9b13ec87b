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

// Begins the window "Score" with the given size, anchored at the display's
// top centre plus offset; the caller draws into it and ends it with End,
// PopStyleColor(1), PopStyleVar(6).
void begin_score_window(const ImVec2& offset, const ImVec2& size, const ImVec4& bg_color, float bg_alpha);
ImVec2 draw_outlined_text(ImFont* font, ImU32 text_color, float bg_height, ImU32 bg_color,
                          float stroke_width, ImU32 stroke_color, const char* format, ...);
void wheel_edit(int32_t* value, int mouse_button);

// -- The score's two items, as the overlay and the live preview draw them --

// What the items are drawn with, every length at one scale: 1 on the host's
// screen, the preview's in the settings window.
struct score_look_s {
  ImFont* font;  // null: the atlas's default font
  ImU32 text_color;
  ImU32 bg_color;
  ImU32 stroke_color;
  float bg_height;
  float stroke_width;
  ImTextureID picture;  // null: no pictures, each number on its own box
  ImVec2 picture_size;
  ImVec2 p1_offset;
  ImVec2 p2_offset;
};

// The keeper's options as a look at the given scale, with the given font.
score_look_s score_look(ImFont* font, float scale);

// Top-left corners, in screen pixels, of each player's item (its picture, or
// without pictures its number's box) and of its number's box.
struct score_layout_s {
  ImVec2 p1_item;
  ImVec2 p1_text;
  ImVec2 p2_item;
  ImVec2 p2_text;
};

// Player 1's item ends half_gap left of centre_x, player 2's starts half_gap
// right of it, both with their tops at top; a number on a picture is centred
// on it, then moved by its player's offset. Player 1's item width and the
// numbers' sizes are those measured by the previous draw. whole_pixels takes
// each item's corner down to whole pixels, so that the pictures are drawn
// texel for pixel.
score_layout_s score_layout(const score_look_s& look, float centre_x, float top, float half_gap,
                            float p1_item_width, const ImVec2& p1_text_size, const ImVec2& p2_text_size,
                            bool whole_pixels);

// Draws both items where the layout puts them, the pictures as items of the
// current window (player 2's mirrored), and measures them for the next draw.
void draw_score_items(const score_look_s& look, const score_layout_s& at, int32_t p1_number, int32_t p2_number,
                      ImVec2* p1_text_size, ImVec2* p2_text_size, float* p1_item_width);
