// The host's menu routines: the cue, the active menu driven each frame
// through its table (update, then render, until update returns 0; then the
// deleting destructor with flags 1), the leave request with a scriptable
// answer, and the slide byte animated as a menu opens.
#pragma once
#include <cstdint>
#include <vector>

// Lays host_cue, host_activate_menu and host_leave_requested (jumps into this
// program) and clears their records. Idempotent.
void host_menu_init();

// Codes that host_cue received, in order.
const std::vector<int32_t>& host_cues();
void host_cues_clear();

// What host_activate_menu returns (its meaning is the host's).
constexpr uint32_t host_activate_menu_result = 0xAC71A7E0;
// Menu objects handed to host_activate_menu, in order.
const std::vector<uint32_t>& host_menu_activations();
// The active menu object, 0 when none.
uint32_t host_active_menu();

// The low byte of the leave request's answer: non-zero asks the menu to end.
void host_set_leave_requested(uint32_t answer);
// Arguments of every leave request (four words each).
struct host_leave_call_s {
  uint32_t args[4];
};
const std::vector<host_leave_call_s>& host_leave_calls();

// What the host did with menus so far.
struct host_menu_stats_s {
  int updates = 0;
  int renders = 0;
  int destroys = 0;
  uint32_t last_destroy_flags = 0;
  uint32_t last_destroy_result = 0;
  bool conventions_kept = true;  // every slot call kept the thiscall convention
};
const host_menu_stats_s& host_menu_stats();

// One host frame of the menu system: the slide byte moves on by 51 (0 when
// the menu was just activated, 255 after five frames), then update; when it
// returns 0 the object is destroyed through slot 0 with flags 1, otherwise
// it is rendered. False when no menu is active (nothing is called).
bool host_menu_frame();
