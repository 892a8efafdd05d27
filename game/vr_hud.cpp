// Wrist HUD panels from a black and white capture pair, and the scope's view, depth and fog.
#include "game/vr_hud.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/vr_command_args.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "psx_render_pose.h"
#include "runtime/common/env.h"
#include "runtime/xr/psx_openxr.h"

// Recovers colour and alpha for two HUD panels by comparing the same picture captured over black
// and over near-white, then hangs the panels on the player's hands as OpenXR surfaces. One global
// state carries a frame through its steps: the frame call clears the masks, set_native decodes the
// panels and sets ready bits, the damage call blends into the left panel, and prepare submits what
// is ready and records in the replacement mask what was accepted. Panel images are stored bottom
// row first. The scope functions at the end share none of this state and only do arithmetic on
// their arguments.
const VrHudRegion k_hud_regions[2] = {{8, 8, 112, 112}, {368, 8, 136, 40}};

namespace {

// Must hold the larger image: the left one takes 112 x 112 x 4 = 50176 bytes, the right one 136 x
// 40 x 4 = 21760.
constexpr u32 k_panel_stride = 71680;  // bytes between the two panel images
// The fewest pixels with alpha above 128 that a panel needs to be accepted, left then right. A
// region with next to nothing drawn in it is thereby refused.
constexpr u32 k_min_opaque[2] = {50, 5};
constexpr double k_panel_lift_m = 0.06, k_panel_size_m = 0.12;
constexpr u32 k_max_pose_age_ms = 100;

// Bit 0 of ready and replacement is the left panel, bit 1 the right. ready means decoded in this
// frame, replacement that the surface was accepted as well.
struct HudState {
    u8 pixels[2 * k_panel_stride] = {};
    u8 damage_pixels[112 * 112 * 4] = {};
    u8 mattes[2][k_hud_capture_bytes] = {};
    bool have_mattes = false;
    u32 white_level = 0;
    u32 ready = 0, replacement = 0;
    double pixel_aspect = 1.0;
    i32 last_health = 0;
    bool health_valid = false;
    bool native_damage_pending = false, native_damage_visible = false;
    u32 captures = 0, failures = 0;
};
// A megabyte of captures: on the heap, not in every program's image.
HudState& h = *new HudState;

u8* panel(u32 i) { return h.pixels + i * k_panel_stride; }

// The white capture's level, or 0 when the pair's first pixels are not black and a bright grey.
u32 white_level_of(const u8* black, const u8* white) {
    // The first pixel lies outside both regions, which start at 8, 8. It gives the bare background
    // level, which the alpha formula needs as its zero point.
    const u32 w = white[0];
    if (w < 240 || white[1] != w || white[2] != w) return 0;
    if (black[0] || black[1] || black[2]) return 0;
    return w;
}

u8 round_byte(double v) {
    const long r = std::lround(v);
    return static_cast<u8>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// round(value x 255 / alpha) capped at 255; 0 for alpha 0.
using UnpremultiplyTable = u8[256][256];
// Built on the first call and kept for the whole run. Indexed by alpha, then value: value 64 at
// alpha 128 gives 127.5, stored as 128, while value 200 gives 398, stored as 255.
const UnpremultiplyTable& unpremultiply_table() {
    static const UnpremultiplyTable* table = [] {
        // The array form of new makes t a pointer to the whole table, so that (*t)[a][v] indexes
        // it.
        auto* t = new UnpremultiplyTable[1];
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                const long c = a ? std::lround(v * 255.0 / a) : 0;
                (*t)[a][v] = static_cast<u8>(c > 255 ? 255 : c);
            }
        return t;
    }();
    return *table;
}

// An unset variable leaves the HUD on. Text that is not a number parses as 0 and turns it off.
bool wrist_hud_off() {
    const char* v = psx_env_str("PSX_VR_WRIST_HUD");
    return v && std::strtol(v, nullptr, 0) == 0;
}

// All four low flag bits must be set; a pose with only some of them is not used.
bool pose_ready(const PsxOpenXrHandPose& p) { return p.active && (p.flags & 0xFu) == 0xFu; }

bool add_surface(u32 slot, const PsxOpenXrHandPose& grip, u32 width, u32 height, double height_m) {
    PsxOpenXrSurface surface{};
    surface.size = sizeof surface;
    surface.slot = slot;
    surface.width = width;
    surface.height = height;
    surface.position_m[0] = grip.position_m[0];
    // The lift is added to the y coordinate as it is, not turned with the hand, so the panel stays
    // above the grip however the wrist is rolled.
    surface.position_m[1] = static_cast<float>(grip.position_m[1] + k_panel_lift_m);
    surface.position_m[2] = grip.position_m[2];
    for (int i = 0; i < 4; ++i) surface.orientation_xyzw[i] = grip.orientation_xyzw[i];
    surface.width_m = static_cast<float>(k_panel_size_m);
    surface.height_m = static_cast<float>(height_m);
    surface.pixels = panel(slot);
    return psx_mod_openxr_surface(&surface) != 0;
}

// True only when every byte was written and the close succeeded. On a failure the truncated or
// partly written file stays behind.
bool write_whole(const std::string& folder, const char* name, const u8* data, size_t size) {
    char path[2048];
    const int n = std::snprintf(path, sizeof path, "%s/%s", folder.c_str(), name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;  // refused, not cut
    // A link planted where a file goes is not followed out of the folder.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        // A signal may interrupt the write before any byte is taken; that is a retry, not an
        // error.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool closed = ::close(fd) == 0;
    return done == size && closed;
}

}  // namespace

bool osrv_vr_hud_decode_panel(const u8* black, const u8* white, u32 w, const VrHudRegion& r, u32 min_opaque,
                              u8* out) {
    // w is a divisor below, so 0 is refused. The region must lie wholly within the capture, as the
    // loops do no further range checks.
    if (!black || !white || !out || w == 0 || w > 255 || r.x + r.width > k_hud_capture_width ||
        r.y + r.height > k_hud_capture_height)
        return false;
    // Alpha by the summed difference for this white level, colour by alpha and value. A sum below
    // -6 (white darker than black: no matte) reads as -6, whose alpha is already the full 255.
    const double three_w = 3.0 * w;
    // One entry for each sum from -6 to 765 (3 x 255), stored 6 places up. At w = 240, a sum of 0
    // gives alpha 255, 360 gives 128, and 720 or more gives 0.
    u8 alpha_of[772];
    for (int sum = -6; sum <= 765; ++sum) {
        const long a = std::lround(255.0 * (three_w - sum) / three_w);
        alpha_of[sum + 6] = static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a);
    }
    const UnpremultiplyTable& unpremultiply = unpremultiply_table();
    bool exact = true;
    u32 opaque = 0;
    for (u32 y = 0; y < r.height; ++y) {
        const size_t src_row = (static_cast<size_t>(r.y + y) * k_hud_capture_width + r.x) * 4;
        const u8* b = black + src_row;
        const u8* wh = white + src_row;
        // Rows are flipped: the region's top row becomes the last row of the output.
        u8* dst = out + static_cast<size_t>(r.height - 1 - y) * r.width * 4;
        for (u32 x = 0; x < r.width; ++x, b += 4, wh += 4, dst += 4) {
            const int dr = wh[0] - b[0], dg = wh[1] - b[1], db = wh[2] - b[2];
            const int ddg = dg - dr, ddb = db - dg;
            // Background showing through lifts all three channels alike, so unequal differences
            // mean that the two captures do not show the same picture. One such pixel refuses the
            // whole panel, but the loop runs on, so out is filled even when the result is false.
            exact &= dr >= -2 && dg >= -2 && db >= -2 && ddg >= -3 && ddg <= 3 && ddb >= -3 && ddb <= 3;
            const int sum = dr + dg + db;
            const u8 alpha = alpha_of[(sum < -6 ? -6 : sum) + 6];
            opaque += alpha > 128;
            const u8* row = unpremultiply[alpha];
            // The black capture already holds colour times alpha, so dividing by alpha restores
            // the colour. With w = 255, 100 over black and 200 over white sum to 300, which gives
            // alpha 155 and colour 165.
            dst[0] = row[b[0]];
            dst[1] = row[b[1]];
            dst[2] = row[b[2]];
            dst[3] = alpha;
        }
    }
    return exact && opaque >= min_opaque;
}

