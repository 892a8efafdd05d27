// Serial port 0: registers, the paced byte exchange, routing to pads and cards, the acknowledge
// schedule and the serial interrupt.
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/devices/sio_internal.h"

u8 sio_tx_data = 0;
u8 sio_rx_data = 0xFF;
// 0x0005 is STAT_TX_READY with STAT_TX_IDLE, the idle transmitter. sio_init and a control reset
// put the same value back.
u16 sio_stat = 0x0005;
u16 sio_mode = 0;
u16 sio_ctrl = 0;
u16 sio_baud = 0;
i32 active_device = 0;
i32 selected_slot = 0;
// The byte on the wire: while sio_shift_active is set, sio_shift_remaining counts down in cycles,
// and the device sees the byte only when it runs out.
i32 sio_shift_active = 0;
i32 sio_shift_remaining = 0;
u8 sio_shift_byte = 0;
// The acknowledge interrupt enable is sampled when the byte is written and travels with it, from
// sio_tx_buffer_ack_irq_en through this to sio_pending_ack_irq_en.
i32 sio_shift_ack_irq_en = 0;
i32 sio_tx_buffered = 0;
u8 sio_tx_buffer = 0;
i32 sio_tx_buffer_ack_irq_en = 0;
i32 sio_pending_ack = 0;
i32 sio_ack_remaining = 0;
i32 sio_pending_ack_irq_en = 0;
// Set by the first byte after a select: 0 nobody yet, 1 for 0x81 (card), 2 for 0x01 (pad), 3 for
// any other byte.
i32 sio_bus_owner = 0;
i32 sio_bus_byte_index = 0;
// Gate for sio_advance: nonzero while a shift or an acknowledge is being timed. Code that starts
// either timer must set it, or sio_advance will never move that timer.
i32 g_sio_timing_active = 0;
// How many more status reads will show STAT_ACK. The read that brings it to 0 still returns the
// bit and clears it for the next one.
i32 sio_ack_visible_reads = 0;
i32 sio_irq_pending = 0;
i32 sio_irq_countdown = 0;
u8 sio_irq_pending_source = 0;
u8 sio_irq_pending_slot = 0;
u8 sio_irq_pending_delay = 0;
u8 sio_irq_pending_mc_state = 0;
u32 sio_irq_pending_byte_seq = 0;

static u32 sio_debug_poll_counter = 0;
// -1 means the environment has not been asked yet; after that it holds 0 or 1.
static i32 s_pad_sync_rx = -1;

// The counters from here on are diagnostics: nothing in the exchange branches on them.
u64 s_pace_ack_fires = 0;
u64 s_pace_shift_completes = 0;
u64 s_pace_pad_byte_processed_in_card_data = 0;
u64 s_pace_tx_buffer_promoted = 0;
u64 s_pace_tx_buffer_promoted_during_card = 0;
u64 s_pace_tx_writes_buffered = 0;
u64 s_pace_tx_writes_dropped_busy = 0;
u64 s_sio_advance_called = 0;
u64 s_sio_advance_with_work = 0;

// Presentation hold: armed with the cycle and byte sequence of the last progress seen.
static bool s_hold_armed = false;
static u64 s_hold_cycle = 0;
static u32 s_hold_seq = 0;

