// Score exchange over the host's socket: the cases for messages 32, 33 and
// the host's 13, the rewrite of the outgoing 13/4, the spectator flag from
// the host's match call and the reset when the host closes its socket.
#include "keeper/network.h"

#include <cstring>
#include <iomanip>
#include <iostream>

#include "game/host_items.h"
#include "keeper/game_state.h"
#include "keeper/marvane.h"
#include "patching/patch_list.h"

Marvane* keeper_ptr = nullptr;
host_sendto_fn previous_host_send = nullptr;
uint32_t packet_0d_previous_handler = 0;

// Exit cells of the fragments: code addresses jumped through, so the jumps
// stay right wherever the module is loaded.
extern "C" {
uint32_t packet_continue_target = host_packet_continue;
uint32_t match_routine_target = host_match_routine.address;
}

namespace {

constexpr int32_t cue_peer_score = 33;
constexpr int32_t score_offset = 5;  // the score bytes of message 13/4 carry games won + 5
constexpr int rewrite_min_length = host_packet_0d::fill_flag + 1;
static_assert(dump_packet_prefix >= host_packet_0d::min_score_length, "a dump shows a whole scored message");

// Every reply to a score request is built and sent from here.
score_packet_s score_packet = {uint8_t(PacketId::score), 0, 0};

// A score byte of message 13/4: games won + 5 up to 250; a larger score
// cannot be carried and goes out as 0, which receivers ignore.
uint8_t carried_score(int32_t score) {
  constexpr uint32_t largest_carried = 255 - score_offset;
  return uint32_t(score) > largest_carried ? 0 : uint8_t(score + score_offset);
}

}  // namespace

extern "C" {

void score_request_work(case_frame_s* frame) {
  try {
    // An empty datagram is dispatched on a left-over byte 0: no request.
    if (frame->received_length() == 0) return;
    score_packet.p1 = uint16_t(keeper_ptr->get_p1_score());
    score_packet.p2 = uint16_t(keeper_ptr->get_p2_score());
    SOCKET socket = frame->socket();
    host_sendto(socket, &score_packet, sizeof score_packet, 0, frame->sender(), 16);
    std::cout << "send_score " << socket << " to " << score_packet.p1 << ":" << score_packet.p2
              << "\n\n";
  } catch (...) {
  }
}

void score_sync_work(case_frame_s* frame) {
  try {
    // A shorter datagram carries no score: bytes 1 to 4 would be left-overs.
    if (frame->received_length() < sizeof(score_packet_s)) return;
    const uint8_t* datagram = frame->datagram();
    uint16_t p1 = uint16_t(datagram[1] | datagram[2] << 8);
    uint16_t p2 = uint16_t(datagram[3] | datagram[4] << 8);
    std::cout << "sync_score from " << p1 << ":" << p2 << "\n\n";
    keeper_ptr->set_scores_from_peer(p1, p2);
    is_sync = true;
  } catch (...) {
  }
}

void packet_0d_work(case_frame_s* frame) {
  try {
    // A datagram without byte 1 has no subtype: that byte would be a left-over.
    uint32_t length = frame->received_length();
    if (length <= host_packet_0d::subtype) return;
    const uint8_t* datagram = frame->datagram();
    if (datagram[host_packet_0d::subtype] != host_packet_0d::score_subtype) return;
    dump_packet(datagram, length);
    uint8_t p1 = datagram[host_packet_0d::p1_score];
    uint8_t p2 = datagram[host_packet_0d::p2_score];
    if (length < host_packet_0d::min_score_length || p1 < score_offset || p2 < score_offset) return;
    keeper_ptr->set_scores_from_peer(p1 - score_offset, p2 - score_offset);
    is_sync = true;
  } catch (...) {
  }
}

}  // extern "C"

CASE_FRAGMENT(on_score_request, score_request_work, packet_continue_target)
CASE_FRAGMENT(on_score_sync, score_sync_work, packet_continue_target)
CASE_FRAGMENT(on_packet_0d, packet_0d_work, packet_0d_previous_handler)

// -- Host calls -------------------------------------------------------------------

