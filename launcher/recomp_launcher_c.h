// The launcher's plain records that the session fills.
#pragma once

#include "psx_types.h"

// A disc's verdict for the launcher: 1 accepted, 2 accepted with a note, 3 rejected.
struct RecompLauncherCDiscVerify {
    char serial[16];
    char region[8];
    i32 identified;  // an ISO9660 header was found
    i32 verdict;
    i32 track_count;
    i32 netplay_ok;
    char fingerprint[65];
    char note[160];
    i32 reserved;
    i32 regional_handoff;  // the disc belongs to another regional build
};
