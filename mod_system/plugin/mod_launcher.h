// Per-run mod overrides given on the command line ("--mod-feature", "--mod-option").
#pragma once

// Records a feature switch for this run; nonzero when accepted.
int psx_mod_launcher_override_feature(const char* package, const char* feature, int on);
// Records an option value for this run (the value may be empty); nonzero when accepted.
int psx_mod_launcher_override_option(const char* package, const char* feature, const char* option,
                                     const char* value);
// Forgets every recorded override.
void psx_mod_launcher_override_clear();
