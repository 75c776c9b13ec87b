// The live preview: the picture of the host's battle screen shrunk to the
// settings window's width, with the two preview numbers laid out on it as the
// overlay lays out the score, every distance shrunk by the same factor.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>

#include "keeper/marvane.h"
#include "overlay/overlay.h"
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

}  // namespace

void Marvane::draw_live_preview() {
  if (!preview_measured) {
    preview_size = ImGui::GetContentRegionAvail();
    preview_scale = preview_size.x / virtual_screen_width;
    preview_height = preview_scale * virtual_screen_height;
    preview_measured = true;
  }

  // The child's bottom edge meets the bottom of the screen.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, virtual_screen_height - preview_height));
  if (ImGui::BeginChild("prev_bg", ImVec2(preview_size.x, preview_height), ImGuiChildFlags_Border,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    // Without padding the child's content starts at its top-left corner,
    // the origin of the score's layout below.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Image(preview_texture.texture, ImVec2(preview_size.x, preview_height), ImVec2(0, 0), ImVec2(1, 1),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));

    // The score's layout with every distance shrunk by the preview's scale.
    // A null font cell (the font file could not be read) is handed on as it
    // is: the outlined-text routine then draws with the atlas's default
    // font, as the score overlay does.
    const score_look_s look = score_look(small_font ? *small_font : nullptr, preview_scale);
    const score_layout_s at = score_layout(
        look, origin.x + preview_size.x * 0.5f, origin.y + position_y.value * preview_scale,
        spacing.value * 0.5f * preview_scale, preview_p1_item_width, preview_p1_text_size, preview_p2_text_size,
        false);
    draw_score_items(look, at, preview_score[0], preview_score[1], &preview_p1_text_size, &preview_p2_text_size,
                     &preview_p1_item_width);
  }
  ImGui::EndChild();
}
