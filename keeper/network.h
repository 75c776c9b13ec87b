// The module's part in the host's network traffic: cases of the host's
// receive switch, the rewrite of the host's outgoing message 13, the
// spectator flag and the reset at socket close.
#pragma once
#include <winsock2.h>

#include <cstdint>
#include <cstring>

#include "game/host_items.h"

enum class PacketId : uint8_t {
  host_0d = 13,
  score_request = 32,
  score = 33,
  connection_request = 36,
  connection_reply = 37,
};

#pragma pack(push, 1)
// The score reply.
struct score_packet_s {
  uint8_t packet_id;  // 33
  uint16_t p1;        // low 16 bits of the current score
  uint16_t p2;
};
#pragma pack(pop)
static_assert(sizeof(score_packet_s) == 5, "no padding");

// Byte offsets of what the module reads and writes in the host's message 13.
namespace host_packet_0d {
constexpr uint32_t type = 0;
constexpr uint32_t subtype = 1;       // 4 carries the score
constexpr uint32_t p1_score = 4;      // games won + 5, modulo 256
constexpr uint32_t p2_score = 49;
constexpr uint32_t fill_flag = 50;    // the sender writes the score only when not 0
constexpr uint32_t score_subtype = 4;
constexpr uint32_t min_score_length = 98;  // shorter datagrams carry no score
}  // namespace host_packet_0d

struct packet_handler_s {
  uint32_t packet_id;  // the first byte that the case serves
  uint32_t handler;    // code address of the case fragment
};

// A case fragment pushes the flags, then all general registers (pushal), and
// hands this record to its helper. The host's stack at the switch follows it.
struct case_frame_s {
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
  uint32_t eflags;

  uint8_t* host_stack() { return reinterpret_cast<uint8_t*>(this + 1); }
  uint32_t received_length() {
    uint32_t length;
    std::memcpy(&length, host_stack() + host_recv_length, sizeof length);
    return length;
  }
  const sockaddr* sender() { return reinterpret_cast<const sockaddr*>(host_stack() + host_recv_sender); }
  uint8_t* datagram() { return host_stack() + host_recv_datagram; }
  SOCKET socket() { return *reinterpret_cast<const SOCKET*>(edi + host_net_socket); }
};
static_assert(sizeof(case_frame_s) == 36, "pushfl then pushal");

// A case fragment: entered by the switch's jump with the host's registers and
// stack. Flags and all general registers are saved on the host's stack, the
// helper (extern "C", taking case_frame_s*) gets the saved record, and
// everything is put back before the jump through exit_cell (a code address).
#define CASE_FRAGMENT(name, helper, exit_cell)    \
  extern "C" __attribute__((naked)) void name() { \
    asm("pushfl\n\t"                              \
        "pushal\n\t"                              \
        "cld\n\t"                                 \
        "pushl %esp\n\t"                          \
        "call _" #helper "\n\t"                   \
        "addl $4, %esp\n\t"                       \
        "popal\n\t"                               \
        "popfl\n\t"                               \
        "jmp *_" #exit_cell);                     \
  }

// The widened receive switch (keeper/packet_switch.cpp).
extern uint32_t packet_table[255];
extern bool packet_table_installed;
extern uint8_t packet_bound;
// Makes the handler the case for its first byte and returns the case it
// replaces; 0 (and a message box) for an id outside 1..255. previous_case,
// when given, receives the replaced case before the new one goes live.
uint32_t register_packet_handler(packet_handler_s record, uint32_t* previous_case = nullptr);

// keeper/network.cpp
class Marvane;
extern Marvane* keeper_ptr;
extern "C" host_sendto_fn previous_host_send;
extern "C" uint32_t packet_0d_previous_handler;

void install_network_hooks();
// Writes the length and the first dump_packet_prefix bytes of a datagram:
// any sender can repeat a long one, and the stream is flushed each time.
constexpr uint32_t dump_packet_prefix = 128;
void dump_packet(const uint8_t* datagram, uint32_t length);

// Case fragments: entered by the switch's jump, left by a jump with every
// register, the stack and the datagram as found.
extern "C" void on_score_request();
extern "C" void on_score_sync();
extern "C" void on_packet_0d();
// Their helpers, called by the fragments with the saved record.
extern "C" void score_request_work(case_frame_s* frame);
extern "C" void score_sync_work(case_frame_s* frame);
extern "C" void packet_0d_work(case_frame_s* frame);
// Replaces the callee of the host's send call (sendto shape).
int __stdcall on_host_send(uintptr_t socket, const void* buffer, int length, int flags,
                           const sockaddr* to, int to_length);
// Replaces the callee of the host's match call; passes on to the host's routine.
extern "C" void detect_spectator();
// Called by the instruction that replaces the host's close call.
int __stdcall on_close_socket(uintptr_t socket);
