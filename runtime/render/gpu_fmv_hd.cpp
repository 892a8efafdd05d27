/*
 * Recognises which stored movie entry a guest picture shows by comparing small luma thumbnails,
 * and hands back a matching image decoded from disk. The first lookup loads the movie indexes and
 * starts the workers; later ones match the picture, work out a frame number, queue that frame and
 * the ones after it, and copy out the best frame already decoded. Lookup and workers meet in a
 * fixed ring of slots guarded by one mutex, while the matching and shown-frame state has no lock
 * and belongs to the lookup thread. A lookup does not wait for a decode: it falls back to a
 * slightly earlier frame or returns 0. Shutdown must join the workers before it frees anything
 * they read, after which a new lookup may set everything up again.
 */
#include "runtime/render/gpu_fmv_hd.h"

#include <SDL.h>
#include <pthread.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/common/env.h"

namespace {

constexpr int kMaxMovies = 16;
constexpr int kSlots = 32;
constexpr int kWorkers = 6;
// Counts decoded RGBA bytes, including those reserved for decodes still running. A 1920x1080 frame
// takes 8294400 bytes, so a full ring of 32 just fits; at 2560x1440 only 18 frames do.
constexpr u64 kDecodeBudget = 256ull << 20;
constexpr u64 kIndexBudget = 64ull << 20;
// Also keeps file sizes well inside the int that stb_image takes as a buffer length.
constexpr u64 kMaxFile = 64ull << 20;
// Equals the largest grid load_index admits, 64 by 64, and sizes the guest thumbnail on the
// lookup's stack.
constexpr int kMaxCells = 4096;
// Must stay below kSlots: the four slots left over let a few earlier frames survive as fallbacks
// while the window is filled.
constexpr int kPrefetch = 28;
constexpr double kCyclesPerSecond = 33868800.0;
// Vertical shifts in reference rows, tried in this order around a movie's remembered offset. Zero
// comes first so that an offset that already fits ends the search early.
constexpr int k_dys[] = {0, -8, 8, -16, 16, -4, 4};

// A crop_x or crop_y of -1 centres the crop on that axis, a zero ref size means the guest
// picture's own size, and a zero crop size means the whole picture. Each entry stands for
// per_entry consecutive image files and lasts rate_den / rate_num seconds.
struct Header {
    u32 entries, tw, th, per_entry, rate_num, rate_den, crop_w, crop_h, ref_w, ref_h;
    i32 crop_x, crop_y, first_lba, last_lba;
};

struct gpu_fmv_hd_movie {
    char folder[1024];
    u8 raw[64];
    Header h;
    // One luma byte per cell, tw * th cells per entry, entries back to back. Both this and lba are
    // malloc blocks owned by the movie and freed in shutdown.
    u8* thumbs;
    u32* lba;  // format 3: the sector each entry begins at
    int dy;    // remembered vertical offset, reference rows
    int fmt3;
};

struct gpu_fmv_hd_slot {
    int movie = -1, frame = -1;
    int state = 0;  // 0 empty, 1 queued, 4 decoding, 2 ready, 3 failed
    u8* pixels = nullptr;
    int width = 0, height = 0;
    u64 stamp = 0;
    // This slot's share of s_decoded_bytes, nonzero only while it holds pixels; releasing the slot
    // gives it back.
    u64 bytes = 0;
};
// The numbers do not follow the order of progress. A queued or decoding slot is spoken for by the
// workers and must not be recycled; the other three states may be.
enum { kEmpty = 0, kQueued = 1, kReady = 2, kFailed = 3, kDecoding = 4 };

gpu_fmv_hd_movie s_movies[kMaxMovies];
int s_nmovies = 0;
u64 s_index_bytes = 0;
// The ring, s_decoded_bytes, s_clock and s_stopping are shared with the workers or change along
// with the slots, so once workers run they are touched under s_mutex.
gpu_fmv_hd_slot s_ring[kSlots];
u64 s_decoded_bytes = 0;
u64 s_clock = 0;
std::mutex* s_mutex = nullptr;
std::condition_variable* s_cond = nullptr;
std::thread s_threads[kWorkers];
int s_nthreads = 0;
bool s_stopping = false;
bool s_off_for_run = false;  // the decoders could not be started

// The last match, used as the starting hint for the next picture. s_cur_since is the guest cycle
// count at which that entry was taken up, the zero point for sub-frame timing.
int s_cur_movie = -1, s_cur_src = -1;
u64 s_cur_since = 0;
int s_shown_movie = -1, s_shown_frame = -1;
// A private copy of the frame last handed out, so the caller's pointer does not depend on a ring
// slot that may be recycled.
u8* s_shown = nullptr;
size_t s_shown_cap = 0;
int s_shown_w = 0, s_shown_h = 0;
u64 s_shown_serial = 0;
gpu_fmv_hd_timeline s_last_timeline{};
bool s_have_timeline = false;
u64 s_queries = 0, s_hd_frames = 0, s_misses = 0;
int s_dbg_src_w = 0, s_dbg_src_h = 0, s_dbg_best = -1, s_dbg_frame = -1;
int s_init = 0, s_enabled = 0;
u64 s_decoded = 0, s_failed = 0;  // under s_mutex

u32 rd32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// A whole file of 1 byte to `limit` bytes, or empty.
std::vector<u8> read_whole(const char* path, u64 limit) {
    std::vector<u8> out;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long n = std::ftell(f);
        if (n > 0 && static_cast<u64>(n) <= limit && std::fseek(f, 0, SEEK_SET) == 0) {
            out.resize(static_cast<size_t>(n));
            if (std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
        }
    }
    std::fclose(f);
    return out;
}

// Drops the hint, so the next lookup searches all movies, and marks nothing as shown, so the next
// hit copies its pixels again. Remembered vertical offsets and the s_shown buffer are kept.
void forget_tracking() {
    s_cur_movie = s_cur_src = -1;
    s_shown_movie = s_shown_frame = -1;
    s_cur_since = 0;
}

// Validates one index file and copies its thumbnails and table into the movie; false rejects it.
bool load_index(gpu_fmv_hd_movie& m, const std::vector<u8>& b) {
    if (b.size() < 56) return false;
    // The older format has no sector table, so stream position cannot narrow its matches; it is
    // accepted only when the variable is exactly "1".
    const bool legacy_ok = [] {
        const char* v = psx_env_str("PSX_FMV_HD_LEGACY");
        return v && std::strcmp(v, "1") == 0;
    }();
    int fmt3;
    if (std::memcmp(b.data(), "FMVHD003", 8) == 0) fmt3 = 1;
    else if (std::memcmp(b.data(), "FMVHD002", 8) == 0 && legacy_ok) fmt3 = 0;
    else return false;
    // The newer header is eight bytes longer, for first_lba and last_lba, hence the second size
    // check before those are read.
    const u64 head = fmt3 ? 64 : 56;
    if (b.size() < head) return false;
    Header h{};
    const u8* p = b.data();
    h.entries = rd32(p + 8);
    h.tw = rd32(p + 12);
    h.th = rd32(p + 16);
    h.per_entry = rd32(p + 20);
    h.rate_num = rd32(p + 24);
    h.rate_den = rd32(p + 28);
    h.crop_w = rd32(p + 32);
    h.crop_h = rd32(p + 36);
    h.ref_w = rd32(p + 40);
    h.ref_h = rd32(p + 44);
    h.crop_x = static_cast<i32>(rd32(p + 48));
    h.crop_y = static_cast<i32>(rd32(p + 52));
    if (fmt3) {
        h.first_lba = static_cast<i32>(rd32(p + 56));
        h.last_lba = static_cast<i32>(rd32(p + 60));
    }
    // Products in 64 bits: counts whose product wraps 32 bits are refused, not read short.
    if (h.entries < 1 || h.tw < 1 || h.tw > 64 || h.th < 1 || h.th > 64) return false;
    if (h.per_entry < 1 || h.per_entry > (1u << 30) - 1) return false;
    // Bounds the highest frame number so that adding the prefetch window stays within int: the
    // last frame is at most 2147483614, and 27 more is still below INT_MAX.
    if (static_cast<u64>(h.entries) * h.per_entry > (1ull << 31) - 33) return false;
    if (h.crop_w > 8192 || h.crop_h > 8192 || h.ref_w > 8192 || h.ref_h > 8192) return false;
    if (h.crop_x < -1 || h.crop_x > 8192 || h.crop_y < -1 || h.crop_y > 8192) return false;
    if (fmt3 && (h.first_lba < 0 || h.last_lba < h.first_lba)) return false;
    const u64 thumbs = static_cast<u64>(h.entries) * h.tw * h.th;
    const u64 table = fmt3 ? static_cast<u64>(h.entries) * 4 : 0;
    if (thumbs > kIndexBudget - head) return false;
    if (static_cast<u64>(b.size()) < head + thumbs + table) return false;
    // The budget is shared by all movies, so a valid index is still refused once earlier ones have
    // used up the room.
    if (s_index_bytes + thumbs + table > kIndexBudget) return false;
    u32* lba = nullptr;
    if (fmt3) {
        lba = static_cast<u32*>(std::malloc(static_cast<size_t>(table)));
        if (!lba) return false;
        for (u32 i = 0; i < h.entries; ++i) {
            lba[i] = rd32(p + head + thumbs + 4ull * i);
            // Start sectors must strictly rise. entry_in_stream relies on this to treat each entry
            // as the span up to the next one's start.
            if (lba[i] > (1u << 30) || (i > 0 && lba[i] <= lba[i - 1])) {
                std::free(lba);
                return false;
            }
        }
    }
    u8* t = static_cast<u8*>(std::malloc(static_cast<size_t>(thumbs)));
    if (!t) {
        std::free(lba);
        return false;
    }
    std::memcpy(t, p + head, static_cast<size_t>(thumbs));
    // The movie is written only from here on, after the last check and allocation, so a rejected
    // index leaves nothing behind to free.
    std::memcpy(m.raw, p, static_cast<size_t>(head));
    m.h = h;
    m.thumbs = t;
    m.lba = lba;
    m.dy = 0;
    m.fmt3 = fmt3;
    s_index_bytes += thumbs + table;
    return true;
}

std::string base_folder(bool* off) {
    *off = false;
    const char* env = psx_env_str("PSX_FMV_HD_DIR");
    std::string base;
    if (env && env[0]) {
        // The value "0" switches the feature off instead of naming a folder. An unset or empty
        // variable falls back to fmv_hd beside the executable, or in the working directory if SDL
        // gives no path.
        if (std::strcmp(env, "0") == 0) *off = true;
        base = env;
    } else if (char* bp = SDL_GetBasePath()) {
        base = std::string(bp) + "fmv_hd";
        SDL_free(bp);
    } else {
        base = "fmv_hd";
    }
    if (base.size() > 1023) *off = true;
    return base;
}

void load_movies(const std::string& base) {
    const std::vector<u8> list = read_whole((base + "/liste.txt").c_str(), kMaxFile);
    size_t i = 0;
    // Only accepted movies count towards the limit, because s_nmovies rises at the end of a
    // successful pass; a bad folder's array element is reused for the next line.
    while (i < list.size() && s_nmovies < kMaxMovies) {
        size_t j = i;
        while (j < list.size() && list[j] != '\r' && list[j] != '\n') ++j;
        const std::string line(reinterpret_cast<const char*>(list.data()) + i, j - i);
        i = j + 1;
        // A CRLF ending yields an extra empty line, which is dropped here along with # remarks.
        if (line.empty() || line[0] == '#' || line == "." || line == "..") continue;
        // Each name must be a single folder directly below base, so separators, drive colons and
        // embedded zero bytes are refused.
        if (line.find_first_of("/\\:") != std::string::npos || line.find('\0') != std::string::npos) continue;
        const std::string folder = base + "/" + line;
        if (folder.size() >= 1024) continue;
        gpu_fmv_hd_movie& m = s_movies[s_nmovies];
        m = gpu_fmv_hd_movie{};
        const std::vector<u8> index = read_whole((folder + "/index.bin").c_str(), kMaxFile);
        if (!load_index(m, index)) continue;
        std::memcpy(m.folder, folder.c_str(), folder.size() + 1);
        ++s_nmovies;
    }
}

// Decode worker: takes the lowest queued slot, reads and decodes its frame without the lock,
// and publishes the result only if the slot still wants it.
void worker() {
    pthread_setname_np(pthread_self(), "psx-fmv-hd");
    // The lock is held at the top of each pass and during the slot search; it is dropped only for
    // file reading and decoding.
    std::unique_lock<std::mutex> lock(*s_mutex);
    for (;;) {
        int si = -1;
        while (!s_stopping) {
            for (int i = 0; i < kSlots; ++i)
                if (s_ring[i].state == kQueued) {
                    si = i;
                    break;
                }
            if (si >= 0) break;
            s_cond->wait(lock);
        }
        if (s_stopping) return;
        gpu_fmv_hd_slot& s = s_ring[si];
        // Marks the slot as taken, so no other worker picks it and lookup will not recycle it
        // while the lock is released.
        s.state = kDecoding;
        const int movie = s.movie, frame = s.frame;
        lock.unlock();

        char path[1100];
        // Reading the folder without the lock is fine because movies are filled in before the
        // workers start and cleared after they are joined.
        std::snprintf(path, sizeof path, "%s/frames/%06d.jpg", s_movies[movie].folder, frame);
        std::vector<u8> file = read_whole(path, kMaxFile);
        if (file.empty()) {
            std::snprintf(path, sizeof path, "%s/frames/%06d.png", s_movies[movie].folder, frame);
            file = read_whole(path, kMaxFile);
        }
        int w = 0, h = 0, comp = 0;
        // Only the image header is parsed here, which gives the size to charge against the budget
        // before the large allocation happens.
        bool ok = !file.empty() &&
                  stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &comp) && w >= 1 &&
                  w <= 8192 && h >= 1 && h <= 8192;
        const u64 bytes = ok ? static_cast<u64>(w) * h * 4 : 0;
        bool reserved = false;
        lock.lock();
        // Reserving before decoding keeps several workers from each seeing the same free room and
        // overshooting together. A frame that does not fit is not decoded and ends up as kFailed.
        if (ok && s_decoded_bytes + bytes <= kDecodeBudget) {
            s_decoded_bytes += bytes;
            reserved = true;
        }
        lock.unlock();
        u8* px = nullptr;
        if (reserved) {
            int dw = 0, dh = 0, dc = 0;
            px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &dw, &dh, &dc, 4);
            // The reservation was computed from the probed size, so a decode of any other size is
            // discarded.
            if (px && (dw != w || dh != h)) {
                stbi_image_free(px);
                px = nullptr;
            }
        }
        lock.lock();
        // Things may have changed while unlocked, above all a shutdown request. On success the
        // slot takes ownership of the pixels and the reservation; otherwise both are given back
        // here.
        if (!s_stopping && s.movie == movie && s.frame == frame && s.state == kDecoding) {
            if (px) {
                s.pixels = px;
                s.width = w;
                s.height = h;
                s.bytes = bytes;
                s.state = kReady;
                ++s_decoded;
            } else {
                if (reserved) s_decoded_bytes -= bytes;
                s.pixels = nullptr;
                s.bytes = 0;
                s.state = kFailed;
                ++s_failed;
            }
        } else {
            if (px) stbi_image_free(px);
            if (reserved) s_decoded_bytes -= bytes;
        }
        s_cond->notify_all();  // wakes waiters for idle as well as workers
    }
}

