// The sound processor and the audio path to the host: global and per-voice registers, bytes of
// its RAM, its key and interrupt events, the audio trace's taps and events and the host output's
// statistics. This family's failures carry "err", not "error".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/spu.h"
#include "runtime/frame/host_audio.h"

namespace {

using ull = unsigned long long;

// The text is not escaped, so it has to be free of quotes and backslashes. Since the call is void,
// handlers return it directly.
void spucmd_fail(int id, const char* err) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, err); }
int spucmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// An unlisted kind becomes a question mark, so the event still appears in the reply.
const char* spucmd_kind(u8 k) {
    switch (k) {
        case SPU_EV_KEYON: return "KEYON";
        case SPU_EV_KEYOFF: return "KEYOFF";
        case SPU_EV_END_STOP: return "END_STOP";
        case SPU_EV_END_LOOP: return "END_LOOP";
        case SPU_EV_IRQ: return "IRQ";
        default: return "?";
    }
}

// 0x80000 bytes, so the highest address is 0x7FFFF and fits the five hex digits used for
// addresses.
constexpr u32 k_spu_ram_bytes = 512 * 1024;

}  // namespace

// Merges two snapshots into one flat object: the first supplies levels, counters and CD figures,
// the second the per-voice masks, interrupt, reverb, noise and sweep state.
void handle_spu_status(int id, const char*) {
    SpuDebugInfo d;
    spu_debug_info(&d);
    SpuGlobalState g;
    spu_get_global_state(&g);
    // A width such as %06X only sets a minimum, so the masks are what hold each field to its size:
    // 24 bits for one bit per voice, 20 for a RAM address. The 64-bit counters are cast to match
    // %llu.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,\"cd_l\":%d,"
        "\"cd_r\":%d,\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,\"last_peak\":%d,\"peak\":%d,"
        "\"cd_frames\":%u,\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,\"cd_underflow_frames\":%llu,"
        "\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\",\"irq_flag\":%u,\"irq_addr\":\"0x%05X\","
        "\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\",\"capture_pos\":\"0x%03X\","
        "\"noise_lfsr\":\"0x%04X\",\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\",\"sweep_main\":%u}",
        id, d.ctrl & 0xFFFFu, d.active_mask & 0xFFFFFFu, d.main_l, d.main_r, d.cd_l, d.cd_r, d.key_on_count,
        static_cast<ull>(d.render_frames), static_cast<ull>(d.nonzero_frames), d.last_peak, d.peak, d.cd_frames,
        static_cast<ull>(d.cd_push_frames), static_cast<ull>(d.cd_overflow_frames), static_cast<ull>(d.cd_underflow_frames),
        g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu, g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.irq_flag, g.irq_addr & 0xFFFFFu,
        g.reverb_on, g.reverb_mbase & 0xFFFFFu, g.reverb_cur & 0xFFFFFu, g.capture_pos & 0xFFFu, g.noise_lfsr,
        g.sweep_l_mask & 0xFFFFFFu, g.sweep_r_mask & 0xFFFFFFu, g.sweep_main);
}

