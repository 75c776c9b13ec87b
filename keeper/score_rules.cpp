// The series score from the host's game events, the display rules of the
// scene replacements, and the settings hotkey.
#include "keeper/score_rules.h"

#include <winsock2.h>
#include <windows.h>

#include <iostream>

#include "game/host_items.h"
#include "keeper/game_state.h"
#include "keeper/marvane.h"
#include "overlay/score_draw.h"
#include "settings/menu.h"

bool is_spec = false;
bool is_sync = false;
bool is_game_was_not_ended = true;
bool is_game_already_was_ended = false;
bool is_round_already_was_ended = false;

host_game_event_fn previous_game_event = nullptr;
host_pass_through_fn previous_reset_scene = nullptr;
host_pass_through_fn previous_menu_scene = nullptr;
host_scene_method_fn previous_vs_select = nullptr;
host_scene_method_fn previous_net_select_a = nullptr;
host_scene_method_fn previous_net_select_b = nullptr;
host_scene_method_fn previous_vs_loading = nullptr;
host_scene_method_fn previous_net_loading_a = nullptr;
host_scene_method_fn previous_net_loading_b = nullptr;
host_scene_method_fn previous_watch_loading = nullptr;
host_battle_method_fn previous_battle = nullptr;

namespace {

// With host_game_mode at mode_vs_com, these values of the two other mode
// words make the combination that current_game_mode reports as mode_uncovered.
constexpr int32_t uncovered_aux1 = 2;
constexpr int32_t uncovered_aux2 = 5;
constexpr uint32_t battle_draw_phase = 0x80;  // bits 24..31 of the battle method's second word

const char* const separator = "============================\n";

int32_t read_host_word(uintptr_t address) { return host_ref<volatile int32_t>(address); }

bool is_local_mode(int32_t mode) { return mode == mode_vs_player || mode == mode_vs_com; }
bool is_network_mode(int32_t mode) { return mode == mode_net_host || mode == mode_net_client; }

// The value that decides a round or a game, of the player object at offset
// player in the battle object that the host points to now.
int16_t player_value(uint32_t player) {
  auto* battle = host_ref<uint8_t*>(::host_battle);
  auto* object = *reinterpret_cast<uint8_t**>(battle + player);
  return *reinterpret_cast<int16_t*>(object + ::host_player_value);
}

void write_pair(const char* label, const int32_t* pair) {
  std::cout << label << pair[0] << ":" << pair[1] << "\n";
}

void copy_pair(int32_t* to, const int32_t* from) {
  to[0] = from[0];
  to[1] = from[1];
}

void game_start() {
  std::cout << "\n" << separator << "game start\n";
  std::cout << "is_spec:\t" << int(is_spec) << "\n";
  std::cout << "is_sync:\t" << int(is_sync) << "\n";
  std::cout << "is_game_was_not_ended:\t" << int(is_game_was_not_ended) << "\n";
  if (is_spec && is_game_was_not_ended) is_sync = false;
  is_game_was_not_ended = true;
  is_game_already_was_ended = false;
  keeper.rollback_round_score[0] = keeper.rollback_round_score[1] = 0;
  keeper.current_round_score[0] = keeper.current_round_score[1] = 0;
}

// The names in the lines of one kind of end event.
struct end_lines_s {
  const char* event;    // "round end\n"
  const char* counted;  // the label of the flag
  const char* current;  // the labels of the pairs when the end is repeated
  const char* rollback;
};

// An end event counts once: a repeated end (the flag still set) first
// restores the count from its rollback copy. Then the flag is set and the
// count, as it stands before this end is counted, becomes the rollback copy.
void begin_end_count(const end_lines_s& lines, bool& counted, int32_t* count, int32_t* rollback) {
  std::cout << lines.event;
  std::cout << lines.counted << int(counted) << "\n";
  if (counted) {
    write_pair(lines.current, count);
    write_pair(lines.rollback, rollback);
    std::cout << "\n";
    copy_pair(count, rollback);
  }
  counted = true;
  copy_pair(rollback, count);
}

void round_end() {
  static const end_lines_s lines = {"round end\n", "is_round_already_was_ended:\t",
                                    "current round score:\t", "rolback round score:\t"};
  int32_t* rounds = keeper.current_round_score;
  begin_end_count(lines, is_round_already_was_ended, rounds, keeper.rollback_round_score);
  int16_t p1 = player_value(host_battle_player1);
  int16_t p2 = player_value(host_battle_player2);
  if (p1 >= p2) ++rounds[0];
  if (p2 >= p1) ++rounds[1];
  write_pair("update rounds:\t", rounds);
}

void game_end() {
  static const end_lines_s lines = {"game end\n", "is_game_already_was_ended:\t", "current score:\t",
                                    "rolback score:\t"};
  int32_t* score = keeper.current_score;
  begin_end_count(lines, is_game_already_was_ended, score, keeper.rollback_score);
  is_game_was_not_ended = false;
  int16_t p1 = player_value(host_battle_player1);
  int16_t p2 = player_value(host_battle_player2);
  const int32_t* rounds = keeper.current_round_score;
  if (p1 > p2 || (p1 == p2 && rounds[0] > rounds[1])) {
    ++score[0];
  } else if (p2 > p1 || (p1 == p2 && rounds[1] > rounds[0])) {
    ++score[1];
  }
  write_pair("update score:\t", score);
  std::cout << separator;
}

void game_event(uint8_t code) {
  std::cout << "event: " << unsigned(code) << "\n";
  switch (GameEvent(code)) {
    case GameEvent::game_start:
      game_start();
      break;
    case GameEvent::round_start:
      std::cout << "round start\n";
      is_round_already_was_ended = false;
      break;
    case GameEvent::round_end:
      round_end();
      break;
    case GameEvent::game_end:
      game_end();
      break;
    default:
      break;
  }
}

bool battle_draws() {
  int32_t mode = current_game_mode();
  if (keeper.net_show.value && is_network_mode(mode)) return keeper.net_battle.value;
  if (keeper.vs_show.value && is_local_mode(mode)) return keeper.vs_battle.value;
  if (keeper.watch_show.value && mode == mode_watching) return keeper.watch_battle.value;
  return false;
}

// Host first, then the module's work; the host's result comes back unchanged.
template <typename Work>
uint32_t host_first(host_scene_method_fn previous, void* self, Work work) {
  uint32_t result = previous(self);
  try {
    work();
  } catch (...) {
  }
  return result;
}

void draw_if(bool shown) {
  if (shown) draw_score();
}

}  // namespace

