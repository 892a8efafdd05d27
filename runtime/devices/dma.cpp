// DMA controller: registers, channel starts, the per-channel timing model, completion and the
// DMA interrupt, and the host-side CD write.
//
// MDEC and CD-ROM words move inside dma_advance as guest time passes; GPU block transfers move
// at once and complete when the console's transfer of as many words would end.
// One unchopped block holds the CPU until then; chopped, the CPU runs on. In sync mode 1 the CPU
// is held for the words and runs while the DMA waits for the device's next request and takes
// the bus back for the next block. SPU words move at once and complete 48 cycles a word later,
// the CPU running meanwhile; PIO and the ordering-table clear complete at once. The GPU
// linked-list walk lives in gpu_dma.cpp.
#include <cstdio>
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/ram_written.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/dma_internal.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws.h"

u32 s_dma_ch_initiator_pc[DMA_CHANNELS] = {};

DmaControllerState s_dma = {};
u32 s_dma_delayed_mask = 0;

namespace {

bool real_cdrom_dma_ready() { return cdrom_dma_ready(); }
bool real_cdrom_dma_data_expected() { return cdrom_dma_data_expected(); }

const DmaDevices k_real_devices = {
    gpu_write_gp0,
    gpu_set_gp0_source,
    gpu_read_gpuread,
    gpu_set_gp0_linked_list_node,
    gpu_ws_begin_linked_list,
    gpu_ws_end_linked_list,
    gpu_ws_prepass_linked_list,
    gpu_ws_restore_linked_list_rank,
    gpu_ws_validate_linked_list_header,
    gpu_ws_validate_linked_list_node,
    spu_dma_write,
    spu_dma_read,
    real_cdrom_dma_ready,
    cdrom_dma_read,
    cdrom_dma_sector_word_count,
    cdrom_get_setloc_lba,
    cdrom_debug_snapshot,
    real_cdrom_dma_data_expected,
    cdrom_dma_words_buffered,
};

constexpr u32 k_cd_window_lo = 0x1C0000u;  // CD data landing here is not captured
constexpr u32 k_cd_window_hi = 0x1FFFFFu;

bool outside_cd_window(u32 a) { return a < k_cd_window_lo || a > k_cd_window_hi; }

u32 sat_add(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

u32 sync_mode(u32 chcr) { return (chcr >> 9) & 3u; }

constexpr u32 k_chcr_chopping = 1u << 8;

// The console's DMA clocks per 0x100 words, by channel: the per-block overhead is part of the
// rate. The device's own pace (decoding, drawing, the drive) is not in it. The MDEC and CD-ROM
// channels move their words in dma_advance at their devices' pace, the SPU, PIO and OTC
// channels keep times of their own (complete_after): none of them reads it.
constexpr u32 k_clocks_per_256_words[DMA_CHANNELS] = {0x110, 0x110, 0x110, 0x1800, 0, 0, 0x110};

// The SPU takes each word into sound RAM: its transfers complete 48 cycles a word on.
constexpr u32 k_spu_cycles_per_word = 48;

// VRAM to RAM the GPU sends its words slower than the bus takes them: the console's
// 320 x 240 reads (38,400 words) take about 19,500 cycles more each than at the bus's rate.
constexpr u32 k_gpu_read_clocks_per_256_words = 0x192;

// In sync mode 1 every block waits for the device's request and then for the bus: the DMA
// gives the bus back after a block and takes it again for the next one, about 10 cycles a
// block on the console whatever the block's size.
constexpr u32 k_block_cycles = 10;
// A chopped transfer takes the bus back for each DMA window: about 6 cycles a window.
constexpr u32 k_window_cycles = 6;
// In sync mode 1 the GPU asks for the first block of an upload about 120 cycles after the start
// (in sync mode 0 the DMA does not wait for it): the console's 2,048-word uploads take 22,819
// cycles in blocks of 1 word and 2,471 in blocks of 128, against 2,196 in one block.
constexpr u32 k_gpu_first_request_cycles = 120;


u32 clamp_cycles(u64 cycles) { return cycles > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(cycles); }

struct TransferTime {
    u32 total;  // from the start to the completion
    u32 held;   // of which the CPU waits for the bus, when nothing leaves it its windows
};

// Guest time of a transfer of `words` words. A chopped one-block transfer runs in windows of
// 2^n words with 2^m CPU cycles between them.
TransferTime transfer_time(u32 ch, u32 words, u32 bcr, u32 chcr) {
    const u32 rate = ch == 2 && !(chcr & 1u) ? k_gpu_read_clocks_per_256_words : k_clocks_per_256_words[ch];
    const u64 bus = (static_cast<u64>(words) * rate + 255u) / 256u;
    TransferTime t{};
    if (sync_mode(chcr) == 1) {
        const u64 hi = bcr >> 16;
        const u64 blocks = hi ? hi : 1u;
        const u64 first = ch == 2 && (chcr & 1u) ? k_gpu_first_request_cycles : 0u;
        t.total = clamp_cycles(bus + blocks * k_block_cycles + first);
        t.held = clamp_cycles(bus);
    } else {
        u64 cycles = bus;
        bool chopped = false;
        if (sync_mode(chcr) == 0 && (chcr & k_chcr_chopping)) {
            const u64 dma_window = 1ull << ((chcr >> 16) & 7u);
            const u64 cpu_window = 1ull << ((chcr >> 20) & 7u);
            const u64 windows = (words + dma_window - 1u) / dma_window;
            cycles += windows * k_window_cycles;
            if (windows > 1) cycles += (windows - 1u) * cpu_window;
            chopped = true;
        }
        t.total = clamp_cycles(cycles);
        t.held = chopped ? 0u : t.total;
    }
    if (t.total == 0) t.total = 1;
    if (t.held > t.total) t.held = t.total;
    return t;
}

// Word count of MDEC, SPU and PIO transfers, the trace and the length check.
u32 word_count_rule(u32 bcr, u32 chcr) {
    const u32 lo = bcr & 0xFFFFu, hi = bcr >> 16;
    const u32 l = lo ? lo : 0x10000u;
    if (sync_mode(chcr) == 1) return l * (hi ? hi : 1u);
    return l;
}

void clear_delayed(u32 ch) {
    s_dma.delayed_complete[ch] = DmaDelayedCompletion{};
    s_dma_delayed_mask &= ~(1u << ch);
}

void schedule_delayed(u32 ch, u32 words, u32 cycles) {
    DmaDelayedCompletion& d = s_dma.delayed_complete[ch];
    d.pending = 1;
    d.words = words;
    d.cycles_left = cycles;
    s_dma_delayed_mask |= 1u << ch;
    event_ring_record_aux(EV_DMA_SCHED, static_cast<u8>(ch), s_dma.channels[ch].chcr);
}

// Cycles the start being served holds the CPU for (0: it holds nothing).
u32 s_start_held = 0;

// Completion of an immediate transfer: at once inside a render pass, for PIO and for the
// ordering-table clear, else after its time.
void complete_after(u32 ch, u32 words, const DmaChannel& c) {
    if (g_psx_render_pass_active || ch == 5 || ch == 6) {
        complete_transfer(ch);
        return;
    }
    if (ch == 4) {
        // The CPU is not held: it runs while the sound RAM takes the words.
        schedule_delayed(ch, words, clamp_cycles(static_cast<u64>(words) * k_spu_cycles_per_word));
        return;
    }
    const TransferTime t = transfer_time(ch, words, c.bcr, c.chcr);
    schedule_delayed(ch, words, t.total);
    s_start_held = t.held;
}

// While the DMA keeps the bus the CPU waits: guest time runs on before the store that started
// the transfer returns. A one-block transfer ends there, so the program's next look at the
// channel finds it done; a sync-mode-1 transfer's completion comes later, after the waits
// between its blocks, in which the CPU runs. Inside the device step, a replay or frozen time
// nothing is held.
void hold_cpu(u32 ch, u32 held) {
    DmaDelayedCompletion& d = s_dma.delayed_complete[ch];
    if (!d.pending || held == 0) return;
    if (psx_in_device_service || g_ls_replay_active || g_psx_guest_time_frozen) return;
    const u32 words = d.words;
    const u32 rest = d.cycles_left > held ? d.cycles_left - held : 0u;
    clear_delayed(ch);
    psx_advance_cycles(held);
    psx_devices_service_to_now();  // the other devices reach the end of the hold
    if (rest) {
        schedule_delayed(ch, words, rest);
        psx_devices_needs_changed();  // the hold's service found nothing pending
    } else {
        complete_transfer(ch);
    }
}

// ---- Channel bodies ----

void start_mdec(u32 ch, u32 words) {
    DmaAsyncTransfer& r = s_dma.mdec_async[ch];
    if (r.active) return;
    r = DmaAsyncTransfer{};
    r.active = 1;
    r.total_words = words;
    r.remaining_words = words;
    const u32 a = dma_first_address(s_dma.channels[ch].madr);
    if (ch == 0)
        mdec_debug_dma_in_start(a);
    else
        mdec_debug_dma_out_start(a);
    r.started = 1;
}

void start_gpu(DmaChannel& c) {
    const u32 lo = c.bcr & 0xFFFFu, hi = c.bcr >> 16;
    const u32 mode = sync_mode(c.chcr);
    u32 n = 0;
    if (!(c.chcr & 1u)) {
        // VRAM read: only sync mode 1 moves data.
        if (mode != 1) {
            complete_transfer(2);
            return;
        }
        n = lo * hi;
    } else {
        n = mode == 1 ? lo * hi : (lo ? lo : 0x10000u);
    }
    u32 a = dma_first_address(c.madr);
    if (n == 0) {
        c.madr = a;
        complete_transfer(2);
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        const u32 ra = dma_ram_address(a);
        if (c.chcr & 1u) {
            const u32 w = psx_read_word(ra);
            s_dma_dev->gpu_set_gp0_source(ra);
            s_dma_dev->gpu_write_gp0(w);
        } else {
            psx_write_word(ra, s_dma_dev->gpu_read_gpuread());
        }
        a = dma_step_address(a, c.chcr);
    }
    c.madr = a;
    complete_after(2, n, c);
}

void start_cdrom(DmaChannel& c) {
    if (c.chcr & 1u) {
        // The drive cannot be written: the start only clears the busy bit.
        c.chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
        return;
    }
    DmaAsyncTransfer& r = s_dma.cdrom_async;
    if (r.active) return;
    const u32 lo = c.bcr & 0xFFFFu, hi = c.bcr >> 16;
    u32 words = 0;
    if (lo == 0)
        words = s_dma_dev->cdrom_dma_sector_word_count();
    else if (sync_mode(c.chcr) == 1)
        words = lo * (hi ? hi : 1u);
    else
        words = lo;
    r = DmaAsyncTransfer{};
    r.active = 1;
    r.total_words = words;
    r.remaining_words = words;
    r.start_address = dma_ram_address(dma_first_address(c.madr));
    cdrom_dma_history_open(r.start_address, words);
    if (words == 0) {
        finish_cdrom_dma_capture(r.start_address, 1);
        r = DmaAsyncTransfer{};
        clear_delayed(3);
        complete_transfer(3);
    }
}

void start_spu(DmaChannel& c, u32 words) {
    const u32 start = dma_first_address(c.madr);
    u32 a = start;
    if (c.chcr & 1u) {
        for (u32 i = 0; i < words; ++i) {
            s_dma_dev->spu_dma_write(psx_read_word(dma_ram_address(a)));
            a = dma_step_address(a, c.chcr);
        }
        audio_trace_event(8, static_cast<i32>(words), start);
    } else {
        for (u32 i = 0; i < words; ++i) {
            psx_write_word(dma_ram_address(a), s_dma_dev->spu_dma_read());
            a = dma_step_address(a, c.chcr);
        }
        audio_trace_event(11, static_cast<i32>(words), start);
    }
    c.madr = a;
    complete_after(4, words, c);
}

void start_pio(DmaChannel& c, u32 words) {
    u32 a = dma_first_address(c.madr);
    for (u32 i = 0; i < words; ++i) {
        if (c.chcr & 1u)
            (void)psx_read_word(dma_ram_address(a));
        else
            psx_write_word(dma_ram_address(a), 0);
        a = dma_step_address(a, c.chcr);
    }
    c.madr = a;
    complete_after(5, words, c);
}

void start_otc(DmaChannel& c) {
    const u32 lo = c.bcr & 0xFFFFu;
    const u32 n = lo ? lo : 0x10000u;
    u32 a = dma_first_address(c.madr);
    for (u32 j = 0; j < n; ++j) {
        psx_write_word(dma_ram_address(a), j == n - 1 ? 0x00FFFFFFu : (a - 4u) & 0x00FFFFFFu);
        a = dma_step_address(a, 2u);
    }
    complete_after(6, n, c);
}

void try_execute(u32 n) {
    DmaChannel& c = s_dma.channels[n];
    if (!(c.chcr & DMA_CHCR_BUSY) || !dma_channel_enabled(n)) return;
    // Channel 6 knows only sync mode 0, which starts on the trigger bit: the start bit alone
    // leaves it waiting, as a disabled channel waits.
    if (n == 6 && !(c.chcr & DMA_CHCR_TRIGGER)) return;
    c.chcr &= ~DMA_CHCR_TRIGGER;

    const bool cd_sector = n == 3 && (c.bcr & 0xFFFFu) == 0;
    const u32 words = cd_sector ? s_dma_dev->cdrom_dma_sector_word_count()
                                : word_count_rule(c.bcr, c.chcr);
    trace_dma(DMA_TRACE_START, n, words, dma_dicr_view(s_dma.dicr), i_stat);
    event_ring_record_aux(EV_DMA_KICK, static_cast<u8>(n), c.chcr);
    event_ring_record_aux(EV_ENQ, static_cast<u8>(n + 1), words);

    if (n == 2 && sync_mode(c.chcr) == 2 && (c.chcr & 1u)) {
        dma_gpu_ll_kick();
        return;
    }

    if ((sync_mode(c.chcr) == 1 || cd_sector) && words > DMA_MAX_TRANSFER_WORDS) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X "
                      "CHCR=0x%08X)",
                      static_cast<int>(n), words, c.madr, c.bcr, c.chcr);
        psx_fatal_halt(msg);
    }

