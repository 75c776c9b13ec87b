// Scripted user input on the host's main window; the host's input counters
// and its repeat test.
#include "host/input.h"

#include "host/host.h"

namespace {

// Last client position given to host_mouse_move. Button and wheel messages reuse it, so one sent
// before any move lands at (0, 0).
int last_x = 0;
int last_y = 0;
WPARAM held_buttons = 0;  // MK_* bits of the buttons pressed through host_mouse_button

HWND main_window() {
  return host_ref<HWND>(host_main_window);
}

// Without a main window the message is dropped, but callers have by then updated the key state,
// held_buttons or the last position, and that change stays.
void deliver(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = main_window();
  if (!window) return;
  SendMessageW(window, message, wparam, lparam);
}

// Each coordinate is cut to a signed 16-bit word, y in the high half. The uint16_t step stops a
// negative x from sign-extending over y: (-1, 2) gives 0x0002FFFF.
LPARAM client_point(int x, int y) {
  return LPARAM((uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x)));
}

// SetKeyboardState replaces the whole 256-byte table, so it is read first to keep the other keys.
// Bit 0x80 means held; the toggle bit of this key is cleared either way.
void write_key_state(int vk, bool held) {
  BYTE state[256];
  GetKeyboardState(state);
  state[vk & 0xFF] = held ? 0x80 : 0;
  SetKeyboardState(state);
}

bool key_state_held(int vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

// The repeat test's probe record as the module hands it over.
struct repeat_probe_record {
  uint32_t words[4];  // 2, 0, address of the counter word, 0
};

int repeat_calls = 0;
uintptr_t repeat_last_word = 0;

// The repeat test's rule for a counter value v (the frames held, signed by
// direction): true on the first frame (|v| == 1), then from the 20th frame
// on every 4th frame (|v| >= 20 and (|v| - 20) % 4 == 0); false at 0.
bool host_repeat_rule(int32_t value) {
  // The sign only gives the direction: -24 becomes 24 and passes since (24 - 20) % 4 == 0, while
  // 22 fails.
  int32_t held = value < 0 ? -value : value;
  if (held == 1) return true;
  return held >= 20 && (held - 20) % 4 == 0;
}

// thiscall: the probe in ECX, no stack arguments, the answer in AL.
__attribute__((thiscall)) uint8_t repeat_test_routine(void* probe_object) {
  auto* probe = static_cast<const repeat_probe_record*>(probe_object);
  ++repeat_calls;
  repeat_last_word = probe->words[2];
  // A counter address outside the host image is never read and answers 0, though the call is still
  // counted and its address recorded.
  if (repeat_last_word < host_image_begin || repeat_last_word + 4 > host_image_end) return 0;
  return host_repeat_rule(*reinterpret_cast<const int32_t*>(repeat_last_word)) ? 1 : 0;
}

// The jump to this routine is written as a bare address, so only this check ties its signature and
// calling convention to the declared item.
static_assert(std::is_same_v<decltype(&repeat_test_routine), decltype(host_repeat_test)::shape>, "the module's view");

}  // namespace

void host_mouse_move(int x, int y) {
  last_x = x;
  last_y = y;
  deliver(WM_MOUSEMOVE, held_buttons, client_point(x, y));
}

