// The precision layer's shadow store: the shadow sets, liveness by generation, the native
// re-synchronisation rule, switches, suppression, checkpoints, scopes, word capture, rings and
// counters. The CPU instruction hooks that move shadows are in pgxp_cpu.cpp.
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"
#include "runtime/gte/pgxp_store.h"

// Keeps a precise shadow beside guest memory words and CPU and GTE registers, and decides when
// those shadows may be believed. A shadow counts while its generation equals s_gen, so raising
// that one number kills the whole store without touching it. g_pgxp_active gates the hooks and is
// 1 only while the layer is enabled and the suppress depth is 0; invalidations asked for under
// suppression wait for the outermost end. A checkpoint copies the register sets at once and logs
// each memory slot before its first change, and rollback replays that log. Word restores work only
// inside such a checkpoint, so they can be undone.
u32 g_pgxp_active = 0;
// One bit per register, 32 for HI and 33 for LO. A set bit means the shadow is just the word in
// g_pgxp_gpr_value, without precision, and the s_gpr entry is out of date until materialize writes
// it out.
u64 g_pgxp_gpr_plain = 0;
unsigned long long g_pgxp_gpr_value[34] = {};

namespace pgxp {

// Null until the layer is first enabled. It is kept when the layer is switched off, so a later
// enable reuses it and relies on the generation bump to kill the old contents.
PGXPValue* s_ram = nullptr;
PGXPValue s_scratch[PGXP_SCRATCH_SLOTS];
PGXPValue s_gpr[PGXP_GPR_SLOTS];
PGXPValue s_gte[32];
PGXPValue s_gtc[32];
PGXPScalar s_gpr_s[PGXP_GPR_SLOTS];
PGXPScalar s_gte_s[32];
PGXPScalar s_gtc_s[32];
const PGXPValue kNoShadow{};

u32 s_enabled = 0;
u32 s_cpu_mode = 0;
u32 s_projection_tracking = 0;
u32 s_preserve_projection = 0;
u32 s_culling = 0;
float s_tolerance = 0.5f;
u32 s_position_fallback = 1;
u32 s_suppress = 0;
// A flag and not a count: however many invalidations arrive under suppression, one bump at the end
// serves them all.
u32 s_deferred_invalidate = 0;
// Starts at 1 because zeroed slots, fresh from calloc or wiped, carry generation 0 and must be
// dead. A single slot is killed by writing 0 into its generation.
u32 s_gen = 1;

PGXPStats s_stats{};
u32 s_ck_depth = 0;
// Set when some change inside the checkpoint could not be logged. Rollback then gives up exact
// memory shadows and invalidates everything.
u32 s_ck_lossy = 0;

PGXPStoreRecord* s_store_ring = nullptr;
u64 s_store_seq = 0;
// Borrowed pointers, read at each noted store; they must stay valid until replaced. Null records
// 0.
const u32* s_trace_pc = nullptr;
const u32* s_trace_frame = nullptr;

}  // namespace pgxp

using namespace pgxp;

