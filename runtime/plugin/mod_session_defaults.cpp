// PLACEHOLDER mod-session answers until the render passes exist.
// The real modules replace these lines and delete them here.
#include "runtime/plugin/mod_session.h"

// The launch road's and the mod runtime's call: no render pass.
void render_pass_reset_session() {}
