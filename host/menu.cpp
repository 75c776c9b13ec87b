// The host's menu routines, placed by jumps at their fixed addresses.
#include "host/menu.h"

#include "host/host.h"
#include "host/scenes.h"

namespace {

std::vector<int32_t> cues;
std::vector<uint32_t> activations;
std::vector<host_leave_call_s> leave_calls;
host_menu_stats_s stats;
uint32_t active_menu = 0;
uint32_t leave_answer = 0;
// Set by an activation and used up by the next host_menu_frame, so that the menu's first update
// sees slide 0 rather than 51.
bool just_activated = false;

// Five steps fill the byte exactly: 5 * 51 = 255.
constexpr uint8_t slide_step = 51;

// Slot indexes of the menu object's table.
constexpr int slot_destroy = 0, slot_update = 2, slot_render = 3;

// The routines: cdecl, arguments removed by the caller.
void __cdecl cue_routine(int32_t code) { cues.push_back(code); }

// The object's first word is the address of its table, and the slot index picks a 32-bit function
// address from it. With arg_count 0 the arg value is only a filler. One broken call leaves
// conventions_kept false for good.
uint32_t call_slot(uint32_t menu, int slot, uint32_t arg_count, uint32_t arg) {
  const uint32_t* table = *reinterpret_cast<const uint32_t* const*>(menu);
  host_call_s call;
  call.function = table[slot];
  call.self = menu;
  call.arg_count = arg_count;
  call.args[0] = arg;
  host_call(call);
  if (!call.convention_kept) stats.conventions_kept = false;
  return call.result;
}

// Leaves active_menu alone; the caller has to clear or replace it, or the next frame would call
// into a destroyed object.
void destroy(uint32_t menu) {
  ++stats.destroys;
  stats.last_destroy_flags = 1;
  stats.last_destroy_result = call_slot(menu, slot_destroy, 1, 1);
}

uint32_t __cdecl activate_menu_routine(IMenu* object) {
  const uint32_t menu = uint32_t(uintptr_t(object));
  activations.push_back(menu);
  if (active_menu) destroy(active_menu);  // a new menu replaces the one shown
  active_menu = menu;
  just_activated = true;
  host_ref<uint8_t>(host_menu_slide) = 0;
  return host_activate_menu_result;
}

uint32_t __cdecl leave_requested_routine(int32_t a, int32_t b, int32_t c, int32_t d) {
  leave_calls.push_back({{uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(d)}});
  // The upper bytes are noise: only the low byte answers.
  return 0xBADC0D00u | (leave_answer & 0xFF);
}

// host_write_jump takes a bare address, so a signature that differs from the declared shape would
// otherwise compile and misread its arguments at run time.
static_assert(std::is_same_v<decltype(&cue_routine), decltype(host_cue)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&activate_menu_routine), decltype(host_activate_menu)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&leave_requested_routine), decltype(host_leave_requested)::shape>, "the module's view");

}  // namespace

void host_menu_init() {
  static bool done = false;
  if (done) return;
  done = true;
  host_image_init();
  host_write_jump(host_cue.address, reinterpret_cast<const void*>(&cue_routine));
  host_write_jump(host_activate_menu.address, reinterpret_cast<const void*>(&activate_menu_routine));
  host_write_jump(host_leave_requested.address, reinterpret_cast<const void*>(&leave_requested_routine));
}

const std::vector<int32_t>& host_cues() { return cues; }
void host_cues_clear() { cues.clear(); }
const std::vector<uint32_t>& host_menu_activations() { return activations; }
uint32_t host_active_menu() { return active_menu; }
// The answer stays in force for every later request until it is set again. Only the low byte
// counts, so 0x100 answers no.
void host_set_leave_requested(uint32_t answer) { leave_answer = answer; }
const std::vector<host_leave_call_s>& host_leave_calls() { return leave_calls; }
const host_menu_stats_s& host_menu_stats() { return stats; }

bool host_menu_frame() {
  if (!active_menu) return false;
  auto& slide = host_ref<uint8_t>(host_menu_slide);
  if (just_activated) {
    slide = 0;
    just_activated = false;
  } else {
    // Compares before adding, because the byte would wrap: 204 still steps to 255, while 205 or
    // more is held at 255.
    slide = uint8_t(slide > 255 - slide_step ? 255 : slide + slide_step);
  }
  uint32_t menu = active_menu;
  ++stats.updates;
  if (call_slot(menu, slot_update, 0, 0) == 0) {
    // Cleared before the destructor runs, so a menu activated from inside it neither destroys this
    // one again nor gets lost.
    active_menu = 0;
    destroy(menu);
    return false;
  }
  ++stats.renders;
  call_slot(menu, slot_render, 0, 0);
  return true;
}
