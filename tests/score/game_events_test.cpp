// Game events counted into the series score by the real module in the test
// host: every script's exact log, the score it leaves, and the host's own
// game-event method running once per event with the code widened.
#include "tests/score/game_host.h"

namespace {

// One event of a script. A step written as {1} leaves both values at 0, so the host still reports
// 0 and 0 for that event rather than the values of the step before.
struct step_s {
  uint8_t code;
  // Signed 16-bit values: in the script that ends with -1 against 0, player 2 wins. Read as
  // unsigned, -1 would be 65535 and player 1 would win.
  int16_t p1 = 0;  // the players' values when the host reports the event
  int16_t p2 = 0;
};

// A row of the table: the steps are played in order on a freshly loaded module, then the whole
// captured output and the final score are compared.
struct script_s {
  const char* name;
  std::vector<step_s> steps;
  // Compared character by character, so spellings such as "rolback", the tabs and the blank lines
  // must stay exactly as the module prints them.
  const char* log;
  std::pair<int, int> score;
};

// Parameters print as their names.
[[maybe_unused]] void PrintTo(const script_s& row, std::ostream* out) { *out << row.name; }

// Begins with a newline, so an empty line stands between "event: 0" and the rule. It must stay a
// plain literal, because the rows join it to their neighbours by literal concatenation.
#define START "\n============================\ngame start\n"
#define LINE "============================\n"

// A round end gives a round to the player with the higher value, and to both when equal: 4 and 4
// make 1:1. A game end compares the values first and the rounds only on a tie: 6 and 6 after
// rounds 2:1 give player 1 the game. A repeated end restores the score from before the last count,
// then counts again: 5 to 3 makes 1:0, and a second round end with 2 to 4 goes back to 0:0 and on
// to 0:1. Game start clears the rounds but not the round flag, so a round end without a round
// start counts as repeated.
const script_s scripts[] = {
    {"three_rounds_player_1_takes_two",
     {{0}, {1}, {3, 5, 3}, {1}, {3, 2, 4}, {1}, {3, 7, 1}, {5, 7, 1}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t2:1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE,
     {1, 0}},
    {"equal_values_count_both_and_minus_one_loses_to_zero",
     {{0}, {1}, {3, 4, 4}, {1}, {3, -1, 0}, {5, -1, 0}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:2\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t0:1\n" LINE,
     {0, 1}},
    {"repeated_round_end_is_undone_and_counted_with_the_new_values",
     {{0}, {1}, {3, 5, 3}, {3, 2, 4}, {5, 9, 9}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 3\nround end\nis_round_already_was_ended:\t1\n"
     "current round score:\t1:0\nrolback round score:\t0:0\n\nupdate rounds:\t0:1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t0:1\n" LINE,
     {0, 1}},
    {"repeated_game_end_is_undone_and_counted_with_the_new_values",
     {{0}, {1}, {3, 5, 3}, {5, 5, 3}, {5, 1, 9}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE
     "event: 5\ngame end\nis_game_already_was_ended:\t1\n"
     "current score:\t1:0\nrolback score:\t0:0\n\nupdate score:\t0:1\n" LINE,
     {0, 1}},
    {"equal_values_and_rounds_give_nobody_the_game_but_still_roll_back",
     {{0}, {5, 3, 3}, {5, 3, 3}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t0:0\n" LINE
     "event: 5\ngame end\nis_game_already_was_ended:\t1\n"
     "current score:\t0:0\nrolback score:\t0:0\n\nupdate score:\t0:0\n" LINE,
     {0, 0}},
    {"equal_values_after_rounds_2_1_give_player_1_the_game",
     {{0}, {1}, {3, 5, 3}, {1}, {3, 5, 3}, {1}, {3, 3, 5}, {5, 6, 6}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t2:0\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t2:1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE,
     {1, 0}},
    {"game_start_keeps_the_score_and_the_round_flag",
     {{0}, {1}, {3, 5, 3}, {5, 5, 3}, {0}, {3, 1, 2}, {5, 1, 2}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t0\n"
     "event: 3\nround end\nis_round_already_was_ended:\t1\n"
     "current round score:\t0:0\nrolback round score:\t0:0\n\nupdate rounds:\t0:1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:1\n" LINE,
     {1, 1}},
    {"round_ends_after_game_end_count_on_and_the_rounds_decide_a_repeated_end",
     {{0}, {1}, {3, 5, 3}, {5, 2, 2}, {1}, {3, 1, 4}, {1}, {3, 1, 4}, {5, 2, 2}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:2\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t1\n"
     "current score:\t1:0\nrolback score:\t0:0\n\nupdate score:\t0:1\n" LINE,
     {0, 1}},
    {"other_codes_write_only_the_event_line",
     {{2}, {4}, {6}, {200}, {255}},
     "event: 2\nevent: 4\nevent: 6\nevent: 200\nevent: 255\n",
     {0, 0}},
    {"a_series_of_two_games",
     {{0}, {1}, {3, 1, 0}, {5, 1, 0}, {0}, {1}, {3, 0, 1}, {1}, {3, 1, 0}, {1}, {3, 1, 0}, {5, 1, 0}},
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:0\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t1:0\n" LINE
     "event: 0\n" START "is_spec:\t0\nis_sync:\t0\nis_game_was_not_ended:\t0\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t0:1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t1:1\n"
     "event: 1\nround start\n"
     "event: 3\nround end\nis_round_already_was_ended:\t0\nupdate rounds:\t2:1\n"
     "event: 5\ngame end\nis_game_already_was_ended:\t0\nupdate score:\t2:0\n" LINE,
     {2, 0}},
};

class GameEvents : public testing::TestWithParam<script_s> {};

TEST_P(GameEvents, LogScoreAndHostMethod) {
  const script_s& script = GetParam();
  // Output is captured from the module's load on, so anything printed during start-up would also
  // show up in the log compared below.
  test::GameHost host("events");
  // The runs are later matched to the steps by index, so runs recorded before the first event must
  // be dropped.
  host_method_runs_clear();
  for (const step_s& step : script.steps) {
    // Must come before the event, since the module reads the values while it handles the event.
    host_set_players(step.p1, step.p2);
    // The host's word carries noise above the code's byte.
    host_call_s call = host_game_event(step.code, 0xA5C3E100u);
    // The caller must get the result of the host's own method, even though the module's
    // replacement handles the call first.
    EXPECT_EQ(call.result, host_scene_result(HostScene::game_event)) << int(step.code);
    EXPECT_TRUE(call.convention_kept) << int(step.code);
  }
  // Must be read before host.score(), which clears the captured output.
  EXPECT_EQ(host.log(), script.log);

  // The host's method ran once per event, last, with its object and the code widened.
  const auto& runs = host_method_runs();
  // Stops the test on a mismatch, because the loop below uses the index of a run to look up its
  // step.
  ASSERT_EQ(runs.size(), script.steps.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].scene, HostScene::game_event);
    EXPECT_EQ(runs[i].self, host_scene_object(HostScene::game_event));
    EXPECT_EQ(runs[i].arg_count, 1u);
    // The full word is compared, so the noise above the byte must be gone and the code
    // zero-extended: 255 arrives as 255, where sign extension would give 0xFFFFFFFF.
    EXPECT_EQ(runs[i].args[0], script.steps[i].code) << "step " << i;
  }
  // The score is asked for over the socket. A missing or malformed reply yields -1:-1, which
  // matches no row, so a silent module fails here too.
  EXPECT_EQ(host.score(), script.score);
}

// The script's name becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, GameEvents, testing::ValuesIn(scripts),
                         [](const testing::TestParamInfo<script_s>& info) { return info.param.name; });

// The module reads the players through the battle object at the moment of
// each end, whatever object the game-event method is called on.
TEST(GameEventsPlayers, ReadThroughTheBattleObjectAtEachEnd) {
  test::GameHost host("events-players");
  host_game_event(0);
  // Clears the round flag, so the round end below counts as a first one and not as a repeat.
  host_game_event(1);
  // The extremes of the type: player 1 wins the round 32767 to -32768. A 16-bit difference would
  // wrap to -1 and name the wrong winner.
  host_set_players(int16_t(0x7FFF), int16_t(-32768));
  host_game_event(3);
  // Swapped between the two ends, so values remembered from the round end would give the game to
  // player 1.
  host_set_players(int16_t(-32768), int16_t(0x7FFF));
  host_game_event(5);  // rounds 1:0, but the values decide first
  // Player 2 takes the game on the values just set. Deciding by the rounds, or by the earlier
  // values, would give 1:0.
  EXPECT_EQ(host.score(), std::make_pair(0, 1));
}

}  // namespace
