// The draw lookup: a renderer's flat description of a textured draw becomes a query; the
// keyed-format pack dumps what it reads, and the session's pack finds the replacement image,
// composed from several parts over the game's own texture when one part does not cover the draw.
#include <algorithm>
#include <cmath>
#include <new>

#include "runtime/render/gl_renderer.h"
#include "runtime/texpack/texpack_session_state.h"

namespace texpack_session {

namespace {

// The texture window applied to every coordinate of the range; its extremes (the mapping is not
// monotonic).
void window_bounds(int lo, int hi, u32 mask, u32 offset, u8& out_lo, u8& out_hi) {
    // Starts from reversed extremes, so the range must not be empty; build_query has already
    // checked lo <= hi.
    int mn = 255, mx = 0;
    for (int t = lo; t <= hi; ++t) {
        // Mask and offset count in steps of 8 texels. With mask 2 and offset 0, 10 to 15 stay
        // while 16 to 20 become 0 to 4: the bounds are 0 and 15, although the two ends alone would
        // give 4 and 10.
        const int m = (t & ~int(mask * 8)) | int((offset & mask) * 8);
        mn = std::min(mn, m);
        mx = std::max(mx, m);
    }
    out_lo = static_cast<u8>(mn);
    out_hi = static_cast<u8>(mx);
}

// False for a draw that cannot be looked up: no VRAM bound, no rectangle, depth 3, or a rectangle
// that is reversed or leaves 0 to 255. The corners in `uv` are inclusive.
bool build_query(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, HdTextureDrawQuery& q) {
    q = HdTextureDrawQuery{};
    if (!g_native_vram || !uv) return false;
    const u8 depth = static_cast<u8>((texpage >> 7) & 3);
    if (depth == 3) return false;
    if (uv[0] < 0 || uv[1] < 0 || uv[2] > 255 || uv[3] > 255 || uv[2] < uv[0] || uv[3] < uv[1]) return false;
    // The window word packs four 5-bit fields from the lowest bit up: mask x, mask y, offset x,
    // offset y.
    window_bounds(uv[0], uv[2], window & 31, (window >> 10) & 31, q.u_min, q.u_max);
    window_bounds(uv[1], uv[3], (window >> 5) & 31, (window >> 15) & 31, q.v_min, q.v_max);
    // The page number counts in steps of 64 words, so page 10 starts at x 640; bit 4 selects the
    // lower half of VRAM.
    q.texpage_x = static_cast<u16>((texpage & 0xF) * 64);
    q.texpage_y = (texpage & 0x10) ? 256 : 0;
    q.depth = depth;
    q.clut_x = clut_x;
    q.clut_y = clut_y;
    q.vram = g_native_vram;
    q.vram_words = k_vram_words;
    return true;
}

// The first failure latches dump_failed and keeps its message in last_error, so a folder that
// cannot be written is not tried again on every draw.
void dump_query(Session& s, const HdTextureDrawQuery& q, int semi) {
    if (!s.dump || s.dump_failed || g_dumps_suppressed.load(std::memory_order_relaxed)) return;
    char message[256] = {};
    if (keyed_texture_pack_dump_draw(s.keyed_pack, &q, semi != 0, message, sizeof message) < 0) {
        s.dump_failed = true;
        s.last_error = message;
    }
}

// Both pixel handles are released whichever pack filled them, and before the delete, since they
// live inside the owner. The delete also drops the reference to a composition.
void release_owner(HdTextureImageOwner* owner) {
    if (!owner) return;
    hd_texture_pixels_release(&owner->hash_pixels);
    keyed_texture_pixels_release(&owner->keyed_pixels);
    delete owner;
}

// A match whose image is not decoded yet returns false, so the draw keeps the game's texture for
// now. It still counts in matched_draws, which can therefore run ahead of ready_draws.
bool hash_named(Session& s, const HdTextureDrawQuery& q, HdTextureImageOwner& owner, GpuHdTextureImage& image) {
    HdTextureMatch match{};
    if (hd_texture_pack_match(s.hash_pack, &q, &match) != 1) return false;
    ++s.matched_draws;
    hd_texture_pack_request_decode(s.hash_pack, match.texture_hash, match.palette_hash);
    if (hd_texture_pack_acquire_decoded(s.hash_pack, match.texture_hash, match.palette_hash, &owner.hash_pixels) != 1)
        return false;
    const int k = 4 >> q.depth;
    image.pixels = owner.hash_pixels.pixels;
    image.width = owner.hash_pixels.width;
    image.height = owner.hash_pixels.height;
    image.stride = owner.hash_pixels.stride;
    // Where the whole texture starts in page texels. sample_x counts words, so at 4 bits u_min =
    // 22 and sample_x = 3 give 22 - 12 - 2 = 8, the first texel of word 2.
    image.source_x = int(q.u_min) - k * int(match.sample_x) - int(q.u_min) % k;
    image.source_y = int(q.v_min) - int(match.sample_y);
    image.source_width = u32(k) * match.width;
    image.source_height = match.height;
    image.key = u64(match.texture_hash) << 32 | match.palette_hash;
    image.mode = match.palette_hash == 0xFFFFFFFFu ? 5 : 1;
    return true;
}

// One part that covers the whole draw is handed out as it is, without a copy; anything else goes
// through compose.
bool keyed(Session& s, const HdTextureDrawQuery& q, int semi, bool gl, HdTextureImageOwner& owner,
           GpuHdTextureImage& image) {
    KeyedTextureMatch parts[k_max_parts];
    u64 count = 0;
    if (keyed_texture_pack_match_parts(s.keyed_pack, &q, semi, parts, k_max_parts, &count) != 1 || count == 0)
        return false;
    // Keeps the loops inside the array whatever number the match reports.
    count = std::min<u64>(count, k_max_parts);
    ++s.matched_draws;
    const KeyedTextureMatch& p = parts[0];
    // Draw bounds are inclusive and the clip end is not: a clip of 16 texels from 0 covers u_max
    // 15 but not 16.
    if (count == 1 && p.clip_u <= int(q.u_min) && p.clip_v <= int(q.v_min) &&
        int(q.u_max) < p.clip_u + int(p.clip_width) && int(q.v_max) < p.clip_v + int(p.clip_height)) {
        int w = 0, h = 0;
        // When the GL renderer already holds this entry for the current generation, only the size
        // is filled in: no decode is requested and image.pixels stays unset.
        if (gl && gl_renderer_hd_texture_cached(p.entry, g_generation, &w, &h)) {
            image.width = u32(w);
            image.height = u32(h);
            image.stride = u32(w) * 4;
        } else {
            keyed_texture_pack_request_decode(s.keyed_pack, p.entry);
            if (keyed_texture_pack_acquire_decoded(s.keyed_pack, p.entry, &owner.keyed_pixels) != 1) return false;
            image.pixels = owner.keyed_pixels.pixels;
            image.width = owner.keyed_pixels.width;
            image.height = owner.keyed_pixels.height;
            image.stride = owner.keyed_pixels.stride;
        }
        image.source_x = p.origin_u;
        image.source_y = p.origin_v;
        image.source_width = p.width;
        image.source_height = p.height;
        image.key = p.entry;
        image.mode = p.key.semitransparent ? 3 : 2;
        return true;
    }
    // The owner keeps the composition alive, so image.pixels remains valid even if the cache
    // evicts it before the release.
    owner.composition = compose(s, q, parts, size_t(count));
    if (!owner.composition) return false;
    const Composition& c = *owner.composition;
    image.pixels = c.pixels.data();
    image.width = c.width;
    image.height = c.height;
    image.stride = c.width * 4;
    // A composition spans exactly the draw's bounds after the texture window, unlike the
    // single-part case, whose source rectangle may be larger.
    image.source_x = q.u_min;
    image.source_y = q.v_min;
    image.source_width = u32(q.u_max) - q.u_min + 1;
    image.source_height = u32(q.v_max) - q.v_min + 1;
    image.key = c.identity;
    image.mode = 4;
    return true;
}

// On 1 the image belongs to the caller until gpu_hd_textures_release_image; on 0 it is left reset
// and needs no release.
int acquire_draw(bool gl, u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi,
                 GpuHdTextureImage* image) {
    if (!image) return 0;
    *image = GpuHdTextureImage{};
    Session* s = g_session.get();
    if (!s) return 0;
    ++s->draw_queries;
    HdTextureDrawQuery q;
    if (!build_query(texpage, clut_x, clut_y, uv, window, q)) return 0;
    // Dumping comes before the replacements check, so textures are dumped even with replacements
    // switched off.
    dump_query(*s, q, semi);
    if (!s->replacements) return 0;
    HdTextureImageOwner* owner = new (std::nothrow) HdTextureImageOwner();
    if (!owner) return 0;
    bool found = false;
    try {
        // A hash-named pack takes precedence and the keyed one is then not asked. Running out of
        // memory while composing counts as no replacement.
        found = s->hash_pack ? hash_named(*s, q, *owner, *image) : keyed(*s, q, semi, gl, *owner, *image);
    } catch (const std::bad_alloc&) {
        found = false;
    }
    if (!found) {
        // The lookup may have filled part of the image before failing, so it is reset along with
        // the owner its pointers refer to.
        release_owner(owner);
        *image = GpuHdTextureImage{};
        return 0;
    }
    image->generation = g_generation;
    image->owner = owner;
    ++s->ready_draws;
    return 1;
}

}  // namespace

// Dumps a draw without looking for a replacement. The dump flags are tested first, so a session
// that does not dump skips building the query.
void observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi) {
    Session* s = g_session.get();
    if (!s || !s->dump || s->dump_failed) return;
    HdTextureDrawQuery q;
    if (!build_query(texpage, clut_x, clut_y, uv, window, q)) return;
    ++s->draw_queries;
    dump_query(*s, q, semi);
}

}  // namespace texpack_session

using namespace texpack_session;

// For the GL renderer, which must accept an image without pixels when its own cache already has
// the entry.
int gpu_hd_textures_acquire_gl_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv_rect[4], u32 texture_window,
                                    int semi_transparent, GpuHdTextureImage* image) {
    return acquire_draw(true, texpage, clut_x, clut_y, uv_rect, texture_window, semi_transparent, image);
}

// For renderers without that cache: a result of 1 comes with pixels.
int gpu_hd_textures_acquire_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv_rect[4], u32 texture_window,
                                 int semi_transparent, GpuHdTextureImage* image) {
    return acquire_draw(false, texpage, clut_x, clut_y, uv_rect, texture_window, semi_transparent, image);
}

// The reset clears the owner, so releasing the same image twice does nothing the second time.
void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (!image) return;
    release_owner(image->owner);
    *image = GpuHdTextureImage{};
}