namespace {

// The ring sizes must be powers of two: the index is the sequence number masked with size - 1.
constexpr u32 k_store_ring_size = 0x40000;
constexpr u32 k_tri_ring_size = 65536;
constexpr u32 k_miss_ring_size = 8192;
constexpr u64 k_scratch_bit_base = PGXP_RAM_SLOTS;
// One bit per slot: (0x440000 + 256) / 8 = 557088 bytes.
constexpr size_t k_ck_bits_bytes = (PGXP_RAM_SLOTS + PGXP_SCRATCH_SLOTS) / 8;
constexpr u32 k_ck_first_capacity = 65536;

PGXPTriangleRecord s_tri_ring[k_tri_ring_size];
u64 s_tri_seq = 0;
PGXPWordMiss s_miss_ring[k_miss_ring_size];
u64 s_miss_seq = 0;

u32 s_mod_request = 0, s_mod_request_cpu = 0, s_mod_request_cull = 0;

// Checkpoints.
struct CheckpointEntry {
    PGXPValue* slot;
    // Index of the slot in the s_ck_bits bitmap, kept so that rollback can clear exactly this bit.
    u64 bit;
    PGXPValue saved;
};
// Marks the slots already in the log. It stays allocated between checkpoints and is cleared bit by
// bit from the log, which avoids wiping the whole map each time.
u8* s_ck_bits = nullptr;
CheckpointEntry* s_ck_log = nullptr;
u32 s_ck_n = 0;
u32 s_ck_cap = 0;
// s_ram as it was at begin. If the store is first allocated inside the checkpoint the pointers
// differ, and the checkpoint is treated as lossy.
PGXPValue* s_ck_ram = nullptr;
PGXPValue s_ck_gpr[PGXP_GPR_SLOTS];
PGXPValue s_ck_gte[32];
PGXPValue s_ck_gtc[32];
PGXPScalar s_ck_gpr_s[PGXP_GPR_SLOTS];
PGXPScalar s_ck_gte_s[32];
PGXPScalar s_ck_gtc_s[32];
u32 s_ck_gen = 0;
u32 s_ck_suppress = 0;
u32 s_ck_deferred = 0;

inline u32 flag(int on) { return on ? 1u : 0u; }

void alloc_store_ring() {
    if (!s_store_ring)
        s_store_ring = static_cast<PGXPStoreRecord*>(std::calloc(k_store_ring_size, sizeof(PGXPStoreRecord)));
}

bool alloc_ram() {
    if (!s_ram) s_ram = static_cast<PGXPValue*>(std::calloc(PGXP_RAM_SLOTS, sizeof(PGXPValue)));
    return s_ram != nullptr;
}

void derive_active() { g_pgxp_active = (s_enabled && s_suppress == 0) ? 1u : 0u; }

// Invalidate-all outside suppression; a wrap of the counter clears the memory instead.
void bump_generation() {
    // Every register shadow dies, the ones only noted as plain too.
    g_pgxp_gpr_plain = 0;
    // The cheap path: going from 5 to 6 makes every shadow stamped 5 dead at once.
    if (s_gen != 0xFFFFFFFFu) {
        ++s_gen;
        return;
    }
    // One more step would reach 0, the mark of a dead slot, and after that numbers still found in
    // old slots would come round again. So the contents are zeroed before counting restarts at 1.
    if (s_ram) std::memset(s_ram, 0, sizeof(PGXPValue) * PGXP_RAM_SLOTS);
    std::memset(s_scratch, 0, sizeof s_scratch);
    std::memset(s_gpr, 0, sizeof s_gpr);
    std::memset(s_gte, 0, sizeof s_gte);
    std::memset(s_gtc, 0, sizeof s_gtc);
    std::memset(s_gpr_s, 0, sizeof s_gpr_s);
    std::memset(s_gte_s, 0, sizeof s_gte_s);
    std::memset(s_gtc_s, 0, sizeof s_gtc_s);
    s_gen = 1;
    if (s_ck_depth) s_ck_lossy = 1;  // the wipe cannot be undone
}

void invalidate_or_defer() {
    if (s_suppress)
        s_deferred_invalidate = 1;
    else
        bump_generation();
}

}  // namespace

// ---- Slots ----

PGXPValue* pgxp_memory_slot(u32 address, u64* bit) { return slot_of(address, bit); }

// Must be called before the slot is changed. Only the first change in a checkpoint is logged,
// since rollback needs the value from begin and not the later ones.
void pgxp_checkpoint_record(PGXPValue* slot, u64 bit) {
    if (s_ck_depth == 0 || s_ck_lossy) return;
    if (!s_ck_bits || s_ram != s_ck_ram) {
        s_ck_lossy = 1;
        return;
    }
    // Slot bit 21, for example, lives in byte 2 under mask 0x20.
    u8& cell = s_ck_bits[bit >> 3];
    const u8 mask = static_cast<u8>(1u << (bit & 7));
    if (cell & mask) return;
    if (s_ck_n == s_ck_cap) {
        const u32 cap = s_ck_cap ? s_ck_cap * 2 : k_ck_first_capacity;
        void* grown = std::realloc(s_ck_log, sizeof(CheckpointEntry) * cap);
        if (!grown) {
            s_ck_lossy = 1;  // the change goes ahead unrecorded
            return;
        }
        s_ck_log = static_cast<CheckpointEntry*>(grown);
        s_ck_cap = cap;
    }
    // The bit is set only once there is room for the entry. Set earlier, a failed realloc would
    // leave a bit that no log entry could clear.
    cell |= mask;
    s_ck_log[s_ck_n++] = {slot, bit, *slot};
}