    g_dma_initiator_pc = g_debug_last_store_pc;
    s_dma_ch_initiator_pc[n] = g_debug_last_store_pc;
    s_start_held = 0;
    {
        DmaContextScope scope(static_cast<i32>(n), c.madr, c.bcr);
        switch (n) {
            case 0:
            case 1: start_mdec(n, words); break;
            case 2: start_gpu(c); break;
            case 3: start_cdrom(c); break;
            case 4: start_spu(c, words); break;
            case 5: start_pio(c, words); break;
            default: start_otc(c); break;
        }
    }
    if (s_start_held) hold_cpu(n, s_start_held);
}

void cancel_async_transfer(u32 n) {
    switch (n) {
        case 0:
        case 1: s_dma.mdec_async[n] = DmaAsyncTransfer{}; break;
        case 2: dma_gpu_ll_on_cancel(); break;
        case 3: {
            DmaAsyncTransfer& r = s_dma.cdrom_async;
            if (cdrom_dma_history_is_open())
                finish_cdrom_dma_capture(dma_first_address(s_dma.channels[3].madr), 0);
            r.active = 0;
            r.started = 0;
            r.total_words = 0;
            r.remaining_words = 0;
            r.cycles_accum = 0;
            break;
        }
        default: break;
    }
    clear_delayed(n);
}

