#include "tests/settings/settings_session.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "host/host.h"
#include "host/input.h"

namespace settings {

namespace {

// The value of a key in an ini text, or "<missing>".
std::string ini_value(const std::string& text, const std::string& section, const std::string& key) {
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    // Splitting at the line feed leaves the carriage return, which would hide a header's closing
    // bracket and end up in values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      continue;
    }
    const std::string prefix = key + " = ";
    if (current == section && line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    // An empty value may have lost its trailing space; it still counts as present, unlike
    // "<missing>".
    if (current == section && line == key + " =") return "";
  }
  return "<missing>";
}

}  // namespace

Session::Session(const std::string& hint, const std::string& ini_text) : screen::Session(hint, ini_text) {
  if (copy.loaded) host_release_all_keys();
}

uint32_t Session::open_from_loader() { return loader_pick_menu_entry(copy.module); }

bool Session::open() {
  if (open_from_loader() != host_activate_menu_result) return false;
  // The host slides the window in over five frames; one more settles the
  // sizes that the window measures in its first frames.
  bool ok = frames(7);
  return ok && host_ref<uint8_t>(host_menu_slide) == 255;
}

bool Session::frame() {
  bool shown = false;
  bool drawn = host_frame([&] { shown = host_menu_frame(); });
  return drawn && shown;
}

bool Session::frames(int count) {
  bool ok = true;
  // No short circuit: the remaining frames run even after one has failed.
  for (int i = 0; i < count; ++i) ok &= frame();
  return ok;
}

bool Session::render_only() {
  uint32_t menu = host_active_menu();
  if (!menu) return false;
  return host_frame([menu] {
    host_call_s call;
    // The menu's first word points to its function table.
    call.function = (*reinterpret_cast<const uint32_t* const*>(menu))[3];
    call.self = menu;
    host_call(call);
  });
}

std::string Session::saved(const std::string& section, const std::string& key) {
  return ini_value(ini(), section, key);
}

void Session::move(int x, int y) {
  host_mouse_move(x, y);
  frame();
}

void Session::drag(int x0, int y0, int x1, int y1, int steps) {
  move(x0, y0);
  frame();
  press();
  // Multiplying before dividing makes the last step land exactly on the end: 150 to 190 in 4 steps
  // gives 160, 170, 180, 190.
  for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  release();
}

void Session::press(int button) {
  host_mouse_button(button, true);
  frame();
}

void Session::release(int button) {
  host_mouse_button(button, false);
  frame();
}

void Session::click(int x, int y, int button) {
  move(x, y);
  frame();
  press(button);
  release(button);
}

void Session::key(int vk, unsigned flags) {
  host_key(vk, true, flags);
  frame();
  host_key(vk, false, flags);
  frame();
}

void Session::type(const std::wstring& text, bool frame_per_unit) {
  for (wchar_t unit : text) {
    host_char(WPARAM(uint16_t(unit)));
    if (frame_per_unit) frame();
  }
  if (!frame_per_unit) frame();
}

void Session::edit_as_text(int x, int y) {
  host_set_key_held(VK_CONTROL, true);
  click(x, y);
  host_set_key_held(VK_CONTROL, false);
  frame();  // the text field takes no characters while Control is held
}

// The tab bar at the window's top: each tab as wide as its label (seven
// pixels a character in the GUI's default font), twice the frame padding
// and one pixel.
void Session::tab(const char* name) {
  static const char* const names[] = {"Position", "Text", "BG", "Display", "Hotkeys", "About"};
  int x = at::window_x;
  for (const char* n : names) {
    // "Text" starts at 70 + 77 = 147 and is 49 wide, so the click lands at x 171. An unknown name
    // clicks nothing.
    int width = int(std::strlen(n)) * 7 + 21;
    if (std::strcmp(n, name) == 0) {
      click(x + width / 2, 9);
      return;
    }
    x += width;
  }
}

host_pixels Session::pixels() { return host_read_pixels(); }

// The right and bottom edges are exclusive. An empty capture equals nothing, not even another
// empty one.
bool same_region(const host_pixels& a, const host_pixels& b, int x0, int y0, int x1, int y1) {
  if (a.empty() || b.empty()) return false;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

}  // namespace settings
