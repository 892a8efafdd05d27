// CD-ROM controller: the register file behind the index port, the command set with its first
// and second responses, the single queued command, and the posting and raising of the drive's
// interrupt.
//
// Data flow. In: the bus's register reads and writes (cdrom_read/cdrom_write through the bus's
// device table), guest time (cdrom_advance from the device timing table of guest time), DMA
// channel 3 draining the sector buffer (cdrom_dma_read), and the disc image mounted by
// cdrom_init. Out: the drive's interrupt (IRQ 2), CD audio frames pushed to the SPU's CD input,
// all through the CdromServices table, and sector words handed to DMA.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/spu.h"

namespace cdrom_internal {

u8 index_reg = 0, stat_reg = 0x10, request_reg = 0, irq_enable = 0x1F, irq_flag = 0;
u8 param_fifo[16];
i32 param_count = 0;
u8 response_fifo[16];
i32 response_count = 0, response_read = 0;
u8 mode_reg = 0, filter_file = 0, filter_channel = 0, cd_muted = 0;
u8 cd_pending_vol[4] = {0x80, 0x00, 0x00, 0x80};
u8 cd_decode_vol[4] = {0x80, 0x00, 0x00, 0x80};
u8 seek_min = 0, seek_sec = 0, seek_sect = 0;
i32 s_setloc_lba = -1, setloc_pending = 0, setloc_seek_far = 0;
i64 s_stream_generation = 1;
u64 cdrom_irq_present_due = 0;
i32 cdrom_irq_generation = 0, cdrom_intc_request_latched = 0, cdrom_intc_latched_generation = 0;
u8 first_response_posted = 0;
u64 s_controller_clock_origin = 0;
CdQueuedCommand queued_cmd;
CdPendingResponse pending;
CdProbe s_probe_motor, s_probe_stop, s_probe_pause, s_probe_seek, s_probe_read_start;

namespace {

void real_irq_raise(int line, int value) { psx_irq_raise(line, value); }

const CdromServices k_real_services = {real_irq_raise, dma_cdrom_transfer_active, spu_cd_audio_push,
                                       spu_cd_audio_reset};
const CdromServices* s_services = &k_real_services;

// First responses, from the command byte to INT3 (or INT5). The controller handles each command
// in a time of its own (GetStat the shortest; parameters, the mute switch and Pause take longer,
// Init longest), longer while the spindle turns. Two waits set by the drive's state come on top,
// so a program that repeats a command sees the times spread as on the console:
// - the controller's main loop looks at the host port once every k_loop_pass cycles of its
//   clock, and a command waits for the next look;
// - while the spindle turns, the controller serves the servo and the subchannel once every
//   double-speed sector period, in step with the sectors of a read (with its clock otherwise),
//   busy for the last k_service_busy cycles of each; a command that arrives then waits for the
//   end of that service. A read's data-ready interrupt comes at such an end, so a command right
//   after a sector is answered at once.
// Init resets the controller and so does not wait for the service.
constexpr i32 k_first_stopped = 18400;
constexpr i32 k_first_spinning = 23900;
constexpr u64 k_loop_pass = k_controller_loop_pass;
constexpr u64 k_service_period = k_controller_service_period;
constexpr i64 k_service_busy = 85000;
// Second responses, counted from the first.
// Init: the reset controller finds its place on the disc again.
constexpr i32 k_init_delay = 150000;
constexpr i32 k_getid_delay = 33868;
constexpr i32 k_readtoc_delay = 30000000;
constexpr i32 k_motor_base = 30000;  // MotorOn and Stop
// A pause while reading completes about four and a half sector periods on.
constexpr i32 k_pause_1x = 2058280;
constexpr i32 k_pause_2x = 1035700;
constexpr i32 k_pause_paused = 5000;  // no position to wait for
constexpr i32 k_seek_far = 1806336;
// A far seek grows by this much per sector of distance.
constexpr i32 k_seek_per_sector = 50;
constexpr i32 k_seek_max_distance = 360000;

// The first-response time of the command being executed, taken before it changes the status.
i32 s_first_delay = 0;

void raise_now() {
    svc_irq_raise(2, irq_flag);
    cdrom_intc_request_latched = 1;
    cdrom_intc_latched_generation = cdrom_irq_generation;
    event_ring_record_aux(3, 2, 0);
    trace_cdrom('F', 0, irq_flag, 0);
    if (irq_flag == 1) timing_mark_exposed_newest(now());
}

// The second response follows the first by `delay`; its interrupt shows k_irq_present_delay
// after it is posted, so it is posted that much earlier.
void schedule(u8 command, i32 delay, CdProbe* probe) {
    if (delay < 0) delay = 0;
    pending.command = command;
    pending.active = 1;
    pending.issued = 1;
    const i64 due = static_cast<i64>(s_first_delay) + delay - k_irq_present_delay;
    pending.due = now() + static_cast<u64>(std::max<i64>(0, due));
    if (probe) {
        probe->count += 1;
        probe->cycles += static_cast<u64>(delay);
    }
}

// The controller's handling of each command beyond GetStat's.
i32 first_handling_extra(u8 command) {
    switch (command) {
        case 0x02: return 9800;   // Setloc: three parameters
        case 0x06:                // ReadN
        case 0x1B: return 10200;  // ReadS
        case 0x09: return 4600;   // Pause
        case 0x0A: return 45500;  // Init
        case 0x0B: return 2700;   // Mute
        case 0x0C: return 3100;   // Demute
        case 0x0E: return 1800;   // Setmode: one parameter
        default: return 0;
    }
}

// Cycles until the end of the controller's current service period.
i64 cycles_to_service_end() {
    const u64 left = reading && s_cd_timing_next_due ? static_cast<u64>(cycles_until(s_cd_timing_next_due))
                                                     : k_service_period - controller_clock() % k_service_period;
    return static_cast<i64>(left % k_service_period);
}

i32 first_response_delay(u8 command) {
    const bool spinning = (stat_reg & 0x02) != 0;
    i64 d = (spinning ? k_first_spinning : k_first_stopped) + first_handling_extra(command);
    d += static_cast<i64>((k_loop_pass - controller_clock() % k_loop_pass) % k_loop_pass);
    if (spinning && command != 0x0A) {
        const i64 left = cycles_to_service_end();
        if (left < k_service_busy) d += left;
    }
    // Faster disc speeds shorten the answer too, never below the plain interrupt delay.
    if (g_disc_speed_divisor == 1) return static_cast<i32>(d);
    if (g_disc_speed_divisor > 1) return std::max<i32>(k_irq_present_delay, static_cast<i32>(d / g_disc_speed_divisor));
    return k_irq_present_delay;
}

i32 motor_delay() { return xa_stream_active ? k_motor_base : speed_delay(k_motor_base); }

i32 seek_delay() {
    const i32 d = setloc_seek_time();
    return xa_stream_active ? d : speed_delay(d);
}

i32 pause_delay() {
    bool have = false;
    i64 l = 0;
    if (reading) {
        have = true;
        l = read_lba();
    } else if (stat_reg & 0xA0) {
        have = true;
        l = last_sector_lba;
    }
    if (!have) return k_pause_paused;
    // The pause waits for the sector the head is on to pass; a revolution takes longer outwards.
    i64 d = std::max<i64>(0, l) * 42596 / 4500;
    d = (mode_reg & 0x80) ? d + k_pause_2x : 2 * d + k_pause_1x;
    if (d < 0) d = 0;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(d);
}

// The stop common to Stop, Pause, Init and the lid cycle: read, CD audio, XA decoder, CD ring.
void stop_everything() {
    stop_read();
    stop_cdda();
    xa_reset();
    svc_cd_audio_reset();
}

bool sector_waiting_in_ring() {
    for (const CdSectorSlot& s : s_sector_ring)
        if (s.length > 0 && s.position < s.length) return true;
    return false;
}

void note_starvation() {
    if ((request_reg & 0x80) && !fifo_unread() && sector_waiting_in_ring()) ++s_ring_starved;
}

u8 status_port() {
    u8 v = index_reg & 3;
    if (param_count == 0) v |= 0x08;
    if (param_count < 16) v |= 0x10;
    if (response_read < response_count) v |= 0x20;
    if ((request_reg & 0x80) && fifo_unread()) v |= 0x40;
    if (answer_hidden()) {
        v &= static_cast<u8>(~0x20);
        if (first_response_posted) v |= 0x80;
    }
    if (queued_cmd.valid) v |= 0x80;
    return v;
}

// Positions arrive as i32 from the disc layer; the lead-in offset is added in 64 bits.
void put_bcd_msf(u8* out, i64 sectors) {
    const i64 n = std::max<i64>(0, sectors);
    out[0] = to_bcd(static_cast<i32>(n / 4500 % 100));
    out[1] = to_bcd(static_cast<i32>((n / 75) % 60));
    out[2] = to_bcd(static_cast<i32>(n % 75));
}

void cmd_play(const u8* params, i32 n) {
    if (!disc_present()) {
        respond({static_cast<u8>(stat_reg | 1)});
        post_irq(5);
        return;
    }
    const i32 track_count = iso_cdda_track_count(iso_handle);
    const i32 t = n >= 1 ? from_bcd(params[0]) : 0;
    i32 start = 0;
    i32 track = 0;
    if (t != 0) {
        if (t > track_count || !iso_cdda_track_is_audio(iso_handle, t)) {
            respond({static_cast<u8>(stat_reg | 1), 0x10});
            post_irq(5);
            return;
        }
        track = t;
        start = iso_cdda_track_start_lba(iso_handle, t);
    } else {
        start = s_setloc_lba >= 0 ? s_setloc_lba : seek_min * 4500 + seek_sec * 75 + seek_sect - 150;
        if (start < 0) start = 0;
        for (i32 i = 1; i <= track_count; ++i)
            if (iso_cdda_track_pregap_lba(iso_handle, i) <= start) track = i;
        if (track == 0 || !iso_cdda_track_is_audio(iso_handle, track)) {
            stop_read();
            stat_reg = static_cast<u8>((stat_reg & 0x1D) | 0x82);
            respond({stat_reg});
            post_irq(3);
            return;
        }
    }
    stop_read();
    svc_cd_audio_reset();
    start_cdda(start, track);
    stat_reg = static_cast<u8>((stat_reg & 0x1D) | 0x82);
    respond({stat_reg});
    post_irq(3);
}

void cmd_setloc(const u8* p, i32 n) {
    if (n < 3) {
        respond({stat_reg});
        post_irq(3);
        return;
    }
    auto bad_digits = [](u8 b) { return (b >> 4) > 9 || (b & 0x0F) > 9; };
    if (bad_digits(p[0]) || bad_digits(p[1]) || bad_digits(p[2]) || p[0] > 0x99 || p[1] > 0x59 || p[2] > 0x74) {
        respond({static_cast<u8>(stat_reg | 1), 0x10});
        post_irq(5);
        return;
    }
    const i32 reference = last_sector_lba >= 0 ? last_sector_lba : s_setloc_lba;
    ++s_stream_generation;
    setloc_pending = 1;
    seek_min = static_cast<u8>(from_bcd(p[0]));
    seek_sec = static_cast<u8>(from_bcd(p[1]));
    seek_sect = static_cast<u8>(from_bcd(p[2]));
    s_setloc_lba = seek_min * 4500 + seek_sec * 75 + seek_sect - 150;
    setloc_seek_far = std::abs(reference - s_setloc_lba) > 16 ? 1 : 0;
    warm_route_track_setloc(s_setloc_lba);
    respond({stat_reg});
    post_irq(3);
}

void cmd_getloc_l() {
    if (last_sector_header_stale || (stat_reg & 0x04)) {
        respond({static_cast<u8>(stat_reg | 1), 0x80});
        post_irq(5);
        return;
    }
    u8 msf[3];
    if (last_sector_lba >= 0) {
        put_bcd_msf(msf, static_cast<i64>(last_sector_lba) + 150);
    } else {
        msf[0] = to_bcd(read_min);
        msf[1] = to_bcd(read_sec);
        msf[2] = to_bcd(read_sect);
    }
    respond({msf[0], msf[1], msf[2], static_cast<u8>(last_sector_raw_mode ? last_sector_raw_mode : 2),
             last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding});
    post_irq(3);
}

void cmd_getloc_p() {
    if (stat_reg & 0x04) {  // a failed seek left the head off the track
        respond({static_cast<u8>(stat_reg | 1), 0x80});
        post_irq(5);
        return;
    }
    i32 track = 1, pos = read_lba(), start = 0;
    if (cdda_playing) {
        track = cdda_track;
        pos = cdda_lba;
        start = iso_cdda_track_start_lba(iso_handle, track);
    }
    u8 rel[3], abs_msf[3];
    put_bcd_msf(rel, static_cast<i64>(pos) - start);
    put_bcd_msf(abs_msf, static_cast<i64>(pos) + 150);
    respond({to_bcd(track), 0x01, rel[0], rel[1], rel[2], abs_msf[0], abs_msf[1], abs_msf[2]});
    post_irq(3);
}

}  // namespace

void svc_irq_raise(int line, int value) { s_services->irq_raise(line, value); }
bool svc_dma_active() { return s_services->dma_transfer_active(); }
void svc_cd_audio_push(const i16* frames, i32 count) { s_services->cd_audio_push(frames, count); }
void svc_cd_audio_reset() { s_services->cd_audio_reset(); }

void response_clear() { response_count = response_read = 0; }

void response_push(u8 b) {
    if (response_count < 16) response_fifo[response_count++] = b;
}

void respond(std::initializer_list<u8> bytes) {
    response_clear();
    for (u8 b : bytes) response_push(b);
}

void post_irq(u8 n) {
    ++cdrom_irq_generation;
    irq_flag = n;
    first_response_posted = 0;
    cdrom_intc_request_latched = 0;
    cdrom_irq_present_due = now() + k_irq_present_delay;
    trace_cdrom('I', 0, n, 0);
    event_ring_record_aux(10, 19, n);
}

void fire_cdrom_irq() {
    if (!irq_flag) return;
    if (!(irq_flag & irq_enable & 7)) {
        trace_cdrom('f', 0, irq_flag, 0);
        return;
    }
    if (cdrom_irq_present_due && now() < cdrom_irq_present_due) return;
    if (cdrom_intc_request_latched) return;
    raise_now();
}

void present_cdrom_irq() {
    if (now() < cdrom_irq_present_due) return;
    if (!irq_flag || !(irq_flag & irq_enable & 7) || cdrom_intc_request_latched) return;
    raise_now();
}

i32 setloc_seek_time() {
    if (!setloc_seek_far) return sector_period();
    const i32 distance = std::abs(s_setloc_lba - std::max(0, read_lba()));
    return k_seek_far + std::clamp(distance, 0, k_seek_max_distance) * k_seek_per_sector;
}

i32 speed_delay(i32 base) {
    if (g_disc_speed_divisor != 0) return std::max(k_min_delay, base / g_disc_speed_divisor);
    return std::max(k_min_delay, k_frame_cycles / std::max(1, g_instant_max_per_frame));
}

void exec_command(u8 command) {
    trace_cdrom('C', 0, command, 0);
    event_ring_record_aux(9, 17, command);
    if (pending.active) {
        pending.active = 0;
        pending.due = 0;
        trace_cdrom('X', 0, pending.command, 0);
    }
    s_first_delay = first_response_delay(command);
    const i32 generation = cdrom_irq_generation;
    u8 params[16] = {};
    const i32 n = std::clamp(param_count, 0, 16);
    std::memcpy(params, param_fifo, static_cast<size_t>(n));
    response_clear();
    i32 bisect_tracks = -1;
    i32 bisect_td = -1;

    switch (command) {
        case 0x01:  // GetStat
            if (disc_present()) stat_reg |= 0x02;
            if (s_lid.lid_open || !iso_handle) stat_reg |= 0x10;
            respond({stat_reg});
            post_irq(3);
            if (!s_lid.lid_open && s_lid.shell_open_latch) {
                s_lid.shell_open_latch = 0;
                stat_reg &= static_cast<u8>(~0x10);
            }
            break;
        case 0x02:
            cmd_setloc(params, n);
            break;
        case 0x03:
            cmd_play(params, n);
            break;
        case 0x06:  // ReadN
        case 0x1B:  // ReadS
            if (!disc_present()) {
                respond({static_cast<u8>(stat_reg | 1)});
                post_irq(5);
                break;
            }
            if (read_continues_current_stream()) break;
            start_read_stream(command);
            respond({stat_reg});
            post_irq(3);
            break;
        case 0x07:  // MotorOn
            if (stat_reg & 0x02) {
                respond({static_cast<u8>(stat_reg | 1), 0x20});
                post_irq(5);
                break;
            }
            respond({stat_reg});
            post_irq(3);
            schedule(command, motor_delay(), &s_probe_motor);
            break;
        case 0x08:  // Stop
            stat_reg &= 0x7F;
            stop_everything();
            stat_reg &= 0x1F;
            respond({stat_reg});
            post_irq(3);
            schedule(command, motor_delay(), &s_probe_stop);
            break;
        case 0x09: {  // Pause
            const i32 delay = pause_delay();
            stop_read();
            stop_cdda();
            stat_reg &= 0x7F;
            xa_reset();
            svc_cd_audio_reset();
            stat_reg &= 0x1F;
            respond({stat_reg});
            post_irq(3);
            schedule(command, delay, &s_probe_pause);
            break;
        }
        case 0x0A:  // Init
            stat_reg &= 0x7F;
            stop_everything();
            stat_reg = disc_present() ? 0x02 : 0x10;
            respond({stat_reg});
            post_irq(3);
            schedule(command, k_init_delay, nullptr);
            break;
        case 0x0B:
            cd_muted = 1;
            respond({stat_reg});
            post_irq(3);
            break;
        case 0x0C:
            cd_muted = 0;
            respond({stat_reg});
            post_irq(3);
            break;
        case 0x0D:  // Setfilter
            if (n >= 2) {
                filter_file = params[0];
                filter_channel = params[1];
                xa_reset();
            }
            respond({stat_reg});
            post_irq(3);
            break;
        case 0x0E:  // Setmode
            if (n >= 1) {
                mode_reg = params[0];
                if (!(mode_reg & 0x40)) {
                    xa_reset();
                    svc_cd_audio_reset();
                }
            }
            respond({stat_reg});
            post_irq(3);
            break;
        case 0x0F:
            respond({stat_reg, mode_reg, 0x00, filter_file, filter_channel});
            post_irq(3);
            break;
        case 0x10:
            cmd_getloc_l();
            break;
        case 0x11:
            cmd_getloc_p();
            break;
        case 0x13:  // GetTN
            if (iso_handle) {
                bisect_tracks = std::max(1, iso_cdda_track_count(iso_handle));
                respond({stat_reg, 0x01, to_bcd(bisect_tracks)});
            } else {
                bisect_tracks = 1;
                respond({stat_reg, 0x01, 0x01});
            }
            post_irq(3);
            break;
        case 0x14: {  // GetTD
            if (!disc_present()) {
                respond({static_cast<u8>(stat_reg | 1), 0x80});
                post_irq(5);
                break;
            }
            const u8 t = n >= 1 ? params[0] : 0;
            const i32 lba = (n < 1 || t == 0xAA || t == 0) ? iso_cdda_sector_count(iso_handle)
                                                          : iso_cdda_track_start_lba(iso_handle, from_bcd(t));
            bisect_td = lba;
            u8 msf[3];
            put_bcd_msf(msf, static_cast<i64>(lba) + 150);
            respond({stat_reg, msf[0], msf[1]});
            post_irq(3);
            break;
        }
        case 0x15:  // SeekL
        case 0x16: {  // SeekP
            if (!disc_present()) {
                respond({static_cast<u8>(stat_reg | 5)});
                post_irq(5);
                break;
            }
            const i32 delay = seek_delay();  // from where the head is now
            ++s_stream_generation;
            stop_read();
            xa_reset();
            svc_cd_audio_reset();
            stop_cdda();
            read_min = seek_min;
            read_sec = seek_sec;
            read_sect = seek_sect;
            // A seek after a failed one spins the disc up again.
            stat_reg = static_cast<u8>((stat_reg & 0x7B) | 0x42);
            respond({stat_reg});
            post_irq(3);
            schedule(command, delay, &s_probe_seek);
            break;
        }
        case 0x19:  // Test
            if (n >= 1 && params[0] == 0x20)
                respond({0x94, 0x09, 0x19, 0xC0});
            else
                respond({stat_reg});
            post_irq(3);
            break;
        case 0x1A:  // GetID
            respond({stat_reg});
            post_irq(3);
            schedule(command, k_getid_delay, nullptr);
            break;
        case 0x1E:  // ReadTOC
            respond({stat_reg});
            post_irq(3);
            schedule(command, k_readtoc_delay, nullptr);
            break;
        default:
            respond({static_cast<u8>(stat_reg | 1)});
            post_irq(5);
            break;
    }

    // The command's own answer shows after the controller's response time.
    if (cdrom_irq_generation != generation) {
        cdrom_irq_present_due = now() + static_cast<u64>(s_first_delay);
        first_response_posted = 1;
    }
    param_count = 0;
    fire_cdrom_irq();
    record_command_history('C', command, params, n);
    bisect_line("ISSUE", command, params, n, bisect_tracks, bisect_td);
}

void process_pending() {
    const u8 command = pending.command;
    pending.active = 0;
    pending.due = 0;
    response_clear();
    switch (command) {
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x15:
        case 0x16:
        case 0x1E:
            if (command == 0x07) stat_reg |= 0x02;
            if (command == 0x08) stat_reg &= 0x1D;
            if (command == 0x09) stat_reg &= 0xDF;
            if (command == 0x15 || command == 0x16) {
                setloc_seek_far = 0;
                setloc_pending = 0;
                if (!seek_target_on_disc()) {
                    // No track under the head: the drive stops the spindle and reports the
                    // seek error until a seek or read finds one.
                    stat_reg = 0x04;
                    respond({stat_reg, 0x04});
                    post_irq(5);
                    fire_cdrom_irq();
                    break;
                }
                stat_reg = static_cast<u8>((stat_reg & ~0x40) | 0x20);
            }
            respond({stat_reg});
            post_irq(2);
            fire_cdrom_irq();
            break;
        case 0x1A:
            if (!disc_present()) {
                respond({static_cast<u8>(stat_reg | 0x08), 0x80});
                post_irq(5);
            } else {
                // Licensed mode-2 disc; the region string of the drive protocol.
                respond({stat_reg, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'});
                post_irq(2);
            }
            fire_cdrom_irq();
            break;
        case 0x06:
        case 0x1B:
            if (reading) {
                const i32 went = read_sector_at_with_raw(read_min, read_sec, read_sect, nullptr, nullptr);
                advance_read_position();
                if (went) {
                    respond({stat_reg});
                    s_ring_read = s_ring_write;
                    fifo_load_after_delivery(s_ring_read);
                    post_irq(1);
                    fire_cdrom_irq();
                }
            }
            break;
        default:
            break;
    }
    bisect_line("DONE", command, nullptr, 0, -1, -1);
}

void run_queued_command() {
    if (!queued_cmd.valid || irq_flag) return;
    const i32 n = std::clamp(queued_cmd.parameter_count, 0, 16);
    std::memcpy(param_fifo, queued_cmd.parameters, static_cast<size_t>(n));
    param_count = n;
    const u8 command = queued_cmd.command;
    queued_cmd = CdQueuedCommand{};
    exec_command(command);
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

namespace {

void dispatch_command(u8 command) {
    if (irq_flag) {
        queued_cmd.command = command;
        const i32 n = std::clamp(param_count, 0, 16);
        std::memset(queued_cmd.parameters, 0, sizeof queued_cmd.parameters);
        std::memcpy(queued_cmd.parameters, param_fifo, static_cast<size_t>(n));
        queued_cmd.parameter_count = n;
        queued_cmd.valid = 1;
        param_count = 0;
        trace_cdrom('Q', 0, command, 0);
        record_command_history('Q', command, queued_cmd.parameters, n);
        bisect_line("QUEUE", command, queued_cmd.parameters, n, -1, -1);
        return;
    }
    exec_command(command);
}

void acknowledge(u8 value) {
    const u8 old = irq_flag;
    // Only flag bits the guest can see are acknowledged: an answer still on its way is not.
    if (!answer_hidden()) irq_flag = static_cast<u8>(irq_flag & ~(value & 0x1F));
    if (old && !irq_flag) {
        cdrom_intc_request_latched = 0;
        if (s_lid_irq_pending) {
            respond({0x11, 0x08});
            stat_reg = 0x11;
            post_irq(5);
            s_lid_irq_pending = 0;
        }
    }
    if (value & 0x40) param_count = 0;
    if (pending_dataready && !pending_present_due) pending_present_due = now() + k_parked_present_delay;
    if (pending.active && now() >= pending.due) {
        if (irq_flag) return;
        process_pending();
    }
    run_queued_command();
}

}  // namespace

void cdrom_set_services(const CdromServices* services) { s_services = services ? services : &k_real_services; }

u32 cdrom_read(u32 address) {
    u8 v = 0;
    switch (address) {
        case 0x1F801800u:
            note_starvation();
            v = status_port();
            break;
        case 0x1F801801u:
            if (!answer_hidden() && response_read < response_count && response_read < 16)
                v = response_fifo[response_read++];
            break;
        case 0x1F801802u:
            note_starvation();
            if ((request_reg & 0x80) && fifo_unread()) v = s_data_fifo.data[s_data_fifo.position++];
            break;
        case 0x1F801803u:
            v = (index_reg & 1) ? static_cast<u8>((answer_hidden() ? 0 : irq_flag) | 0xE0) : irq_enable;
            break;
        default:
            return 0;
    }
    // No register read changes what the counting devices have timed.
    psx_devices_access_kept_timing();
    trace_cdrom('R', static_cast<i32>(address), v, 1);
    return v;
}

bool cdrom_port_access_keeps_state(u32 address, bool write) {
    if (write) return address == 0x1F801800u;
    if (address == 0x1F801803u) return true;
    // A status read counts a starved ring (a diagnostic the skipped reads would have moved too).
    return address == 0x1F801800u && !((request_reg & 0x80) && !fifo_unread() && sector_waiting_in_ring());
}

u32 cdrom_port_index() { return index_reg & 3u; }

void cdrom_write(u32 address, u32 value32) {
    const u8 v = static_cast<u8>(value32);
    if (address < 0x1F801800u || address > 0x1F801803u) return;
    trace_cdrom('W', static_cast<i32>(address), v, 1);
    const u8 idx = index_reg & 3;
    switch (address) {
        case 0x1F801800u:
            index_reg = v & 3;
            psx_devices_access_kept_timing(true);  // the index only selects registers
            break;
        case 0x1F801801u:
            if (idx == 0)
                dispatch_command(v);
            else if (idx == 3)
                cd_pending_vol[3] = v;
            break;
        case 0x1F801802u:
            if (idx == 0) {
                if (param_count < 16) param_fifo[param_count++] = v;
            } else if (idx == 1) {
                irq_enable = v & 0x1F;
            } else if (idx == 2) {
                cd_pending_vol[0] = v;
            } else {
                cd_pending_vol[2] = v;
            }
            break;
        case 0x1F801803u:
            if (idx == 0)
                request_register_write(v);
            else if (idx == 1)
                acknowledge(v);
            else if (idx == 2)
                cd_pending_vol[1] = v;
            else if (v & 0x20)
                std::memcpy(cd_decode_vol, cd_pending_vol, sizeof cd_decode_vol);
            break;
        default:
            break;
    }
}
