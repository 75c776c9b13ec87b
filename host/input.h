// Scripted user input for the host's main window, and the host's own input
// items: the ten input counters at host_input and the repeat test at
// host_repeat_test.
//
// Window input arrives as the messages a user's input would produce, sent
// with SendMessageW to the main window (the window procedure, and any
// subclass of it, runs before the call returns).
//
// Held keys: the module reads GetKeyState. Messages that are sent do not
// change the thread's key state, so every key function here also writes the
// state of its key with SetKeyboardState on the calling thread (the host's
// thread), which GetKeyState then reports under Wine as on Windows. Side modifier codes (VK_LSHIFT ... VK_RMENU) are pressed as a
// keyboard does: the message carries the generic code (VK_SHIFT, VK_CONTROL,
// VK_MENU; the right Control and Alt with the extended flag) and both the
// side code and the generic code are held.
#pragma once
#include <windows.h>

#include <cstdint>

// -- Window messages ------------------------------------------------------------

// WM_MOUSEMOVE at client coordinates (x, y) (signed words), with the held
// buttons in wParam.
void host_mouse_move(int x, int y);

// Mouse buttons: 0 left, 1 right, 2 middle, 3 X1, 4 X2. A press sends the
// button's DOWN message (or DBLCLK when double is true), a release its UP
// message, at the last position given to host_mouse_move.
void host_mouse_button(int button, bool down, bool double_click = false);

// WM_MOUSEWHEEL (or WM_MOUSEHWHEEL) with a delta of notches x WHEEL_DELTA;
// lParam carries the screen position, as Windows sends it.
void host_mouse_wheel(int notches, bool horizontal = false);
// The same with a raw delta (a fraction of a notch, for example).
void host_mouse_wheel_delta(int delta, bool horizontal = false);

// WM_MOUSELEAVE.
void host_mouse_leave();

// Key flags of host_key.
enum : unsigned {
  host_key_extended = 1,  // KF_EXTENDED (lParam bit 24): keypad Enter, right Ctrl/Alt, ...
  host_key_system = 2,    // WM_SYSKEYDOWN / WM_SYSKEYUP instead of WM_KEYDOWN / WM_KEYUP
};

// A key press or release: WM_KEYDOWN/WM_KEYUP (or the SYS forms) with the
// code in wParam and a lParam as the keyboard makes it (repeat count 1, the
// key's scan code, the extended flag, and for a release the previous-state
// and transition bits). The key state of vk is written first (see above).
// A wParam of 256 or more can be sent with host_key_raw.
void host_key(int vk, bool down, unsigned flags = 0);
void host_key_raw(UINT message, WPARAM wparam, LPARAM lparam);

// WM_CHAR with the given wParam (any value, also 0 or beyond 0xFFFF).
void host_char(WPARAM code);

// WM_SETFOCUS (gained) or WM_KILLFOCUS.
void host_focus(bool gained);

// Only the key state: GetKeyState(vk) reports the key held (high bit) or
// not, without any message. host_release_all_keys clears every key.
void host_set_key_held(int vk, bool held);
void host_release_all_keys();

// -- The host's input counters and repeat test ------------------------------------

// Writes one counter word, addressed by its host address (host_input_x_axis ...).
void host_set_input(uintptr_t word, int32_t value);
// Clears all ten counters.
void host_clear_input();
// One host frame's counting: each counter word that is non-zero moves one
// step away from zero (positive +1, negative -1), as the host counts the
// frames that an input is held.
void host_advance_input();

// Lays the repeat test at host_repeat_test (a jump into this program) and
// clears its record. Idempotent; host_create_device calls it.
void host_input_init();

// Calls made to the routine at host_repeat_test, and the counter address
// (third word of the probe) of the last call.
int host_repeat_test_calls();
uintptr_t host_repeat_test_last_word();
void host_repeat_test_clear();