namespace {

constexpr u16 STAT_TX_READY = 0x0001;
constexpr u16 STAT_RX_WAITING = 0x0002;
constexpr u16 STAT_TX_IDLE = 0x0004;
constexpr u16 STAT_ACK = 0x0080;
constexpr u16 STAT_IRQ = 0x0200;

constexpr u16 CTRL_TX_ENABLE = 0x0001;
constexpr u16 CTRL_SELECT = 0x0002;
constexpr u16 CTRL_ACK = 0x0010;
constexpr u16 CTRL_RESET = 0x0040;
constexpr u16 CTRL_ACK_IRQ_EN = 0x1000;
constexpr u16 CTRL_PORT = 0x2000;

constexpr int SIO_IRQ_LINE = 7;
constexpr u8 EVENT_DETAIL_SIO = 28;

bool pad_sync_rx_enabled() {
    if (s_pad_sync_rx < 0) s_pad_sync_rx = psx_env_flag("PSX_SIO_PAD_SYNC_RX", false) ? 1 : 0;
    return s_pad_sync_rx != 0;
}

i32 ctrl_port_bit() { return (sio_ctrl & CTRL_PORT) ? 1 : 0; }

// Notes who the coming interrupt belongs to (1 card, 2 otherwise) and the state at that moment.
// ack_arrive reads the source back later, when active_device may already have changed.
void note_irq_annotation(u8 source) {
    sio_irq_pending_source = source;
    sio_irq_pending_slot = static_cast<u8>(selected_slot);
    sio_irq_pending_delay = static_cast<u8>(SIO_ACK_DELAY_CYCLES);
    sio_irq_pending_mc_state = static_cast<u8>(mc_state);
    sio_irq_pending_byte_seq = sio_trace_seq;
}

void raise_sio_irq(int detail_aux) {
    // I_STAT is taken before the raise so that the trace can show whether the line was already
    // pending.
    const u32 before = i_stat;
    psx_irq_raise(SIO_IRQ_LINE, detail_aux);
    event_ring_record_aux(10, EVENT_DETAIL_SIO, static_cast<u32>(detail_aux));
    sio_irq_trace_record(before, i_stat);
}

// The countdown interrupt exists only in restored states; it counts accesses and ticks.
void countdown_step() {
    // A countdown of 0 or less never fires. At 1, this call fires it.
    if (!sio_irq_pending || sio_irq_countdown <= 0) return;
    if (--sio_irq_countdown != 0) return;
    sio_stat |= STAT_TX_READY | STAT_TX_IDLE | STAT_ACK | STAT_IRQ;
    sio_irq_pending = 0;
    sio_ack_visible_reads = 2;
    raise_sio_irq(1);
}

void count_register_access() {
    // The poll comes on accesses 1024, 2048 and so on. sio_reads_repeatable and sio_skip_reads
    // depend on this same period.
    if (++sio_debug_poll_counter % 1024u == 0) debug_server_poll();
}

void start_shift(u8 b, i32 ack_irq_en) {
    sio_shift_active = 1;
    sio_shift_byte = b;
    sio_shift_remaining = SIO_BYTE_SHIFT_CYCLES;
    sio_shift_ack_irq_en = ack_irq_en;
    g_sio_timing_active = 1;
}

bool anything_pending() { return sio_shift_active || sio_tx_buffered || sio_pending_ack; }

// The byte reaches its device only here, at the end of its shift. The answer is in sio_rx_data at
// once, while its acknowledge is taken back out of the status and timed separately. A waiting byte
// then starts shifting straight away, so a shift and an acknowledge can be timed together.
void shift_complete() {
    const u8 b = sio_shift_byte;
    if (b == 0x01 && mc_state >= 10 && mc_state <= 12) ++s_pace_pad_byte_processed_in_card_data;
    sio_shift_active = 0;
    sio_shift_remaining = 0;
    sio_process_byte(b);
    ++s_pace_shift_completes;
    // This must follow sio_process_byte, which may have just selected the card or the pad.
    note_irq_annotation(active_device == SIO_DEV_CARD ? 1 : 2);

    // The acknowledge becomes visible only when it arrives, 170 cycles later.
    const bool acked = (sio_stat & STAT_ACK) != 0;
    sio_stat &= static_cast<u16>(~STAT_ACK);
    if (acked) {
        sio_pending_ack = 1;
        sio_ack_remaining = SIO_ACK_DELAY_CYCLES;
        sio_pending_ack_irq_en = sio_shift_ack_irq_en;
    }
    if (sio_tx_buffered) {
        sio_stat |= STAT_RX_WAITING | STAT_TX_IDLE;
        ++sio_bus_byte_index;
        const u8 next = sio_tx_buffer;
        sio_tx_buffered = 0;
        start_shift(next, sio_tx_buffer_ack_irq_en);
        ++s_pace_tx_buffer_promoted;
        if (sio_bus_owner == 1) ++s_pace_tx_buffer_promoted_during_card;
    } else {
        sio_stat |= STAT_TX_READY | STAT_RX_WAITING | STAT_TX_IDLE;
        // With an acknowledge still on its way the gate stays open, otherwise sio_advance would
        // never deliver it.
        if (!sio_pending_ack) g_sio_timing_active = 0;
    }
}

void ack_arrive() {
    sio_stat |= STAT_ACK;
    sio_pending_ack = 0;
    sio_ack_remaining = 0;
    sio_ack_visible_reads = 2;
    // Either the enable sampled with the byte or the one in the control register now is enough to
    // raise the interrupt. With neither, the guest can still see STAT_ACK by polling.
    if (sio_pending_ack_irq_en || (sio_ctrl & CTRL_ACK_IRQ_EN)) {
        sio_stat |= STAT_IRQ;
        sio_pending_ack_irq_en = 0;
        const u32 before = i_stat;
        psx_irq_raise(SIO_IRQ_LINE, 0);
        event_ring_record_aux(10, EVENT_DETAIL_SIO, 0);
        if (s_card_handoff_armed && (sio_irq_pending_source == 1 || active_device == SIO_DEV_CARD))
            sio_handoff_record(5, sio_rx_data);
        sio_irq_trace_record(before, i_stat);
        ++s_pace_ack_fires;
    }
    if (!anything_pending()) g_sio_timing_active = 0;
}

// A written byte takes one of three ways: dropped while transmit is disabled, answered on the spot
// when the pad sync option covers it, or paced. The paced path holds two bytes. Of three writes
// made during one shift time, the first shifts, the second waits in sio_tx_buffer and the third is
// only counted as dropped.
void transmit(u8 b) {
    ++sio_tx_writes;
    sio_last_ctrl_on_tx = sio_ctrl;
    sio_tx_data = b;
    if (b == 0x81 && (sio_ctrl & CTRL_SELECT)) s_card_handoff_armed = 1;
    if (s_card_handoff_armed && (b == 0x81 || b == 0x52 || b == 0x53 || b == 0x57))
        sio_handoff_record(4, b);

    const bool sync = pad_sync_rx_enabled();
    // The write has already been counted and stored in sio_tx_data, but no device sees it and the
    // bus position does not move.
    if (!(sio_ctrl & CTRL_TX_ENABLE)) {
        ++sio_tx_gated;
        return;
    }

    // Only pad traffic takes the immediate path; bytes for an active card stay paced even with the
    // option on.
    if (sync && active_device != SIO_DEV_CARD &&
        (active_device == SIO_DEV_PAD || b == 0x01 || sio_bus_owner == 2)) {
        const u16 stat_before = sio_stat;
        ++sio_bus_byte_index;
        // Any shift or acknowledge still being timed is abandoned first, so its late completion
        // cannot overwrite the answer made here.
        sio_clear_pacing();
        sio_bus_owner = 2;
        sio_process_byte(b);
        const bool acked = (sio_stat & STAT_ACK) != 0;
        const bool armed = acked && (sio_ctrl & CTRL_ACK_IRQ_EN);
        if (armed) {
            // The mask clears 0x0085: STAT_ACK, STAT_TX_IDLE and STAT_TX_READY. STAT_RX_WAITING
            // stays, so the answer can be read before the acknowledge arrives.
            sio_stat &= 0xFF7A;
            sio_pending_ack = 1;
            sio_ack_remaining = SIO_SYNC_PAD_ACK_CYCLES;
            sio_pending_ack_irq_en = 1;
            g_sio_timing_active = 1;
            note_irq_annotation(2);
            event_ring_record_aux(9, EVENT_DETAIL_SIO, static_cast<u32>(SIO_SYNC_PAD_ACK_CYCLES));
        } else {
            sio_stat |= STAT_TX_READY | STAT_TX_IDLE;
        }
        sio_arm_audit_update(active_device, sio_ctrl, stat_before, sio_stat, acked, armed);
        return;
    }

    // Only the first byte of an exchange names the owner. Later bytes equal to 0x01 or 0x81 are
    // data and leave it alone.
    if (sio_bus_byte_index == 0) sio_bus_owner = (b == 0x81) ? 1 : (b == 0x01) ? 2 : 3;
    ++sio_bus_byte_index;
    const i32 irq_en = (sio_ctrl & CTRL_ACK_IRQ_EN) ? 1 : 0;
    if (!sio_shift_active) {
        sio_stat &= static_cast<u16>(~(STAT_TX_READY | STAT_TX_IDLE));
        start_shift(b, irq_en);
    } else if (!sio_tx_buffered) {
        sio_stat &= static_cast<u16>(~STAT_TX_IDLE);
        sio_tx_buffered = 1;
        sio_tx_buffer = b;
        sio_tx_buffer_ack_irq_en = irq_en;
        ++s_pace_tx_writes_buffered;
    } else {
        ++s_pace_tx_writes_dropped_busy;
    }
}

void clear_parked_and_live_card() {
    mc_state = 0;
    mc_clear_parked_txn(&mc_slots[0]);
    mc_clear_parked_txn(&mc_slots[1]);
}

// The steps run in a fixed order: acknowledge, reset, transmit disable, select rise, select fall.
// Edges are judged from the old value o and the written v, not from sio_ctrl, which a reset has
// already set to 0.
void write_ctrl(u16 v) {
    const u16 o = sio_ctrl;
    sio_ctrl = v;
    if (v & CTRL_ACK) {
        // The mask clears 0x0280, which is STAT_IRQ and STAT_ACK. I_STAT is not touched here.
        sio_stat &= 0xFD7F;
        sio_ack_visible_reads = 0;
    }
    if (v & CTRL_RESET) {
        // The abort is counted and the transaction closed before mc_state is cleared, because both
        // need to know how far the command had got.
        if (mc_state != 0) sio_count_card_abort(v);
        if (sio_txn_open) sio_txn_close(SIO_TXN_ABORT_RESET, mc_state);
        sio_mode = 0;
        sio_ctrl = 0;
        sio_baud = 0;
        sio_stat = 0x0005;
        pad_protocol_reset();
        mc_state = 0;
        mc_slots[0].state = 0;
        mc_slots[1].state = 0;
        active_device = SIO_DEV_NONE;
        sio_irq_pending = 0;
        sio_irq_countdown = 0;
        sio_ack_visible_reads = 0;
        sio_clear_pacing();
    }
    // Disabling transmit in the middle of a byte drops the shift, the buffered byte and the
    // awaited acknowledge. The bus position survives only if select is held across the write.
    // After a reset nothing is pending, so this is passed over.
    if ((o & CTRL_TX_ENABLE) && !(v & CTRL_TX_ENABLE) && anything_pending()) {
        sio_clear_pacing();
        sio_stat |= STAT_TX_READY | STAT_TX_IDLE;
        if (!((o & CTRL_SELECT) && (v & CTRL_SELECT))) {
            sio_bus_owner = 0;
            sio_bus_byte_index = 0;
        }
    }
    // A rising select starts a new exchange, so the next byte written is its first and names the
    // owner.
    if (!(o & CTRL_SELECT) && (v & CTRL_SELECT)) {
        sio_bus_owner = 0;
        sio_bus_byte_index = 0;
    }
    if ((o & CTRL_SELECT) && !(v & CTRL_SELECT)) {
        // Card bookkeeping comes first: the slot's flag is saved and the transaction closed while
        // mc_state and active_device still describe the command that select cut short.
        if (active_device == SIO_DEV_CARD) {
            if (mc_state != 0 && sio_txn_open) sio_txn_close(SIO_TXN_ABORT_OTHER, mc_state);
            mc_slots[mc_slot & 1].flag = mc_flag;
        }
        sio_stat |= STAT_TX_READY | STAT_TX_IDLE;
        clear_parked_and_live_card();
        pad_protocol_reset();
        active_device = SIO_DEV_NONE;
        sio_clear_pacing();
        sio_bus_owner = 0;
        sio_bus_byte_index = 0;
    }
}

// No device answers: the guest reads 0xFF and sees no acknowledge.
void answer_nobody() {
    sio_stat |= STAT_TX_READY | STAT_TX_IDLE;
    sio_stat &= static_cast<u16>(~STAT_ACK);
    mc_state = 0;
    sio_rx_data = 0xFF;
}

void address_pad(u8 b) {
    // A card command under way is parked before the pad takes the port.
    if (mc_state != 0) mc_park_live();
    active_device = SIO_DEV_PAD;
    pad_process_byte(b);
}

void card_byte(u8 b) {
    // The state before the byte is kept so that the transaction log gets both ends of the step.
    const i32 before = mc_state;
    mc_process_byte(b);
    if (sio_txn_open) sio_txn_note_byte(b, sio_rx_data, before, mc_state);
}

}  // namespace

