// The portable toolchain (a pack with bin/cmake, bin/clang and bin/ld.lld, maybe python/): where
// it is found, how it is put into the environment every child inherits, its smoke test, its
// minimum version, the repairs of broken caches, and the interpreter the generator runs under.
// Debian's cmake, clang, ld.lld and python3 on PATH serve when no pack is found.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/platform/child_process.h"

namespace fs = std::filesystem;

// Bin folder of the active pack. Empty means that no pack is active, and tc_tool_in then looks the
// tools up on PATH.
std::string g_toolchain_bin;
// Refilled by find_cmake on each call and left empty when it finds nothing, so a caller has to run
// find_cmake before reading it.
std::string g_cmake;
std::string g_tc_repair_note;

namespace {

// Longer paths are dropped from the cache bases, and path_is_under_dir answers false for them, so
// no repair deletes anything on the strength of such a path.
constexpr size_t k_tc_cache_base_max = 1399;
constexpr int k_tc_cache_bases_most = 12;
constexpr int k_tc_tool_time_limit_ms = 60 * 1000;
constexpr const char* k_tc_pack_leaf = "toolchains/cmake-clang-v1";
constexpr const char* k_tc_note_healed =
    "Removed a broken portable toolchain cache (compiler/linker failed a smoke test). Download the latest pack to "
    "continue.";
constexpr const char* k_tc_note_discarded =
    "Portable toolchain is installed but cannot compile/link (path or library error). Redownload the latest pack.";

// A failed join gives an empty string instead of a half-built path.
std::string tc_under(const std::string& folder, const char* name) {
    std::string path;
    return join_path(&path, folder, name) ? path : std::string();
}

// access with X_OK also succeeds on a folder that may be entered, so is_file has to rule folders
// out first.
bool tc_is_executable(const std::string& path) { return is_file(path) && ::access(path.c_str(), X_OK) == 0; }

void tc_set_note(const char* text) {
    g_tc_repair_note = text;
    if (g_tc_repair_note.size() > 319) g_tc_repair_note.resize(319);
}

// A program in the bin folder, or on PATH when no pack bin folder is active.
std::string tc_tool_in(const std::string& bin, const char* name) {
    // With a pack active there is no fallback to PATH here: a pack that lacks clang counts as
    // incomplete and is not topped up with the system's compiler.
    if (bin.empty()) return psx_find_program(name);
    const std::string path = tc_under(bin, name);
    return is_file(path) ? path : std::string();
}

// Success needs all three: the child started, it ended within the time limit, and it returned 0.
bool tc_runs_ok(const std::vector<std::string>& argv) {
    const PsxChildResult r = psx_run_capture(argv, 0, k_tc_tool_time_limit_ms);
    return r.started && !r.timed_out && r.exit_code == 0;
}

// With PATH=/usr/bin and the entry /p/bin the result is /p/bin:/usr/bin. An unset or empty
// variable gets the entry alone, because a trailing colon in PATH would stand for the current
// folder.
void tc_prepend_path_list(const char* name, const std::string& entry) {
    const char* old = std::getenv(name);
    std::string value = entry;
    if (old && *old) value += ":" + std::string(old);
    ::setenv(name, value.c_str(), 1);
}

// A path that does not exist counts as removed, since remove_all reports no error for it. Symbolic
// links are deleted, not followed.
bool tc_remove_tree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

// The pack held by a folder: the folder itself or a subfolder one level down.
std::string tc_pack_in(const std::string& folder) {
    // The folder itself is tried before its subfolders, so a pack that happens to contain another
    // one is reported as the outer one.
    if (pack_root_has_cmake_direct(folder)) return folder;
    std::string root;
    return unwrap_toolchain_pack_root(folder, &root) ? root : std::string();
}

bool tc_holds_pack(const std::string& folder) { return !tc_pack_in(folder).empty(); }

// Repairs delete only inside the host's own caches and the project's toolchain folder: a pack a
// user named with a variable is their folder, never ours to remove.
bool tc_owned_by_host(const std::string& path) {
    for (const std::string& base : collect_toolchain_cache_bases())
        if (path_is_under_dir(path, base)) return true;
    return !g_project_root.empty() && path_is_under_dir(path, tc_under(g_project_root, "toolchain"));
}

// The stamp is one line naming the bin folder of the project's pack. Without a project root there
// is no stamp and the path is empty, which callers test before writing.
std::string tc_project_stamp_path() {
    return g_project_root.empty() ? std::string() : tc_under(g_project_root, "toolchain/.halcyne-bin");
}

// g_cli_toolchain_bin has to go along with the active folder, because resolve_toolchain_bin tries
// it first and would otherwise pick the dropped pack again.
void tc_forget_active_toolchain() {
    const std::string stamp = tc_project_stamp_path();
    if (!stamp.empty()) write_line_file(stamp, nullptr);
    g_toolchain_bin.clear();
    g_cli_toolchain_bin.clear();
    g_cmake.clear();
}

// Points `link` at `target` with a symbolic link (the folder link of this platform); an existing
// link that already holds a pack is kept.
bool tc_link_dir(const std::string& link, const std::string& target) { return junction_dir(link, target); }

// Links inside the pack are copied as links, so versioned library names keep pointing at each
// other. Errors end in a local code and are not reported; the caller's later lookup shows whether
// a pack arrived.
void tc_copy_tree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
             ec);
}

}  // namespace

