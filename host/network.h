// The host's network code: one UDP socket on 127.0.0.1 in a network object,
// a receive loop that enters the receive switch with the host's frame, the
// switch itself with its 14 cases, the continue point that checks what a
// case left behind, the sendto and closesocket thunks, the send, close and
// match routines with their call sites, and the answering of message boxes.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// Lays every item at its address (idempotent) and starts Winsock.
void host_network_init();

// Opens the host's UDP socket on 127.0.0.1 with a free port and stores it
// in the network object. False when Winsock refuses.
bool host_net_open();
SOCKET host_net_socket_handle();
sockaddr_in host_net_address();

// The receive loop: reads each datagram into the host's buffer (left-overs
// of longer datagrams stay behind it), builds the frame and enters the
// switch. Stops when nothing arrives within timeout_ms or after max_count
// datagrams; returns how many were dispatched.
int host_net_receive(int timeout_ms, int max_count = INT_MAX);

// The frame as a case finds it: offsets from ESP.
constexpr uint32_t host_recv_buffer_size = 4096;
constexpr uint32_t host_recv_frame_size = 0x70 + host_recv_buffer_size;

// -- The switch's own cases --------------------------------------------------------
struct host_case_record_s {
  uint8_t first_byte;
  uint32_t length;
  std::vector<uint8_t> datagram;  // the received bytes
};
const std::vector<host_case_record_s>& host_case_records();
void host_case_records_clear();
// The host's own case 1 answers every datagram with 5 bytes to its sender.
constexpr uint8_t host_ping_id = 1;
constexpr int host_ping_reply_size = 5;
// Code addresses of the host's 14 cases (entry i for first byte i + 1).
uint32_t host_case_address(int first_byte);

// What reached host_packet_continue, checked against the switch: the
// registers (EAX the index, EBX, ECX, EDX, ESI, EDI, EBP, ESP) and the whole
// frame (the host's stack words, length, sender and datagram).
struct host_switch_stats_s {
  uint64_t dispatched = 0;
  uint64_t continued = 0;
  uint64_t register_faults = 0;
  uint64_t frame_faults = 0;
  std::string last_fault;
};
const host_switch_stats_s& host_switch_stats();
void host_switch_stats_clear();

// -- Thunks and routines ----------------------------------------------------------------
// Every datagram that went out through the sendto thunk.
struct host_sent_s {
  SOCKET socket;
  std::vector<uint8_t> data;
  sockaddr_in to;
  int to_length;
  int flags;
  int result;
};
const std::vector<host_sent_s>& host_sent();
void host_sent_clear();
// Sockets closed through the closesocket thunk, with the results.
struct host_closed_s {
  SOCKET socket;
  int result;
};
const std::vector<host_closed_s>& host_closed();

struct host_routine_s {
  int result = 0;
  bool convention_kept = false;  // ESP and the callee-saved registers as required
};
// The host's send routine on its socket: its call at host_send_site goes to
// the sendto thunk. The first length bytes of buffer are sent; the buffer
// may be longer (bytes that the datagram does not hold) and is passed as
// it is, so a callee may change it in place.
host_routine_s host_net_send(std::vector<uint8_t>& buffer, int length, const sockaddr_in& to);
// The host's close routine on its socket (the 6-byte call at host_closesocket_site).
host_routine_s host_net_close();
// The host's match call at host_match_call_site; its third argument points
// to a byte that is 0 while this machine only watches.
host_routine_s host_match_call(uint8_t watching_byte);
struct host_match_record_s {
  int calls = 0;
  uint32_t args[3] = {};
  uint8_t byte_seen = 0;
  bool entry_kept = true;  // every call arrived with the host's registers, stack and return address
};
const host_match_record_s& host_match_record();
// What host_match_routine returns: this plus the number of calls so far.
constexpr uint32_t host_match_result_base = 0x3A7C0000;

// -- Message boxes -------------------------------------------------------------------
// From now on a message box shown by the calling thread is read and closed
// at once (as if its OK button were pressed).
void host_answer_message_boxes();
struct host_message_box_s {
  std::wstring text;
  std::wstring caption;
  HWND owner;
  int buttons;
};
const std::vector<host_message_box_s>& host_message_boxes();
