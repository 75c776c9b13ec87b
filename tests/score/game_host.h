// The module in the test host with the host's window and socket, its
// standard output captured, and a peer on loopback that talks to the host's
// socket.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/menu.h"
#include "host/network.h"
#include "host/peer.h"
#include "host/scenes.h"
#include "host/window.h"
#include "tests/support/module_in_host.h"

namespace test {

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

// The module loaded and (unless start is false) started, everything it
// writes to standard output captured from its load on.
struct GameHost : ModuleInHost {
  StdoutCapture out;
  LoopbackPeer peer;

  // ini: text of the ini file beside the module (none when empty); dll: a
  // build of the module to use instead of marvane.dll.
  explicit GameHost(const std::string& hint, const std::string& ini = "", const std::wstring& dll = L"",
                    const std::wstring& file_name = L"marvane.dll", bool start = true)
      : ModuleInHost(hint, file_name) {
    lay_host();
    if (!dll.empty()) copy_file(dll, copy.dll_path);
    load_and_start(ini, {}, start);
    EXPECT_TRUE(copy.loaded);
    if (start) {
      EXPECT_TRUE(started);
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
