// The game's table of sites (runtime/core/guest_sites.h), installed when the game library is
// linked.
#pragma once

#include "runtime/core/guest_sites.h"

const PsxGameSites& game_sites();
