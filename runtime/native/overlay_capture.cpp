// Overlay capture: the window table, snapshots, capture documents, the preserve writer and
// autocapture.
#include "runtime/native/overlay_capture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/native/capture_commit.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/host_clock.h"

namespace {

// ---- The window table ----
struct Window {
    // The DMA address as it was passed in, without masking; it is the key that later loads are
    // matched against.
    u32 address;
    u32 length;
    // An owned copy of the loaded bytes, length long, independent of what RAM holds later.
    std::unique_ptr<u8[]> bytes;
};
std::vector<Window> s_entries;  // in order of first arrival
// Mirrors the size of s_entries, so that a count can be read without touching the vector.
std::atomic<u32> s_count{0};
bool s_enabled = false;
// Latched by the first DMA after the game has started; until then nothing is recorded or
// preserved.
bool s_active = false;
// Incremented before use, so the first snapshot or live commit gets number 1.
std::atomic<u32> s_snapshot_seq{0};

// ---- The preserve writer ----
std::mutex s_preserve_mutex;
std::condition_variable s_preserve_cond;
std::thread s_preserve_thread;
// The queue, its byte total and the stop flag are guarded by s_preserve_mutex. The total covers
// queued snapshots only, not the one being written.
std::deque<std::unique_ptr<OverlayCaptureSnapshot>> s_preserve_queue;
u64 s_preserve_bytes = 0;
bool s_preserve_stop = false;

// Capped at the page count the bitmaps are sized for, so a larger RAM cannot lead to an index
// beyond them.
u32 page_count() { return std::min(g_psx_ram_size / 4096u, PSX_RAM_PAGES); }
// One bit stands for one 32-bit word of RAM, lowest bit first: word 10 is bit 2 of byte 1.
bool bit(const u8* map, u32 word) { return (map[word >> 3] >> (word & 7)) & 1; }
// The same sum is added on queueing and subtracted on removal, so a snapshot's vectors must keep
// their sizes while it is queued or the running total drifts.
u64 snapshot_bytes(const OverlayCaptureSnapshot& s) {
    return s.ram.size() + s.dispatch.size() + s.segments.size() + s.executed.size() + s.pages.size() * 4;
}

// On Linux the nice value applies to the single thread whose id is passed, so only the calling
// writer is slowed. Thread names there are limited to 15 characters, which both callers' names
// fill exactly.
void lower_priority(const char* name) {
    pthread_setname_np(pthread_self(), name);
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

// ---- Documents ----
const char k_b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters and a shorter tail is padded with equals signs. The single
// byte 0x41 gives v = 0x410000, whose top two groups are both 16, so the output is QQ==.
void base64(const u8* p, size_t n, std::string* out) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const u32 v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        *out += k_b64[v >> 18];
        *out += k_b64[(v >> 12) & 63];
        *out += k_b64[(v >> 6) & 63];
        *out += k_b64[v & 63];
    }
    if (n - i == 1) {
        const u32 v = p[i] << 16;
        *out += k_b64[v >> 18];
        *out += k_b64[(v >> 12) & 63];
        *out += "==";
    } else if (n - i == 2) {
        const u32 v = (p[i] << 16) | (p[i + 1] << 8);
        *out += k_b64[v >> 18];
        *out += k_b64[(v >> 12) & 63];
        *out += k_b64[(v >> 6) & 63];
        *out += '=';
    }
}

// Writes one quoted address for each marked word from start up to, but not including, end. With a
// second map, both bits must be set. Offset 0x10000 with or_bits 0x80000000 comes out as
// 0x80010000.
void pc_list(std::string* out, const u8* map, const u8* also, u32 start, u32 end, u32 or_bits) {
    char b[16];
    bool first = true;
    for (u32 off = start; off < end; off += 4) {
        const u32 w = off >> 2;
        if (!bit(map, w) || (also && !bit(also, w))) continue;
        std::snprintf(b, sizeof b, "%s\"0x%08X\"", first ? "" : ", ", off | or_bits);
        *out += b;
        first = false;
    }
}

