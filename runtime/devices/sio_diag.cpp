// Serial-port diagnostics: byte and interrupt traces, the card transaction log, the card
// hand-off ring, the arming audit, the card read summary and the card data-write watch.
// Nothing here changes emulation; the rings are static and never allocate.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/sio_internal.h"

// Collects evidence of serial-port activity in static records and counters, and lends them out
// through getters that return pointers into the live arrays. A card transaction is built in one
// working record by sio_txn_begin and sio_txn_note_byte, then copied into its ring by
// sio_txn_close. sio_trace_seq numbers the traced bytes, and transactions store it so that they
// can be matched to the byte trace. The data-write watch works differently: it is armed for one
// byte value, and the first matching RAM store is recorded and disarms it.
u32 sio_trace_seq = 0;
u32 sio_mc_probe_count = 0;
u32 sio_mc_ack_count = 0;
u32 sio_mc_cmd_count = 0;
u32 sio_mc_read_count = 0;
u32 sio_mc_read_done = 0;
u32 sio_mc_last_caller = 0;
u32 sio_mc_abort_count = 0;
u32 sio_mc_abort_state = 0;
u32 sio_mc_abort_ctrl = 0;
u32 sio_mc_max_state = 0;
u32 sio_tx_writes = 0;
u32 sio_tx_gated = 0;
u16 sio_last_ctrl_on_tx = 0;
i32 sio_txn_open = 0;
// Latched by sio_txn_close when a read ends after three bytes.
int s_card_handoff_armed = 0;

// Each ring has an index naming the next slot to write and a running total. Capacities are powers
// of two, so masking with capacity minus one wraps the index: 1048575 + 1 becomes 0 here.
static SioTraceRecord sio_trace_buf[SIO_TRACE_CAP];
static u32 sio_trace_idx = 0;
static SioIrqRecord sio_irq_buf[SIO_IRQ_TRACE_CAP];
static u32 sio_irq_idx = 0;
static u32 sio_irq_seq = 0;
static SioCardTxnRecord sio_txn_buf[SIO_TXN_CAP];
static u32 sio_txn_idx = 0;
static u32 sio_txn_seq = 0;
// The transaction being built; it enters sio_txn_buf only when closed.
static SioCardTxnRecord sio_txn_cur;
static SioCardHandoffRecord s_card_handoff[SIO_HANDOFF_CAP];
static u32 s_card_handoff_idx = 0;
static u32 s_card_handoff_count = 0;
static SioArmAuditRecord s_card_arm_audit_card;
static SioArmAuditRecord s_card_arm_audit_pad;
static SioArmAuditRecord s_card_arm_audit_none;
// Not a ring: it fills once and then keeps its first 32 records until reset.
static card_read_summary_record s_read_summary[CARD_READ_SUMMARY_CAP];
static u32 s_read_summary_count = 0;
static u64 s_read_summary_seq = 0;
static CardDataWriteRecord s_data_writes[CARD_DATA_WRITES_CAP];
static u64 s_data_writes_seq = 0;
static u32 s_data_writes_head = 0;

namespace {

// What the armed watch looks for (byte), plus the card context that is copied unchanged into the
// record when a store matches.
struct DataWriteArm {
    u8 byte;
    u8 state;
    u8 idx;
    u8 slot;
};
DataWriteArm s_arm = {};

u8 parked_state_byte(u32 slot) { return static_cast<u8>(mc_slots[slot].state); }

}  // namespace

bool g_card_data_writes_armed = false;

namespace {
// The capture and the bus's watch bit change together: while armed, the bus hands it RAM stores.
void set_armed(bool on) {
    g_card_data_writes_armed = on;
    // Installed before the watch bit goes on, so the bit is not set without a receiver. Disarming
    // leaves the hook in place, and card_data_writes_note checks the flag itself.
    if (on) g_psx_bus_observers.card_data_write = card_data_writes_note;
    psx_bus_watch_set(k_psx_watch_card_data, on);
}
}  // namespace

u32 sio_diag_guest_fn() { return g_psx_last_fn_entry; }
u32 sio_diag_last_store() { return g_debug_last_store_pc; }
u8 sio_diag_guest_byte_7514() {
    const u8* ram = memory_get_ram_ptr();
    // Without RAM the answer is 0, which a reader cannot tell from a stored zero.
    return ram ? ram[0x7514] : 0;
}

