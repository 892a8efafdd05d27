// "state.toml": the user's selection across restarts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <toml.hpp>

#include "mod_system/mod_files.h"
#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "runtime/config/toml_input.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// Raised by read_state and the two scalar helpers for content they refuse. load_state catches it
// as a std::exception, along with what the TOML library throws, and turns both into a false return
// with text.
struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A scalar as its text; floats, dates, arrays and tables are refused with `message`.
std::string scalar_text(const toml::value& v, const char* message) {
    if (v.is_string()) return v.as_string().str;
    // Numbers and booleans become text so that one string map can hold every option value: 12 is
    // stored as "12", and save_state later writes it back quoted, as a string.
    if (v.is_integer()) return std::to_string(v.as_integer());
    if (v.is_boolean()) return v.as_boolean() ? "true" : "false";
    throw StateError(message);
}

// A missing key gives an empty map, but a key that is present and is no table makes toml::find
// throw, so the load is refused.
std::map<std::string, std::string> scalar_table(const toml::value& entry, const char* key, const char* message) {
    std::map<std::string, std::string> out;
    if (!entry.contains(key)) return out;
    for (const auto& [k, v] : toml::find<toml::table>(entry, key)) out[k] = scalar_text(v, message);
    return out;
}

// Entries go straight into `m`, whose three maps load_state has emptied beforehand. Refusals leave
// by exception, so nothing after the bad entry is read.
void read_state(const toml::value& root, ModPackageManager& m) {
    // find throws when the key is absent or is no integer, which makes the version mandatory.
    const std::int64_t format = toml::find<std::int64_t>(root, "format_version");
    if (format != 1 && format != 2) throw StateError("unsupported state format_version");
    if (root.contains("quick_mods")) {
        for (const auto& [key, v] : toml::find<toml::table>(root, "quick_mods")) {
            // A value of another type is skipped without an error, unlike a bad entry in "sources"
            // below, which refuses the file.
            if (v.is_boolean()) m.quick_mods[key] = v.as_boolean();
        }
    }
    if (root.contains("sources")) {
        for (const auto& [key, v] : toml::find<toml::table>(root, "sources")) {
            fs::path path;
            // The order matters: as_string is reached only after is_string has held, and from_utf8
            // fills `path` as the last test, before it is stored.
            if (!valid_id(key) || !v.is_string() || !psx_path::from_utf8(v.as_string().str, path)) {
                throw StateError("invalid shared source binding");
            }
            m.sources[key] = path;
        }
    }
    if (root.contains("package")) {
        for (const toml::value& entry : toml::find<toml::array>(root, "package")) {
            const std::string id = toml::find<std::string>(entry, "id");
            if (!valid_id(id)) throw StateError("invalid state package id");
            ModSelection s;
            // find_or falls back when the key is missing and also when its type is wrong, so
            // enabled = "yes" reads as false and version = 3 as an empty version.
            s.enabled = toml::find_or<bool>(entry, "enabled", false);
            s.version = toml::find_or<std::string>(entry, "version", "");
            s.values = scalar_table(entry, "values", "state option values must be scalar");
            // This replaces the whole selection, features included. So the last of two entries
            // with one id wins, and packages must be read before the features that are added to
            // them.
            m.selections[id] = std::move(s);
        }
    }
    // A format 1 file stops here even if it has a "feature" array.
    if (format != 2 || !root.contains("feature")) return;
    for (const toml::value& entry : toml::find<toml::array>(root, "feature")) {
        const std::string package = toml::find<std::string>(entry, "package_id");
        const std::string id = toml::find<std::string>(entry, "id");
        if (!valid_id(package) || !valid_id(id)) throw StateError("invalid state feature identity");
        ModFeatureSelection f;
        // Unlike a package's switch, a feature's has no fallback: find throws when it is missing
        // or no boolean. Being in the file counts as an explicit choice, hence enabled_set.
        f.enabled = toml::find<bool>(entry, "enabled");
        f.enabled_set = true;
        f.values = scalar_table(entry, "values", "state feature option values must be scalar");
        if (entry.contains("resources")) {
            for (const auto& [key, v] : toml::find<toml::table>(entry, "resources")) {
                if (!valid_id(key)) throw StateError("invalid state feature resource id");
                if (!v.is_string()) throw StateError("state feature resource paths must be strings");
                f.resources[key] = v.as_string().str;
            }
        }
        // The index creates the package's selection if no [[package]] entry named it.
        m.selections[package].features[id] = std::move(f);
    }
}

// A header such as [package.values] belongs to the latest [[package]] element, and any plain key
// after it would land in that sub-table. Callers therefore write the entry's own keys first.
void write_values(std::string& out, const char* header, const std::map<std::string, std::string>& values) {
    if (values.empty()) return;
    out += header;
    for (const auto& [k, v] : values) out += quote_toml(k) + " = " + quote_toml(v) + "\n";
}

const char* boolean(bool b) { return b ? "true" : "false"; }

