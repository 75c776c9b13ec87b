// The settings menu object that the host's menu system drives, and the frame
// of the settings window it renders.
#include "settings/menu.h"

#include <imgui.h>
#include <imgui_impl_dx9.h>
#include <imgui_internal.h>

#include <new>

#include "game/host_items.h"
#include "overlay/overlay.h"
#include "overlay/score_draw.h"

namespace {

constexpr int32_t cue_menu_closed = 41;

// The host calls these through the object's table. No C++ exception may
// leave them: the unwinder cannot cross the host's frames.
IMenu* __thiscall menu_destroy(IMenu* self, uint32_t flags) {
  try {
    auto* menu = static_cast<Marvane::Menu*>(self);
    if (flags & 1) {
      delete menu;
    } else {
      menu->~Menu();
    }
  } catch (...) {
  }
  return self;
}

void __thiscall menu_noop(IMenu* self) {
  static_cast<Marvane::Menu*>(self)->noop();
}

int __thiscall menu_update(IMenu* self) {
  try {
    return static_cast<Marvane::Menu*>(self)->update();
  } catch (...) {
    return 1;
  }
}

int __thiscall menu_render(IMenu* self) {
  try {
    return static_cast<Marvane::Menu*>(self)->render();
  } catch (...) {
    return 0;
  }
}

// Dear ImGui keeps its active item and its queued input from one frame to
// the next, and in the host's main menu no GUI frame runs while the settings
// window is closed. Closing ends whatever a widget was doing (a hotkey
// capture, a drag) with the value it holds.
void end_active_item() {
  if (ImGui::GetCurrentContext() != nullptr && GImGui->ActiveId != 0) ImGui::ClearActiveID();
}

// Opening drops the keys, characters, buttons and wheel notches queued while
// the window was closed, and lets go of every key and button the GUI holds
// (their releases may be among those dropped). The mouse keeps its place.
void drop_input_from_while_closed() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiContext& g = *GImGui;
  ImVector<ImGuiInputEvent> kept;
  for (const ImGuiInputEvent& event : g.InputEventsQueue) {
    if (event.Type == ImGuiInputEventType_MousePos || event.Type == ImGuiInputEventType_Focus)
      kept.push_back(event);
  }
  g.InputEventsQueue.swap(kept);
  const ImVec2 mouse = g.IO.MousePos;
  g.IO.ClearInputKeys();
  g.IO.MousePos = mouse;
}

// Slot order fixed by the host: destructor, no-op, update, render.
const IMenu_vtable menu_table = {menu_destroy, menu_noop, menu_update, menu_render};

// The settings window is 500 pixels wide and as high as the screen.
constexpr float settings_window_width = 500.0f;
// 500/255 in single precision: the slide byte 0..255 moves the window's left
// edge from closed_left, x = 570 (70 pixels showing at the screen's right),
// to x = 70 (centred).
constexpr float slide_factor = 1.9607843f;
constexpr float closed_left = virtual_screen_width - 70.0f;

constexpr ImGuiWindowFlags settings_window_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
static_assert(settings_window_flags == 0x12F, "settings window flags");

}  // namespace

Marvane::Menu::Menu(Marvane* owner_) : IMenu{&menu_table}, owner(owner_) {
  owner->menu_open = true;
  drop_input_from_while_closed();
}

Marvane::Menu::~Menu() {
  owner->menu_open = false;
  end_active_item();
}

void Marvane::Menu::noop() {}

int Marvane::Menu::update() {
  bool leave = (host_leave_requested(1, 0, 0, 0) & 0xFF) != 0;
  if (!leave && host_ref<int32_t>(host_input_button_2) == 0) return 1;
  host_cue(cue_menu_closed);
  owner->menu_open = false;
  end_active_item();
  return 0;
}

int Marvane::Menu::render() {
  owner->draw_settings_window();
  return 0;
}

uint32_t create_settings_menu() {
  try {
    keeper.menu_open = true;
    auto* menu = new Marvane::Menu(&keeper);
    return host_activate_menu(menu);
  } catch (...) {
    // No object could be made: no menu exists, so nothing holds the flag.
    keeper.menu_open = false;
    return 0;
  }
}

// The two preview numbers follow the wheel while their mouse button is held;
// they are never saved.
static void wheel_edit_preview_score(int32_t* value, int mouse_button) { wheel_edit(value, mouse_button); }

void Marvane::draw_settings_window() {
  if (!overlay_new_frame()) return;

  const uint8_t slide = host_ref<uint8_t>(host_menu_slide);
  ImGui::SetNextWindowPos(ImVec2(closed_left - static_cast<float>(slide) * slide_factor, 0.0f), ImGuiCond_Always,
                          ImVec2(0.0f, 0.0f));

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_IndentSpacing, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.43f, 0.43f, 0.43f, 0.40f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(ImColor(20, 20, 20, 100)));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(ImColor(50, 50, 50, 100)));
  // Alpha 1/255: frames almost transparent.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(ImColor(0, 0, 0, 1)));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(ImColor(0, 0, 0, 1)));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(ImColor(0, 0, 0, 1)));
  // Opaque black; the window's background alpha below makes it 30 %.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.39f, 0.39f, 0.39f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 3.0f);

  ImGui::SetNextWindowSize(ImVec2(settings_window_width, virtual_screen_height), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.3f);
  // The window is drawn whatever Begin answers: it has no title bar and
  // cannot collapse.
  ImGui::Begin("marvane_cfg", nullptr, settings_window_flags);

  wheel_edit_preview_score(&preview_score[0], ImGuiMouseButton_Left);
  wheel_edit_preview_score(&preview_score[1], ImGuiMouseButton_Right);

  draw_settings_content();

  ImGui::End();
  ImGui::PopStyleColor(8);
  ImGui::PopStyleVar(8);
  ImGui::Render();
  ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
}