// The caller may change what it is handed: the register leaves the plain set.
PGXPValue* pgxp_gpr_shadow(u32 reg) {
    if (reg >= PGXP_GPR_SLOTS) return nullptr;
    // A plain register has its current shadow only in g_pgxp_gpr_value, so it must be written out
    // before a pointer into s_gpr is handed over.
    materialize(u64{1} << reg);
    return &s_gpr[reg];
}
PGXPValue* pgxp_gte_shadow(u32 reg) { return reg < 32 ? &s_gte[reg] : nullptr; }
PGXPValue* pgxp_gtc_shadow(u32 reg) { return reg < 32 ? &s_gtc[reg] : nullptr; }
PGXPScalar* pgxp_gpr_scalar(u32 reg) {
    if (reg >= PGXP_GPR_SLOTS) return nullptr;
    materialize(u64{1} << reg);
    return &s_gpr_s[reg];
}
PGXPScalar* pgxp_gte_scalar(u32 reg) {
    if (reg >= 32) return nullptr;
    g_pgxp_gte_scalars_live = 1;  // the caller may write through it
    return &s_gte_s[reg];
}
PGXPScalar* pgxp_gtc_scalar(u32 reg) { return reg < 32 ? &s_gtc_s[reg] : nullptr; }
u32 pgxp_test_checkpoint_capacity() { return s_ck_cap; }

// ---- Store ring ----

void pgxp::store_ring_note(u8 opcode, u32 reg, u32 address, u32 value, const PGXPValue* source,
                           const PGXPValue* dest) {
    if (!s_store_ring) return;
    const u64 seq = s_store_seq++;
    // The newest entry replaces the oldest: sequence 0x40001 lands at index 1. Readers tell the
    // laps apart by the stored sequence.
    PGXPStoreRecord& r = s_store_ring[seq & (k_store_ring_size - 1)];
    r.sequence = seq;
    r.frame = s_trace_frame ? *s_trace_frame : 0;
    r.pc = s_trace_pc ? *s_trace_pc : 0;
    r.address = address;
    r.value = value;
    r.opcode = opcode;
    r.reg = static_cast<u8>(reg);
    r.source_live = source && live(*source) ? 1 : 0;
    r.pad = 0;
    r.source_flags = source ? source->flags : 0;
    // A dead destination is recorded with zero flags and coordinates, so leftovers of an older
    // generation don't show up in the ring.
    const bool dest_live = dest && live(*dest);
    r.dest_flags = dest_live ? dest->flags : 0;
    r.dest_x = dest_live ? dest->x : 0;
    r.dest_y = dest_live ? dest->y : 0;
}

// ---- Switches ----

void pgxp_set_enabled(int on_arg) {
    u32 on = flag(on_arg);
    if (on) {
        alloc_store_ring();
        // Already running: leave without a bump, so repeated enables don't throw away live
        // shadows.
        if (s_ram && s_enabled) return;
        if (!alloc_ram()) {
            // Allocation failed while the layer was off: nothing has changed yet, so it simply
            // stays off.
            if (!s_enabled) return;
            on = 0;  // the layer switches itself off
        }
    } else if (!s_enabled) {
        return;
    }
    // Stores go unseen while the layer is off, so each real switch invalidates. Under suppression
    // the bump is deferred, and the gate stays closed until pgxp_suppress_end derives it again.
    s_enabled = on;
    if (s_suppress) {
        s_deferred_invalidate = 1;
        g_pgxp_active = 0;
    } else {
        bump_generation();
        g_pgxp_active = on;
    }
}

