// The code-generation host's state, its path helpers, the discovery of the project copy, the build
// folder, the set-up choice files, the disc roster and the install-folder check.
#include "runtime/native/codegen_host.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/common/env.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/child_process.h"

namespace fs = std::filesystem;

// Holds the paths and choices shared by the set-up, generate and build steps, and the functions
// that fill them. discover_project_root finds the project folder, resolve_build_paths derives the
// build folder and program path from it, and absolutize_existing_file falls back on both when a
// relative path is not found. Choices are kept in one-line files written to several folders, where
// an empty text deletes the file. The globals have no lock, and an empty string means "not known".
const CodegenHostConfig* g_cfg = nullptr;
std::string g_project_root;
std::string g_cli_path;
std::string g_game_toml;
std::string g_build_dir;
// Where the built game is expected, which need not exist yet and can differ from the running
// program. Set and cleared together with g_build_dir.
std::string g_exe_path;
std::string g_exe_basename;
std::string g_cmake_target;
std::string g_display = "Game";
std::string g_python;
std::string g_cli_toolchain_bin;
std::string g_toolchain_dir;
std::string g_loop_breaker_note;
std::string g_wizard_bios;
// Set once a BIOS choice has been stored, even the choice of none; it tells "no BIOS wanted" apart
// from "not asked yet".
int g_wizard_bios_explicit = 0;
std::string g_wizard_discs[k_codegen_max_discs];
// One more than the index of the last non-empty entry, so gaps count: "a", "", "c" gives 3.
int g_wizard_disc_count = 0;
std::string g_disc_paths[k_codegen_max_discs];
// Stays 0 when the game lists fewer than two discs, even though g_disc_paths[0] may be filled.
int g_num_discs = 0;
std::string g_helper_path;
int g_ready = 0;
int g_relaunch_is_helper = 0;

