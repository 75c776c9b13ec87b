// Random datagrams of every first byte and of every length that the host's
// buffer takes (0 to 4096) through the real switch with the module's cases in it: the host goes on after each,
// every register and the frame are as the switch left them, and the score
// changes only through messages 33 and 13/4 of valid form.
#include <random>

#include "tests/score/game_host.h"
#include "tests/support/random.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(Fuzz, RandomDatagramsThroughTheRealSwitch) {
  test::GameHost host("fuzz");
  const uint32_t seed = 20240611;
  test::Random random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length_of(0, int(host_recv_buffer_size));
  std::uniform_int_distribution<int> coin(0, 3);

  // The host's receive buffer as the module sees it: bytes past a short
  // datagram are left over from earlier ones.
  bytes buffer(host_recv_buffer_size, 0);
  std::pair<int, int> score{0, 0};
  const int rounds = 32;  // every first byte this many times
  int sent = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int first = 0; first < 256; ++first) {
      size_t length = size_t(length_of(random));
      if (coin(random) == 0) length = size_t(std::uniform_int_distribution<int>(0, 110)(random));
      bytes m(length);
      for (auto& b : m) b = uint8_t(byte(random));
      if (length > 0) m[0] = uint8_t(first);
      // Give message 13 the score subtype and plausible score bytes often.
      if (first == 13 && length > 1 && coin(random) != 0) m[1] = 4;
      if (first == 13 && length > 49 && coin(random) != 0) m[49] = uint8_t(5 + byte(random) % 200);
      host.peer.send(m);
      ASSERT_EQ(host_net_receive(2000, 1), 1) << "datagram " << sent;
      ++sent;
      std::copy(m.begin(), m.end(), buffer.begin());

      uint8_t dispatched = buffer[0];  // a datagram of 0 bytes dispatches on the left-over
      if (dispatched == 33 && length >= 5) {
        score = {buffer[1] | buffer[2] << 8, buffer[3] | buffer[4] << 8};
      } else if (dispatched == 13 && buffer[1] == 4 && length >= 98 && buffer[4] >= 5 && buffer[49] >= 5) {
        score = {buffer[4] - 5, buffer[49] - 5};
      }
      while (host.peer.receive(0)) {
      }  // replies to 1, 32 and 36
      if (sent % 128 == 0) {
        ASSERT_EQ(host.score(), score) << "after datagram " << sent << ", seed " << seed;
      }
      host.out.clear();
    }
  }
  EXPECT_GE(sent, 256);
  EXPECT_EQ(host.score(), score);
  const host_switch_stats_s& stats = host_switch_stats();
  EXPECT_EQ(stats.continued, stats.dispatched);
  EXPECT_EQ(stats.register_faults, 0u) << stats.last_fault;
  EXPECT_EQ(stats.frame_faults, 0u) << stats.last_fault;
  std::fprintf(stderr, "%d datagrams, seed %u\n", sent, seed);
}

}  // namespace
