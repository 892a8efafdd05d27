// The guest memory bus: address decode, RAM and its store guards, the register blocks.
#include "runtime/core/bus.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/cycles.h"
#include "runtime/core/data_shards.h"
#include "runtime/core/dirty_ram.h"
#include "runtime/core/env.h"
#include "runtime/core/irq.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/guest_sites.h"
#include "runtime/core/icache.h"
#include "runtime/core/ls_shadow.h"
#include "runtime/core/machine_hooks.h"
#include "runtime/core/mod_arena.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"

namespace {

alignas(64) u8 s_ram[PSX_RAM_BUFFER_BYTES];
alignas(64) u8 s_scratchpad[PSX_SCRATCHPAD_BYTES];
alignas(64) u8 s_bios_rom[PSX_BIOS_ROM_BYTES];
u32 s_mem_ctrl[16];
u32 s_ram_size_reg = 0;
u32* s_sr_ptr = nullptr;
u32 s_bios_checksum = 0;
i32 s_ram_8mb_requested = 0;
u32 s_ls_op_active = 0;
i32 s_card_evcb_protect = -1;  // read at the first word store that reaches the filter

constexpr u32 k_scratch_base = 0x1F800000u;
constexpr u32 k_rom_base = 0x1FC00000u;
constexpr u32 k_mod_memory_base = 0x1F000000u;
constexpr u32 k_gpu_dma_base = 0x00800000u;
constexpr u32 k_io_base = 0x1F801000u;
constexpr u32 k_sr_isc = 1u << 16;

u32 real_sio_read(u32 a) { return sio_read(a); }

constexpr PsxBusDevices k_real_devices = {
    real_sio_read,    sio_write,        sio_tick,         dma_read,        dma_write,
    dma_write_masked, timers_read,      timers_write,     cdrom_read,      cdrom_write,
    gpu_read_gpuread, gpu_read_gpustat, gpu_write_gp0,    gpu_write_gp1,   gpu_set_gp0_source,
    mdec_read,        mdec_write,       spu_read,         spu_write,
};
const PsxBusDevices* s_dev = &k_real_devices;

inline bool in_range(u32 a, u32 lo, u32 hi) { return a - lo <= hi - lo; }

inline u32 width_mask(int n) { return n == 4 ? 0xFFFFFFFFu : n == 2 ? 0xFFFFu : 0xFFu; }

// Little-endian bytes of a region whose size is a power of two; offsets wrap inside it, so a
// misaligned access at the very end never leaves the host buffer.
template <int N>
inline u32 load_wrapped(const u8* base, u32 off, u32 mask) {
    if (off <= mask - (N - 1)) {
        if constexpr (N == 4) {
            u32 v;
            std::memcpy(&v, base + off, 4);
            return v;
        } else if constexpr (N == 2) {
            u16 v;
            std::memcpy(&v, base + off, 2);
            return v;
        } else {
            return base[off];
        }
    }
    u32 v = 0;
    for (int k = 0; k < N; ++k) v |= static_cast<u32>(base[(off + k) & mask]) << (8 * k);
    return v;
}

template <int N>
inline void store_wrapped(u8* base, u32 off, u32 mask, u32 v) {
    if (off <= mask - (N - 1)) {
        if constexpr (N == 4) {
            std::memcpy(base + off, &v, 4);
        } else if constexpr (N == 2) {
            u16 h = static_cast<u16>(v);
            std::memcpy(base + off, &h, 2);
        } else {
            base[off] = static_cast<u8>(v);
        }
        return;
    }
    for (int k = 0; k < N; ++k) base[(off + k) & mask] = static_cast<u8>(v >> (8 * k));
}

// Bytes [pos, pos + n) fit below the used size.
inline bool fits(u32 pos, u32 n, u32 used) { return pos <= used && used - pos >= n; }

inline u32 gpu_dma_used() { return mod_gpu_dma_memory_used > PSX_MOD_GPU_DMA_BYTES ? 0 : mod_gpu_dma_memory_used; }
inline u32 mod_mem_used() { return mod_memory_used > PSX_MOD_MEMORY_BYTES ? PSX_MOD_MEMORY_BYTES : mod_memory_used; }

template <int N>
inline u32 load_bytes(const u8* p) {
    u32 v = 0;
    for (int k = 0; k < N; ++k) v |= static_cast<u32>(p[k]) << (8 * k);
    return v;
}

template <int N>
inline void store_bytes(u8* p, u32 v) {
    for (int k = 0; k < N; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}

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
    psx_icache_isc_store(cache_ctrl, a, v);
    if ((cache_ctrl & 0x81u) == 0x80u)
        for (int k = 0; k < N; ++k) s_scratchpad[(a + k) & 0x3FFu] = static_cast<u8>(v >> (8 * k));
}

inline u32 open_bus_read() {
    ++g_io_openbus_reads;
    return 0;
}

inline void open_bus_write() { ++g_io_openbus_writes; }

// Interrupt status is read after the serial port's countdown tick, except during a render pass.
inline u32 read_i_stat() {
    if (!g_psx_render_pass_active) s_dev->sio_tick(0);
    return i_stat;
}

// Acknowledge: inside the written lanes, a bit written as 0 clears the pending bit.
void ack_i_stat(u32 v_shifted, u32 lane_mask) {
    u32 before = i_stat;
    i_stat &= ~(lane_mask & 0x7FFu & ~v_shifted);
    if ((before & 1u) && !(i_stat & 1u)) ++g_vblank_ack_count;
    psx_irq_refresh_cause_ip2();
}

inline u32 replace_lane(u32 word, u32 v, u32 lane, u32 lane_mask) {
    return (word & ~(lane_mask << lane)) | ((v & lane_mask) << lane);
}

void mmio_enter(u32 a, u32 v, u32 width, bool write) {
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += static_cast<u64>(static_cast<i64>(g_shadow_mmio_watch));
    if (write) debug_server_trace_mmio_write(a, v, width);
}

// ---- Register reads ----

u32 mmio_decode_read32(u32 a) {
    if (a <= 0x1F80103Fu) return s_mem_ctrl[(a - k_io_base) >> 2];
    if (a <= 0x1F80105Fu) return s_dev->sio_read(a);  // 0x1F801040-0x1F80105F
    if (a == 0x1F801060u) return s_ram_size_reg;
    if (a == 0x1F801070u) return read_i_stat();
    if (a == 0x1F801074u) return i_mask;
    if (in_range(a, 0x1F801080u, 0x1F8010FFu)) return s_dev->dma_read(a);
    if (in_range(a, 0x1F801100u, 0x1F80112Fu)) return s_dev->timers_read(a);
    if (in_range(a, 0x1F801800u, 0x1F801824u)) {
        switch (a) {
            case 0x1F801800u:
            case 0x1F801801u:
            case 0x1F801802u:
            case 0x1F801803u: return s_dev->cdrom_read(a) & 0xFFu;
            case 0x1F801810u: return s_dev->gpu_read_gpuread();
            case 0x1F801814u: return s_dev->gpu_read_gpustat();
            case 0x1F801820u:
            case 0x1F801824u: return s_dev->mdec_read(a);
            default: return open_bus_read();
        }
    }
    if (in_range(a, 0x1F801C00u, 0x1F801FFFu)) return s_dev->spu_read(a);
    if (in_range(a, 0x1F802000u, 0x1F802FFFu)) return 0;  // expansion region 2: not counted
    return open_bus_read();
}

u32 mmio_decode_read16(u32 a) {
    u32 lane = (a & 2u) * 8;
    if (a <= 0x1F80103Fu) return (s_mem_ctrl[(a - k_io_base) >> 2] >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801040u, 0x1F80105Fu)) return s_dev->sio_read(a) & 0xFFFFu;
    if (in_range(a, 0x1F801060u, 0x1F801063u)) return (s_ram_size_reg >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801070u, 0x1F801072u)) return (read_i_stat() >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801074u, 0x1F801076u)) return (i_mask >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801080u, 0x1F8010FFu)) return (s_dev->dma_read(a & ~3u) >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801100u, 0x1F80112Fu)) return s_dev->timers_read(a) & 0xFFFFu;
    if (in_range(a, 0x1F801820u, 0x1F801827u)) return (s_dev->mdec_read(a & ~3u) >> lane) & 0xFFFFu;
    if (in_range(a, 0x1F801C00u, 0x1F801FFFu)) return s_dev->spu_read(a);
    return open_bus_read();  // CD-ROM, GPU, expansion 2 and every unlisted address
}

