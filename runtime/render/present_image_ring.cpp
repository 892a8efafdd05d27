/*
 * Shrinks pictures into fixed slots of one block that is allocated on demand, and hands them back
 * as RGB copies. Both pushes check their arguments and the freeze flag before ring_ready, then
 * claim a slot through take, which overwrites the oldest entry once the ring has wrapped. Readers
 * scan the slots for the caller's frame number or for the ring's own sequence number. Freezing
 * stops the pushes while reads go on.
 */
#include "runtime/render/present_image_ring.h"

#include <cstdlib>
#include <cstring>

#include "runtime/common/env.h"

namespace {

constexpr size_t kEntryBytes = static_cast<size_t>(kImageRingMaxWidth) * kImageRingRows * 2;

struct Entry {
    // The frame number comes from the caller and may repeat; the sequence number is counted here
    // and starts at 1.
    i32 frame, sequence;
    u16 width;
    u8 valid;
    // Points into the shared block and is never freed on its own. take leaves it unchanged when a
    // slot is reused.
    u16* pixels;
};

Entry s_ring[kImageRingEntries];
u16* s_pixels = nullptr;
int s_head = 0, s_sequence = 0, s_frozen = 0, s_enabled = -1;

bool ring_ready() {
    if (s_enabled < 0) {
        const char* v = psx_env_str("PSX_PRESENT_IMAGE_RING");
        // Only a value that starts with 0 disables the ring. The answer is kept until the test
        // reset.
        s_enabled = v && v[0] == '0' ? 0 : 1;
    }
    if (!s_enabled) return false;
    if (!s_pixels) {
        s_pixels = static_cast<u16*>(std::calloc(kImageRingEntries, kEntryBytes));
        if (!s_pixels) {
            // A failed allocation switches the ring off, so the large request is not repeated for
            // each frame.
            s_enabled = 0;
            return false;
        }
        for (int i = 0; i < kImageRingEntries; ++i)
            s_ring[i] = Entry{0, 0, 0, 0, s_pixels + static_cast<size_t>(i) * (kEntryBytes / 2)};
    }
    return true;
}

u16 rgb565(u32 r, u32 g, u32 b) { return static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// The slot counts as valid before its pixels are written, so the caller must fill width * 120
// pixels straight away.
Entry& take(int frame, int width) {
    Entry& e = s_ring[s_head];
    s_head = (s_head + 1) % kImageRingEntries;
    e.frame = frame;
    e.sequence = ++s_sequence;
    e.width = static_cast<u16>(width);
    e.valid = 1;
    return e;
}

// The low bits are lost and come back as zeros: white returns as 248, 252, 248.
u8* to_rgb(const Entry& e) {
    auto* out = static_cast<u8*>(std::malloc(static_cast<size_t>(e.width) * kImageRingRows * 3));
    if (!out) return nullptr;
    for (int i = 0; i < e.width * kImageRingRows; ++i) {
        const u16 p = e.pixels[i];
        out[i * 3] = static_cast<u8>((p >> 11) << 3);
        out[i * 3 + 1] = static_cast<u8>(((p >> 5) & 63) << 2);
        out[i * 3 + 2] = static_cast<u8>((p & 31) << 3);
    }
    return out;
}

}  // namespace

int present_image_ring_thumb_w(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Adding half the height rounds to nearest: 367 by 240 gives (44040 + 120) / 240 = 184.
    const long long w = (static_cast<long long>(width) * kImageRingRows + height / 2) / height;
    return static_cast<int>(w < 1 ? 1 : w > kImageRingMaxWidth ? kImageRingMaxWidth : w);
}

// The freeze flag is tested first, so asking a frozen ring never allocates the block.
int present_image_ring_accepting() { return !s_frozen && ring_ready() ? 1 : 0; }

void present_image_ring_push(int frame, const u8* pixels, int width, int stride_bytes, int flip) {
    if (!pixels || width < 1 || width > kImageRingMaxWidth || s_frozen || !ring_ready()) return;
    Entry& e = take(frame, width);
    for (int i = 0; i < kImageRingRows; ++i) {
        // With flip set, the last source row is read first, as for a picture stored bottom row
        // first.
        const u8* row = pixels + static_cast<size_t>(flip ? kImageRingRows - 1 - i : i) * stride_bytes;
        u16* out = e.pixels + static_cast<size_t>(i) * width;
        for (int x = 0; x < width; ++x) out[x] = rgb565(row[x * 4], row[x * 4 + 1], row[x * 4 + 2]);
    }
}

void present_image_ring_push_argb(int frame, const u32* pixels, int width, int height, int stride_pixels) {
    if (!pixels || width <= 0 || height <= 0 || s_frozen || !ring_ready()) return;
    const int tw = present_image_ring_thumb_w(width, height);
    Entry& e = take(frame, tw);
    for (int n = 0; n < kImageRingRows; ++n) {
        int y0 = static_cast<int>(static_cast<long long>(n) * height / kImageRingRows);
        int y1 = static_cast<int>(static_cast<long long>(n + 1) * height / kImageRingRows);
        if (y0 >= height) y0 = height - 1;
        // Each band keeps at least one source row, so c is never 0 in the division below. With a
        // height of 60, output rows 0 and 1 both read source row 0.
        if (y1 <= y0) y1 = y0 + 1;
        if (y1 > height) y1 = height;
        for (int k = 0; k < tw; ++k) {
            int x0 = static_cast<int>(static_cast<long long>(k) * width / tw);
            int x1 = static_cast<int>(static_cast<long long>(k + 1) * width / tw);
            if (x0 >= width) x0 = width - 1;
            if (x1 <= x0) x1 = x0 + 1;
            if (x1 > width) x1 = width;
            u64 r = 0, g = 0, b = 0, c = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const u32 p = pixels[static_cast<size_t>(y) * stride_pixels + x];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++c;
                }
            e.pixels[static_cast<size_t>(n) * tw + k] =
                rgb565(static_cast<u32>(r / c), static_cast<u32>(g / c), static_cast<u32>(b / c));
        }
    }
}

