// The end of `main`: the CPU context at the BIOS reset vector, the high-level-emulation plan,
// save states and rewind configured, an optional state load staged, the developer traces, the
// guest scheduler run, the exit trace and the ordered teardown; and the two teardown routines
// the pause loops and the netplay glue call.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/precise_slice.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"
#include "runtime/host/audio_ring.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/host/sw_present.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/overlay_capture.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/slots.h"
#include "runtime/cdrom/disc_identity.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/session_state.h"
#include "runtime/session/launch.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/session_helpers.h"

extern SDL_Window* g_hidden_validation_window;

namespace {

bool env_on(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && *v != '0';
}

// The parity trace's watch list: comma-separated numbers with base prefixes, empty items
// skipped, at most 6.
int parse_watch_list(const char* text, u32* out) {
    int n = 0;
    const char* p = text;
    while (*p && n < 6) {
        const char* comma = std::strchr(p, ',');
        const std::string item(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
        if (!item.empty()) out[n++] = static_cast<u32>(std::strtoul(item.c_str(), nullptr, 0));
        if (!comma) break;
        p = comma + 1;
    }
    return n;
}

void arm_traces() {
    if (env_on("PSX_PARITY_TRACE")) {
        const u32 tcb = psx_session_env_u32("PSX_PARITY_TCB", 0xA000E35Cu);
        const u32 trigger = psx_session_env_u32("PSX_PARITY_TRIGGER", 0x800CD3F8u);
        u32 watch[6] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
        int count = 6;
        if (const char* w = psx_env_str("PSX_PARITY_WATCH"); w && *w) {
            u32 listed[6];
            const int n = parse_watch_list(w, listed);
            if (n > 0) {
                std::memcpy(watch, listed, sizeof(u32) * static_cast<size_t>(n));
                count = n;
            }
        }
        parity_trace_config(tcb, trigger, 136, 0, watch, count);
        parity_trace_arm(1);
        std::printf("halcyne: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
    }
    if (env_on("PSX_PARITY_TRACE") || env_on("PSX_DEVTRACE")) {
        device_trace_arm(1);
        std::printf("halcyne: device-event trace ARMED\n");
    }
}

void destroy_window_and_presenter() {
    sw_present_teardown();
    psx_game_window_watch(nullptr);
    if (g_sdl_window) SDL_DestroyWindow(g_sdl_window);
    g_sdl_window = nullptr;
    if (g_hidden_validation_window) SDL_DestroyWindow(g_hidden_validation_window);
    g_hidden_validation_window = nullptr;
}

void close_audio_and_ring() {
    host_audio_shutdown();
    rab_free(&s_drc);
    s_drc_ready = 0;
}

// A boot that reaches the BIOS's fatal error would spin in the ROM's halt loop for ever: the
// watch stops the run there and keeps the error code. A disc error the BIOS reports during the
// boot only returns to its caller, and the boot would go on to start a program it did not read
// whole: the watch keeps the first one and ends the run when the boot reaches the launch. It
// hands the dispatcher's hook back to whoever held it once the boot enters the loaded program.
struct BootWatch {
    int (*held)(CPUState*, u32) = nullptr;  // the hook before the watch, asked first
    u32 error_phys = ~0u, launch_phys = ~0u;
    bool failed = false;
    char kind = 'B';
    u32 code = 0;
    bool disc_error = false;
    u32 disc_code = 0;
};
BootWatch s_boot_watch;

int boot_watch(CPUState* cpu, u32 phys);

void end_boot_watch() {
    if (g_psx_func_override_hook == boot_watch) g_psx_func_override_hook = s_boot_watch.held;
}

// Kernel call A 0xA1, the system error report (a0 the kind, a1 the code), is the routine the
// kernel's A table names for it: every console BIOS keeps that table at RAM 0x200.
constexpr u32 k_kernel_a_table = 0x200u;
constexpr u32 k_system_error_call = 0xA1u;
constexpr u32 k_disc_error_kind = 0x44u;  // 'D'

bool is_disc_error_report(CPUState* cpu, u32 phys) {
    if (cpu->gpr[9] != k_system_error_call || cpu->gpr[4] != k_disc_error_kind) return false;
    const u32 routine = psx_exit_trace_peek(k_kernel_a_table + 4u * k_system_error_call);
    return routine != 0 && (routine & 0x1FFFFFFFu) == phys;
}

void boot_failed(char kind, u32 code) {
    s_boot_watch.failed = true;
    s_boot_watch.kind = kind;
    s_boot_watch.code = code;
    end_boot_watch();
    psx_request_return_to_lobby();
}

int boot_watch(CPUState* cpu, u32 phys) {
    if (s_boot_watch.held && s_boot_watch.held(cpu, phys)) return 1;
    if (phys == s_boot_watch.launch_phys && s_boot_watch.disc_error) {
        boot_failed('D', s_boot_watch.disc_code);
        return 1;
    }
    if (phys == s_boot_watch.launch_phys || fntrace_is_game_started()) {
        end_boot_watch();
        return 0;
    }
    if (!s_boot_watch.disc_error && is_disc_error_report(cpu, phys)) {
        s_boot_watch.disc_error = true;
        s_boot_watch.disc_code = cpu->gpr[5];
        return 0;
    }
    if (phys != s_boot_watch.error_phys) return 0;
    boot_failed('B', cpu->gpr[4]);
    return 1;
}

void arm_boot_watch() {
    s_boot_watch = {};
    const PsxBiosSites* sites = psx_bios_sites();
    if (!sites || !sites->boot_error_pc) return;
    s_boot_watch.held = g_psx_func_override_hook;
    s_boot_watch.error_phys = sites->boot_error_pc & 0x1FFFFFFFu;
    if (sites->boot_launch_pc) s_boot_watch.launch_phys = sites->boot_launch_pc & 0x1FFFFFFFu;
    g_psx_func_override_hook = boot_watch;
}

// What the boot error says about the disc, in the words of the bad-disc messages of the launch.
std::string boot_error_text(char kind, u32 code, const std::filesystem::path& disc) {
    char head[160];
    // Without a disc the drive is empty: nothing was read, so there is no file to check.
    if (disc.empty()) {
        std::snprintf(head, sizeof head, "The console's BIOS found no disc to boot (system error %c, code %x).", kind,
                      code);
        return std::string(head) +
               " No disc image was given with --disc, remembered in disc.cfg or named in game.toml, so the drive "
               "is empty.\n\nSelected:\n(no disc)\n\nName a disc image with --disc, or choose one in the launcher.";
    }
    std::snprintf(head, sizeof head, "The console's BIOS could not boot the disc (system error %c, code %x).", kind,
                  code);
    std::string text = head;
    if (kind == 'B' && code == 0x38Au)
        text += " Its boot file could not be read: SYSTEM.CNF names no readable file (or, without SYSTEM.CNF, the "
                "disc has no readable PSX.EXE), or the file's data is cut short.";
    else if (kind == 'D')
        text += " A read of the disc failed during the boot: the disc image is damaged or cut short.";
    text += "\n\nSelected:\n" + disc.string();
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it and is complete.";
    return text;
}

}  // namespace

void psx_netplay_enter_lockstep() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    std::printf("halcyne: netplay waiting for peer START + tick-0 admit\xE2\x80\xA6\n");
    std::fflush(stdout);
    netplay_barrier_admit(0);
    if (psx_return_to_lobby_requested()) return;
    g_netplay_vsync_forced_off = 1;
    apply_present_cadence();
    g_idle_skip_enabled = 0;
    std::printf("halcyne: netplay \xE2\x80\x94 idle_skip forced off\n");
    g_auto_skip_fmv = 0;
    std::printf("halcyne: netplay lockstep armed (sim_tick=%u, vsync off)\n", psx_netplay_sim_tick());
    if (g_session_count >= 2) {
        char stall[64] = {};
        int tick = 0, lead = 0;
        psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
        std::fprintf(stderr,
                     "halcyne: rematch enter-guest sim=%u stall=%s lead=%d device_svc=%d call_unit=%d cyc=%llu\n",
                     psx_netplay_sim_tick(), stall, lead, psx_next_service_cycle <= psx_cycle_count ? 1 : 0,
                     static_cast<int>(g_call_unit_depth), static_cast<unsigned long long>(psx_cycle_count));
    }
    std::fflush(stdout);
}

namespace {

// The end of the process's one session: the runtime, the renderers, the window, SDL.
void end_of_run_teardown() {
    shutdown_runtime();
    if (g_gl_active) gl_renderer_shutdown();
    if (g_vk_active) vk_renderer_shutdown();
    g_gl_active = g_vk_active = 0;
    destroy_window_and_presenter();
    SDL_Quit();
}

}  // namespace

int psx_load_slot_parse(const char* text) {
    if (!text || !*text) return -1;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > 11) return -1;
    }
    return value;
}