void write_window(std::string* out, u32 start, u32 length, const u8* dispatch, const u8* segments,
                  const u8* executed, const u8* ram) {
    const u32 end = start + length;
    // One extra word after the window is included when RAM has room for it. With 2 MiB of RAM, a
    // window ending at 0x1FF000 gets 4 guard bytes and one ending at 0x200000 gets none. Testing
    // the RAM size first keeps the subtraction from wrapping.
    const u32 guard = g_psx_ram_size >= 4 && g_psx_ram_size - 4 >= end ? 4u : 0u;
    char b[160];
    *out += "  {\n    \"schema\": \"halcyne overlay capture v3\",\n";
    // The size written includes the guard word, matching the encoded bytes, while the address
    // lists below stop at the window's own end.
    std::snprintf(b, sizeof b, "    \"load_addr\": \"0x%08X\",\n    \"size\": %u,\n    \"guard_bytes\": %u,\n",
                  (start & g_psx_ram_mask & 0x7FFFFFu) | 0x80000000u, length + guard, guard);
    *out += b;
    *out += "    \"bytes_b64\": \"";
    base64(ram + start, length + guard, out);
    *out += "\",\n    \"executed_pcs\": [";
    pc_list(out, executed, nullptr, start, end, 0x80000000u);
    *out += "],\n    \"dispatch_entry_pcs\": [";
    pc_list(out, dispatch, nullptr, start, end, 0x80000000u);
    *out += "],\n    \"dispatch_entry_segments\": {";
    static const char* const k_keys[3] = {"kuseg", "kseg0", "kseg1"};
    static const u32 k_or[3] = {0, 0x80000000u, 0xA0000000u};
    // Each segment has its own bitmap, stored one after the other in the order kuseg, kseg0,
    // kseg1. An address is listed under each segment whose bit is set, with that segment's high
    // bits added.
    for (int s = 0; s < 3; ++s) {
        std::snprintf(b, sizeof b, "%s\"%s\": [", s ? ", " : "", k_keys[s]);
        *out += b;
        pc_list(out, dispatch, segments + s * PSX_WORD_BITMAP_BYTES, start, end, k_or[s]);
        *out += "]";
    }
    *out += "},\n    \"function_entry_pcs\": [],\n    \"seeds\": [";
    // The seeds are the dispatch entries again, and the function entry list is written empty.
    pc_list(out, dispatch, nullptr, start, end, 0x80000000u);
    *out += "]\n  }";
}

bool window_has_evidence(u32 start, u32 end, const u8* dispatch, const u8* executed) {
    // One bitmap byte covers eight words, or 32 bytes of RAM, hence the shift by 5. Both bounds
    // must be multiples of 32, which page-aligned windows are.
    for (u32 byte = start >> 5; byte < (end >> 5); ++byte)
        if (dispatch[byte] | executed[byte]) return true;
    return false;
}

// ---- Evidence ----
bool pages_hold_executed(u32 first, u32 last) {
    // Includes the last page and has no bound of its own, so the caller must clamp the range to
    // RAM first.
    for (u32 p = first; p <= last; ++p)
        for (u32 i = 0; i < PSX_PAGE_WORD_BITMAP_BYTES; ++i)
            if (g_dirty_ram_exec_pc_bitmap[p * PSX_PAGE_WORD_BITMAP_BYTES + i]) return true;
    return false;
}

void clear_all_evidence() {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    // The bitmap was changed directly, so the tracker is told once, after all the maps are clear.
    dirty_ram_exec_pages_moved();
}

// Builds the document straight from live RAM and bitmaps on the calling thread, without a
// snapshot, and so avoids copying RAM. The caller has to wait for the commit; a result of 0 counts
// as failure.
u64 commit_live(const char* reason, u32 start, u32 end, bool widen) {
    const u32 words = dirty_ram_get_bitmap_word_count();
    std::vector<u32> pages(words);
    capture_executed_pages(pages.data(), words, g_dirty_ram_exec_pc_bitmap, start, end, widen);
    const std::string doc = capture_document(words, pages.data(), g_dirty_ram_dispatch_pc_bitmap,
                                             g_dirty_ram_dispatch_seg_bitmap, g_dirty_ram_exec_pc_bitmap,
                                             memory_get_ram_ptr());
    return capture_commit_document(doc, reason, ++s_snapshot_seq);
}

