// Placeholders of the services the event drain calls, until their owners exist: no in-game
// menu sink, no disc changes, save-state requests only logged. (The session owns the teardown.)
#include <cstdio>

#include "runtime/host/event_drain_services.h"

int psx_host_input_sink_dispatch(const SDL_Event*) { return 0; }
void psx_crash_trace_set_exit_origin(const char*) {}
void netplay_soft_exit(const char*) {}
int psx_disc_tray_cycle(int, int) { return 1; }
int savestate_submit_slot(int slot, int is_load) {
    std::printf("halcyne: save-state slot %d %s requested (save states are not built)\n", slot,
                is_load ? "load" : "save");
    return 0;
}
