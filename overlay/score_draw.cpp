// The series score drawn over the host's picture: one complete GUI frame per
// call, two outlined numbers on the background picture (player 2's mirrored)
// or on optional rectangles; the wheel correction while watching.
#include "overlay/score_draw.h"

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include <imgui_impl_dx9.h>

#include "keeper/game_state.h"
#include "keeper/marvane.h"
#include "overlay/overlay.h"

// Sizes of the previous call: each item is placed with them, so a change of
// width settles one call later.
ImVec2 p1_text_size;
ImVec2 p2_text_size;
float p1_item_width;

namespace {

constexpr int32_t game_mode_watching = 6;

ImU32 packed(const ColorOption& option) {
  return ImGui::ColorConvertFloat4ToU32(
      ImVec4(option.value[0], option.value[1], option.value[2], option.value[3]));
}

ImVec2 operator+(const ImVec2& a, const ImVec2& b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 operator-(const ImVec2& a, const ImVec2& b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 operator*(const ImVec2& a, float k) { return ImVec2(a.x * k, a.y * k); }

}  // namespace

void begin_score_window(const ImVec2& offset, const ImVec4& bg_color, float bg_alpha) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, bg_color);

  // Read by the size callback, which Dear ImGui calls only inside Begin.
  window_anchor_s anchor{WindowAnchor::top_center, offset.x, offset.y};
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, FLT_MAX), anchor_size_callback,
                                      &anchor);
  ImGui::SetNextWindowBgAlpha(bg_alpha);
  ImGui::Begin("Score", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs);
}

void anchor_size_callback(ImGuiSizeCallbackData* data) {
  const auto* anchor = static_cast<const window_anchor_s*>(data->UserData);
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  const ImVec2 s = data->CurrentSize;
  float ax = 0;
  float ay = 0;
  switch (anchor->anchor) {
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
  ImGui::SetWindowPos(ImVec2(anchor->offset_x + ax, anchor->offset_y + ay));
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

void draw_score() {
  if (keeper.menu_open) return;
  if (!overlay_new_frame()) return;

  if (current_game_mode() == game_mode_watching) {
    wheel_edit(&keeper.current_score[0], 0);
    wheel_edit(&keeper.current_score[1], 1);
  }

  const float y = keeper.position_y.value;
  const float g = keeper.spacing.value;
  const float k = keeper.bg_scale.value;
  begin_score_window(ImVec2(0, y), ImVec4(0, 0, 0, 0), 0.0f);

  const texture_s& bg = keeper.bg_texture;
  const ImVec2 s(bg.width * k, bg.height * k);
  const ImU32 text_color = packed(keeper.font_color);
  const ImU32 bg_color = packed(keeper.bg_color);
  const ImU32 stroke_color = packed(keeper.stroke_color);
  ImFont* font = keeper.main_font ? *keeper.main_font : nullptr;
  const float bg_height = keeper.bg_height.value;
  const float stroke = keeper.stroke_width.value;

  // Player 1.
  if (bg.texture) {
    const ImVec2 q = ImGui::GetCursorScreenPos();
    ImGui::Image(bg.texture, s, ImVec2(0, 0), ImVec2(1, 1));
    const ImVec2 o1(keeper.p1_x_offset.value, keeper.p1_y_offset.value);
    ImGui::SetCursorScreenPos(q + (s - p1_text_size) * 0.5f + o1);
  } else {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x - p1_item_width, y));
  }
  ImVec2 t = draw_outlined_text(font, text_color, bg_height, bg_color, stroke, stroke_color, "%i",
                                keeper.current_score[0]);
  p1_text_size = t;
  p1_item_width = bg.texture ? s.x : t.x;

  ImGui::SameLine(0, g);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, y));

  // Player 2, on the mirrored picture.
  if (bg.texture) {
    const ImVec2 q = ImGui::GetCursorScreenPos();
    ImGui::Image(bg.texture, s, ImVec2(1, 0), ImVec2(0, 1));
    const ImVec2 o2(keeper.p2_x_offset.value, keeper.p2_y_offset.value);
    ImGui::SetCursorScreenPos(q + (s - p2_text_size) * 0.5f + o2);
  }
  t = draw_outlined_text(font, text_color, bg_height, bg_color, stroke, stroke_color, "%i",
                         keeper.current_score[1]);
  p2_text_size = t;

  ImGui::End();
  ImGui::PopStyleColor(1);
  ImGui::PopStyleVar(6);
  ImGui::Render();
  ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
}
