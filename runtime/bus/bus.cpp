// The guest memory bus: address decode, RAM and its store guards, the register blocks.
//
// Data flow. In: every guest load and store (the interpreter's and generated code's read/write
// pointers of the CPU context, DMA, host writes into guest memory). Out: RAM, scratchpad, ROM
// and the mod arenas directly; the register blocks through one range table (k_mmio) over the
// device table (PsxBusDevices: serial port, DMA, root counters, CD-ROM, GPU, MDEC, SPU) and the
// interrupt controller's status and mask; guest time is synchronised before every register
// access (psx_devices_mmio_sync); RAM stores feed the code-change bitmaps of the dispatcher.
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/ram_written.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/common/env.h"

namespace {

alignas(64) u8 s_ram[PSX_RAM_BUFFER_BYTES];
alignas(64) u8 s_scratchpad[PSX_SCRATCHPAD_BYTES];
alignas(64) u8 s_bios_rom[PSX_BIOS_ROM_BYTES];
u32 s_mem_ctrl[16];
u32 s_ram_size_reg = 0;
u32* s_sr_ptr = nullptr;
u32 s_sr_none = 0;
u32 s_bios_checksum = 0;
i32 s_ram_8mb_requested = 0;
u32 s_ls_op_active = 0;

constexpr u32 k_scratch_base = 0x1F800000u;
constexpr u32 k_rom_base = 0x1FC00000u;
constexpr u32 k_mod_memory_base = 0x1F000000u;
constexpr u32 k_gpu_dma_base = 0x00800000u;
constexpr u32 k_io_base = 0x1F801000u;
constexpr u32 k_expansion3_base = 0x1FA00000u;
constexpr u32 k_sr_isc = 1u << 16;

// No board wired yet: every device register reads 0 and drops what is written.
u32 none_read(u32) { return 0; }
u32 none_value() { return 0; }
u16 none_read16(u32) { return 0; }
void none_write(u32, u32) {}
void none_value_write(u32) {}
void none_tick(i32) {}
void none_write16(u32, u16) {}
constexpr PsxBusDevices k_no_devices = {
    none_read,  none_write, none_tick,        none_read,        none_write,       none_read,
    none_write, none_read,  none_write,       none_value,       none_value,       none_value_write,
    none_value_write, none_value_write, none_read, none_write, none_read16, none_write16,
};
// The board's devices (what null puts back) and the table in use.
const PsxBusDevices* s_board = &k_no_devices;
// The board's serial port: its pending-interrupt and countdown words (a zero word without a board).
const i32 k_zero_word = 0;
const i32* s_sio_irq_pending = &k_zero_word;
const i32* s_sio_irq_countdown = &k_zero_word;
const PsxBusDevices* s_dev = &k_no_devices;

inline bool in_range(u32 a, u32 lo, u32 hi) { return a - lo <= hi - lo; }

inline u32 width_mask(int n) { return n == 4 ? 0xFFFFFFFFu : n == 2 ? 0xFFFFu : 0xFFu; }

// Little-endian bytes of a region whose size is a power of two; offsets wrap inside it, so a
// misaligned access at the very end never leaves the host buffer.
template <int N>
inline u32 load_wrapped(const u8* base, u32 off, u32 mask) {
    if (off <= mask - (N - 1)) return psx_get_bytes<N>(base + off);
    u32 v = 0;
    for (int k = 0; k < N; ++k) v |= static_cast<u32>(base[(off + k) & mask]) << (8 * k);
    return v;
}

template <int N>
inline void store_wrapped(u8* base, u32 off, u32 mask, u32 v) {
    if (off <= mask - (N - 1)) {
        psx_put_bytes<N>(base + off, v);
        return;
    }
    for (int k = 0; k < N; ++k) base[(off + k) & mask] = static_cast<u8>(v >> (8 * k));
}

// Bytes [pos, pos + n) fit below the used size.
inline bool fits(u32 pos, u32 n, u32 used) { return pos <= used && used - pos >= n; }

inline u32 gpu_dma_used() { return mod_gpu_dma_memory_used > PSX_MOD_GPU_DMA_BYTES ? 0 : mod_gpu_dma_memory_used; }
inline u32 mod_mem_used() { return mod_memory_used > PSX_MOD_MEMORY_BYTES ? PSX_MOD_MEMORY_BYTES : mod_memory_used; }

inline u32 ram_word(u32 off) { return load_wrapped<4>(s_ram, off & g_psx_ram_mask, g_psx_ram_mask); }
inline u32 rom_word(u32 off) { return load_wrapped<4>(s_bios_rom, off & (PSX_BIOS_ROM_BYTES - 1), PSX_BIOS_ROM_BYTES - 1); }

// A BIOS ROM copy counts: the table's image is active and RAM still holds the ROM word.
bool rom_copy_intact(const PsxBiosSites* b, const PsxRomCopySite& site) {
    return b && site.pc && b->image_matches && b->image_matches() &&
           ram_word(site.pc & 0x1FFFFFFFu) == rom_word(site.rom_offset);
}

inline bool in_exception() { return psx_get_in_exception() != 0; }

inline bool cache_isolated() {
    return s_sr_ptr && (*s_sr_ptr & k_sr_isc) && g_dma_exec_depth == 0 && g_host_store_depth == 0;
}

template <int N>
void isolated_store(u32 a, u32 v) {
    if (auto f = g_psx_bus_observers.isolated_store) f(cache_ctrl, a, v);
    if ((cache_ctrl & 0x81u) == 0x80u)
        for (int k = 0; k < N; ++k) s_scratchpad[(a + k) & 0x3FFu] = static_cast<u8>(v >> (8 * k));
}

// Expansion region 2 (0x1F802000-0x1F803FFF) has nothing attached on a retail console: its
// undriven data lines read high. The rest of the I/O window reads 0.
constexpr u32 k_expansion2_base = 0x1F802000u;
inline u32 expansion_read(int n) { return width_mask(n); }

template <int N>
inline u32 open_bus_read(u32 a) {
    ++g_io_openbus_reads;
    return a >= k_expansion2_base ? expansion_read(N) : 0;
}

inline void open_bus_write() { ++g_io_openbus_writes; }

// Interrupt status is read after the serial port's countdown tick, except during a render pass.
// The board's port is not ticked while no countdown is armed (it would change nothing).
inline u32 read_i_stat() {
    if (!g_psx_render_pass_active && (s_dev != s_board || (*s_sio_irq_pending && *s_sio_irq_countdown > 0)))
        s_dev->sio_tick(0);
    return i_stat;
}

// Acknowledge: a bit written as 0 clears the pending bit.
void ack_i_stat(u32 v) {
    u32 before = i_stat;
    i_stat &= v | ~0x7FFu;
    if ((before & 1u) && !(i_stat & 1u)) ++g_vblank_ack_count;
    psx_irq_refresh_cause_ip2();
}

// Inlined into each access so the read/write test and the width fold away.
__attribute__((always_inline)) inline void mmio_enter(u32 a, u32 v, u32 width, bool write) {
    const bool timeless = !write && ((a & ~7u) == 0x1F801070u || (a & ~3u) == 0x1F801814u);
    const bool drive_byte = width == 1 && (a == 0x1F801800u || (!write && a == 0x1F801803u));
    // Root counters 0x1F801100-0x1F80112F and serial port 0 0x1F801040-0x1F80104F.
    const bool counted_read = !write && (a - 0x1F801100u < 0x30u || a - 0x1F801040u < 0x10u);
    psx_devices_mmio_sync_access(timeless || drive_byte || counted_read);
    ++g_mmio_access_count;
    g_shadow_mmio_hits += static_cast<u64>(static_cast<i64>(g_shadow_mmio_watch));
    if (write) debug_server_trace_mmio_write(a, v, width);
}

// ---- Access times ----

// The delay/size registers 0x1F801008-0x1F80101C (words 2-7 of memory control) and the common
// delays 0x1F801020 (word 8).
constexpr u32 k_delay_size_first = 2, k_common_delays = 8;

// One region's access times. A delay/size register gives the read delay (bits 4-7), whether the
// recovery (bit 8, COM0), hold (bit 9, COM1) and floating (bit 10, COM2) periods of the common
// delays apply, and a 16-bit data bus (bit 12; else 8 bits). The first access of a load takes
// the read delay and four cycles; each further access of a load the bus splits (a halfword on
// the 8-bit bus, a word on either) the read delay and two, the recovery and hold periods less
// a cycle each and the floating period where they apply. At the BIOS's settings that is what
// the console's loads take: 7, 13 and 25 cycles for a byte, halfword and word of the ROM, 8,
// 14 and 26 at the CD-ROM, 18, 18 and 38 at the SPU.
constexpr void access_times(u32 ds, u32 com, u8 out[4]) {
    const u32 read_delay = (ds >> 4) & 15u;
    const u32 com0 = com & 15u, com1 = (com >> 4) & 15u, com2 = (com >> 8) & 15u;
    const u32 first = read_delay + 4;
    u32 next = read_delay + 2;
    if (ds & 0x100u) next += com0 ? com0 - 1 : 0;
    if (ds & 0x200u) next += com1 ? com1 - 1 : 0;
    if (ds & 0x400u) next += com2;
    const bool wide = (ds & 0x1000u) != 0;
    const u32 word = wide ? first + next : first + 3 * next;
    out[0] = static_cast<u8>(word);
    out[1] = static_cast<u8>(wide ? first : first + next);
    out[2] = static_cast<u8>(first);
    out[3] = static_cast<u8>(word - 1);  // LWC2 hands the word to the coprocessor a cycle sooner
}

struct RegionWaits {
    u8 w[PSX_TIMED_REGIONS][4];
};
constexpr RegionWaits waits_of(const u32* regs) {
    RegionWaits t{};
    for (u32 r = 0; r < PSX_TIMED_REGIONS; ++r) access_times(regs[k_delay_size_first + r], regs[k_common_delays], t.w[r]);
    return t;
}
void region_waits_from_registers() {
    const RegionWaits t = waits_of(s_mem_ctrl);
    std::memcpy(g_psx_region_wait, t.w, sizeof t.w);
}

// ---- The register map ----

void gp0_write(u32 v) {
    u32 src = 0x1F801810u;
    const PsxBiosSites* b = psx_bios_sites();
    if (debug_cpu_ptr && b && g_debug_last_store_pc == b->gp0_packet_store.pc &&
        rom_copy_intact(b, b->gp0_packet_store))
        src = psx_gpu_packet_key(debug_cpu_ptr->gpr[4] - 4);
    s_dev->gpu_set_gp0_source(src);
    s_dev->gpu_write_gp0(v);
}

// The 32-bit registers sit on the full data bus. A narrow read takes the addressed lane of the
// word. A narrow store writes the whole word with what the data bus carries: the CPU register
// moved up into the addressed lane, its bits above the lane included, the lanes below 0 (at
// offset 0 the register's whole value). The 16-bit (serial port, SPU) and 8-bit (CD-ROM) ports
// take only the register's low bits of the width they answer.
inline u32 lane_of(u32 a, u32 n) { return n == 1 ? (a & 3u) * 8 : n == 2 ? (a & 2u) * 8 : 0; }
inline u32 lane_read(u32 word, u32 a, u32 n) {
    return n == 4 ? word : (word >> lane_of(a, n)) & width_mask(static_cast<int>(n));
}
// The register word a narrow access reaches (a word access keeps its address).
inline u32 word_of(u32 a, u32 n) { return n == 4 ? a : a & ~3u; }
// The data bus of an n-byte store of register value v at a.
inline u32 bus_data(u32 a, u32 v, u32 n) { return v << lane_of(a, n); }

u32 memctrl_read(u32 a, u32 n) { return lane_read(s_mem_ctrl[(a - k_io_base) >> 2], a, n); }
void memctrl_write(u32 a, u32 v, u32 n) {
    const u32 i = (a - k_io_base) >> 2;
    s_mem_ctrl[i] = bus_data(a, v, n);
    if (i >= k_delay_size_first && i <= k_common_delays) region_waits_from_registers();
}
// Serial port 0's data and status (0x1F801040-0x1F801047) answer a byte with the low byte of
// their word. Its mode, control and baud registers, and those of serial port 1, are 16 bits
// wide: a byte read takes the addressed lane, a byte store writes the halfword its data-bus
// lanes carry, a word access reaches the halfword at the address.
inline bool sio_halfword_register(u32 a) { return (a & 0xFu) >= 8u; }
inline u32 halfword_lane_data(u32 a, u32 v) { return (bus_data(a, v, 1) >> ((a & 2u) * 8)) & 0xFFFFu; }
u32 sio_rd(u32 a, u32 n) {
    if (n == 1)
        return sio_halfword_register(a) ? (s_dev->sio_read(a & ~1u) >> ((a & 1u) * 8)) & 0xFFu
                                        : s_dev->sio_read(a & ~3u) & 0xFFu;
    return n == 2 ? s_dev->sio_read(a) & 0xFFFFu : s_dev->sio_read(a);
}
void sio_wr(u32 a, u32 v, u32 n) {
    if (n == 1 && sio_halfword_register(a)) s_dev->sio_write(a & ~1u, halfword_lane_data(a, v));
    else s_dev->sio_write(n == 1 ? a & ~3u : a, v & width_mask(static_cast<int>(n)));
}

// Serial port 1 (0x1F801050-0x1F80105F) has nothing attached: data and status read 0; mode
// (bits 0-7), control and baud hold what is written, and the control register's reset bit (6)
// clears the three.
struct SerialPort1 {
    u16 mode, ctrl, misc, baud;
};
SerialPort1 s_sio1{};
u16* sio1_register(u32 a) {
    switch (a & 0xEu) {
        case 0x8: return &s_sio1.mode;
        case 0xA: return &s_sio1.ctrl;
        case 0xC: return &s_sio1.misc;
        case 0xE: return &s_sio1.baud;
        default: return nullptr;
    }
}
u32 sio1_rd(u32 a, u32 n) {
    const u16* r = sio1_register(a);
    const u32 v = r ? *r : 0u;
    return n == 1 ? (v >> ((a & 1u) * 8)) & 0xFFu : v;
}
void sio1_wr(u32 a, u32 v, u32 n) {
    u16* r = sio1_register(a);
    if (!r) return;
    const u16 h = static_cast<u16>(n == 1 ? halfword_lane_data(a, v) : v);
    if (r == &s_sio1.mode) {
        s_sio1.mode = h & 0xFFu;
    } else if (r == &s_sio1.ctrl && (h & 0x40u)) {
        s_sio1 = SerialPort1{0, 0, s_sio1.misc, 0};
    } else {
        *r = h;
    }
}

u32 ram_size_read(u32 a, u32 n) { return lane_read(s_ram_size_reg, a, n); }
void ram_size_write(u32 a, u32 v, u32 n) { s_ram_size_reg = bus_data(a, v, n); }
u32 i_stat_read(u32 a, u32 n) { return lane_read(read_i_stat(), a, n); }
void i_stat_write(u32 a, u32 v, u32 n) { ack_i_stat(bus_data(a, v, n)); }

// I_MASK and the root counters' registers are 16 bits on the 32-bit bus: their upper data lines
// are not driven, and a read finds there what the last store to the register left on them.
u32 s_i_mask_high = 0;
u32 s_timer_high[12] = {};
u32 i_mask_read(u32 a, u32 n) { return lane_read(i_mask | s_i_mask_high, a, n); }
void i_mask_write(u32 a, u32 v, u32 n) {
    const u32 data = bus_data(a, v, n);
    s_i_mask_high = data & 0xFFFF0000u;
    interrupt_write_mask_masked(data, 0xFFFFFFFFu, 8 * n);
}
u32 dma_rd(u32 a, u32 n) { return lane_read(s_dev->dma_read(word_of(a, n)), a, n); }
void dma_wr(u32 a, u32 v, u32 n) { s_dev->dma_write(word_of(a, n), bus_data(a, v, n)); }
inline u32& timer_high(u32 a) { return s_timer_high[((a - 0x1F801100u) >> 2) % 12u]; }
u32 timers_rd(u32 a, u32 n) {
    const u32 w = word_of(a, n);
    return lane_read((s_dev->timers_read(w) & 0xFFFFu) | timer_high(w), a, n);
}
void timers_wr(u32 a, u32 v, u32 n) {
    const u32 w = word_of(a, n), data = bus_data(a, v, n);
    timer_high(w) = (w & 0xCu) == 0xCu ? 0u : data & 0xFFFF0000u;
    s_dev->timers_write(w, data);
}

// The CD-ROM controller sits on an 8-bit bus that memory control sets without address
// increment: a halfword or word access is two or four byte accesses of the one register, the
// data's bytes from the lowest.
u32 cdrom_rd(u32 a, u32 n) {
    u32 v = 0;
    for (u32 k = 0; k < n; ++k) v |= (s_dev->cdrom_read(a) & 0xFFu) << (8 * k);
    return v;
}
void cdrom_wr(u32 a, u32 v, u32 n) {
    for (u32 k = 0; k < n; ++k) s_dev->cdrom_write(a, (v >> (8 * k)) & 0xFFu);
}
u32 gpuread_rd(u32 a, u32 n) { return lane_read(s_dev->gpu_read_gpuread(), a, n); }
void gp0_wr(u32 a, u32 v, u32 n) { gp0_write(bus_data(a, v, n)); }
u32 gpustat_rd(u32 a, u32 n) { return lane_read(s_dev->gpu_read_gpustat(), a, n); }
void gp1_wr(u32 a, u32 v, u32 n) { s_dev->gpu_write_gp1(bus_data(a, v, n)); }
u32 mdec_rd(u32 a, u32 n) { return lane_read(s_dev->mdec_read(word_of(a, n)), a, n); }
void mdec_wr(u32 a, u32 v, u32 n) { s_dev->mdec_write(word_of(a, n), bus_data(a, v, n)); }

// The SPU sits on a 16-bit bus with address increment: a word access is the halfwords at a and
// a + 2; a byte read takes the addressed lane of its halfword, and a byte store writes the
// halfword its data-bus lanes carry.
u32 spu_rd(u32 a, u32 n) {
    if (n == 1) return (s_dev->spu_read(a & ~1u) >> ((a & 1u) * 8)) & 0xFFu;
    if (n == 2) return s_dev->spu_read(a);
    return s_dev->spu_read(a) | static_cast<u32>(s_dev->spu_read(a + 2)) << 16;
}
void spu_wr(u32 a, u32 v, u32 n) {
    if (n == 1) {
        s_dev->spu_write(a & ~1u, static_cast<u16>(halfword_lane_data(a, v)));
        return;
    }
    s_dev->spu_write(a, static_cast<u16>(v));
    if (n == 4) s_dev->spu_write(a + 2, static_cast<u16>(v >> 16));
}
u32 expansion2_rd(u32, u32 n) { return expansion_read(static_cast<int>(n)); }
void nothing_wr(u32, u32, u32) {}

// Where inside its block an access must lie to be answered.
enum class MmioFit : u8 {
    any,           // every address of the block, every answered width
    aligned_word,  // word accesses only word-aligned; narrower ones anywhere
    inside,        // the whole access inside the block
};

// One register block: its addresses, its entry points (n = 1, 2 or 4 bytes) and the width rule:
// which widths it answers (bit n) and where. Every other access is open bus.
struct MmioRange {
    u32 first, last;
    u32 (*read)(u32 a, u32 n);
    void (*write)(u32 a, u32 v, u32 n);
    u8 read_widths, write_widths;
    MmioFit fit;
};

constexpr u8 W1 = 1, W2 = 2, W4 = 4, W_ALL = 7;

constexpr MmioRange k_mmio[] = {
    {0x1F801000u, 0x1F80103Fu, memctrl_read, memctrl_write, W_ALL, W_ALL, MmioFit::any},
    {0x1F801040u, 0x1F80104Fu, sio_rd, sio_wr, W_ALL, W_ALL, MmioFit::any},    // serial port 0 (pads, cards)
    {0x1F801050u, 0x1F80105Fu, sio1_rd, sio1_wr, W_ALL, W_ALL, MmioFit::any},  // serial port 1
    {0x1F801060u, 0x1F801063u, ram_size_read, ram_size_write, W_ALL, W_ALL, MmioFit::aligned_word},
    {0x1F801070u, 0x1F801073u, i_stat_read, i_stat_write, W_ALL, W_ALL, MmioFit::inside},
    {0x1F801074u, 0x1F801077u, i_mask_read, i_mask_write, W_ALL, W_ALL, MmioFit::inside},
    {0x1F801080u, 0x1F8010FFu, dma_rd, dma_wr, W_ALL, W_ALL, MmioFit::any},
    {0x1F801100u, 0x1F80112Fu, timers_rd, timers_wr, W_ALL, W_ALL, MmioFit::any},
    {0x1F801800u, 0x1F801803u, cdrom_rd, cdrom_wr, W_ALL, W_ALL, MmioFit::any},
    {0x1F801810u, 0x1F801813u, gpuread_rd, gp0_wr, W_ALL, W_ALL, MmioFit::aligned_word},
    {0x1F801814u, 0x1F801817u, gpustat_rd, gp1_wr, W_ALL, W_ALL, MmioFit::aligned_word},
    {0x1F801820u, 0x1F801827u, mdec_rd, mdec_wr, W_ALL, W_ALL, MmioFit::aligned_word},
    {0x1F801C00u, 0x1F801FFFu, spu_rd, spu_wr, W_ALL, W_ALL, MmioFit::any},
    // Expansion region 2: bytes and words read all ones and are dropped, uncounted.
    {0x1F802000u, 0x1F802FFFu, expansion2_rd, nothing_wr, W1 | W4, W1 | W4, MmioFit::any},
};
constexpr u32 k_mmio_count = sizeof k_mmio / sizeof k_mmio[0];

// The I/O window 0x1F801000-0x1F803FFF in 4-byte granules: 1 + the row of each, 0 for none.
constexpr u32 k_mmio_granules = (0x1F804000u - k_io_base) / 4;
struct MmioIndex {
    u8 row[k_mmio_granules];
};
constexpr MmioIndex make_mmio_index() {
    MmioIndex x{};
    for (u32 i = 0; i < k_mmio_count; ++i)
        for (u32 g = (k_mmio[i].first - k_io_base) / 4; g <= (k_mmio[i].last - k_io_base) / 4; ++g)
            x.row[g] = static_cast<u8>(i + 1);
    return x;
}
constexpr bool mmio_rows_sound() {
    for (u32 i = 0; i < k_mmio_count; ++i) {
        const MmioRange& r = k_mmio[i];
        if (r.first < k_io_base || r.last > 0x1F803FFFu || r.last < r.first || (r.first & 3) || (r.last & 3) != 3)
            return false;
        if (i && k_mmio[i - 1].last >= r.first) return false;
    }
    return true;
}
static_assert(mmio_rows_sound(), "register blocks lie in the I/O window, in order, on word bounds");
constexpr MmioIndex k_mmio_index = make_mmio_index();

// The block that answers an n-byte access at a (0x1F801000-0x1F803FFF), or null.
template <int N>
inline const MmioRange* mmio_block(u32 a, u8 MmioRange::*widths) {
    const u8 row = k_mmio_index.row[(a - k_io_base) >> 2];
    if (!row) return nullptr;
    const MmioRange& r = k_mmio[row - 1];
    if (!(r.*widths & N)) return nullptr;
    switch (r.fit) {
        case MmioFit::any: return &r;
        case MmioFit::aligned_word: return (N == 4 && (a & 3u)) ? nullptr : &r;
        case MmioFit::inside: return a + (N - 1) <= r.last ? &r : nullptr;
    }
    return nullptr;
}

template <int N>
u32 mmio_read(u32 a) {
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(a, N)) return 0;
    mmio_enter(a, 0, N, false);
    const MmioRange* r = mmio_block<N>(a, &MmioRange::read_widths);
    u32 v = r ? r->read(a, N) : open_bus_read<N>(a);
    debug_server_trace_mmio_read(a, v, N);
    if (g_poll_skip_cpu && s_dev == s_board)
        if (auto f = g_psx_bus_observers.io_read) f(a, N, v);
    return v;
}