const char* sio_txn_end_name(u32 reason) {
    static const char* const k_names[] = {"open",       "success",       "abort_reselect",
                                          "abort_reset", "abort_slot",    "abort_bad_cmd",
                                          "abort_other"};
    // The bound equals the number of names, whose order must follow SioTxnEnd.
    return reason < 7 ? k_names[reason] : "?";
}

// Runs after the byte has been routed: "before" carries the earlier state, while the globals read
// here already hold the reply and the new card state.
void sio_trace_byte(u8 sent, const SioByteTraceBefore& before, u8 answered_by) {
    SioTraceRecord& r = sio_trace_buf[sio_trace_idx];
    r.seq = sio_trace_seq;
    r.sent = sent;
    r.received = sio_rx_data;
    r.card_state_before = before.card_state;
    r.card_state_after = static_cast<u8>(mc_state);
    r.active_before = before.active;
    r.answered_by = answered_by;
    r.ctrl = sio_ctrl;
    r.guest_fn = sio_diag_guest_fn();
    // An abort during this byte shows up as a change in the counter since "before" was taken.
    r.abort_counted = sio_mc_abort_count != before.aborts ? 1 : 0;
    // Clamped to fit a byte: 1258 is stored as 255, and a negative countdown as 0.
    r.countdown = static_cast<u8>(sio_irq_countdown < 0 ? 0 : (sio_irq_countdown > 255 ? 255 : sio_irq_countdown));
    r.in_exception = psx_get_in_exception() ? 1 : 0;
    r.guest_byte_7514 = sio_diag_guest_byte_7514();
    r.guest_sr = debug_cpu_ptr ? debug_cpu_ptr->cop0[PSX_COP0_SR] : 0;
    r.parked_state[0] = parked_state_byte(0);
    r.parked_state[1] = parked_state_byte(1);
    sio_trace_idx = (sio_trace_idx + 1) & (SIO_TRACE_CAP - 1);
    ++sio_trace_seq;
}

// Mixes two moments: the sio_irq_pending_* values were saved for the waiting interrupt, while the
// active device, control register and guest function are read now.
void sio_irq_trace_record(u32 i_stat_before, u32 i_stat_after) {
    SioIrqRecord& r = sio_irq_buf[sio_irq_idx];
    r.seq = sio_irq_seq;
    r.byte_seq = sio_irq_pending_byte_seq;
    r.i_stat_before = i_stat_before;
    r.i_stat_after = i_stat_after;
    r.card_state = sio_irq_pending_mc_state;
    r.active_device = static_cast<u32>(active_device);
    r.ctrl = sio_ctrl;
    r.guest_fn = sio_diag_guest_fn();
    r.guest_byte_7514 = sio_diag_guest_byte_7514();
    r.source = sio_irq_pending_source;
    r.slot = sio_irq_pending_slot;
    r.delay = sio_irq_pending_delay;
    sio_irq_idx = (sio_irq_idx + 1) & (SIO_IRQ_TRACE_CAP - 1);
    ++sio_irq_seq;
}

// Overwrites the working record without logging it, so a transaction worth keeping must be closed
// first.
void sio_txn_begin() {
    std::memset(&sio_txn_cur, 0, sizeof sio_txn_cur);
    sio_txn_cur.byte_seq_open = sio_trace_seq;
    sio_txn_cur.byte_seq_last = sio_trace_seq;
    sio_txn_cur.fn_open = sio_diag_guest_fn();
    sio_txn_cur.slot = static_cast<u8>(selected_slot);
    // Sector 0 is a real sector, so -1 stands for "not known yet".
    sio_txn_cur.sector = -1;
    sio_txn_cur.end_reason = SIO_TXN_OPEN;
    sio_txn_open = 1;
}

