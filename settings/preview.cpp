// The live preview: the picture of the host's battle screen shrunk to the
// settings window's width, with the two preview numbers laid out on it as the
// overlay lays out the score, every distance shrunk by the same factor.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>

#include "keeper/marvane.h"
#include "overlay/score_draw.h"

namespace {

// Fixed at the first draw, from the room left below the tab bar.
bool preview_measured = false;
ImVec2 preview_size;
float preview_scale = 0.0f;
float preview_height = 0.0f;

// Measured by the previous frame's draw: each number is centred on its
// picture, and P1 placed left of the centre, one frame late.
ImVec2 preview_p1_text_size;
float preview_p1_item_width = 0.0f;
ImVec2 preview_p2_text_size;

ImU32 packed(const ColorOption& option) {
  return ImGui::ColorConvertFloat4ToU32(
      ImVec4(option.value[0], option.value[1], option.value[2], option.value[3]));
}

}  // namespace

void Marvane::draw_live_preview() {
  if (!preview_measured) {
    preview_size = ImGui::GetContentRegionAvail();
    preview_scale = preview_size.x / 640.0f;
    preview_height = preview_scale * 480.0f;
    preview_measured = true;
  }

  // The child's bottom edge meets the bottom of the 480-pixel screen.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, 480.0f - preview_height));
  if (ImGui::BeginChild("prev_bg", ImVec2(preview_size.x, preview_height), ImGuiChildFlags_Border,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::Image(preview_texture.texture, ImVec2(preview_size.x, preview_height), ImVec2(0, 0), ImVec2(1, 1),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));

    const float centre = preview_size.x * 0.5f;
    const float half_gap = spacing.value * 0.5f * preview_scale;
    const float y0 = position_y.value * preview_scale;
    const ImVec2 bg_size(bg_texture.width * bg_scale.value * preview_scale,
                         bg_texture.height * bg_scale.value * preview_scale);
    const ImU32 text_color = packed(font_color);
    const ImU32 rect_color = packed(bg_color);
    const ImU32 outline_color = packed(stroke_color);
    ImFont* font = small_font ? *small_font : nullptr;
    const bool has_bg = bg_texture.texture != nullptr;

    // A null cell (the font file could not be read) is handed on as it is:
    // the outlined-text routine then draws with the atlas's default font,
    // as the score overlay does.
    auto draw_number = [&](int32_t number) {
      return draw_outlined_text(font, text_color, bg_height.value * preview_scale, rect_color,
                                stroke_width.value * preview_scale, outline_color, "%i", number);
    };

    // Player 1: the item ends half the gap left of the centre line.
    ImGui::SetCursorPos(ImVec2(centre - preview_p1_item_width - half_gap, y0));
    if (has_bg) {
      const ImVec2 p = ImGui::GetCursorPos();
      ImGui::Image(bg_texture.texture, bg_size, ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
      ImGui::SetCursorPos(p + (bg_size - preview_p1_text_size) * 0.5f +
                          ImVec2(p1_x_offset.value * preview_scale, p1_y_offset.value * preview_scale));
    }
    const ImVec2 p1 = draw_number(preview_score[0]);
    preview_p1_text_size = p1;
    preview_p1_item_width = has_bg ? bg_size.x : p1.x;

    // Player 2: the item starts half the gap right of it, its picture mirrored.
    ImGui::SetCursorPos(ImVec2(centre + half_gap, y0));
    if (has_bg) {
      const ImVec2 p = ImGui::GetCursorPos();
      ImGui::Image(bg_texture.texture, bg_size, ImVec2(1, 0), ImVec2(0, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
      ImGui::SetCursorPos(p + (bg_size - preview_p2_text_size) * 0.5f +
                          ImVec2(p2_x_offset.value * preview_scale, p2_y_offset.value * preview_scale));
    }
    preview_p2_text_size = draw_number(preview_score[1]);
  }
  ImGui::EndChild();
}