u32 mmio_decode_read8(u32 a) {
    u32 lane = (a & 3u) * 8;
    if (a <= 0x1F80103Fu) return (s_mem_ctrl[(a - k_io_base) >> 2] >> lane) & 0xFFu;
    if (in_range(a, 0x1F801040u, 0x1F80104Fu)) return s_dev->sio_read(a & ~3u) & 0xFFu;
    if (in_range(a, 0x1F801060u, 0x1F801063u)) return (s_ram_size_reg >> lane) & 0xFFu;
    if (in_range(a, 0x1F801070u, 0x1F801073u)) return (read_i_stat() >> lane) & 0xFFu;
    if (in_range(a, 0x1F801074u, 0x1F801077u)) return (i_mask >> lane) & 0xFFu;
    if (in_range(a, 0x1F801080u, 0x1F8010FFu)) return (s_dev->dma_read(a & ~3u) >> lane) & 0xFFu;
    if (in_range(a, 0x1F801800u, 0x1F801803u)) return s_dev->cdrom_read(a) & 0xFFu;
    if (in_range(a, 0x1F801820u, 0x1F801827u)) return (s_dev->mdec_read(a & ~3u) >> lane) & 0xFFu;
    if (in_range(a, 0x1F802000u, 0x1F802FFFu)) return 0;  // not counted
    return open_bus_read();  // serial port 1, root counters, GPU, SPU and unlisted addresses
}

