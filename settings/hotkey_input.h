// A field that captures one key as a Windows virtual-key code, and the names
// it shows for the codes 0 to 165.
#pragma once
#include <imgui.h>

// Draws the field in the current window. A click starts the capture (not
// reported; the value stays until a key ends it); the next key down sets the
// value, Escape sets 0. True only on the frame on which a key ended the
// capture.
bool hotkey_input(const char* label, int* value, const ImVec2& size);

constexpr int key_name_count = 166;
extern const char* const key_names[key_name_count];
