// The loader's entry points, the start-up that installs the module in the
// host and the shutdown that gives the host its recorded bytes back.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "game/host_items.h"
#include "keeper/connection_type.h"
#include "keeper/entry.h"
#include "keeper/marvane.h"
#include "keeper/network.h"
#include "keeper/score_rules.h"
#include "overlay/overlay.h"
#include "patching/memory_write.h"
#include "patching/patch_list.h"
#include "settings/menu.h"

namespace {

// The module's title in the loader's menu: 7 characters and the zero.
constexpr char module_title[8] = "Marvane";

struct scene_slot_s {
  uintptr_t slot;
  uint32_t replacement;
  void* previous;  // 4-byte cell of the slot's shape
};

template <typename F>
uint32_t code_address(F* function) {
  return reinterpret_cast<uint32_t>(function);
}

// A row of the slot table: the replacement and the cell that keeps the
// slot's method must both be of the slot's shape.
template <typename Fn>
scene_slot_s slot_row(HostSlot<Fn> slot, typename HostSlot<Fn>::shape replacement,
                      typename HostSlot<Fn>::shape* previous) {
  static_assert(sizeof(Fn) == 4, "a slot holds a 4-byte code address");
  return {slot.address, code_address(replacement), previous};
}

// From a start-up until an AtExit that gave the host every recorded byte
// back. A slot or call site that kept the module's replacement (its page
// refused the change) would be read by a new start-up as the host's own
// routine, and the replacement would then call itself: while one is left,
// the module stays installed and a new start-up is ignored.
bool installed = false;

// The host keeps code addresses of the module after AtExit: the cases of the
// widened switch, the device hooks, the subclassed window procedure and the
// menu objects it holds. So the module stays mapped until the process ends;
// a load after an unload gets this same image with its globals as they were.
void pin_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&pin_module), &module);
}

void initialize_module() {
  device_ready_callback = std::bind(&Marvane::on_device_ready, &keeper, std::placeholders::_1);
  install_network_hooks();

  const scene_slot_s slots[] = {
      slot_row(host_game_event_slot, &on_game_event, &previous_game_event),
      slot_row(host_reset_scene_slot, &on_reset_scene, &previous_reset_scene),
      slot_row(host_menu_scene_slot, &on_menu_scene, &previous_menu_scene),
      slot_row(host_vs_select_slot, &on_vs_select, &previous_vs_select),
      slot_row(host_net_select_slot_a, &on_net_select_a, &previous_net_select_a),
      slot_row(host_net_select_slot_b, &on_net_select_b, &previous_net_select_b),
      slot_row(host_vs_loading_slot, &on_vs_loading, &previous_vs_loading),
      slot_row(host_net_loading_slot_a, &on_net_loading_a, &previous_net_loading_a),
      slot_row(host_net_loading_slot_b, &on_net_loading_b, &previous_net_loading_b),
      slot_row(host_watch_loading_slot, &on_watch_loading, &previous_watch_loading),
      slot_row(host_battle_slot, &on_battle, &previous_battle),
  };
  // Every saved method is filled before any slot is written.
  for (const auto& entry : slots) {
    uint32_t present = host_ref<uint32_t>(entry.slot);
    scene_patches.add(reinterpret_cast<uint8_t*>(entry.slot),
                      reinterpret_cast<const uint8_t*>(&entry.replacement), 4);
    std::memcpy(entry.previous, &present, sizeof present);
  }
  scene_patches.apply_all();

  // The counter shared by modules of this kind; its page stays writable.
  // A page that cannot be made writable is neither read nor written, and
  // then no connection-type case is registered either.
  if (make_read_write(reinterpret_cast<void*>(host_module_counter), 1)) {
    auto& counter = host_ref<volatile uint8_t>(host_module_counter);
    uint8_t started_before = counter;
    counter = uint8_t(started_before + 1);
    // Only the first module of this kind answers connection-type requests.
    if (started_before == 0) {
      register_packet_handler(
          {uint32_t(PacketId::connection_request), code_address(&on_connection_request)});
    }
  }
}

// Restores the list; whether every record it held is the host's again (no
// when there is no memory to keep the records for the check).
bool restore_fully(THMemPatcher2::PatchList& list) {
  std::vector<std::shared_ptr<THMemPatcher2::Patch>> records;  // the list forgets them; their flags are read after
  try {
    records = list.patches;
  } catch (const std::bad_alloc&) {
    list.restore_all();
    return false;
  }
  list.restore_all();
  return std::none_of(records.begin(), records.end(), [](const auto& patch) { return patch->applied; });
}

}  // namespace

extern "C" {

bool CheckVersion(const void*) { return true; }

bool Initialize(HMODULE, const void*) {
  // A second start-up before AtExit would save the module's own
  // replacements as the host's methods: it is ignored. After an AtExit that
  // gave every byte back (also after an unload and a new load) the module is
  // installed again.
  if (installed) return true;
  installed = true;
  try {
    pin_module();
    initialize_module();
  } catch (...) {
  }
  return true;
}

void InitializeMainMenu(char* title, uint32_t* factory) {
  // The factory makes menu objects that the host holds.
  pin_module();
  std::memcpy(title, module_title, sizeof module_title);
  *factory = code_address(&create_settings_menu);
}

void AtExit() {
  try {
    const bool scenes_restored = restore_fully(scene_patches);
    const bool network_restored = restore_fully(net_patches);
    if (scenes_restored && network_restored) installed = false;
  } catch (...) {
  }
}

}  // extern "C"
