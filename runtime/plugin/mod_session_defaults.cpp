// PLACEHOLDER mod-session answers until the mod runtime's commit, the plugin interface and the
// launcher's mod options exist.
// The real modules replace these lines and delete them here.
#include "runtime/plugin/mod_session.h"
#include "runtime/session/launch_services.h"

namespace HalcyneV4 {

void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}

}  // namespace HalcyneV4

// The launch road's calls: no live option.

namespace HalcyneV4 {
void mod_runtime_end_netplay() {}
}  // namespace HalcyneV4
void render_pass_reset_session() {}
