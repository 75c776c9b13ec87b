// network_bench: round trip of a score request (32 answered by 33) through
// the module, against the host's own case that answers a datagram of the
// same size with a reply of the same size, measured in the same run and
// interleaved; the cost of one connection-type request; and a flood of
// connection-type requests against as many host cases, and 100 messages
// 13/4 of the host buffer's full size (each one dumped) against as many
// host cases of that size; each burst is queued whole before the host's
// receive loop drains it.
//   network_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "keeper/connection_type.h"
#include "tests/score/game_host.h"

namespace {

using clock_type = std::chrono::steady_clock;

double micros(clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double round_trip(LoopbackPeer& peer, const std::vector<uint8_t>& request) {
  auto start = clock_type::now();
  peer.send(request);
  host_net_receive(1000, 1);
  auto reply = peer.receive(1000);
  auto end = clock_type::now();
  if (!reply) std::fprintf(stderr, "no reply to %d\n", request[0]);
  return micros(end - start);
}

// Queues count copies of request, then lets the receive loop take them all;
// the time of that loop in microseconds, and the replies that came back.
double burst(LoopbackPeer& peer, const std::vector<uint8_t>& request, int count, int& replies) {
  for (int i = 0; i < count; ++i) peer.send(request);
  auto start = clock_type::now();
  int taken = host_net_receive(1000, count);
  auto end = clock_type::now();
  if (taken != count) std::fprintf(stderr, "burst of %d: %d taken\n", count, taken);
  replies = 0;
  while (peer.receive(100)) ++replies;
  return micros(end - start);
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 3000;
  test::GameHost host("bench");
  LoopbackPeer& peer = host.peer;
  std::vector<double> module_times, host_times, connection_times, classify_times;
  for (int i = 0; i < 100; ++i) {  // warm up
    round_trip(peer, {32});
    round_trip(peer, {host_ping_id});
  }
  for (int i = 0; i < iterations; ++i) {
    module_times.push_back(round_trip(peer, {32}));
    host_times.push_back(round_trip(peer, {host_ping_id}));
    if (i % 64 == 0) host.out.clear();
  }
  int connection_iterations = std::max(50, iterations / 20);
  for (int i = 0; i < connection_iterations; ++i) {
    connection_times.push_back(round_trip(peer, {36}));
    auto start = clock_type::now();
    volatile ConnectionType type = get_connection_type();
    (void)type;
    classify_times.push_back(micros(clock_type::now() - start));
  }
  const int flood = 200;
  std::vector<double> flood_times, ping_burst_times;
  int flood_replies = 0, ping_replies = 0;
  for (int i = 0; i < 9; ++i) {
    flood_times.push_back(burst(peer, {36}, flood, flood_replies));
    ping_burst_times.push_back(burst(peer, {host_ping_id}, flood, ping_replies));
  }
  // Message 13/4 with score bytes, and the host's own case 14, both as long
  // as the host's buffer.
  const int long_count = 100;
  std::vector<uint8_t> long_0d(host_recv_buffer_size, 0x5A), long_host(host_recv_buffer_size, 0x5A);
  long_0d[0] = 13;
  long_0d[1] = 4;
  long_0d[4] = long_0d[49] = 5;
  long_host[0] = 14;
  std::vector<double> long_0d_times, long_host_times;
  int long_replies = 0;
  for (int i = 0; i < 9; ++i) {
    long_0d_times.push_back(burst(peer, long_0d, long_count, long_replies));
    long_host_times.push_back(burst(peer, long_host, long_count, long_replies));
    host.out.clear();
    host_case_records_clear();
  }
  double module_us = median(module_times), host_us = median(host_times);
  double connection_us = median(connection_times), classify_us = median(classify_times);
  std::fprintf(stderr,
               "score request round trip (32 -> 33, %d runs): median %.1f us\n"
               "host case round trip (1 byte -> 5 bytes, same runs): median %.1f us\n"
               "ratio module / host: %.3f\n"
               "connection-type request round trip (36 -> 37, %d runs): median %.1f us (%.2f x the host case)\n"
               "classification alone (GetIfTable2Ex, GetIfEntry2 per row, FreeMibTable): median %.1f us\n",
               iterations, module_us, host_us, module_us / host_us, connection_iterations, connection_us,
               connection_us / host_us, classify_us);
  double flood_us = median(flood_times), ping_burst_us = median(ping_burst_times);
  std::fprintf(stderr,
               "flood of %d connection-type requests: median %.0f us in the receive loop, %d replies\n"
               "burst of %d host cases (same runs): median %.0f us, %d replies\n"
               "ratio flood / host burst: %.2f\n",
               flood, flood_us, flood_replies, flood, ping_burst_us, ping_replies, flood_us / ping_burst_us);
  double long_0d_us = median(long_0d_times), long_host_us = median(long_host_times);
  std::fprintf(stderr,
               "%d messages 13/4 of %u bytes: median %.0f us in the receive loop\n"
               "%d host cases of %u bytes (same runs): median %.0f us\n"
               "ratio messages 13/4 / host cases: %.2f\n",
               long_count, host_recv_buffer_size, long_0d_us, long_count, host_recv_buffer_size, long_host_us,
               long_0d_us / long_host_us);
  const host_switch_stats_s& stats = host_switch_stats();
  std::fprintf(stderr, "switch: %llu datagrams, %llu register faults, %llu frame faults\n",
               (unsigned long long)stats.dispatched, (unsigned long long)stats.register_faults,
               (unsigned long long)stats.frame_faults);
  return 0;
}
