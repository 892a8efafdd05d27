// Plugin input for the two pad ports: controller sources that stand in for a player's devices,
// pad transforms that rewrite a player's finished sample, and the per-port merge the host input
// runs through its table of operations. Whatever a plugin answers is checked; an invalid answer
// never reaches the console but the neutral state in its place, reported at the 1st and every
// 600th time.
#include "mod_system/plugin/pad_ext.h"

#include <cstdio>

#include "mod_system/plugin/host_enh.h"
#include "runtime/devices/sio.h"

namespace {

// The sizes a plugin must put in struct_size. A structure of another size is refused before its
// other fields are used.
constexpr u32 k_state_size = sizeof(PSXModControllerState);
constexpr u32 k_output_size = sizeof(PSXModPadOutput);
constexpr u32 k_transform_size = sizeof(PSXModPadTransform);
constexpr u32 k_report_every = 600;

// Buttons are active low, so 0xFFFF means nothing is pressed; 0x80 is the centre of a stick axis.
// The state reports itself as analog.
constexpr PSXModControllerState k_neutral_state{k_state_size, 0xFFFF, 0x80, 0x80, 0x80, 0x80, 1};

// One player's source and its answer for the current host frame. s_release says that the source is
// gone but the game side has yet to see one neutral frame, without which its last buttons could
// appear held. s_release and s_source are never both set.
struct SourceSlot {
    PsxModControllerSourceCallback s_source = nullptr;
    // What the plugin says about its device. Sampling does not look at it: a source marked as not
    // connected is still asked.
    u8 s_connected = 0;
    u8 s_release = 0;
    PSXModControllerState s_cache{};
    u8 s_cache_valid = 0;
    // Belongs to the cached state, so a second sample in the same frame reports the release again
    // although s_release is already cleared.
    u8 s_cache_released = 0;
    u32 s_bad_count = 0;
};

// One player's transform. Unlike a source it has no cache, so each run calls the callback.
// s_release has the same meaning as for a source.
struct TransformSlot {
    PSXModPadTransform s_xf{};
    u8 s_active = 0;
    u8 s_release = 0;
    u32 s_bad_count = 0;
};

// Indexed by player, 0 or 1; the functions that take a player refuse larger numbers before they
// index.
SourceSlot s_sources[2];
TransformSlot s_transforms[2];

// The fields are wider than the values they carry, so each is checked against its real range:
// buttons in 16 bits, sticks in 8, analog 0 or 1.
bool state_valid(const PSXModControllerState& s) {
    return s.struct_size == k_state_size && s.buttons <= 0xFFFF && s.lx <= 255 && s.ly <= 255 && s.rx <= 255 &&
           s.ry <= 255 && s.analog <= 1;
}

// The source's answer as delivered: checked, sticks centred for a digital state.
PSXModControllerState ask_source(u32 player, SourceSlot& slot) {
    // Filled in before the call, struct_size included, so a callback need write only the fields it
    // changes.
    PSXModControllerState st = k_neutral_state;
    // A 0 answer gives a fresh neutral state, dropping whatever the callback wrote to st. It does
    // not count as an invalid answer.
    if (!slot.s_source(&st)) return k_neutral_state;
    if (!state_valid(st)) {
        // The old count is tested and the new one printed: counts 0 and 600 report as "1 so far"
        // and "601 so far".
        if (slot.s_bad_count++ % k_report_every == 0)
            std::fprintf(stderr,
                         "halcyne: mod controller source (player %u) returned an invalid state (struct_size %u, "
                         "expected %u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so "
                         "far)\n",
                         player, st.struct_size, k_state_size, st.buttons, st.lx, st.ly, st.rx, st.ry, st.analog,
                         slot.s_bad_count);
        return k_neutral_state;
    }
    if (!st.analog) st.lx = st.ly = st.rx = st.ry = 0x80;
    return st;
}

// Keeps the type it is given, so that going neutral does not also change the kind of pad.
PSXModPadOutput neutral_output(u32 type) { return {k_output_size, 0xFFFF, type, {0x80, 0x80, 0x80, 0x80}, 0, 0, 0}; }

bool output_valid(const PSXModPadOutput& o, u32 allowed) {
    // The type is checked against 3 before it is used as a shift count. With allowed 0x3, type 2
    // gives 0x3 & 0x4 = 0 and is refused.
    if (o.struct_size != k_output_size || o.buttons > 0xFFFF || o.type > 3 || !(allowed & (1u << o.type))) return false;
    for (u32 v : o.stick)
        if (v > 255) return false;
    return o.negcon_1 <= 255 && o.negcon_2 <= 255 && o.negcon_3 <= 255;
}

}  // namespace

int psx_mod_set_controller_source(u32 player, PsxModControllerSourceCallback callback) {
    if (player > 1) return 0;
    SourceSlot& slot = s_sources[player];
    // A new source cancels an owed release, since its own state follows at once. Clearing a port
    // that has no source leaves s_release as it was, so a second removal does not lose the owed
    // frame.
    if (callback)
        slot.s_release = 0;
    else if (slot.s_source)
        slot.s_release = 1;
    slot.s_source = callback;
    slot.s_connected = callback ? 1 : 0;
    // Dropping the cache makes the change count at the next sample, even within the same host
    // frame.
    slot.s_cache_valid = slot.s_cache_released = 0;
    slot.s_bad_count = 0;
    return 1;
}

int psx_mod_set_controller_source_connected(u32 player, u32 connected) {
    if (player > 1 || !s_sources[player].s_source || connected > 1) return 0;
    s_sources[player].s_connected = static_cast<u8>(connected);
    return 1;
}