// v is the stored value: for a narrow store the CPU register's whole value (a 32-bit register
// block puts it on the data bus, bus_data).
template <int N>
void mmio_write(u32 a, u32 v) {
    mmio_enter(a, v & width_mask(N), N, true);
    if (const MmioRange* r = mmio_block<N>(a, &MmioRange::write_widths)) r->write(a, v, N);
    else open_bus_write();
}

// ---- Raw reads ----

template <int N>
u32 raw_read(u32 a) {
    if (a > 0xBFFFFFFFu) {
        if (N == 4 && a == PSX_CACHE_CTRL_ADDR) return cache_ctrl;
        ++g_kseg2_ignored_reads;
        return 0;
    }
    if ((a & 0x1F800000u) == 0) {
        u32 off = a & g_psx_ram_mask;
        u32 v = load_wrapped<N>(s_ram, off, g_psx_ram_mask);
        if (N == 4 && g_ram_read_watch_active) debug_server_trace_ram_read_watch(off, v);
        return v;
    }
    u32 p = a & 0x1FFFFFFFu;
    if (p < 0x01000000u) {  // the GPU-DMA arena above the RAM window
        u32 r = p - k_gpu_dma_base;
        return fits(r, N, gpu_dma_used()) ? psx_get_bytes<N>(mod_gpu_dma_memory + r) : 0;
    }
    if (p < k_mod_memory_base) return 0;
    if (p < k_scratch_base) {  // expansion region 1 and the mod memory arena
        u32 r = p - k_mod_memory_base;
        return fits(r, N, mod_mem_used()) ? psx_get_bytes<N>(mod_memory + r) : width_mask(N);
    }
    if (p <= 0x1F8003FFu) return load_wrapped<N>(s_scratchpad, p & 0x3FFu, 0x3FFu);
    if (p < k_io_base) return 0;
    if (p <= 0x1F803FFFu) return mmio_read<N>(p);
    if (p < k_expansion3_base) return 0;
    if (p < k_rom_base) return expansion_read(N);  // expansion region 3, nothing attached
    if (p <= 0x1FC7FFFFu) return load_wrapped<N>(s_bios_rom, p - k_rom_base, PSX_BIOS_ROM_BYTES - 1);
    return 0;
}

