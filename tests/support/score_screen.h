// The module in the test host with a real device, driven through the host's
// scene methods, and the pixels of the frames it draws into.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/d3d.h"
#include "tests/support/module_in_host.h"

namespace screen {

struct Session : test::ModuleInHost {
  // Writes the ini (and files), loads and starts the module, makes the
  // host's device. Check ok() after construction.
  Session(const std::string& hint, const std::string& ini_text, const test::files_t& files = {});
  bool ok() const { return started && device; }

  bool frames(int count);  // count battle frames
  // One host frame whose scene is the method without arguments in slot.
  bool scene_frame(uintptr_t slot);

  IDirect3DDevice9* device = nullptr;
};

// Game mode words: 2 versus a player, 6 watching, 9 the uncovered mode.
void set_game_mode(int mode);

// -- Pixels --------------------------------------------------------------------
// Bounding box [x0, x1) x [y0, y1) of the pixels that match, within a region.
using box_s = host_box_s;
box_s bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0 = 0,
             int y0 = 0, int x1 = 640, int y1 = 480);
// The same for the pixels that are not the host's clear colour.
box_s drawn(const host_pixels& pixels, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480);
int count(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0 = 0,
          int y0 = 0, int x1 = 640, int y1 = 480);
// The number of pixels that are not the host's clear colour.
int drawn_count(const host_pixels& pixels);

// Saves the back buffer as an artefact of the run: <scratch>/screens/<name>.png.
std::wstring keep_screenshot(const std::string& name);

// A PNG of width x height whose pixel (x, y) is colour(x, y) (0xRRGGBB).
std::string png(int width, int height, const std::function<uint32_t(int, int)>& colour);

}  // namespace screen
