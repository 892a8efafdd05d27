// SPU snapshot blob, the voice event ring and the read-only diagnostic records.
#include <cstring>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/bus/pst_cursor.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/log.h"
#include "runtime/devices/spu_internal.h"
#include "runtime/isa/digest.h"

using namespace spu_internal;

namespace {

// 512 bytes of registers, 24 guest voices of 114 bytes and 64 bytes of global state: 512 + 2736 +
// 64 = 3312.
constexpr u32 kShortLen = 3312;  // without the final clock field
// Adds 24 private entries of 131 bytes: 16 for registers, 1 for the mode and 114 for the voice
// record. 3312 + 3144 = 6456.
constexpr u32 kLongLen = 6456;

SpuEvent s_events[kEventRing];
// The slot to write next. It and the sequence number start at 0 and advance together, so the event
// with sequence s sits in slot s % kEventRing, which spu_event_get relies on.
u32 s_event_idx;
u64 s_event_seq;

// ---- writer ----

void put_sweep(PstCursor& c, const SpuSweep& s) {
    pst_w_u16(&c, static_cast<u16>(s.level));
    pst_w_u32(&c, static_cast<u32>(s.counter));
}

// Writes one 114-byte record. The order and widths must match get_voice field for field, since the
// blob has no tags; signed values are stored as their raw bits.
void put_voice(PstCursor& c, u32 v) {
    const SpuVoice& r = voices[v];
    pst_w_u32(&c, static_cast<u32>(r.active));
    pst_w_u32(&c, r.cur_addr);
    pst_w_u32(&c, r.repeat_addr);
    pst_w_u32(&c, r.bank);
    pst_w_u32(&c, r.next_bank);
    for (i16 s : r.samples) pst_w_u16(&c, static_cast<u16>(s));
    for (i16 s : r.history) pst_w_u16(&c, static_cast<u16>(s));
    pst_w_u32(&c, static_cast<u32>(r.sample_idx));
    pst_w_u32(&c, r.phase);
    pst_w_u16(&c, static_cast<u16>(r.s1));
    pst_w_u16(&c, static_cast<u16>(r.s2));
    pst_w_u8(&c, r.flags);
    pst_w_u16(&c, static_cast<u16>(r.env));
    pst_w_u32(&c, static_cast<u32>(r.env_counter));
    pst_w_u8(&c, r.env_phase);
    put_sweep(c, sweep_voice_env[v * 2]);
    put_sweep(c, sweep_voice_env[v * 2 + 1]);
}

// ---- reader: everything is read and checked into a staging copy before any of it applies ----

struct StagedVoice {
    SpuVoice rec;
    SpuSweep sweep[2];
};

// Holds a parsed blob until all of it has been accepted. The private arrays are filled by the long
// form alone, so after a short parse they may hold older data, which apply then does not read.
struct Staged {
    u16 regs[256];
    StagedVoice voices[kAllVoices];
    u32 transfer_addr, key_on_count, endx, kon, koff;
    u8 irq_flag;
    u16 noise_lfsr;
    u32 noise_timer;
    u32 rev_cur;
    u8 rev_phase;
    i32 rev_hold_l, rev_hold_r, rev_out_l, rev_out_r;
    u32 capture_pos;
    SpuSweep main[2];
    u16 private_regs[kGuestVoices][8];
    u8 private_modes[kGuestVoices];
    u32 clock_lag;
};

// One shared buffer for restore and validate: each parse overwrites it, so apply has to follow its
// own parse directly.
Staged s_staged;

// On a short read the target keeps its old value and the caller gets false.
bool get_i16(PstCursor& c, i16& v) {
    u16 u = 0;
    if (!pst_r_u16(&c, &u)) return false;
    v = static_cast<i16>(u);
    return true;
}

bool get_i32(PstCursor& c, i32& v) {
    u32 u = 0;
    if (!pst_r_u32(&c, &u)) return false;
    v = static_cast<i32>(u);
    return true;
}

bool get_sweep(PstCursor& c, SpuSweep& s) { return get_i16(c, s.level) && get_i32(c, s.counter); }

// Returns false so that a check can log and refuse in one statement. A voice of 0xFFFFFFFF, passed
// as ~0u, means the field belongs to no voice.
bool fail(const char* what, u32 voice, long long value) {
    if (voice == 0xFFFFFFFFu)
        psx_log_error("spu snapshot rejected: %s out of range (%lld)", what, value);
    else
        psx_log_error("spu snapshot rejected: voice %u %s out of range (%lld)", voice, what, value);
    return false;
}

bool get_voice(PstCursor& c, u32 v, StagedVoice& out) {
    SpuVoice& r = out.rec;
    // Clears what an earlier parse left in the staging slot before the fields are read.
    r = SpuVoice{};
    bool ok = get_i32(c, r.active) && pst_r_u32(&c, &r.cur_addr) &&
              pst_r_u32(&c, &r.repeat_addr) && pst_r_u32(&c, &r.bank) &&
              pst_r_u32(&c, &r.next_bank);
    // Once a read has failed, ok stays false and the short circuit skips the remaining reads, so a
    // truncated record is reported once, below.
    for (i16& s : r.samples) ok = ok && get_i16(c, s);
    for (i16& s : r.history) ok = ok && get_i16(c, s);
    ok = ok && get_i32(c, r.sample_idx) && pst_r_u32(&c, &r.phase) && get_i16(c, r.s1) &&
         get_i16(c, r.s2) && pst_r_u8(&c, &r.flags) && get_i16(c, r.env) &&
         get_i32(c, r.env_counter) && pst_r_u8(&c, &r.env_phase) &&
         get_sweep(c, out.sweep[0]) && get_sweep(c, out.sweep[1]);
    if (!ok) {
        psx_log_error("spu snapshot rejected: voice %u record truncated", v);
        return false;
    }
    // Bank numbers run from 0 to 31, with 0 standing for sound RAM.
    if (r.bank > 31) return fail("bank", v, r.bank);
    if (r.next_bank > 31) return fail("next_bank", v, r.next_bank);
    // The sample index and phase index the 28 decoded samples: pitch steps at most 4 samples
    // past the last one before the next block is decoded. The other fields are taken as they
    // stand; every use keeps addresses and phases inside their tables.
    if (r.sample_idx < 0 || r.sample_idx > 31) return fail("sample_idx", v, r.sample_idx);
    // The phase is a 12-bit fraction of a sample, so 0x1000 would already be a whole step.
    if (r.phase > 0xFFF) return fail("phase", v, r.phase);
    return true;
}

// Fills the staging copy and checks it without touching the live SPU, so a false return at any
// point leaves the running state as it was. The read order mirrors spu_snapshot_write.
bool parse(const u8* data, u32 length, bool long_form) {
    Staged& s = s_staged;
    PstCursor c = pst_reader(data, length);
    for (u16& r : s.regs)
        if (!pst_r_u16(&c, &r)) return false;
    for (u32 v = 0; v < kGuestVoices; ++v)
        if (!get_voice(c, v, s.voices[v])) return false;
    bool ok = pst_r_u32(&c, &s.transfer_addr) && pst_r_u32(&c, &s.key_on_count) &&
              pst_r_u32(&c, &s.endx) && pst_r_u32(&c, &s.kon) && pst_r_u32(&c, &s.koff) &&
              pst_r_u8(&c, &s.irq_flag) && pst_r_u16(&c, &s.noise_lfsr) &&
              pst_r_u32(&c, &s.noise_timer) && pst_r_u32(&c, &s.rev_cur) &&
              pst_r_u8(&c, &s.rev_phase) && get_i32(c, s.rev_hold_l) &&
              get_i32(c, s.rev_hold_r) && get_i32(c, s.rev_out_l) && get_i32(c, s.rev_out_r) &&
              pst_r_u32(&c, &s.capture_pos) && get_sweep(c, s.main[0]) &&
              get_sweep(c, s.main[1]);
    if (!ok) return false;
    // The transfer address and the capture position are used as sound-RAM offsets as they stand.
    if (s.transfer_addr >= kRamBytes) return fail("transfer_addr", ~0u, s.transfer_addr);
    if (s.capture_pos > 0x3FF) return fail("capture_pos", ~0u, s.capture_pos);
    if (long_form) {
        for (u32 i = 0; i < kGuestVoices; ++i) {
            for (u16& r : s.private_regs[i])
                if (!pst_r_u16(&c, &r)) return false;
            if (!pst_r_u8(&c, &s.private_modes[i])) return false;
            // Private voices are reported under their overall index, so private voice 4 appears in
            // the log as voice 28.
            if (s.private_modes[i] > 3) return fail("private mode", kGuestVoices + i,
                                                    s.private_modes[i]);
            if (!get_voice(c, kGuestVoices + i, s.voices[kGuestVoices + i])) return false;
        }
    }
    // The final clock field is optional. Without it the lag is 0, and the restored clock starts at
    // the current cycle.
    s.clock_lag = 0;
    if (pst_room(&c, 4)) pst_r_u32(&c, &s.clock_lag);
    return true;
}

// Must follow a successful parse of the same form. Nothing in here can refuse, which is what makes
// a restore all or nothing.
void apply(bool long_form) {
    const Staged& s = s_staged;
    // Copies the registers directly and not through register writes, so a stored key-on value does
    // not start a voice.
    std::memcpy(spu_regs, s.regs, sizeof spu_regs);
    const u32 n = long_form ? kAllVoices : kGuestVoices;
    for (u32 v = 0; v < n; ++v) {
        voices[v] = s.voices[v].rec;
        sweep_voice_env[v * 2] = s.voices[v].sweep[0];
        sweep_voice_env[v * 2 + 1] = s.voices[v].sweep[1];
    }
    transfer_addr = s.transfer_addr;
    key_on_count = s.key_on_count;
    endx_latch = s.endx;
    kon_latch = s.kon;
    koff_latch = s.koff;
    irq_flag = s.irq_flag;
    noise_lfsr = s.noise_lfsr;
    noise_timer = s.noise_timer;
    rev_cur = s.rev_cur;
    rev_phase = s.rev_phase;
    rev_in_hold_l = s.rev_hold_l;
    rev_in_hold_r = s.rev_hold_r;
    rev_out_l = s.rev_out_l;
    rev_out_r = s.rev_out_r;
    capture_pos = s.capture_pos;
    sweep_main_env[0] = s.main[0];
    sweep_main_env[1] = s.main[1];
    if (long_form) {
        // The long form turns private voices on even if none is playing, so the next snapshot is
        // long as well.
        private_enabled = 1;
        std::memcpy(private_regs, s.private_regs, sizeof private_regs);
        std::memcpy(private_modes, s.private_modes, sizeof private_modes);
    } else {
        // The short form has no private data, so whatever private voices were playing are dropped.
        private_state_clear();
    }
    const u64 now = psx_get_cycle_count();
    // Whole frames in the lag are discarded and only the part of a frame is kept. With 768 cycles
    // per frame, a lag of 1000 becomes 232, so at cycle 100000 the clock is set to 99768.
    const u64 lag = s.clock_lag % kCyclesPerFrame;
    // Near the start of the cycle count the subtraction would wrap below zero; the clock then
    // starts at the current cycle.
    s_clock = now >= lag ? now - lag : now;
    s_clock_valid = 1;
    // Samples still queued were rendered from the replaced state and must not be played after it.
    output_ring_flush();
}

// Joins two neighbouring 16-bit registers into one voice mask: 0x0002 and 0x0080 give 0x00800002.
inline u32 pair(u32 lo_idx) {
    return static_cast<u32>(spu_regs[lo_idx]) | (static_cast<u32>(spu_regs[lo_idx + 1]) << 16);
}

u32 active_guest_mask() {
    u32 m = 0;
    for (u32 v = 0; v < kGuestVoices; ++v)
        if (voices[v].active) m |= 1u << v;
    return m;
}

}  // namespace

