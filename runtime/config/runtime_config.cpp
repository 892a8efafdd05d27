/*
 * Turns the blocks of a game's TOML document into a RuntimeConfig and then into settings.
 * parse_runtime_block starts from the defaults and handles the known blocks in a fixed order; an
 * absent key leaves its member alone, and a value that breaks its rule throws, so no half-read
 * config is returned. Some members have a has_ flag that records that a value was taken.
 * merge_present uses the flags to lay one config over another, and game_toml_settings uses them
 * together with the document to pass on only what the file states.
 */
#include "runtime/config/runtime_config.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "runtime/common/host_paths.h"
#include "runtime/common/log.h"
#include "runtime/config/config_values.h"
#include "runtime/config/game_config_toml.h"
#include "runtime/host/setting_words.h"
#include "runtime/host/ir_presets.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;
using namespace cfg;

namespace {

// Ends the whole parse: the RuntimeConfig being filled is a local of parse_runtime_block and is
// lost with the throw. [[noreturn]] lets a caller put this last in a branch without a return after
// it.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Reads `key` into `member` when present; the flag, when given, records that it was read.
void opt_bool(const toml::value& t, const char* key, bool& member, bool* flag = nullptr) {
    // An absent key leaves member and flag alone, so the default, or a value that an earlier key
    // gave, stays in place.
    if (!has(t, key)) return;
    member = boolean(t, key);
    if (flag) *flag = true;
}

void opt_string(const toml::value& t, const char* key, std::string& member) {
    // Presence alone decides, so an empty string in the file does replace the member.
    if (has(t, key)) member = str(t, key);
}

// A range-checked 64-bit integer; `message` has one placeholder for the value.
bool opt_int_range(const toml::value& t, const char* key, i64 lo, i64 hi, i64& out,
                   fmt::format_string<i64&> message) {
    // False means that the key is absent and `out` was not written. Callers share one scratch
    // variable between keys, so they may read it only after true. The test is done in 64 bits
    // before the caller narrows: a debug_port of 65536 is refused instead of becoming 0.
    if (!has(t, key)) return false;
    out = integer(t, key);
    if (out < lo || out > hi) fail(fmt::format(message, out));
    return true;
}

// A word from a closed list; `message` has one placeholder for the text as read.
using Word = SettingWord;
// N is taken from the array argument, so a word table can grow without a separate count. The match
// is exact, with no case folding here, and `member` changes only when a word is found; an unknown
// word throws with the text as read.
template <size_t N>
void opt_word(const toml::value& t, const char* key, const Word (&words)[N], i32& member,
              fmt::format_string<std::string&> message) {
    if (!has(t, key)) return;
    std::string text = str(t, key);
    for (const Word& w : words) {
        if (text == w.text) {
            member = w.value;
            return;
        }
    }
    fail(fmt::format(message, text));
}

// ---- [localization] ----

void read_localization(const toml::value& t, RuntimeConfig& r) {
    opt_string(t, "language", r.language);
    // Read second into the same member, so `default` wins over `language` when the block has both.
    opt_string(t, "default", r.language);
    if (!has(t, "languages")) return;
    const toml::value& list = toml::find(t, "languages");
    // A `languages` that is not an array is passed over, not refused. In the loop, an entry with
    // no `code` or an empty one adds nothing, and the rest of the list is still read.
    if (!list.is_array()) return;
    for (const toml::value& e : list.as_array()) {
        if (!has(e, "code")) continue;
        RuntimeConfig::LanguageOption opt;
        opt.code = str(e, "code");
        opt.label = has(e, "label") ? str(e, "label") : opt.code;
        if (!opt.code.empty()) r.languages.push_back(std::move(opt));
    }
}

// ---- [runtime] ----

void read_warm_cd_route(const std::string& label, const toml::value& t, RuntimeConfig& r) {
    // `label` names the block, and for the array form the entry's index, at the front of each
    // message. The route is built in a local and appended as the last step, so the list holds only
    // routes that passed these checks.
    if (!has(t, "arm_lba") || !has(t, "lbas")) fail(label + " arm_lba and lbas are required");
    RuntimeConfig::WarmCdRoute route;
    const i64 arm = integer(t, "arm_lba");
    if (arm < 0 || arm > INT32_MAX) fail(fmt::format("{} arm_lba out of range: {}", label, arm));
    route.arm_lba = static_cast<i32>(arm);
    const toml::array& lbas = toml::find(t, "lbas").as_array();
    // Refusing an empty list here is what makes front() valid below, both for this route and for
    // the stored ones, which came through the same check.
    if (lbas.empty() || lbas.size() > 64) fail(label + " lbas must contain 1..64 entries");
    for (const toml::value& v : lbas) {
        const i64 lba = v.as_integer();
        if (lba < 0 || lba > INT32_MAX) fail(fmt::format("{} LBA out of range: {}", label, lba));
        route.lbas.push_back(static_cast<i32>(lba));
    }
    if (has(t, "instant_max_per_frame")) {
        const i64 n = integer(t, "instant_max_per_frame");
        if (n < 1 || n > 4096) fail(fmt::format("{} instant_max_per_frame out of range (1..4096): {}", label, n));
        route.instant_max_per_frame = static_cast<i32>(n);
    }
    // Two routes clash when the arm LBA and the first LBA both agree. Arm 100 with 200, 300
    // clashes with arm 100 with 200, 400, but arm 100 with 300 can stand beside either. The
    // single-table and array forms fill the same list, so a clash between them is found too.
    for (const RuntimeConfig::WarmCdRoute& other : r.warm_cd_routes) {
        if (other.arm_lba == route.arm_lba && other.lbas.front() == route.lbas.front()) {
            fail(fmt::format("{} duplicates route arm {} / first LBA {}", label, route.arm_lba, route.lbas.front()));
        }
    }
    r.warm_cd_routes.push_back(std::move(route));
}

// Judges the text only and looks nothing up on disk. Both slash kinds and drive letters are
// recognised on each host, so the same file gets the same answer on all platforms. A drive prefix
// without a slash, such as "C:cap", is refused as well. Empty text passes.
void check_persist_dir(const std::string& text) {
    static const char* const k_field = "runtime.overlay_capture_persist_dir";
    if (text.find('\0') != std::string::npos) fail(fmt::format("{} must not contain a NUL byte", k_field));
    if (!text.empty()) {
        const bool rooted = text[0] == '/' || text[0] == '\\';
        const bool drive = text.size() >= 2 && text[1] == ':' &&
                           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
        if (rooted || drive) fail(fmt::format("{} must be project-relative", k_field));
    }
    size_t start = 0;
    // Compares each piece between separators with "..". "a/../b" gives "a" and then "..", which
    // fails, while "a..b" is one piece and passes. The `<=` admits the empty piece after a
    // trailing slash: `start` then equals the size, the last position that compare accepts without
    // throwing.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0) fail(fmt::format("{} must stay inside the project", k_field));
        start = end + 1;
    }
}

