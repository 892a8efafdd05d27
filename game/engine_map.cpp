/*
 * Holds the table of hooked game functions, settles whether a row may be used, and reads match
 * state straight out of guest memory. A row's code is digested on the first ask, and the answer
 * stays in two flag arrays until a reset clears them. The pause test and the two snapshots use
 * neither table nor flags: they read fixed guest addresses and rely on their own comparisons. A
 * snapshot that returns false can leave a partly filled record, so callers must go by the return
 * value.
 */
#include "game/engine_map.h"

#include <cstdio>

#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "psx_mod_plugin.h"

namespace {

#define NO_SHA {"", "", "", ""}

// Rows in id order. Role 16 is only looked at (mode 2, no verify flag).
constexpr EngineMapBinding k_bindings[k_engine_map_rows] = {
    {0, 1, "entity transform", 0x80084718u, 0x80093830u, 0x8008C000u, 0xA4, 0, 0, NO_SHA, 0, 1, 3, 3},
    {1, 0, "entity node transformer", 0x80013AE4u, 0x80013B40u, 0x80010000u, 0x374, 0, 0, NO_SHA, 0, 1, 3, 3},
    {2, 0, "GTE RT/TR loader", 0x80013E58u, 0x80013EB4u, 0x80010000u, 0x13C, 0, 0, NO_SHA, 0, 1, 3, 3},
    {3, 1, "level vertex transformer", 0x8008B3E8u, 0x80099960u, 0x80097000u, 0xB18, 12, 0, NO_SHA, 0, 1, 3, 3},
    {4, 1, "gameplay render wait", 0x80090B80u, 0x8009D828u, 0x80097000u, 0x1B8, 0, 0, NO_SHA, 0, 1, 3, 3},
    {5, 1, "scene draw bridge", 0x80080DD4u, 0x80090760u, 0x8008C000u, 0xA74, 3, 0, NO_SHA, 0, 1, 3, 3},
    {6, 1, "scene draw dispatcher", 0x80080DD4u, 0x80091854u, 0x8008C000u, 0x348, 0, 0, NO_SHA, 0, 1, 3, 3},
    {7, 1, "entity render entry", 0x800824D0u, 0x800913A0u, 0x8008C000u, 0x4B4, 0, 0, NO_SHA, 0, 1, 3, 3},
    {8, 1, "render list wrapper", 0, 0x80079AF8u, 0x80079000u, 0xB4, 0, 0, NO_SHA, 0, 1, 3, 3},
    {9, 1, "actor render entry", 0, 0x80076A50u, 0x80076000u, 0x1D8, 0, 0, NO_SHA, 0, 1, 3, 3},
    {10, 1, "player render entry", 0, 0x8008AB84u, 0x8008A000u, 0x160, 0, 0, NO_SHA, 0, 1, 3, 3},
    {11, 1, "actor update dispatcher", 0, 0x80078E08u, 0x80078000u, 0x1B4, 0, 0, NO_SHA, 0, 1, 3, 3},
    {12, 1, "frame render", 0, 0x80053BB4u, 0x80053000u, 0xF0, 0, 0, NO_SHA, 0, 1, 3, 3},
    {13, 1, "frame driver", 0, 0x8006D65Cu, 0x8006C000u, 0x5E8, 0, 0, NO_SHA, 0, 1, 3, 3},
    {14, 0, "DrawOTag", 0x800172D8u, 0x80018B48u, 0x80010000u, 0x70, 0, 0, NO_SHA, 0, 1, 3, 3},
    {15, 1, "post-render update", 0, 0x8004356Cu, 0x80043000u, 0x634, 0, 0, NO_SHA, 0, 1, 3, 3},
    {16, 0, "PutDrawEnv", 0x80017348u, 0x80018BB8u, 0x80010000u, 0xC0, 0, 0, NO_SHA, 0, 0, 2, 3},
    {17, 1, "multiplayer animated model geometry", 0, 0x800892E8u, 0x80089000u, 0xA70, 2, 0, NO_SHA, 0, 1, 3, 3},
    {18, 1, "single-player player object update", 0, 0x800892C8u, 0x80089000u, 0xF20, 0, 0, NO_SHA, 0, 1, 3, 3},
    {19, 1, "single-player first-person model render", 0, 0x8007A554u, 0x80079000u, 0x2B4, 0, 0, NO_SHA, 0, 1, 3, 3},
};

#undef NO_SHA

// Both arrays are indexed by row id. A role passes only with checked set and mismatch clear.
bool g_checked[k_engine_map_rows];
bool g_mismatch[k_engine_map_rows];

u32 rd(u32 address) { return psx_mod_read_word(address); }

bool modes_match(u32 a, u32 b, u32 c) { return a == 512 && b == 120 && c == 400; }
// Guards the field reads below: the highest accepted address, 0x801FC000, plus the largest offset
// read, 0x40C, still lies under 0x80200000, the end of the console's 2 MB of main RAM.
bool object_ok(u32 address) { return vr_guest_plausible(address) && vr_guest_aligned(address); }

}  // namespace

u32 osrv_vr_engine_map_count() { return k_engine_map_rows; }

const EngineMapBinding* osrv_vr_engine_map_at(u32 index) {
    return index < k_engine_map_rows ? &k_bindings[index] : nullptr;
}

const EngineMapBinding* osrv_vr_engine_map_find(u32 id) { return osrv_vr_engine_map_at(id); }

void osrv_vr_engine_map_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    // Appends to what out already holds, giving the same ranges that ensure_binding_verified
    // digests.
    for (const EngineMapBinding& row : k_bindings) out->push_back({row.role, row.function, row.digest_bytes});
}