namespace spu_internal {

void event_reset_internal() {
    // Slots fill from 0 upwards, so before the first wrap only the first s_event_seq of them need
    // clearing, and after it the whole ring does.
    const u64 used = s_event_seq < kEventRing ? s_event_seq : kEventRing;
    std::memset(s_events, 0, static_cast<size_t>(used) * sizeof(SpuEvent));
    s_event_idx = 0;
    s_event_seq = 0;
}

}  // namespace spu_internal

// The size depends on whether private voices are on, so ask again before each write and do not
// keep an old value.
u32 spu_snapshot_bytes() { return private_enabled ? kLongLen + 4 : kShortLen + 4; }

int spu_snapshot_len_ok(u32 length) {
    // Clearing bit 2 removes the optional 4-byte clock field: 3316 becomes 3312 and 6460 becomes
    // 6456, while 3320 stays 3320 and is refused.
    const u32 l = length & ~4u;
    return (l == kShortLen || l == kLongLen) ? 1 : 0;
}

void spu_snapshot_write(u8* out) {
    // Renders the frames that are due, even when out is null. Afterwards the clock is less than a
    // frame behind, which is the remainder stored at the end.
    spu_catch_up();
    if (!out) return;
    const bool long_form = private_enabled != 0;
    // The caller's buffer must hold spu_snapshot_bytes() bytes.
    PstCursor c = pst_writer(out, spu_snapshot_bytes());
    for (u16 r : spu_regs) pst_w_u16(&c, r);
    for (u32 v = 0; v < kGuestVoices; ++v) put_voice(c, v);
    pst_w_u32(&c, transfer_addr);
    pst_w_u32(&c, key_on_count);
    pst_w_u32(&c, endx_latch);
    pst_w_u32(&c, kon_latch);
    pst_w_u32(&c, koff_latch);
    pst_w_u8(&c, irq_flag);
    pst_w_u16(&c, noise_lfsr);
    pst_w_u32(&c, noise_timer);
    pst_w_u32(&c, rev_cur);
    pst_w_u8(&c, rev_phase);
    pst_w_u32(&c, static_cast<u32>(rev_in_hold_l));
    pst_w_u32(&c, static_cast<u32>(rev_in_hold_r));
    pst_w_u32(&c, static_cast<u32>(rev_out_l));
    pst_w_u32(&c, static_cast<u32>(rev_out_r));
    pst_w_u32(&c, capture_pos);
    put_sweep(c, sweep_main_env[0]);
    put_sweep(c, sweep_main_env[1]);
    if (long_form) {
        for (u32 i = 0; i < kGuestVoices; ++i) {
            for (u16 r : private_regs[i]) pst_w_u16(&c, r);
            pst_w_u8(&c, private_modes[i]);
            put_voice(c, kGuestVoices + i);
        }
    }
    // Stored as a distance and not as an absolute time, so the blob can be restored at another
    // cycle count.
    pst_w_u32(&c, static_cast<u32>(psx_get_cycle_count() - s_clock));
}

