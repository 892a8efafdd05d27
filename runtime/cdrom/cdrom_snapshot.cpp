// CD-ROM snapshot blob: the base layout, the sector-ring block "CDF2", the "CDF4" block, the
// "CDF5" block (the CD audio volumes; a blob without it restores their power-on values) and the
// final "CDF6" block (the phase of the controller's clock; a blob without it restarts the clock).
// Cycle times are stored relative to the current cycle. A blob is parsed whole and checked
// before anything is applied, so a refused blob changes nothing.
#include <algorithm>
#include <cstring>

#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/pst_cursor.h"

using namespace cdrom_internal;

namespace {

// Saves the drive's live state to a byte blob and puts it back. On saving, capture copies the
// drive's variables into a Snap and body<false> emits its fields in a fixed order, either into a
// buffer or just to count bytes. On loading, parse runs body<true> over the same field list,
// contents_ok checks the ranges, and apply then touches the live drive. These paths share the one
// staging Snap, so they must not overlap. A caller sizes its buffer with cdrom_snapshot_bytes
// before calling cdrom_snapshot_write, which takes no length.
constexpr u32 k_base_bytes = 4935;
// Each size is the previous one plus a whole block, tag included. The ring adds 4 tag bytes, 16
// bytes of indices and 8 slots of 2340 + 8 bytes: 18804, and 4935 + 18804 = 23739. The later
// blocks add 6, 12 and 8. A field added to or removed from body must change these constants too,
// or parse refuses the blobs.
constexpr u32 k_cdf2_bytes = 23739;
constexpr u32 k_cdf4_bytes = 23745;
constexpr u32 k_cdf5_bytes = 23757;
constexpr u32 k_full_bytes = 23765;
constexpr u8 k_tag_cdf2[4] = {'C', 'D', 'F', '2'};
constexpr u8 k_tag_cdf4[4] = {'C', 'D', 'F', '4'};
constexpr u8 k_tag_cdf5[4] = {'C', 'D', 'F', '5'};
constexpr u8 k_tag_cdf6[4] = {'C', 'D', 'F', '6'};
// Stands in for both the pending and the decode volumes when the blob ends before "CDF5".
constexpr u8 k_power_on_volume[4] = {0x80, 0x00, 0x00, 0x80};

// Everything the blob holds, in the form it is stored.
struct Snap {
    // The index, stat and request bytes are the blob's first three; they are handled outside body,
    // which starts at irq_enable.
    u8 index, stat, request, irq_enable, irq_flag;
    // present_delay counts cycles from the moment of saving, with 0 for nothing due.
    u32 latched, generation, raised_generation, present_delay;
    u8 params[16];
    u32 param_count;
    u8 response[16];
    u32 response_read, response_count;
    u8 fifo[k_slot_bytes];
    u32 fifo_pos, fifo_unread, fifo_len;
    u8 last_buffer[k_slot_bytes];
    u32 last_lba, last_size, last_frame;
    u8 last_mode_reg, last_raw, last_mode, last_file, last_channel, last_submode, last_coding;
    u8 seek_m, seek_s, seek_f;
    u32 setloc_lba, seek_far, reading, read_m, read_s, read_f;
    u8 mode, read_cmd;
    u32 read_delay;
    u8 filter_file, filter_channel, muted;
    u32 cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_end, xa_end;
    u32 played_lo, played_hi;
    u32 hist_l[2], hist_r[2];
    u8 xa_file, xa_channel, xa_coding;
    u32 xa_active, divisor, game_divisor, instant;
    u8 pend_cmd;
    // pend_cycles has a meaning just while pend_active is 1; otherwise it is stored as 0.
    u32 pend_active, pend_cycles, pend_issued;
    u8 q_cmd;
    u8 q_params[16];
    u32 q_count, q_valid;
    u8 parked, parked_stat;
    // CDF2
    bool has_ring;
    // parked_present is the delay plus one, so that 0 can mean nothing is due.
    u32 ring_read, ring_write, parked_slot, parked_present;
    struct Slot {
        u8 data[k_slot_bytes];
        u32 position, length;
    } slots[k_ring_slots];
    // CDF4
    bool has_tail;
    u8 setloc_pending, header_stale;
    // CDF5
    bool has_volumes;
    u8 pending_vol[4], decode_vol[4];
    // CDF6
    bool has_clock;
    u32 clock_phase;
};

// Both capture and parse clear it before filling it, so no field carries over from an earlier
// call.
Snap s_stage;  // large; the emulation thread is the only user

// Signed values travel as their 32-bit patterns because body handles just bytes and u32: -1 is
// stored as 0xFFFFFFFF and comes back as -1.
i32 as_i32(u32 v) { return static_cast<i32>(v); }
u32 as_u32(i32 v) { return static_cast<u32>(v); }

// Reads the live drive without changing it. It sets each has_ flag, so a written blob holds all
// the blocks; the shorter forms occur on reading alone.
void capture(Snap& s) {
    s = Snap{};
    s.index = index_reg;
    s.stat = stat_reg;
    s.request = request_reg;
    s.irq_enable = irq_enable;
    s.irq_flag = irq_flag;
    s.latched = as_u32(cdrom_intc_request_latched);
    s.generation = as_u32(cdrom_irq_generation);
    s.raised_generation = as_u32(cdrom_intc_latched_generation);
    // The due cycle is absolute and would mean nothing after a restore at another time, so the
    // distance to it is stored.
    s.present_delay = cdrom_irq_present_due ? as_u32(cycles_until(cdrom_irq_present_due)) : 0;
    std::memcpy(s.params, param_fifo, 16);
    s.param_count = as_u32(param_count);
    std::memcpy(s.response, response_fifo, 16);
    s.response_read = as_u32(response_read);
    s.response_count = as_u32(response_count);
    std::memcpy(s.fifo, s_data_fifo.data, k_slot_bytes);
    s.fifo_pos = as_u32(s_data_fifo.position);
    s.fifo_unread = fifo_unread() ? 1 : 0;
    s.fifo_len = as_u32(s_data_fifo.length);
    std::memcpy(s.last_buffer, last_sector_buffer, k_slot_bytes);
    s.last_lba = as_u32(last_sector_lba);
    s.last_size = as_u32(last_sector_size);
    // Written as 0, so restoring a blob made here sets last_sector_frame to 0.
    s.last_frame = 0;
    s.last_mode_reg = last_sector_mode;
    s.last_raw = last_sector_have_raw;
    s.last_mode = last_sector_raw_mode;
    s.last_file = last_sector_xa_file;
    s.last_channel = last_sector_xa_channel;
    s.last_submode = last_sector_xa_submode;
    s.last_coding = last_sector_xa_coding;
    s.seek_m = seek_min;
    s.seek_s = seek_sec;
    s.seek_f = seek_sect;
    s.setloc_lba = as_u32(s_setloc_lba);
    s.seek_far = as_u32(setloc_seek_far);
    s.reading = as_u32(reading);
    s.read_m = as_u32(read_min);
    s.read_s = as_u32(read_sec);
    s.read_f = as_u32(read_sect);
    s.mode = mode_reg;
    s.read_cmd = read_cmd;
    s.read_delay = as_u32(read_delay);
    s.filter_file = filter_file;
    s.filter_channel = filter_channel;
    s.muted = cd_muted;
    s.cdda_playing = as_u32(cdda_playing);
    s.cdda_track = as_u32(cdda_track);
    s.cdda_lba = as_u32(cdda_lba);
    s.cdda_delay = as_u32(cdda_delay);
    s.cdda_end = as_u32(cdda_data_end_pending);
    s.xa_end = as_u32(xa_data_end_pending);
    // The 64-bit counter is split for the u32 fields: 0x100000005 gives low 5 and high 1.
    s.played_lo = static_cast<u32>(cdda_sectors_played);
    s.played_hi = static_cast<u32>(cdda_sectors_played >> 32);
    for (int i = 0; i < 2; ++i) {
        s.hist_l[i] = as_u32(xa_hist_l[i]);
        s.hist_r[i] = as_u32(xa_hist_r[i]);
    }
    s.xa_file = xa_stream_file;
    s.xa_channel = xa_stream_channel;
    s.xa_coding = xa_stream_coding;
    s.xa_active = as_u32(xa_stream_active);
    s.divisor = as_u32(g_disc_speed_divisor);
    s.game_divisor = as_u32(g_game_divisor);
    s.instant = as_u32(g_instant_max_per_frame);
    s.pend_cmd = pending.command;
    s.pend_active = as_u32(pending.active);
    s.pend_cycles = pending.active ? as_u32(cycles_until(pending.due)) : 0;
    s.pend_issued = as_u32(pending.issued);
    s.q_cmd = queued_cmd.command;
    std::memcpy(s.q_params, queued_cmd.parameters, 16);
    s.q_count = as_u32(queued_cmd.parameter_count);
    s.q_valid = as_u32(queued_cmd.valid);
    s.parked = pending_dataready;
    s.parked_stat = pending_dataready_stat;
    s.has_ring = true;
    s.ring_read = as_u32(s_ring_read);
    s.ring_write = as_u32(s_ring_write);
    s.parked_slot = as_u32(pending_dataready_slot);
    // The extra one tells "due right now" from "nothing due": a deadline 0 cycles away is stored
    // as 1, one 500 cycles away as 501, and no deadline as 0. apply takes the one off again.
    s.parked_present = pending_present_due ? as_u32(cycles_until(pending_present_due)) + 1 : 0;
    for (i32 i = 0; i < k_ring_slots; ++i) {
        std::memcpy(s.slots[i].data, s_sector_ring[i].data, k_slot_bytes);
        s.slots[i].position = as_u32(s_sector_ring[i].position);
        s.slots[i].length = as_u32(s_sector_ring[i].length);
    }
    s.has_tail = true;
    s.setloc_pending = setloc_pending ? 1 : 0;
    s.header_stale = last_sector_header_stale ? 1 : 0;
    s.has_volumes = true;
    std::memcpy(s.pending_vol, cd_pending_vol, 4);
    std::memcpy(s.decode_vol, cd_decode_vol, 4);
    s.has_clock = true;
    // Just the position within one clock cycle is kept, so the value is below
    // k_controller_clock_cycle, as contents_ok demands.
    s.clock_phase = static_cast<u32>(controller_clock() % k_controller_clock_cycle);
}

// One pass over the body (from offset 3) for writing, counting and reading alike.
template <bool Read>
bool body(PstCursor* c, Snap& s) {
    // Once a step fails, ok stays false and the short circuit in the lambdas keeps later steps
    // from moving the cursor. That is why the result need be tested just at the block ends.
    bool ok = true;
    auto b8 = [&](u8& v) { ok = ok && (Read ? pst_r_u8(c, &v) : pst_w_u8(c, v)); };
    auto b32 = [&](u32& v) { ok = ok && (Read ? pst_r_u32(c, &v) : pst_w_u32(c, v)); };
    auto bytes = [&](u8* p, u32 n) { ok = ok && (Read ? pst_r_bytes(c, p, n) : pst_w_bytes(c, p, n)); };

    // The order of these calls is the blob's format. Moving one would still give the right total
    // size, yet load values into the wrong fields.
    b8(s.irq_enable);
    b8(s.irq_flag);
    b32(s.latched);
    b32(s.generation);
    b32(s.raised_generation);
    b32(s.present_delay);
    bytes(s.params, 16);
    b32(s.param_count);
    bytes(s.response, 16);
    b32(s.response_read);
    b32(s.response_count);
    bytes(s.fifo, k_slot_bytes);
    b32(s.fifo_pos);
    b32(s.fifo_unread);
    b32(s.fifo_len);
    bytes(s.last_buffer, k_slot_bytes);
    b32(s.last_lba);
    b32(s.last_size);
    // Sixteen filler bytes: zeros when writing, read and dropped when reading. They must stay,
    // since everything after them depends on the offset.
    u8 reserved[16] = {};
    bytes(reserved, 16);
    b32(s.last_frame);
    b8(s.last_mode_reg);
    b8(s.last_raw);
    b8(s.last_mode);
    b8(s.last_file);
    b8(s.last_channel);
    b8(s.last_submode);
    b8(s.last_coding);
    b8(s.seek_m);
    b8(s.seek_s);
    b8(s.seek_f);
    b32(s.setloc_lba);
    b32(s.seek_far);
    b32(s.reading);
    b32(s.read_m);
    b32(s.read_s);
    b32(s.read_f);
    b8(s.mode);
    b8(s.read_cmd);
    b32(s.read_delay);
    b8(s.filter_file);
    b8(s.filter_channel);
    b8(s.muted);
    b32(s.cdda_playing);
    b32(s.cdda_track);
    b32(s.cdda_lba);
    b32(s.cdda_delay);
    b32(s.cdda_end);
    b32(s.xa_end);
    b32(s.played_lo);
    b32(s.played_hi);
    b32(s.hist_l[0]);
    b32(s.hist_l[1]);
    b32(s.hist_r[0]);
    b32(s.hist_r[1]);
    b8(s.xa_file);
    b8(s.xa_channel);
    b8(s.xa_coding);
    b32(s.xa_active);
    b32(s.divisor);
    b32(s.game_divisor);
    b32(s.instant);
    b8(s.pend_cmd);
    b32(s.pend_active);
    b32(s.pend_cycles);
    b32(s.pend_issued);
    b8(s.q_cmd);
    bytes(s.q_params, 16);
    b32(s.q_count);
    b32(s.q_valid);
    b8(s.parked);
    b8(s.parked_stat);
    if (!ok) return false;

    // When reading, any bytes left over mean another block follows; when writing, the flag from
    // capture decides. The blocks nest, so a blob can end after any of them but cannot skip one.
    const bool ring = Read ? (c->end - c->p) > 0 : s.has_ring;
    if (!ring) return ok;
    u8 tag[4];
    // The tag is preloaded with the expected letters: writing emits them, while reading overwrites
    // them with the blob's own, which the compare below then tests.
    std::memcpy(tag, k_tag_cdf2, 4);
    bytes(tag, 4);
    if (Read && ok && std::memcmp(tag, k_tag_cdf2, 4) != 0) return false;
    s.has_ring = true;
    b32(s.ring_read);
    b32(s.ring_write);
    b32(s.parked_slot);
    b32(s.parked_present);
    for (auto& slot : s.slots) {
        bytes(slot.data, k_slot_bytes);
        b32(slot.position);
        b32(slot.length);
    }
    if (!ok) return false;

    const bool tail = Read ? (c->end - c->p) > 0 : s.has_tail;
    if (!tail) return ok;
    std::memcpy(tag, k_tag_cdf4, 4);
    bytes(tag, 4);
    if (Read && ok && std::memcmp(tag, k_tag_cdf4, 4) != 0) return false;
    s.has_tail = true;
    b8(s.setloc_pending);
    b8(s.header_stale);
    if (!ok) return false;

    const bool volumes = Read ? (c->end - c->p) > 0 : s.has_volumes;
    if (!volumes) return ok;
    std::memcpy(tag, k_tag_cdf5, 4);
    bytes(tag, 4);
    if (Read && ok && std::memcmp(tag, k_tag_cdf5, 4) != 0) return false;
    s.has_volumes = true;
    bytes(s.pending_vol, 4);
    bytes(s.decode_vol, 4);
    if (!ok) return false;

    const bool clock = Read ? (c->end - c->p) > 0 : s.has_clock;
    if (!clock) return ok;
    std::memcpy(tag, k_tag_cdf6, 4);
    bytes(tag, 4);
    if (Read && ok && std::memcmp(tag, k_tag_cdf6, 4) != 0) return false;
    s.has_clock = true;
    b32(s.clock_phase);
    return ok;
}

bool flag01(u32 v) { return v <= 1; }

// The value is judged as signed: 0xFFFF8000 is -32768 and passes, while 0x00008000 is 32768 and
// fails.
bool in_i16(u32 v) {
    const i32 x = as_i32(v);
    return x >= -32768 && x <= 32767;
}

// Every count and index the restore relies on, checked before anything is applied.
bool contents_ok(const Snap& s) {
    // Unsigned compares also catch negative values, which show up here as very large numbers.
    if (s.index > 3 || s.irq_enable > 0x1F || s.irq_flag > 7 || !flag01(s.latched)) return false;
    if (s.present_delay > 0x7FFFFFFFu) return false;
    // response_read may equal response_count, which is a response read to its end; beyond it the
    // restored read position would lie past the stored bytes.
    if (s.param_count > 16 || s.response_count > 16 || s.response_read > s.response_count) return false;
    if (s.last_size > k_slot_bytes) return false;
    if (s.seek_m > 99 || s.seek_s > 59 || s.seek_f > 74) return false;
    if (!flag01(s.seek_far) || !flag01(s.reading)) return false;
    if (s.read_m > 0xFFFF || s.read_s > 59 || s.read_f > 74) return false;
    if (!flag01(s.cdda_playing) || s.cdda_track > 99 || !flag01(s.cdda_end) || !flag01(s.xa_end)) return false;
    for (int i = 0; i < 2; ++i)
        if (!in_i16(s.hist_l[i]) || !in_i16(s.hist_r[i])) return false;
    if (!flag01(s.xa_active)) return false;
    // Compared as signed, so zero and negative limits are refused as well as those above 4096.
    if (as_i32(s.instant) < 1 || as_i32(s.instant) > 4096) return false;
    if (!flag01(s.pend_active) || s.pend_cycles > 0x7FFFFFFFu || !flag01(s.pend_issued)) return false;
    if (s.q_count > 16 || !flag01(s.q_valid) || s.parked > 1) return false;
    if (s.has_ring) {
        // 501 is the stored form of a 500-cycle delay. The three indices must name one of the
        // eight slots.
        if (s.ring_read > 7 || s.ring_write > 7 || s.parked_slot > 7 || s.parked_present > 501) return false;
        for (const auto& slot : s.slots)
            if (slot.length > k_slot_bytes || as_i32(slot.position) < 0 || slot.length < slot.position) return false;
    }
    if (s.has_tail && (s.setloc_pending > 1 || s.header_stale > 1)) return false;
    if (s.has_clock && s.clock_phase >= k_controller_clock_cycle) return false;
    return true;
}

// Fills s and reports whether it may be applied. On failure s can be left half filled, so its
// contents count for nothing unless the result is true.
bool parse(const u8* data, u32 length, Snap& s) {
    if (!data) return false;
    // Just the five known sizes pass, which also keeps length - 3 below from wrapping on a blob
    // shorter than its header.
    if (length != k_base_bytes && length != k_cdf2_bytes && length != k_cdf4_bytes && length != k_cdf5_bytes &&
        length != k_full_bytes)
        return false;
    s = Snap{};
    s.index = data[0];
    s.stat = data[1];
    s.request = data[2];
    PstCursor c = pst_reader(data + 3, length - 3);
    if (!body<true>(&c, s)) return false;
    if (c.p != c.end) return false;
    // The length alone says which blocks must be there. For 23745 bytes, ring and tail are wanted,
    // volumes and clock are not, and body must have found exactly that.
    const bool want_ring = length != k_base_bytes;
    const bool want_tail = length >= k_cdf4_bytes;
    const bool want_volumes = length >= k_cdf5_bytes;
    const bool want_clock = length == k_full_bytes;
    if (s.has_ring != want_ring || s.has_tail != want_tail || s.has_volumes != want_volumes ||
        s.has_clock != want_clock)
        return false;
    return contents_ok(s);
}

// Relies on parse having accepted s: counts and indices are copied without another check, apart
// from the data FIFO's length and position.
void apply(const Snap& s) {
    // Taken once, so all the deadlines rebuilt below share one base and keep their distances from
    // each other.
    const u64 t = now();
    index_reg = s.index;
    stat_reg = s.stat;
    request_reg = s.request;
    irq_enable = s.irq_enable;
    // Must be restored before first_response_posted is worked out below, which reads it.
    irq_flag = s.irq_flag;
    cdrom_intc_request_latched = as_i32(s.latched);
    cdrom_irq_generation = as_i32(s.generation);
    cdrom_intc_latched_generation = as_i32(s.raised_generation);
    cdrom_irq_present_due = s.present_delay > 0 ? t + s.present_delay : 0;
    // Not in the blob: an answer still on its way is a first response when it is INT3 or INT5
    // (the INT5 of a second response or of the lid is taken for one too).
    first_response_posted = answer_hidden() && (irq_flag == 3 || irq_flag == 5) ? 1 : 0;
    std::memcpy(param_fifo, s.params, 16);
    param_count = as_i32(s.param_count);
    std::memcpy(response_fifo, s.response, 16);
    response_read = as_i32(s.response_read);
    response_count = as_i32(s.response_count);
    std::memcpy(s_data_fifo.data, s.fifo, k_slot_bytes);
    // A length past a whole sector, or a position outside the data, leaves the FIFO empty.
    s_data_fifo.length = s.fifo_len > k_slot_bytes ? 0 : as_i32(s.fifo_len);
    // Tested against the length just set, so that assignment has to come first. A stored length of
    // 5000 becomes 0, and then a position of 12 becomes 0 too. A position equal to the length is
    // kept.
    s_data_fifo.position = as_i32(s.fifo_pos) < 0 || as_i32(s.fifo_pos) > s_data_fifo.length ? 0 : as_i32(s.fifo_pos);
    std::memcpy(last_sector_buffer, s.last_buffer, k_slot_bytes);
    last_sector_lba = as_i32(s.last_lba);
    last_sector_size = as_i32(s.last_size);
    last_sector_frame = as_i32(s.last_frame);
    last_sector_mode = s.last_mode_reg;
    last_sector_have_raw = s.last_raw;
    last_sector_raw_mode = s.last_mode;
    last_sector_xa_file = s.last_file;
    last_sector_xa_channel = s.last_channel;
    last_sector_xa_submode = s.last_submode;
    last_sector_xa_coding = s.last_coding;
    seek_min = s.seek_m;
    seek_sec = s.seek_s;
    seek_sect = s.seek_f;
    s_setloc_lba = as_i32(s.setloc_lba);
    setloc_seek_far = as_i32(s.seek_far);
    reading = as_i32(s.reading);
    read_min = as_i32(s.read_m);
    read_sec = as_i32(s.read_s);
    read_sect = as_i32(s.read_f);
    mode_reg = s.mode;
    read_cmd = s.read_cmd;
    read_delay = as_i32(s.read_delay);
    filter_file = s.filter_file;
    filter_channel = s.filter_channel;
    cd_muted = s.muted;
    cdda_playing = as_i32(s.cdda_playing);
    cdda_track = as_i32(s.cdda_track);
    cdda_lba = as_i32(s.cdda_lba);
    cdda_delay = as_i32(s.cdda_delay);
    cdda_data_end_pending = as_i32(s.cdda_end);
    xa_data_end_pending = as_i32(s.xa_end);
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    cdda_sectors_played = static_cast<u64>(s.played_hi) << 32 | s.played_lo;
    for (int i = 0; i < 2; ++i) {
        xa_hist_l[i] = as_i32(s.hist_l[i]);
        xa_hist_r[i] = as_i32(s.hist_r[i]);
    }
    xa_stream_file = s.xa_file;
    xa_stream_channel = s.xa_channel;
    xa_stream_coding = s.xa_coding;
    xa_stream_active = as_i32(s.xa_active);
    g_disc_speed_divisor = as_i32(s.divisor);
    g_game_divisor = as_i32(s.game_divisor);
    g_instant_max_per_frame = as_i32(s.instant);
    pending.command = s.pend_cmd;
    pending.active = as_i32(s.pend_active);
    // A pending command stored with 0 cycles left is due at once, while an inactive one gets 0 as
    // its due cycle.
    pending.due = pending.active ? t + s.pend_cycles : 0;
    pending.issued = as_i32(s.pend_issued);
    queued_cmd.command = s.q_cmd;
    std::memcpy(queued_cmd.parameters, s.q_params, 16);
    queued_cmd.parameter_count = as_i32(s.q_count);
    queued_cmd.valid = as_i32(s.q_valid);
    pending_dataready = s.parked;
    pending_dataready_stat = s.parked_stat;
    // Has no place in the blob, so it is reset instead of keeping a value from before the restore.
    s_cd_timing_pending_seq = -1;

    if (s.has_ring) {
        s_ring_read = as_i32(s.ring_read);
        s_ring_write = as_i32(s.ring_write);
        pending_dataready_slot = as_i32(s.parked_slot);
        pending_present_due = s.parked_present > 0 ? t + s.parked_present - 1 : 0;
        for (i32 i = 0; i < k_ring_slots; ++i) {
            std::memcpy(s_sector_ring[i].data, s.slots[i].data, k_slot_bytes);
            s_sector_ring[i].position = as_i32(s.slots[i].position);
            s_sector_ring[i].length = as_i32(s.slots[i].length);
        }
    } else {
        std::memset(s_sector_ring, 0, sizeof s_sector_ring);
        // A base blob has no ring, so slot 0 gets a copy of the data FIFO and both indices point
        // at it. This needs the FIFO restored and its bounds settled first.
        s_sector_ring[0] = s_data_fifo;
        s_ring_read = s_ring_write = 0;
        pending_dataready_slot = 0;
        pending_present_due = 0;
    }
    setloc_pending = s.has_tail ? s.setloc_pending : 0;
    last_sector_header_stale = s.has_tail ? s.header_stale : 0;
    std::memcpy(cd_pending_vol, s.has_volumes ? s.pending_vol : k_power_on_volume, 4);
    std::memcpy(cd_decode_vol, s.has_volumes ? s.decode_vol : k_power_on_volume, 4);
    // Places the origin so that t minus the origin equals the stored phase: phase 100 at cycle
    // 5000 gives 4900. Without the block the origin is t and the phase starts at 0.
    s_controller_clock_origin = t - (s.has_clock ? s.clock_phase : 0u);

    // The sector deadline is not stored; a stopped read clears it, and a running one with a
    // positive read_delay is due that many cycles from now. Both values must be restored by this
    // point.
    if (!reading)
        s_cd_timing_next_due = 0;
    else if (read_delay > 0)
        s_cd_timing_next_due = t + static_cast<u64>(read_delay);

    s_lid = CdLidState{};
    s_lid_irq_pending = 0;
    // Lid state is not stored either and is inferred from the restored status, but just with a
    // disc image open; otherwise it stays at its defaults.
    if (iso_handle) {
        // Both bits are needed for a lid cycle under way: status 0x11 reopens the lid and
        // schedules its closing, 0x12 sets just the latch, and 0x02 leaves the lid at its
        // defaults.
        if ((stat_reg & 0x11) == 0x11) {
            // A lid cycle was under way: it starts again, without a new interrupt.
            s_lid.lid_open = 1;
            s_lid.shell_open_latch = 1;
            s_lid.close_cycle = t + k_lid_open_cycles;
        } else if (stat_reg & 0x10) {
            s_lid.shell_open_latch = 1;
        }
    }
}

}  // namespace

