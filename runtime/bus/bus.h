// The guest memory bus: main RAM, scratchpad, BIOS ROM, the bus's own registers, the decode of
// every guest address, and the diagnostic recorders kept on the way.
#pragma once

#include <cstddef>

#include "psx_bus_store.h"
#include "psx_types.h"

// ---- Regions and registers ----
inline constexpr u32 PSX_RAM_BUFFER_BYTES = 0x800000;  // always 8 MiB of host memory
inline constexpr u32 PSX_RAM_2MB = 0x200000;
inline constexpr u32 PSX_SCRATCHPAD_BYTES = 1024;
inline constexpr u32 PSX_BIOS_ROM_BYTES = 524288;
inline constexpr u32 PSX_MOD_MEMORY_BYTES = 0x100000;
inline constexpr u32 PSX_MOD_GPU_DMA_BYTES = 0x800000;
inline constexpr u32 PSX_CACHE_CTRL_ADDR = 0xFFFE0130u;

extern u8* g_psx_ram;       // points to the 8 MiB RAM buffer
extern u32 g_psx_ram_size;  // 0x200000 or 0x800000
extern u32 g_psx_ram_mask;  // g_psx_ram_size - 1
extern u32 i_stat;          // interrupt status (bits 0-10)
extern u32 i_mask;          // interrupt mask (bits 0-10)
extern u32 cache_ctrl;      // the cache-control word at 0xFFFE0130

// ---- Access times that memory control sets ----
// The regions a delay/size register of memory control governs, in the order of the registers
// from 0x1F801008: expansion 1, expansion 3, BIOS ROM, SPU, CD-ROM, expansion 2.
enum PsxTimedRegion : u8 {
    PSX_TIMED_EXP1,
    PSX_TIMED_EXP3,
    PSX_TIMED_ROM,
    PSX_TIMED_SPU,
    PSX_TIMED_CDROM,
    PSX_TIMED_EXP2,
    PSX_TIMED_REGIONS
};
// Cycles a load waits in each region by its kind (0 word, 1 halfword, 2 byte, 3 coprocessor
// word): the access times of the region's delay/size register and the common delays
// (0x1F801020), found again whenever one of them is written.
extern u8 g_psx_region_wait[PSX_TIMED_REGIONS][4];

// Mod arenas: host buffers and the bytes in use (only those exist for the guest).
extern u8 mod_memory[PSX_MOD_MEMORY_BYTES];
extern u32 mod_memory_used;
extern u8 mod_gpu_dma_memory[PSX_MOD_GPU_DMA_BYTES];
extern u32 mod_gpu_dma_memory_used;

// ---- Counters (only grow) and the last-store tracker ----
extern u64 g_io_openbus_reads;
extern u64 g_io_openbus_writes;
extern u64 g_kseg2_ignored_reads;
extern u64 g_kseg2_ignored_writes;
extern u64 g_mmio_access_count;
extern u64 g_shadow_mmio_hits;
extern i32 g_shadow_mmio_watch;  // set by the overlay loader
extern u64 g_guest_store_count;
extern u64 g_vblank_ack_count;
extern i32 g_psx_track_last_store;
extern u32 g_guest_last_store_addr;
extern u32 g_guest_last_store_val;
extern i32 g_host_store_depth;
extern u64 g_render_pass_dropped_writes[6];

// ---- Initialisation and accessors ----
// What became of a BIOS ROM file: loaded, not openable, or shorter than the ROM (512 KiB; the
// first 512 KiB of a longer file are taken).
enum class BiosRomLoad : u8 { ok, cannot_open, too_short };
// Loads the BIOS ROM and resets the bus. A ROM that cannot be opened or is too short changes
// nothing: its FATAL line goes to standard error and the answer says which, so start-up ends the
// run.
BiosRomLoad memory_init(const char* bios_path);
u8* memory_get_ram_ptr();
u8* memory_get_scratchpad_ptr();
u32 memory_get_ram_bytes();
u32 memory_get_bios_checksum();
void memory_set_sr_ptr(u32* sr);
u32 memory_get_sr();
void memory_clear_low_boot_scratch();
// The ROM image in place (read-only view for diagnostics and the BIOS back ends).
const u8* memory_get_bios_rom();

// RAM size request (applied at the next memory_init).
int psx_mod_set_main_ram_8mb(int on);
void psx_ram_reset_size_request();
void psx_ram_apply_size_request();
bool psx_ram_8mb_active();
// Canonical key of a GPU packet address: the arena address, or the RAM offset.
u32 psx_gpu_packet_key(u32 address);

// ---- Guest reads and writes ----
u32 psx_read_word(u32 address);
// count words from address, each as psx_read_word reads it (one copy while nothing watches RAM).
void psx_read_words(u32 address, u32 count, u32* out);
u32 psx_read_half(u32 address);
// Whether a register block of the I/O ports or the second expansion region (physical
// 0x1F801000-0x1F802FFF) answers a word read at the word-aligned address; open bus does not.
bool psx_io_answers_word(u32 address);
u32 psx_read_byte(u32 address);
u32 psx_guest_read_word(u32 address);
u32 psx_guest_read_half(u32 address);
u32 psx_guest_read_byte(u32 address);
u32 psx_peek_word_untraced(u32 address);
bool psx_peek_word(u32 address, u32* out);

