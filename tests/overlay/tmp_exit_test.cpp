/*
 * Runs the host's frames under three conditions: a device method hooked to a pass-through detour,
 * ImGui drawing inside the frame, and a window procedure replaced by its own value. Apart from the
 * assertion on hook_create, a test passes by getting through its frames.
 */
#include <gtest/gtest.h>
#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"
#include "patching/hook.h"
#include "tests/overlay/overlay_fixture.h"
static void* tramp = nullptr;
// Calls on through tramp, which hook_create fills before hook_enable lets calls arrive here.
static HRESULT WINAPI es(IDirect3DDevice9* d) { return reinterpret_cast<HRESULT(WINAPI*)(IDirect3DDevice9*)>(tramp)(d); }
TEST(Tmp, Hooks) {
  IDirect3DDevice9* d = host_create_device(); host_frame();
  hook_init(); void* t = device_method(d, 42);
  ASSERT_EQ(hook_create(t, (void*)&es, &tramp), HookStatus::ok); hook_enable(t);
  host_frame(); host_frame();
}
TEST(Tmp, Gui) {
  IDirect3DDevice9* d = host_create_device();
  ImGui::CreateContext(); ImGui_ImplDX9_Init(d); ImGui::GetIO().Fonts->AddFontDefault();
  for (int i = 0; i < 2; ++i) host_frame([] { ImGui::GetIO().DisplaySize = ImVec2(640, 480); ImGui::GetIO().DeltaTime = 0.01f; ImGui_ImplDX9_NewFrame(); ImGui::NewFrame(); ImGui::Text("x"); ImGui::Render(); ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData()); });
}
TEST(Tmp, Sub) {
  host_create_device(); host_frame();
  ImGui::CreateContext();
  SetWindowLongW(host_ref<HWND>(host_main_window), GWL_WNDPROC, GetWindowLongW(host_ref<HWND>(host_main_window), GWL_WNDPROC));
  host_frame(); host_frame();
}
