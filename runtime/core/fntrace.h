// Dispatch trace: game-start detection as other modules query it.
#pragma once

bool fntrace_is_game_started();
void fntrace_restore_game_started(int flag);
