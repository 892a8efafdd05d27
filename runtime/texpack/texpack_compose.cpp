// Composition: one RGBA image over a draw's texel bounds, the game's texture scaled up from VRAM
// as its base and every decoded part drawn over it. Compositions are cached by content (the
// draw's texels and palette are hashed into the key), least recently used first out.
#include <algorithm>
#include <cmath>

#include "runtime/texpack/texpack_session_state.h"

namespace texpack_session {

namespace {

// The column wraps at 1024 on the same row, so a palette at x 1016 takes entry 10 from column 2
// and never from the next line.
u16 palette_entry(const u16* vram, u32 clut_x, u32 clut_y, u32 i) {
    return vram[size_t(clut_y % 512) * 1024 + (clut_x + i) % 1024];
}

// Everything the pixels depend on except which parts were ready; that mask is compared separately
// in find_composition. Texels and palette enter as hashes of their contents, so a VRAM upload that
// changes them leads to a new composition and none has to be invalidated.
std::vector<u64> composition_key(const Session& s, const HdTextureDrawQuery& q, const KeyedTextureMatch* parts,
                                 size_t count) {
    // Texels per VRAM word: 4, 2 or 1 for depth 0, 1 or 2.
    const u32 k = 4u >> q.depth;
    std::vector<u64> key;
    key.reserve(5 + 10 * count);
    key.push_back(u64(q.texpage_x) | u64(q.texpage_y) << 16 | u64(q.depth) << 32);
    key.push_back(u64(q.u_min) | u64(q.v_min) << 8 | u64(q.u_max) << 16 | u64(q.v_max) << 24);
    // Hashes whole words: at 4 bits, u 5 to 10 touches words 1 and 2, so the width is 10 / 4 + 1 -
    // 5 / 4 = 2.
    key.push_back(keyed_texture_hash_rect(q.vram, k_vram_words, u16(q.texpage_x + q.u_min / k),
                                          u16(q.texpage_y + q.v_min), u16(q.u_max / k + 1 - q.u_min / k),
                                          u16(q.v_max - q.v_min + 1)));
    // Direct-colour draws have no palette, so zero words are hashed and the unfilled array is not
    // read.
    const u32 entries = q.depth == 0 ? 16 : q.depth == 1 ? 256 : 0;
    u16 palette[256];
    for (u32 i = 0; i < entries; ++i) palette[i] = palette_entry(q.vram, q.clut_x, q.clut_y, i);
    key.push_back(keyed_texture_hash_words_le(palette, entries));
    key.push_back(keyed_texture_pack_linear_filter(s.keyed_pack) ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        const KeyedTextureMatch& p = parts[i];
        // Signed fields go through u32 so that a negative origin keeps its 32-bit pattern instead
        // of being sign-extended.
        for (const u64 w : {u64(p.entry), u64(u32(p.origin_u)), u64(u32(p.origin_v)), u64(p.width), u64(p.height),
                            u64(u32(p.clip_u)), u64(u32(p.clip_v)), u64(p.clip_width), u64(p.clip_height),
                            u64(p.key.semitransparent)})
            key.push_back(w);
    }
    return key;
}

// A hit needs the same key and the same set of ready parts: an image built while a part was still
// missing must not stand in for the complete one. The hit also becomes the most recently used.
std::shared_ptr<Composition> find_composition(Session& s, const std::vector<u64>& key, u64 mask) {
    for (const auto& c : s.compositions) {
        if (c->part_mask != mask || c->keys != key) continue;
        ++s.composition_hits;
        c->last_use = ++s.composition_clock;
        return c;
    }
    return nullptr;
}

// The game's texel under the pixel as RGBA.
void base_pixel(const HdTextureDrawQuery& q, u32 u, u32 v, u8* out) {
    // Coordinates are not wrapped here; compose refuses draws that would read past the edge of
    // VRAM.
    const u32 k = 4u >> q.depth;
    const u16 word = q.vram[size_t(q.texpage_y + v) * 1024 + q.texpage_x + u / k];
    u16 c = word;
    // The leftmost texel sits in the lowest bits: at 4 bits, u = 6 is word 1, shifted right by 8.
    if (q.depth == 0)
        c = palette_entry(q.vram, q.clut_x, q.clut_y, (word >> ((u % 4) * 4)) & 0xF);
    else if (q.depth == 1)
        c = palette_entry(q.vram, q.clut_x, q.clut_y, (word >> ((u % 2) * 8)) & 0xFF);
    // Widens 5 bits to 8 with rounding: 16 gives (16 * 255 + 15) / 31 = 132.
    out[0] = static_cast<u8>(((c & 31) * 255 + 15) / 31);
    out[1] = static_cast<u8>((((c >> 5) & 31) * 255 + 15) / 31);
    out[2] = static_cast<u8>((((c >> 10) & 31) * 255 + 15) / 31);
    // Only the all-zero word is transparent; black with the top bit set (0x8000) still gets alpha
    // 128.
    out[3] = c == 0 ? 0 : (c & 0x8000) ? 128 : 255;
}

// 0 transparent, else the alpha the texel takes.
int alpha_class(const u8* t, bool semi) {
    // For semi-transparent parts, alpha below 243 means half-transparent unless all four channels
    // are zero. From 243 up black counts as transparent, so (0, 0, 0, 255) vanishes while (0, 0,
    // 0, 1) is drawn with 128.
    if (semi) {
        if (!t[0] && !t[1] && !t[2] && !t[3]) return 0;
        if (t[3] < 243) return 128;
        return (!t[0] && !t[1] && !t[2]) ? 0 : 255;
    }
    return t[3] >= 128 ? 255 : 0;
}

// C++ division truncates toward zero, but a clip edge left of the draw gives a negative numerator:
// -7 / 2 must be -4 here, not -3.
i64 floor_div(i64 a, i64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
i64 ceil_div(i64 a, i64 b) { return -floor_div(-a, b); }

// Walks the output pixels, maps each centre back to a texel coordinate and from there into the
// part's image. Pixels are overwritten, not blended, so a transparent replacement texel also
// erases the game's texel, and a later part wins where two overlap.
void draw_part(Composition& c, const HdTextureDrawQuery& q, const KeyedTextureMatch& p, const KeyedTexturePixels& img,
               bool linear) {
    const i64 W = c.width, H = c.height;
    const i64 nw = i64(q.u_max) - q.u_min + 1, nh = i64(q.v_max) - q.v_min + 1;
    // The clip rectangle in output pixels, rounded outward: with 16 texels over W = 64, a clip of
    // 8 texels from u 4 gives x 16 to 48. The tests on the centres below make the exact decision.
    const i64 x0 = std::clamp<i64>(floor_div((p.clip_u - i64(q.u_min)) * W, nw), 0, W);
    const i64 x1 = std::clamp<i64>(ceil_div((p.clip_u + i64(p.clip_width) - q.u_min) * W, nw), 0, W);
    const i64 y0 = std::clamp<i64>(floor_div((p.clip_v - i64(q.v_min)) * H, nh), 0, H);
    const i64 y1 = std::clamp<i64>(ceil_div((p.clip_v + i64(p.clip_height) - q.v_min) * H, nh), 0, H);
    const bool semi = p.key.semitransparent != 0;
    const i64 iw = img.width, ih = img.height;
    const auto texel = [&](i64 x, i64 y) { return img.pixels + size_t(y) * img.stride + size_t(x) * 4; };
    for (i64 y = y0; y < y1; ++y) {
        const double sv = q.v_min + (double(y) + 0.5) * double(nh) / double(H);
        if (sv < p.clip_v || sv >= double(p.clip_v) + p.clip_height) continue;
        // The image is laid out from the part's origin, not its clip; the clip only limits which
        // pixels are written.
        const double fy = (sv - p.origin_v) * double(ih) / double(p.height);
        const i64 ny = std::clamp<i64>(i64(std::floor(fy)), 0, ih - 1);
        for (i64 x = x0; x < x1; ++x) {
            const double su = q.u_min + (double(x) + 0.5) * double(nw) / double(W);
            if (su < p.clip_u || su >= double(p.clip_u) + p.clip_width) continue;
            const double fx = (su - p.origin_u) * double(iw) / double(p.width);
            const i64 nx = std::clamp<i64>(i64(std::floor(fx)), 0, iw - 1);
            const u8* nearest = texel(nx, ny);
            u8* out = c.pixels.data() + (size_t(y) * c.width + size_t(x)) * 4;
            // The nearest texel alone decides the alpha, even with the linear filter, so cut-out
            // edges stay hard.
            const int cls = alpha_class(nearest, semi);
            if (!cls) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            out[3] = static_cast<u8>(cls);
            if (!linear) {
                out[0] = nearest[0];
                out[1] = nearest[1];
                out[2] = nearest[2];
                continue;
            }
            // Texel centres lie at half positions: fx = 2.25 gives bx = 1.75, which weights texel
            // 1 by 0.25 and texel 2 by 0.75.
            const double bx = fx - 0.5, by = fy - 0.5;
            const double lx = std::floor(bx), ly = std::floor(by);
            const double ax = bx - lx, ay = by - ly;
            double sum[3] = {0, 0, 0}, weights = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const i64 tx = std::clamp<i64>(i64(lx) + i, 0, iw - 1), ty = std::clamp<i64>(i64(ly) + j, 0, ih - 1);
                    const u8* t = texel(tx, ty);
                    // Neighbours of another alpha class are left out, so the colour hidden under
                    // transparent texels does not bleed into edges. Dividing by the remaining
                    // weights keeps the brightness.
                    if (alpha_class(t, semi) != cls) continue;
                    const double wt = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += wt * t[ch];
                    weights += wt;
                }
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = weights > 0 ? static_cast<u8>(std::clamp(int(sum[ch] / weights + 0.5), 0, 255)) : nearest[ch];
        }
    }
}

}  // namespace

// Returns null when no image can be made, and the caller then reports no replacement. The first
// lookup assumes every part is ready, so a finished composition is found without touching the
// decoder. Otherwise decodes are requested and whatever is ready by now is composed.
std::shared_ptr<Composition> compose(Session& s, const HdTextureDrawQuery& q, const KeyedTextureMatch* parts,
                                     size_t count) {
    const std::vector<u64> key = composition_key(s, q, parts, count);
    // One bit per part, so 3 parts give binary 111. Shifting a 64-bit value by 64 is undefined,
    // hence the separate case.
    const u64 full = count >= 64 ? ~0ull : (1ull << count) - 1;
    if (auto hit = find_composition(s, key, full)) return hit;
    std::vector<KeyedTexturePixels> decoded(count, KeyedTexturePixels{});
    const auto release = [&] {
        for (KeyedTexturePixels& p : decoded) keyed_texture_pixels_release(&p);
    };
    u64 mask = 0;
    bool sizeless = false;  // a ready part of no size: its scale has no bound, so no image holds the draw
    for (size_t i = 0; i < count; ++i) {
        keyed_texture_pack_request_decode(s.keyed_pack, parts[i].entry);
        if (keyed_texture_pack_acquire_decoded(s.keyed_pack, parts[i].entry, &decoded[i]) == 1) {
            mask |= 1ull << i;
            if (!parts[i].width || !parts[i].height || !decoded[i].width || !decoded[i].height) sizeless = true;
        } else {
            keyed_texture_pixels_release(&decoded[i]);
        }
    }
    const u32 k = 4u >> q.depth;
    // The edge test protects base_pixel: an 8-bit page at x 960 fits up to u 127 (word 1023), and
    // a draw reaching u 128 is refused.
    if (!mask || sizeless || q.u_max / k + q.texpage_x > 1023 || q.texpage_y + q.v_max > 511) {
        release();
        return nullptr;
    }
    // The finest ready part sets the scale on each axis, never below 1. Parts of 64 and 32 pixels
    // over 16 texels each give 4, and the coarser one is enlarged.
    double sx = 1.0, sy = 1.0;
    for (size_t i = 0; i < count; ++i) {
        if (!(mask >> i & 1)) continue;
        sx = std::max(sx, double(decoded[i].width) / parts[i].width);
        sy = std::max(sy, double(decoded[i].height) / parts[i].height);
    }
    // The second lookup uses the parts really ready, so a draw waiting for a slow part reuses its
    // partial image instead of rebuilding it.
    if (auto hit = find_composition(s, key, mask)) {
        release();
        return hit;
    }
    const u64 nw = u64(q.u_max) - q.u_min + 1, nh = u64(q.v_max) - q.v_min + 1;
    // Sizes stay in floating point until the limits are checked, because converting an oversized
    // value to u32 would be undefined.
    const double wd = std::ceil(sx * double(nw)), hd = std::ceil(sy * double(nh));
    if (wd > k_max_composition_side || hd > k_max_composition_side || wd * hd * 4 > double(k_max_composition_bytes)) {
        release();
        return nullptr;
    }
    const u32 W = u32(wd), H = u32(hd);
    const u64 bytes = u64(W) * H * 4;
    // Makes room before allocating. An evicted image lives on while an acquired draw still holds
    // its shared pointer.
    while (!s.compositions.empty() &&
           (s.compositions.size() > k_max_compositions - 1 || s.composition_bytes + bytes > k_max_composition_bytes)) {
        auto oldest = s.compositions.begin();
        for (auto it = s.compositions.begin(); it != s.compositions.end(); ++it)
            if ((*it)->last_use < (*oldest)->last_use) oldest = it;
        s.composition_bytes -= (*oldest)->pixels.size();
        s.compositions.erase(oldest);
    }
    std::shared_ptr<Composition> c;
    // The decoded pixels have no destructor cleanup here, so they are released by hand before the
    // exception goes on to acquire_draw.
    try {
        c = std::make_shared<Composition>();
        c->keys = key;
        c->pixels.assign(size_t(bytes), 0);
    } catch (...) {
        release();
        throw;
    }
    c->width = W;
    c->height = H;
    c->part_mask = mask;
    ++s.composition_builds;
    s.composition_pixels += u64(W) * H;
    for (u32 y = 0; y < H; ++y) {
        // Integer form of sampling at the pixel centre: with nh = 16 and H = 64, row 5 reads 11 *
        // 16 / 128 = texel 1. The quotient stays below nh, so v never passes v_max.
        const u32 v = q.v_min + u32((2 * u64(y) + 1) * nh / (2 * u64(H)));
        for (u32 x = 0; x < W; ++x) {
            const u32 u = q.u_min + u32((2 * u64(x) + 1) * nw / (2 * u64(W)));
            base_pixel(q, u, v, c->pixels.data() + (size_t(y) * W + x) * 4);
        }
    }
    const bool linear = keyed_texture_pack_linear_filter(s.keyed_pack) != 0;
    // Parts not yet decoded are skipped and leave the game's own texels showing.
    for (size_t i = 0; i < count; ++i)
        if (mask >> i & 1) draw_part(*c, q, parts[i], decoded[i], linear);
    // Each build gets a new number. The top bit keeps it apart from entry numbers below 2^63,
    // which single-part images use as their key.
    c->identity = ++g_composition_serial | (1ull << 63);
    c->last_use = ++s.composition_clock;
    // Cached only once fully drawn; the byte count added here must equal the pixel size subtracted
    // at eviction.
    s.compositions.push_back(c);
    s.composition_bytes += bytes;
    release();
    return c;
}

}  // namespace texpack_session
