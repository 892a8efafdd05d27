/*
 * Saves the whole emulated machine as a header followed by tagged sections, and restores it from
 * such a container. Saving settles guest time first, then appends sections to one growing buffer,
 * either raw for quick captures or encoded, with the three largest encoded on threads. Loading
 * decodes and checks each section before the first change to the machine, then applies them in
 * file order and gives the plugin blob to its service last. A failure during that apply pass
 * leaves the machine partly changed, so load-and-resume takes a raw capture beforehand and puts it
 * back on refusal. Raw saves and loads share a VRAM mirror that, while the GPU tracks dirty rows,
 * lets a capture copy just the rows that changed.
 */
#include "runtime/savestate/boot_state.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "runtime/bus/ram_written.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/icache.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gte/gte.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/session_services.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/regular_file.h"
#include "runtime/savestate/boot_state_internal.h"
#include "runtime/savestate/state_container.h"

// Called with a section's id just before that section is applied; a non-zero return makes the
// apply fail there. Sections earlier in the container are already in the machine by then, which is
// the state a rollback has to cope with. Null turns it off.
int (*g_boot_state_apply_refuse)(u32 id) = nullptr;

namespace {

constexpr u32 k_vram_rows = 512;
// One row is 1024 pixels of 16 bits, so 2048 bytes, and 512 rows make 1 MiB. Code that indexes u16
// pointers steps by 1024 per row, while memcpy sizes use 2048.
constexpr u32 k_vram_row_bytes = 2048;
constexpr u32 k_vram_bytes = k_vram_rows * k_vram_row_bytes;
constexpr u32 k_cpu_bytes = PSX_CPU_REGISTER_WORDS * 4;
// The layout is two 4-byte delays, 32 load-latency bytes, four single bytes and one 4-byte
// latency: 8 + 32 + 4 + 4 = 48. The writer in timing_bytes and the BS_CPU_TIMING case of apply use
// the same offsets and must change together.
constexpr u32 k_timing_bytes = 48;
constexpr u64 k_raw_round = 64u << 10;
constexpr u64 k_buffer_start = 256u << 10;

// Kept between captures. While s_vram_mirror_valid is true and tracking is on, it differs from
// VRAM at most in the rows marked dirty, so whoever clears the dirty rows must first have brought
// them in here.
alignas(64) u16 s_vram_mirror[k_vram_bytes / 2];
bool s_vram_mirror_valid = false;
u32 s_last_vram_dirty_rows = k_vram_rows;
int s_last_vram_incremental = 0;

// An empty path means no capture is armed.
char s_capture_path[512];
u32 s_capture_checksum = 0;
u32 s_capture_entry_pc = 0;

// Goes through memcpy because a section's payload can start at any byte, and a direct u32 read
// there would be misaligned.
u32 rd32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// ---- The writer ----

struct BootStateWriter {
    // Allocated with realloc and not freed by the writer itself: the function that made the writer
    // either hands the block to its caller or calls free, on failure too.
    u8* data = nullptr;
    u64 length = 0;
    u64 capacity = 0;
    u32 raw = 0;
    u32 omit_ram = 0;  // raw only: the RAM, VRAM and sound RAM sections are written empty
    std::vector<u8> scratch;  // device blobs and encoded sections outside raw mode
};

// Makes room for a total of need bytes, not for need more. Raw mode rounds up to 64 KiB, so 65,537
// becomes 131,072; otherwise the size doubles from 256 KiB, so 600 KiB gives 1 MiB. The block may
// move, so a pointer into w.data taken before this call is stale after it.
bool grow(BootStateWriter& w, u64 need) {
    if (need <= w.capacity) return true;
    u64 cap;
    if (w.raw) {
        cap = (need + k_raw_round - 1) / k_raw_round * k_raw_round;
    } else {
        cap = w.capacity ? w.capacity : k_buffer_start;
        while (cap < need) cap *= 2;
    }
    void* p = std::realloc(w.data, static_cast<size_t>(cap));
    // A failed realloc leaves the old block allocated and w.data still pointing at it, so the
    // caller can free it or keep it.
    if (!p) return false;
    w.data = static_cast<u8*>(p);
    w.capacity = cap;
    return true;
}

bool put(BootStateWriter& w, const void* p, u64 n) {
    if (!grow(w, w.length + n)) return false;
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (n) std::memcpy(w.data + w.length, p, static_cast<size_t>(n));
    w.length += n;
    return true;
}

bool put_header_only(BootStateWriter& w, u32 id, u64 n) {
    // Compression 0 marks the payload as stored. The masks keep the id to 8 bits and the length to
    // 40. The caller must append exactly n bytes next, or the reader will take payload for the
    // next section's header.
    const BootStateSection s{id & 0xFFu, 0, n & 0xFFFFFFFFFFull};
    return put(w, &s, sizeof s);
}

bool section(BootStateWriter& w, u32 id, const void* p, u64 n) {
    // Raw mode stores the bytes as they are, trading size for speed; the other mode lets
    // boot_state_put_section build header and payload together in a temporary vector.
    if (w.raw) return put_header_only(w, id, n) && put(w, p, n);
    std::vector<u8> enc;
    boot_state_put_section(enc, id, p, n, false);
    return put(w, enc.data(), enc.size());
}

// The three large sections, compressed on their own threads while the writer goes on (their
// memory does not change: the guest is stopped while the state is written).
struct EncodedAhead {
    std::vector<u8> vram;  // read through the renderer facade first
    // Declared after vram on purpose: members are destroyed in reverse order, so on an early
    // return these futures join their threads while the pixels those threads read still exist.
    std::future<std::vector<u8>> ram, vram_section, spu_ram;
};

std::future<std::vector<u8>> encode_ahead(u32 id, const void* p, u64 n) {
    try {
        // The lambda copies the pointer and the length, not the bytes, so the source must stay
        // allocated and unchanged until the result is collected.
        return std::async(std::launch::async, [=] {
            std::vector<u8> enc;
            boot_state_put_section(enc, id, p, n, false);
            return enc;
        });
    } catch (...) {
        return {};  // no thread: the writer encodes it in turn
    }
}

bool section_ahead(BootStateWriter& w, std::future<std::vector<u8>>& ahead, u32 id, const void* p, u64 n) {
    // An invalid future means the thread was not started, and the section is encoded here from p
    // and n. With a valid one p and n are not looked at, and get() blocks until the encoding is
    // finished.
    if (!ahead.valid()) return section(w, id, p, n);
    const std::vector<u8> enc = ahead.get();
    return put(w, enc.data(), enc.size());
}

// A blob its service writes: in place in raw mode, else through the scratch buffer.
template <typename Write>
bool device_section(BootStateWriter& w, u32 id, u32 n, Write write) {
    if (w.raw) {
        // The space is reserved before the pointer is formed, because growing can move the buffer.
        // The length advances only after the service reports success, so a refused blob is not
        // counted as written.
        if (!put_header_only(w, id, n) || !grow(w, w.length + n)) return false;
        if (!write(w.data + w.length)) return false;
        w.length += n;
        return true;
    }
    // At least one byte is allocated so that data() is a usable pointer even for a device with an
    // empty blob, and the zero fill gives fixed contents to bytes the service leaves alone.
    w.scratch.assign(std::max<u32>(n, 1), 0);
    if (!write(w.scratch.data())) return false;
    return section(w, id, w.scratch.data(), n);
}

u32 lzcr_of(u32 lzcs) {
    // Counts the leading bits equal to the sign bit, as the GTE does. For 0xFFFF0000 the value is
    // inverted to 0x0000FFFF, which has 16 leading zeros. All zeros and all ones both end as 0 and
    // give 32, handled apart because __builtin_clz(0) is undefined.
    const u32 v = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    return v ? static_cast<u32>(__builtin_clz(v)) : 32u;
}

void cpu_words(const CPUState* cpu, u32 out[PSX_CPU_REGISTER_WORDS]) {
    // Copies the leading register words of CPUState; the timing fields travel in their own
    // section. The leading-zero result, word 98, is then recomputed from its source in word 97, so
    // the saved pair agrees even if the live result word is out of date. The live CPU is not
    // altered.
    std::memcpy(out, cpu, k_cpu_bytes);
    out[32 + 3 + 32 + 31] = lzcr_of(out[32 + 3 + 32 + 30]);
}

u32 ready_delay(u64 ready, u64 now) {
    // Turns an absolute ready cycle into cycles still to wait: ready 1050 at cycle 1000 gives 50.
    // A moment already past gives 0 instead of wrapping to a huge number, and a wait beyond 32
    // bits is capped at 0xFFFFFFFF.
    if (ready <= now) return 0;
    return static_cast<u32>(std::min<u64>(ready - now, 0xFFFFFFFFu));
}

void timing_bytes(const CPUState* cpu, u8 out[k_timing_bytes]) {
    const u32 gte = ready_delay(cpu->gte_ready_cycle, psx_cycle_count);
    const u32 muldiv = ready_delay(cpu->muldiv_ready_cycle, psx_cycle_count);
    std::memcpy(out, &gte, 4);
    std::memcpy(out + 4, &muldiv, 4);
    std::memcpy(out + 8, cpu->load_latency, 32);
    out[40] = cpu->load_latency_sink;
    out[41] = cpu->load_countdown_reg;
    out[42] = cpu->prev_pending_load_reg;
    out[43] = cpu->pending_load_reg;
    std::memcpy(out + 44, &cpu->pending_load_latency, 4);
}

// The whole VRAM through the renderer facade (a hardware renderer reads its copy back).
void vram_read_facade(u16* dst) { gr_vram_transfer_out(0, 0, 1024, 512, dst); }

void mirror_full_copy() {
    // Used when there is no usable list of dirty rows. It leaves the GPU's dirty marks alone.
    if (const u16* v = gpu_get_vram())
        std::memcpy(s_vram_mirror, v, k_vram_bytes);
    else
        vram_read_facade(s_vram_mirror);
    s_vram_mirror_valid = true;
    s_last_vram_dirty_rows = k_vram_rows;
    s_last_vram_incremental = 0;
}

// Brings the mirror up to VRAM while the GPU tracks dirty rows.
void mirror_update() {
    const u32 rows = static_cast<u32>(gpu_vram_dirty_row_count());
    s_last_vram_dirty_rows = rows;
    if (!gpu_vram_dirty_tracking()) {  // switched off since the caller asked
        mirror_full_copy();
        return;
    }
    const u16* vram = gpu_get_vram();
    // With no array to copy rows from, the whole picture is read through the facade. The dirty
    // rows are cleared because this full read already contains them, and the verify step is
    // skipped because it would compare the facade with itself.
    if (!vram) {
        vram_read_facade(s_vram_mirror);
        s_vram_mirror_valid = true;
        s_last_vram_incremental = 0;
        s_last_vram_dirty_rows = k_vram_rows;
        gpu_vram_dirty_clear();
        return;
    }
    if (!s_vram_mirror_valid || rows >= k_vram_rows) {
        std::memcpy(s_vram_mirror, vram, k_vram_bytes);
        s_vram_mirror_valid = true;
        s_last_vram_incremental = 0;
    } else {
        const u64* mask = gpu_vram_dirty_mask();
        // Eight words of 64 bits cover the 512 rows. Each pass takes the lowest set bit and m &= m
        // - 1 removes it, so a second word of 0x5 copies rows 64 and 66 and then stops.
        for (u32 word = 0; word < k_vram_rows / 64; ++word) {
            for (u64 m = mask[word]; m; m &= m - 1) {
                const u32 row = word * 64 + static_cast<u32>(__builtin_ctzll(m));
                std::memcpy(s_vram_mirror + row * 1024, vram + row * 1024, k_vram_row_bytes);
            }
        }
        s_last_vram_incremental = 1;
    }
    if (gpu_vram_dirty_verify_enabled()) {
        // The check reads all of VRAM through the facade and compares it with the mirror. A
        // difference means a row changed without being marked; the fresh copy then replaces the
        // mirror so that this capture is still right. If the memory cannot be had, the check is
        // skipped.
        if (u16* check = static_cast<u16*>(std::malloc(k_vram_bytes))) {
            vram_read_facade(check);
            if (std::memcmp(check, s_vram_mirror, k_vram_bytes) != 0) {
                std::fprintf(stderr, "halcyne: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d \u2014 forcing full mirror\n",
                             s_last_vram_dirty_rows, s_last_vram_incremental);
                std::memcpy(s_vram_mirror, check, k_vram_bytes);
                s_last_vram_dirty_rows = k_vram_rows;
                s_last_vram_incremental = 0;
            }
            std::free(check);
        }
    }
    // Cleared only once the mirror holds the rows. Clearing earlier would lose the record of what
    // still had to be copied, and later captures would carry old pixels.
    gpu_vram_dirty_clear();
}

bool vram_section(BootStateWriter& w, EncodedAhead& ahead) {
    if (!w.raw) {
        s_last_vram_dirty_rows = k_vram_rows;
        s_last_vram_incremental = 0;
        // The null pointer and zero length are unused here, since the future already holds the
        // finished section.
        if (ahead.vram_section.valid()) return section_ahead(w, ahead.vram_section, BS_VRAM, nullptr, 0);
        w.scratch.resize(k_vram_bytes);
        vram_read_facade(reinterpret_cast<u16*>(w.scratch.data()));
        return section(w, BS_VRAM, w.scratch.data(), k_vram_bytes);
    }
    if (!gpu_vram_dirty_tracking()) {
        s_last_vram_dirty_rows = k_vram_rows;
        s_last_vram_incremental = 0;
        if (!put_header_only(w, BS_VRAM, k_vram_bytes) || !grow(w, w.length + k_vram_bytes)) return false;
        u8* at = w.data + w.length;
        // The facade writes 16-bit pixels, and the sections before this one can leave the buffer
        // position at an odd byte. In that case the pixels go through the scratch buffer, which is
        // aligned, and are then copied as bytes.
        if ((reinterpret_cast<uintptr_t>(at) & 1u) == 0) {
            vram_read_facade(reinterpret_cast<u16*>(at));
        } else {
            w.scratch.resize(k_vram_bytes);
            vram_read_facade(reinterpret_cast<u16*>(w.scratch.data()));
            std::memcpy(at, w.scratch.data(), k_vram_bytes);
        }
        w.length += k_vram_bytes;
        return true;
    }
    // Tracking saves work only between VRAM and the mirror: the section still contains the full 1
    // MiB, so each capture can be loaded on its own.
    mirror_update();
    return section(w, BS_VRAM, s_vram_mirror, k_vram_bytes);
}

// Guest time to a settled point: the batch and the local accumulator committed.
void commit_cycles() { psx_cyc_batch_flush(); }

struct PluginBlob {
    u8* data = nullptr;
    size_t length = 0;
    // Whatever the plugin service hands over belongs to this struct from then on, so each early
    // return of the save frees it. The service must therefore allocate with malloc.
    ~PluginBlob() { std::free(data); }
};

u32 boot_state_save_to(BootStateWriter& w, CPUState* cpu, u32 bios_checksum, u32 entry_pc) {
    // Appends a complete container to w and returns 0 at the first step that fails. The buffer may
    // then hold a partial container, so callers must not use w.length after a 0.
    if (!cpu || !mod_services().snapshot_ready()) return 0;
    // Time is committed first, then the devices and the sound unit are brought up to it. This
    // happens before sizes are asked for and before anything is read, so that the sections
    // describe one and the same moment.
    commit_cycles();
    psx_devices_service_to_now();
    spu_catch_up();

    const u32 mod_bytes = psx_mod_memory_snapshot_bytes();
    const u32 scale = psx_guest_cycle_scale_config();
    PluginBlob blob;
    if (!mod_services().snapshot_capture(&blob.data, &blob.length)) return 0;
    if (blob.length && !blob.data) return 0;

    u8* ram = memory_get_ram_ptr();
    const u32 ram_bytes = memory_get_ram_bytes();
    u8* scratchpad = memory_get_scratchpad_ptr();
    u8* spu_ram = spu_get_ram_ptr();
    const u32 spu_ram_bytes = spu_get_ram_bytes();
    if ((!ram && ram_bytes) || !scratchpad || (!spu_ram && spu_ram_bytes)) return 0;

    const u32 gpu_bytes = gpu_snapshot_bytes();
    const u32 spu_bytes = spu_snapshot_bytes();
    const u32 cdrom_bytes = cdrom_snapshot_bytes();
    const u32 dma_bytes = dma_snapshot_bytes();
    const u32 sio_bytes = sio_snapshot_bytes();
    const u32 mdec_bytes = mdec_snapshot_bytes();
    const u32 dirty_words = dirty_ram_get_bitmap_word_count();
    const u32 cd_bytes = spu_cd_snapshot_bytes();

    BootStateHeader h{};
    h.magic = k_boot_state_magic;
    h.version = blob.length ? k_boot_state_version_plugins : k_boot_state_version;
    h.bios_checksum = bios_checksum;
    h.entry_pc = entry_pc;
    h.codegen_hash = k_boot_state_codegen_hash;
    h.abi_tag = k_boot_state_abi_tag;
    h.codegen_version = k_boot_state_codegen_version;
    // The 19 sections below that are written unconditionally, plus mod memory, a cycle scale other
    // than 1 and plugin data when present, so 22 at the most. The reader decodes exactly this
    // many, so adding a section means raising the count. Sections left without data still count,
    // as their headers are written.
    h.section_count = 19 + (mod_bytes ? 1 : 0) + (scale != 1 ? 1 : 0) + (blob.length ? 1 : 0);
    h.layout_cookie = boot_state_layout_cookie();

    if (w.raw) {
        // Adds up the exact final size so that a raw capture allocates once, not repeatedly in 64
        // KiB steps. The list mirrors the sections written below; a forgotten entry costs another
        // realloc, not a wrong file, because put still grows on demand.
        const u64 s = sizeof(BootStateSection);
        u64 total = sizeof h;
        for (u64 n : {u64{k_cpu_bytes}, u64{w.omit_ram ? 0u : ram_bytes}, u64{1024}, u64{12}, u64{TIMERS_SNAPSHOT_BYTES}, u64{8},
                      u64{gpu_bytes}, u64{w.omit_ram ? 0u : k_vram_bytes}, u64{spu_bytes}, u64{w.omit_ram ? 0u : spu_ram_bytes}, u64{cdrom_bytes},
                      u64{dma_bytes}, u64{sio_bytes}, u64{mdec_bytes}, u64{4096}, u64{4ull * dirty_words}, u64{4},
                      u64{cd_bytes}, u64{k_timing_bytes}})
            total += s + n;
        if (mod_bytes) total += s + mod_bytes;
        if (scale != 1) total += s + sizeof(psx_gcs_snapshot);
        if (blob.length) total += s + blob.length;
        if (!grow(w, total)) return 0;
    }

    EncodedAhead ahead;
    if (!w.raw) {
        ahead.ram = encode_ahead(BS_RAM, ram, ram_bytes);
        ahead.spu_ram = encode_ahead(BS_SPU_RAM, spu_ram, spu_ram_bytes);
        // Running out of memory here is not fatal. encode_ahead catches its own errors, so an
        // exception caught below comes from before the VRAM thread started, and clearing the
        // vector takes nothing away from a running thread. vram_section then finds no future and
        // encodes in turn.
        try {
            ahead.vram.resize(k_vram_bytes);
            vram_read_facade(reinterpret_cast<u16*>(ahead.vram.data()));
            ahead.vram_section = encode_ahead(BS_VRAM, ahead.vram.data(), k_vram_bytes);
        } catch (...) {
            ahead.vram.clear();  // read and written in turn instead
        }
    }
    // Every return below waits for the threads (a future from std::async joins when destroyed).
    if (!put(w, &h, sizeof h)) return 0;
    u32 regs[PSX_CPU_REGISTER_WORDS];
    cpu_words(cpu, regs);
    if (!section(w, BS_CPU, regs, k_cpu_bytes)) return 0;
    // With omit_ram the section remains as a bare header of length 0, a place for
    // boot_state_raw_fill to put the contents. Until that is done, the length checks in accept
    // turn the container away.
    if (w.omit_ram ? !put_header_only(w, BS_RAM, 0) : !section_ahead(w, ahead.ram, BS_RAM, ram, ram_bytes)) return 0;
    if (!section(w, BS_SCRATCHPAD, scratchpad, 1024)) return 0;
    if (mod_bytes && !device_section(w, BS_MOD_MEMORY, mod_bytes, [](u8* p) {
            psx_mod_memory_snapshot_write(p);
            return true;
        }))
        return 0;
    const u32 irq[3] = {i_stat, i_mask, interrupts_get_cycles_since_vblank()};
    if (!section(w, BS_INTERRUPTS, irq, sizeof irq)) return 0;
    u8 timers[TIMERS_SNAPSHOT_BYTES];
    timers_snapshot_write(timers);
    if (!section(w, BS_TIMERS, timers, sizeof timers)) return 0;
    // Committed again so that the count read next includes cycles batched since the start of the
    // save.
    commit_cycles();
    const u64 cycles = psx_cycle_count;
    if (!section(w, BS_CYCLES, &cycles, 8)) return 0;
    // A GPU blob shorter or longer than announced fails the save, because the section header with
    // gpu_bytes may already be in the buffer.
    if (!device_section(w, BS_GPU, gpu_bytes, [&](u8* p) { return gpu_snapshot_write(p) == gpu_bytes; })) return 0;
    if (w.omit_ram ? !put_header_only(w, BS_VRAM, 0) : !vram_section(w, ahead)) return 0;
    if (!device_section(w, BS_SPU, spu_bytes, [](u8* p) {
            spu_snapshot_write(p);
            return true;
        }))
        return 0;
    if (w.omit_ram ? !put_header_only(w, BS_SPU_RAM, 0)
                   : !section_ahead(w, ahead.spu_ram, BS_SPU_RAM, spu_ram, spu_ram_bytes))
        return 0;
    if (!device_section(w, BS_CDROM, cdrom_bytes, [](u8* p) {
            cdrom_snapshot_write(p);
            return true;
        }))
        return 0;
    if (!device_section(w, BS_DMA, dma_bytes, [](u8* p) {
            dma_snapshot_write(p);
            return true;
        }))
        return 0;
    if (!device_section(w, BS_SIO, sio_bytes, [](u8* p) { return sio_snapshot_write(p) != 0; })) return 0;
    if (!device_section(w, BS_MDEC, mdec_bytes, [](u8* p) {
            mdec_snapshot_write(p);
            return true;
        }))
        return 0;
    if (!section(w, BS_ICACHE, g_psx_icache_tv, sizeof g_psx_icache_tv)) return 0;
    if (!device_section(w, BS_DIRTY_RAM, 4 * dirty_words, [&](u8* p) {
            for (u32 i = 0; i < dirty_words; ++i) {
                const u32 v = dirty_ram_get_bitmap_word(i);
                std::memcpy(p + 4 * i, &v, 4);
            }
            return true;
        }))
        return 0;
    const u32 started = fntrace_is_game_started() ? 1u : 0u;
    if (!section(w, BS_GAME_STARTED, &started, 4)) return 0;
    if (!device_section(w, BS_CD_AUDIO, cd_bytes, [](u8* p) {
            spu_cd_snapshot_write(p);
            return true;
        }))
        return 0;
    u8 timing[k_timing_bytes];
    // The delays are measured from psx_cycle_count, which must still be the value stored under
    // BS_CYCLES. This section also has to follow that one, since loading adds the delays to the
    // restored count.
    timing_bytes(cpu, timing);
    if (!section(w, BS_CPU_TIMING, timing, sizeof timing)) return 0;
    if (scale != 1) {
        psx_gcs_snapshot g{};
        psx_guest_cycle_scale_snapshot(&g);
        if (!section(w, BS_CYCLE_SCALE, &g, sizeof g)) return 0;
    }
    if (blob.length && !section(w, BS_PLUGINS, blob.data, blob.length)) return 0;
    return 1;
}

// ---- The reader ----

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Accepts a register number or PSX_NO_LOAD_REG itself, which stands for no pending load.
bool load_reg_ok(u8 r) { return r <= PSX_NO_LOAD_REG; }

const char* section_name(u32 id) {
    switch (id) {
        case BS_CPU: return "CPU registers";
        case BS_RAM: return "main RAM";
        case BS_SCRATCHPAD: return "scratchpad";
        case BS_INTERRUPTS: return "interrupts";
        case BS_TIMERS: return "root counters";
        case BS_CYCLES: return "guest cycles";
        case BS_GPU: return "GPU registers";
        case BS_VRAM: return "VRAM";
        case BS_SPU: return "SPU";
        case BS_SPU_RAM: return "SPU RAM";
        case BS_CDROM: return "CD-ROM drive";
        case BS_DMA: return "DMA";
        case BS_SIO: return "serial port";
        case BS_DIRTY_RAM: return "dirty-RAM bitmap";
        case BS_MDEC: return "MDEC";
        case BS_ICACHE: return "instruction cache";
        case BS_MOD_MEMORY: return "mod memory";
        case BS_GAME_STARTED: return "game started";
        case BS_CYCLE_SCALE: return "cycle scale";
        case BS_CPU_TIMING: return "CPU timing";
        case BS_CD_AUDIO: return "CD audio ring";
        case BS_PLUGINS: return "plugin state";
        default: return "unknown";
    }
}

// Whether a decoded section may be applied; nothing in the machine changes.
bool accept(const BootStateSectionView& s, const BootStateHeader& h, u32 seen) {
    const u8* p = s.data;
    const u64 n = s.length;
    // Saturates instead of truncating, so a length of 0x100000008 reaches the validators as
    // 0xFFFFFFFF and not as a plausible 8.
    const u32 n32 = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(n);
    switch (s.id) {
        case BS_CPU: return n == k_cpu_bytes;
        case BS_RAM: return n == memory_get_ram_bytes();
        case BS_SCRATCHPAD: return n == 1024;
        case BS_INTERRUPTS: return n == 8 || n == 12;
        case BS_TIMERS: return timers_snapshot_validate(p, n32) != 0;
        case BS_CYCLES: return n == 8;
        case BS_GPU: return gpu_snapshot_validate(p, n32) != 0;  // either blob form
        case BS_VRAM: return n == k_vram_bytes;
        case BS_SPU: return spu_snapshot_validate(p, n32) != 0;
        case BS_SPU_RAM: return n == spu_get_ram_bytes();
        case BS_CDROM: return cdrom_snapshot_validate(p, n32) != 0;
        case BS_DMA: return n == dma_snapshot_bytes() && dma_snapshot_validate(p, n32);
        case BS_SIO: return sio_snapshot_validate(p, n32) != 0;
        // A bitmap shorter than this machine's is accepted, as long as it is made of whole 32-bit
        // words.
        case BS_DIRTY_RAM: return n % 4 == 0 && n / 4 <= dirty_ram_get_bitmap_word_count();
        case BS_MDEC: return mdec_snapshot_validate(p, n32) != 0;
        case BS_ICACHE: return n == 4096;
        case BS_MOD_MEMORY: return psx_mod_memory_snapshot_validate(p, static_cast<size_t>(n));
        case BS_GAME_STARTED:
            // The stored word must be exactly 0 or 1, little-endian. A second copy is refused
            // through seen, which does not yet include the current section. For ids without this
            // test a repeat is allowed, and the later one is applied over the earlier.
            return n == 4 && p[0] <= 1 && p[1] == 0 && p[2] == 0 && p[3] == 0 && !(seen & (1u << BS_GAME_STARTED));
        case BS_CYCLE_SCALE: return n == sizeof(psx_gcs_snapshot);
        case BS_CPU_TIMING:
            return n == k_timing_bytes && load_reg_ok(p[41]) && load_reg_ok(p[42]) && load_reg_ok(p[43]);
        case BS_CD_AUDIO: return spu_cd_snapshot_validate(p, n32) != 0;
        case BS_PLUGINS:
            return h.version == k_boot_state_version_plugins && !(seen & (1u << BS_PLUGINS)) &&
                   mod_services().snapshot_validate(p, static_cast<size_t>(n));
        default: return true;  // unused ids are skipped
    }
}

struct ApplyTimes {
    double ram = 0, vram = 0, spu_ram = 0, other = 0;
};

bool apply(const BootStateSectionView& s, CPUState* cpu) {
    const u8* p = s.data;
    const u32 n = static_cast<u32>(s.length);
    // Asked before the switch, so a refused section itself changes nothing.
    if (g_boot_state_apply_refuse && g_boot_state_apply_refuse(s.id)) return false;
    switch (s.id) {
        case BS_CPU:
            std::memcpy(cpu, p, k_cpu_bytes);
            gte_canonicalize_cpu_state(cpu);
            return true;
        case BS_RAM:
            // The copy below bypasses the bus, so the code that follows RAM writes has to be told
            // about the range explicitly.
            psx_ram_note_written(0, n, k_ram_area_state_load);
            std::memcpy(memory_get_ram_ptr(), p, n);
            psx_kernel_bless_note_range(0, n);
            return true;
        case BS_SCRATCHPAD: std::memcpy(memory_get_scratchpad_ptr(), p, 1024); return true;
        case BS_INTERRUPTS:
            // Only the low 11 bits exist as interrupt sources on the console; the rest are
            // dropped. The short 8-byte form has no time since vertical blank, and 0 is used for
            // it.
            i_stat = rd32(p) & 0x7FFu;
            i_mask = rd32(p + 4) & 0x7FFu;
            interrupts_set_cycles_since_vblank(n == 12 ? rd32(p + 8) : 0);
            return true;
        case BS_TIMERS: return timers_snapshot_read(p, n) != 0;
        case BS_CYCLES:
            std::memcpy(&psx_cycle_count, p, 8);
            // The fraction left from the old run does not belong to the restored count. A
            // cycle-scale section is written after this one, so its restore comes on top of the
            // reset.
            g_psx_gcs_frac = 0;
            return true;
        case BS_GPU: return gpu_snapshot_read(p, n) != 0;
        case BS_VRAM: {
            const u16* pixels = reinterpret_cast<const u16*>(p);
            if (reinterpret_cast<uintptr_t>(p) & 1u) {  // a stored section may start at an odd byte
                std::memcpy(s_vram_mirror, p, k_vram_bytes);
                pixels = s_vram_mirror;
            }
            gr_vram_transfer_in(0, 0, 1024, 512, pixels);
            if (gpu_vram_dirty_tracking()) {
                // With tracking on, the mirror is made equal to the loaded picture and the dirty
                // rows are cleared, so the next raw capture can be incremental. If the pixels
                // already went through the mirror, the copy is not repeated. With tracking off the
                // mirror is declared stale, because later drawing would go unrecorded.
                if (pixels != s_vram_mirror) std::memcpy(s_vram_mirror, p, k_vram_bytes);
                s_vram_mirror_valid = true;
                gpu_vram_dirty_clear();
            } else {
                s_vram_mirror_valid = false;
            }
            return true;
        }
        case BS_SPU: return spu_snapshot_read(p, n) != 0;
        case BS_SPU_RAM:
            std::memcpy(spu_get_ram_ptr(), p, n);
            spu_ram_note_all_written();
            return true;
        case BS_CDROM: return cdrom_snapshot_read(p, n) != 0;
        case BS_DMA: return dma_snapshot_read(p, n) != 0;
        case BS_SIO: return sio_snapshot_read(p, n) != 0;
        case BS_DIRTY_RAM: {
            u32 words[256];
            // The local array holds 256 words, so a longer bitmap is cut to that many.
            const u32 count = std::min<u32>(n / 4, 256);
            std::memcpy(words, p, 4 * count);
            dirty_ram_set_bitmap_words(words, count);
            return true;
        }
        case BS_MDEC: return mdec_snapshot_read(p, n) != 0;
        case BS_ICACHE: std::memcpy(g_psx_icache_tv, p, 4096); return true;
        case BS_MOD_MEMORY: return psx_mod_memory_snapshot_read(p, n);
        case BS_GAME_STARTED: fntrace_restore_game_started(p[0]); return true;
        case BS_CYCLE_SCALE: {
            psx_gcs_snapshot g;
            std::memcpy(&g, p, sizeof g);
            psx_guest_cycle_scale_restore(&g);
            return true;
        }
        case BS_CPU_TIMING:
            // Delays become absolute again on the restored clock: a count of 1000 and a stored 50
            // give a ready cycle of 1050. The flag set below records that the timing came from the
            // state.
            cpu->gte_ready_cycle = psx_cycle_count + rd32(p);
            cpu->muldiv_ready_cycle = psx_cycle_count + rd32(p + 4);
            std::memcpy(cpu->load_latency, p + 8, 32);
            cpu->load_latency_sink = p[40];
            cpu->load_countdown_reg = p[41];
            cpu->prev_pending_load_reg = p[42];
            cpu->pending_load_reg = p[43];
            std::memcpy(&cpu->pending_load_latency, p + 44, 4);
            g_boot_state_cpu_timing_restored = 1;
            return true;
        case BS_CD_AUDIO: return spu_cd_snapshot_read(p, n) != 0;
        default: return true;  // the plugin blob after the pass; unused ids skipped
    }
}

u32 load_file(const char* path, u32 bios_checksum, u32 entry_pc, CPUState* cpu, BootStateResumePcTest test) {
    // Only a regular file is read: a pipe's opening would wait for a writer, a device never ends.
    std::vector<u8> data;
    // A null path takes the same route as a file that cannot be opened.
    switch (path ? psx_read_regular_file(path, k_boot_state_max_bytes, &data) : PsxFileRead::cannot_open) {
        case PsxFileRead::ok: break;
        case PsxFileRead::not_a_file:
            std::fprintf(stderr, "boot_state: reject \u2014 not a regular file %s\n", path);
            return 0;
        case PsxFileRead::too_large: {
            // The size is looked up again only for the message, with -1 when even that fails.
            struct stat st {};
            const long long size = ::stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
            std::fprintf(stderr, "boot_state: reject \u2014 bad size %lld for %s\n", size, path);
            return 0;
        }
        case PsxFileRead::cannot_open:
            std::fprintf(stderr, "boot_state: reject \u2014 missing %s\n", path ? path : "(null)");
            return 0;
        case PsxFileRead::read_failed: return 0;
    }
    if (data.size() < sizeof(BootStateHeader)) {
        std::fprintf(stderr, "boot_state: reject \u2014 bad size %zu for %s\n", data.size(), path);
        return 0;
    }
    return boot_state_load_buffer_impl(data.data(), data.size(), bios_checksum, entry_pc, cpu, test, 1);
}

}  // namespace