// ---- The preserve writer ----
void preserve_write_thread_main() {
    lower_priority("overlay-preserv");
    std::unique_lock<std::mutex> lock(s_preserve_mutex);
    for (;;) {
        // Stopping does not cut the queue short: the thread leaves only when it wakes to an empty
        // queue, and that can happen only with the stop flag set.
        s_preserve_cond.wait(lock, [] { return !s_preserve_queue.empty() || s_preserve_stop; });
        if (s_preserve_queue.empty()) return;
        std::unique_ptr<OverlayCaptureSnapshot> snap = std::move(s_preserve_queue.front());
        s_preserve_queue.pop_front();
        s_preserve_bytes -= snapshot_bytes(*snap);
        // The lock is released for the slow write so that new snapshots can be queued meanwhile.
        // The snapshot is already off the queue and owned by this thread.
        lock.unlock();
        const bool ok = write_and_commit_snapshot(*snap, "preserve-outgoing") != 0;
        lock.lock();
        if (ok) continue;
        const u32 attempts = ++snap->preserve_attempts;
        // While running, a failed snapshot is retried without limit. Once stopping, it is given up
        // after the fifth failed attempt, counting those made before the stop, so that shutdown
        // can end.
        if (s_preserve_stop && attempts >= 5) {
            std::fprintf(stderr, "halcyne: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
            continue;
        }
        s_preserve_bytes += snapshot_bytes(*snap);
        // A failed snapshot goes to the back, so one that keeps failing does not block the others;
        // its bytes count towards the cap again.
        s_preserve_queue.push_back(std::move(snap));
        lock.unlock();
        // Waits 100, 200 and 300 ms after the first three failures and one second after each later
        // one, with the lock released.
        std::this_thread::sleep_for(std::chrono::milliseconds(attempts <= 3 ? 100 * attempts : 1000));
        lock.lock();
    }
}

// ---- Autocapture ----
enum Gate : int { k_none, k_write_join, k_write_retry, k_provider_pending, k_disabled, k_write_busy, k_interval };

// start_writer moves it to 1, the writer's last act moves it to 2, and whoever joins the thread
// returns it to 0.
std::atomic<int> s_write_state{0};  // 0 idle, 1 the writer runs, 2 it finished and waits to be joined

// The state of the periodic capture, which moves from a sample to a written job to a provider
// request. While the writer runs it holds a plain pointer to the job, so the job must not be
// released before the thread is joined.
struct Autocap {
    bool enabled = false;
    std::unique_ptr<OverlayCaptureSnapshot> job;
    std::thread writer;
    // The reason the latest tick stopped where it did, kept for status output.
    int gate = k_none;
    u64 last_check = 0, last_check_ms = 0, last_sample_ms = 0;
    bool sampled = false;
    u64 last_disp = 0, last_insns = 0, last_delta = 0, last_insns_delta = 0;
    // The cooldown is kept in frames and in milliseconds; a capture is allowed as soon as either
    // has run out.
    u64 next_ok = 0, next_ok_ms = 0;
    // The signature of a committed capture still to be offered to the provider; 0 means that none
    // is waiting.
    u64 provider_sig = 0, provider_retry_frame = 0;
    u32 provider_attempts = 0;
    // The signature and registered count at the last accepted request. Seeing both again means
    // that the request brought nothing new. The initial 0 cannot match, because a waiting
    // signature is nonzero.
    u64 sig_at_req = 0;
    i64 reg_at_req = -1;
    u32 backoff = 1, futile = 0, triggers = 0;
};
Autocap s_ac;
const CodeProviderOps* s_test_provider = nullptr;
// Replaceable so that tests can drive the time limits; a null test clock restores the host clock.
u64 (*s_now_ms)() = psx_host_mono_ms;

u64 now_ms() { return s_now_ms(); }
const CodeProviderOps* provider() { return s_test_provider ? s_test_provider : code_provider_active(); }
// In frames: 6 after the first failure, 30 after the fifth, and 60 from the tenth on.
u64 retry_delay(u32 attempts) { return attempts == 0 ? 6 : std::min<u64>(6ull * attempts, 60); }

void autocap_write_thread_main(OverlayCaptureSnapshot* job) {
    lower_priority("overlay-capture");
    job->signature = write_and_commit_snapshot(*job, "autocap");
    // Stored after the signature, so a tick that reads 2 also sees the finished result.
    s_write_state.store(2);
}

bool start_writer() {
    // Set before the thread exists: a quick writer could otherwise store 2 first and have it
    // overwritten by 1, and the tick would never join it. The previous writer must have been
    // joined, since assigning over a joinable std::thread ends the process.
    s_write_state.store(1);
    try {
        s_ac.writer = std::thread(autocap_write_thread_main, s_ac.job.get());
        return true;
    } catch (...) {
        s_write_state.store(0);
        return false;
    }
}

void provider_request(u64 frame) {
    if (!s_ac.provider_sig || frame < s_ac.provider_retry_frame) return;
    const CodeProviderOps* p = provider();
    // A busy provider leaves the signature waiting and does not count as a failed attempt.
    if (p && p->busy && p->busy()) return;
    const i64 registered = overlay_loader_registered_count();
    if (s_ac.provider_sig == s_ac.sig_at_req && registered == s_ac.reg_at_req) {
        // The same capture was compiled before and added no native code.
        ++s_ac.futile;
        // Doubles up to 64. The first futile round gives 2, so the next capture waits 600 frames
        // or 10 seconds; at 64 it is 19200 frames or 320 seconds. An accepted request resets it to
        // 1.
        if (s_ac.backoff <= 63) s_ac.backoff *= 2;
        s_ac.next_ok = frame + 300ull * s_ac.backoff;
        s_ac.next_ok_ms = now_ms() + 5000ull * s_ac.backoff;
        s_ac.provider_sig = s_ac.provider_retry_frame = 0;
        s_ac.provider_attempts = 0;
        return;
    }
    if (p && p->request && p->request()) {
        ++s_ac.triggers;
        s_ac.backoff = 1;
        s_ac.sig_at_req = s_ac.provider_sig;
        s_ac.reg_at_req = registered;
        s_ac.provider_sig = s_ac.provider_retry_frame = 0;
        s_ac.provider_attempts = 0;
        return;
    }
    // A refusal, or having no provider at all, keeps the signature and tries again later. Until it
    // is cleared the tick takes no new sample.
    ++s_ac.provider_attempts;
    s_ac.provider_retry_frame = frame + retry_delay(s_ac.provider_attempts);
}


}  // namespace

