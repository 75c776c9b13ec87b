// The test host's device, frame loop, pictures, reset and scripted input.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"
#include "tests/support/support.h"

// Exercises the test host on its own: making the device, drawing and reading back a frame,
// resetting, and scripting input. Drawing happens inside host_frame, and the picture is read
// afterwards as pixels or written as a PNG. Input is checked both through the Windows key state
// and through the host's own input values, which its repeat routine reads.
TEST(OverlayHostDevice, StoredAtTheHostAddressOnlyOnceMade) {
  host_image_init();
  host_create_window();
  EXPECT_EQ(host_ref<IDirect3DDevice9*>(host_device), nullptr);
  IDirect3DDevice9* device = host_create_device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(host_ref<IDirect3DDevice9*>(host_device), device);
  // A second call hands back the existing device, so callers need not know whether one was made.
  EXPECT_EQ(host_create_device(), device);
}

TEST(OverlayHostDevice, FramePixelsAndPngRoundTrip) {
  IDirect3DDevice9* device = host_create_device();
  ASSERT_NE(device, nullptr);
  // A scene that fills one rectangle in another colour.
  ASSERT_TRUE(host_frame([&] {
    // The right and bottom edges are exclusive: columns 100 to 139 and rows 50 to 69 are filled,
    // so the pixel at x 140 keeps the clear colour.
    D3DRECT rect = {100, 50, 140, 70};
    device->Clear(1, &rect, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0xFF, 0x10, 0x80), 1.0f, 0);
  }));
  host_pixels pixels = host_read_pixels();
  ASSERT_EQ(pixels.width, 640);
  ASSERT_EQ(pixels.height, 480);
  EXPECT_EQ(pixels.at(0, 0), host_clear_color | 0xFF000000u);
  EXPECT_EQ(pixels.at(639, 479), host_clear_color | 0xFF000000u);
  EXPECT_EQ(pixels.at(100, 50), 0xFFFF1080u);
  EXPECT_EQ(pixels.at(139, 69), 0xFFFF1080u);
  EXPECT_EQ(pixels.at(140, 69), host_clear_color | 0xFF000000u);

  std::wstring png = test::fresh_dir("png") + L"\\frame.png";
  ASSERT_TRUE(host_screenshot(png.c_str()));
  // Loaded back by D3DX, every pixel is the same.
  IDirect3DSurface9* loaded = nullptr;
  // A system memory surface can be locked for reading, and its size matches the picture so that
  // nothing is scaled.
  ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &loaded, nullptr), D3D_OK);
  ASSERT_EQ(D3DXLoadSurfaceFromFileW(loaded, nullptr, nullptr, png.c_str(), nullptr, D3DX_FILTER_NONE, 0, nullptr), D3D_OK);
  D3DLOCKED_RECT locked = {};
  ASSERT_EQ(loaded->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  int differing = 0;
  for (int y = 0; y < 480; ++y) {
    // Pitch is in bytes and may exceed 640 * 4 = 2560, so the row is found in bytes before the
    // cast to pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + locked.Pitch * y);
    // The top byte of X8R8G8B8 has no defined value, so it is forced to 0xFF before comparing.
    for (int x = 0; x < 640; ++x) differing += (row[x] | 0xFF000000u) != pixels.at(x, y);
  }
  loaded->UnlockRect();
  loaded->Release();
  EXPECT_EQ(differing, 0);
}

TEST(OverlayHostDevice, ResetFailsWhileADefaultPoolObjectIsHeld) {
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(host_frame());
  EXPECT_EQ(host_reset_device(), D3D_OK);
  host_hold_default_pool_object(true);
  // Direct3D 9 refuses a reset until every default pool resource is released.
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);
  host_hold_default_pool_object(false);
  EXPECT_EQ(host_reset_device(800, 600), D3D_OK);
  ASSERT_TRUE(host_frame());
  EXPECT_EQ(host_read_pixels().width, 800);
  // The refused attempt counts too: one success, one failure, one success.
  EXPECT_EQ(host_reset_count(), 3);
}

TEST(InputHost, KeyStateMessagesAndRepeatTest) {
  ASSERT_NE(host_create_device(), nullptr);
  HWND window = host_ref<HWND>(host_main_window);
  EXPECT_EQ(GetForegroundWindow(), window);
  // Side keys hold the side code and the generic code.
  host_key(VK_LSHIFT, true);
  EXPECT_TRUE(GetKeyState(VK_LSHIFT) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_RSHIFT) & 0x8000);
  host_key(VK_LSHIFT, false);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  host_set_key_held('Q', true);
  EXPECT_TRUE(GetKeyState('Q') & 0x8000);
  host_release_all_keys();
  EXPECT_FALSE(GetKeyState('Q') & 0x8000);

  // The repeat test: thiscall on the probe, answer in AL.
  uint32_t probe[4] = {2, 0, uint32_t(host_input_x_axis), 0};
  auto repeat = host_repeat_test.fn();
  const int32_t values[] = {0, 1, -1, 2, 19, 20, -20, 21, 24, 28};
  const bool expected[] = {false, true, true, false, false, true, true, false, true, true};
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    host_set_input(host_input_x_axis, values[i]);
    EXPECT_EQ(repeat(probe) != 0, expected[i]) << values[i];
  }
  EXPECT_EQ(host_repeat_test_calls(), 10);
  EXPECT_EQ(host_repeat_test_last_word(), host_input_x_axis);
  host_clear_input();
  host_set_input(host_input_button_1, 1);
  host_advance_input();
  EXPECT_EQ(host_ref<int32_t>(host_input_button_1), 2);
}
