// The input layer: the host window's messages and the host's input counters
// as Dear ImGui input.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include <imgui_internal.h>

#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"
#include "overlay/input.h"
#include "tests/overlay/overlay_fixture.h"

namespace {

HWND host_window() {
  return host_ref<HWND>(host_main_window);
}

WNDPROC below_size_proc = nullptr;

// Lets the window grow beyond the test display's screen.
LRESULT CALLBACK any_size_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = CallWindowProcW(below_size_proc, window, message, wparam, lparam);
  if (message == WM_GETMINMAXINFO) {
    reinterpret_cast<MINMAXINFO*>(lparam)->ptMaxTrackSize = {8000, 8000};
    reinterpret_cast<MINMAXINFO*>(lparam)->ptMaxSize = {8000, 8000};
  }
  return result;
}

// Brings the overlay up on a window with the given client size.
void bring_up(int width = 640, int height = 480) {
  HWND window = host_create_window(width, height);
  RECT client = {};
  GetClientRect(window, &client);
  if (client.right != width || client.bottom != height) {
    below_size_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongW(window, GWL_WNDPROC, LONG(reinterpret_cast<LONG_PTR>(&any_size_proc))));
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE);
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
  }
  ASSERT_EQ(client.right, width);
  ASSERT_EQ(client.bottom, height);
  ASSERT_NE(host_create_device(width, height), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(overlay_frame());
}

// Events queued since mark (the GUI's input queue, not yet applied).
struct queue_mark {
  int size = GImGui->InputEventsQueue.Size;
  std::vector<ImGuiInputEvent> since() const {
    std::vector<ImGuiInputEvent> events;
    for (int i = size; i < GImGui->InputEventsQueue.Size; ++i) events.push_back(GImGui->InputEventsQueue[i]);
    return events;
  }
};

std::vector<ImGuiInputEvent> events_of(const std::vector<ImGuiInputEvent>& events, ImGuiInputEventType type) {
  std::vector<ImGuiInputEvent> out;
  for (const auto& e : events)
    if (e.Type == type) out.push_back(e);
  return out;
}

// The key events among them that are keys, not the modifier flags (Ctrl,
// Shift, Alt), which follow the generic modifier codes.
std::vector<ImGuiInputEvent> key_events(const std::vector<ImGuiInputEvent>& events) {
  std::vector<ImGuiInputEvent> out;
  for (const auto& e : events_of(events, ImGuiInputEventType_Key))
    if ((e.Key.Key & ImGuiMod_Mask_) == 0) out.push_back(e);
  return out;
}

HWND make_other_window() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"other test window";
  RegisterClassW(&window_class);
  HWND other = CreateWindowExW(0, L"other test window", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                               200, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  host_pump_messages();
  return other;
}

}  // namespace

TEST(InputMouse, PositionsScaledToTheGuiScreen) {
  bring_up(1280, 960);
  struct { int x, y; float gui_x, gui_y; } cases[] = {
      // (Dear ImGui keeps whole pixels of what it is sent: 2.5 is queued as 2.)
      {200, 100, 100, 50}, {-10, 5, -5, 2}, {1279, 959, 639, 479}, {0, -32768, 0, -16384}};
  for (const auto& c : cases) {
    queue_mark mark;
    host_mouse_move(c.x, c.y);
    auto moves = events_of(mark.since(), ImGuiInputEventType_MousePos);
    ASSERT_EQ(moves.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(moves[0].MousePos.PosX, c.gui_x);
    EXPECT_EQ(moves[0].MousePos.PosY, c.gui_y);
  }
  host_mouse_move(200, 100);
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 100);
  EXPECT_EQ(ImGui::GetIO().MousePos.y, 50);

  queue_mark mark;
  host_mouse_leave();
  auto leave = events_of(mark.since(), ImGuiInputEventType_MousePos);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(leave[0].MousePos.PosX, -FLT_MAX);
  EXPECT_EQ(leave[0].MousePos.PosY, -FLT_MAX);
}

