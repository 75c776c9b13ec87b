// The connection-type reply: message 37 with the kind of connection this
// machine uses, classified from the interface table; a flood of requests is
// answered from one scan a second.
#include "keeper/connection_type.h"

#include "game/host_items.h"
#include "keeper/network.h"

const interface_source_s system_interfaces = {GetIfTable2Ex, GetIfEntry2, FreeMibTable};

namespace {

// The system's constants.
constexpr IFTYPE type_ethernet = 6;     // IF_TYPE_ETHERNET_CSMACD
constexpr IFTYPE type_ieee80211 = 71;   // IF_TYPE_IEEE80211
constexpr IFTYPE type_wwanpp = 243;     // IF_TYPE_WWANPP: mobile broadband, GSM
constexpr IFTYPE type_wwanpp2 = 244;    // IF_TYPE_WWANPP2: mobile broadband, CDMA
constexpr int medium_unspecified = 0;   // NdisPhysicalMediumUnspecified
constexpr int medium_wireless_lan = 1;  // NdisPhysicalMediumWirelessLan
constexpr int medium_wireless_wan = 8;  // NdisPhysicalMediumWirelessWan
constexpr int medium_native_80211 = 9;  // NdisPhysicalMediumNative802_11
constexpr int medium_8023 = 14;         // NdisPhysicalMedium802_3
constexpr int media_type_8023 = 0;      // NdisMedium802_3
constexpr int tunnel_none = 0;
constexpr int access_loopback = 1;
constexpr int media_connected = 1;

connection_packet_s connection_packet = {uint8_t(PacketId::connection_reply), 0};

// The last scan, which answers the requests of the next connection_scan_reuse_ms.
bool scanned = false;
uint64_t scan_ms = 0;
ConnectionType scan_type = ConnectionType::unknown;

bool usable(const MIB_IF_ROW2& row) {
  return int(row.TunnelType) == tunnel_none && int(row.AccessType) != access_loopback &&
         row.InterfaceAndOperStatusFlags.HardwareInterface &&
         int(row.MediaConnectState) == media_connected;
}

// Windows reports mobile-broadband adapters with types of their own.
bool wireless_wan_type(IFTYPE type) {
  return type == type_ieee80211 || type == type_wwanpp || type == type_wwanpp2;
}

}  // namespace

ConnectionType get_connection_type(const interface_source_s& source) {
  PMIB_IF_TABLE2 table = nullptr;
  if (source.get_table(MibIfTableRaw, &table) != NO_ERROR || !table) return ConnectionType::unknown;
  int wifi = 0, wwan = 0, other = 0;
  ConnectionType result = ConnectionType::unknown;
  bool wired = false;
  for (ULONG i = 0; i < table->NumEntries && !wired; ++i) {
    // A fresh row for each interface of the table, asked for by its own index.
    MIB_IF_ROW2 row{};
    row.InterfaceIndex = table->Table[i].InterfaceIndex;
    if (source.get_entry(&row) != NO_ERROR) continue;
    switch (int(row.PhysicalMediumType)) {
      case medium_8023:
        if (usable(row) && row.Type == type_ethernet) wired = true;
        break;
      case medium_native_80211:
      case medium_wireless_lan:
        if (usable(row) && row.Type == type_ieee80211) ++wifi;
        break;
      case medium_wireless_wan:
        if (usable(row) && wireless_wan_type(row.Type)) ++wwan;
        break;
      case medium_unspecified:
        if (int(row.MediaType) == media_type_8023 && usable(row) && row.Type == type_ethernet) ++other;
        break;
      default:
        break;
    }
  }
  if (wired) {
    result = ConnectionType::ethernet;
  } else if (wifi > 0) {
    result = ConnectionType::wifi;
  } else if (wwan > 0) {
    result = ConnectionType::wireless_wan;
  } else if (other > 0) {
    result = ConnectionType::ethernet_unspecified;
  }
  source.free_table(table);
  return result;
}

ConnectionType get_connection_type() { return get_connection_type(system_interfaces); }

ConnectionType connection_type_for_request(const interface_source_s& source, uint64_t now_ms) {
  // Unsigned: a clock that went back counts as long ago.
  if (!scanned || now_ms - scan_ms >= connection_scan_reuse_ms) {
    scan_type = get_connection_type(source);
    scan_ms = now_ms;
    scanned = true;
  }
  return scan_type;
}

extern "C" {

uint32_t connection_continue_target = host_packet_continue;

void connection_request_work(case_frame_s* frame) {
  try {
    // An empty datagram is dispatched on a left-over byte 0: no request.
    if (frame->received_length() == 0) return;
    connection_packet.packet_id = uint8_t(PacketId::connection_reply);
    connection_packet.connection_type =
        uint8_t(connection_type_for_request(system_interfaces, GetTickCount64()));
    host_routine<host_sendto_fn>(host_sendto)(frame->socket(), &connection_packet,
                                              sizeof connection_packet, 0, frame->sender(), 16);
  } catch (...) {
  }
}

}  // extern "C"

CASE_FRAGMENT(on_connection_request, connection_request_work, connection_continue_target)
