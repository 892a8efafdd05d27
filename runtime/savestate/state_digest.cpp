/*
 * Reduces the live machine to 32-bit CRCs, one per part, and combines them into wider digests.
 * Everything is read through one replaceable table of functions: small values are fed to a running
 * CRC, while devices first write their snapshot into a reusable static buffer that is then hashed.
 * Combined digests hash the part digests as a list, so order and count are part of the result, and
 * both sides of a comparison must use the same ones. The buffers and the table pointer are shared
 * without locking.
 */
#include "runtime/savestate/state_digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/icache.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/isa/digest.h"
#include "runtime/netplay/netplay_profile.h"

namespace {

constexpr u32 k_vram_bytes = 1024 * 1024;
constexpr u32 k_scratchpad_bytes = 1024;
constexpr u32 k_gpu_display_words = 12;  // the GPU blob's three 24-bit display words: presentation state

// Entries are matched to the struct's fields by position. Many have the same signature, so two
// swapped entries would still compile and put one device's state under another's digest.
const NetplayDigestSources k_machine = {
    [] { return psx_cycle_count; },
    [] { return i_stat; },
    [] { return i_mask; },
    [] { return interrupts_get_cycles_since_vblank(); },
    []() -> const u32* { return g_psx_icache_tv; },
    [](u16 count[3], u32 mode[3], u16 target[3], u32 a[3], u32 b[3]) { timers_get_snapshot(count, mode, target, a, b); },
    []() -> const u8* { return memory_get_ram_ptr(); },
    [] { return memory_get_ram_bytes(); },
    [] { return dirty_ram_get_bitmap_word_count(); },
    [](u32 i) { return dirty_ram_get_bitmap_word(i); },
    []() -> const u8* { return memory_get_scratchpad_ptr(); },
    []() -> const u16* { return gpu_get_vram(); },
    []() -> const u8* { return spu_get_ram_ptr(); },
    [] { return spu_get_ram_bytes(); },
    [] { return gpu_snapshot_bytes(); },
    [](u8* out) { gpu_snapshot_write(out); },
    [] { return cdrom_snapshot_bytes(); },
    [](u8* out) { cdrom_snapshot_write(out); },
    [] { return spu_snapshot_bytes(); },
    [](u8* out) { spu_snapshot_write(out); },
    [] { return mdec_snapshot_bytes(); },
    [](u8* out) { mdec_snapshot_write(out); },
    [] { return dma_snapshot_bytes(); },
    [](u8* out) { dma_snapshot_write(out); },
    [] { return sio_snapshot_bytes(); },
    [](u8* out) { sio_snapshot_write(out); },
    [](u32 ends[5]) { sio_snapshot_section_ends(ends); },
};
// Only the pointer is kept, so an installed table must outlive its use.
const NetplayDigestSources* s_src = &k_machine;

// A heap buffer that only grows; a failed growth keeps the old one.
struct Scratch {
    u8* data = nullptr;
    u32 size = 0;
    bool reserve(u32 n) {
        // Keeps a larger buffer as it is; callers hash the n bytes just written, not the whole
        // capacity.
        if (n <= size) return true;
        void* p = std::realloc(data, n);
        if (!p) return false;
        data = static_cast<u8*>(p);
        size = n;
        return true;
    }
};
// The shared buffer serves the SPU registers, MDEC, DMA and the whole-blob SIO fallback. Each has
// finished hashing before the next one writes; a digest that held two blobs at once would need a
// second buffer.
Scratch s_gpu_buf, s_cd_buf, s_sio_buf, s_sio_parts_buf, s_shared_buf;

// -1 until the environment is read, then 0 or 1; peers comparing SPU digests need the same answer.
int s_spu_regs_only = -1;

bool spu_regs_only() {
    if (s_spu_regs_only < 0) {
        const char* v = psx_env_str("PSX_RB_SPU_DIG_REGS_ONLY");
        s_spu_regs_only = v && std::strcmp(v, "1") == 0 ? 1 : 0;
        if (s_spu_regs_only)
            std::fprintf(stderr,
                         "halcyne: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n");
    }
    return s_spu_regs_only != 0;
}

// A CRC-32 built from several items: the CRC-32 of their concatenated bytes.
struct Crc {
    // Kept uninverted between items; value() inverts a copy, so reading it does not disturb the
    // running CRC.
    u32 reg = 0xFFFFFFFFu;
    Crc& bytes(const void* p, u64 n) {
        reg = crc32_update(reg, p, n);
        return *this;
    }
    Crc& u32le(u32 v) {
        // Split by shifts so the result does not depend on the host's byte order: 0x12345678 is
        // hashed as 78 56 34 12.
        const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                         static_cast<u8>(v >> 24)};
        return bytes(b, 4);
    }
    Crc& u16le(u16 v) {
        const u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
        return bytes(b, 2);
    }
    Crc& words(const u32* w, u32 n) {
        for (u32 i = 0; i < n; ++i) u32le(w[i]);
        return *this;
    }
    u32 value() const { return ~reg; }
};
u32 value_list(const u32* v, u32 n) { return Crc().words(v, n).value(); }

