// Stand-ins for the mouse-and-keyboard plugin's callbacks until its aiming is built: they leave
// the game as it is (filters let every guest function run, option changes are not taken).
#include "game/ovq_mkb.h"

namespace ovq_mkb {

void activate() {}
void deactivate() {}
void restored() {}
void input_context() {}
int sensitivity_changed(const char*, const char*) { return 0; }

int precise_view(CPUState*, u32) { return 0; }
int prepared_pitch(CPUState*, u32) { return 0; }
void direct_camera(CPUState*, u32) {}
void weapon_update(CPUState*, u32) {}

void selected_weapon(CPUState*, u32) {}
void sniper_controls(CPUState*, u32) {}
void firearm_focal(CPUState*, u32) {}
void tighten_reticle(CPUState*, u32) {}
void center_aim_target(CPUState*, u32) {}
void precise_shot(CPUState*, u32) {}
void scoped_origin(CPUState*, u32) {}
void direct_adjust(CPUState*, u32) {}
void native_reticle(CPUState*, u32) {}

}  // namespace ovq_mkb