// Takes an integer or a hex string. The range test uses the physical address, but the value is
// stored as written, so a segment prefix stays in the member and users of it have to expect one.
void read_region_floor(const toml::value& t, RuntimeConfig& r) {
    static const char* const k_range = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, "
                                       "KSEG0/KSEG1 prefix allowed): ";
    const toml::value& v = toml::find(t, "overlay_region_floor");
    u32 floor = 0;
    if (v.is_integer()) {
        const i64 n = v.as_integer();
        // Tested before narrowing, because 0x100010000 would otherwise become 0x00010000 and pass
        // the range check below.
        if (n < 0 || n > 0xFFFFFFFFll) fail(fmt::format("{}{}", k_range, n));
        floor = static_cast<u32>(n);
    } else {
        floor = parse_hex(v.as_string(), "runtime.overlay_region_floor");  // other types: the library's error
    }
    if (phys(floor) < 0x10000u || phys(floor) > 0x7FFFFFu) fail(fmt::format("{}0x{:08X}", k_range, floor));
    r.overlay_region_floor = floor;
    r.has_overlay_region_floor = true;
}

// The keys are largely independent of each other; the two warm route forms are an exception, since
// both append to one list. `n` only carries a checked integer from opt_int_range to the narrowing
// cast after it. The has_ flags are set next to the values that merge_present can take from this
// config.
void read_runtime(const toml::value& t, const fs::path& project_root, RuntimeConfig& r) {
    opt_string(t, "language", r.language);
    i64 n = 0;
    if (opt_int_range(t, "debug_port", 0, 65535, n, "[runtime] debug_port out of range (0..65535): {}")) {
        r.debug_port = static_cast<u16>(n);
        r.has_debug_port = true;
    }
    if (has(t, "window_title")) {
        r.window_title = str(t, "window_title");
        r.has_window_title = true;
    }
    if (has(t, "controller")) {
        // Lowered before the test, so "DualShock" is accepted and stored as "dualshock", and later
        // code can compare with one spelling.
        std::string c = lower(str(t, "controller"));
        if (c != "digital" && c != "dualshock") {
            fail(fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", c));
        }
        r.controller = std::move(c);
        r.has_controller = true;
    }
    if (has(t, "memcard_dir")) {
        r.memcard_dir = host_resolve(project_root, str(t, "memcard_dir"));
        r.has_memcard_dir = true;
    }
    if (has(t, "disc_speed")) {
        r.disc_speed = str(t, "disc_speed");
        r.has_disc_speed = true;
    }
    if (opt_int_range(t, "instant_max_per_frame", 1, 4096, n,
                      "[runtime] instant_max_per_frame out of range (1..4096): {}")) {
        r.instant_max_per_frame = static_cast<u32>(n);
        r.has_instant_max_per_frame = true;
    }
    // This form is still read, with a warning, and comes before the array form, so its route is
    // first in the list when a file has both.
    if (has(t, "warm_cd_route")) {
        psx_log_error("warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]");
        read_warm_cd_route("[runtime.warm_cd_route]", toml::find(t, "warm_cd_route"), r);
    }
    if (has(t, "warm_cd_routes")) {
        const toml::value& list = toml::find(t, "warm_cd_routes");
        // A key that is present must give at least one route. To have no routes the key is left
        // out, since an empty array is an error.
        if (!list.is_array() || list.as_array().empty() || list.as_array().size() > 16) {
            fail("[[runtime.warm_cd_routes]] must contain 1..16 routes");
        }
        const toml::array& routes = list.as_array();
        for (size_t i = 0; i < routes.size(); ++i) {
            if (!routes[i].is_table()) fail("[[runtime.warm_cd_routes]] entries must be tables");
            read_warm_cd_route(fmt::format("[[runtime.warm_cd_routes]] entry {}", i), routes[i], r);
        }
    }
    opt_bool(t, "fast_boot", r.fast_boot);
    opt_bool(t, "dazedude", r.dazedude);
    opt_bool(t, "bios_hle", r.bios_hle);
    opt_bool(t, "bios_hle_keep_intro", r.bios_hle_keep_intro);
    opt_bool(t, "hide_hidden_mod_features", r.hide_hidden_mod_features);
    opt_bool(t, "hle_scheduler", r.hle_scheduler);
    opt_bool(t, "overlay_cache", r.overlay_cache);
    opt_bool(t, "overlay_capture_history", r.overlay_capture_history);
    if (has(t, "overlay_capture_persist_dir")) {
        std::string dir = str(t, "overlay_capture_persist_dir");
        // Checked while still in a local, so the member never holds a directory that was refused.
        check_persist_dir(dir);
        r.overlay_capture_persist_dir = std::move(dir);
    }
    opt_bool(t, "turbo_loads", r.turbo_loads, &r.has_turbo_loads);
    opt_bool(t, "offer_turbo_loads", r.offer_turbo_loads, &r.has_offer_turbo_loads);
    opt_bool(t, "turbo_audio_sink", r.turbo_audio_sink);
    opt_bool(t, "idle_skip_store_counters", r.idle_skip_store_counters);
    if (has(t, "idle_skip_store_counter_sites")) {
        hex_list(t, "idle_skip_store_counter_sites", "runtime.idle_skip_store_counter_sites",
                 r.idle_skip_store_counter_sites);
    }
    opt_bool(t, "idle_skip", r.idle_skip);
    if (has(t, "overlay_autocompile_cmd")) {
        r.overlay_autocompile_cmd = str(t, "overlay_autocompile_cmd");
        // An empty command is stored but counts as not stated, so merge_present keeps the base's
        // command instead of erasing it. The _tcc command below follows the same rule.
        r.has_overlay_autocompile_cmd = !r.overlay_autocompile_cmd.empty();
    }
    if (has(t, "overlay_autocompile_cmd_tcc")) {
        r.overlay_autocompile_cmd_tcc = str(t, "overlay_autocompile_cmd_tcc");
        r.has_overlay_autocompile_cmd_tcc = !r.overlay_autocompile_cmd_tcc.empty();
    }
    opt_string(t, "overlay_backend", r.overlay_backend);
    if (has(t, "overlay_region_floor")) read_region_floor(t, r);
    if (has(t, "overlay_native_block")) {
        hex_list(t, "overlay_native_block", "runtime.overlay_native_block", r.overlay_native_block);
    }
}

// ---- [quendle_timing] and [timing] ----

void read_quendle_timing(const toml::value& t, RuntimeConfig& r) {
    (void)t.as_table();  // a block that is not a table is the library's type error
    // The flag stands for the block, not for a key, so an empty table sets it too. merge_present
    // then takes the mode and both extra values from this config, including those still at their
    // defaults.
    r.has_quendle_timing = true;
    if (has(t, "mode")) r.quendle_mode = lower(str(t, "mode"));
    // key[6] is the first letter after "extra_", 'e' for early and 'l' for late, and it selects
    // the member. A key added to this list would need a different way to choose.
    for (const char* key : {"extra_early", "extra_late"}) {
        if (!has(t, key)) continue;
        const i64 v = integer(t, key);
        if (v < 0 || v > 60) fail(fmt::format("[quendle_timing] {} out of range (0..60): {}", key, v));
        (key[6] == 'e' ? r.quendle_extra_early : r.quendle_extra_late) = static_cast<i32>(v);
    }
}

// With `required` the presence test is skipped, so `fallback` is never used and callers pass a
// dummy 0. The range is checked in 64 bits, which lets the full 32-bit span through and refuses a
// negative number before the cast could wrap it.
u32 gate_word(const toml::value& p, const char* key, u32 fallback, bool required) {
    if (!required && !has(p, key)) return fallback;
    const i64 v = integer(p, key);
    if (v < 0 || v > 0xFFFFFFFFll) fail(fmt::format("[timing] guest_cycle_scale_gate: {} must be 0..0xFFFFFFFF", key));
    return static_cast<u32>(v);
}

void read_gate_predicate(const toml::value& p, RuntimeConfig& r) {
    CycleScaleGatePredicate g;
    g.addr = gate_word(p, "addr", 0, true);
    g.value = gate_word(p, "value", 0, true);
    g.size = gate_word(p, "size", 4, false);
    g.mask = gate_word(p, "mask", 0xFFFFFFFFu, false);
    // The size is tested first because `size - 1` is an alignment mask only for powers of two:
    // size 4 gives mask 3, so an address ending in 2 is refused. The last test wants bits 23 to 28
    // clear, which leaves the low 8 MiB under any top three bits. 0x80010000 passes; 0x1F801000
    // and 0x00800000 do not.
    if ((g.size != 1 && g.size != 2 && g.size != 4) || (g.addr & (g.size - 1)) != 0 || (g.addr & 0x1F800000u) != 0) {
        fail("[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
    }
    r.guest_cycle_scale_gate.push_back(g);
}

void read_timing(const toml::value& t, RuntimeConfig& r) {
    if (has(t, "guest_cycle_scale")) {
        const i64 v = integer(t, "guest_cycle_scale");
        if (v < 1 || v > 64) fail("[timing] guest_cycle_scale must be 1..64");
        r.guest_cycle_scale = static_cast<i32>(v);
    }
    opt_bool(t, "guest_cycle_scale_gated", r.guest_cycle_scale_gated);
    opt_bool(t, "guest_cycle_scale_batch", r.guest_cycle_scale_batch);
    if (!has(t, "guest_cycle_scale_gate")) return;
    const toml::value& gate = toml::find(t, "guest_cycle_scale_gate");
    // One predicate may be written as a plain table and several as an array of at most eight, kept
    // in file order. An empty array is accepted and adds none. A value of any other type fails in
    // as_array with the library's type error.
    if (gate.is_table()) {
        read_gate_predicate(gate, r);
        return;
    }
    const toml::array& list = gate.as_array();
    if (list.size() > 8) fail("[timing] guest_cycle_scale_gate: at most 8 predicates");
    for (const toml::value& p : list) read_gate_predicate(p, r);
}

// ---- [video] ----

// A request word or a number of lines; `allow_auto` is false for the dynamic-resolution floor.
bool read_request(const toml::value& t, const char* key, bool allow_auto, i32& out) {
    // False covers both an absent key and a bad value, so callers that must tell them apart test
    // for the key first. `out` is written only on success.
    if (!has(t, key)) return false;
    const toml::value& v = toml::find(t, key);
    i32 req = 0;
    bool ok = false;
    if (v.is_string()) {
        // -2 is the request code that `allow_auto` governs: the word parses, but is turned down
        // for a caller that passes false. Other words are accepted for both callers.
        ok = psx_ir_parse(v.as_string().str, &req) && (allow_auto || req != -2);
    } else if (v.is_integer()) {
        const i64 n = v.as_integer();
        // Plain numbers count lines and start at 2. The cast below may cut a huge number, but `ok`
        // was decided on the 64-bit value, so the cut result is never stored.
        ok = n >= 2 && n <= 8640;
        req = static_cast<i32>(n);
    }
    if (!ok) return false;
    out = req;
    return true;
}

// A number inside [lo, hi]; NaN is outside every range.
bool opt_number_range(const toml::value& t, const char* key, double lo, double hi, double& out,
                      fmt::format_string<double&> message) {
    if (!has(t, key)) return false;
    // toml_number takes integers as well, so `bloom = 1` works like `bloom = 1.0`.
    out = toml_number(t, key);
    if (!(out >= lo && out <= hi)) fail(fmt::format(message, out));
    return true;
}

// A value that is 0 or inside [lo, hi].
void opt_lines(const toml::value& t, const char* key, i32& member, fmt::format_string<i64&> message) {
    if (!has(t, key)) return;
    i64 v = integer(t, key);
    if (v != 0 && (v < 240 || v > 8640)) fail(fmt::format(message, v));
    member = static_cast<i32>(v);
}

// `n` and `x` are scratch for the range-checked helpers and hold a meaningful value only inside
// the branch that tests the helper's result. Word settings go through tables that give each word
// its stored number.
void read_video(const toml::value& t, const fs::path& project_root, RuntimeConfig& r) {
    i64 n = 0;
    double x = 0;
    if (opt_int_range(t, "supersampling", 1, 32, n, "[video] supersampling out of range (1..32): {}")) {
        r.supersampling = static_cast<i32>(n);
    }
    if (opt_int_range(t, "depth24_trailing_margin", 0, 64, n,
                      "[video] depth24_trailing_margin out of range (0..64): {}")) {
        r.depth24_trailing_margin = static_cast<i32>(n);
    }
    // The presence test has to come first: read_request also gives false for an absent key, and
    // without it a file that leaves the key out would be refused.
    if (has(t, "internal_resolution") && !read_request(t, "internal_resolution", true, r.internal_resolution)) {
        fail("[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or "
             "a number of lines");
    }
    opt_bool(t, "dynamic_resolution", r.dynamic_resolution);
    if (has(t, "dynamic_resolution_min") &&
        !read_request(t, "dynamic_resolution_min", false, r.dynamic_resolution_min)) {
        fail("[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a "
             "number of lines");
    }
    if (opt_int_range(t, "resolution_reference_lines", 120, 1024, n,
                      "[video] resolution_reference_lines out of range (120..1024): {}")) {
        r.resolution_reference_lines = static_cast<i32>(n);
    }
    opt_lines(t, "match_display_max_lines", r.match_display_max_lines,
              "[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}");
    opt_lines(t, "supersample_disable_at_lines", r.supersample_disable_at_lines,
              "[video] supersample_disable_at_lines must be 0 or 240..8640: {}");
    if (opt_int_range(t, "window_width", 640, 7680, n, "[video] window_width out of range (640..7680): {}")) {
        r.window_width = static_cast<i32>(n);
    }
    opt_bool(t, "antialiasing", r.antialiasing);
    opt_word(t, "antialiasing_mode", k_post_aa_words, r.antialiasing_mode,
             "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}");
    if (opt_number_range(t, "bloom", 0.0, 2.0, x, "[video] bloom out of range (0.0..2.0): {}")) {
        r.bloom = static_cast<float>(x);
    }
    if (has(t, "post_shader")) {
        const std::string shader = str(t, "post_shader");
        // An empty name is never resolved; the member keeps what it had.
        if (!shader.empty()) r.post_shader = host_resolve(project_root, shader);
    }
    if (opt_number_range(t, "supersample", 1.0, 4.0, x, "[video] supersample out of range (1.0..4.0): {}")) {
        // Kept in thousandths, from 1000 to 4000. Adding 0.5 before the cast rounds to the
        // nearest: 1.0006 gives 1001.1 and is stored as 1001, where the cast alone would give
        // 1000.
        r.supersample = static_cast<i32>(x * 1000.0 + 0.5);
    }
    // The stored number comes from the row, not from its position, so "xbr" gives 3 here with no
    // word for 2. Rows can be reordered freely, but a changed number changes what is stored.
    static const Word k_tex[] = {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}};
    opt_word(t, "texture_filtering", k_tex, r.texture_filtering,
             "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}");
    static const Word k_fmv[] = {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}};
    opt_word(t, "fmv_filter", k_fmv, r.fmv_filter,
             "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}");
    opt_word(t, "renderer", k_renderer_words, r.renderer,
             "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}");
    opt_bool(t, "offer_vulkan", r.offer_vulkan);
    opt_bool(t, "geometry_correction", r.geometry_correction);
    opt_bool(t, "perspective_texturing", r.perspective_texturing);
    opt_bool(t, "pgxp_cpu_mode", r.pgxp_cpu_mode);
    if (has(t, "pgxp_tolerance")) {
        r.pgxp_tolerance = toml_number(t, "pgxp_tolerance");
        r.has_pgxp_tolerance = true;
    }
    opt_bool(t, "pgxp_position_fallback", r.pgxp_position_fallback, &r.has_pgxp_position_fallback);
    opt_bool(t, "pgxp_preserve_projection", r.pgxp_preserve_projection);
    opt_bool(t, "fmv_chroma_smoothing", r.fmv_chroma_smoothing);
    static const Word k_lod[] = {{"off", 0}, {"mipmap", 1}};
    opt_word(t, "texture_lod", k_lod, r.texture_lod, "[video] texture_lod must be \"off\" or \"mipmap\": {}");
    if (has(t, "anisotropic_filtering")) {
        const i32 v = low32(integer(t, "anisotropic_filtering"));
        if (v < 1 || v > 16) fail(fmt::format("[video] anisotropic_filtering must be 1..16: {}", v));
        r.anisotropic_filtering = v;
    }
    opt_bool(t, "accurate_blending", r.accurate_blending);
    // "on" and "scaled" are two spellings of the same value, 1.
    static const Word k_dither[] = {{"off", 0}, {"on", 1}, {"scaled", 1}, {"fine", 2}};
    opt_word(t, "dithering", k_dither, r.dithering, "[video] dithering must be \"on\", \"fine\" or \"off\": {}");
    opt_bool(t, "pgxp_depth_buffer", r.pgxp_depth_buffer);
    opt_bool(t, "pgxp_color_correction", r.pgxp_color_correction);
    if (has(t, "pgxp_depth_threshold")) r.pgxp_depth_threshold = toml_number(t, "pgxp_depth_threshold");
    if (has(t, "pgxp_seam")) {
        static const Word k_seam[] = {{"off", 0}, {"fine", 1}, {"wide", 2}};
        const std::string text = str(t, "pgxp_seam");
        bool found = false;
        for (const Word& w : k_seam) {
            if (text == w.text) {
                r.pgxp_seam = w.value;
                found = true;
            }
        }
        if (!found) fail("[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"");
    }
    opt_bool(t, "pgxp_mod_only", r.pgxp_mod_only);
    static const Word k_crt[] = {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}};
    opt_word(t, "crt_filter", k_crt, r.crt_filter,
             "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}");
    opt_bool(t, "scanlines", r.scanlines);
    if (has(t, "scanline_strength")) {
        const double s = toml_number(t, "scanline_strength");
        // NaN would slip through a plain clamp; it is taken as no strength.
        r.scanline_strength = s > 1.0 ? 1.0 : (s > 0.0 ? s : 0.0);
    }
    opt_bool(t, "auto_skip_fmv", r.auto_skip_fmv);
    opt_bool(t, "offer_skip_fmv", r.offer_skip_fmv);
    if (has(t, "fmv_skip_total_table")) r.fmv_skip_total_table = static_cast<u32>(integer(t, "fmv_skip_total_table"));
    if (has(t, "fmv_skip_movie_id")) r.fmv_skip_movie_id = static_cast<u32>(integer(t, "fmv_skip_movie_id"));
    if (has(t, "fmv_skip_end_total")) r.fmv_skip_end_total = static_cast<u32>(integer(t, "fmv_skip_end_total"));
    opt_bool(t, "fmv_skip_no_xa", r.fmv_skip_no_xa);
    if (has(t, "fmv_skip_no_xa_hold")) {
        const i32 v = low32(integer(t, "fmv_skip_no_xa_hold"));
        if (v < 4 || v > 3600) fail("[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
        r.fmv_skip_no_xa_hold = v;
    }
    opt_bool(t, "low_latency_input", r.low_latency_input);
    opt_bool(t, "texture_window_batching", r.texture_window_batching);
    opt_bool(t, "render_thread", r.render_thread);
    opt_bool(t, "offer_render_pipeline", r.offer_render_pipeline);
    opt_bool(t, "present_thread", r.present_thread);
    opt_bool(t, "frame_generation", r.frame_generation);
    opt_word(t, "frame_generation_method", k_frame_gen_method_words, r.frame_generation_method,
             "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}");
    opt_word(t, "vsync", k_vsync_words, r.vsync,
             "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}");
    opt_bool(t, "frame_interpolation", r.frame_interpolation);
    if (has(t, "frame_interpolation_fps")) {
        const i32 v = low32(integer(t, "frame_interpolation_fps"));
        // 0 is let through before the minimum is applied; 60, for example, is refused, and so is a
        // negative number.
        if (v != 0 && v < 90) fail("[video] frame_interpolation_fps must be 0 (display) or >= 90");
        r.frame_interpolation_fps = v;
    }
    opt_bool(t, "offer_frame_interpolation", r.offer_frame_interpolation);
    if (has(t, "aspect_ratio")) {
        const std::string text = str(t, "aspect_ratio");
        if (!parse_aspect_ratio(text, r.aspect_ratio_w, r.aspect_ratio_h)) {
            fail(fmt::format("[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. "
                             "\"4:3\", \"16:9\"): {}",
                             text));
        }
    }
}

// ---- [launcher], [audio], [controller] ----

void read_audio(const toml::value& t, RuntimeConfig& r) {
    i64 n = 0;
    if (opt_int_range(t, "buffer_ms", 30, 500, n, "[audio] buffer_ms out of range (30..500): {}")) {
        r.buffer_ms = static_cast<i32>(n);
    }
    opt_bool(t, "spu_hq", r.spu_hq);
}

void read_controller(const toml::value& t, RuntimeConfig& r) {
    // Both lambdas store the same codes, 1 for analog and 2 for digital, in one port or in both.
    // They also set the single flag that stands for the pair of modes, whichever port was named.
    auto analog = [&](const char* key, bool port1, bool port2) {
        if (!has(t, key)) return;
        const i32 mode = boolean(t, key) ? 1 : 2;
        if (port1) r.p1_mode = mode;
        if (port2) r.p2_mode = mode;
        r.has_pad_modes = true;
    };
    auto mode_word = [&](const char* key, bool port1, bool port2) {
        if (!has(t, key)) return;
        // The fallback of 1 means that an unknown word selects analog without an error; only
        // "hybrid" throws.
        const i32 mode = pad_mode_from_string(str(t, key), 1);
        if (port1) r.p1_mode = mode;
        if (port2) r.p2_mode = mode;
        r.has_pad_modes = true;
    };
    // The order decides which key wins: the switches before the words, and in each group the
    // default before the ports. With default_analog = true, p2_analog = false and p1_mode =
    // "digital", port 2 goes from 1 to 2 at its switch and port 1 at its word. A default_mode
    // comes after the switches, so it replaces p1_analog and p2_analog.
    analog("default_analog", true, true);
    analog("p1_analog", true, false);
    analog("p2_analog", false, true);
    mode_word("default_mode", true, true);
    mode_word("p1_mode", true, false);
    mode_word("p2_mode", false, true);
    if (has(t, "p1_device")) {
        r.p1_device = str(t, "p1_device");
        // An empty name leaves the flag false, so merge_present does not let it replace a device
        // that the base names. The same holds for the second port.
        r.has_p1_device = !r.p1_device.empty();
    }
    if (has(t, "p2_device")) {
        r.p2_device = str(t, "p2_device");
        r.has_p2_device = !r.p2_device.empty();
    }
    opt_bool(t, "lock_mode", r.lock_mode);
    opt_bool(t, "lock_device", r.lock_device);
    i64 n = 0;
    if (opt_int_range(t, "deadzone", 0, 32767, n, "[controller] deadzone out of range (0..32767): {}")) {
        r.deadzone = static_cast<i32>(n);
        r.has_deadzone = true;
    }
    if (opt_int_range(t, "multitap_port", 1, 2, n, "[controller] multitap_port must be 1 or 2, got {}")) {
        r.multitap_port = static_cast<i32>(n);
        r.has_multitap_port = true;
    }
    opt_bool(t, "multitap", r.multitap, &r.has_multitap);
    opt_bool(t, "multitap_analog", r.multitap_analog, &r.has_multitap_analog);
    opt_bool(t, "legacy_pad_config", r.legacy_pad_config);
    if (has(t, "direct_shortcut")) {
        const std::string s = str(t, "direct_shortcut");
        if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle") {
            fail(fmt::format(
                "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, "
                "got '{}'",
                s));
        }
        r.direct_shortcut = s;
        // A shortcut cannot stand without its button. The reverse has no effect: the button key is
        // looked at only when direct_shortcut is present.
        if (!has(t, "direct_shortcut_button")) fail("[controller] direct_shortcut needs direct_shortcut_button");
        r.direct_shortcut_button = str(t, "direct_shortcut_button");
    }
    opt_bool(t, "select_shortcuts", r.select_shortcuts);
    opt_bool(t, "experimental_jogcon_force_feedback", r.jogcon_force_feedback);
    opt_bool(t, "experimental_jogcon_force_feedback_invert", r.experimental_jogcon_force_feedback_invert);
    if (opt_int_range(t, "anti_deadzone", 0, 32767, n, "[controller] anti_deadzone out of range (0..32767): {}")) {
        r.anti_deadzone = static_cast<i32>(n);
        r.has_anti_deadzone = true;
    }
}

}  // namespace

