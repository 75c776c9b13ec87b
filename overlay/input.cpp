// The overlay's platform layer.
// - Window messages: mouse position scaled to the virtual screen, buttons
//   (presses and releases queued) with mouse capture, wheel, keys (with the
//   legacy key map kept so that io.KeysDown can be read by virtual-key code),
//   characters, focus.
// - The host's input counters as gamepad keys, directions and shoulder
//   buttons through the host's own repeat test.
#include "overlay/input.h"

#include <cfloat>

#include "game/host_items.h"
#include "overlay/overlay.h"

uint32_t repeat_probe[4] = {2, 0, 0, 0};

namespace {

// Buttons pressed on the window and not yet released, one bit each, as the
// messages report them. The GUI's own io.MouseDown lags behind its queue (a
// release queued after a press is applied a frame later), so the capture
// follows this record.
unsigned mouse_buttons_down = 0;

int xbutton_index(WPARAM wparam) {
  return HIWORD(wparam) == XBUTTON1 ? 3 : 4;
}

void link_native_key(ImGuiIO& io, int native, ImGuiKey key) {
  io.KeyMap[native] = key;
  io.KeyMap[key] = native;
}

void send_key(ImGuiIO& io, int native, ImGuiKey key, bool pressed) {
  io.AddKeyEvent(key, pressed);
  link_native_key(io, native, key);
}

// A side modifier's event when its real state matches the message's.
void send_side(ImGuiIO& io, int side_vk, ImGuiKey side_key, bool pressed) {
  if (is_vk_down(side_vk) == pressed) send_key(io, side_vk, side_key, pressed);
}

// The modifier as the frame driver also sends it (from GetKeyState), queued
// here in the order of the messages: a character typed right after Control
// is let go then comes after the release, not before it.
void send_modifier(ImGuiIO& io, int generic_vk, ImGuiKey modifier) {
  io.AddKeyEvent(modifier, (GetKeyState(generic_vk) & 0x8000) != 0);
}

void process_key(ImGuiIO& io, WPARAM wparam, LPARAM lparam, bool pressed) {
  if (wparam >= 256) return;
  int vk = int(wparam);
  if (vk == VK_RETURN && (HIWORD(lparam) & KF_EXTENDED)) vk = vk_keypad_enter;
  ImGuiKey key = virtual_key_to_imgui_key(vk);
  if (key != ImGuiKey_None) send_key(io, vk, key, pressed);
  switch (vk) {
    case VK_SHIFT:
      send_side(io, VK_LSHIFT, ImGuiKey_LeftShift, pressed);
      send_side(io, VK_RSHIFT, ImGuiKey_RightShift, pressed);
      send_modifier(io, VK_SHIFT, ImGuiMod_Shift);
      break;
    case VK_CONTROL:
      send_side(io, VK_LCONTROL, ImGuiKey_LeftCtrl, pressed);
      send_side(io, VK_RCONTROL, ImGuiKey_RightCtrl, pressed);
      send_modifier(io, VK_CONTROL, ImGuiMod_Ctrl);
      break;
    case VK_MENU:
      send_side(io, VK_LMENU, ImGuiKey_LeftAlt, pressed);
      send_side(io, VK_RMENU, ImGuiKey_RightAlt, pressed);
      send_modifier(io, VK_MENU, ImGuiMod_Alt);
      break;
    default:
      break;
  }
}

void press_button(HWND window, ImGuiIO& io, int button) {
  if (mouse_buttons_down == 0 && GetCapture() == nullptr) SetCapture(window);
  mouse_buttons_down |= 1u << button;
  io.AddMouseButtonEvent(button, true);
}

// Queued like the press: a press and release that arrive before one frame
// are applied in their order over two frames, so a quick click is a click.
void release_button(HWND window, ImGuiIO& io, int button) {
  mouse_buttons_down &= ~(1u << button);
  io.AddMouseButtonEvent(button, false);
  if (mouse_buttons_down == 0 && GetCapture() == window) ReleaseCapture();
}

bool repeat_test(uintptr_t word) {
  repeat_probe[2] = uint32_t(word);
  return host_repeat_test(repeat_probe) != 0;
}

int32_t counter(uintptr_t word) {
  return host_ref<const int32_t>(word);
}

}  // namespace

