// Memory-card protocol: the 23-state machine for sector reads, sector writes and the
// identification command, the per-slot parking of an interrupted transaction and FLAG.
#include <cstring>

#include "runtime/devices/sio_internal.h"

// Runs one memory-card transaction a byte at a time: each call to mc_process_byte consumes a byte,
// answers through reply and moves mc_state on. After the shared opening states 0 to 3, a read
// passes through 4 to 12, a write through 4, 5 and 13 to 18, and identification through 19 to 22.
// The live variables hold a single transaction; mc_park_live and mc_load_slot swap it with the
// per-slot records.
i32 mc_state = 0;
u32 mc_slot = 0;
u8 mc_cmd = 0;
u16 mc_sector = 0;
u8 mc_sector_msb = 0;
u8 mc_sector_lsb = 0;
u8 mc_data[128] = {};
i32 mc_data_idx = 0;
u8 mc_checksum = 0;
u8 mc_flag = 0x08;
McSlotRecord mc_slots[2] = {};

namespace {

constexpr u8 MC_CMD_READ = 0x52;
constexpr u8 MC_CMD_ID = 0x53;
constexpr u8 MC_CMD_WRITE = 0x57;
constexpr u8 MC_END_GOOD = 0x47;
constexpr u8 MC_END_BAD = 0x4E;
constexpr u8 MC_END_BAD_SECTOR = 0xFF;

// Covers both address bytes and all 128 data bytes, and serves reads and writes alike. A buffer
// filled with 0xFF cancels out, so sector 0x0123 then gives 0x01 ^ 0x23 = 0x22.
u8 sector_xor() {
    u8 x = static_cast<u8>(mc_sector_msb ^ mc_sector_lsb);
    for (u8 b : mc_data) x ^= b;
    return x;
}

bool sector_in_range() { return mc_sector < MC_SECTOR_COUNT; }

void reply(u8 rx, bool ack, i32 next) {
    // The state advances before the answer is handed over, so anything that call reads sees the
    // next state.
    mc_state = next;
    sio_device_answer(rx, ack);
}

void fill_read_buffer() {
    if (!sector_in_range() || memcard_read_sector(mc_slot, mc_sector, mc_data) != 0)
        std::memset(mc_data, 0xFF, sizeof mc_data);
    mc_data_idx = 0;
    mc_checksum = sector_xor();
}

// End status of a completed write: the sector reaches the image and the card file at once.
u8 verify_and_store() {
    // The range test comes first, so a bad sector number reports 0xFF even when the checksum is
    // wrong too. Nothing is written until both tests pass.
    if (!sector_in_range()) return MC_END_BAD_SECTOR;
    if (mc_checksum != sector_xor()) return MC_END_BAD;
    if (memcard_write_sector(mc_slot, mc_sector, mc_data) != 0) return MC_END_BAD;
    memcard_flush(mc_slot);
    return memcard_last_flush_result(mc_slot) == 0 ? MC_END_GOOD : MC_END_BAD;
}

// The data index is kept within the sector buffer whatever a restored state held.
i32 clamp_idx(i32 idx) { return (idx < 0 || idx > 128) ? 128 : idx; }

}  // namespace

void mc_init_state() {
    mc_state = 0;
    for (McSlotRecord& r : mc_slots) {
        std::memset(&r, 0, sizeof r);
        r.flag = 0x08;
    }
}

// Leaves data and flag alone, so dropping a transaction does not reset the slot's FLAG.
void mc_clear_parked_txn(McSlotRecord* r) {
    r->state = 0;
    r->cmd = 0;
    r->sector = 0;
    r->sector_msb = 0;
    r->sector_lsb = 0;
    r->data_idx = 0;
    r->checksum = 0;
}

// Overwrites the live transaction without saving it, so one worth keeping must be parked first.
// mc_slot is not changed here, yet mc_park_live picks its record by it, so the caller must keep
// the two in step.
void mc_load_slot(u32 slot) {
    const McSlotRecord& r = mc_slots[slot & 1];
    mc_state = r.state;
    mc_cmd = r.cmd;
    mc_sector = r.sector;
    mc_sector_msb = r.sector_msb;
    mc_sector_lsb = r.sector_lsb;
    std::memcpy(mc_data, r.data, sizeof mc_data);
    mc_data_idx = r.data_idx;
    mc_checksum = r.checksum;
    mc_flag = r.flag;
}