// TOML keeps integers and floats apart, and as_floating throws on an integer, so without the first
// branch `2` would fail where `2.0` works. Other types reach as_floating and throw there. find
// throws on a missing key, so callers in this file test for it first.
double toml_number(const toml::value& table, const std::string& key) {
    const toml::value& v = toml::find(table, key);
    if (v.is_integer()) return static_cast<double>(v.as_integer());
    return v.as_floating();
}

// An absent block leaves its members at their defaults. The order matters for the language, which
// two blocks write: with localization language "en", default "fr" and runtime language "de", the
// member goes through all three and ends as "de". Calling read_runtime first would turn that
// around.
RuntimeConfig parse_runtime_block(const toml::value& root, const fs::path& project_root) {
    RuntimeConfig r;
    if (has(root, "localization")) read_localization(toml::find(root, "localization"), r);
    if (has(root, "runtime")) read_runtime(toml::find(root, "runtime"), project_root, r);
    if (has(root, "quendle_timing")) read_quendle_timing(toml::find(root, "quendle_timing"), r);
    if (has(root, "timing")) read_timing(toml::find(root, "timing"), r);
    if (has(root, "video")) read_video(toml::find(root, "video"), project_root, r);
    if (has(root, "launcher")) opt_bool(toml::find(root, "launcher"), "quick_controls", r.quick_controls);
    if (has(root, "audio")) read_audio(toml::find(root, "audio"), r);
    if (has(root, "controller")) read_controller(toml::find(root, "controller"), r);
    return r;
}

