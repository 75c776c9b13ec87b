// Lazy bring-up of the overlay in the host's frames, and the frame driver.
#include <gtest/gtest.h>

#include <vector>

#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/clock.h"

namespace {

// Brings the overlay up through plain overlay_frame calls inside a test host, then reads Dear
// ImGui's state, the window procedure and the device's code bytes to see what changed. The struct
// carries what the device-ready callback saw in the middle of bring-up out to the test body, which
// checks it once the frame has returned. Each test creates the device before the first frame it
// expects to succeed, since that frame does the bring-up. The later tests build on it for style,
// timing, messages and failed assertions.
struct bring_up_observation {
  int calls = 0;
  IDirect3DDevice9* device = nullptr;
  bool initialized = false;
  bool context = false;
  bool atlas_built = false;
  bool cell_filled = false;
  bool style_set = false;
  bool subclassed = false;
  bool reset_untouched = false;
  bool end_scene_untouched = false;
  bool font_texture = false;
};

}  // namespace

TEST(OverlayBringUp, NothingBeforeTheDeviceThenEverythingInOrder) {
  host_image_init();
  host_create_window();
  WNDPROC host_proc = current_window_proc();
  // The request goes in before the first frame so that the atlas built during bring-up includes
  // it. The cell holds null until then.
  ImFont** cell = request_file_font(MARVANE_TEST_FONT, 24.0f);

  // No device yet: no frame, no context, no subclass.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(overlay_frame());
  EXPECT_FALSE(overlay_initialized);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(current_window_proc(), host_proc);
  EXPECT_EQ(*cell, nullptr);

  IDirect3DDevice9* device = host_create_device();
  ASSERT_NE(device, nullptr);
  void* reset_code = device_method(device, slot_reset);
  void* end_scene_code = device_method(device, slot_end_scene);
  // The snapshot starts five bytes ahead of the entry point, room for one x86 near jump, so a hook
  // written in front of the method changes it. It has to be taken before the frame that installs
  // the hooks.
  const uint64_t reset_before = code_bytes(static_cast<uint8_t*>(reset_code) - 5);
  const uint64_t end_scene_before = code_bytes(static_cast<uint8_t*>(end_scene_code) - 5);

  bring_up_observation seen;
  // Runs inside overlay_frame and only records, because the state it sees is gone or changed by
  // the time the frame returns.
  device_ready_callback = [&](IDirect3DDevice9* ready) {
    ++seen.calls;
    seen.device = ready;
    seen.initialized = overlay_initialized;
    seen.context = ImGui::GetCurrentContext() != nullptr;
    // GetIO and GetStyle need a current context. Without one the remaining flags stay false and
    // the expectations below report them.
    if (!seen.context) return;
    seen.atlas_built = ImGui::GetIO().Fonts->IsBuilt();
    seen.cell_filled = *cell != nullptr;
    // Dear ImGui's own ItemSpacing.x is 8, so 15 shows that the overlay's style is already
    // applied.
    seen.style_set = ImGui::GetStyle().ItemSpacing.x == 15 && ImGui::GetStyle().WindowTitleAlign.y == 0.5f;
    seen.subclassed = current_window_proc() != host_proc;
    seen.reset_untouched = code_bytes(static_cast<uint8_t*>(reset_code) - 5) == reset_before;
    seen.end_scene_untouched = code_bytes(static_cast<uint8_t*>(end_scene_code) - 5) == end_scene_before;
    seen.font_texture = ImGui::GetIO().Fonts->TexID != nullptr;
  };

  EXPECT_TRUE(overlay_frame());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.device, device);
  EXPECT_TRUE(seen.initialized);
  EXPECT_TRUE(seen.context);
  EXPECT_TRUE(seen.atlas_built);
  EXPECT_TRUE(seen.cell_filled);
  EXPECT_TRUE(seen.style_set);
  EXPECT_TRUE(seen.subclassed);
  EXPECT_TRUE(seen.reset_untouched) << "hooks must come after the callback";
  EXPECT_TRUE(seen.end_scene_untouched);
  EXPECT_FALSE(seen.font_texture) << "the texture is made by the first frame";

  // After bring-up both methods are diverted (the jump lies in front of the code).
  EXPECT_NE(code_bytes(static_cast<uint8_t*>(reset_code) - 5), reset_before);
  EXPECT_NE(code_bytes(static_cast<uint8_t*>(end_scene_code) - 5), end_scene_before);
  EXPECT_NE(current_window_proc(), host_proc);

  // Further frames must not repeat the bring-up, so the callback count stays at 1.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(overlay_frame());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(OverlayBringUp, StyleTableAndIoFlags) {
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGuiStyle defaults;
  // Passing the local style fills its colours and leaves the overlay's current style alone.
  ImGui::StyleColorsDark(&defaults);
  // Overridden values stand beside one that must keep its default. The name is printed because
  // every failure in the loop reports the same source line.
  struct { ImVec2 actual, expected; const char* name; } pairs[] = {
      {style.WindowPadding, {5, 0}, "WindowPadding"},
      {style.FramePadding, {5, 5}, "FramePadding"},
      {style.ItemSpacing, {15, 5}, "ItemSpacing"},
      {style.ItemInnerSpacing, {8, 6}, "ItemInnerSpacing"},
      {style.WindowTitleAlign, {0.5f, 0.5f}, "WindowTitleAlign"},
      {style.WindowMinSize, defaults.WindowMinSize, "WindowMinSize (default)"},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(p.actual.x, p.expected.x) << p.name;
    EXPECT_EQ(p.actual.y, p.expected.y) << p.name;
  }
  struct { float actual, expected; const char* name; } scalars[] = {
      {style.WindowRounding, 0, "WindowRounding"}, {style.FrameRounding, 0, "FrameRounding"},
      {style.IndentSpacing, 25, "IndentSpacing"},  {style.ScrollbarSize, 15, "ScrollbarSize"},
      {style.ScrollbarRounding, 0, "ScrollbarRounding"}, {style.GrabMinSize, 5, "GrabMinSize"},
      {style.GrabRounding, 0, "GrabRounding"},     {style.Alpha, defaults.Alpha, "Alpha (default)"},
  };
  for (const auto& s : scalars) EXPECT_EQ(s.actual, s.expected) << s.name;
  for (int c = 0; c < ImGuiCol_COUNT; ++c) {
    EXPECT_EQ(style.Colors[c].x, defaults.Colors[c].x) << "dark colour " << c;
    EXPECT_EQ(style.Colors[c].w, defaults.Colors[c].w) << "dark colour " << c;
  }
  ImGuiIO& io = ImGui::GetIO();
  // Dear ImGui navigates by gamepad only when this backend flag and the NavEnableGamepad setting
  // are both present.
  EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasGamepad);
  EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
  EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
  EXPECT_EQ(io.ImeWindowHandle, host_ref<HWND>(host_main_window));
  EXPECT_STREQ(io.IniFilename, "imgui.ini");
}

