/*
 * Records one frame at a time in a pending record, then copies it into a fixed ring that can be
 * read back or exported as JSON, CSV or Chrome trace events. A frame runs from open to commit; the
 * setters between them write to the pending record and do nothing when no frame is open. Sequence
 * numbers start at 1 and are given out at open, so the commit count is also the newest stored
 * number, which is how the readers find their records. All state is file-level statics without
 * locking, so calls have to be serialised by the caller.
 */
#include "runtime/enhance/frame_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/common/env.h"

namespace {

using ull = unsigned long long;

constexpr u32 k_default_cap = 2048;

int s_configured = 0;
int s_enabled = 0;
// Must stay a power of two no larger than the ring, because cap - 1 serves as the slot mask.
u32 s_cap = k_default_cap;
// Read as milliseconds: the Chrome export multiplies open times by 1000 to get microseconds.
u64 (*s_clock)() = nullptr;
// Room for the largest capacity, taken with the program's static data: recording never allocates.
frame_trace_record s_trace_ring[k_frame_trace_max_cap];
u32 s_ring_used = 0;  // slots below this were written since the last reset; the rest are still zero
// Meaningful only while s_have_open is set; after a commit the old contents linger until the next
// open clears them.
frame_trace_record s_pending;
int s_have_open = 0;
u64 s_opened = 0;
u64 s_committed = 0;
u64 s_missing = 0;
// Highest open time so far, which keeps open_ms from running backwards.
u64 s_mono_high = 0;
// Kept apart from the time, because 0 is a possible publish time when no clock is set.
int s_have_publish = 0;
u64 s_last_publish_ms = 0;
char s_runtime[128];
u32 s_target_period_us = 0;

// Indexed by stage number and used for JSON keys, CSV columns and event names, so a name out of
// place would mislabel the timings.
constexpr const char* k_stage_names[k_frame_trace_stages] = {
    "guest_sim",     "pair_total",    "eye_begin_l",   "eye_guest_l",      "eye_end_l",        "eye_restore_l",
    "eye_begin_r",   "eye_guest_r",   "eye_end_r",     "eye_restore_r",    "xr_wait_frame",    "xr_begin_frame",
    "xr_acquire",    "xr_wait_image", "xr_copy",       "xr_release",       "xr_end_frame",     "pose_age",
    "hud_capture",   "hud_draw",      "hud_readback",  "game_env",         "game_world",       "game_text",
    "game_traverse", "game_icon",     "game_submit",   "game_laser",       "game_select",      "snapshot_extract",
    "snapshot_publish", "xr_locate",  "host_prep"};


// The index is the bit number, so flags value 5, bits 0 and 2, reads as published|shed.
constexpr const char* k_flag_order[10] = {"published", "stale",        "shed", "failed",          "xr_empty",
                                          "scene",     "io",           "no_telemetry", "baseline_reused", "xr_repeat"};

void ensure_configured() {
    if (!s_configured) psx_frame_trace_configure_from_env();
}

// Cuts the text at cap - 1 characters and always terminates it; cap must be at least 1.
void copy_text(char* dst, size_t cap, const char* src) {
    std::strncpy(dst, src, cap - 1);
    dst[cap - 1] = 0;
}

u32 add_saturating(u32 a, u64 b) {
    const u64 sum = static_cast<u64>(a) + b;
    // The second test catches a wrap of the 64-bit sum itself: a = 5 with b = 2^64 - 1 gives 4,
    // which is less than b.
    return sum > 0xFFFFFFFFull || sum < b ? 0xFFFFFFFFu : static_cast<u32>(sum);
}

// The size-then-write protocol: text lands while it fits, cut with its NUL; the length counts on.
struct ExportOut {
    char* out;
    int size;
    long long pos = 0;

