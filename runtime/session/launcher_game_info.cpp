// The game description the launcher receives: the platform block, the rows it offers, the option
// lists, the callbacks and the shortcut defaults.
#include <string>

#include "launcher/recomp_launcher_c.h"
#include "runtime/core/bios_backend.h"
#include "runtime/host/game_window.h"
#include "runtime/host/player_devices.h"
#include "runtime/savestate/netplay.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/launcher_services.h"
#include "runtime/session/pause_services.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

namespace {

// The shared launcher interface knows several consoles; this program is always the PlayStation.
struct PlatformBlock {
    const char* aliases[3];
    const char* name;
    const char* code;
};
const PlatformBlock k_psx_block = {{"psx", "ps1", "playstation"}, "PLAYSTATION", "psx"};

// Live for the whole run: the launcher keeps pointers into them.
i32 s_key_defaults[16];
i32 s_pad_defaults[16];
std::string s_regional_artwork;

void lobby_view(int flag) { HalcyneV4::mod_runtime_set_netplay_lobby_view(flag != 0); }

const char* text_or_null(const char* s) { return s && *s ? s : nullptr; }

}  // namespace

void ae_fill_psx_launcher_game_info(RecompLauncherCGameInfo* g, const char* title, const char* region_label,
                                    int players, int vulkan_available, int pad_mode_locked, int device_locked,
                                    int default_pad_mode, const char* const* languages, int language_count) {
    if (!g) return;
    g->title = text_or_null(title);
    g->region_label = text_or_null(region_label);
    g->rom_expected_crc32 = 0;  // a disc carries no cartridge fingerprint
    g->rom_expected_sha1 = nullptr;
    g->offers_widescreen_toggle = 0;
    g->port_count = players;
    g->offers_msu1 = 0;
    g->native_save_path = nullptr;
    for (const char* alias : k_psx_block.aliases) {
        if (lps_streq_ci(alias)) {
            g->platform_name = k_psx_block.name;
            g->platform_code = k_psx_block.code;
            break;
        }
    }
    g->config_ini_path = text_or_null(g_rui_config_ini_path.c_str());
    g->keybinds_ini_path = text_or_null(g_rui_keybinds_path.c_str());
    g->offers_input_source = 1;
    g->offers_pad_mode = 1 - (pad_mode_locked ? 1 : 0);
    g->default_pad_mode = default_pad_mode;
    g->device_locked = device_locked ? 1 : 0;
    g->aspect_mask = 0;
    g->offers_window_size = 1;
    g->offers_renderer = 1;
    g->offers_supersampling = g->offers_antialiasing = g->offers_texture_filtering = 0;
    g->offers_screen_model = g->offers_frame_interpolation = g->offers_spu_hq = g->offers_skip_fmv = 0;
    g->bios_selectable = psx_bios_has_selectable();
    g->offers_deadzone = 1;
    g->media_word = "Disc";
    if (languages && language_count >= 1) {
        g->languages = languages;
        g->language_count = language_count;
    } else {
        g->languages = nullptr;
        g->language_count = 0;
    }
    g->verify_disc = ae_disc_verify;
    g->inspect_memcard = ae_memcard_inspect;
    g->renderer_labels = kPsxRendererLabels;
    g->renderer_count = 2 + (vulkan_available ? 1 : 0);
    g->offers_rom_patch = 0;
    g->netplay_callbacks = nullptr;
    g->netplay_callbacks_enabled = 0;
    g->netplay_callbacks_text = nullptr;
    g->verify_bios = ae_bios_verify;
    g->mod_provider = HalcyneV4::mod_runtime_launcher_provider();
    g->offers_rewind = 0;
    g->offers_vsync = 1;
    g->offers_shortcut_bindings = 1;
    g->shortcut_labels = kPsxHostShortcutLabels;
    g->shortcut_count = 4;
    g->offers_fmv_filter = 0;

    // Shortcut defaults: without a direct shortcut but with select chords the launcher keeps the
    // player's own bindings as its defaults.
    const int t = g_title_direct_shortcut;
    const bool s = g_title_select_shortcuts != 0;
    g->shortcut_key_defaults = nullptr;
    g->shortcut_pad_defaults = nullptr;
    g->direct_shortcut_slot = 0;
    if (!(t < 0 && s)) {
        static const i32 k_chords[4] = {1272, 2040, 1528, 0};
        for (int i = 0; i < 16; ++i) {
            s_key_defaults[i] = 0;
            s_pad_defaults[i] = 0;
        }
        for (int i = 0; i < 4; ++i) {
            if (i == t)
                s_pad_defaults[i] = title_pad_default(g_title_direct_button);
            else if (s)
                s_pad_defaults[i] = k_chords[i];
        }
        g->shortcut_key_defaults = s_key_defaults;
        g->shortcut_pad_defaults = s_pad_defaults;
        if (t >= 0) g->direct_shortcut_slot = t + 1;
    }
    g->fast_forward_min = 10;
    g->fast_forward_max = 50;
    g->window_icon_path = psx_window_icon_path(g_lnch_argv0.empty() ? nullptr : g_lnch_argv0.c_str()).c_str();
    g->offers_scanlines = 0;
    g->offers_render_pipeline = g_offer_render_pipeline;
    g->on_netplay_lobby_view = nullptr;
    if (const PSXModNetplayProfile* p = psx_mod_netplay_profile(); p && p->settings_package && *p->settings_package)
        g->on_netplay_lobby_view = lobby_view;
    g->fast_forward_speed_fixed = 10;
    g->disc_selection_locked = HalcyneV4::regional::disc_selection_locked() ? 1 : 0;
    const std::filesystem::path& root = HalcyneV4::regional::root();
    if (!root.empty() && s_regional_artwork.empty()) s_regional_artwork = (root / "artwork").string();
    g->artwork_dir = root.empty() ? nullptr : text_or_null(s_regional_artwork.c_str());
    g->quick_controls = g_launcher_quick_controls;
    g->hide_linear_filter = 1;
    g->offers_vsync_modes = 1;
    g->offers_pipeline_controls = 1;
    g->memcard_slot_count = 2;
    g_lnch_netplay_available = false;
}
