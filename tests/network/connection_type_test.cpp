// The connection type: rows of an interface table presented through the
// classifier's seam, one classification against the system's (Wine's) real
// table, and the module's reply to message 36 through the real switch.
#include "tests/score/game_host.h"

#include "keeper/connection_type.h"

namespace {

using bytes = std::vector<uint8_t>;

// -- Presented rows -------------------------------------------------------------
struct presented_row_s {
  ULONG index;
  IFTYPE type;
  int medium;
  int media_type = 0;
  int tunnel = 0;
  int access = 2;  // broadcast
  bool hardware = true;
  int connected = 1;
  bool delivered = true;  // GetIfEntry2 answers for it
};

std::vector<presented_row_s> presented;
bool table_fails = false;
int entry_calls = 0;
int frees = 0;
void* last_table = nullptr;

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
  if (table_fails || level != MibIfTableRaw) return ERROR_NOT_SUPPORTED;
  size_t size = sizeof(MIB_IF_TABLE2) + presented.size() * sizeof(MIB_IF_ROW2);
  auto* t = static_cast<PMIB_IF_TABLE2>(calloc(1, size));
  t->NumEntries = ULONG(presented.size());
  // The table's own rows carry only the index; the classifier asks for each row.
  for (size_t i = 0; i < presented.size(); ++i) t->Table[i].InterfaceIndex = presented[i].index;
  *table = t;
  last_table = t;
  return NO_ERROR;
}

DWORD WINAPI fake_entry(PMIB_IF_ROW2 row) {
  ++entry_calls;
  for (const auto& wanted : presented) {
    if (wanted.index == row->InterfaceIndex) {
      if (!wanted.delivered) return ERROR_FILE_NOT_FOUND;
      *row = make_row(wanted);
      return NO_ERROR;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

void WINAPI fake_free(PVOID table) {
  EXPECT_EQ(table, last_table);
  ++frees;
  free(table);
}

const interface_source_s fake = {fake_table, fake_entry, fake_free};

constexpr IFTYPE eth = 6, wlan = 71, other_type = 24;
constexpr int m8023 = 14, mnative = 9, mwlan = 1, mwwan = 8, munspecified = 0, mcable = 2;

presented_row_s wired(ULONG index) { return {index, eth, m8023}; }
presented_row_s wifi(ULONG index, int medium = mnative) { return {index, wlan, medium}; }
presented_row_s wwan(ULONG index) { return {index, wlan, mwwan}; }
presented_row_s unspecified(ULONG index) { return {index, eth, munspecified}; }
template <typename F>
presented_row_s with(presented_row_s row, F change) {
  change(row);
  return row;
}

struct classify_row_s {
  const char* name;
  std::vector<presented_row_s> rows;
  ConnectionType expected;
};
[[maybe_unused]] void PrintTo(const classify_row_s& row, std::ostream* out) { *out << row.name; }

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
    {"cable_modem_medium", {{1, eth, mcable}}, ConnectionType::unknown},
    {"other_type_8023", {{1, other_type, m8023}}, ConnectionType::unknown},
    {"row_not_delivered_is_passed_over",
     {with(wired(1), [](presented_row_s& r) { r.delivered = false; }), wifi(2)}, ConnectionType::wifi},
    {"empty_table", {}, ConnectionType::unknown},
};

class Classify : public testing::TestWithParam<classify_row_s> {
 protected:
  void SetUp() override {
    presented = GetParam().rows;
    table_fails = false;
    entry_calls = frees = 0;
  }
};

TEST_P(Classify, RowsGiveTheType) {
  EXPECT_EQ(get_connection_type(fake), GetParam().expected);
  EXPECT_EQ(frees, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, Classify, testing::ValuesIn(classify_rows),
                         [](const testing::TestParamInfo<classify_row_s>& info) { return info.param.name; });

TEST(ClassifyScan, WiredDecidesAtOnceAndEachScanIsFresh) {
  presented = {wifi(2), wired(5), wwan(8), unspecified(9)};
  table_fails = false;
  entry_calls = frees = 0;
  EXPECT_EQ(get_connection_type(fake), ConnectionType::ethernet);
  EXPECT_EQ(entry_calls, 2);  // the scan stopped at the wired row
  EXPECT_EQ(get_connection_type(fake), ConnectionType::ethernet);
  EXPECT_EQ(entry_calls, 4);
  EXPECT_EQ(frees, 2);
}

TEST(ClassifyScan, NoTableGivesUnknownAndFreesNothing) {
  presented = {wired(1)};
  table_fails = true;
  entry_calls = frees = 0;
  EXPECT_EQ(get_connection_type(fake), ConnectionType::unknown);
  EXPECT_EQ(entry_calls, 0);
  EXPECT_EQ(frees, 0);
  table_fails = false;
}

bool valid_type(ConnectionType type) {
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
  EXPECT_TRUE(valid_type(type)) << int(type);
  EXPECT_EQ(get_connection_type(), type);
  std::fprintf(stderr, "connection type on this machine: %d\n", int(type));
}

// The module's reply: exactly two bytes to the requester, fresh for every request.
TEST(ConnectionReply, TwoBytesToTheRequesterForEveryRequest) {
  test::GameHost host("connection");
  ConnectionType type = get_connection_type();
  for (bytes request : {bytes{36}, bytes{36, 1, 2, 3, 4, 5, 6, 7}}) {
    host_sent_clear();
    host.peer.deliver(request);
    sockaddr_in from{};
    auto reply = host.peer.receive(2000, &from);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (bytes{37, uint8_t(type)}));
    EXPECT_TRUE(test::same_address(from, host_net_address()));
    ASSERT_EQ(host_sent().size(), 1u);
    EXPECT_EQ(host_sent()[0].to_length, 16);
    EXPECT_TRUE(test::same_address(host_sent()[0].to, host.peer.address()));
  }
  EXPECT_EQ(host.log(), "");  // no diagnostic line
  EXPECT_EQ(host_switch_stats().register_faults, 0u) << host_switch_stats().last_fault;
  EXPECT_EQ(host_switch_stats().frame_faults, 0u) << host_switch_stats().last_fault;
}

}  // namespace
