// The BIOS and disc pickers the screens open: each builds a pick request and hands it to
// `ui_pick`, whose answer goes straight into the model (a cancel changes nothing). Main thread.
#pragma once

#include "launcher/launcher_pick.h"

struct LauncherModel;

// `title` may be null or empty ("Select BIOS file"); the host's BIOS patterns, else ".bin" and
// ".rom"; starts at the chosen BIOS.
void request_bios_picker(LauncherModel* model, const char* title, bool embedded);
// A disc request without its callback: the present patterns in order (none lists every file),
// starting at the chosen disc, else at the file `RECOMP_DISC_HINT` names.
PickRequest rom_pick_request(const LauncherModel* model, const char* title, const char* const* patterns,
                             int pattern_count, const char* description, bool embedded);
// The disc request whose answer loads and verifies the disc.
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int pattern_count,
                        const char* description, bool embedded);