template <int N>
u32 mmio_read(u32 a) {
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(a, N)) return 0;
    mmio_enter(a, 0, N, false);
    u32 v = N == 4 ? mmio_decode_read32(a) : N == 2 ? mmio_decode_read16(a) : mmio_decode_read8(a);
    debug_server_trace_mmio_read(a, v, N);
    return v;
}

// ---- Register writes ----

void gp0_write(u32 v) {
    u32 src = 0x1F801810u;
    const PsxBiosSites* b = psx_bios_sites();
    if (debug_cpu_ptr && b && g_debug_last_store_pc == b->gp0_packet_store.pc &&
        rom_copy_intact(b, b->gp0_packet_store))
        src = psx_gpu_packet_key(debug_cpu_ptr->gpr[4] - 4);
    s_dev->gpu_set_gp0_source(src);
    s_dev->gpu_write_gp0(v);
}

void mmio_write8(u32 a, u32 v) {
    v &= 0xFFu;
    mmio_enter(a, v, 1, true);
    u32 lane = (a & 3u) * 8;
    if (a <= 0x1F80103Fu) {
        u32& w = s_mem_ctrl[(a - k_io_base) >> 2];
        w = replace_lane(w, v, lane, 0xFFu);
    } else if (in_range(a, 0x1F801060u, 0x1F801063u)) {
        s_ram_size_reg = replace_lane(s_ram_size_reg, v, lane, 0xFFu);
    } else if (in_range(a, 0x1F801070u, 0x1F801073u)) {
        ack_i_stat(v << lane, 0xFFu << lane);
    } else if (in_range(a, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(v << lane, 0xFFu << lane, 8);
    } else if (in_range(a, 0x1F801040u, 0x1F80105Fu)) {
        s_dev->sio_write(a & ~3u, v);
    } else if (in_range(a, 0x1F801080u, 0x1F8010FFu)) {
        s_dev->dma_write_masked(a & ~3u, v << lane, 0xFFu << lane);
    } else if (in_range(a, 0x1F801100u, 0x1F80112Fu)) {
        s_dev->timers_write(a & ~3u, replace_lane(s_dev->timers_read(a & ~3u), v, lane, 0xFFu));
    } else if (in_range(a, 0x1F801820u, 0x1F801827u)) {
        s_dev->mdec_write(a & ~3u, replace_lane(s_dev->mdec_read(a & ~3u), v, lane, 0xFFu));
    } else if (in_range(a, 0x1F801800u, 0x1F801803u)) {
        s_dev->cdrom_write(a, v);
    } else if (in_range(a, 0x1F802000u, 0x1F802FFFu)) {
        // expansion region 2: dropped, not counted
    } else {
        open_bus_write();
    }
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
        return fits(r, N, gpu_dma_used()) ? load_bytes<N>(mod_gpu_dma_memory + r) : 0;
    }
    if (p < k_mod_memory_base) return 0;
    if (p < k_scratch_base) {  // expansion region 1 and the mod memory arena
        u32 r = p - k_mod_memory_base;
        return fits(r, N, mod_mem_used()) ? load_bytes<N>(mod_memory + r) : width_mask(N);
    }
    if (p <= 0x1F8003FFu) return load_wrapped<N>(s_scratchpad, p & 0x3FFu, 0x3FFu);
    if (p < k_io_base) return 0;
    if (p <= 0x1F803FFFu) return mmio_read<N>(p);
    if (p < k_rom_base) return 0;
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
    if (off <= 0xFu && fntrace_is_game_started()) {
        if (b && pc == b->low_words_store.pc && rom_copy_intact(b, b->low_words_store)) return true;
        if (off == 0 && word0_store_filtered(b, psx_game_sites(), pc)) return true;
    }
    if (s_card_evcb_protect < 0) s_card_evcb_protect = psx_env_flag("PSX_KELD_CARD_EVCB_PROTECT", false) ? 1 : 0;
    if (s_card_evcb_protect && b && pc == b->card_event_store.pc && v == 0x2000u && off > 3 &&
        off + 8 <= 0x7FFFFFu && fntrace_is_game_started() && rom_copy_intact(b, b->card_event_store)) {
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

template <int N>
__attribute__((always_inline)) inline void ram_store(u32 a, u32 v) {
    const u32 off = a & 0x1FFFFFFFu & g_psx_ram_mask;
    const u32 page = off >> 12;
    // The filters can only act at the lowest words, the watched word or with the card-event
    // protection on (or not yet read); every other word store passes them untouched.
    if (N == 4 && (off <= 0xFu || s_card_evcb_protect != 0 || off == g_psx_watched_word_offset) &&
        word_store_filtered(off, v))
        return;

    u32 pc = (g_dma_exec_depth > 0 && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
    parity_trace_note_write(off, N, pc);
    card_data_writes_check(off, v, N);

    if (off <= 0xFFFFu) {
        if (off < g_psx_ram_size) {
            u32 bit = 1u << page;
            if (!(dirty_ram_bitmap[0] & bit)) {
                dirty_ram_bitmap[0] |= bit;
                ++g_dirty_ram_code_gen;
            }
        }
        psx_kernel_bless_note_store(off);
    }
    if (text_ref_image && text_ref_lo <= off && off + N <= text_ref_hi && text_bytes_differ<N>(off, v))
        text_modified_bitmap[page >> 5] |= 1u << (page & 31);

    if (page < (g_psx_ram_size >> 12) && page < PSX_RAM_PAGES) {
        u8 page_bit = static_cast<u8>(1u << (page & 7));
        if (g_dirty_ram_exec_page_bitmap[page >> 3] & page_bit) {
            const size_t at = static_cast<size_t>(page) * PSX_PAGE_WORD_BITMAP_BYTES;
            clear_page_bits(g_dirty_ram_exec_pc_bitmap + at);
            clear_page_bits(g_dirty_ram_dispatch_pc_bitmap + at);
            clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + at);
            clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + PSX_WORD_BITMAP_BYTES + at);
            clear_page_bits(g_dirty_ram_dispatch_seg_bitmap + 2 * PSX_WORD_BITMAP_BYTES + at);
            g_dirty_ram_exec_page_bitmap[page >> 3] &= static_cast<u8>(~page_bit);
        }
        if (overlay_watch_bitmap[page >> 5] & (1u << (page & 31))) {
            ++overlay_page_gen[page];
            overlay_loader_note_code_write();
            overlay_loader_active_write_check(off, N);
        }
    }
    if (g_dma_exec_depth > 0 || g_host_store_depth > 0) pgxp_invalidate_word(off);
    store_wrapped<N>(s_ram, off, g_psx_ram_mask, v);
}

template <int N>
__attribute__((always_inline)) inline void raw_write(u32 a, u32 v) {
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
        if (g_ls_mode == 1) ls_shadow_record_unreplayable();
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
        if (fits(r, N, gpu_dma_used())) store_bytes<N>(mod_gpu_dma_memory + r, v);
        return;
    }
    if (p < k_mod_memory_base) return;
    if (p < k_scratch_base) {
        u32 r = p - k_mod_memory_base;
        if (fits(r, N, mod_mem_used())) store_bytes<N>(mod_memory + r, v);
        return;
    }
    if (p <= 0x1F8003FFu) {
        if (g_dma_exec_depth > 0 || g_host_store_depth > 0) pgxp_invalidate_word(p);
        store_wrapped<N>(s_scratchpad, p & 0x3FFu, 0x3FFu, v);
        return;
    }
    if (p >= k_io_base && p <= 0x1F803FFFu) {
        if (N == 4)
            mmio_write32(p, v);
        else if (N == 2)
            mmio_write16(p, v);
        else
            mmio_write8(p, v);
    }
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
            if (rp_mod_journal(arena, bit_base, pos, N)) store_bytes<N>(arena + pos, v);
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

template <int N>
u32 guest_read(u32 a) {
    if (__builtin_expect((g_ls_mode | static_cast<u32>(g_ds_recording)) == 0, 1)) return raw_read<N>(a);
    if (g_ls_mode == 2) return ls_read_hook(a, N, 0) & width_mask(N);
    if (g_ds_recording && g_dma_exec_depth == 0 && !in_exception()) ds_note_read(a, N);
    if (g_ls_mode == 1 && !s_ls_op_active && g_ls_suppress_record == 0 && g_dma_exec_depth <= 0) {
        s_ls_op_active = 1;
        u32 v = raw_read<N>(a);
        s_ls_op_active = 0;
        if (!in_exception()) ls_read_hook(a, N, v);
        return v;
    }
    return raw_read<N>(a);
}

template <int N>
__attribute__((always_inline)) inline void guest_write(u32 a, u32 v) {
    v &= width_mask(N);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    if (g_psx_render_pass_active) {
        render_pass_store<N>(a, v);
        return;
    }
    if (g_ls_mode == 2) {
        ls_write_hook(a, N, v);
        return;
    }
    if (g_ds_recording) {
        if (g_dma_exec_depth > 0)
            ds_note_dma_write();
        else if (!in_exception())
            ds_note_write(a, N);
    }
    if (g_ls_mode == 1 && !s_ls_op_active && g_ls_suppress_record == 0 && g_dma_exec_depth <= 0) {
        if (!in_exception()) ls_write_hook(a, N, v);
        s_ls_op_active = 1;
        raw_write<N>(a, v);
        s_ls_op_active = 0;
        return;
    }
    raw_write<N>(a, v);
}

template <int N>
void host_write(u32 a, u32 v) {
    ++g_host_store_depth;
    guest_write<N>(a, v);
    --g_host_store_depth;
}

}  // namespace

