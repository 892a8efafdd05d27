// The game's table of sites (runtime/bus/guest_sites.h), installed when the game library is
// linked.
#pragma once

#include "runtime/bus/guest_sites.h"

const PsxGameSites& game_sites();
