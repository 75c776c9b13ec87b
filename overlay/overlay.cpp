// The overlay's bring-up and frame driver.
// - Lazy bring-up on the first drawing call that finds the host's device and
//   main window: GUI context, renderer, fonts, style, subclassed window,
//   device_ready_callback, then the Reset and EndScene hooks on the device.
// - overlay_new_frame: font rebuild when requested, renderer objects, the
//   virtual screen, time step, modifiers, gamepad, NewFrame.
// - The detours: renderer objects released around the device's Reset;
//   EndScene passes through.
#include "overlay/overlay.h"

#include <windows.h>

#include <imgui.h>
#include <imgui_impl_dx9.h>

#include "game/host_items.h"
#include "keeper/construction_order.h"
#include "overlay/font_manager.h"
#include "overlay/input.h"
#include "patching/hook.h"

__attribute__((init_priority(init_order_end_scene_callback))) std::function<void()> end_scene_callback;
__attribute__((init_priority(init_order_device_ready_callback))) device_ready_callback_t device_ready_callback;

bool overlay_initialized = false;

namespace {

using reset_fn = HRESULT(WINAPI*)(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters);
using end_scene_fn = HRESULT(WINAPI*)(IDirect3DDevice9* device);

// One hook on a device method of shape Fn.
template <typename Fn>
struct device_hook_s {
  Fn trampoline;  // the device's own method, called through the hook engine's trampoline
  Fn target;      // the method's code, from the device's method table
  Fn detour;
};

constexpr int reset_slot = 16;      // IDirect3DDevice9::Reset
constexpr int end_scene_slot = 42;  // IDirect3DDevice9::EndScene

device_hook_s<reset_fn> reset_hook = {};
device_hook_s<end_scene_fn> end_scene_hook = {};

WNDPROC previous_window_proc = nullptr;
int64_t win32_ticks_per_second = 0;
int64_t win32_time = 0;

bool renderer_has_font_texture() {
  return ImGui::GetIO().Fonts->TexID != nullptr;
}

bool renderer_has_device() {
  return ImGui::GetIO().BackendRendererUserData != nullptr;
}

void apply_style() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(5, 0);
  style.WindowRounding = 0;
  style.FramePadding = ImVec2(5, 5);
  style.FrameRounding = 0;
  style.ItemSpacing = ImVec2(15, 5);
  style.ItemInnerSpacing = ImVec2(8, 6);
  style.IndentSpacing = 25;
  style.ScrollbarSize = 15;
  style.ScrollbarRounding = 0;
  style.GrabMinSize = 5;
  style.GrabRounding = 0;
  style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
}

HRESULT WINAPI on_device_reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters) {
  // The renderer's objects live in the default pool: they must be gone before Reset.
  try {
    ImGui_ImplDX9_InvalidateDeviceObjects();
  } catch (...) {
  }
  HRESULT result = reset_hook.trampoline(device, parameters);
  try {
    if (renderer_has_device()) ImGui_ImplDX9_CreateDeviceObjects();
  } catch (...) {
  }
  return result;
}

HRESULT WINAPI on_end_scene(IDirect3DDevice9* device) {
  try {
    if (end_scene_callback) end_scene_callback();
  } catch (...) {
  }
  return end_scene_hook.trampoline(device);
}

LRESULT CALLBACK overlay_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    process_window_message(window, message, wparam, lparam);
  } catch (...) {
  }
  return CallWindowProcW(previous_window_proc, window, message, wparam, lparam);
}

template <typename Fn>
void hook_device_method(device_hook_s<Fn>& hook, IDirect3DDevice9* device, int slot, Fn detour) {
  void** methods = *reinterpret_cast<void***>(device);
  hook.target = reinterpret_cast<Fn>(methods[slot]);
  hook.detour = detour;
  if (hook_create(hook.target, hook.detour, &hook.trampoline) == HookStatus::ok) hook_enable(hook.target);
}

bool init_overlay(HWND window, IDirect3DDevice9* device) {
  if (!window || !device) return false;
  LARGE_INTEGER frequency, now;
  if (!QueryPerformanceFrequency(&frequency)) return false;
  win32_ticks_per_second = frequency.QuadPart;
  if (!QueryPerformanceCounter(&now)) return false;
  win32_time = now.QuadPart;

  // The renderer back end keeps its state in the context, so the context comes first.
  ImGui::CreateContext();
  ImGui_ImplDX9_Init(device);

  ImGuiIO& io = ImGui::GetIO();
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.ImeWindowHandle = window;

  FontManager::build_all();
  apply_style();

  overlay_initialized = true;
  previous_window_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongW(window, GWL_WNDPROC, LONG(reinterpret_cast<LONG_PTR>(&overlay_window_proc))));
  if (device_ready_callback) device_ready_callback(device);
  return true;
}

void install_device_hooks(IDirect3DDevice9* device) {
  if (!device) return;
  hook_init();
  hook_device_method(reset_hook, device, reset_slot, &on_device_reset);
  hook_device_method(end_scene_hook, device, end_scene_slot, &on_end_scene);
}

void ensure_overlay() {
  if (overlay_initialized) return;
  IDirect3DDevice9* device = host_ref<IDirect3DDevice9*>(host_device);
  HWND window = FindWindowW(host_window_class, nullptr);
  if (init_overlay(window, device)) install_device_hooks(host_ref<IDirect3DDevice9*>(host_device));
}

}  // namespace

bool overlay_new_frame() {
  ensure_overlay();
  if (!overlay_initialized) return false;
  ImGuiIO& io = ImGui::GetIO();

  if (FontManager::dirty && renderer_has_font_texture()) {
    ImGui_ImplDX9_InvalidateDeviceObjects();  // releases the font texture and clears TexID
    io.Fonts->TexID = nullptr;
    io.Fonts->Clear();
    FontManager::build_all();
    FontManager::dirty = false;
  }
  if (!renderer_has_font_texture() && renderer_has_device()) ImGui_ImplDX9_CreateDeviceObjects();

  io.DisplaySize = ImVec2(virtual_screen_width, virtual_screen_height);

  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  io.DeltaTime = float(now.QuadPart - win32_time) / float(win32_ticks_per_second);
  win32_time = now.QuadPart;

  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = alt;
  io.KeySuper = false;
  // NewFrame derives the four flags from the modifier keys' own state, so
  // that state is given the same values (repeated values are no events).
  io.AddKeyEvent(ImGuiMod_Ctrl, ctrl);
  io.AddKeyEvent(ImGuiMod_Shift, shift);
  io.AddKeyEvent(ImGuiMod_Alt, alt);
  io.AddKeyEvent(ImGuiMod_Super, false);

  update_gamepad();
  ImGui::NewFrame();
  return true;
}