void reset_score(Marvane& k) {
  k.peer_score_announced = false;
  for (int player = 0; player < 2; ++player) {
    k.current_score[player] = 0;
    k.rollback_score[player] = 0;
    k.current_round_score[player] = 0;
    k.rollback_round_score[player] = 0;
  }
}

int32_t current_game_mode() {
  if (read_host_word(host_mode_aux1) != uncovered_aux1) return read_host_word(host_game_mode);
  int32_t mode = read_host_word(host_game_mode);
  if (mode != mode_vs_com) return mode;
  if (read_host_word(host_mode_aux2) != uncovered_aux2) return mode;
  return mode_uncovered;
}

void check_menu_hotkey() {
  if (keeper.menu_open) return;
  if (!(uint16_t(GetKeyState(keeper.menu_hotkey.value)) & 0x8000)) return;
  if (GetForegroundWindow() != host_ref<HWND>(host_main_window)) return;
  if (host_ref<volatile uint32_t>(host_hotkey_gate) != 0) return;
  keeper.menu_open = true;
  try {
    auto* menu = new Marvane::Menu(&keeper);
    host_activate_menu(menu);
  } catch (...) {
    // No object could be made: no menu exists, so nothing holds the flag.
    keeper.menu_open = false;
  }
}

// -- The replacements -----------------------------------------------------------

uint32_t __attribute__((thiscall)) on_game_event(void* self, uint32_t event_word) {
  uint8_t code = uint8_t(event_word);
  try {
    game_event(code);
  } catch (...) {
  }
  return previous_game_event(self, code);
}

extern "C" {

void reset_scene_work() { reset_score(keeper); }

void menu_scene_work() {
  try {
    check_menu_hotkey();
  } catch (...) {
  }
}

// The work runs as a call of its own; then the host's method is entered with
// the host's own return address and arguments, and the object in ECX.
__attribute__((naked)) void on_reset_scene() {
  asm("pushl %ecx\n\t"
      "call _reset_scene_work\n\t"
      "popl %ecx\n\t"
      "jmp *_previous_reset_scene");
}

__attribute__((naked)) void on_menu_scene() {
  asm("pushl %ecx\n\t"
      "call _menu_scene_work\n\t"
      "popl %ecx\n\t"
      "jmp *_previous_menu_scene");
}

}  // extern "C"

uint32_t __attribute__((thiscall)) on_vs_select(void* self) {
  return host_first(previous_vs_select, self, [] {
    check_menu_hotkey();
    draw_if(keeper.vs_show.value && keeper.vs_character_select.value && is_local_mode(current_game_mode()));
  });
}

uint32_t __attribute__((thiscall)) on_net_select_a(void* self) {
  return host_first(previous_net_select_a, self, [] {
    check_menu_hotkey();
    draw_if(keeper.net_show.value && keeper.net_character_select.value);
  });
}

uint32_t __attribute__((thiscall)) on_net_select_b(void* self) {
  return host_first(previous_net_select_b, self, [] {
    check_menu_hotkey();
    draw_if(keeper.net_show.value && keeper.net_character_select.value);
  });
}

uint32_t __attribute__((thiscall)) on_vs_loading(void* self) {
  return host_first(previous_vs_loading, self, [] {
    draw_if(keeper.vs_show.value && keeper.vs_loading_screen.value && is_local_mode(current_game_mode()));
  });
}

uint32_t __attribute__((thiscall)) on_net_loading_a(void* self) {
  return host_first(previous_net_loading_a, self,
                    [] { draw_if(keeper.net_show.value && keeper.net_loading_screen.value); });
}

uint32_t __attribute__((thiscall)) on_net_loading_b(void* self) {
  return host_first(previous_net_loading_b, self,
                    [] { draw_if(keeper.net_show.value && keeper.net_loading_screen.value); });
}

uint32_t __attribute__((thiscall)) on_watch_loading(void* self) {
  return host_first(previous_watch_loading, self,
                    [] { draw_if(keeper.watch_show.value && keeper.watch_loading_screen.value); });
}

uint32_t __attribute__((thiscall)) on_battle(void* self, uint32_t a, uint32_t b) {
  try {
    if ((b >> 24) == battle_draw_phase && battle_draws()) draw_score();
  } catch (...) {
  }
  return previous_battle(self, a, b);
}
