// The plugins' own state in save states: the snapshot providers' blob "MSNP" and the layout
// cookie of the active providers.
#pragma once

#include <cstddef>

#include "psx_types.h"

int psx_mod_snapshot_ready();
u32 psx_mod_snapshot_layout_cookie();
int psx_mod_snapshot_layout_cookie_matches(u32 value);
// 1 with *data null and *length 0 when no provider takes part; the caller frees a blob with free().
int psx_mod_snapshot_capture(u8** data, size_t* length);
int psx_mod_snapshot_validate(const u8* data, size_t length);
int psx_mod_snapshot_read(const u8* data, size_t length);
void psx_mod_snapshot_notify_loaded(const u8* container, size_t length);

// Until snapshot providers exist, tests script the services' answers here; null: no provider.
struct PsxModSnapshotScript {
    int (*capture)(u8** data, size_t* length);
    int (*validate)(const u8* data, size_t length);
    int (*read)(const u8* data, size_t length);
    void (*notify_loaded)(const u8* container, size_t length);
};
extern const PsxModSnapshotScript* g_psx_mod_snapshot_script;
