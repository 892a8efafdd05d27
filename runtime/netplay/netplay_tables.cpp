// Netplay's filled tables.
#include "runtime/netplay/netplay_tables.h"

#include "runtime/bus/machine_hooks.h"
#include "runtime/netplay/netplay.h"

namespace {
// Holds function addresses, not values, so a host that calls an entry gets the session's answer at
// that moment.
constexpr NetplayInput k_netplay_input{
    .netplay_active = psx_netplay_active,
    .netplay_resimulating = psx_netplay_is_resimulating,
    .netplay_local_port = psx_netplay_local_port,
    .netplay_input_player = psx_netplay_input_player,
};
}  // namespace

const NetplayInput& netplay_floor_input() { return k_netplay_input; }