void sio_txn_close(u8 reason, i32 terminal_state) {
    // Makes a repeated close harmless: only the first one logs the transaction.
    if (!sio_txn_open) return;
    SioCardTxnRecord& cur = sio_txn_cur;
    cur.fn_close = sio_diag_guest_fn();
    cur.terminal_state = static_cast<u8>(terminal_state);
    cur.end_reason = reason;
    // A read that gave up after its third byte is where card hand-offs go wrong.
    if (reason == SIO_TXN_ABORT_OTHER && cur.byte_count == 3 && cur.sent[0] == 0x81 &&
        cur.sent[1] == 0x52) {
        s_card_handoff_armed = 1;
        sio_handoff_record(1, 0x52);
    }
    // Numbered at the close, so seq follows the order in which transactions ended.
    cur.seq = sio_txn_seq;
    sio_txn_buf[sio_txn_idx] = cur;
    sio_txn_idx = (sio_txn_idx + 1) & (SIO_TXN_CAP - 1);
    ++sio_txn_seq;
    sio_txn_open = 0;
}

// Adds one byte to the working record and closes it when the card state falls back to 0. It does
// not test sio_txn_open, so sio_txn_begin must have run first.
void sio_txn_note_byte(u8 sent, u8 received, i32 state_before, i32 state_after) {
    SioCardTxnRecord& cur = sio_txn_cur;
    // Only the first 256 bytes are stored, but byte_count goes on and stops at 65535 instead of
    // wrapping.
    if (cur.byte_count < 256) {
        cur.sent[cur.byte_count] = sent;
        cur.received[cur.byte_count] = received;
    }
    if (cur.byte_count < 0xFFFF) ++cur.byte_count;
    // The byte trace record for this byte is appended after it is routed.
    cur.byte_seq_last = sio_trace_seq;
    cur.slot = static_cast<u8>(mc_slot);
    // Keeps the first nonzero command. A byte that arrives in state 0 is passed over, since mc_cmd
    // may still hold the previous transaction's command.
    if (cur.cmd == 0 && mc_cmd != 0 && state_before >= 1) cur.cmd = mc_cmd;
    if (state_before == 0 && state_after == 1) ++cur.acked_addresses;
    // Taken once, from the byte that arrives in state 5; later changes to mc_sector do not alter
    // it.
    if (cur.sector < 0 && state_before == 5) cur.sector = static_cast<i16>(mc_sector);
    // The byte is already counted here, so the three-byte test in sio_txn_close includes it.
    if (state_before != 0 && state_after == 0) {
        u8 reason = SIO_TXN_ABORT_OTHER;
        // The state being left decides the reason: 12 to 0 is a success, 1 to 0 a bad command, and
        // 5 to 0 falls under abort_other.
        if (state_before == 12 || state_before == 18 || state_before == 22) reason = SIO_TXN_SUCCESS;
        else if (state_before == 1) reason = SIO_TXN_ABORT_BAD_CMD;
        sio_txn_close(reason, state_before);
    }
}

void sio_handoff_record(u8 kind, u8 byte) {
    SioCardHandoffRecord& r = s_card_handoff[s_card_handoff_idx];
    r.kind = kind;
    r.byte = byte;
    // Keeps the eleven interrupt lines of I_MASK.
    r.i_mask = static_cast<u16>(i_mask & 0x7FF);
    r.last_store = sio_diag_last_store();
    r.guest_fn = sio_diag_guest_fn();
    r.ctrl = sio_ctrl;
    r.stat = sio_stat;
    r.card_state = static_cast<u32>(mc_state);
    r.cycle = psx_get_cycle_count();
    s_card_handoff_idx = (s_card_handoff_idx + 1) & (SIO_HANDOFF_CAP - 1);
    // Counts every record, including overwritten ones: after 300 the index is 44, the count is 300
    // and the ring holds the last 256.
    ++s_card_handoff_count;
}

// Must run before the card state is reset, because it saves mc_state as the state that was
// aborted.
void sio_count_card_abort(u32 ctrl) {
    ++sio_mc_abort_count;
    sio_mc_abort_state = static_cast<u32>(mc_state);
    sio_mc_abort_ctrl = ctrl;
}

static SioArmAuditRecord* audit_for(i32 device) {
    if (device == SIO_DEV_CARD) return &s_card_arm_audit_card;
    if (device == SIO_DEV_PAD) return &s_card_arm_audit_pad;
    // Any device other than card or pad shares this record.
    return &s_card_arm_audit_none;
}

