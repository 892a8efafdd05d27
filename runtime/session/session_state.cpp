/*
 * Gives each session value its one definition: the numbers are constant-initialised, while the
 * strings, paths and maps are built during static initialisation, so a static constructor in
 * another file cannot count on them; session_state_test.cpp repeats these start values and must
 * change with them.
 */
#include "runtime/session/session_state.h"

int g_video_accurate_blending = 1;
int g_video_aniso = 1;
int g_video_pgxp_position_fallback = 1;
float g_video_pgxp_tolerance = 0.5f;
float g_video_pgxp_depth_threshold = 4096.0f;
int g_offer_render_pipeline = 1;

int g_title_select_shortcuts = 1;
int g_title_direct_shortcut = -1;
int g_title_direct_button = -1;

bool s_dazedude_allowed = true;
int g_disc_failure_code = 4;

int g_mod_disc_instant_rate = -1;
int g_mod_disc_speed_divisor = -1;
int g_mod_load_release_frames = -1;
int g_mod_load_wall_multiplier = -1;

std::string s_picker_game_name = "Halcyne";
std::string s_bundled_bios_rel = "bios/dazedude.bin";
std::string s_bios_exe_dir;
std::unordered_map<std::string, std::string> g_disc_serials;
std::unordered_map<std::string, std::string> g_disc_netplay_fps;
std::string g_session_disc_fp;
std::filesystem::path g_launcher_disc_path;
std::filesystem::path g_overlay_settings_path;