TEST(InputMouse, CaptureFollowsTheButtons) {
  bring_up();
  HWND window = host_window();
  ASSERT_EQ(GetCapture(), nullptr);
  host_mouse_button(0, true);
  EXPECT_EQ(GetCapture(), window);
  ASSERT_TRUE(overlay_frame());
  host_mouse_button(1, true);  // a second button changes nothing
  EXPECT_EQ(GetCapture(), window);
  ASSERT_TRUE(overlay_frame());
  host_mouse_button(0, false);  // the right button is still down
  EXPECT_EQ(GetCapture(), window);
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]) << "the queued release is applied at the next frame";
  EXPECT_TRUE(ImGui::GetIO().MouseDown[1]);
  host_mouse_button(1, false);
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_TRUE(overlay_frame());

  // A press and its release before one frame release the capture at once.
  host_mouse_button(0, true);
  host_mouse_button(0, false);
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(overlay_frame());

  // A button held while the window loses focus, whose release goes to
  // another window: the next press on the window captures again.
  host_mouse_button(0, true);
  ASSERT_TRUE(overlay_frame());
  host_focus(false);
  ReleaseCapture();
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
  host_focus(true);
  host_mouse_button(1, true);
  EXPECT_EQ(GetCapture(), window);
  host_mouse_button(1, false);
  EXPECT_EQ(GetCapture(), nullptr);
  host_mouse_button(0, false);
  ASSERT_TRUE(overlay_frame());

  // Another window holding the capture keeps it.
  HWND other = make_other_window();
  SetCapture(other);
  host_mouse_button(0, true);
  EXPECT_EQ(GetCapture(), other);
  host_mouse_button(0, false);
  EXPECT_EQ(GetCapture(), other) << "only the host window's own capture is released";
  ReleaseCapture();

  // The extra buttons go by the high word.
  queue_mark mark;
  host_mouse_button(3, true);
  host_mouse_button(4, true, true);
  auto buttons = events_of(mark.since(), ImGuiInputEventType_MouseButton);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].MouseButton.Button, 3);
  EXPECT_EQ(buttons[1].MouseButton.Button, 4);
  EXPECT_TRUE(buttons[1].MouseButton.Down);
}

// Presses and releases that arrive before one frame are applied in their
// order, one change of a button per frame: each click is seen as a click, and
// the button is up once the queue is through.
TEST(InputMouse, ClicksBeforeOneFrameAreClicksAndLeaveTheButtonUp) {
  bring_up();
  struct Message { int button; bool down; bool double_click; };
  struct Case {
    const char* what;
    std::vector<Message> messages;
    int button;
    int clicks;
  } cases[] = {
      {"a quick click", {{0, true, false}, {0, false, false}}, 0, 1},
      {"a double click", {{0, true, false}, {0, false, false}, {0, true, true}, {0, false, false}}, 0, 2},
      {"a right click", {{1, true, false}, {1, false, false}}, 1, 1},
      {"a click while another button is held", {{1, true, false}, {0, true, false}, {0, false, false},
                                                 {1, false, false}}, 0, 1},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    for (const Message& m : c.messages) host_mouse_button(m.button, m.down, m.double_click);
    int clicks = 0, releases = 0;
    for (int frame = 0; frame < 8; ++frame) {
      ASSERT_TRUE(overlay_frame());
      clicks += io.MouseClicked[c.button];
      releases += io.MouseReleased[c.button];
    }
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(releases, c.clicks) << c.what;
    for (int button = 0; button < 5; ++button) EXPECT_FALSE(io.MouseDown[button]) << c.what << ", button " << button;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;

    // Moving on with no button held drags nothing.
    host_mouse_move(300, 300);
    ASSERT_TRUE(overlay_frame());
    host_mouse_move(100, 100);
    ASSERT_TRUE(overlay_frame());
    EXPECT_FALSE(ImGui::IsMouseDragging(c.button)) << c.what;
  }
}

TEST(InputMouse, WheelNotches) {
  bring_up();
  struct { int delta; bool horizontal; float wheel_x, wheel_y; } cases[] = {
      {120, false, 0, 1}, {-240, false, 0, -2}, {60, false, 0, 0.5f}, {-120, true, -1, 0}, {360, true, 3, 0}};
  for (const auto& c : cases) {
    queue_mark mark;
    host_mouse_wheel_delta(c.delta, c.horizontal);
    auto wheels = events_of(mark.since(), ImGuiInputEventType_MouseWheel);
    ASSERT_EQ(wheels.size(), 1u) << c.delta;
    EXPECT_EQ(wheels[0].MouseWheel.WheelX, c.wheel_x) << c.delta;
    EXPECT_EQ(wheels[0].MouseWheel.WheelY, c.wheel_y) << c.delta;
  }
}

