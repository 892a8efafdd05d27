// The BIOS's table of sites (runtime/core/guest_sites.h), installed when the generated library
// is linked.
#pragma once

#include "runtime/core/guest_sites.h"

const PsxBiosSites& bios_sites();