// The next transmit reads the environment again.
void sio_env_cache_reset() { s_pad_sync_rx = -1; }

void sio_device_answer(u8 rx, bool ack) {
    sio_rx_data = rx;
    // STAT_ACK is replaced, not added, so an acknowledge from an earlier byte cannot pass for this
    // one's. For a paced byte, shift_complete then withdraws the bit and delays it.
    sio_stat = static_cast<u16>((sio_stat & ~STAT_ACK) | STAT_TX_READY | STAT_RX_WAITING |
                                STAT_TX_IDLE | (ack ? STAT_ACK : 0));
}

// Stops both timers and empties the buffer, but leaves the status bits, the bus owner and byte
// index, and the restored countdown alone. Callers that need those changed do it themselves.
void sio_clear_pacing() {
    sio_shift_active = 0;
    sio_shift_remaining = 0;
    sio_shift_byte = 0;
    sio_shift_ack_irq_en = 0;
    sio_tx_buffered = 0;
    sio_tx_buffer = 0;
    sio_tx_buffer_ack_irq_en = 0;
    sio_pending_ack = 0;
    sio_ack_remaining = 0;
    sio_pending_ack_irq_en = 0;
    g_sio_timing_active = 0;
}

void sio_init() {
    sio_tx_data = 0;
    sio_rx_data = 0xFF;
    sio_stat = 0x0005;
    sio_mode = 0;
    sio_ctrl = 0;
    sio_baud = 0;
    pad_init_ports();
    mc_init_state();
    active_device = SIO_DEV_NONE;
    selected_slot = 0;
    sio_irq_pending = 0;
    sio_irq_countdown = 0;
    sio_ack_visible_reads = 0;
    sio_clear_pacing();
    sio_bus_owner = 0;
    sio_bus_byte_index = 0;
    s_hold_armed = false;
    sio_diag_close_open_txn_on_init();
}