    // The format attribute counts the hidden this pointer as argument 1, hence 2 and 3.
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        va_list again;
        va_copy(again, ap);
        // The first pass only measures. It uses up ap, so the write below needs its own copy of
        // the arguments.
        const int n = std::vsnprintf(nullptr, 0, fmt, ap);
        va_end(ap);
        // With size 10, a 6-character piece fits; an 8-character piece then has 4 bytes left and
        // lands as 3 characters and the NUL, while pos goes on to 14.
        if (n > 0 && out && pos < size) std::vsnprintf(out + pos, static_cast<size_t>(size - pos), fmt, again);
        va_end(again);
        if (n > 0) pos += n;
    }
    // The length is counted in 64 bits and capped here to the largest int.
    int result() const { return pos > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(pos); }
};

// JSON-escaped text of at most `ceiling` characters; the first character whose escape would pass
// the ceiling ends it.
std::string escaped(const char* text, size_t ceiling) {
    std::string s;
    // Unsigned bytes keep values from 0x80 up from looking negative and being taken for control
    // characters; they pass through unchanged.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char piece[8];
        if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(*p);
            piece[2] = 0;
        } else if (*p == '\n') {
            std::strcpy(piece, "\\n");
        } else if (*p < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04x", *p);
        } else {
            piece[0] = static_cast<char>(*p);
            piece[1] = 0;
        }
        // A whole escape is dropped rather than split: with 54 characters held and a ceiling of
        // 55, a newline ends the text.
        if (s.size() + std::strlen(piece) > ceiling) break;
        s += piece;
    }
    return s;
}

// The records an export or a read walks: the newest n, by their sequence numbers.
void selection(unsigned max, u64* first, u64* n) {
    // With 3000 committed, a capacity of 2048 and max 100, the range is 2901 to 3000. A max of 0
    // asks for everything held, and with nothing committed n is 0, so the callers' loops do not
    // run.
    const u64 held = s_committed < s_cap ? s_committed : s_cap;
    *n = max != 0 && max < held ? max : held;
    *first = s_committed - *n + 1;
}

// The slot's record when it still holds `seq`, else null.
const frame_trace_record* held_record(u64 seq) {
    // At capacity 2048, sequences 1 and 2049 share slot 0, so the stored number decides which one
    // is there. A cleared slot holds 0 and matches no real sequence.
    const frame_trace_record& r = s_trace_ring[(seq - 1) & (s_cap - 1)];
    return r.seq == seq ? &r : nullptr;
}

// A null buffer is accepted and means measure only. A real buffer needs room for at least the NUL,
// which is written at once so the text is terminated even if nothing follows.
bool begin_export(char* out, int size) {
    if (size < 0) return false;
    if (out && size == 0) return false;
    if (out) out[0] = 0;
    return true;
}

}  // namespace

void psx_frame_trace_configure_from_env() {
    s_configured = 1;
    const char* on = psx_env_str("PSX_FRAME_TRACE");
    // Unset, empty, or anything starting with 0 leaves tracing off.
    s_enabled = on && on[0] && on[0] != '0' ? 1 : 0;
    const char* cap = psx_env_str("PSX_FRAME_TRACE_CAP");
    if (cap && cap[0]) {
        // Base 0 accepts hex and octal too. Text that is no number parses as 0 and, like any value
        // below 64, leaves the capacity as it was.
        const long long v = std::strtoll(cap, nullptr, 0);
        if (v >= 64) {
            // Rounds up to a power of two for the slot mask, so 100 becomes 128; growth stops once
            // the ring's size is reached.
            u32 c = 2;
            while (c < v && c < k_frame_trace_max_cap) c <<= 1;
            s_cap = c;
        }
    }
}

int psx_frame_trace_enabled() {
    ensure_configured();
    return s_enabled;
}

int psx_frame_trace_set_enabled(int on) {
    // Reading the environment first matters: otherwise the first lazy read would later overwrite
    // the choice made here.
    ensure_configured();
    s_enabled = on ? 1 : 0;
    return s_enabled;
}

// With a null clock, open times repeat the highest value seen so far, or 0 after a reset.
void psx_frame_trace_set_clock(u64 (*clock)()) { s_clock = clock; }