void psx_session_load_slot_request() {
    const char* text = psx_env_str("PSX_LOAD_SLOT");
    if (!text || !*text) return;
    // "-1" is a complete number, handed on for the save-state code to refuse.
    const bool minus_one = std::strcmp(text, "-1") == 0;
    const int slot = minus_one ? -1 : psx_load_slot_parse(text);
    // Each outcome goes to the VR readiness receipt, which waits for the load it names.
    if (slot < 0 && !minus_one) {
        openxr_ready_record_load_request(-1, "state_load_request_invalid");
        std::fprintf(stderr, "halcyne: PSX_LOAD_SLOT=%s ignored (expected 0..%d)\n", text, 11);
        return;
    }
    if (psx_netplay_active()) {
        openxr_ready_record_load_request(slot, "state_load_unavailable_netplay");
        std::printf("halcyne: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", slot);
        return;
    }
    if (savestate_request_load(slot)) {
        openxr_ready_record_load_request(slot, nullptr);
        std::printf("halcyne: PSX_LOAD_SLOT=%d staged\n", slot);
        return;
    }
    openxr_ready_record_load_request(slot, "state_load_request_refused");
    std::fprintf(stderr, "halcyne: PSX_LOAD_SLOT=%d could not be staged\n", slot);
}

u32 psx_exit_trace_peek(u32 address) {
    const u32 phys = address & 0x1FFFFFFFu;
    const u8* base = nullptr;
    u32 off = 0;
    if (phys < 0x00800000u) {
        base = memory_get_ram_ptr();
        off = phys & (memory_get_ram_bytes() - 1u);
    } else if (phys >= 0x1F800000u && phys < 0x1F800000u + PSX_SCRATCHPAD_BYTES) {
        base = memory_get_scratchpad_ptr();
        off = phys - 0x1F800000u;
    } else if (phys >= 0x1FC00000u && phys < 0x1FC00000u + PSX_BIOS_ROM_BYTES) {
        base = memory_get_bios_rom();
        off = phys - 0x1FC00000u;
    }
    if (!base) return 0;
    return static_cast<u32>(base[off]) | static_cast<u32>(base[off + 1]) << 8 | static_cast<u32>(base[off + 2]) << 16 |
           static_cast<u32>(base[off + 3]) << 24;
}

