// The host's receive switch widened to 255 cases held in the module's own
// table, and the registration of a case for a first byte.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "game/host_items.h"
#include "keeper/network.h"

uint32_t packet_table[255];
bool packet_table_installed = false;
uint8_t packet_bound = 13;

namespace {

constexpr uint32_t host_case_count = 14;

// Copies bytes into the host's code, writable only for the write.
void write_host_code(uintptr_t address, const void* bytes, size_t size) {
  DWORD previous = 0;
  VirtualProtect(reinterpret_cast<void*>(address), size, PAGE_EXECUTE_READWRITE, &previous);
  std::memcpy(reinterpret_cast<void*>(address), bytes, size);
  VirtualProtect(reinterpret_cast<void*>(address), size, previous, &previous);
}

// Points the switch at packet_table, which first takes over every case of
// the table in force: the host's 14, or the 255 of a module that widened it
// before. The table is complete before the switch sees it.
void widen_switch() {
  packet_table_installed = true;
  for (auto& entry : packet_table) entry = host_packet_continue;
  DWORD previous = 0;
  auto* operand = reinterpret_cast<uint32_t*>(host_packet_switch_table);
  VirtualProtect(operand, 4, PAGE_EXECUTE_READWRITE, &previous);
  uint32_t in_force = *operand;
  const auto* source = reinterpret_cast<const uint32_t*>(in_force);
  if (in_force == host_packet_table) {
    std::memcpy(packet_table, source, host_case_count * 4);
  } else {
    std::memcpy(packet_table, source, sizeof packet_table);
  }
  *operand = reinterpret_cast<uint32_t>(packet_table);
  VirtualProtect(operand, 4, previous, &previous);
}

}  // namespace

uint32_t register_packet_handler(packet_handler_s record, uint32_t* previous_case) {
  if (!packet_table_installed) widen_switch();
  if (record.packet_id == 0 || record.packet_id > 255) {
    MessageBoxW(nullptr, L"packet_id should be between 0 and 255", nullptr, MB_OK);
    return 0;
  }
  uint8_t index = uint8_t(record.packet_id - 1);
  uint32_t previous = packet_table[index];
  // A case that goes on into the one it replaces finds it stored before it goes live.
  if (previous_case) *previous_case = previous;
  // The bound admits the index before the entry is written.
  uint8_t bound_now = *reinterpret_cast<const volatile uint8_t*>(host_packet_switch_bound);
  if (index > packet_bound && index > bound_now) {
    packet_bound = index;
    write_host_code(host_packet_switch_bound, &index, 1);
  }
  __atomic_store_n(&packet_table[index], record.handler, __ATOMIC_RELEASE);
  return previous;
}