u8* g_psx_ram = s_ram;
u32 g_psx_ram_size = PSX_RAM_2MB;
u32 g_psx_ram_mask = PSX_RAM_2MB - 1;
u32 i_stat = 0;
u32 i_mask = 0;
u32 cache_ctrl = 0;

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

void psx_bus_set_devices(const PsxBusDevices* devices) { s_dev = devices ? devices : &k_real_devices; }

// ---- Initialisation ----

BiosRomLoad memory_init(const char* bios_path) {
    // The file is read whole before anything is reset, so a bad one leaves the machine as it was.
    std::FILE* f = std::fopen(bios_path ? bios_path : "", "rb");
    if (!f) return BiosRomLoad::cannot_open;
    std::vector<u8> rom(PSX_BIOS_ROM_BYTES);
    const size_t got = std::fread(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    if (got != rom.size()) return BiosRomLoad::too_short;

    psx_ram_apply_size_request();
    std::memset(s_ram, 0, sizeof s_ram);
    std::memset(s_scratchpad, 0, sizeof s_scratchpad);
    s_ram_size_reg = 0;
    std::memset(s_mem_ctrl, 0, sizeof s_mem_ctrl);
    i_stat = 0;
    i_mask = 0;
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();

    std::memcpy(s_bios_rom, rom.data(), rom.size());
    u32 sum = 0;
    for (u32 off = 0; off < PSX_BIOS_ROM_BYTES; off += 4) sum += load_bytes<4>(s_bios_rom + off);
    s_bios_checksum = sum;
    return BiosRomLoad::ok;
}

u8* memory_get_ram_ptr() { return s_ram; }
u8* memory_get_scratchpad_ptr() { return s_scratchpad; }
u32 memory_get_ram_bytes() { return g_psx_ram_size; }
u32 memory_get_bios_checksum() { return s_bios_checksum; }
const u8* memory_get_bios_rom() { return s_bios_rom; }
void memory_set_sr_ptr(u32* sr) { s_sr_ptr = sr; }
u32 memory_get_sr() { return s_sr_ptr ? *s_sr_ptr : 0; }
void memory_clear_low_boot_scratch() { std::memset(s_ram, 0, 16); }

int psx_mod_set_main_ram_8mb(int on) {
    s_ram_8mb_requested = on ? 1 : 0;
    return 1;
}
void psx_ram_reset_size_request() { s_ram_8mb_requested = 0; }
void psx_ram_apply_size_request() {
    g_psx_ram_size = s_ram_8mb_requested ? PSX_RAM_BUFFER_BYTES : PSX_RAM_2MB;
    g_psx_ram_mask = g_psx_ram_size - 1;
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

u32 psx_read_word(u32 a) { return guest_read<4>(a); }
u32 psx_read_half(u32 a) { return guest_read<2>(a); }
u32 psx_read_byte(u32 a) { return guest_read<1>(a); }
u32 psx_guest_read_word(u32 a) { return guest_read<4>(a); }
u32 psx_guest_read_half(u32 a) { return guest_read<2>(a); }
u32 psx_guest_read_byte(u32 a) { return guest_read<1>(a); }
u32 psx_peek_word_untraced(u32 a) { return raw_read<4>(a); }

bool psx_peek_word(u32 a, u32* out) {
    if (a > 0xBFFFFFFFu || (a & 3u)) return false;
    u32 v;
    if ((a & 0x1F800000u) == 0) {
        v = load_wrapped<4>(s_ram, a & g_psx_ram_mask, g_psx_ram_mask);
    } else {
        u32 p = a & 0x1FFFFFFFu;
        if (in_range(p, k_scratch_base, 0x1F8003FCu))
            v = load_bytes<4>(s_scratchpad + (p - k_scratch_base));
        else if (in_range(p, k_rom_base, 0x1FC7FFFCu))
            v = load_bytes<4>(s_bios_rom + (p - k_rom_base));
        else
            return false;
    }
    if (out) *out = v;
    return true;
}

// ---- Writes ----

void psx_write_word(u32 a, u32 v) { guest_write<4>(a, v); }
void psx_write_half(u32 a, u32 v) { guest_write<2>(a, v); }
void psx_write_byte(u32 a, u32 v) { guest_write<1>(a, v); }
void psx_host_write_word(u32 a, u32 v) { host_write<4>(a, v); }
void psx_host_write_half(u32 a, u32 v) { host_write<2>(a, v); }
void psx_host_write_byte(u32 a, u32 v) { host_write<1>(a, v); }

// ---- Register side ----

u32 mmio_read32(u32 phys) { return mmio_read<4>(phys); }

void mmio_write32(u32 a, u32 v) {
    mmio_enter(a, v, 4, true);
    if (a <= 0x1F80103Fu) {
        s_mem_ctrl[(a - k_io_base) >> 2] = v;
    } else if (in_range(a, 0x1F801040u, 0x1F80105Fu)) {
        s_dev->sio_write(a, v);
    } else if (a == 0x1F801060u) {
        s_ram_size_reg = v;
    } else if (a == 0x1F801070u) {
        ack_i_stat(v, 0xFFFFFFFFu);
    } else if (a == 0x1F801074u) {
        interrupt_write_mask_masked(v, 0xFFFFFFFFu, 32);
    } else if (in_range(a, 0x1F801080u, 0x1F8010FFu)) {
        s_dev->dma_write(a, v);
    } else if (in_range(a, 0x1F801100u, 0x1F80112Fu)) {
        s_dev->timers_write(a, v);
    } else if (in_range(a, 0x1F801800u, 0x1F801803u)) {
        s_dev->cdrom_write(a, v);
    } else if (a == 0x1F801810u) {
        gp0_write(v);
    } else if (a == 0x1F801814u) {
        s_dev->gpu_write_gp1(v);
    } else if (a == 0x1F801820u || a == 0x1F801824u) {
        s_dev->mdec_write(a, v);
    } else if (in_range(a, 0x1F801C00u, 0x1F801FFFu)) {
        s_dev->spu_write(a, static_cast<u16>(v));
    } else if (in_range(a, 0x1F802000u, 0x1F802FFFu)) {
        // expansion region 2: dropped, not counted
    } else {
        open_bus_write();
    }
}

void mmio_write16(u32 a, u32 v) {
    v &= 0xFFFFu;
    mmio_enter(a, v, 2, true);
    u32 lane = (a & 2u) * 8;
    if (a <= 0x1F80103Fu) {
        u32& w = s_mem_ctrl[(a - k_io_base) >> 2];
        w = replace_lane(w, v, lane, 0xFFFFu);
    } else if (in_range(a, 0x1F801060u, 0x1F801063u)) {
        s_ram_size_reg = replace_lane(s_ram_size_reg, v, lane, 0xFFFFu);
    } else if (in_range(a, 0x1F801040u, 0x1F80105Fu)) {
        s_dev->sio_write(a, v);
    } else if (in_range(a, 0x1F801070u, 0x1F801072u)) {
        ack_i_stat(v << lane, 0xFFFFu << lane);
    } else if (in_range(a, 0x1F801074u, 0x1F801076u)) {
        interrupt_write_mask_masked(v << lane, 0xFFFFu << lane, 16);
    } else if (in_range(a, 0x1F801100u, 0x1F80112Fu)) {
        s_dev->timers_write(a, v);
    } else if (in_range(a, 0x1F801080u, 0x1F8010FFu)) {
        s_dev->dma_write_masked(a & ~3u, v << lane, 0xFFFFu << lane);
    } else if (in_range(a, 0x1F801820u, 0x1F801827u)) {
        s_dev->mdec_write(a & ~3u, replace_lane(s_dev->mdec_read(a & ~3u), v, lane, 0xFFFFu));
    } else if (in_range(a, 0x1F801C00u, 0x1F801FFFu)) {
        s_dev->spu_write(a, static_cast<u16>(v));
    } else {
        open_bus_write();  // CD-ROM, GPU, expansion 2 and unlisted addresses
    }
}

void render_pass_mmio_write(u32 phys, u32 value, u32 width) {
    if (width == 4)
        mmio_write32(phys, value);
    else if (width == 2)
        mmio_write16(phys, value);
    else
        mmio_write8(phys, value);
}

void interrupt_write_mask_masked(u32 value, u32 mask, u32 width) {
    u32 old = i_mask;
    u32 nw = (old ^ ((old ^ value) & mask)) & 0x7FFu;
    i_mask = nw;
    memory_note_imask_write(old, nw, width);
    sio_card_handoff_on_imask(old, nw);
    psx_irq_refresh_cause_ip2();
}
