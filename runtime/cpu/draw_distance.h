// Draw-distance clamp sites: a guest register is capped just before a configured instruction
// executes in interpreted code.
#pragma once

#include "psx_types.h"

struct PsxDrawDistanceClampSite {
    u32 address;        // stored as the physical address (low 29 bits)
    u32 expected_word;  // the instruction the site applies to
    u32 reg;            // 1..31
    i32 max;
};

extern u32 g_psx_draw_distance_clamp;       // the switch (a mod turns it on)
extern u32 g_psx_draw_distance_clamp_live;  // switch on and at least one site

int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* sites, int count);
int psx_draw_distance_clamp_site_count();
const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(u32 address, u32 word);
int psx_mod_set_draw_distance_clamp(int on);
int psx_mod_draw_distance_clamp_enabled();
