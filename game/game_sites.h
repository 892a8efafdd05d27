// The game's table of sites (psx_game_sites.h), installed when the game library is linked.
#pragma once

#include "psx_game_sites.h"

const PsxGameSites& game_sites();