// The reverse of wrist_hud_off(), reading the same variable. The two must change together, or
// captures would be asked for and never shown, or the other way round.
bool osrv_vr_hud_wants_native() {
    const char* v = psx_env_str("PSX_VR_WRIST_HUD");
    return !v || std::strtol(v, nullptr, 0) != 0;
}

// Must come before the frame's captures, since it drops the ready bits they set. A damage note
// made during one frame becomes visible for exactly the next. A scale that is not finite or lies
// outside 0.1 to 8 counts as 1.
void osrv_vr_hud_frame(double scale) {
    h.replacement = 0;
    h.ready = 0;
    h.have_mattes = false;
    h.pixel_aspect = std::isfinite(scale) && scale > 0.1 && scale < 8.0 ? scale : 1.0;
    h.native_damage_visible = h.native_damage_pending;
    h.native_damage_pending = false;
}

bool osrv_vr_hud_set_native(const u8* black, const u8* white) {
    h.ready = 0;
    if (!black || !white) return false;
    // The pair is kept before it is judged, so a dump can also show one that was refused.
    std::memcpy(h.mattes[0], black, k_hud_capture_bytes);
    std::memcpy(h.mattes[1], white, k_hud_capture_bytes);
    h.have_mattes = true;
    h.white_level = white_level_of(black, white);
    if (!h.white_level) return false;
    // Each panel passes or fails alone, and one good panel is enough for a true result.
    for (u32 i = 0; i < 2; ++i)
        if (osrv_vr_hud_decode_panel(black, white, h.white_level, k_hud_regions[i], k_min_opaque[i], panel(i)))
            h.ready |= 1u << i;
    return h.ready != 0;
}

