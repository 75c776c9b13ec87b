// The scene replacements in the test host: each runs the host's method
// exactly once with its object and arguments and gives back its result, keeps
// the host's calling convention, and calls draw_score exactly when the
// display options and the game mode say so.
#include "tests/score/probe.h"

namespace {

using test::net;
using test::vs;
using test::watch;

struct mode_s {
  int32_t game, aux1, aux2;
};
constexpr mode_s m2{2, 0, 0}, m3{3, 0, 0}, m4{4, 0, 0}, m5{5, 0, 0}, m6{6, 0, 0}, m1{1, 0, 0};
constexpr mode_s m0{0, 0, 0};
constexpr mode_s m9{3, 2, 5};        // the one combination no display group covers
constexpr mode_s m3_aux1{3, 2, 4};   // one word off: mode 3 after all
constexpr mode_s m3_aux2{3, 1, 5};

struct row_s {
  const char* name;
  HostScene scene;
  std::vector<std::string> ini;  // "Section/Key=value" lines
  mode_s mode;
  uint32_t b;  // the battle method's second word
  int draws;
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const row_s& row, std::ostream* out) { *out << row.name; }

const row_s rows[] = {
    {"vs_select_mode_2", HostScene::vs_select, {}, m2, 0, 1},
    {"vs_select_mode_3", HostScene::vs_select, {}, m3, 0, 1},
    {"vs_select_mode_4", HostScene::vs_select, {}, m4, 0, 0},
    {"vs_select_mode_9", HostScene::vs_select, {}, m9, 0, 0},
    {"vs_select_mode_3_aux1_off", HostScene::vs_select, {}, m3_aux1, 0, 1},
    {"vs_select_mode_3_aux2_off", HostScene::vs_select, {}, m3_aux2, 0, 1},
    {"vs_select_group_off", HostScene::vs_select, {vs + "Show on VsPlayer/VsCom=0"}, m2, 0, 0},
    {"vs_select_screen_off", HostScene::vs_select, {vs + "Show on character select=0"}, m2, 0, 0},
    {"net_select_a_any_mode", HostScene::net_select_a, {}, m0, 0, 1},
    {"net_select_b_mode_9", HostScene::net_select_b, {}, m9, 0, 1},
    {"net_select_a_group_off", HostScene::net_select_a, {net + "Show on network=0"}, m4, 0, 0},
    {"net_select_b_screen_off", HostScene::net_select_b, {net + "Show on character select=0"}, m4, 0, 0},
    {"vs_loading_default_off", HostScene::vs_loading, {}, m2, 0, 0},
    {"vs_loading_on_mode_3", HostScene::vs_loading, {vs + "Show on loading screen=1"}, m3, 0, 1},
    {"vs_loading_on_mode_9", HostScene::vs_loading, {vs + "Show on loading screen=1"}, m9, 0, 0},
    {"vs_loading_on_mode_5", HostScene::vs_loading, {vs + "Show on loading screen=1"}, m5, 0, 0},
    {"net_loading_a_default_off", HostScene::net_loading_a, {}, m4, 0, 0},
    {"net_loading_a_on_any_mode", HostScene::net_loading_a, {net + "Show on loading screen=1"}, m1, 0, 1},
    {"net_loading_b_on_mode_9", HostScene::net_loading_b, {net + "Show on loading screen=1"}, m9, 0, 1},
    {"net_loading_b_group_off", HostScene::net_loading_b,
     {net + "Show on loading screen=1", net + "Show on network=0"}, m4, 0, 0},
    {"watch_loading_default_on", HostScene::watch_loading, {}, m2, 0, 1},
    {"watch_loading_group_off", HostScene::watch_loading, {watch + "Show on watching=0"}, m6, 0, 0},
    {"watch_loading_screen_off", HostScene::watch_loading, {watch + "Show on loading screen=0"}, m6, 0, 0},
    {"battle_mode_2", HostScene::battle, {}, m2, 0x80000000, 1},
    {"battle_mode_3_low_bits_set", HostScene::battle, {}, m3, 0x80FFFFFF, 1},
    {"battle_mode_4", HostScene::battle, {}, m4, 0x80123456, 1},
    {"battle_mode_5", HostScene::battle, {}, m5, 0x80000001, 1},
    {"battle_mode_6", HostScene::battle, {}, m6, 0x80000000, 1},
    {"battle_mode_9", HostScene::battle, {}, m9, 0x80000000, 0},
    {"battle_mode_1", HostScene::battle, {}, m1, 0x80000000, 0},
    {"battle_top_byte_7f", HostScene::battle, {}, m2, 0x7FFFFFFF, 0},
    {"battle_top_byte_81", HostScene::battle, {}, m2, 0x81000000, 0},
    {"battle_top_byte_0", HostScene::battle, {}, m4, 0x00000080, 0},
    {"battle_net_option_off", HostScene::battle, {net + "Show on battle=0"}, m4, 0x80000000, 0},
    {"battle_net_group_off_no_fallthrough", HostScene::battle, {net + "Show on network=0"}, m5, 0x80000000, 0},
    {"battle_vs_option_off", HostScene::battle, {vs + "Show on battle=0"}, m3, 0x80000000, 0},
    {"battle_vs_group_off", HostScene::battle, {vs + "Show on VsPlayer/VsCom=0"}, m2, 0x80000000, 0},
    {"battle_watch_option_off", HostScene::battle, {watch + "Show on battle=0"}, m6, 0x80000000, 0},
    {"battle_watch_group_off", HostScene::battle, {watch + "Show on watching=0"}, m6, 0x80000000, 0},
    {"battle_other_groups_off_mode_4", HostScene::battle,
     {vs + "Show on VsPlayer/VsCom=0", watch + "Show on watching=0"}, m4, 0x80000000, 1},
    {"reset_never_draws", HostScene::reset, {}, m2, 0x80000000, 0},
    {"menu_never_draws", HostScene::menu, {}, m2, 0x80000000, 0},
};

class Scenes : public testing::TestWithParam<row_s> {};

TEST_P(Scenes, HostMethodOnceResultUnchangedAndDrawnByTheRules) {
  const row_s& row = GetParam();
  test::ProbeHost host("scenes", row.ini);
  host_set_game_mode(row.mode.game, row.mode.aux1, row.mode.aux2);
  host_method_runs_clear();
  const uint32_t a = 0x13572468;
  host_call_s call = host_run_scene(row.scene, a, row.b);

  EXPECT_EQ(call.result, host_scene_result(row.scene));
  EXPECT_TRUE(call.convention_kept);
  ASSERT_EQ(host_method_runs().size(), 1u);
  const host_method_run_s& run = host_method_runs()[0];
  EXPECT_EQ(run.scene, row.scene);
  EXPECT_EQ(run.self, host_scene_object(row.scene));
  ASSERT_EQ(run.arg_count, uint32_t(host_scene_arg_count(row.scene)));
  if (run.arg_count == 2) {
    EXPECT_EQ(run.args[0], a);
    EXPECT_EQ(run.args[1], row.b);
  }
  EXPECT_EQ(*host.draws, row.draws);
  EXPECT_EQ(host.log(), "");
}

INSTANTIATE_TEST_SUITE_P(Rules, Scenes, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<row_s>& info) { return info.param.name; });