int spu_snapshot_read(const u8* data, u32 length) {
    if (!spu_snapshot_len_ok(length)) {
        psx_log_error("spu snapshot rejected: length %u is not 3312, 3316, 6456 or 6460", length);
        return 0;
    }
    // A null pointer is refused without a log line; a wrong length is reported first, even for
    // null.
    if (!data) return 0;
    const bool long_form = (length & ~4u) == kLongLen;
    if (!parse(data, length, long_form)) return 0;
    apply(long_form);
    return 1;
}

// Leaves the live state alone but overwrites the staging copy. A wrong length is refused quietly
// here, while a field out of range is still logged by parse.
int spu_snapshot_validate(const u8* data, u32 length) {
    if (!data || !spu_snapshot_len_ok(length)) return 0;
    return parse(data, length, (length & ~4u) == kLongLen) ? 1 : 0;
}

void spu_snapshot_part_digests(u32* regs_crc, u32* voices_crc, u32* rest_crc) {
    static std::vector<u8> scratch;
    const u32 n = spu_snapshot_bytes();
    // The buffer is kept between calls and only grows.
    if (scratch.size() < n) scratch.resize(n);
    spu_snapshot_write(scratch.data());
    const u32 len = spu_snapshot_bytes();  // catching up never changes the form
    const u8* p = scratch.data();
    // The blob is split at 512, the end of the registers, and at 3248, the end of the guest
    // voices. The last part includes the clock field and, in the long form, the private voices.
    if (regs_crc) *regs_crc = crc32_compute(p, 512);
    if (voices_crc) *voices_crc = crc32_compute(p + 512, 3248 - 512);
    if (rest_crc) *rest_crc = crc32_compute(p + 3248, len - 3248);
}

