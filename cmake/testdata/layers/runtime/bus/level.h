// A bus header that includes only its own floor.
#pragma once
#include "psx_types.h"
