// The answer to a connection-type request: what kind of network connection
// this machine uses, worked out from its interface table.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>

enum class ConnectionType : uint8_t {
  ethernet = 1,
  wifi = 2,
  wireless_wan = 3,
  ethernet_unspecified = 4,
  unknown = 6,
};

#pragma pack(push, 1)
struct connection_packet_s {
  uint8_t packet_id;        // 37
  uint8_t connection_type;  // ConnectionType
};
#pragma pack(pop)
static_assert(sizeof(connection_packet_s) == 2, "two bytes");
static_assert(sizeof(MIB_IF_ROW2) == 1352, "the system's interface row");

// Where the interface table comes from: the system's iphlpapi calls, or rows
// that a test presents.
struct interface_source_s {
  DWORD(WINAPI* get_table)(MIB_IF_TABLE_LEVEL level, PMIB_IF_TABLE2* table);
  DWORD(WINAPI* get_entry)(PMIB_IF_ROW2 row);
  void(WINAPI* free_table)(PVOID memory);
};
extern const interface_source_s system_interfaces;

// A fresh scan of the interface table.
ConnectionType get_connection_type(const interface_source_s& source);
ConnectionType get_connection_type();

// The type that answers a request at now_ms (a millisecond clock). A scan
// takes milliseconds inside the host's receive loop, so a request within
// connection_scan_reuse_ms of the last scan is answered from that scan.
constexpr uint64_t connection_scan_reuse_ms = 1000;
ConnectionType connection_type_for_request(const interface_source_s& source, uint64_t now_ms);

// The case fragment for first byte 36, and its helper, called by the
// fragment with the saved record.
struct case_frame_s;
extern "C" void on_connection_request();
extern "C" void connection_request_work(case_frame_s* frame);