// ---- Writers ----

u32 boot_state_save_buffer(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** out, size_t* out_length) {
    // On success the caller owns the block and releases it with free; on failure both outputs are
    // null and 0, provided they were given.
    if (!out || !out_length) return 0;
    *out = nullptr;
    *out_length = 0;
    BootStateWriter w;
    // Starts with 2 MiB so that the early doublings from 256 KiB do not each move the data.
    if (!grow(w, 2u << 20) || !boot_state_save_to(w, cpu, bios_checksum, entry_pc)) {
        std::free(w.data);
        return 0;
    }
    *out = w.data;
    *out_length = static_cast<size_t>(w.length);
    return 1;
}

u32 boot_state_save(CPUState* cpu, u32 bios_checksum, u32 entry_pc, const char* path) {
    if (!path || !*path || !cpu || !mod_services().snapshot_ready()) return 0;
    u8* data = nullptr;
    size_t length = 0;
    // The state is finished in memory before the path is touched, so a failed capture leaves an
    // existing file as it was.
    if (!boot_state_save_buffer(cpu, bios_checksum, entry_pc, &data, &length)) return 0;
    std::string error;
    const bool ok = psx_atomic_write_file(path, data, length, &error);
    std::free(data);
    if (!ok) std::fprintf(stderr, "boot_state: save failed \u2014 %s\n", error.c_str());
    return ok ? 1 : 0;
}