void spu_event_record(u8 kind, u32 voice, u32 value) {
    SpuEvent& e = s_events[s_event_idx % kEventRing];
    // Clears the slot's previous event, so an IRQ event or one with an out-of-range voice shows
    // zeros for the registers not copied below.
    e = SpuEvent{};
    e.seq = s_event_seq;
    e.frame = frame_now();
    e.kind = kind;
    e.v = voice < kAllVoices ? static_cast<u8>(voice) : 0xFF;
    e.addr = value;
    if (kind != SPU_EV_IRQ && voice < kAllVoices) {
        const u16* r = voice_regs(voice);
        e.pitch = r[V_PITCH];
        e.adsr_lo = r[V_ADSR_LO];
        e.adsr_hi = r[V_ADSR_HI];
        e.vol_l = r[V_VOL_L];
        e.vol_r = r[V_VOL_R];
    }
    s_event_idx = (s_event_idx + 1) % kEventRing;
    ++s_event_seq;
}

u64 spu_event_total() { return s_event_seq; }

// Copies the newest events, oldest first, and returns how many. With 5 recorded and 3 asked for,
// first is 2 and the output holds sequences 2, 3 and 4.
u32 spu_event_get(SpuEvent* out, u32 count) {
    if (!out || count == 0 || s_event_seq == 0) return 0;
    u64 n = count;
    if (n > s_event_seq) n = s_event_seq;
    if (n > kEventRing) n = kEventRing;
    const u64 first = s_event_seq - n;
    for (u64 k = 0; k < n; ++k) out[k] = s_events[(first + k) % kEventRing];
    return static_cast<u32>(n);
}