// Also discards a frame that is still open. The enabled switch, capacity and clock survive, and
// numbering starts again at 1.
void psx_frame_trace_reset() {
    // The slots written only: the pages of a ring no frame reached stay untouched.
    std::memset(s_trace_ring, 0, s_ring_used * sizeof(frame_trace_record));
    s_ring_used = 0;
    std::memset(&s_pending, 0, sizeof s_pending);
    s_runtime[0] = 0;
    s_target_period_us = 0;
    s_last_publish_ms = 0;
    s_have_publish = 0;
    s_have_open = 0;
    s_mono_high = 0;
    s_missing = 0;
    s_committed = 0;
    s_opened = 0;
}

// Tests the switch without loading the environment, so it has an effect only after tracing has
// been configured and turned on. A null runtime keeps the earlier name but still updates the
// period.
void psx_frame_trace_session(const char* runtime, int target_period_us) {
    if (!s_enabled) return;
    s_target_period_us = static_cast<u32>(target_period_us);
    if (runtime && std::strcmp(runtime, s_runtime) != 0) copy_text(s_runtime, sizeof s_runtime, runtime);
}

// Returns 1 only when a new frame was started; an already open frame is left untouched.
int psx_frame_trace_open() {
    ensure_configured();
    if (!s_enabled || s_have_open) return 0;
    // Stage times, texture bytes and leaks are added up during the frame, so they must start from
    // zero.
    std::memset(&s_pending, 0, sizeof s_pending);
    s_pending.seq = s_opened + 1;
    s_pending.eye_failed = -1;
    const u64 now = s_clock ? s_clock() : 0;
    s_opened = s_pending.seq;
    s_have_open = 1;
    // If the clock steps back from 500 to 480, the frame is stamped 500, so the age worked out at
    // commit cannot underflow.
    s_pending.open_ms = now > s_mono_high ? now : s_mono_high;
    s_mono_high = s_pending.open_ms;
    return 1;
}

void psx_frame_trace_add(unsigned stage, u64 us) {
    if (!s_have_open || stage >= k_frame_trace_stages) return;
    // A stage reported several times in one frame accumulates, and sticks at the 32-bit maximum
    // instead of wrapping.
    s_pending.stages_us[stage] = add_saturating(s_pending.stages_us[stage], us);
}

void psx_frame_trace_ids(u64 guest_frame, u64 guest_cycle) {
    if (!s_have_open) return;
    s_pending.guest_frame = guest_frame;
    s_pending.guest_cycle = guest_cycle;
}

void psx_frame_trace_attempt(u64 attempt, int shed, int shed_ms) {
    if (!s_have_open) return;
    s_pending.attempt = attempt;
    s_pending.shed = static_cast<u32>(shed);
    s_pending.shed_ms = static_cast<u32>(shed_ms);
    // This flag also excuses the frame from the missing-telemetry count at commit.
    if (shed) s_pending.flags |= k_ft_shed;
}

// A published frame returns early, so any failure text is ignored. An unpublished one is marked
// stale, and failed as well only when there is text to store.
void psx_frame_trace_result(int published, u64 pair_id, int eye_failed, const char* failure) {
    if (!s_have_open) return;
    s_pending.pair_id = pair_id;
    s_pending.eye_failed = eye_failed < 0 ? -1 : eye_failed;
    if (published) {
        // Publishing sets the source whatever was stored before, and being non-zero it also blocks
        // later source calls.
        s_pending.source = 1;
        s_pending.flags |= k_ft_published;
        return;
    }
    s_pending.flags |= k_ft_stale;
    if (failure && failure[0]) {
        s_pending.flags |= k_ft_failed;
        copy_text(s_pending.failure, sizeof s_pending.failure, failure);
    }
}

void psx_frame_trace_source(u8 source) {
    // The first non-zero source wins, since 0 stands for not set yet.
    if (s_have_open && s_pending.source == 0) s_pending.source = source;
}

void psx_frame_trace_draw(unsigned eye, int prims, int tex_prims) {
    if (!s_have_open || eye > 1) return;
    if (eye == 0) {
        s_pending.prims_l = static_cast<u32>(prims);
        s_pending.tex_prims_l = static_cast<u32>(tex_prims);
    } else {
        s_pending.prims_r = static_cast<u32>(prims);
        s_pending.tex_prims_r = static_cast<u32>(tex_prims);
    }
    // The totals without a side suffix hold the most recent call's values, not the sum of both
    // eyes.
    s_pending.prims = static_cast<u32>(prims);
    s_pending.tex_prims = static_cast<u32>(tex_prims);
}

