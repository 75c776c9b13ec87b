// Game-state flags and the host's game mode as the display rules use it.
#pragma once
#include <cstdint>

extern bool is_spec;
extern bool is_sync;
extern bool is_game_was_not_ended;
extern bool is_game_already_was_ended;
extern bool is_round_already_was_ended;

// 9 for one combination that no display option covers, else host_game_mode.
int32_t current_game_mode();

// Opens the settings menu while its hotkey is held.
void check_menu_hotkey();

class Marvane;
// Clears the series score, the round counts, their rollback copies and the
// announcement of a peer's score; the preview numbers stay.
void reset_score(Marvane& keeper);