namespace {

// An empty setting counts as unset, like a null one.
const char* field_or(const char* value, const char* fallback) { return value && *value ? value : fallback; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Neither a leading separator nor a colon in second place, so C:\game is not taken for relative.
bool is_relative(const std::string& p) { return !(!p.empty() && is_sep(p[0])) && !(p.size() >= 2 && p[1] == ':'); }

// Trailing separators are ignored: /a/releases/ gives "releases", and "/" gives an empty string.
std::string last_component(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && is_sep(path[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !is_sep(path[start - 1])) --start;
    return path.substr(start, end - start);
}

bool iequals(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Refuses a path that is too long and leaves the root as it was.
bool set_root(const std::string& folder) {
    if (folder.size() >= k_codegen_root_max) return false;
    g_project_root = folder;
    return true;
}

// The start folder and its parents, ten folders at most.
bool walk_up(const std::string& start) {
    std::string folder = start;
    for (int i = 0; i < 10; ++i) {
        if (looks_like_project_root(folder)) return set_root(folder);
        std::string parent;
        if (!dirname_copy(&parent, k_codegen_path_max, folder) || parent == folder) return false;
        folder = parent;
    }
    return false;
}

// A program run from a version folder inside "releases" whose project lives in "src/current"
// beside that folder.
bool try_corvath_src_current(const std::string& start) {
    // Looks at the folder and at its parent in each round. From /g/releases/v4 the parent is named
    // "releases", so the first round already tries /g/src/current; the other test serves a start
    // in /g/releases itself. Eight rounds at most, and an unchanged parent ends the climb.
    std::string folder = start;
    for (int step = 0; step < 8; ++step) {
        std::string parent;
        if (!dirname_copy(&parent, k_codegen_path_max, folder)) return false;
        std::string candidate;
        if (iequals(last_component(folder), "releases") && join_path(&candidate, parent, "src/current") &&
            looks_like_project_root(candidate))
            return set_root(candidate);
        std::string grand;
        if (iequals(last_component(parent), "releases") && dirname_copy(&grand, k_codegen_path_max, parent) &&
            join_path(&candidate, grand, "src/current") && looks_like_project_root(candidate))
            return set_root(candidate);
        if (parent == folder) return false;
        folder = parent;
    }
    return false;
}

// The folder of the running program, taken from the /proc link and not from g_exe_path, which can
// name a program still to be built. Empty when the link cannot be read.
std::string exe_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string current_dir() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

// The four places a choice file goes to.
void write_choice_file(const char* name, const char* text) {
    std::string path;
    if (!g_project_root.empty() && join_path(&path, g_project_root, name)) write_line_file(path, text);
    // The bare name lands in the working directory.
    write_line_file(name, text);
    write_sidecar_near_exe(g_exe_path, name, text);
    // The program name is joined on only because write_sidecar_near_exe cuts the last component
    // off again, which leaves the build folder.
    std::string in_build;
    if (!g_build_dir.empty() && join_path(&in_build, g_build_dir, g_exe_basename))
        write_sidecar_near_exe(in_build, name, text);
}

void persist_bios_choice(const char* bios) {
    g_wizard_bios_explicit = 1;
    std::string absolute;
    if (bios && *bios && absolutize_existing_file(&absolute, bios))
        g_wizard_bios = absolute;
    else
        g_wizard_bios.clear();
    write_choice_file("bios.cfg", g_wizard_bios.empty() ? nullptr : g_wizard_bios.c_str());
}

}  // namespace

// ---- Configuration ----

const char* cfg_display_name() { return field_or(g_cfg ? g_cfg->display_name : nullptr, "Game"); }
// These getters work before a configuration is set, when g_cfg is still null, and then give their
// defaults.
const char* cfg_project_root_env() { return field_or(g_cfg ? g_cfg->project_root_env : nullptr, "HALCYNE_PROJECT_ROOT"); }
const char* cfg_build_dir_env() { return field_or(g_cfg ? g_cfg->build_dir_env : nullptr, "HALCYNE_BUILD_DIR"); }
const char* cfg_force_setup_env() { return field_or(g_cfg ? g_cfg->force_setup_env : nullptr, "HALCYNE_FORCE_SETUP"); }
const char* cfg_cli_relpath() { return field_or(g_cfg ? g_cfg->cli_relpath : nullptr, "halcyne/halcyne_cli.py"); }
const char* cfg_project_marker() { return field_or(g_cfg ? g_cfg->project_marker : nullptr, "game.toml"); }
const char* cfg_config_file() { return field_or(g_cfg ? g_cfg->config_file : nullptr, "game.toml"); }
const char* cfg_game_dispatch_relpath() {
    return field_or(g_cfg ? g_cfg->game_dispatch_relpath : nullptr, "generated/SLUS_900.01_dispatch.c");
}
// The only getter that can return null; resolve_build_paths then uses its own list of names.
const char* cfg_build_dir_name() { return field_or(g_cfg ? g_cfg->build_dir_name : nullptr, nullptr); }

// ---- Path helpers ----

bool dirname_copy(std::string* out, size_t capacity, const std::string& path) {
    // Three passes drop trailing separators, the last component, then the separators before it:
    // /opt/tc/bin/ gives /opt/tc, and a bare file name gives ".". capacity includes room for a
    // terminating zero, and on false out is untouched.
    size_t end = path.size();
    while (end > 0 && is_sep(path[end - 1])) --end;
    while (end > 0 && !is_sep(path[end - 1])) --end;
    while (end > 0 && is_sep(path[end - 1])) --end;
    std::string result = path.substr(0, end);
    // The parent of a folder just below the file-system root is that root, not ".".
    if (result.empty()) result = !path.empty() && is_sep(path[0]) ? std::string(1, path[0]) : ".";
    if (result.size() + 1 > capacity) return false;
    *out = result;
    return true;
}

bool join_path(std::string* out, const std::string& folder, const std::string& name) {
    std::string result = folder;
    // A separator is added only where one is missing, and an empty folder gives the name alone.
    if (!result.empty() && !is_sep(result.back())) result += '/';
    result += name;
    if (result.size() > k_codegen_join_max) return false;
    *out = result;
    return true;
}

bool mkdir_p(const std::string& path) {
    if (path.empty() || path.size() >= k_codegen_dir_max) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // The folder's existence decides, since create_directories also returns false when there was
    // nothing to create.
    return fs::is_directory(path, ec);
}

// Reads the first line only, so a disc.cfg listing several discs yields the first. Trailing blanks
// and line ends are cut, leading ones stay, and a blank first line counts as no value.
bool read_line_file(const std::string& path, std::string* line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\t' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) return false;
    *line = text;
    return true;
}

void write_line_file(const std::string& path, const char* text) {
    if (path.empty()) return;
    std::error_code ec;
    // No text means "forget this choice": the file is removed, because an empty one would still
    // exist and choose_bios would take it for a remembered choice.
    if (!text || !*text) {
        fs::remove(path, ec);
        return;
    }
    const std::string line = std::string(text) + "\n";
    psx_atomic_write_file(path, line.data(), line.size(), nullptr);  // best effort
}

void write_sidecar_near_exe(const std::string& exe_path, const char* name, const char* text) {
    if (exe_path.empty() || !name || !*name) return;
    std::string folder, path;
    if (dirname_copy(&folder, k_codegen_path_max, exe_path) && join_path(&path, folder, name))
        write_line_file(path, text);
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool is_dir(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The path as given is tried first, from the working directory if relative; only relative paths
// are then tried below the project root and beside the program. The result is absolute with "."
// and ".." folded by text, without following links. False leaves out untouched.
bool absolutize_existing_file(std::string* out, const std::string& path) {
    if (path.empty()) return false;
    std::string found;
    if (is_file(path)) {
        found = path;
    } else if (is_relative(path)) {
        std::string candidate, folder;
        if (!g_project_root.empty() && join_path(&candidate, g_project_root, path) && is_file(candidate))
            found = candidate;
        else if (!g_exe_path.empty() && dirname_copy(&folder, k_codegen_path_max, g_exe_path) &&
                 join_path(&candidate, folder, path) && is_file(candidate))
            found = candidate;
    }
    if (found.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(found, ec);
    *out = ec ? found : absolute.lexically_normal().string();
    return true;
}

// ---- Project and build ----

bool resolve_cli_path(const std::string& folder, std::string* out) {
    // The configured place is tried before the usual one. out may be null when the caller only
    // asks whether the script exists.
    for (const char* rel : {cfg_cli_relpath(), "halcyne/halcyne_cli.py"}) {
        std::string path;
        if (join_path(&path, folder, rel) && path.size() < k_codegen_path_max && is_file(path)) {
            if (out) *out = path;
            return true;
        }
    }
    return false;
}

// Both the marker file and the command script must be there, so a folder that merely contains a
// game.toml is not taken for a project.
bool looks_like_project_root(const std::string& folder) {
    std::string marker;
    return join_path(&marker, folder, cfg_project_marker()) && marker.size() < k_codegen_path_max &&
           is_file(marker) && resolve_cli_path(folder, nullptr);
}

// Tries the folder named by the environment, then the working directory, then the running
// program's folder. A named folder that does not qualify is passed over, not reported. On failure
// g_project_root is left empty.
bool discover_project_root() {
    g_project_root.clear();
    const char* named = psx_env_str(cfg_project_root_env());
    if (named && *named && looks_like_project_root(named) && set_root(named)) return true;
    const std::string cwd = current_dir();
    if (!cwd.empty() && (walk_up(cwd) || try_corvath_src_current(cwd))) return true;
    const std::string exe = exe_folder();
    if (!exe.empty() && (walk_up(exe) || try_corvath_src_current(exe))) return true;
    return false;
}

// Both globals are cleared first and set only at the end, so a failure never leaves one of them
// filled from an earlier call.
bool resolve_build_paths() {
    g_build_dir.clear();
    g_exe_path.clear();
    const char* env = psx_env_str(cfg_build_dir_env());
    std::string build;
    if (env && *env) {
        // Taken as given, without asking whether the folder exists and without needing a project
        // root.
        build = env;
    } else {
        if (g_project_root.empty()) return false;
        const char* preferred = cfg_build_dir_name();
        // The first folder that exists wins. With no preferred name the order is build,
        // build-release, build-ci, as the second "build" only matters after a preferred one.
        for (const char* name : {preferred ? preferred : "build", "build-release", "build", "build-ci"}) {
            std::string candidate;
            if (join_path(&candidate, g_project_root, name) && candidate.size() < k_codegen_path_max &&
                is_dir(candidate)) {
                build = candidate;
                break;
            }
        }
        // Before the first build none of them exists, so the path of the folder to be created is
        // used.
        if (build.empty() && !join_path(&build, g_project_root, preferred ? preferred : "build-release")) return false;
    }
    if (build.size() >= k_codegen_path_max) return false;
    std::string base = g_exe_basename;
    if (!g_cmake_target.empty()) {
        std::string published_file, published;
        // A name published by the build for this target replaces g_exe_basename, so a renamed
        // program is still found.
        if (join_path(&published_file, build, "halcyne_exe_name-" + g_cmake_target + ".txt") &&
            read_line_file(published_file, &published))
            base = published;
    }
    std::string exe;
    if (base.empty() || !join_path(&exe, build, base) || exe.size() >= k_codegen_path_max) return false;
    g_build_dir = build;
    g_exe_path = exe;
    return true;
}

// Returns 1 when the project folder can be used, or 0 with a message. g_project_root must be set
// before the call.
int host_preflight_project_root(char* message, size_t size) {
    auto say = [&](const char* format) {
        if (message && size) std::snprintf(message, size, format, g_project_root.c_str());
        return 0;
    };
    std::error_code ec;
    // Trailing separators go, since the comparison below looks at the character just after the
    // prefix: for /tmp and /tmp/game that is index 4, a "/". A temporary folder that is a bare
    // root keeps its separator, which the last test allows for.
    std::string temp = fs::temp_directory_path(ec).string();
    while (temp.size() > 1 && is_sep(temp.back())) temp.pop_back();
    // A prefix only counts at a folder boundary: "/tmp" does not hold "/tmpfiles".
    if (!ec && !temp.empty() && temp.size() <= 259 && g_project_root.size() >= temp.size() &&
        iequals(g_project_root.substr(0, temp.size()), temp.c_str()) &&
        (g_project_root.size() == temp.size() || is_sep(g_project_root[temp.size()]) || is_sep(temp.back())))
        return say("This game is running from a temporary folder (%s), usually because the downloaded ZIP was opened "
                   "without extracting it. Extract the whole ZIP to a normal folder, then run the game from there.");
    std::string probe;
    if (!join_path(&probe, g_project_root, ".halcyne_write_probe"))
        return say("The install folder is not writable: %s. Move the game folder somewhere writable (e.g. your user "
                   "folder) or fix its permissions, then retry.");
    // Creating a file shows whether writing works, including on a read-only mount that permission
    // bits would not reveal. The probe is closed and removed at once.
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f)
        return say("The install folder is not writable: %s. Move the game folder somewhere writable (e.g. your user "
                   "folder) or fix its permissions, then retry.");
    std::fclose(f);
    std::remove(probe.c_str());
    return 1;
}

// A null bios leaves the stored choice alone, while an empty string records "no BIOS". A null or
// empty disc never clears disc.cfg.
void host_persist_setup(void*, const char* disc, const char* bios) {
    if (bios) persist_bios_choice(bios);
    if (disc && *disc) write_choice_file("disc.cfg", disc);
}

// Stores at most k_codegen_max_discs entries. The strings in discs must not belong to
// g_wizard_discs, which is cleared before they are read.
void host_persist_setup_discs(void*, const char* const* discs, int count, const char* bios) {
    if (bios) persist_bios_choice(bios);
    if (!discs || count <= 0) return;
    const int n = count < k_codegen_max_discs ? count : k_codegen_max_discs;
    g_wizard_disc_count = 0;
    std::string joined;
    for (int i = 0; i < k_codegen_max_discs; ++i) g_wizard_discs[i].clear();
    for (int i = 0; i < n; ++i) {
        g_wizard_discs[i] = discs[i] ? discs[i] : "";
        if (!g_wizard_discs[i].empty()) g_wizard_disc_count = i + 1;
        // One line per disc, with an empty line for a gap: "a", "", "c" is written as a, an empty
        // line, then c, so positions survive. If every entry is empty the file is not touched.
        if (i) joined += '\n';
        joined += g_wizard_discs[i];
    }
    if (g_wizard_disc_count > 0) write_choice_file("disc.cfg", joined.c_str());
}

// Reads just the discs array of the [game] section, line by line, and is no general TOML reader.
// The array may span lines, and comments between its entries are skipped.
void load_game_toml_disc_roster() {
    g_num_discs = 0;
    for (int i = 0; i < k_codegen_max_discs; ++i) g_disc_paths[i].clear();
    if (g_game_toml.empty()) return;
    std::ifstream in(g_game_toml, std::ios::binary);
    if (!in) return;
    int stored = 0;
    bool in_game = false, in_array = false, done = false;
    std::string raw;
    while (!done && std::getline(in, raw)) {
        if (raw.size() > 1599) raw.resize(1599);
        size_t i = 0;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        if (!in_array) {
            const std::string line = raw.substr(i);
            if (line.empty() || line[0] == '#' || line[0] == '\r') continue;
            if (line[0] == '[') {
                // The closing bracket is part of the comparison, so a section such as [game.extra]
                // does not count.
                in_game = line.compare(0, 6, "[game]") == 0;
                continue;
            }
            if (!in_game || line.compare(0, 5, "discs") != 0) continue;
            size_t j = 5;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
            // Requiring "=" right after the name and blanks rejects longer keys that begin with
            // "discs".
            if (j >= line.size() || line[j] != '=') continue;
            in_array = true;
            // Moves i just past the "=" in raw. With two leading blanks and one before the sign, i
            // is 2 and j is 6, so the scan goes on at index 9.
            i += j + 1;
        }
        while (i < raw.size()) {
            const char c = raw[i];
            if (c == ']') {
                done = true;
                break;
            }
            // Only reached outside quotes, because a quoted path is consumed whole below; a "#"
            // inside a path is therefore kept.
            if (c == '#') break;
            if (c == '"') {
                const size_t close = raw.find('"', i + 1);
                if (close == std::string::npos) break;  // left open at the end of the line: dropped
                const std::string path = raw.substr(i + 1, close - i - 1);
                // An entry that is too long or beyond the array's size is left out, and the next
                // one takes its slot without a gap.
                if (stored < k_codegen_max_discs && path.size() < k_codegen_root_max) g_disc_paths[stored++] = path;
                i = close + 1;
                continue;
            }
            ++i;
        }
    }
    // Relative entries are meant from the project root. If the joined path would be too long, the
    // entry stays as written.
    for (int k = 0; k < stored; ++k) {
        std::string joined;
        if (is_relative(g_disc_paths[k]) && !g_project_root.empty() &&
            join_path(&joined, g_project_root, g_disc_paths[k]) && joined.size() < k_codegen_root_max)
            g_disc_paths[k] = joined;
    }
    // A single disc is no set, so g_num_discs remains 0.
    if (stored < 2) return;
    g_num_discs = stored;
}

// Removes the file written after a successful generate; without a project root there is nothing to
// remove.
void host_clear_generate_stamp() {
    std::string stamp;
    if (!g_project_root.empty() && join_path(&stamp, g_project_root, ".halcyne_last_generate"))
        write_line_file(stamp, nullptr);
}

// Puts the paths, tools and flags back to their start values. The BIOS choice, the chosen discs
// and the disc roster are not touched here.
void host_reset_state() {
    g_cfg = nullptr;
    g_project_root.clear();
    g_cli_path.clear();
    g_game_toml.clear();
    g_build_dir.clear();
    g_exe_path.clear();
    g_exe_basename.clear();
    g_cmake_target.clear();
    g_display = "Game";
    g_python.clear();
    g_cmake.clear();
    g_toolchain_bin.clear();
    g_cli_toolchain_bin.clear();
    g_toolchain_dir.clear();
    g_helper_path.clear();
    g_loop_breaker_note.clear();
    g_ready = 0;
    g_relaunch_is_helper = 0;
}
