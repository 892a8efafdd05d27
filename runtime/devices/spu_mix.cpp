// SPU mixing: lazy catch-up to guest time (one 44,100 Hz frame per 768 cycles), the CD audio
// ring, the capture buffers, main volume and the output ring that host audio drains.
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/pst_cursor.h"
#include "runtime/devices/spu_internal.h"

namespace spu_internal {

// Guest cycle up to which frames have been rendered. It moves by whole frames only, so the cycles
// left over from one catch-up count towards the next.
u64 s_clock;
i32 s_clock_valid;
u64 render_frames, nonzero_frames;
i32 last_peak, peak;
u32 cd_frame_count;
u64 cd_push_frames, cd_overflow_frames, cd_underflow_frames;

namespace {

// Set while spu_catch_up renders. A nested call, for instance from a callback run inside a chunk,
// then returns at once instead of rendering into the same static buffers.
i32 s_catching_up;
i32 s_frame_by_frame;
VoiceStagePlan s_plan;
ReverbPlan s_reverb;
VoicePass s_pass;
i16 block[kChunkFrames * 2];
i16 s_voice_sums[kChunkFrames * 2];
// Per frame, what the output stage takes from the frame loop: the voices' dry sums, the dry and
// reverb sum before the clamp, and the main volume (left, right each).
struct OutStage {
    // The 16-byte alignment is required: out_stage uses aligned loads at every eighth element.
    alignas(16) i32 voices[2][kChunkFrames];
    alignas(16) i32 mix[2][kChunkFrames];
    alignas(16) i16 main[2][kChunkFrames];
};
OutStage s_stage;

i16 s_out[kOutFrames * 2];
// The head is the oldest frame held, and the write position is always derived as head + count, so
// there is no third index to keep in step.
u32 s_out_head, s_out_count;
u64 s_out_drops;

i16 cd_ring[kCdFrames * 2];
u32 cd_read_pos, cd_write_pos;

SpuPcmOverlay s_pcm_overlay;
SpuOutputGate s_output_gate;

// addr is even and inside the first 4 KiB: the two bytes are one halfword of sound RAM.
inline void capture_write(u32 addr, i32 value, bool watch) {
    // The check runs before the store. One ram_mark is enough because both bytes of an even
    // address lie in the same 4 KiB block.
    if (watch) spu_irq_check_enabled(addr, 2);
    const u16 v = static_cast<u16>(value);
    std::memcpy(&spu_ram[addr], &v, 2);
    ram_mark(addr);
}

// Tells whether a chunk can skip the voices. An inactive guest voice still needs the stage while
// its pitch is not 0 or its sample index has run past the block's 28 samples; private voices count
// only when enabled and active.
bool voice_stage_needed() {
    for (u32 v = 0; v < kGuestVoices; ++v) {
        const SpuVoice& vr = voices[v];
        if (vr.active || spu_regs[v * 8 + V_PITCH] != 0 || vr.sample_idx >= 28) return true;
    }
    if (private_enabled)
        for (u32 v = kGuestVoices; v < kAllVoices; ++v)
            if (voices[v].active) return true;
    return false;
}

// Appends n frames (n < kOutFrames); a full ring overwrites its oldest. Frame j of the n lands
// just after the ones before it whether or not the ring is full: at head + count + j.
void out_push(const i16* frames, u32 n) {
    // With head 16000, a full ring and n = 2048, writing starts at 16000: 384 frames fit before
    // the end and 1664 go to the start. The head then moves on by the 2048 overwritten frames to
    // 1664.
    const u32 at = (s_out_head + s_out_count) % kOutFrames;
    const u32 first = n < kOutFrames - at ? n : kOutFrames - at;
    std::memcpy(&s_out[at * 2], frames, first * 4);
    std::memcpy(&s_out[0], frames + first * 2, (n - first) * 4);
    const u32 held = s_out_count + n;
    if (held > kOutFrames) {
        const u32 over = held - kOutFrames;
        s_out_drops += over;
        s_out_head = (s_out_head + over) % kOutFrames;
        s_out_count = kOutFrames;
    } else {
        s_out_count = held;
    }
}

// The chunk's output after its frame loop: the voice sums and each side's (clamped sum x main
// volume) >> 15, at most 0x7FFF, interleaved; frames not silent counted and the loudest kept.
// The main volume is a 16-bit value, so an output is never below -32767.
void out_stage(u32 n, u64& nonzero, i32& loudest) {
    u32 i = 0;
#if defined(__SSE2__)
    __m128i top = _mm_setzero_si128();
    __m128i silent = _mm_setzero_si128();  // per lane, silent frames (at most 256 each)
    // The low and high product halves interleave into 32-bit products. The saturating pack does
    // the job of the scalar path's upper limit: -32768 x -32768 >> 15 is 32768 and becomes 32767.
    auto product = [](__m128i x, __m128i m) __attribute__((always_inline)) {
        const __m128i lo = _mm_mullo_epi16(x, m), hi = _mm_mulhi_epi16(x, m);
        return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15),
                               _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15));
    };
    // The signed saturating pack is clamp16 for eight sums at once.
    auto load = [](const i32* p) __attribute__((always_inline)) {
        return _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(p + 4)));
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i vl = load(s_stage.voices[0] + i), vr = load(s_stage.voices[1] + i);
        __m128i* vs = reinterpret_cast<__m128i*>(s_voice_sums + i * 2);
        _mm_storeu_si128(vs, _mm_unpacklo_epi16(vl, vr));
        _mm_storeu_si128(vs + 1, _mm_unpackhi_epi16(vl, vr));
        const __m128i l = product(load(s_stage.mix[0] + i),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(s_stage.main[0] + i)));
        const __m128i r = product(load(s_stage.mix[1] + i),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(s_stage.main[1] + i)));
        __m128i* o = reinterpret_cast<__m128i*>(block + i * 2);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(l, r));
        const __m128i z = _mm_setzero_si128();
        // The absolute value is the larger of x and -x. The negation cannot wrap, because no
        // output reaches -32768.
        top = _mm_max_epi16(top, _mm_max_epi16(_mm_max_epi16(l, _mm_sub_epi16(z, l)),
                                               _mm_max_epi16(r, _mm_sub_epi16(z, r))));
        // The compare gives -1 in a lane where both sides are 0, so subtracting it adds one silent
        // frame. A chunk of 2048 frames over 8 lanes keeps each count within 256.
        silent = _mm_sub_epi16(silent, _mm_cmpeq_epi16(_mm_or_si128(l, r), z));
    }
    alignas(16) u16 counts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), silent);
    u32 silent_frames = 0;
    for (u16 c : counts) silent_frames += c;
    nonzero += i - silent_frames;
    alignas(16) i16 tops[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tops), top);
    for (i16 t : tops) loudest = t > loudest ? t : loudest;
