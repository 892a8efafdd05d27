// The legacy [video] and [audio] keys of "settings.toml", carried over once into features of the
// bundled enhancement packages.
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <toml.hpp>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "runtime/config/toml_input.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::string>;

// A missing section, or one that is not a table, reads as empty, so the readers below simply find
// no keys. empty is static because a reference to it is returned; other results live only as long
// as root.
const toml::value& section(const toml::value& root, const char* name) {
    static const toml::value empty = toml::table{};
    if (!root.is_table() || !root.contains(name)) return empty;
    const toml::value& v = root.at(name);
    return v.is_table() ? v : empty;
}

// A string as it is, an integer in decimal, a float in 12 significant digits; else "".
std::string text_setting(const toml::value& table, const char* key) {
    if (!table.contains(key)) return {};
    const toml::value& v = table.at(key);
    if (v.is_string()) return v.as_string().str;
    if (v.is_integer()) return std::to_string(v.as_integer());
    if (v.is_floating()) {
        char buffer[64];
        // This format drops trailing zeros: 2.0 becomes "2", which as supersampling turns into
        // "2x".
        std::snprintf(buffer, sizeof buffer, "%.12g", v.as_floating());
        return buffer;
    }
    return {};
}

std::optional<bool> bool_setting(const toml::value& table, const char* key) {
    // nullopt keeps an absent or non-boolean key apart from false, which is carried over as an
    // explicit off.
    if (!table.contains(key) || !table.at(key).is_boolean()) return std::nullopt;
    return table.at(key).as_boolean();
}

// Adds nothing for an empty text, because migrate takes an empty map to mean that there is nothing
// to carry over.
void copy_text(Values& values, const toml::value& video, const char* key, const char* option) {
    std::string text = text_setting(video, key);
    if (!text.empty()) values[option] = std::move(text);
}

void copy_switch(Values& values, const toml::value& video, const char* key, const char* option, const char* on,
                 const char* off) {
    if (const std::optional<bool> b = bool_setting(video, key)) values[option] = *b ? on : off;
}

// The leading decimal number of a text, as the standard string-to-double reading takes it.
double leading_number(const std::string& text) {
    std::size_t used = 0;
    return std::stod(text, &used);  // throws std::invalid_argument or std::out_of_range ("stod")
}

// State shared by the steps of one run: the selections from before the first change, and whether
// anything needs saving.
struct Migration {
    ModPackageManager& manager;
    const std::map<std::string, ModSelection>& snapshot;
    bool changed = false;

    // Carries over one feature, unless the snapshot has an entry for it or the selected package
    // lacks it. A refusal by the manager throws, so that the caller can also undo the features
    // applied before.
    void apply(const char* id, const char* feature, const Values& gathered, bool on) {
        const auto before = snapshot.find(id);
        if (before != snapshot.end() && before->second.features.count(feature)) return;  // the user's choice wins
        const ModPackage* package = manager.selected_package(id);
        if (!package || !find_feature(*package, feature)) return;
        Values kept;
        for (const auto& [option, value] : gathered) {
            // An option that is unknown or has an invalid value is dropped alone; the others are
            // still carried over.
            const ModOption* o = find_option(*package, feature, option);
            if (o && valid_option_value(*o, value)) kept[option] = value;
        }
        // If options were gathered but none is valid, the feature is left alone, its on/off state
        // included. An empty map passes, since then the switch itself is the setting.
        if (!gathered.empty() && kept.empty()) return;
        std::string error;
        if (!manager.set_feature_enabled(id, feature, on, &error)) throw std::runtime_error(error);
        for (const auto& [option, value] : kept) {
            if (!manager.set_feature_option(id, feature, option, value, &error)) throw std::runtime_error(error);
        }
        changed = true;
    }
};

