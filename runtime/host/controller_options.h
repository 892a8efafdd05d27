// Controller options the session sets at start-up from game.toml and settings.toml: the wheel's
// force feedback (rumble) and the stick curve's floor (player devices).
#pragma once

#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
