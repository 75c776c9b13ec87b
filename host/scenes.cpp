// The host's scenes, battle and method-table slots, and the calls that the
// host makes into them.
#include "host/scenes.h"

#include <cstring>

#include "host/host.h"
#include "host/menu.h"
#include "host/network.h"

// -- Calls with the host's registers -----------------------------------------------

namespace {

// Laid out for the routine below: offsets are fixed.
struct invoke_record_s {
  uint32_t function;    // 0
  uint32_t self;        // 4
  uint32_t arg_count;   // 8
  uint32_t args[6];     // 12
  uint32_t misalign;    // 36
  uint32_t result;      // 40
  uint32_t esp_before;  // 44: ESP before the arguments are pushed
  uint32_t esp_after;   // 48
  uint32_t ebx, esi, edi, ebp;  // 52, 56, 60, 64: after the call
};
static_assert(sizeof(invoke_record_s) == 68, "offsets used by host_invoke");

}  // namespace

extern "C" {
uint32_t host_invoke_saved_esp;
uint32_t host_invoke_record;
uint32_t host_invoke_eax;
void host_invoke(invoke_record_s* record);
}

// host_invoke(record): saves the caller's registers, aligns ESP to 16 and
// takes misalign bytes off, pushes the arguments, loads the host's register
// values and calls; then stores EAX, ESP and the callee-saved registers in
// the record and returns on the stack that it saved.
asm(R"(
  .text
  .globl _host_invoke
_host_invoke:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  movl %esp, _host_invoke_saved_esp
  movl %eax, _host_invoke_record
  andl $-16, %esp
  subl 36(%eax), %esp
  movl %esp, 44(%eax)
  movl 8(%eax), %ecx
1:
  testl %ecx, %ecx
  jz 2f
  pushl 8(%eax,%ecx,4)
  decl %ecx
  jmp 1b
2:
  movl $0xB1B1B1B1, %ebx
  movl $0x51515151, %esi
  movl $0xD1D1D1D1, %edi
  movl $0xE1E1E1E1, %ebp
  movl $0xDDDD0001, %edx
  movl 4(%eax), %ecx
  call *(%eax)
  movl %eax, _host_invoke_eax
  movl _host_invoke_record, %eax
  movl %esp, 48(%eax)
  movl %ebx, 52(%eax)
  movl %esi, 56(%eax)
  movl %edi, 60(%eax)
  movl %ebp, 64(%eax)
  movl _host_invoke_eax, %ecx
  movl %ecx, 40(%eax)
  movl _host_invoke_saved_esp, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .text
)");

void host_call(host_call_s& call) {
  invoke_record_s record{};
  record.function = call.function;
  record.self = call.self;
  record.arg_count = call.arg_count > 6 ? 6 : call.arg_count;
  std::memcpy(record.args, call.args, sizeof record.args);
  record.misalign = call.misalign & 12;
  // A host call may be made from inside another (a scene method that
  // activates a menu): the outer call's state is put back afterwards.
  uint32_t outer_esp = host_invoke_saved_esp;
  uint32_t outer_record = host_invoke_record;
  host_invoke(&record);
  host_invoke_saved_esp = outer_esp;
  host_invoke_record = outer_record;
  uint32_t expected_esp = record.esp_before - (call.callee_pops ? 0 : 4 * record.arg_count);
  call.result = record.result;
  call.convention_kept = record.esp_after == expected_esp && record.ebx == host_call_ebx &&
                         record.esi == host_call_esi && record.edi == host_call_edi &&
                         record.ebp == host_call_ebp;
}

// -- Scene objects and the host's own methods ----------------------------------------

namespace {

struct scene_info_s {
  uintptr_t slot;
  int arg_count;
};

const scene_info_s scene_info[host_scene_count] = {
    {host_game_event_slot.address, 1},    {host_reset_scene_slot.address, 2},
    {host_menu_scene_slot.address, 2},    {host_vs_select_slot.address, 0},
    {host_net_select_slot_a.address, 0},  {host_net_select_slot_b.address, 0},
    {host_vs_loading_slot.address, 0},    {host_net_loading_slot_a.address, 0},
    {host_net_loading_slot_b.address, 0}, {host_watch_loading_slot.address, 0},
    {host_battle_slot.address, 2},
};

// Objects of the scenes; the game-event object is a game object of its own.
uint8_t scene_objects[host_scene_count][64];
uint8_t battle_object[0x20];
uint8_t player_objects[2][0x200];

std::vector<host_method_run_s> runs;

uint32_t result_of(HostScene scene) { return 0x7A000000u + uint32_t(int(scene) + 1) * 0x10101u; }

template <HostScene S>
uint32_t __attribute__((thiscall)) host_method0(void* self) {
  runs.push_back({S, self, 0, {0, 0}});
  return result_of(S);
}

template <HostScene S>
uint32_t __attribute__((thiscall)) host_method1(void* self, uint32_t word) {
  runs.push_back({S, self, 1, {word, 0}});
  return result_of(S);
}

template <HostScene S>
uint32_t __attribute__((thiscall)) host_method2(void* self, uint32_t a, uint32_t b) {
  runs.push_back({S, self, 2, {a, b}});
  return result_of(S);
}

static_assert(std::is_same_v<decltype(&host_method0<HostScene::vs_select>), decltype(host_vs_select_slot)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&host_method1<HostScene::game_event>), decltype(host_game_event_slot)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&host_method2<HostScene::battle>), decltype(host_battle_slot)::shape>, "the module's view");

