// Draw matching of the hash-named pack: the VRAM area a draw samples, the one tracked upload that
// still covers all of it, and the key of that upload's CRC with the draw's palette.
#include "runtime/texpack/hd_texture_pack_state.h"

namespace hd_texture {

namespace {

Fragment as_fragment(const Rect& r) { return {r.x, r.y, r.w, r.h, 0, 0}; }

// Whether the union of the upload's fragments holds all of `r`.
bool covers(const Upload& u, const Rect& r) {
    // Starts with the whole rectangle and cuts each fragment out of what remains; the area is
    // covered once nothing is left. No single fragment need hold it all, so a draw across two
    // adjoining fragments still passes.
    std::vector<Fragment> left{as_fragment(r)};
    for (const Fragment& f : u.fragments) {
        std::vector<Fragment> next;
        for (const Fragment& piece : left) {
            const std::vector<Fragment> rest = subtract_fragment(piece, {f.x, f.y, f.w, f.h});
            next.insert(next.end(), rest.begin(), rest.end());
        }
        left = std::move(next);
        if (left.empty()) return true;
    }
    return false;
}

}  // namespace

}  // namespace hd_texture

using namespace hd_texture;

// Returns 1 for a single match, 0 for none, 2 when the choice is ambiguous and -1 for unusable
// input. The out record is cleared first and filled only on 1.
int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out) {
    if (out) *out = {};
    if (!pack || !query || query->depth > 2 || !query->vram || query->vram_words < 1024 * 512) return -1;
    const HdTextureDrawQuery& q = *query;
    // Texels per 16-bit VRAM word: four at 4-bit, two at 8-bit, one at 15-bit.
    const u32 t = q.depth == 0 ? 4 : q.depth == 1 ? 2 : 1;
    struct Range {
        u32 a, b;
    };
    // A range whose end lies below its start wraps at 256: 200..10 becomes 200..255 and 0..10.
    auto ranges = [](u8 lo, u8 hi) {
        std::vector<Range> r;
        if (hi < lo) {
            r.push_back({lo, 255});
            r.push_back({0, hi});
        } else {
            r.push_back({lo, hi});
        }
        return r;
    };
    std::vector<Rect> area;
    for (const Range& rows : ranges(q.v_min, q.v_max)) {
        for (const Range& cols : ranges(q.u_min, q.u_max)) {
            // Both ends are divided before subtracting, so partly used words count: at four texels
            // a word, u 3..4 touches words 0 and 1, giving a width of 2.
            const std::vector<Rect> rects = physical_rects(q.texpage_x + cols.a / t, q.texpage_y + rows.a,
                                                           cols.b / t - cols.a / t + 1, rows.b - rows.a + 1);
            area.insert(area.end(), rects.begin(), rects.end());
        }
    }
    const u32 palette = hd_texture_hash_clut(q.vram, q.vram_words, q.clut_x, q.clut_y, q.depth);

    const EntryRecord* found_entry = nullptr;
    const Upload* found_upload = nullptr;
    for (const u64 serial : upload_index_collect(*pack, area)) {
        const auto at = pack->serial_map.find(serial);
        if (at == pack->serial_map.end()) continue;
        const Upload& u = pack->uploads[at->second];
        auto entry = pack->entries.find(key_of(u.crc, palette));
        // The index file is a fallback for paletted draws only, so a file made for the exact
        // palette wins.
        if (entry == pack->entries.end() && q.depth != 2) entry = pack->entries.find(key_of(u.crc, k_index_palette));
        if (entry == pack->entries.end()) continue;
        bool all = !u.fragments.empty();
        for (const Rect& r : area) {
            if (!all) break;
            all = covers(u, r);
        }
        if (!all) continue;
        // Ambiguity matters only for uploads that cover the whole area. A second such upload also
        // ends the search, as nothing here ranks one above the other.
        if (entry->second.ambiguous || found_entry) return 2;
        found_entry = &entry->second;
        found_upload = &u;
    }
    if (!found_entry) return 0;
    if (out) {
        out->texture_hash = found_entry->texture_hash;
        out->palette_hash = found_entry->palette_hash;
        // Path and name point into the pack's entry and must not be used after the pack is
        // destroyed.
        out->path = found_entry->path.c_str();
        out->name = found_entry->name.c_str();
        out->serial = found_upload->serial;
        out->width = found_upload->width;
        out->height = found_upload->height;
        // Finds the draw's first texel inside the upload, wrapping at the VRAM edges. In a
        // fragment at x 0 with src_x 24, VRAM word 5 is word 29 of the upload.
        const u32 px = (q.u_min / t + q.texpage_x) & 1023, py = (q.texpage_y + q.v_min) & 511;
        for (const Fragment& f : found_upload->fragments) {
            if (px < f.x || px >= f.x + f.w || py < f.y || py >= f.y + f.h) continue;
            out->sample_x = static_cast<u16>(px + f.src_x - f.x);
            out->sample_y = static_cast<u16>(py + f.src_y - f.y);
            break;
        }
    }
    return 1;
}

int hd_texture_pack_match_draw(const HdTexturePack* pack, u16 texpage, u16 clut_x, u16 clut_y, u8 u_min, u8 u_max,
                               u8 v_min, u8 v_max, const u16* vram, u64 vram_words, HdTextureMatch* out) {
    const u8 depth = static_cast<u8>((texpage >> 7) & 3);
    if (depth == 3) {
        if (out) *out = {};
        return -1;
    }
    // Bits 0 to 3 give the page column in steps of 64 words and bit 4 the lower half: 26 (10 + 16)
    // yields x 640, y 256.
    const HdTextureDrawQuery q{static_cast<u16>((texpage & 0xF) << 6), static_cast<u16>((texpage << 4) & 0x100), depth,
                               u_min, u_max, v_min, v_max, clut_x, clut_y, vram, vram_words};
    return hd_texture_pack_match(pack, &q, out);
}