// ---- RAM stores and their guards ----

// A word store into RAM word 0 from pc is one the guest images list as dropped.
bool word0_store_filtered(const PsxBiosSites* b, const PsxGameSites* g, u32 pc) {
    if (g && psx_site_listed(g->word0_store_pcs, g->word0_store_pc_count, pc)) return true;
    if (!b) return false;
    if (psx_site_listed(b->word0_store_pcs, b->word0_store_pc_count, pc)) return true;
    for (u32 i = 0; i < b->word0_store_copy_count; ++i)
        if (b->word0_store_copies[i].pc == pc) return rom_copy_intact(b, b->word0_store_copies[i]);
    return false;
}

// Word stores into RAM that the game must not make: true drops the store.
bool word_store_filtered(u32 off, u32 v) {
    const u32 pc = g_debug_last_store_pc;
    const PsxBiosSites* b = psx_bios_sites();
    if (off <= 0xFu && psx_bus_game_started()) {
        if (b && pc == b->low_words_store.pc && rom_copy_intact(b, b->low_words_store)) return true;
        if (off == 0 && word0_store_filtered(b, psx_game_sites(), pc)) return true;
    }
    if (g_psx_bus_card_evcb_protect < 0) g_psx_bus_card_evcb_protect = psx_env_flag("PSX_KELD_CARD_EVCB_PROTECT", false) ? 1 : 0;
    if (g_psx_bus_card_evcb_protect && b && pc == b->card_event_store.pc && v == 0x2000u && off > 3 &&
        off + 8 <= 0x7FFFFFu && psx_bus_game_started() && rom_copy_intact(b, b->card_event_store)) {
        // Class, status, spec and mode of a memory-card event control block: the store would
        // set its status from 0x4000 back to 0x2000.
        u32 mode = ram_word(off + 4);
        if (ram_word(off - 4) == 0xF0000011u && ram_word(off) == 0x4000u && ram_word(off + 8) == 0x2000u &&
            (mode == 0x4u || mode == 0x100u || mode == 0x200u || mode == 0x2000u || mode == 0x8000u))
            return true;
    }
    if (off == g_psx_watched_word_offset) memory_note_watched_word_store(v, ram_word(off));
    return false;
}

