// The six tabs of the settings window. Every widget edits its option record
// in place, labelled with the record's ini key, and saves it in the frame in
// which it reports a change. The live preview follows the tab bar.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "keeper/marvane.h"
#include "overlay/overlay.h"
#include "settings/hotkey_input.h"

namespace {

constexpr ImGuiColorEditFlags color_edit_flags = ImGuiColorEditFlags_AlphaPreview | ImGuiColorEditFlags_DisplayRGB;

constexpr const char* custom_bg_help =
    "Loads `data_modules_marvane_bg.png` by order of priority\n"
    "1) from game resources\n"
    "2) from module folder\n"
    "3) from module resources (default bg)";

// Checkboxes of equal keys live in several sections ("Show on battle"), so
// each is scoped by its record's id.
void option_checkbox(BoolOption& option) {
  ImGui::PushID(option.id);
  if (ImGui::Checkbox(option.key, &option.value)) option.save();
  ImGui::PopID();
}

// Sliders and drags keep a typed value (Ctrl+click, double-click, Enter from
// keyboard navigation) inside their range, as the mouse does: a saved value
// out of range would be drawn, and kept, at every later start. Infinity (also
// a number too large for a float) becomes the range's end.
constexpr ImGuiSliderFlags within_range = ImGuiSliderFlags_AlwaysClamp;

// Whether a widget's new value is kept: typed "nan" passes the range's clamp,
// so the value it replaced is put back. A typed "-0" is kept as 0.
bool kept(float* value, float before) {
  if (std::isnan(*value)) {
    *value = before;
    return false;
  }
  if (*value == 0.0f) *value = 0.0f;
  return true;
}

void float_slider(FloatOption& option, float min, float max) {
  const float before = option.value;
  if (ImGui::SliderFloat(option.key, &option.value, min, max, "%.3f", within_range) && kept(&option.value, before))
    option.save();
}

bool float_drag(FloatOption& option, float speed, float min, float max, const char* format) {
  const float before = option.value;
  if (!ImGui::DragFloat(option.key, &option.value, speed, min, max, format, within_range) ||
      !kept(&option.value, before))
    return false;
  option.save();
  return true;
}

// A component typed beyond 0..255 is held at the end it passes, as the
// stored packing holds it.
void color_edit(ColorOption& option) {
  if (!ImGui::ColorEdit4(option.key, option.value, color_edit_flags)) return;
  for (float& component : option.value) component = std::clamp(component, 0.0f, 1.0f);
  option.save();
}

}  // namespace