// ---- Asynchronous channels ----

// In sync mode 0 the channel does not wait for the device's request: with nothing decoded and
// nothing decoding, MDEC-out reads the empty port at the bus's pace (on the console 1 to 32
// words take 35 to 66 cycles).
bool mdec_out_reads_empty_port() {
    return sync_mode(s_dma.channels[1].chcr) != 1 && mdec_dma_output_idle();
}

// Cycles a word costs: MDEC-in the bus's, MDEC-out the decoder's pace.
u32 mdec_word_cost(u32 ch) {
    return ch == 0 || mdec_out_reads_empty_port() ? 1u : DMA_MDECOUT_CYCLES_PER_WORD;
}

// Cycles before the first word of an MDEC-out transfer over the empty port: the console's 35
// cycles for one word leave about 13 after a program's own steps around the transfer.
constexpr u32 k_mdec_out_empty_start_cycles = 13;
u32 mdec_lead_cycles(u32 ch, const DmaAsyncTransfer& r) {
    return ch == 1 && r.remaining_words == r.total_words && mdec_out_reads_empty_port()
               ? k_mdec_out_empty_start_cycles
               : 0u;
}

// MDEC-out asks for a block when it has output; a block once begun runs to its end, its words
// past the output reading as the empty port reads. MDEC-in moves while the MDEC takes words.
bool mdec_can_move(u32 ch) {
    if (ch == 0) return mdec_dma_write_ready();
    if (mdec_out_reads_empty_port()) return true;
    const DmaAsyncTransfer& r = s_dma.mdec_async[1];
    const DmaChannel& c = s_dma.channels[1];
    const u32 lo = c.bcr & 0xFFFFu;
    const u32 block = sync_mode(c.chcr) == 1 ? (lo ? lo : 0x10000u) : r.total_words;
    const bool mid_block = block && (r.total_words - r.remaining_words) % block != 0;
    return mid_block || mdec_dma_read_ready();
}

