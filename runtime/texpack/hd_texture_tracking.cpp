// Upload tracking of the hash-named pack: which VRAM words still hold the words of which upload,
// cut back by later uploads and copies, with an index of 32 x 32-word cells over VRAM; and the
// "HDT1" record that carries it through save states and pack reloads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>

#include "runtime/texpack/hd_texture_pack_state.h"

namespace hd_texture {

namespace {

// Both sizes are powers of two, which physical_fragments relies on when it wraps with a mask.
constexpr u32 k_vram_w = 1024;
constexpr u32 k_vram_h = 512;
// The header is magic 4, version 4, next serial 8, count 4 and reserved 4 bytes. An upload adds
// serial 8, crc 4, two sizes of 2 and a fragment count of 4; a fragment is six 16-bit fields.
// write_record and parse_tracking_state must both follow any change here.
constexpr u64 k_record_header = 24;
constexpr u64 k_record_upload = 20;
constexpr u64 k_record_fragment = 12;
constexpr u64 k_record_max_uploads = 8192;
// With both counts at their limit a record takes 24 + 8192 * 20 + 262144 * 12 = 3309592 bytes,
// which is below the byte limit.
constexpr u64 k_record_max_fragments = 262144;
constexpr u64 k_record_max_bytes = 8ull << 20;

bool valid_size(u32 w, u32 h) { return w >= 1 && w <= k_vram_w && h >= 1 && h <= k_vram_h; }

// Edges are half-open: x 0 with w 32 and x 32 with w 32 only touch and do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Rect rect_of(const Fragment& f) { return {f.x, f.y, f.w, f.h}; }

Rect bounding(const std::vector<Fragment>& fragments) {
    if (fragments.empty()) return {};
    // Starting from the opposite edges lets the first fragment set all four values.
    u32 x0 = k_vram_w, y0 = k_vram_h, x1 = 0, y1 = 0;
    for (const Fragment& f : fragments) {
        x0 = std::min(x0, f.x);
        y0 = std::min(y0, f.y);
        x1 = std::max(x1, f.x + f.w);
        y1 = std::max(y1, f.y + f.h);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Only `a` may be empty. An all-zero `b` would pull the corner to 0,0, so callers pass the bounds
// of uploads that still have fragments.
Rect unite(const Rect& a, const Rect& b) {
    if (a.w == 0 || a.h == 0) return b;
    const u32 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Lists the upload in each cell its bounds touch, so a cell can name an upload that holds no word
// there; users of the index still have to test fragments. The upload must not be indexed already,
// as its cells would be listed twice.
void index_add(HdTexturePack& pack, size_t at) {
    Upload& u = pack.uploads[at];
    if (u.fragments.empty() || u.bounds.w == 0 || u.bounds.h == 0) return;
    // The position is stored, so erasing from `uploads` calls for a rebuild.
    pack.serial_map[u.serial] = at;
    const u32 c1 = std::min(u.bounds.x + u.bounds.w - 1, k_vram_w - 1) >> 5;
    const u32 r1 = std::min(u.bounds.y + u.bounds.h - 1, k_vram_h - 1) >> 5;
    // Bounds of x 40 and w 30 end at column 69, which gives cell columns 40 >> 5 = 1 to 69 >> 5 =
    // 2.
    for (u32 r = u.bounds.y >> 5; r <= r1; ++r) {
        for (u32 c = u.bounds.x >> 5; c <= c1; ++c) {
            const u16 cell = static_cast<u16>(c + r * k_cell_columns);
            pack.cells[cell].push_back(u.serial);
            u.cells.push_back(cell);
        }
    }
}

// Goes by the cells noted when the upload was added, not by its bounds, so it still works after
// the bounds have been cut back.
void index_remove(HdTexturePack& pack, Upload& u) {
    for (const u16 cell : u.cells) {
        std::vector<u64>& list = pack.cells[cell];
        list.erase(std::remove(list.begin(), list.end(), u.serial), list.end());
    }
    u.cells.clear();
    pack.serial_map.erase(u.serial);
}

void index_clear(HdTexturePack& pack) {
    for (std::vector<u64>& cell : pack.cells) cell.clear();
    pack.serial_map.clear();
    for (Upload& u : pack.uploads) u.cells.clear();
}

// ---- Little-endian record fields ----

struct Cursor {
    const u8* at;
    const u8* end;
};

bool take_u16_le(Cursor& c, u16& out) {
    if (c.end - c.at < 2) return false;
    out = static_cast<u16>(c.at[0] | c.at[1] << 8);
    c.at += 2;
    return true;
}

// A failure in the high half leaves the cursor past the low half, so a failed read has to end the
// parse.
bool take_u32_le(Cursor& c, u32& out) {
    u16 lo = 0, hi = 0;
    if (!take_u16_le(c, lo) || !take_u16_le(c, hi)) return false;
    out = static_cast<u32>(lo) | static_cast<u32>(hi) << 16;
    return true;
}

bool take_u64_le(Cursor& c, u64& out) {
    u32 lo = 0, hi = 0;
    if (!take_u32_le(c, lo) || !take_u32_le(c, hi)) return false;
    out = static_cast<u64>(lo) | static_cast<u64>(hi) << 32;
    return true;
}

void append_u16_le(std::vector<u8>& bytes, u16 value) {
    bytes.push_back(static_cast<u8>(value));
    bytes.push_back(static_cast<u8>(value >> 8));
}

void append_u32_le(std::vector<u8>& bytes, u32 value) {
    append_u16_le(bytes, static_cast<u16>(value));
    append_u16_le(bytes, static_cast<u16>(value >> 16));
}

void append_u64_le(std::vector<u8>& bytes, u64 value) {
    append_u32_le(bytes, static_cast<u32>(value));
    append_u32_le(bytes, static_cast<u32>(value >> 32));
}

// The fragment must lie inside VRAM and its source inside the upload. The fields are at most 16
// bits wide when they come from a record, so the sums cannot overflow.
bool valid_fragment(const Fragment& f, u32 width, u32 height) {
    return f.w && f.h && f.x < k_vram_w && f.y < k_vram_h && f.x + f.w <= k_vram_w && f.y + f.h <= k_vram_h &&
           f.src_x < width && f.src_y < height && f.src_x + f.w <= width && f.src_y + f.h <= height;
}

// Whether no two fragments share a word: a sweep over x with the y ranges that are open, so a
// record of many fragments costs n log n rather than n squared.
bool disjoint(const std::vector<Fragment>& fragments) {
    // Fragments must have passed valid_fragment: one of zero width would close before it opens and
    // stay in the map.
    if (fragments.size() < 2) return true;
    struct Edge {
        u32 x;
        bool open;
        u32 y0, y1;
    };
    std::vector<Edge> edges;
    edges.reserve(fragments.size() * 2);
    for (const Fragment& f : fragments) {
        edges.push_back({f.x, true, f.y, f.y + f.h});
        edges.push_back({f.x + f.w, false, f.y, f.y + f.h});
    }
    // Closing edges first at one x: rectangles that only touch do not overlap.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.x != b.x ? a.x < b.x : a.open < b.open;
    });
    std::map<u32, u32> open;  // y0 -> y1, pairwise disjoint
    for (const Edge& e : edges) {
        if (!e.open) {
            // Open ranges are disjoint, so the start alone identifies one.
            open.erase(e.y0);
            continue;
        }
        // In a sorted set of disjoint ranges only the two neighbours can collide. With 10 to 20
        // open, 15 to 30 fails because the range before it ends at 20, while 20 to 30 passes.
        const auto next = open.lower_bound(e.y0);
        if (next != open.end() && next->first < e.y1) return false;
        if (next != open.begin() && std::prev(next)->second > e.y0) return false;
        open.emplace(e.y0, e.y1);
    }
    return true;
}

// The record's length for the pack's tracking; 0 when the tracking cannot be written.
u64 record_length(const HdTexturePack& pack) {
    // Applies the limits that parse_tracking_state applies to counts, serials, sizes and
    // fragments, so that tracking which the loader would refuse for these is not saved. An upload
    // with one fragment gives 24 + 20 + 12 = 56 bytes.
    if (pack.next_serial == 0 || pack.uploads.size() > k_record_max_uploads) return 0;
    u64 fragments = 0;
    for (const Upload& u : pack.uploads) {
        if (u.serial == 0 || u.serial >= pack.next_serial || !valid_size(u.width, u.height) || u.fragments.empty())
            return 0;
        fragments += u.fragments.size();
        if (fragments > k_record_max_fragments) return 0;
        for (const Fragment& f : u.fragments)
            if (!valid_fragment(f, u.width, u.height)) return 0;
    }
    const u64 length = k_record_header + k_record_upload * pack.uploads.size() + k_record_fragment * fragments;
    return length <= k_record_max_bytes ? length : 0;
}

std::vector<u8> write_record(u64 next_serial, const std::vector<Upload>& uploads, u64 length) {
    std::vector<u8> bytes;
    bytes.reserve(length);
    bytes.insert(bytes.end(), {'H', 'D', 'T', '1'});
    // Version and a zero high half: the parser reads the two as one 32-bit version.
    append_u16_le(bytes, 1);
    append_u16_le(bytes, 0);
    append_u64_le(bytes, next_serial);
    append_u32_le(bytes, static_cast<u32>(uploads.size()));
    append_u32_le(bytes, 0);
    for (const Upload& u : uploads) {
        append_u64_le(bytes, u.serial);
        append_u32_le(bytes, u.crc);
        append_u16_le(bytes, u.width);
        append_u16_le(bytes, u.height);
        append_u32_le(bytes, static_cast<u32>(u.fragments.size()));
        for (const Fragment& f : u.fragments) {
            // Values of at most 1024 fit 16 bits; record_length has checked them before this runs.
            for (const u32 v : {f.x, f.y, f.w, f.h, f.src_x, f.src_y}) append_u16_le(bytes, static_cast<u16>(v));
        }
    }
    return bytes;
}

}  // namespace

// Splits a wrapping rectangle into one, two or four parts, and returns none for a size out of
// range. With x 1000 and w 100, columns 1000 to 1023 take 24 words and the other 76 start at
// column 0 with src_x 24.
std::vector<Fragment> physical_fragments(u32 x, u32 y, u32 w, u32 h) {
    std::vector<Fragment> out;
    if (!valid_size(w, h)) return out;
    const u32 x0 = x & (k_vram_w - 1), y0 = y & (k_vram_h - 1);
    const u32 w0 = std::min(w, k_vram_w - x0), h0 = std::min(h, k_vram_h - y0);
    out.push_back({x0, y0, w0, h0, 0, 0});
    if (w > w0) out.push_back({0, y0, w - w0, h0, w0, 0});
    if (h > h0) out.push_back({x0, 0, w0, h - h0, 0, h0});
    if (w > w0 && h > h0) out.push_back({0, 0, w - w0, h - h0, w0, h0});
    return out;
}

std::vector<Rect> physical_rects(u32 x, u32 y, u32 w, u32 h) {
    std::vector<Rect> out;
    for (const Fragment& f : physical_fragments(x, y, w, h)) out.push_back(rect_of(f));
    return out;
}

// Returns what is left of `f` outside `r`: `f` itself when they do not meet, nothing when it is
// covered. The strips above and below take the full width and the side pieces only the rows
// between, so the pieces stay disjoint. Cutting 4 x 4 at 2,3 out of 10 x 10 at 0,0 leaves 30 + 30
// + 8 + 16 = 84 words.
std::vector<Fragment> subtract_fragment(const Fragment& f, const Rect& r) {
    if (r.x >= f.x + f.w || f.x >= r.x + r.w || r.y >= f.y + f.h || f.y >= r.y + r.h) return {f};
    const u32 left = std::max(f.x, r.x), top = std::max(f.y, r.y);
    const u32 right = std::min(f.x + f.w, r.x + r.w), bottom = std::min(f.y + f.h, r.y + r.h);
    std::vector<Fragment> out;
    auto piece = [&](u32 x, u32 y, u32 w, u32 h) {
        // The source moves by the same offset as the corner, so each piece still points at its own
        // words of the upload.
        out.push_back({x, y, w, h, f.src_x + (x - f.x), f.src_y + (y - f.y)});
    };
    if (top > f.y) piece(f.x, f.y, f.w, top - f.y);
    if (bottom < f.y + f.h) piece(f.x, bottom, f.w, f.y + f.h - bottom);
    if (left > f.x) piece(f.x, top, left - f.x, bottom - top);
    if (right < f.x + f.w) piece(right, top, f.x + f.w - right, bottom - top);
    return out;
}

// Gives candidates only: uploads whose cells are touched, each once and in ascending serial.
std::vector<u64> upload_index_collect(const HdTexturePack& pack, const std::vector<Rect>& rects) {
    std::vector<u64> out;
    for (const Rect& r : rects) {
        if (r.w == 0 || r.h == 0) continue;
        // Summed in 64 bits, so a large rectangle is clamped to the last cell instead of wrapping
        // round.
        const u64 last_x = static_cast<u64>(r.x) + r.w - 1, last_y = static_cast<u64>(r.y) + r.h - 1;
        const u32 c0 = std::min<u32>(r.x >> 5, k_cell_columns - 1), r0 = std::min<u32>(r.y >> 5, k_cell_rows - 1);
        const u32 c1 = last_x > k_vram_w - 1 ? k_cell_columns - 1 : static_cast<u32>(last_x >> 5);
        const u32 r1 = last_y > k_vram_h - 1 ? k_cell_rows - 1 : static_cast<u32>(last_y >> 5);
        for (u32 row = r0; row <= r1; ++row)
            for (u32 col = c0; col <= c1; ++col) {
                const std::vector<u64>& cell = pack.cells[col + row * k_cell_columns];
                out.insert(out.end(), cell.begin(), cell.end());
            }
    }
    // An upload spanning several cells was collected once per cell.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Needed whenever positions in `uploads` change. It also recomputes `tracked_bounds`, which
// otherwise does not shrink as uploads are cut back.
void upload_index_rebuild(HdTexturePack& pack) {
    index_clear(pack);
    pack.tracked_bounds = {};
    for (size_t i = 0; i < pack.uploads.size(); ++i) {
        index_add(pack, i);
        pack.tracked_bounds = unite(pack.tracked_bounds, pack.uploads[i].bounds);
    }
}

// Reads into locals and writes the outputs only once the whole record has passed. Null `uploads`
// runs the same checks without keeping the list.
bool parse_tracking_state(const u8* data, u64 length, u64& next_serial, std::vector<Upload>* uploads) {
    if (!data || length < k_record_header || length > k_record_max_bytes) return false;
    Cursor c{data, data + length};
    u32 magic = 0, version = 0, count = 0, reserved = 0;
    u64 next = 0;
    if (!take_u32_le(c, magic) || !take_u32_le(c, version) || !take_u64_le(c, next) || !take_u32_le(c, count) ||
        !take_u32_le(c, reserved))
        return false;
    // The bytes "HDT1" read as a little-endian word.
    if (magic != 0x31544448u || version != 1 || next == 0 || count > k_record_max_uploads || reserved != 0)
        return false;
    std::vector<Upload> list;
    std::unordered_set<u64> serials;
    u64 fragments = 0, largest = 0;
    for (u32 i = 0; i < count; ++i) {
        Upload u;
        u32 n = 0;
        if (!take_u64_le(c, u.serial) || !take_u32_le(c, u.crc) || !take_u16_le(c, u.width) ||
            !take_u16_le(c, u.height) || !take_u32_le(c, n))
            return false;
        if (u.serial == 0 || !valid_size(u.width, u.height) || n == 0) return false;
        fragments += n;
        if (fragments > k_record_max_fragments) return false;
        // Checked before reserving, so a false count cannot ask for memory the record does not
        // back. It also means the 16-bit reads below cannot fail, which is why their result is
        // ignored.
        if (static_cast<u64>(c.end - c.at) < k_record_fragment * n) return false;
        u.fragments.reserve(n);
        for (u32 k = 0; k < n; ++k) {
            u16 v[6];
            for (u16& field : v) take_u16_le(c, field);
            const Fragment f{v[0], v[1], v[2], v[3], v[4], v[5]};
            if (!valid_fragment(f, u.width, u.height)) return false;
            u.fragments.push_back(f);
        }
        if (!disjoint(u.fragments)) return false;
        // The index finds an upload by its serial, so two uploads may not share one.
        if (!serials.insert(u.serial).second) return false;
        largest = std::max(largest, u.serial);
        u.bounds = bounding(u.fragments);
        if (uploads) list.push_back(std::move(u));
    }
    // Trailing bytes are refused, and the next serial must be above those in use, or a new upload
    // could repeat one.
    if (c.at != c.end || largest >= next) return false;
    next_serial = next;
    if (uploads) *uploads = std::move(list);
    return true;
}

}  // namespace hd_texture

using namespace hd_texture;

int hd_texture_pack_track_upload(HdTexturePack* pack, u32 x, u32 y, u32 w, u32 h, const u16* words, u64 count,
                                 u32* out_crc) {
    if (out_crc) *out_crc = 0;
    // Only the low 16 bits of a size count: 0x10400 becomes 1024, and 0x10000 becomes 0 and is
    // refused.
    w &= 0xFFFF;
    h &= 0xFFFF;
    if (!pack || !words || !valid_size(w, h) || count < static_cast<u64>(w) * h) return 0;
    // A loaded record may leave no serial to give: wrapping to 0 would make the tracking unsavable.
    if (pack->next_serial == UINT64_MAX) return 0;
    const u32 crc = hd_texture_crc32_words_le(words, static_cast<u64>(w) * h);
    // Must come before the new upload is added, or the call would cut the new fragments away as
    // well.
    hd_texture_pack_invalidate(pack, x, y, w, h);
    Upload u;
    u.serial = pack->next_serial++;
    u.crc = crc;
    u.width = static_cast<u16>(w);
    u.height = static_cast<u16>(h);
    u.fragments = physical_fragments(x, y, w, h);
    u.bounds = bounding(u.fragments);
    pack->tracked_bounds = unite(pack->tracked_bounds, u.bounds);
    pack->uploads.push_back(std::move(u));
    upload_index_rebuild(*pack);
    if (out_crc) *out_crc = crc;
    return 1;
}

void hd_texture_pack_invalidate(HdTexturePack* pack, u32 x, u32 y, u32 w, u32 h) {
    w &= 0xFFFF;
    h &= 0xFFFF;
    if (!pack || !valid_size(w, h) || pack->tracked_bounds.w == 0 || pack->tracked_bounds.h == 0) return;
    const u32 x16 = x & 0xFFFF, y16 = y & 0xFFFF;
    // Shortcut for a rectangle that does not wrap and misses all tracked words. One at x 2000
    // fails the first test and goes on, to be masked to column 976.
    if (x16 + w <= k_vram_w && y16 + h <= k_vram_h && !overlaps({x16, y16, w, h}, pack->tracked_bounds)) return;
    const std::vector<Rect> rects = physical_rects(x, y, w, h);
    bool emptied = false;
    // The serials are a copy, so the index can be changed inside the loop.
    for (const u64 serial : upload_index_collect(*pack, rects)) {
        const auto found = pack->serial_map.find(serial);
        if (found == pack->serial_map.end()) continue;
        // Positions hold throughout the loop because emptied uploads are erased only after it.
        const size_t at = found->second;
        Upload& u = pack->uploads[at];
        for (const Rect& r : rects) {
            // Tested for each rectangle, since an earlier part of a wrapped one may already have
            // shrunk or emptied this upload.
            if (u.fragments.empty() || !overlaps(r, u.bounds)) continue;
            std::vector<Fragment> kept;
            for (const Fragment& f : u.fragments) {
                if (overlaps(rect_of(f), r)) {
                    const std::vector<Fragment> pieces = subtract_fragment(f, r);
                    kept.insert(kept.end(), pieces.begin(), pieces.end());
                } else {
                    kept.push_back(f);
                }
            }
            u.fragments = std::move(kept);
            u.bounds = bounding(u.fragments);
            // The bounds may have shrunk, so the upload leaves its old cells and is entered again
            // under the new ones.
            index_remove(*pack, u);
            if (u.fragments.empty()) {
                emptied = true;
            } else {
                index_add(*pack, at);
            }
        }
    }
    // With no upload gone, positions are unchanged and the index is current. `tracked_bounds` may
    // then be larger than needed, which only makes the shortcut above apply less often.
    if (!emptied) return;
    std::erase_if(pack->uploads, [](const Upload& u) { return u.fragments.empty(); });
    upload_index_rebuild(*pack);
}

// `next_serial` is kept, so later uploads do not reuse serials given out before the reset.
void hd_texture_pack_reset_tracking(HdTexturePack* pack) {
    if (!pack) return;
    pack->uploads.clear();
    index_clear(*pack);
    pack->tracked_bounds = {};
}

u64 hd_texture_pack_tracking_upload_count(const HdTexturePack* pack) { return pack ? pack->uploads.size() : 0; }

int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, u32 x, u32 y, char* out, u64 size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!pack) return 0;
    u64 used = 0;
    int written = 0;
    for (auto it = pack->uploads.rbegin(); it != pack->uploads.rend(); ++it) {
        const Upload& u = *it;
        for (const Fragment& f : u.fragments) {
            if (x < f.x || x >= f.x + f.w || y < f.y || y >= f.y + f.h) continue;
            char object[256];
            const int n = std::snprintf(
                object, sizeof object,
                "%s{\"serial\":%llu,\"hash\":\"%08x\",\"w\":%u,\"h\":%u,\"rect\":[%u,%u,%u,%u],\"src\":[%u,%u],"
                "\"in_pack\":%d}",
                written ? "," : "", static_cast<unsigned long long>(u.serial), u.crc, static_cast<unsigned>(u.width),
                static_cast<unsigned>(u.height), f.x, f.y, f.w, f.h, f.src_x, f.src_y,
                pack->texture_hashes.count(u.crc) ? 1 : 0);
            // An object that does not fit with its terminator is left out whole, so the text ends
            // after the last complete one.
            if (n < 0 || used + static_cast<u64>(n) + 1 > size) return written;
            std::memcpy(out + used, object, static_cast<size_t>(n) + 1);
            // The terminator is not counted, so the next object overwrites it.
            used += static_cast<u64>(n);
            ++written;
            // The fragments of one upload are disjoint, so no other can hold this word.
            break;
        }
    }
    return written;
}

