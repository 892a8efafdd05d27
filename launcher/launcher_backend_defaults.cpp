// What the frame loop calls for the launcher's dormant screens and features: this edition has no
// netplay table, so each answers as absent.
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_view.h"

// Dormant netplay screens: reached only with a netplay callback table, which this edition never has.
void draw_lobby_footer(LauncherModel*, const LauncherTheme*) {}
