// The built-in enhancement plugins: when the committed plan activates one, it reads the options
// of the bundled package that declares it and turns them into host requests, either direct calls
// into the owner of the setting or entries of the host enhancement request store.
#include "mod_system/plugin/builtin_plugins.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psx_mod_plugin.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/bus/bus.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/session/savestate_frontend.h"

namespace {

// An option value as the plugin sees it: empty when unset or too long for N bytes with its NUL.
template <unsigned N>
struct BuiltinOption {
    char text[N];
    BuiltinOption(const char* package, const char* feature, const char* option) {
        psx_mod_option_value(package, feature, option, text, N);
    }
    // The match is exact and case-sensitive, and an empty text equals neither "true" nor "false":
    // testing for "true" makes an unset option off, testing for not "false" makes it on.
    bool is(const char* word) const { return std::strcmp(text, word) == 0; }
};
// The same for the feature of the plugin being called.
template <unsigned N>
struct BuiltinCurrentOption {
    char text[N];
    explicit BuiltinCurrentOption(const char* option) { psx_mod_current_option_value(option, text, N); }
    bool is(const char* word) const { return std::strcmp(text, word) == 0; }
};

// A whole positive base-10 integer, or 0. Values beyond u32 stay beyond the owners' limits.
u32 builtin_positive(const char* text) {
    if (!*text) return 0;
    // strtoll sets errno only when it fails, so an ERANGE left by an earlier call would otherwise
    // turn a good value into UINT32_MAX.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Text after the digits rejects the whole value: "8x" gives 0, and so do "0" and "-3". The
    // callers take 0 as the sign to use their own default.
    if (end == text || *end != '\0' || v <= 0) return 0;
    // 5000000000 becomes 4294967295 here; a plain cast would wrap it to 705032704, which looks
    // like an ordinary number.
    return errno == ERANGE || v > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<u32>(v);
}

// ---- Direct requests ----

void builtin_fast_loading_activate() {
    const char* pkg = "psx.enhancement.fast-loading";
    // Uncapped is tested first, so a multiplier set beside it is not read. The request expresses
    // uncapped as 0, which is why a missing or malformed multiplier has to become 4 below.
    if (BuiltinOption<16>(pkg, "fast-loading", "uncapped").is("true")) {
        psx_mod_set_load_acceleration(0, 0);
        return;
    }
    const u32 multiplier = builtin_positive(BuiltinOption<32>(pkg, "fast-loading", "multiplier").text);
    psx_mod_set_load_acceleration(multiplier ? multiplier : 4, 0);
}

// Exactly one of the two arguments is nonzero: instant mode passes 0 and a budget, the other mode
// a multiplier and 0. With no option set the call is (4, 0); with only instant set it is (0, 32).
void builtin_cd_speed_activate() {
    const char* pkg = "psx.enhancement.cd-speed";
    if (BuiltinOption<16>(pkg, "cd-speed", "instant").is("true")) {
        const u32 budget = builtin_positive(BuiltinOption<32>(pkg, "cd-speed", "instant_budget").text);
        psx_mod_set_disc_speed(0, budget ? budget : 32);
        return;
    }
    const u32 multiplier = builtin_positive(BuiltinOption<32>(pkg, "cd-speed", "multiplier").text);
    psx_mod_set_disc_speed(multiplier ? multiplier : 4, 0);
}

// Records a request only: debug_server_requested() still answers 0 while PSX_DEBUG_SERVER is "0".
void builtin_debug_server_activate() { debug_server_request(1); }

void builtin_pgxp_activate() {
    const char* pkg = "psx.enhancement.pgxp";
    // Culling and cpu mode need an explicit "true", while geometry and perspective below stay on
    // unless the text is "false".
    const int culling = BuiltinOption<16>(pkg, "pgxp", "culling").is("true");
    const int cpu_mode = BuiltinOption<16>(pkg, "pgxp", "cpu_mode").is("true");
    // Takes cpu mode before culling, the reverse of the order they are read in; both are ints, so
    // a swap would compile.
    pgxp_mod_request(1, cpu_mode, culling);
    const int geometry = !BuiltinOption<16>(pkg, "pgxp", "geometry").is("false");
    const int perspective = !BuiltinOption<16>(pkg, "pgxp", "perspective").is("false");
    psx_pgxp_session_request_corrections(geometry, perspective);
}

void builtin_bezel_activate() {
    char path[1024];
    // Without a path no artwork is set and a message is printed, but the activation itself does
    // not fail.
    if (psx_mod_current_resource_path("artwork", path, sizeof path)) {
        psx_mod_set_bezel_artwork(path);
        return;
    }
    std::printf("halcyne: bezel artwork enabled with no image selected\n");
    std::fflush(stdout);
}

// The larger size becomes active later, when psx_ram_apply_size_request runs.
void builtin_8mb_ram_activate() { psx_mod_set_main_ram_8mb(1); }

void builtin_hd_textures_activate() {
    const int dump = BuiltinCurrentOption<16>("dump").is("true");
    const BuiltinCurrentOption<16> replacements("replacements");
    // Unset replacements count as on, whereas dump needs an explicit "true". Any other word for
    // replacements turns them off.
    psx_mod_set_hd_texture_pack("pack", !*replacements.text || replacements.is("true"), dump);
}

// ---- Requests in the store ----

void crt_request() {
    const char* pkg = "psx.enhancement.crt-filter";
    // One request carries the three values together, so each call reads all of them, even when a
    // single option changed.
    psx_host_enh_request_crt(psx_host_enh_parse_screen_kind(BuiltinOption<32>(pkg, "crt-filter", "screen_model").text),
                             psx_host_enh_parse_tristate(BuiltinOption<16>(pkg, "crt-filter", "scanlines").text),
                             psx_host_enh_parse_strength(BuiltinOption<16>(pkg, "crt-filter", "scanline_strength").text));
}
void builtin_crt_filter_activate() { crt_request(); }
// The arguments naming the change are ignored because crt_request reads the group again. The store
// is updated before the apply call, so after a result of 0 (no applier set, for example) the store
// already holds the new value although it was not applied.
int builtin_crt_filter_option_changed(const char*, const char*) {
    crt_request();
    return psx_host_enh_apply_live();
}

void image_request() {
    const char* pkg = "psx.enhancement.image-filtering";
    const char* f = "image-filtering";
    psx_host_enh_request_image(psx_host_enh_parse_smoothing(BuiltinOption<16>(pkg, f, "smoothing").text),
                               psx_host_enh_parse_texture_filter(BuiltinOption<16>(pkg, f, "texture_filtering").text),
                               psx_host_enh_parse_fmv_filter(BuiltinOption<16>(pkg, f, "fmv_filtering").text));
    // -1 becomes a large unsigned value, which keeps "no preference".
    psx_host_enh_request_image_dithering(
        static_cast<u32>(psx_host_enh_parse_dithering(BuiltinOption<16>(pkg, f, "dithering").text)));
}
void builtin_image_filtering_activate() { image_request(); }
int builtin_image_filtering_option_changed(const char*, const char*) {
    image_request();
    return psx_host_enh_apply_live();
}

void builtin_enhanced_audio_activate() { psx_host_enh_request_audio(); }

void builtin_rewind_activate() {
    const char* pkg = "psx.feature.rewind";
    psx_host_enh_request_rewind(psx_host_enh_parse_rewind_depth(BuiltinOption<16>(pkg, "rewind", "buffer").text),
                                psx_host_enh_parse_rewind_interval(BuiltinOption<16>(pkg, "rewind", "interval").text));
}

void resolution_request() {
    const char* pkg = "psx.enhancement.internal-resolution";
    const char* f = "internal-resolution";
    // An unset option is still requested, with the parser's value -104; "auto" gives -2 and
    // "1440p" gives 1440.
    psx_host_enh_request_resolution(
        psx_host_enh_parse_internal_resolution(BuiltinOption<16>(pkg, f, "resolution").text));
    // Adding 1 moves the tristate from -1, 0, 1 to 0, 1, 2, so unset becomes 0, "off" 1 and "on"
    // 2.
    psx_host_enh_request_resolution_options(
        psx_host_enh_parse_resolution_min(BuiltinOption<16>(pkg, f, "minimum").text),
        psx_host_enh_parse_supersample(BuiltinOption<16>(pkg, f, "supersample").text),
        psx_host_enh_parse_tristate(BuiltinOption<16>(pkg, f, "dynamic_resolution").text) + 1);
}
void builtin_internal_resolution_activate() { resolution_request(); }
// Resolution has an apply function of its own, separate from the one the look groups share, and
// its applier can refuse the change by returning 0.
int builtin_internal_resolution_option_changed(const char*, const char*) {
    resolution_request();
    return psx_host_enh_apply_resolution_live();
}

// The leading integer of the text (what follows it is ignored), or `fallback` outside 1..200.
int post_bloom_strength(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // "30%" gives 30 and "200" gives 200, while "", "0" and "201" give 25.
    return end != text && errno != ERANGE && v >= 1 && v <= 200 ? static_cast<int>(v) : 25;
}

void post_request() {
    const char* pkg = "psx.enhancement.post-processing";
    const char* f = "post-processing";
    const int aa = psx_host_enh_parse_post_aa(BuiltinOption<32>(pkg, f, "antialiasing").text);
    const int bloom = psx_host_enh_parse_tristate(BuiltinOption<32>(pkg, f, "bloom").text);
    const int strength = post_bloom_strength(BuiltinOption<32>(pkg, f, "bloom_strength").text);
    const int shader = psx_host_enh_parse_tristate(BuiltinOption<32>(pkg, f, "shader").text);
    char path[4096] = "";
    // Looks up the resource of the plugin being called, so post_request has to run inside a
    // callback of this plugin. With the shader off or unset the path stays empty.
    if (shader == 1) psx_mod_current_resource_path("shader", path, sizeof path);
    psx_host_enh_request_post(aa, bloom, strength, shader, path);
}
int post_changed(const char*, const char*) {
    post_request();
    return psx_host_enh_apply_live();
}

}  // namespace

