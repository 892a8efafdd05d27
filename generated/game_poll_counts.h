// The game's polling loops that count their rounds (runtime/hle/poll_skip.h), installed when the
// generated library is linked.
#pragma once

#include "runtime/hle/poll_skip.h"

// Installs the game's table (again: a test or a run that set another takes it back).
void game_poll_counts_install();
