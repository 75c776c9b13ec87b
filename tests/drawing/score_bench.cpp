// Benchmark: the cost of one score frame. Times the battle scene method from
// its entry to its return, plus the read-back of one pixel so that the GPU
// work of the frame is included; first with the host's own method in the
// slot (no module), then with the module drawing the score. Prints both in
// milliseconds and their ratio.
//   score_bench.exe <marvane.dll> [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/d3d.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/scenes.h"
#include "host/textures.h"

namespace {

IDirect3DSurface9* one_pixel_target = nullptr;
IDirect3DSurface9* one_pixel_copy = nullptr;

// Copies one pixel of the back buffer to system memory and reads it: returns
// only when the GPU has finished everything drawn before.
uint32_t read_one_pixel(IDirect3DDevice9* device) {
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  RECT source = {320, 20, 321, 21};
  device->StretchRect(back, &source, one_pixel_target, nullptr, D3DTEXF_NONE);
  back->Release();
  device->GetRenderTargetData(one_pixel_target, one_pixel_copy);
  D3DLOCKED_RECT rect;
  uint32_t pixel = 0;
  if (SUCCEEDED(one_pixel_copy->LockRect(&rect, nullptr, D3DLOCK_READONLY))) {
    pixel = *static_cast<const uint32_t*>(rect.pBits);
    one_pixel_copy->UnlockRect();
  }
  return pixel;
}

// Median and mean milliseconds of frames battle frames.
struct timing_s {
  double median, mean;
};

timing_s measure(IDirect3DDevice9* device, int frames) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    host_frame([&] {
      LARGE_INTEGER t0, t1;
      QueryPerformanceCounter(&t0);
      host_battle_frame(0, 0x80000000u);
      read_one_pixel(device);
      QueryPerformanceCounter(&t1);
      ms.push_back(double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(frequency.QuadPart));
    });
  }
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], sum / double(ms.size())};
}

}  // namespace

// The program's entry, called by the runtime of a -municode program.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: score_bench <marvane.dll> [frames]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::max(10, _wtoi(argv[2])) : 300;
  host_image_init();
  host_textures_init();
  host_lay_game_items();
  host_set_game_mode(2);
  IDirect3DDevice9* device = host_create_device();
  if (!device) {
    std::fprintf(stderr, "score_bench: no device\n");
    return 1;
  }
  device->CreateRenderTarget(1, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &one_pixel_target, nullptr);
  device->CreateOffscreenPlainSurface(1, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &one_pixel_copy, nullptr);

  measure(device, 20);  // warm-up
  timing_s without = measure(device, frames);

  LoadedModule module;
  if (!loader_load(argv[1], module) || !loader_start(module)) {
    std::fprintf(stderr, "score_bench: cannot start the module\n");
    return 1;
  }
  measure(device, 20);  // bring-up, font rebuild, warm-up
  timing_s with = measure(device, frames);

  host_pixels last = host_read_pixels();
  int drawn = 0;
  for (uint32_t c : last.argb) drawn += (c & 0xFFFFFF) != (host_clear_color & 0xFFFFFF);

  std::printf("score frame benchmark, %d frames each (scene method entry to return + 1-pixel read-back)\n",
              frames);
  std::printf("  host frame without the module: median %.3f ms, mean %.3f ms\n", without.median, without.mean);
  std::printf("  host frame with draw_score:    median %.3f ms, mean %.3f ms\n", with.median, with.mean);
  std::printf("  ratio (median): %.2f, added cost: %.3f ms per frame\n", with.median / without.median,
              with.median - without.median);
  std::printf("  pixels drawn over the host's clear colour on the last frame: %d\n", drawn);
  return 0;
}
