// The replacements of the host's scene and game-event methods, and the
// method addresses that the slots held before them.
#pragma once
#include <cstdint>

#include "game/host_items.h"

// One byte of the host's game-event word.
enum class GameEvent : uint8_t {
  game_start = 0,
  round_start = 1,
  round_end = 3,
  game_end = 5,
};

// Each written once by start-up with the slot's previous content, typed by
// the slot's shape. The pass-through replacements jump through theirs.
extern host_game_event_fn previous_game_event;
extern host_pass_through_fn previous_reset_scene;
extern host_pass_through_fn previous_menu_scene;
extern host_scene_method_fn previous_vs_select;
extern host_scene_method_fn previous_net_select_a;
extern host_scene_method_fn previous_net_select_b;
extern host_scene_method_fn previous_vs_loading;
extern host_scene_method_fn previous_net_loading_a;
extern host_scene_method_fn previous_net_loading_b;
extern host_scene_method_fn previous_watch_loading;
extern host_battle_method_fn previous_battle;

// Host method shapes: thiscall, object in ECX, stack arguments removed by the
// method, result in EAX.
uint32_t __attribute__((thiscall)) on_game_event(void* self, uint32_t event_word);
uint32_t __attribute__((thiscall)) on_vs_select(void* self);
uint32_t __attribute__((thiscall)) on_net_select_a(void* self);
uint32_t __attribute__((thiscall)) on_net_select_b(void* self);
uint32_t __attribute__((thiscall)) on_vs_loading(void* self);
uint32_t __attribute__((thiscall)) on_net_loading_a(void* self);
uint32_t __attribute__((thiscall)) on_net_loading_b(void* self);
uint32_t __attribute__((thiscall)) on_watch_loading(void* self);
uint32_t __attribute__((thiscall)) on_battle(void* self, uint32_t a, uint32_t b);
// These two continue into the host's method with the stack as they found it,
// whatever the host passed; they are code entered with the host's own call.
extern "C" void on_reset_scene();
extern "C" void on_menu_scene();
// Their work, called by them before they go on into the host's method.
extern "C" void reset_scene_work();
extern "C" void menu_scene_work();
