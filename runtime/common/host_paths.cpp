/*
 * Works out the executable's folder and resolves other paths against it. The folder comes from the
 * first source that answers: the running executable, then APPIMAGE, then argv0. Functions taking
 * argv0 compute it anew at each call and pass it on to the upward search, the anchoring of
 * relative paths or the reader of remembered paths. An empty path is the usual sign of failure,
 * and callers of host_resolve here catch its exception to return one.
 */
#include "runtime/common/host_paths.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "runtime/common/env.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {

namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool host_path_is_absolute(const fs::path& p) {
    const std::string& s = p.native();
    // Exactly two leading separators of either kind mark a network path, so "//srv/x" passes here.
    // "///x" does not, and is accepted below for its root instead.
    if (s.size() >= 3 && is_sep(s[0]) && is_sep(s[1]) && !is_sep(s[2])) return true;
    // On this host a root directory alone is the full root (there are no drive names).
    return p.is_absolute();
}

fs::path host_absolute(const fs::path& p, std::error_code& ec) {
    // The early return below never reaches fs::absolute, so an error left in `ec` by an earlier
    // call would otherwise look like a failure of this one.
    ec.clear();
    if (host_path_is_absolute(p)) return p;
    return fs::absolute(p, ec);
}

fs::path host_resolve(const fs::path& base, const fs::path& p) {
    if (host_path_is_absolute(p)) return p;
    fs::path joined = base / p;
    // The joined path is still relative when `base` is, as with the "." that exe_dir_from_argv can
    // end on; the current directory then completes it.
    if (host_path_is_absolute(joined)) return joined;
    return fs::absolute(joined);
}

}  // namespace HalcyneV4

using HalcyneV4::host_absolute;
using HalcyneV4::host_path_is_absolute;

namespace {

// A remembered path longer than this is not a path; the file is treated as remembering nothing.
constexpr size_t k_max_cfg_line = 64 * 1024;

std::string read_self_exe() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // A full buffer may be a cut name: no answer rather than a wrong folder.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
    // readlink writes no terminator, so the returned length sets the end of the string.
    return std::string(buf, static_cast<size_t>(n));
}

// The parent folder of `p` made absolute, or empty when that fails.
fs::path absolute_parent(const char* p) {
    std::error_code ec;
    fs::path abs = host_absolute(p, ec);
    if (ec) return {};
    return abs.parent_path();
}

// An error while asking, such as a folder that may not be searched, counts as absent instead of
// throwing.
bool exists_any(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

}  // namespace

namespace {
// Holds the caller's pointer, not a copy, so the query must stay alive for as long as it is set.
std::atomic<const PsxExeDirQuery*> s_exe_dir_override{nullptr};
}

const PsxExeDirQuery& psx_exe_dir_query_default() {
    static const PsxExeDirQuery q = {read_self_exe, psx_env_str};
    const PsxExeDirQuery* o = s_exe_dir_override.load();
    return o ? *o : q;
}

void psx_exe_dir_query_override(const PsxExeDirQuery* query) { s_exe_dir_override.store(query); }

fs::path exe_dir_from_argv(const char* argv0) { return exe_dir_from_argv(argv0, psx_exe_dir_query_default()); }

fs::path exe_dir_from_argv(const char* argv0, const PsxExeDirQuery& query) {
    // A null function pointer in the query skips that source.
    std::string self = query.self_exe ? query.self_exe() : std::string();
    if (!self.empty()) return fs::path(self).parent_path();
    const char* appimage = query.env ? query.env("APPIMAGE") : nullptr;
    if (appimage && *appimage) {
        fs::path dir = absolute_parent(appimage);
        if (!dir.empty()) return dir;
    }
    if (argv0 && *argv0) {
        fs::path dir = absolute_parent(argv0);
        if (!dir.empty()) return dir;
    }
    return ".";
}

fs::path find_upward(const fs::path& start, const fs::path& relative) {
    std::error_code ec;
    // When `start` cannot be made absolute, the walk begins at the current directory instead.
    fs::path dir = host_path_is_absolute(start) ? start : fs::absolute(start, ec);
    if (ec) {
        dir = fs::current_path(ec);
        if (ec) return {};
    }
    dir = dir.lexically_normal();
    // A trailing separator leaves an empty file name, and its parent is the same folder: "/a/b/"
    // becomes "/a/b", so the next step up is "/a". The bare root has no relative part and stays as
    // it is.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
    // A start that is a file, or does not exist, is replaced by its parent.
    if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
    while (true) {
        if (exists_any(dir / relative)) return dir;
        fs::path parent = dir.parent_path();
        // The root is its own parent, which is what ends the loop.
        if (parent.empty() || parent == dir) return {};
        dir = parent;
    }
}

fs::path resolve_existing_runtime_path(const char* utf8, const char* argv0) {
    if (!utf8 || !*utf8) return {};
    return resolve_existing_runtime_path_in(exe_dir_from_argv(argv0), utf8);
}

fs::path resolve_existing_runtime_path_in(const fs::path& exe_dir, const char* utf8) {
    if (!utf8 || !*utf8) return {};
    fs::path p(utf8);
    std::error_code ec;
    if (host_path_is_absolute(p)) return exists_any(p) ? p : fs::path();
    fs::path found;
    if (exists_any(exe_dir / p)) {
        found = exe_dir / p;
    } else {
        fs::path dir = find_upward(exe_dir, p);
        if (dir.empty()) return {};
        found = dir / p;
    }
    // `found` is still relative when `exe_dir` is, so it is completed before it is returned.
    fs::path abs = host_absolute(found, ec);
    return ec ? fs::path() : abs;
}

fs::path anchor_on_exe_dir(const char* argv0, const fs::path& p) {
    if (p.empty()) return {};
    try {
        return HalcyneV4::host_resolve(exe_dir_from_argv(argv0), p);
    } catch (const fs::filesystem_error&) {
        // An unknown current directory makes host_resolve throw; callers get an empty path
        // instead.
        return {};
    }
}

fs::path sidecar_cfg_path(const char* argv0, const char* file_name) {
    return exe_dir_from_argv(argv0) / (file_name ? file_name : "");
}

fs::path read_cached_path(const char* argv0, const char* file_name) {
    return read_cached_path_in(exe_dir_from_argv(argv0), file_name);
}

fs::path read_cached_path_in(const fs::path& exe_dir, const char* file_name) {
    std::ifstream in(exe_dir / (file_name ? file_name : ""), std::ios::binary);
    if (!in) return {};
    std::string line;
    char c;
    while (in.get(c) && c != '\n') {
        // Checked before each append, so a file without a newline is not read whole into memory:
        // 65536 characters are accepted and one more gives an empty path.
        if (line.size() >= k_max_cfg_line) return {};
        line += c;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return {};
    try {
        // An absolute line is returned as it stands; "bios/a.bin" becomes that path under
        // `exe_dir`.
        return HalcyneV4::host_resolve(exe_dir, line);
    } catch (const fs::filesystem_error&) {
        return {};
    }
}