u32 boot_state_save_buffer_raw(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** out, size_t* out_length) {
    if (!out || !out_length) return 0;
    *out = nullptr;
    *out_length = 0;
    BootStateWriter w;
    w.raw = 1;
    // No room is reserved here, because the raw path works out the full size itself.
    if (!boot_state_save_to(w, cpu, bios_checksum, entry_pc)) {
        std::free(w.data);
        return 0;
    }
    *out = w.data;
    *out_length = static_cast<size_t>(w.length);
    return 1;
}

namespace {

// A raw capture into the caller's kept buffer (grown as needed), with or without guest RAM.
u32 capture_raw_into(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity, size_t* out_length,
                     bool omit_ram) {
    if (!out_length) return 0;
    *out_length = 0;
    // Pointer and capacity must agree: null with 0 to begin, or a block with its real size. The
    // block may be resized with realloc, so it has to come from malloc or from an earlier capture.
    if (!buffer || !capacity || (*buffer == nullptr) != (*capacity == 0)) return 0;
    BootStateWriter w;
    w.raw = 1;
    w.omit_ram = omit_ram ? 1 : 0;
    w.data = *buffer;
    w.capacity = *capacity;
    // Pointer and capacity are handed back even after a failure, since the buffer may have moved
    // before the failing step and the caller's old pointer would be dangling. Only the length
    // tells whether there is a usable capture; it stays 0 otherwise.
    const u32 ok = boot_state_save_to(w, cpu, bios_checksum, entry_pc);
    *buffer = w.data;
    *capacity = static_cast<size_t>(w.capacity);
    if (ok) *out_length = static_cast<size_t>(w.length);
    return ok;
}

}  // namespace

