// Placeholders of the services the event drain calls, until their owners exist: no in-game
// menu sink, no disc changes. Save-state keys queue their request. (The session owns the
// teardown.)
#include "runtime/host/event_drain_services.h"
#include "runtime/savestate/requests.h"

int psx_host_input_sink_dispatch(const SDL_Event*) { return 0; }
void psx_crash_trace_set_exit_origin(const char*) {}
void netplay_soft_exit(const char*) {}
int psx_disc_tray_cycle(int, int) { return 1; }
int savestate_submit_slot(int slot, int is_load) {
    return is_load ? savestate_request_load(slot) : savestate_request_save(slot);
}