// psx_write_* and psx_try_plain_write_* (psx_bus_store.h).
void psx_host_write_word(u32 address, u32 value);
void psx_host_write_half(u32 address, u32 value);
void psx_host_write_byte(u32 address, u32 value);

// Register side (internal; render_pass_mmio_write is handed to the render-pass journal).
u32 mmio_read32(u32 phys);
void mmio_write32(u32 phys, u32 value);
void mmio_write16(u32 phys, u32 value);
void render_pass_mmio_write(u32 phys, u32 value, u32 width);
void interrupt_write_mask_masked(u32 value, u32 mask, u32 width);

// The device register entry points the bus decodes to. The board's devices are used unless a
// test installs its own table; null puts the board's back.
struct PsxBusDevices {
    u32 (*sio_read)(u32);
    void (*sio_write)(u32, u32);
    void (*sio_tick)(i32);
    u32 (*dma_read)(u32);
    void (*dma_write)(u32, u32);
    u32 (*timers_read)(u32);
    void (*timers_write)(u32, u32);
    u32 (*cdrom_read)(u32);
    void (*cdrom_write)(u32, u32);
    u32 (*gpu_read_gpuread)();
    u32 (*gpu_read_gpustat)();
    void (*gpu_write_gp0)(u32);
    void (*gpu_write_gp1)(u32);
    void (*gpu_set_gp0_source)(u32);
    u32 (*mdec_read)(u32);
    void (*mdec_write)(u32, u32);
    u16 (*spu_read)(u32);
    void (*spu_write)(u32, u16);
};
void psx_bus_set_devices(const PsxBusDevices* devices);
// The board's devices: what null above puts back (none until the board wires them), and the
// serial port's pending-interrupt and countdown words (the interrupt status read ticks the port
// only while both are set, as sio_countdown_armed says).
void psx_bus_set_board_devices(const PsxBusDevices* devices, const i32* sio_irq_pending, const i32* sio_irq_countdown);

// Every guest store is counted: a polling round without one left memory as it was.
extern u64 g_bus_store_count;

// ---- Diagnostics: guest TTY, I_MASK trace, watched RAM word ----
inline constexpr u32 PSX_TTY_RING_BYTES = 65536;
inline constexpr u32 PSX_TTY_LINE_MAX = 256;

void psx_guest_tty_putchar(int ch);
u32 psx_guest_tty_snapshot(u8* out, u32 size, u64* total);
void psx_guest_tty_reset();
// Drops the line being assembled, keeping the ring: after a state load the guest goes on from
// another point of its run, and the abandoned line's start must not be glued to what it prints.
void psx_guest_tty_drop_line();
// The text of the line being assembled (for diagnostics and tests).
const char* psx_guest_tty_current_line();

struct PsxImaskTraceEntry {
    u32 old_mask;
    u32 new_mask;
    u32 func;      // g_debug_current_func_addr
    u32 pc;        // g_debug_last_store_pc
    u8 width;      // 8, 16 or 32
    u8 bit7_set;   // line 7 went from 0 to 1
    u8 bit7_clear; // line 7 went from 1 to 0
    u8 in_exception;
};
static_assert(sizeof(PsxImaskTraceEntry) == 20);
inline constexpr u32 PSX_IMASK_TRACE_ENTRIES = 4096;

const PsxImaskTraceEntry* memory_get_imask_trace(i32* idx, i32* count);
u32 memory_get_imask_bit7_set_count();
u32 memory_get_imask_bit7_clear_count();
// Records one I_MASK write (the bus calls it from interrupt_write_mask_masked).
void memory_note_imask_write(u32 old_mask, u32 new_mask, u32 width);

struct PsxD44Entry {
    u64 seq;
    u32 value;
    u32 old_value;
    u32 store_pc;
    u32 dma_depth;
    u32 dma_ch;
    u32 dma_madr;
    u32 dma_bcr;
    u32 frame;
};
static_assert(sizeof(PsxD44Entry) == 40);
inline constexpr u32 PSX_D44_RING_ENTRIES = 32;
extern u64 g_d44_seq;
extern PsxD44Entry g_d44_ring[PSX_D44_RING_ENTRIES];
// Records one word store to the watched RAM word (the game table names it, guest_sites.h).
void memory_note_watched_word_store(u32 value, u32 old_value);

// Writes text for a terminal: printable ASCII as is, every other byte (and the backslash) as an
// escape, so guest bytes can never drive the terminal. Returns the bytes written (out is always
// terminated when cap > 0).
size_t psx_escape_for_terminal(const u8* in, size_t len, char* out, size_t cap);
