// The game description the launcher receives: the platform block, the rows it offers, the option
// lists, the callbacks and the shortcut defaults.
#include <string>

#include "launcher/recomp_launcher_c.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/host/game_window.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

namespace {

// The shared launcher interface knows several consoles; this program is always the PlayStation.
struct PlatformBlock {
    // Spellings of the platform that lps_streq_ci is asked about in turn; one accepted spelling is
    // enough to use the name and code below.
    const char* aliases[3];
    const char* name;
    const char* code;
};
const PlatformBlock k_psx_block = {{"psx", "ps1", "playstation"}, "PLAYSTATION", "psx"};

// Live for the whole run: the launcher keeps pointers into them.
i32 s_key_defaults[16];
i32 s_pad_defaults[16];
// Filled at most once, on the first call that finds a regional root, because the launcher is
// handed its c_str() and rebuilding the string could move the text.
std::string s_regional_artwork;

// Adapts the launcher's two-argument callback to the mod service: any nonzero first argument
// becomes true, and the second is ignored.
void lobby_view(int entered, int) { mod_services().set_netplay_lobby_view(entered != 0); }

// Folds null and "" into null, so the launcher has one form of "not given" to test. The pointer
// returned is the caller's own, so that text has to outlive the launcher's use of it.
const char* text_or_null(const char* s) { return s && *s ? s : nullptr; }

}  // namespace

void ae_fill_psx_launcher_game_info(RecompLauncherCGameInfo* g, const char* title, const char* region_label,
                                    int players, int vulkan_available, int pad_mode_locked, int device_locked,
                                    int default_pad_mode, const char* const* languages, int language_count) {
    // A null target ends the call before the globals further down are touched as well.
    if (!g) return;
    g->title = text_or_null(title);
    g->region_label = text_or_null(region_label);
    g->rom_crc32 = 0;  // a disc carries no cartridge fingerprint
    g->rom_sha1 = nullptr;
    g->offers_widescreen = 0;
    g->player_count = players;
    g->offers_msu1 = 0;
    g->native_save_path = nullptr;
    // If no alias is accepted, system_name and platform_code keep what the caller left there,
    // which is why the caller zeroes the struct first.
    for (const char* alias : k_psx_block.aliases) {
        if (lps_streq_ci(alias)) {
            g->system_name = k_psx_block.name;
            g->platform_code = k_psx_block.code;
            break;
        }
    }
    g->config_path = text_or_null(g_rui_config_ini_path.c_str());
    g->keybinds_path = text_or_null(g_rui_keybinds_path.c_str());
    // A locked title gives 0 and a free one 1. The default mode on the next line is passed in both
    // cases.
    g->offers_pad_mode = 1 - (pad_mode_locked ? 1 : 0);
    g->forced_pad_mode = default_pad_mode;
    (void)device_locked;  // the launcher has no locked-device switch
    g->analog_allowed = g_force_digital_pads ? 0 : 1;
    g->aspect_mask = 0;
    g->offers_window_size = 1;
    g->offers_renderer_choice = 1;
    g->offers_internal_resolution = g->offers_antialiasing = g->offers_texture_filter = 0;
    g->offers_screen_kind = g->offers_frame_interp = g->offers_skip_fmv = 0;
    g->requires_bios = psx_bios_has_selectable();
    g->coarse_deadzone = 1;
    g->media_word = "Disc";
    // Pointer and count change together: a null list or a count below 1 gives null and 0, so the
    // launcher never sees a count without a list.
    if (languages && language_count >= 1) {
        g->languages = languages;
        g->language_count = language_count;
    } else {
        g->languages = nullptr;
        g->language_count = 0;
    }
    g->verify_disc = ae_disc_verify;
    g->memcard_inspect = ae_memcard_inspect;
    g->renderer_labels = kPsxRendererLabels;
    // The count limits how many entries of kPsxRendererLabels are offered: 3 with Vulkan, 2
    // without.
    g->renderer_count = 2 + (vulkan_available ? 1 : 0);
    g->offers_rom_patch = 0;
    g->netplay = nullptr;
    g->netplay_available = 0;
    g->netplay_room_hint = nullptr;
    g->verify_bios = ae_bios_verify;
    g->mod_provider = mod_services().launcher_provider();
    g->offers_rewind = 0;
    g->offers_vsync = 1;
    g->bindings_per_game = 1;
    g->assist_names = kPsxHostShortcutLabels;
    g->assist_count = 4;
    g->offers_fmv_filter = 0;

    // Shortcut defaults: without a direct shortcut but with select chords the launcher keeps the
    // player's own bindings as its defaults.
    const int t = g_title_direct_shortcut;
    const bool s = g_title_select_shortcuts != 0;
    g->assist_key_table = nullptr;
    g->assist_pad_table = nullptr;
    g->assist_pad_capture_action = 0;
    // The tables stay null only for t < 0 with select chords. With t = 2 and chords on, slot 2
    // gets the title's button, slots 0 and 1 get 1272 and 2040, and slot 3 gets 0. With t < 0 and
    // no chords, both tables are handed over all zero.
    if (!(t < 0 && s)) {
        static const i32 k_chords[4] = {1272, 2040, 1528, 0};
        // The arrays are static, so values from an earlier call would survive without this reset.
        // The key table gets nothing but these zeros.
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
        g->assist_key_table = s_key_defaults;
        g->assist_pad_table = s_pad_defaults;
        // The action number is one-based because 0 already means no capture: t = 2 gives 3.
        if (t >= 0) g->assist_pad_capture_action = t + 1;
    }
    g->fast_forward_min = 10;
    g->fast_forward_max = 50;
    g->icon_path = psx_window_icon_path(g_lnch_argv0.empty() ? nullptr : g_lnch_argv0.c_str()).c_str();
    g->offers_scanlines = 0;
    g->offers_render_pipeline = g_offer_render_pipeline;
    g->netplay_view_changed = nullptr;
    // The lobby callback is installed only when a netplay profile names a nonempty settings
    // package; otherwise it stays null.
    if (const PSXModNetplayProfile* p = psx_mod_netplay_profile(); p && p->settings_package && *p->settings_package)
        g->netplay_view_changed = lobby_view;
    g->fast_forward_scale = 10;
    g->media_locked = HalcyneV4::regional::disc_selection_locked() ? 1 : 0;
    const std::filesystem::path& root = HalcyneV4::regional::root();
    if (!root.empty() && s_regional_artwork.empty()) s_regional_artwork = (root / "artwork").string();
    g->locked_media_label = root.empty() ? nullptr : text_or_null(s_regional_artwork.c_str());
    g->quick_controls = g_launcher_quick_controls;
    g->hide_linear_filter = 1;
    g->offers_hd_textures = 1;
    g->offers_vrr = 1;
    g->offers_render_thread = 1;
    g->memcard_slots = 2;
    // A side effect beyond the struct: filling the description also resets this global.
    g_lnch_netplay_available = false;
}