// The whole reply is gathered in an allocated text and sent once at the end, so a failed
// allocation can still be answered with an error alone.
void handle_spu_voices(int id, const char*) {
    SpuGlobalState g;
    spu_get_global_state(&g);
    // A voice entry takes roughly 300 characters, so 24 of them with the head stay well below this
    // size. Adding fields to the entry multiplies by 24.
    DebugReplyText text(16 * 1024);
    if (!text.ok()) return spucmd_fail(id, "alloc");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
          "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"noise_lfsr\":\"0x%04X\","
          "\"endx\":\"0x%06X\",\"active_mask\":\"0x%06X\",\"voices\":[",
          id, g.ctrl, g.main_l, g.main_r, g.kon & 0xFFFFFFu, g.koff & 0xFFFFFFu, g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu,
          g.eon & 0xFFFFFFu, g.noise_lfsr, g.endx & 0xFFFFFFu, g.active_mask & 0xFFFFFFu);
    // Only start and loop are scaled: a register value of 0x0200 is shown as 0x01000. cur_addr and
    // repeat_addr are printed without scaling, cut to 20 bits.
    for (u32 v = 0; v < 24; ++v) {
        // Cleared on each pass, so a field the getter leaves alone prints as 0 and not as the
        // previous voice's value.
        SpuVoiceState s{};
        spu_get_voice_state(v, &s);
        // The address registers count 8-byte units; shown as byte addresses in SPU RAM.
        o.put("%s{\"v\":%d,\"active\":%d,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\",\"start\":\"0x%05X\","
              "\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"cur_addr\":\"0x%05X\","
              "\"repeat_addr\":\"0x%05X\",\"flags\":\"0x%02X\",\"sample_idx\":%d,\"phase\":\"0x%04X\",\"env\":\"0x%04X\","
              "\"env_phase\":%d,\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
              v ? "," : "", static_cast<int>(v), s.active, s.vol_l, s.vol_r, s.pitch, s.start * 8u, s.repeat * 8u, s.adsr_lo,
              s.adsr_hi, s.cur_addr & 0xFFFFFu, s.repeat_addr & 0xFFFFFu, s.flags, s.sample_idx, s.phase, s.env,
              s.env_phase, s.vol_cur_l, s.vol_cur_r);
    }
    o.put("]}");
    text.send();
}

// Reads up to 4096 bytes as one hex string. An address outside the RAM is not an error: nothing is
// read and the reply has len 0 and an empty string.
void handle_spu_ram(int id, const char* line) {
    // A negative addr turns into a very large unsigned value, so the single range check below
    // rejects it as well.
    const u32 addr = static_cast<u32>(json_get_int(line, "addr", 0));
    const int len = spucmd_clamp(json_get_int(line, "len", 16), 1, 4096);
    u32 n = 0;
    u8 bytes[4096];
    if (addr < k_spu_ram_bytes) {
        n = static_cast<u32>(len);
        // Cuts the read at the end of the RAM: addr 0x7FFF8 with len 16 gives 0x80000 - 0x7FFF8 =
        // 8 bytes. The subtraction cannot wrap, because addr is already known to be below the
        // size.
        if (n > k_spu_ram_bytes - addr) n = k_spu_ram_bytes - addr;
        // The count returned replaces the one asked for. The buffer is not initialised, so only
        // bytes that were really copied may be printed.
        n = spu_ram_peek(addr, bytes, n);
    }
    // Two digits for each byte, plus 128 for the head and tail: 4096 bytes need 8320.
    DebugReplyText text(static_cast<size_t>(n) * 2 + 128);
    if (!text.ok()) return spucmd_fail(id, "alloc");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, addr & 0xFFFFFu, n);
    for (u32 i = 0; i < n; ++i) o.put("%02X", bytes[i]);
    o.put("\"}");
    text.send();
}

// Copies the events into a buffer of its own, formats them into a text, then sends that. Each
// return after the first allocation has to free the buffer.
void handle_spu_events(int id, const char* line) {
    const int count = spucmd_clamp(json_get_int(line, "count", 256), 1, 4096);
    auto* events = static_cast<SpuEvent*>(std::malloc(sizeof(SpuEvent) * static_cast<size_t>(count)));
    if (!events) return spucmd_fail(id, "alloc");
    const u32 n = spu_event_get(events, static_cast<u32>(count));
    // 256 characters for each event, and one extra share for the head and tail. It is sized by the
    // count requested, which is at least the number of events returned.
    DebugReplyText text(static_cast<size_t>(count + 1) * 256);
    if (!text.ok()) {
        std::free(events);
        return spucmd_fail(id, "alloc");
    }
    TextOut& o = text.out;
    // total comes from the event log's own counter, while count is the number of entries in this
    // reply.
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id, static_cast<ull>(spu_event_total()), n);
    for (u32 i = 0; i < n; ++i) {
        const SpuEvent& e = events[i];
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\","
              "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
              i ? "," : "", static_cast<ull>(e.seq), e.frame, spucmd_kind(e.kind), e.v, e.pitch, e.addr & 0xFFFFFu,
              e.adsr_lo, e.adsr_hi, e.vol_l, e.vol_r);
    }
    o.put("]}");
    // The text already holds the formatted entries, so the records are no longer needed when it is
    // sent.
    std::free(events);
    text.send();
}

