// Demo part: the settings window opened from the loader's menu, each tab in
// a screenshot, a few options changed by a scripted user, then closed.
#include <windows.h>

#include <cstdio>
#include <functional>

#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/main/demo.h"
#include "host/menu.h"
#include "host/scenes.h"
#include "host/textures.h"

namespace {

bool menu_frame() {
  bool shown = false;
  host_frame([&] { shown = host_menu_frame(); });
  return shown;
}

void frames(int count) {
  for (int i = 0; i < count; ++i) menu_frame();
}

// The user: the mouse moved (and left a frame to hover), pressed, released.
void click(int x, int y) {
  host_mouse_move(x, y);
  frames(2);
  host_mouse_button(0, true);
  menu_frame();
  host_mouse_button(0, false);
  menu_frame();
}

void drag(int x0, int y, int x1, int steps) {
  host_mouse_move(x0, y);
  frames(2);
  host_mouse_button(0, true);
  menu_frame();
  for (int i = 1; i <= steps; ++i) {
    host_mouse_move(x0 + (x1 - x0) * i / steps, y);
    menu_frame();
  }
  host_mouse_button(0, false);
  menu_frame();
}

// Tabs along the window's top, the window slid in to x = 70.
struct tab_s {
  const char* name;
  int x;
  const wchar_t* picture;
};
const tab_s tabs[] = {
    {"Position", 108, L"settings_position.png"}, {"Text", 171, L"settings_text.png"},
    {"BG", 213, L"settings_bg.png"},             {"Display", 266, L"settings_display.png"},
    {"Hotkeys", 336, L"settings_hotkeys.png"},   {"About", 399, L"settings_about.png"},
};

void demo_settings(LoadedModule& module) {
  host_textures_init();
  if (!host_create_device()) {
    std::printf("demo: no Direct3D device\n");
    return;
  }
  host_set_leave_requested(0);
  uint32_t result = loader_pick_menu_entry(module);
  std::printf("demo: the loader's menu entry opened the settings (host result %08x)\n", result);
  frames(7);
  std::printf("demo: slid in, slide byte %d\n", int(host_ref<uint8_t>(host_menu_slide)));

  for (const tab_s& tab : tabs) {
    click(tab.x, 9);
    host_mouse_move(600, 300);
    frames(2);
    demo_screenshot(tab.picture);
  }

  // Position: "Spacing" dragged wider; the preview numbers set by dragging.
  click(108, 9);
  drag(100, 47, 180, 8);
  drag(330, 41, 360, 6);
  drag(450, 41, 470, 6);
  // BG: the background picture off, its rectangle shown in place.
  click(213, 9);
  click(79, 28);
  // Display: the network group's master off.
  click(266, 9);
  click(79, 28);
  host_mouse_move(600, 300);
  frames(2);
  demo_screenshot(L"settings_changed.png");
  std::printf("demo: changed Spacing, the preview numbers, Use custom BG and Show on network\n");

  // The host asks the menu to end.
  host_set_leave_requested(1);
  bool still_open = menu_frame();
  host_set_leave_requested(0);
  std::printf("demo: settings closed (%s), cues:", still_open ? "still open" : "finished");
  for (int32_t cue : host_cues()) std::printf(" %d", cue);
  std::printf("\n");
}

DemoPart part(40, "settings", demo_settings);

}  // namespace
