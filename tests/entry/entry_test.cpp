// The loader's entry points and the module's start-up and shutdown in the
// test host: exports, title and factory, the module counter and the case
// for 36, every recorded byte given back by AtExit, a second Initialize,
// unloading while the host goes on and loading again, two modules of this
// kind in one host, and host pages whose protection cannot be changed.
#include "tests/score/game_host.h"

#include <cstring>
#include <iterator>
#include <ostream>

#include "host/d3d.h"
#include "host/textures.h"
#include "tests/support/protect_refusal.h"
#include "tests/support/score_screen.h"

namespace {

using bytes = std::vector<uint8_t>;

// Every byte of the host that start-up records and AtExit gives back.
struct recorded_bytes_s {
  uintptr_t address;
  size_t size;
};
const recorded_bytes_s recorded[] = {
    {host_game_event_slot.address, 4},    {host_reset_scene_slot.address, 4},
    {host_menu_scene_slot.address, 4},    {host_vs_select_slot.address, 4},
    {host_net_select_slot_a.address, 4},  {host_net_select_slot_b.address, 4},
    {host_vs_loading_slot.address, 4},    {host_net_loading_slot_a.address, 4},
    {host_net_loading_slot_b.address, 4}, {host_watch_loading_slot.address, 4},
    {host_battle_slot.address, 4},        {host_send_site.address, 5},
    {host_match_call_site.address, 5},    {host_closesocket_site.address, 6},
};

std::vector<bytes> snapshot() {
  std::vector<bytes> all;
  for (const auto& r : recorded) {
    const auto* p = reinterpret_cast<const uint8_t*>(r.address);
    all.emplace_back(p, p + r.size);
  }
  return all;
}

uint8_t counter() { return host_ref<uint8_t>(host_module_counter); }

bool in_module(HMODULE module, uint32_t address) {
  HMODULE owner = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(uintptr_t(address)), &owner);
  return owner == module;
}

TEST(Entry, ExportsAnswerTheLoader) {
  test::GameHost host("entry-exports", "", L"", L"marvane.dll", false);
  LoadedModule& m = host.copy.module;
  EXPECT_EQ(reinterpret_cast<void*>(m.initialize_main_menu), reinterpret_cast<void*>(m.initialize_engine_menu));
  // Any argument, or none: the low byte of EAX is 1.
  auto check_without_arguments =
      reinterpret_cast<uint32_t (*)()>(reinterpret_cast<void*>(m.check_version));
  EXPECT_EQ(check_without_arguments() & 0xFF, 1u);
  EXPECT_TRUE(m.check_version(nullptr));
  EXPECT_TRUE(m.check_version(reinterpret_cast<const void*>(0xDEADBEEF)));

  // The title and the factory, before Initialize: 8 bytes and one cell, nothing more.
  char title[64];
  std::memset(title, 0xCC, sizeof title);
  uint32_t cells[3] = {0x11111111, 0x22222222, 0x33333333};
  m.initialize_engine_menu(title, &cells[1]);
  EXPECT_EQ(std::memcmp(title, "Marvane", 8), 0);
  for (size_t i = 8; i < sizeof title; ++i) EXPECT_EQ(uint8_t(title[i]), 0xCC) << i;
  EXPECT_EQ(cells[0], 0x11111111u);
  EXPECT_EQ(cells[2], 0x33333333u);
  EXPECT_TRUE(in_module(m.handle, cells[1]));

  // The factory works without Initialize: a menu object for the host's routine.
  auto factory = reinterpret_cast<uint32_t (*)()>(cells[1]);
  EXPECT_EQ(factory(), host_activate_menu_result);
  ASSERT_EQ(host_menu_activations().size(), 1u);
  EXPECT_TRUE(host_menu_frame());
  host_set_leave_requested(1);
  EXPECT_FALSE(host_menu_frame());
  EXPECT_EQ(host_menu_stats().destroys, 1);
  EXPECT_TRUE(host_menu_stats().conventions_kept);
  host_set_leave_requested(0);

  EXPECT_TRUE(m.initialize(m.handle, nullptr));
}

