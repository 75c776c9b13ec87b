// The demo's online session: a peer's score arrives in the host's message
// 13/4, a game of three rounds is played, the host's own message 13/4 goes
// out with the score written into it, another program asks for the score,
// and the host closes its socket. The module's diagnostic lines appear
// between the session's own lines.
#include "host/network.h"

#include <cstdio>
#include <vector>

#include "host/main/demo.h"
#include "host/menu.h"
#include "host/peer.h"
#include "host/scenes.h"
#include "host/window.h"

namespace {

// The host's game items stand before the loader starts the module.
const bool game_items_laid = (host_lay_game_items(), true);

void say(const char* line) {
  std::printf("demo: %s\n", line);
  std::fflush(stdout);
}

void show_bytes(const char* what, const std::vector<uint8_t>& bytes) {
  std::printf("demo: %s:", what);
  for (uint8_t b : bytes) std::printf(" %02X", b);
  std::printf("\n");
  std::fflush(stdout);
}

void demo_online_session(LoadedModule&) {
  (void)game_items_laid;
  host_create_window();
  if (!host_net_open()) {
    say("the host's socket cannot be opened");
    return;
  }
  LoopbackPeer peer;
  std::printf("demo: host socket %u on 127.0.0.1:%u, peer on port %u\n", unsigned(host_net_socket_handle()),
              unsigned(ntohs(host_net_address().sin_port)), unsigned(ntohs(peer.address().sin_port)));
  host_set_game_mode(4);
  host_match_call(1);  // this machine plays the match

  say("the peer's message 13/4 arrives carrying 2:1");
  std::vector<uint8_t> message(98, 0);
  message[0] = 13;
  message[1] = 4;
  message[4] = 2 + 5;
  message[49] = 1 + 5;
  message[50] = 1;
  host_cues_clear();
  peer.deliver(message);
  std::printf("demo: host cues: %zu (33 announces the peer's score)\n", host_cues().size());

  say("a game of three rounds");
  host_game_event(0);
  const int16_t values[3][2] = {{80, 20}, {0, 45}, {60, 10}};
  for (const auto& round : values) {
    host_game_event(1);
    host_set_players(round[0], round[1]);
    host_game_event(3);
  }
  host_game_event(5);

  say("the host sends its own message 13/4 to the peer");
  std::vector<uint8_t> outgoing(98, 0);
  outgoing[0] = 13;
  outgoing[1] = 4;
  outgoing[50] = 1;
  host_net_send(outgoing, int(outgoing.size()), peer.address());
  std::vector<uint8_t> carried = peer.receive().value_or(std::vector<uint8_t>{});
  if (carried.size() > 49) {
    std::printf("demo: the peer reads %d:%d from bytes 4 and 49\n", carried[4] - 5, carried[49] - 5);
  }

  say("another program asks for the score (message 32)");
  peer.deliver({32});
  show_bytes("reply", peer.receive().value_or(std::vector<uint8_t>{}));

  say("the host closes its socket");
  host_net_close();
  host_net_open();
  peer.deliver({32});
  show_bytes("reply after the close", peer.receive().value_or(std::vector<uint8_t>{}));
  const host_switch_stats_s& stats = host_switch_stats();
  std::printf("demo: %llu datagrams through the switch, %llu register faults, %llu frame faults\n",
              (unsigned long long)stats.dispatched, (unsigned long long)stats.register_faults,
              (unsigned long long)stats.frame_faults);
  std::fflush(stdout);
}

DemoPart part(20, "online session", demo_online_session);

}  // namespace