// Routes one byte by who holds the port. With nobody there, 0x01 addresses the pad, 0x81 the card,
// and any other byte can only continue a card command already open in that slot. Once the pad
// holds the port, all bytes go to it. For the trace, answered is 1 for the pad, 2 for the card and
// 0 for nobody.
void sio_process_byte(u8 b) {
    // Taken before routing, which may change all three values.
    const SioByteTraceBefore before{static_cast<u8>(mc_state), static_cast<u8>(active_device),
                                    sio_mc_abort_count};
    u8 answered = 0;
    if (active_device == SIO_DEV_NONE) {
        // The port bit is sampled only when no device holds the port, so changing CTRL_PORT in the
        // middle of an exchange does not move it to the other slot.
        selected_slot = ctrl_port_bit();
        if (b == 0x01) {
            address_pad(b);
            answered = 1;
        } else if (b == 0x81) {
            mc_load_slot(static_cast<u32>(selected_slot));
            // A fresh 0x81 always starts over: a command left open in the slot is counted as
            // aborted and closed before the new one begins.
            if (mc_state != 0) {
                sio_count_card_abort(sio_ctrl);
                if (sio_txn_open) sio_txn_close(SIO_TXN_ABORT_RESELECT, mc_state);
                mc_state = 0;
            }
            ++sio_mc_probe_count;
            sio_mc_last_caller = sio_diag_guest_fn();
            mc_slot = static_cast<u32>(selected_slot);
            active_device = SIO_DEV_CARD;
            if (!sio_txn_open) sio_txn_begin();
            card_byte(b);
            answered = 2;
        } else {
            mc_load_slot(static_cast<u32>(selected_slot));
            // The loaded command must belong to the selected slot. If it belongs to the other one,
            // its transaction is closed and nobody answers.
            if (mc_state != 0 && mc_slot == static_cast<u32>(selected_slot)) {
                active_device = SIO_DEV_CARD;
                if (!sio_txn_open) sio_txn_begin();
                card_byte(b);
                answered = 2;
            } else {
                if (mc_state != 0 && sio_txn_open) sio_txn_close(SIO_TXN_ABORT_SLOT, mc_state);
                answer_nobody();
            }
        }
    } else if (active_device == SIO_DEV_PAD) {
        pad_process_byte(b);
        answered = 1;
    } else if (mc_state != 0) {
        card_byte(b);
        answered = 2;
    } else if (b == 0x81) {
        if (!sio_txn_open) sio_txn_begin();
        card_byte(b);
        answered = 2;
    } else {
        // The card is selected but idle and this is not its address, so the port is released. A
        // 0x01 then reaches the pad without a new select.
        active_device = SIO_DEV_NONE;
        selected_slot = ctrl_port_bit();
        if (b == 0x01) {
            address_pad(b);
            answered = 1;
        } else {
            sio_stat |= STAT_TX_READY | STAT_TX_IDLE;
            sio_stat &= static_cast<u16>(~STAT_ACK);
            sio_rx_data = 0xFF;
        }
    }
    sio_trace_byte(b, before, answered);
}

