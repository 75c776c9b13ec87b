// Registering cases in the host's receive switch, in this program (the test
// host) with the registration code linked in: the widening from the host's
// table or from a table another module put in force, the bound byte, the
// message box for an id outside 1..255, datagrams through the real switch to
// the registered cases, and an operand or bound whose protection cannot be
// changed.
#include "tests/score/game_host.h"

#include "keeper/network.h"
#include "tests/support/protect_refusal.h"

namespace {

using bytes = std::vector<uint8_t>;

uint32_t& switch_table_operand() { return host_ref<uint32_t>(host_packet_switch_table); }
uint8_t switch_bound() { return host_ref<uint8_t>(host_packet_switch_bound); }

class Switch : public testing::Test {
 protected:
  void SetUp() override {
    test::lay_host();
    host_answer_message_boxes();
  }
  void TearDown() override {
    EXPECT_EQ(host_switch_stats().register_faults, 0u) << host_switch_stats().last_fault;
    EXPECT_EQ(host_switch_stats().frame_faults, 0u) << host_switch_stats().last_fault;
  }
};

TEST_F(Switch, FirstRegistrationTakesOverTheHostsCases) {
  ASSERT_EQ(switch_table_operand(), host_packet_table);
  ASSERT_EQ(switch_bound(), 13);
  // Any code address serves as a case; the host's own case 5 records what it gets.
  uint32_t handler = host_case_address(5);
  EXPECT_EQ(register_packet_handler({32, handler}), host_packet_continue);
  EXPECT_TRUE(packet_table_installed);
  EXPECT_EQ(switch_table_operand(), reinterpret_cast<uint32_t>(packet_table));
  for (int i = 0; i < 255; ++i) {
    uint32_t expected = i < 14 ? host_case_address(i + 1) : i == 31 ? handler : host_packet_continue;
    EXPECT_EQ(packet_table[i], expected) << "entry " << i;
  }
  EXPECT_EQ(switch_bound(), 31);
  EXPECT_EQ(packet_bound, 31);
  EXPECT_EQ(register_packet_handler({33, handler}), host_packet_continue);
  EXPECT_EQ(switch_bound(), 32);
  // 13 returns the host's own case and leaves the bound.
  EXPECT_EQ(register_packet_handler({13, host_case_address(6)}), host_case_address(13));
  EXPECT_EQ(switch_bound(), 32);
  // A case replaced returns the one registered before.
  EXPECT_EQ(register_packet_handler({33, host_case_address(7)}), handler);

  LoopbackPeer peer;
  for (bytes m : {bytes{32, 1}, bytes{33, 2}, bytes{13, 3}, bytes{34, 4}, bytes{2, 5}}) peer.deliver(m);
  ASSERT_EQ(host_case_records().size(), 4u);
  EXPECT_EQ(host_case_records()[0].first_byte, 5);  // 32 went to the handler
  EXPECT_EQ(host_case_records()[0].datagram, (bytes{32, 1}));
  EXPECT_EQ(host_case_records()[1].first_byte, 7);
  EXPECT_EQ(host_case_records()[2].first_byte, 6);
  EXPECT_EQ(host_case_records()[3].first_byte, 2);  // 34 had no case
}

TEST_F(Switch, AnotherModulesTableIsCopiedWholeAndItsBoundKept) {
  // A table of 255 cases that another module put in force, with a bound of 40.
  static uint32_t other[255];
  for (int i = 0; i < 255; ++i) other[i] = i % 2 ? host_case_address(1 + i % 14) : host_packet_continue;
  host_write32(host_packet_switch_table, reinterpret_cast<uint32_t>(other));
  uint8_t forty = 40;
  host_write(host_packet_switch_bound, &forty, 1);

  EXPECT_EQ(register_packet_handler({20, host_case_address(3)}), other[19]);
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(packet_table[i], i == 19 ? host_case_address(3) : other[i]) << "entry " << i;
  }
  EXPECT_EQ(switch_bound(), 40);
  EXPECT_EQ(packet_bound, 13);  // this module wrote no bound
  EXPECT_EQ(register_packet_handler({41, host_case_address(4)}), other[40]);
  EXPECT_EQ(switch_bound(), 40);  // index 40 is admitted already
  EXPECT_EQ(register_packet_handler({42, host_case_address(4)}), other[41]);
  EXPECT_EQ(switch_bound(), 41);
}

struct bad_id_row_s {
  const char* name;
  uint32_t id;
};
[[maybe_unused]] void PrintTo(const bad_id_row_s& row, std::ostream* out) { *out << row.name; }

class BadId : public Switch, public testing::WithParamInterface<bad_id_row_s> {};

TEST_P(BadId, MessageBoxNothingRegisteredButWidened) {
  EXPECT_EQ(register_packet_handler({GetParam().id, host_case_address(2)}), 0u);
  ASSERT_EQ(host_message_boxes().size(), 1u);
  const host_message_box_s& box = host_message_boxes()[0];
  EXPECT_EQ(box.text, L"packet_id should be between 0 and 255");
  EXPECT_EQ(box.caption, L"Error");  // the system's caption for a null title
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.buttons, 1);  // MB_OK
  EXPECT_EQ(switch_table_operand(), reinterpret_cast<uint32_t>(packet_table));
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(packet_table[i], i < 14 ? host_case_address(i + 1) : host_packet_continue) << i;
  }
  EXPECT_EQ(switch_bound(), 13);
}