void psx_frame_trace_eye_cycles(unsigned eye, int cycles) {
    if (!s_have_open) return;
    if (eye == 0) s_pending.cycles_l = static_cast<u32>(cycles);
    if (eye == 1) s_pending.cycles_r = static_cast<u32>(cycles);
}

void psx_frame_trace_gpu(u64 tex_bytes, unsigned leaks) {
    if (!s_have_open) return;
    // Both GPU counters add up over the frame, unlike the sample values below, where the last call
    // wins.
    s_pending.tex_bytes += tex_bytes;
    s_pending.vram_leaks = add_saturating(s_pending.vram_leaks, leaks);
}

void psx_frame_trace_gpu_sample(int scene_us, int present_us, int age_frames) {
    if (!s_have_open) return;
    s_pending.gpu_scene_us = static_cast<u32>(scene_us);
    s_pending.gpu_present_us = static_cast<u32>(present_us);
    s_pending.gpu_sample_age_frames = static_cast<u32>(age_frames);
}

void psx_frame_trace_xr_cadence(int display_delta_us, int fresh) {
    if (!s_have_open) return;
    s_pending.xr_display_delta_us = static_cast<u32>(display_delta_us);
    if (fresh) {
        s_pending.xr_submit_fresh = 1;
    } else {
        // A repeated submit is recorded twice over, as a flag and as a cleared fresh field.
        s_pending.flags |= k_ft_xr_repeat;
        s_pending.xr_submit_fresh = 0;
    }
}

void psx_frame_trace_flag(int bits) {
    // Bits are only ever added; a flag once set stays until the next open.
    if (s_have_open) s_pending.flags |= static_cast<u32>(bits);
}

void psx_frame_trace_note(const char* text) {
    if (s_have_open && text) copy_text(s_pending.note, sizeof s_pending.note, text);
}

// Shares the note field with the plain note call, so the later text replaces the earlier one. Null
// text still sets the flag and keeps the note.
void psx_frame_trace_io(const char* text) {
    if (!s_have_open) return;
    s_pending.flags |= k_ft_io;
    if (text) copy_text(s_pending.note, sizeof s_pending.note, text);
}

void psx_frame_trace_commit() {
    if (!s_have_open) return;
    bool timed = false;
    // One non-zero stage is enough for the frame to count as timed.
    for (u32 v : s_pending.stages_us) timed = timed || v != 0;
    if (!timed && !(s_pending.flags & k_ft_shed)) {
        ++s_missing;
        s_pending.flags |= k_ft_no_telemetry;
    }
    if (s_pending.flags & k_ft_published) {
        s_pending.pair_age_ms = 0;
        s_have_publish = 1;
        s_last_publish_ms = s_pending.open_ms;
    } else if (s_have_publish) {
        // A pair published by a frame opened at 1000 has age 32 in an unpublished frame opened at
        // 1032. Before the first publish the age stays 0.
        s_pending.pair_age_ms = s_pending.open_ms - s_last_publish_ms;
    }
    const u32 at = static_cast<u32>((s_pending.seq - 1) & (s_cap - 1));
    s_trace_ring[at] = s_pending;
    // Highest slot ever written plus one, which tells reset how much of the ring to clear.
    s_ring_used = std::max(s_ring_used, at + 1);
    ++s_committed;
    s_have_open = 0;
}

u32 psx_frame_trace_capacity() { return s_cap; }
u64 psx_frame_trace_committed() { return s_committed; }
u64 psx_frame_trace_missing() { return s_missing; }
// Frames overwritten in the ring: 3000 commits at capacity 2048 give 952.
u64 psx_frame_trace_dropped() { return s_committed > s_cap ? s_committed - s_cap : 0; }

