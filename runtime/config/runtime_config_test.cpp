/*
 * Feeds small TOML texts to parse_runtime_block and checks the RuntimeConfig, or the exception,
 * that comes back. The helpers turn a text into a toml::value, then into a config, or into the
 * error message as a string. The tests build on them to cover defaults, accepted values with their
 * present flags, refused values with their exact messages, and errors raised by the TOML library
 * itself. Two more tests call parse_aspect_ratio, pad_mode_to_string and merge_present directly.
 * The tests share no state, so they can run in any order.
 */
#include "runtime/config/runtime_config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "runtime/config/game_config_toml.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

// The second argument only names the source for the TOML library's messages; the text comes from
// the string stream and no file is opened.
toml::value doc(const std::string& text) {
    std::istringstream in(text);
    return toml::parse(in, "game.toml");
}

// "/proj" is the project directory that relative paths are joined to, so `memcard_dir = "cards"`
// must come back as /proj/cards.
RuntimeConfig parse(const std::string& text) { return parse_runtime_block(doc(text), "/proj"); }

// Returns "(loaded)" when the text is accepted, so a case that should have failed shows up as a
// readable mismatch. Only std::runtime_error is turned into text; std::out_of_range, for example,
// is a std::logic_error and would escape to the test.
std::string error_of(const std::string& text) {
    try {
        parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

// An empty document has none of the blocks, so each value here has to match the member initializer
// in RuntimeConfig. Changing a default means changing both places.
TEST(RuntimeConfig, NoBlocksGivesTheDefaults) {
    const RuntimeConfig r = parse("");
    EXPECT_EQ(r.language, "en");
    EXPECT_TRUE(r.dazedude && r.bios_hle && r.hle_scheduler && r.antialiasing && r.accurate_blending);
    EXPECT_EQ(r.quendle_mode, "stock");
    EXPECT_EQ(r.supersampling, 1);
    EXPECT_EQ(r.depth24_trailing_margin, 8);
    EXPECT_EQ(r.internal_resolution, 0);
    EXPECT_EQ(r.dynamic_resolution_min, 720);
    EXPECT_EQ(r.resolution_reference_lines, 240);
    EXPECT_EQ(r.supersample, 1000);
    EXPECT_EQ(r.renderer, 1);
    EXPECT_DOUBLE_EQ(r.pgxp_tolerance, 0.5);
    EXPECT_TRUE(r.pgxp_position_fallback);
    EXPECT_EQ(r.anisotropic_filtering, 1);
    EXPECT_EQ(r.dithering, 1);
    EXPECT_DOUBLE_EQ(r.pgxp_depth_threshold, 4096.0);
    EXPECT_TRUE(r.offer_render_pipeline && r.low_latency_input && r.offer_frame_interpolation && r.offer_skip_fmv);
    EXPECT_EQ(r.guest_cycle_scale, 1);
    EXPECT_EQ(r.vsync, 1);
    EXPECT_DOUBLE_EQ(r.scanline_strength, 0.5);
    EXPECT_EQ(r.fmv_skip_no_xa_hold, 4);
    EXPECT_EQ(r.aspect_ratio_w, 4);
    EXPECT_EQ(r.aspect_ratio_h, 3);
    EXPECT_EQ(r.buffer_ms, 180);
    EXPECT_EQ(r.p1_mode, 1);
    EXPECT_EQ(r.p2_mode, 1);
    EXPECT_EQ(r.multitap_port, 1);
    EXPECT_TRUE(r.select_shortcuts && r.multitap_analog && r.multitap);
    // A flag raised without its key would let an empty layer overwrite earlier settings in
    // merge_present. The list is written by hand, so a new `has_` member has to be added here to
    // be covered.
    const bool any_flag = r.has_debug_port || r.has_window_title || r.has_controller || r.has_memcard_dir ||
                          r.has_disc_speed || r.has_instant_max_per_frame || r.has_turbo_loads ||
                          r.has_offer_turbo_loads || r.has_overlay_autocompile_cmd ||
                          r.has_overlay_autocompile_cmd_tcc || r.has_overlay_region_floor || r.has_quendle_timing ||
                          r.has_pgxp_tolerance || r.has_pgxp_position_fallback || r.has_pad_modes ||
                          r.has_p1_device || r.has_p2_device || r.has_deadzone || r.has_multitap_port ||
                          r.has_multitap_analog || r.has_multitap || r.has_anti_deadzone;
    EXPECT_FALSE(any_flag);
}

// One document exercises many keys at once, mixing range ends, odd spellings and empty strings,
// because acceptance and the present flag follow different rules from key to key.
TEST(RuntimeConfig, ValuesAndPresentFlags) {
    const RuntimeConfig r = parse(R"(
[localization]
language = "fr"
default = "it"
languages = [{ code = "ja" }, { code = "" }, { label = "none" }, { code = "de", label = "Deutsch" }]

[runtime]
debug_port = 65535
window_title = ""
controller = "DualShock"
memcard_dir = "cards"
instant_max_per_frame = 4096
overlay_region_floor = "80010000"
overlay_capture_persist_dir = "a//b/...a"
overlay_autocompile_cmd = ""
idle_skip_store_counter_sites = ["80010000"]
warm_cd_route = { arm_lba = 10, lbas = [20, 21] }
[[runtime.warm_cd_routes]]
arm_lba = 10
lbas = [30]
instant_max_per_frame = 8

[quendle_timing]

[timing]
guest_cycle_scale = 64
guest_cycle_scale_gate = { addr = 0xA0001000, value = 7 }

[video]
internal_resolution = "4K"
dynamic_resolution_min = 1080
supersample = 1.25
bloom = 2
scanline_strength = 7
vsync = "vsync"
dithering = "scaled"
aspect_ratio = "21:9"
post_shader = ""
pgxp_tolerance = 1

[controller]
p1_analog = false
default_mode = "DIGITAL"
p2_mode = "weird"
p1_device = ""
deadzone = 0
multitap = false
direct_shortcut_button = "l3"
)");
    // Both `language` and `default` are given, and `default` wins.
    EXPECT_EQ(r.language, "it");
    // Of four entries, the one with an empty code and the one with no code are dropped without an
    // error. "ja" has no label and so shows its code.
    ASSERT_EQ(r.languages.size(), 2u);
    EXPECT_EQ(r.languages[0].label, "ja");
    EXPECT_EQ(r.languages[1].label, "Deutsch");
    EXPECT_TRUE(r.has_debug_port);
    // The largest value a u16 holds; 65536 is refused in the table of broken blocks.
    EXPECT_EQ(r.debug_port, 65535);
    // An empty title still counts as stated, so a layer can use it to override an earlier title.
    EXPECT_TRUE(r.has_window_title);
    // The word is stored in lower case, whatever case the file uses.
    EXPECT_EQ(r.controller, "dualshock");
    EXPECT_EQ(r.memcard_dir, fs::path("/proj/cards"));
    // A string is read as hexadecimal even without a 0x prefix. The KSEG0 prefix is kept in the
    // stored value, while the range applies to the physical part, here 0x10000, the lowest
    // allowed.
    EXPECT_EQ(r.overlay_region_floor, 0x80010000u);
    // The text is kept as written, double slash included. "...a" is an ordinary name and not a
    // ".." step, so it does not count as leaving the project.
    EXPECT_EQ(r.overlay_capture_persist_dir, "a//b/...a");
    EXPECT_FALSE(r.has_overlay_autocompile_cmd);  // present but empty
    ASSERT_EQ(r.warm_cd_routes.size(), 2u);      // same arm, different first sector
    // Route 0 is the single `warm_cd_route` table, placed ahead of the array's routes; it gives no
    // limit and keeps the default of 32.
    EXPECT_EQ(r.warm_cd_routes[0].instant_max_per_frame, 32);
    EXPECT_EQ(r.warm_cd_routes[1].instant_max_per_frame, 8);
    // The bare [quendle_timing] header is enough to raise the flag, while its values stay at their
    // defaults.
    EXPECT_TRUE(r.has_quendle_timing);
    EXPECT_EQ(r.quendle_mode, "stock");
    EXPECT_EQ(r.guest_cycle_scale, 64);
    // A lone table is accepted in place of an array and becomes one predicate. The KSEG1 address
    // 0xA0001000 passes as main RAM, and the omitted size and mask take their defaults.
    ASSERT_EQ(r.guest_cycle_scale_gate.size(), 1u);
    EXPECT_EQ(r.guest_cycle_scale_gate[0].size, 4u);
    EXPECT_EQ(r.guest_cycle_scale_gate[0].mask, 0xFFFFFFFFu);
    // Resolution words ignore letter case, and "4K" stands for 2160 lines.
    EXPECT_EQ(r.internal_resolution, 2160);
    EXPECT_EQ(r.dynamic_resolution_min, 1080);
    // Stored in thousandths: 1.25 * 1000 = 1250.
    EXPECT_EQ(r.supersample, 1250);
    // An integer is accepted for a floating-point key, and 2 is the inclusive upper end of the
    // range.
    EXPECT_FLOAT_EQ(r.bloom, 2.0f);
    // 7 is clamped to 1.0 rather than refused, unlike bloom, which throws when out of range.
    EXPECT_DOUBLE_EQ(r.scanline_strength, 1.0);
    // "vsync" is accepted as a word for on, although the error message for this key does not list
    // it.
    EXPECT_EQ(r.vsync, 1);
    EXPECT_EQ(r.dithering, 1);
    EXPECT_EQ(r.aspect_ratio_w, 21);
    EXPECT_EQ(r.aspect_ratio_h, 9);
    // An empty path stays empty instead of being joined to the project directory, which would make
    // it look set.
    EXPECT_TRUE(r.post_shader.empty());
    EXPECT_TRUE(r.has_pgxp_tolerance);
    EXPECT_TRUE(r.has_pad_modes);
    EXPECT_EQ(r.p1_mode, 2);  // default_mode comes after p1_analog
    // The fallback is analog itself, not the digital that default_mode has just asked for.
    EXPECT_EQ(r.p2_mode, 1);  // an unknown word falls back to analog
    // An empty device name counts as not stated, unlike the empty window title above.
    EXPECT_FALSE(r.has_p1_device);
    // The flag records that the key was there, not that its value differs from the default 0.
    EXPECT_TRUE(r.has_deadzone);
    EXPECT_TRUE(r.has_multitap);
    EXPECT_FALSE(r.multitap);
    EXPECT_EQ(r.direct_shortcut_button, "");  // read only with direct_shortcut
}

// Messages are compared whole, so changing their wording, quoting or number format breaks a case
// here.
TEST(RuntimeConfig, BrokenBlocksGiveTheirMessages) {
    struct Case {
        const char* toml;
        const char* message;
    };
    // Many inputs sit one step outside a range: 65535 is 0xFFFF, just below the floor of 0x10000,
    // and 0x800000 is just above 0x7FFFFF. 4294967296 needs more than 32 bits and is reported in
    // decimal instead of eight hex digits. Some cases also fix the order of checks: the ninth gate
    // predicate is itself incomplete, yet the count is what gets reported. Route entries are
    // numbered from 0 within the array, so the array's first route is entry 0 even when it
    // duplicates the single `warm_cd_route`.
    const Case cases[] = {
        {"[runtime]\ndebug_port = -1", "[runtime] debug_port out of range (0..65535): -1"},
        {"[runtime]\ndebug_port = 65536", "[runtime] debug_port out of range (0..65535): 65536"},
        {"[runtime]\ncontroller = \"Analog\"", "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"},
        {"[runtime]\ninstant_max_per_frame = 0", "[runtime] instant_max_per_frame out of range (1..4096): 0"},
        {"[runtime]\noverlay_capture_persist_dir = \"captures/../x\"",
         "runtime.overlay_capture_persist_dir must stay inside the project"},
        {"[runtime]\noverlay_capture_persist_dir = \"C:captures\"",
         "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"/tmp\"", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"",
         "runtime.overlay_capture_persist_dir must not contain a NUL byte"},
        {"[runtime]\noverlay_region_floor = 65535",
         "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): 0x0000FFFF"},
        {"[runtime]\noverlay_region_floor = \"0x800000\"",
         "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): 0x00800000"},
        {"[runtime]\noverlay_region_floor = 4294967296",
         "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): 4294967296"},
        {"[runtime]\nwarm_cd_routes = []", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = [1]", "[[runtime.warm_cd_routes]] entries must be tables"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1", "[[runtime.warm_cd_routes]] entry 0 arm_lba and lbas are required"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [1]\n[[runtime.warm_cd_routes]]\narm_lba = -1\nlbas = [1]",
         "[[runtime.warm_cd_routes]] entry 1 arm_lba out of range: -1"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [1, 2147483648]",
         "[[runtime.warm_cd_routes]] entry 0 LBA out of range: 2147483648"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [1]\ninstant_max_per_frame = 4097",
         "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 4097"},
        {"[runtime]\nwarm_cd_route = { arm_lba = 5, lbas = [9] }\n[[runtime.warm_cd_routes]]\narm_lba = 5\nlbas = [9, 10]",
         "[[runtime.warm_cd_routes]] entry 0 duplicates route arm 5 / first LBA 9"},
        {"[quendle_timing]\nextra_early = 61", "[quendle_timing] extra_early out of range (0..60): 61"},
        {"[quendle_timing]\nextra_late = -1", "[quendle_timing] extra_late out of range (0..60): -1"},
        {"[timing]\nguest_cycle_scale = 65", "[timing] guest_cycle_scale must be 1..64"},
        {"[timing]\nguest_cycle_scale_gate = [{addr=0,value=0},{addr=0,value=0},{addr=0,value=0},{addr=0,value=0},"
         "{addr=0,value=0},{addr=0,value=0},{addr=0,value=0},{addr=0,value=0},{addr=1}]",
         "[timing] guest_cycle_scale_gate: at most 8 predicates"},
        {"[timing]\nguest_cycle_scale_gate = { addr = 0x80010001, size = 2, value = 0 }",
         "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
        {"[timing]\nguest_cycle_scale_gate = { addr = 0x1F800000, value = 0 }",
         "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
        {"[timing]\nguest_cycle_scale_gate = { addr = 0, value = 0, size = 3 }",
         "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
        {"[timing]\nguest_cycle_scale_gate = { addr = 0, value = 0, mask = -1 }",
         "[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF"},
        {"[video]\nsupersampling = 33", "[video] supersampling out of range (1..32): 33"},
        {"[video]\ninternal_resolution = \"1\"",
         "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
         "number of lines"},
        {"[video]\ninternal_resolution = 8641",
         "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
         "number of lines"},
        {"[video]\ninternal_resolution = true",
         "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
         "number of lines"},
        {"[video]\ndynamic_resolution_min = \"auto\"",
         "[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
         "of lines"},
        {"[video]\nmatch_display_max_lines = 239", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 239"},
        {"[video]\nwindow_width = 639", "[video] window_width out of range (640..7680): 639"},
        {"[video]\nbloom = 2.5", "[video] bloom out of range (0.0..2.0): 2.5"},
        {"[video]\nbloom = nan", "[video] bloom out of range (0.0..2.0): nan"},
        {"[video]\nsupersample = 0.5", "[video] supersample out of range (1.0..4.0): 0.5"},
        {"[video]\nrenderer = \"OpenGL\"", "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": OpenGL"},
        {"[video]\nvsync = \"On\"", "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": On"},
        {"[video]\npgxp_seam = \"x\"", "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""},
        {"[video]\nanisotropic_filtering = 17", "[video] anisotropic_filtering must be 1..16: 17"},
        {"[video]\nfmv_skip_no_xa_hold = 3", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
        {"[video]\nframe_interpolation_fps = 89", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\naspect_ratio = \"1:1\"",
         "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", \"16:9\"): 1:1"},
        {"[audio]\nbuffer_ms = 29", "[audio] buffer_ms out of range (30..500): 29"},
        {"[controller]\ndefault_mode = \"Hybrid\"",
         "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
         "value. Use \"analog\" or \"digital\" here."},
        {"[controller]\nmultitap_port = 3", "[controller] multitap_port must be 1 or 2, got 3"},
        {"[controller]\ndeadzone = 32768", "[controller] deadzone out of range (0..32767): 32768"},
        {"[controller]\ndirect_shortcut = \"rewind\"", "[controller] direct_shortcut needs direct_shortcut_button"},
        {"[controller]\ndirect_shortcut = \"pause\"\ndirect_shortcut_button = \"l3\"",
         "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
         "'pause'"},
        {"[controller]\nanti_deadzone = -1", "[controller] anti_deadzone out of range (0..32767): -1"},
    };
    // The TOML text is streamed into the failure output, since the message alone may not tell
    // which case broke.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.toml), c.message) << c.toml;
}

// These errors come from the TOML library's own lookups and conversions and must arrive with their
// own types, not rewrapped as a std::runtime_error carrying a block-style message.
TEST(RuntimeConfig, LibraryErrorsPassUnchanged) {
    // `value` has no default in a gate predicate, so leaving it out surfaces as the failed key
    // lookup.
    EXPECT_THROW(parse("[timing]\nguest_cycle_scale_gate = { addr = 0 }"), std::out_of_range);
    EXPECT_THROW(parse("[video]\nbloom = \"1\""), toml::type_error);
    EXPECT_THROW(parse("runtime = 1"), toml::type_error);
    EXPECT_THROW(parse("quendle_timing = 1"), toml::type_error);
    // The key takes an integer or a hex string; a float is neither.
    EXPECT_THROW(parse("[runtime]\noverlay_region_floor = 1.5"), toml::type_error);
    try {
        parse("[video]\npgxp_tolerance = true");
        // Without this, a value that loads without throwing would let the test pass unnoticed.
        ADD_FAILURE();
    } catch (const toml::type_error& e) {
        // Finding the text at index 8, the length of "[error] ", proves the message starts with
        // the library's prefix and names the failed conversion. A missing text gives npos and
        // fails too.
        EXPECT_EQ(std::string(e.what()).find("toml::value::as_floating(): "), std::string("[error] ").size());
    }
}

TEST(RuntimeConfig, AspectRatioWords) {
    struct Case {
        const char* text;
        bool ok;
    };
    // 4:3 and 32:9 are themselves allowed. 100:50 is a permitted 2:1 shape but fails because W
    // exceeds 99. Leading blanks and a plus sign pass, while a trailing blank does not. The
    // twenty-digit width overflows even 64 bits and must give false, not an exception.
    for (const Case c : {Case{"4:3", true}, Case{"32:9", true}, Case{"16:9", true}, Case{" 16:+9", true},
                         Case{"1:1", false}, Case{"33:9", false}, Case{"100:50", false}, Case{"16:9 ", false},
                         Case{":9", false}, Case{"16:", false}, Case{"16", false},
                         Case{"99999999999999999999:1", false}}) {
        // -1 can never be a parsed side, so a width written for a refused text is noticed.
        i32 w = -1;
        i32 h = -1;
        EXPECT_EQ(parse_aspect_ratio(c.text, w, h), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(w, -1) << c.text;
        }
    }
    EXPECT_STREQ(pad_mode_to_string(2), "digital");
    // A code that is neither 1 nor 2 reads as analog.
    EXPECT_STREQ(pad_mode_to_string(7), "analog");
}

TEST(RuntimeConfig, PresentFieldsOverrideAbsentOnesDoNot) {
    RuntimeConfig base = parse("[runtime]\ndebug_port = 4000\nwindow_title = \"Base\"\n"
                               "[controller]\nmultitap = false\ndeadzone = 100\n");
    // The layer restates some keys of the base, adds p2_mode, and sets a renderer that must not
    // carry over.
    const RuntimeConfig layer = parse("[runtime]\ndebug_port = 5000\n[controller]\ndeadzone = 0\np2_mode = \"digital\"\n"
                                      "[video]\nrenderer = \"vulkan\"\n");
    merge_present(base, layer);
    EXPECT_EQ(base.debug_port, 5000);      // present in the layer
    EXPECT_EQ(base.deadzone, 0);           // present, even with the default value
    EXPECT_EQ(base.window_title, "Base");  // absent from the layer
    EXPECT_TRUE(base.has_window_title);
    // The layer holds the default true here, but its flag is off, so the base's explicit false
    // survives.
    EXPECT_FALSE(base.multitap);
    // One flag stands for both pad modes. The base stated neither, so the flag itself has to come
    // across with the value.
    EXPECT_TRUE(base.has_pad_modes);
    EXPECT_EQ(base.p2_mode, 2);
    EXPECT_EQ(base.renderer, 1);  // no present flag: not a layered value

    // A default-constructed layer has no flags set, so merging it must change nothing; copying by
    // value alone would reset debug_port from 5000 to 0.
    RuntimeConfig empty;
    RuntimeConfig copy = base;
    merge_present(copy, empty);
    EXPECT_EQ(copy.debug_port, base.debug_port);
    EXPECT_EQ(copy.window_title, base.window_title);
    EXPECT_EQ(copy.deadzone, base.deadzone);
}