void process_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiIO& io = ImGui::GetIO();
  switch (message) {
    case WM_MOUSEMOVE: {
      RECT client = {};
      GetClientRect(window, &client);
      int width = client.right - client.left;
      int height = client.bottom - client.top;
      if (width <= 0 || height <= 0) break;  // no client area: no position to scale
      float x = float(short(LOWORD(lparam)));
      float y = float(short(HIWORD(lparam)));
      float scale_x = virtual_screen_width / float(width);
      float scale_y = virtual_screen_height / float(height);
      io.AddMousePosEvent(scale_x * x, scale_y * y);
      break;
    }
    case WM_MOUSELEAVE:
      io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: press_button(window, io, 0); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: press_button(window, io, 1); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: press_button(window, io, 2); break;
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: press_button(window, io, xbutton_index(wparam)); break;
    case WM_LBUTTONUP: release_button(window, io, 0); break;
    case WM_RBUTTONUP: release_button(window, io, 1); break;
    case WM_MBUTTONUP: release_button(window, io, 2); break;
    case WM_XBUTTONUP: release_button(window, io, xbutton_index(wparam)); break;
    case WM_MOUSEWHEEL:
      io.AddMouseWheelEvent(0.0f, float(short(HIWORD(wparam))) / float(WHEEL_DELTA));
      break;
    case WM_MOUSEHWHEEL:
      io.AddMouseWheelEvent(float(short(HIWORD(wparam))) / float(WHEEL_DELTA), 0.0f);
      break;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: process_key(io, wparam, lparam, true); break;
    case WM_KEYUP: case WM_SYSKEYUP: process_key(io, wparam, lparam, false); break;
    case WM_CHAR:
      if (wparam > 0 && wparam < 0x10000) io.AddInputCharacterUTF16(ImWchar16(wparam));
      break;
    case WM_SETFOCUS: io.AddFocusEvent(true); break;
    case WM_KILLFOCUS:
      // The GUI lets go of every button when the window loses focus, and a
      // release may then go to another window: the capture's record follows.
      mouse_buttons_down = 0;
      io.AddFocusEvent(false);
      break;
    default:
      break;
  }
}

ImGuiKey virtual_key_to_imgui_key(int virtual_key) {
  switch (virtual_key) {
    case VK_TAB: return ImGuiKey_Tab;
    case VK_PRIOR: return ImGuiKey_PageUp;
    case VK_NEXT: return ImGuiKey_PageDown;
    case VK_HOME: return ImGuiKey_Home;
    case VK_END: return ImGuiKey_End;
    case VK_INSERT: return ImGuiKey_Insert;
    case VK_DELETE: return ImGuiKey_Delete;
    case VK_BACK: return ImGuiKey_Backspace;
    case VK_SPACE: return ImGuiKey_Space;
    case VK_RETURN: return ImGuiKey_Enter;
    case VK_ESCAPE: return ImGuiKey_Escape;
    case VK_OEM_7: return ImGuiKey_Apostrophe;
    case VK_OEM_COMMA: return ImGuiKey_Comma;
    case VK_OEM_MINUS: return ImGuiKey_Minus;
    case VK_OEM_PERIOD: return ImGuiKey_Period;
    case VK_OEM_2: return ImGuiKey_Slash;
    case VK_OEM_1: return ImGuiKey_Semicolon;
    case VK_OEM_PLUS: return ImGuiKey_Equal;
    case VK_OEM_4: return ImGuiKey_LeftBracket;
    case VK_OEM_5: return ImGuiKey_Backslash;
    case VK_OEM_6: return ImGuiKey_RightBracket;
    case VK_OEM_3: return ImGuiKey_GraveAccent;
    case VK_CAPITAL: return ImGuiKey_CapsLock;
    case VK_SCROLL: return ImGuiKey_ScrollLock;
    case VK_NUMLOCK: return ImGuiKey_NumLock;
    case VK_SNAPSHOT: return ImGuiKey_PrintScreen;
    case VK_PAUSE: return ImGuiKey_Pause;
    case VK_NUMPAD0: return ImGuiKey_Keypad0;
    case VK_NUMPAD1: return ImGuiKey_Keypad1;
    case VK_NUMPAD2: return ImGuiKey_Keypad2;
    case VK_NUMPAD3: return ImGuiKey_Keypad3;
    case VK_NUMPAD4: return ImGuiKey_Keypad4;
    case VK_NUMPAD5: return ImGuiKey_Keypad5;
    case VK_NUMPAD6: return ImGuiKey_Keypad6;
    case VK_NUMPAD7: return ImGuiKey_Keypad7;
    case VK_NUMPAD8: return ImGuiKey_Keypad8;
    case VK_NUMPAD9: return ImGuiKey_Keypad9;
    case VK_DECIMAL: return ImGuiKey_KeypadDecimal;
    case VK_DIVIDE: return ImGuiKey_KeypadDivide;
    case VK_MULTIPLY: return ImGuiKey_KeypadMultiply;
    case VK_SUBTRACT: return ImGuiKey_KeypadSubtract;
    case VK_ADD: return ImGuiKey_KeypadAdd;
    case vk_keypad_enter: return ImGuiKey_KeypadEnter;
    case VK_LSHIFT: return ImGuiKey_LeftShift;
    case VK_LCONTROL: return ImGuiKey_LeftCtrl;
    case VK_LMENU: return ImGuiKey_LeftAlt;
    case VK_LWIN: return ImGuiKey_LeftSuper;
    case VK_RSHIFT: return ImGuiKey_RightShift;
    case VK_RCONTROL: return ImGuiKey_RightCtrl;
    case VK_RMENU: return ImGuiKey_RightAlt;
    case VK_RWIN: return ImGuiKey_RightSuper;
    case VK_APPS: return ImGuiKey_Menu;
    case '0': return ImGuiKey_0;
    case '1': return ImGuiKey_1;
    case '2': return ImGuiKey_2;
    case '3': return ImGuiKey_3;
    case '4': return ImGuiKey_4;
    case '5': return ImGuiKey_5;
    case '6': return ImGuiKey_6;
    case '7': return ImGuiKey_7;
    case '8': return ImGuiKey_8;
    case '9': return ImGuiKey_9;
    case 'A': return ImGuiKey_A;
    case 'B': return ImGuiKey_B;
    case 'C': return ImGuiKey_C;
    case 'D': return ImGuiKey_D;
    case 'E': return ImGuiKey_E;
    case 'F': return ImGuiKey_F;
    case 'G': return ImGuiKey_G;
    case 'H': return ImGuiKey_H;
    case 'I': return ImGuiKey_I;
    case 'J': return ImGuiKey_J;
    case 'K': return ImGuiKey_K;
    case 'L': return ImGuiKey_L;
    case 'M': return ImGuiKey_M;
    case 'N': return ImGuiKey_N;
    case 'O': return ImGuiKey_O;
    case 'P': return ImGuiKey_P;
    case 'Q': return ImGuiKey_Q;
    case 'R': return ImGuiKey_R;
    case 'S': return ImGuiKey_S;
    case 'T': return ImGuiKey_T;
    case 'U': return ImGuiKey_U;
    case 'V': return ImGuiKey_V;
    case 'W': return ImGuiKey_W;
    case 'X': return ImGuiKey_X;
    case 'Y': return ImGuiKey_Y;
    case 'Z': return ImGuiKey_Z;
    case VK_F1: return ImGuiKey_F1;
    case VK_F2: return ImGuiKey_F2;
    case VK_F3: return ImGuiKey_F3;
    case VK_F4: return ImGuiKey_F4;
    case VK_F5: return ImGuiKey_F5;
    case VK_F6: return ImGuiKey_F6;
    case VK_F7: return ImGuiKey_F7;
    case VK_F8: return ImGuiKey_F8;
    case VK_F9: return ImGuiKey_F9;
    case VK_F10: return ImGuiKey_F10;
    case VK_F11: return ImGuiKey_F11;
    case VK_F12: return ImGuiKey_F12;
    default: return ImGuiKey_None;
  }
}