#endif
    // Takes the up to 7 frames left by the vector loop, or the whole chunk without SSE2. Both
    // paths must give identical results.
    for (; i < n; ++i) {
        s_voice_sums[i * 2] = static_cast<i16>(clamp16(s_stage.voices[0][i]));
        s_voice_sums[i * 2 + 1] = static_cast<i16>(clamp16(s_stage.voices[1][i]));
        i32 out[2];
        for (u32 side = 0; side < 2; ++side) {
            const i32 x = (clamp16(s_stage.mix[side][i]) * s_stage.main[side][i]) >> 15;
            out[side] = x > 0x7FFF ? 0x7FFF : x;
            block[i * 2 + side] = static_cast<i16>(out[side]);
        }
        if (out[0] || out[1]) {
            ++nonzero;
            for (i32 x : out) loudest = (x < 0 ? -x : x) > loudest ? (x < 0 ? -x : x) : loudest;
        }
    }
}

// Renders n frames, at most kChunkFrames because the static buffers hold no more. A gated chunk
// does all the same work, with its IRQ checks, capture writes and CD consumption, and only leaves
// out the push to the output ring.
void render_chunk(u32 n, bool gated) {
    const bool voice_stage = voice_stage_needed();
    if (voice_stage) voice_stage_prepare(s_plan);
    reverb_prepare(s_reverb);
    const bool tap_on = spu_shadow_enabled();
    s_shadow_tap_on = tap_on ? 1 : 0;
    s_shadow_tap_frame = 0;
    if (tap_on) std::memset(s_shadow_tap, 0, n * sizeof(ShadowTapFrame));
    // Voice by voice over passes of frames, unless the shadow taps each voice frame by frame.
    const bool by_voice = voice_stage && !tap_on && !s_frame_by_frame && (ctrl() & 0x8000);
    bool pass = false;
    u32 pass_start = 0;
    i32 chunk_peak = 0;
    u16 noise_control = ctrl();
    NoiseRule noise = noise_rule(noise_control);
    // The frames whose noise clock is still to run: voices read the noise only at a pass's start
    // and frame by frame, so the clocks in between run together.
    u32 noise_due = 0;
    auto noise_catch_up = [&] {
        if (noise_due) noise_clock_frames(noise, noise_due);
        noise_due = 0;
    };
    for (u32 i = 0; i < n; ++i) {
        if (by_voice && i % kPassFrames == 0) {
            // A pass costs its set-up per voice: a few frames go faster frame by frame.
            const u32 m = n - i < kPassFrames ? n - i : kPassFrames;
            // Passes start at multiples of 256: a chunk of 260 frames gets one pass of 256, and
            // its last 4 frames go frame by frame. When voice_stage_pass returns false it has
            // changed nothing, so the same frames can take the other path.
            pass_start = i;
            noise_catch_up();
            pass = m >= 8 && voice_stage_pass(s_plan, m, s_pass);
        }
        ShadowTapFrame* tap = tap_on ? &s_shadow_tap[i] : nullptr;
        if (tap_on) ++s_shadow_tap_frame;
        const u16 c = ctrl();
        if (!(c & 0x8000)) {  // silent: the output stage makes zeros of it
            for (u32 side = 0; side < 2; ++side) {
                s_stage.voices[side][i] = s_stage.mix[side][i] = 0;
                s_stage.main[side][i] = 0;
            }
            // Skipping the rest means that a disabled SPU takes no CD frames and does not advance
            // the capture position, the noise, the reverb or the main volume sweeps.
            continue;
        }
        // Both volumes are read before the sweeps step, so a frame is heard at the level the
        // previous frame left.
        const i32 main_l = effective_volume(spu_regs[R_MAIN_L], sweep_main_env[0]);
        const i32 main_r = effective_volume(spu_regs[R_MAIN_R], sweep_main_env[1]);
        sweep_env_step(sweep_main_env[0], spu_regs[R_MAIN_L]);
        sweep_env_step(sweep_main_env[1], spu_regs[R_MAIN_R]);

        VoiceFrameSums sums{};
        if (pass) {
            const u32 k = i - pass_start;
            // The pass has already computed the samples. Its held-back events and IRQ checks are
            // issued here, ahead of this frame's capture writes, to keep the frame-by-frame order.
            voice_stage_replay(k);
            sums = {s_pass.dry_l[k], s_pass.dry_r[k], s_pass.rev_l[k], s_pass.rev_r[k],
                    s_pass.outs[1][k], s_pass.outs[3][k]};
        } else if (voice_stage) {
            noise_catch_up();
            voice_stage_frame(s_plan, tap, sums);
        }
        i32 dry_l = sums.dry_l, dry_r = sums.dry_r, rev_l = sums.rev_l, rev_r = sums.rev_r;
        const i32 v1_out = sums.v1_out, v3_out = sums.v3_out;
        s_stage.voices[0][i] = dry_l;
        s_stage.voices[1][i] = dry_r;

        i32 cl = 0, cr = 0;
        // A CD frame is consumed and captured even while control bit 0 keeps it out of the mix, so
        // the ring keeps pace with guest time. The capture gets the sample before the CD volume is
        // applied.
        if (cd_frame_count > 0) {
            cl = cd_ring[cd_read_pos * 2];
            cr = cd_ring[cd_read_pos * 2 + 1];
            cd_read_pos = (cd_read_pos + 1) % kCdFrames;
            --cd_frame_count;
            if (c & 1) {
                const i32 l = (static_cast<i16>(spu_regs[R_CD_VOL_L]) * cl) >> 15;
                const i32 r = (static_cast<i16>(spu_regs[R_CD_VOL_R]) * cr) >> 15;
                dry_l += l;
                dry_r += r;
                // The reverb send is nested in the bit 0 test: CD audio reaches the reverb only
                // when it is also in the dry mix.
                if (c & 4) {
                    rev_l += l;
                    rev_r += r;
                }
            }
        } else if ((c & 1) && cd_push_frames != 0) {
            // An empty ring counts as an underflow only if CD mixing is on and something has been
            // pushed since the last reset.
            ++cd_underflow_frames;
        }

        // The IRQ watch tested once for the frame's four capture writes.
        const bool watch = (ctrl() & 0x8040) == 0x8040;
        // Four areas of 0x400 bytes: CD left, CD right, voice 1 and voice 3. The shared position
        // steps by one halfword and wraps from 0x3FE to 0, so a slot is rewritten after 512
        // frames.
        capture_write(capture_pos, cl, watch);
        capture_write(0x400 + capture_pos, cr, watch);
        capture_write(0x800 + capture_pos, v1_out, watch);
        capture_write(0xC00 + capture_pos, v3_out, watch);
        capture_pos = (capture_pos + 2) & 0x3FF;

        if (c != noise_control) {
            // Clocks owed from earlier frames must run under the old rule before it is replaced;
            // this frame's own clock is then counted under the new one.
            noise_catch_up();
            noise = noise_rule(c);
            noise_control = c;
        }
        ++noise_due;

        i32 rl, rr;
        reverb_frame_with(s_reverb, rev_l, rev_r, rl, rr);

        // Left unclamped here; out_stage clamps the whole sum once, before the main volume.
        s_stage.mix[0][i] = dry_l + rl;
        s_stage.mix[1][i] = dry_r + rr;
        s_stage.main[0][i] = static_cast<i16>(main_l);
        s_stage.main[1][i] = static_cast<i16>(main_r);
        if (tap) {
            tap->main_half_l = static_cast<i16>(main_l >> 1);
            tap->main_half_r = static_cast<i16>(main_r >> 1);
            tap->enabled = 1;
        }
    }
    // The rule and the debt are local to this call, so clocks not run now would be lost and the
    // shared noise state would lag behind.
    noise_catch_up();
    u64 nonzero = 0;
    out_stage(n, nonzero, chunk_peak);
    nonzero_frames += nonzero;
    render_frames += n;
    last_peak = chunk_peak;
    if (last_peak > peak) peak = last_peak;
    if (ctrl() & 0x8000) audio_trace_pcm(3, s_voice_sums, static_cast<i32>(n));
    // From here the order matters: the shadow gets the block before the overlay, and the trace and
    // the output ring get it after both. The peak and non-silent counts were taken earlier and do
    // not reflect anything these two calls change.
    spu_shadow_process(block, static_cast<i32>(n));
    if (s_pcm_overlay) s_pcm_overlay(block, n);
    audio_trace_pcm(0, block, static_cast<i32>(n));
    if (!gated) out_push(block, n);
}

}  // namespace

