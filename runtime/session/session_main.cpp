#include "runtime/session/session_main.h"

#include "runtime/core/log.h"

int psx_session_main(int, char**) {
    psx_log_init_streams();
    psx_log_error("no BIOS and no disc image given: nothing to run");
    return 2;
}
