#include <cstdio>

#include "runtime/savestate/netplay.h"
#include "runtime/savestate/netplay_config.h"
#include "runtime/session/launch.h"
#include "runtime/session/session_services.h"

int host_pause_refuse_netplay(const char*) { return psx_netplay_active() ? 1 : 0; }

const char* netplay_start_failure(int code, const PsxNetplayConfig& config) {
    static char why[192];
    char detail[192] = "";
    netplay_start_failure_text(code, 0, config.bind, config.peer, -1, 0, detail, why, sizeof why);
    const bool has_detail = detail[0] != '\0';
    std::fprintf(stderr, "halcyne: netplay start failed (%d) \xE2\x80\x94 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code, why,
                 has_detail ? " [system: " : "", has_detail ? detail : "", has_detail ? "]" : "", config.slot,
                 config.bind, config.peer);
    return why;
}