void handle_spu_events_reset(int id, const char*) {
    spu_event_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// ---- The audio trace and the host output ----

namespace {

// Kinds run from 1 to 10, so REG is 1 and SINK_DROP is 10; 0 and anything above 10 give a question
// mark. A new kind needs both a name at the end and a higher bound.
const char* audiocmd_kind(u16 k) {
    static const char* const k_names[] = {"REG", "RENDER", "SKIP", "UNDERRUN", "MUTE",
                                          "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO", "SINK_DROP"};
    return k >= 1 && k <= 10 ? k_names[k - 1] : "?";
}

// The order of the functions has to match the order of the members in DebugAudioSources.
constexpr DebugAudioSources k_audio_real{audio_trace_events_get, audio_trace_events_total, audio_trace_get_stats,
                                         audio_trace_tap_rate, audio_trace_dump_wav};
// The audio handlers reach the trace only through this table, so replacing it redirects events,
// statistics, rates and the WAV dump together.
DebugAudioSources s_audio = k_audio_real;

// A 64-bit field given as a string in any base or as a number; `def` when missing or not a number.
i64 audiocmd_i64(const char* line, const char* key, i64 def) {
    // Room for a key of up to 61 characters with its two quotes and the terminator. The quotes
    // keep a search for count from matching a longer key that merely contains it.
    char quoted[64];
    std::snprintf(quoted, sizeof quoted, "\"%s\"", key);
    const char* at = std::strstr(line, quoted);
    if (!at) return def;
    at += std::strlen(quoted);
    while (*at == ' ' || *at == ':') ++at;
    // Skipping an opening quote makes the string and the number form parse alike: both "0x100" in
    // quotes and a plain 256 give 256.
    if (*at == '"') ++at;
    char* end = nullptr;
    // Base 0 takes the base from the prefix, so 0x10 is 16 and 010 is octal 8. If no digits are
    // found, end stays at the start and the default is returned.
    const long long v = std::strtoll(at, &end, 0);
    return end == at ? def : static_cast<i64>(v);
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call, though the functions
// it points to must. Null brings back the real trace.
void debug_audio_set_sources(const DebugAudioSources* sources) { s_audio = sources ? *sources : k_audio_real; }

// Follows the same steps as handle_spu_events, but takes its records from the current source table
// and allows up to 8192 of them.
void handle_audio_events(int id, const char* line) {
    const int count = spucmd_clamp(json_get_int(line, "count", 256), 1, 8192);
    auto* events = static_cast<AudioTraceEvent*>(std::malloc(sizeof(AudioTraceEvent) * static_cast<size_t>(count)));
    if (!events) return spucmd_fail(id, "alloc");
    const u32 n = s_audio.events_get(events, static_cast<u32>(count));
    // 192 characters for each event and 256 for the head and tail, so the default count of 256
    // reserves 49408 bytes and the largest about 1.5 MB.
    DebugReplyText text(static_cast<size_t>(count) * 192 + 256);
    if (!text.ok()) {
        std::free(events);
        return spucmd_fail(id, "alloc");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
          static_cast<ull>(s_audio.events_total()), n);
    for (u32 i = 0; i < n; ++i) {
        const AudioTraceEvent& e = events[i];
        o.put("%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}", i ? "," : "",
              static_cast<ull>(e.seq), static_cast<ull>(e.smp), e.frame, audiocmd_kind(e.kind), e.a, e.b);
    }
    o.put("]}");
    std::free(events);
    text.send();
}

// Joins three views in one object: the trace's taps and pump counters, the host output's figures
// under out, and the sound processor's output queue under spu_out. The underruns at the top level
// belong to the trace, those inside out to the host output.
void handle_audio_stats(int id, const char*) {
    AudioTraceStats s{};
    s_audio.stats(&s);
    char text[2048];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"taps\":[", id);
    // The position of a name is the tap number, used for the statistics arrays and the rate and
    // also accepted as tap by handle_audio_wav.
    static const char* const k_taps[3] = {"spu_out", "cd_in", "host"};
    for (u32 t = 0; t < 3; ++t)
        o.put("%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}", t ? "," : "",
              k_taps[t], static_cast<ull>(s.tap_frames[t]), static_cast<ull>(s.tap_nonzero[t]),
              static_cast<ull>(s.tap_audible[t]), s.tap_peak[t], s_audio.tap_rate(t));
    // The low-water mark is shown as 0 until the pump has been called once, since before that
    // there is no queue level to report.
    o.put("],\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,\"queue_hiwater\":%u,\"queue_lowater\":%u,"
          "\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,",
          static_cast<ull>(s.pump_calls), static_cast<ull>(s.pump_skips), static_cast<ull>(s.underruns), s.queue_hiwater,
          s.pump_calls ? s.queue_lowater : 0u, static_cast<ull>(s.mutes), static_cast<ull>(s.unmutes),
          static_cast<ull>(s.events_total));
    // Starting from zero means that a value the host output does not fill in is printed as 0.
    double fill = 0.0, target = 0.0, correction = 0.0;
    u64 underruns = 0, overflow = 0;
    int legacy = 0, rate = 0;
    const int active = psx_audio_out_stats(&fill, &target, &underruns, &overflow, &correction, &legacy, &rate);
    o.put("\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,\"underruns\":%llu,"
          "\"overflow_drops\":%llu,\"correction\":%.5f},\"spu_out\":{\"queued\":%u,\"drops\":%llu}}",
          active, legacy ? "legacy-push" : "bridge-pull", rate, fill, target, static_cast<ull>(underruns),
          static_cast<ull>(overflow), correction, spu_output_available(),
          static_cast<ull>(spu_output_overflow_drops()));
    debug_server_send_line(text);
}

// Writes part of one tap to a WAV file and reports how much was written. The path is required;
// without a tap the dump uses 0, which is spu_out.
void handle_audio_wav(int id, const char* line) {
    char path[1024];
    if (!json_get_str(line, "path", path, sizeof path)) return spucmd_fail(id, "missing path");
    const int tap = json_get_int(line, "tap", 0);
    // Read as 64-bit values, because sample positions can outgrow an int. When absent they are
    // passed on as start -1 and count 0.
    const i64 start = audiocmd_i64(line, "start", -1), count = audiocmd_i64(line, "count", 0);
    // The request names the file; the dump routine writes it only through debug_output_path.
    const i64 frames = s_audio.dump_wav(static_cast<u32>(tap), path, start, count);
    // Only a negative result is a failure, and one message covers all its causes. A result of 0
    // frames is still answered as a success.
    if (frames < 0) return spucmd_fail(id, "dump failed (bad tap/path or empty ring)");
    // Fetched after the dump for tap_total, the tap's own frame counter, which is separate from
    // the frames just written.
    AudioTraceStats s{};
    s_audio.stats(&s);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tap\":%d,\"frames\":%lld,\"rate\":%u,\"tap_total\":%llu}", id, tap,
                          static_cast<long long>(frames), s_audio.tap_rate(static_cast<u32>(tap)),
                          static_cast<ull>(tap >= 0 && tap < 4 ? s.tap_frames[tap] : 0));
}
