// The module's part in the host's network traffic, through the real switch
// with real datagrams on loopback: score requests and replies, the score of
// the host's message 13/4 in both directions, the socket close, the
// spectator flag, and datagrams that no case of the module takes. After
// every test the switch's continue point must have found every register,
// the host's stack and the datagram as the switch left them.
#include <algorithm>

#include "keeper/network.h"
#include "tests/score/game_host.h"

namespace {

using bytes = std::vector<uint8_t>;

class Network : public testing::Test {
 protected:
  void TearDown() override {
    const host_switch_stats_s& stats = host_switch_stats();
    EXPECT_EQ(stats.register_faults, 0u) << stats.last_fault;
    EXPECT_EQ(stats.frame_faults, 0u) << stats.last_fault;
    EXPECT_EQ(stats.continued, stats.dispatched);
  }
};

std::string socket_text() { return std::to_string(host_net_socket_handle()); }

// A message 13/4 of the given length with its score bytes and fill flag.
bytes message_0d(size_t length, uint8_t p1_byte, uint8_t p2_byte, uint8_t fill = 1) {
  bytes m(length);
  for (size_t i = 0; i < length; ++i) m[i] = uint8_t(0x40 + i);
  m[0] = 13;
  if (length > 1) m[1] = 4;
  if (length > 4) m[4] = p1_byte;
  if (length > 49) m[49] = p2_byte;
  if (length > 50) m[50] = fill;
  return m;
}

// The dump of a datagram: its length, then its first bytes.
std::string dump_text(const bytes& datagram) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "size: " + std::to_string(datagram.size()) + "\n";
  size_t shown = std::min(datagram.size(), size_t(dump_packet_prefix));
  for (size_t i = 0; i < shown; ++i) {
    uint8_t b = datagram[i];
    text += std::string{digits[b >> 4], digits[b & 15], ' '};
  }
  return text + "\n\n";
}

TEST_F(Network, ScoreRequestIsAnsweredWithFiveBytesToTheRequester) {
  test::GameHost host("net-request");
  host.peer.deliver({33, 5, 0, 7, 0});
  host.log();
  host_sent_clear();
  host.peer.deliver({32, 0xEE, 0xEE, 0xEE});  // a request may be of any length
  sockaddr_in from{};
  auto reply = host.peer.receive(1000, &from);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (bytes{33, 5, 0, 7, 0}));
  EXPECT_TRUE(test::same_address(from, host_net_address()));
  ASSERT_EQ(host_sent().size(), 1u);
  EXPECT_EQ(host_sent()[0].socket, host_net_socket_handle());
  EXPECT_EQ(host_sent()[0].to_length, 16);
  EXPECT_EQ(host_sent()[0].flags, 0);
  EXPECT_TRUE(test::same_address(host_sent()[0].to, host.peer.address()));
  EXPECT_EQ(host.log(), "send_score " + socket_text() + " to 5:7\n\n");
  EXPECT_TRUE(host_case_records().empty());
  EXPECT_FALSE(host.peer.receive(100));  // exactly one reply
}