// Written whole to "state.toml.tmp" beside it and synced, then renamed over it, so a reader
// never sees half a file; when the rename fails, the old file is removed and the rename tried
// once more.
bool write_state_file(const fs::path& path, const std::string& text, std::string* error) {
    // Being in the same folder keeps the rename within one file system. The name is fixed, so a
    // leftover from an interrupted save is truncated and reused.
    const fs::path tmp = path.parent_path() / "state.toml.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return refuse(error, "cannot write " + psx_path::utf8(tmp));
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        // write may take fewer bytes than asked, so each turn goes on from `done`. An interrupted
        // call is repeated, and a return of zero counts as failure, which keeps the loop from
        // spinning.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The call stands before `&& ok` here and in the next line so that it runs even after a failed
    // write; the descriptor is closed on every path.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return refuse(error, "cannot finish " + psx_path::utf8(tmp));
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        // remove also deletes an empty directory standing at `path`, which a plain rename of a
        // file cannot replace. If the second rename fails too, the temporary stays with the new
        // content.
        fs::remove(path, ignored);
        ec.clear();
        fs::rename(tmp, path, ec);
        if (ec) return refuse(error, "cannot publish state: " + ec.message());
    }
    sync_folder(path.parent_path());
    return true;
}

}  // namespace

// Used for keys as well as values: a quoted key with dots stays one key instead of becoming nested
// tables. Bytes from 0x80 up pass through, so UTF-8 text is kept as it is.
std::string quote_toml(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the `< 0x20` test
        // below; the unsigned copy prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7f) {
            // TOML admits no other control character raw in a basic string.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A missing file is a valid empty selection. The maps are cleared before that test, so earlier
// content is dropped on every path; `catalog` is not touched.
bool ModPackageManager::load_state(std::string* error) {
    selections.clear();
    quick_mods.clear();
    sources.clear();
    const fs::path path = root / "state.toml";
    if (!fs::exists(path)) return true;
    const std::string shown = psx_path::utf8(path);
    try {
        read_state(parse_config_file(path), *this);
        return true;
    } catch (const std::exception& e) {
        const std::string_view message = e.what();
        // An exception text may already start with the path; it is then used as it stands, so the
        // path is not shown twice.
        return refuse(error, message.starts_with(shown + ": ") ? std::string(message) : shown + ": " + std::string(message));
    }
}

// Builds the full text in memory, compares it with the file and writes only on a difference. The
// text depends on `catalog` too, through find_selected, so the same selections can give another
// text once packages change.
bool ModPackageManager::save_state(std::string* error) const {
    std::string out = "format_version = 2\n";
    if (!quick_mods.empty()) {
        out += "\n[quick_mods]\n";
        for (const auto& [k, v] : quick_mods) out += quote_toml(k) + " = " + boolean(v) + "\n";
    }
    if (!sources.empty()) {
        out += "\n[sources]\n";
        for (const auto& [k, v] : sources) out += quote_toml(k) + " = " + quote_toml(psx_path::utf8(v)) + "\n";
    }
    for (const auto& [id, s] : selections) {
        out += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!s.version.empty()) out += "version = " + quote_toml(s.version) + "\n";
        const ModPackage* package = find_selected(catalog, id, s);
        // Only for a package with a single implicit_legacy feature, or a dormant one, are the
        // package's own switch and values written; other installed packages carry these per
        // feature.
        const bool legacy = package && package->features.size() == 1 && package->features[0].implicit_legacy;
        // A package that is not installed may be legacy too: its switch and values are kept.
        const bool dormant = !package && (s.enabled || !s.values.empty());
        if (legacy || dormant) {
            out += std::string("enabled = ") + boolean(s.enabled) + "\n";
            write_values(out, "[package.values]\n", s.values);
        }
    }
    for (const auto& [id, s] : selections) {
        const ModPackage* package = find_selected(catalog, id, s);
        for (const auto& [feature, f] : s.features) {
            out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(feature) + "\n";
            bool enabled = f.enabled;
            // Without an explicit choice the declared default is written, and the next load reads
            // it back as a choice. With no package or no such declared feature, the stored switch
            // is written.
            if (!f.enabled_set && package) {
                if (const ModFeature* declared = find_feature(*package, feature)) enabled = declared->default_enabled;
            }
            out += std::string("enabled = ") + boolean(enabled) + "\n";
            write_values(out, "[feature.values]\n", f.values);
            if (!f.resources.empty()) {
                out += "[feature.resources]\n";
                for (const auto& [k, v] : f.resources) out += quote_toml(k) + " = " + quote_toml(v) + "\n";
            }
        }
    }
    // What the file already says, or an empty selection without a file, needs no write: a
    // program folder the player cannot write still launches with the selection it has.
    const fs::path path = root / "state.toml";
    std::error_code ec;
    // `!ec` separates a file that is absent from one that could not be looked up; the latter goes
    // on to the write.
    if (!fs::exists(path, ec) && !ec) {
        if (out == "format_version = 2\n") return true;
    } else if (fs::is_regular_file(path, ec)) {
        try {
            std::ifstream in(path, std::ios::binary);
            const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A file that could not be opened leaves `in` failed, so an unreadable one is never
            // taken for equal. An exception while reading likewise just leads to the write.
            if (in && held == out) return true;
        } catch (const std::exception&) {
        }
    }
    fs::create_directories(root, ec);
    if (ec) return refuse(error, "cannot create mods directory: " + ec.message());

    return write_state_file(path, out, error);
}

std::vector<std::string> ModPackageManager::dormant_selections() const {
    std::vector<std::string> ids;
    for (const auto& [id, s] : selections) {
        const auto versions = catalog.find(id);
        // An id counts as dormant when no version of it is in the catalog. A selection naming a
        // missing version is not listed while another version is there.
        if (versions == catalog.end() || versions->second.empty()) ids.push_back(id);
    }
    return ids;
}

}  // namespace HalcyneV4
