// Resident packs: chosen files of the effective disc kept in host memory with the blobs a plugin
// derives from them, cached on disk per plan and spec. The host owns every pack it returns; a
// pack stays valid until the next prepare of the same title and format.
#pragma once

#include "psx_types.h"

struct PSXResidentPack;
struct PSXResidentSink;

struct PSXResidentFileSpec {
    const char* path;             // on the effective disc
    u32 expected_size;            // exact length in bytes; 0 = any
    const char* expected_sha256;  // null, or 64 lowercase hex digits over the file's whole sectors
};

// Emits derived blobs for `file_index` through psx_resident_emit; 0 fails the prepare.
using PSXResidentDeriveCallback = int (*)(PSXResidentSink* sink, u32 file_index, const u8* data, u32 stored_size,
                                          u32 stock, void* user);

struct PSXResidentSpec {
    u32 struct_size;  // at least 72
    const char* title;   // no ".", "/", ":" or "\\"
    const char* format;  // letters, digits, "_", "-", "."
    const PSXResidentFileSpec* files;
    u32 file_count;
    u32 require_stock;   // 1: a file that differs from its expected digest fails the prepare
    u32 max_file_bytes;  // 0 = 737,280,000
    PSXResidentDeriveCallback derive;
    void* user;
    u32 keep_packs;  // other cache files of the format kept when pruning; 0 = 3
};

struct PSXResidentGuestRange {
    u32 start;
    u32 end;  // exclusive
};

PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec);
int psx_resident_emit(PSXResidentSink* sink, u32 file_index, u32 kind, const u8* tag16, const void* bytes, u32 size);

u32 psx_resident_file_count(const PSXResidentPack* pack);
const u8* psx_resident_file(const PSXResidentPack* pack, u32 index, u32* size, u32* stored_size);
u32 psx_resident_file_lba(const PSXResidentPack* pack, u32 index);
u32 psx_resident_file_stock(const PSXResidentPack* pack, u32 index);
u32 psx_resident_modified_files(const PSXResidentPack* pack);
// The data of the sector at `lba` with at least `bytes` bytes after it, inside one file.
const u8* psx_resident_find_lba(const PSXResidentPack* pack, u32 lba, u32 bytes, u32* file_index);
u32 psx_resident_derived_count(const PSXResidentPack* pack);
const u8* psx_resident_derived(const PSXResidentPack* pack, u32 index, u32* file, u32* kind, u8* tag16, u32* size);

int psx_resident_guest_ranges_match(const PSXResidentGuestRange* ranges, u32 count, const char* expected_sha256);
// Records one resident read; `operation` must live for the process. Returns `served` unchanged.
u32 psx_resident_record(const char* operation, i32 file, u32 lba, u32 bytes, u32 served);
// 1 when the whole JSON text and its NUL fit; else 0 with the buffer untouched.
int psx_resident_status_json(char* buffer, u32 size);
int psx_resident_events_json(char* buffer, u32 size, u64 first_frame, u64 last_frame, u32 max_entries);