template <typename F>
uint32_t address_of(F* function) {
  return reinterpret_cast<uint32_t>(function);
}

const uint32_t own_methods[host_scene_count] = {
    address_of(&host_method1<HostScene::game_event>),
    address_of(&host_method2<HostScene::reset>),
    address_of(&host_method2<HostScene::menu>),
    address_of(&host_method0<HostScene::vs_select>),
    address_of(&host_method0<HostScene::net_select_a>),
    address_of(&host_method0<HostScene::net_select_b>),
    address_of(&host_method0<HostScene::vs_loading>),
    address_of(&host_method0<HostScene::net_loading_a>),
    address_of(&host_method0<HostScene::net_loading_b>),
    address_of(&host_method0<HostScene::watch_loading>),
    address_of(&host_method2<HostScene::battle>),
};

}  // namespace

int host_scene_arg_count(HostScene scene) { return scene_info[int(scene)].arg_count; }
uintptr_t host_scene_slot(HostScene scene) { return scene_info[int(scene)].slot; }
uint32_t host_scene_method(HostScene scene) { return own_methods[int(scene)]; }
uint32_t host_scene_result(HostScene scene) { return result_of(scene); }
void* host_scene_object(HostScene scene) { return scene_objects[int(scene)]; }

const std::vector<host_method_run_s>& host_method_runs() { return runs; }
void host_method_runs_clear() { runs.clear(); }

void host_set_game_mode(int32_t game_mode, int32_t aux1, int32_t aux2) {
  host_ref<int32_t>(host_game_mode) = game_mode;
  host_ref<int32_t>(host_mode_aux1) = aux1;
  host_ref<int32_t>(host_mode_aux2) = aux2;
}

void host_set_players(int16_t p1, int16_t p2) {
  std::memcpy(player_objects[0] + host_player_value, &p1, 2);
  std::memcpy(player_objects[1] + host_player_value, &p2, 2);
}

// -- The driver -------------------------------------------------------------------------

host_call_s host_run_scene(HostScene scene, uint32_t a, uint32_t b) {
  host_call_s call;
  call.function = host_ref<uint32_t>(host_scene_slot(scene));
  call.self = uint32_t(uintptr_t(host_scene_object(scene)));
  call.arg_count = uint32_t(host_scene_arg_count(scene));
  call.args[0] = a;
  call.args[1] = b;
  static uint32_t rotation = 0;
  call.misalign = (rotation++ * 4) & 12;  // every call finds ESP aligned differently
  host_call(call);
  return call;
}

host_call_s host_game_event(uint8_t code, uint32_t upper_bytes) {
  return host_run_scene(HostScene::game_event, (upper_bytes & 0xFFFFFF00u) | code);
}

host_call_s host_battle_frame(uint32_t a, uint32_t b) { return host_run_scene(HostScene::battle, a, b); }

namespace {

// Lays the slots (with the host's own methods), the battle object and its
// players, and sets the game mode to 2. Idempotent.
void host_scenes_init() {
  static bool done = false;
  if (done) return;
  done = true;
  host_image_init();
  for (int i = 0; i < host_scene_count; ++i) host_write32(scene_info[i].slot, own_methods[i]);
  host_write32(uintptr_t(battle_object) + host_battle_player1, uint32_t(uintptr_t(player_objects[0])));
  host_write32(uintptr_t(battle_object) + host_battle_player2, uint32_t(uintptr_t(player_objects[1])));
  host_ref<uint32_t>(host_battle) = uint32_t(uintptr_t(battle_object));
  host_set_players(0, 0);
  host_set_game_mode(2);
}

}  // namespace

void host_lay_game_items() {
  host_image_init();
  host_scenes_init();
  host_network_init();
  host_menu_init();
}
