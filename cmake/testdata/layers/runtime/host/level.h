// A host-floor header that includes its own floor and the floors below: the check lets it be.
#pragma once
#include "runtime/board/board.h"
#include "runtime/common/log.h"
#include "runtime/host/game_window.h"