// CRC-32 of a device blob serialised into `buf`; 0 when it is empty or the buffer cannot grow.
u32 blob_crc(Scratch& buf, u32 (*bytes)(), void (*write)(u8*)) {
    const u32 n = bytes();
    // A failed allocation also gives 0, so a zero digest does not prove that the device state is
    // empty.
    if (n == 0 || !buf.reserve(n)) return 0;
    write(buf.data);
    return crc32_compute(buf.data, n);
}

// The GTE's leading-bit count of LZCS. Its stored word is not kept up to date (reads compute it),
// so the digest, like the state container, hashes the value the guest would read.
u32 lzcr_of(u32 lzcs) {
    // A negative value is inverted so that its leading ones can be counted as zeros: 0xFFFF0000
    // becomes 0x0000FFFF, which gives 16.
    const u32 v = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    // Both 0 and 0xFFFFFFFF arrive here as 0, for which __builtin_clz is undefined; all 32 bits
    // count as leading.
    return v ? static_cast<u32>(__builtin_clz(v)) : 32u;
}

u32 cpu_part(const CPUState& c) {
    Crc crc;
    crc.words(c.gpr, 32).u32le(c.pc).u32le(c.hi).u32le(c.lo);
    // Only these three COP0 registers take part; a difference in another one does not show in this
    // digest.
    crc.u32le(c.cop0[PSX_COP0_SR]).u32le(c.cop0[PSX_COP0_CAUSE]).u32le(c.cop0[PSX_COP0_EPC]);
    // Words 0 to 30 come from memory, and the 32nd is computed from word 30 in place of the stored
    // word 31.
    crc.words(c.cop2_data, 31).u32le(lzcr_of(c.cop2_data[30]));
    return crc.words(c.cop2_ctrl, 32).value();
}

u32 clk_part() {
    const u64 cyc = s_src->cycle_count();
    Crc crc;
    // The 64-bit count goes in low half first, then the interrupt registers, the cycles since
    // vblank and the instruction cache tags.
    crc.u32le(static_cast<u32>(cyc)).u32le(static_cast<u32>(cyc >> 32));
    crc.u32le(s_src->i_stat()).u32le(s_src->i_mask()).u32le(s_src->cycles_since_vblank());
    return crc.words(s_src->icache_tags(), 1024).value();
}

u32 tim_part() {
    u16 count[3] = {}, target[3] = {};
    u32 mode[3] = {}, a[3] = {}, b[3] = {};
    s_src->timers(count, mode, target, a, b);
    Crc crc;
    // Hashed field by field across the three timers, not timer by timer. Counts and targets take
    // two bytes each, so the stream is 6 + 12 + 6 + 12 + 12 = 48 bytes.
    for (u16 v : count) crc.u16le(v);
    crc.words(mode, 3);
    for (u16 v : target) crc.u16le(v);
    return crc.words(a, 3).words(b, 3).value();
}

u32 ram_part() {
    const u8* ram = s_src->ram();
    return ram ? crc32_compute(ram, s_src->ram_bytes()) : 0;
}

u32 dirty_part() {
    const u32 n = s_src->dirty_word_count();
    if (n == 0) return 0;
    Crc crc;
    for (u32 i = 0; i < n; ++i) crc.u32le(s_src->dirty_word(i));
    return crc.value();
}

u32 mdec_blob_crc() { return blob_crc(s_shared_buf, s_src->mdec_bytes, s_src->mdec_write); }

}  // namespace

void netplay_digest_set_sources(const NetplayDigestSources* sources) { s_src = sources ? sources : &k_machine; }
const NetplayDigestSources& netplay_digest_machine_sources() { return k_machine; }
void netplay_digest_reset_env_for_tests() { s_spu_regs_only = -1; }

void netplay_core_digest_parts(const CPUState* cpu, u32 out[NETPLAY_CORE_PARTS]) {
    // Cleared before the null test, so a caller without a CPU state gets zeros and not old values.
    std::memset(out, 0, NETPLAY_CORE_PARTS * sizeof(u32));
    if (!cpu) return;
    out[NETPLAY_PART_CPU] = cpu_part(*cpu);
    out[NETPLAY_PART_CLK] = clk_part();
    out[NETPLAY_PART_TIM] = tim_part();
    out[NETPLAY_PART_RAM] = ram_part();
    out[NETPLAY_PART_DIRTY] = dirty_part();
    const bool plugin = psx_mod_netplay_has_state_digest() != 0;
    if (plugin) out[NETPLAY_PART_PLUGIN] = psx_mod_netplay_state_digest();
    // The plugin part sits right after the five fixed ones, so a count of 6 takes it in. Without a
    // plugin digest it is left out, not hashed as a zero, which would give another value.
    out[NETPLAY_PART_CORE] = value_list(out, plugin ? 6 : 5);
}

u32 netplay_core_digest(const CPUState* cpu) {
    if (!cpu) return 0;
    u32 parts[NETPLAY_CORE_PARTS];
    netplay_core_digest_parts(cpu, parts);
    return parts[NETPLAY_PART_CORE];
}

