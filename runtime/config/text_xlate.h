// Text translation: the dispatch hook.
#pragma once

#include "psx_types.h"

struct CPUState;

void text_xlate_on_dispatch(CPUState* cpu, u32 address);
