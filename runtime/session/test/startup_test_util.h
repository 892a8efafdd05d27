// Helpers of the start-up tests: a temporary executable folder that the program, run in-process,
// takes for its own, with its standard streams captured; and game.toml fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/config/game_options.h"
#include "runtime/hle/scheduler.h"
#include "psx_cycles.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/host_paths.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/controller_options.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
#include "runtime/host/sw_present.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/regional_internal.h"
#include "runtime/session/session_main.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/media_test_util.h"
#include "runtime/session/test/session_test_util.h"

namespace halcyne_test {

// The machine writes its last-run report and heartbeat into the working folder as the process
// ends, after each test has put the starting folder back: a test program that runs the machine
// registers this environment (once) to work in a scratch folder of its own, removed after those
// last writes by the process that made it, not by a death test's child.
struct ScratchWorkingFolder : testing::Environment {
    void SetUp() override {
        owner() = ::getpid();
        dir() = fresh_dir("cwd");
        std::filesystem::current_path(dir());
        std::atexit([] {
            if (::getpid() != owner()) return;
            std::error_code ec;
            std::filesystem::remove_all(dir(), ec);
        });
    }
    static std::filesystem::path& dir() {
        static std::filesystem::path d;
        return d;
    }
    static pid_t& owner() {
        static pid_t p = 0;
        return p;
    }
};


// The head every game.toml fixture starts with; keys at the start of the tables that follow it
// still belong to [game].
inline const char* const k_game_head = R"([recompiler]
seeds = "seeds.txt"

[game]
name = "Ostrevan"
id = "SLUS-90000"
exe = "game.exe"
load_address = "80010000"
entry_pc = "80010000"
text_size = "60000"
)";

// Puts back, when it goes, every module value the start-up steps set, so tests that run
// start-up leave the start values to the tests that read them.
class StartupValuesGuard {
public:
    StartupValuesGuard() {
        keep(g_active_config_path);
        keep(g_audio_spu_hq);
        keep(g_auto_skip_fmv);
        keep(g_controller_mode_locked);
        keep(g_fast_forward_preference);
        keep(g_fast_forward_toggle_mode);
        keep(g_fmv_skip_end_total);
        keep(g_fmv_skip_movie_id);
        keep(g_fmv_skip_no_xa);
        keep(g_fmv_skip_no_xa_hold);
        keep(g_fmv_skip_total_table);
        keep(g_force_digital_pads);
        keep(g_fov_scale);
        keep(g_frame_generation);
        keep(g_frame_generation_method);
        keep(g_frame_interpolation);
        keep(g_frame_interpolation_fps);
        keep(g_fullscreen);
        keep(g_gl_fbo_present);
        keep(g_hotkey_pad_fast_forward);
        keep(g_hotkey_pad_fast_forward_toggle);
        keep(g_hotkey_pad_rewind);
        keep(g_hotkey_pad_save_state_menu);
        keep(g_idle_skip_enabled);
        keep(g_idle_skip_ext);
        keep(g_jogcon_ffb);
        keep(g_jogcon_ffb_invert);
        keep(g_launcher_disc_path);
        keep(g_launcher_quick_controls);
        keep(g_launcher_vulkan_available);
        keep(g_lnch_argv0);
        keep(g_lnch_expected_crc);
        keep(g_lnch_expected_serial);
        keep(g_lnch_has_crc);
        keep(g_lnch_lobby_url);
        keep(g_lnch_settings_path);
        keep(g_low_latency_input);
        keep(g_netplay_content_negotiation);
        keep(g_netplay_disc_expect);
        keep(g_netplay_local_viewport);
        keep(g_netplay_local_viewport_aspect);
        keep(g_netplay_local_viewport_projection);
        keep(g_offer_render_pipeline);
        keep(g_offline_pad_count);
        keep(g_overlay_region_floor);
        keep(g_overlay_settings_path);
        keep(g_present_thread);
        keep(g_psx_gcs_batch);
        keep(g_render_thread);
        keep(g_smooth_60fps);
        keep(g_strict_disc_id);
        keep(g_text_image_lo);
        keep(g_title_direct_button);
        keep(g_title_direct_shortcut);
        keep(g_title_look);
        keep(g_title_post_look);
        keep(g_title_resolution);
        keep(g_title_scale);
        keep(g_title_select_shortcuts);
        keep(g_turbo_audio_sink_config_enabled);
        keep(g_turbo_audio_sink_enabled);
        keep(g_turbo_loads_enabled);
        keep(g_video_aa);
        keep(g_video_accurate_blending);
        keep(g_video_aniso);
        keep(g_video_aspect_den);
        keep(g_video_aspect_num);
        keep(g_video_bloom);
        keep(g_video_depth24_trailing_margin);
        keep(g_video_dithering);
        keep(g_video_dynres);
        keep(g_video_dynres_min);
        keep(g_video_fmv_chroma);
        keep(g_video_fmv_filter);
        keep(g_video_geometry_correction);
        keep(g_video_internal_res);
        keep(g_video_match_max_lines);
        keep(g_video_perspective_texturing);
        keep(g_video_pgxp_color_correction);
        keep(g_video_pgxp_cpu_mode);
        keep(g_video_pgxp_depth_buffer);
        keep(g_video_pgxp_depth_threshold);
        keep(g_video_pgxp_mod_only);
        keep(g_video_pgxp_position_fallback);
        keep(g_video_pgxp_position_fallback_set);
        keep(g_video_pgxp_preserve_projection);
        keep(g_video_pgxp_seam);
        keep(g_video_pgxp_tolerance);
        keep(g_video_pgxp_tolerance_set);
        keep(g_video_post_aa);
        keep(g_video_post_shader);
        keep(g_video_ref_lines);
        keep(g_video_renderer);
        keep(g_video_scale);
        keep(g_video_scanline_strength);
        keep(g_video_scanlines);
        keep(g_video_screen);
        keep(g_video_ss_disable_at_lines);
        keep(g_video_ss_milli);
        keep(g_video_texfilter);
        keep(g_video_texture_lod);
        keep(g_video_vsync);
        keep(g_video_win_w);
        keep(g_ws_auto_ui_proportional_cfg);
        keep(g_ws_hud_sprt_squash);
        keep(g_ws_native_wide);
        keep(g_ws_sprite_anchor_addr);
        keep(s_dazedude_allowed);
        keep(s_picker_game_name);
        keep(s_bios_exe_dir);
        keep(g_disc_serials);
        keep(g_disc_netplay_fps);
        keep(g_headless);
        keep(g_headless_opengl);
        keep(g_hidden_window);
        keep(HalcyneV4::required_disc_sha256());
        keep(HalcyneV4::required_disc_fps());
    }
    ~StartupValuesGuard() {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
        game_options_reset_for_tests();
    }
    StartupValuesGuard(const StartupValuesGuard&) = delete;
    StartupValuesGuard& operator=(const StartupValuesGuard&) = delete;

private:
    template <class T>
    void keep(T& value) {
        restore_.push_back([&value, saved = value] { value = saved; });
    }
    std::vector<std::function<void()>> restore_;
};