TEST_F(Network, ScoreTravelsAsItsLowSixteenBits) {
  test::GameHost host("net-16bit");
  host.peer.deliver({33, 0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(host.log(), "sync_score from 65535:1\n\n");
  EXPECT_EQ(host.score(), std::make_pair(65535, 1));
  host_game_event(0);
  host_set_players(9, 1);
  host_game_event(5);  // 65536:1
  EXPECT_NE(host.log().find("update score:\t65536:1\n"), std::string::npos);
  EXPECT_EQ(host.score(), std::make_pair(0, 1));
}

// After a close the first peer score is announced even at 0:0, once; later
// only a change is announced.
TEST_F(Network, PeerScoreAnnouncedByTheRule) {
  test::GameHost host("net-announce");
  host_net_close();
  ASSERT_TRUE(host_net_open());
  host_cues_clear();
  host.peer.deliver({33, 0, 0, 0, 0});
  EXPECT_EQ(host_cues(), std::vector<int32_t>{33});
  host.peer.deliver({33, 0, 0, 0, 0});
  EXPECT_EQ(host_cues().size(), 1u);

  host_net_close();
  ASSERT_TRUE(host_net_open());
  host_cues_clear();
  // 2:1 counted here, nothing announced since the close.
  for (auto [p1, p2] : {std::pair{1, 0}, {0, 1}, {1, 0}}) {
    host_game_event(0);
    host_set_players(int16_t(p1), int16_t(p2));
    host_game_event(5);
  }
  EXPECT_EQ(host.score(), std::make_pair(2, 1));
  host.peer.deliver({33, 2, 0, 1, 0});
  EXPECT_TRUE(host_cues().empty());
  host.peer.deliver({33, 3, 0, 1, 0});
  EXPECT_EQ(host_cues(), std::vector<int32_t>{33});
  host.peer.deliver({33, 3, 0, 1, 0});
  EXPECT_EQ(host_cues().size(), 1u);
  EXPECT_EQ(host.score(), std::make_pair(3, 1));
}

TEST_F(Network, DumpOfAThreeByteMessage13And4) {
  test::GameHost host("net-dump");
  host.peer.deliver({0x0D, 0x04, 0x0A});
  EXPECT_EQ(host.log(), "size: 3\n0D 04 0A \n\n");
  // The stream is decimal again afterwards.
  host.peer.deliver({33, 12, 0, 10, 0});
  EXPECT_EQ(host.log(), "sync_score from 12:10\n\n");
}

struct message_0d_row_s {
  const char* name;
  size_t length;
  uint8_t p1_byte, p2_byte;
  bool taken;
  std::pair<int, int> score;
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const message_0d_row_s& row, std::ostream* out) { *out << row.name; }

const message_0d_row_s message_0d_rows[] = {
    {"length_97_not_taken", 97, 7, 6, false, {0, 0}},
    {"length_98_taken", 98, 7, 6, true, {2, 1}},
    {"length_400_taken", 400, 5, 5, true, {0, 0}},
    {"length_4096_taken", host_recv_buffer_size, 8, 5, true, {3, 0}},
    {"score_byte_255_is_250", 98, 255, 5, true, {250, 0}},
    {"p1_byte_below_5_not_taken", 98, 4, 9, false, {0, 0}},
    {"p2_byte_below_5_not_taken", 98, 9, 0, false, {0, 0}},
};

class Message0d : public Network, public testing::WithParamInterface<message_0d_row_s> {};

TEST_P(Message0d, DumpedPassedOnAndTakenByTheRules) {
  const message_0d_row_s& row = GetParam();
  test::GameHost host("net-0d");
  host_cues_clear();
  bytes m = message_0d(row.length, row.p1_byte, row.p2_byte);
  host.peer.deliver(m);
  EXPECT_EQ(host.log(), dump_text(m));
  // The host's own case 13 gets the message as it came.
  ASSERT_EQ(host_case_records().size(), 1u);
  EXPECT_EQ(host_case_records()[0].first_byte, 13);
  EXPECT_EQ(host_case_records()[0].datagram, m);
  EXPECT_EQ(host_cues().size(), row.taken ? 1u : 0u);
  EXPECT_EQ(host.score(), row.score);
  host_game_event(0);
  EXPECT_NE(host.log().find(std::string("is_sync:\t") + (row.taken ? "1" : "0")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, Message0d, testing::ValuesIn(message_0d_rows),
                         [](const testing::TestParamInfo<message_0d_row_s>& info) { return info.param.name; });

TEST_F(Network, Message13OfAnotherSubtypeGoesStraightToTheHost) {
  test::GameHost host("net-0d-other");
  bytes m = message_0d(120, 9, 9);
  m[1] = 3;
  host.peer.deliver(m);
  EXPECT_EQ(host.log(), "");
  ASSERT_EQ(host_case_records().size(), 1u);
  EXPECT_EQ(host_case_records()[0].datagram, m);
  EXPECT_EQ(host.score(), std::make_pair(0, 0));
}

struct outgoing_row_s {
  const char* name;
  bytes buffer;   // as the host hands it over; may be longer than the datagram
  int length;
  std::pair<int, int> score;
  bool rewritten;
  uint8_t p1_byte, p2_byte;  // bytes 4 and 49 when rewritten
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const outgoing_row_s& row, std::ostream* out) { *out << row.name; }

bytes outgoing(size_t size, uint8_t type, uint8_t subtype, uint8_t fill) {
  bytes b(size, 0x77);
  b[0] = type;
  b[1] = subtype;
  if (size > 50) b[50] = fill;
  return b;
}

const outgoing_row_s outgoing_rows[] = {
    {"fill_flag_set", outgoing(60, 13, 4, 1), 60, {3, 2}, true, 8, 7},
    {"fill_flag_0", outgoing(60, 13, 4, 0), 60, {3, 2}, false, 0, 0},
    {"score_250", outgoing(60, 13, 4, 0x80), 60, {250, 0}, true, 255, 5},
    {"score_251_and_300_not_carried", outgoing(60, 13, 4, 1), 60, {251, 300}, true, 0, 0},
    {"score_256_not_carried", outgoing(60, 13, 4, 1), 60, {256, 3}, true, 0, 8},
    {"score_65535_not_carried", outgoing(60, 13, 4, 1), 60, {4, 65535}, true, 9, 0},
    {"subtype_3", outgoing(60, 13, 3, 1), 60, {3, 2}, false, 0, 0},
    {"type_14", outgoing(60, 14, 4, 1), 60, {3, 2}, false, 0, 0},
    {"length_51", outgoing(51, 13, 4, 1), 51, {3, 2}, true, 8, 7},
    {"length_50_byte_50_past_the_end", outgoing(64, 13, 4, 1), 50, {3, 2}, false, 0, 0},
    {"length_2", outgoing(64, 13, 4, 1), 2, {3, 2}, false, 0, 0},
};

class Outgoing : public Network, public testing::WithParamInterface<outgoing_row_s> {};

TEST_P(Outgoing, Message13And4CarriesTheScore) {
  const outgoing_row_s& row = GetParam();
  test::GameHost host("net-send");
  host.peer.deliver({33, uint8_t(row.score.first), uint8_t(row.score.first >> 8), uint8_t(row.score.second),
                     uint8_t(row.score.second >> 8)});
  host.log();
  bytes buffer = row.buffer;
  bytes expected = row.buffer;
  if (row.rewritten) {
    expected[4] = row.p1_byte;
    expected[49] = row.p2_byte;
  }
  host_routine_s sent = host_net_send(buffer, row.length, host.peer.address());
  EXPECT_TRUE(sent.convention_kept);
  EXPECT_EQ(sent.result, row.length);  // sendto's result comes back unchanged
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(host.log(), row.rewritten ? "SEND modifed score 0x0D from parent to child\n" : "");
  auto received = host.peer.receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, bytes(expected.begin(), expected.begin() + row.length));
}

INSTANTIATE_TEST_SUITE_P(Rows, Outgoing, testing::ValuesIn(outgoing_rows),
                         [](const testing::TestParamInfo<outgoing_row_s>& info) { return info.param.name; });

// A score written by one side is read back by the other; a score that the
// message cannot carry leaves the receiver's score as it was.
TEST_F(Network, WrittenScoreIsReadBackOrIgnored) {
  struct row_s {
    std::pair<int, int> sent;
    bool carried;
  };
  const row_s rows[] = {{{250, 17}, true}, {{0, 0}, true},     {{251, 1}, false}, {{255, 1}, false},
                        {{256, 2}, false}, {{3, 300}, false}, {{261, 261}, false}, {{65535, 0}, false}};
  test::GameHost host("net-roundtrip");
  for (const row_s& row : rows) {
    auto [p1, p2] = row.sent;
    SCOPED_TRACE(std::to_string(p1) + ":" + std::to_string(p2));
    host.peer.deliver({33, uint8_t(p1), uint8_t(p1 >> 8), uint8_t(p2), uint8_t(p2 >> 8)});
    bytes buffer = outgoing(98, 13, 4, 1);
    host_net_send(buffer, 98, host.peer.address());
    auto carried = host.peer.receive();
    ASSERT_TRUE(carried);
    host.peer.deliver({33, 9, 0, 9, 0});
    host.peer.deliver(*carried);
    EXPECT_EQ(host.score(), row.carried ? row.sent : std::make_pair(9, 9));
  }
}

TEST_F(Network, CloseResetsEverythingButThePreview) {
  test::GameHost host("net-close");
  for (int game = 0; game < 2; ++game) {
    host_game_event(0);
    host_game_event(1);
    host_set_players(3, 1);
    host_game_event(3);
    host_game_event(5);
  }
  host_match_call(0);
  host.peer.deliver({33, 4, 0, 4, 0});
  SOCKET socket = host_net_socket_handle();
  host.log();
  host_routine_s closed = host_net_close();
  EXPECT_TRUE(closed.convention_kept);
  ASSERT_FALSE(host_closed().empty());
  EXPECT_EQ(host_closed().back().socket, socket);
  EXPECT_EQ(closed.result, host_closed().back().result);
  EXPECT_EQ(host.log(), "close socket " + std::to_string(socket) + "\n");
  ASSERT_TRUE(host_net_open());
  EXPECT_EQ(host.score(), std::make_pair(0, 0));
  // Repeated ends show that the counts and their rollback copies are 0.
  host_game_event(3);
  host_game_event(5);
  EXPECT_EQ(host.log(),
            "event: 3\nround end\nis_round_already_was_ended:\t1\n"
            "current round score:\t0:0\nrolback round score:\t0:0\n\nupdate rounds:\t1:0\n"
            "event: 5\ngame end\nis_game_already_was_ended:\t1\n"
            "current score:\t0:0\nrolback score:\t0:0\n\nupdate score:\t1:0\n"
            "============================\n");
  host_net_close();
  ASSERT_TRUE(host_net_open());
  host.log();
  host_game_event(0);
  EXPECT_EQ(host.log(),
            "event: 0\n\n============================\ngame start\n"
            "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n");
}

TEST_F(Network, SpectatorFlagFromTheMatchCall) {
  test::GameHost host("net-watching");
  host_routine_s match = host_match_call(0);
  EXPECT_EQ(uint32_t(match.result), host_match_result_base + 1);
  EXPECT_TRUE(match.convention_kept);
  EXPECT_EQ(host_match_record().calls, 1);
  EXPECT_EQ(host_match_record().byte_seen, 0);
  EXPECT_EQ(host_match_record().args[0], 0x1111AAAAu);
  EXPECT_EQ(host_match_record().args[1], 0x2222BBBBu);
  EXPECT_TRUE(host_match_record().entry_kept);
  host.peer.deliver({33, 1, 0, 0, 0});
  host.log();
  // Watching, synchronised, no game end yet: the game start clears is_sync.
  host_game_event(0);
  host_game_event(0);
  EXPECT_EQ(host.log(),
            "event: 0\n\n============================\ngame start\n"
            "is_spec:\t1\nis_sync:\t1\nis_game_was_not_ended:\t1\n"
            "event: 0\n\n============================\ngame start\n"
            "is_spec:\t1\nis_sync:\t0\nis_game_was_not_ended:\t1\n");
  // After a game end the next start keeps it.
  host.peer.deliver({33, 1, 0, 0, 0});
  host_game_event(5);
  host.log();
  host_game_event(0);
  EXPECT_NE(host.log().find("is_spec:\t1\nis_sync:\t1\nis_game_was_not_ended:\t0\n"), std::string::npos);
  // Playing again.
  host_match_call(7);
  EXPECT_TRUE(host_match_record().entry_kept);
  EXPECT_EQ(host_match_record().byte_seen, 7);
  host_game_event(0);
  EXPECT_NE(host.log().find("is_spec:\t0\n"), std::string::npos);
}

TEST_F(Network, DatagramsWithoutAModuleCaseReachTheHostAsBefore) {
  test::GameHost host("net-none");
  for (int first : {0, 15, 31, 34, 35, 37, 38, 128, 200, 255}) {
    host.peer.deliver({uint8_t(first), 1, 2, 3, 4, 5, 6});
  }
  EXPECT_TRUE(host_case_records().empty());
  for (int first : {1, 2, 12, 14}) host.peer.deliver({uint8_t(first), 9, 9});
  ASSERT_EQ(host_case_records().size(), 4u);
  EXPECT_EQ(host_case_records()[0].first_byte, 1);
  EXPECT_EQ(host_case_records()[3].first_byte, 14);
  EXPECT_EQ(host_case_records()[3].datagram, (bytes{14, 9, 9}));
  EXPECT_EQ(host.log(), "");
  auto ping = host.peer.receive();  // the host's case 1 answers
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->size(), size_t(host_ping_reply_size));
  EXPECT_FALSE(host.peer.receive(100));
}

// A message 13 without byte 1 has no subtype: what the host's buffer holds
// there is left over from an earlier datagram. It goes on to the host's case
// untouched, without a dump. (An empty datagram dispatches on a left-over 13.)
TEST_F(Network, Message13ShorterThanTwoBytesGoesStraightToTheHost) {
  test::GameHost host("net-short13");
  host.peer.deliver(message_0d(98, 7, 6));
  host.log();
  host_case_records_clear();
  for (bytes m : {bytes{13}, bytes{}}) host.peer.deliver(m);
  EXPECT_EQ(host.log(), "");
  ASSERT_EQ(host_case_records().size(), 2u);
  EXPECT_EQ(host_case_records()[0].first_byte, 13);
  EXPECT_EQ(host_case_records()[0].datagram, bytes{13});
  EXPECT_EQ(host_case_records()[1].first_byte, 13);
  EXPECT_EQ(host_case_records()[1].length, 0u);
  EXPECT_EQ(host.score(), std::make_pair(2, 1));
}

// An empty datagram dispatches on whatever byte 0 of the host's buffer
// holds from an earlier datagram: it is no request and gets no reply.
TEST_F(Network, EmptyDatagramIsNoRequest) {
  test::GameHost host("net-empty");
  for (uint8_t request : {32, 36}) {
    SCOPED_TRACE(int(request));
    host.peer.deliver({request, 1, 2});
    ASSERT_TRUE(host.peer.receive());
    host.log();
    host_sent_clear();
    host.peer.deliver({});
    EXPECT_TRUE(host_sent().empty());
    EXPECT_EQ(host.log(), "");
  }
  EXPECT_FALSE(host.peer.receive(100));
}

// Bytes left in the host's buffer by a longer datagram are no score.
TEST_F(Network, MessageShorterThanFiveBytesIsDropped) {
  test::GameHost host("net-short33");
  host.peer.deliver({40, 9, 9, 9, 9, 9, 9, 9});
  for (bytes m : {bytes{33}, bytes{33, 1}, bytes{33, 1, 0, 1}}) host.peer.deliver(m);
  EXPECT_EQ(host.log(), "");
  EXPECT_EQ(host.score(), std::make_pair(0, 0));
  host_game_event(0);
  EXPECT_NE(host.log().find("is_sync:\t0\n"), std::string::npos);
  host.peer.deliver({33, 1, 0, 1, 0});
  EXPECT_EQ(host.log(), "sync_score from 1:1\n\n");
}

}  // namespace
