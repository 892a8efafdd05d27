// PLACEHOLDER mod-plan answers to the session until the mod runtime exists: no derived disc.
// The real module replaces these lines and deletes them here.
#include "runtime/plugin/mod_session.h"

namespace HalcyneV4 {

std::filesystem::path mod_runtime_effective_disc_path() { return {}; }

}  // namespace HalcyneV4