void setup() {
    // Set before any early return, so a missing folder or empty list costs one attempt and not one
    // per lookup. Shutdown clears it.
    s_init = 1;
    if (s_off_for_run) return;
    bool off = false;
    const std::string base = base_folder(&off);
    if (off) return;
    load_movies(base);
    if (s_nmovies == 0) return;
    s_mutex = new (std::nothrow) std::mutex;
    s_cond = new (std::nothrow) std::condition_variable;
    bool ok = s_mutex && s_cond;
    // No worker exists yet, so the ring can be reset without the lock.
    for (gpu_fmv_hd_slot& s : s_ring) s = gpu_fmv_hd_slot{};
    s_stopping = false;
    for (int i = 0; ok && i < kWorkers; ++i) {
        try {
            s_threads[i] = std::thread(worker);
            ++s_nthreads;
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        // Joins the workers that did start and frees the loaded movies. It also clears s_init,
        // which is set again so lookups do not retry; s_off_for_run outlasts later shutdowns too.
        gpu_fmv_hd_shutdown();
        s_init = 1;
        s_off_for_run = true;
        return;
    }
    s_enabled = 1;
}

// The guest picture's summed luma, so each thumbnail cell costs four reads.
struct LumaSum {
    std::vector<u32> s;
    int w = 0, h = 0;
    void build(const u32* px, int width, int active, int height) {
        w = active;
        h = height;
        s.assign(static_cast<size_t>(w + 1) * (h + 1), 0);
        for (int y = 0; y < h; ++y) {
            u32 row = 0;
            // Rows are `width` pixels apart even when only the first `active` of them are summed.
            const u32* r = px + static_cast<size_t>(y) * width;
            for (int x = 0; x < w; ++x) {
                const u32 c = r[x];
                row += (77 * ((c >> 16) & 255) + 150 * ((c >> 8) & 255) + 29 * (c & 255)) / 256;
                s[static_cast<size_t>(y + 1) * (w + 1) + x + 1] = s[static_cast<size_t>(y) * (w + 1) + x + 1] + row;
            }
        }
    }
    // Sums may wrap in 32 bits on a large picture, but the unsigned differences still come out
    // right as long as the cell's own sum fits. A cell with no pixels, as when the picture is
    // smaller than the grid, reads as 0.
    u32 mean(int x0, int y0, int x1, int y1) const {
        if (x1 <= x0 || y1 <= y0) return 0;
        const size_t W = static_cast<size_t>(w + 1);
        const u32 sum = s[y1 * W + x1] - s[y0 * W + x1] - s[y1 * W + x0] + s[y0 * W + x0];
        return sum / static_cast<u32>((x1 - x0) * (y1 - y0));
    }
};

// The guest thumbnail of a movie at vertical offset d; false when that crop leaves the picture.
bool guest_thumb(const gpu_fmv_hd_movie& m, const LumaSum& L, int d, u8* out) {
    const i64 A = L.w, H = L.h;
    // Crop values are in reference units and scaled to the guest picture, so one index serves
    // several guest resolutions.
    const i64 Rw = m.h.ref_w ? m.h.ref_w : A, Rh = m.h.ref_h ? m.h.ref_h : H;
    i64 cw = A * m.h.crop_w / Rw, ch = H * m.h.crop_h / Rh;
    if (cw < 1 || cw > A) cw = A;
    if (ch < 1 || ch > H) ch = H;
    i64 x0 = m.h.crop_x >= 0 ? m.h.crop_x * A / Rw : (A - cw) / 2;
    if (x0 + cw > A) x0 = A - cw;
    const i64 crop_ref_h = m.h.crop_h ? m.h.crop_h : Rh;
    const i64 yoff = m.h.crop_y >= 0 ? m.h.crop_y : (Rh - crop_ref_h) / 2;
    const i64 y0 = H * (yoff + d) / Rh;
    // With H and Rh 240, crop_h 208 and crop_y -1, yoff is 16. Offset -8 puts y0 at 8 and 16 puts
    // it at 32, which just fits; 20 gives 36 + 208 = 244 and is refused.
    if (y0 < 0 || y0 + ch > H) return false;
    const i64 tw = m.h.tw, th = m.h.th;
    for (i64 r = 0; r < th; ++r) {
        // Cell edges come from multiplying before dividing, so neighbouring cells share an edge
        // and the grid covers the crop exactly even when the size does not divide evenly.
        const int ya = static_cast<int>(y0 + r * ch / th), yb = static_cast<int>(y0 + (r + 1) * ch / th);
        for (i64 c = 0; c < tw; ++c) {
            const int xa = static_cast<int>(x0 + c * cw / tw), xb = static_cast<int>(x0 + (c + 1) * cw / tw);
            out[r * tw + c] = static_cast<u8>(L.mean(xa, ya, xb, yb));
        }
    }
    return true;
}

// Mean absolute luma difference per cell, rounded down: 0 is a near-perfect match and 255 the
// worst. The acceptance limits in lookup are on this scale.
int score(const gpu_fmv_hd_movie& m, const u8* guest, u32 entry) {
    const u32 cells = m.h.tw * m.h.th;
    const u8* t = m.thumbs + static_cast<size_t>(entry) * cells;
    u32 sum = 0;
    for (u32 i = 0; i < cells; ++i) sum += static_cast<u32>(std::abs(static_cast<int>(guest[i]) - t[i]));
    return static_cast<int>(sum / cells);
}

// With start sectors 100, 150 and 220, a delivered sector of 150 admits entry 1 alone, 99 admits
// none, and anything from 220 up admits the last. Movies without a table admit every entry.
bool entry_in_stream(const gpu_fmv_hd_movie& m, u32 e, i32 delivered) {
    if (!m.fmt3) return true;
    const i64 d = delivered;
    if (d < static_cast<i64>(m.lba[e])) return false;
    return e + 1 >= m.h.entries || d < static_cast<i64>(m.lba[e + 1]);
}

bool movie_in_stream(const gpu_fmv_hd_movie& m, i32 start) {
    return !m.fmt3 || (start >= m.h.first_lba && start <= m.h.last_lba);
}

// Call with the lock held once workers run. Empty slots carry -1 for both keys and so never match
// a real frame.
gpu_fmv_hd_slot* slot_of(int movie, int frame) {
    for (gpu_fmv_hd_slot& s : s_ring)
        if (s.movie == movie && s.frame == frame) return &s;
    return nullptr;
}

// Needs the lock, and a slot that is neither queued nor decoding, since a worker would still be
// using it.
void release_slot(gpu_fmv_hd_slot& s) {
    if (s.pixels) stbi_image_free(s.pixels);
    s_decoded_bytes -= s.bytes;
    s = gpu_fmv_hd_slot{};
}

}  // namespace

