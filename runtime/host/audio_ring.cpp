/*
 * Buffers pushed 16-bit frames as floats and resamples them on pull through a table of filter
 * rows, one row per fractional position. Positions count up without wrapping and are reduced
 * modulo the capacity only to find a slot, so write position minus read position is the fill. Each
 * pull first updates a controller that bends the read step to hold the fill at its target, then
 * produces its frames. Playback starts when the fill reaches the target and stops when input runs
 * out, with gain ramps on both sides. rab_init must succeed before frames can be stored.
 */
#include "runtime/host/audio_ring.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr auto k_relaxed = std::memory_order_relaxed;

// The buffer pointers are dropped without being freed, so a ring that is in use must go through
// rab_free before rab_init is called on it again.
void reset_state(rab_ring* r) {
    r->cfg = rab_config{};
    r->half_taps = 0;
    r->table = nullptr;
    r->ring = nullptr;
    r->capacity = 0;
    r->write_pos = 0;
    r->read_pos = 0.0;
    r->step = 0.0;
    r->err_filtered = r->correction = r->integral = 0.0;
    r->gain = 0.0;
    r->playing = 0;
    r->last_l = r->last_r = 0.0f;
    r->fade_l = r->fade_r = 0.0f;
    r->fade_left = r->fade_len = 0;
    r->frames_pushed.store(0, k_relaxed);
    r->frames_pulled.store(0, k_relaxed);
    r->underruns.store(0, k_relaxed);
    r->overflow_frames.store(0, k_relaxed);
    r->fill_ms.store(0.0, k_relaxed);
    r->correction_out.store(0.0, k_relaxed);
}

void build_table(rab_ring* r) {
    const rab_config& c = r->cfg;
    // The passband ends at 0.92 of the lower of the two Nyquist limits, to keep aliases out. From
    // 48000 to 44100 Hz the cutoff is 0.92 * 0.91875, about 0.845.
    const double cutoff = c.in_rate > c.out_rate ? 0.92 * c.out_rate / c.in_rate : 0.92;
    const int half = r->half_taps;
    for (int p = 0; p < c.phases; ++p) {
        float* row = r->table + static_cast<size_t>(p) * c.taps;
        const double frac = static_cast<double>(p) / c.phases;
        double sum = 0.0;
        for (int k = 0; k < c.taps; ++k) {
            // Distance of tap k from the output position, in input frames. With 32 taps, tap 15
            // lies on the frame at or just before it and 16 taps lie after.
            const double t = (k + 1 - half) - frac;
            const double x = t / half;
            double window = 0.0;
            // A Blackman window: 0.42 + 0.5 + 0.08 = 1 in the middle, falling to zero at both
            // ends.
            if (x > -1.0 && x < 1.0)
                window = 0.42 - 0.5 * std::cos(k_pi * (x + 1.0)) + 0.08 * std::cos(2.0 * k_pi * (x + 1.0));
            const double s = t * cutoff;
            // At the centre the formula would be 0 / 0, so its limit is used.
            const double sinc = std::fabs(s) < 1e-9 ? cutoff : cutoff * std::sin(k_pi * s) / (k_pi * s);
            row[k] = static_cast<float>(window * sinc);
            sum += row[k];
        }
        // Scaling each row to a sum of one keeps a constant input at the same level in every
        // phase. Otherwise the level would ripple as the phase moves.
        if (sum > 1e-12) {
            const float inv = static_cast<float>(1.0 / sum);
            for (int k = 0; k < c.taps; ++k) row[k] *= inv;
        }
    }
}

// Can be negative: a new ring reads from half_taps - 1 with nothing written. Callers that report a
// fill clamp it at zero.
inline double fill_frames(const rab_ring* r) { return static_cast<double>(r->write_pos) - r->read_pos; }

}  // namespace

void rab_config_defaults(rab_config* cfg) {
    if (!cfg) return;
    *cfg = rab_config{2, 48000.0, 48000.0, 32, 512, 180.0, 280.0, 0.02, 0.0, 0.005, 75.0, 0.75, 1.0, 12.0, 235.0};
}

