// A program on another machine of the match: a second UDP socket on
// 127.0.0.1 that talks to the host's socket.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

class LoopbackPeer {
 public:
  LoopbackPeer();  // lays the host's network items and binds a free port
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  sockaddr_in address() const { return address_; }

  // Sends to the host's socket.
  void send(const std::vector<uint8_t>& bytes);
  // Sends and lets the host's receive loop take it.
  void deliver(const std::vector<uint8_t>& bytes);
  // The next datagram, with its sender, or nothing within timeout_ms.
  std::optional<std::vector<uint8_t>> receive(int timeout_ms = 1000, sockaddr_in* from = nullptr);

 private:
  SOCKET socket_ = INVALID_SOCKET;
  sockaddr_in address_{};
};