// Needs a left panel decoded in this frame. The damage picture is decoded into its own buffer
// first, so a refused pair leaves the panel as it was.
bool osrv_vr_hud_set_damage_native(const u8* black, const u8* white) {
    if (!(h.ready & 1u) || !black || !white || !h.have_mattes) return false;
    const u32 w = white_level_of(black, white);
    if (!w || !osrv_vr_hud_decode_panel(black, white, w, k_hud_regions[0], k_min_opaque[0], h.damage_pixels))
        return false;
    const VrHudRegion& r = k_hud_regions[0];
    u8* p = panel(0);
    for (u32 row = 0; row < r.height; ++row) {
        // With d below, this measures from row 37, counted from the bottom, and column 52. The
        // outside test is an ellipse reaching 20 rows and 40 columns from there: 1600 x 20 x 20 =
        // 640000.
        const int n = 37 - static_cast<int>(row);
        for (u32 col = 0; col < r.width; ++col) {
            const int d = static_cast<int>(col) - 52;
            u8* px = p + (static_cast<size_t>(row) * r.width + col) * 4;
            const u8* dm = h.damage_pixels + (static_cast<size_t>(row) * r.width + col) * 4;
            const bool outside = 1600 * n * n + 400 * d * d > 640000;
            const bool warm = px[2] > 31 && px[0] >= px[1] && px[0] + px[1] + px[2] > 219;
            // Inside the ellipse, a solid pixel that is not warm keeps its panel colour. All other
            // pixels get the damage picture laid over them.
            if (!(outside || px[3] <= 128 || warm)) continue;
            const double ad = dm[3], ap = px[3];
            // The usual over blend. Damage 200 at alpha 128 on a solid panel pixel of 100 gives
            // alpha 255 and colour (25600 + 12700) / 255, about 150.
            const double a = ad + (255.0 - ad) * ap / 255.0;
            u8 mixed[4];
            for (int c = 0; c < 3; ++c)
                mixed[c] = a > 0 ? round_byte((dm[c] * ad + px[c] * ap * (255.0 - ad) / 255.0) / a) : 0;
            mixed[3] = round_byte(a);
            std::memcpy(px, mixed, 4);
            // Premultiplied back into both captures, so a dump shows what the panel shows.
            const size_t at = ((static_cast<size_t>(r.y + r.height - 1 - row)) * k_hud_capture_width + r.x + col) * 4;
            for (int c = 0; c < 3; ++c) {
                const double pre = mixed[c] * mixed[3] / 255.0;
                h.mattes[0][at + c] = round_byte(pre);
                // Uses the level of the first pair, not that of the damage pair, because this is
                // the first pair's white capture. A clear pixel gets exactly that level back.
                h.mattes[1][at + c] = round_byte(pre + h.white_level * (255.0 - mixed[3]) / 255.0);
            }
        }
    }
    return true;
}

