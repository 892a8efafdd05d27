// A bus header that reaches up to the CPU's floor: the check must refuse it.
#pragma once
#include "runtime/bus/level.h"
#include "runtime/cpu/high.h"
