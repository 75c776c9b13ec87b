// The series score drawn over the host's picture: one complete GUI frame per
// call, two outlined numbers on the background picture (player 2's mirrored)
// or on optional rectangles; the wheel correction while watching. The layout
// of the two items is shared with the live preview of the settings window.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "overlay/score_draw.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <imgui_impl_dx9.h>

#include "keeper/game_state.h"
#include "keeper/marvane.h"
#include "overlay/overlay.h"

namespace {

// Sizes of the previous call: each item is placed with them, so a change of
// width settles one call later.
ImVec2 p1_text_size;
ImVec2 p2_text_size;
float p1_item_width;

// Colours go to Dear ImGui packed by its own conversion.
ImU32 packed(const ColorOption& option) {
  return ImGui::ColorConvertFloat4ToU32(
      ImVec4(option.value[0], option.value[1], option.value[2], option.value[3]));
}

// The score window is centred on the display and holds both pictures: its
// half width reaches the farther edge of either, and a pixel more on every
// side covers Dear ImGui's whole-pixel window position and size.
ImVec2 score_window_size(const score_look_s& look, const score_layout_s& at, float centre_x) {
  const float w = look.picture ? look.picture_size.x : 0.0f;
  const float h = look.picture ? look.picture_size.y : 0.0f;
  float reach = 0.0f;
  for (float x : {at.p1_item.x, at.p1_item.x + w, at.p2_item.x, at.p2_item.x + w})
    reach = std::max(reach, std::fabs(x - centre_x));
  return ImVec2(2.0f * (std::ceil(reach) + 1.0f), std::ceil(std::max(h, 0.0f)) + 1.0f);
}

// The top-left corner of a window of the given size at its anchor point of
// the display plus the anchor's offset.
ImVec2 anchored_position(const window_anchor_s& anchor, const ImVec2& size) {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  const ImVec2 s = size;
  float ax = 0;
  float ay = 0;
  switch (anchor.anchor) {
    case WindowAnchor::top_center:    ax = d.x * 0.5f - s.x * 0.5f; break;
    case WindowAnchor::top_right:     ax = d.x - s.x; break;
    case WindowAnchor::middle_left:   ay = d.y * 0.5f - s.y * 0.5f; break;
    case WindowAnchor::center:        ax = d.x * 0.5f - s.x * 0.5f; ay = d.y * 0.5f - s.y * 0.5f; break;
    case WindowAnchor::middle_right:  ax = d.x - s.x; ay = d.y * 0.5f - s.y * 0.5f; break;
    case WindowAnchor::bottom_left:   ay = d.y - s.y; break;
    case WindowAnchor::bottom_center: ax = d.x * 0.5f - s.x * 0.5f; ay = d.y - s.y; break;
    case WindowAnchor::bottom_right:  ax = d.x - s.x; ay = d.y - s.y; break;
    default: break;  // top_left, and any other value
  }
  return ImVec2(anchor.offset_x + ax, anchor.offset_y + ay);
}

}  // namespace

void begin_score_window(const ImVec2& offset, const ImVec2& size, const ImVec4& bg_color, float bg_alpha) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, bg_color);

  // Placed and sized before Begin: a window that Dear ImGui places or sizes
  // itself is kept about 19 pixels inside the display and no wider than the
  // display less its safe area, which would move the score at the ends of
  // its position, spacing and scale.
  const window_anchor_s anchor{WindowAnchor::top_center, offset.x, offset.y};
  ImGui::SetNextWindowPos(anchored_position(anchor, size), ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(bg_alpha);
  ImGui::Begin("Score", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs);
}

ImVec2 draw_outlined_text(ImFont* font, ImU32 text_color, float bg_height, ImU32 bg_color,
                          float stroke_width, ImU32 stroke_color, const char* format, ...) {
  // A font whose file could not be read leaves its cell null: the numbers
  // are then drawn in Dear ImGui's default font, the first in the atlas.
  if (!font) font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  const ImVec2 p = ImGui::GetCursorScreenPos();

  char text[10];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);  // cut to 9 characters
  va_end(args);
  if (!font) return ImVec2(0, bg_height);

  ImDrawList* list = ImGui::GetForegroundDrawList();
  ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text);
  size.x = static_cast<float>(static_cast<int>(size.x + 0.99999f));

  list->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y + bg_height), bg_color);
  list->PushTextureID(font->ContainerAtlas->TexID);
  if (stroke_width != 0) {
    const float s = stroke_width;
    list->AddText(font, font->FontSize, ImVec2(p.x + s, p.y + s), stroke_color, text);
    list->AddText(font, font->FontSize, ImVec2(p.x - s, p.y - s), stroke_color, text);
    list->AddText(font, font->FontSize, ImVec2(p.x + s, p.y - s), stroke_color, text);
    list->AddText(font, font->FontSize, ImVec2(p.x - s, p.y + s), stroke_color, text);
  }
  list->AddText(font, font->FontSize, p, text_color, text);
  list->PopTextureID();
  return ImVec2(size.x, size.y + bg_height);
}

