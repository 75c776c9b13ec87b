// The replacements of the host's scene and game-event methods, and the
// method addresses that the slots held before them.
#pragma once
#include <cstdint>

// One byte of the host's game-event word.
enum class GameEvent : uint8_t {
  game_start = 0,
  round_start = 1,
  round_end = 3,
  game_end = 5,
};

// Each written once by start-up with the slot's previous content.
extern uint32_t previous_game_event;
extern uint32_t previous_reset_scene;
extern uint32_t previous_menu_scene;
extern uint32_t previous_vs_select;
extern uint32_t previous_net_select_a;
extern uint32_t previous_net_select_b;
extern uint32_t previous_vs_loading;
extern uint32_t previous_net_loading_a;
extern uint32_t previous_net_loading_b;
extern uint32_t previous_watch_loading;
extern uint32_t previous_battle;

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
