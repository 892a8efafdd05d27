// Placeholder of the plugin host's pad merge until it exists: no controller sources and no pad
// transforms, so a port's pad is the host's local capture, with the local mouse folded into
// port 0's right stick.
#include "runtime/devices/sio.h"
#include "runtime/plugin/pad_ext.h"

int pad_ext_resolve(const PadExtHostOps* ops, u32 port, PsxNetPad* out) {
    if (!ops || !out || port > 1) return 0;
    const int guard = ops->guard_active(ops->context, port);
    if (!ops->capture_local(ops->context, port, out, guard)) return 0;
    if (port == 0) {
        if (!guard && out->type != PAD_TYPE_NEGCON) {
            ops->mouse_fold(ops->context, out->valid, out->type, &out->buttons, &out->stick[2], &out->stick[3]);
        } else {
            ops->mouse_reset(ops->context);
        }
    }
    return 1;
}

int pad_ext_live(const u32 reasons[11]) {
    for (int i = 0; i < 11; ++i)
        if (reasons[i]) return 0;
    return 1;
}

int mod_controller_source_sample(u32, PSXModControllerState*, int* release) {
    if (release) *release = 0;
    return 0;
}
int mod_controller_source_present(u32) { return 0; }
int mod_controller_source_connected(u32) { return 0; }
int mod_pad_transform_initial_type(u32) { return -1; }
int mod_pad_transform_run(u32, const PsxPadTransformFrame*, PsxPadTransformOutput*, PsxPadTransformOutput*) {
    return 0;
}