// ---- Cache bases ----

std::string toolchain_data_home() {
    // An empty XDG_DATA_HOME is treated like an unset one. When HOME gives nothing either, the
    // result is empty and the migration is skipped.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share" : std::string();
}

// The order of the list is the search order. With only HOME=/home/u set it holds
// /home/u/.local/share/corvath/toolchains/cmake-clang-v1 and then the same path with halcyne in
// place of corvath.
std::vector<std::string> collect_toolchain_cache_bases() {
    std::vector<std::string> bases;
    auto add = [&](const char* value, const char* rel) {
        if (!value || !*value) return;
        std::string path = value;
        // A null rel takes the value as it stands: CORVATH_TOOLCHAIN_CACHE names the cache folder
        // itself, while the other variables name a data home above it.
        if (rel && !join_path(&path, value, rel)) return;
        if (path.size() > k_tc_cache_base_max || static_cast<int>(bases.size()) >= k_tc_cache_bases_most) return;
        // When XDG_DATA_HOME is spelled exactly like $HOME/.local/share, the last two additions
        // repeat earlier ones and are dropped here, so no folder is probed twice.
        for (const std::string& b : bases)
            if (b == path) return;  // names differ by case on this file system: only exact twins go
        bases.push_back(path);
    };
    add(std::getenv("CORVATH_TOOLCHAIN_CACHE"), nullptr);
    const std::string corvath = std::string("corvath/") + k_tc_pack_leaf;
    const std::string halcyne = std::string("halcyne/") + k_tc_pack_leaf;
    add(std::getenv("CORVATH_DATA_HOME"), k_tc_pack_leaf);
    add(std::getenv("XDG_DATA_HOME"), corvath.c_str());
    add(std::getenv("XDG_DATA_HOME"), halcyne.c_str());
    const char* home = std::getenv("HOME");
    const std::string local = home && *home ? std::string(home) + "/.local/share" : std::string();
    add(local.c_str(), corvath.c_str());
    add(local.c_str(), halcyne.c_str());
    return bases;
}

// The first base with "corvath" anywhere in its path wins, even over an earlier base without it.
// Failing that, the first base is taken, and with no bases at all the result is empty.
std::string shared_toolchain_cache() {
    const std::vector<std::string> bases = collect_toolchain_cache_bases();
    for (const std::string& b : bases)
        if (b.find("corvath") != std::string::npos) return b;
    return bases.empty() ? std::string() : bases[0];
}

// Links are resolved on both sides before comparing, so a link inside a cache that leads out of it
// counts as outside. The weak form accepts paths whose last parts do not exist yet. A folder
// counts as being under itself.
bool path_is_under_dir(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    const std::string ps = p.string(), fss = f.string();
    if (ps.size() > k_tc_cache_base_max || fss.size() > k_tc_cache_base_max) return false;
    if (ps == fss) return true;
    // The closing slash keeps siblings apart: /a/toolbox starts with /a/tool but not with
    // /a/tool/.
    const std::string prefix = fss.back() == '/' ? fss : fss + "/";
    return ps.compare(0, prefix.size(), prefix) == 0;
}

// ---- Finding a pack ----

bool pack_root_has_cmake_direct(const std::string& folder) { return is_file(tc_under(folder, "bin/cmake")); }