// Without bit 0, a later damage call returns false and prepare leaves the left panel out; the
// right panel is untouched.
void osrv_vr_hud_disable_left() { h.ready &= ~1u; }

// The mask is cleared first, so every early return reports that nothing was replaced. A bit is set
// only once the surface call succeeds.
void osrv_vr_hud_prepare() {
    h.replacement = 0;
    if (wrist_hud_off() || h.ready == 0) return;
    PsxOpenXrHands hands{};
    hands.size = sizeof hands;
    if (!psx_mod_openxr_hands(&hands) || !hands.origin_valid || hands.age_ms > k_max_pose_age_ms)
        return;
    const PsxOpenXrHandPose& left = hands.pose[0];
    const PsxOpenXrHandPose& right = hands.pose[2];
    if ((h.ready & 1u) && pose_ready(left) && add_surface(0, left, 112, 112, k_panel_size_m * h.pixel_aspect))
        h.replacement |= 1u;
    if ((h.ready & 2u) && pose_ready(right) &&
        add_surface(1, right, 136, 40, k_panel_size_m * 40.0 / 136.0 * h.pixel_aspect))
        h.replacement |= 2u;
}

// Bit 15 marks a reading that is no health value. It also forgets the last one, so 100 then 80
// counts one damage, but 100, 0x8005, 80 counts none. The input is returned unchanged either way.
i32 osrv_vr_hud_track_health(i32 health, u64) {
    if (health & 0x8000) {
        h.health_valid = false;
        return health;
    }
    if (h.health_valid && h.last_health > health) psx_mod_counter_add("osrv.vr.hud.damage", 1);
    h.last_health = health;
    h.health_valid = true;
    return health;
}

void osrv_vr_hud_note_native_damage() { h.native_damage_pending = true; }
bool osrv_vr_hud_native_damage_visible() { return h.native_damage_visible; }
u32 osrv_vr_hud_replacement_mask() { return h.replacement; }
u32 osrv_vr_hud_ready_mask() { return h.ready; }

// Refuses in one case only: a, b, c and e all true while d and f are both 0.
bool osrv_vr_native_surface_allowed(bool a, bool b, bool c, u32 d, bool e, u32 f) {
    if (!(a && b && c)) return true;
    return d != 0 || f != 0 || !e;
}

bool osrv_vr_hud_dump(const char* folder) {
    if (!folder || !*folder) return false;
    const std::string dir(folder);
    if (!h.have_mattes) std::memset(h.mattes, 0, sizeof h.mattes);  // forgotten at the frame's start
    // Each write stands before the && ok that follows, so one failed file does not stop the
    // others. The panels are written whatever the ready bits say and may hold an earlier frame's
    // image.
    bool ok = write_whole(dir, "hud-black.rgba", h.mattes[0], k_hud_capture_bytes);
    ok = write_whole(dir, "hud-white.rgba", h.mattes[1], k_hud_capture_bytes) && ok;
    ok = write_whole(dir, "hud-left.rgba", panel(0), 112 * 112 * 4) && ok;
    ok = write_whole(dir, "hud-right.rgba", panel(1), 136 * 40 * 4) && ok;
    return ok;
}