void spu_event_reset() { event_reset_internal(); }

void spu_debug_info(SpuDebugInfo* out) {
    if (!out) return;
    *out = SpuDebugInfo{};
    out->ctrl = ctrl();
    out->active_mask = active_guest_mask();
    // effective_volume gives twice the register's scale, so a fixed 0x1000 reads as 0x2000; the
    // shift brings it back. The per-voice volumes in spu_get_voice_state keep the doubled scale.
    out->main_l = static_cast<i16>(effective_volume(spu_regs[R_MAIN_L], sweep_main_env[0]) >> 1);
    out->main_r = static_cast<i16>(effective_volume(spu_regs[R_MAIN_R], sweep_main_env[1]) >> 1);
    out->cd_l = static_cast<i16>(spu_regs[R_CD_VOL_L]);
    out->cd_r = static_cast<i16>(spu_regs[R_CD_VOL_R]);
    out->key_on_count = key_on_count;
    out->render_frames = render_frames;
    out->nonzero_frames = nonzero_frames;
    out->last_peak = last_peak;
    out->peak = peak;
    out->cd_frames = cd_frame_count;
    out->cd_push_frames = cd_push_frames;
    out->cd_overflow_frames = cd_overflow_frames;
    out->cd_underflow_frames = cd_underflow_frames;
}

