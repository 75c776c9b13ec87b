// A module copy started in the test host with a real device and the host's
// menu system, the settings window opened through it, and a scripted user
// at the window's widgets.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/d3d.h"
#include "host/menu.h"
#include "host/scenes.h"
#include "tests/support/support.h"

namespace settings {

// The ini text for "section/key = value" lines, in order of first mention.
std::string ini(const std::vector<std::string>& lines);

// The value of a key in an ini text, or "<missing>".
std::string ini_value(const std::string& ini_text, const std::string& section, const std::string& key);

struct Session {
  test::ModuleCopy copy;
  bool started = false;
  IDirect3DDevice9* device = nullptr;

  // Writes the ini text (when not empty) beside the module, loads and starts
  // it, and makes the host's device.
  explicit Session(const std::string& hint, const std::string& ini_text = "");
  bool ok() const { return started && device; }

  // The loader's menu entry picked: the factory's result.
  uint32_t open_from_loader();
  // Opened and slid in completely (the slide at 255), its first frames drawn.
  bool open();

  // One host frame whose scene is the menu system's frame (update, render).
  bool frame();
  bool frames(int count);
  // One host frame in the battle scene with the score shown (no menu call).
  bool battle_frame();
  // One host frame whose scene is only the menu's render (its slot 3),
  // leaving the slide byte as it is; false when no menu is active.
  bool render_only();

  std::string ini() { return copy.ini(); }
  // The ini file's value of a key.
  std::string saved(const std::string& section, const std::string& key);

  // -- The scripted user; each step is followed by one frame. ---------------
  void move(int x, int y);                  // the mouse moved to (x, y)
  // Moved (two frames: items that may overlap take the hover a frame late),
  // pressed (one frame), released (one frame).
  void click(int x, int y, int button = 0);
  // Pressed at (x0, y0), moved to (x1, y1) in steps frames, released.
  void drag(int x0, int y0, int x1, int y1, int steps);
  void press(int button = 0);               // pressed, one frame
  void release(int button = 0);             // released, one frame
  void key(int vk, unsigned flags = 0);     // a key pressed (one frame) and released (one frame)
  // WM_CHAR per UTF-16 unit, a frame after each or one frame after all.
  void type(const std::wstring& text, bool frame_per_unit = false);
  // The tab whose label starts at x (screen), clicked.
  void tab(const char* name);

  host_pixels pixels();
  // Saves the back buffer as <scratch>/screens/<name>.png and returns its path.
  std::wstring screenshot(const std::string& name);
};

// Screen places of the window's widgets once it is fully slid in (its left
// edge at x = 70).
namespace at {
constexpr int window_x = 70;
}

// Pixels.
bool same_region(const host_pixels& a, const host_pixels& b, int x0, int y0, int x1, int y1);
using box_s = host_box_s;
box_s bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0 = 0, int y0 = 0,
             int x1 = 640, int y1 = 480);

}  // namespace settings