template <int N>
bool text_bytes_differ(u32 off, u32 v) {
    const u8* ref = text_ref_image + (off - text_ref_lo);
    for (int k = 0; k < N; ++k)
        if (ref[k] != static_cast<u8>(v >> (8 * k))) return true;
    return false;
}

// A store into the lowest 64 KiB (off at most 0xFFFF): its page becomes dirty, and the code
// generation moves the first time.
inline void note_low_page_store(u32 off) {
    if (off >= g_psx_ram_size) return;
    const u32 bit = 1u << (off >> 12);
    if (!(dirty_ram_bitmap[0] & bit)) {
        dirty_ram_bitmap[0] |= bit;
        ++g_dirty_ram_code_gen;
    }
}

// Clears one page's 128 bytes of a word bitmap (plain wide stores: this runs for every store
// into a page that holds executed code).
inline void clear_page_bits(u8* at) {
    static_assert(PSX_PAGE_WORD_BITMAP_BYTES == 128);
    const __m128i z = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(p + 0, z);
    _mm_storeu_si128(p + 1, z);
    _mm_storeu_si128(p + 2, z);
    _mm_storeu_si128(p + 3, z);
    _mm_storeu_si128(p + 4, z);
    _mm_storeu_si128(p + 5, z);
    _mm_storeu_si128(p + 6, z);
    _mm_storeu_si128(p + 7, z);
}