TEST(Entry, FirstModuleRegistersTheConnectionReply) {
  test::lay_host();
  ASSERT_EQ(counter(), 0);
  test::GameHost host("entry-first");
  EXPECT_EQ(counter(), 1);
  MEMORY_BASIC_INFORMATION page{};
  VirtualQuery(reinterpret_cast<void*>(host_module_counter), &page, sizeof page);
  // Writable and not executable from now on (an image page reports the copy-on-write form).
  EXPECT_TRUE(page.Protect == PAGE_READWRITE || page.Protect == PAGE_WRITECOPY) << std::hex << page.Protect;
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 35);
  host.peer.deliver({36});
  auto reply = host.peer.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->size(), 2u);
  EXPECT_EQ((*reply)[0], 37);
}

TEST(Entry, LaterModuleLeavesTheConnectionReply) {
  test::lay_host();
  host_ref<uint8_t>(host_module_counter) = 1;  // another module of this kind started first
  test::GameHost host("entry-later");
  EXPECT_EQ(counter(), 2);
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 32);
  host.peer.deliver({36});
  EXPECT_FALSE(host.peer.receive(200));
  EXPECT_EQ(host.score(), std::make_pair(0, 0));  // its other cases are there
}

TEST(Entry, AtExitGivesEveryRecordedByteBack) {
  test::lay_host();
  std::vector<bytes> before = snapshot();
  test::GameHost host("entry-atexit");
  std::vector<bytes> started = snapshot();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NE(started[i], before[i]) << "record " << i;
  host.copy.module.at_exit();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(counter(), 1);  // stays raised
  // The widened switch and its cases stay.
  EXPECT_NE(host_ref<uint32_t>(host_packet_switch_table), host_packet_table);
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 35);
  host_method_runs_clear();
  host.log();
  host_game_event(0);
  EXPECT_EQ(host_method_runs().size(), 1u);
  EXPECT_EQ(host.log(), "");  // the host's own method only
  EXPECT_EQ(host.score(), std::make_pair(0, 0));
  // A second AtExit finds the lists empty.
  host.copy.module.at_exit();
  EXPECT_EQ(snapshot(), before);
}

// Host pages whose protection cannot be changed, one byte at a time, at
// start-up or at AtExit.
enum class Phase { start_up, at_exit };

struct refusal_case_s {
  const char* name;
  uintptr_t refused;  // a byte of the range that cannot be made writable
  Phase when;
  // What the host shows after that phase.
  void (*check)(test::GameHost& host);
};

std::ostream& operator<<(std::ostream& os, const refusal_case_s& c) { return os << c.name; }

// Start-up writes nothing at the counter's byte and goes on; the counter is
// neither read nor raised, and no connection-type case is registered.
void counter_left_alone(test::GameHost& host) {
  EXPECT_EQ(counter(), 0);
  host.peer.deliver({36});
  EXPECT_FALSE(host.peer.receive(200));
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 32);
  EXPECT_EQ(host.score(), std::make_pair(0, 0));  // the network cases are there
}

// The host's own switch, table and bound; its cases answer as before, and
// the rest of start-up went on.
void switch_left_alone(test::GameHost& host) {
  EXPECT_EQ(host_ref<uint32_t>(host_packet_switch_table), host_packet_table);
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 13);
  host.peer.deliver({32});
  EXPECT_FALSE(host.peer.receive(200));
  host.peer.deliver({host_ping_id});
  auto reply = host.peer.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->size(), size_t(host_ping_reply_size));
  EXPECT_EQ(counter(), 1);
}