i32 pad_mode_from_string(const std::string& text, i32 fallback) {
    std::string word = text;
    // tolower is defined only for values that fit an unsigned char, and for EOF. Without the inner
    // cast a byte above 0x7F could arrive as a negative number.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "analog") return 1;
    if (word == "digital") return 2;
    if (word == "hybrid") {
        // Thrown whatever `fallback` is, so this word is never quietly taken as analog the way an
        // unknown one may be.
        fail("[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
             "value. Use \"analog\" or \"digital\" here.");
    }
    return fallback;
}

// Not a strict inverse of pad_mode_from_string: a code other than 2, including one that stands for
// no mode, reads as "analog".
const char* pad_mode_to_string(i32 code) { return code == 2 ? "digital" : "analog"; }

// Reads "W:H" with both sides from 1 to 99. `width` and `height` are written together at the very
// end, so after false the caller still has its old pair.
bool parse_aspect_ratio(const std::string& text, i32& width, i32& height) {
    const size_t colon = text.find(':');
    // Refuses text with no colon or with nothing on one side of it; the later substr calls then
    // always have at least one character to give.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    auto to_int = [](const std::string& part, long& out) {
        errno = 0;
        char* end = nullptr;
        out = std::strtol(part.c_str(), &end, 10);
        if (end == part.c_str() || errno == ERANGE) return false;
        // long has 32 bits on some hosts and 64 on others; this bound makes both refuse the same
        // numbers and keeps the later casts exact.
        if (out < INT32_MIN || out > INT32_MAX) return false;
        // Only the first colon splits, so "16:9:1" leaves "9:1" on the right. strtol stops after
        // the 9, the lengths differ, and the text is refused.
        return static_cast<size_t>(end - part.c_str()) == part.size();  // the whole part, NULs included
    };
    long w = 0;
    long h = 0;
    if (!to_int(text.substr(0, colon), w) || !to_int(text.substr(colon + 1), h)) return false;
    if (w < 1 || w > 99 || h < 1 || h > 99) return false;
    // Cross-multiplied to stay in whole numbers, with both limits included. 4:3 compares 12 with
    // 12 and 32:9 compares 288 with 288, so both pass; 5:4 compares 15 with 16 and is too narrow.
    // With sides up to 99 the products cannot overflow.
    if (w * 3 < h * 4 || h * 32 < w * 9) return false;
    width = static_cast<i32>(w);
    height = static_cast<i32>(h);
    return true;
}