// The ids must equal the plugin ids in the bundled manifests, because a committed plan names its
// plugins by them.
void psx_register_builtin_speed_plugins() {
    psx_mod_register_activation_plugin("psx.fast-loading", builtin_fast_loading_activate);
    psx_mod_register_activation_plugin("psx.cd-speed", builtin_cd_speed_activate);
}
void psx_register_builtin_debug_plugin() {
    psx_mod_register_activation_plugin("psx.debug-server", builtin_debug_server_activate);
}
void psx_register_builtin_pgxp_plugin() { psx_mod_register_activation_plugin("psx.pgxp", builtin_pgxp_activate); }
void psx_register_builtin_bezel_plugin() { psx_mod_register_activation_plugin("psx.bezel", builtin_bezel_activate); }
void psx_register_builtin_ram_plugins() {
    psx_mod_register_activation_plugin("psx.8mb-ram", builtin_8mb_ram_activate);
}
void psx_register_builtin_hd_textures_plugin() {
    psx_mod_register_activation_plugin("psx.hd-textures", builtin_hd_textures_activate);
}
void psx_register_builtin_crt_filter_plugin() {
    psx_mod_register_activation_plugin("psx.crt-filter", builtin_crt_filter_activate);
    psx_mod_register_option_changed_plugin("psx.crt-filter", builtin_crt_filter_option_changed);
}
void psx_register_builtin_image_filtering_plugin() {
    psx_mod_register_activation_plugin("psx.image-filtering", builtin_image_filtering_activate);
    psx_mod_register_option_changed_plugin("psx.image-filtering", builtin_image_filtering_option_changed);
}
void psx_register_builtin_enhanced_audio_plugin() {
    psx_mod_register_activation_plugin("psx.enhanced-audio", builtin_enhanced_audio_activate);
}
void psx_register_builtin_rewind_plugin() {
    psx_mod_register_activation_plugin("psx.rewind", builtin_rewind_activate);
}
void psx_register_builtin_internal_resolution_plugin() {
    psx_mod_register_activation_plugin("psx.internal-resolution", builtin_internal_resolution_activate);
    psx_mod_register_option_changed_plugin("psx.internal-resolution", builtin_internal_resolution_option_changed);
}
void psx_register_builtin_post_processing_plugin() {
    psx_mod_register_activation_plugin("psx.post-processing", post_request);
    psx_mod_register_option_changed_plugin("psx.post-processing", post_changed);
}

namespace {

// Initialising this constant is what runs the registrars; nothing reads its value. Inside a static
// library the object file must be referenced from elsewhere, or the linker leaves it out together
// with these registrations.
[[maybe_unused]] const bool g_builtin_plugins_registered = [] {
    psx_register_builtin_speed_plugins();
    psx_register_builtin_debug_plugin();
    psx_register_builtin_pgxp_plugin();
    psx_register_builtin_bezel_plugin();
    psx_register_builtin_ram_plugins();
    psx_register_builtin_hd_textures_plugin();
    psx_register_builtin_crt_filter_plugin();
    psx_register_builtin_image_filtering_plugin();
    psx_register_builtin_enhanced_audio_plugin();
    psx_register_builtin_rewind_plugin();
    psx_register_builtin_internal_resolution_plugin();
    psx_register_builtin_post_processing_plugin();
    return true;
}();

}  // namespace
