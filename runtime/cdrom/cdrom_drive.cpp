// Host-side control of the drive: initialisation and mounting, the roster of discs and the lid
// cycle of a swap, disc speed (divisor, instant rate, warm routes), the boost after a state
// load, read bursts and the load queries, and plugin resident reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/common/log.h"

namespace cdrom_internal {

// Null means no disc. cdrom_init and cdrom_disc_select own the handle: each closes the old one
// before opening the next, and a failed open leaves it null.
IsoHandle iso_handle = nullptr;
// g_game_divisor only waits here until cdrom_notify_game_started copies it into
// g_disc_speed_divisor, so setting it does not change the running speed.
i32 g_disc_speed_divisor = 1, g_game_divisor = 1, g_instant_max_per_frame = 32;
CdLidState s_lid;
i32 s_lid_irq_pending = 0;
// Discs are numbered from 1, so disc n is in slot n - 1 and a selection of 0 means none.
char s_disc_roster[k_roster_slots][k_roster_path_max];
i32 s_disc_roster_count = 0, s_disc_selected = 0;
CdWarmRoute s_warm_routes[k_warm_slots];
// Tracking is idle, armed (the arm sector was sought) or active (the route's entries are being
// followed). The code here clears one of armed and active whenever it sets the other.
i32 s_warm_routes_count = 0, s_warm_route_configured = 0, s_warm_route_enabled = 0, s_warm_route_armed = 0,
    s_warm_route_armed_lba = -1, s_warm_route_active = 0, s_warm_route_active_index = -1, s_warm_route_next = 0,
    s_warm_route_last_lba = -1;
u64 s_warm_route_matches = 0, s_warm_route_mismatches = 0, s_warm_route_sectors = 0, s_warm_route_consumer_waits = 0,
    s_warm_route_consumer_wait_cycles = 0;
i32 s_savestate_cd_boost_vblanks = 0;

namespace {

// A ring indexed by s_burst_count, which counts the bursts opened and is not wrapped: the newest
// is at (s_burst_count - 1) % capacity, and a new one overwrites the oldest once the ring is full.
CdReadBurst s_bursts[k_cdrom_burst_capacity];
u64 s_burst_count = 0;

constexpr i32 k_boost_vblanks = 180;
constexpr i32 k_boost_cap = 4096;

// The steady clock does not jump when the system time is set. Its origin is arbitrary, so only
// differences between ticks mean something.
u64 tick_ms() {
    using namespace std::chrono;
    return static_cast<u64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Call this only with irq_flag clear, as both callers check; otherwise it would replace an
// interrupt and response the game has not acknowledged.
void lid_interrupt() {
    respond({0x11, 0x08});
    stat_reg = 0x11;
    post_irq(5);
    fire_cdrom_irq();
    s_lid_irq_pending = 0;
}

// Forgets the progress only. The registered routes, the enabled switch and the counters stay.
void warm_route_reset_tracking() {
    s_warm_route_armed = 0;
    s_warm_route_armed_lba = -1;
    s_warm_route_active = 0;
    s_warm_route_active_index = -1;
    s_warm_route_next = 0;
    s_warm_route_last_lba = -1;
}

void warm_route_drop() {
    ++s_warm_route_mismatches;
    warm_route_reset_tracking();
}

// The three caps of the post-load boost; with probe on, each cap is reported.
void boost_caps(bool probe) {
    const u64 t = now();
    // The caps only ever shorten a wait: a response due in 100,000 cycles moves to 4,096, one due
    // in 1,000 stays.
    if (pending.active && pending.due > t + k_boost_cap) {
        if (probe)
            std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", pending.command,
                         cycles_until(pending.due), k_boost_cap);
        pending.due = t + k_boost_cap;
    }
    // An XA stream keeps its normal pace. For data reads the delay and s_cd_timing_next_due
    // describe the same moment, so they change together.
    if (reading && !xa_stream_active && read_delay > k_boost_cap) {
        if (probe) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", read_delay, k_boost_cap);
        read_delay = k_boost_cap;
        s_cd_timing_next_due = t + k_boost_cap;
    }
    // This needs no active flag: the 0 that cdrom_init stores is never later than the cap.
    if (cdrom_irq_present_due > t + k_boost_cap) cdrom_irq_present_due = t + k_boost_cap;
}

bool bytes_equal(const u8* a, const u8* b, u32 n) { return std::memcmp(a, b, n) == 0; }

// The drive is idle at the start of a double-speed ReadN whose first sector is still ahead.
bool resident_read_ready(i32 start_lba) {
    // Masking with 0xDF ignores mode bit 0x20, so modes 0x80 and 0xA0 both pass while 0x00 and
    // 0xC0 do not. Requiring the Setloc target and the read position to agree rules out a read
    // that has already moved on.
    return reading && read_cmd == 0x06 && (mode_reg & 0xDF) == 0x80 && !irq_flag && !pending_dataready &&
           !queued_cmd.valid && !pending.active && param_count == 0 && response_read >= response_count &&
           !fifo_unread() && !svc_dma_active() && !xa_stream_active && !cdda_playing && s_setloc_lba == start_lba &&
           read_lba() == start_lba && iso_handle;
}

void set_read_position(i32 lba) {
    // Disc time runs 150 sectors ahead of the LBA, with 75 sectors a second and 4,500 a minute.
    // LBA 10000 gives 10150, which is 2 minutes, 15 seconds, sector 25. The results are plain
    // binary, not BCD.
    const i64 msf = static_cast<i64>(lba) + 150;
    read_min = static_cast<i32>(msf / 4500);
    read_sec = static_cast<i32>((msf / 75) % 60);
    read_sect = static_cast<i32>(msf % 75);
}

}  // namespace

// An active route is left running; warm_route_reset_tracking ends that too.
void warm_route_disarm() {
    s_warm_route_armed = 0;
    s_warm_route_armed_lba = -1;
}

// Follows the game's Setloc targets. With arm sector 100 and entries 200 and 300, a Setloc to 100
// arms the route, 200 makes it active and 300 advances it to its end. Another new target after
// that drops it as a mismatch.
void warm_route_track_setloc(i32 target) {
    if (!s_warm_route_configured || !s_warm_route_enabled) return;
    // Arm sectors are tested first, so seeking one restarts tracking even in the middle of an
    // active route, and no mismatch is counted.
    for (i32 i = 0; i < s_warm_routes_count; ++i) {
        if (s_warm_routes[i].arm_lba == target) {
            s_warm_route_armed = 1;
            s_warm_route_armed_lba = target;
            s_warm_route_active = 0;
            s_warm_route_active_index = -1;
            s_warm_route_next = 0;
            s_warm_route_last_lba = target;
            return;
        }
    }
    if (s_warm_route_active) {
        // A repeated Setloc to the current entry is neither progress nor a mismatch.
        if (target == s_warm_route_last_lba) return;
        const i32 idx = s_warm_route_active_index;
        if (idx >= 0 && idx < s_warm_routes_count && s_warm_route_next >= 0 &&
            s_warm_route_next < s_warm_routes[idx].count && s_warm_routes[idx].lbas[s_warm_route_next] == target) {
            s_warm_route_last_lba = target;
            ++s_warm_route_next;
        } else {
            warm_route_drop();
        }
        return;
    }
    if (s_warm_route_armed) {
        // Several routes may share an arm sector, so the first entry decides which is meant. If
        // that is equal too, the one registered first wins.
        for (i32 i = 0; i < s_warm_routes_count; ++i) {
            if (s_warm_routes[i].arm_lba == s_warm_route_armed_lba && s_warm_routes[i].lbas[0] == target) {
                s_warm_route_active_index = i;
                ++s_warm_route_matches;
                warm_route_disarm();
                s_warm_route_active = 1;
                s_warm_route_next = 1;
                s_warm_route_last_lba = target;
                return;
            }
        }
        // The first target after arming must be a first entry; anything else uses up the arming.
        ++s_warm_route_mismatches;
        warm_route_disarm();
    }
}

// Adds one sector to the newest burst, or opens a new burst when more than 30 frames have passed
// since the last sector.
void record_read_burst() {
    const u32 frame = frame_now();
    CdReadBurst* b = s_burst_count ? &s_bursts[(s_burst_count - 1) % k_cdrom_burst_capacity] : nullptr;
    // The unsigned difference stays right when the frame counter wraps: frame 5 after 0xFFFFFFFE
    // is a gap of 7.
    if (!b || static_cast<u32>(frame - b->last_frame) > 30) {
        b = &s_bursts[s_burst_count % k_cdrom_burst_capacity];
        ++s_burst_count;
        *b = CdReadBurst{};
        b->first_frame = frame;
        b->first_tick = tick_ms();
    }
    b->last_frame = frame;
    b->last_tick = tick_ms();
    b->sectors += 1;
    // Rate and divisor are rewritten for each sector, so a burst shows the settings of its latest
    // one. Divisor 0 marks the instant rate, which an active route uses whatever the disc speed
    // is.
    if (s_warm_route_active) {
        const i32 idx = s_warm_route_active_index;
        b->rate = static_cast<u32>(idx >= 0 && idx < s_warm_routes_count ? s_warm_routes[idx].sectors_per_frame
                                                                         : g_instant_max_per_frame);
        b->divisor = 0;
    } else {
        b->rate = static_cast<u32>(g_instant_max_per_frame);
        b->divisor = static_cast<u32>(g_disc_speed_divisor);
    }
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

// Resets the drive, then mounts image_path. With a null path the disc already mounted stays in.
// The roster, the instant rate, the game divisor and the recorded bursts are not reset here.
void cdrom_init(const char* image_path) {
    std::memset(param_fifo, 0, sizeof param_fifo);
    std::memset(response_fifo, 0, sizeof response_fifo);
    std::memset(s_sector_ring, 0, sizeof s_sector_ring);
    std::memset(&s_data_fifo, 0, sizeof s_data_fifo);
    std::memset(last_sector_buffer, 0, sizeof last_sector_buffer);
    s_ring_read = s_ring_write = 0;

    g_disc_speed_divisor = 1;
    s_lid = CdLidState{};
    s_lid_irq_pending = 0;
    index_reg = 0;
    request_reg = 0;
    irq_enable = 0x1F;
    irq_flag = 0;
    cdrom_irq_present_due = 0;
    first_response_posted = 0;
    s_controller_clock_origin = now();
    cdrom_irq_generation = 0;
    cdrom_intc_request_latched = 0;
    cdrom_intc_latched_generation = 0;
    drop_parked_int1();
    pending_dataready_slot = 0;
    param_count = 0;
    response_count = response_read = 0;

    last_sector_lba = -1;
    last_sector_size = last_sector_frame = 0;
    last_sector_mode = last_sector_have_raw = last_sector_raw_mode = 0;
    last_sector_xa_file = last_sector_xa_channel = last_sector_xa_submode = last_sector_xa_coding = 0;
    last_sector_header_stale = 0;
    stop_read();
    stat_reg &= 0x7F;
    stop_cdda();
    cdda_lba = 0;
    cdda_sectors_played = 0;
    mode_reg = filter_file = filter_channel = cd_muted = 0;
    for (u8* v : {cd_pending_vol, cd_decode_vol}) {
        v[0] = 0x80;
        v[1] = v[2] = 0x00;
        v[3] = 0x80;
    }
    xa_reset();
    xa_data_end_pending = 0;
    svc_cd_audio_reset();

    queued_cmd = CdQueuedCommand{};
    pending = CdPendingResponse{};
    read_min = read_sec = read_sect = 0;
    seek_min = seek_sec = seek_sect = 0;
    // LBA 0 is a real sector, so "no target" has to be -1.
    s_setloc_lba = -1;
    setloc_pending = 0;
    setloc_seek_far = 0;
    s_accel_block_accum = 0;
    s_warm_routes_count = 0;
    s_warm_route_configured = 0;
    s_warm_route_enabled = 0;
    warm_route_reset_tracking();
    s_warm_route_matches = s_warm_route_mismatches = s_warm_route_sectors = 0;
    s_warm_route_consumer_waits = s_warm_route_consumer_wait_cycles = 0;

    cdrom_debug_clear_sector_history();

    if (image_path) {
        if (iso_handle) {
            iso_close(iso_handle);
            iso_handle = nullptr;
        }
        iso_handle = iso_open(image_path);
        if (!iso_handle) psx_log_error("CD-ROM: cannot open disc image \"%s\"; the drive has no disc", image_path);
    }
    // This depends on disc_present(), so it must follow the mount.
    stat_reg = disc_present() ? 0x02 : 0x10;

    // Cleared last, which removes whatever the steps above recorded and makes the 'N' record the
    // first in the trace.
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    trace_cdrom('N', 0, disc_present() ? 1 : 0, 0);
}

int cdrom_has_disc() { return disc_present() ? 1 : 0; }
int cdrom_mounted_sector_count() { return iso_handle ? iso_sector_count(iso_handle) : 0; }
// The check for a handle matters: iso_track_count gives 1 for a null handle, where this must
// report 0.
int cdrom_mounted_track_count() { return iso_handle ? iso_track_count(iso_handle) : 0; }

// Null and overlong paths are skipped and later ones move up, so {a, null, b} becomes disc 1 = a
// and disc 2 = b. The selected number counts in the resulting roster; out of range, it leaves none
// selected. Nothing is mounted here.
void cdrom_disc_roster_set(const char* const* paths, i32 count, i32 selected) {
    s_disc_roster_count = 0;
    s_disc_selected = 0;
    if (!paths || count <= 0) return;
    for (i32 i = 0; i < count && s_disc_roster_count < k_roster_slots; ++i) {
        const char* p = paths[i];
        if (!p) continue;
        const size_t len = std::strlen(p);
        // A path of exactly k_roster_path_max characters is refused too, as its terminating zero
        // would not fit.
        if (len >= static_cast<size_t>(k_roster_path_max)) continue;
        std::memcpy(s_disc_roster[s_disc_roster_count], p, len + 1);
        ++s_disc_roster_count;
    }
    if (selected >= 1 && selected <= s_disc_roster_count) s_disc_selected = selected;
}

i32 cdrom_disc_roster_count() { return s_disc_roster_count; }

// The pointer leads into the roster itself, so its text changes with the next
// cdrom_disc_roster_set.
const char* cdrom_disc_roster_path(i32 n) {
    if (n < 1 || n > s_disc_roster_count) return nullptr;
    return s_disc_roster[n - 1];
}

i32 cdrom_disc_selected() { return s_disc_selected; }

// Swaps the disc under an opened lid. A bad number is refused before anything changes; a failed
// open happens after the lid cycle has begun, so the drive is then left empty with no disc
// selected.
int cdrom_disc_select(i32 n) {
    if (n < 1 || n > s_disc_roster_count || s_disc_roster[n - 1][0] == '\0') return 0;
    // This comes before the close because it stops reading and CD audio, which use the handle.
    begin_tray_open_cycle();
    if (iso_handle) {
        iso_close(iso_handle);
        iso_handle = nullptr;
    }
    iso_handle = iso_open(s_disc_roster[n - 1]);
    if (!iso_handle) {
        psx_log_error("CD-ROM: cannot open disc %d \"%s\"; the drive has no disc", n, s_disc_roster[n - 1]);
        s_disc_selected = 0;
        return 0;
    }
    // Sectors of the old disc still in the FIFO or the ring must not reach the game as data of the
    // new one.
    s_data_fifo.length = s_data_fifo.position = 0;
    request_reg &= 0x7F;
    ++s_stream_generation;
    s_disc_selected = n;
    for (CdSectorSlot& s : s_sector_ring) s.length = s.position = 0;
    s_ring_read = s_ring_write = 0;
    last_sector_lba = -1;
    last_sector_header_stale = 0;
    last_sector_size = 0;
    s_setloc_lba = -1;
    warm_route_disarm();
    // A roster of fewer than two discs uses scope 0, so the disc number matters only where there
    // is a choice.
    savestate_set_disc_scope(s_disc_roster_count < 2 ? 0 : n);
    trace_cdrom('M', n, 1, 0);
    return 1;
}

void debug_force_cd_reinsert() { begin_tray_open_cycle(); }

// Stops all disc activity and holds the lid open for k_lid_open_cycles. Calling it again while the
// lid is open starts that time afresh. The mounted image is not touched, so by itself this acts as
// a reinsert of the same disc.
void begin_tray_open_cycle() {
    psx_devices_needs_changed();  // the lid cycle is timed from here, whoever opens it
    stat_reg &= 0x7F;
    stop_read();
    stop_cdda();
    xa_reset();
    svc_cd_audio_reset();
    drop_parked_int1();
    stat_reg = 0x11;
    s_lid.lid_open = 1;
    s_lid.shell_open_latch = 1;
    s_lid.close_cycle = now() + k_lid_open_cycles;
    s_lid_irq_pending = 1;
    // With an interrupt still unacknowledged, the lid's own waits for process_lid_state.
    if (!irq_flag) lid_interrupt();
    trace_cdrom('O', 0, static_cast<i32>(k_lid_open_cycles), 0);  // shares its letter with a FIFO overrun
}

// Has to be called regularly: it raises a lid interrupt that had to wait and closes the lid when
// its time is up.
void process_lid_state() {
    // The interrupt goes first because it sets the status to 0x11. If both fall in one call, the
    // closing below must have the last word.
    if (s_lid_irq_pending && !irq_flag) lid_interrupt();
    if (s_lid.lid_open && now() >= s_lid.close_cycle) {
        s_lid.lid_open = 0;
        s_lid.close_cycle = 0;
        // From 0x11 the status becomes 0x12 with a disc and 0x10 without. Bit 0x10 stays set after
        // the lid has closed.
        if (iso_handle)
            stat_reg = static_cast<u8>((stat_reg & 0x0C) | 0x12);
        else
            stat_reg = static_cast<u8>((stat_reg & 0x0E) | 0x10);
        trace_cdrom('w', 0, iso_handle ? 1 : 0, 0);
    }
}

void cdrom_set_game_speed(i32 divisor) { g_game_divisor = divisor; }
void cdrom_notify_game_started() { g_disc_speed_divisor = g_game_divisor; }
void cdrom_set_speed(i32 divisor) { g_disc_speed_divisor = divisor; }
// The clamp keeps the rate at one sector or more, so a request for 0 gives 1.
void cdrom_set_instant_rate(i32 sectors_per_frame) { g_instant_max_per_frame = std::clamp(sectors_per_frame, 1, 4096); }
i32 cdrom_get_instant_rate() { return g_instant_max_per_frame; }

// Copies the entries, so the caller's array need not outlive the call. An invalid route, or one
// too many, is ignored silently. A successful registration also enables tracking and resets it, so
// a route in progress has to be armed again.
void cdrom_register_warm_route(i32 arm_lba, const i32* lbas, u32 count, i32 sectors_per_frame) {
    if (count < 1 || count > static_cast<u32>(k_warm_max_entries) || !lbas || arm_lba < 0 ||
        s_warm_routes_count >= k_warm_slots)
        return;
    CdWarmRoute& r = s_warm_routes[s_warm_routes_count++];
    r = CdWarmRoute{};
    r.arm_lba = arm_lba;
    std::memcpy(r.lbas, lbas, count * sizeof(i32));
    r.count = static_cast<i32>(count);
    r.sectors_per_frame = std::clamp(sectors_per_frame, 1, 4096);
    s_warm_route_configured = 1;
    s_warm_route_enabled = 1;
    warm_route_reset_tracking();
}

// Disabling keeps the routes but drops the progress, so enabling again starts from idle.
void cdrom_warm_route_set_enabled(i32 enabled) {
    s_warm_route_enabled = enabled ? 1 : 0;
    if (!enabled) warm_route_reset_tracking();
}

// Writes the members without enclosing braces. The route described is the active one, or else the
// first registered; with none, its fields are -1 or 0.
i32 cdrom_warm_route_stats_json(char* buffer, i32 size) {
    const CdWarmRoute* r = nullptr;
    if (s_warm_route_active && s_warm_route_active_index >= 0 && s_warm_route_active_index < s_warm_routes_count)
        r = &s_warm_routes[s_warm_route_active_index];
    else if (s_warm_routes_count > 0)
        r = &s_warm_routes[0];
    char tmp[1024];
    const int n = std::snprintf(
        tmp, sizeof tmp,
        "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,\"arm_lba\":%d,"
        "\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%llu,\"mismatches\":%llu,\"sectors\":%llu,"
        "\"consumer_waits\":%llu,\"consumer_wait_cycles\":%llu",
        s_warm_route_configured, s_warm_route_enabled, s_warm_route_armed, s_warm_route_active, s_warm_routes_count,
        s_warm_route_active ? s_warm_route_active_index : -1, r ? r->arm_lba : -1, r ? r->count : 0,
        s_warm_route_next, r ? r->sectors_per_frame : 0, static_cast<unsigned long long>(s_warm_route_matches),
        static_cast<unsigned long long>(s_warm_route_mismatches), static_cast<unsigned long long>(s_warm_route_sectors),
        static_cast<unsigned long long>(s_warm_route_consumer_waits),
        static_cast<unsigned long long>(s_warm_route_consumer_wait_cycles));
    if (!buffer || size <= 0) return size;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", tmp);
    // This is the length of the whole text, so a result of size or more tells the caller that the
    // buffer holds a shortened copy.
    return n;
}

// Shortens the waits that came with the loaded state at once and starts a window of 180 vblanks,
// about three seconds at 60 a second, in which they are kept short.
void cdrom_accelerate_after_savestate() {
    const char* env = std::getenv("PSX_POST_LOAD_PROBE");  // read at each call, unlike the cached switches
    const bool probe = env && env[0] == '1';
    s_savestate_cd_boost_vblanks = k_boost_vblanks;
    boost_caps(probe);
    if (probe) {
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", k_boost_vblanks,
                     k_boost_cap);
        std::fflush(stderr);
    }
}

// The caps are applied again at each vblank because commands and sectors after the load set new,
// full delays.
void cdrom_savestate_boost_vblank() {
    if (s_savestate_cd_boost_vblanks <= 0) return;
    boost_caps(false);
    --s_savestate_cd_boost_vblanks;
}

// Reports a wait only inside the boost window: for a response not yet due, or for a data read in
// progress.
int cdrom_savestate_cd_wait_active() {
    if (s_savestate_cd_boost_vblanks <= 0) return 0;
    if (pending.active && pending.due > now()) return 1;
    return reading && !xa_stream_active ? 1 : 0;
}

int cdrom_savestate_boost_vblanks_remaining() { return s_savestate_cd_boost_vblanks; }

// The 30 frames after the last sector bridge the pauses between the reads of one load, matching
// the gap that splits bursts. XA streaming is not a load, even just after a data read.
int cdrom_load_in_progress() {
    if (xa_stream_active) return 0;
    if (reading) return 1;
    if (!s_burst_count) return 0;
    const CdReadBurst& b = s_bursts[(s_burst_count - 1) % k_cdrom_burst_capacity];
    return static_cast<u32>(frame_now() - b.last_frame) <= 30 ? 1 : 0;
}

int cdrom_data_read_active() { return reading && !xa_stream_active ? 1 : 0; }

// Copies the newest first: with three bursts recorded, out[0] is the third and out[2] the first.
// The result is the number copied, at most the ring's capacity.
i32 cdrom_get_bursts(CdReadBurst* out, i32 max) {
    if (!out || max <= 0) return 0;
    const u64 held = std::min<u64>(s_burst_count, k_cdrom_burst_capacity);
    const i32 n = static_cast<i32>(std::min<u64>(static_cast<u64>(max), held));
    for (i32 i = 0; i < n; ++i) out[i] = s_bursts[(s_burst_count - 1 - static_cast<u64>(i)) % k_cdrom_burst_capacity];
    return n;
}

u64 cdrom_get_burst_total() { return s_burst_count; }

// Finishes a whole read at once with data the caller already holds. Only the last sector is
// compared with the disc. Every check comes before commit, and nothing after it can fail, so a
// return of 0 means the drive state was not changed here. For start 1000 and count 8, sector 1007
// is compared and the position ends at 1008.
int cdrom_resident_complete_read(i32 start_lba, i32 count, const u8* last_sector_data, int (*commit)(void* user),
                                 void* user) {
    if (count < 1 || start_lba < 0 || !last_sector_data || !commit || !resident_read_ready(start_lba)) return 0;
    const i32 last = start_lba + count - 1;
    u8 raw[k_raw_bytes];
    if (!iso_read_raw_sector(iso_handle, last, raw, k_raw_bytes)) return 0;
    // A raw sector has 12 sync bytes and a 4-byte header ending in the mode at 15. The submode is
    // at 18, where 0x20 marks Form 2 and 0x04 audio, and Form 1 user data starts at 24.
    const bool form1_data = raw[15] == 2 && !(raw[18] & 0x20) && !(raw[18] & 0x04);
    if (!form1_data || !bytes_equal(raw + 24, last_sector_data, k_data_bytes)) return 0;
    if (!commit(user)) return 0;
    stop_read();
    stat_reg &= static_cast<u8>(~0x60);
    const i32 slot_index = (s_ring_write + 1) % k_ring_slots;
    CdSectorSlot& slot = s_sector_ring[slot_index];
    std::memset(slot.data, 0, k_slot_bytes);
    std::memcpy(slot.data, raw + 24, k_data_bytes);
    slot.length = static_cast<i32>(k_data_bytes);
    // Position equal to length marks the sector as already read, so the game finds no leftover
    // bytes although the sector's contents are in place.
    slot.position = slot.length;
    s_ring_write = s_ring_read = slot_index;
    std::memcpy(s_data_fifo.data, slot.data, k_slot_bytes);
    s_data_fifo.length = slot.length;
    s_data_fifo.position = slot.length;
    request_reg |= 0x80;
    std::memcpy(last_sector_buffer, slot.data, k_slot_bytes);
    last_sector_lba = last;
    last_sector_size = slot.length;
    last_sector_header_stale = 0;
    set_read_position(last + 1);
    trace_cdrom('H', start_lba, count, 0);
    return 1;
}

// Delivers one sector ahead of its time through the normal delivery path. It must be the very
// sector the drive would read next, with no interrupt unacknowledged and no sector parked.
int cdrom_resident_feed_sector(i32 lba, const u8* data) {
    if (!data || lba < 0 || !iso_handle || !reading || irq_flag || pending_dataready || read_lba() != lba) return 0;
    u8 raw[k_raw_bytes];
    if (!iso_read_raw_sector(iso_handle, lba, raw, k_raw_bytes)) return 0;
    const i64 msf = static_cast<i64>(lba) + 150;
    // The header holds the sector's own time in BCD, so LBA 10000 must show 0x02, 0x15, 0x25.
    // Otherwise the image's sector does not match its position.
    if (raw[12] != to_bcd(static_cast<i32>(msf / 4500 % 100)) || raw[13] != to_bcd(static_cast<i32>((msf / 75) % 60)) ||
        raw[14] != to_bcd(static_cast<i32>(msf % 75)))
        return 0;
    // The caller's data serves only for this comparison; what is delivered is the raw sector from
    // the disc.
    if (!bytes_equal(raw + 24, data, k_data_bytes)) return 0;
    deliver_read_sector_with_raw(raw);
    // Delivery may itself end the read, hence the second look. If it goes on, the next sector is
    // timed from now, not from the due time of the one just fed.
    if (reading) {
        read_delay = speed_delay(sector_period());
        s_cd_timing_next_due = now() + static_cast<u64>(read_delay);
    }
    trace_cdrom('H', lba, 1, 0);
    return 1;
}
