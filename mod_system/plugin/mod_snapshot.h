// The plugins' own state in save states: the snapshot providers' blob "MSNP" and the layout
// cookie of the active providers. (Plugins register through psx_mod_plugin.h.)
#pragma once

#include <cstddef>

#include "psx_types.h"

// 1 when every taking-part provider and guard with a ready callback agrees to a snapshot now.
int psx_mod_snapshot_ready();
// The cookie with no legacy guard selected; 0 when no provider takes part.
u32 psx_mod_snapshot_layout_cookie();
// 1 when `value` is the cookie for some selection of the legacy guards.
int psx_mod_snapshot_layout_cookie_matches(u32 value);
// 1 with *data null and *length 0 when no provider takes part; the caller frees a blob with free().
// No partial blob is ever handed out.
int psx_mod_snapshot_capture(u8** data, size_t* length);
// Refuses the whole blob, or accepts it whole.
int psx_mod_snapshot_validate(const u8* data, size_t length);
// Restores the providers from an acceptable blob; a refused blob changes nothing.
void psx_mod_snapshot_read(const u8* data, size_t length);
// Tells the loaded observers, each callback function once.
void psx_mod_snapshot_notify_loaded(const u8* container, size_t length);

// Tests: no providers, guards or observers.
void psx_mod_snapshot_reset_for_tests();