// Gathers the old keys of one feature at a time, translates their names and values, and hands them
// to apply in a single call.
void migrate(const toml::value& root, Migration& m) {
    const toml::value& video = section(root, "video");

    Values image;
    copy_text(image, video, "texture_filtering", "texture_filtering");
    copy_text(image, video, "fmv_filter", "fmv_filtering");
    std::string dithering = text_setting(video, "dithering");
    // "on" and "scaled" both carry over as "native". A boolean reads as an empty text and is left
    // out.
    if (dithering == "on" || dithering == "scaled") dithering = "native";
    if (dithering == "off" || dithering == "native" || dithering == "fine") image["dithering"] = dithering;
    copy_switch(image, video, "antialiasing", "smoothing", "smooth", "sharp");
    if (!image.empty()) m.apply("psx.enhancement.image-filtering", "image-filtering", image, true);

    Values crt;
    copy_text(crt, video, "crt_filter", "screen_model");
    copy_switch(crt, video, "scanlines", "scanlines", "on", "off");
    if (video.contains("scanline_strength")) {
        const std::string text = text_setting(video, "scanline_strength");
        if (!text.empty()) {
            // A text that does not start with a number throws and so undoes the whole migration; a
            // number outside 0 to 1 is merely ignored.
            const double x = leading_number(text);
            if (std::isfinite(x) && x >= 0.0 && x <= 1.0) {
                // The fraction becomes whole hundredths, at least 1: 0.35 gives 35, while 0.004
                // rounds to 0 and is raised to 1. An exact 0 is raised too, so scanlines that were
                // on are switched off to keep them invisible.
                long long n = std::llround(x * 100.0);
                if (n < 1) n = 1;
                crt["scanline_strength"] = std::to_string(n);
                if (x == 0.0 && crt.count("scanlines") && crt["scanlines"] == "on") crt["scanlines"] = "off";
            }
        }
    }
    if (!crt.empty()) m.apply("psx.enhancement.crt-filter", "crt-filter", crt, true);

    Values resolution;
    copy_text(resolution, video, "internal_resolution", "resolution");
    // supersampling only fills in for internal_resolution. The test is for presence, so even a
    // value that apply later rejects keeps supersampling out.
    if (!resolution.count("resolution")) {
        const std::string supersampling = text_setting(video, "supersampling");
        if (!supersampling.empty()) resolution["resolution"] = supersampling + "x";
    }
    copy_text(resolution, video, "dynamic_resolution_min", "minimum");
    copy_text(resolution, video, "supersample", "supersample");
    copy_switch(resolution, video, "dynamic_resolution", "dynamic_resolution", "on", "off");
    if (!resolution.empty()) m.apply("psx.enhancement.internal-resolution", "internal-resolution", resolution, true);

    const std::optional<bool> geometry = bool_setting(video, "geometry_correction");
    const std::optional<bool> perspective = bool_setting(video, "perspective_texturing");
    // One of the two keys is enough, and the other is then written as "false". If neither is true,
    // the feature is carried over as off.
    if (geometry || perspective) {
        const Values pgxp = {{"geometry", geometry.value_or(false) ? "true" : "false"},
                             {"perspective", perspective.value_or(false) ? "true" : "false"}};
        m.apply("psx.enhancement.pgxp", "pgxp", pgxp, geometry.value_or(false) || perspective.value_or(false));
    }

    Values rewind;
    copy_text(rewind, video, "rewind_depth", "buffer");
    copy_text(rewind, video, "rewind_interval", "interval");
    // The switch decides where it exists, so false carries depth and interval over with the
    // feature off. Without it, either of them turns the feature on.
    if (const std::optional<bool> on = bool_setting(video, "rewind")) {
        m.apply("psx.feature.rewind", "rewind", rewind, *on);
    } else if (!rewind.empty()) {
        m.apply("psx.feature.rewind", "rewind", rewind, true);
    }

    if (const std::optional<bool> hq = bool_setting(section(root, "audio"), "spu_hq")) {
        m.apply("psx.enhancement.enhanced-audio", "enhanced-audio", {}, *hq);
    }
}

}  // namespace

// Makes the changes in memory, saves once at the end, and restores the old selections if either
// part fails, so no half-done migration remains. A missing file counts as success, and nothing is
// saved when no feature was applied.
bool migrate_legacy_video_settings(ModPackageManager& manager, const fs::path& settings_path, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(settings_path, ec)) return true;
    // Copied before migrate runs, as it serves two ends: the state to go back to, and the user's
    // own choices, not mixed with what this run sets.
    const std::map<std::string, ModSelection> snapshot = manager.selections;
    Migration m{manager, snapshot};
    try {
        migrate(parse_config_file(settings_path), m);
    } catch (const std::exception& e) {
        manager.selections = snapshot;
        return refuse(error, std::string("legacy video settings: ") + e.what());
    }
    if (!m.changed) return true;
    if (!manager.save_state(error)) {
        manager.selections = snapshot;
        return false;
    }
    return true;
}

}  // namespace HalcyneV4