// ---- Documents ----

void capture_executed_pages(u32* pages, u32 word_count, const u8* executed, u32 start, u32 end, bool widen) {
    // Clears the whole output first, so an empty range or one beyond RAM yields no pages.
    std::memset(pages, 0, word_count * 4u);
    end = std::min(end, g_psx_ram_size);
    if (start >= end) return;
    u32 first = start / 4096, last = (end - 1) / 4096;
    // Looks one page further on each side, within RAM. A range of 0x10000 to 0x11000 is page 16
    // alone, and widened it is pages 15 to 17. The added pages still need executed words to be
    // marked.
    if (widen) {
        if (start >= 4096) --first;
        if ((last + 1) * 4096u < g_psx_ram_size) ++last;
    }
    for (u32 p = first; p <= last && p < PSX_RAM_PAGES; ++p) {
        bool any = false;
        for (u32 i = 0; i < PSX_PAGE_WORD_BITMAP_BYTES && !any; ++i) any = executed[p * PSX_PAGE_WORD_BITMAP_BYTES + i] != 0;
        if (any && p < word_count * 32) pages[p >> 5] |= 1u << (p & 31);
    }
}

std::string capture_document(u32 word_count, const u32* pages, const u8* dispatch, const u8* segments,
                             const u8* executed, const u8* ram) {
    std::string out = "[\n";
    bool first = true;
    const u32 floor_page = std::min(g_overlay_region_floor / 4096, word_count * 32);
    // Three zones: the first 16 pages (64 KiB), then up to the overlay floor, then the rest. A
    // window cannot cross a zone edge, so marked pages 14 to 17 become one window for 14 and 15
    // and another for 16 and 17. A floor below page 16 leaves the middle zone empty.
    const u32 bounds[4] = {0, std::min(16u, word_count * 32), std::max(std::min(16u, word_count * 32), floor_page),
                           word_count * 32};
    auto marked = [&](u32 p) { return p < page_count() && ((pages[p >> 5] >> (p & 31)) & 1); };
    for (int r = 0; r < 3; ++r) {
        for (u32 p = bounds[r]; p < bounds[r + 1];) {
            if (!marked(p)) {
                ++p;
                continue;
            }
            // Joins neighbouring marked pages into a single window, up to the end of the zone.
            u32 q = p;
            while (q < bounds[r + 1] && marked(q)) ++q;
            const u32 start = p * 4096, end = q * 4096;
            if (window_has_evidence(start, end, dispatch, executed)) {
                if (!first) out += ",\n";
                first = false;
                write_window(&out, start, end - start, dispatch, segments, executed, ram);
            }
            p = q;
        }
    }
    // With no windows the text is still a valid, empty JSON array.
    out += "\n]\n";
    return out;
}

