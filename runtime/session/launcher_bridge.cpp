#include "runtime/session/launcher_bridge.h"

#include <cstring>

#include "launcher/recomp_launcher_c.h"
#include "runtime/session/session_state.h"

std::filesystem::path g_lnch_settings_path;
std::string g_lnch_lobby_url;
std::string g_lnch_argv0;
std::string g_lnch_expected_serial;
u32 g_lnch_expected_crc = 0;
bool g_lnch_has_crc = false;

// PLACEHOLDER until the launcher callbacks are built: every disc is refused.
int ae_disc_verify(const char* path, RecompLauncherCDiscVerify* record) {
    if (!path || !*path || !record) return 0;
    g_launcher_disc_path = path;
    std::memset(record, 0, sizeof *record);
    record->verdict = 3;
    return 1;
}
