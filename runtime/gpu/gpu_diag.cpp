// GPU diagnostics: the command counters' getters, the histories of uploads and read-backs, the
// shaded-quad capture, the ordering-table hints and the reports of ignored commands. None of it
// changes what the GPU does.
#include <algorithm>
#include <cstring>

#include "runtime/bus/bus.h"
#include "psx_cpu.h"
#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/exec_context.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"

// Opening an upload or a read-back claims a record and leaves its index in one of these slots; the
// word hooks then add to that record until the slot returns to kGpuNoCapture. The word hooks index
// with the slot unchecked, so they may be called only while a capture is open.
u32 a0_capture_slot = kGpuNoCapture;
u32 c0_capture_slot_fwd = kGpuNoCapture;
// Set when a capture is armed and cleared when it is read; gpu_diag_shaded_quad itself does not
// test it.
int sq_cap_armed;

namespace {

// `count` is the number of words received and can pass 4, while `words` keeps just the first four.
struct A0Record {
    u16 x, y, w, h;
    u32 words[4];
    u32 count;
    u32 func;
    u32 sp, ra, s1, s2;
    u32 a0, a1;
    u32 frame;
    u32 stack[10];
};
// Keeps the first 128 uploads: a used record is never overwritten, unlike the read-back ring
// below.
A0Record a0_history[128];
u32 a0_history_count;

struct C0Record {
    u16 x, y, w, h;
    u32 func, sp, s1;
    u32 words[4];
    u32 count;
    u32 frame;
};
C0Record c0_history_fwd[256];
// Total read-backs, not wrapped; its low 8 bits pick the next slot of the ring.
u64 c0_history_count_fwd;

int sq_cap_count;
GpuShadedQuadCapture sq_cap_buf[32];

u32 s_batch_ot, s_sibling_ot, s_ot_code, s_ot_glow, s_ot_box;

// Opcodes already reported as ignored (GP0 in the first 256 bits, GP1 in the last 64).
u64 s_reported[5];

}  // namespace

// True the first time a bit is given, false afterwards. `bit` must be below 320: GP1 opcode 5 is
// bit 261, which is bit 5 of word 4.
bool gpu_first_report(u32 bit) {
    const u64 m = u64{1} << (bit & 63);
    if (s_reported[bit >> 6] & m) return false;
    s_reported[bit >> 6] |= m;
    return true;
}


// ---- Capture of uploads, read-backs and shaded quads ----

void gpu_diag_upload_open(int x, int y, int w, int h) {
    if (a0_history_count >= 128) {
        // Without this, the words of an unrecorded upload would be added to the last record
        // opened.
        a0_capture_slot = kGpuNoCapture;
        return;
    }
    A0Record& r = a0_history[a0_history_count];
    r = A0Record{};
    r.x = static_cast<u16>(x);
    r.y = static_cast<u16>(y);
    r.w = static_cast<u16>(w);
    r.h = static_cast<u16>(h);
    r.func = g_debug_current_func_addr;
    r.frame = frame_now();
    // With no CPU state the registers and stack words stay zero.
    if (const CPUState* cpu = debug_cpu_ptr) {
        r.sp = cpu->gpr[29];
        r.ra = cpu->gpr[31];
        r.s1 = cpu->gpr[17];
        r.s2 = cpu->gpr[18];
        r.a0 = cpu->gpr[4];
        r.a1 = cpu->gpr[5];
        // Drops the segment bits to get a RAM offset: with a mask of 0x1FFFFF, 0x801FFF00 becomes
        // 0x1FFF00.
        const u32 base = r.sp & g_psx_ram_mask & 0x7FFFFF;
        for (u32 i = 0; i < 10; ++i) {
            const u32 off = base + 4 * i;
            // A stack near the end of RAM gives fewer words: in 2 MB, offset 0x1FFFF0 yields four
            // and the other six stay zero.
            if (off + 4 > g_psx_ram_size) break;
            r.stack[i] = psx_read_word(0x80000000u | off);
        }
    }
    a0_capture_slot = a0_history_count++;
}

