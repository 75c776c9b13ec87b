// The real module in the test host with a real device, seen from the host:
// its window procedure, the code of the device's methods, and resets.
#include <gtest/gtest.h>

#include <cstring>

#include "host/d3d.h"
#include "host/host.h"
#include "host/scenes.h"
#include "host/window.h"
#include "tests/support/module_in_host.h"
#include "tests/support/score_screen.h"

namespace {

void* method(IDirect3DDevice9* device, int slot) {
  return (*reinterpret_cast<void***>(device))[slot];
}

uint64_t bytes_before(void* code) {  // the five filler bytes and three of the code
  uint64_t value = 0;
  std::memcpy(&value, static_cast<uint8_t*>(code) - 5, sizeof value);
  return value;
}

WNDPROC window_proc() {
  return reinterpret_cast<WNDPROC>(GetWindowLongW(host_ref<HWND>(host_main_window), GWL_WNDPROC));
}

// A battle frame in which the module draws the score.
void battle_scene() {
  host_battle_frame(0, 0x80000000u);
}

int drawn_pixels() { return screen::drawn_count(host_read_pixels()); }

// The module started with the host's window there, its device not yet.
struct module_in_host : test::ModuleInHost {
  module_in_host() : ModuleInHost("overlay-module") {
    host_create_window();
    load_and_start();
  }
  ~module_in_host() {
    // The device and the window go before the process ends (see the overlay
    // test programs' end).
    host_release_device();
    if (HWND window = host_ref<HWND>(host_main_window)) DestroyWindow(window);
  }
};

}  // namespace

TEST(OverlayModule, ComesUpOnTheFirstDrawingCallAfterTheDeviceExists) {
  module_in_host host;
  ASSERT_TRUE(host.started);
  WNDPROC host_proc = window_proc();
  for (int i = 0; i < 3; ++i) battle_scene();  // drawing calls without a device
  EXPECT_EQ(window_proc(), host_proc) << "subclassed before the device existed";

  IDirect3DDevice9* device = host_create_device();
  ASSERT_NE(device, nullptr);
  void* reset = method(device, 16);
  void* end_scene = method(device, 42);
  const uint64_t reset_before = bytes_before(reset);
  const uint64_t end_scene_before = bytes_before(end_scene);
  EXPECT_EQ(window_proc(), host_proc);

  ASSERT_TRUE(host_frame(battle_scene));
  EXPECT_NE(window_proc(), host_proc);
  EXPECT_NE(bytes_before(reset), reset_before);
  EXPECT_NE(bytes_before(end_scene), end_scene_before);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host_frame(battle_scene));
  EXPECT_GT(drawn_pixels(), 50) << "the score is drawn";
}

TEST(OverlayModule, ResetsOfTheHostsDeviceSucceedAndFailuresArePassedOn) {
  module_in_host host;
  ASSERT_TRUE(host.started);
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host_frame(battle_scene));
  ASSERT_GT(drawn_pixels(), 50);
  // Wine refuses a reset while default-pool objects live: the renderer's go
  // before the device's own Reset, or this fails.
  EXPECT_EQ(host_reset_device(), D3D_OK);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(host_frame(battle_scene));
  EXPECT_GT(drawn_pixels(), 50) << "drawn again after the reset";

  host_hold_default_pool_object(true);
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);
  EXPECT_FALSE(host_frame(battle_scene)) << "the host draws nothing on a device whose reset failed";
  host_hold_default_pool_object(false);
  EXPECT_EQ(host_reset_device(1024, 768), D3D_OK);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(host_frame(battle_scene));
  EXPECT_GT(drawn_pixels(), 50);
}