void wheel_edit(int32_t* value, int mouse_button) {
  const ImGuiIO& io = ImGui::GetIO();
  if (mouse_button < 0 || mouse_button >= IM_ARRAYSIZE(io.MouseDown)) return;
  if (!io.MouseDown[mouse_button]) return;
  // Exactly one notch counts; the ends of the 32-bit range are kept.
  if (io.MouseWheel == 1.0f) {
    if (*value != INT32_MAX) *value += 1;
  } else if (io.MouseWheel == -1.0f) {
    if (*value != 0 && *value != INT32_MIN) *value -= 1;
  }
}

score_look_s score_look(ImFont* font, float scale) {
  const texture_s& bg = keeper.bg_texture;
  const float k = keeper.bg_scale.value;
  score_look_s look;
  look.font = font;
  look.text_color = packed(keeper.font_color);
  look.bg_color = packed(keeper.bg_color);
  look.stroke_color = packed(keeper.stroke_color);
  look.bg_height = keeper.bg_height.value * scale;
  look.stroke_width = keeper.stroke_width.value * scale;
  look.picture = bg.texture;
  look.picture_size = ImVec2(bg.width * k * scale, bg.height * k * scale);
  look.p1_offset = ImVec2(keeper.p1_x_offset.value * scale, keeper.p1_y_offset.value * scale);
  look.p2_offset = ImVec2(keeper.p2_x_offset.value * scale, keeper.p2_y_offset.value * scale);
  return look;
}

score_layout_s score_layout(const score_look_s& look, float centre_x, float top, float half_gap,
                            float p1_item_width, const ImVec2& p1_text_size, const ImVec2& p2_text_size,
                            bool whole_pixels) {
  score_layout_s at;
  at.p1_item = ImVec2(centre_x - p1_item_width - half_gap, top);
  at.p2_item = ImVec2(centre_x + half_gap, top);
  if (whole_pixels) {
    at.p1_item = ImVec2(std::floor(at.p1_item.x), std::floor(at.p1_item.y));
    at.p2_item = ImVec2(std::floor(at.p2_item.x), std::floor(at.p2_item.y));
  }
  at.p1_text = at.p1_item;
  at.p2_text = at.p2_item;
  if (look.picture) {
    at.p1_text = at.p1_item + (look.picture_size - p1_text_size) * 0.5f + look.p1_offset;
    at.p2_text = at.p2_item + (look.picture_size - p2_text_size) * 0.5f + look.p2_offset;
  }
  return at;
}

void draw_score_items(const score_look_s& look, const score_layout_s& at, int32_t p1_number, int32_t p2_number,
                      ImVec2* p1_text_size, ImVec2* p2_text_size, float* p1_item_width) {
  auto draw_number = [&look](const ImVec2& pos, int32_t number) {
    ImGui::SetCursorScreenPos(pos);
    return draw_outlined_text(look.font, look.text_color, look.bg_height, look.bg_color, look.stroke_width,
                              look.stroke_color, "%i", number);
  };
  const ImVec4 white(1, 1, 1, 1), no_border(0, 0, 0, 0);

  if (look.picture) {
    ImGui::SetCursorScreenPos(at.p1_item);
    ImGui::Image(look.picture, look.picture_size, ImVec2(0, 0), ImVec2(1, 1), white, no_border);
  }
  *p1_text_size = draw_number(at.p1_text, p1_number);
  *p1_item_width = look.picture ? look.picture_size.x : p1_text_size->x;

  // Player 2's picture is player 1's mirrored left to right.
  if (look.picture) {
    ImGui::SetCursorScreenPos(at.p2_item);
    ImGui::Image(look.picture, look.picture_size, ImVec2(1, 0), ImVec2(0, 1), white, no_border);
  }
  *p2_text_size = draw_number(at.p2_text, p2_number);
}

void draw_score() {
  if (keeper.menu_open) return;
  if (!overlay_new_frame()) return;

  if (current_game_mode() == mode_watching) {
    wheel_edit(&keeper.current_score[0], 0);
    wheel_edit(&keeper.current_score[1], 1);
  }

  const score_look_s look = score_look(keeper.main_font ? *keeper.main_font : nullptr, 1.0f);
  const float y = keeper.position_y.value;
  const float centre_x = ImGui::GetIO().DisplaySize.x * 0.5f;
  const score_layout_s at =
      score_layout(look, centre_x, y, keeper.spacing.value * 0.5f, p1_item_width, p1_text_size, p2_text_size, true);
  begin_score_window(ImVec2(0, y), score_window_size(look, at, centre_x), ImVec4(0, 0, 0, 0), 0.0f);
  draw_score_items(look, at, keeper.current_score[0], keeper.current_score[1], &p1_text_size, &p2_text_size,
                   &p1_item_width);

  ImGui::End();
  ImGui::PopStyleColor(1);
  ImGui::PopStyleVar(6);
  ImGui::Render();
  ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
}