TEST(OverlayFrame, ScreenTimeStepAndModifiers) {
  host_create_window(960, 720);  // a larger window than the GUI's screen
  ASSERT_NE(host_create_device(960, 720), nullptr);
  // Each frame reads the clock once, somewhere between the readings taken
  // just before and just after it: a time step lies between the time from
  // the end of one frame to the start of the next and the time from the
  // start of the one to the end of the next, however long the machine took.
  struct frame_times_s {
    double start, end;
  };
  auto timed_frame = [](frame_times_s* times) {
    times->start = clock_ms();
    const bool drawn = overlay_frame();
    times->end = clock_ms();
    return drawn;
  };
  auto expect_step_between = [](const frame_times_s& earlier, const frame_times_s& later, const char* which) {
    const double step_ms = ImGui::GetIO().DeltaTime * 1000.0, rounding_ms = 0.01;
    EXPECT_GE(step_ms, later.start - earlier.end - rounding_ms) << which;
    EXPECT_LE(step_ms, later.end - earlier.start + rounding_ms) << which;
    EXPECT_GT(step_ms, 0.0) << which;
  };
  frame_times_s first, second, third;
  ASSERT_TRUE(timed_frame(&first));
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 480);

  // A stretch without GUI frames is one time step; the next step starts
  // where it ended.
  Sleep(300);
  ASSERT_TRUE(timed_frame(&second));
  expect_step_between(first, second, "the step over the stretch");
  ASSERT_TRUE(timed_frame(&third));
  expect_step_between(second, third, "the step after it");

  // Modifiers come from the key state on every frame, without any message.
  host_set_key_held(VK_CONTROL, true);
  host_set_key_held(VK_MENU, true);
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
  EXPECT_FALSE(ImGui::GetIO().KeyShift);
  EXPECT_TRUE(ImGui::GetIO().KeyAlt);
  EXPECT_FALSE(ImGui::GetIO().KeySuper);
  host_release_all_keys();
  host_set_key_held(VK_SHIFT, true);
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
  EXPECT_TRUE(ImGui::GetIO().KeyShift);
  EXPECT_FALSE(ImGui::GetIO().KeyAlt);

  // Resizing the window does not change the screen.
  SetWindowPos(host_ref<HWND>(host_main_window), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 480);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(OverlayWindowProc, EveryMessageReachesTheHostWithItsResult) {
  ASSERT_NE(host_create_device(), nullptr);
  // This must come before the first frame, because bring-up subclasses the procedure it finds.
  // Installed later, it would replace the overlay's procedure instead of sitting behind it.
  install_counting_proc();  // the host's own procedure, as far as the overlay can tell
  ASSERT_TRUE(overlay_frame());
  const UINT messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL, WM_KEYDOWN,
                           WM_KEYUP, WM_SYSKEYDOWN, WM_CHAR, WM_SETFOCUS, WM_KILLFOCUS, WM_DEVICECHANGE};
  HWND window = host_ref<HWND>(host_main_window);
  for (UINT message : messages) {
    int before = counted_messages(message);
    // Key messages carry a virtual key code, which for letters is the capital, while WM_CHAR
    // carries the character itself.
    WPARAM wparam = message == WM_KEYDOWN || message == WM_KEYUP ? 'A' : message == WM_CHAR ? 'a' : 0;
    // SendMessageW returns only after the window procedure has handled the message, so the counter
    // can be read at once.
    SendMessageW(window, message, wparam, 0);
    EXPECT_EQ(counted_messages(message), before + 1) << "message " << message;
  }
  // A message from the application's private range has no system meaning, so 0x1234 can only be
  // the counting procedure's answer handed back through the overlay.
  EXPECT_EQ(SendMessageW(window, WM_APP + 1, 0, 0), 0x1234);
  // The button messages above may leave the mouse captured, which should not outlast the test.
  ReleaseCapture();
}

TEST(OverlayAssert, AFailedAssertionIsReportedAndTheFrameGoesOn) {
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  int before = marvane_imgui_assert_failures;
  // Popping a style variable that was never pushed is an assertion of Dear ImGui.
  bool made = false;
  // The frame is driven by hand here, since the faulty call has to fall between the new frame and
  // Render.
  host_frame([&] {
    made = overlay_new_frame();
    if (!made) return;
    ImGui::PopStyleVar();
    // Render still has to close the frame after the failed assertion, or the next new frame would
    // start inside an open one.
    ImGui::Render();
    ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
  });
  EXPECT_TRUE(made);
  // One misuse may trip more than one assertion, so only growth is checked.
  EXPECT_GT(marvane_imgui_assert_failures, before);
  EXPECT_TRUE(overlay_frame());
}