// A folder holding "halcyne", which /proc/self/exe is taken to name while the object lives;
// `sub` puts it that far below the test's fresh folder (`root`).
class ProgramDir {
public:
    explicit ProgramDir(const char* name, const char* sub = "")
        // In the system's temp folder: start-up also looks for game.toml in the folders above the
        // program, and the build puts the project's one at the top of the build tree.
        : root(fresh_dir(name, fs::temp_directory_path())), dir(*sub ? root / sub : root) {
        fs::create_directories(dir);
        exe = dir / "halcyne";
        write_text(exe, "");
        write_text(dir / ".gitignore", "");  // the folder is the project root of its game.toml
        self() = exe.string();
        psx_exe_dir_query_override(&query());
    }
    ~ProgramDir() {
        psx_exe_dir_query_override(nullptr);
        HalcyneV4::regional::reset_state();
    }

    void game_toml(const std::string& tables) { write_text(dir / "game.toml", std::string(k_game_head) + "\n" + tables); }

    struct Run {
        int rc;
        std::string out, err;
    };
    // The program with these arguments after its name; the streams are captured.
    Run run(std::vector<std::string> args) {
        std::vector<std::string> all = {exe.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        reset_run_modes();
        // A run that gets as far as the guest ends at its first dispatch, unless the test watches
        // the dispatcher itself.
        const bool stop_guest = g_psx_func_override_hook == nullptr;
        if (stop_guest) g_psx_func_override_hook = stop_at_first_dispatch;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = psx_session_main(static_cast<int>(all.size()), argv.data());
        Run r{rc, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
        g_main_argv = nullptr;  // the vector goes away
        if (stop_guest) g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        return r;
    }

    StartupValuesGuard values_guard;  // constructed first, so it restores last
    fs::path root;
    fs::path dir;
    fs::path exe;

private:
    static int stop_at_first_dispatch(CPUState*, u32) {
        psx_request_return_to_lobby();
        return 0;
    }
    static std::string& self() {
        static std::string s;
        return s;
    }
    static std::string read_self() { return self(); }
    static const PsxExeDirQuery& query() {
        static const PsxExeDirQuery q = {read_self, nullptr};
        return q;
    }
};

// Lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// The index of the first line that begins with `prefix`, or -1.
inline int line_index(const std::string& text, const std::string& prefix) {
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace halcyne_test
