// A features header that reaches up to the frame loop.
#pragma once
#include "runtime/host/level.h"
#include "runtime/frame/high.h"
