// Helpers of the overlay tests: GUI frames inside host frames, font records.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_impl_dx9.h>

#include "overlay/font_manager.h"
#include "overlay/overlay.h"

// A file font record as the keeper's request would make it; returns its cell.
FontManager::font_handle request_file_font(const std::string& utf8_path, float size_pixels);

// One host frame in whose scene the overlay makes a GUI frame with a small
// window of text, drawn with the font in cell (read after the frame began,
// as readers do) when the cell is given and not null. Returns what
// overlay_new_frame returned.
bool overlay_frame(ImFont** cell = nullptr);

// The first bytes of a device method's code (slot of the method table).
void* device_method(IDirect3DDevice9* device, int slot);
uint64_t code_bytes(const void* code);  // eight bytes at code, as one word

// The current window procedure of the host's main window.
WNDPROC current_window_proc();

// Installs the test's own procedure under whatever the window has now; it
// counts messages and answers WM_APP + 1 with 0x1234.
void install_counting_proc();
int counted_messages(UINT message);


constexpr int slot_reset = 16;
constexpr int slot_end_scene = 42;
