// CD-ROM read streams: starting and stopping ReadN/ReadS, pacing sectors in guest cycles, the
// eight-slot sector ring, the data FIFO (port and DMA channel 3), the data-ready interrupt and
// its parking, and the drive's side of the device timing interface.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/common/env.h"

namespace cdrom_internal {

// A slot is unread while length > 0 and position < length. Setting position to length marks it
// used but keeps its bytes, so the same sector can be loaded again.
CdSectorSlot s_sector_ring[k_ring_slots];
// The write index names the slot filled last, not the next free one. The read index names the slot
// the FIFO loads from; it moves only when a sector is offered to the guest, so sectors read ahead
// stay out of sight.
i32 s_ring_write = 0, s_ring_read = 0;
CdSectorSlot s_data_fifo;
// Starved counts DMA polls that found the read slot used up while another slot held data. Dropped
// counts unread slots overwritten by a newer sector.
u64 s_ring_starved = 0, s_ring_dropped = 0;
// Position of the next sector to read, in plain binary minutes, seconds and sectors, not BCD.
i32 read_min = 0, read_sec = 0, read_sect = 0;
i32 reading = 0;
u8 read_cmd = 0;
// Cycles left until the next sector. It may drop to zero or below when a step overshoots, and the
// overshoot is carried into the next period.
i32 read_delay = 0;
// Absolute cycle of the next sector, passed to the timing records; 0 means none. The pacing itself
// counts read_delay down.
u64 s_cd_timing_next_due = 0;
u8 last_sector_buffer[k_slot_bytes];
i32 last_sector_lba = -1, last_sector_size = 0, last_sector_frame = 0;
u8 last_sector_mode = 0, last_sector_have_raw = 0, last_sector_raw_mode = 0, last_sector_xa_file = 0,
   last_sector_xa_channel = 0, last_sector_xa_submode = 0, last_sector_xa_coding = 0,
   last_sector_header_stale = 0;
// There is room for one parked INT1. Its status byte is taken when the sector is read, so later
// changes of stat_reg do not alter what the guest gets.
u8 pending_dataready = 0, pending_dataready_stat = 0;
i32 pending_dataready_slot = 0;
// Zero while the parked INT1 has no time to show; cdrom_advance presents it once this cycle is
// reached.
u64 pending_present_due = 0;
// Cycles for which a sped-up stream has been held back for a busy guest since the last sector.
i32 s_accel_block_accum = 0;
u64 s_accel_consumer_waits = 0, s_accel_consumer_wait_cycles = 0;
u64 s_dataready_fires = 0, s_int1_pended = 0, s_int1_lost = 0;

namespace {

// On when set, non-empty and not starting with '0'; read once.
bool env_on(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && *v != '0';
}

bool dma_trace_on() {
    static const bool on = env_on("PSX_CD_DMA_TRACE");
    return on;
}

bool rb_bisect_on() {
    static const bool on = env_on("PSX_RB_CD_BISECT");
    return on;
}

// Copies the full slot whatever its length; readers must stop at length. The slot is marked used,
// so DMA will not take it twice.
void copy_slot_to_fifo(CdSectorSlot& slot) {
    std::memcpy(s_data_fifo.data, slot.data, k_slot_bytes);
    s_data_fifo.length = slot.length;
    s_data_fifo.position = 0;
    slot.position = slot.length;
}

bool any_slot_waiting() {
    for (const CdSectorSlot& s : s_sector_ring)
        if (s.length > 0 && s.position < s.length) return true;
    return false;
}

// Streams with XA playing, or with mode bit 0x40 or 0x08 set, keep the real sector period. This is
// tested first so that neither a warm route nor the speed setting can change their pace.
i32 next_read_increment() {
    const i32 p = sector_period();
    if (xa_stream_active || (mode_reg & 0x48)) return p;
    if (warm_route_active_now()) return warm_route_period();
    return speed_delay(p);
}

}  // namespace

i32 sector_period() { return (mode_reg & 0x80) ? k_sector_2x : k_sector_1x; }

bool warm_route_active_now() { return s_warm_route_active != 0; }

// The frame is shared out among the route's sectors, but never faster than k_min_delay. A count of
// 0 is treated as 1, which avoids dividing by zero and gives one sector per frame.
i32 warm_route_period() {
    if (s_warm_route_active_index < 0 || s_warm_route_active_index >= s_warm_routes_count) return 17640;
    const i32 limit = std::max(1, s_warm_routes[s_warm_route_active_index].sectors_per_frame);
    return std::max(k_min_delay, k_frame_cycles / limit);
}

void drop_parked_int1() {
    pending_dataready = 0;
    pending_dataready_stat = 0;
    pending_present_due = 0;
    s_cd_timing_pending_seq = -1;
}

// The ring and FIFO are left alone, so sectors already read can still be fetched. It is also
// called from inside a sector read on auto-pause, so callers must look at reading again
// afterwards.
void stop_read() {
    reading = 0;
    read_cmd = 0;
    read_delay = 0;
    s_cd_timing_next_due = 0;
    drop_parked_int1();
}

// Old data and the parked INT1 go first, since the parked slot number refers to the ring being
// emptied. The target is then taken from Setloc and the first sector scheduled; nothing is read
// here.
void start_read_stream(u8 command) {
    stop_cdda();
    stat_reg &= 0x7F;
    std::memset(&s_data_fifo, 0, sizeof s_data_fifo);
    // The guest has to set bit 7 again before data reaches the FIFO.
    request_reg &= 0x7F;
    for (CdSectorSlot& s : s_sector_ring) s.length = s.position = 0;
    s_ring_read = s_ring_write = 0;
    drop_parked_int1();
    if (mode_reg & 0x40) {
        xa_reset();
        svc_cd_audio_reset();
    }
    // The first sector: the seek to the Setloc target (at the position, the head finds it within
    // a sector period), then the sector itself.
    const i32 seek = setloc_pending ? setloc_seek_time() : sector_period();
    bool new_position = false;
    if (setloc_pending) {
        read_min = seek_min;
        read_sec = seek_sec;
        read_sect = seek_sect;
        last_sector_header_stale = 1;
        new_position = true;
    }
    setloc_pending = 0;
    read_cmd = command;

    i32 delay = seek + sector_period();
    // A warm route replaces the whole delay, seek included, while the speed setting scales it.
    if (!xa_stream_active && !(mode_reg & 0x48)) delay = warm_route_active_now() ? warm_route_period() : speed_delay(delay);
    read_delay = delay;
    s_cd_timing_next_due = now() + static_cast<u64>(delay);
    reading = 1;
    s_accel_block_accum = 0;
    s_probe_read_start.count += 1;
    s_probe_read_start.cycles += static_cast<u64>(delay);
    s_cd_timing_stream_starts += 1;

    // A read finds the track again after a failed seek.
    if (new_position || last_sector_header_stale)
        stat_reg = static_cast<u8>((stat_reg & 0x99) | 0x42);
    else
        stat_reg = static_cast<u8>((stat_reg & ~0x04) | 0x22);
    event_ring_record_aux(9, 18, static_cast<u32>(delay));

    if (rb_bisect_on()) {
        std::fprintf(stderr,
                     "halcyne: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                     "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                     static_cast<unsigned long long>(now()), interrupts_get_cycles_since_vblank(), read_delay,
                     mode_reg, g_disc_speed_divisor, command, read_lba(), read_min, read_sec, read_sect, irq_flag,
                     cycles_until(cdrom_irq_present_due));
        std::fflush(stderr);
    }
}

// Handles a read command sent while a stream runs. If no Setloc is pending, or it names the very
// sector due next, the command is only answered and ring, FIFO and pacing go on. On 0 nothing has
// changed and the caller has to start a stream.
int read_continues_current_stream() {
    if (!reading) return 0;
    // Both sides count sectors from 00:00:00. Position 00:02:00 gives 150, which matches a Setloc
    // to LBA 0.
    if (setloc_pending && read_min * 4500 + read_sec * 75 + read_sect != s_setloc_lba + 150) return 0;
    setloc_pending = 0;
    respond({stat_reg});
    post_irq(3);
    return 1;
}

// Reads one sector and decides where it goes: to the XA decoder, nowhere because of the filter, or
// into the ring. Returns 1 only for the ring. It raises no interrupt and moves neither the read
// position nor s_ring_read; the callers do that.
int read_sector_at_with_raw(i32 minute, i32 second, i32 sector, const u8* raw_in, CdSectorInfo* info_out) {
    const i32 lba = sector + minute * 4500 + second * 75 - 150;
    u8 raw[k_raw_bytes];
    u8 data[k_data_bytes];
    bool have_raw = false;
    // Zeroed so that with no disc, or when both reads fail, the sector comes out as zeros.
    std::memset(raw, 0, sizeof raw);
    if (raw_in) {
        std::memcpy(raw, raw_in, k_raw_bytes);
        have_raw = true;
    } else if (iso_handle) {
        // If the raw read fails, the plain 2,048 bytes go to offset 24, where the copy below
        // expects them. have_raw then stays false, so the sector has no subheader and cannot be
        // taken as XA audio.
        if (iso_read_raw_sector(iso_handle, lba, raw, k_raw_bytes)) {
            have_raw = true;
        } else if (!iso_read_sector(iso_handle, lba, raw + 24, k_data_bytes)) {
            std::memset(raw + 24, 0, k_data_bytes);
        }
    }
    std::memcpy(data, raw + 24, k_data_bytes);

    CdSectorInfo info{};
    if (have_raw) {
        info.mode = raw[15];
        if (info.mode == 2) {
            info.file = raw[16];
            info.channel = raw[17];
            info.submode = raw[18];
            info.coding = raw[19];
        }
    }

    // Comes before the routing because a sector the decoder takes must not reach the ring as well.
    if (have_raw && maybe_deliver_xa_audio(raw, lba, &info)) info.xa_decoded = 1;

    // Submode bit 0x80 is end of file, 0x40 real time and 0x04 audio. A submode of 0xE4 passes
    // both tests; 0x64 is real-time audio without the end.
    const bool eof_audio = (info.submode & 0x84) == 0x84;
    const bool rt_audio = info.mode == 2 && (info.submode & 0x44) == 0x44;
    const bool match = info.file == filter_file && info.channel == filter_channel;
    const bool filter = (mode_reg & 0x08) != 0;
    const bool auto_pause = (mode_reg & 0x02) != 0;
    bool to_ring = false;
    if (info.xa_decoded) {
        if (eof_audio && (!filter || match)) {
            // Only a note that the end was reached. The INT4 is posted later, by the delivery or
            // by cdrom_advance once no interrupt is outstanding.
            xa_data_end_pending = 1;
            if (auto_pause) stop_read();
        }
    } else if (filter && rt_audio) {
        info.filtered = 1;
        if (eof_audio && match) {
            xa_data_end_pending = 1;
            if (auto_pause) stop_read();
        }
    } else {
        to_ring = true;
        if (eof_audio && (!filter || match)) {
            xa_data_end_pending = 1;
            if (auto_pause) stop_read();
        }
    }

    i32 size = static_cast<i32>(k_data_bytes);
    if (to_ring) {
        // After a stream start both indexes are 0, so the first sector lands in slot 1 and the
        // eighth wraps round to slot 0.
        const i32 slot_index = (s_ring_write + 1) % k_ring_slots;
        CdSectorSlot& slot = s_sector_ring[slot_index];
        if (slot.length > 0 && slot.position < slot.length) ++s_ring_dropped;
        std::memset(slot.data, 0, k_slot_bytes);
        // Mode bit 0x20 asks for the whole sector without its 12 sync bytes: 2352 - 12 = 2340.
        // Otherwise only the 2,048 data bytes are kept.
        if (!(mode_reg & 0x20)) {
            std::memcpy(slot.data, data, k_data_bytes);
            slot.length = static_cast<i32>(k_data_bytes);
        } else if (have_raw) {
            std::memcpy(slot.data, raw + 12, k_slot_bytes);
            slot.length = static_cast<i32>(k_slot_bytes);
        } else {
            // No raw sector on the image: the header is made up and the error-code area stays
            // zero, so whole-sector transfers still see 2,340 bytes.
            slot.data[0] = to_bcd(minute);
            slot.data[1] = to_bcd(second);
            slot.data[2] = to_bcd(sector);
            slot.data[3] = 0x02;
            std::memcpy(slot.data + 12, data, k_data_bytes);
            slot.length = static_cast<i32>(k_slot_bytes);
        }
        slot.position = 0;
        s_ring_write = slot_index;
        std::memcpy(last_sector_buffer, slot.data, k_slot_bytes);
        size = slot.length;
        info.delivered = 1;
        record_read_burst();
        if (warm_route_active_now()) ++s_warm_route_sectors;
    } else {
        // A sector that skipped the ring is still recorded here, with its 2,048 data bytes.
        std::memset(last_sector_buffer, 0, k_slot_bytes);
        std::memcpy(last_sector_buffer, data, k_data_bytes);
    }

    last_sector_lba = lba;
    // The first sector read after a seek ends the seeking state: a status of 0x42 becomes 0x22,
    // motor on and reading.
    if (last_sector_header_stale) {
        last_sector_header_stale = 0;
        if (stat_reg & 0x40) stat_reg = static_cast<u8>((stat_reg & 0x9F) | 0x20);
    }
    last_sector_size = size;
    last_sector_have_raw = have_raw ? 1 : 0;
    last_sector_frame = static_cast<i32>(frame_now());
    last_sector_mode = mode_reg;
    last_sector_raw_mode = info.mode;
    last_sector_xa_file = info.file;
    last_sector_xa_channel = info.channel;
    last_sector_xa_submode = info.submode;
    last_sector_xa_coding = info.coding;
    record_sector_history(lba, size, mode_reg, last_sector_have_raw, last_sector_buffer, info);
    trace_cdrom('S', 0, lba, 0);
    if (!to_ring)
        trace_cdrom('s', 0, (info.file << 24) | (info.channel << 16) | (info.submode << 8) | info.coding, 0);
    if (info_out) *info_out = info;
    return to_ring ? 1 : 0;
}

// Judges the current read position, not the Setloc target. Positions before LBA 0 are accepted, as
// are those up to k_lead_out_sectors past the end.
bool seek_target_on_disc() {
    if (!iso_handle) return false;
    const i32 lba = read_lba();
    return lba < 0 || lba < iso_cdda_sector_count(iso_handle) + k_lead_out_sectors;
}

// Carries by 75 sectors and 60 seconds: 00:59:74 is followed by 01:00:00.
void advance_read_position() {
    if (++read_sect >= 75) {
        read_sect = 0;
        if (++read_sec >= 60) {
            read_sec = 0;
            ++read_min;
        }
    }
}

// Loads a newly offered sector by itself only if the guest left bit 7 set and has drained the
// FIFO. Otherwise a half-read sector would be overwritten; the new one waits in its slot for a
// request write or DMA.
void fifo_load_after_delivery(i32 slot_index) {
    if (!(request_reg & 0x80) || fifo_unread()) return;
    if (slot_index < 0 || slot_index >= k_ring_slots) return;
    CdSectorSlot& slot = s_sector_ring[slot_index];
    if (slot.length <= 0 || slot.position >= slot.length) return;
    copy_slot_to_fifo(slot);
}

// For use with no interrupt outstanding. Returns 1 if one was posted: INT4 at the end of a file,
// which takes the place of INT1, or INT1 for a sector in the ring. The position advances in every
// case, so a filtered sector is not read again.
int deliver_read_sector_with_raw(const u8* raw) {
    const i32 went = read_sector_at_with_raw(read_min, read_sec, read_sect, raw, nullptr);
    advance_read_position();
    if (xa_data_end_pending) {
        xa_data_end_pending = 0;
        respond({stat_reg});
        post_irq(4);
        fire_cdrom_irq();
        return 1;
    }
    if (!went) return 0;
    respond({stat_reg});
    // Has to precede the load, which would otherwise fetch the sector before this one.
    s_ring_read = s_ring_write;
    fifo_load_after_delivery(s_ring_read);
    post_irq(1);
    fire_cdrom_irq();
    ++s_dataready_fires;
    return 1;
}

// Setting bit 7 does nothing while data is unread. Once the FIFO is drained or cleared it loads
// the read slot from the start, even a used one, so writing 0x00 and then 0x80 rewinds the sector.
void request_register_write(u8 value) {
    request_reg = value;
    if (value & 0x80) {
        if (fifo_unread()) return;
        CdSectorSlot& slot = s_sector_ring[s_ring_read];
        if (slot.length > 0) copy_slot_to_fifo(slot);
    } else {
        s_data_fifo.length = 0;
        s_data_fifo.position = 0;
    }
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

namespace {

// One due sector of a running stream.
void serve_due_sector() {
    const i32 lba = read_lba();
    const i64 rec = timing_open(s_cd_timing_next_due ? s_cd_timing_next_due : now(), now(), lba);
    if (irq_flag && svc_dma_active()) {
        const i32 went = read_sector_at_with_raw(read_min, read_sec, read_sect, nullptr, nullptr);
        advance_read_position();
        if (went) {
            s_ring_read = s_ring_write;
            fifo_load_after_delivery(s_ring_read);
            timing_mark(rec, 0x03);
        }
    } else if (irq_flag) {
        const i32 went = read_sector_at_with_raw(read_min, read_sec, read_sect, nullptr, nullptr);
        advance_read_position();
        if (went) {
            timing_mark(rec, 0x05);
            // A newer sector takes over the single parking place. If INT1 for sector 1 stays
            // unacknowledged, sector 2 is parked and then replaced by sector 3, and the INT1 for
            // sector 2 is never seen.
            if (pending_dataready) {
                ++s_int1_lost;
                trace_cdrom('P', 0, last_sector_lba, 0);
                timing_mark(s_cd_timing_pending_seq, 0x08);
            }
            ++s_int1_pended;
            pending_dataready = 1;
            pending_dataready_stat = stat_reg;
            pending_dataready_slot = s_ring_write;
            pending_present_due = 0;
            s_cd_timing_pending_seq = rec;
        }
    } else {
        if (fifo_unread()) trace_cdrom('O', 0, s_data_fifo.position, 0);
        const u64 fires = s_dataready_fires;
        if (deliver_read_sector_with_raw(nullptr)) {
            // A delivery may have posted INT4 instead; the data-ready count tells which, as only
            // INT1 raises it.
            timing_mark(rec, s_dataready_fires != fires ? 0x11 : 0x10);
            timing_set_arm(rec, now());
            s_cd_timing_irq_seq = rec;
        }
    }
    s_accel_block_accum = 0;
    if (!reading) return;  // auto-pause stopped the stream
    const i32 inc = next_read_increment();
    // Adds to the overshoot so the stream does not drift: 1,000 cycles late gives -1000 + 225792 =
    // 224792. When more than a whole period late, it starts a fresh period instead of reading a
    // burst of sectors.
    read_delay += inc;
    if (read_delay <= 0) read_delay = inc;
    s_cd_timing_next_due = now() + static_cast<u64>(read_delay);
}

void step_read_stream(u32 elapsed) {
    const i32 e = elapsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(elapsed);
    const bool consumer_busy = pending_dataready || (irq_flag && !svc_dma_active());
    // A warm route stops its clock while the guest is busy. Returning before the subtraction means
    // this time is not counted towards the next sector.
    if (warm_route_active_now() && consumer_busy) {
        ++s_warm_route_consumer_waits;
        s_warm_route_consumer_wait_cycles += elapsed;
        return;
    }
    // A sped-up data stream also waits for a busy guest, but only until about one real sector
    // period has been held back. After that it runs on, so a guest that never acknowledges cannot
    // stall it for good.
    if (!xa_stream_active && !(mode_reg & 0x68) && g_disc_speed_divisor != 1 && consumer_busy &&
        s_accel_block_accum < sector_period()) {
        s_accel_block_accum = s_accel_block_accum > 0x7FFFFFFF - e ? 0x7FFFFFFF : s_accel_block_accum + e;
        ++s_accel_consumer_waits;
        s_accel_consumer_wait_cycles += elapsed;
        return;
    }
    // Worked out in 64 bits and limited, so a very long step cannot overflow read_delay.
    const i64 d = static_cast<i64>(read_delay) - e;
    read_delay = d < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<i32>(d);
    if (read_delay <= 0) serve_due_sector();
}

}  // namespace

// Runs the drive up to now in a fixed order: lid, commands, parked INT1, stream, CD audio, end of
// data. Lid and interrupt presentation run at both ends, so what the steps between them cause can
// take effect in the same call.
void cdrom_advance(u32 cycles) {
    process_lid_state();
    present_cdrom_irq();
    bool skip_queue = false;
    if (pending.active && now() >= pending.due) {
        // A due second response waits for the acknowledge, and the queued command must not
        // overtake it.
        if (irq_flag)
            skip_queue = true;
        else
            process_pending();
    }
    if (!skip_queue) run_queued_command();
    if (pending_present_due && now() >= pending_present_due) {
        // Cleared even if INT1 cannot be shown. When a command's answer has taken the interrupt
        // flag meanwhile, the INT1 stays parked until it is given a new time.
        pending_present_due = 0;
        if (pending_dataready && !irq_flag) {
            pending_dataready = 0;
            respond({pending_dataready_stat});
            s_ring_read = (pending_dataready_slot >= 0 && pending_dataready_slot < k_ring_slots) ? pending_dataready_slot : 0;
            fifo_load_after_delivery(s_ring_read);
            post_irq(1);
            fire_cdrom_irq();
            timing_mark(s_cd_timing_pending_seq, 0x10);
            timing_set_arm(s_cd_timing_pending_seq, now());
            s_cd_timing_irq_seq = s_cd_timing_pending_seq;
            s_cd_timing_pending_seq = -1;
            ++s_dataready_fires;
        }
    }
    // Comes after the parked INT1, so the older sector is offered before a newer one is read.
    if (reading) step_read_stream(cycles);
    process_cdda_stream(cycles > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(cycles));
    // Covers an end of file met while an interrupt was outstanding, when the sector was read
    // without going through the normal delivery.
    if (xa_data_end_pending && !irq_flag) {
        xa_data_end_pending = 0;
        respond({stat_reg});
        post_irq(4);
        fire_cdrom_irq();
    }
    process_lid_state();
    present_cdrom_irq();
}

// True when no countdown, stream or interrupt is waiting to be served. An interrupt already
// latched does not count, as it waits for the guest alone.
bool cdrom_step_idle() {
    const bool irq_to_present = (irq_flag & irq_enable & 7) && !cdrom_intc_request_latched;
    return !reading && !pending.active && !queued_cmd.valid && !pending_present_due && !xa_data_end_pending &&
           !cdda_playing && !cdda_data_end_pending && !s_lid.lid_open && !s_lid_irq_pending && !irq_to_present &&
           !answer_hidden();
}

// Weaker than idle: a running read, a pending response and a parked INT1 are allowed, since
// cdrom_cycles_to_irq reports their times.
bool cdrom_step_counts_only() {
    return !queued_cmd.valid && !xa_data_end_pending && !cdda_playing && !cdda_data_end_pending && !s_lid.lid_open &&
           !s_lid_irq_pending;
}

// One millisecond of a 33,868,800 Hz clock, with the fraction dropped.
void cdrom_tick() { cdrom_advance(33868); }

// Returns the cycles to the nearest event the drive needs serving for, or 0xFFFFFFFF if there is
// none or mask bit 2, the CD-ROM line, is off. Sectors count as events even if they end up raising
// no interrupt.
u32 cdrom_cycles_to_irq(u32 interrupt_mask) {
    constexpr u32 k_none = 0xFFFFFFFFu;
    if (!(interrupt_mask & 4)) return k_none;
    u32 best = k_none;
    auto take = [&](u64 at) { best = std::min(best, static_cast<u32>(cycles_until(at))); };
    // The registers change when a posted answer shows, even with its interrupt disabled.
    if (answer_hidden()) take(cdrom_irq_present_due);
    if (irq_flag & irq_enable & 7) {
        // A raised interrupt waits for the guest; only one not yet raised needs service.
        if (!cdrom_intc_request_latched) take(cdrom_irq_present_due);
        if (pending.active && pending.due > now()) take(pending.due);
    } else if (pending.active) {
        // A response that is overdue with no interrupt in the way needs service now, hence 0. With
        // one outstanding it waits for the acknowledge, so no time is given.
        if (pending.due > now())
            take(pending.due);
        else if (!irq_flag)
            best = 0;
    }
    if (pending_present_due) take(pending_present_due);
    if (reading && read_delay > 0) {
        // A waiting warm route has stopped its countdown, so read_delay says nothing about when
        // the next sector comes.
        const bool warm_wait = warm_route_active_now() && (pending_dataready || (irq_flag && !svc_dma_active()));
        if (!warm_wait) best = std::min(best, static_cast<u32>(read_delay));
    }
    return best;
}

// Not a pure query: with the DMA service active, a drained FIFO is refilled from the read slot
// here. True needs a whole word: at position 2336 of 2340 it holds, at 2337 it does not.
bool cdrom_dma_ready() {
    if (svc_dma_active()) {
        if (!(request_reg & 0x80)) return false;
        if (s_data_fifo.length <= 0 || s_data_fifo.position >= s_data_fifo.length) {
            CdSectorSlot& slot = s_sector_ring[s_ring_read];
            if (slot.length > 0 && slot.position < slot.length) {
                copy_slot_to_fifo(slot);
            } else {
                if (any_slot_waiting()) ++s_ring_starved;
                return false;
            }
        }
        return s_data_fifo.position + 3 < s_data_fifo.length;
    }
    return (request_reg & 0x80) && s_data_fifo.position + 3 < s_data_fifo.length;
}

// Counts whole words only, after any refill by the call above. Position 1000 of 2048 gives 262.
u32 cdrom_dma_words_buffered() {
    if (!cdrom_dma_ready() || s_data_fifo.position < 0) return 0;
    return static_cast<u32>(s_data_fifo.length - s_data_fifo.position) / 4u;
}

u32 cdrom_dma_read() {
    if (!(request_reg & 0x80) || s_data_fifo.position < 0) return 0;
    if (s_data_fifo.position + 3 >= s_data_fifo.length) {
        // Read past its end, a sector repeats one byte: [0x924-4] of a whole sector, else
        // [0x800-8].
        const i32 at = s_data_fifo.length - (s_data_fifo.length == static_cast<i32>(k_slot_bytes) ? 4 : 8);
        if (at < 0 || s_data_fifo.position < s_data_fifo.length) return 0;
        // Puts the byte into all four lanes: 0xAB becomes 0xABABABAB.
        return 0x01010101u * s_data_fifo.data[at];
    }
    const u8* p = s_data_fifo.data + s_data_fifo.position;
    const u32 w = static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
                  static_cast<u32>(p[3]) << 24;
    s_data_fifo.position += 4;
    if (dma_trace_on()) trace_cdrom('D', 0, static_cast<i32>(w), 4);
    return w;
}

// Tells a DMA that finds nothing ready whether waiting makes sense: a stream is running, an INT1
// is parked or some slot is unread.
bool cdrom_dma_data_expected() {
    return (request_reg & 0x80) && (reading || pending_dataready || any_slot_waiting());
}

// Uses the sector in the FIFO, read or not, rounded up to words. With an empty FIFO the mode
// decides: 2340 / 4 = 585 or 2048 / 4 = 512.
u32 cdrom_dma_sector_word_count() {
    if (s_data_fifo.length > 0) return static_cast<u32>(s_data_fifo.length + 3) / 4;
    return (mode_reg & 0x20) ? 585u : 512u;
}

i32 cdrom_get_setloc_lba() { return s_setloc_lba; }
i32 cdrom_get_stream_start_lba() { return s_setloc_lba; }
// The last sector read, including those the XA decoder or the filter kept from the guest; -1
// before the first.
i32 cdrom_get_delivered_lba() { return last_sector_lba; }
i64 cdrom_get_stream_generation() { return s_stream_generation; }
