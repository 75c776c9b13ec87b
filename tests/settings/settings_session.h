// A module copy started in the test host with a real device and the host's
// menu system, the settings window opened through it, and a scripted user
// at the window's widgets.
#pragma once
#include <cstdint>
#include <string>

#include "host/d3d.h"
#include "host/menu.h"
#include "host/scenes.h"
#include "tests/support/score_screen.h"

namespace settings {

// The screen session with every key let go; its frames are the menu
// system's.
struct Session : screen::Session {
  // Writes the ini text (when not empty) beside the module, loads and starts
  // it, and makes the host's device.
  explicit Session(const std::string& hint, const std::string& ini_text = "");

  // The loader's menu entry picked: the factory's result.
  uint32_t open_from_loader();
  // Opened and slid in completely (the slide at 255), its first frames drawn.
  bool open();

  // One host frame whose scene is the menu system's frame (update, render).
  bool frame();
  bool frames(int count);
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
  // Ctrl+click on the slider or drag field at (x, y): it takes typed text
  // from the next frame on, until Enter.
  void edit_as_text(int x, int y);
  // The tab whose label starts at x (screen), clicked.
  void tab(const char* name);

  host_pixels pixels();
};

// Screen places of the window's widgets once it is fully slid in (its left
// edge at x = 70).
namespace at {
constexpr int window_x = 70;
}

// Pixels (more in tests/support/score_screen.h).
bool same_region(const host_pixels& a, const host_pixels& b, int x0, int y0, int x1, int y1);

}  // namespace settings