void spu_get_global_state(SpuGlobalState* out) {
    if (!out) return;
    *out = SpuGlobalState{};
    out->ctrl = ctrl();
    out->main_l = spu_regs[R_MAIN_L];
    out->main_r = spu_regs[R_MAIN_R];
    // The latches are cut to the 24 guest voices.
    out->kon = kon_latch & 0xFFFFFF;
    out->koff = koff_latch & 0xFFFFFF;
    out->pmon = pair(R_PMON_LO);
    out->non = pair(R_NON_LO);
    out->eon = pair(R_EON_LO);
    out->endx = endx_latch & 0xFFFFFF;
    out->active_mask = active_guest_mask();
    out->irq_flag = irq_flag;
    out->reverb_on = (ctrl() >> 7) & 1;
    // Address registers count in units of 8 bytes: 0x0100 means byte 0x800.
    out->irq_addr = static_cast<u32>(spu_regs[R_IRQ_ADDR]) * 8;
    out->reverb_mbase = static_cast<u32>(spu_regs[R_REV_BASE]) * 8;
    out->reverb_cur = rev_cur;
    out->capture_pos = capture_pos;
    out->noise_lfsr = noise_lfsr;
    for (u32 v = 0; v < kGuestVoices; ++v) {
        // Bit 15 of a volume register selects sweep mode, so the masks show which voices sweep and
        // not their current level.
        if (spu_regs[v * 8 + V_VOL_L] & 0x8000) out->sweep_l_mask |= 1u << v;
        if (spu_regs[v * 8 + V_VOL_R] & 0x8000) out->sweep_r_mask |= 1u << v;
    }
    out->sweep_main = ((spu_regs[R_MAIN_L] >> 15) & 1) | (((spu_regs[R_MAIN_R] >> 15) & 1) << 1);
}

SpuVoiceState* spu_get_voice_state(u32 voice, SpuVoiceState* out) {
    if (!out) return nullptr;
    *out = SpuVoiceState{};
    // A voice outside the guest range, private ones included, gives a zeroed record and not null;
    // null comes back only for a null out.
    if (voice >= kGuestVoices) return out;
    const u16* r = &spu_regs[voice * 8];
    const SpuVoice& vr = voices[voice];
    out->active = vr.active;
    out->vol_l = r[V_VOL_L];
    out->vol_r = r[V_VOL_R];
    out->pitch = r[V_PITCH];
    out->start = r[V_START];
    out->adsr_lo = r[V_ADSR_LO];
    out->adsr_hi = r[V_ADSR_HI];
    out->repeat = r[V_REPEAT];
    out->cur_addr = vr.cur_addr;
    out->repeat_addr = vr.repeat_addr;
    out->flags = vr.flags;
    out->sample_idx = static_cast<u8>(vr.sample_idx);
    out->phase = static_cast<u16>(vr.phase);
    out->env = static_cast<u16>(vr.env);
    out->env_phase = vr.env_phase;
    out->vol_cur_l = static_cast<i16>(effective_volume(r[V_VOL_L], sweep_voice_env[voice * 2]));
    out->vol_cur_r =
        static_cast<i16>(effective_volume(r[V_VOL_R], sweep_voice_env[voice * 2 + 1]));
    return out;
}

u32 spu_ram_peek(u32 address, void* dst, u32 length) {
    if (!dst || address > 0x7FFFF) return 0;
    // The length is compared with the room left, not added to the address, so a huge length cannot
    // wrap. At 0x7FFF0 a request for 64 bytes copies 16.
    const u32 n = length < kRamBytes - address ? length : kRamBytes - address;
    std::memcpy(dst, &spu_ram[address], n);
    return n;
}
