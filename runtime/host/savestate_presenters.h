// What the presenters (runtime/host's overlay and software present, the back ends) draw of the
// save-state floor (runtime/savestate): the rewind panel and the save-state menu, and whether the
// determinism self-check holds the pads. The save-state floor gives its filled table
// (savestate_floor_presenters) to the program's entry, which installs it; until then the
// defaults answer as a run without save states: no panel, no menu, the pads free.
#pragma once

#include "psx_types.h"

struct SavestatePresenters {
    // ---- The rewind panel ----
    int (*rewind_needs_present)() = [] { return 0; };
    int (*rewind_title_blocked)() = [] { return 0; };
    float (*rewind_slide)() = [] { return 0.0f; };
    int (*rewind_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*, int*) {
        return 0;
    };
    // ---- The save-state menu ----
    int (*savestate_menu_needs_present)() = [] { return 0; };
    int (*savestate_menu_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*,
                                                                                            int*) { return 0; };
    // ---- The self-check: the pads the host reads are held while it replays ----
    int (*selfcheck_input_locked)() = [] { return 0; };
};

extern constinit SavestatePresenters g_savestate_presenters;

// The table in force. Read on every present: one load.
inline const SavestatePresenters& savestate_presenters() { return g_savestate_presenters; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void savestate_presenters_install(const SavestatePresenters& table);