// Counts by running the writer's own pass, starting at 3 for the header bytes. Since capture
// enables all the blocks, the result does not depend on the drive's state. It overwrites the
// staging Snap.
u32 cdrom_snapshot_bytes() {
    capture(s_stage);
    PstCursor c = pst_counter(3);
    body<false>(&c, s_stage);
    return c.count;
}

// The buffer must have room for k_full_bytes, since the writer is bounded by that constant and not
// by the caller's real size. A null buffer is ignored.
void cdrom_snapshot_write(u8* buffer) {
    if (!buffer) return;
    capture(s_stage);
    buffer[0] = s_stage.index;
    buffer[1] = s_stage.stat;
    buffer[2] = s_stage.request;
    PstCursor c = pst_writer(buffer + 3, k_full_bytes - 3);
    body<false>(&c, s_stage);
}

// Runs the same checks as a restore and leaves the live drive alone, but overwrites the staging
// Snap. cdrom_snapshot_read parses again, so calling this first is optional.
int cdrom_snapshot_validate(const u8* data, u32 length) { return parse(data, length, s_stage) ? 1 : 0; }

// Returns 0 with the drive unchanged when the blob is refused. The devices are notified after
// apply, because by then the deadlines have been replaced.
int cdrom_snapshot_read(const u8* data, u32 length) {
    if (!parse(data, length, s_stage)) return 0;
    apply(s_stage);
    psx_devices_needs_changed();
    return 1;
}

// Works from the live reading and read_delay, so both must hold their restored values before the
// call. The max keeps a negative delay from putting the deadline in the past: -5 counts as 0 and
// the sector is due now. The lid state is cleared whatever the status holds.
void cdrom_resync_deadlines_after_restore() {
    s_cd_timing_next_due = reading ? now() + static_cast<u64>(std::max(0, read_delay)) : 0;
    s_lid = CdLidState{};
    s_lid_irq_pending = 0;
}
