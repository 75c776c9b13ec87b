/*
 * Session loads and starts the module, then makes a device, and its frame calls run host scenes
 * inside host_frame. The pixel helpers measure a host_pixels image, where drawn means different
 * from the host's clear colour. The rest writes PNG files, either kept screenshots or generated
 * pictures returned as bytes.
 */
#include "tests/support/score_screen.h"

#include <windows.h>

#include "host/host.h"
#include "host/scenes.h"

namespace screen {

namespace {

// The scene of a method-table slot, for the host's driver.
HostScene scene_of(uintptr_t slot) {
  for (int i = 0; i < host_scene_count; ++i)
    if (host_scene_slot(HostScene(i)) == slot) return HostScene(i);
  // A slot that matches no scene gives count.
  return HostScene::count;
}

// The top byte is ignored, so 0xFF102030 equals 0x00102030.
bool is_clear(uint32_t argb) { return (argb & 0xFFFFFF) == (host_clear_color & 0xFFFFFF); }

}  // namespace

Session::Session(const std::string& hint, const std::string& ini_text, const test::files_t& files)
    : ModuleInHost(hint) {
  load_and_start(ini_text, files);
  // Needs only a loaded module; ok() also asks for a successful start.
  if (copy.loaded) device = host_create_device();
}

bool Session::scene_frame(uintptr_t slot) {
  return host_frame([slot] { host_run_scene(scene_of(slot)); });
}

bool Session::frames(int count) {
  bool ok = true;
  // &= still runs the remaining frames after one fails.
  for (int i = 0; i < count; ++i) ok &= battle_frame();
  return ok;
}

void set_game_mode(int mode) {
  if (mode == 9)
    host_set_game_mode(3, 2, 5);
  else
    host_set_game_mode(mode);
}

box_s bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0, int y0, int x1,
             int y1) {
  return host_pixel_bounds(pixels, match, x0, y0, x1, y1);
}

box_s drawn(const host_pixels& pixels, int x0, int y0, int x1, int y1) {
  return bounds(pixels, [](uint32_t c) { return !is_clear(c); }, x0, y0, x1, y1);
}

int count(const host_pixels& pixels, const std::function<bool(uint32_t)>& match, int x0, int y0,
          int x1, int y1) {
  int n = 0;
  // Clipped at the right and bottom only, so x0 and y0 must not be negative.
  for (int y = y0; y < y1 && y < pixels.height; ++y)
    for (int x = x0; x < x1 && x < pixels.width; ++x) n += match(pixels.at(x, y)) ? 1 : 0;
  return n;
}

int drawn_count(const host_pixels& pixels) {
  int n = 0;
  for (uint32_t argb : pixels.argb) n += is_clear(argb) ? 0 : 1;
  return n;
}

std::wstring keep_screenshot(const std::string& name) {
  // Beside the built module (<build>/scratch/screens), also where the
  // runner's environment does not reach the test.
  std::wstring folder = test::module_dll();
  folder = folder.empty() ? test::scratch_root() : folder.substr(0, folder.find_last_of(L"\\/")) + L"\\scratch";
  // CreateDirectoryW makes one level per call, hence parent first; failure because the folder
  // exists is ignored.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\screens";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring path = folder + L"\\" + test::widen(name) + L".png";
  host_screenshot(path.c_str());
  return path;
}

std::string png(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  host_pixels pixels;
  pixels.width = width;
  pixels.height = height;
  // Row by row, so with width 4 pixel (1, 2) lands at index 9.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.argb.push_back(0xFF000000u | colour(x, y));
  std::wstring path = test::fresh_dir("png") + L"\\picture.png";
  host_write_png(path.c_str(), pixels);
  return test::read_file(path);
}

}  // namespace screen
