// Placeholder overrides until the mod runtime exists: any override naming its package,
// feature (and option) is accepted and has no effect. The real module replaces these lines.
#include "runtime/plugin/mod_launcher.h"

namespace {
bool named(const char* s) { return s && *s; }
}  // namespace

int psx_mod_launcher_override_feature(const char* package, const char* feature, int) {
    return named(package) && named(feature);
}

int psx_mod_launcher_override_option(const char* package, const char* feature, const char* option,
                                     const char* value) {
    return named(package) && named(feature) && named(option) && value;
}