int pgxp_enabled() { return static_cast<int>(s_enabled); }
int pgxp_active() { return static_cast<int>(g_pgxp_active); }
void pgxp_set_cpu_mode(int on) { s_cpu_mode = flag(on); }
int pgxp_cpu_mode() { return static_cast<int>(s_cpu_mode); }

void pgxp_set_projection_tracking(int on) {
    // Setting the same value again must not cost the live shadows. A real change invalidates, so
    // that no shadow made under the old setting is used under the new one.
    if (s_projection_tracking == flag(on)) return;
    s_projection_tracking = flag(on);
    pgxp_invalidate_all();
}
int pgxp_projection_tracking() { return static_cast<int>(s_projection_tracking); }
void pgxp_set_tolerance(float tolerance) { s_tolerance = tolerance; }
float pgxp_tolerance() { return s_tolerance; }
void pgxp_set_position_fallback(int on) { s_position_fallback = flag(on); }
int pgxp_position_fallback() { return static_cast<int>(s_position_fallback); }
void pgxp_set_preserve_projection(int on) { s_preserve_projection = flag(on); }
int pgxp_preserve_projection() { return static_cast<int>(s_preserve_projection); }
void pgxp_set_culling(int on) { s_culling = flag(on); }
int pgxp_culling() { return static_cast<int>(s_culling); }

void pgxp_mod_request(int on, int cpu, int cull) {
    s_mod_request = flag(on);
    // The detail switches count only together with the main one: a request of (0, 1, 1) is stored
    // as 0, 0, 0.
    s_mod_request_cpu = flag(on && cpu);
    s_mod_request_cull = flag(on && cull);
}

int pgxp_mod_requested(int* cpu, int* cull) {
    if (cpu) *cpu = static_cast<int>(s_mod_request_cpu);
    if (cull) *cull = static_cast<int>(s_mod_request_cull);
    return static_cast<int>(s_mod_request);
}

// Reads and clears the request, so each one is acted on once; a second call without a new request
// returns 0. Either output may be null.
int pgxp_mod_request_take(int* cpu, int* cull) {
    const int r = pgxp_mod_requested(cpu, cull);
    s_mod_request = s_mod_request_cpu = s_mod_request_cull = 0;
    return r;
}

// ---- Invalidation and suppression ----

void pgxp_invalidate_all() { invalidate_or_defer(); }

namespace {
// The bus hands the shadows every word DMA or the host writes.
[[maybe_unused]] const bool s_observing = (g_psx_bus_observers.precision_forget = pgxp_invalidate_word, true);
}  // namespace

void pgxp_invalidate_word(u32 address) {
    if (!g_pgxp_active) return;
    u64 bit = 0;
    PGXPValue* slot = pgxp_memory_slot(address, &bit);
    if (!slot) return;
    // Logged first, because the kill itself must be undone by a rollback.
    pgxp_checkpoint_record(slot, bit);
    slot->generation = 0;
}

int pgxp_suppress_begin() {
    // Nests: each begin needs its own end, and the gate stays closed until the last one.
    ++s_suppress;
    g_pgxp_active = 0;
    return 0;
}

int pgxp_suppress_end() {
    if (s_suppress == 0) return 0;
    // Returns the depth still open, or at the outermost end whether the layer is enabled. An end
    // without a begin returns 0 and changes nothing.
    if (--s_suppress != 0) return static_cast<int>(s_suppress);
    // The bump comes before the gate opens, so no hook can see shadows that should already have
    // died.
    if (s_deferred_invalidate) {
        s_deferred_invalidate = 0;
        bump_generation();
    }
    g_pgxp_active = s_enabled;
    return static_cast<int>(s_enabled);
}

// ---- Checkpoints ----