void spu_set_frame_by_frame_for_tests(int on) { s_frame_by_frame = on; }

i32 cd_ring_peek(u32 ahead, u32 side) {
    return ahead < cd_frame_count ? cd_ring[((cd_read_pos + ahead) % kCdFrames) * 2 + side] : 0;
}

void output_ring_flush() {
    // Only the position and fill are reset; old samples become unreachable and the drop counter
    // keeps its total.
    s_out_head = 0;
    s_out_count = 0;
}

void cd_ring_reset() {
    std::memset(cd_ring, 0, sizeof cd_ring);
    cd_read_pos = cd_write_pos = cd_frame_count = 0;
    // With the push count back at 0, underflows are not counted again until the next push.
    cd_push_frames = cd_overflow_frames = cd_underflow_frames = 0;
}

// Leaves the clock and the output ring alone; mix_start_clock handles those.
void mix_reset() {
    render_frames = nonzero_frames = 0;
    last_peak = peak = 0;
    cd_ring_reset();
    s_shadow_tap_frame = 0;
    s_shadow_tap_on = 0;
}

void mix_start_clock() {
    s_clock = psx_get_cycle_count();
    s_clock_valid = 1;
    output_ring_flush();
}

}  // namespace spu_internal

using namespace spu_internal;

// Renders the frames owed up to the current cycle. The first call without a valid clock only sets
// the starting point.
void spu_catch_up() {
    const u64 now = psx_get_cycle_count();
    if (!s_clock_valid) {
        s_clock = now;
        s_clock_valid = 1;
        return;
    }
    if (now < s_clock) {  // guest time went back (a state load)
        s_clock = now;
        return;
    }
    const u64 elapsed = now - s_clock;
    if (elapsed < kCyclesPerFrame || s_catching_up) return;
    s_catching_up = 1;
    u64 frames = elapsed / kCyclesPerFrame;
    // After 2000 elapsed cycles, 2 frames are due: the clock moves by 1536 and the other 464
    // cycles stay owed.
    s_clock += frames * kCyclesPerFrame;
    // Asked once per catch-up, so all its chunks are treated alike. Without a gate the output is
    // always kept.
    const bool gated = s_output_gate && s_output_gate() != 0;
    while (frames) {
        // 5000 owed frames render as chunks of 2048, 2048 and 904.
        const u32 n = frames < kChunkFrames ? static_cast<u32>(frames) : kChunkFrames;
        render_chunk(n, gated);
        frames -= n;
    }
    s_catching_up = 0;
}