// Every slot holds a replacement after start-up; each keeps the convention
// across many calls with ESP aligned every way, also when it draws.
TEST(ScenesAll, EverySlotReplacedAndConventionKeptOnRepeatedCalls) {
  test::ProbeHost host("scenes-all", {vs + "Show on loading screen=1", net + "Show on loading screen=1"});
  host_set_game_mode(2);
  for (int s = 0; s < host_scene_count; ++s) {
    auto scene = HostScene(s);
    EXPECT_NE(host_ref<uint32_t>(host_scene_slot(scene)), host_scene_method(scene)) << s;
    for (int i = 0; i < 8; ++i) {
      host_method_runs_clear();
      host_call_s call = scene == HostScene::game_event ? host_game_event(7) : host_run_scene(scene, 1, 0x80000000);
      EXPECT_EQ(call.result, host_scene_result(scene)) << s;
      EXPECT_TRUE(call.convention_kept) << s;
      EXPECT_EQ(host_method_runs().size(), 1u) << s;
    }
  }
  // vs select, both network selects, the three loading screens with the
  // options on, watch loading, battle: 8 scenes x 8 calls.
  EXPECT_EQ(*host.draws, 8 * 8);
}

// The reset scene clears the series, the rounds and the announcement before
// the host's method runs.
TEST(ResetScene, ClearsScoreRoundsAndAnnouncement) {
  test::GameHost host("reset");
  host.peer.deliver({33, 3, 0, 2, 0});
  host_game_event(0);
  host_game_event(1);
  host_set_players(2, 1);
  host_game_event(3);
  EXPECT_EQ(host.score(), std::make_pair(3, 2));
  host_cues_clear();
  host_method_runs_clear();
  host_call_s call = host_run_scene(HostScene::reset, 0xAAAA0001, 0xBBBB0002);
  EXPECT_EQ(call.result, host_scene_result(HostScene::reset));
  EXPECT_TRUE(call.convention_kept);
  ASSERT_EQ(host_method_runs().size(), 1u);
  EXPECT_EQ(host_method_runs()[0].args[0], 0xAAAA0001u);
  EXPECT_EQ(host_method_runs()[0].args[1], 0xBBBB0002u);
  EXPECT_EQ(host.score(), std::make_pair(0, 0));
  host.log();
  // Rounds are 0:0 again and no rollback is left: a repeated round end
  // restores 0:0 (the round flag stays set across the reset).
  host_set_players(1, 2);
  host_game_event(3);
  EXPECT_EQ(host.log(),
            "event: 3\nround end\nis_round_already_was_ended:\t1\n"
            "current round score:\t0:0\nrolback round score:\t0:0\n\nupdate rounds:\t0:1\n");
  // The announcement was cleared: the first peer score, even 0:0, plays the cue.
  host.peer.deliver({33, 0, 0, 0, 0});
  EXPECT_EQ(host_cues(), std::vector<int32_t>{33});
}

}  // namespace