u32 sio_read(u32 address) {
    count_register_access();
    // The countdown steps before the register is looked at, so the read that ends it already sees
    // the new status bits.
    countdown_step();
    // No register read changes what the counting devices have timed (the debugger's poll may).
    if (sio_debug_poll_counter % 1024u != 0)
        psx_devices_access_kept_timing();
    else
        psx_devices_needs_changed();
    // Dropping the top three bits makes the cached and uncached mirrors match: 0xBF801040 becomes
    // 0x1F801040.
    switch (address & 0x1FFFFFFFu) {
        case SIO_REG_DATA: {
            const u8 v = sio_rx_data;
            // Only the flag is cleared. The byte stays in sio_rx_data, and a second read returns
            // it again.
            sio_stat &= static_cast<u16>(~STAT_RX_WAITING);
            if (mc_state >= 10 && mc_state <= 12)
                card_data_writes_arm(v, static_cast<u8>(mc_state), static_cast<u8>(mc_data_idx),
                                     static_cast<u8>(mc_slot));
            return v;
        }
        case SIO_REG_STAT: {
            // The value is copied before the acknowledge expires: with sio_ack_visible_reads at 2,
            // this read and the next show STAT_ACK and the third does not.
            const u16 v = sio_stat;
            if (sio_ack_visible_reads > 0 && --sio_ack_visible_reads == 0)
                sio_stat &= static_cast<u16>(~STAT_ACK);
            return v;
        }
        case SIO_REG_MODE: return sio_mode;
        case SIO_REG_CTRL: return sio_ctrl;
        case SIO_REG_BAUD: return sio_baud;
        default: return 0;
    }
}

