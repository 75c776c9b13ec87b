// The host's scenes: the game-mode words, the battle object with its two
// players, the scene objects, the eleven method-table slots holding
// recording host methods, and a driver that calls the slots as the host
// does. Also the host's calling discipline, checked on every call.
#pragma once
#include <cstdint>
#include <vector>

// -- Calls as the host makes them --------------------------------------------------
// A call with the host's registers: EBX, ESI, EDI, EBP and EDX hold
// distinctive values, ECX the object, and ESP is misaligned as asked. After
// the call the callee-saved registers must hold the same values and ESP must
// be where the convention leaves it. Main thread only; calls may nest.
struct host_call_s {
  uint32_t function = 0;
  uint32_t self = 0;            // ECX
  uint32_t arg_count = 0;       // 4-byte stack arguments, up to 6
  uint32_t args[6] = {};
  uint32_t misalign = 4;        // bytes taken off a 16-byte aligned ESP before the arguments
  bool callee_pops = true;      // thiscall/stdcall: the callee removes the arguments
  // Out:
  uint32_t result = 0;          // EAX
  bool convention_kept = false; // ESP and EBX, ESI, EDI, EBP as the convention requires
};
void host_call(host_call_s& call);

// The values that a host call loads before it calls.
constexpr uint32_t host_call_ebx = 0xB1B1B1B1;
constexpr uint32_t host_call_esi = 0x51515151;
constexpr uint32_t host_call_edi = 0xD1D1D1D1;
constexpr uint32_t host_call_ebp = 0xE1E1E1E1;
constexpr uint32_t host_call_edx = 0xDDDD0001;

// -- The scenes ---------------------------------------------------------------------
enum class HostScene : int {
  game_event,
  reset,
  menu,
  vs_select,
  net_select_a,
  net_select_b,
  vs_loading,
  net_loading_a,
  net_loading_b,
  watch_loading,
  battle,
  count,
};
constexpr int host_scene_count = int(HostScene::count);

// Stack arguments that the host's own method of each scene takes.
int host_scene_arg_count(HostScene scene);
uintptr_t host_scene_slot(HostScene scene);
// The host's own method, which the slot holds until a module replaces it.
uint32_t host_scene_method(HostScene scene);
// The distinctive result of the host's own method.
uint32_t host_scene_result(HostScene scene);
// The object that the driver passes in ECX (the game-event object is not
// the battle object).
void* host_scene_object(HostScene scene);

// One run of a host method, as it recorded it.
struct host_method_run_s {
  HostScene scene;
  void* self;
  uint32_t arg_count;
  uint32_t args[2];
};
const std::vector<host_method_run_s>& host_method_runs();
void host_method_runs_clear();

// The host's game mode words.
void host_set_game_mode(int32_t game_mode, int32_t aux1 = 0, int32_t aux2 = 0);
// The decisive values of the two players (int16 at +0x184).
void host_set_players(int16_t p1, int16_t p2);

// -- The driver ------------------------------------------------------------------------
// Calls what the slot holds now, with the scene's object and the host's
// arguments (a and b are used by the scenes that take arguments; the event
// word's upper bytes are the host's and need not be 0).
host_call_s host_run_scene(HostScene scene, uint32_t a = 0, uint32_t b = 0);
// The game-event method with an event code; upper_bytes fill bits 8..31.
host_call_s host_game_event(uint8_t code, uint32_t upper_bytes = 0);
// Battle frame: b's top byte selects the drawing phase (0x80).
host_call_s host_battle_frame(uint32_t a, uint32_t b);

// Lays every game item of this host: scenes, network code and menu routines.
void host_lay_game_items();