static void audit_update(SioArmAuditRecord* r, u16 ctrl, u16 stat_before, u16 stat_after,
                         bool acked, bool armed, i32 countdown) {
    ++r->exchanges;
    if (armed) ++r->armed;
    if (!acked) ++r->no_ack;
    // Control bit 12 enables the acknowledge interrupt. An exchange counts here only if it was
    // acknowledged with that bit clear, so it never also counts as no_ack.
    if (acked && !(ctrl & 0x1000)) ++r->irq_disabled;
    r->ctrl = ctrl;
    r->stat_before = stat_before;
    r->stat_after = stat_after;
    r->countdown = countdown;
}

void sio_arm_audit_update(i32 device, u16 ctrl, u16 stat_before, u16 stat_after, bool acked,
                          bool armed) {
    audit_update(audit_for(device), ctrl, stat_before, stat_after, acked, armed, sio_irq_countdown);
}

void sio_card_arm_audit_record(int type, u16 ctrl, u16 stat_before, u16 stat_after, int armed,
                               i32 countdown) {
    // The caller passes no acknowledge flag, so it is inferred from status bit 7, the acknowledge
    // input, or from the interrupt having been armed.
    const bool acked = (stat_after & 0x80) != 0 || armed;
    audit_update(audit_for(type), ctrl, stat_before, stat_after, acked, armed != 0, countdown);
}

// Writes three groups of seven words: card at 0, pad at 7, none at 14. The countdown is left out;
// the card's has its own getter below.
void sio_get_card_arm_audit(u32 out[21]) {
    if (!out) return;
    const SioArmAuditRecord* recs[3] = {&s_card_arm_audit_card, &s_card_arm_audit_pad,
                                        &s_card_arm_audit_none};
    for (u32 i = 0; i < 3; ++i) {
        const SioArmAuditRecord& r = *recs[i];
        u32* o = out + i * 7;
        o[0] = static_cast<u32>(r.exchanges);
        o[1] = static_cast<u32>(r.armed);
        o[2] = static_cast<u32>(r.no_ack);
        o[3] = static_cast<u32>(r.irq_disabled);
        o[4] = r.ctrl;
        o[5] = r.stat_before;
        o[6] = r.stat_after;
    }
}

i32 sio_get_card_arm_countdown_after() { return s_card_arm_audit_card.countdown; }

void card_read_summary_add() {
    if (s_read_summary_count >= CARD_READ_SUMMARY_CAP) return;
    card_read_summary_record& r = s_read_summary[s_read_summary_count++];
    r.seq = s_read_summary_seq++;
    r.cycle = psx_get_cycle_count();
    r.guest_fn = sio_diag_guest_fn();
    r.last_store = sio_diag_last_store();
    r.sector = mc_sector;
    r.slot = static_cast<u8>(mc_slot);
    r.cmd = mc_cmd;
    r.checksum = mc_checksum;
    r.data_idx = static_cast<u8>(mc_data_idx);
    r.dest = 0;
    // Copies the first 16 bytes of the sector buffer as a sample.
    std::memcpy(r.data, mc_data, sizeof r.data);
}

u32 card_read_summary_get(const card_read_summary_record** records) {
    if (records) *records = s_read_summary;
    return s_read_summary_count;
}

void card_read_summary_reset() {
    std::memset(s_read_summary, 0, sizeof s_read_summary);
    s_read_summary_count = 0;
    s_read_summary_seq = 0;
}

void card_read_summary_set_dest(u32 dest) {
    // Applies to the newest stored summary, so it belongs after card_read_summary_add; with none
    // stored it does nothing.
    if (s_read_summary_count) s_read_summary[s_read_summary_count - 1].dest = dest;
}

// Arming again before a match replaces the earlier request.
void card_data_writes_arm(u8 byte, u8 card_state, u8 data_idx, u8 slot) {
    s_arm = DataWriteArm{byte, card_state, data_idx, slot};
    set_armed(true);
}

