// Resampling audio ring: the SPU pushes 16-bit frames at its rate on the main thread, the audio
// device pulls 16-bit frames at its own rate on its thread, and a windowed-sinc polyphase filter
// converts between the two. A small controller trims the conversion ratio so the fill level
// stays at the target latency. Push, pull and resume must be serialised by the caller (the
// audio-stream lock); the counters, fill_ms and correction_out may be read without it.
#pragma once

#include <atomic>

#include "psx_types.h"

struct rab_config {
    int channels;           // 1 or 2
    double in_rate;         // producer Hz
    double out_rate;        // consumer Hz
    int taps;               // even, >= 4
    int phases;             // >= 16
    double target_ms;       // fill the controller steers to, and the fill at which playback starts
    double capacity_ms;     // the ring holds max(target_ms + 40, capacity_ms) of input
    double kp;              // proportional gain on the filtered relative error
    double ki;              // integral gain per second
    double max_correction;  // |correction| limit (relative rate change)
    double filter_ms;       // time constant of the error low-pass
    double slew_percent_per_s;
    double deadband_ms;
    double reserved0, reserved1;  // carried, never read
};

struct rab_ring {
    rab_config cfg;
    int half_taps;
    float* table;  // phases × taps
    float* ring;   // capacity × channels
    u64 capacity;
    u64 write_pos;    // frames ever written
    double read_pos;  // fractional input position of the next output frame
    double step;      // input frames per output frame
    double err_filtered, correction, integral;
    double gain;
    int playing;
    float last_l, last_r;
    float fade_l, fade_r;
    int fade_left, fade_len;
    std::atomic<u64> frames_pushed, frames_pulled, underruns, overflow_frames;
    std::atomic<double> fill_ms;
    std::atomic<double> correction_out;
};

struct rab_stats {
    u64 frames_pushed, frames_pulled, underruns, overflow_frames;
    double fill_ms, correction;
};

void rab_config_defaults(rab_config* cfg);
// 0 ok; 1 null argument; 2 channels; 3 taps; 4 phases; 5 a rate not positive; 6 table and 7 ring
// allocation failed.
int rab_init(rab_ring* r, const rab_config* cfg);
void rab_free(rab_ring* r);
void rab_push(rab_ring* r, const i16* frames, int count);
// Always produces exactly `count` frames and returns count.
int rab_pull(rab_ring* r, i16* out, int count);
// After the producer discarded its audio for a while: crossfade the next input in from the held
// sample when still playing, else re-prime. Returns the new step.
double rab_resume_after_sink(rab_ring* r);
double rab_fill_ms(const rab_ring* r);
void rab_get_stats(const rab_ring* r, rab_stats* out);
