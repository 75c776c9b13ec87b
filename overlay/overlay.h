// The overlay: Dear ImGui brought up lazily inside the host's Direct3D 9
// frames; every drawing entry makes one complete GUI frame.
#pragma once
#include <d3d9.h>

#include <functional>

// Called once with the host's device when the overlay has come up.
using device_ready_callback_t = std::function<void(IDirect3DDevice9*)>;
extern device_ready_callback_t device_ready_callback;
// Called on every EndScene of the device when set; nothing sets it.
extern std::function<void()> end_scene_callback;

extern bool overlay_initialized;

// The fixed virtual screen that the GUI works on, whatever the size of the
// host's window: every screen measure of the overlay and of the settings
// window is a pixel of it.
constexpr float virtual_screen_width = 640.0f;
constexpr float virtual_screen_height = 480.0f;

// Starts a GUI frame; false while the overlay is not up (nothing was done).
bool overlay_new_frame();