// Copies the newest records, oldest first. The buffer must have room for max records, or for the
// whole capacity if that is less.
int psx_frame_trace_read(void* buf, unsigned max) {
    if (!buf || max == 0 || s_committed == 0) return 0;
    u64 first = 0, n = 0;
    selection(max, &first, &n);
    auto* out = static_cast<frame_trace_record*>(buf);
    int copied = 0;
    for (u64 seq = first; seq < first + n; ++seq)
        if (const frame_trace_record* r = held_record(seq)) out[copied++] = *r;
    return copied;
}

const char* psx_frame_trace_stage_name(unsigned stage) {
    return stage < k_frame_trace_stages ? k_stage_names[stage] : "?";
}

// Joins the names with a bar. Bits from 10 up have no name and are skipped.
const char* psx_frame_trace_flag_names(int flags, char* out, int len) {
    if (!out || len <= 0) return "";
    out[0] = 0;
    int at = 0;
    for (int bit = 0; bit < 10; ++bit) {
        if (!(static_cast<u32>(flags) & (1u << bit))) continue;
        const int n = std::snprintf(out + at, static_cast<size_t>(len - at), "%s%s", at ? "|" : "", k_flag_order[bit]);
        // The cut piece is already in the buffer and terminated: flags 5 with len 12 leaves
        // published|s.
        if (n < 0 || at + n >= len) break;
        at += n;
    }
    return out;
}

// Returns the full length without the NUL even when the text was cut. Call with a null buffer to
// measure, then with that length plus one; a result of size or more means truncation.
int psx_frame_trace_to_json(char* out, int size, unsigned max) {
    if (!begin_export(out, size)) return 0;
    ExportOut o{out, size};
    // Here count is the number of commits since the reset, which can exceed the records listed.
    o.put("{\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,\"runtime\":\"%s\","
          "\"target_period_us\":%u,\"records\":[",
          s_enabled, s_cap, static_cast<ull>(s_committed), static_cast<ull>(psx_frame_trace_dropped()),
          static_cast<ull>(s_missing), escaped(s_runtime, 255).c_str(), s_target_period_us);
    u64 first = 0, n = 0;
    selection(max, &first, &n);
    // Commas follow what was actually written, not the sequence number, because records no longer
    // held are skipped.
    bool any = false;
    for (u64 seq = first; seq < first + n; ++seq) {
        const frame_trace_record* r = held_record(seq);
        if (!r) continue;
        o.put("%s{\"seq\":%llu,\"open_ms\":%llu,\"guest_frame\":%llu,\"guest_cycle\":%llu,\"attempt\":%llu,"
              "\"pair_id\":%llu,\"pair_age_ms\":%llu,\"source\":%u,\"eye_failed\":%d,\"shed\":%u,\"shed_ms\":%u,"
              "\"prims\":%u,\"tex_prims\":%u,\"prims_l\":%u,\"prims_r\":%u,\"tex_prims_l\":%u,\"tex_prims_r\":%u,"
              "\"cycles_l\":%u,\"cycles_r\":%u,\"vram_leaks\":%u,\"tex_bytes\":%llu,\"flags\":%u,\"gpu_scene_us\":%u,"
              "\"gpu_present_us\":%u,\"gpu_sample_age_frames\":%u,\"xr_display_delta_us\":%u,\"xr_submit_fresh\":%u,"
              "\"failure\":\"%s\",\"note\":\"%s\",\"stages_us\":{",
              any ? "," : "", static_cast<ull>(r->seq), static_cast<ull>(r->open_ms),
              static_cast<ull>(r->guest_frame), static_cast<ull>(r->guest_cycle), static_cast<ull>(r->attempt),
              static_cast<ull>(r->pair_id), static_cast<ull>(r->pair_age_ms), static_cast<unsigned>(r->source),
              r->eye_failed, r->shed, r->shed_ms, r->prims, r->tex_prims, r->prims_l, r->prims_r, r->tex_prims_l,
              r->tex_prims_r, r->cycles_l, r->cycles_r, r->vram_leaks, static_cast<ull>(r->tex_bytes), r->flags,
              r->gpu_scene_us, r->gpu_present_us, r->gpu_sample_age_frames, r->xr_display_delta_us,
              static_cast<unsigned>(r->xr_submit_fresh), escaped(r->failure, 55).c_str(),
              escaped(r->note, 55).c_str());
        for (u32 s = 0; s < k_frame_trace_stages; ++s)
            o.put("%s\"%s\":%u", s ? "," : "", k_stage_names[s], r->stages_us[s]);
        o.put("}}");
        any = true;
    }
    o.put("]}");
    return o.result();
}