// Without a pack this writes a valid record of no uploads: the 24-byte header with next serial 1.
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, u8** out, u64* out_size) {
    if (!out || !out_size) return 0;
    *out = nullptr;
    *out_size = 0;
    try {
        static const std::vector<Upload> none;
        const u64 next = pack ? pack->next_serial : 1;
        const std::vector<Upload>& uploads = pack ? pack->uploads : none;
        const u64 length = pack ? record_length(*pack) : k_record_header;
        if (length == 0) return 0;
        const std::vector<u8> bytes = write_record(next, uploads, length);
        // Guards the copy below, which trusts `length` for both buffers.
        if (bytes.size() != length) return 0;
        u8* buffer = static_cast<u8*>(std::malloc(length));
        if (!buffer) return 0;
        std::memcpy(buffer, bytes.data(), length);
        *out = buffer;
        *out_size = length;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int hd_texture_pack_tracking_state_check(const u8* data, u64 length) {
    try {
        u64 next = 0;
        return parse_tracking_state(data, length, next, nullptr) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// The record is parsed into locals, so a refused one leaves the pack as it was. With no pack, a
// valid record still gives 1.
int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const u8* data, u64 length) {
    try {
        u64 next = 0;
        std::vector<Upload> uploads;
        if (!parse_tracking_state(data, length, next, &uploads)) return 0;
        if (pack) {
            pack->uploads = std::move(uploads);
            pack->next_serial = next;
            // Parsed uploads carry bounds but no cells, so they cannot be found through the index
            // until this has run.
            upload_index_rebuild(*pack);
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