// A store into a page holding executed code: its executed-code and dispatch bits go, and its
// count moves. Out of line, so that the store around it keeps its registers.
__attribute__((noinline)) void forget_executed_page(u32 page) {
    const size_t at = static_cast<size_t>(page) * PSX_PAGE_WORD_BITMAP_BYTES;
    clear_page_bits(g_dirty_ram_exec_pc_bitmap + at);
    clear_page_bits(g_dirty_ram_dispatch_pc_bitmap + at);
    clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + at);
    clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + PSX_WORD_BITMAP_BYTES + at);
    clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + 2 * PSX_WORD_BITMAP_BYTES + at);
    g_dirty_ram_exec_page_bitmap[page >> 3] &= static_cast<u8>(~(1u << (page & 7)));
    ++g_dirty_ram_exec_page_gen[page];
}

template <int N>
__attribute__((always_inline)) inline void ram_store(u32 a, u32 v) {
    const u32 off = a & 0x1FFFFFFFu & g_psx_ram_mask;
    const u32 page = off >> 12;
    // The filters can only act at the lowest words, the watched word or with the card-event
    // protection on (or not yet read); every other word store passes them untouched.
    if (N == 4 && (off <= 0xFu || g_psx_bus_card_evcb_protect != 0 || off == g_psx_watched_word_offset) &&
        word_store_filtered(off, v))
        return;

    u32 pc = (g_dma_exec_depth > 0 && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
    parity_trace_note_write(off, N, pc);
    if (__builtin_expect(g_psx_bus_watch & k_psx_watch_card_data, 0)) g_psx_bus_observers.card_data_write(off, v, N);

    if (off <= 0xFFFFu) {
        note_low_page_store(off);
        psx_kernel_bless_note_store(off);
    }
    psx_shell_bless_note_store(off);
    if (text_ref_image && off < text_ref_hi && off + N > text_ref_lo) {
        dirty_ram_text_watch_note_store(off, N);
        if (text_ref_lo <= off && off + N <= text_ref_hi && text_bytes_differ<N>(off, v) &&
            !(text_modified_bitmap[page >> 5] & (1u << (page & 31)))) {
            text_modified_bitmap[page >> 5] |= 1u << (page & 31);
            ++g_text_guard_epoch;
        }
    }

    if (page < (g_psx_ram_size >> 12) && page < PSX_RAM_PAGES) {
        u8 page_bit = static_cast<u8>(1u << (page & 7));
        if (g_dirty_ram_exec_page_bitmap[page >> 3] & page_bit) forget_executed_page(page);
        if (overlay_watch_bitmap[page >> 5] & (1u << (page & 31))) {
            ++overlay_page_gen[page];
            overlay_loader_note_code_write();
            overlay_loader_active_write_check(off, N);
        }
    }
    if (g_dma_exec_depth > 0 || g_host_store_depth > 0) psx_bus_forget_precision(off);
    psx_ram_mark_page(off >> 12);
    psx_ram_mark_page(((off + N - 1) & g_psx_ram_mask) >> 12);  // a store at the end wraps
    store_wrapped<N>(s_ram, off, g_psx_ram_mask, v);
}

// v is the stored value (for a narrow CPU store the register's whole value): memory and every
// watcher take its low n bytes, only a register block more of it.
template <int N>
__attribute__((always_inline)) inline void raw_write(u32 a, u32 v) {
    const u32 data = v;
    v &= width_mask(N);
    ++g_guest_store_count;
    if (g_psx_track_last_store) {
        if (N == 4) {
            g_guest_last_store_addr = a;
            g_guest_last_store_val = v;
        } else {
            g_guest_last_store_addr = 0xFFFFFFFFu;
        }
    }
    if (cache_isolated()) {
        if (g_psx_bus_watch & k_psx_watch_shadow_record) g_psx_bus_observers.shadow_unreplayable();
        isolated_store<N>(a, v);
        return;
    }
    if (a > 0xBFFFFFFFu) {
        if (N == 4 && a == PSX_CACHE_CTRL_ADDR)
            cache_ctrl = v;
        else
            ++g_kseg2_ignored_writes;
        return;
    }
    if ((a & 0x1F800000u) == 0) {
        ram_store<N>(a, v);
        return;
    }
    u32 p = a & 0x1FFFFFFFu;
    if (p < 0x01000000u) {
        u32 r = p - k_gpu_dma_base;
        if (fits(r, N, gpu_dma_used())) {
            if (g_dma_exec_depth > 0 || g_host_store_depth > 0) psx_bus_forget_precision(p);
            psx_put_bytes<N>(mod_gpu_dma_memory + r, v);
        }
        return;
    }
    if (p < k_mod_memory_base) return;
    if (p < k_scratch_base) {
        u32 r = p - k_mod_memory_base;
        if (fits(r, N, mod_mem_used())) {
            if (g_dma_exec_depth > 0 || g_host_store_depth > 0) psx_bus_forget_precision(p);
            psx_put_bytes<N>(mod_memory + r, v);
        }
        return;
    }
    if (p <= 0x1F8003FFu) {
        if (g_dma_exec_depth > 0 || g_host_store_depth > 0) psx_bus_forget_precision(p);
        store_wrapped<N>(s_scratchpad, p & 0x3FFu, 0x3FFu, v);
        return;
    }
    if (p >= k_io_base && p <= 0x1F803FFFu) mmio_write<N>(p, data);
    // ROM and the empty ranges drop the store.
}

// ---- Render-pass stores ----

template <int N>
void render_pass_store(u32 a, u32 v) {
    v &= width_mask(N);
    if (a <= 0xBFFFFFFFu && (a & 0x1F800000u) != 0) {
        u32 p = a & 0x1FFFFFFFu;
        u8* arena = nullptr;
        u32 pos = 0;
        u32 bit_base = 0;
        if (p >= g_psx_ram_size && p >= k_gpu_dma_base && p < 0x01000000u && fits(p - k_gpu_dma_base, N, gpu_dma_used())) {
            arena = mod_gpu_dma_memory;
            pos = p - k_gpu_dma_base;
            bit_base = 256;
        } else if (p >= k_mod_memory_base && p < k_scratch_base && fits(p - k_mod_memory_base, N, mod_mem_used())) {
            arena = mod_memory;
            pos = p - k_mod_memory_base;
        }
        if (arena) {
            if (rp_mod_journal(arena, bit_base, pos, N)) psx_put_bytes<N>(arena + pos, v);
            return;
        }
    }
    RenderPassStoreTarget t{s_ram, g_psx_ram_size, s_scratchpad, PSX_SCRATCHPAD_BYTES, 0, render_pass_mmio_write};
    if (cache_isolated()) {
        t.isolated = 1;
        isolated_store<N>(a, v);
    }
    i32 r = render_pass_store_to(&t, a, v, N);
    if (r >= 0 && r < 6) ++g_render_pass_dropped_writes[r];
}

// ---- Guest read and write hooks ----

// Whether the load/store shadow records this access: not one it makes itself, not DMA's.
inline bool shadow_records(u32 watch) {
    return (watch & k_psx_watch_shadow_record) && !s_ls_op_active && g_dma_exec_depth <= 0 &&
           g_psx_bus_observers.shadow_may_record();
}

template <int N>
u32 guest_read(u32 a) {
    const u32 watch = g_psx_bus_watch;
    if (__builtin_expect((watch & k_psx_watch_every_access) == 0, 1)) return raw_read<N>(a);
    const PsxBusObservers& o = g_psx_bus_observers;
    if (watch & k_psx_watch_shadow_replay) return o.shadow_read(a, N, 0) & width_mask(N);
    if ((watch & k_psx_watch_shard_record) && g_dma_exec_depth == 0 && !in_exception()) o.shard_read(a, N);
    if (shadow_records(watch)) {
        s_ls_op_active = 1;
        u32 v = raw_read<N>(a);
        s_ls_op_active = 0;
        if (!in_exception()) o.shadow_read(a, N, v);
        return v;
    }
    return raw_read<N>(a);
}

template <int N>
__attribute__((always_inline)) inline void guest_write(u32 a, u32 data) {
    const u32 v = data & width_mask(N);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    if (g_psx_render_pass_active) {
        render_pass_store<N>(a, v);
        return;
    }
    const u32 watch = g_psx_bus_watch;
    const PsxBusObservers& o = g_psx_bus_observers;
    if (watch & k_psx_watch_shadow_replay) {
        o.shadow_write(a, N, v);
        return;
    }
    if (watch & k_psx_watch_shard_record) {
        if (g_dma_exec_depth > 0)
            o.shard_dma_write();
        else if (!in_exception())
            o.shard_write(a, N);
    }
    if (shadow_records(watch)) {
        if (!in_exception()) o.shadow_write(a, N, v);
        s_ls_op_active = 1;
        raw_write<N>(a, data);
        s_ls_op_active = 0;
        return;
    }
    raw_write<N>(a, data);
}

// The full store, kept out of line so that the plain store below stays a leaf.
template <int N>
__attribute__((noinline)) void guest_write_full(u32 a, u32 v) {
    guest_write<N>(a, v);
}

// The common store: into the scratchpad or RAM above the lowest words, with none of the rarely-set switches on (no
// shard flush, render pass, load/store shadow, data-shard recording, last-store tracking, cache
// isolation, DMA or host store, card-event protection for words, parity trace, card-data
// capture), not into the registered boot text image, not the watched word, not into the kernel area while its bodies are
// blessed, not into a page holding executed code or watched for overlays. Does exactly what the
// full path does for it and returns true; returns false having done nothing otherwise.
// The plain store's address questions one by one, for a store whose page is not known plain;
// marks the page when every store into it would be plain.
template <int N>
__attribute__((noinline)) bool plain_ram_store_checked(u32 a, u32 v) {
    if (a > 0xBFFFFFFFu) return false;
    if ((a & 0x1F800000u) != 0) {
        // The scratchpad, where nothing is watched or guarded: only a store that stays inside it.
        const u32 s = (a & 0x1FFFFFFFu) - k_scratch_base;
        if (s > PSX_SCRATCHPAD_BYTES - N) return false;
        ++g_guest_store_count;
        psx_put_bytes<N>(s_scratchpad + s, v);
        return true;
    }
    const u32 off = a & 0x1FFFFFFFu & g_psx_ram_mask;
    const u32 page = off >> 12;
    if (off > g_psx_ram_mask - (N - 1)) return false;  // wraps at the end of RAM
    // With a boot text image registered only the stores into its range are compared with it.
    if (text_ref_image && off < text_ref_hi && off + N > text_ref_lo) return false;
    if (N == 4 && (off <= 0xFu || off == g_psx_watched_word_offset)) return false;
    if (off <= 0xFFFFu && kbless_enabled > 0) return false;
    if (page < (g_psx_ram_size >> 12) && page < PSX_RAM_PAGES) {
        // The executed-code page bits read 32 pages at a time: the same word and bit as the
        // overlay watch's.
        u32 exec_pages;
        std::memcpy(&exec_pages, g_dirty_ram_exec_page_bitmap + (page >> 5) * 4, 4);
        if ((((exec_pages | overlay_watch_bitmap[page >> 5]) >> (page & 31)) & 1u) != 0) return false;
        const u32 base = page << 12;
        if (page >= 16 && !(text_ref_image && base < text_ref_hi && base + 0x1000u > text_ref_lo) &&
            !(base < g_shell_bless_lo + g_shell_bless_span && base + 0x1000u > g_shell_bless_lo) &&
            (g_psx_watched_word_offset >> 12) != page)
            g_psx_plain_store_page[page] = 1;
    }

    ++g_guest_store_count;
    if (off <= 0xFFFFu) note_low_page_store(off);
    psx_shell_bless_note_store(off);
    psx_ram_mark_bytes(off, N);
    psx_put_bytes<N>(s_ram + off, v);
    return true;
}

// A store that only writes RAM or the scratchpad and counts itself: made, true; else false,
// nothing done.
template <int N>
__attribute__((always_inline)) inline bool plain_ram_store(u32 a, u32 v) {
    if (__builtin_expect(!psx_plain_store_switches_clear(N), 0)) return false;
    if (__builtin_expect(psx_plain_store_page_store<N>(a, v), 1)) return true;
    return plain_ram_store_checked<N>(a, v);
}

// The plain store of generated code: plain_ram_store with the scratchpad answered in line too
// (generated code keeps much of its work there; the checked path is a call).
template <int N>
__attribute__((always_inline)) inline bool plain_store_generated(u32 a, u32 v) {
    if (__builtin_expect(!psx_plain_store_switches_clear(N), 0)) return false;
    if (__builtin_expect(psx_plain_store_page_store<N>(a, v), 1)) return true;
    if (a <= 0xBFFFFFFFu && (a & 0x1F800000u) != 0) {
        const u32 s = (a & 0x1FFFFFFFu) - k_scratch_base;
        if (s > PSX_SCRATCHPAD_BYTES - N) return false;
        ++g_guest_store_count;
        psx_put_bytes<N>(s_scratchpad + s, v);
        return true;
    }
    return plain_ram_store_checked<N>(a, v);
}

template <int N>
__attribute__((always_inline)) inline void guest_write_fast(u32 a, u32 v) {
    if (__builtin_expect(plain_ram_store<N>(a, v), 1)) return;
    guest_write_full<N>(a, v);
}

template <int N>
void host_write(u32 a, u32 v) {
    psx_ram_area_enter(k_ram_area_host_store);
    ++g_host_store_depth;
    guest_write<N>(a, v);
    --g_host_store_depth;
}

}  // namespace

