// BIOS back ends and dispatch: the back-end registry, the dispatch tables generated with the BIOS
// and the game, and the dispatcher that turns a guest address into execution.
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/bios_image.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"

// ---- Back-end records ----
struct psx_bios_backend {
    const psx_bios_image_desc* image;
    void (*dispatch)(CPUState* cpu, u32 pc);
    void (*dispatch_call)(CPUState* cpu, u32 target, u32 return_address);
    const psx_bios_kernel_body* kernel_bodies;
    u32 kernel_body_count;
    const psx_bios_patch_range* patch_ranges;
    u32 patch_range_count;
};

// ---- Dispatch tables ----
struct psx_bios_dispatch_entry {
    u32 key;  // RAM address (kernel), physical ROM address, or ROM image address (boot shell)
    u32 zero;
    PsxGeneratedFn fn;
};

struct psx_game_dispatch_entry {
    u32 address;      // KSEG0 guest address
    u32 resume;       // 0 for a function entry, else == address (a resume point)
    u32 first_range;  // index into the code ranges
    u32 range_count;
    PsxGeneratedFn fn;
};


// Tables generated with the BIOS and the game code. The generated sources define them; until they
// are linked in, empty stand-ins (count 0) are used.
extern const psx_bios_dispatch_entry dispatch_table[];
extern const u32 dispatch_table_count;
extern const u16 k_psx_game_dispatch_index[];  // one per game text word from 0x80010000
extern const u32 k_psx_game_dispatch_index_count;
extern const psx_game_dispatch_entry k_psx_game_dispatch[];
extern const u32 k_psx_game_dispatch_count;
extern const psx_game_code_range k_psx_game_code_ranges[];
extern const u32 k_psx_game_code_range_count;
extern psx_bios_backend* const psx_bios_builtin_registry[];
extern const u32 psx_bios_builtin_registry_count;

// The tables the dispatcher searches. Null puts the generated tables back (tests bring their own).
struct PsxDispatchTables {
    const psx_bios_dispatch_entry* bios;
    u32 bios_count;
    const u16* game_index;
    u32 game_index_count;
    const psx_game_dispatch_entry* game;
    u32 game_count;
    const psx_game_code_range* ranges;
    u32 range_count;
};
void psx_dispatch_set_tables(const PsxDispatchTables* tables);
// The tables in use; only psx_dispatch_set_tables changes them, and counts each change.
extern PsxDispatchTables g_psx_dispatch_tables;

// Game text layout of the index: one entry per word from physical 0x10000 to 0x10000 + 0x2B7B4.
inline constexpr u32 PSX_GAME_TEXT_LO = 0x10000u;
inline constexpr u32 PSX_GAME_INDEX_LAST = 0x2B7B4u;  // offset of the last indexed word

// The game entry whose index covers a (any word of its function), or null.
__attribute__((always_inline)) inline const psx_game_dispatch_entry* psx_game_lookup(u32 a) {
    if (a & 3u) return nullptr;
    const u32 off = (a & 0x1FFFFFFFu) - PSX_GAME_TEXT_LO;
    if (off > PSX_GAME_INDEX_LAST) return nullptr;
    const u32 word = off >> 2;
    const PsxDispatchTables& t = g_psx_dispatch_tables;
    if (!t.game_index || word >= t.game_index_count) return nullptr;
    const u32 idx = t.game_index[word];
    if (idx == 0 || idx > t.game_count) return nullptr;
    return &t.game[idx - 1];
}

// The entry of a, when it is the exact (KSEG0) address of a translated function or resume point
// whose ranges exist. Inline: the interpreter asks it for every instruction of a text run.
__attribute__((always_inline)) inline const psx_game_dispatch_entry* psx_game_entry_checked(u32 a) {
    const psx_game_dispatch_entry* e = psx_game_lookup(a);
    if (!e || e->address != a || e->range_count == 0) return nullptr;
    const u32 n = g_psx_dispatch_tables.range_count;
    if (e->first_range > n || e->range_count > n - e->first_range) return nullptr;
    return e;
}

// ---- Registry ----
inline constexpr u32 PSX_BIOS_REGISTRY_MAX = 8;
extern psx_bios_backend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX];
extern u32 psx_bios_registry_count;
extern psx_bios_backend* psx_bios_active;

int psx_bios_register(psx_bios_backend* backend);
u32 psx_bios_registry_seeded_count();
psx_bios_backend* psx_bios_find(const char* image_id);
psx_bios_backend* psx_bios_bundled();
int psx_bios_has_selectable();
int psx_bios_activate(psx_bios_backend* backend);
// Empties the registry and forgets the active back end (tests and re-initialisation); the next
// registry call seeds it again.
void psx_bios_registry_reset();

// ---- Dispatch ----
extern u64 g_psx_bail_first;
extern u64 g_psx_bail_resolved;
extern u64 g_psx_bail_flattened;
extern u64 g_dispatch_static_hits;

void psx_dispatch(CPUState* cpu, u32 pc);
void psx_dispatch_call(CPUState* cpu, u32 target, u32 return_address);
void psx_dispatch_impl(CPUState* cpu, u32 target, u32 return_address);
void DazeDUDE_psx_dispatch(CPUState* cpu, u32 pc);
void DazeDUDE_psx_dispatch_call(CPUState* cpu, u32 target, u32 return_address);

// The table key a guest address folds to (RAM mirror, boot shell image, ROM copy of the kernel).
u32 psx_dispatch_fold_key(u32 pc);

// ---- Game tables ----
// Game text: physical 0x10000-0x3B7FF while the game's executable is the program loaded there.
int psx_game_address_in_text(u32 address);
// Whether the program loaded at the game's addresses is the game's executable (the start-up tells;
// until then it is taken to be). Another program there has no game text: its code is code the
// guest loaded, interpreted wherever it lies.
void psx_game_text_set_loaded(bool loaded);
bool psx_game_text_loaded();
int psx_game_is_function_entry(u32 address);
int psx_dispatch_game_compiled(CPUState* cpu, u32 address);
// The game entry at address when its generated code may run there (what psx_game_text_native_ok
// answers), or null; and the run of such an entry at address, as psx_dispatch_game_compiled runs it
// once it has found it (0: the entry has no function).
const psx_game_dispatch_entry* psx_game_native_entry(u32 address);
int psx_dispatch_game_entry(CPUState* cpu, u32 address, const psx_game_dispatch_entry* e);
// psx_game_text_native_ok and psx_game_text_native_ok_full are declared in psx_cpu.h.

// True when the active BIOS image is the SCPH-1001 one of the known-image table.
bool psx_bios_image_is_scph1001();