// A range that kept the module's replacement through AtExit: the module
// stays installed, so the loader's next start-up changes nothing, and every
// scene method and the send reach the host's own routine once.
void kept_replacement_never_taken_for_the_host_method(test::GameHost& host) {
  const std::vector<bytes> after_exit = snapshot();
  EXPECT_TRUE(host.copy.start());
  EXPECT_EQ(snapshot(), after_exit);
  EXPECT_EQ(counter(), 1);
  for (int s = 0; s < host_scene_count; ++s) {
    host_method_runs_clear();
    host_call_s call = host_run_scene(HostScene(s), 0, 0x80000000u);
    EXPECT_EQ(call.result, host_scene_result(HostScene(s))) << s;
    EXPECT_EQ(host_method_runs().size(), 1u) << s;
  }
  bytes out(60, 0);
  out[0] = 13;
  out[1] = 4;
  EXPECT_TRUE(host_net_send(out, 60, host.peer.address()).convention_kept);
  EXPECT_TRUE(host.peer.receive());
  host.copy.module.at_exit();
  EXPECT_EQ(snapshot(), after_exit);
}

class EntryRefusedProtection : public testing::TestWithParam<refusal_case_s> {};

TEST_P(EntryRefusedProtection, OnlyThatRangeStaysAsItWas) {
  const refusal_case_s& c = GetParam();
  test::lay_host();
  const std::vector<bytes> before = snapshot();
  test::GameHost host(std::string("entry-refused-") + c.name, "", L"", L"marvane.dll", false);
  test::ProtectRefusal refusal(host.copy.module.handle);
  ASSERT_TRUE(refusal.watching());

  if (c.when == Phase::start_up) refusal.refuse(c.refused);
  EXPECT_TRUE(host.copy.start());
  const std::vector<bytes> started = snapshot();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NE(started[i], before[i]) << "record " << i;
  if (c.when == Phase::start_up) {
    EXPECT_GT(refusal.refusals(), 0u);
    c.check(host);
    host.copy.module.at_exit();
    EXPECT_EQ(snapshot(), before);
    return;
  }

  refusal.refuse(c.refused);
  host.copy.module.at_exit();
  EXPECT_GT(refusal.refusals(), 0u);
  refusal.refuse(0);
  // The refused record keeps the module's bytes; every other one is back.
  std::vector<bytes> expected = before;
  for (size_t i = 0; i < std::size(recorded); ++i) {
    if (c.refused - recorded[i].address < recorded[i].size) expected[i] = started[i];
  }
  EXPECT_EQ(snapshot(), expected);
  c.check(host);
}

const refusal_case_s refusal_cases[] = {
    {"CounterAtStartUp", host_module_counter, Phase::start_up, counter_left_alone},
    {"SwitchAtStartUp", host_packet_switch_table, Phase::start_up, switch_left_alone},
    {"BattleSlotAtExit", host_battle_slot.address, Phase::at_exit, kept_replacement_never_taken_for_the_host_method},
    {"SendSiteAtExit", host_send_site.address + 1, Phase::at_exit, kept_replacement_never_taken_for_the_host_method},
};
INSTANTIATE_TEST_SUITE_P(Ranges, EntryRefusedProtection, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case_s>& info) { return info.param.name; });

TEST(Entry, AtExitWithoutInitializeChangesNothing) {
  test::lay_host();
  std::vector<bytes> before = snapshot();
  test::GameHost host("entry-noinit", "", L"", L"marvane.dll", false);
  host.copy.module.at_exit();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(counter(), 0);
  EXPECT_EQ(host_ref<uint32_t>(host_packet_switch_table), host_packet_table);
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 13);
}

TEST(Entry, SecondInitializeIsIgnored) {
  test::lay_host();
  std::vector<bytes> before = snapshot();
  test::GameHost host("entry-twice");
  std::vector<bytes> started = snapshot();
  EXPECT_TRUE(host.copy.module.initialize(host.copy.module.handle, nullptr));
  EXPECT_EQ(snapshot(), started);
  EXPECT_EQ(counter(), 1);
  // Each replacement still reaches the host's own method, once.
  for (int s = 0; s < host_scene_count; ++s) {
    host_method_runs_clear();
    host_call_s call = host_run_scene(HostScene(s), 0, 0);
    EXPECT_EQ(call.result, host_scene_result(HostScene(s))) << s;
    EXPECT_EQ(host_method_runs().size(), 1u) << s;
  }
  host.copy.module.at_exit();
  EXPECT_EQ(snapshot(), before);
}

