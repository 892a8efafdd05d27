// A game header that includes the plugin interface alone.
#pragma once
#include "psx_mod_plugin.h"