// A bin/cmake directly in the folder wins over one a level down. Among several subfolders the
// first one the system lists is taken, in no promised order. *out is written only on success.
bool resolve_toolchain_bin_under(const std::string& folder, std::string* out) {
    if (!is_dir(folder)) return false;
    const std::string direct = tc_under(folder, "bin");
    if (is_file(tc_under(direct, "cmake"))) {
        *out = direct;
        return true;
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A pack set aside as broken is never taken up again.
        const bool broken = name.size() > 7 && name.compare(name.size() - 7, 7, ".broken") == 0;
        if (name.empty() || name[0] == '.' || broken || !it->is_directory(ec)) continue;
        const std::string bin = tc_under(it->path().string(), "bin");
        if (is_file(tc_under(bin, "cmake"))) {
            *out = bin;
            return true;
        }
    }
    return false;
}

// Finds the bin folder first and steps back to its parent, so the result is the folder that really
// holds bin/cmake, which may be the given one or a subfolder.
bool unwrap_toolchain_pack_root(const std::string& folder, std::string* out) {
    std::string bin, root;
    if (!resolve_toolchain_bin_under(folder, &bin) || !dirname_copy(&root, k_codegen_dir_max, bin)) return false;
    if (!pack_root_has_cmake_direct(root)) return false;
    *out = root;
    return true;
}