void osrv_vr_engine_map_reset_checks() {
    for (u32 i = 0; i < k_engine_map_rows; ++i) g_checked[i] = g_mismatch[i] = false;
}

bool ensure_binding_verified(const EngineMapBinding* row) {
    // The id bound keeps the flag arrays in range. Mode 2 is enough, so role 16 is digested like
    // the rest.
    if (!row || row->id >= k_engine_map_rows || row->mode < 2) return false;
    const u32 id = row->id;
    if (!g_checked[id]) {
        // Set whatever the result, so a refusal for want of a table is kept too: a table set later
        // does not help this role until the checks are reset.
        g_checked[id] = true;
        u32 expected = 0, actual = 0;
        const OsrvDigestCheck check = osrv_digest_check(row->role, row->function, row->digest_bytes, &expected, &actual);
        if (check != OsrvDigestCheck::Match) {
            g_mismatch[id] = true;
            // Without a table the load has said so once already; a table that lacks or differs
            // from this role is said per role.
            if (check != OsrvDigestCheck::NoTable)
                std::printf("osrv-vr-diag: signature mismatch role=%s address=0x%08X expected=0x%08X actual=0x%08X\n",
                            row->role, row->function, expected, actual);
        }
    }
    return !g_mismatch[id];
}

void osrv_vr_engine_map_mark_mismatch(u32 id) {
    if (id >= k_engine_map_rows) return;
    // Setting checked as well stops the next ask from digesting again, so the refusal holds even
    // if the code has changed back.
    g_checked[id] = g_mismatch[id] = true;
}

const VrPauseGuard k_vr_pause_guards[2] = {
    {0x800A70F0u, 0x8006E958u, 0x8006EA04u, {0x3C02800Au, 0x8C4270F0u, 0x00000000u, 0x1440017Bu},
     {0x3C02800Au, 0x24030001u, 0xAC4370F0u}},
    {0x800A0A84u, 0x800649C4u, 0x80064ABCu, {0x3C02800Au, 0x8C420A84u, 0x00000000u, 0x14400107u},
     {0x3C02800Au, 0x24030001u, 0xAC430A84u}},
};

bool vr_native_paused(u32 mode) {
    if (mode > 1) return false;
    const VrPauseGuard& g = k_vr_pause_guards[mode];
    // The flag word counts only while all seven code words are in place; without them its address
    // says nothing about a pause.
    for (u32 i = 0; i < 4; ++i)
        if (rd(g.code_a + 4 * i) != g.words_a[i]) return false;
    for (u32 i = 0; i < 3; ++i)
        if (rd(g.code_b + 4 * i) != g.words_b[i]) return false;
    return rd(g.flag) == 1;
}

bool vr_mp_input_snapshot(VrMpInputSnapshot* out) {
    if (!out) return false;
    *out = {};
    VrMpInputSnapshot& s = *out;
    s.mode_a = rd(0x800A0B08u);
    s.mode_b = rd(0x800A0B0Cu);
    s.mode_c = rd(0x800A0B10u);
    s.player0 = rd(0x800A3604u);
    s.player1 = rd(0x800A3608u);
    s.local_player = rd(0x800A35C4u);
    // Both objects must pass before either is read, so one bad pointer leaves all four kind and
    // input fields at zero.
    const bool objects = object_ok(s.player0) && object_ok(s.player1);
    if (objects) {
        s.player0_kind = rd(s.player0 + 8);
        s.player1_kind = rd(s.player1 + 8);
        s.player0_input = rd(s.player0 + 0x39C);
        s.player1_input = rd(s.player1 + 0x39C);
    }
    // Each input pointer must lead to offset 0x400 of its own object: a player at 0x80100000 needs
    // 0x80100400.
    return modes_match(s.mode_a, s.mode_b, s.mode_c) && objects && s.player0 != s.player1 &&
           (s.local_player == s.player0 || s.local_player == s.player1) && s.player0_kind == 1 &&
           s.player1_kind == 1 && s.player0_input == s.player0 + 0x400 && s.player1_input == s.player1 + 0x400;
}

bool vr_mp_snapshot(VrMpSnapshot* out) {
    if (!out) return false;
    *out = {};
    VrMpSnapshot& s = *out;
    s.pause = rd(0x800A2D0Cu);
    s.mode_a = rd(0x800A0B08u);
    s.mode_b = rd(0x800A0B0Cu);
    s.mode_c = rd(0x800A0B10u);
    s.view = rd(0x800A35B0u);
    s.player = rd(0x800A3604u);
    s.list = rd(0x800A35CCu);
    bool index_ok = false;
    if (object_ok(s.view)) {
        s.view_kind = rd(s.view + 8);
        s.view_input = rd(s.view + 0x39C);
        // Only the low half is the index: 0xABCD0007 gives 7, so the target comes from 0x800A35F8
        // + 28 = 0x800A3614. Index 0 and 512 upwards are refused before that read.
        const u32 index = rd(s.view + 0x40C) & 0xFFFFu;
        index_ok = s.view_input == s.view + 0x400 && index != 0 && index < 512;
        if (index_ok) s.view_target = rd(0x800A35F8u + 4 * index);
    }
    if (object_ok(s.player)) {
        s.player_kind = rd(s.player + 8);
        s.player_input = rd(s.player + 0x39C);
    }
    // Pause may be 0 or 1, so a paused match still counts as coherent. The list address is checked
    // for range and alignment but not read through.
    return index_ok && s.pause <= 1 && modes_match(s.mode_a, s.mode_b, s.mode_c) && object_ok(s.view) &&
           object_ok(s.player) && object_ok(s.list) && s.view != s.player && s.player_kind == 1 &&
           s.view_kind == 2 && s.view_input == s.view + 0x400 && s.player_input == s.player + 0x400 &&
           s.view_target == s.player;
}