// Returns 1 with `out` filled, or 0 when the guest picture should be used as it is: feature off,
// bad arguments, no match, or no suitable frame decoded yet.
int gpu_fmv_hd_lookup(const u32* pixels, int width, int height, int active_width, const gpu_fmv_hd_timeline* tl,
                      gpu_fmv_hd_frame* out) {
    if (!s_init) setup();
    if (!s_enabled || !pixels || !out || !tl || width < 1 || width > 16384 || height < 1 || height > 16384) return 0;
    // Continuity of the tracking hint.
    bool fresh = true;
    if (s_have_timeline) {
        const gpu_fmv_hd_timeline& l = s_last_timeline;
        // Tells a newly decoded guest picture from a repeat of the last one; the very first query
        // counts as new.
        fresh = tl->mdec_decodes != l.mdec_decodes;
        // A change of epoch or stream, or a clock running backwards, makes the hint meaningless.
        // The elapsed-cycle subtraction further down would also wrap if s_cur_since lay in the
        // future.
        if (tl->epoch != l.epoch || tl->stream_generation != l.stream_generation || tl->guest_cycles < l.guest_cycles ||
            tl->host_frame < l.host_frame)
            forget_tracking();
    }
    // Copied after the possible reset, and kept so the result can be compared with the previous
    // match once s_cur_* has moved on.
    const int hint_movie = s_cur_movie, hint_src = s_cur_src;
    s_last_timeline = *tl;
    s_have_timeline = true;
    ++s_queries;
    s_dbg_src_w = width;
    s_dbg_src_h = height;
    s_dbg_best = -1;
    s_dbg_frame = -1;

    const int A = active_width >= 1 && active_width < width ? active_width : width;
    // Static so the table's memory is reused from one lookup to the next.
    static LumaSum L;
    L.build(pixels, width, A, height);
    u8 guest[kMaxCells];
    int found_movie = -1, found_entry = -1, accepted = 1 << 30;
    auto note_best = [](int sc, int e) {
        if (s_dbg_best < 0 || sc < s_dbg_best) {
            s_dbg_best = sc;
            s_dbg_frame = e;
        }
    };
    // Tracking pass: near the hinted entry, at the remembered offset.
    if (hint_movie >= 0 && hint_movie < s_nmovies && hint_src >= 0) {
        gpu_fmv_hd_movie& m = s_movies[hint_movie];
        if (m.h.tw * m.h.th <= static_cast<u32>(kMaxCells) && movie_in_stream(m, tl->stream_start_lba) &&
            guest_thumb(m, L, m.dy, guest)) {
            // Mostly looks ahead, since movies play forward: hint 10 searches entries 7 to 26,
            // clipped to the movie's ends.
            const i64 lo = std::max<i64>(0, hint_src - 3), hi = std::min<i64>(m.h.entries - 1, hint_src + 16);
            int best = -1, be = -1;
            for (i64 e = lo; e <= hi; ++e) {
                if (!entry_in_stream(m, static_cast<u32>(e), tl->delivered_lba)) continue;
                const int sc = score(m, guest, static_cast<u32>(e));
                if (best < 0 || sc < best) {
                    best = sc;
                    be = static_cast<int>(e);
                }
            }
            if (best >= 0) {
                note_best(best, be);
                // Looser than the full pass's limit of 9, so a movie already being followed
                // survives a noisier picture. Failing here only leads to the full pass.
                if (best <= 14) {
                    found_movie = hint_movie;
                    found_entry = be;
                    accepted = best;
                }
            }
        }
    }
    // Full pass: every movie, every entry, the remembered offset and the ones around it.
    if (found_movie < 0) {
        for (int mi = 0; mi < s_nmovies; ++mi) {
            gpu_fmv_hd_movie& m = s_movies[mi];
            if (m.h.tw * m.h.th > static_cast<u32>(kMaxCells) || !movie_in_stream(m, tl->stream_start_lba)) continue;
            int best = -1, be = -1, bd = 0;
            for (int k = 0; k < static_cast<int>(sizeof k_dys / sizeof k_dys[0]); ++k) {
                // Give a hopeless movie up after its first offset; stop once one fits well.
                if (k > 0 && (best > 27 || (best >= 0 && best <= 4))) break;
                const int d = m.dy + k_dys[k];
                if (!guest_thumb(m, L, d, guest)) continue;
                for (u32 e = 0; e < m.h.entries; ++e) {
                    if (!entry_in_stream(m, e, tl->delivered_lba)) continue;
                    const int sc = score(m, guest, e);
                    if (best < 0 || sc < best) {
                        best = sc;
                        be = static_cast<int>(e);
                        bd = d;
                    }
                }
            }
            if (best < 0) continue;
            note_best(best, be);
            // Strictly less, so on a tie the movie listed first wins.
            if (best <= 9 && best < accepted) {
                accepted = best;
                found_movie = mi;
                found_entry = be;
                // Remembered for later searches of this movie: with dy 8 the next full pass tries
                // 8, 0, 16, -8, 24, 4 and 12.
                m.dy = bd;
            }
        }
    }
    if (found_movie < 0) {
        ++s_misses;
        forget_tracking();
        return 0;
    }
    const gpu_fmv_hd_movie& m = s_movies[found_movie];
    // Timing restarts on a different entry and also when a new guest decode matches the same one.
    // Only a repeat of the same picture lets the time on the entry keep growing.
    if (!(found_movie == hint_movie && found_entry == hint_src && !fresh)) {
        s_cur_movie = found_movie;
        s_cur_src = found_entry;
        s_shown_movie = s_shown_frame = -1;
        s_cur_since = tl->guest_cycles;
    }
    // The sub-frame: the time spent on this entry at the entry rate, in HD frames.
    const i64 k = m.h.per_entry;
    i64 u = 0;
    if (k > 1 && m.h.rate_num != 0) {
        const double secs = static_cast<double>(tl->guest_cycles - s_cur_since) / kCyclesPerSecond;
        double v = secs * m.h.rate_num;
        if (m.h.rate_den) v /= m.h.rate_den;
        v *= static_cast<double>(k);
        // Holds at the entry's last frame when the guest lingers. For rate 15/1, per_entry 4 and
        // 1058400 cycles, secs is 1/32 and v is 1.875, so u is 1; entry 10 then asks for frame 41.
        u = v >= static_cast<double>(k) ? k - 1 : v > 0 ? static_cast<i64>(v) : 0;
    }
    // An index whose frame numbers leave int's range (a bad per-entry count) gives no frame.
    const i64 wanted64 = static_cast<i64>(found_entry) * k + u;
    const i64 last64 = static_cast<i64>(m.h.entries) * k - 1;
    if (k < 1 || wanted64 < 0 || wanted64 > INT_MAX - kPrefetch || last64 > INT_MAX) return 0;
    const int wanted = static_cast<int>(wanted64);
    const int last_frame = static_cast<int>(last64);

    gpu_fmv_hd_slot* chosen = nullptr;
    int chosen_frame = -1;
    {
        std::lock_guard<std::mutex> lock(*s_mutex);
        bool queued = false;
        for (int f = wanted; f <= std::min(wanted + kPrefetch - 1, last_frame); ++f) {
            if (gpu_fmv_hd_slot* s = slot_of(found_movie, f)) {
                // Refreshing the stamp protects the window from recycling. Failed frames match
                // too, so a missing or broken image is not read again on each lookup while its
                // slot lasts.
                s->stamp = ++s_clock;
                continue;
            }
            gpu_fmv_hd_slot* victim = nullptr;
            for (gpu_fmv_hd_slot& s : s_ring)
                if (s.state != kQueued && s.state != kDecoding && (!victim || s.stamp < victim->stamp)) victim = &s;
            // Every slot is waiting for a worker or being decoded; this frame is passed over and a
            // later lookup can queue it.
            if (!victim) continue;
            release_slot(*victim);
            victim->movie = found_movie;
            victim->frame = f;
            victim->state = kQueued;
            victim->stamp = ++s_clock;
            queued = true;
        }
        if (queued) s_cond->notify_all();
        if (gpu_fmv_hd_slot* s = slot_of(found_movie, wanted)) {
            s->stamp = ++s_clock;
            if (s->state == kReady) {
                chosen = s;
                chosen_frame = wanted;
            }
        }
        if (!chosen) {
            // The nearest earlier ready frame within 2k: the ring holds few frames, so it is
            // scanned instead of the range (k comes from the index and may be large).
            const i64 lo = std::max<i64>(0, static_cast<i64>(wanted) - 2 * k);
            for (gpu_fmv_hd_slot& s : s_ring)
                if (s.movie == found_movie && s.state == kReady && s.frame < wanted && s.frame >= lo &&
                    s.frame > chosen_frame) {
                    chosen = &s;
                    chosen_frame = s.frame;
                }
            const i64 seen_lo = chosen ? chosen_frame : lo;
            for (gpu_fmv_hd_slot& s : s_ring)
                if (s.movie == found_movie && s.frame < wanted && s.frame >= seen_lo) s.stamp = ++s_clock;
        }
    }
    // Not counted as a miss, and the tracking state stays, so the next lookup carries on from this
    // entry while the workers catch up.
    if (!chosen) return 0;
    // Only this thread recycles slots, so a ready slot's pixels stay put without the lock.
    if (!(found_movie == s_shown_movie && chosen_frame == s_shown_frame && s_shown)) {
        const size_t need = static_cast<size_t>(chosen->width) * chosen->height * 4;
        // The buffer only grows. If realloc fails, the old block and its capacity remain valid.
        if (s_shown_cap < need) {
            u8* p = static_cast<u8*>(std::realloc(s_shown, need));
            if (!p) return 0;
            s_shown = p;
            s_shown_cap = need;
        }
        std::memcpy(s_shown, chosen->pixels, need);
        s_shown_w = chosen->width;
        s_shown_h = chosen->height;
        // Rises with each copy and stays put when the same frame is returned again, so a caller
        // can tell whether the pixels were rewritten.
        ++s_shown_serial;
        s_shown_movie = found_movie;
        s_shown_frame = chosen_frame;
    }
    // The pixels stay owned here and hold until a later lookup copies another frame or shutdown
    // frees them.
    out->pixels = s_shown;
    out->width = s_shown_w;
    out->height = s_shown_h;
    out->serial = s_shown_serial;
    ++s_hd_frames;
    return 1;
}