void host_mouse_button(int button, bool down, bool double_click) {
  static const UINT down_messages[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN,
                                       WM_XBUTTONDOWN};
  static const UINT double_messages[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK,
                                         WM_XBUTTONDBLCLK, WM_XBUTTONDBLCLK};
  static const UINT up_messages[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
  static const WPARAM bits[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2};
  static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
  if (button < 0 || button > 4) return;
  // The mask changes before wParam is built: a press carries its own button's bit, a release no
  // longer does.
  if (down) {
    held_buttons |= bits[button];
  } else {
    held_buttons &= ~bits[button];
  }
  write_key_state(vks[button], down);
  WPARAM wparam = held_buttons;
  // Both X buttons share the same messages; the high word of wParam tells them apart.
  if (button >= 3) wparam |= WPARAM(button == 3 ? XBUTTON1 : XBUTTON2) << 16;
  UINT message = down ? (double_click ? double_messages[button] : down_messages[button]) : up_messages[button];
  deliver(message, wparam, client_point(last_x, last_y));
}

void host_mouse_wheel_delta(int delta, bool horizontal) {
  POINT point = {last_x, last_y};
  if (HWND window = main_window()) ClientToScreen(window, &point);
  // The delta travels as a signed high word: -120 becomes 0xFF88.
  WPARAM wparam = (WPARAM(uint16_t(int16_t(delta))) << 16) | (held_buttons & 0xFFFF);
  deliver(horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wparam, client_point(point.x, point.y));
}

void host_mouse_wheel(int notches, bool horizontal) {
  host_mouse_wheel_delta(notches * WHEEL_DELTA, horizontal);
}

void host_mouse_leave() {
  deliver(WM_MOUSELEAVE, 0, 0);
}

void host_key(int vk, bool down, unsigned flags) {
  int message_vk = vk;
  bool extended = (flags & host_key_extended) != 0;
  UINT scan = 0;
  // Left and right Shift differ by scan code; left and right Control or Alt share one and differ
  // by the extended flag.
  switch (vk) {
    case VK_LSHIFT: message_vk = VK_SHIFT; scan = 0x2A; break;
    case VK_RSHIFT: message_vk = VK_SHIFT; scan = 0x36; break;
    case VK_LCONTROL: message_vk = VK_CONTROL; scan = 0x1D; break;
    case VK_RCONTROL: message_vk = VK_CONTROL; scan = 0x1D; extended = true; break;
    case VK_LMENU: message_vk = VK_MENU; scan = 0x38; break;
    case VK_RMENU: message_vk = VK_MENU; scan = 0x38; extended = true; break;
    default: scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC); break;
  }
  // Must be read before the state is written, or every press would look like an auto-repeat.
  bool was_down = key_state_held(vk);
  write_key_state(vk, down);
  if (message_vk != vk) {
    // The generic code stays held while either side is.
    int other = vk == VK_LSHIFT ? VK_RSHIFT : vk == VK_RSHIFT ? VK_LSHIFT
              : vk == VK_LCONTROL ? VK_RCONTROL : vk == VK_RCONTROL ? VK_LCONTROL
              : vk == VK_LMENU ? VK_RMENU : VK_LMENU;
    // Releasing left Shift while right Shift is held leaves VK_SHIFT held.
    write_key_state(message_vk, down || key_state_held(other));
  }
  uint32_t lparam = 1 | ((scan & 0xFF) << 16);
  if (extended) lparam |= 1u << 24;
  if ((flags & host_key_system) && key_state_held(VK_MENU)) lparam |= 1u << 29;  // context code: Alt held
  if (down && was_down) lparam |= 1u << 30;  // auto-repeat of a held key
  // A release reports the key as previously down and now in transition: for left Shift without
  // flags, 0x002A0001 becomes 0xC02A0001.
  if (!down) lparam |= (1u << 30) | (1u << 31);
  UINT message = (flags & host_key_system) ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  deliver(message, WPARAM(message_vk), LPARAM(lparam));
}

void host_key_raw(UINT message, WPARAM wparam, LPARAM lparam) {
  deliver(message, wparam, lparam);
}

void host_char(WPARAM code) {
  deliver(WM_CHAR, code, 1);
}

void host_focus(bool gained) {
  deliver(gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

void host_set_key_held(int vk, bool held) {
  write_key_state(vk, held);
}

// Sends no release messages; held_buttons is cleared too, so later mouse messages carry no stale
// buttons.
void host_release_all_keys() {
  BYTE state[256] = {};
  SetKeyboardState(state);
  held_buttons = 0;
}

void host_set_input(uintptr_t word, int32_t value) {
  host_image_init();
  host_ref<int32_t>(word) = value;
}

void host_clear_input() {
  host_image_init();
  for (int i = 0; i < 10; ++i) host_ref<int32_t>(host_input + 4 * i) = 0;
}

void host_advance_input() {
  for (int i = 0; i < 10; ++i) {
    // Zero stays zero, so an input must first be started with host_set_input; then 1 counts to 2,
    // and -1 to -2.
    int32_t& word = host_ref<int32_t>(host_input + 4 * i);
    if (word > 0) ++word;
    if (word < 0) --word;
  }
}

void host_input_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The image must be writable before the jump is laid into it.
  host_image_init();
  host_write_jump(host_repeat_test.address, reinterpret_cast<const void*>(&repeat_test_routine));
  host_repeat_test_clear();
}

int host_repeat_test_calls() {
  return repeat_calls;
}

uintptr_t host_repeat_test_last_word() {
  return repeat_last_word;
}

void host_repeat_test_clear() {
  repeat_calls = 0;
  repeat_last_word = 0;
}
