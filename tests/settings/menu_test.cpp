// The settings menu object as the host's menu system drives it: opening,
// the object's table, leaving, the slide and the preview wheel edit.
#include <gtest/gtest.h>

#include "tests/score/probe.h"  // winsock2.h before windows.h

#include <windows.h>

#include "host/host.h"
#include "host/input.h"
#include "host/loader.h"
#include "tests/settings/settings_session.h"

using settings::Session;

namespace {

constexpr int vk_f3 = 0x72;

// The menu object's slot, called as the host calls it (thiscall).
host_call_s call_slot(uint32_t menu, int slot, uint32_t flags = 0) {
  host_call_s call;
  call.function = (*reinterpret_cast<const uint32_t* const*>(menu))[slot];
  call.self = menu;
  call.arg_count = slot == 0 ? 1 : 0;
  call.args[0] = flags;
  host_call(call);
  return call;
}

// The score overlay's window stands at the top centre while it is drawn;
// the settings window, fully slid in, covers x 70..570. Without the menu
// this region shows only the host's clear colour unless a score is drawn.
bool score_drawn(Session& s) {
  s.battle_frame();
  host_pixels p = s.pixels();
  return !screen::drawn(p, 200, 0, 440, 60).empty();
}

// Hotkey polling happens in the host's menu scene.
void menu_scene_with_f3_held() {
  host_set_key_held(vk_f3, true);
  host_run_scene(HostScene::menu);
  host_set_key_held(vk_f3, false);
}

}  // namespace

TEST(SettingsMenu, LoaderFactoryOpensTheMenuAndItHoldsTheScoreAside) {
  Session s("menu_loader");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(score_drawn(s)) << "the score shows before the menu";

  EXPECT_EQ(s.open_from_loader(), host_activate_menu_result) << "the factory passes on the host's result";
  ASSERT_EQ(host_menu_activations().size(), 1u);
  const uint32_t menu = host_active_menu();
  ASSERT_NE(menu, 0u);
  // Open from the object's making on: no score, and the hotkey opens no second menu.
  EXPECT_FALSE(score_drawn(s));
  menu_scene_with_f3_held();
  EXPECT_EQ(host_menu_activations().size(), 1u);

  ASSERT_TRUE(s.frames(3));
  EXPECT_FALSE(score_drawn(s)) << "also in battle while the menu is open";

  // The finishing update alone clears the flag, before any destruction.
  host_set_leave_requested(1);
  host_call_s update = call_slot(menu, 2);
  EXPECT_TRUE(update.convention_kept);
  EXPECT_EQ(update.result, 0u);
  EXPECT_EQ(host_cues(), std::vector<int32_t>{41});
  EXPECT_TRUE(score_drawn(s));
  // The host then destroys it (its next menu frame updates once more and ends).
  EXPECT_FALSE(s.frame());
  EXPECT_EQ(host_menu_stats().destroys, 1);
  EXPECT_EQ(host_menu_stats().last_destroy_result, menu) << "the destructor returns the object";
  EXPECT_TRUE(host_menu_stats().conventions_kept);
  EXPECT_TRUE(score_drawn(s));
}

// A menu object that the loader's factory cannot make leaves no menu open:
// the score is drawn again.
TEST(SettingsMenu, FactoryThatCannotMakeTheObjectLeavesNoMenuOpen) {
  test::ProbeHost host("menu_factory_no_memory");
  host_set_game_mode(2);
  *host.failing_allocations = 1;
  EXPECT_EQ(loader_pick_menu_entry(host.copy.module), 0u);
  ASSERT_EQ(*host.failing_allocations, 0) << "no menu object was asked for";
  EXPECT_TRUE(host_menu_activations().empty());
  host_run_scene(HostScene::vs_select);
  EXPECT_EQ(*host.draws, 1);
  EXPECT_EQ(*host.draws_with_menu_open, 0) << "the score stays hidden";
}

TEST(SettingsMenu, HotkeyOpensTheMenuAndLeavingCues41) {
  Session s("menu_hotkey");
  ASSERT_TRUE(s.ok());
  menu_scene_with_f3_held();
  ASSERT_EQ(host_menu_activations().size(), 1u);
  EXPECT_FALSE(score_drawn(s));
  ASSERT_TRUE(s.frames(6));
  EXPECT_EQ(host_leave_calls().size(), 6u);
  for (const auto& call : host_leave_calls()) {
    EXPECT_EQ(call.args[0], 1u);
    EXPECT_EQ(call.args[1], 0u);
    EXPECT_EQ(call.args[2], 0u);
    EXPECT_EQ(call.args[3], 0u);
  }
  EXPECT_TRUE(host_cues().empty());

  host_set_leave_requested(1);
  EXPECT_FALSE(s.frame());
  EXPECT_EQ(host_cues(), std::vector<int32_t>{41});
  EXPECT_EQ(host_menu_stats().destroys, 1);
  EXPECT_TRUE(score_drawn(s));
  // Closed: the hotkey opens it again.
  host_set_leave_requested(0);
  menu_scene_with_f3_held();
  EXPECT_EQ(host_menu_activations().size(), 2u);
}