// Copies all of RAM and the evidence maps, so the writer threads can work while the guest runs on
// and the live maps are cleared. Returns null when there is no RAM or not enough host memory. The
// range only selects which pages are marked.
std::unique_ptr<OverlayCaptureSnapshot> capture_snapshot_create(u32 start, u32 end) {
    const u8* ram = memory_get_ram_ptr();
    if (!ram) return nullptr;
    try {
        auto s = std::make_unique<OverlayCaptureSnapshot>();
        s->ram.assign(ram, ram + g_psx_ram_size);
        s->dispatch.assign(g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap + PSX_WORD_BITMAP_BYTES);
        s->segments.assign(g_dirty_ram_dispatch_seg_bitmap, g_dirty_ram_dispatch_seg_bitmap + 3 * PSX_WORD_BITMAP_BYTES);
        s->executed.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + PSX_WORD_BITMAP_BYTES);
        s->word_count = dirty_ram_get_bitmap_word_count();
        s->pages.assign(s->word_count, 0);
        // Reads the copied map, so the marked pages agree with the snapshot's own contents.
        capture_executed_pages(s->pages.data(), s->word_count, s->executed.data(), start, end, true);
        s->sequence = ++s_snapshot_seq;
        return s;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

u64 write_and_commit_snapshot(const OverlayCaptureSnapshot& s, const char* reason) {
    std::string doc;
    try {
        doc = capture_document(s.word_count, s.pages.data(), s.dispatch.data(), s.segments.data(), s.executed.data(),
                               s.ram.data());
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as 0, like a failed commit, so callers take their
        // retry path.
        return 0;
    }
    return capture_commit_document(doc, reason, s.sequence);
}

bool preserve_writer_start() {
    std::lock_guard<std::mutex> lock(s_preserve_mutex);
    // Safe to call repeatedly: a joinable thread is taken as running. After a stop the handle has
    // been moved away, so the next call starts a new thread and clears the stop flag.
    if (!s_preserve_thread.joinable()) {
        s_preserve_stop = false;
        try {
            s_preserve_thread = std::thread(preserve_write_thread_main);
        } catch (...) {
            return false;
        }
    }
    return true;
}

bool preserve_writer_queue(std::unique_ptr<OverlayCaptureSnapshot> snapshot) {
    {
        std::lock_guard<std::mutex> lock(s_preserve_mutex);
        const u64 bytes = snapshot_bytes(*snapshot);
        // Drops the oldest snapshots until the new one fits both caps. The loop ends on an empty
        // queue, so a snapshot larger than the byte cap is still accepted. The snapshot must not
        // be null.
        while (!s_preserve_queue.empty() &&
               (s_preserve_queue.size() >= OVERLAY_PRESERVE_CAP_SNAPSHOTS || s_preserve_bytes + bytes > OVERLAY_PRESERVE_CAP_BYTES)) {
            std::fprintf(stderr,
                         "halcyne: overlay preserve queue over its cap of %u snapshots / %llu MiB: dropped snapshot %llu\n",
                         OVERLAY_PRESERVE_CAP_SNAPSHOTS, static_cast<unsigned long long>(OVERLAY_PRESERVE_CAP_BYTES >> 20),
                         static_cast<unsigned long long>(s_preserve_queue.front()->sequence));
            s_preserve_bytes -= snapshot_bytes(*s_preserve_queue.front());
            s_preserve_queue.pop_front();
        }
        s_preserve_bytes += bytes;
        s_preserve_queue.push_back(std::move(snapshot));
    }
    s_preserve_cond.notify_one();
    return true;
}

void preserve_writer_stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(s_preserve_mutex);
        if (!s_preserve_thread.joinable()) return;
        s_preserve_stop = true;
        // The handle is taken under the lock but joined outside it, because the writer needs the
        // same mutex to drain its queue. The call therefore lasts until every queued snapshot is
        // written or given up.
        t = std::move(s_preserve_thread);
    }
    s_preserve_cond.notify_all();
    t.join();
}

// Clears whole pages, the last one included, in the executed, dispatch and three segment maps,
// then the page's summary bit, and reports each page to the tracker.
void capture_clear_evidence(u32 first_page, u32 last_page) {
    for (u32 p = first_page; p <= last_page && p < PSX_RAM_PAGES; ++p) {
        const size_t at = p * PSX_PAGE_WORD_BITMAP_BYTES;
        std::memset(g_dirty_ram_exec_pc_bitmap + at, 0, PSX_PAGE_WORD_BITMAP_BYTES);
        std::memset(g_dirty_ram_dispatch_pc_bitmap + at, 0, PSX_PAGE_WORD_BITMAP_BYTES);
        for (u32 s = 0; s < 3; ++s)
            std::memset(g_dirty_ram_dispatch_seg_bitmap + s * PSX_WORD_BITMAP_BYTES + at, 0, PSX_PAGE_WORD_BITMAP_BYTES);
        g_dirty_ram_exec_page_bitmap[p >> 3] &= static_cast<u8>(~(1u << (p & 7)));
        dirty_ram_exec_page_moved(p);
    }
}