void sio_write(u32 address, u32 value) {
    count_register_access();
    debug_server_log_sio_write(address, value, 4);
    const u16 v = static_cast<u16>(value);
    switch (address & 0x1FFFFFFFu) {
        case SIO_REG_DATA: transmit(static_cast<u8>(value)); break;
        case SIO_REG_MODE: sio_mode = v & 0x13Fu; break;  // bits 6-7 and 9-15 read 0
        case SIO_REG_CTRL: write_ctrl(v); break;
        case SIO_REG_BAUD: sio_baud = v; break;
        default: break;
    }
    // Stepped after the write takes effect, so a control reset cancels the countdown before it can
    // fire.
    countdown_step();
}

// Spends n cycles event by event, so the result does not depend on how a caller slices time. With
// 100 left on the shift, 30 on the acknowledge and n = 120, the acknowledge arrives after 30 and
// the shift completes after 70 more. If that byte is acknowledged and none is buffered, the last
// 20 cycles bring the new delay from 170 to 150.
void sio_pace_walk(i32 n) {
    for (;;) {
        if (!sio_shift_active && !sio_pending_ack) return;
        // Events already due fire before any time passes; the shift goes first.
        if (sio_shift_active && sio_shift_remaining <= 0) {
            shift_complete();
            continue;
        }
        if (sio_pending_ack && sio_ack_remaining <= 0) {
            ack_arrive();
            continue;
        }
        // Tested after the due events, so even a call with n = 0 fires a timer that has already
        // run out.
        if (n <= 0) return;
        // On a tie the shift counts as first, matching the order in which due events fire above.
        const bool shift_first =
            sio_shift_active && (!sio_pending_ack || sio_shift_remaining <= sio_ack_remaining);
        const i32 t = shift_first ? sio_shift_remaining : sio_ack_remaining;
        const i32 step = t <= n ? t : n;
        if (sio_shift_active) sio_shift_remaining -= step;
        if (sio_pending_ack) sio_ack_remaining -= step;
        n -= step;
        if (t > step) return;  // neither timer fell within the budget
    }
}