void advance_mdec_channel(u32 ch, u32 cycles) {
    DmaChannel& c = s_dma.channels[ch];
    DmaAsyncTransfer& r = s_dma.mdec_async[ch];
    if (!(c.chcr & DMA_CHCR_BUSY) || !dma_channel_enabled(ch)) return;

    const bool to_device = (c.chcr & 1u) != 0;
    if ((ch == 0) != to_device) {
        // Wrong direction: ends without data.
        if (ch == 0) mdec_debug_dma_in_end(dma_first_address(c.madr), r.total_words);
        r = DmaAsyncTransfer{};
        clear_delayed(ch);
        complete_transfer(ch);
        return;
    }
    if (!mdec_can_move(ch)) return;

    const u32 cost = mdec_word_cost(ch);
    const u32 lead = mdec_lead_cycles(ch, r);
    u32 budget = 0;
    if (r.cycles_accum > 0xFFFFFFFFu - cycles) {
        r.cycles_accum = 0xFFFFFFFFu;
        budget = 0xFFFFFFFFu;
    } else {
        r.cycles_accum += cycles;
        if (r.cycles_accum < lead) return;
        budget = (r.cycles_accum - lead) / cost;
        const u32 chunk = r.remaining_words < 32 ? r.remaining_words : 32u;
        if (budget < chunk) return;
    }

    DmaContextScope scope(static_cast<i32>(ch), c.madr, c.bcr);
    g_dma_initiator_pc = s_dma_ch_initiator_pc[ch];
    u32 a = dma_first_address(c.madr);
    u32 moved = 0;
    if (ch == 1) {
        while (moved < budget && r.remaining_words && mdec_can_move(1)) {
            g_dma_cur_madr = dma_ram_address(a);
            psx_write_word(g_dma_cur_madr, mdec_dma_read_word());
            a = dma_step_address(a, c.chcr);
            ++moved;
            --r.remaining_words;
        }
    } else if (!(c.chcr & 2u) && memory_get_ram_ptr()) {
        const u8* ram = memory_get_ram_ptr();
        while (moved < budget && r.remaining_words && mdec_dma_write_ready()) {
            u32 run = budget - moved;
            if (run > r.remaining_words) run = r.remaining_words;
            const u32 ra = dma_ram_address(a);
            const u32 room = (g_psx_ram_size - ra) / 4u;
            if (run > room) run = room;
            g_dma_cur_madr = ra;
            const u32 took =
                mdec_dma_write_words(reinterpret_cast<const u32*>(ram + ra), run);
            if (took == 0) break;
            a = dma_wrap_address(a + 4u * took);
            moved += took;
            r.remaining_words -= took;
        }
    } else {
        while (moved < budget && r.remaining_words && mdec_dma_write_ready()) {
            g_dma_cur_madr = dma_ram_address(a);
            mdec_dma_write_word(psx_read_word(g_dma_cur_madr));
            a = dma_step_address(a, c.chcr);
            ++moved;
            --r.remaining_words;
        }
    }
    if (moved == 0) return;
    const u64 spent = static_cast<u64>(cost) * moved + lead;
    r.cycles_accum = spent >= r.cycles_accum ? 0u : r.cycles_accum - static_cast<u32>(spent);
    c.madr = a;
    if (r.remaining_words == 0) {
        if (ch == 0)
            mdec_debug_dma_in_end(a, r.total_words);
        else
            mdec_debug_dma_out_end(a, r.total_words);
        r = DmaAsyncTransfer{};
        clear_delayed(ch);
        complete_transfer(ch);
    }
}

