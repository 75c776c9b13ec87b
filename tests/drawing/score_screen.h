// A module copy started in the test host with a real device, driven through
// the host's scene methods, and the pixels of the frames it draws into.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/d3d.h"
#include "tests/support/support.h"

namespace screen {

// Files written beside the module before it is loaded (name, bytes).
using files_t = std::vector<std::pair<std::wstring, std::string>>;

// The ini text for the given "section/key = value" lines, e.g.
// ini({"Position/Position Y=100", "Preview/Use custom BG=0"}).
std::string ini(const std::vector<std::string>& lines);

struct Session {
  test::ModuleCopy copy;
  // Writes the ini (and files), loads and starts the module, makes the
  // host's device. Check ok() after construction.
  Session(const std::string& hint, const std::string& ini_text, const files_t& files = {});
  bool ok() const { return started && device; }

  // One host frame whose scene is a host method: the battle method with the
  // score flag (b's top byte 0x80) by default.
  bool battle_frame(uint32_t b = 0x80000000u);
  bool frames(int count);  // count battle frames
  // One host frame whose scene is the method without arguments in slot.
  bool scene_frame(uintptr_t slot);

  bool started = false;
  IDirect3DDevice9* device = nullptr;
};

// Game mode words: 2 versus a player, 6 watching, 9 the uncovered mode.
void set_game_mode(int mode);

// -- Pixels --------------------------------------------------------------------
bool is_clear(uint32_t argb);  // the host's clear colour
// Bounding box [x0, x1) x [y0, y1) of the pixels that match, within a region.
using box_s = host_box_s;
box_s bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0 = 0,
             int y0 = 0, int x1 = 640, int y1 = 480);
box_s drawn(const host_pixels& pixels, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480);
int count(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0 = 0,
          int y0 = 0, int x1 = 640, int y1 = 480);

// Saves the back buffer as an artefact of the run: <scratch>/screens/<name>.png.
std::wstring keep_screenshot(const std::string& name);

// A PNG of width x height whose pixel (x, y) is colour(x, y) (0xRRGGBB).
std::string png(int width, int height, const std::function<uint32_t(int, int)>& colour);

}  // namespace screen