u32 boot_state_capture_raw(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity,
                           size_t* out_length) {
    return capture_raw_into(cpu, bios_checksum, entry_pc, buffer, capacity, out_length, false);
}

u32 boot_state_capture_raw_without_ram(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity,
                                       size_t* out_length) {
    // VRAM is left out as well, so vram_section does not run: the mirror and the GPU's dirty rows
    // stay as they are for the next full capture.
    return capture_raw_into(cpu, bios_checksum, entry_pc, buffer, capacity, out_length, true);
}

u32 boot_state_raw_fill(const u8* data, size_t length, const BootStateFill* fills, u32 count, u8** out,
                        size_t* out_length) {
    if (!out || !out_length) return 0;
    *out = nullptr;
    *out_length = 0;
    if (!data || !fills || length < sizeof(BootStateHeader)) return 0;
    size_t n = length;
    for (u32 k = 0; k < count; ++k) {
        if (!fills[k].data && fills[k].length) return 0;
        // A filled section keeps its header size and gains just the payload, so filling an empty
        // VRAM section adds exactly 1 MiB.
        n += fills[k].length;
    }
    u8* p = static_cast<u8*>(std::malloc(std::max<size_t>(n, 1)));
    if (!p) return 0;
    std::memcpy(p, data, sizeof(BootStateHeader));
    u64 at = sizeof(BootStateHeader), to = at;
    u32 filled = 0;
    while (at + sizeof(BootStateSection) <= length) {
        BootStateSection sh;
        std::memcpy(&sh, data + at, sizeof sh);
        // Written as a subtraction because adding a huge stored length to the position could wrap
        // around. Stopping here leaves at short of length, which the check after the loop reports
        // as failure.
        if (sh.length > length - at - sizeof sh) break;
        const BootStateFill* f = nullptr;
        for (u32 k = 0; k < count; ++k)
            if (fills[k].id == sh.id) f = &fills[k];
        // Only a stored, empty section takes a fill. One that already has contents is copied
        // unchanged, and the count of filled sections then tells the caller that a fill found no
        // place.
        if (f && sh.compression == 0 && sh.length == 0) {
            const BootStateSection full{sh.id, 0, f->length};
            std::memcpy(p + to, &full, sizeof full);
            if (f->length) std::memcpy(p + to + sizeof full, f->data, f->length);
            to += sizeof full + f->length;
            ++filled;
        } else {
            std::memcpy(p + to, data + at, static_cast<size_t>(sizeof sh + sh.length));
            to += sizeof sh + sh.length;
        }
        at += sizeof sh + sh.length;
    }
    // The walk must end exactly at the last byte and the number of sections filled must equal the
    // number of fills. A fill without a matching empty section, or the same id given twice for one
    // section, therefore fails.
    if (at != length || filled != count) {
        std::free(p);
        return 0;
    }
    *out = p;
    *out_length = static_cast<size_t>(to);
    return 1;
}