void gpu_diag_upload_word(u32 word) {
    A0Record& r = a0_history[a0_capture_slot];
    if (r.count <= 3) r.words[r.count] = word;
    ++r.count;
}

void gpu_diag_readback_open(int x, int y, int w, int h) {
    const u32 slot = static_cast<u32>(c0_history_count_fwd & 255);
    C0Record& r = c0_history_fwd[slot];
    // The slot may hold a read-back from 256 earlier; a stale count would keep the new words from
    // being stored.
    r = C0Record{};
    r.x = static_cast<u16>(x);
    r.y = static_cast<u16>(y);
    r.w = static_cast<u16>(w);
    r.h = static_cast<u16>(h);
    r.func = g_debug_current_func_addr;
    if (const CPUState* cpu = debug_cpu_ptr) {
        r.sp = cpu->gpr[29];
        r.s1 = cpu->gpr[17];
    }
    r.frame = frame_now();
    ++c0_history_count_fwd;
    c0_capture_slot_fwd = slot;
}

void gpu_diag_readback_word(u32 word) {
    C0Record& r = c0_history_fwd[c0_capture_slot_fwd];
    if (r.count <= 3) r.words[r.count] = word;
    ++r.count;
    // The last word closes the capture, which relies on vram_read_active being already 0 when that
    // word is passed in.
    if (!vram_read_active) c0_capture_slot_fwd = kGpuNoCapture;
}

void gpu_diag_shaded_quad(const int x[4], const int y[4], const u32 colour[4]) {
    // The first 32 quads after arming are kept and later ones dropped.
    if (sq_cap_count >= 32) return;
    GpuShadedQuadCapture& c = sq_cap_buf[sq_cap_count++];
    for (int i = 0; i < 4; ++i) {
        c.x[i] = x[i];
        c.y[i] = y[i];
        c.colour[i] = colour[i];
    }
}

// ---- Instrumentation ----

u32 gpu_get_opcode_count(u8 op) { return gp0_opcode_count[op]; }
u64 gpu_get_gp0_count() { return gp0_write_count; }

void gpu_get_gp0_stats(u64* nop, u64* fill, u64* draw, u64* env, u64* copy) {
    if (nop) *nop = gp0_nop_count;
    if (fill) *fill = gp0_fill_count;
    if (draw) *draw = gp0_draw_count;
    if (env) *env = gp0_env_count;
    if (copy) *copy = gp0_copy_count;
}

u32 gpu_get_a0_count() { return a0_history_count; }

// Returns 0 and leaves the outputs untouched when there is no such record; any output pointer may
// be null.
int gpu_get_a0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* w0, u32* w1, u32* n) {
    if (i >= a0_history_count) return 0;
    const A0Record& r = a0_history[i];
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (w) *w = r.w;
    if (h) *h = r.h;
    if (w0) *w0 = r.words[0];
    if (w1) *w1 = r.words[1];
    if (n) *n = r.count;
    return 1;
}

int gpu_get_a0_extra(u32 i, u32* func, u32* sp, u32* ra, u32* s1, u32 stack[10]) {
    if (i >= a0_history_count) return 0;
    const A0Record& r = a0_history[i];
    if (func) *func = r.func;
    if (sp) *sp = r.sp;
    if (ra) *ra = r.ra;
    if (s1) *s1 = r.s1;
    if (stack) std::memcpy(stack, r.stack, sizeof r.stack);
    return 1;
}

int gpu_get_a0_src(u32 i, u32* s2, u32* a0, u32* a1, u32* frame) {
    if (i >= a0_history_count) return 0;
    const A0Record& r = a0_history[i];
    if (s2) *s2 = r.s2;
    if (a0) *a0 = r.a0;
    if (a1) *a1 = r.a1;
    if (frame) *frame = r.frame;
    return 1;
}

