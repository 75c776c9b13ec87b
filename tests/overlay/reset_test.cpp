// The device hooks: the renderer's objects around the host's Reset, and
// EndScene passing through.
#include <gtest/gtest.h>

#include "host/d3d.h"
#include "host/host.h"
#include "tests/overlay/overlay_fixture.h"

namespace {

bool has_font_texture() {
  return ImGui::GetIO().Fonts->TexID != nullptr;
}

// Pixels of the probe window's area that differ from the host's clear colour.
int overlay_pixels() {
  host_pixels pixels = host_read_pixels();
  int count = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 100; ++x) count += pixels.at(x, y) != (host_clear_color | 0xFF000000u);
  return count;
}

}  // namespace

TEST(OverlayReset, ObjectsReleasedBeforeTheResetAndRecreatedAfter) {
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(has_font_texture());
  ASSERT_GT(overlay_pixels(), 100);

  // Wine refuses a Reset while any default-pool object lives: the renderer's
  // texture and buffers must be gone when the device's own Reset runs.
  EXPECT_EQ(host_reset_device(), D3D_OK);
  EXPECT_TRUE(has_font_texture()) << "recreated right after the reset";
  ASSERT_TRUE(overlay_frame());
  EXPECT_GT(overlay_pixels(), 100);

  // Again, with a new back-buffer size, and again.
  EXPECT_EQ(host_reset_device(800, 600), D3D_OK);
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(host_reset_device(640, 480), D3D_OK);
  ASSERT_TRUE(overlay_frame());
  EXPECT_GT(overlay_pixels(), 100);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(OverlayReset, AFailedResetIsPassedOnAndTheTextureWaitsForALaterFrame) {
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(has_font_texture());

  host_hold_default_pool_object(true);
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);  // the device's own answer, unchanged
  EXPECT_FALSE(has_font_texture()) << "a device that failed its reset takes no new texture";
  // Frames on the failed device: no texture yet, nothing breaks.
  for (int i = 0; i < 2; ++i) {
    overlay_frame();
    EXPECT_FALSE(has_font_texture());
  }
  // A second failing reset is not made worse by the overlay.
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);

  host_hold_default_pool_object(false);
  EXPECT_EQ(host_reset_device(), D3D_OK);
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(has_font_texture());
  EXPECT_GT(overlay_pixels(), 100);
}

TEST(OverlayEndScene, PassesThroughWithTheCallback) {
  IDirect3DDevice9* device = host_create_device();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(overlay_frame());
  int calls = 0;
  end_scene_callback = [&] { ++calls; };
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(host_frame());
  EXPECT_EQ(calls, 2);
  // The device's own result comes back: EndScene outside a scene is refused.
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(calls, 3);
  end_scene_callback = nullptr;
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(calls, 3);
  EXPECT_GT(overlay_pixels(), 100);
}
