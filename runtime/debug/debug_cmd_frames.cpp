// Run control and the frame records. The server never stops or steps the guest: the old run
// control commands explain where to look instead, and the others read the frame counter, the
// per-frame read record and the frame history ring.
#include <cstdlib>
#include <cstring>

#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_server.h"

namespace {

// Answers queries about frames from two stores that the runtime fills: the access records of one
// armed frame, and a ring with one history record per frame. The ring is indexed by sequence
// number modulo capacity, so a lookup must also prove that the slot still holds the wanted frame.
// The small ring helpers do that arithmetic from the total ever appended and are shared with other
// command files. Longer replies are built in a heap or stack buffer and sent as one line, and the
// run control handlers just send an explanatory error.
void framecmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// The table index is the kind stored in a record, so its order must match the recorder's
// numbering. Kind 3 prints as "mmior", the kind that handle_record_reads_dump selects.
const char* record_kind_name(u8 kind) {
    static const char* const k_names[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
    return kind < 5 ? k_names[kind] : "?";
}

const DebugRing& history_ring() { return g_debug_rings[k_ring_frame_history]; }

// Since seq counts the records ever appended, the oldest one left is seq minus capacity once the
// ring has wrapped. With seq 1000 and capacity 600 that is 400.
u64 history_oldest() {
    const DebugRing& r = history_ring();
    return r.seq > r.capacity ? r.seq - r.capacity : 0;
}

// The bounds matter because both dump handlers multiply this count into an allocation size. A
// missing count means 1500, and zero or a negative count becomes 1.
int request_count(const char* line) {
    const int count = json_get_int(line, "count", 1500);
    return count < 1 ? 1 : count > 4000 ? 4000 : count;
}

}  // namespace

// Gives the slot where the frame would live without checking that it is still there. With capacity
// 600, frames 400 and 1000 share slot 400, so callers test debug_ring_holds or compare the
// record's frame. Null means that the ring has no storage.
const DebugFrameHistory* debug_frame_history_slot(u64 frame) {
    const DebugRing& r = history_ring();
    static_assert(sizeof(DebugFrameHistory) <= 920, "the frame history ring's record size");
    if (!r.data) return nullptr;
    return reinterpret_cast<const DebugFrameHistory*>(static_cast<const u8*>(r.data) +
                                                      (frame % r.capacity) * r.record_size);
}

// The slot comes from seq and not from the record's frame field, whereas lookups go by frame
// number. The two agree while record N is appended as number N, which is what the frame
// comparisons in the readers check.
void debug_frame_history_append(const DebugFrameHistory& record) {
    DebugRing& r = g_debug_rings[k_ring_frame_history];
    if (!r.data) return;
    std::memcpy(static_cast<u8*>(r.data) + (r.seq % r.capacity) * r.record_size, &record, sizeof record);
    ++r.seq;
    // Both fields are derived from the advanced seq: head is the next slot to be written, and
    // count stops growing at the capacity.
    r.head = r.seq % r.capacity;
    r.count = r.seq < r.capacity ? r.seq : r.capacity;
}

// True for the window from the oldest surviving number up to total minus one. With total 1000 and
// capacity 600 it accepts 400 to 999.
bool debug_ring_holds(u64 seq, u64 total, u64 capacity) {
    return seq < total && seq >= debug_ring_oldest(total, capacity);
}

u64 debug_ring_oldest(u64 total, u64 capacity) { return total > capacity ? total - capacity : 0; }

// Returns the first sequence number of the newest run and stores its length in n, limited by what
// was asked for, appended and kept. With total 10, capacity 4 and want 6, n is 4 and the result is
// 6, covering 6 to 9.
u64 debug_ring_last(u64 total, u64 capacity, u64 want, u64* n) {
    u64 k = want < total ? want : total;
    if (k > capacity) k = capacity;
    *n = k;
    return total - k;
}

void handle_pause(int id, const char*) {
    framecmd_fail(id, "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) "
                      "instead of synthesizing a snapshot");
}
void handle_continue(int id, const char*) {
    framecmd_fail(id, "continue is removed (pause is removed; nothing to resume)");
}
void handle_step(int id, const char*) {
    framecmd_fail(id, "step is removed; query a ring buffer over the window of interest instead of advancing N "
                      "frames synchronously");
}
void handle_run_to_frame(int id, const char*) {
    framecmd_fail(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer "
                      "instead");
}

void handle_frame(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, static_cast<unsigned long long>(s_frame_count));
}

// Arms the recorder for a frame and empties the previous recording, so a dump made before that
// frame arrives lists nothing old. A missing or negative frame is stored as -1.
void handle_record_frame(int id, const char* line) {
    const int frame = json_get_int(line, "frame", -1);
    s_rec_count = 0;
    s_rec_overflow = 0;
    s_rec_frame = frame < 0 ? -1 : frame;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id,
                          static_cast<long long>(s_rec_frame), static_cast<unsigned long long>(s_frame_count));
}

