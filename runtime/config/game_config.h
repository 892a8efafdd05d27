// The per-game configuration read from game.toml.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/config/runtime_config.h"
#include "runtime/config/widescreen_config.h"
#include "runtime/host/settings.h"

namespace HalcyneV4 {

// One [[recompiler.patch]] entry: an instruction word replaced in the executable.
struct RecompilerPatch {
    std::string id;
    u32 address = 0;  // as written, any segment
    u32 expected = 0;
    u32 replacement = 0;
    std::string note;
};

// One [[draw_distance.clamp]] entry: an ALU instruction whose distance register is capped.
struct DrawDistanceClampSite {
    u32 address = 0;
    u32 expected = 0;
    u32 reg = 0;  // 1..31
    i32 max = 0;  // compared signed
};

// One [[mod_immediate.sites]] entry: an I-type instruction whose immediate a mod may select.
struct ModImmediateSite {
    u32 address = 0;
    u32 expected = 0;
    u32 group = 0;             // 0..63
    std::vector<u16> values;  // 1..15 selectable immediates
};

struct GameConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;

    // [game] (or [program])
    std::string name;
    std::string id;
    std::string region;
    i32 players = 1;
    std::filesystem::path exe;
    u32 load_address = 0;
    u32 entry_pc = 0;
    u32 text_size = 0;
    u32 stack_base = 0x801FFFF0;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;
    bool has_disc_crc = false;
    u32 disc_crc = 0;
    std::string disc_sha1;
    std::vector<std::string> required_disc_sha256;
    std::vector<std::string> required_disc_fps;
    bool strict_disc_id = false;

    struct Netplay {
        bool require_cue = false;
        i32 required_tracks = 0;
        bool has_required_leadout_lba = false;
        i32 required_leadout_lba = 0;
        std::string required_disc_fp;
        std::vector<std::string> required_disc_fps;
        std::string local_viewport;           // "" or "vertical_split"
        std::string local_viewport_aspect;    // "", "16:9", "21:9", "fixed", "adaptive"
        std::string local_viewport_renderer;  // "", "native_wide", "projection"
        std::vector<u32> local_viewport_width_sites;
        u32 local_viewport_state_addr = 0;
        std::vector<u32> local_viewport_state_values;
        bool content_negotiation = false;
    } netplay;

    struct Recompiler {
        std::filesystem::path seeds;
        std::filesystem::path bios_thunks;
        std::filesystem::path bios_config;
        std::filesystem::path out_dir;
        bool strict = true;
        std::string discovery = "whole-image";
        std::string out_stem;
        std::vector<RecompilerPatch> patch;
        std::vector<u32> mod_function_entry_funcs;
        std::vector<u32> mod_instruction_sites;
        std::vector<u32> hot_funcs;
        bool load_charge_batch = false;
        std::vector<u32> load_charge_batch_funcs;
    } recompiler;

    RuntimeConfig runtime;
    // The settings record's game.toml layer: the run settings this file states.
    SettingsValues settings;

    GameWidescreenConfig widescreen;

    struct DataShards {
        std::vector<u32> funcs;
    } data_shards;

    struct LoadAccel {
        struct VsyncQuery {
            u32 func = 0;  // 0: no fast path described
            u32 counter_addr = 0;
            u32 gpustat_ptr_addr = 0;
            u32 timer1_ptr_addr = 0;
            u32 timer1_cache_addr = 0;
            std::vector<u32> event_horizon_sites;
            std::vector<u32> event_horizon_extra_sites;
            bool event_horizon_any = false;
        } vsync_query;
    } load_accel;

    struct Video {
        bool offer_vulkan = false;
    } video;

    struct DrawDistance {
        std::vector<DrawDistanceClampSite> clamp;
    } draw_distance;

    struct ModImmediate {
        std::vector<ModImmediateSite> sites;
    } mod_immediate;
};

// Reads and validates game.toml in one pass. Throws std::runtime_error with the first rule that
// fails (or lets the TOML library's exception for a missing or mistyped key pass); there is no
// partial result. Keeps no state and writes no log line.
GameConfig load_game_config(const std::filesystem::path& path);

// Hexadecimal text as strtoul reads it in 32 bits: leading blanks, a sign (minus wraps), an
// optional 0x prefix; anything after the last digit is ignored. `field` is the dotted key path.
u32 parse_hex(const std::string& text, const std::string& field);

// The expected-word rule of a draw-distance clamp: an ALU instruction that reads `reg`.
bool draw_distance_clamp_reads(u32 expected, u32 reg);

// The first rule `site` breaks, without prefix, or an empty string when it is valid.
std::string mod_immediate_site_error(const ModImmediateSite& site);

}  // namespace HalcyneV4