void spu_set_pcm_overlay(SpuPcmOverlay cb) { s_pcm_overlay = cb; }
void spu_set_output_gate(SpuOutputGate gate) { s_output_gate = gate; }
// The counters are read from other threads too (diagnostics): relaxed loads, never torn.
u32 spu_output_available() { return std::atomic_ref<u32>(s_out_count).load(std::memory_order_relaxed); }

// Counts are in stereo frames, so dst needs room for two samples per frame. It renders nothing
// itself and may return fewer frames than asked for, down to 0.
u32 spu_output_pop(i16* dst, u32 max) {
    if (!dst) return 0;
    const u32 n = max < s_out_count ? max : s_out_count;
    const u32 first = n < kOutFrames - s_out_head ? n : kOutFrames - s_out_head;
    std::memcpy(dst, &s_out[s_out_head * 2], first * 4);
    std::memcpy(dst + first * 2, &s_out[0], (n - first) * 4);
    s_out_head = (s_out_head + n) % kOutFrames;
    s_out_count -= n;
    return n;
}

void spu_output_drop(u32 n) {
    if (n > s_out_count) n = s_out_count;
    s_out_head = (s_out_head + n) % kOutFrames;
    s_out_count -= n;
}

void spu_output_flush() { output_ring_flush(); }
u64 spu_output_overflow_drops() { return std::atomic_ref<u64>(s_out_drops).load(std::memory_order_relaxed); }