u8* g_psx_ram = s_ram;
const u32* g_psx_bus_sr_view = &s_sr_none;
i32 g_psx_bus_card_evcb_protect = -1;
u8* const g_psx_scratchpad = s_scratchpad;
static_assert(PSX_SCRATCHPAD_BYTES == k_psx_span_scratch_bytes);
u32 g_psx_ram_size = PSX_RAM_2MB;
u32 g_psx_ram_mask = PSX_RAM_2MB - 1;
u32 i_stat = 0;
u32 i_mask = 0;
u32 cache_ctrl = 0;
u8 g_psx_region_wait[PSX_TIMED_REGIONS][4];
namespace {
// The waits of the registers as memory_init leaves them, before anything has run.
[[maybe_unused]] const bool s_region_waits_set = (region_waits_from_registers(), true);
}  // namespace

u8 mod_memory[PSX_MOD_MEMORY_BYTES];
u32 mod_memory_used = 0;
u8 mod_gpu_dma_memory[PSX_MOD_GPU_DMA_BYTES];
u32 mod_gpu_dma_memory_used = 0;

u64 g_io_openbus_reads = 0;
u64 g_io_openbus_writes = 0;
u64 g_kseg2_ignored_reads = 0;
u64 g_kseg2_ignored_writes = 0;
u64 g_mmio_access_count = 0;
u64 g_shadow_mmio_hits = 0;
i32 g_shadow_mmio_watch = 0;
u64 g_guest_store_count = 0;
u64 g_vblank_ack_count = 0;
i32 g_psx_track_last_store = 0;
u32 g_guest_last_store_addr = 0xFFFFFFFFu;
u32 g_guest_last_store_val = 0;
i32 g_host_store_depth = 0;
u64 g_render_pass_dropped_writes[6] = {};