INSTANTIATE_TEST_SUITE_P(Ids, BadId,
                         testing::Values(bad_id_row_s{"id_0", 0}, bad_id_row_s{"id_256", 256},
                                         bad_id_row_s{"id_ffffffff", 0xFFFFFFFF}),
                         [](const testing::TestParamInfo<bad_id_row_s>& info) { return info.param.name; });

// The replaced case reaches the caller's cell before the new case goes
// live: a case that goes on into it is never entered with the cell unset.
// The cell stands on a read-only page; its write faults, and the fault
// handler sees the table entry as it is at that moment.
struct cell_watch_s {
  uint32_t* cell = nullptr;
  uint32_t entry_at_write = 0;
  int writes = 0;
} cell_watch;

LONG CALLBACK watch_cell_write(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->ExceptionInformation[0] != 1 ||
      record->ExceptionInformation[1] != uintptr_t(cell_watch.cell))
    return EXCEPTION_CONTINUE_SEARCH;
  cell_watch.entry_at_write = packet_table[12];
  ++cell_watch.writes;
  DWORD old = 0;
  VirtualProtect(cell_watch.cell, 4, PAGE_READWRITE, &old);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(Switch, ReplacedCaseIsStoredBeforeTheNewCaseGoesLive) {
  register_packet_handler({32, host_case_address(5)});  // widened
  auto* page = static_cast<uint32_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  cell_watch.cell = page;
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(page, 4, PAGE_READONLY, &old));
  void* handler = AddVectoredExceptionHandler(1, watch_cell_write);
  uint32_t replaced = register_packet_handler({13, host_case_address(6)}, page);
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(replaced, host_case_address(13));
  EXPECT_EQ(*page, host_case_address(13));
  EXPECT_EQ(cell_watch.writes, 1);
  EXPECT_EQ(cell_watch.entry_at_write, host_case_address(13)) << "the new case was live before the cell was set";
  EXPECT_EQ(packet_table[12], host_case_address(6));
}

// Bounds of 0x80 and more stay positive in the host's unsigned compare.
TEST_F(Switch, HighFirstBytesThroughTheWidenedSwitch) {
  register_packet_handler({200, host_case_address(8)});
  EXPECT_EQ(switch_bound(), 199);
  register_packet_handler({255, host_case_address(9)});
  EXPECT_EQ(switch_bound(), 254);
  LoopbackPeer peer;
  for (int first : {200, 255, 0, 129, 254}) peer.deliver({uint8_t(first), 0});
  ASSERT_EQ(host_case_records().size(), 2u);
  EXPECT_EQ(host_case_records()[0].first_byte, 8);
  EXPECT_EQ(host_case_records()[1].first_byte, 9);
  EXPECT_EQ(host_switch_stats().continued, 5u);
}

// The switch's operand cannot be made writable: the switch stays on the
// host's table, and its bound is never raised past that table's 14 cases.
TEST_F(Switch, AnOperandThatCannotBeWrittenLeavesTheSwitchAsItWas) {
  test::ProtectRefusal refusal(GetModuleHandleW(nullptr));
  ASSERT_TRUE(refusal.watching());
  refusal.refuse(host_packet_switch_table);
  EXPECT_EQ(register_packet_handler({32, host_case_address(5)}), host_packet_continue);
  EXPECT_EQ(register_packet_handler({200, host_case_address(8)}), host_packet_continue);
  EXPECT_GT(refusal.refusals(), 0u);
  EXPECT_EQ(switch_table_operand(), host_packet_table);
  EXPECT_EQ(switch_bound(), 13);
  EXPECT_EQ(packet_bound, 13);
  LoopbackPeer peer;
  for (bytes m : {bytes{32, 1}, bytes{200, 2}, bytes{3, 3}}) peer.deliver(m);
  ASSERT_EQ(host_case_records().size(), 1u);  // the host's own case 3; 32 and 200 had none
  EXPECT_EQ(host_case_records()[0].first_byte, 3);
}

// The bound cannot be made writable: it stays, the cases above it are not
// reached, and the next registration tries the bound again.
TEST_F(Switch, ABoundThatCannotBeWrittenStaysAndIsTriedAgain) {
  {
    test::ProtectRefusal refusal(GetModuleHandleW(nullptr));
    ASSERT_TRUE(refusal.watching());
    refusal.refuse(host_packet_switch_bound);
    register_packet_handler({32, host_case_address(5)});
    EXPECT_GT(refusal.refusals(), 0u);
    EXPECT_EQ(switch_table_operand(), reinterpret_cast<uint32_t>(packet_table));
    EXPECT_EQ(switch_bound(), 13);
    EXPECT_EQ(packet_bound, 13);
    LoopbackPeer peer;
    peer.deliver({32, 1});
    EXPECT_EQ(host_case_records().size(), 0u);
  }
  register_packet_handler({33, host_case_address(6)});
  EXPECT_EQ(switch_bound(), 32);
  EXPECT_EQ(packet_bound, 32);
  LoopbackPeer peer;
  for (bytes m : {bytes{32, 1}, bytes{33, 2}}) peer.deliver(m);
  ASSERT_EQ(host_case_records().size(), 2u);
  EXPECT_EQ(host_case_records()[0].first_byte, 5);
  EXPECT_EQ(host_case_records()[1].first_byte, 6);
}

}  // namespace