// Lists the kind 3 records alone. Here the offset counts matching reads, unlike in
// handle_record_frame_dump, where it is a position in the whole record buffer.
void handle_record_reads_dump(int id, const char* line) {
    int offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const int count = request_count(line);
    // Budgets 112 bytes for an entry, whose longest form is under 80, plus 512 for the header and
    // the closing text. The loop tests the same 112 before it prints.
    const size_t cap = static_cast<size_t>(count) * 112 + 512;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return framecmd_fail(id, "oom");
    size_t pos = static_cast<size_t>(std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[",
                                                   id, static_cast<long long>(s_rec_frame), s_rec_count, offset));
    int seen = 0, listed = 0;
    for (u32 i = 0; i < s_rec_count && i < k_rec_capacity && listed < count && pos + 112 < cap; ++i) {
        const DebugFrameRecord& r = s_rec_buf[i];
        // The kind test comes first so that seen advances for reads alone. With offset 2 the first
        // two reads are skipped and the third is the first listed.
        if (r.kind != 3 || seen++ < offset) continue;
        pos += static_cast<size_t>(std::snprintf(buf + pos, cap - pos, "%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                                                 listed ? "," : "", i, r.addr, r.value, r.pc));
        ++listed;
    }
    std::snprintf(buf + pos, cap - pos, "]}\n");
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_record_frame_dump(int id, const char* line) {
    int offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const int count = request_count(line);
    const int kind = json_get_int(line, "kind", -1);
    const size_t cap = static_cast<size_t>(count) * 160 + 512;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return framecmd_fail(id, "oom");
    size_t pos = static_cast<size_t>(std::snprintf(
        buf, cap, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[", id,
        static_cast<long long>(s_rec_frame), s_rec_count, s_rec_overflow, offset));
    int listed = 0;
    // Starts at a raw buffer index, before the kind filter. To fetch the next page a client sends
    // the last "i" it received plus one, not the number of entries listed.
    for (u32 i = static_cast<u32>(offset); i < s_rec_count && i < k_rec_capacity && listed < count && pos + 160 < cap;
         ++i) {
        const DebugFrameRecord& r = s_rec_buf[i];
        // A negative kind, which is also the default, turns the filter off.
        if (kind >= 0 && r.kind != kind) continue;
        pos += static_cast<size_t>(std::snprintf(
            buf + pos, cap - pos,
            "%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"cyc\":%llu}",
            listed ? "," : "", i, record_kind_name(r.kind), r.addr, r.value, r.pc, r.ra,
            static_cast<unsigned long long>(r.cycle)));
        ++listed;
    }
    std::snprintf(buf + pos, cap - pos, "]}\n");
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_get_frame(int id, const char* line) {
    const int frame = json_get_int(line, "frame", -1);
    if (frame < 0) return framecmd_fail(id, "missing frame");
    const DebugRing& ring = history_ring();
    const DebugFrameHistory* h = debug_frame_history_slot(static_cast<u64>(frame));
    // The slot pointer is null just when the ring has no storage, so the second test is what
    // rejects frames that were overwritten or have not been recorded yet.
    if (!h || !debug_ring_holds(static_cast<u64>(frame), ring.seq, ring.capacity))
        return framecmd_fail(id, "frame not in buffer");
    if (h->frame != static_cast<u32>(frame)) return framecmd_fail(id, "frame record mismatch");
    constexpr size_t cap = 8192;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return framecmd_fail(id, "alloc failed");
    // The stored name may fill its array without a terminator, so it is copied and cut at the last
    // byte before being printed with %s.
    char last_func[sizeof h->last_func];
    std::memcpy(last_func, h->last_func, sizeof last_func);
    last_func[sizeof last_func - 1] = '\0';
    size_t pos = static_cast<size_t>(std::snprintf(
        buf, cap,
        "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
        "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
        "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%d},\"pad_buttons\":\"0x%04X\","
        "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
        "\"last_func\":\"%s\",\"gpr\":",
        id, h->frame, h->verify_pass, h->diff_count, h->cop0_sr, h->cop0_cause, h->cop0_epc, h->i_stat, h->i_mask,
        h->disp_x, h->disp_y, h->disp_w, h->disp_h, h->disp_disabled, h->pad_buttons, h->sio_stat, h->sio_ctrl,
        h->dispatch_count, static_cast<unsigned long long>(h->total_dispatches), last_func));
    append_word_array(buf, cap, &pos, h->gpr, 32);
    std::snprintf(buf + pos, cap - pos, "}");
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_history(int id, const char*) {
    const u64 count = history_ring().seq;
    // An empty history reports newest as 0, because count is unsigned and subtracting one from
    // zero would wrap to a huge number.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                          static_cast<unsigned long long>(count), static_cast<unsigned long long>(history_oldest()),
                          static_cast<unsigned long long>(count ? count - 1 : 0));
}

// Walks from the oldest surviving record to the newest, so "first" means first within the ring,
// and a failure that has been overwritten is not found. Records whose frame differs from their
// sequence number are passed over.
void handle_first_failure(int id, const char*) {
    const u64 count = history_ring().seq;
    for (u64 f = history_oldest(); f < count; ++f) {
        const DebugFrameHistory* h = debug_frame_history_slot(f);
        if (!h) break;
        if (h->frame == static_cast<u32>(f) && h->verify_pass == 0)
            return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, h->frame,
                                         h->diff_count);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void handle_get_snapshots(int id, const char*) {
    char buf[512];
    int pos = std::snprintf(buf, sizeof buf, "{\"id\":%d,\"ok\":true,\"snapshots\":[", id);
    for (int i = 0; i < 4; ++i)
        pos += std::snprintf(buf + pos, sizeof buf - static_cast<size_t>(pos), "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%d}",
                             i ? "," : "", i, s_snapshot_addrs[i], s_snapshot_active[i]);
    std::snprintf(buf + pos, sizeof buf - static_cast<size_t>(pos), "]}");
    debug_server_send_line(buf);
}