void spu_cd_audio_push(const i16* frames, i32 n) {
    // Owed frames are rendered first so that they draw on the CD audio queued before this push,
    // not on the new frames. This happens even when the push turns out to be empty.
    spu_catch_up();
    if (!frames || n <= 0) return;
    u32 count = static_cast<u32>(n);
    const i16* src = frames;
    // A push larger than the ring keeps only its newest kCdFrames frames.
    if (count > kCdFrames) {
        cd_overflow_frames += count - kCdFrames;
        src += static_cast<size_t>(count - kCdFrames) * 2;
        count = kCdFrames;
    }
    // Room is made by dropping the oldest frames: with 352000 held and 1600 arriving, 800 are
    // dropped and the ring ends up full.
    if (cd_frame_count + count > kCdFrames) {
        const u32 excess = cd_frame_count + count - kCdFrames;
        cd_overflow_frames += excess;
        cd_read_pos = (cd_read_pos + excess) % kCdFrames;
        cd_frame_count -= excess;
    }
    u32 pos = cd_write_pos;
    u32 done = 0;
    while (done < count) {
        // Copies up to the end of the ring, then from its start, so at most two runs are needed.
        const u32 run = (kCdFrames - pos) < (count - done) ? (kCdFrames - pos) : (count - done);
        std::memcpy(&cd_ring[pos * 2], src + static_cast<size_t>(done) * 2, run * 4);
        done += run;
        pos = (pos + run) % kCdFrames;
    }
    cd_write_pos = pos;
    cd_frame_count += count;
    cd_push_frames += count;
    audio_trace_pcm(1, src, static_cast<i32>(count));
    audio_trace_event(kAudioEventCdPush, static_cast<i32>(psx_get_cycle_count()), cd_frame_count);
}