void card_data_writes_note(u32 address, u32 value, u32 width) {
    // Compares only the low byte, whatever the width: a store of 0x1234 matches an armed 0x34.
    if (!g_card_data_writes_armed || static_cast<u8>(value) != s_arm.byte) return;
    CardDataWriteRecord& r = s_data_writes[s_data_writes_head];
    r.seq = s_data_writes_seq;
    r.cycle = psx_get_cycle_count();
    r.address = address;
    r.last_store = sio_diag_last_store();
    r.guest_fn = sio_diag_guest_fn();
    r.value = value;
    r.card_state = s_arm.state;
    r.data_idx = s_arm.idx;
    r.width = static_cast<u8>(width);
    r.slot = s_arm.slot;
    s_data_writes_head = (s_data_writes_head + 1) & (CARD_DATA_WRITES_CAP - 1);
    ++s_data_writes_seq;
    // One arming gives at most one record; the next capture needs card_data_writes_arm again.
    set_armed(false);
}

u32 card_data_writes_get(const CardDataWriteRecord** ring, u64* seq, u32* head) {
    if (ring) *ring = s_data_writes;
    if (seq) *seq = s_data_writes_seq;
    if (head) *head = s_data_writes_head;
    // Answers how many records are valid, at most 4096, while *seq gives the uncapped total.
    return static_cast<u32>(s_data_writes_seq < CARD_DATA_WRITES_CAP ? s_data_writes_seq
                                                                      : CARD_DATA_WRITES_CAP);
}

// Also cancels a capture that is still waiting for its store.
void card_data_writes_reset() {
    std::memset(s_data_writes, 0, sizeof s_data_writes);
    s_data_writes_seq = 0;
    s_data_writes_head = 0;
    set_armed(false);
}

// Drops an open transaction without adding it to the log.
void sio_diag_close_open_txn_on_init() { sio_txn_open = 0; }

// ---- Getters ----

u32 sio_get_trace(const SioTraceRecord** ring, u32* index) {
    if (ring) *ring = sio_trace_buf;
    if (index) *index = sio_trace_idx;
    // The total ever traced, which can exceed the ring's capacity. The newest record is just
    // before *index, wrapping at 0.
    return sio_trace_seq;
}

u32 sio_get_seq() { return sio_trace_seq; }

u32 sio_get_irq_ring(const SioIrqRecord** ring, u32* index) {
    if (ring) *ring = sio_irq_buf;
    if (index) *index = sio_irq_idx;
    return sio_irq_seq;
}

u32 sio_get_card_txns(const SioCardTxnRecord** ring, u32* index, i32* open) {
    if (ring) *ring = sio_txn_buf;
    if (index) *index = sio_txn_idx;
    if (open) *open = sio_txn_open;
    return sio_txn_seq;
}

// Points at the working record itself, so its contents change with further bytes and are cleared
// by the next sio_txn_begin.
const SioCardTxnRecord* sio_get_card_txn_live() { return sio_txn_open ? &sio_txn_cur : nullptr; }

const SioCardHandoffRecord* sio_get_card_handoff(u32* index, u32* count) {
    if (index) *index = s_card_handoff_idx;
    if (count) *count = s_card_handoff_count;
    return s_card_handoff;
}

u32 sio_card_handoff_cap() { return SIO_HANDOFF_CAP; }
int sio_card_handoff_armed() { return s_card_handoff_armed; }

u32 sio_get_mc_probe_count() { return sio_mc_probe_count; }
u32 sio_get_mc_ack_count() { return sio_mc_ack_count; }
u32 sio_get_mc_cmd_count() { return sio_mc_cmd_count; }
u32 sio_get_mc_read_count() { return sio_mc_read_count; }
u32 sio_get_mc_read_done() { return sio_mc_read_done; }
u32 sio_get_mc_last_caller() { return sio_mc_last_caller; }
u32 sio_get_mc_abort_count() { return sio_mc_abort_count; }
u32 sio_get_mc_abort_state() { return sio_mc_abort_state; }
u32 sio_get_mc_abort_ctrl() { return sio_mc_abort_ctrl; }
u32 sio_get_mc_max_state() { return sio_mc_max_state; }
u32 sio_get_tx_writes() { return sio_tx_writes; }
u32 sio_get_tx_gated() { return sio_tx_gated; }
u16 sio_get_last_ctrl_on_tx() { return sio_last_ctrl_on_tx; }

void sio_get_burst_stats(SioBurstStats* out) {
    if (out) std::memset(out, 0, sizeof *out);
}
