/*
 * Plays the remote side over a real UDP socket: datagrams go to whatever address the host reports
 * at that moment, and replies are waited for with a time limit.
 */
#include "host/peer.h"

#include "host/network.h"

LoopbackPeer::LoopbackPeer() {
  // Winsock must be started before the first socket call.
  host_network_init();
  socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address_;
  // Port 0 let the system choose, so the real port is read back here.
  getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &length);
}

LoopbackPeer::~LoopbackPeer() { ::closesocket(socket_); }

void LoopbackPeer::send(const std::vector<uint8_t>& bytes) {
  sockaddr_in to = host_net_address();
  ::sendto(socket_, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void LoopbackPeer::deliver(const std::vector<uint8_t>& bytes) {
  send(bytes);
  // Takes one datagram, the oldest queued, so an earlier unread send would be dispatched instead.
  host_net_receive(1000, 1);
}

std::optional<std::vector<uint8_t>> LoopbackPeer::receive(int timeout_ms, sockaddr_in* from) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  // 1500 ms becomes 1 s and 500000 µs.
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) return std::nullopt;
  std::vector<uint8_t> bytes(4096);
  sockaddr_in sender{};
  int sender_length = sizeof sender;
  int n = recvfrom(socket_, reinterpret_cast<char*>(bytes.data()), int(bytes.size()), 0,
                   reinterpret_cast<sockaddr*>(&sender), &sender_length);
  // A datagram over 4096 bytes also ends here, as Winsock reports an error for it; an empty one
  // yields an empty vector.
  if (n < 0) return std::nullopt;
  bytes.resize(size_t(n));
  if (from) *from = sender;
  return bytes;
}
