/*
 * Reads one optional number from the configuration file and turns every failure into the default.
 * The inner function throws on a bad file, type or range and returns 1.0 for an absent key; the
 * outer one catches, logs and returns 1.0.
 */
#include "runtime/config/projection_scale.h"

#include <cmath>
#include <stdexcept>

#include <toml.hpp>

#include "runtime/common/log.h"
#include "runtime/config/toml_input.h"

namespace {

double read_scale(const std::filesystem::path& path) {
    const toml::value root = HalcyneV4::parse_config_file(path);
    if (!root.is_table()) throw std::runtime_error("the document is not a table");
    const toml::table& top = root.as_table();
    const auto video = top.find("video");
    if (video == top.end()) return 1.0;
    if (!video->second.is_table()) throw std::runtime_error("[video] is not a table");
    const toml::table& t = video->second.as_table();
    const auto key = t.find("fov_scale");
    if (key == t.end()) return 1.0;
    double v = 0.0;
    // TOML keeps integers and floats apart, so "2" and "2.0" need separate branches.
    if (key->second.is_floating()) {
        v = key->second.as_floating();
    } else if (key->second.is_integer()) {
        v = static_cast<double>(key->second.as_integer());
    } else {
        throw std::runtime_error("must be a number");
    }
    // The isfinite test is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(v) || v <= 0.0 || v > 8.0) throw std::runtime_error("must be > 0 and <= 8");
    return v;
}

}  // namespace

double psx_projection_scale_load_config(const std::filesystem::path& path) {
    try {
        return read_scale(path);
    } catch (const std::exception& e) {
        psx_log_error("[video] fov_scale ignored (%s); using 1.0 (faithful)", e.what());
    } catch (...) {
        psx_log_error("[video] fov_scale ignored (%s); using 1.0 (faithful)", "unreadable");
    }
    return 1.0;
}
