// The host's Direct3D 9 device and its frame loop.
//
// The device is a real HAL device (Wine's d3d9; on the test display that is
// Mesa's llvmpipe) on the host's main window, windowed, with a back
// buffer of 640 x 480 unless asked otherwise. Its pointer is stored at
// host_device only once the device exists, so a module that looks there
// before sees null, as in the host before its device is made.
//
// The back buffer is kept across Present (D3DSWAPEFFECT_COPY), so the
// pixels of the last frame can be read or saved after host_frame returns.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <functional>
#include <vector>

// The colour every host frame clears to before its scene draws.
constexpr D3DCOLOR host_clear_color = D3DCOLOR_XRGB(0x20, 0x40, 0x60);

// Creates the device once (the main window too when it does not exist yet,
// with a client area of width x height) and stores it at host_device.
// Later calls return the same device. Null when Direct3D refuses.
IDirect3DDevice9* host_create_device(int width = 640, int height = 480);

// One host frame: pump the window's messages, clear to host_clear_color,
// BeginScene, scene() (may be empty), EndScene, Present. Every call goes
// through the device's method table, so hooks on its methods see them.
// Returns false, and draws nothing, when the device is missing, when its
// last Reset failed (until a reset succeeds, as a host waits), or when
// BeginScene failed; the scene is then not called.
bool host_frame(const std::function<void()>& scene = {});

// The back buffer's pixels as 0xAARRGGBB words, row by row.
struct host_pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  bool empty() const { return argb.empty(); }
  // The pixel at (x, y) with alpha forced to 0xFF (the back buffer is X8R8G8B8).
  uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u; }
};

// Bounding box [x0, x1) x [y0, y1) of the pixels that match, within a region.
struct host_box_s {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};
host_box_s host_pixel_bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match,
                             int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480);

// Reads the back buffer (GetRenderTargetData into system memory). Empty
// when the device is missing or the copy failed (for example while lost).
host_pixels host_read_pixels();

// Writes the back buffer as a 24-bit RGB PNG file (own writer, stored
// deflate blocks). False when the pixels could not be read or the file not
// written.
bool host_screenshot(const wchar_t* png_path);

// Writes given pixels as a PNG file (the writer of host_screenshot).
bool host_write_png(const wchar_t* png_path, const host_pixels& pixels);

// Resets the device through its own Reset (the method-table entry, so a
// hook on Reset sees the call) with the creation parameters; width and
// height > 0 change the back-buffer size for this and later resets.
// Returns Reset's result.
HRESULT host_reset_device(int width = 0, int height = 0);

// While held, a D3DPOOL_DEFAULT texture of the host stays alive, so every
// Reset fails with D3DERR_INVALIDCALL (as when a program forgot to release
// one). Releasing it lets the next Reset succeed.
void host_hold_default_pool_object(bool hold);

// Releases the host's reference on the device and clears host_device (as a
// host does at its end). The device goes away once nobody else holds it.
void host_release_device();

// Number of Reset calls made through host_reset_device.
int host_reset_count();