bool is_vk_down(int virtual_key) {
  return (GetKeyState(virtual_key) & 0x8000) != 0 &&
         GetForegroundWindow() == host_ref<HWND>(host_main_window);
}

void update_gamepad() {
  ImGuiIO& io = ImGui::GetIO();
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) return;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  int32_t x_axis = counter(host_input_x_axis);
  int32_t y_axis = counter(host_input_y_axis);
  io.AddKeyEvent(ImGuiKey_GamepadFaceUp, counter(host_input_button_1) > 0);
  io.AddKeyEvent(ImGuiKey_GamepadFaceDown, counter(host_input_button_1) > 0);
  io.AddKeyEvent(ImGuiKey_GamepadFaceRight, counter(host_input_button_2) > 0);
  io.AddKeyEvent(ImGuiKey_GamepadDpadLeft, x_axis < 0 && repeat_test(host_input_x_axis));
  io.AddKeyEvent(ImGuiKey_GamepadDpadRight, x_axis > 0 && repeat_test(host_input_x_axis));
  io.AddKeyEvent(ImGuiKey_GamepadDpadUp, y_axis < 0 && repeat_test(host_input_y_axis));
  io.AddKeyEvent(ImGuiKey_GamepadDpadDown, y_axis > 0 && repeat_test(host_input_y_axis));
  io.AddKeyEvent(ImGuiKey_GamepadL1, repeat_test(host_input_button_5));
  io.AddKeyEvent(ImGuiKey_GamepadR1, repeat_test(host_input_button_6));
  io.AddKeyEvent(ImGuiKey_GamepadL2, counter(host_input_button_7) > 0);
  io.AddKeyEvent(ImGuiKey_GamepadR2, counter(host_input_button_8) > 0);
}