void pgxp_checkpoint_begin() {
    // Nested begins only count; the state to return to is that of the outermost one.
    if (s_ck_depth++ != 0) return;
    if (!s_ck_bits) {
        s_ck_bits = static_cast<u8*>(std::calloc(k_ck_bits_bytes, 1));
        if (!s_ck_bits) s_ck_lossy = 1;
    }
    s_ck_n = 0;
    s_ck_ram = s_ram;
    // Plain registers must be written out first, otherwise the copy of s_gpr would hold their
    // outdated entries.
    materialize_all();
    std::memcpy(s_ck_gpr, s_gpr, sizeof s_gpr);
    std::memcpy(s_ck_gte, s_gte, sizeof s_gte);
    std::memcpy(s_ck_gtc, s_gtc, sizeof s_gtc);
    std::memcpy(s_ck_gpr_s, s_gpr_s, sizeof s_gpr_s);
    std::memcpy(s_ck_gte_s, s_gte_s, sizeof s_gte_s);
    std::memcpy(s_ck_gtc_s, s_gtc_s, sizeof s_gtc_s);
    s_ck_gen = s_gen;
    s_ck_suppress = s_suppress;
    s_ck_deferred = s_deferred_invalidate;
}

// Acts on the outermost level only. It puts back shadows, generation and suppression, but not the
// enable switch, the counters or the rings.
void pgxp_checkpoint_rollback() {
    if (s_ck_depth == 0) return;
    if (--s_ck_depth != 0) return;
    const u32 gen_now = s_gen;
    for (u32 i = s_ck_n; i-- > 0;) {
        const CheckpointEntry& e = s_ck_log[i];
        *e.slot = e.saved;
        s_ck_bits[e.bit >> 3] &= static_cast<u8>(~(1u << (e.bit & 7)));
    }
    s_ck_n = 0;
    std::memcpy(s_gpr, s_ck_gpr, sizeof s_gpr);
    // The restored s_gpr is complete, since begin wrote the plain registers out. A bit left set
    // would hide the restored entry behind a newer word.
    g_pgxp_gpr_plain = 0;
    std::memcpy(s_gte, s_ck_gte, sizeof s_gte);
    std::memcpy(s_gtc, s_ck_gtc, sizeof s_gtc);
    std::memcpy(s_gpr_s, s_ck_gpr_s, sizeof s_gpr_s);
    std::memcpy(s_gte_s, s_ck_gte_s, sizeof s_gte_s);
    // The restored scalars may be live, so the flag must not claim there is nothing to drop.
    g_pgxp_gte_scalars_live = 1;
    std::memcpy(s_gtc_s, s_ck_gtc_s, sizeof s_gtc_s);
    s_deferred_invalidate = s_ck_deferred;
    s_gen = s_ck_gen;
    s_suppress = s_ck_suppress;
    derive_active();
    if (s_ck_lossy || s_ram != s_ck_ram) {
        // Unrecorded slots may carry any generation used since begin: continue past all of them.
        s_ck_lossy = 0;
        // With begin at generation 7 and now at 9, an unlogged slot may be stamped 8 or 9.
        // Continuing from 9 bumps to 10, which none of them carries; returning to 7 would let them
        // come alive later.
        s_gen = gen_now;
        invalidate_or_defer();
    }
}

// ---- Projective scope ----

int pgxp_projective_scope_begin(PGXPProjectiveScope* scope) {
    if (!scope || scope->open) return 0;
    scope->saved_enabled = s_enabled;
    scope->saved_cpu_mode = s_cpu_mode;
    if (!s_enabled) {
        alloc_store_ring();
        // On failure the scope stays closed and the switches are untouched, so a matching end does
        // nothing.
        if (!alloc_ram()) return 0;
        s_enabled = 1;
        if (s_suppress) {
            s_deferred_invalidate = 1;
            g_pgxp_active = 0;
        } else {
            bump_generation();
            g_pgxp_active = 1;
        }
    }
    s_cpu_mode = 1;
    scope->open = 1;
    return 1;
}

