// The fatal halt: the machine stops for good, the last-run report and the fatal freeze dump say
// why, and a running debug server keeps answering questions about the frozen machine.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "psx_cpu.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/log.h"

std::atomic<const char*> g_psx_fatal_reason{nullptr};

namespace {
std::atomic<int> s_halted{0};
}

void psx_fatal_halt(const char* message) {
    if (s_halted.exchange(1) == 0) {
        const char* reason = message ? message : "(fatal)";
        const char* none = nullptr;
        g_psx_fatal_reason.compare_exchange_strong(none, reason);
        psx_crash_trace_dump(reason, nullptr);
        freeze_heartbeat_fatal_dump(reason);
    }
    const char* reason = g_psx_fatal_reason.load();
    const int port = g_psx_debug_hooks.server_port();
    if (port < 0) {
        // The exit handler leaves the report alone: a fatal reason is set.
        psx_log_error("FATAL: %s", reason ? reason : "(fatal)");
        std::fflush(nullptr);
        g_psx_debug_hooks.fatal_notice(reason ? reason : "(fatal)");
        std::exit(1);
    }
    std::fprintf(stderr,
                 "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem "
                 "ring queries.\n",
                 reason ? reason : "(fatal)", port);
    std::fflush(stderr);
    const timespec ms{0, 1000000};
    for (;;) {
        debug_server_poll();
        nanosleep(&ms, nullptr);
    }
}