// ---- The window table ----

int overlay_capture_set_path(const char* path) {
    const size_t n = path ? std::strlen(path) : 0;
    // A path that is too long is refused with 0 and the previous one stays in force. Null or an
    // empty string sets an empty path.
    if (n > 767) {
        std::fprintf(stderr, "halcyne: overlay capture path is too long (%zu bytes)\n", n);
        return 0;
    }
    capture_commit_set_path(n ? std::string(path) : std::string());
    preserve_writer_start();
    return 1;
}

void overlay_capture_set_out_dir(const char* dir) {
    const std::string path = std::string(dir && *dir ? dir : ".") + "/overlay_captures.json";
    // An overlong result is ignored without a message, leaving the earlier path in place.
    if (path.size() > 767) return;
    capture_commit_set_path(path);
    preserve_writer_start();
}

void overlay_capture_init(const char* dir) { overlay_capture_set_out_dir(dir); }

void overlay_capture_set_enabled(int on) {
    s_enabled = on != 0;
    // Both DMA hooks exist only while capture is enabled, so a disabled capture costs nothing per
    // transfer. The recorded windows and the active flag survive a switch-off.
    g_psx_native_hooks.capture_on_dma = s_enabled ? capture_store_on_dma : nullptr;
    g_psx_native_hooks.capture_before_dma = s_enabled ? capture_store_before_dma : nullptr;
}

bool overlay_capture_active() { return s_active; }

void capture_store_on_dma(u32 address, u32 length, const u8* bytes) {
    if (!s_enabled || length == 0 || !bytes) return;
    if (!s_active) {
        if (!fntrace_is_game_started()) return;
        s_active = true;
    }
    const u64 t = host_span_begin();
    auto copy = [&]() -> std::unique_ptr<u8[]> {
        // Allocation failure gives null instead of an exception, and the callers then leave the
        // table as it was.
        std::unique_ptr<u8[]> c(new (std::nothrow) u8[length]);
        if (c) std::memcpy(c.get(), bytes, length);
        return c;
    };
    // Windows are matched by exact start address, so two overlapping loads at different addresses
    // are kept as separate entries.
    auto it = std::find_if(s_entries.begin(), s_entries.end(), [&](const Window& w) { return w.address == address; });
    if (it != s_entries.end()) {
        // Reloading the same bytes changes nothing and skips the cache check; a new length or new
        // contents replaces the entry and triggers it.
        if (!(it->length == length && it->bytes && std::memcmp(it->bytes.get(), bytes, length) == 0)) {
            if (std::unique_ptr<u8[]> c = copy()) {
                it->bytes = std::move(c);
                it->length = length;
                overlay_loader_check_cache(address, length);
            }
        }
    } else if (s_entries.size() < OVERLAY_CAPTURE_WINDOWS) {
        if (std::unique_ptr<u8[]> c = copy()) {
            s_entries.push_back({address, length, std::move(c)});
            s_count.store(static_cast<u32>(s_entries.size()));
            overlay_loader_check_cache(address, length);
        }
    }
    host_span_end(7, t, address);
}

