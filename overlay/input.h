// The overlay's platform layer: the host window's messages and the host's
// input counters turned into Dear ImGui input on the virtual screen.
#pragma once
#include <windows.h>

#include <cstdint>

#include <imgui.h>

// Native code of the keypad Enter key, which has no virtual-key code of its own.
constexpr int vk_keypad_enter = VK_RETURN + 256;

// Every message of the host's main window, before the host's procedure sees it.
void process_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The virtual-key table (no arrows, no generic modifiers): ImGuiKey_None for
// codes outside it.
ImGuiKey virtual_key_to_imgui_key(int virtual_key);

// The host's input counters as gamepad keys; once per GUI frame before NewFrame.
void update_gamepad();

// The key is held and the host's window is in front.
bool is_vk_down(int virtual_key);

// The probe record that the host's repeat test takes as its object:
// 2, 0, address of the counter word to test, 0.
extern uint32_t repeat_probe[4];