const u8* osrv_vr_hud_panel_pixels(u32 i) { return i < 2 ? panel(i) : nullptr; }

void osrv_vr_hud_count_capture(bool ok) { ++(ok ? h.captures : h.failures); }

void osrv_vr_hud_reset() {
    std::memset(h.pixels, 0, sizeof h.pixels);
    std::memset(h.damage_pixels, 0, sizeof h.damage_pixels);
    std::memset(h.mattes, 0, sizeof h.mattes);
    h.have_mattes = false;
    h.white_level = h.ready = h.replacement = h.captures = h.failures = 0;
    h.pixel_aspect = 1.0;
    h.last_health = 0;
    h.health_valid = h.native_damage_pending = h.native_damage_visible = false;
}

int vr_hud_command(const char* argument, char* reply, u32 capacity) {
    if (!reply || capacity == 0) return 0;
    if (argument && std::strncmp(argument, "dump=", 5) == 0) {
        std::string path, why;
        if (!debug_output_path(argument + 5, &path, &why)) {
            std::string text;
            // Quotes and backslashes get a backslash, so that the reason cannot end the JSON
            // string early.
            for (char c : why) {
                if (c == '"' || c == '\\') text += '\\';
                text += c;
            }
            why = text;
            std::snprintf(reply, capacity, "{\"dumped\":0,\"error\":\"%s\"}", why.c_str());
            return 0;  // -1 would read as an unknown command
        }
        return vr_command_args::finish_reply(
            reply, capacity,
            std::snprintf(reply, capacity, "{\"dumped\":%d}", osrv_vr_hud_dump(path.c_str()) ? 1 : 0));
    }
    return vr_command_args::finish_reply(
        reply, capacity,
        std::snprintf(reply, capacity, "{\"ready\":%u,\"replacement\":%u,\"captures\":%u,\"failures\":%u}",
                      h.ready, h.replacement, h.captures, h.failures));
}

// ---- Scope ----

bool osrv_vr_scope_apply_zoom(gte_render_pose* pose, double zoom) {
    // Both scales are worked out and checked before either is stored, so a false result leaves the
    // pose unchanged.
    if (!pose || pose->size != sizeof(gte_render_pose) || !std::isfinite(zoom) || zoom < 1.0 || zoom > 8.0)
        return false;
    if (pose->projection_scale_x <= 0 || pose->projection_scale_y <= 0) return false;
    const double x = std::round(pose->projection_scale_x * zoom), y = std::round(pose->projection_scale_y * zoom);
    if (x > 2147483647.0 || y > 2147483647.0) return false;
    pose->projection_scale_x = static_cast<i32>(x);
    pose->projection_scale_y = static_cast<i32>(y);
    return true;
}

// Rounds up to the next stop of a widening ladder: 400, 403, 408, 415 and so on, the step growing
// by 2 until it is 65. So 400 stays, 401 gives 403 and 404 gives 408. Outside 400 to 8000 the
// result is 0.
u32 osrv_vr_scope_final_depth_h(u32 hh) {
    if (hh < 400 || hh > 8000) return 0;
    u32 v = 400, step = 3;
    while (v < hh) {
        v += step;
        if (step < 65) step += 2;
    }
    return v;
}

// Only ever moves the start further out. With hh 404 (stop 408), base_h 400 and fog_base 1000 it
// is 1008 x 4 = 4032, which replaces an old start of 4000 but not one of 5000.
u32 osrv_vr_scope_fog_start(u32 old_start, u32 hh, u32 base_h, u32 fog_base) {
    if (hh < 400 || hh > 8000) return old_start;
    const u32 f = osrv_vr_scope_final_depth_h(hh);
    // base_h may not exceed f, or the unsigned subtraction below could wrap.
    if (base_h < 400 || base_h > f || fog_base > 8000) return old_start;
    const u64 start = (static_cast<u64>(fog_base) + f - base_h) * 4;
    return start > old_start && start < 65536 ? static_cast<u32>(start) : old_start;
}