std::string psx_slice_diag_line() {
    char line[320];
    std::snprintf(line, sizeof line,
                  "halcyne runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
                  "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
                  static_cast<unsigned long long>(g_slice_fired), static_cast<unsigned long long>(g_slice_irq_taken),
                  static_cast<unsigned long long>(g_dirty_ram_insns_run), g_slice_exit_pc, g_slice_exit_reason,
                  g_slice_exit_iter, g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text,
                  g_slice_exit_want);
    return line;
}

bool psx_write_exit_trace(const CPUState* cpu, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const u64 seq = g_fntrace_seq;
    std::fprintf(f,
                 "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
                 "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
                 cpu->pc, cpu->gpr[31], cpu->gpr[29], static_cast<unsigned long long>(seq));
    const u64 n = seq < 128 ? seq : 128;
    for (u64 i = 0; i < n; ++i) {
        const u64 s = seq - n + i;
        const PsxFnTraceEntry& e = g_fntrace_ring[s % PSX_FNTRACE_ENTRIES];
        std::fprintf(f,
                     "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                     static_cast<unsigned long long>(s), e.frame, e.pc, e.ra, e.sp, e.a0, e.a1, i + 1 < n ? "," : "");
    }
    std::fputs("  ],\n  \"stack\": [\n", f);
    const u32 start = (cpu->gpr[29] - 64u) & ~3u;
    for (u32 i = 0; i < 40; ++i) {
        const u32 a = start + 4 * i;
        std::fprintf(f, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", a, psx_exit_trace_peek(a),
                     i + 1 < 40 ? "," : "");
    }
    std::fputs("  ]\n}\n", f);
    std::fclose(f);
    return true;
}

void shutdown_runtime() {
    psx_local_mouse_clear();
    psx_netplay_shutdown();
    psx_rewind_shutdown();
    memcard_flush_all();
    autocompile_shutdown();
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
    overlay_capture_write_json();
    close_audio_and_ring();  // the device first: its thread reads the ring
    close_player(0);
    close_player(1);
    // The render and present threads end before the exit runs the destructors of their handles.
    if (g_gl_active) gl_renderer_render_thread_stop();
    debug_server_shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
}

void teardown_game_session_keep_lobby() {
    psx_menu_host_detach();
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();
    }
    psx_netplay_shutdown();
    psx_rewind_shutdown();
    memcard_flush_all();
    close_audio_and_ring();
    close_player(0);
    close_player(1);
    if (g_vk_active) vk_renderer_shutdown();
    g_vk_active = 0;
    if (g_gl_active) {
        gl_renderer_render_thread_stop();
        gl_renderer_shutdown();
    }
    g_gl_active = 0;
    destroy_window_and_presenter();
    netplay_sw_gpu_clear();
    psx_clear_return_to_lobby();
}

