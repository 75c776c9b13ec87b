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

TEST(OverlayReset, AFailedResetIsPassedOnAndTheNextOneStillSucceeds) {
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(has_font_texture());

  host_hold_default_pool_object(true);
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);  // the device's own answer, unchanged
  // (Wine's device still takes new default-pool objects after a failed reset,
  // so the texture may be back at once.) The overlay's objects are released
  // again before every reset: a second failure is the host's object alone.
  EXPECT_EQ(host_reset_device(), D3DERR_INVALIDCALL);
  EXPECT_FALSE(overlay_frame()) << "the host draws nothing on a device whose reset failed";

  host_hold_default_pool_object(false);
  EXPECT_EQ(host_reset_device(), D3D_OK);
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(has_font_texture());
  EXPECT_GT(overlay_pixels(), 100);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(OverlayReset, WithoutAFontTextureTheRebuildWaitsAndEachFrameRetries) {
  ASSERT_NE(host_create_device(), nullptr);
  ImFont** cell = request_file_font(MARVANE_TEST_FONT, 20.0f);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(overlay_frame());
  ASSERT_NE(*cell, nullptr);
  // The renderer without its objects, as after a reset that left no texture.
  ImGui_ImplDX9_InvalidateDeviceObjects();
  ASSERT_FALSE(has_font_texture());
  (*cell)->Scale = 2.0f;  // a mark on the current font object
  FontManager::dirty = true;
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(has_font_texture()) << "the frame makes the texture again";
  EXPECT_EQ((*cell)->Scale, 2.0f) << "no rebuild while there was no texture";
  EXPECT_TRUE(FontManager::dirty);
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ((*cell)->Scale, 1.0f) << "the waiting rebuild";
  EXPECT_FALSE(FontManager::dirty);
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