int mod_controller_source_present(u32 player) { return player <= 1 && s_sources[player].s_source ? 1 : 0; }
int mod_controller_source_connected(u32 player) {
    return player <= 1 && s_sources[player].s_source && s_sources[player].s_connected ? 1 : 0;
}

void mod_controller_source_reset() {
    for (SourceSlot& slot : s_sources) {
        // Read before the slot is overwritten. A frame is owed if a source was in force or an
        // earlier release has not been taken yet.
        const u8 owed = slot.s_source ? 1 : slot.s_release;
        slot = SourceSlot{};
        slot.s_release = owed;
    }
}

// To be called once per host frame before sampling; otherwise a port would keep delivering its
// first cached answer.
void mod_controller_source_begin_frame() {
    for (SourceSlot& slot : s_sources) slot.s_cache_valid = 0;
}

// Gives the same answer for the whole host frame: the first call fills the cache, later ones copy
// it. A null state or a player above 1 gives 0 with *released already set to 0.
int mod_controller_source_sample(u32 player, PSXModControllerState* state, int* released) {
    if (released) *released = 0;
    if (!state || player > 1) return 0;
    SourceSlot& slot = s_sources[player];
    if (!slot.s_cache_valid) {
        PSXModControllerState delivered = k_neutral_state;
        u8 was_release = 0;
        if (slot.s_release) {
            // The debt is paid once; the cache carries the neutral state through the rest of this
            // frame.
            slot.s_release = 0;
            was_release = 1;
        } else if (slot.s_source) {
            delivered = ask_source(player, slot);
        } else {
            // Nothing is cached for an empty port, so a source installed later in the same frame
            // is still asked.
            return 0;
        }
        slot.s_cache = delivered;
        slot.s_cache_released = was_release;
        slot.s_cache_valid = 1;
    }
    *state = slot.s_cache;
    if (released) *released = slot.s_cache_released;
    return 1;
}

int psx_mod_set_pad_transform(u32 player, const PSXModPadTransform* transform) {
    if (player > 1) return 0;
    TransformSlot& slot = s_transforms[player];
    if (!transform) {
        // Owed only if a transform was in force; repeating the removal neither adds a frame nor
        // loses one.
        if (slot.s_active) slot.s_release = 1;
        slot.s_active = 0;
        slot.s_xf = PSXModPadTransform{};
        return 1;
    }
    const PSXModPadTransform& t = *transform;
    // The initial type must be one of the allowed ones: allowed 0x2 with initial 0 gives 0x2 & 0x1
    // = 0 and is refused, 0x3 with initial 1 passes. The range check comes first and keeps the
    // shift small.
    const bool ok = t.struct_size == k_transform_size && t.callback && t.allowed_types >= 1 &&
                    t.allowed_types <= 15 && t.initial_type <= 3 && (t.allowed_types & (1u << t.initial_type));
    if (!ok) {
        std::fprintf(stderr,
                     "halcyne: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                     "allowed_types 0x%x, initial_type %u\n",
                     player, t.struct_size, k_transform_size, t.callback ? "set" : "NULL", t.allowed_types,
                     t.initial_type);
        // The slot is untouched up to here, so a refused description leaves the earlier transform
        // running.
        return 0;
    }
    // The description is copied, so the caller's structure need not outlive the call.
    slot.s_xf = t;
    slot.s_active = 1;
    slot.s_release = 0;
    slot.s_bad_count = 0;
    return 1;
}

void mod_pad_transform_reset() {
    for (TransformSlot& slot : s_transforms) {
        // As for sources, the debt is worked out before the slot is cleared.
        const u8 owed = slot.s_active ? 1 : slot.s_release;
        slot = TransformSlot{};
        slot.s_release = owed;
    }
}

int mod_pad_transform_initial_type(u32 player) {
    // -1 stands for no transform, as 0 is itself a valid type.
    if (player > 1 || !s_transforms[player].s_active) return -1;
    return static_cast<int>(s_transforms[player].s_xf.initial_type);
}

// Returns 1 whenever *out was filled, also when the callback changed nothing or its answer was
// replaced by neutral. 0 leaves *out alone.
int mod_pad_transform_run(u32 player, const PSXModPadFrame* frame, PSXModPadOutput* input, PSXModPadOutput* out) {
    if (player > 1 || !frame || !out) return 0;
    TransformSlot& slot = s_transforms[player];
    if (!slot.s_active) {
        if (!slot.s_release) return 0;
        slot.s_release = 0;
        *out = neutral_output(frame->type);
        return 1;
    }
    PSXModPadOutput proposed =
        input ? *input
              : PSXModPadOutput{k_output_size, frame->buttons, frame->type,
                                {frame->stick[0], frame->stick[1], frame->stick[2], frame->stick[3]}, 0, 0, 0};
    // The callback writes into `proposed`, so this copy is what a 0 answer returns, whatever was
    // written before.
    const PSXModPadOutput unchanged = proposed;
    if (!slot.s_xf.callback(frame, &proposed, &slot.s_xf, player)) {
        *out = unchanged;
        return 1;
    }
    if (output_valid(proposed, slot.s_xf.allowed_types)) {
        *out = proposed;
        return 1;
    }
    if (slot.s_bad_count++ % k_report_every == 0)
        std::fprintf(stderr,
                     "halcyne: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                     "buttons 0x%x); delivering neutral (%u so far)\n",
                     player, proposed.struct_size, proposed.type, proposed.buttons, slot.s_bad_count);
    *out = neutral_output(frame->type);
    return 1;
}
