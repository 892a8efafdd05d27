// The replay catch-up of a rollback session: this build has none, so every frame is presented.
#include "psx_types.h"
#include "runtime/session/session_services.h"
#include "runtime/session/launch_services.h"

int netplay_replay_catchup_should_live_present() { return 1; }

