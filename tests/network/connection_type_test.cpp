// The connection type: rows of an interface table presented through the
// classifier's seam, one classification against the system's (Wine's) real
// table, and the module's reply to message 36 through the real switch.
#include "tests/score/game_host.h"

#include "keeper/connection_type.h"

namespace {

using bytes = std::vector<uint8_t>;

// -- Presented rows -------------------------------------------------------------
struct presented_row_s {
  // fake_entry finds a row by this index, so indexes within one table must differ.
  ULONG index;
  IFTYPE type;
  int medium;
  // The defaults from here on describe an interface that may count, so a test row names only what
  // sets it apart.
  int media_type = 0;
  int tunnel = 0;
  int access = 2;  // broadcast
  bool hardware = true;
  // Only 1 counts as connected; the unplugged rows use both 2 and 0.
  int connected = 1;
  bool delivered = true;  // GetIfEntry2 answers for it
};

// The classifier's source is three plain function pointers with no room for a context, so the
// fakes share their state through these globals. Each test sets them before it calls the
// classifier.
std::vector<presented_row_s> presented;
bool table_fails = false;
int entry_calls = 0;
int frees = 0;
void* last_table = nullptr;

// The row starts zeroed, so a field that is not set here reads as 0 and never as leftover memory.
MIB_IF_ROW2 make_row(const presented_row_s& wanted) {
  MIB_IF_ROW2 row{};
  row.InterfaceIndex = wanted.index;
  row.Type = wanted.type;
  row.PhysicalMediumType = NDIS_PHYSICAL_MEDIUM(wanted.medium);
  row.MediaType = NDIS_MEDIUM(wanted.media_type);
  row.TunnelType = TUNNEL_TYPE(wanted.tunnel);
  row.AccessType = NET_IF_ACCESS_TYPE(wanted.access);
  row.InterfaceAndOperStatusFlags.HardwareInterface = wanted.hardware;
  row.MediaConnectState = NET_IF_MEDIA_CONNECT_STATE(wanted.connected);
  return row;
}

DWORD WINAPI fake_table(MIB_IF_TABLE_LEVEL level, PMIB_IF_TABLE2* table) {
  // Only the raw table level is served, so a classifier that asks for another level sees a
  // failure. On failure *table is left untouched.
  if (table_fails || level != MibIfTableRaw) return ERROR_NOT_SUPPORTED;
  // MIB_IF_TABLE2 already has room for one row, so this is one row more than needed and an empty
  // list still gives a valid table.
  size_t size = sizeof(MIB_IF_TABLE2) + presented.size() * sizeof(MIB_IF_ROW2);
  // calloc pairs with the free() in fake_free, and its zeros leave all but the index of each row
  // blank.
  auto* t = static_cast<PMIB_IF_TABLE2>(calloc(1, size));
  t->NumEntries = ULONG(presented.size());
  // The table's own rows carry only the index; the classifier asks for each row.
  for (size_t i = 0; i < presented.size(); ++i) t->Table[i].InterfaceIndex = presented[i].index;
  *table = t;
  // Remembered so that fake_free can check that it gets this very table back.
  last_table = t;
  return NO_ERROR;
}

DWORD WINAPI fake_entry(PMIB_IF_ROW2 row) {
  // Counted before the lookup, so a request that is refused counts as well.
  ++entry_calls;
  for (const auto& wanted : presented) {
    if (wanted.index == row->InterfaceIndex) {
      // The row is in the table but cannot be read, as when an interface disappears between the
      // two calls. The scan must pass over it and go on.
      if (!wanted.delivered) return ERROR_FILE_NOT_FOUND;
      *row = make_row(wanted);
      return NO_ERROR;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

void WINAPI fake_free(PVOID table) {
  // A pointer other than the table last handed out, such as one to a row inside it, fails the test
  // here.
  EXPECT_EQ(table, last_table);
  ++frees;
  free(table);
}

const interface_source_s fake = {fake_table, fake_entry, fake_free};

constexpr IFTYPE eth = 6, wlan = 71, other_type = 24;
constexpr IFTYPE wwanpp = 243, wwanpp2 = 244;  // mobile broadband as Windows reports it
constexpr int m8023 = 14, mnative = 9, mwlan = 1, mwwan = 8, munspecified = 0, mcable = 2;

presented_row_s wired(ULONG index) { return {index, eth, m8023}; }
// The medium can be chosen because two of them count as Wi-Fi; the native one is the default.
presented_row_s wifi(ULONG index, int medium = mnative) { return {index, wlan, medium}; }
// The type defaults to the wireless LAN one, so in those rows the medium alone tells mobile
// broadband from Wi-Fi.
presented_row_s wwan(ULONG index, IFTYPE type = wlan) { return {index, type, mwwan}; }
presented_row_s unspecified(ULONG index) { return {index, eth, munspecified}; }
template <typename F>
presented_row_s with(presented_row_s row, F change) {
  // The row came by value, so the change stays in this copy. Most uses alter one property of a row
  // that would otherwise count, which shows that this property alone decides.
  change(row);
  return row;
}

struct classify_row_s {
  const char* name;
  std::vector<presented_row_s> rows;
  ConnectionType expected;
};
// The test library calls this to print a parameter; without it a failure would show the raw bytes
// of the struct.
[[maybe_unused]] void PrintTo(const classify_row_s& row, std::ostream* out) { *out << row.name; }

// The order of preference is ethernet, wifi, wireless_wan, ethernet_unspecified, and unknown if no
// row fits. The place in the table does not matter: with wifi(7), wwan(9), wired(12) the answer is
// ethernet. Type and medium have to agree, so a wired medium with the wireless LAN type gives
// unknown.
const classify_row_s classify_rows[] = {
    {"wired_first", {wired(3), wifi(7)}, ConnectionType::ethernet},
    {"wired_after_wireless", {wifi(7), wwan(9), wired(12)}, ConnectionType::ethernet},
    {"native_80211_and_wwan", {wwan(2), wifi(5)}, ConnectionType::wifi},
    {"wireless_lan_medium", {wifi(5, mwlan)}, ConnectionType::wifi},
    {"wwan_only", {wwan(4)}, ConnectionType::wireless_wan},
    {"wwan_beats_unspecified", {unspecified(1), wwan(4)}, ConnectionType::wireless_wan},
    {"wifi_beats_unspecified_and_wwan", {unspecified(1), wwan(4), wifi(6)}, ConnectionType::wifi},
    {"unspecified_medium_8023_ethernet", {unspecified(17)}, ConnectionType::ethernet_unspecified},
    {"unspecified_medium_other_media_type",
     {with(unspecified(17), [](presented_row_s& r) { r.media_type = 9; })}, ConnectionType::unknown},
    {"unspecified_medium_wlan_type", {with(unspecified(17), [](presented_row_s& r) { r.type = wlan; })},
     ConnectionType::unknown},
    {"wired_unplugged", {with(wired(3), [](presented_row_s& r) { r.connected = 2; })}, ConnectionType::unknown},
    {"wired_unplugged_and_wifi", {with(wired(3), [](presented_row_s& r) { r.connected = 0; }), wifi(4)},
     ConnectionType::wifi},
    {"wired_loopback", {with(wired(1), [](presented_row_s& r) { r.access = 1; })}, ConnectionType::unknown},
    {"wired_tunnel", {with(wired(1), [](presented_row_s& r) { r.tunnel = 14; })}, ConnectionType::unknown},
    {"wired_virtual", {with(wired(1), [](presented_row_s& r) { r.hardware = false; })}, ConnectionType::unknown},
    {"wifi_virtual", {with(wifi(1), [](presented_row_s& r) { r.hardware = false; })}, ConnectionType::unknown},
    {"wwan_tunnel", {with(wwan(1), [](presented_row_s& r) { r.tunnel = 2; })}, ConnectionType::unknown},
    {"unspecified_loopback", {with(unspecified(1), [](presented_row_s& r) { r.access = 1; })},
     ConnectionType::unknown},
    {"8023_medium_wlan_type", {with(wired(1), [](presented_row_s& r) { r.type = wlan; })}, ConnectionType::unknown},
    {"native_80211_ethernet_type", {with(wifi(1), [](presented_row_s& r) { r.type = eth; })},
     ConnectionType::unknown},
    {"wwan_ethernet_type", {with(wwan(1), [](presented_row_s& r) { r.type = eth; })}, ConnectionType::unknown},
    {"wwanpp_only", {wwan(4, wwanpp)}, ConnectionType::wireless_wan},
    {"wwanpp2_only", {wwan(4, wwanpp2)}, ConnectionType::wireless_wan},
    {"wwanpp_beats_unspecified", {unspecified(1), wwan(4, wwanpp)}, ConnectionType::wireless_wan},
    {"wifi_beats_wwanpp2", {wwan(2, wwanpp2), wifi(5)}, ConnectionType::wifi},
    {"wired_beats_wwanpp", {wwan(2, wwanpp), wired(5)}, ConnectionType::ethernet},
    {"wwanpp_unplugged", {with(wwan(4, wwanpp), [](presented_row_s& r) { r.connected = 2; })},
     ConnectionType::unknown},
    {"wwanpp2_virtual", {with(wwan(4, wwanpp2), [](presented_row_s& r) { r.hardware = false; })},
     ConnectionType::unknown},
    {"wwanpp_on_wireless_lan_medium", {{4, wwanpp, mwlan}}, ConnectionType::unknown},
    {"wwanpp_on_unspecified_medium", {{4, wwanpp, munspecified}}, ConnectionType::unknown},
    {"cable_modem_medium", {{1, eth, mcable}}, ConnectionType::unknown},
    {"other_type_8023", {{1, other_type, m8023}}, ConnectionType::unknown},
    {"row_not_delivered_is_passed_over",
     {with(wired(1), [](presented_row_s& r) { r.delivered = false; }), wifi(2)}, ConnectionType::wifi},
    {"empty_table", {}, ConnectionType::unknown},
};

class Classify : public testing::TestWithParam<classify_row_s> {
 protected:
  // The globals keep what the test before left in them, so each row sets the table and clears the
  // counters first.
  void SetUp() override {
    presented = GetParam().rows;
    table_fails = false;
    entry_calls = frees = 0;
  }
};

TEST_P(Classify, RowsGiveTheType) {
  EXPECT_EQ(get_connection_type(fake), GetParam().expected);
  // The table is released exactly once whatever the answer, for an empty table and for a row that
  // cannot be read too.
  EXPECT_EQ(frees, 1);
}

// The library accepts only letters, digits and underscores in these names and wants each to be
// unique, which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Rows, Classify, testing::ValuesIn(classify_rows),
                         [](const testing::TestParamInfo<classify_row_s>& info) { return info.param.name; });

TEST(ClassifyScan, WiredDecidesAtOnceAndEachScanIsFresh) {
  // The wired row stands second. A scan that stops there asks for 2 rows, and one that reads the
  // whole table would ask for 4.
  presented = {wifi(2), wired(5), wwan(8), unspecified(9)};
  table_fails = false;
  entry_calls = frees = 0;
  EXPECT_EQ(get_connection_type(fake), ConnectionType::ethernet);
  EXPECT_EQ(entry_calls, 2);  // the scan stopped at the wired row
  EXPECT_EQ(get_connection_type(fake), ConnectionType::ethernet);
  // The second call asks for the same two rows again, so this function keeps no answer between
  // calls.
  EXPECT_EQ(entry_calls, 4);
  EXPECT_EQ(frees, 2);
}

// A request within a second of the last scan is answered from that scan;
// the first request after that scans afresh.
TEST(ClassifyScan, RequestsWithinASecondShareOneScan) {
  presented = {wifi(2)};
  table_fails = false;
  entry_calls = frees = 0;
  // The time in milliseconds is passed in, so the test moves the clock itself and need not wait.
  const uint64_t t0 = 5000000;
  EXPECT_EQ(connection_type_for_request(fake, t0), ConnectionType::wifi);
  EXPECT_EQ(frees, 1);
  presented = {wired(3)};  // the machine changed: seen from the next scan on
  // The table now says wired, yet up to 999 ms after the scan the old answer has to come back.
  for (uint64_t later : {0u, 1u, 500u, 999u}) {
    EXPECT_EQ(connection_type_for_request(fake, t0 + later), ConnectionType::wifi) << later;
  }
  EXPECT_EQ(frees, 1);
  // At exactly 1000 ms the old answer has expired.
  EXPECT_EQ(connection_type_for_request(fake, t0 + 1000), ConnectionType::ethernet);
  EXPECT_EQ(frees, 2);
  // The second counts from the latest scan, at t0 + 1000, so t0 + 1999 is only 999 ms later and
  // brings no new one.
  EXPECT_EQ(connection_type_for_request(fake, t0 + 1999), ConnectionType::ethernet);
  EXPECT_EQ(frees, 2);
  // A clock that went back scans afresh.
  presented = {wwan(4)};
  // t0 lies 1000 ms before the last scan. Were the kept answer used for earlier times, it would
  // last until the clock had caught up again.
  EXPECT_EQ(connection_type_for_request(fake, t0), ConnectionType::wireless_wan);
  EXPECT_EQ(frees, 3);
  // A table that cannot be had is an answer too, for the same second.
  table_fails = true;
  EXPECT_EQ(connection_type_for_request(fake, t0 + 5000), ConnectionType::unknown);
  table_fails = false;
  // The table is available again, but the failed scan was 500 ms ago and its answer still holds.
  // At t0 + 6000 the second is over and the wwan row is seen.
  EXPECT_EQ(connection_type_for_request(fake, t0 + 5500), ConnectionType::unknown);
  EXPECT_EQ(connection_type_for_request(fake, t0 + 6000), ConnectionType::wireless_wan);
}

TEST(ClassifyScan, NoTableGivesUnknownAndFreesNothing) {
  presented = {wired(1)};
  table_fails = true;
  entry_calls = frees = 0;
  EXPECT_EQ(get_connection_type(fake), ConnectionType::unknown);
  // Without a table there is nothing to ask about and nothing to free; a call to the free function
  // here would pass it a pointer that was never handed out.
  EXPECT_EQ(entry_calls, 0);
  EXPECT_EQ(frees, 0);
  table_fails = false;
}

bool valid_type(ConnectionType type) {
  // There is no default case, so a value outside the list falls through to false, and a compiler
  // can warn when a new enumerator is not listed.
  switch (type) {
    case ConnectionType::ethernet:
    case ConnectionType::wifi:
    case ConnectionType::wireless_wan:
    case ConnectionType::ethernet_unspecified:
    case ConnectionType::unknown:
      return true;
  }
  return false;
}

// Wine reports no physical medium: its hardware interfaces classify as
// Ethernet of an unspecified medium, or as unknown without one.
TEST(ClassifySystem, WinesRealTable) {
  ConnectionType type = get_connection_type();
  // The answer depends on the machine, so the test asks only for a valid value and the same one
  // twice, and prints it for the reader.
  EXPECT_TRUE(valid_type(type)) << int(type);
  EXPECT_EQ(get_connection_type(), type);
  std::fprintf(stderr, "connection type on this machine: %d\n", int(type));
}

// The module's reply: exactly two bytes to the requester, for every request.
TEST(ConnectionReply, TwoBytesToTheRequesterForEveryRequest) {
  test::GameHost host("connection");
  // The expected byte comes from a direct call, since it differs from machine to machine.
  ConnectionType type = get_connection_type();
  // One request is the bare message byte and the other carries seven more; the reply must not
  // depend on them.
  for (bytes request : {bytes{36}, bytes{36, 1, 2, 3, 4, 5, 6, 7}}) {
    // Cleared for each request, so the count of one below covers this reply alone.
    host_sent_clear();
    host.peer.deliver(request);
    sockaddr_in from{};
    auto reply = host.peer.receive(2000, &from);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (bytes{37, uint8_t(type)}));
    // The reply must come from the host's own address, the one the requester sent to, and not from
    // another socket.
    EXPECT_TRUE(test::same_address(from, host_net_address()));
    ASSERT_EQ(host_sent().size(), 1u);
    // 16 is the size of an IPv4 socket address.
    EXPECT_EQ(host_sent()[0].to_length, 16);
    EXPECT_TRUE(test::same_address(host_sent()[0].to, host.peer.address()));
  }
  EXPECT_EQ(host.log(), "");  // no diagnostic line
  EXPECT_EQ(host_switch_stats().register_faults, 0u) << host_switch_stats().last_fault;
  EXPECT_EQ(host_switch_stats().frame_faults, 0u) << host_switch_stats().last_fault;
}

// A flood of requests queued at once: every one is answered, each with its
// own two bytes, to its own sender.
TEST(ConnectionReply, EveryRequestOfAFloodIsAnswered) {
  test::GameHost host("connection-flood");
  LoopbackPeer other;
  ConnectionType type = get_connection_type();
  const int flood = 100;
  // Even numbers go out from the host's peer and odd ones from the other, 50 each, so replies sent
  // to the wrong address would upset both counts.
  for (int i = 0; i < flood; ++i) (i % 2 ? other : host.peer).send({36, uint8_t(i)});
  // All requests are sent before the host takes the first, so it works through a full queue in one
  // go.
  EXPECT_EQ(host_net_receive(2000, flood), flood);
  for (LoopbackPeer* peer : {&host.peer, &other}) {
    for (int i = 0; i < flood / 2; ++i) {
      auto reply = peer->receive(2000);
      ASSERT_TRUE(reply) << i;
      EXPECT_EQ(*reply, (bytes{37, uint8_t(type)}));
    }
    // After its 50 replies a peer must get nothing more; the short wait gives a stray one time to
    // arrive.
    EXPECT_FALSE(peer->receive(100));
  }
  // Each message that entered the switch also came out of it, so no reply path left the host's
  // loop early.
  EXPECT_EQ(host_switch_stats().continued, host_switch_stats().dispatched);
  EXPECT_EQ(host_switch_stats().register_faults, 0u) << host_switch_stats().last_fault;
}

}  // namespace