void spu_cd_audio_reset() { cd_ring_reset(); }

u32 spu_cd_snapshot_bytes() { return 4 + 4 * cd_frame_count; }

// The buffer must hold spu_cd_snapshot_bytes() bytes. Frames are written oldest first, so the
// snapshot does not depend on where the ring's read position stood.
void spu_cd_snapshot_write(u8* out) {
    if (!out) return;
    PstCursor c = pst_writer(out, spu_cd_snapshot_bytes());
    pst_w_u32(&c, cd_frame_count);
    for (u32 i = 0; i < cd_frame_count; ++i) {
        const u32 slot = (cd_read_pos + i) % kCdFrames;
        pst_w_u16(&c, static_cast<u16>(cd_ring[slot * 2]));
        pst_w_u16(&c, static_cast<u16>(cd_ring[slot * 2 + 1]));
    }
}

int spu_cd_snapshot_validate(const u8* data, u32 size) {
    if (!data || size < 4) return 0;
    u32 count = 0;
    std::memcpy(&count, data, 4);
    // The count limit is tested first because 4 * count could wrap in 32 bits: a count of
    // 0x40000000 would otherwise match a size of 4.
    return count <= kCdFrames && size == 4 + 4 * count ? 1 : 0;
}

int spu_cd_snapshot_read(const u8* data, u32 size) {
    if (!data || size < 4) return 0;
    PstCursor c = pst_reader(data, size);
    u32 count = 0;
    pst_r_u32(&c, &count);
    // Checked before the ring is touched, so a rejected snapshot leaves the queued audio as it
    // was.
    if (count > kCdFrames || size != 4 + 4 * count) return 0;
    for (u32 i = 0; i < count; ++i) {
        u16 l = 0, r = 0;
        pst_r_u16(&c, &l);
        pst_r_u16(&c, &r);
        cd_ring[i * 2] = static_cast<i16>(l);
        cd_ring[i * 2 + 1] = static_cast<i16>(r);
    }
    // The frames were restored from slot 0 upwards, so reading starts there. A full ring puts the
    // write position back at 0, and slots beyond the count keep old data that is not read.
    cd_read_pos = 0;
    cd_frame_count = count;
    cd_write_pos = count % kCdFrames;
    return 1;
}