// Lays `layer` over `base`: where the layer's flag is set its value wins, otherwise the base keeps
// its own. Members without a flag are not touched, because a default in the layer could not be
// told from a stated value. A new member that should be merged needs a flag, set where it is
// parsed, and a line here.
void merge_present(RuntimeConfig& base, const RuntimeConfig& layer) {
    // Takes a flag and the members it covers as member pointers, and copies them all through the
    // fold. The flag is set in the base too, so the result can serve as a layer in a further
    // merge.
    auto take = [&](bool RuntimeConfig::*flag, auto... members) {
        if (!(layer.*flag)) return;
        base.*flag = true;
        ((base.*members = layer.*members), ...);
    };
    using R = RuntimeConfig;
    take(&R::has_debug_port, &R::debug_port);
    take(&R::has_window_title, &R::window_title);
    take(&R::has_controller, &R::controller);
    take(&R::has_memcard_dir, &R::memcard_dir);
    take(&R::has_disc_speed, &R::disc_speed);
    take(&R::has_instant_max_per_frame, &R::instant_max_per_frame);
    take(&R::has_turbo_loads, &R::turbo_loads);
    take(&R::has_offer_turbo_loads, &R::offer_turbo_loads);
    take(&R::has_overlay_autocompile_cmd, &R::overlay_autocompile_cmd);
    take(&R::has_overlay_autocompile_cmd_tcc, &R::overlay_autocompile_cmd_tcc);
    take(&R::has_overlay_region_floor, &R::overlay_region_floor);
    take(&R::has_quendle_timing, &R::quendle_mode, &R::quendle_extra_early, &R::quendle_extra_late);
    take(&R::has_pgxp_tolerance, &R::pgxp_tolerance);
    take(&R::has_pgxp_position_fallback, &R::pgxp_position_fallback);
    // One flag covers both ports, so a layer that states only one port's mode brings its value for
    // the other port along.
    take(&R::has_pad_modes, &R::p1_mode, &R::p2_mode);
    take(&R::has_p1_device, &R::p1_device);
    take(&R::has_p2_device, &R::p2_device);
    take(&R::has_deadzone, &R::deadzone);
    take(&R::has_multitap_port, &R::multitap_port);
    take(&R::has_multitap_analog, &R::multitap_analog);
    take(&R::has_multitap, &R::multitap);
    take(&R::has_anti_deadzone, &R::anti_deadzone);
}

