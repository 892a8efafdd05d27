// Which compiler tier the overlay compile command targets, decided once at start-up.
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/native/overlay_pipeline.h"

namespace {

int s_active = 1;

// The tier a name selects; 0 for a name that is none of them ("auto" included).
int named_tier(const char* name) {
    if (!name) return 0;
    if (std::strcmp(name, "gcc") == 0) return 1;
    if (std::strcmp(name, "tcc") == 0) return 3;
    if (std::strcmp(name, "auto-no-gcc") == 0) return 4;
    return 0;
}

}  // namespace

int overlay_backend_resolve(const char* backend, int gcc_ok) {
    int w = named_tier(backend);
    const char* e = psx_env_str("PSX_OVERLAY_BACKEND");
    if (e && *e && (named_tier(e) || std::strcmp(e, "auto") == 0)) w = named_tier(e);
    s_active = w == 1 ? 1 : w == 0 && gcc_ok ? 1 : 3;
    return s_active;
}

const char* overlay_backend_name(int value) {
    switch (value) {
    case 1: return "gcc";
    case 3: return "tcc";
    case 4: return "auto-no-gcc";
    default: return "auto";
    }
}

int overlay_backend_active() { return s_active; }
