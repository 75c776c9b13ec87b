// The settings hotkey: a real key state, the foreground window, the host's
// gate and the open menu decide whether a menu object reaches the host's
// menu routine; only the menu and character-select scenes poll it.
#include "tests/score/probe.h"

#include "host/input.h"

namespace {

constexpr int f3 = 0x72;  // the default hotkey

// A second top-level window in front of the host's.
HWND other_window_in_front() {
  static HWND other = nullptr;
  if (!other) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"other_program";
    RegisterClassW(&window_class);
    other = CreateWindowExW(0, L"other_program", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 0, 200, 200,
                            nullptr, nullptr, window_class.hInstance, nullptr);
  }
  SetForegroundWindow(other);
  host_pump_messages();
  return other;
}

// The foreground window belongs to the whole desktop, which test programs
// running at the same time share: bring the host's window in front and
// check that it stays there across a poll.
bool bring_host_in_front() {
  HWND window = host_ref<HWND>(host_main_window);
  for (int i = 0; i < 200; ++i) {
    SetForegroundWindow(window);
    host_pump_messages();
    if (GetForegroundWindow() == window) return true;
    Sleep(10);
  }
  return false;
}

// Runs the scene with the host's window in front until a menu opens (or the
// window stayed in front and still none opened). The draws of earlier
// attempts are left out of *draws_before.
host_call_s poll_in_front(HostScene scene, const test::ProbeHost& host, long* draws_before) {
  size_t activations = host_menu_activations().size();
  host_call_s call;
  for (int attempt = 0; attempt < 50; ++attempt) {
    EXPECT_TRUE(bring_host_in_front());
    host_method_runs_clear();
    *draws_before = *host.draws;
    call = host_run_scene(scene, 5, 0x80000000);
    if (host_menu_activations().size() > activations) break;
    if (GetForegroundWindow() == host_ref<HWND>(host_main_window)) break;
  }
  return call;
}

struct hotkey_row_s {
  const char* name;
  HostScene scene;
  bool held;
  bool host_in_front;
  uint32_t gate;
  int activations;
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const hotkey_row_s& row, std::ostream* out) { *out << row.name; }

const hotkey_row_s rows[] = {
    {"menu_scene_opens", HostScene::menu, true, true, 0, 1},
    {"vs_select_opens", HostScene::vs_select, true, true, 0, 1},
    {"net_select_a_opens", HostScene::net_select_a, true, true, 0, 1},
    {"net_select_b_opens", HostScene::net_select_b, true, true, 0, 1},
    {"key_not_held", HostScene::menu, false, true, 0, 0},
    {"gate_closed", HostScene::vs_select, true, true, 1, 0},
    {"gate_closed_high_bit", HostScene::menu, true, true, 0x80000000, 0},
    {"another_window_in_front", HostScene::menu, true, false, 0, 0},
    {"vs_loading_does_not_poll", HostScene::vs_loading, true, true, 0, 0},
    {"net_loading_a_does_not_poll", HostScene::net_loading_a, true, true, 0, 0},
    {"watch_loading_does_not_poll", HostScene::watch_loading, true, true, 0, 0},
    {"battle_does_not_poll", HostScene::battle, true, true, 0, 0},
    {"reset_does_not_poll", HostScene::reset, true, true, 0, 0},
};

class Hotkey : public testing::TestWithParam<hotkey_row_s> {};

TEST_P(Hotkey, OpensAMenuOnlyWhenEveryTestPasses) {
  const hotkey_row_s& row = GetParam();
  test::ProbeHost host("hotkey");
  host_set_game_mode(2);
  host_ref<uint32_t>(host_hotkey_gate) = row.gate;
  host_set_key_held(f3, row.held);
  long draws_before = 0;
  host_call_s call;
  if (row.host_in_front) {
    call = poll_in_front(row.scene, host, &draws_before);
  } else {
    // Any window but the host's in front will do; retry while it was the host's.
    HWND host_window = host_ref<HWND>(host_main_window);
    for (int attempt = 0; attempt < 50; ++attempt) {
      other_window_in_front();
      if (GetForegroundWindow() == host_window) continue;
      host_method_runs_clear();
      call = host_run_scene(row.scene, 5, 0x80000000);
      if (GetForegroundWindow() != host_window) break;
    }
    ASSERT_NE(GetForegroundWindow(), host_window);
  }
  EXPECT_TRUE(call.convention_kept);
  EXPECT_EQ(call.result, host_scene_result(row.scene));
  EXPECT_EQ(host_method_runs().size(), 1u);
  ASSERT_EQ(int(host_menu_activations().size()), row.activations);
  if (row.activations) {
    // The object follows the host's menu protocol: a table of four slots first.
    uint32_t menu = host_menu_activations()[0];
    EXPECT_EQ(host_active_menu(), menu);
    EXPECT_NE(*reinterpret_cast<const uint32_t*>(menu), 0u);
    // A select scene draws after the hotkey: that draw found the menu open.
    EXPECT_EQ(*host.draws_with_menu_open, *host.draws - draws_before);
  }
  host_set_key_held(f3, false);
}