u64 gpu_get_c0_total() { return c0_history_count_fwd; }
u32 gpu_get_c0_count() { return static_cast<u32>(std::min<u64>(c0_history_count_fwd, 256)); }

namespace {
const C0Record* c0_at(u32 index) {
    if (index >= gpu_get_c0_count()) return nullptr;
    // Index 0 is the oldest record kept. Once the ring has wrapped, that is the slot to be written
    // next: after 300 read-backs, index 0 is slot 44 and index 255, the newest, is slot 43.
    const u64 slot = c0_history_count_fwd > 256 ? (c0_history_count_fwd + index) & 255 : index;
    return &c0_history_fwd[slot];
}
}  // namespace

int gpu_get_c0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* func, u32* sp, u32* s1,
                       u32* w0, u32* w1, u32* n) {
    const C0Record* r = c0_at(i);
    if (!r) return 0;
    if (x) *x = r->x;
    if (y) *y = r->y;
    if (w) *w = r->w;
    if (h) *h = r->h;
    if (func) *func = r->func;
    if (sp) *sp = r->sp;
    if (s1) *s1 = r->s1;
    if (w0) *w0 = r->words[0];
    if (w1) *w1 = r->words[1];
    if (n) *n = r->count;
    return 1;
}

// An index out of range also gives 0, so check it against gpu_get_c0_count to tell it from frame
// 0.
u32 gpu_get_c0_frame(u32 i) {
    const C0Record* r = c0_at(i);
    return r ? r->frame : 0;
}

void gpu_arm_shaded_quad_capture() {
    sq_cap_armed = 1;
    sq_cap_count = 0;
}

// Reading disarms the capture but keeps its contents, so a second call returns the same count. The
// pointer is to the static buffer, which is refilled after the next arming.
int gpu_get_shaded_quad_capture(const GpuShadedQuadCapture** out) {
    sq_cap_armed = 0;
    if (out) *out = sq_cap_buf;
    return sq_cap_count;
}

void gpu_gp0_ring_set_frozen(int) {}
u64 gpu_gp0_ring_total() { return 0; }
u32 gpu_gp0_ring_capacity() { return 0; }
u32 gpu_gp0_ring_max_words() { return 12; }
u32 gpu_gp0_ring_dump_frame(u32, void*, u32) { return 0; }
void gpu_gp0_ring_frame_span(u32* first, u32* last) {
    if (first) *first = 0;
    if (last) *last = 0;
}

namespace {
// Word-aligned and inside the game's ordering tables.
bool ot_hint_range(u32 a) {
    // With no game sites every hint is rejected; both range ends are inclusive.
    const PsxGameSites* g = psx_game_sites();
    return g && (a & 3) == 0 && a >= g->ot_hint_first && a <= g->ot_hint_last;
}
// The first character goes in the lowest byte, so 'C','O','D','E' gives 0x45444F43.
constexpr u32 tag4(char a, char b, char c, char d) {
    return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
           static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}
}  // namespace

void note_batch_ot(u32 a) {
    if (ot_hint_range(a)) s_batch_ot = a;
}
void note_batch_ot_tagged(u32 a, u32 tag) {
    if (!ot_hint_range(a)) return;
    // Set for an unknown tag too, which then acts like an untagged note.
    s_batch_ot = a;
    if (tag == tag4('C', 'O', 'D', 'E')) s_ot_code = a;
    else if (tag == tag4('G', 'L', 'O', 'W')) s_ot_glow = a;
    else if (tag == tag4('B', 'O', 'X', '_')) s_ot_box = a;
}
void note_sibling_ot_hint(u32 a) {
    if (ot_hint_range(a)) s_sibling_ot = a;
}
// Tagged tables win in the order CODE, GLOW, BOX_, even over a newer untagged note; zero means
// none was noted.
u32 batch_ot() {
    if (s_ot_code) return s_ot_code;
    if (s_ot_glow) return s_ot_glow;
    if (s_ot_box) return s_ot_box;
    return s_batch_ot;
}
u32 sibling_ot_hint() { return s_sibling_ot; }