// Runs before the transfer overwrites RAM, the last moment at which the recorded addresses and the
// code bytes still belong together.
void capture_store_before_dma(u32 address, u32 length) {
    if (!s_enabled || !s_active || length == 0) return;
    const u32 off = address & g_psx_ram_mask & 0x7FFFFFu;
    if (off >= g_psx_ram_size) return;
    const u64 t = host_span_begin();
    // Clamped so that a long transfer stops at the end of RAM. With 2 MiB, offset 0x1FF000 and
    // length 0x2000 give end 0x200000, and first and last are both page 0x1FF.
    const u32 end = off + std::min(length, g_psx_ram_size - off);
    const u32 first = off / 4096, last = (end - 1) / 4096;
    if (pages_hold_executed(first, last)) {
        bool kept = false;
        if (preserve_writer_start()) {
            if (std::unique_ptr<OverlayCaptureSnapshot> s = capture_snapshot_create(off, end))
                kept = preserve_writer_queue(std::move(s));
        }
        // If no thread or no memory is available, the document is built and committed here, before
        // the DMA goes on.
        if (!kept) kept = commit_live("preserve-sync-fallback", off, end, true) != 0;
        if (!kept) std::fprintf(stderr, "halcyne: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
        // Done even when nothing could be kept, since the old bits would otherwise describe the
        // incoming bytes. Only the overwritten pages are cleared; neighbours caught by the widened
        // snapshot keep theirs.
        capture_clear_evidence(first, last);
    }
    host_span_end(8, t, address);
}

void overlay_capture_write_json() {
    if (!s_active) return;
    commit_live("shutdown-or-manual", 0, g_psx_ram_size, false);
}

u32 overlay_capture_count() { return s_count.load(); }

u32 overlay_capture_get_region_crc(u32 address, u32 size) {
    // Starts as zeros, so gaps between windows are hashed as zero bytes. Windows are laid over it
    // in order of first arrival, a later entry covering an earlier one.
    std::unique_ptr<u8[]> buf(new (std::nothrow) u8[size]());
    if (!buf) return 0;
    for (const Window& w : s_entries) {
        // Only windows that start inside the region count, and the copy is cut at its end: in a
        // region of 0x100 bytes, a window at offset 0xF0 with length 0x40 adds 0x10 bytes.
        if (w.address < address || w.address - address >= size || !w.bytes) continue;
        const u32 at = w.address - address;
        std::memcpy(buf.get() + at, w.bytes.get(), std::min(w.length, size - at));
    }
    return crc32_compute(buf.get(), size);
}

// ---- Autocapture ----

void overlay_autocapture_set_enabled(int on) { s_ac.enabled = on != 0; }

// Takes one step per call in a fixed priority: collect a finished writer, retry a failed write,
// offer a capture to the provider, and only then consider a new sample. Each step returns, so at
// most one capture is in progress at a time.
void overlay_autocapture_tick() {
    const u64 frame = s_frame_count;
    if (s_write_state.load() == 2) {
        s_ac.gate = k_write_join;
        if (s_ac.writer.joinable()) s_ac.writer.join();
        s_write_state.store(0);
        if (!s_ac.job) return;
        // The job is kept after a failed write, because the live evidence was cleared when it
        // started and the snapshot holds the only copy.
        if (s_ac.job->signature == 0) {
            ++s_ac.job->attempts;
            s_ac.job->next_attempt_frame = frame + retry_delay(s_ac.job->attempts);
            return;
        }
        s_ac.provider_sig = s_ac.job->signature;
        s_ac.provider_retry_frame = frame;
        s_ac.provider_attempts = 0;
        s_ac.job.reset();
        provider_request(frame);
        return;
    }
    if (s_ac.job) {
        s_ac.gate = k_write_retry;
        // Covers both a writer that is still running and a retry that is not due yet.
        if (s_write_state.load() != 0 || frame < s_ac.job->next_attempt_frame) return;
        s_ac.job->signature = 0;
        if (!start_writer()) {
            ++s_ac.job->attempts;
            s_ac.job->next_attempt_frame = frame + retry_delay(s_ac.job->attempts);
        }
        return;
    }
    if (s_ac.provider_sig) {
        s_ac.gate = k_provider_pending;
        provider_request(frame);
        return;
    }
    if (!s_ac.enabled || !s_active) {
        s_ac.gate = k_disabled;
        return;
    }
    if (s_write_state.load() != 0) {
        s_ac.gate = k_write_busy;
        return;
    }
    const u64 ms = now_ms();
    // Skips only while both limits are unmet, so a sample is taken after 120 frames or after 2
    // seconds, whichever comes first.
    if (frame - s_ac.last_check <= 119 && ms - s_ac.last_check_ms <= 1999) {
        s_ac.gate = k_interval;
        return;
    }
    s_ac.sampled = true;
    s_ac.last_check = frame;
    s_ac.last_check_ms = s_ac.last_sample_ms = ms;
    s_ac.gate = k_none;
    s_ac.last_delta = g_dirty_window_dispatches - s_ac.last_disp;
    s_ac.last_insns_delta = g_dirty_ram_insns_run - s_ac.last_insns;
    s_ac.last_disp = g_dirty_window_dispatches;
    s_ac.last_insns = g_dirty_ram_insns_run;
    // The totals above were already moved on, so quiet samples do not add up: 100 dispatches in
    // each of two samples do not reach the 128 needed, unless the instruction count reaches
    // 100000.
    if (s_ac.last_delta < 128 && s_ac.last_insns_delta < 100000) return;
    const CodeProviderOps* p = provider();
    // No capture is taken in the middle of a disc load or while the provider works; the next
    // sample tries again.
    if (cdrom_load_in_progress() || (p && p->busy && p->busy())) return;
    if (frame < s_ac.next_ok && ms < s_ac.next_ok_ms) return;
    // Set before the snapshot is attempted, so a failed one also waits out the 300 frames or 5
    // seconds.
    s_ac.next_ok = frame + 300;
    s_ac.next_ok_ms = ms + 5000;
    std::unique_ptr<OverlayCaptureSnapshot> snap = capture_snapshot_create(0, g_psx_ram_size);
    if (!snap) return;
    snap->signature = 0;
    s_ac.job = std::move(snap);
    // The evidence is cleared only once a writer owns the copy. If the thread cannot start, the
    // job is dropped and the live maps stay complete for a later capture.
    if (start_writer()) {
        clear_all_evidence();  // a new epoch begins
    } else {
        s_ac.job.reset();
    }
}

void overlay_autocapture_get_status(int* enabled, u32* triggers, u64* last_dispatch_delta) {
    if (enabled) *enabled = s_ac.enabled ? 1 : 0;
    if (triggers) *triggers = s_ac.triggers;
    if (last_dispatch_delta) *last_dispatch_delta = s_ac.last_delta;
}

u64 overlay_autocapture_last_insns_delta() { return s_ac.last_insns_delta; }

void overlay_autocapture_get_futility(u32* backoff, u32* futile) {
    if (backoff) *backoff = s_ac.backoff;
    if (futile) *futile = s_ac.futile;
}

const char* overlay_autocapture_gate_name() {
    // Must stay in the order of the Gate values, which index it directly.
    static const char* const k_names[] = {"none", "write-join", "write-retry", "provider-pending",
                                          "disabled", "write-busy", "interval"};
    return s_ac.gate >= 0 && s_ac.gate <= 6 ? k_names[s_ac.gate] : "none";
}

u64 overlay_autocapture_ms_since_sample() {
    // The answer 0 stands both for no sample yet and for a clock that has not passed the last one.
    if (!s_ac.sampled) return 0;
    const u64 now = now_ms();
    return now > s_ac.last_sample_ms ? now - s_ac.last_sample_ms : 0;
}

void overlay_autocapture_get_gates(int* active, int* write_state, int* job_pending, u32* job_attempts,
                                   int* provider_pending, u32* provider_attempts) {
    if (active) *active = s_active ? 1 : 0;
    if (write_state) *write_state = s_write_state.load();
    if (job_pending) *job_pending = s_ac.job ? 1 : 0;
    if (job_attempts) *job_attempts = s_ac.job ? s_ac.job->attempts : 0;
    if (provider_pending) *provider_pending = s_ac.provider_sig ? 1 : 0;
    if (provider_attempts) *provider_attempts = s_ac.provider_attempts;
}

void overlay_autocapture_shutdown() {
    // With no writer active this leaves a job that waits for its retry untouched, so
    // overlay_capture_wait_pending can still hand it on.
    if (s_write_state.load() == 0) return;
    if (s_ac.writer.joinable()) s_ac.writer.join();
    s_ac.job.reset();
    s_write_state.store(0);
}

void overlay_capture_wait_pending() {
    if (s_ac.job) {
        // The join comes before the signature is read and the job is moved, since the writer may
        // still be using both.
        if (s_ac.writer.joinable()) s_ac.writer.join();
        s_write_state.store(0);
        std::unique_ptr<OverlayCaptureSnapshot> job = std::move(s_ac.job);
        if (job->signature == 0) {
            // Its write failed: the preserve writer makes the last attempts.
            job->preserve_attempts = 0;
            if (!preserve_writer_start() || !preserve_writer_queue(std::move(job)))
                std::fprintf(stderr, "halcyne: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
        }
    }
    // Comes after the queueing above, so the drain on stop includes the failed job, whose reset
    // count gives it five attempts.
    preserve_writer_stop();
}

void overlay_autocapture_set_provider_for_tests(const CodeProviderOps* ops) { s_test_provider = ops; }
void overlay_autocapture_set_clock_for_tests(u64 (*now)()) { s_now_ms = now ? now : psx_host_mono_ms; }

void overlay_capture_reset_for_tests() {
    // Both threads are ended before anything is cleared. Resetting s_ac below also replaces its
    // thread handle, which must not be joinable at that point.
    if (s_ac.writer.joinable()) s_ac.writer.join();
    preserve_writer_stop();
    {
        std::lock_guard<std::mutex> lock(s_preserve_mutex);
        s_preserve_queue.clear();
        s_preserve_bytes = 0;
    }
    s_entries.clear();
    s_count.store(0);
    s_active = false;
    s_snapshot_seq.store(0);
    s_write_state.store(0);
    s_ac = Autocap{};
    s_test_provider = nullptr;
    s_now_ms = psx_host_mono_ms;
    overlay_capture_set_enabled(0);
    capture_commit_reset_for_tests();
}