const u8* boot_state_vram_now(u8* scratch) {
    // The software renderer draws into the GPU's array; a hardware renderer draws into its own
    // surfaces and brings the array up to date only when read through the facade.
    const u16* v = gpu_get_vram();
    // This result is the live array, not a copy, so it changes as the guest draws. In the other
    // case the caller's scratch must hold 1 MiB aligned for 16-bit pixels, and null is returned if
    // it was not supplied.
    if (v && gr_backend() == 0) return reinterpret_cast<const u8*>(v);
    if (!scratch) return nullptr;
    vram_read_facade(reinterpret_cast<u16*>(scratch));
    return scratch;
}

// Must remain the exact opposite of the shortcut in boot_state_vram_now, so that callers know when
// to bring a buffer.
bool boot_state_vram_needs_scratch() { return !gpu_get_vram() || gr_backend() != 0; }

// ---- Readers ----

u32 boot_state_load_buffer_impl(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                                BootStateResumePcTest resume_pc_ok, int notify) {
    const Clock::time_point start = Clock::now();
    if (!cpu || !mod_services().snapshot_ready()) return 0;
    char reason[256];
    if (!boot_state_check_buffer(data, length, bios_checksum, entry_pc, reason, sizeof reason)) {
        std::fprintf(stderr, "boot_state: reject \u2014 %s\n", reason[0] ? reason : "unknown");
        return 0;
    }
    BootStateHeader h;
    boot_state_parse_header(data, &h);
    // The count sizes the vector below, so it is bounded before any memory is taken for it.
    if (h.section_count < 1 || h.section_count > k_boot_state_max_sections) return 0;

    // Decode and accept every section before anything changes.
    std::vector<BootStateSectionView> sections(h.section_count);
    double inflate_ms = 0;
    u32 seen = 0;
    u64 offset = sizeof h;
    u64 inflated = 0;
    for (BootStateSectionView& s : sections) {
        const Clock::time_point t = Clock::now();
        const char* why = nullptr;
        // Every decoded section is held until the apply pass: what they inflate to together is
        // bounded like a container, so a small file cannot claim gigabytes.
        BootStateSection sh{};
        // The first comparison keeps the unsigned subtraction from wrapping. Sections too short
        // for a header and a 4-byte size are left for boot_state_read_section to judge.
        if (offset <= length && length - offset >= sizeof sh + 4) {
            std::memcpy(&sh, data + offset, sizeof sh);
            if (sh.compression == 1 && sh.length >= 4) {
                // A compressed payload begins with its inflated size. The running total is tested
                // before this section is inflated, so the memory is not taken first and refused
                // afterwards.
                inflated += rd32(data + offset + sizeof sh);
                if (inflated > k_boot_state_max_bytes) {
                    std::fprintf(stderr, "boot_state: reject \u2014 sections inflate past %zu bytes\n",
                                 k_boot_state_max_bytes);
                    return 0;
                }
            }
        }
        if (!boot_state_read_section(data, length, &offset, &s, &why)) {
            std::fprintf(stderr, "boot_state: reject \u2014 %s\n", why);
            return 0;
        }
        if (!s.inflated.empty()) inflate_ms += ms_since(t);
        if (!accept(s, h, seen)) {
            std::fprintf(stderr, "boot_state: reject \u2014 section %u refused\n", s.id);
            return 0;
        }
        // Marked after accept, so a section is not mistaken for its own duplicate. Ids from 32 up
        // do not fit the mask, and shifting by them would be undefined; they are skipped when
        // applied.
        if (s.id < 32) seen |= 1u << s.id;
    }
    // Every section this machine needs to resume. A state without the CPU timing loads with that
    // timing reset by the resynchronisation; without the CD audio ring or the cycle-scale state
    // those stay as they are. While mod memory is in use its arenas are needed, and the
    // instruction-cache tags are not.
    u32 need = 0;
    // Relies on the ids from BS_CPU to BS_MDEC being consecutive: an id inserted between them
    // becomes required without further change.
    for (u32 id = BS_CPU; id <= BS_MDEC; ++id) need |= 1u << id;
    need |= 1u << BS_GAME_STARTED;
    need |= psx_mod_memory_snapshot_bytes() ? 1u << BS_MOD_MEMORY : 1u << BS_ICACHE;
    if (mod_services().snapshot_layout_cookie() || h.version == k_boot_state_version_plugins) need |= 1u << BS_PLUGINS;
    if ((seen & need) != need) {
        // Names the lowest missing id. With bits 1, 2 and 3 needed and bits 1 and 3 seen, need &
        // ~seen is 4, whose lowest set bit is number 2.
        const u32 missing = static_cast<u32>(__builtin_ctz(need & ~seen));
        std::fprintf(stderr, "boot_state: reject \u2014 section %u (%s) missing\n", missing, section_name(missing));
        return 0;
    }

    ApplyTimes times;
    const BootStateSectionView* plugins = nullptr;
    for (const BootStateSectionView& s : sections) {
        const Clock::time_point t = Clock::now();
        // The first change to the machine happens in this loop. Returning from here leaves the
        // sections applied so far in place, so a caller that wants the old run back must have
        // saved it.
        if (!apply(s, cpu)) {
            std::fprintf(stderr, "boot_state: section %u could not be applied\n", s.id);
            return 0;
        }
        const double ms = ms_since(t);
        if (s.id == BS_RAM) times.ram += ms;
        else if (s.id == BS_VRAM) times.vram += ms;
        else if (s.id == BS_SPU_RAM) times.spu_ram += ms;
        else times.other += ms;
        if (s.id == BS_PLUGINS) plugins = &s;
    }
    // Plugins read their state once the sections are all in place, wherever their blob stood in
    // the file. The pointer refers into sections, so this has to come before the clear.
    if (plugins) mod_services().snapshot_read(plugins->data, static_cast<size_t>(plugins->length));
    sections.clear();

    overlay_watch_invalidate_after_ram_restore();
    // Tests the restored program counter, which is known only after applying. A refusal here
    // therefore also leaves the loaded state in the machine.
    if (resume_pc_ok && !resume_pc_ok(cpu->pc)) {
        std::fprintf(stderr, "boot_state: reject restored resume pc=0x%08X\n", cpu->pc);
        return 0;
    }
    // A quiet load (a rollback after a refused load, the self-check) returns to the same run: it
    // keeps the console line the guest was printing and says nothing, its buffer being no file.
    if (!notify) return 1;
    psx_guest_tty_drop_line();
    mod_services().snapshot_notify_loaded(data, length);
    std::fprintf(stderr,
                 "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                 "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                 inflate_ms, times.ram, times.vram, times.spu_ram, times.other, ms_since(start), length);
    return 1;
}

