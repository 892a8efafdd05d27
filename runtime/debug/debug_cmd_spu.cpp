// The sound processor: global and per-voice registers, bytes of its RAM and its key and
// interrupt events. This family's failures carry "err", not "error".
#include <cstdlib>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/spu.h"

namespace {

using ull = unsigned long long;

void spucmd_fail(int id, const char* err) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, err); }
int spucmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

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

constexpr u32 k_spu_ram_bytes = 512 * 1024;

}  // namespace

void handle_spu_status(int id, const char*) {
    SpuDebugInfo d;
    spu_debug_info(&d);
    SpuGlobalState g;
    spu_get_global_state(&g);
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

void handle_spu_voices(int id, const char*) {
    SpuGlobalState g;
    spu_get_global_state(&g);
    DebugReplyText text(16 * 1024);
    if (!text.ok()) return spucmd_fail(id, "alloc");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
          "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"noise_lfsr\":\"0x%04X\","
          "\"endx\":\"0x%06X\",\"active_mask\":\"0x%06X\",\"voices\":[",
          id, g.ctrl, g.main_l, g.main_r, g.kon & 0xFFFFFFu, g.koff & 0xFFFFFFu, g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu,
          g.eon & 0xFFFFFFu, g.noise_lfsr, g.endx & 0xFFFFFFu, g.active_mask & 0xFFFFFFu);
    for (u32 v = 0; v < 24; ++v) {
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

void handle_spu_ram(int id, const char* line) {
    const u32 addr = static_cast<u32>(json_get_int(line, "addr", 0));
    const int len = spucmd_clamp(json_get_int(line, "len", 16), 1, 4096);
    u32 n = 0;
    u8 bytes[4096];
    if (addr < k_spu_ram_bytes) {
        n = static_cast<u32>(len);
        if (n > k_spu_ram_bytes - addr) n = k_spu_ram_bytes - addr;
        n = spu_ram_peek(addr, bytes, n);
    }
    DebugReplyText text(static_cast<size_t>(n) * 2 + 128);
    if (!text.ok()) return spucmd_fail(id, "alloc");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, addr & 0xFFFFFu, n);
    for (u32 i = 0; i < n; ++i) o.put("%02X", bytes[i]);
    o.put("\"}");
    text.send();
}

void handle_spu_events(int id, const char* line) {
    const int count = spucmd_clamp(json_get_int(line, "count", 256), 1, 4096);
    auto* events = static_cast<SpuEvent*>(std::malloc(sizeof(SpuEvent) * static_cast<size_t>(count)));
    if (!events) return spucmd_fail(id, "alloc");
    const u32 n = spu_event_get(events, static_cast<u32>(count));
    DebugReplyText text(static_cast<size_t>(count + 1) * 256);
    if (!text.ok()) {
        std::free(events);
        return spucmd_fail(id, "alloc");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id, static_cast<ull>(spu_event_total()), n);
    for (u32 i = 0; i < n; ++i) {
        const SpuEvent& e = events[i];
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\","
              "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
              i ? "," : "", static_cast<ull>(e.seq), e.frame, spucmd_kind(e.kind), e.v, e.pitch, e.addr & 0xFFFFFu,
              e.adsr_lo, e.adsr_hi, e.vol_l, e.vol_r);
    }
    o.put("]}");
    std::free(events);
    text.send();
}

void handle_spu_events_reset(int id, const char*) {
    spu_event_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}