TEST(InputKeys, MessagesGiveTheTableKeys) {
  bring_up();
  struct { int vk; unsigned flags; ImGuiKey key; int native; } cases[] = {
      {VK_RETURN, 0, ImGuiKey_Enter, VK_RETURN},
      {VK_RETURN, host_key_extended, ImGuiKey_KeypadEnter, 269},
      {VK_F10, host_key_system, ImGuiKey_F10, VK_F10},
      {'A', 0, ImGuiKey_A, 'A'},
      {'7', 0, ImGuiKey_7, '7'},
      {VK_NUMPAD3, 0, ImGuiKey_Keypad3, VK_NUMPAD3},
      {VK_OEM_3, 0, ImGuiKey_GraveAccent, VK_OEM_3},
      {VK_APPS, 0, ImGuiKey_Menu, VK_APPS},
      {VK_LEFT, 0, ImGuiKey_None, 0},
      {VK_DOWN, host_key_extended, ImGuiKey_None, 0},
      {VK_F13, 0, ImGuiKey_None, 0},
  };
  for (const auto& c : cases) {
    for (bool down : {true, false}) {
      queue_mark mark;
      host_key(c.vk, down, c.flags);
      auto keys = events_of(mark.since(), ImGuiInputEventType_Key);
      if (c.key == ImGuiKey_None) {
        EXPECT_TRUE(keys.empty()) << c.vk;
        continue;
      }
      ASSERT_EQ(keys.size(), 1u) << c.vk;
      EXPECT_EQ(keys[0].Key.Key, c.key) << c.vk;
      EXPECT_EQ(keys[0].Key.Down, down) << c.vk;
      EXPECT_EQ(ImGui::GetIO().KeyMap[c.native], c.key) << c.vk;
      EXPECT_EQ(ImGui::GetIO().KeyMap[c.key], c.native) << c.vk;
      ASSERT_TRUE(overlay_frame());
      EXPECT_EQ(ImGui::GetIO().KeysDown[c.native], down) << c.vk;
    }
  }
  // Codes of 256 and more are left alone.
  queue_mark mark;
  host_key_raw(WM_KEYDOWN, 256 + 'A', 0);
  host_key_raw(WM_KEYDOWN, 0x10000 + VK_RETURN, 0);
  EXPECT_TRUE(mark.since().empty());

  // The table: 100 codes give a key, the arrows and generic modifiers none.
  int mapped = 0;
  for (int vk = 0; vk < 512; ++vk) mapped += virtual_key_to_imgui_key(vk) != ImGuiKey_None;
  EXPECT_EQ(mapped, 100);
  for (int vk : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_SHIFT, VK_CONTROL, VK_MENU, VK_F24, 0})
    EXPECT_EQ(virtual_key_to_imgui_key(vk), ImGuiKey_None) << vk;
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(InputKeys, SideModifiersAtTheirOwnCodesNeverTheGenericOne) {
  bring_up();
  ASSERT_EQ(GetForegroundWindow(), host_window());
  host_key(VK_LSHIFT, true);
  ASSERT_TRUE(overlay_frame());
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_TRUE(io.KeysDown[VK_LSHIFT]);
  EXPECT_FALSE(io.KeysDown[VK_SHIFT]);
  EXPECT_FALSE(io.KeysDown[VK_RSHIFT]);
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_LeftShift));
  EXPECT_EQ(io.KeyMap[VK_LSHIFT], ImGuiKey_LeftShift);

  host_key(VK_RCONTROL, true);  // right Control: generic code with the extended flag
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(io.KeysDown[VK_RCONTROL]);
  EXPECT_FALSE(io.KeysDown[VK_LCONTROL]);
  EXPECT_FALSE(io.KeysDown[VK_CONTROL]);
  host_key(VK_RCONTROL, false);
  host_key(VK_LSHIFT, false);
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(io.KeysDown[VK_LSHIFT]);
  EXPECT_FALSE(io.KeysDown[VK_RCONTROL]);

  // With another window in front, a press sends no side key; a release
  // still lets go of a side key that was down.
  host_key(VK_LMENU, true);
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(io.KeysDown[VK_LMENU]);
  HWND other = make_other_window();
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  queue_mark mark;
  host_key(VK_LSHIFT, true);
  EXPECT_TRUE(key_events(mark.since()).empty());
  host_key(VK_LMENU, false);
  auto releases = key_events(mark.since());
  ASSERT_EQ(releases.size(), 1u) << "the right Alt was not down: its release is no change";
  EXPECT_EQ(releases[0].Key.Key, ImGuiKey_LeftAlt);
  EXPECT_FALSE(releases[0].Key.Down);
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(io.KeysDown[VK_LMENU]);
  EXPECT_FALSE(io.KeysDown[VK_LSHIFT]);
  EXPECT_FALSE(io.KeysDown[VK_MENU]);
}