u32 boot_state_load_buffer(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu) {
    return boot_state_load_buffer_impl(data, length, bios_checksum, entry_pc, cpu, nullptr, 1);
}

u32 boot_state_load_buffer_checked(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                                   BootStateResumePcTest resume_pc_ok) {
    return boot_state_load_buffer_impl(data, length, bios_checksum, entry_pc, cpu, resume_pc_ok, 1);
}

u32 boot_state_load_buffer_quiet(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu) {
    // Passes no resume test, because the state being put back need not be at an address that
    // savestate_resume_pc_ok would accept.
    return boot_state_load_buffer_impl(data, length, bios_checksum, entry_pc, cpu, nullptr, 0);
}

u32 boot_state_load_checked(const char* path, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                            BootStateResumePcTest resume_pc_ok) {
    return load_file(path, bios_checksum, entry_pc, cpu, resume_pc_ok);
}

u32 boot_state_load(const char* path, u32 bios_checksum, u32 entry_pc, CPUState* cpu) {
    return load_file(path, bios_checksum, entry_pc, cpu, nullptr);
}

// MIPS instructions are words, so 0x80010002 is refused for its low bits, while 0x80010000 passes
// if the dispatcher has code for it.
int savestate_resume_pc_ok(u32 pc) {
    // The reset vector, the exception vectors and the exception-return sentinel are never places
    // to resume a saved guest.
    return pc != 0 && (pc & 3u) == 0 && psx_is_dispatchable(pc) && pc != 0x80000000u && pc != 0x80000080u &&
                   pc != 0xBFC00180u
               ? 1
               : 0;
}

