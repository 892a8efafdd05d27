// The per-port merge of a controller source, the local devices and a pad transform, run through
// the host's table of operations.
#include "runtime/host/pad_ext_resolve.h"

#include "runtime/devices/sio.h"

namespace {

constexpr u32 k_frame_size = sizeof(PSXModPadFrame);
constexpr u32 k_output_size = sizeof(PSXModPadOutput);

// Neutral input for a pad type. Button bits are active low, so 0xFFFF means none pressed. On a
// neGcon only stick[0] is a centred axis; the other three are pressures that rest at 0, and 0x80
// there would read as half pressed.
void centre_pad(PsxPadSample* pad, u8 type) {
    pad->buttons = 0xFFFF;
    pad->type = type;
    if (type == PAD_TYPE_NEGCON) {
        pad->stick[0] = 0x80;
        pad->stick[1] = pad->stick[2] = pad->stick[3] = 0;
    } else {
        pad->stick[0] = pad->stick[1] = pad->stick[2] = pad->stick[3] = 0x80;
    }
}

// The neGcon pressures are stored in the order 3, 1, 2 after the twist axis. Types without sticks
// get centred values, whatever the transform left in its stick fields.
void take_output(PsxPadSample* pad, const PSXModPadOutput& o) {
    pad->buttons = static_cast<u16>(o.buttons);
    pad->type = static_cast<u8>(o.type);
    switch (o.type) {
        case PAD_TYPE_NEGCON:
            pad->stick[0] = static_cast<u8>(o.stick[0]);
            pad->stick[1] = static_cast<u8>(o.negcon_3);
            pad->stick[2] = static_cast<u8>(o.negcon_1);
            pad->stick[3] = static_cast<u8>(o.negcon_2);
            break;
        case PAD_TYPE_ANALOG:
        case PAD_TYPE_JOGCON:
            for (int i = 0; i < 4; ++i) pad->stick[i] = static_cast<u8>(o.stick[i]);
            break;
        default:
            pad->stick[0] = pad->stick[1] = pad->stick[2] = pad->stick[3] = 0x80;
            break;
    }
}

}  // namespace

// Returns 1 when `out` holds a sample for the port, 0 on bad arguments or when neither a source
// nor a local device supplies one. Except for capture_local, each operation may be null and its
// step is then skipped.
int pad_ext_resolve(const PadExtHostOps* ops, u32 port, PsxPadSample* out) {
    if (!ops || !ops->capture_local || !out || port > 1) return 0;
    void* const ctx = ops->context;
    const int guard = ops->guard_active ? ops->guard_active(ctx, port) : 0;
    auto mouse_reset = [&] {
        if (port == 0 && ops->mouse_reset) ops->mouse_reset(ctx);
    };
    PSXModControllerState state{};
    int released = 0;
    const bool from_source = ops->source_sample && ops->source_sample(ctx, port, &state, &released);
    if (from_source) {
        // A released source ends the call here: no merge with local input, no transform and no
        // mouse fold.
        if (released) {
            if (ops->source_release) ops->source_release(ctx, port, out);
            mouse_reset();
            return 1;
        }
        PsxPadSample local{};
        const bool has_local = ops->capture_local(ctx, port, &local, guard) != 0;
        // With active-low bits, AND joins the presses of both: 0xFFFE & 0xBFFF = 0xBFFE, two
        // buttons held.
        out->buttons = static_cast<u16>(has_local ? state.buttons & local.buttons : state.buttons);
        if (ops->source_resolve) ops->source_resolve(ctx, port, &state, guard, out);
    } else if (!ops->capture_local(ctx, port, out, guard)) {
        mouse_reset();
        return 0;
    }

    if (ops->pad_transform) {
        PSXModPadFrame frame{k_frame_size, port, out->buttons, {out->stick[0], out->stick[1], out->stick[2], out->stick[3]},
                             out->type, 0, 0, 0};
        PSXModPadOutput input{k_output_size, out->buttons, out->type,
                              {out->stick[0], out->stick[1], out->stick[2], out->stick[3]}, 0, 0, 0};
        // Only `frame` takes these host values; `input` keeps the resolved digital pad, so the
        // transform sees both.
        if (out->type == PAD_TYPE_DIGITAL && !guard && !from_source && ops->host_pad) {
            u16 buttons = 0;
            u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
            if (ops->host_pad(ctx, port, &buttons, sticks)) {
                frame.buttons = buttons;
                for (int i = 0; i < 4; ++i) frame.stick[i] = sticks[i];
            }
        }
        if (ops->host_extras) {
            u8 left = 0, right = 0;
            ops->host_extras(ctx, port, &frame.flags, &left, &right);
            frame.left_trigger = left;
            frame.right_trigger = right;
        }
        // Set after host_extras, which receives a pointer to the flags and could overwrite the
        // bit.
        if (from_source) frame.flags |= 8;
        if (guard) frame.left_trigger = frame.right_trigger = 0;
        // Starting from `input` means fields the transform leaves alone keep the resolved pad's
        // values.
        PSXModPadOutput result = input;
        if (ops->pad_transform(ctx, port, &frame, &input, &result)) {
            // Under guard only the type is taken from the result, so a transform can change the
            // kind of pad but cannot let input through.
            if (guard)
                centre_pad(out, static_cast<u8>(result.type));
            else
                take_output(out, result);
        }
    }

    if (port == 0) {
        // The fold writes stick[2] and stick[3], which on a neGcon are button pressures rather
        // than an axis pair, so mouse movement would press buttons.
        if (guard || out->type == PAD_TYPE_NEGCON) {
            mouse_reset();
        } else if (ops->mouse_fold) {
            ops->mouse_fold(ctx, out->valid, out->type, &out->buttons, &out->stick[2], &out->stick[3]);
        }
    }
    return 1;
}

// Live only when all eleven reasons are zero. The array parameter is really a pointer, so the
// caller must supply eleven entries; null counts as not live.
int pad_ext_live(const u32 reasons[11]) {
    if (!reasons) return 0;
    for (int i = 0; i < 11; ++i)
        if (reasons[i]) return 0;
    return 1;
}
