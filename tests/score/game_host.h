// A test host with every game item laid, its window and socket, and the
// module copied into a fresh folder and started as the loader does; a peer
// socket on loopback that talks to the host's socket.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/menu.h"
#include "host/network.h"
#include "host/scenes.h"
#include "host/window.h"
#include "tests/support/support.h"

namespace test {

// A second UDP socket on 127.0.0.1.
class Peer {
 public:
  Peer() {
    host_network_init();
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address_;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &length);
  }
  ~Peer() { ::closesocket(socket_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  sockaddr_in address() const { return address_; }

  // Sends to the host's socket.
  void send(const std::vector<uint8_t>& bytes) {
    sockaddr_in to = host_net_address();
    ::sendto(socket_, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // The next datagram, with its sender, or nothing within timeout_ms.
  std::optional<std::vector<uint8_t>> receive(int timeout_ms = 1000, sockaddr_in* from = nullptr) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) return std::nullopt;
    std::vector<uint8_t> bytes(4096);
    sockaddr_in sender{};
    int sender_length = sizeof sender;
    int n = recvfrom(socket_, reinterpret_cast<char*>(bytes.data()), int(bytes.size()), 0,
                     reinterpret_cast<sockaddr*>(&sender), &sender_length);
    if (n < 0) return std::nullopt;
    bytes.resize(size_t(n));
    if (from) *from = sender;
    return bytes;
  }

  // Sends and lets the host's receive loop take it.
  void deliver(const std::vector<uint8_t>& bytes) {
    send(bytes);
    host_net_receive(1000, 1);
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  sockaddr_in address_{};
};

inline bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// Lays the host's game items, its window and its socket.
inline void lay_host() {
  host_lay_game_items();
  host_create_window();
  static bool opened = false;
  if (!opened) opened = host_net_open();
}

// The module in a fresh folder, started by the loader.
struct GameHost {
  StdoutCapture out;
  ModuleCopy copy;
  Peer peer;

  // ini: text of the ini file beside the module (none when empty); dll: a
  // build of the module to use instead of marvane.dll.
  explicit GameHost(const std::string& hint, const std::string& ini = "", const std::wstring& dll = L"",
                    const std::wstring& file_name = L"marvane.dll", bool start = true)
      : copy(hint, file_name) {
    lay_host();
    if (!dll.empty()) copy_file(dll, copy.dll_path);
    if (!ini.empty()) write_file(copy.ini_path, ini);
    EXPECT_TRUE(copy.load());
    if (start) {
      EXPECT_TRUE(copy.start());
    }
  }

  // The score as the module answers a score request; clears the log after.
  std::pair<int, int> score() {
    peer.deliver({32});
    auto reply = peer.receive();
    out.clear();
    if (!reply || reply->size() != 5 || (*reply)[0] != 33) return {-1, -1};
    return {(*reply)[1] | (*reply)[2] << 8, (*reply)[3] | (*reply)[4] << 8};
  }

  std::string log() {
    std::string text = out.text();
    out.clear();
    return text;
  }
};

}  // namespace test
