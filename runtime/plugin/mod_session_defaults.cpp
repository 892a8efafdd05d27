// PLACEHOLDER mod-session answers until the mod runtime's commit, the plugin interface and the
// launcher's mod options exist.
// The real modules replace these lines and delete them here.
#include "runtime/plugin/mod_session.h"
#include "runtime/session/launch_services.h"

// The launch road's calls: no texture bank, no live option.

int mod_texture_banks_begin_session(int) { return 1; }
void render_pass_reset_session() {}