u32 g_psx_bus_watch = 0;
PsxBusObservers g_psx_bus_observers = {};
u64 g_bus_store_count = 0;

void psx_bus_set_devices(const PsxBusDevices* devices) { s_dev = devices ? devices : s_board; }
void psx_bus_set_board_devices(const PsxBusDevices* devices, const i32* sio_irq_pending, const i32* sio_irq_countdown) {
    const bool board_in_use = s_dev == s_board;
    s_board = devices ? devices : &k_no_devices;
    s_sio_irq_pending = devices && sio_irq_pending ? sio_irq_pending : &k_zero_word;
    s_sio_irq_countdown = devices && sio_irq_countdown ? sio_irq_countdown : &k_zero_word;
    if (board_in_use) s_dev = s_board;
}

// ---- Initialisation ----

BiosRomLoad memory_init(const char* bios_path) {
    // The file is read whole before anything is reset, so a bad one leaves the machine as it was.
    const char* path = bios_path ? bios_path : "";
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", path);
        return BiosRomLoad::cannot_open;
    }
    std::vector<u8> rom(PSX_BIOS_ROM_BYTES);
    const size_t got = std::fread(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    if (got != rom.size()) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", path, got,
                     static_cast<int>(PSX_BIOS_ROM_BYTES));
        return BiosRomLoad::too_short;
    }

    // The RAM reachable before or after the size is applied, no more: a 2 MiB machine leaves the
    // rest of the 8 MiB buffer untouched and out of the program's memory, and a larger size
    // never shows bytes a smaller one left.
    const u32 reachable_before = g_psx_ram_size;
    psx_ram_apply_size_request();
    std::memset(s_ram, 0, std::min<size_t>(sizeof s_ram, std::max(reachable_before, g_psx_ram_size)));
    psx_ram_note_all_written(k_ram_area_boot);
    std::memset(s_scratchpad, 0, sizeof s_scratchpad);
    s_ram_size_reg = 0;
    std::memset(s_mem_ctrl, 0, sizeof s_mem_ctrl);
    region_waits_from_registers();
    i_stat = 0;
    i_mask = 0;
    s_i_mask_high = 0;
    std::memset(s_timer_high, 0, sizeof s_timer_high);
    s_sio1 = SerialPort1{};
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();

    std::memcpy(s_bios_rom, rom.data(), rom.size());
    u32 sum = 0;
    for (u32 off = 0; off < PSX_BIOS_ROM_BYTES; off += 4) sum += psx_get_bytes<4>(s_bios_rom + off);
    s_bios_checksum = sum;
    return BiosRomLoad::ok;
}