// ---- Loading and resuming ----

namespace {
void resume_at_scheduler(u32 pc) { psx_scheduler_resume_at(pc); }
// Filled by position, so the entries must keep the order of the struct's members.
const BootStateResumeOps k_machine_resume_ops{psx_cycles_resync_after_restore, interrupts_resync_after_restore,
                                              cdrom_accelerate_after_savestate,
                                              [] { session_services().savestate_loaded(); }, resume_at_scheduler};
}  // namespace

const BootStateResumeOps& boot_state_default_resume_ops() { return k_machine_resume_ops; }

u32 boot_state_load_and_resume(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                               const BootStateResumeOps* ops) {
    if (!cpu) return 0;
    const BootStateResumeOps& o = ops ? *ops : k_machine_resume_ops;
    u8* rollback = nullptr;
    size_t rollback_length = 0;
    // Nothing is loaded unless the present state could be kept first. Raw form avoids the cost of
    // compressing a copy that is normally thrown away.
    if (!boot_state_save_buffer_raw(cpu, bios_checksum, entry_pc, &rollback, &rollback_length)) return 0;
    if (!boot_state_load_buffer_checked(data, length, bios_checksum, entry_pc, cpu, savestate_resume_pc_ok)) {
        // The load may have failed before or after it changed the machine; the return value does
        // not say which, so the old state is put back in both cases.
        boot_state_load_buffer_quiet(rollback, rollback_length, bios_checksum, entry_pc, cpu);
        std::free(rollback);
        return 0;
    }
    std::free(rollback);
    // The restored counters are brought in line before the guest runs again, and resume_at comes
    // last with the program counter from the state, not entry_pc.
    o.cycles_resync(cpu);
    o.interrupts_resync();
    o.cdrom_accelerate();
    o.frontend_loaded();
    o.resume_at(cpu->pc);
    return 1;
}