void sio_advance(i32 cycles) {
    if (cycles == 0) return;
    ++s_sio_advance_called;
    if (!g_sio_timing_active) return;
    ++s_sio_advance_with_work;
    sio_pace_walk(cycles);
}

// Unlike sio_advance, this ignores the timing gate and also steps the restored countdown, once per
// call whatever the number of cycles.
void sio_tick(i32 cycles) {
    if (cycles > 0) sio_pace_walk(cycles);
    countdown_step();
}

void sio_tick_quantum() {
    sio_pace_walk(64);
    countdown_step();
}

u32 sio_cycles_to_irq(u32 irq_mask) {
    if (!(irq_mask & (1u << SIO_IRQ_LINE))) return 0xFFFFFFFFu;
    u32 best = 0xFFFFFFFFu;
    auto consider = [&best](i32 v) {
        // Timers at 0 or below are left out, so a result of 0xFFFFFFFF does not prove the port
        // idle. The callers below test the flags as well.
        if (v > 0 && static_cast<u32>(v) < best) best = static_cast<u32>(v);
    };
    if (sio_irq_pending) consider(sio_irq_countdown);
    if (sio_pending_ack && g_sio_timing_active) consider(sio_ack_remaining);
    if (sio_shift_active && g_sio_timing_active) consider(sio_shift_remaining);
    return best;
}

bool sio_step_idle() {
    u32 need = 0;
    return sio_step_idle_need(&need);
}

bool sio_step_idle_need(u32* need) {
    *need = sio_cycles_to_irq(1u << SIO_IRQ_LINE);
    // The second test catches a timer that is already due, which sio_cycles_to_irq does not
    // report.
    return *need == 0xFFFFFFFFu && (!g_sio_timing_active || (!sio_shift_active && !sio_pending_ack));
}

// True when stepping fewer than *need cycles would only lower the timers. A running countdown
// makes it false because it moves per call and not per cycle, and so does a timer already due,
// which the next step would fire.
bool sio_step_counts_only(u32* need, bool* idle) {
    *need = sio_cycles_to_irq(1u << SIO_IRQ_LINE);
    *idle = *need == 0xFFFFFFFFu && (!g_sio_timing_active || (!sio_shift_active && !sio_pending_ack));
    if (sio_irq_pending && sio_irq_countdown > 0) return false;
    if (!g_sio_timing_active) return true;
    return (!sio_shift_active || sio_shift_remaining > 0) && (!sio_pending_ack || sio_ack_remaining > 0);
}

