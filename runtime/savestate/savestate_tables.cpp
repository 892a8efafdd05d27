// The save-state floor's filled tables.
#include "runtime/savestate/savestate_tables.h"

#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/slots.h"

namespace {
// Designated initialisers must keep the member order of SavestatePresenters, and a member left out
// would take its default without an error. Being constexpr, the table is filled before any code
// runs, so the reference returned below works even from a static initialiser.
constexpr SavestatePresenters k_savestate_presenters{
    .rewind_needs_present = psx_rewind_needs_present,
    .rewind_title_blocked = psx_rewind_title_blocked,
    .rewind_slide = psx_rewind_slide,
    .rewind_overlay_image = psx_rewind_overlay_image,
    .savestate_menu_needs_present = psx_savestate_menu_needs_present,
    .savestate_menu_overlay_image = psx_savestate_menu_overlay_image,
    .selfcheck_input_locked = psx_selfcheck_input_locked,
};
}  // namespace

const SavestatePresenters& savestate_floor_presenters() { return k_savestate_presenters; }

// Each call installs its own module's hooks; without one of them, those hooks stay as they were.
void savestate_floor_install_machine_hooks() {
    savestate_requests_install_hooks();
    psx_rewind_install_hooks();
    boot_state_install_hooks();
    savestate_slots_install_hooks();
}
