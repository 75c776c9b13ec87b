// The host's receive switch widened to 255 cases held in the module's own
// table, and the registration of a case for a first byte.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "game/host_items.h"
#include "keeper/network.h"
#include "patching/memory_write.h"

uint32_t packet_table[255];
bool packet_table_installed = false;
uint8_t packet_bound = 13;

namespace {

constexpr uint32_t host_case_count = 14;

// The switch reads packet_table: false while its operand could not be written.
bool switch_widened = false;

// Points the switch at packet_table, which first takes over every case of
// the table in force: the host's 14, or the 255 of a module that widened it
// before. The table is complete before the switch sees it. False, with the
// switch as it was, when its operand cannot be made writable.
bool widen_switch() {
  packet_table_installed = true;
  for (auto& entry : packet_table) entry = host_packet_continue;
  auto* operand = reinterpret_cast<uint32_t*>(host_packet_switch_table);
  uint32_t in_force = *operand;
  const auto* source = reinterpret_cast<const uint32_t*>(in_force);
  if (in_force == host_packet_table) {
    std::memcpy(packet_table, source, host_case_count * 4);
  } else {
    std::memcpy(packet_table, source, sizeof packet_table);
  }
  const uint32_t widened = reinterpret_cast<uint32_t>(packet_table);
  return write_protected(operand, &widened, 4);
}

}  // namespace

uint32_t register_packet_handler(packet_handler_s record, uint32_t* previous_case) {
  if (!packet_table_installed) switch_widened = widen_switch();
  if (record.packet_id == 0 || record.packet_id > 255) {
    MessageBoxW(nullptr, L"packet_id should be between 0 and 255", nullptr, MB_OK);
    return 0;
  }
  uint8_t index = uint8_t(record.packet_id - 1);
  uint32_t previous = packet_table[index];
  // A case that goes on into the one it replaces finds it stored before it goes live.
  if (previous_case) *previous_case = previous;
  // The bound admits the index before the entry is written. A switch still
  // on the host's own table keeps its bound, which must not reach past that
  // table; a bound that cannot be written stays, and is tried again next time.
  if (switch_widened && index > packet_bound &&
      index > *reinterpret_cast<const volatile uint8_t*>(host_packet_switch_bound) &&
      write_protected(reinterpret_cast<void*>(host_packet_switch_bound), &index, 1)) {
    packet_bound = index;
  }
  __atomic_store_n(&packet_table[index], record.handler, __ATOMIC_RELEASE);
  return previous;
}