// The host's frame with the battle scene in its drawing phase; the pixels
// that differ from the host's clear colour.
int battle_frame_pixels() {
  EXPECT_TRUE(host_frame([] { host_battle_frame(0, 0x80000000u); }));
  return screen::drawn_count(host_read_pixels());
}

WNDPROC window_proc() {
  return reinterpret_cast<WNDPROC>(GetWindowLongW(host_ref<HWND>(host_main_window), GWL_WNDPROC));
}

// What the host does after the loader has unloaded the module: datagrams of
// every first byte (the switch is still widened), frames and a reset of the
// hooked device, and messages to the subclassed window. Nothing may reach
// unmapped code.
void host_goes_on(test::GameHost& host) {
  host_switch_stats_clear();
  for (int first = 0; first < 256; ++first) host.peer.deliver({uint8_t(first), 4, 2, 3, 4, 5});
  host.peer.deliver(bytes(98, 13));
  while (host.peer.receive(100)) {
  }
  EXPECT_EQ(host_switch_stats().dispatched, 257u);
  EXPECT_EQ(host_switch_stats().continued, 257u);
  EXPECT_EQ(host_switch_stats().register_faults, 0u) << host_switch_stats().last_fault;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(battle_frame_pixels(), 0) << "nothing is drawn";
  EXPECT_EQ(host_reset_device(), D3D_OK);
  HWND window = host_ref<HWND>(host_main_window);
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 100));
  SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(window, WM_KEYUP, VK_SPACE, 0);
  host_pump_messages();
  EXPECT_EQ(battle_frame_pixels(), 0);
}

// The loader's real sequence: start, AtExit, unload, the host goes on, load
// and start again, twice over. Each time the module is fully installed again
// and AtExit gives every recorded byte back.
TEST(Entry, UnloadedWhileTheHostGoesOnAndLoadedAgain) {
  host_image_init();
  host_textures_init();
  test::lay_host();
  host_set_game_mode(2);
  std::vector<bytes> before = snapshot();
  test::GameHost host("entry-reload");
  ASSERT_NE(host_create_device(), nullptr);
  EXPECT_GT(battle_frame_pixels(), 50) << "the score is drawn";
  std::vector<bytes> started = snapshot();
  WNDPROC subclassed = window_proc();

  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    host.copy.unload();
    EXPECT_EQ(snapshot(), before);
    host_goes_on(host);
    EXPECT_EQ(window_proc(), subclassed);

    ASSERT_TRUE(host.copy.load());
    ASSERT_TRUE(host.copy.start());
    EXPECT_EQ(snapshot(), started) << "the scenes and call sites are the module's again";
    EXPECT_TRUE(host.copy.module.initialize(host.copy.module.handle, nullptr));  // ignored
    for (int s = 0; s < host_scene_count; ++s) {
      host_method_runs_clear();
      host_call_s call = host_run_scene(HostScene(s), 0, 0x80000000u);
      EXPECT_EQ(call.result, host_scene_result(HostScene(s))) << s;
      EXPECT_EQ(host_method_runs().size(), 1u) << s;
    }
    host.log();
    host.peer.deliver({33, 4, 0, 2, 0});
    EXPECT_EQ(host.log(), "sync_score from 4:2\n\n");
    EXPECT_EQ(host.score(), std::make_pair(4, 2));
    host_game_event(0);
    host_set_players(1, 0);
    host_game_event(5);
    EXPECT_NE(host.log().find("update score:\t5:2\n"), std::string::npos);
    host.peer.deliver({36});
    auto reply = host.peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 37);
    host_case_records_clear();
    bytes m(98, 0x21);
    m[0] = 13;
    m[1] = 4;
    m[4] = 9;
    m[49] = 8;
    host.peer.deliver(m);
    EXPECT_EQ(host.score(), std::make_pair(4, 3));
    EXPECT_EQ(host_case_records().size(), 1u) << "the host's own case 13 once";
    EXPECT_GT(battle_frame_pixels(), 50) << "the score is drawn again";
    host_net_close();
    ASSERT_TRUE(host_net_open());
    EXPECT_EQ(host.score(), std::make_pair(0, 0));
  }
  host.copy.unload();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(counter(), 3);  // each start-up raised it
  host_release_device();
  DestroyWindow(host_ref<HWND>(host_main_window));
}