// Call it from the lookup thread, as the tracking fields have no lock.
void gpu_fmv_hd_reset_tracking() { forget_tracking(); }

void gpu_fmv_hd_shutdown() {
    s_enabled = 0;
    if (s_mutex) {
        {
            std::lock_guard<std::mutex> lock(*s_mutex);
            // Set under the lock so a worker cannot test the flag, miss the wake-up and then sleep
            // for good.
            s_stopping = true;
        }
        if (s_cond) s_cond->notify_all();
    }
    // A worker in the middle of a decode finishes it, sees the flag and frees its own pixels.
    // Movies, slots and the mutex may go only after these joins. Threads never started are not
    // joinable and are passed over.
    for (int i = 0; i < kWorkers; ++i)
        if (s_threads[i].joinable()) s_threads[i].join();
    s_nthreads = 0;
    for (gpu_fmv_hd_slot& s : s_ring) {
        if (s.pixels) stbi_image_free(s.pixels);
        s = gpu_fmv_hd_slot{};
    }
    for (int i = 0; i < s_nmovies; ++i) {
        std::free(s_movies[i].thumbs);
        std::free(s_movies[i].lba);
        s_movies[i] = gpu_fmv_hd_movie{};
    }
    std::free(s_shown);
    s_shown = nullptr;
    delete s_cond;
    delete s_mutex;
    s_cond = nullptr;
    s_mutex = nullptr;
    s_stopping = false;
    s_index_bytes = s_decoded_bytes = 0;
    s_decoded = s_failed = 0;
    s_nmovies = 0;
    s_shown_w = s_shown_h = 0;
    s_shown_cap = 0;
    s_clock = 0;
    s_shown_serial = 0;
    forget_tracking();
    s_last_timeline = gpu_fmv_hd_timeline{};
    s_have_timeline = false;
    // Lets the next lookup run setup again. The query, hit and miss totals are deliberately absent
    // from the resets above and run on across restarts.
    s_init = 0;
}

