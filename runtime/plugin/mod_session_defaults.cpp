// PLACEHOLDER mod-plan answers to the session until the mod runtime exists: no derived disc.
// The real module replaces these lines and deletes them here.
#include "runtime/plugin/mod_session.h"

namespace HalcyneV4 {

std::filesystem::path mod_runtime_effective_disc_path() { return {}; }

}  // namespace HalcyneV4

namespace HalcyneV4 {

// Accepted, with no packages to offer.
bool mod_runtime_initialize(const std::filesystem::path&, const std::string&, u32, const std::filesystem::path&,
                            std::string&) {
    return true;
}
void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}

}  // namespace HalcyneV4
