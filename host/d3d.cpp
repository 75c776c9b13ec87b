// The host's Direct3D 9 device: creation, frames, pixels, PNG pictures, reset.
#include "host/d3d.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/input.h"
#include "host/window.h"

namespace {

// Creates one Direct3D device, runs frames on it, reads its pixels back, writes them as PNG files
// and resets it. The device pointer lives at host_device and is looked up again for each
// operation, so a null there becomes a plain failure. The presentation parameters filled at
// creation are kept and reused by resets. The result of the last reset is shared too: host_frame
// draws nothing while it is a failure. A screenshot is a read-back of render target 0 handed to
// the PNG writer, which itself needs no device.
IDirect3D9* d3d = nullptr;
D3DPRESENT_PARAMETERS present_parameters = {};
IDirect3DTexture9* held_default_texture = nullptr;
int reset_calls = 0;
// Starts as success, so frames are drawn before any reset has been made.
HRESULT last_reset = D3D_OK;

// The device stored at host_device (null before host_create_device).
IDirect3DDevice9* host_d3d_device() {
  return host_ref<IDirect3DDevice9*>(host_device);
}

}  // namespace

IDirect3DDevice9* host_create_device(int width, int height) {
  // With a device already there, width and height are ignored; host_reset_device changes the size.
  if (IDirect3DDevice9* existing = host_d3d_device()) return existing;
  host_image_init();
  host_input_init();
  HWND window = host_create_window(width, height);
  // Kept after host_release_device, so a later creation reuses the same interface.
  if (!d3d) d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return nullptr;
  present_parameters = {};
  present_parameters.BackBufferWidth = UINT(width);
  present_parameters.BackBufferHeight = UINT(height);
  present_parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  present_parameters.BackBufferCount = 1;
  present_parameters.SwapEffect = D3DSWAPEFFECT_COPY;  // the back buffer survives Present
  present_parameters.hDeviceWindow = window;
  present_parameters.Windowed = TRUE;
  // host_frame clears the depth buffer as well, which needs a depth surface on the device.
  present_parameters.EnableAutoDepthStencil = TRUE;
  present_parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  // Present does not wait for the display's refresh, so frames run as fast as the caller asks.
  present_parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  HRESULT result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &present_parameters, &device);
  if (FAILED(result)) {
    // Second try for adapters that refuse hardware vertex processing.
    result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &present_parameters, &device);
  }
  if (FAILED(result) || !device) return nullptr;
  host_ref<IDirect3DDevice9*>(host_device) = device;
  return device;
}

bool host_frame(const std::function<void()>& scene) {
  host_pump_messages();
  IDirect3DDevice9* device = host_d3d_device();
  // Messages have been pumped by now, so the window stays responsive even without a device.
  if (!device) return false;
  // After a failed Reset a device may only be reset again (or released): the
  // host draws nothing until a reset succeeds.
  if (FAILED(last_reset)) return false;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, host_clear_color, 1.0f, 0);
  if (FAILED(device->BeginScene())) return false;
  // Calling an empty std::function would throw, hence the test.
  if (scene) scene();
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  return true;
}

host_pixels host_read_pixels() {
  host_pixels pixels;
  IDirect3DDevice9* device = host_d3d_device();
  if (!device) return pixels;
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference. It must be released below, since an outstanding one on the
  // back buffer makes a later Reset fail.
  if (FAILED(device->GetRenderTarget(0, &target)) || !target) return pixels;
  D3DSURFACE_DESC desc = {};
  target->GetDesc(&desc);
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData demands a system-memory surface of the same size and format as the target.
  if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                    D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(target, copy))) {
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      pixels.width = int(desc.Width);
      pixels.height = int(desc.Height);
      pixels.argb.resize(size_t(desc.Width) * desc.Height);
      // Rows are copied one at a time because Pitch, the byte distance between rows, may exceed
      // Width * 4.
      for (UINT y = 0; y < desc.Height; ++y) {
        std::memcpy(&pixels.argb[size_t(y) * desc.Width],
                    static_cast<const uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y, desc.Width * 4);
      }
      copy->UnlockRect();
    }
  }
  if (copy) copy->Release();
  target->Release();
  return pixels;
}

// -- PNG writer: 8-bit RGB, no filtering, zlib stream of stored blocks ----------------