// Hits and misses need not add up to the queries: a recognised picture whose frame is not decoded
// yet counts as neither.
void gpu_fmv_hd_stats(u64* hd_frames, u64* queries, u64* misses) {
    if (hd_frames) *hd_frames = s_hd_frames;
    if (queries) *queries = s_queries;
    if (misses) *misses = s_misses;
}

int gpu_fmv_hd_debug_json(char* buffer, size_t size) {
    const gpu_fmv_hd_timeline& t = s_last_timeline;
    const int dy = s_cur_movie >= 0 && s_cur_movie < s_nmovies ? s_movies[s_cur_movie].dy : 0;
    char dummy[1];
    // With no buffer, snprintf writes nothing but still returns the length needed, so a caller can
    // measure first. The text is a list of members without enclosing braces.
    if (!buffer || size == 0) {
        buffer = dummy;
        size = 0;
    }
    return std::snprintf(
        buffer, size,
        "\"init\":%d,\"enabled\":%d,\"movies\":%d,\"queries\":%llu,\"hd_frames\":%llu,\"misses\":%llu,"
        "\"last_src\":[%d,%d],\"last_best_dist\":%u,\"last_best_frame\":%d,\"cur_src\":%d,\"dy\":%d,"
        "\"guest_cycle\":%llu,\"epoch\":%llu,\"stream_generation\":%llu,\"stream_lba\":%d,\"delivered_lba\":%d,"
        "\"decode_serial\":%u",
        s_init, s_enabled, s_nmovies, static_cast<unsigned long long>(s_queries),
        static_cast<unsigned long long>(s_hd_frames), static_cast<unsigned long long>(s_misses), s_dbg_src_w,
        s_dbg_src_h, static_cast<unsigned>(s_dbg_best), s_dbg_frame, s_cur_src, dy,
        static_cast<unsigned long long>(t.guest_cycles), static_cast<unsigned long long>(t.epoch),
        static_cast<unsigned long long>(t.stream_generation), t.stream_start_lba, t.delivered_lba,
        static_cast<unsigned>(t.mdec_decodes));
}

// Returns 1 once no slot is queued or decoding, or when no workers were ever set up, and 0 on
// timeout. Failed slots count as finished.
int gpu_fmv_hd_test_wait_idle(int timeout_ms) {
    if (!s_mutex) return 1;
    std::unique_lock<std::mutex> lock(*s_mutex);
    // A fixed deadline, so the wake-up after each finished frame does not extend the total wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        bool busy = false;
        for (const gpu_fmv_hd_slot& s : s_ring) busy |= s.state == kQueued || s.state == kDecoding;
        if (!busy) return 1;
        if (s_cond->wait_until(lock, until) == std::cv_status::timeout) return 0;
    }
}

void gpu_fmv_hd_decode_counters(u64* decoded, u64* failed, u64* bytes_held) {
    if (!s_mutex) {
        if (decoded) *decoded = 0;
        if (failed) *failed = 0;
        if (bytes_held) *bytes_held = 0;
        return;
    }
    std::lock_guard<std::mutex> lock(*s_mutex);
    if (decoded) *decoded = s_decoded;
    if (failed) *failed = s_failed;
    // Includes space reserved for decodes still in progress, so it can exceed the sum over the
    // ready slots.
    if (bytes_held) *bytes_held = s_decoded_bytes;
}