bool cdrom_channel_running() {
    const DmaChannel& c = s_dma.channels[3];
    return s_dma.cdrom_async.active && (c.chcr & DMA_CHCR_BUSY) && dma_channel_enabled(3);
}

void advance_cdrom_channel(u32 cycles) {
    DmaChannel& c = s_dma.channels[3];
    DmaAsyncTransfer& r = s_dma.cdrom_async;
    if (!cdrom_channel_running() || (c.chcr & 1u)) return;
    // With no data buffered and none on its way the transfer does not wait: its words read the
    // empty data FIFO.
    const bool empty = !s_dma_dev->cdrom_dma_ready();
    if (empty && s_dma_dev->cdrom_dma_data_expected()) return;
    r.cycles_accum = sat_add(r.cycles_accum, cycles);

    DmaContextScope scope(3, c.madr, c.bcr);
    g_dma_initiator_pc = s_dma_ch_initiator_pc[3];
    u32 a = dma_first_address(c.madr);
    if (r.remaining_words == r.total_words && outside_cd_window(dma_ram_address(a))) {
        const u32 ra = dma_ram_address(a);
        const u64 want = static_cast<u64>(r.total_words) * 4u;
        const u32 room = g_psx_ram_size - ra;
        overlay_capture_before_dma(ra, want < room ? static_cast<u32>(want) : room);
    }
    u32 moved = 0;
    while (r.remaining_words && moved < r.cycles_accum && (empty || s_dma_dev->cdrom_dma_ready())) {
        const u32 w = s_dma_dev->cdrom_dma_read();
        g_dma_cur_madr = dma_ram_address(a);
        psx_write_word(g_dma_cur_madr, w);
        cdrom_dma_history_word(w);
        dirty_ram_mark_executable_range(g_dma_cur_madr, 4);
        a = dma_step_address(a, c.chcr);
        ++moved;
        --r.remaining_words;
    }
    if (moved == 0) return;
    r.cycles_accum -= moved;
    c.madr = a;
    if (r.remaining_words) return;

    finish_cdrom_dma_capture(a, 1);
    const u32 start = r.start_address;
    if (!(c.chcr & 2u) && r.total_words && outside_cd_window(start)) {
        const u64 want = static_cast<u64>(r.total_words) * 4u;
        const u32 room = g_psx_ram_size - start;
        const u32 bytes = want < room ? static_cast<u32>(want) : room;
        const i32 lba = s_dma_dev->cdrom_get_setloc_lba();
        if (lba >= 0) cd_dma_log_append(lba, start, bytes);
        const u8* ram = memory_get_ram_ptr();
        overlay_capture_on_dma(start, bytes, ram ? ram + start : nullptr);
    }
    r = DmaAsyncTransfer{};
    r.start_address = start;
    clear_delayed(3);
    complete_transfer(3);
}

