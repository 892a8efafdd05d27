// CD-ROM diagnostics: the trace ring, command and sector histories, per-sector timing records
// and their statistics, and the state copy the debug server and DMA capture read. None of it
// influences emulation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"

namespace cdrom_internal {

// Serves both as the number of timing records opened and as the next sequence number.
// cdrom_timing_reset leaves it running and moves a baseline instead, so a sequence number held
// across a reset still finds its record.
u64 s_cd_timing_total = 0;
// Both start at -1, a sequence timing_slot rejects, so a mark made through them before a record is
// opened does nothing.
i64 s_cd_timing_irq_seq = -1, s_cd_timing_pending_seq = -1;
u64 s_cd_timing_stream_starts = 0;

namespace {

// The rings here share one scheme: a counter numbers the records, and a record lives at its number
// modulo the capacity. The newest one is therefore at (counter - 1) % capacity, and a full ring
// overwrites its oldest record.
CdTraceRecord cdrom_trace[k_cdrom_trace_capacity];
u64 cdrom_trace_seq = 0;
CdCommandRecord command_history[k_cdrom_command_history_capacity];
u64 command_history_seq = 0;
CdSectorRecord sector_history[k_cdrom_sector_history_capacity];
u64 sector_history_seq = 0;
CdTimingRecord s_cd_timing[k_cdrom_timing_capacity];
// Start of the statistics window: the first sequence number and the cycle that belong to it.
u64 s_cd_timing_reset_seq = 0;
u64 s_cd_timing_reset_cycle = 0;

// Gives 0 when nothing is pending, so a reader needs the pending_active field beside it to
// interpret a zero.
i32 pending_cycles_now() { return pending.active ? cycles_until(pending.due) : 0; }

// Finds a record by sequence number, or returns null when the number is negative, not yet opened
// or already overwritten. With a capacity of 4 and 7 records opened, 3 to 6 are found (7 - 3 = 4),
// while 2 is gone (7 - 2 = 5). Callers can thus hold on to a number without tracking how far the
// ring has moved.
CdTimingRecord* timing_slot(i64 seq) {
    if (seq < 0) return nullptr;
    const u64 s = static_cast<u64>(seq);
    if (s >= s_cd_timing_total || s_cd_timing_total - s > k_cdrom_timing_capacity) return nullptr;
    CdTimingRecord* r = &s_cd_timing[s % k_cdrom_timing_capacity];
    // The slot must also carry the number asked for, since the range test relies on the total
    // alone and the total is visible outside this unnamed namespace.
    return r->seq == s ? r : nullptr;
}

// Formats at most 16 bytes, so 00 02 00 becomes "00,02,00". A null pointer or an empty list gives
// "-", which keeps the log field from being blank.
std::string hex_list(const u8* bytes, i32 n) {
    if (!bytes || n <= 0) return "-";
    std::string out;
    char b[4];
    for (i32 i = 0; i < n && i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        if (i) out += ',';
        out += b;
    }
    return out;
}

// Zeroes the records written since the last clear, no more: the pages of a ring nothing reached
// stay untouched, and out of the program's memory.
template <typename Record, size_t N>
void clear_written(Record (&ring)[N], u64 seq) {
    // A clear also restarts the counter at 0, so the ring fills from slot 0 again and the written
    // records form a prefix. After 5 records the first 5 slots are zeroed; once the counter
    // exceeds N the whole ring is.
    std::memset(ring, 0, static_cast<size_t>(std::min<u64>(seq, N)) * sizeof(Record));
}

}  // namespace

// Overwrites the slot field by field without clearing it first. A field added to CdTraceRecord
// needs an assignment here too, or it will show what the previous lap left behind.
void trace_cdrom(u8 kind, i32 arg, i32 value, u8 flag) {
    const u64 seq = cdrom_trace_seq++;
    CdTraceRecord& r = cdrom_trace[seq % k_cdrom_trace_capacity];
    r.seq = seq;
    r.arg = arg;
    r.value = value;
    r.func_addr = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.frame = frame_now();
    r.i_stat = i_stat;
    r.kind = kind;
    r.flag = flag;
    r.index_reg = index_reg;
    r.stat_reg = stat_reg;
    r.irq_enable = irq_enable;
    r.irq_flag = irq_flag;
    r.param_count = static_cast<u8>(param_count);
    r.response_read = static_cast<u8>(response_read);
    r.response_count = static_cast<u8>(response_count);
    r.fifo_unread = fifo_unread() ? 1 : 0;
    r.request_reg = request_reg;
    r.mode_reg = mode_reg;
    // Shows 0 when no response is pending. The command history differs: it stores the pending
    // command as it stands and leaves the decision to pending_active.
    r.pending_cmd = pending.active ? pending.command : 0;
    r.pending_active = pending.active ? 1 : 0;
    r.reading = reading ? 1 : 0;
    r.read_cmd = read_cmd;
    r.fifo_pos = s_data_fifo.position;
    r.fifo_len = s_data_fifo.length;
    r.pending_cycles = pending_cycles_now();
    r.read_delay = read_delay;
}

// Captures the controller as it is at the moment of the call. The response bytes come from the
// live FIFO, so a caller that wants the answer recorded must call after the answer has been built.
void record_command_history(u8 kind, u8 command, const u8* params, i32 count) {
    const u64 seq = command_history_seq++;
    CdCommandRecord& r = command_history[seq % k_cdrom_command_history_capacity];
    // Clearing the slot makes the unused tails of params and response read as zero instead of as
    // bytes from an older command.
    r = CdCommandRecord{};
    r.seq = seq;
    r.cycle = now();
    r.frame = frame_now();
    r.func_addr = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.i_stat = i_stat;
    r.kind = kind;
    r.command = command;
    // Bounds the copy below: a count of -1 becomes 0 and 20 becomes 16. The stored param_count is
    // the bounded value, so it matches the bytes kept.
    const i32 n = std::clamp(count, 0, 16);
    r.param_count = static_cast<u8>(n);
    if (params && n) std::memcpy(r.params, params, static_cast<size_t>(n));
    r.stat = stat_reg;
    r.request = request_reg;
    r.irq_enable = irq_enable;
    r.irq_flag = irq_flag;
    r.mode = mode_reg;
    r.setloc_min = seek_min;
    r.setloc_sec = seek_sec;
    r.setloc_sect = seek_sect;
    r.read_min = static_cast<u8>(read_min);
    r.read_sec = static_cast<u8>(read_sec);
    r.read_sect = static_cast<u8>(read_sect);
    r.read_cmd = read_cmd;
    r.reading = reading ? 1 : 0;
    r.pending_cmd = pending.command;
    r.pending_active = pending.active ? 1 : 0;
    r.queued_cmd = queued_cmd.command;
    r.queued_valid = queued_cmd.valid ? 1 : 0;
    const i32 rc = std::clamp(response_count, 0, 16);
    r.response_count = static_cast<u8>(rc);
    std::memcpy(r.response, response_fifo, static_cast<size_t>(rc));
}

// Stores the sector's full length but only a prefix of its data: a 2,048-byte sector has length
// 2048 and kept 128. With a null data pointer the bytes stay zero, although kept still gives the
// count.
void record_sector_history(i32 lba, i32 length, u8 mode, u8 raw, const u8* data, const CdSectorInfo& info) {
    const u64 seq = sector_history_seq++;
    CdSectorRecord& r = sector_history[seq % k_cdrom_sector_history_capacity];
    r = CdSectorRecord{};
    r.seq = seq;
    r.lba = lba;
    r.length = length;
    r.frame = frame_now();
    r.mode_reg = mode;
    r.raw_available = raw;
    r.mode = info.mode;
    r.file = info.file;
    r.channel = info.channel;
    r.submode = info.submode;
    r.coding = info.coding;
    r.delivered = info.delivered;
    r.xa_decoded = info.xa_decoded;
    r.filtered = info.filtered;
    const i32 kept = std::clamp(length, 0, 128);
    r.kept = static_cast<u16>(kept);
    if (data && kept) std::memcpy(r.data, data, static_cast<size_t>(kept));
}

// Opens a record and returns its sequence number, the handle that timing_mark and timing_set_arm
// take later. Flags start at 0, and the statistics skip the record until bit 0x01 is set.
i64 timing_open(u64 due, u64 service, i32 lba) {
    const u64 seq = s_cd_timing_total++;
    CdTimingRecord& r = s_cd_timing[seq % k_cdrom_timing_capacity];
    r = CdTimingRecord{};
    r.seq = seq;
    r.due_cycle = due;
    r.service_cycle = service;
    r.frame = static_cast<i32>(frame_now());
    r.lba = lba;
    return static_cast<i64>(seq);
}

// Adds bits and leaves those already set. A handle of -1, or one whose record has been
// overwritten, is ignored, so callers need no check of their own.
void timing_mark(i64 seq, u8 flags) {
    if (CdTimingRecord* r = timing_slot(seq)) r->flags |= flags;
}

// Stores the cycle alone. The statistics use it only if flag 0x10 is set as well, which takes a
// separate timing_mark.
void timing_set_arm(i64 seq, u64 cycle) {
    if (CdTimingRecord* r = timing_slot(seq)) r->arm_cycle = cycle;
}

// Applies to the most recently opened record, whichever sector that is. Bit 0x20 makes the first
// exposure count: later calls leave its cycle unchanged until a new record is opened.
void timing_mark_exposed_newest(u64 cycle) {
    if (!s_cd_timing_total) return;
    CdTimingRecord* r = timing_slot(static_cast<i64>(s_cd_timing_total - 1));
    if (!r || (r->flags & 0x20)) return;
    r->flags |= 0x20;
    r->exposure_cycle = cycle;
}

// Leaves at once unless the bisect log is active, before any string is built. The command and its
// parameters come from the caller, the rest from the live drive state.
void bisect_line(const char* tag, u8 command, const u8* params, i32 count, i32 tracks, i32 td_lba) {
    if (!psx_netplay_cd_bisect_active()) return;
    // Disc time starts 150 sectors before LBA 0, at 75 sectors a second and 4,500 a minute. LBA 0
    // prints as 00:02:00, and LBA 4500 gives 4650, printed as 01:02:00.
    const i32 rmsf = read_lba() + 150;
    std::fprintf(stderr,
                 "halcyne: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 tag, psx_netplay_sim_tick(), static_cast<unsigned long long>(now()),
                 interrupts_get_cycles_since_vblank(), command, count, hex_list(params, count).c_str(), stat_reg,
                 response_count, hex_list(response_fifo, std::clamp(response_count, 0, 16)).c_str(), irq_flag,
                 mode_reg, reading, pending.active, pending_cycles_now(), pending.active ? pending.command : 0,
                 seek_min, seek_sec, seek_sect, s_setloc_lba, rmsf / 4500, (rmsf / 75) % 60, rmsf % 75, tracks,
                 td_lba, psx_netplay_is_resimulating());
    // Pushes the line out at once even if stderr has been given a buffer, so the log is complete
    // up to the last command when the program stops abruptly.
    std::fflush(stderr);
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

// Returns the running counter, not the number of valid records; after a wrap it exceeds the
// capacity, and the oldest record left is counter - capacity. The pointer is to the live ring, so
// records made later change what the caller sees. A null ring asks for the counter alone.
u64 cdrom_debug_get_trace(const CdTraceRecord** ring) {
    if (ring) *ring = cdrom_trace;
    return cdrom_trace_seq;
}

u64 cdrom_debug_get_command_history(const CdCommandRecord** ring) {
    if (ring) *ring = command_history;
    return command_history_seq;
}

u64 cdrom_debug_get_sector_history(const CdSectorRecord** ring) {
    if (ring) *ring = sector_history;
    return sector_history_seq;
}

// The ring is cleared before the counter, because the old counter tells clear_written how many
// slots to zero. Numbering then restarts at 0.
void cdrom_debug_clear_trace() {
    clear_written(cdrom_trace, cdrom_trace_seq);
    cdrom_trace_seq = 0;
}

void cdrom_debug_clear_command_history() {
    clear_written(command_history, command_history_seq);
    command_history_seq = 0;
}

void cdrom_debug_clear_sector_history() {
    clear_written(sector_history, sector_history_seq);
    sector_history_seq = 0;
}

// Copies the state out without changing the drive. Returns null for a null out, otherwise out
// itself.
CdromDebugState* cdrom_debug_snapshot(CdromDebugState* out) {
    if (!out) return nullptr;
    *out = CdromDebugState{};
    out->trace_seq = cdrom_trace_seq;
    out->index = index_reg;
    out->stat = stat_reg;
    out->request = request_reg;
    out->irq_enable = irq_enable;
    out->irq_flag = irq_flag;
    out->mode = mode_reg;
    out->setloc_min = seek_min;
    out->setloc_sec = seek_sec;
    out->setloc_sect = seek_sect;
    // Copied even when nothing is pending, so read it together with pending_active. The same holds
    // for queued_cmd and queued_valid.
    out->pending_cmd = pending.command;
    out->queued_cmd = queued_cmd.command;
    out->queued_valid = queued_cmd.valid ? 1 : 0;
    out->queued_param_count = static_cast<u8>(std::clamp(queued_cmd.parameter_count, 0, 16));
    out->disc_present = disc_present() ? 1 : 0;
    out->param_count = param_count;
    out->response_read = response_read;
    out->response_count = response_count;
    out->fifo_pos = s_data_fifo.position;
    out->fifo_unread = fifo_unread() ? 1 : 0;
    out->fifo_len = s_data_fifo.length;
    out->reading = reading;
    out->read_min = read_min;
    out->read_sec = read_sec;
    out->read_sect = read_sect;
    out->read_cmd = read_cmd;
    out->filter_file = filter_file;
    out->filter_channel = filter_channel;
    out->muted = cd_muted;
    out->read_delay = read_delay;
    out->irq_present_cycles = cycles_until(cdrom_irq_present_due);
    out->pending_active = pending.active;
    out->pending_cycles = pending_cycles_now();
    out->pending_issued = pending.issued;
    out->disc_speed_divisor = g_disc_speed_divisor;
    out->i_stat = i_stat;
    out->last_sector_lba = last_sector_lba;
    out->last_sector_size = last_sector_size;
    out->last_sector_frame = last_sector_frame;
    out->last_sector_mode = last_sector_raw_mode;
    out->last_sector_raw = last_sector_have_raw;
    out->int1_pended = s_int1_pended;
    out->int1_lost = s_int1_lost;
    out->ring_starved = s_ring_starved;
    out->ring_dropped = s_ring_dropped;
    out->accel_waits = s_accel_consumer_waits;
    out->accel_wait_cycles = s_accel_consumer_wait_cycles;
    out->parked_int1 = pending_dataready;
    return out;
}

// The short form is filled from the full one, so the two agree on shared fields. data_available is
// the 0 or 1 of fifo_unread, not a byte count.
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (!out) return;
    CdromDebugState st;
    cdrom_debug_snapshot(&st);
    *out = CdromDebugSnapshot{};
    out->read_pos = st.fifo_pos;
    out->data_available = static_cast<u32>(st.fifo_unread);
    out->data_size = st.fifo_len;
    out->mode = st.mode;
    out->last_lba = st.last_sector_lba;
    out->last_size = st.last_sector_size;
    out->last_mode = st.last_sector_mode;
}

// Returns the number of bytes copied. meta is filled before the range checks, so a caller can pass
// a null dst to ask only for the sector's description.
u32 cdrom_debug_copy_last_sector(u32 offset, u32 length, u8* dst, CdLastSectorInfo* meta) {
    if (meta) {
        *meta = CdLastSectorInfo{};
        meta->fifo_unread = fifo_unread() ? 1 : 0;
        meta->fifo_pos = s_data_fifo.position;
        meta->fifo_len = s_data_fifo.length;
        meta->lba = last_sector_lba;
        meta->size = last_sector_size;
        meta->frame = last_sector_frame;
        meta->mode = last_sector_raw_mode;
        meta->raw_available = last_sector_have_raw;
    }
    // The recorded size is limited to one slot, which bounds the read from last_sector_buffer
    // whatever the size says.
    const i32 size = std::clamp(last_sector_size, 0, static_cast<i32>(k_slot_bytes));
    // Rejecting an offset at or past the end also keeps the unsigned subtraction below from
    // wrapping. For a 2,048-byte sector, offset 2000 with length 100 copies 48 bytes.
    if (!dst || size == 0 || offset >= static_cast<u32>(size)) return 0;
    const u32 n = std::min(length, static_cast<u32>(size) - offset);
    std::memcpy(dst, last_sector_buffer + offset, n);
    return n;
}

u64 cdrom_timing_total() { return s_cd_timing_total; }

// Returns 1 and a copy of the record, or 0 with out untouched when the record is not in the ring.
// A seq above the signed range turns negative in the cast and is refused too.
int cdrom_timing_record(u64 seq, CdTimingRecord* out) {
    if (!out) return 0;
    const CdTimingRecord* r = timing_slot(static_cast<i64>(seq));
    if (!r || seq > 0x7FFFFFFFFFFFFFFFull) return 0;
    *out = *r;
    return 1;
}

// Starts a new statistics window without erasing records: it notes the current total and cycle as
// the baseline. The stream counter and the probes have no baseline, so they are zeroed.
void cdrom_timing_reset() {
    s_cd_timing_reset_seq = s_cd_timing_total;
    s_cd_timing_reset_cycle = now();
    s_cd_timing_stream_starts = 0;
    for (CdProbe* p : {&s_probe_read_start, &s_probe_pause, &s_probe_seek, &s_probe_motor, &s_probe_stop}) *p = CdProbe{};
}

// Writes a list of JSON members without the enclosing braces, which the caller has to supply.
// Figures cover the window since the last cdrom_timing_reset, worked out afresh from the ring at
// each call.
i32 cdrom_timing_stats_json(char* buffer, i32 size) {
    using ull = unsigned long long;
    const u64 records = s_cd_timing_total - s_cd_timing_reset_seq;
    // Records of this window already overwritten. If the window holds 10 more than the capacity,
    // 10 are dropped and the scan starts 10 past the baseline. They are missing from the figures
    // below, though records still counts them.
    const u64 dropped = records > k_cdrom_timing_capacity ? records - k_cdrom_timing_capacity : 0;
    u64 data = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0;
    u64 bins[5] = {0, 0, 0, 0, 0};
    u64 armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, exp_over = 0;
    u64 pended = 0, lost = 0, refills = 0;
    // Starts at the largest value so that the first data sector replaces it; the span below is
    // used only if there was one.
    u64 earliest_due = ~0ull, latest_service = 0;
    for (u64 s = s_cd_timing_reset_seq + dropped; s < s_cd_timing_total; ++s) {
        const CdTimingRecord& r = s_cd_timing[s % k_cdrom_timing_capacity];
        if (r.seq != s || !(r.flags & 0x01)) continue;
        ++data;
        earliest_due = std::min(earliest_due, r.due_cycle);
        latest_service = std::max(latest_service, r.service_cycle);
        // An early sector is counted here alone; it enters neither the lateness bins nor the
        // average.
        if (r.service_cycle < r.due_cycle) {
            ++early;
        } else {
            // Bin 0 holds exact service, then come 1 to 64, 65 to 1,024, 1,025 to 5,000 and
            // anything above. A sector served 100 cycles late falls in bins[2].
            const u64 diff = r.service_cycle - r.due_cycle;
            if (diff == 0) {
                ++exact;
                ++bins[0];
            } else {
                ++late;
                if (diff <= 64)
                    ++bins[1];
                else if (diff <= 1024)
                    ++bins[2];
                else if (diff <= 5000)
                    ++bins[3];
                else
                    ++bins[4];
            }
            // Exact sectors add 0 here, and the average divides by the late ones only: delays of
            // 0, 30 and 90 give 120 / 2 = 60.
            late_sum += diff;
            late_max = std::max(late_max, diff);
        }
        if (r.flags & 0x10) {
            // A cycle before the service counts as a delay of 0; the unsigned difference would
            // otherwise wrap to a huge number and spoil the sum and the maximum.
            const u64 d = r.arm_cycle >= r.service_cycle ? r.arm_cycle - r.service_cycle : 0;
            ++armed;
            arm_sum += d;
            arm_max = std::max(arm_max, d);
        }
        if (r.flags & 0x20) {
            const u64 d = r.exposure_cycle >= r.service_cycle ? r.exposure_cycle - r.service_cycle : 0;
            ++exposed;
            exp_sum += d;
            exp_max = std::max(exp_max, d);
            // Counts exposures later than one single-speed sector period after service; a delay of
            // exactly that period is not included.
            if (d > static_cast<u64>(k_sector_1x)) ++exp_over;
        }
        // These flags are tested independently, so one record may add to several counters.
        if (r.flags & 0x04) ++pended;
        if (r.flags & 0x08) ++lost;
        if (r.flags & 0x02) ++refills;
    }
    // Runs from the earliest due time to the latest service. It is 0 without data sectors, or when
    // subtracting would wrap.
    const u64 span = data && latest_service > earliest_due ? latest_service - earliest_due : 0;
    const u64 window = now() - s_cd_timing_reset_cycle;
    // A plain sum of the five probes: time covered by two of them is counted twice, which makes it
    // an upper figure.
    const u64 upper = s_probe_read_start.cycles + s_probe_pause.cycles + s_probe_seek.cycles + s_probe_motor.cycles +
                      s_probe_stop.cycles;
    if (!buffer || size <= 0) return 0;
    // The format and the argument list must stay in the same order, and each argument is cast to
    // match %llu.
    const int n = std::snprintf(
        buffer, static_cast<size_t>(size),
        "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
        "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
        "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
        "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
        "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
        "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
        "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
        "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
        static_cast<ull>(s_cd_timing_stream_starts), static_cast<ull>(records), static_cast<ull>(dropped),
        static_cast<ull>(data), static_cast<ull>(exact), static_cast<ull>(early), static_cast<ull>(late),
        static_cast<ull>(late ? late_sum / late : 0), static_cast<ull>(late_max), static_cast<ull>(bins[0]),
        static_cast<ull>(bins[1]), static_cast<ull>(bins[2]), static_cast<ull>(bins[3]), static_cast<ull>(bins[4]),
        static_cast<ull>(armed), static_cast<ull>(armed ? arm_sum / armed : 0), static_cast<ull>(arm_max),
        static_cast<ull>(exposed), static_cast<ull>(exposed ? exp_sum / exposed : 0), static_cast<ull>(exp_max),
        static_cast<ull>(exp_over), static_cast<ull>(pended), static_cast<ull>(lost), static_cast<ull>(refills),
        static_cast<ull>(span), static_cast<ull>(window), static_cast<ull>(s_probe_read_start.count),
        static_cast<ull>(s_probe_read_start.cycles), static_cast<ull>(s_probe_pause.count),
        static_cast<ull>(s_probe_pause.cycles), static_cast<ull>(s_probe_seek.count),
        static_cast<ull>(s_probe_seek.cycles), static_cast<ull>(s_probe_motor.count),
        static_cast<ull>(s_probe_motor.cycles), static_cast<ull>(s_probe_stop.count),
        static_cast<ull>(s_probe_stop.cycles), static_cast<ull>(upper));
    // This is snprintf's result, the length the full text needs. A value of size or more means the
    // text was cut short.
    return n;
}

u64 cdrom_get_dataready_fires() { return s_dataready_fires; }

// These sit at global scope, unlike the timing counters above, so code outside cdrom_internal can
// name them without a qualifier.
u32 g_cd_overwrite_count = 0, g_cd_overwrite_first_frame = 0, g_cd_overwrite_last_frame = 0;
u8 g_cd_overwrite_first_prev = 0, g_cd_overwrite_first_new = 0, g_cd_overwrite_last_prev = 0, g_cd_overwrite_last_new = 0;