void pgxp_projective_scope_end(PGXPProjectiveScope* scope) {
    if (!scope || !scope->open) return;
    s_cpu_mode = scope->saved_cpu_mode;
    // The layer is switched off only if this scope switched it on; shadows of a layer that was
    // already running survive.
    if (!scope->saved_enabled && s_enabled) {
        s_enabled = 0;
        invalidate_or_defer();
        g_pgxp_active = 0;
    }
    scope->open = 0;
}

// ---- Word capture and restore ----

namespace {

// The slot of an aligned word that may be captured: arena words only while the arena is in use.
PGXPValue* capture_slot(u32 address, u64* bit) {
    if (address & 3) return nullptr;
    const u32 phys = address & 0x1FFFFFFFu;
    // The unsigned subtraction tests both ends at once: physical addresses below 0x00800000 wrap
    // to large numbers and fail, and only 0x00800000 to 0x00FFFFFF pass.
    if ((address & 0x1F800000u) != 0 && phys - 0x00800000u < 0x00800000u &&
        !psx_mod_gpu_dma_memory_contains(phys, 4))
        return nullptr;
    return pgxp_memory_slot(address, bit);
}

int restore_into(u32 address, u32 native, const PGXPWordCapture* in) {
    if (!in || s_ck_depth == 0 || s_ck_lossy) return 0;
    // The capture must come from the generation in force at begin and describe the same word;
    // anything else could bring back a shadow that was since invalidated.
    if (in->generation != s_ck_gen || in->native != native) return 0;
    u64 bit = 0;
    PGXPValue* slot = capture_slot(address, &bit);
    if (!slot) return 0;
    pgxp_checkpoint_record(slot, bit);
    PGXPValue v{};
    // A capture that was not live still restores something: a live shadow of the word without any
    // precision flags.
    if (in->live) {
        v.x = in->x;
        v.y = in->y;
        v.z = in->z;
        v.flags = in->flags;
        std::memcpy(v.projection, in->projection, sizeof v.projection);
    }
    v.value = native;
    v.generation = s_gen;
    *slot = v;
    return 1;
}

}  // namespace

int pgxp_capture_word_shadow(u32 address, u32 native, PGXPWordCapture* out) {
    if (!out) return 0;
    PGXPValue* slot = capture_slot(address, nullptr);
    if (!slot) return 0;
    *out = {};
    out->address = address & 0x1FFFFFFFu;
    out->native = native;
    out->generation = s_gen;
    // A live shadow that describes another word is of no use, so it is captured as not live.
    out->live = (s_enabled && live(*slot) && slot->value == native) ? 1u : 0u;
    if (out->live) {
        out->x = slot->x;
        out->y = slot->y;
        out->z = slot->z;
        out->flags = slot->flags;
        std::memcpy(out->projection, slot->projection, sizeof out->projection);
    }
    return 1;
}

int pgxp_restore_word_shadow(u32 address, u32 native, const PGXPWordCapture* in) {
    // Compared as physical addresses, so 0x80010000 and 0xA0010000 both match a capture of
    // 0x00010000.
    if (!in || (address & 0x1FFFFFFFu) != in->address) return 0;
    return restore_into(address, native, in);
}

int pgxp_restore_relocated_word_shadow(u32 address, u32 native, const PGXPWordCapture* in) {
    // Leaves out the address comparison: the word may have moved, and its value and generation
    // decide alone.
    return restore_into(address, native, in);
}

// ---- Diagnostics ----

void pgxp_get_stats(PGXPStats* out) {
    if (out) *out = s_stats;
}

// Returns the number of records ever written, not the number held; once it passes the capacity
// only the last capacity records remain. Without a ring both are 0.
u64 pgxp_store_ring(const PGXPStoreRecord** ring, u32* capacity) {
    if (ring) *ring = s_store_ring;
    if (capacity) *capacity = s_store_ring ? k_store_ring_size : 0;
    return s_store_ring ? s_store_seq : 0;
}

u64 pgxp_tri_ring(const PGXPTriangleRecord** ring, u32* capacity) {
    if (ring) *ring = s_tri_ring;
    if (capacity) *capacity = k_tri_ring_size;
    return s_tri_seq;
}