void write_dicr(u32 value, u32 mask) {
    const u32 old = s_dma.dicr;
    const u32 before_view = dma_dicr_view(old);
    const u32 i_stat_before = i_stat;
    const u32 m = mask & 0x00FF803Fu;  // bits 6-14 always read 0
    u32 nw = (old & ~m) | (value & m);
    nw &= ~(value & mask & 0x7F000000u);
    s_dma.dicr = nw;
    const u32 after_view = dma_dicr_view(nw);
    if (!(before_view >> 31) && (after_view >> 31)) psx_irq_raise(3, static_cast<int>((nw >> 24) & 0x7Fu));
    trace_dma_dicr_write(value, mask, before_view, after_view, i_stat_before);
}

bool mdec_term(u32 ch, u32* out) {
    const DmaAsyncTransfer& r = s_dma.mdec_async[ch];
    const DmaChannel& c = s_dma.channels[ch];
    if (!r.active || !r.remaining_words || !(c.chcr & DMA_CHCR_BUSY) || !dma_channel_enabled(ch))
        return false;
    const bool to_device = (c.chcr & 1u) != 0;
    if ((ch == 0) != to_device) {
        *out = 1;
        return true;
    }
    if (!mdec_can_move(ch)) return false;
    const u32 cost = mdec_word_cost(ch);
    const u32 need = (r.remaining_words < 32 ? r.remaining_words : 32u) * cost + mdec_lead_cycles(ch, r);
    *out = need > r.cycles_accum ? need - r.cycles_accum : 1u;
    return true;
}

// Terms of the interrupt estimates; `deliverable` keeps only channels that would set a flag.
u32 irq_estimate(bool deliverable) {
    u32 best = 0xFFFFFFFFu;
    auto keep = [&](u32 ch, u32 v) {
        if (deliverable && !((s_dma.dicr & 0x800000u) && (s_dma.dicr & (1u << (16 + ch))))) return;
        if (v < best) best = v;
    };
    auto async_term = [](const DmaAsyncTransfer& r) {
        return r.cycles_accum >= r.remaining_words ? 0u : r.remaining_words - r.cycles_accum;
    };
    for (u32 ch = 0; ch < 2; ++ch) {
        const DmaAsyncTransfer& r = s_dma.mdec_async[ch];
        if (r.active && r.remaining_words) keep(ch, async_term(r));
    }
    if (s_dma.cdrom_async.active && s_dma.cdrom_async.remaining_words)
        keep(3, async_term(s_dma.cdrom_async));
    if (gpu_linked_list.active) keep(2, dma_gpu_ll_cycles_to_event(&gpu_linked_list));
    for (u32 ch = 0; ch < DMA_CHANNELS; ++ch)
        if (s_dma.delayed_complete[ch].pending) keep(ch, s_dma.delayed_complete[ch].cycles_left);
    return best;
}

}  // namespace

const DmaDevices* s_dma_dev = &k_real_devices;

void dma_set_devices(const DmaDevices* devices) { s_dma_dev = devices ? devices : &k_real_devices; }

u32 dma_first_address(u32 madr) { return madr & g_psx_ram_mask & 0x7FFFFCu; }

u32 dma_wrap_address(u32 address) { return address & g_psx_ram_mask & 0x7FFFFFu; }

u32 dma_step_address(u32 address, u32 chcr) {
    return dma_wrap_address((chcr & 2u) ? address - 4u : address + 4u);
}

u32 dma_ram_address(u32 address) { return address & g_psx_ram_mask; }

DmaContextScope::DmaContextScope(i32 ch, u32 madr, u32 bcr)
    : saved_ch(g_dma_cur_ch), saved_madr(g_dma_cur_madr), saved_bcr(g_dma_cur_bcr) {
    psx_ram_area_enter(k_ram_area_dma);
    ++g_dma_exec_depth;
    g_dma_cur_ch = ch;
    g_dma_cur_madr = madr;
    g_dma_cur_bcr = bcr;
}

DmaContextScope::~DmaContextScope() {
    g_dma_cur_ch = saved_ch;
    g_dma_cur_madr = saved_madr;
    g_dma_cur_bcr = saved_bcr;
    --g_dma_exec_depth;
}

