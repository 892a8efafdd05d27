// The replay catch-up of a rollback session: this build has none, so every frame is presented.
#include "runtime/netplay/netplay.h"

int netplay_replay_catchup_should_live_present() { return 1; }

