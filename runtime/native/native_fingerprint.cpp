// Native-call fingerprints: the registers going into and coming out of every call of a function
// that has a native candidate, so that native and interpreted runs of the same input can be
// compared without a shadow run. A ring of the newest records, written out on request.
#include "runtime/native/native_fingerprint.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/common/diag_file.h"
#include "runtime/common/env.h"
#include "runtime/isa/digest.h"

namespace {

std::unique_ptr<OverlayFpRecord[]> s_ring;  // allocated at the first record
u64 s_next_seq = 0;
int s_enabled = -1;  // -1: not read yet

// Fills all 34 words in the order the header fixes: gpr[0..31] at 0 to 31, hi at 32, lo at 33.
void snap_words(const OverlayRegsSnap& s, u32 out[OVERLAY_FP_REG_WORDS]) {
    std::memcpy(out, s.gpr, sizeof s.gpr);
    out[32] = s.hi;
    out[33] = s.lo;
}

}  // namespace

// The bytes are built by shifting, so the CRC does not depend on the host's byte order. gpr[0] is
// left out because it is hardwired to zero on this CPU.
u32 overlay_regs_crc(const OverlayRegsSnap* snap) {
    u8 bytes[33 * 4];
    for (u32 i = 0; i < 33; ++i) {
        // i 0 to 30 picks gpr[1] to gpr[31], 31 picks hi and 32 picks lo.
        const u32 w = i < 31 ? snap->gpr[i + 1] : (i == 31 ? snap->hi : snap->lo);
        for (u32 b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<u8>(w >> (8 * b));
    }
    return crc32_compute(bytes, sizeof bytes);
}

// The environment is read at the first call and the answer kept, so a later change shows only
// after overlay_fp_reset_for_tests.
bool overlay_loader_fp_enabled() {
    if (s_enabled < 0) s_enabled = psx_env_flag("PSX_OVERLAY_FP_LOG", false) ? 1 : 0;
    return s_enabled != 0;
}

// Must run after the call has finished: the outgoing registers are taken from cpu here, while the
// incoming ones come from the caller's earlier snapshot.
u32 overlay_loader_fp_log(u32 address, const OverlayRegsSnap* in, const CPUState* cpu, int native) {
    if (!s_ring) s_ring.reset(new OverlayFpRecord[OVERLAY_FP_RING]());
    OverlayRegsSnap out;
    overlay_regs_snap(&out, cpu);
    // Once the ring is full the newest record replaces the oldest: number 65536 lands in slot 0
    // again.
    OverlayFpRecord& r = s_ring[s_next_seq % OVERLAY_FP_RING];
    r.seq = s_next_seq++;
    r.cycle = psx_get_cycle_count();
    // Drops the segment bits, so 0x80012340 and 0xA0012340 are both logged as 0x00012340.
    r.address = address & 0x1FFFFFFFu;
    r.in_crc = overlay_regs_crc(in);
    r.out_crc = overlay_regs_crc(&out);
    r.native = native ? 1u : 0u;
    snap_words(*in, r.in_regs);
    snap_words(out, r.out_regs);
    return r.out_crc;
}

// The count keeps growing past the ring size, so a reader must take it modulo OVERLAY_FP_RING to
// find a slot.
const OverlayFpRecord* overlay_fp_ring(u64* logged) {
    *logged = s_next_seq;
    return s_ring.get();
}

u32 overlay_loader_write_fp_file(const char* name) {
    std::string path;
    const int fd = psx_diagnostics_open(name, true, &path);
    if (fd < 0) return 0xFFFFFFFFu;
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return 0xFFFFFFFFu;
    }
    // After 70000 records the oldest one still held is 70000 - 65536 = 4464. With no records the
    // loop is skipped, the null ring is not touched and the file holds an empty array.
    const u64 first = s_next_seq > OVERLAY_FP_RING ? s_next_seq - OVERLAY_FP_RING : 0;
    bool ok = std::fputc('[', f) != EOF;
    u32 written = 0;
    for (u64 seq = first; ok && seq < s_next_seq; ++seq) {
        const OverlayFpRecord& r = s_ring[seq % OVERLAY_FP_RING];
        ok = std::fprintf(f, "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d,\"in_regs\":[",
                          written ? ",\n" : "", static_cast<unsigned long long>(r.seq),
                          static_cast<unsigned long long>(r.cycle), r.address, r.in_crc, r.out_crc,
                          static_cast<int>(r.native)) > 0;
        for (u32 i = 0; ok && i < OVERLAY_FP_REG_WORDS; ++i)
            ok = std::fprintf(f, "%s\"0x%08X\"", i ? "," : "", r.in_regs[i]) > 0;
        ok = ok && std::fputs("],\"out_regs\":[", f) >= 0;
        for (u32 i = 0; ok && i < OVERLAY_FP_REG_WORDS; ++i)
            ok = std::fprintf(f, "%s\"0x%08X\"", i ? "," : "", r.out_regs[i]) > 0;
        ok = ok && std::fputs("]}", f) >= 0;
        ++written;
    }
    ok = ok && std::fputs("]\n", f) >= 0;
    // The close comes first in the expression so that it runs even after a failed write. It also
    // flushes, so its result can reveal a late write error.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return 0xFFFFFFFFu;
    }
    return written;
}

void overlay_fp_reset_for_tests() {
    s_ring.reset();
    s_next_seq = 0;
    s_enabled = -1;
}
