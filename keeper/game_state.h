// Game-state flags and the host's game mode as the display rules use it.
#pragma once
#include <cstdint>

extern bool is_spec;
extern bool is_sync;
extern bool is_game_was_not_ended;
extern bool is_game_already_was_ended;
extern bool is_round_already_was_ended;

// The host's game modes, as current_game_mode gives them.
constexpr int32_t mode_vs_player = 2;   // one machine, against a player
constexpr int32_t mode_vs_com = 3;      // one machine, against the computer
constexpr int32_t mode_net_host = 4;    // network play
constexpr int32_t mode_net_client = 5;  // network play
constexpr int32_t mode_watching = 6;
constexpr int32_t mode_uncovered = 9;   // a combination that no display option covers

// mode_uncovered for that combination, else host_game_mode.
int32_t current_game_mode();

// Opens the settings menu while its hotkey is held.
void check_menu_hotkey();

class Marvane;
// Clears the series score, the round counts, their rollback copies and the
// announcement of a peer's score; the preview numbers stay.
void reset_score(Marvane& keeper);