int psx_frame_trace_to_csv(char* out, int size, unsigned max) {
    if (!begin_export(out, size)) return 0;
    ExportOut o{out, size};
    // Column order must match the row format below, which differs from the JSON order; streak_ms
    // carries shed_ms.
    o.put("seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,shed,streak_ms,"
          "prims,tex_prims,prims_l,prims_r,tex_prims_l,tex_prims_r,cycles_l,cycles_r,vram_leaks,tex_bytes,"
          "xr_display_delta_us,xr_submit_fresh,gpu_scene_us,gpu_present_us,gpu_sample_age_frames");
    for (const char* name : k_stage_names) o.put(",%s", name);
    o.put(",failure,note\n");
    u64 first = 0, n = 0;
    selection(max, &first, &n);
    for (u64 seq = first; seq < first + n; ++seq) {
        const frame_trace_record* r = held_record(seq);
        if (!r) continue;
        // All ten names with their nine separators take 84 characters, so none is cut.
        char names[96];
        psx_frame_trace_flag_names(static_cast<int>(r->flags), names, sizeof names);
        o.put("%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%d,\"%s\",%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%llu,%u,%u,%u,%u,%u",
              static_cast<ull>(r->seq), static_cast<ull>(r->open_ms), static_cast<ull>(r->guest_frame),
              static_cast<ull>(r->guest_cycle), static_cast<ull>(r->attempt), static_cast<ull>(r->pair_id),
              static_cast<ull>(r->pair_age_ms), static_cast<unsigned>(r->source), r->eye_failed, names, r->shed,
              r->shed_ms, r->prims, r->tex_prims, r->prims_l, r->prims_r, r->tex_prims_l, r->tex_prims_r, r->cycles_l,
              r->cycles_r, r->vram_leaks, static_cast<ull>(r->tex_bytes), r->xr_display_delta_us,
              static_cast<unsigned>(r->xr_submit_fresh), r->gpu_scene_us, r->gpu_present_us,
              r->gpu_sample_age_frames);
        for (u32 v : r->stages_us) o.put(",%u", v);
        o.put(",\"%s\",\"%s\"\n", r->failure, r->note);
    }
    return o.result();
}

int psx_frame_trace_to_chrome_json(char* out, int size, unsigned max) {
    if (!begin_export(out, size)) return 0;
    ExportOut o{out, size};
    o.put("{\"traceEvents\":[");
    u64 first = 0, n = 0;
    selection(max, &first, &n);
    bool any = false;
    for (u64 seq = first; seq < first + n; ++seq) {
        const frame_trace_record* r = held_record(seq);
        if (!r) continue;
        char names[160];
        psx_frame_trace_flag_names(static_cast<int>(r->flags), names, sizeof names);
        // Only durations are stored, so stages are laid end to end from the open time in stage
        // order. With open_ms 5 and stages of 300 and 200 us, the events start at 5000 and 5300;
        // these are not measured start times.
        u64 t = 0;
        for (u32 s = 0; s < k_frame_trace_stages; ++s) {
            const u64 d = r->stages_us[s];
            if (d == 0) continue;
            o.put("%s{\"name\":\"%s\",\"ph\":\"X\",\"ts\":%llu,\"dur\":%llu,\"pid\":1,\"tid\":1,\"args\":{\"seq\":%llu,"
                  "\"attempt\":%llu,\"pair_id\":%llu,\"flags\":\"%s\"}}",
                  any ? "," : "", k_stage_names[s], static_cast<ull>(r->open_ms * 1000 + t), static_cast<ull>(d),
                  static_cast<ull>(r->seq), static_cast<ull>(r->attempt), static_cast<ull>(r->pair_id), names);
            // Set per event, not per record, since a record without timed stages writes nothing
            // and must not cause a comma.
            any = true;
            t += d;
        }
    }
    o.put("]}");
    return o.result();
}