void mc_park_live() {
    McSlotRecord& r = mc_slots[mc_slot & 1];
    r.state = mc_state;
    r.cmd = mc_cmd;
    r.sector = mc_sector;
    r.sector_msb = mc_sector_msb;
    r.sector_lsb = mc_sector_lsb;
    std::memcpy(r.data, mc_data, sizeof r.data);
    r.data_idx = mc_data_idx;
    r.checksum = mc_checksum;
    r.flag = mc_flag;
    mc_state = 0;
    mc_cmd = 0;
    mc_data_idx = 0;
    mc_checksum = 0;
}

void mc_process_byte(u8 b) {
    // A negative state would become a huge unsigned value and spoil the maximum.
    if (mc_state >= 0 && static_cast<u32>(mc_state) > sio_mc_max_state)
        sio_mc_max_state = static_cast<u32>(mc_state);
    const bool write = mc_cmd == MC_CMD_WRITE;
    switch (mc_state) {
        case 0:
            if (b == 0x81 && memcard_is_present(static_cast<u32>(selected_slot))) {
                // Latched here so that the later sector access uses the slot that was addressed,
                // even if selected_slot changes.
                mc_slot = static_cast<u32>(selected_slot);
                ++sio_mc_ack_count;
                reply(0xFF, true, 1);
            } else {
                reply(0xFF, false, 0);
            }
            break;
        case 1:
            if (b == MC_CMD_READ || b == MC_CMD_ID || b == MC_CMD_WRITE) {
                mc_cmd = b;
                ++sio_mc_cmd_count;
                if (b == MC_CMD_READ) ++sio_mc_read_count;
                reply(mc_flag, true, 2);
            } else {
                reply(0xFF, false, 0);
            }
            break;
        case 2: reply(0x5A, true, 3); break;
        case 3: reply(0x5D, true, mc_cmd == MC_CMD_ID ? 19 : 4); break;
        case 4:
            mc_sector_msb = b;
            reply(0x00, true, 5);
            break;
        case 5:
            mc_sector_lsb = b;
            // High byte first: 0x01 then 0x23 gives sector 0x0123, or 291.
            mc_sector = static_cast<u16>((mc_sector_msb << 8) | mc_sector_lsb);
            if (write) {
                mc_data_idx = 0;
                reply(mc_sector_msb, true, 13);
            } else {
                fill_read_buffer();
                reply(0x00, true, 6);
            }
            break;
        case 6: reply(0x5C, true, 7); break;
        case 7: reply(0x5D, true, 8); break;
        case 8: reply(mc_sector_msb, true, 9); break;
        case 9:
            mc_data_idx = 0;
            reply(mc_sector_lsb, true, 10);
            break;
        case 10: {
            const i32 idx = clamp_idx(mc_data_idx);
            const u8 v = idx < 128 ? mc_data[idx] : 0xFF;
            mc_data_idx = idx < 128 ? idx + 1 : 128;
            reply(v, true, mc_data_idx >= 128 ? 11 : 10);
            break;
        }
        case 11: reply(mc_checksum, true, 12); break;
        case 12:
            reply(sector_in_range() ? MC_END_GOOD : MC_END_BAD_SECTOR, false, 0);
            ++sio_mc_read_done;
            card_read_summary_add();
            break;
        case 13:
            // The sector's low byte is echoed while the first data byte arrives, so storing starts
            // here and state 14 takes the other 127.
            mc_data[0] = b;
            mc_data_idx = 1;
            reply(mc_sector_lsb, true, 14);
            break;
        case 14: {
            const i32 idx = clamp_idx(mc_data_idx);
            if (idx < 128) mc_data[idx] = b;
            mc_data_idx = idx < 128 ? idx + 1 : 128;
            reply(0x00, true, mc_data_idx >= 128 ? 15 : 14);
            break;
        }
        case 15:
            mc_checksum = b;
            // From here mc_checksum holds the end status, not a checksum; state 18 sends it.
            mc_checksum = verify_and_store();
            reply(0x00, true, 16);
            break;
        case 16: reply(0x5C, true, 17); break;
        case 17: reply(0x5D, true, 18); break;
        case 18:
            mc_flag = 0x00;
            reply(mc_checksum, false, 0);
            break;
        case 19: reply(0x04, true, 20); break;
        case 20: reply(0x00, true, 21); break;
        case 21: reply(0x00, true, 22); break;
        case 22: reply(0x80, false, 0); break;
        // An unknown state, such as one from a restored record, ends without an acknowledge and
        // returns to idle.
        default: reply(0xFF, false, 0); break;
    }
}
