// A session header that reaches up to the mod library: the launcher is the session's own.
#pragma once
#include "launcher/level.h"
#include "mod_system/high.h"
