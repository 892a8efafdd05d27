// The lobby room's "Lobby Settings" and "Lobby Mods" popups.
#include "launcher/netplay_lobby.h"

// Stand-ins until the popups' contents land: nothing is drawn.
void draw_lobby_settings_popup(LauncherModel*, const LauncherTheme&, const RecompLauncherCNetplayCallbacks*, bool) {}
void draw_lobby_mods_popup(LauncherModel*, const LauncherTheme&, const RecompLauncherCNetplayCallbacks*, bool) {}
