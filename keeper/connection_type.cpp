// The connection-type reply: message 37 with the kind of connection this
// machine uses, classified from the interface table; a flood of requests is
// answered from one scan a second.
#include "keeper/connection_type.h"

#include <ifdef.h>
#include <ipifcons.h>
#include <ntddndis.h>

#include "game/host_items.h"
#include "keeper/network.h"

const interface_source_s system_interfaces = {GetIfTable2Ex, GetIfEntry2, FreeMibTable};

namespace {

// Mobile-broadband interface types (GSM, CDMA), which mingw's ipifcons.h
// does not define.
constexpr IFTYPE type_wwanpp = 243;   // IF_TYPE_WWANPP
constexpr IFTYPE type_wwanpp2 = 244;  // IF_TYPE_WWANPP2

connection_packet_s connection_packet = {uint8_t(PacketId::connection_reply), 0};

// The last scan, which answers the requests of the next connection_scan_reuse_ms.
bool scanned = false;
uint64_t scan_ms = 0;
ConnectionType scan_type = ConnectionType::unknown;

bool usable(const MIB_IF_ROW2& row) {
  return row.TunnelType == TUNNEL_TYPE_NONE && row.AccessType != NET_IF_ACCESS_LOOPBACK &&
         row.InterfaceAndOperStatusFlags.HardwareInterface &&
         row.MediaConnectState == MediaConnectStateConnected;
}

// Windows reports mobile-broadband adapters with types of their own.
bool wireless_wan_type(IFTYPE type) {
  return type == IF_TYPE_IEEE80211 || type == type_wwanpp || type == type_wwanpp2;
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
    switch (row.PhysicalMediumType) {
      case NdisPhysicalMedium802_3:
        if (usable(row) && row.Type == IF_TYPE_ETHERNET_CSMACD) wired = true;
        break;
      case NdisPhysicalMediumNative802_11:
      case NdisPhysicalMediumWirelessLan:
        if (usable(row) && row.Type == IF_TYPE_IEEE80211) ++wifi;
        break;
      case NdisPhysicalMediumWirelessWan:
        if (usable(row) && wireless_wan_type(row.Type)) ++wwan;
        break;
      case NdisPhysicalMediumUnspecified:
        if (row.MediaType == NdisMedium802_3 && usable(row) && row.Type == IF_TYPE_ETHERNET_CSMACD) ++other;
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
    host_sendto(frame->socket(), &connection_packet, sizeof connection_packet, 0, frame->sender(), 16);
  } catch (...) {
  }
}

}  // extern "C"

CASE_FRAGMENT(on_connection_request, connection_request_work, connection_continue_target)