// ---- the settings record's game.toml layer ----
//
// Each row with a game_key that the file states, with the value its parser gave the
// RuntimeConfig member of the row's name.
namespace {

// constexpr so that PSX_GAME_TOML_ROW can drop a row with a null game_key at compile time, before
// its name is looked up in a source that may lack it.
constexpr bool is_key(const char* key) { return key != nullptr; }

// Whether the document holds "table.key".
bool states_key(const toml::value& root, const char* dotted) {
    const std::string text(dotted);
    // Splits at the first dot: "runtime.language" becomes table "runtime" and key "language", and
    // any later dot stays in the key. A name with no dot is looked up at the top level.
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return has(root, dotted);
    const std::string table = text.substr(0, dot);
    // The type test here and the one on the table turn a block of the wrong type into "not stated"
    // instead of a throw.
    if (!root.is_table() || !has(root, table.c_str())) return false;
    const toml::value& t = toml::find(root, table);
    return t.is_table() && has(t, text.c_str() + dot + 1);
}

template <class To, class From>
To setting_value(const From& from) {
    // Paths are handed over as UTF-8 on each platform, not in the host's own path encoding.
    // u8string gives char8_t, a distinct type, so the bytes are passed with their length to build
    // the target text.
    if constexpr (std::is_same_v<From, std::filesystem::path>) {
        const std::u8string u8 = from.u8string();
        return To(reinterpret_cast<const char*>(u8.data()), u8.size());
    } else {
        return static_cast<To>(from);
    }
}

// The member's `has_<name>` flag, where it has one, says whether the parser took the key (an
// empty device name is not taken); otherwise the key's presence does.
template <SettingId kId, class Member>
void put_stated(const toml::value& root, const Member& member, bool taken, SettingsValues& out) {
    // Both tests must hold: the parser took the value and the document has the key. Without the
    // second, a default in the RuntimeConfig would be put out as if the file had stated it.
    if (!taken || !states_key(root, setting_info(kId).game_key)) return;
    out.put<kId>(setting_value<typename SettingTraits<kId>::Type>(member));
}

// The netplay_view rows come from the [netplay] block, the others from the RuntimeConfig. A row
// with a game_key that names no member of its source fails to compile here.
void put_rows(const toml::value& root, const auto& runtime, const auto& netplay, SettingsValues& out) {
// Makes one block per settings row. The lambda picks the source by section, and `requires` finds
// out whether that source has a has_ flag for the name; without one, `taken` stays true and
// presence decides. This works because the `auto` parameters make put_rows a template: in a plain
// function the branches not chosen, and a missing flag, would be compile errors.
#define PSX_GAME_TOML_ROW(section, name, type, def, lo, hi, apply, kind, user_key, game_key, env)              \
    if constexpr (is_key(game_key)) {                                                                         \
        const auto& r = [&]() -> const auto& {                                                                \
            if constexpr (SettingSection::section == SettingSection::netplay_view) return netplay;            \
            else return runtime;                                                                              \
        }();                                                                                                  \
        bool taken = true;                                                                                    \
        if constexpr (requires { r.has_##name; }) taken = r.has_##name;                                       \
        put_stated<SettingId::section##_##name>(root, r.name, taken, out);                                   \
    }
// Ignores the section's name and type and hands the row macro to its list. Both macros are
// undefined right after use, so they do not reach the code below.
#define PSX_GAME_TOML_SECTION(section, Type, LIST) LIST(PSX_GAME_TOML_ROW)
    PSX_SETTINGS_SECTIONS(PSX_GAME_TOML_SECTION)
#undef PSX_GAME_TOML_SECTION
#undef PSX_GAME_TOML_ROW
}

}  // namespace

// `r` must come from parsing this same `root`: presence is looked up in the document and the value
// in `r`, so a mixed pair would report one file's keys with another file's values. For the same
// reason a config changed by merge_present would show the merged values.
SettingsValues game_toml_settings(const toml::value& root, const RuntimeConfig& r,
                                  const GameConfig::Netplay& netplay) {
    SettingsValues out;
    put_rows(root, r, netplay, out);
    // The parser's other spellings of a row: the language also from [localization] default and
    // [runtime] language, the pad modes from the analog switches and default_mode. Any of the
    // mode keys gives both players' modes, as the hand-off always took the pair.
    if (states_key(root, "localization.language") || states_key(root, "localization.default") ||
        states_key(root, "runtime.language"))
        out.put<SettingId::game_language>(r.language);
    // The rows look for their own keys, so a file that sets the modes through default_analog alone
    // gets them from here. The flag is true after any of the six mode keys, and both ports are put
    // together.
    if (r.has_pad_modes) {
        out.put<SettingId::controller_p1_mode>(r.p1_mode);
        out.put<SettingId::controller_p2_mode>(r.p2_mode);
    }
    return out;
}

}  // namespace HalcyneV4
