// What the debug server, the performance overlay and the crash report read of the loader: plain
// words without locks, and JSON dumps into a caller's buffer (characters written; a short buffer
// still gets well-formed JSON with fewer entries).
#pragma once

#include "psx_types.h"

// The loader log's last line.
const char* overlay_loader_last_msg();
// Every output may be null; the texts are cut to size - 1 characters.
struct OverlayLoaderStatus {
    int active;
    i32 valid;
    u32 regions_tried;
    u32 last_crc;
    int cache_found;  // the lazy loader found a module to load
};
void overlay_loader_get_status(OverlayLoaderStatus* out, char* cache_root, int root_size, char* game_id, int game_size,
                               u32* tried, u32 capacity, u32* copied);
// Valid, self-modification blacklistings, candidates, modules, last CRC, rehashes, rehash misses.
void overlay_loader_get_reload_debug(i32* valid, i32* blacklists, i32* candidates, i32* modules, u32* last_crc,
                                     i32* rehashes, i32* rehash_misses, u32* last_crc_again);
u64 overlay_loader_gen_fastpath();
u32 overlay_loader_range_link_count();
int overlay_loader_range_index_overflow();
u64 overlay_loader_candidate_overflow();
u32 overlay_loader_pair_aliases();
u64 overlay_loader_segment_native();
u64 overlay_loader_segment_alias_interp();

int overlay_loader_dump_native_ring(char* buffer, int size);
int overlay_loader_dump_candidates(char* buffer, int size);
int overlay_loader_dump_candidates_at(u32 address, char* buffer, int size);
int overlay_loader_dump_lazy_at(u32 address, char* buffer, int size);