int rab_init(rab_ring* r, const rab_config* cfg) {
    if (!r || !cfg) return 1;
    if (cfg->channels != 1 && cfg->channels != 2) return 2;
    if (cfg->taps < 4 || (cfg->taps & 1)) return 3;
    if (cfg->phases < 16) return 4;
    // Written as a negated test so that NaN is refused too. Up to here the ring has not been
    // touched.
    if (!(cfg->in_rate > 0.0) || !(cfg->out_rate > 0.0)) return 5;
    reset_state(r);
    r->cfg = *cfg;
    r->half_taps = cfg->taps / 2;
    r->table = new (std::nothrow) float[static_cast<size_t>(cfg->phases) * cfg->taps];
    if (!r->table) return 6;
    build_table(r);
    // With the defaults this is max(220, 280) = 280 ms, or 13440 frames at 48000 Hz, plus 32 taps
    // and 2 spare: 13474.
    const double ms = std::max(cfg->target_ms + 40.0, cfg->capacity_ms);
    r->capacity = static_cast<u64>(ms * cfg->in_rate / 1000.0) + static_cast<u64>(cfg->taps) + 2;
    r->ring = new (std::nothrow) float[r->capacity * cfg->channels]();
    if (!r->ring) {
        delete[] r->table;
        r->table = nullptr;
        return 7;
    }
    // The first output frame then has its first tap exactly on frame 0, with no need for input
    // before the start.
    r->read_pos = r->half_taps - 1;
    r->step = cfg->in_rate / cfg->out_rate;
    return 0;
}

void rab_free(rab_ring* r) {
    if (!r) return;
    delete[] r->table;
    delete[] r->ring;
    r->table = nullptr;
    r->ring = nullptr;
}

void rab_push(rab_ring* r, const i16* frames, int count) {
    if (!r || !r->ring || !frames || count <= 0) return;
    const int ch = r->cfg.channels;
    const double full = static_cast<double>(r->capacity - 1);
    u64 dropped = 0;
    for (int i = 0; i < count; ++i) {
        // When the ring is full the oldest frame gives way: the reader is moved on by one and the
        // new frame is still stored.
        if (fill_frames(r) >= full) {
            r->read_pos += 1.0;
            ++dropped;
        }
        float v[2];
        for (int c = 0; c < ch; ++c) v[c] = static_cast<float>(frames[i * ch + c]) * (1.0f / 32768.0f);
        if (r->fade_left > 0) {
            // t starts at 0, so the first frame after a resume equals the held sample, and it then
            // moves evenly towards the real input.
            const float t = 1.0f - static_cast<float>(r->fade_left) / static_cast<float>(r->fade_len);
            v[0] = (v[0] - r->fade_l) * t + r->fade_l;
            if (ch == 2) v[1] = (v[1] - r->fade_r) * t + r->fade_r;
            --r->fade_left;
        }
        float* slot = r->ring + (r->write_pos % r->capacity) * ch;
        for (int c = 0; c < ch; ++c) slot[c] = v[c];
        ++r->write_pos;
    }
    if (dropped) r->overflow_frames.fetch_add(dropped, k_relaxed);
    r->frames_pushed.fetch_add(static_cast<u64>(count), k_relaxed);
}