TEST(InputText, CharactersWithinBoundsAndFocus) {
  bring_up();
  queue_mark mark;
  for (WPARAM code : {WPARAM(0), WPARAM('a'), WPARAM(0x10000), WPARAM(0x10041), WPARAM(0xE9), WPARAM(0xFFFF)})
    host_char(code);
  auto text = events_of(mark.since(), ImGuiInputEventType_Text);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0].Text.Char, unsigned('a'));
  EXPECT_EQ(text[1].Text.Char, 0xE9u);
  EXPECT_EQ(text[2].Text.Char, 0xFFFFu);

  queue_mark focus_mark;
  host_focus(false);
  host_focus(true);
  auto focus = events_of(focus_mark.since(), ImGuiInputEventType_Focus);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_FALSE(focus[0].AppFocused.Focused);
  EXPECT_TRUE(focus[1].AppFocused.Focused);
}

// A character typed right after Control is let go, before the next frame,
// reaches the text field: the modifier's release is queued in the order of
// the messages, ahead of the character.
TEST(InputText, ACharacterAfterAModifierReleaseInOneFrameIsTyped) {
  bring_up();
  SetForegroundWindow(host_window());
  char text[16] = "";
  bool focus = true;
  auto field_frame = [&] {
    return host_frame([&] {
      if (!overlay_new_frame()) return;
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
      if (focus) ImGui::SetKeyboardFocusHere();
      focus = false;
      ImGui::InputText("##text", text, sizeof text);
      ImGui::End();
      ImGui::Render();
      ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
    });
  };
  ASSERT_TRUE(field_frame());
  ASSERT_TRUE(field_frame());
  // (Alt is left out: a lone Alt press and release moves the keyboard to the
  // menu layer, as Dear ImGui's navigation does.)
  for (int vk : {VK_LCONTROL, VK_LSHIFT}) {
    host_key(vk, true);
    ASSERT_TRUE(field_frame());
    host_key(vk, false);
    host_char('x');
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(field_frame());
  }
  EXPECT_STREQ(text, "xx");
}

TEST(InputGamepad, HostCountersAsGamepadKeys) {
  bring_up();
  host_clear_input();
  host_repeat_test_clear();
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(host_repeat_test_calls(), 2) << "L1 and R1 ask the repeat test on every frame";

  host_set_input(host_input_button_1, 3);
  host_set_input(host_input_button_2, 1);
  host_set_input(host_input_button_7, 9);
  host_set_input(host_input_button_8, -1);  // not positive: not held
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceUp));
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceDown));
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceRight));
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadL2));
  EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadR2));
  EXPECT_EQ(host_ref<int32_t>(host_input_button_1), 3) << "the counters are only read";
  host_clear_input();

  // A held direction acts on the frames the host's repeat test accepts.
  host_repeat_test_clear();
  host_set_input(host_input_x_axis, -1);
  std::vector<int> left_frames;
  for (int frame = 1; frame <= 28; ++frame) {
    ASSERT_TRUE(overlay_frame());
    if (ImGui::IsKeyDown(ImGuiKey_GamepadDpadLeft)) left_frames.push_back(frame);
    EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadRight));
    host_advance_input();
  }
  EXPECT_EQ(left_frames, (std::vector<int>{1, 20, 24, 28}));
  EXPECT_EQ(host_repeat_test_calls(), 28 * 3) << "the direction is tested only after its sign test";

  host_clear_input();
  host_set_input(host_input_y_axis, 1);
  host_set_input(host_input_button_6, 1);
  ASSERT_TRUE(overlay_frame());
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));
  EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadUp));
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadR1));
  EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadL1));
  host_clear_input();

  // Without gamepad navigation nothing is sent and the host is not asked.
  ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  host_repeat_test_clear();
  host_set_input(host_input_button_1, 1);
  ASSERT_TRUE(overlay_frame());
  EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceDown));
  EXPECT_EQ(host_repeat_test_calls(), 0);
}