// How many status reads can follow with the same answer and no effect but the access count. It is
// 0 while reads run the countdown or use up the acknowledge. Otherwise it stops short of the next
// debugger poll: at a count of 1000 it gives 23, and the 24th read would poll.
u32 sio_reads_repeatable() {
    if ((sio_irq_pending && sio_irq_countdown > 0) || sio_ack_visible_reads > 0) return 0;
    return 1023u - sio_debug_poll_counter % 1024u;
}

// Accounts for reads that were not made. n must not exceed sio_reads_repeatable, or a debugger
// poll would be stepped over.
void sio_skip_reads(u32 n) { sio_debug_poll_counter += n; }

int sio_card_protocol_active() {
    // A command parked in either slot counts as well as the live one.
    return (mc_state != 0 || mc_slots[0].state != 0 || mc_slots[1].state != 0) ? 1 : 0;
}

// Holds while a card command makes progress, meaning sio_trace_seq keeps changing. Each change
// restarts the limit. Once SIO_PRESENT_HOLD_LIMIT cycles pass without one, the answer stays 0
// until the sequence moves or the card goes idle and disarms the hold.
int sio_hold_present_for_card() {
    if (!sio_card_protocol_active()) {
        s_hold_armed = false;
        return 0;
    }
    const u64 now = psx_get_cycle_count();
    if (s_hold_armed && s_hold_seq == sio_trace_seq)
        return (now - s_hold_cycle < SIO_PRESENT_HOLD_LIMIT) ? 1 : 0;
    s_hold_armed = true;
    s_hold_cycle = now;
    s_hold_seq = sio_trace_seq;
    return 1;
}

// Records only real changes of the serial line's mask bit, 2 when it is enabled and 3 when it is
// disabled, and only once a 0x81 has armed the handoff log.
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask) {
    if (!s_card_handoff_armed) return;
    const u32 bit = 1u << SIO_IRQ_LINE;
    if (!(old_mask & bit) && (new_mask & bit)) sio_handoff_record(2, 0);
    if ((old_mask & bit) && !(new_mask & bit)) sio_handoff_record(3, 0);
}

// The peeks have none of sio_read's effects: no access is counted, no countdown stepped, no
// visible acknowledge used up.
u16 sio_peek_stat() { return sio_stat; }
u16 sio_peek_ctrl() { return sio_ctrl; }
u8 sio_peek_rx_data() { return sio_rx_data; }
i32 sio_peek_ack_visible_reads() { return sio_ack_visible_reads; }

// The caller provides all 16 entries, and their positions are the interface. Entries 0, 1, 11 and
// 15 are constants.
void sio_get_pace_state(i64 out[16]) {
    if (!out) return;
    out[0] = 1;
    out[1] = 64;
    out[2] = sio_shift_active;
    out[3] = sio_shift_remaining;
    out[4] = sio_tx_buffered;
    out[5] = sio_pending_ack;
    out[6] = sio_ack_remaining;
    out[7] = sio_bus_owner;
    out[8] = sio_bus_byte_index;
    out[9] = static_cast<i64>(s_pace_tx_writes_buffered);
    out[10] = static_cast<i64>(s_pace_tx_writes_dropped_busy);
    out[11] = 0;
    out[12] = static_cast<i64>(s_pace_tx_buffer_promoted);
    out[13] = static_cast<i64>(s_pace_tx_buffer_promoted_during_card);
    out[14] = static_cast<i64>(s_pace_pad_byte_processed_in_card_data);
    out[15] = 0;
}

u64 sio_get_advance_called() { return s_sio_advance_called; }
u64 sio_get_advance_with_work() { return s_sio_advance_with_work; }

void sio_get_freeze_diag(i32* countdown_pending, i32* countdown, u16* stat, u16* ctrl,
                         i32* card_active) {
    // Each output is optional; a null pointer skips it.
    if (countdown_pending) *countdown_pending = sio_irq_pending;
    if (countdown) *countdown = sio_irq_countdown;
    if (stat) *stat = sio_stat;
    if (ctrl) *ctrl = sio_ctrl;
    if (card_active) *card_active = sio_card_protocol_active();
}