u64 pgxp_word_miss_ring(const PGXPWordMiss** ring, u32* capacity) {
    if (ring) *ring = s_miss_ring;
    if (capacity) *capacity = k_miss_ring_size;
    return s_miss_seq;
}

void pgxp::word_miss_note(u32 address, u32 word, u32 shadow_value, u16 flags, u32 is_live, u8 reason) {
    PGXPWordMiss& m = s_miss_ring[s_miss_seq & (k_miss_ring_size - 1)];
    m.sequence = s_miss_seq++;
    m.address = address;
    m.packet_word = word;
    m.shadow_value = shadow_value;
    m.flags = static_cast<u8>(flags);
    m.live = static_cast<u8>(is_live);
    m.reason = reason;
    m.pad = 0;
    switch (reason) {
        case 1: ++s_stats.word_miss_untracked; break;
        case 2: ++s_stats.word_miss_mismatch; break;
        case 3: ++s_stats.word_miss_partial; break;
        default: ++s_stats.word_miss_no_z; break;
    }
}

void pgxp_set_trace_sources(const u32* pc, const u32* frame) {
    s_trace_pc = pc;
    s_trace_frame = frame;
}

void pgxp_note_triangle(int n) {
    if (n >= 3)
        ++s_stats.triangles_precise3;
    else if (n <= 0)
        ++s_stats.triangles_precise_none;
    else
        ++s_stats.triangles_precise_partial;
}

void pgxp_note_triangle_detail(const PGXPTriangleRecord* record) {
    if (!record) return;
    PGXPTriangleRecord& r = s_tri_ring[s_tri_seq & (k_tri_ring_size - 1)];
    r = *record;
    r.sequence = s_tri_seq;
    // Byte 17 counts from the start of the record, and the sequence takes the first 8 bytes, hence
    // data[9].
    r.data[17 - 8] = s_ck_depth ? 1 : 0;
    ++s_tri_seq;
}

void pgxp_note_rect_bypass(int flag_set) {
    if (flag_set)
        ++s_stats.rect_flag_set;
    else
        ++s_stats.rect_flag_clear;
}

void pgxp_note_nclip(int a, int b) {
    if (a) ++s_stats.nclip_first;
    if (b) ++s_stats.nclip_second;
}

int pgxp_debug_shadow(u32 space, u32 key, u32* live_out, u32* value, u32* flags, i32* x, i32* y, u32* z) {
    const PGXPValue* s = nullptr;
    if (space == 0)
        s = pgxp_memory_slot(key, nullptr);
    else if (space == 1 && key < PGXP_GPR_SLOTS) {
        // Answered from the plain word without writing the register out, so that asking doesn't
        // change the state being examined.
        if (g_pgxp_gpr_plain & (u64{1} << key)) {
            PGXPValue plain{};
            plain.value = static_cast<u32>(g_pgxp_gpr_value[key]);
            plain.generation = s_gen;
            if (live_out) *live_out = 1;
            if (value) *value = plain.value;
            if (flags) *flags = 0;
            if (x) *x = 0;
            if (y) *y = 0;
            if (z) *z = 0;
            return 1;
        }
        s = &s_gpr[key];
    }
    else if (space == 2)
        s = key < 32 ? &s_gte[key] : nullptr;
    if (!s) return 0;
    if (live_out) *live_out = live(*s) ? 1u : 0u;
    if (value) *value = s->value;
    if (flags) *flags = s->flags;
    if (x) *x = s->x;
    if (y) *y = s->y;
    if (z) *z = s->z;
    return 1;
}

// ---- Test hooks ----

u32 pgxp_test_generation() { return s_gen; }
void pgxp_test_set_generation(u32 generation) {
    // Plain registers carry no generation of their own. They are written out under the old one
    // first, or they would appear live under the new one.
    materialize_all();
    s_gen = generation;
}
u32 pgxp_test_suppress_depth() { return s_suppress; }
u32 pgxp_test_active() { return g_pgxp_active; }