TEST(SettingsMenu, SecondButtonHeldAtOpeningEndsItOnTheFirstUpdate) {
  Session s("menu_button2");
  ASSERT_TRUE(s.ok());
  host_set_input(host_input_button_2, 1);
  ASSERT_EQ(s.open_from_loader(), host_activate_menu_result);
  EXPECT_FALSE(s.frame()) << "ended by the first update";
  EXPECT_EQ(host_menu_stats().updates, 1);
  EXPECT_EQ(host_menu_stats().renders, 0);
  EXPECT_EQ(host_cues(), std::vector<int32_t>{41});
  EXPECT_EQ(host_menu_stats().destroys, 1);
  host_clear_input();
  EXPECT_TRUE(score_drawn(s));
}

TEST(SettingsMenu, TableSlotsInTheHostsOrder) {
  Session s("menu_slots");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.open_from_loader(), host_activate_menu_result);
  const uint32_t menu = host_active_menu();

  // Slot 1 does nothing: no host call, nothing drawn.
  const size_t leave_before = host_leave_calls().size();
  host_call_s noop = call_slot(menu, 1);
  EXPECT_TRUE(noop.convention_kept);
  EXPECT_EQ(host_leave_calls().size(), leave_before);

  // Slot 2 is update: one leave request, 1 while the host does not ask to leave.
  host_call_s update = call_slot(menu, 2);
  EXPECT_TRUE(update.convention_kept);
  EXPECT_EQ(update.result, 1u);
  EXPECT_EQ(host_leave_calls().size(), leave_before + 1);
  // The leave answer counts by its low byte only: 0x100 is no request.
  host_set_leave_requested(0x100);
  EXPECT_EQ(call_slot(menu, 2).result, 1u);
  host_set_leave_requested(0);

  // Slot 3 is render: it draws the window and returns 0.
  host_call_s render;
  host_frame([&] { render = call_slot(menu, 3); });
  EXPECT_TRUE(render.convention_kept);
  EXPECT_EQ(render.result, 0u);
  host_pixels p = s.pixels();
  EXPECT_NE(p.at(600, 240) & 0xFFFFFF, host_clear_color & 0xFFFFFF) << "the window's edge at x 570..640";

  // Slot 0 with flags 0 destroys without freeing: the object's bytes stay
  // and the flag is clear (the score comes back).
  const uint32_t table = *reinterpret_cast<const uint32_t*>(menu);
  const uint32_t owner = reinterpret_cast<const uint32_t*>(menu)[1];
  host_call_s destroy = call_slot(menu, 0, 0);
  EXPECT_TRUE(destroy.convention_kept);
  EXPECT_EQ(destroy.result, menu);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(menu)[0], table);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(menu)[1], owner);
  EXPECT_TRUE(score_drawn(s));
}

TEST(SettingsMenu, DestructionWithoutFinishingUpdateBringsTheScoreBack) {
  Session s("menu_destroy");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.open_from_loader(), host_activate_menu_result);
  ASSERT_TRUE(s.frames(2));
  EXPECT_FALSE(score_drawn(s));
  // The host destroys the object (flags 1: freed) without a finishing update.
  const uint32_t menu = host_active_menu();
  host_call_s destroy = call_slot(menu, 0, 1);
  EXPECT_TRUE(destroy.convention_kept);
  EXPECT_EQ(destroy.result, menu);
  EXPECT_TRUE(host_cues().empty());
  EXPECT_TRUE(score_drawn(s));
}

TEST(SettingsMenu, WindowSlidesWithTheHostsByte) {
  Session s("menu_slide");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  // The window's left edge: the first column whose pixels differ from the
  // host's clear colour in a row of the empty preview area's border.
  const struct {
    uint8_t slide;
    float x;
  } cases[] = {{0, 570.0f}, {1, 568.04f}, {128, 319.02f}, {255, 70.0f}};
  for (const auto& c : cases) {
    host_ref<uint8_t>(host_menu_slide) = c.slide;
    ASSERT_TRUE(s.render_only());
    ASSERT_TRUE(s.render_only());
    host_pixels p = s.pixels();
    screen::box_s window = screen::drawn(p, 0, 60, 640, 100);
    // Dear ImGui keeps window positions in whole pixels.
    EXPECT_EQ(window.x0, int(c.x)) << int(c.slide);
    EXPECT_EQ(window.x1, std::min(640, int(c.x) + 500)) << int(c.slide);
    screen::keep_screenshot("settings_slide_" + std::to_string(c.slide));
  }
}

// In the main menu no GUI frame runs while the window is closed, so keys
// pressed then wait in the GUI's queue. The next opening drops them: here
// Tab and Space would flip a checkbox through the keyboard navigation.
TEST(SettingsMenu, InputFromWhileClosedReachesNoWidget) {
  Session s("menu_closed_input");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.open());
  s.tab("Display");
  s.click(79, 47);  // "Show on character select" off and on again
  s.click(79, 47);
  ASSERT_EQ(s.saved("ShowOptionNetwork", "Show on character select"), "1");
  DeleteFileW(s.copy.ini_path.c_str());
  host_set_leave_requested(1);
  EXPECT_FALSE(s.frame());
  host_set_leave_requested(0);

  host_key(VK_TAB, true);
  host_key(VK_TAB, false);
  host_key(VK_SPACE, true);
  host_key(VK_SPACE, false);
  ASSERT_EQ(s.open_from_loader(), host_activate_menu_result);
  ASSERT_TRUE(s.frames(7));
  EXPECT_FALSE(test::file_exists(s.copy.ini_path)) << s.ini();
}
