// What the GPU reports of VRAM (uploads, copies, overwrites) fanned out to both packs of the
// session, the short list of uploads to track again after a state load, and the residency record
// a save state keeps of the hash-named pack's tracking.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/texpack/texpack_residency.h"
#include "runtime/texpack/texpack_session_state.h"

namespace texpack_session {

namespace {

// Slots installed in g_psx_texpack_hooks wrap rectangles into the 1024 by 512 VRAM and pass them
// to the hash pack and the keyed pack held by g_session. An upload arrives through two hooks, one
// that invalidates and one that tracks; a copy arrives as a begin and end pair joined by
// copy_pending. Where a change covers everything or cannot be followed, reset_tracking drops what
// both packs know. Tracking comes back either from a saved record or by hashing remembered
// rectangles again, and both read g_native_vram, so its contents must be in place first.
constexpr u32 k_residency_magic = 0x52444850;  // "PHDR"
constexpr u32 k_residency_version = 2;

// The remainder of a negative int is negative in C++, hence the second step: -1 gives 1023, and
// 1030 gives 6.
u32 wrap_x(int x) { return static_cast<u32>(((x % 1024) + 1024) % 1024); }
u32 wrap_y(int y) { return static_cast<u32>(((y % 512) + 512) % 512); }

// Four 16-bit fields, x lowest and h highest. Equal rectangles give equal values, which the
// duplicate test in remember_upload relies on, and gpu_hd_textures_restage unpacks the same
// layout.
u64 pack_rect(u32 x, u32 y, u32 w, u32 h) { return u64(x) | u64(y) << 16 | u64(w) << 32 | u64(h) << 48; }

// The rectangle's words, rows top to bottom, wrapping at the VRAM edges.
bool copy_rect(const u16* vram, u32 x, u32 y, u32 w, u32 h, std::vector<u16>& out) {
    try {
        out.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (u32 r = 0; r < h; ++r) {
        // With y = 510 and h = 4 the rows read are 510, 511, 0 and 1.
        const u16* line = vram + size_t((y + r) % 512) * 1024;
        for (u32 c = 0; c < w; ++c) out[size_t(r) * w + c] = line[(x + c) % 1024];
    }
    return true;
}

// Keeps the list free of duplicates and within both limits, dropping the oldest entries first. A
// repeated rectangle keeps its old place, so seeing it again does not delay its removal.
void remember_upload(Session& s, u64 rect) {
    for (u64 r : s.restage_uploads)
        if (r == rect) return;
    s.restage_uploads.push_back(rect);
    const auto texels = [&] {
        u64 n = 0;
        for (u64 r : s.restage_uploads) n += ((r >> 32) & 0xFFFF) * (r >> 48);
        return n;
    };
    // The newest entry stays even if it alone exceeds the texel limit.
    while (s.restage_uploads.size() > 1 &&
           (s.restage_uploads.size() > k_max_restage_uploads || texels() > k_max_restage_texels))
        s.restage_uploads.erase(s.restage_uploads.begin());
}

void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// ---- The machine's slots ----

int slot_active() {
    const Session* s = g_session.get();
    return s && (s->replacements || s->dump) ? 1 : 0;
}

int slot_dump_enabled() { return g_session && g_session->dump ? 1 : 0; }

void slot_set_vram(u16* vram) {
    g_native_vram = vram;
    // What was tracked described the previous memory.
    if (g_session) reset_tracking(*g_session);
}

void slot_invalidate(int x, int y, int w, int h) {
    Session* s = g_session.get();
    if (!s || w <= 0 || h <= 0) return;
    // Larger than VRAM, so nothing tracked can be relied on. Past this test the sizes also fit the
    // u16 casts below.
    if (w > 1024 || h > 512) {
        reset_tracking(*s);
        return;
    }
    hd_texture_pack_invalidate(s->hash_pack, wrap_x(x), wrap_y(y), u32(w), u32(h));
    keyed_texture_pack_invalidate(s->keyed_pack, u16(wrap_x(x)), u16(wrap_y(y)), u16(w), u16(h));
}

void slot_track_upload(int x, int y, int w, int h, const u16*) {
    Session* s = g_session.get();
    if (!s || !g_native_vram || w < 1 || w > 1024 || h < 1 || h > 512) return;
    // A full-size upload replaces all of VRAM; it is neither tracked nor remembered for a restage.
    if (w == 1024 && h == 512) {
        reset_tracking(*s);
        return;
    }
    const u32 ux = wrap_x(x), uy = wrap_y(y), uw = u32(w), uh = u32(h);
    std::vector<u16> texels;
    // The texels come from g_native_vram, not from the pointer argument, so the upload must
    // already have been written. If there is no memory for the copy, the packs are reset rather
    // than left with outdated tracking.
    if (!copy_rect(g_native_vram, ux, uy, uw, uh, texels)) {
        reset_tracking(*s);
        return;
    }
    u32 key = 0;
    hd_texture_pack_track_upload(s->hash_pack, ux, uy, uw, uh, texels.data(), texels.size(), &key);
    keyed_texture_pack_track_upload(s->keyed_pack, u16(ux), u16(uy), u16(uw), u16(uh), g_native_vram, k_vram_words);
    // The key is filled in by the tracking call above, so this must follow it. Only uploads the
    // hash pack has a texture for take up room in the list.
    if (s->hash_pack && hd_texture_pack_has_texture(s->hash_pack, key)) remember_upload(*s, pack_rect(ux, uy, uw, uh));
}

void slot_begin_copy(int sx, int sy, int dx, int dy, int w, int h) {
    Session* s = g_session.get();
    if (!s || !g_native_vram) return;
    // Clears a copy that was begun but never ended, so a later end cannot act on it.
    s->copy_pending = false;
    if (w < 1 || w > 1024 || h < 1 || h > 512) {
        reset_tracking(*s);
        return;
    }
    hd_texture_pack_invalidate(s->hash_pack, wrap_x(dx), wrap_y(dy), u32(w), u32(h));
    // The hash pack has just lost the destination; only the keyed pack can carry tracking across a
    // copy. A positive result leaves the work to slot_end_copy, otherwise the destination is
    // invalidated here too.
    if (keyed_texture_pack_begin_copy(s->keyed_pack, u16(wrap_x(sx)), u16(wrap_y(sy)), u16(wrap_x(dx)),
                                      u16(wrap_y(dy)), u16(w), u16(h), g_native_vram, k_vram_words) > 0)
        s->copy_pending = true;
    else
        keyed_texture_pack_invalidate(s->keyed_pack, u16(wrap_x(dx)), u16(wrap_y(dy)), u16(w), u16(h));
}

void slot_end_copy() {
    Session* s = g_session.get();
    if (!s || !s->copy_pending) return;
    s->copy_pending = false;
    keyed_texture_pack_end_copy(s->keyed_pack, g_native_vram, k_vram_words);
}

void slot_observe_draw(u32 texpage, u32 clut_x, u32 clut_y, const int rect[4], u32 texture_window, int semi) {
    observe_draw(static_cast<u16>(texpage), static_cast<u16>(clut_x), static_cast<u16>(clut_y), rect,
                 texture_window, semi);
}

}  // namespace

// Leaves restage_uploads alone, because gpu_hd_textures_restage calls this first and then walks
// that list.
void reset_tracking(Session& s) {
    gl_renderer_clear_hd_texture_cache();
    s.compositions.clear();
    s.composition_bytes = 0;
    s.copy_pending = false;
    hd_texture_pack_reset_tracking(s.hash_pack);
    keyed_texture_pack_reset_tracking(s.keyed_pack);
}

void install_hooks(bool session_installed) {
    PsxTexpackHooks& h = g_psx_texpack_hooks;
    // Stays set without a session, so the pointer is known when one starts; the other hooks become
    // null.
    h.set_vram = slot_set_vram;
    h.active = session_installed ? slot_active : nullptr;
    h.dump_enabled = session_installed ? slot_dump_enabled : nullptr;
    h.invalidate = session_installed ? slot_invalidate : nullptr;
    h.begin_upload = session_installed ? slot_invalidate : nullptr;
    h.track_upload = session_installed ? slot_track_upload : nullptr;
    h.begin_copy = session_installed ? slot_begin_copy : nullptr;
    h.end_copy = session_installed ? slot_end_copy : nullptr;
    h.observe_draw = session_installed ? slot_observe_draw : nullptr;
}

}  // namespace texpack_session

using namespace texpack_session;

// Unlike slot_set_vram, this leaves existing tracking as it is.
void gpu_hd_textures_bind_vram(u16* vram) { g_native_vram = vram; }

// The GPU's VRAM pointer is stored with or without a session.
void gpu_hd_textures_install_hooks() { g_psx_texpack_hooks.set_vram = texpack_session::slot_set_vram; }

void gpu_hd_textures_reset_tracking() {
    if (g_session) reset_tracking(*g_session);
}

void gpu_hd_textures_restage() {
    Session* s = g_session.get();
    if (!s || !g_native_vram) return;
    reset_tracking(*s);
    if (!s->hash_pack) return;
    std::vector<u16> texels;
    for (const u64 r : s->restage_uploads) {
        const u32 x = r & 0xFFFF, y = (r >> 16) & 0xFFFF, w = (r >> 32) & 0xFFFF, h = r >> 48;
        if (!copy_rect(g_native_vram, x, y, w, h, texels)) continue;
        const u32 key = hd_texture_crc32_words_le(texels.data(), texels.size());
        // VRAM may hold other data by now, so the current words decide: a rectangle is tracked
        // only if their hash names a texture in the pack. Others are skipped but stay in the list.
        if (hd_texture_pack_has_texture(s->hash_pack, key))
            hd_texture_pack_track_upload(s->hash_pack, x, y, w, h, texels.data(), texels.size(), nullptr);
    }
}

unsigned gpu_hd_textures_debug_uploads_at(int x, int y, char* text, u32 size) {
    // Terminated before the session test, so the caller gets an empty string even when 0 is
    // returned.
    if (text && size > 0) text[0] = 0;
    if (!g_session) return 0;
    const int n = hd_texture_pack_debug_uploads_at(g_session->hash_pack, u32(x), u32(y), text, size);
    return n > 0 ? unsigned(n) : 0;
}

// Returns 1 with a malloc'd record the caller must free, or 0 with the outputs given set to null
// and zero. The record is a 16-byte header (magic, version, VRAM checksum, pack identity) followed
// by the pack's own state.
int gpu_hd_textures_residency_save(u8** record, size_t* length) {
    if (!record) {
        if (length) *length = 0;
        return 0;
    }
    *record = nullptr;
    if (!length) return 0;
    *length = 0;
    Session* s = g_session.get();
    if (!s || !s->hash_pack || !g_native_vram) return 0;
    u8* state = nullptr;
    u64 n = 0;
    if (!hd_texture_pack_tracking_state_save(s->hash_pack, &state, &n)) return 0;
    u8* out = static_cast<u8*>(std::malloc(n + 16));
    if (!out) {
        std::free(state);
        return 0;
    }
    // put32 and get32 fix little-endian order, so the record does not depend on the host.
    put32(out, k_residency_magic);
    put32(out + 4, k_residency_version);
    put32(out + 8, hd_texture_crc32_words_le(g_native_vram, k_vram_words));
    put32(out + 12, hd_texture_pack_identity(s->hash_pack));
    if (n) std::memcpy(out + 16, state, n);
    std::free(state);
    *record = out;
    *length = n + 16;
    return 1;
}

// Accepts a record only for the same pack and identical VRAM contents, so VRAM must be restored
// before this call. Every test, including the one on the pack's state, comes before the load, so a
// record refused by them leaves current tracking untouched.
int gpu_hd_textures_residency_load(const u8* record, size_t length) {
    if (!record || length < 16) return 0;
    Session* s = g_session.get();
    if (!s || !s->hash_pack || !g_native_vram) return 0;
    if (get32(record) != k_residency_magic || get32(record + 4) != k_residency_version) return 0;
    if (get32(record + 12) != hd_texture_pack_identity(s->hash_pack)) return 0;
    if (get32(record + 8) != hd_texture_crc32_words_le(g_native_vram, k_vram_words)) return 0;
    if (!hd_texture_pack_tracking_state_check(record + 16, length - 16)) return 0;
    return hd_texture_pack_tracking_state_load(s->hash_pack, record + 16, length - 16);
}
