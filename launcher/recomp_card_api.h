// The host card service: plain C records and a table of functions a host hands the launcher in
// `RecompLauncherCGameInfo::card_api`. The service owns every card byte (parsing, drafts,
// validation, files, backups); the launcher only sends commands and reads back what each slot
// holds. Text is UTF-8 (on Linux: the path's own bytes), zero-terminated; i32 flags are true when
// non-zero.
#pragma once

#include <cstddef>

#include "psx_types.h"

enum RecompCardOp : u32 {
    RECOMP_CARD_OP_OPEN = 0,
    RECOMP_CARD_OP_DISCARD = 1,
    RECOMP_CARD_OP_COPY = 2,
    RECOMP_CARD_OP_DELETE = 3,
    RECOMP_CARD_OP_IMPORT = 4,
    RECOMP_CARD_OP_EXPORT = 5,
    RECOMP_CARD_OP_SAVE = 6,
    RECOMP_CARD_OP_SAVE_AS = 7,
    RECOMP_CARD_OP_SET_PRIMARY_BACKUP = 8,
    RECOMP_CARD_OP_SET_SECONDARY_BACKUP = 9,
};

// One command, built on the launcher's stack for one `execute` call.
struct RecompCardRequest {
    u32 op;         // a RecompCardOp
    i32 card;       // the slot acted on (the source slot of a copy)
    i32 arg;        // the target slot of a copy, else 0
    u32 confirmed;  // 1 for what the user confirmed in a dialog
    u64 index;      // the save of a copy, delete or export, else 0
    u64 revision;   // the slot revision the user acted on
    const char* path;  // never null; empty when the command takes no path
};

// One save of a draft.
struct RecompCardSaveInfo {
    const char* file_name;
    const char* title;
    const char* region;
    const char* game_id;
    const char* raw_title;  // as stored on the card (Shift-JIS)
    u64 size_bytes;
    u32 block_count;
    u32 icon_frame_count;  // 0..3
    u8 icon[3][1024];      // 16 x 16 pixels each, RGBA words, little-endian
};

// What the service holds for one slot; valid until the next call into the service.
struct RecompCardState {
    const char* path;  // null: empty
    const char* unavailable;
    const char* message;
    i32 loaded;
    i32 valid;
    i32 structure_ok;
    i32 writable;
    i32 dirty;
    i32 free_blocks;
    u16 used_mask;  // bit b: data block b + 1 in use (bit 15 unused)
    u64 revision;
    u64 save_count;
    const RecompCardSaveInfo* saves;  // may be null when save_count is 0
};

struct RecompCardApi {
    u32 version;  // the launcher uses version 1 only
    void* (*create)();
    void (*destroy)(void* service);
    const RecompCardState* (*card)(void* service, i32 slot);
    // Non-zero on success; on failure 0 with a zero-terminated message in `error`.
    i32 (*execute)(void* service, const RecompCardRequest* request, char* error, size_t error_capacity);
    const char* (*backup_dir)(void* service, i32 which);  // 0 primary, 1 secondary; null: none
};

static_assert(offsetof(RecompCardRequest, op) == 0);
static_assert(offsetof(RecompCardRequest, card) == 4);
static_assert(offsetof(RecompCardRequest, arg) == 8);
static_assert(offsetof(RecompCardRequest, confirmed) == 12);
static_assert(offsetof(RecompCardRequest, index) == 16);
static_assert(offsetof(RecompCardRequest, revision) == 24);
static_assert(offsetof(RecompCardRequest, path) == 32);
static_assert(sizeof(RecompCardRequest) == 40);
static_assert(offsetof(RecompCardSaveInfo, raw_title) == 32);
static_assert(offsetof(RecompCardSaveInfo, size_bytes) == 40);
static_assert(offsetof(RecompCardSaveInfo, block_count) == 48);
static_assert(offsetof(RecompCardSaveInfo, icon_frame_count) == 52);
static_assert(offsetof(RecompCardSaveInfo, icon) == 56);
static_assert(sizeof(RecompCardSaveInfo) == 3128);
static_assert(offsetof(RecompCardState, loaded) == 24);
static_assert(offsetof(RecompCardState, free_blocks) == 44);
static_assert(offsetof(RecompCardState, used_mask) == 48);
static_assert(offsetof(RecompCardState, revision) == 56);
static_assert(offsetof(RecompCardState, save_count) == 64);
static_assert(offsetof(RecompCardState, saves) == 72);
static_assert(sizeof(RecompCardState) == 80);
static_assert(offsetof(RecompCardApi, create) == 8);
static_assert(offsetof(RecompCardApi, execute) == 32);
static_assert(offsetof(RecompCardApi, backup_dir) == 40);
static_assert(sizeof(RecompCardApi) == 48);
