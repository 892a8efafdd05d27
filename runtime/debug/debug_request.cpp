// The debug server's request flag. A mod only records the wish here: starting the server (which
// opens a port) stays with debug_server_apply_request and the user's own settings.
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/debug/debug_server.h"

namespace {
int s_requested = 0;
}

int debug_server_request(int on) {
    s_requested = on ? 1 : 0;
    return s_requested;
}

int debug_server_requested() {
    const char* text = psx_env_str("PSX_DEBUG_SERVER");
    if (text && std::strcmp(text, "1") == 0) return 1;
    if (text && std::strcmp(text, "0") == 0) return 0;
    return s_requested;
}