u32 netplay_av_digest() {
    const u32 n = s_src->gpu_bytes();
    Crc crc;
    if (n > 0) {
        // Gives up on the whole digest, VRAM included, when the snapshot cannot be held.
        if (!s_gpu_buf.reserve(n)) return 0;
        s_src->gpu_write(s_gpu_buf.data);
        // The display words end the blob; in its current form the rectangle-flip word follows them.
        const u32 end = n == kGpuSnapshotBytes ? kGpuSnapshotBytesNoFlip : n;
        // Only the serialised copy is blanked, and the length stays n. A flip word after the
        // display words is still hashed; the size test keeps a tiny blob from being written before
        // its start.
        if (end >= k_gpu_display_words) std::memset(s_gpu_buf.data + end - k_gpu_display_words, 0, k_gpu_display_words);
        crc.bytes(s_gpu_buf.data, n);
    }
    if (const u16* vram = s_src->vram()) crc.bytes(vram, k_vram_bytes);
    return crc.value();
}

u32 netplay_cdrom_digest() { return blob_crc(s_cd_buf, s_src->cdrom_bytes, s_src->cdrom_write); }
u32 netplay_spu_regs_digest() { return blob_crc(s_shared_buf, s_src->spu_bytes, s_src->spu_write); }

u32 netplay_spu_digest() {
    Crc crc;
    // The register digest enters as four bytes ahead of the RAM. In registers-only mode the result
    // is the CRC of those four bytes, so it is not equal to the register digest itself.
    crc.u32le(netplay_spu_regs_digest());
    const u8* ram = s_src->spu_ram();
    const u32 n = s_src->spu_ram_bytes();
    if (!spu_regs_only() && ram && n) crc.bytes(ram, n);
    return crc.value();
}

u32 netplay_mdec_digest() { return mdec_blob_crc(); }

u32 netplay_aux_digest() {
    // A braced list is evaluated left to right, so the SPU is done with the shared buffer before
    // the MDEC blob overwrites it.
    const u32 v[2] = {netplay_spu_digest(), mdec_blob_crc()};
    return value_list(v, 2);
}

u32 netplay_spad_digest() {
    const u8* p = s_src->scratchpad();
    return p ? crc32_compute(p, k_scratchpad_bytes) : 0;
}

u32 netplay_dma_digest() { return blob_crc(s_shared_buf, s_src->dma_bytes, s_src->dma_write); }

u32 netplay_sio_digest() {
    const u32 n = s_src->sio_bytes();
    if (n == 0 || !s_sio_buf.reserve(n)) return 0;
    s_src->sio_write(s_sio_buf.data);
    u32 ends[5] = {};
    s_src->sio_section_ends(ends);
    // With ends 10, 20, 30, 40, 50 and a blob of 50 bytes, bytes 0 to 39 are hashed and the fifth
    // section stays out.
    if (ends[4] == n && ends[3] <= n) return crc32_compute(s_sio_buf.data, ends[3]);
    // The sections do not describe this blob: hash it whole.
    return blob_crc(s_shared_buf, s_src->sio_bytes, s_src->sio_write);
}

u32 netplay_sio_digest_parts(u32 out[NETPLAY_SIO_PARTS]) {
    const u32 n = s_src->sio_bytes();
    // The size is returned on each path, so a caller learns of unusable section ends only from
    // five zero parts.
    if (!out) return n;
    std::memset(out, 0, NETPLAY_SIO_PARTS * sizeof(u32));
    if (n == 0 || !s_sio_parts_buf.reserve(n)) return n;
    s_src->sio_write(s_sio_parts_buf.data);
    u32 e[5] = {};
    s_src->sio_section_ends(e);
    // The ends must rise or stay equal: a smaller one would make the unsigned length e[i] - begin
    // wrap to a huge value.
    if (e[4] != n || !(e[0] <= e[1] && e[1] <= e[2] && e[2] <= e[3] && e[3] <= e[4])) return n;
    u32 begin = 0;
    for (u32 i = 0; i < NETPLAY_SIO_PARTS; ++i) {
        out[i] = crc32_compute(s_sio_parts_buf.data + begin, e[i] - begin);
        // Each section starts where the previous one ended; together the five cover the blob
        // without gaps.
        begin = e[i];
    }
    return n;
}

u32 netplay_baseline_ext_digest() {
    // The aux value already combines SPU and MDEC, so a difference here is narrowed down by
    // calling the separate digests.
    const u32 v[5] = {netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(), netplay_dma_digest(),
                      netplay_sio_digest()};
    return value_list(v, 5);
}

u32 netplay_master_digest(const CPUState* cpu) {
    if (!cpu) return 0;
    // Covers the core parts and the CD-ROM only; SPU, MDEC, scratchpad, DMA and SIO differences
    // show in the baseline extension digest instead.
    const u32 v[2] = {netplay_core_digest(cpu), netplay_cdrom_digest()};
    return value_list(v, 2);
}