u8* memory_get_ram_ptr() { return s_ram; }
u8* memory_get_scratchpad_ptr() { return s_scratchpad; }
u32 memory_get_ram_bytes() { return g_psx_ram_size; }
u32 memory_get_bios_checksum() { return s_bios_checksum; }
const u8* memory_get_bios_rom() { return s_bios_rom; }
void memory_set_sr_ptr(u32* sr) {
    s_sr_ptr = sr;
    g_psx_bus_sr_view = sr ? sr : &s_sr_none;
}
u32 memory_get_sr() { return s_sr_ptr ? *s_sr_ptr : 0; }
void memory_clear_low_boot_scratch() {
    psx_ram_note_written(0, 16, k_ram_area_boot);
    std::memset(s_ram, 0, 16);
}

int psx_mod_set_main_ram_8mb(int on) {
    s_ram_8mb_requested = on ? 1 : 0;
    return 1;
}
void psx_ram_reset_size_request() { s_ram_8mb_requested = 0; }
void psx_ram_apply_size_request() {
    g_psx_ram_size = s_ram_8mb_requested ? PSX_RAM_BUFFER_BYTES : PSX_RAM_2MB;
    g_psx_ram_mask = g_psx_ram_size - 1;
    psx_plain_store_forget_all();
}
bool psx_ram_8mb_active() { return g_psx_ram_size > PSX_RAM_2MB; }

u32 psx_gpu_packet_key(u32 address) {
    u32 a = address & 0x1FFFFFFCu;
    u32 r = a - k_gpu_dma_base;
    if (r <= 0x7FFFFFu && mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_BYTES && fits(r, 4, mod_gpu_dma_memory_used))
        return a;
    return a & g_psx_ram_mask & 0x7FFFFFu;
}

// ---- Reads ----

// The guest's loads and stores enter the bus here, from the interpreter and from the slow ways of
// generated code: each entry starts a cache line, so that where the linker places it does not
// change what a load or store costs (a store's time moved by a tenth with its place).
#define PSX_BUS_ENTRY __attribute__((aligned(64)))

PSX_BUS_ENTRY u32 psx_read_word(u32 a) { return guest_read<4>(a); }
PSX_BUS_ENTRY u32 psx_read_half(u32 a) { return guest_read<2>(a); }
PSX_BUS_ENTRY u32 psx_read_byte(u32 a) { return guest_read<1>(a); }
u32 psx_guest_read_word(u32 a) { return guest_read<4>(a); }
u32 psx_guest_read_half(u32 a) { return guest_read<2>(a); }
u32 psx_guest_read_byte(u32 a) { return guest_read<1>(a); }
u32 psx_peek_word_untraced(u32 a) { return raw_read<4>(a); }

void psx_read_words(u32 a, u32 count, u32* out) {
    const u32 off = a & g_psx_ram_mask;
    if ((g_psx_bus_watch & k_psx_watch_every_access) == 0 && !g_ram_read_watch_active && a <= 0xBFFFFFFFu &&
        (a & 0x1F800000u) == 0 && static_cast<u64>(off) + 4ull * count <= static_cast<u64>(g_psx_ram_mask) + 1) {
        std::memcpy(out, s_ram + off, 4ull * count);
        return;
    }
    for (u32 i = 0; i < count; ++i) out[i] = guest_read<4>(a + 4 * i);
}

bool psx_io_answers_word(u32 a) {
    const u32 p = a & 0x1FFFFFFFu;
    if (a > 0xBFFFFFFFu || (a & 3u) || p - k_io_base >= 0x3000u) return false;
    return mmio_block<4>(p, &MmioRange::read_widths) != nullptr;
}

bool psx_peek_word(u32 a, u32* out) {
    if (a > 0xBFFFFFFFu || (a & 3u)) return false;
    u32 v;
    if ((a & 0x1F800000u) == 0) {
        v = load_wrapped<4>(s_ram, a & g_psx_ram_mask, g_psx_ram_mask);
    } else {
        u32 p = a & 0x1FFFFFFFu;
        if (in_range(p, k_scratch_base, 0x1F8003FCu))
            v = psx_get_bytes<4>(s_scratchpad + (p - k_scratch_base));
        else if (in_range(p, k_rom_base, 0x1FC7FFFCu))
            v = psx_get_bytes<4>(s_bios_rom + (p - k_rom_base));
        else
            return false;
    }
    if (out) *out = v;
    return true;
}

// ---- Writes ----

// Every guest store is counted: a polling round without one left memory as it was.
PSX_BUS_ENTRY void psx_write_word(u32 a, u32 v) {
    ++g_bus_store_count;
    guest_write_fast<4>(a, v);
}
PSX_BUS_ENTRY void psx_write_half(u32 a, u32 v) {
    ++g_bus_store_count;
    guest_write_fast<2>(a, v);
}
PSX_BUS_ENTRY void psx_write_byte(u32 a, u32 v) {
    ++g_bus_store_count;
    guest_write_fast<1>(a, v);
}
bool psx_try_plain_write_word(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_ram_store<4>(a, v);
}
bool psx_try_plain_write_half(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_ram_store<2>(a, v);
}
bool psx_try_plain_write_byte(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_ram_store<1>(a, v);
}
bool psx_plain_store_switches_ok() { return psx_plain_store_switches_clear(4); }
bool psx_store_plain_checked(u32 a, u32 v, u32 n) {
    switch (n) {
        case 4: return plain_ram_store_checked<4>(a, v);
        case 2: return plain_ram_store_checked<2>(a, v);
        default: return plain_ram_store_checked<1>(a, v);
    }
}
bool psx_store_plain_word(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_store_generated<4>(a, v);
}
bool psx_store_plain_half(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_store_generated<2>(a, v);
}
bool psx_store_plain_byte(u32 a, u32 v) {
    ++g_bus_store_count;
    return plain_store_generated<1>(a, v);
}
void psx_host_write_word(u32 a, u32 v) {
    ++g_bus_store_count;
    host_write<4>(a, v);
}
void psx_host_write_half(u32 a, u32 v) {
    ++g_bus_store_count;
    host_write<2>(a, v);
}
void psx_host_write_byte(u32 a, u32 v) {
    ++g_bus_store_count;
    host_write<1>(a, v);
}

// ---- Register side ----

u32 mmio_read32(u32 phys) { return mmio_read<4>(phys); }

void mmio_write32(u32 a, u32 v) { mmio_write<4>(a, v); }
void mmio_write16(u32 a, u32 v) { mmio_write<2>(a, v); }

void render_pass_mmio_write(u32 phys, u32 value, u32 width) {
    if (width == 4)
        mmio_write32(phys, value);
    else if (width == 2)
        mmio_write16(phys, value);
    else
        mmio_write<1>(phys, value);
}

void interrupt_write_mask_masked(u32 value, u32 mask, u32 width) {
    u32 old = i_mask;
    u32 nw = (old ^ ((old ^ value) & mask)) & 0x7FFu;
    i_mask = nw;
    memory_note_imask_write(old, nw, width);
    psx_irq_note_mask_write(old, nw);
    psx_irq_refresh_cause_ip2();
}
