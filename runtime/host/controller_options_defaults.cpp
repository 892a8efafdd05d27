// PLACEHOLDER until wheel force feedback is built: the options are kept and nothing reads them.
#include "runtime/host/controller_options.h"

int g_jogcon_ffb = 0;
int g_jogcon_ffb_invert = 0;
i32 controller_anti_deadzone = 0;
void psx_jogcon_ffb_set_player_enabled(int) {}
