// Stand-ins for the other consoles' binding stores, which this edition does not open yet.
#include "launcher/launcher_model.h"

void launcher_binds_set_zapper(LauncherModel*, int, int) {}