bool psx_netplay_prestart(PsxNetplayConfig& np, const PsxStartupValues& v) {
    if (!v.current_disc.empty()) {
        const std::string disc = v.current_disc.string();
        const HalcyneV4::NetplayDiscExpect expect = netplay_expect_for_disc(v.current_disc);
        const HalcyneV4::DiscIdentity id = HalcyneV4::identify_disc(
            disc, expected_serial_for_disc(v.current_disc, v.game_id), 0, false, false, &expect);
        g_session_disc_fp = id.toc_fingerprint;
        psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
        if (g_session_disc_fp.empty() || !id.netplay_ok) {
            std::fprintf(stderr, "halcyne: netplay refused \xE2\x80\x94 disc mount not valid for online (%s)\n",
                         !id.netplay_message.empty() ? id.netplay_message.c_str()
                                                     : "TOC fingerprint missing or policy failed");
            return false;
        }
    } else if (g_session_disc_fp.empty()) {
        std::fputs("halcyne: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint (mount the supported .cue "
                   "dump)\n",
                   stderr);
        return false;
    }
    if (!np.bind[0]) {
        std::fprintf(stderr, "halcyne: netplay refused \xE2\x80\x94 empty bind (bind='%s' peer='%s' session=%u)\n",
                     np.bind, np.peer, np.session_id);
        return false;
    }
    // The two local pads: a player outside them follows the slot.
    if (np.input_player < -1 || np.input_player > 1) np.input_player = -1;
    if (np.slots <= 1) np.slots = v.players < 2 ? 2 : v.players;
    if (np.slots > 2) np.slots = 2;
    return true;
}