// Search order: the explicit pick, the variables, the project's stamp, the project's toolchain
// folder, then the caches. This only looks and changes no global, so find_cmake and
// find_toolchain_python can call it without activating anything.
bool resolve_toolchain_bin(std::string* out) {
    if (!g_cli_toolchain_bin.empty() && is_file(tc_under(g_cli_toolchain_bin, "cmake"))) {
        *out = g_cli_toolchain_bin;
        return true;
    }
    // These may name a pack or a folder one level above it, unlike the explicit pick, which is
    // already a bin folder.
    for (const char* name : {"CORVATH_TOOLCHAIN_DIR", "HALCYNE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "KRV_TOOLCHAIN_DIR"}) {
        const char* value = std::getenv(name);
        if (value && *value && resolve_toolchain_bin_under(value, out)) return true;
    }
    if (!g_project_root.empty()) {
        std::string line;
        // A stamp whose folder no longer has a cmake is passed over, and the search goes on.
        if (read_line_file(tc_project_stamp_path(), &line) && is_file(tc_under(line, "cmake"))) {
            *out = line;
            return true;
        }
        if (resolve_toolchain_bin_under(tc_under(g_project_root, "toolchain"), out)) return true;
    }
    for (const std::string& base : collect_toolchain_cache_bases())
        for (const char* leaf : {"latest", "offline", ""})
            if (resolve_toolchain_bin_under(*leaf ? tc_under(base, leaf) : base, out)) return true;
    return false;
}

// Needs g_toolchain_bin set beforehand. The pack root is the parent of that folder, and everything
// exported below is derived from it.
void activate_toolchain_path() {
    if (g_toolchain_bin.empty()) return;
    std::string root;
    const bool has_root = dirname_copy(&root, k_codegen_dir_max, g_toolchain_bin) && root != g_toolchain_bin;
    std::string py_exe;
    const std::string py_root = has_root ? tc_under(root, "python") : std::string();
    const bool has_python = has_root && python_exe_under_py_root(py_root, &py_exe);
    std::string entry = g_toolchain_bin;
    if (has_python) {
        std::string py_dir;
        // The pack's interpreter folder goes ahead of its bin folder, so both travel as one PATH
        // entry text, which the test below compares as a whole.
        if (dirname_copy(&py_dir, k_codegen_dir_max, py_exe)) entry = py_dir + ":" + entry;
    }
    // A second activation of the same pack leaves PATH as it is.
    const char* path = std::getenv("PATH");
    // With the entry /p/bin, a PATH of /p/bin or /p/bin:/usr/bin is left alone, while
    // /usr/bin:/p/bin gets the entry in front, since the pack must come first to be used.
    if (!path || std::string(":") + path + ":" == std::string(":") + entry + ":" ||
        std::string(path).compare(0, entry.size() + 1, entry + ":") != 0)
        tc_prepend_path_list("PATH", entry);
    // find_python reads this variable before anything else, so an activated pack's interpreter is
    // the one the generator gets.
    if (has_python) ::setenv("CORVATH_PYTHON", py_exe.c_str(), 1);
    if (has_root) {
        ::setenv("CORVATH_TOOLCHAIN_DIR", root.c_str(), 1);
        ::setenv("ZLIB_ROOT", root.c_str(), 1);
        const char* prefix = std::getenv("CMAKE_PREFIX_PATH");
        if (!prefix || !*prefix)
            ::setenv("CMAKE_PREFIX_PATH", root.c_str(), 1);
        else if (std::strstr(prefix, root.c_str()) == nullptr)
            tc_prepend_path_list("CMAKE_PREFIX_PATH", root);
    }
}

// Clears, resolves and activates: the step every readiness check and job starts with.
bool host_resolve_and_activate_toolchain() {
    // Clearing first means a failed search leaves no pack active, and the later checks then fall
    // back to the tools on PATH.
    g_toolchain_bin.clear();
    std::string bin;
    if (!resolve_toolchain_bin(&bin)) return false;
    g_toolchain_bin = bin;
    activate_toolchain_path();
    return true;
}

// ---- Versions ----

bool read_pack_version_text(const std::string& text, std::string* out) {
    // This is a plain text search, not a JSON parser: it takes what stands between the next two
    // quotes after the key. {"version": "1.2.3"} gives 1.2.3. The 9 below is the length of the key
    // with its quotes.
    const size_t key = text.find("\"version\"");
    if (key == std::string::npos) return false;
    const size_t open = text.find('"', key + 9);
    if (open == std::string::npos) return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    std::string value = text.substr(open + 1, close - open - 1);
    if (value.size() > 63) value.resize(63);
    *out = value;
    return !value.empty();
}

// Only the first `limit` bytes are examined, so the version has to stand within them. A shorter
// file is normal: gcount trims the buffer to what was read.
bool read_pack_version_limited(const std::string& pack_root, size_t limit, std::string* out) {
    std::ifstream in(tc_under(pack_root, "corvath-toolchain.json"), std::ios::binary);
    if (!in) return false;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return read_pack_version_text(text, out);
}

bool read_pack_version(const std::string& pack_root, std::string* out) {
    return read_pack_version_limited(pack_root, 4095, out);
}

// Compares number by number and returns -1, 0 or 1. For 1.0.9 against 1.0.14 the first two parts
// tie and 9 < 14 gives -1, where a text comparison would say the opposite. Null counts as empty.
int version_cmp(const char* a, const char* b) {
    const char* p[2] = {a ? a : "", b ? b : ""};
    for (const char*& s : p)
        if ((s[0] == 'v' || s[0] == 'V') && std::isdigit(static_cast<unsigned char>(s[1]))) ++s;
    for (;;) {
        const bool more[2] = {std::isdigit(static_cast<unsigned char>(*p[0])) != 0,
                              std::isdigit(static_cast<unsigned char>(*p[1])) != 0};
        // The side that still has digits is the newer one, so 1.0.0 ranks above 1.0. Text after
        // the numbers is ignored: 1.0.14-rc1 and 1.0.14 compare equal.
        if (!more[0] || !more[1]) return more[0] == more[1] ? 0 : (more[0] ? 1 : -1);
        unsigned long long value[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            // Saturates: a component too long to hold compares as the largest.
            while (std::isdigit(static_cast<unsigned char>(*p[i]))) {
                const unsigned d = static_cast<unsigned>(*p[i] - '0');
                // The bound is tested before multiplying, so the product cannot wrap round to a
                // small number. Once at the largest value it stays there.
                value[i] = value[i] > (~0ull - d) / 10 ? ~0ull : value[i] * 10 + d;
                ++p[i];
            }
            if (*p[i] == '.') ++p[i];
        }
        if (value[0] != value[1]) return value[0] < value[1] ? -1 : 1;
    }
}

// An unset or empty variable does not switch the check off; it means the built-in minimum applies.
bool toolchain_min_version_off() {
    const char* text = std::getenv("CORVATH_TOOLCHAIN_MIN_VERSION");
    if (!text || !*text) return false;
    std::string lower;
    for (const char* c = text; *c; ++c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return lower == "0" || lower == "off" || lower == "none";
}

bool pack_meets_min(const std::string& pack_root) {
    if (toolchain_min_version_off()) return true;
    const char* text = std::getenv("CORVATH_TOOLCHAIN_MIN_VERSION");
    const char* minimum = text && *text ? text : "1.0.14";
    std::string version;
    // A pack whose version cannot be read fails the minimum, so a missing corvath-toolchain.json
    // passes only when the check is off.
    return read_pack_version(pack_root, &version) && version_cmp(version.c_str(), minimum) >= 0;
}

// Resolves a pack itself if none is active, and answers 0 when there is none. That is why
// host_portable_cmake_ready asks only with a pack active: the system's tools would fail here.
int active_toolchain_meets_min() {
    if (g_toolchain_bin.empty() && !host_resolve_and_activate_toolchain()) return 0;
    if (toolchain_min_version_off()) return 1;
    std::string root;
    return dirname_copy(&root, k_codegen_dir_max, g_toolchain_bin) && pack_meets_min(root) ? 1 : 0;
}

// ---- Tools and their health ----

bool find_cmake() {
    g_cmake.clear();
    const char* named = std::getenv("CMAKE");
    // A CMAKE variable naming a file wins over the pack. It is not run here; the readiness checks
    // do that with cmake_path_runs.
    if (named && *named && is_file(named)) {
        g_cmake = named;
        return true;
    }
    std::string bin = g_toolchain_bin;
    if (bin.empty()) resolve_toolchain_bin(&bin);
    g_cmake = tc_tool_in(bin, "cmake");
    if (g_cmake.empty()) g_cmake = psx_find_program("cmake");
    return !g_cmake.empty();
}

bool cmake_path_runs(const std::string& cmake) { return tc_is_executable(cmake) && tc_runs_ok({cmake, "--version"}); }

// An empty bin tests the tools on PATH instead. The checks go from cheap to costly, and the answer
// is 1 only after a small program has been compiled and linked, which also shows missing libraries
// that "--version" would not.
int toolchain_bin_is_healthy(const std::string& bin) {
    const std::string cmake = tc_tool_in(bin, "cmake");
    if (cmake.empty() || !cmake_path_runs(cmake)) return 0;
    const std::string clang = tc_tool_in(bin, "clang");
    if (clang.empty()) return 0;
    std::string linker = tc_tool_in(bin, "ld.lld");
    const bool generic_lld = linker.empty();
    if (generic_lld) linker = tc_tool_in(bin, "lld");
    if (linker.empty() || !tc_runs_ok({clang, "--version"})) return 0;

    // The probe compiles and links in a folder of its own, named by mkdtemp.
    std::error_code ec;
    std::string temp = fs::temp_directory_path(ec).string();
    if (ec || temp.size() > 511) return 0;
    std::string pattern = tc_under(temp, "halcyne-tc-probe-XXXXXX");
    // mkdtemp replaces the XXXXXX inside the string, so from here on pattern holds the name of the
    // real folder.
    if (!::mkdtemp(pattern.data())) return 0;
    const std::string source = tc_under(pattern, "probe.c");
    const std::string exe = tc_under(pattern, "probe");
    int healthy = 0;
    {
        // The inner block closes the stream, which flushes the source to disk before clang reads
        // it.
        std::ofstream out(source, std::ios::binary);
        out << "int main(void){return 0;}\n";
    }
    if (is_file(source)) {
        std::vector<std::string> argv = {clang};
        // ld.lld beside clang is what the pack promises; a bare lld is the generic driver, which
        // clang finds by its usual name on PATH.
        argv.push_back(generic_lld ? std::string("-fuse-ld=lld") : "-fuse-ld=" + linker);
        argv.insert(argv.end(), {source, "-o", exe});
        healthy = tc_runs_ok(argv) ? 1 : 0;
    }
    // Runs whether the probe passed or failed, so repeated checks leave no folders behind.
    tc_remove_tree(pattern);
    return healthy;
}

int host_portable_cmake_ready() {
    if (g_toolchain_bin.empty()) host_resolve_and_activate_toolchain();
    if (!find_cmake() || !is_file(g_cmake) || !cmake_path_runs(g_cmake)) return 0;
    // Without a pack Debian's tools serve: no pack version to hold them to.
    if (!g_toolchain_bin.empty() && !active_toolchain_meets_min()) return 0;
    return toolchain_bin_is_healthy(g_toolchain_bin);
}

// ---- Repairs ----

bool path_is_toolchain_latest_leaf(const std::string& path) {
    fs::path p(path);
    while (!p.empty() && p.filename().empty()) p = p.parent_path();
    if (p.filename() == "latest") return true;
    // Both /c/latest and /c/latest/bin count, so callers may pass a pack root or its bin folder.
    // /c/latest/v2/bin does not.
    return p.filename() == "bin" && p.parent_path().filename() == "latest";
}

// Looks at "latest" in each cache base, whichever pack is active, and removes it when it holds no
// pack or one that fails the probe. The note and the reset follow only if something was really
// removed.
void heal_broken_toolchain_pointers() {
    bool removed = false;
    for (const std::string& base : collect_toolchain_cache_bases()) {
        const std::string latest = tc_under(base, "latest");
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling "latest" is still seen and
        // repaired. A check that followed the link would call it absent.
        if (!fs::exists(fs::symlink_status(latest, ec))) continue;
        const std::string pack = tc_pack_in(latest);
        if (!pack.empty() && toolchain_bin_is_healthy(tc_under(pack, "bin"))) continue;
        // A link is removed as a link: what it points at may be a version folder that is fine. Only
        // a folder (or a link, which stands for one) is a cache leaf; anything else is left alone.
        if (fs::is_symlink(fs::symlink_status(latest, ec))) {
            if (fs::remove(latest, ec)) removed = true;
        } else if (is_dir(latest) && tc_remove_tree(latest)) {
            removed = true;
        }
    }
    if (!removed) return;
    // The active folder may have been reached through a removed "latest", so the state is dropped
    // and the next resolve starts afresh.
    tc_forget_active_toolchain();
    tc_set_note(k_tc_note_healed);
}

// Does nothing when the tools come from PATH or the pack passes the probe. A failing pack outside
// the host's folders stays on disk and is only dropped from the active state.
void discard_unhealthy_active_toolchain() {
    if (g_toolchain_bin.empty() || toolchain_bin_is_healthy(g_toolchain_bin)) return;
    std::string root;
    if (dirname_copy(&root, k_codegen_dir_max, g_toolchain_bin) && tc_owned_by_host(root)) {
        std::error_code ec;
        if (path_is_toolchain_latest_leaf(g_toolchain_bin) || path_is_toolchain_latest_leaf(root)) {
            if (fs::is_symlink(fs::symlink_status(root, ec)))
                fs::remove(root, ec);
            else
                tc_remove_tree(root);
        } else {
            // A version folder is renamed, say v2 to v2.broken, a name resolve_toolchain_bin_under
            // skips, so the next search moves on to another pack.
            const std::string broken = root + ".broken";
            // A leftover from an earlier failure has to go first, since a rename cannot replace a
            // folder that has contents.
            tc_remove_tree(broken);
            fs::rename(root, broken, ec);
            if (ec && is_dir(root)) tc_remove_tree(root);
        }
    }
    tc_forget_active_toolchain();
    // A note already set by the healing step is kept, as it describes the earlier repair.
    if (g_tc_repair_note.empty()) tc_set_note(k_tc_note_discarded);
}

// Whatever stands at `link` without holding a pack is deleted, a real folder with its contents
// included, so pass only paths the host owns. True means the link can be used as a folder.
bool junction_dir(const std::string& link, const std::string& target) {
    if (!is_dir(target)) return false;
    std::error_code ec;
    const auto status = fs::symlink_status(link, ec);
    if (fs::exists(status)) {
        // Kept even when it leads somewhere other than target: a pack already in place wins.
        if (tc_holds_pack(link)) return true;
        if (fs::is_symlink(status))
            fs::remove(link, ec);
        else
            tc_remove_tree(link);
    }
    std::string parent;
    if (dirname_copy(&parent, k_codegen_dir_max, link)) mkdir_p(parent);
    // A relative link target is read from the folder the link lies in, not from the working
    // directory, so it is made absolute first.
    const fs::path absolute = fs::absolute(target, ec);
    fs::create_directory_symlink(ec ? fs::path(target) : absolute, link, ec);
    return !ec && is_dir(link);
}

// Makes a pack in the halcyne cache reachable as "latest" in the shared cache. The old folder
// stays where it is, and a link made here depends on it remaining.
void migrate_legacy_halcyne_toolchain() {
    const std::string home = toolchain_data_home();
    if (home.empty()) return;
    const std::string legacy = home + "/halcyne/" + k_tc_pack_leaf + "/latest";
    if (!tc_holds_pack(legacy)) return;
    const std::string base = shared_toolchain_cache();
    if (base.empty()) return;
    const std::string target = tc_under(base, "latest");
    // Besides keeping a pack already there, this refuses nested paths, where a link would lead
    // back to itself or a copy would descend into its own output.
    if (tc_holds_pack(target) || path_is_under_dir(target, legacy) || path_is_under_dir(legacy, target)) return;
    if (!tc_link_dir(target, legacy)) tc_copy_tree(legacy, target);
}

// Points the explicit pick, both variables and the project's stamp at the same pack before
// resolving, so the lookup below lands on it. Returns 0 when the folder holds no pack or a check
// fails; the settings stay in either case.
int activate_installed_pack_root(const std::string& folder) {
    const std::string root = tc_pack_in(folder);
    if (root.empty()) return 0;
    const std::string bin = tc_under(root, "bin");
    g_cli_toolchain_bin = bin;
    ::setenv("CORVATH_TOOLCHAIN_DIR", root.c_str(), 1);
    ::setenv("HALCYNE_TOOLCHAIN_DIR", root.c_str(), 1);
    g_toolchain_dir = root;
    const std::string stamp = tc_project_stamp_path();
    if (!stamp.empty()) {
        std::string parent;
        if (dirname_copy(&parent, k_codegen_dir_max, stamp)) mkdir_p(parent);
        write_line_file(stamp, bin.c_str());
    }
    host_resolve_and_activate_toolchain();
    if (!find_cmake() || !is_file(g_cmake) || !cmake_path_runs(g_cmake)) return 0;
    return toolchain_bin_is_healthy(bin);
}

int host_toolchain_is_ready() {
    if (g_project_root.empty()) return 0;
    // Cleared at the start, so the note afterwards tells of this call's repairs and not of older
    // ones.
    g_tc_repair_note.clear();
    migrate_legacy_halcyne_toolchain();
    heal_broken_toolchain_pointers();
    // A pack that fails the probe and is set aside makes room for the next in the search order, so
    // a damaged "latest" can give way to an intact pack elsewhere. The bound keeps a pack that
    // cannot be removed from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool resolved = host_resolve_and_activate_toolchain();
        if (host_portable_cmake_ready()) return 1;
        // With no pack found, the check above has already tried the tools on PATH, and there is
        // nothing to discard before another try.
        if (!resolved) break;
        discard_unhealthy_active_toolchain();
    }
    return 0;
}

// Null means nothing to report. The pointer leads into the global string, so copy the text if it
// must outlive the next readiness check.
const char* host_toolchain_repair_note() { return g_tc_repair_note.empty() ? nullptr : g_tc_repair_note.c_str(); }

// ---- The interpreter ----

bool python_exe_under_py_root(const std::string& folder, std::string* out) {
    for (const char* rel : {"python", "python3", "bin/python3", "bin/python"}) {
        const std::string path = tc_under(folder, rel);
        if (tc_is_executable(path)) {
            *out = path;
            return true;
        }
    }
    return false;
}

// Searches for a pack by itself, so it works before any activation. Only a "python" folder beside
// the pack's bin folder is considered.
bool find_toolchain_python(std::string* out) {
    std::string bin, root;
    if (!resolve_toolchain_bin(&bin) || !dirname_copy(&root, k_codegen_dir_max, bin)) return false;
    const std::string py = tc_under(root, "python");
    return is_dir(py) && python_exe_under_py_root(py, out);
}

// Order: the two variables, the pack's interpreter, then PATH. A candidate longer than 511
// characters is passed over like a missing one, and the search goes on.
bool find_python() {
    std::string found;
    for (const char* name : {"CORVATH_PYTHON", "PYTHON"}) {
        const char* value = std::getenv(name);
        if (value && *value && tc_is_executable(value) && std::strlen(value) <= 511) {
            g_python = value;
            return true;
        }
    }
    if (find_toolchain_python(&found) && found.size() <= 511) {
        g_python = found;
        return true;
    }
    for (const char* name : {"python3", "python"}) {
        found = psx_find_program(name);
        if (!found.empty() && found.size() <= 511) {
            g_python = found;
            return true;
        }
    }
    // Emptied on failure, so an interpreter found by an earlier call is not used after it has
    // gone.
    g_python.clear();
    return false;
}

// The result is dropped on purpose: g_python carries it, and empty means none was found.
void host_locate_interpreter() { find_python(); }
