// The BIOS's table of sites (runtime/bus/guest_sites.h), installed when the generated library
// is linked.
#pragma once

#include "runtime/bus/guest_sites.h"

const PsxBiosSites& bios_sites();