namespace {

// Table-driven CRC-32 with the reflected polynomial; the table is filled on the first call.
// Passing an earlier result as crc continues it over more data, because the inversion at the end
// is undone by the one at the start.
uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// PNG and Adler-32 words are big-endian: 640 is written as 00 00 02 80.
void put32(std::string& out, uint32_t value) {
  out.push_back(char(value >> 24));
  out.push_back(char(value >> 16));
  out.push_back(char(value >> 8));
  out.push_back(char(value));
}

// The length counts the data alone, while the CRC also covers the four type letters. An empty
// chunk such as IEND thus still has a CRC over its type.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc32_of(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

}  // namespace

bool host_write_png(const wchar_t* png_path, const host_pixels& pixels) {
  if (pixels.empty()) return false;
  std::string raw;  // filter byte 0, then R G B per pixel, row by row
  raw.reserve(size_t(pixels.height) * (1 + size_t(pixels.width) * 3));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < pixels.width; ++x) {
      uint32_t p = pixels.at(x, y);
      raw.push_back(char(p >> 16));
      raw.push_back(char(p >> 8));
      raw.push_back(char(p));
    }
  }
  // The zlib header: read as one number, 0x7801 is 30721, a multiple of 31 as the format requires.
  std::string zlib = {char(0x78), char(0x01)};
  // A stored block holds at most 65535 bytes. A 640 x 480 picture gives 480 * 1921 = 922080 raw
  // bytes: 14 full blocks and a last one of 4590.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    bool last = at + n == raw.size();
    zlib.push_back(char(last ? 1 : 0));  // BFINAL, BTYPE 00 (stored)
    // The length, low byte first, then its complement: 4590 is 0x11EE, so the four bytes are EE 11
    // 11 EE.
    zlib.push_back(char(n & 0xFF));
    zlib.push_back(char(n >> 8));
    zlib.push_back(char(~n & 0xFF));
    zlib.push_back(char((~n >> 8) & 0xFF));
    zlib.append(raw, at, n);
    at += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(zlib, (b << 16) | a);

  std::string header;
  put32(header, uint32_t(pixels.width));
  put32(header, uint32_t(pixels.height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // depth 8, RGB, deflate, no filter set, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", std::string());

  FILE* file = _wfopen(png_path, L"wb");
  if (!file) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first in the condition so the file is closed even after a short write; its own
  // result counts because buffered data may fail to reach the disk only then.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool host_screenshot(const wchar_t* png_path) {
  return host_write_png(png_path, host_read_pixels());
}

HRESULT host_reset_device(int width, int height) {
  IDirect3DDevice9* device = host_d3d_device();
  if (!device) return D3DERR_INVALIDCALL;
  // Each size is kept on its own: a width of 800 with height 0 keeps the old height. The new
  // values stay for later resets even if this one fails.
  if (width > 0) present_parameters.BackBufferWidth = UINT(width);
  if (height > 0) present_parameters.BackBufferHeight = UINT(height);
  // Reset may write into the structure it gets, so it works on a copy and the kept parameters stay
  // as requested.
  D3DPRESENT_PARAMETERS parameters = present_parameters;
  ++reset_calls;
  last_reset = device->Reset(&parameters);
  return last_reset;
}

void host_hold_default_pool_object(bool hold) {
  IDirect3DDevice9* device = host_d3d_device();
  if (hold && !held_default_texture && device) {
    device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &held_default_texture, nullptr);
  } else if (!hold && held_default_texture) {
    held_default_texture->Release();
    held_default_texture = nullptr;
  }
}

int host_reset_count() {
  return reset_calls;
}

void host_release_device() {
  // The texture goes first, because a live resource holds a reference on its device and would keep
  // it alive.
  host_hold_default_pool_object(false);
  if (IDirect3DDevice9* device = host_d3d_device()) {
    // Cleared before Release, so nothing can find a pointer to a device that is going away.
    host_ref<IDirect3DDevice9*>(host_device) = nullptr;
    device->Release();
  }
}

host_box_s host_pixel_bounds(const host_pixels& pixels, const std::function<bool(uint32_t)>& match,
                             int x0, int y0, int x1, int y1) {
  // Starts inside out, so the first match sets all four edges: a single match at (10, 20) gives
  // [10, 11) x [20, 21). With no match in the default region the box stays {640, 480, 0, 0}, which
  // empty() reports; its width() is then negative.
  host_box_s box{x1, y1, x0, y0};
  for (int y = y0; y < y1 && y < pixels.height; ++y)
    for (int x = x0; x < x1 && x < pixels.width; ++x)
      if (match(pixels.at(x, y))) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1);
        box.y1 = std::max(box.y1, y + 1);
      }
  return box;
}