void complete_transfer(u32 n) {
    const u32 dicr_before = dma_dicr_view(s_dma.dicr);
    const u32 i_stat_before = i_stat;
    DmaChannel& c = s_dma.channels[n];
    c.chcr &= 0xEEFFFFFFu;
    if ((s_dma.dicr & 0x800000u) && (s_dma.dicr & (1u << (16 + n)))) {
        const u32 old = s_dma.dicr;
        s_dma.dicr |= 1u << (24 + n);
        // Raised on the rising edge only: further flags while one is pending add nothing.
        if (!(old & 0x7F008000u)) psx_irq_raise(3, static_cast<int>((s_dma.dicr >> 24) & 0x7Fu));
    }
    trace_dma(DMA_TRACE_COMPLETE, n, 0, dicr_before, i_stat_before);
    event_ring_record_aux(EV_DMA_DONE, static_cast<u8>(n), c.chcr);
    event_ring_record_aux(EV_DEQ, static_cast<u8>(n + 1), c.chcr);
}

u32 dma_read(u32 address) {
    if (address == DMA_REG_DPCR) return s_dma.dpcr;
    if (address == DMA_REG_DICR) return dma_dicr_view(s_dma.dicr);
    if (address >= DMA_REG_BASE && address < DMA_REG_BASE + 16 * DMA_CHANNELS) {
        const u32 n = (address - DMA_REG_BASE) >> 4;
        switch (address & 0xFu) {
            case 0x0: return s_dma.channels[n].madr;
            case 0x4: return s_dma.channels[n].bcr;
            case 0x8:
                if (n == 2) dma_stats_chcr2_read(gpu_linked_list.active != 0);
                return s_dma.channels[n].chcr;
            case 0xC: return 0;
            default: break;
        }
    }
    ++g_io_openbus_reads;
    return 0;
}

void dma_write(u32 address, u32 value) { dma_write_masked(address, value, 0xFFFFFFFFu); }

void dma_write_masked(u32 address, u32 value, u32 mask) {
    auto merged = [&](u32 reg) { return (reg & ~mask) | (value & mask); };
    auto merge = [&](u32& reg) { reg = merged(reg); };
    if (address == DMA_REG_DICR) {
        write_dicr(value, mask);
        return;
    }
    if (address == DMA_REG_DPCR) {
        merge(s_dma.dpcr);
        return;
    }
    if (address >= DMA_REG_BASE && address < DMA_REG_BASE + 16 * DMA_CHANNELS) {
        const u32 n = (address - DMA_REG_BASE) >> 4;
        DmaChannel& c = s_dma.channels[n];
        switch (address & 0xFu) {
            case 0x0: c.madr = merged(c.madr) & k_dma_madr_writable; return;
            case 0x4: merge(c.bcr); return;
            case 0x8:
                c.chcr = dma_chcr_form(n, merged(c.chcr));
                if (!(mask & DMA_CHCR_BUSY)) return;
                if (c.chcr & DMA_CHCR_BUSY)
                    try_execute(n);
                else
                    cancel_async_transfer(n);
                return;
            case 0xC: return;
            default: break;
        }
    }
    ++g_io_openbus_writes;
}

u32 dma_get_dpcr() { return s_dma.dpcr; }
u32 dma_get_dicr() { return dma_dicr_view(s_dma.dicr); }

void dma_advance(u32 cycles) {
    if (cycles == 0 || (s_dma_delayed_mask == 0 && dma_step_counts_only())) return;
    for (u32 ch = 0; ch < 2; ++ch)
        if (s_dma.mdec_async[ch].active) advance_mdec_channel(ch, cycles);

    const DmaChannel& c2 = s_dma.channels[2];
    if (gpu_linked_list.active && (c2.chcr & DMA_CHCR_BUSY) && dma_channel_enabled(2)) {
        DmaContextScope scope(2, gpu_linked_list.node_address, c2.bcr);
        g_dma_initiator_pc = s_dma_ch_initiator_pc[2];
        dma_gpu_ll_advance(&gpu_linked_list, cycles, &gpu_ll_ops, nullptr);
    }

    advance_cdrom_channel(cycles);

    for (u32 ch = 0; ch < DMA_CHANNELS && (s_dma_delayed_mask >> ch); ++ch) {
        DmaDelayedCompletion& d = s_dma.delayed_complete[ch];
        if (!d.pending) continue;
        if (d.cycles_left > cycles) {
            d.cycles_left -= cycles;
            continue;
        }
        d = DmaDelayedCompletion{};
        s_dma_delayed_mask &= ~(1u << ch);
        complete_transfer(ch);
    }
}

bool dma_step_counts_only() {
    return !s_dma.mdec_async[0].active && !s_dma.mdec_async[1].active && !gpu_linked_list.active &&
           !s_dma.cdrom_async.active;
}