INSTANTIATE_TEST_SUITE_P(Polls, Hotkey, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<hotkey_row_s>& info) { return info.param.name; });

// While the menu is open, polls open nothing more; when it ends with the key
// still held, the next poll opens a new one.
TEST(HotkeyMenu, NoSecondMenuWhileOpenAndANewOneAfterItEnds) {
  test::ProbeHost host("hotkey-open");
  host_set_game_mode(2);
  host_set_key_held(f3, true);
  host_set_leave_requested(0);
  long draws_before = 0;
  poll_in_front(HostScene::menu, host, &draws_before);
  ASSERT_EQ(host_menu_activations().size(), 1u);
  for (int i = 0; i < 5; ++i) {
    host_run_scene(HostScene::vs_select);
    host_run_scene(HostScene::menu);
    EXPECT_TRUE(host_menu_frame());
  }
  EXPECT_EQ(host_menu_activations().size(), 1u);
  EXPECT_EQ(*host.draws, 5);
  EXPECT_EQ(*host.draws_with_menu_open, 5);
  EXPECT_EQ(host_ref<uint8_t>(host_menu_slide), 204);  // 0, then four steps of 51

  // The host asks the menu to end: update finishes it, the host destroys it.
  host_set_leave_requested(1);
  EXPECT_FALSE(host_menu_frame());
  EXPECT_EQ(host_active_menu(), 0u);
  EXPECT_EQ(host_menu_stats().destroys, 1);
  EXPECT_EQ(host_menu_stats().last_destroy_flags, 1u);
  EXPECT_TRUE(host_menu_stats().conventions_kept);
  host_set_leave_requested(0);

  // The key still held opens a new menu at the next poll.
  poll_in_front(HostScene::net_select_a, host, &draws_before);
  EXPECT_EQ(host_menu_activations().size(), 2u);
  host_set_key_held(f3, false);
}

// A menu object that cannot be made leaves no menu open: the score is drawn
// again and the next poll with the key held opens a menu.
TEST(HotkeyMenu, AMenuThatCannotBeMadeLeavesNoneOpen) {
  test::ProbeHost host("hotkey-no-memory");
  host_set_game_mode(2);
  host_set_key_held(f3, true);
  *host.failing_allocations = 1;
  long draws_before = 0;
  poll_in_front(HostScene::menu, host, &draws_before);
  ASSERT_EQ(*host.failing_allocations, 0) << "no menu object was asked for";
  EXPECT_EQ(host_menu_activations().size(), 0u);

  host_set_key_held(f3, false);
  host_run_scene(HostScene::vs_select);
  EXPECT_EQ(*host.draws, 1);
  EXPECT_EQ(*host.draws_with_menu_open, 0) << "the score stays hidden";

  host_set_key_held(f3, true);
  poll_in_front(HostScene::menu, host, &draws_before);
  EXPECT_EQ(host_menu_activations().size(), 1u) << "the hotkey is dead";
  host_set_key_held(f3, false);
}

// The key comes from the ini file; another key does nothing.
TEST(HotkeyMenu, TheConfiguredKeyOpens) {
  test::ProbeHost host("hotkey-ini", {"Hotkeys/Open/Close the preview menu=65"});
  long draws_before = 0;
  host_set_key_held(f3, true);
  poll_in_front(HostScene::menu, host, &draws_before);
  EXPECT_EQ(host_menu_activations().size(), 0u);
  host_set_key_held(f3, false);
  host_set_key_held('A', true);
  poll_in_front(HostScene::menu, host, &draws_before);
  EXPECT_EQ(host_menu_activations().size(), 1u);
  host_set_key_held('A', false);
}

}  // namespace
