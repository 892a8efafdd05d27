// The fatal halt: records why emulation stopped and ends the process.
#include <cstdio>
#include <cstdlib>

#include "psx_cpu.h"
#include "runtime/core/log.h"

void psx_fatal_halt(const char* message) {
    psx_log_error("FATAL: %s", message ? message : "(fatal)");
    std::fflush(nullptr);
    std::_Exit(1);
}