bool dma_step_counts_over(u32* need) {
    if (s_dma.mdec_async[0].active || s_dma.mdec_async[1].active || gpu_linked_list.active) return false;
    u32 best = 0xFFFFFFFFu;
    for (u32 m = s_dma_delayed_mask; m; m &= m - 1) {
        const DmaDelayedCompletion& d = s_dma.delayed_complete[__builtin_ctz(m)];
        if (d.pending && d.cycles_left < best) best = d.cycles_left;
    }
    const DmaAsyncTransfer& r = s_dma.cdrom_async;
    if (r.active) {
        // A step moves the words its cycles and the carried budget pay for while the FIFO has
        // them: a span is counting while the words it moves stay short of both the transfer's
        // last word and the FIFO's.
        if (!cdrom_channel_running() || (s_dma.channels[3].chcr & 1u) || !s_dma_dev->cdrom_dma_words_buffered)
            return false;
        const u32 buffered = s_dma_dev->cdrom_dma_words_buffered();
        const u32 run = buffered < r.remaining_words ? buffered : r.remaining_words;
        if (run <= r.cycles_accum) return false;
        if (run - r.cycles_accum < best) best = run - r.cycles_accum;
    }
    *need = best;
    return true;
}

void dma_delayed_mask_refresh() {
    s_dma_delayed_mask = 0;
    for (u32 ch = 0; ch < DMA_CHANNELS; ++ch)
        if (s_dma.delayed_complete[ch].pending) s_dma_delayed_mask |= 1u << ch;
}

u32 dma_cycles_to_internal_event() {
    u32 best = 0xFFFFFFFFu;
    auto keep = [&](u32 v) {
        if (v < best) best = v;
    };
    u32 t = 0;
    for (u32 ch = 0; ch < 2; ++ch)
        if (mdec_term(ch, &t)) keep(t);
    if (cdrom_channel_running() && s_dma.cdrom_async.remaining_words) {
        if (s_dma.channels[3].chcr & 1u)
            keep(1);
        else if (s_dma_dev->cdrom_dma_ready() || !s_dma_dev->cdrom_dma_data_expected())
            keep(1);
    }
    const DmaChannel& c2 = s_dma.channels[2];
    if (gpu_linked_list.active && (c2.chcr & DMA_CHCR_BUSY) && dma_channel_enabled(2))
        keep(dma_gpu_ll_cycles_to_event(&gpu_linked_list));
    for (u32 m = s_dma_delayed_mask; m; m &= m - 1) {
        const u32 ch = static_cast<u32>(__builtin_ctz(m));
        if (s_dma.delayed_complete[ch].pending) keep(s_dma.delayed_complete[ch].cycles_left);
    }
    return best;
}

u32 dma_cycles_to_irq(u32 interrupt_mask) {
    if (!(interrupt_mask & 8u)) return 0xFFFFFFFFu;
    return irq_estimate(false);
}

u32 dma_cycles_to_deliverable_irq(u32 interrupt_mask) {
    if (!(interrupt_mask & 8u)) return 0xFFFFFFFFu;
    return irq_estimate(true);
}

bool dma_cdrom_transfer_active() {
    const DmaChannel& c = s_dma.channels[3];
    return s_dma.cdrom_async.active && (c.chcr & DMA_CHCR_BUSY) && !(c.chcr & 1u) &&
           (s_dma.dpcr & 0x8000u);
}

int dma_host_cdrom_write(u32 address, const u8* data, u32 bytes, i32 lba) {
    if ((address & 3u) || (bytes & 3u)) return 0;
    if (!data && bytes) return 0;
    const u32 a = dma_first_address(address);
    if (a >= g_psx_ram_size || bytes > g_psx_ram_size - a) return 0;
    if (bytes == 0) return 1;

    DmaContextScope scope(3, a, bytes / 4u);
    if (outside_cd_window(a)) overlay_capture_before_dma(a, bytes);
    for (u32 off = 0; off < bytes; off += 4) {
        u32 w = 0;
        std::memcpy(&w, data + off, 4);
        g_dma_cur_madr = a + off;
        psx_write_word(a + off, w);
    }
    dirty_ram_mark_executable_range(a, bytes);
    if (outside_cd_window(a)) {
        if (lba >= 0) cd_dma_log_append(lba, a, bytes);
        const u8* ram = memory_get_ram_ptr();
        overlay_capture_on_dma(a, bytes, ram ? ram + a : nullptr);
    }
    return 1;
}

u32 dma_snapshot_bytes() { return DMA_SNAPSHOT_BYTES; }

void dma_init() {
    s_dma = DmaControllerState{};
    s_dma.dpcr = DMA_DPCR_RESET;
    s_dma.channels[6].chcr = k_dma_chcr6_fixed;
    s_dma_delayed_mask = 0;
    dma_gpu_ll_reset();
    dma_diag_reset();
    psx_devices_needs_changed();
}