int present_image_ring_set_frozen(int flag) { return s_frozen = flag != 0 ? 1 : 0; }
int present_image_ring_frozen() { return s_frozen; }

void present_image_ring_span(int* oldest, int* newest, int* count) {
    int lo = 0, hi = 0, n = 0;
    for (const Entry& e : s_ring) {
        if (!e.valid) continue;
        // The count also marks the first valid entry, so negative frame numbers work. An empty
        // ring reports 0 for all three.
        if (!n || e.frame < lo) lo = e.frame;
        if (!n || e.frame > hi) hi = e.frame;
        ++n;
    }
    if (oldest) *oldest = lo;
    if (newest) *newest = hi;
    if (count) *count = n;
}

void present_image_ring_sequence_span(int* oldest, int* newest) {
    int lo = 0, hi = 0, n = 0;
    for (const Entry& e : s_ring) {
        if (!e.valid) continue;
        if (!n || e.sequence < lo) lo = e.sequence;
        if (!n || e.sequence > hi) hi = e.sequence;
        ++n;
    }
    if (oldest) *oldest = lo;
    if (newest) *newest = hi;
}

// Without a block this returns 0 and allocates nothing. On failure the outputs are left untouched.
int present_image_ring_get_rgb(int frame, u8** out, int* width, int* height) {
    if (!out || !s_pixels) return 0;
    for (const Entry& e : s_ring) {
        if (!e.valid || e.frame != frame) continue;
        u8* p = to_rgb(e);
        if (!p) return 0;
        *out = p;
        if (width) *width = e.width;
        if (height) *height = kImageRingRows;
        return 1;
    }
    return 0;
}

int present_image_ring_get_sequence_rgb(int sequence, u8** out, int* width, int* height, int* frame) {
    if (!out || !s_pixels) return 0;
    for (const Entry& e : s_ring) {
        if (!e.valid || e.sequence != sequence) continue;
        u8* p = to_rgb(e);
        if (!p) return 0;
        *out = p;
        if (width) *width = e.width;
        if (height) *height = kImageRingRows;
        if (frame) *frame = e.frame;
        return 1;
    }
    return 0;
}

void present_image_ring_test_reset() {
    std::free(s_pixels);
    s_pixels = nullptr;
    for (Entry& e : s_ring) e = Entry{};
    s_head = s_sequence = s_frozen = 0;
    s_enabled = -1;
}
