/*
 * Runs small GUI frames through the host's scene and gives tests a view of what sits beneath:
 * method-table entries, code bytes and the window procedure. The counting procedure and its reader
 * share one map that is never cleared, so counts add up over the program's run.
 */
#include "tests/overlay/overlay_fixture.h"

#include <cstring>
#include <map>

#include "host/d3d.h"
#include "host/host.h"
#include "tests/support/support.h"

bool overlay_frame(ImFont** cell) {
  // Stays false when host_frame does not run the scene, as after a failed reset.
  bool made = false;
  host_frame([&] {
    made = overlay_new_frame();
    if (!made) return;
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImFont* font = cell ? *cell : nullptr;
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted("0123 probe");
    if (font) ImGui::PopFont();
    ImGui::End();
    ImGui::Render();
    ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
  });
  return made;
}

void* device_method(IDirect3DDevice9* device, int slot) {
  // A COM object's first word points to its method table; with 4-byte pointers, slot 42 lies 168
  // bytes in.
  return (*reinterpret_cast<void***>(device))[slot];
}

uint64_t code_bytes(const void* code) {
  uint64_t value = 0;
  std::memcpy(&value, code, sizeof value);
  return value;
}

WNDPROC current_window_proc() {
  return reinterpret_cast<WNDPROC>(GetWindowLongW(host_ref<HWND>(host_main_window), GWL_WNDPROC));
}

namespace {

WNDPROC below_counting_proc = nullptr;
std::map<UINT, int> message_counts;

LRESULT CALLBACK counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ++message_counts[message];
  if (message == WM_APP + 1) return 0x1234;
  return CallWindowProcW(below_counting_proc, window, message, wparam, lparam);
}

}  // namespace

void install_counting_proc() {
  HWND window = host_ref<HWND>(host_main_window);
  // Call once per window: a second call with counting_proc on top would make it its own next
  // procedure and recurse endlessly.
  below_counting_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongW(window, GWL_WNDPROC, LONG(reinterpret_cast<LONG_PTR>(&counting_proc))));
}

int counted_messages(UINT message) {
  auto it = message_counts.find(message);
  return it == message_counts.end() ? 0 : it->second;
}