int rab_pull(rab_ring* r, i16* out, int count) {
    if (!r || !out || count <= 0) return count > 0 ? count : 0;
    const rab_config& c = r->cfg;
    const int ch = c.channels;
    if (!r->ring) {
        std::fill(out, out + static_cast<size_t>(count) * ch, static_cast<i16>(0));
        return count;
    }

    const double fill = std::max(0.0, fill_frames(r)) * 1000.0 / c.in_rate;
    r->fill_ms.store(fill, k_relaxed);
    // Playing starts only at the full target fill. After an underrun the ring must fill up that
    // far again, which avoids a string of short gaps.
    if (!r->playing && fill >= c.target_ms) r->playing = 1;

    const double dt_ms = std::clamp(count * 1000.0 / c.out_rate, 0.1, 100.0);
    const double dt_s = dt_ms / 1000.0;
    double error = 0.0;
    // Inside the dead band the error is zero. Outside it is relative to the target: 198 ms against
    // 180 gives 0.1, which kp 0.02 turns into reading 0.2 percent faster.
    if (!(fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms))
        error = (fill - c.target_ms) / c.target_ms;
    r->err_filtered += dt_ms / (c.filter_ms + dt_ms) * (error - r->err_filtered);
    double u = c.kp * r->err_filtered + r->integral;
    const double lim = c.max_correction;
    // The integral is frozen while the output is at its limit, unless the error pulls it back.
    // Otherwise it would wind up and overshoot later.
    if ((u >= -lim && u <= lim) || (u > lim && r->err_filtered < 0.0) || (u < -lim && r->err_filtered > 0.0))
        r->integral = std::clamp(r->integral + r->err_filtered * c.ki * dt_s, -lim, lim);
    u = std::clamp(u, -lim, lim);
    // Limits how fast the pitch may change: at 0.75 percent per second, a correction of 0.005
    // takes about 0.67 s to build up.
    const double slew = c.slew_percent_per_s / 100.0 * dt_s;
    r->correction += std::clamp(u - r->correction, -slew, slew);
    r->correction_out.store(r->correction, k_relaxed);
    r->step = c.in_rate / c.out_rate * (1.0 + r->correction);

    // Gain step per output frame for a ramp of 3 ms, which is 144 frames at 48000 Hz.
    const double h = 1.0 / (c.out_rate * 0.003);
    const int half = r->half_taps;
    const u64 cap = r->capacity;
    u64 underruns = 0;
    for (int i = 0; i < count; ++i) {
        const double ipf = std::floor(r->read_pos);
        const i64 ip = static_cast<i64>(ipf);
        // The last tap reads frame ip + half, so that frame must already be written.
        const bool arrived = ip + half < static_cast<i64>(r->write_pos);
        // Without new input the last sample is held and faded by the gain, which avoids a click.
        float value[2] = {r->last_l, r->last_r};
        if (r->playing && arrived && ip - half >= -1) {
            int phase = static_cast<int>((r->read_pos - ipf) * c.phases);
            if (phase > c.phases - 1) phase = c.phases - 1;
            const float* row = r->table + static_cast<size_t>(phase) * c.taps;
            u64 slot = static_cast<u64>(ip - half + 1) % cap;
            float acc[2] = {0.0f, 0.0f};
            for (int k = 0; k < c.taps; ++k) {
                const float* s = r->ring + slot * ch;
                acc[0] += s[0] * row[k];
                if (ch == 2) acc[1] += s[1] * row[k];
                if (++slot == cap) slot = 0;
            }
            value[0] = r->last_l = acc[0];
            if (ch == 2) value[1] = r->last_r = acc[1];
            r->read_pos += r->step;
            r->gain = std::min(1.0, r->gain + h);
        } else {
            // Clearing playing here makes one gap count as one underrun, however many frames it
            // lasts. The read position stays where it is.
            if (r->playing && !arrived) {
                ++underruns;
                r->playing = 0;
            }
            r->gain = std::max(0.0, r->gain - h);
        }
        for (int k = 0; k < ch; ++k) {
            // Filter overshoot can pass full scale, and 1.0 * 32768 itself does not fit in an i16.
            const double s = std::clamp(static_cast<double>(value[k]) * r->gain * 32768.0, -32768.0, 32767.0);
            out[i * ch + k] = static_cast<i16>(std::lround(s));
        }
    }
    if (underruns) r->underruns.fetch_add(underruns, k_relaxed);
    r->frames_pulled.fetch_add(static_cast<u64>(count), k_relaxed);
    return count;
}

double rab_resume_after_sink(rab_ring* r) {
    if (!r) return 0.0;
    const rab_config& c = r->cfg;
    // The same test as in rab_pull: enough input must be left for at least one more output frame.
    if (r->playing && std::floor(r->read_pos) + r->half_taps < static_cast<double>(r->write_pos)) {
        if (r->write_pos > 0 && r->ring) {
            const float* s = r->ring + ((r->write_pos - 1) % r->capacity) * c.channels;
            // The newest stored frame is where the signal broke off, so the next push fades in
            // from it.
            r->fade_l = s[0];
            r->fade_r = c.channels == 2 ? s[1] : s[0];
        }
        r->fade_len = r->fade_left = std::max(1, static_cast<int>(0.003 * c.in_rate));
    } else {
        r->playing = 0;
        r->fade_left = 0;
    }
    // The controller's history belongs to the time before the gap, so the step returns to the
    // plain rate ratio.
    r->integral = r->correction = r->err_filtered = 0.0;
    r->step = c.in_rate / c.out_rate;
    return r->step;
}

double rab_fill_ms(const rab_ring* r) {
    if (!r || !(r->cfg.in_rate > 0.0)) return 0.0;
    return std::max(0.0, fill_frames(r)) * 1000.0 / r->cfg.in_rate;
}

void rab_get_stats(const rab_ring* r, rab_stats* out) {
    if (!out) return;
    *out = rab_stats{};
    if (!r) return;
    // Each value is loaded on its own, so a snapshot taken during a pull may mix old and new
    // numbers.
    out->frames_pushed = r->frames_pushed.load(k_relaxed);
    out->frames_pulled = r->frames_pulled.load(k_relaxed);
    out->underruns = r->underruns.load(k_relaxed);
    out->overflow_frames = r->overflow_frames.load(k_relaxed);
    out->fill_ms = r->fill_ms.load(k_relaxed);
    out->correction = r->correction_out.load(k_relaxed);
}
