// The host's external-pad resolver: a port's pad built from the host's own operations, which
// merge the plugin services (controller sources, pad transforms) into the local devices.
#pragma once

#include "psx_mod_plugin.h"
#include "psx_types.h"

struct PsxPadSample;

// The host's operations, in this order, each given the context first and a port 0..1.
struct PadExtHostOps {
    void* context;  // always null
    int (*guard_active)(void* ctx, u32 port);
    int (*capture_local)(void* ctx, u32 port, PsxPadSample* pad, int guard);
    int (*source_sample)(void* ctx, u32 port, PSXModControllerState* state, int* release);
    int (*source_release)(void* ctx, u32 port, PsxPadSample* pad);
    void (*source_resolve)(void* ctx, u32 port, const PSXModControllerState* state, int guard, PsxPadSample* pad);
    void (*mouse_reset)(void* ctx);
    void (*mouse_fold)(void* ctx, int valid, int type, u16* buttons, u8* rx, u8* ry);
    void (*host_extras)(void* ctx, u32 port, u32* flags, u8* l2, u8* r2);
    int (*pad_transform)(void* ctx, u32 port, const PSXModPadFrame* frame, PSXModPadOutput* host_out,
                         PSXModPadOutput* out);
    int (*host_pad)(void* ctx, u32 port, u16* buttons, u8 sticks[4]);
};

// Builds port 0/1's pad from the host operations: a controller source merged with the local
// devices, or the local capture, then the port's pad transform; non-zero when a pad was produced.
int pad_ext_resolve(const PadExtHostOps* ops, u32 port, PsxPadSample* out);
// True when every one of the eleven reasons is 0.
int pad_ext_live(const u32 reasons[11]);