int psx_guest_run(CPUState* cpu, const PsxStartupValues& v, const PsxNetplayConfig& netplay_request,
                  const char* argv0) {
    PsxNetplayConfig netplay = netplay_request;
    // 1: a title whose netplay profile needs texture banks the back end does not have.
    if (netplay.enabled && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
        std::fputs("halcyne: this title's netplay profile requires OpenGL retained texture banks; the backend is "
                   "unavailable\n",
                   stderr);
        end_of_run_teardown();
        return 1;
    }
    gpu_set_vblank_callback(sdl_vblank_present);

    // 3: netplay asked for on the command line or in the environment: the disc and addresses it
    // needs, then the start. A session that did not come from the lobby (none does in this build)
    // ends when the start fails.
    if (netplay.enabled) {
        if (!psx_netplay_prestart(netplay, v)) {
            end_of_run_teardown();
            return 1;
        }
        if (const int code = psx_netplay_start(&netplay); code != 0) {
            netplay_start_failure(code, netplay);
            if (g_netplay_from_lobby) {
                netplay_soft_exit("netplay_start_failed");
            } else {
                end_of_run_teardown();
                return 1;
            }
        } else {
            apply_netplay_local_viewport_aspect(true);
            const char* transport = psx_netplay_transport_name();
            std::printf("halcyne: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
                        "session=%u\n",
                        transport, netplay.slot, netplay.input_player, netplay.input_delay, netplay.force_turn,
                        netplay.bind, std::strcmp(transport, "ice") == 0 ? "(ice)" : netplay.peer, netplay.session_id);
        }
    }

    // 4: the context at the reset vector with the bus behind it.
    std::memset(cpu, 0, sizeof *cpu);
    cpu->pending_load_reg = PSX_NO_LOAD_REG;
    psx_icache_reset();
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;

    // 5: the high-level-emulation plan.
    const psx_bios_image_desc* img = psx_bios_active ? psx_bios_active->image : nullptr;
    const char* image_id = img && img->image_id ? img->image_id : "?";
    PsxBiosHlePlanIn in{v.bios_hle ? 1u : 0u, v.keep_intro ? 1u : 0u, v.fast_boot ? 1u : 0u,
                        img && img->deliver_event_ret ? 1u : 0u, img && img->shell_entry_phys ? 1u : 0u,
                        v.entry_pc && v.entry_fits_disc ? 1u : 0u};
    if (const char* e = psx_env_str("PSX_BIOS_HLE")) in.call_hle = *e && *e != '0' ? 1u : 0u;
    if (settings_source_of(SettingId::machine_bios_hle_keep_intro) == SettingsLayer::command_line)
        in.keep_intro = settings().machine.bios_hle_keep_intro ? 1u : 0u;
    PsxBiosHlePlan plan{};
    psx_bios_hle_plan(&plan, &in);
    if (plan.call_tier_unavailable)
        std::printf("halcyne: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls stay "
                    "LLE\n",
                    image_id);
    if (plan.boot_skip_unavailable)
        std::printf("halcyne: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                    image_id);
    psx_bios_hle_configure(plan.call_hle, plan.boot_skip);
    std::printf("halcyne: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
                psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", image_id);

    // 6, 7.
    cpu->pc = 0xBFC00000u;
    cpu->cop0[PSX_COP0_SR] = 0x00400000u;
    load_host_keymap(argv0);
    const u32 checksum = memory_get_bios_checksum();
    // States are bound to game.toml's entry when its program is the disc's, else to the disc's
    // boot executable's: one disc's slots never name another's.
    if (const u32 state_entry = psx_game_entry_pc(v)) {
        savestate_set_disc_scope(v.discs.size() >= 2 ? v.disc_selected : 0);
        const bool bundled = img && img->bundled;
        savestate_configure(v.memcard_dir.string().c_str(), checksum, state_entry, bundled ? "dazedude" : "scph1001",
                            psx_bios_bundled() && psx_bios_bundled()->image ? psx_bios_bundled()->image->image_wordsum
                                                                            : 0u);
        psx_rewind_set_enabled(g_rewind_enabled);
        psx_rewind_set_depth(g_rewind_depth);
        psx_rewind_set_interval(g_rewind_interval);
        psx_rewind_configure(checksum, state_entry);
        psx_session_load_slot_request();
    }

    // 8, 9.
    psx_netplay_bind_guest_saves();
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
    debug_server_set_cpu(cpu);
    psx_netplay_bind_cpu(cpu);
    psx_selfcheck_init(cpu, checksum, psx_game_entry_pc(v));
    std::printf("halcyne runtime: executing from PC=0x%08X\n", cpu->pc);
    std::printf("halcyne: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    arm_traces();
    if (psx_netplay_active()) psx_netplay_enter_lockstep();

    // The run, unless a session from the lobby is already on its way back there.
    g_pc0_reason = 0;
    if (!(psx_return_to_lobby_requested() && g_netplay_from_lobby)) {
        arm_boot_watch();
        psx_scheduler_run(cpu);
        end_boot_watch();
    }
    if (s_boot_watch.failed) {
        psx_clear_return_to_lobby();
        const std::string text = boot_error_text(s_boot_watch.kind, s_boot_watch.code, v.current_disc);
        launcher_warning("Disc Could Not Be Booted", text.c_str());
        end_of_run_teardown();
        return 8;
    }
    // Back to the lobby: the game session ends, the process and the lobby stay.
    if (psx_return_to_lobby_requested() && g_netplay_from_lobby) {
        teardown_game_session_keep_lobby();
        mod_services().end_netplay();
        psx_lobby_disconnect();
        SDL_Quit();
        return 0;
    }

    psx_write_exit_trace(cpu, "psx_cps_exit_trace.json");
    if (env_on("PSX_EXIT_HALT")) psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit — inspect live)");
    std::printf("halcyne runtime: execution completed, PC=0x%08X\n", cpu->pc);
    std::fputs(psx_slice_diag_line().c_str(), stdout);
    if (g_pc0_reason == 4 && g_disp_tail_seq > 0) {
        // The guest went where no generated code or interpreter path answers: say where.
        const PsxDispTailEntry& last = g_disp_tail[(g_disp_tail_seq - 1) % PSX_DISP_TAIL_ENTRIES];
        std::fprintf(stderr, "halcyne: the run stopped at 0x%08X (called from 0x%08X): this build has no code for that "
                             "routine yet\n",
                     last.pc, last.ra);
    }
    end_of_run_teardown();
    return 0;
}
