// Saved state of the serial port, the pad protocol and the card protocol: one little-endian
// blob of 565 bytes, plus the 561-, 557- and 541-byte forms of earlier layouts.
//
// Restoring parses the whole blob into a staging copy before anything is applied. Its fields are
// taken as they stand: every use of a restored index or state keeps itself inside its table.
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/pst_cursor.h"
#include "runtime/common/log.h"
#include "runtime/devices/sio_internal.h"

namespace {

// Each shorter length is a prefix of the full layout. The base part is 541 bytes, motor state adds
// 16 (557), the steering and motor command pairs add 4 (561), and the lock and personality pairs
// add 4 (565). A blob of LEN_NO_JOGCON bytes therefore lacks the mode bytes as well. These numbers
// must stay in step with the fields that write_all emits.
constexpr u32 LEN_FULL = 565;
constexpr u32 LEN_NO_MODE = 561;
constexpr u32 LEN_NO_JOGCON = 557;
constexpr u32 LEN_BASE = 541;

// Holds the fields at the widths they have in the blob, so the signed 32-bit globals sit here as
// raw u32 until apply casts them back. The has_ flags tell apply which optional tails were
// present; without its flag, a tail's members hold nothing from the blob.
struct Staged {
    u8 tx, rx;
    u16 stat, mode, ctrl, baud;
    u8 type[2];
    u8 connected;
    u32 pad_state, selected_slot;
    u8 response[8];
    u8 response_len, response_idx, current_cmd;
    u8 in_config[2];
    u16 type_req[2];
    u32 mc_state, mc_slot;
    u8 mc_cmd;
    u16 mc_sector;
    u8 mc_msb, mc_lsb;
    u8 mc_data[128];
    u32 mc_data_idx;
    u8 mc_checksum, mc_flag;
    McSlotRecord parked[2];
    u32 active_device, timing_active, shift_active;
    u8 shift_byte;
    u32 shift_remaining, tx_buffered;
    u8 tx_buffer;
    u32 shift_ack_irq_en, buffer_ack_irq_en, pending_ack, ack_remaining, pending_ack_irq_en;
    u32 bus_owner, bus_byte_index, irq_pending, irq_countdown, ack_visible_reads;
    u8 irq_source, irq_slot, irq_delay, irq_mc_state;
    u32 irq_byte_seq;
    bool has_motors, has_jogcon, has_mode;
    u8 rumble_map[2][6];
    u8 rumble_small[2], rumble_large[2];
    u8 jog_steering[2], jog_command[2];
    u8 locked[2], personality[2];
};

// Emits 143 bytes field by field rather than copying the struct, so compiler padding in
// McSlotRecord never reaches the blob. The order must match read_parked.
bool write_parked(PstCursor* c, const McSlotRecord& r) {
    return pst_w_u32(c, static_cast<u32>(r.state)) && pst_w_u8(c, r.cmd) && pst_w_u16(c, r.sector) &&
           pst_w_u8(c, r.sector_msb) && pst_w_u8(c, r.sector_lsb) && pst_w_bytes(c, r.data, 128) &&
           pst_w_u32(c, static_cast<u32>(r.data_idx)) && pst_w_u8(c, r.checksum) &&
           pst_w_u8(c, r.flag);
}

bool read_parked(PstCursor* c, McSlotRecord* r) {
    // The cursor reads unsigned words while the record's fields are signed, hence the two
    // temporaries. They start at zero because a failed read ends the && chain early, yet both are
    // still assigned below. parse then rejects the blob, so such a half-filled record is not
    // applied.
    u32 state = 0, idx = 0;
    const bool ok = pst_r_u32(c, &state) && pst_r_u8(c, &r->cmd) && pst_r_u16(c, &r->sector) &&
                    pst_r_u8(c, &r->sector_msb) && pst_r_u8(c, &r->sector_lsb) &&
                    pst_r_bytes(c, r->data, 128) && pst_r_u32(c, &idx) &&
                    pst_r_u8(c, &r->checksum) && pst_r_u8(c, &r->flag);
    r->state = static_cast<i32>(state);
    r->data_idx = static_cast<i32>(idx);
    return ok;
}

// The single definition of the field order, used both for measuring and for writing. The && chains
// stop at the first write that fails. parse must read the same fields in the same order and
// widths, since the blob carries no tags or names.
bool write_all(PstCursor* c) {
    bool ok = pst_w_u8(c, sio_tx_data) && pst_w_u8(c, sio_rx_data) && pst_w_u16(c, sio_stat) &&
              pst_w_u16(c, sio_mode) && pst_w_u16(c, sio_ctrl) && pst_w_u16(c, sio_baud);
    // The type requests are bytes in memory but take 16 bits here, sign-extended: 0xFF is stored
    // as 0xFFFF and 0x01 as 0x0001. apply keeps the low byte, which gives the original value back.
    // Of the 34-byte pad_response buffer, just the first 8 bytes are saved.
    ok = ok && pst_w_bytes(c, pad_analog, 2) && pst_w_u8(c, pad_connected) &&
         pst_w_u32(c, static_cast<u32>(pad_state)) && pst_w_u32(c, static_cast<u32>(selected_slot)) &&
         pst_w_bytes(c, pad_response, 8) && pst_w_u8(c, pad_response_len) &&
         pst_w_u8(c, pad_response_idx) && pst_w_u8(c, pad_current_cmd) &&
         pst_w_bytes(c, pad_in_config, 2) &&
         pst_w_u16(c, static_cast<u16>(static_cast<i16>(static_cast<i8>(pad_type_req[0])))) &&
         pst_w_u16(c, static_cast<u16>(static_cast<i16>(static_cast<i8>(pad_type_req[1]))));
    ok = ok && pst_w_u32(c, static_cast<u32>(mc_state)) && pst_w_u32(c, mc_slot) &&
         pst_w_u8(c, mc_cmd) && pst_w_u16(c, mc_sector) && pst_w_u8(c, mc_sector_msb) &&
         pst_w_u8(c, mc_sector_lsb) && pst_w_bytes(c, mc_data, 128) &&
         pst_w_u32(c, static_cast<u32>(mc_data_idx)) && pst_w_u8(c, mc_checksum) &&
         pst_w_u8(c, mc_flag) && write_parked(c, mc_slots[0]) && write_parked(c, mc_slots[1]);
    ok = ok && pst_w_u32(c, static_cast<u32>(active_device)) &&
         pst_w_u32(c, static_cast<u32>(g_sio_timing_active)) &&
         pst_w_u32(c, static_cast<u32>(sio_shift_active)) && pst_w_u8(c, sio_shift_byte) &&
         pst_w_u32(c, static_cast<u32>(sio_shift_remaining)) &&
         pst_w_u32(c, static_cast<u32>(sio_tx_buffered)) && pst_w_u8(c, sio_tx_buffer) &&
         pst_w_u32(c, static_cast<u32>(sio_shift_ack_irq_en)) &&
         pst_w_u32(c, static_cast<u32>(sio_tx_buffer_ack_irq_en)) &&
         pst_w_u32(c, static_cast<u32>(sio_pending_ack)) &&
         pst_w_u32(c, static_cast<u32>(sio_ack_remaining)) &&
         pst_w_u32(c, static_cast<u32>(sio_pending_ack_irq_en)) &&
         pst_w_u32(c, static_cast<u32>(sio_bus_owner)) &&
         pst_w_u32(c, static_cast<u32>(sio_bus_byte_index)) &&
         pst_w_u32(c, static_cast<u32>(sio_irq_pending)) &&
         pst_w_u32(c, static_cast<u32>(sio_irq_countdown)) &&
         pst_w_u32(c, static_cast<u32>(sio_ack_visible_reads)) &&
         pst_w_u8(c, sio_irq_pending_source) && pst_w_u8(c, sio_irq_pending_slot) &&
         pst_w_u8(c, sio_irq_pending_delay) && pst_w_u8(c, sio_irq_pending_mc_state) &&
         pst_w_u32(c, sio_irq_pending_byte_seq);
    // The optional tail, in the order in which the longer layouts extend the shorter ones.
    // Inserting or reordering a field here or above would shift the offsets that the 541-, 557-
    // and 561-byte forms rely on.
    ok = ok && pst_w_bytes(c, pad_rumble_map[0], 6) && pst_w_bytes(c, pad_rumble_map[1], 6) &&
         pst_w_bytes(c, pad_rumble_small, 2) && pst_w_bytes(c, pad_rumble_large, 2) &&
         pst_w_bytes(c, pad_jogcon_last_steering, 2) && pst_w_bytes(c, pad_jogcon_motor_command, 2) &&
         pst_w_bytes(c, analog_mode_locked, 2) && pst_w_bytes(c, pad_analog_device, 2);
    return ok;
}

// Fills the staging copy and touches no device state, so a false return leaves the running port as
// it was. The length decides which optional tails are read.
bool parse(const u8* data, u32 length, Staged* s) {
    PstCursor c = pst_reader(data, length);
    bool ok = pst_r_u8(&c, &s->tx) && pst_r_u8(&c, &s->rx) && pst_r_u16(&c, &s->stat) &&
              pst_r_u16(&c, &s->mode) && pst_r_u16(&c, &s->ctrl) && pst_r_u16(&c, &s->baud);
    ok = ok && pst_r_bytes(&c, s->type, 2) && pst_r_u8(&c, &s->connected) &&
         pst_r_u32(&c, &s->pad_state) && pst_r_u32(&c, &s->selected_slot) &&
         pst_r_bytes(&c, s->response, 8) && pst_r_u8(&c, &s->response_len) &&
         pst_r_u8(&c, &s->response_idx) && pst_r_u8(&c, &s->current_cmd) &&
         pst_r_bytes(&c, s->in_config, 2) && pst_r_u16(&c, &s->type_req[0]) &&
         pst_r_u16(&c, &s->type_req[1]);
    ok = ok && pst_r_u32(&c, &s->mc_state) && pst_r_u32(&c, &s->mc_slot) &&
         pst_r_u8(&c, &s->mc_cmd) && pst_r_u16(&c, &s->mc_sector) && pst_r_u8(&c, &s->mc_msb) &&
         pst_r_u8(&c, &s->mc_lsb) && pst_r_bytes(&c, s->mc_data, 128) &&
         pst_r_u32(&c, &s->mc_data_idx) && pst_r_u8(&c, &s->mc_checksum) &&
         pst_r_u8(&c, &s->mc_flag) && read_parked(&c, &s->parked[0]) &&
         read_parked(&c, &s->parked[1]);
    ok = ok && pst_r_u32(&c, &s->active_device) && pst_r_u32(&c, &s->timing_active) &&
         pst_r_u32(&c, &s->shift_active) && pst_r_u8(&c, &s->shift_byte) &&
         pst_r_u32(&c, &s->shift_remaining) && pst_r_u32(&c, &s->tx_buffered) &&
         pst_r_u8(&c, &s->tx_buffer) && pst_r_u32(&c, &s->shift_ack_irq_en) &&
         pst_r_u32(&c, &s->buffer_ack_irq_en) && pst_r_u32(&c, &s->pending_ack) &&
         pst_r_u32(&c, &s->ack_remaining) && pst_r_u32(&c, &s->pending_ack_irq_en) &&
         pst_r_u32(&c, &s->bus_owner) && pst_r_u32(&c, &s->bus_byte_index) &&
         pst_r_u32(&c, &s->irq_pending) && pst_r_u32(&c, &s->irq_countdown) &&
         pst_r_u32(&c, &s->ack_visible_reads) && pst_r_u8(&c, &s->irq_source) &&
         pst_r_u8(&c, &s->irq_slot) && pst_r_u8(&c, &s->irq_delay) &&
         pst_r_u8(&c, &s->irq_mc_state) && pst_r_u32(&c, &s->irq_byte_seq);
    // The base part must end at exactly 541 bytes, whatever the total length. This catches a field
    // added to or dropped from the reads above before the tails are read from the wrong offset.
    if (!ok || c.count != LEN_BASE) return false;

    // Greater-or-equal works because the layouts nest: 561 bytes sets has_motors and has_jogcon
    // but not has_mode, and 541 sets none of them.
    s->has_motors = length >= LEN_NO_JOGCON;
    s->has_jogcon = length >= LEN_NO_MODE;
    s->has_mode = length >= LEN_FULL;
    if (s->has_motors)
        ok = pst_r_bytes(&c, s->rumble_map[0], 6) && pst_r_bytes(&c, s->rumble_map[1], 6) &&
             pst_r_bytes(&c, s->rumble_small, 2) && pst_r_bytes(&c, s->rumble_large, 2);
    if (ok && s->has_jogcon)
        ok = pst_r_bytes(&c, s->jog_steering, 2) && pst_r_bytes(&c, s->jog_command, 2);
    if (ok && s->has_mode)
        ok = pst_r_bytes(&c, s->locked, 2) && pst_r_bytes(&c, s->personality, 2);
    // The reads must use up the blob exactly; leftover bytes count as malformed too.
    return ok && c.count == length;
}

// Cannot fail and does no parsing, so it must run on a staging copy that parse accepted. State the
// blob does not carry is derived from restored fields or set to defaults here.
void apply(const Staged& s) {
    sio_tx_data = s.tx;
    sio_rx_data = s.rx;
    sio_stat = s.stat;
    sio_mode = s.mode;
    sio_ctrl = s.ctrl;
    sio_baud = s.baud;

    // The input history is not part of the blob. Outside a render pass, both ports start a new
    // history generation, with the pressed mask taken from the live button word, which a restore
    // does not change. During a render pass the history is left alone.
    if (!g_psx_render_pass_active) {
        pad_history_reset(0);
        pad_history_reset(1);
    }
    pad_analog[0] = s.type[0];
    pad_analog[1] = s.type[1];
    pad_connected = s.connected;
    pad_state = static_cast<i32>(s.pad_state);
    selected_slot = static_cast<i32>(s.selected_slot);
    // Derived rather than stored. The comparison is unsigned, so a saved slot of -1 arrives as
    // 0xFFFFFFFF and, like 2 or more, gives the all-ones value instead of a port number.
    pad_active_logical = s.selected_slot <= 1 ? s.selected_slot : 0xFFFFFFFFu;
    std::memcpy(pad_response, s.response, 8);
    pad_response_len = s.response_len;
    pad_response_idx = s.response_idx;
    pad_current_cmd = s.current_cmd;
    // A reply longer than 8 bytes was saved without its end, so it cannot be resumed and the pad
    // exchange is reset. This has to follow the assignments above, which would otherwise overwrite
    // the reset state.
    if (s.response_len > 8) pad_protocol_reset();
    pad_in_config[0] = s.in_config[0];
    pad_in_config[1] = s.in_config[1];
    pad_type_req[0] = static_cast<u8>(s.type_req[0]);
    pad_type_req[1] = static_cast<u8>(s.type_req[1]);

    mc_state = static_cast<i32>(s.mc_state);
    mc_slot = s.mc_slot;
    mc_cmd = s.mc_cmd;
    mc_sector = s.mc_sector;
    mc_sector_msb = s.mc_msb;
    mc_sector_lsb = s.mc_lsb;
    std::memcpy(mc_data, s.mc_data, 128);
    mc_data_idx = static_cast<i32>(s.mc_data_idx);
    mc_checksum = s.mc_checksum;
    mc_flag = s.mc_flag;
    mc_slots[0] = s.parked[0];
    mc_slots[1] = s.parked[1];
    active_device = static_cast<i32>(s.active_device);

    g_sio_timing_active = static_cast<i32>(s.timing_active);
    sio_shift_active = static_cast<i32>(s.shift_active);
    sio_shift_byte = s.shift_byte;
    sio_shift_remaining = static_cast<i32>(s.shift_remaining);
    sio_tx_buffered = static_cast<i32>(s.tx_buffered);
    sio_tx_buffer = s.tx_buffer;
    sio_shift_ack_irq_en = static_cast<i32>(s.shift_ack_irq_en);
    sio_tx_buffer_ack_irq_en = static_cast<i32>(s.buffer_ack_irq_en);
    sio_pending_ack = static_cast<i32>(s.pending_ack);
    sio_ack_remaining = static_cast<i32>(s.ack_remaining);
    sio_pending_ack_irq_en = static_cast<i32>(s.pending_ack_irq_en);
    sio_bus_owner = static_cast<i32>(s.bus_owner);
    sio_bus_byte_index = static_cast<i32>(s.bus_byte_index);
    sio_irq_pending = static_cast<i32>(s.irq_pending);
    sio_irq_countdown = static_cast<i32>(s.irq_countdown);
    sio_ack_visible_reads = static_cast<i32>(s.ack_visible_reads);
    sio_irq_pending_source = s.irq_source;
    sio_irq_pending_slot = s.irq_slot;
    sio_irq_pending_delay = s.irq_delay;
    sio_irq_pending_mc_state = s.irq_mc_state;
    sio_irq_pending_byte_seq = s.irq_byte_seq;
    // The trace counter has no field of its own; it resumes from the byte sequence number saved
    // with the pending interrupt.
    sio_trace_seq = s.irq_byte_seq;

    for (u32 p = 0; p < 2; ++p) {
        if (s.has_motors) {
            std::memcpy(pad_rumble_map[p], s.rumble_map[p], 6);
            pad_rumble_small[p] = s.rumble_small[p];
            pad_rumble_large[p] = s.rumble_large[p];
        } else {
            // A 541-byte blob says nothing about the motors, so both ports get this fixed map and
            // zero motor levels rather than keeping what was live before the restore.
            static const u8 k_default_map[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
            std::memcpy(pad_rumble_map[p], k_default_map, 6);
            pad_rumble_small[p] = 0;
            pad_rumble_large[p] = 0;
        }
        if (s.has_jogcon) {
            pad_jogcon_last_steering[p] = static_cast<i8>(s.jog_steering[p]);
            pad_jogcon_motor_command[p] = s.jog_command[p];
        } else {
            pad_jogcon_last_steering[p] = 0;
            pad_jogcon_motor_command[p] = 0;
            pad_jogcon_motor_strength[p] = 0;
        }
        if (s.has_mode) {
            // Stored bytes are normalised: a nonzero lock becomes 1, and a personality other than
            // PAD_TYPE_JOGCON becomes PAD_TYPE_ANALOG.
            analog_mode_locked[p] = s.locked[p] ? 1 : 0;
            pad_analog_device[p] = s.personality[p] == PAD_TYPE_JOGCON ? PAD_TYPE_JOGCON : PAD_TYPE_ANALOG;
        } else {
            analog_mode_locked[p] = 0;
            // Without the mode bytes the personality is inferred from the pad type, so this relies
            // on pad_analog having been restored earlier in this function.
            pad_analog_device[p] = pad_analog[p] == PAD_TYPE_JOGCON ? PAD_TYPE_JOGCON : PAD_TYPE_ANALOG;
        }
    }
}

}  // namespace

// Runs the real writer over a counting cursor, so the reported size follows write_all without a
// separate sum to maintain.
u32 sio_snapshot_bytes() {
    PstCursor c = pst_counter();
    write_all(&c);
    return c.count;
}

// The buffer must have room for LEN_FULL bytes, since the full form is the one written. Returns 0
// for a null buffer or a failed write, 1 otherwise.
int sio_snapshot_write(u8* buffer) {
    if (!buffer) return 0;
    PstCursor c = pst_writer(buffer, LEN_FULL);
    return write_all(&c) ? 1 : 0;
}

// Checks just the pointer and the length: 561 passes, 560 does not. A blob accepted here can still
// be refused by parse.
int sio_snapshot_validate(const u8* data, u32 length) {
    if (!data) return 0;
    return (length == LEN_FULL || length == LEN_NO_MODE || length == LEN_NO_JOGCON ||
            length == LEN_BASE)
               ? 1
               : 0;
}

// Returns 1 once the state has been replaced, and 0 with the state unchanged for a null pointer,
// an unknown length or a parse failure. Only the parse failure is logged.
int sio_snapshot_read(const u8* data, u32 length) {
    if (!sio_snapshot_validate(data, length)) return 0;
    Staged s{};
    if (!parse(data, length, &s)) {
        psx_log_error("serial-port snapshot of %u bytes is malformed; state left unchanged", length);
        return 0;
    }
    apply(s);
    // Called after apply so that the notification comes when the restored state is complete.
    psx_devices_needs_changed();
    return 1;
}

// Writes cumulative end offsets for the 565-byte form; the caller supplies room for five entries,
// and null is ignored. They are literals, so a change of layout must be repeated here.
void sio_snapshot_section_ends(u32 ends[5]) {
    if (!ends) return;
    ends[0] = 10;
    ends[1] = 38;
    // 38 + 147 for the live card transaction + 2 * 143 for the parked records + 4 for
    // active_device = 475, so active_device counts with the card section.
    ends[2] = 475;
    // Ends after sio_ack_visible_reads. The last section holds the 8 bytes of pending-interrupt
    // details and the 24 bytes of optional pad state: 533 + 8 + 24 = 565.
    ends[3] = 533;
    ends[4] = 565;
}