// ---- VRAM mirror ----

void boot_state_vram_mirror_reset() {
    // Makes the next raw capture under tracking copy all 512 rows, whatever the GPU has marked.
    s_vram_mirror_valid = false;
    s_last_vram_dirty_rows = k_vram_rows;
    s_last_vram_incremental = 0;
}
u32 boot_state_last_vram_dirty_rows() { return s_last_vram_dirty_rows; }
int boot_state_last_vram_incremental() { return s_last_vram_incremental; }

// ---- One-shot capture ----

void boot_state_set_capture(const char* path, u32 bios_checksum, u32 entry_pc) {
    // A null or empty path disarms the capture. The path is cut to 511 characters plus the
    // terminator.
    std::snprintf(s_capture_path, sizeof s_capture_path, "%s", path ? path : "");
    s_capture_checksum = bios_checksum;
    s_capture_entry_pc = entry_pc;
}

void boot_state_trigger_capture_now(CPUState* cpu) {
    if (!s_capture_path[0]) return;
    boot_state_save(cpu, s_capture_checksum, s_capture_entry_pc, s_capture_path);
    // Disarmed whether or not the save succeeded, so a failing path is tried once and not at each
    // later trigger.
    s_capture_path[0] = '\0';
}

// The execution core calls the capture when it marks the game as started.
void boot_state_install_hooks() { g_psx_state_hooks.boot_state_capture = boot_state_trigger_capture_now; }