// The factory works without Initialize; a menu object that the host holds
// is still served after the module is unloaded.
TEST(Entry, MenuHeldByTheHostOutlivesAnUnload) {
  test::GameHost host("entry-menu-unload", "", L"", L"marvane.dll", false);
  LoadedModule& m = host.copy.module;
  m.initialize_main_menu(m.title, &m.factory);
  EXPECT_EQ(loader_pick_menu_entry(m), host_activate_menu_result);
  EXPECT_TRUE(host_menu_frame());
  host.copy.unload();
  EXPECT_TRUE(host_menu_frame());
  host_set_leave_requested(1);
  EXPECT_FALSE(host_menu_frame());
  EXPECT_EQ(host_menu_stats().destroys, 1);
  EXPECT_TRUE(host_menu_stats().conventions_kept);
}

// Two modules of this kind (one DLL under two names): the later one's table
// copies the earlier one's; its 32 and 33 replace the earlier cases, its 13
// runs first and goes on into the earlier one's, its send rewrite calls the
// earlier one's; its close and spectator replacements stand alone.
TEST(Entry, TwoModulesInOneHost) {
  test::GameHost first("entry-two-a");
  test::GameHost second("entry-two-b", "", L"", L"marvane_twin.dll");
  LoopbackPeer& peer = first.peer;  // the later capture holds standard output now
  EXPECT_EQ(counter(), 2);
  second.log();

  peer.deliver({36});  // the first module's case, copied
  auto reply = peer.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[0], 37);

  peer.deliver({33, 5, 0, 6, 0});
  EXPECT_EQ(second.log(), "sync_score from 5:6\n\n");  // once: the second module's case
  EXPECT_EQ(second.score(), std::make_pair(5, 6));

  bytes m(98, 0x21);
  m[0] = 13;
  m[1] = 4;
  m[4] = 7;
  m[49] = 8;
  peer.deliver(m);
  std::string log = second.log();
  size_t dump = log.find("size: 98\n");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_NE(log.find("size: 98\n", dump + 1), std::string::npos);  // both modules dumped it
  ASSERT_EQ(host_case_records().size(), 1u);  // and the host's case got it once

  // Only the second module's score changes now; the earlier one writes last.
  peer.deliver({33, 9, 0, 9, 0});
  second.log();
  bytes out(60, 0);
  out[0] = 13;
  out[1] = 4;
  out[50] = 1;
  host_routine_s sent = host_net_send(out, 60, peer.address());
  EXPECT_TRUE(sent.convention_kept);
  EXPECT_EQ(out[4], 2 + 5);
  EXPECT_EQ(out[49], 3 + 5);
  EXPECT_EQ(second.log(), "SEND modifed score 0x0D from parent to child\n"
                         "SEND modifed score 0x0D from parent to child\n");
  peer.receive();

  // Game events pass through both; the spectator flag is the second's only.
  host_match_call(0);
  host_game_event(0);
  log = second.log();
  size_t watching = log.find("is_spec:\t1\n");
  ASSERT_NE(watching, std::string::npos);
  EXPECT_NE(log.find("is_spec:\t0\n", watching), std::string::npos);

  SOCKET socket = host_net_socket_handle();
  host_net_close();
  EXPECT_EQ(second.log(), "close socket " + std::to_string(socket) + "\n");
  ASSERT_TRUE(host_net_open());

  // The second module leaves: the first one's replacements are in place again.
  second.copy.module.at_exit();
  host_net_close();
  EXPECT_EQ(second.log(), "close socket " + std::to_string(host_closed().back().socket) + "\n");
  ASSERT_TRUE(host_net_open());
  std::fill(out.begin(), out.end(), 0);
  out[0] = 13;
  out[1] = 4;
  out[50] = 1;
  host_net_send(out, 60, peer.address());
  EXPECT_EQ(second.log(), "SEND modifed score 0x0D from parent to child\n");
  EXPECT_EQ(out[4], 5);  // the first module's score, reset by its close
}

}  // namespace
