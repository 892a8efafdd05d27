// Controller options the session sets at start-up from game.toml and settings.toml.
#pragma once

#include "psx_types.h"

extern int g_jogcon_ffb;         // the title's default for JogCon force feedback
extern int g_jogcon_ffb_invert;  // invert the wheel's force direction
extern i32 controller_anti_deadzone;
// The player's JogCon force-feedback choice (overrides the title's default).
void psx_jogcon_ffb_set_player_enabled(int on);