int __stdcall on_host_send(uintptr_t socket, const void* buffer, int length, int flags,
                           const sockaddr* to, int to_length) {
  try {
    // The host sends from a buffer of its own; the score is written into it in place.
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
    // Only a buffer that holds byte 50 is looked at.
    if (length >= rewrite_min_length && bytes[host_packet_0d::type] == uint8_t(PacketId::host_0d) &&
        bytes[host_packet_0d::subtype] == host_packet_0d::score_subtype &&
        bytes[host_packet_0d::fill_flag] != 0) {
      bytes[host_packet_0d::p1_score] = carried_score(keeper_ptr->current_score[0]);
      bytes[host_packet_0d::p2_score] = carried_score(keeper_ptr->current_score[1]);
      std::cout << "SEND modifed score 0x0D from parent to child\n";
    }
  } catch (...) {
  }
  return previous_host_send(socket, buffer, length, flags, to, to_length);
}

// The host's call left: [esp] its return address, [esp + 12] the third
// argument, a pointer to a byte that is 0 while this machine only watches.
// Everything but EAX reaches the host's routine as the call left it.
extern "C" __attribute__((naked)) void detect_spectator() {
  asm("pushfl\n\t"
      "movl 16(%esp), %eax\n\t"
      "cmpb $0, (%eax)\n\t"
      "sete _is_spec\n\t"
      "popfl\n\t"
      "jmp *_match_routine_target");
}

int __stdcall on_close_socket(uintptr_t socket) {
  try {
    std::cout << "close socket " << socket << "\n";
    is_sync = false;
    is_spec = false;
    reset_score(*keeper_ptr);
    is_game_was_not_ended = true;
  } catch (...) {
  }
  return host_closesocket(socket);
}

// -- Score --------------------------------------------------------------------------

int32_t Marvane::get_p1_score() { return keeper_ptr->current_score[0]; }

int32_t Marvane::get_p2_score() { return keeper_ptr->current_score[1]; }

void Marvane::set_scores_from_peer(int32_t p1, int32_t p2) {
  // The first score after a reset is announced even at 0:0; after that only a change.
  bool first_zero = p1 == 0 && p2 == 0 && !peer_score_announced;
  if (first_zero || p1 != current_score[0] || p2 != current_score[1]) {
    peer_score_announced = true;
    host_cue(cue_peer_score);
  }
  current_score[0] = p1;
  current_score[1] = p2;
}

void dump_packet(const uint8_t* datagram, uint32_t length) {
  std::ios_base::fmtflags flags = std::cout.flags();
  char fill = std::cout.fill();
  std::cout << "size: " << std::dec << length << "\n";
  std::cout << std::hex << std::uppercase << std::setfill('0');
  uint32_t shown = length < dump_packet_prefix ? length : dump_packet_prefix;
  for (uint32_t i = 0; i < shown; ++i) std::cout << std::setw(2) << unsigned(datagram[i]) << " ";
  std::cout << std::endl;
  std::cout.flags(flags);
  std::cout.fill(fill);
  std::cout << "\n";
}

// -- Installation -----------------------------------------------------------------

namespace {

// The send and match sites are E8 calls, whose new callee redirect_call takes
// as it is: the replacement and the callee the site had are of its shape.
template <typename Fn>
Fn redirect_callee(HostCallSite<Fn> site, typename HostCallSite<Fn>::shape replacement) {
  return reinterpret_cast<Fn>(
      redirect_call(reinterpret_cast<uint8_t*>(site.address), reinterpret_cast<uint32_t>(replacement)));
}

}  // namespace

void install_network_hooks() {
  keeper_ptr = &keeper;
  register_packet_handler({uint32_t(PacketId::score_request), reinterpret_cast<uint32_t>(&on_score_request)});
  register_packet_handler({score_packet.packet_id, reinterpret_cast<uint32_t>(&on_score_sync)});
  redirect_callee(host_match_call_site, &detect_spectator);
  // E8 rel32: call on_close_socket; 90: nop over the sixth byte of the host's call.
  uint32_t displacement = host_closesocket_site.call_displacement(&on_close_socket);
  uint8_t close_call[6] = {0xE8, 0, 0, 0, 0, 0x90};
  std::memcpy(close_call + 1, &displacement, 4);
  net_patches.add(reinterpret_cast<uint8_t*>(host_closesocket_site.address), close_call, sizeof close_call);
  previous_host_send = redirect_callee(host_send_site, &on_host_send);
  // The case for 13 goes on into the case it replaces, which is stored before
  // it goes live. Cases outlive AtExit: a later start-up finds it in place.
  const uint32_t case_0d = reinterpret_cast<uint32_t>(&on_packet_0d);
  if (packet_table[uint8_t(PacketId::host_0d) - 1] != case_0d) {
    register_packet_handler({uint32_t(PacketId::host_0d), case_0d}, &packet_0d_previous_handler);
  }
  net_patches.apply_all();
}