void Marvane::draw_settings_content() {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.42f, 0.42f, 0.42f, 0.54f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.22f, 0.22f, 0.22f, 0.60f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(1.00f, 0.40f, 0.00f, 0.55f));
  ImGui::PushStyleColor(ImGuiCol_Tab, ImVec4(0.15f, 0.13f, 0.13f, 1.00f));
  ImGui::PushStyleColor(ImGuiCol_TabHovered, ImVec4(0.24f, 0.24f, 0.24f, 1.00f));
  ImGui::PushStyleColor(ImGuiCol_TabActive, ImVec4(0.87f, 0.25f, 0.00f, 1.00f));
  ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10.0f, 3.0f));

  if (ImGui::BeginTabBar("marvane_tabs")) {
    if (ImGui::BeginTabItem("Position")) {
      ImGui::BeginGroup();
      ImGui::Columns(2);
      float_slider(position_y, 0.0f, virtual_screen_height);
      float_slider(spacing, 0.0f, virtual_screen_width);
      ImGui::NextColumn();
      ImGui::Text("Score preview");
      // The preview numbers are for the preview only and never saved.
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
      ImGui::DragInt("##p1", &preview_score[0], 1.0f, 0, 99, "%d", within_range);
      ImGui::SameLine();
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
      ImGui::DragInt("##p2", &preview_score[1], 1.0f, 0, 99, "%d", within_range);
      ImGui::Columns(1);
      ImGui::EndGroup();
      ImGui::Separator();
      ImGui::SetCursorScreenPos(ImGui::GetCursorScreenPos() + ImVec2(0.0f, 28.0f));
      if (ImGui::Button("Reset all", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) reset_all();
      ImGui::EndTabItem();
    }

    if (ImGui::BeginTabItem("Text")) {
      // The typed path takes effect, and is saved, only on Enter or "set".
      if (ImGui::InputText(font_path.key, &font_path.value, ImGuiInputTextFlags_EnterReturnsTrue))
        apply_font_settings();
      ImGui::SameLine();
      if (ImGui::Button("set")) apply_font_settings();
      ImGui::BeginGroup();
      ImGui::Columns(2);
      if (float_drag(font_size, 1.0f, 0.0f, 150.0f, "%.1f px")) {
        FontManager::set_size(main_font, font_size.value);
        FontManager::set_size(small_font, static_cast<float>(double(font_size.value) * small_font_scale));
      }
      ImGui::NextColumn();
      float_drag(stroke_width, 0.1f, 0.0f, 10.0f, "%.1f px");
      ImGui::NextColumn();
      color_edit(font_color);
      ImGui::NextColumn();
      color_edit(stroke_color);
      ImGui::Columns(1);
      ImGui::Separator();
      ImGui::EndGroup();
      ImGui::EndTabItem();
    }

    if (ImGui::BeginTabItem("BG")) {
      ImGui::PushID(use_custom_bg.id);
      if (ImGui::Checkbox(use_custom_bg.key, &use_custom_bg.value)) {
        use_custom_bg.save();
        ImGui::PopID();
        load_background(device);
      } else {
        ImGui::PopID();
      }
      ImGui::SameLine();
      ImGui::TextDisabled("(?)");
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(custom_bg_help);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
      }
      // Read after the checkbox, so that a click switches the widgets below
      // in the same frame.
      if (use_custom_bg.value) {
        float_drag(bg_scale, 0.1f, 0.1f, 3.0f, "%.1f x");
        ImGui::BeginGroup();
        ImGui::Columns(2);
        float_slider(p1_x_offset, -20.0f, 20.0f);
        ImGui::NextColumn();
        float_slider(p2_x_offset, -20.0f, 20.0f);
        ImGui::NextColumn();
        float_slider(p1_y_offset, -20.0f, 20.0f);
        ImGui::NextColumn();
        float_slider(p2_y_offset, -20.0f, 20.0f);
        ImGui::Columns(1);
        ImGui::EndGroup();
      } else {
        float_drag(bg_height, 0.1f, -30.0f, 30.0f, "%.3f");
        color_edit(bg_color);
      }
      ImGui::EndTabItem();
    }

    if (ImGui::BeginTabItem("Display")) {
      // A master that is off hides its further options; their values stay.
      ImGui::Columns(3);
      option_checkbox(net_show);
      if (net_show.value) {
        option_checkbox(net_character_select);
        option_checkbox(net_loading_screen);
        option_checkbox(net_battle);
      }
      ImGui::NextColumn();
      option_checkbox(vs_show);
      if (vs_show.value) {
        option_checkbox(vs_character_select);
        option_checkbox(vs_loading_screen);
        option_checkbox(vs_battle);
      }
      ImGui::NextColumn();
      option_checkbox(watch_show);
      if (watch_show.value) {
        option_checkbox(watch_loading_screen);
        option_checkbox(watch_battle);
      }
      ImGui::Columns(1);
      ImGui::Separator();
      ImGui::EndTabItem();
    }

    if (ImGui::BeginTabItem("Hotkeys")) {
      ImGui::Text("In main_menu/character_select/battle:");
      ImGui::Separator();
      if (hotkey_input(menu_hotkey.key, &menu_hotkey.value, ImVec2(0.0f, 0.0f))) menu_hotkey.save();
      ImGui::Separator();
      ImGui::Text("In spectator mode:");
      ImGui::Separator();
      ImGui::Text("Manual editing P1 marvane [hold LEFT_MB] + [MOUSE_WHEEL]");
      ImGui::Text("Manual editing P2 marvane [hold RIGHT_MB] + [MOUSE_WHEEL]");
      ImGui::Separator();
      ImGui::EndTabItem();
    }

    if (ImGui::BeginTabItem("About")) {
      ImGui::Text("Marvane v2.1.0");
      ImGui::Text("Series score overlay for netplay and spectating");
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }

  draw_live_preview();

  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(6);
}
