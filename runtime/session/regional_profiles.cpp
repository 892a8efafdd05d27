/*
 * Finds and checks the regional catalogue, matches disc images against it and records the player's
 * choice. Loading comes first: it resets the module state, then fills it only once the whole
 * catalogue has passed, so an empty profile list means that no catalogue applies. A disc is then
 * compared with that list, and a match becomes either a remembered choice or a hand-off left
 * pending for another build. Broken catalogue rules and failed writes travel as exceptions, which
 * the launcher's entry point turns into a result code.
 */
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <toml.hpp>

#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/toml_input.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/regional.h"
#include "runtime/session/regional_internal.h"

namespace fs = std::filesystem;

namespace HalcyneV4::regional {

std::vector<Profile>& profiles() {
    static std::vector<Profile> v;
    return v;
}
fs::path& root() {
    static fs::path v;
    return v;
}
fs::path& self() {
    static fs::path v;
    return v;
}
bool& disc_selection_locked() {
    static bool v = false;
    return v;
}
std::string& selected_disc() {
    static std::string v;
    return v;
}
// Points into the vector held by profiles(), so any change to that list would leave it dangling;
// reset_state clears both together.
const Profile*& pending() {
    static const Profile* v = nullptr;
    return v;
}
std::string& pending_disc() {
    static std::string v;
    return v;
}
std::vector<std::string>& launch_flags() {
    static std::vector<std::string> v;
    return v;
}

namespace {

constexpr int k_catalogue_levels = 4;  // the executable's folder and three above it

// Resolves links in the part of the path that exists and keeps the rest, so a back end that is not
// there still gets a comparable path. On error the path comes back unchanged.
fs::path weakly_canonical_or_self(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

// Equal spelling settles it without touching the disk, which also covers files that do not exist.
// Otherwise the file system decides, so a link to the same file counts as the same, and an error
// counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// For /opt/p/a/b/c/game this looks in c, b, a and p, but not in /opt. The nearest catalogue wins,
// and an empty path means none was found.
fs::path find_catalogue(const fs::path& exe) {
    fs::path dir = exe.parent_path();
    for (int i = 0; i < k_catalogue_levels && !dir.empty(); ++i) {
        std::error_code ec;
        if (fs::is_regular_file(dir / "regional-launch.toml", ec)) return dir;
        const fs::path parent = dir.parent_path();
        // The parent of the file system root is the root itself, so the climb ends here.
        if (parent == dir) break;
        dir = parent;
    }
    return {};
}

[[noreturn]] void refuse(const char* text) { throw std::runtime_error(text); }

Profile checked_profile(const toml::value& entry, const fs::path& package, const std::vector<Profile>& earlier) {
    Profile p;
    p.id = toml::find<std::string>(entry, "id");
    p.sha256 = toml::find<std::string>(entry, "sha256");
    p.size = toml::find<std::int64_t>(entry, "size");
    const fs::path backend(toml::find<std::string>(entry, "backend"));

    // Joining with an absolute right-hand side would discard the package folder, so such paths are
    // refused before the join.
    if (backend.empty() || host_path_is_absolute(backend) || (backend.has_root_name() && backend.has_root_directory()))
        refuse("Profile backend must be relative");
    // Links and ".." are resolved before the containment test. With the package at /opt/pkg,
    // "../x/game" becomes /opt/x/game, whose relative form starts with ".." and is refused, while
    // "bin/../eu/game" ends up inside and passes.
    p.backend = weakly_canonical_or_self(package / backend);
    const fs::path inside = p.backend.lexically_relative(package);
    if (inside.empty() || *inside.begin() == "..") refuse("Profile backend escapes package");
    if (p.id.empty() || p.sha256.size() != 64 || p.size == 0) refuse("Invalid regional identity");
    // Neither a serial nor an executable may appear twice; otherwise the profile chosen for a
    // disc, or the one standing for this executable, would depend on the order of entries.
    for (const Profile& e : earlier)
        if (e.id == p.id || same_file(e.backend, p.backend)) refuse("Duplicate regional profile");
    // Kept as written: the digest is compared with the file's in lower case, so an entry in
    // upper case never matches.
    return p;
}

}  // namespace

bool is_self(const fs::path& exe) { return same_file(exe, self()); }

void reset_state() {
    profiles().clear();
    root().clear();
    disc_selection_locked() = false;
    selected_disc().clear();
    pending() = nullptr;
    pending_disc().clear();
    launch_flags().clear();
}

void load(const char* program_path) { load(program_path, psx_exe_dir_query_default()); }

void load(const char* program_path, const PsxExeDirQuery& query) {
    reset_state();
    std::error_code ec;
    fs::path exe = host_absolute(program_path ? program_path : "", ec);
    self() = weakly_canonical_or_self(ec ? fs::path(program_path ? program_path : "") : exe);
    // The queried path wins over the program path when there is one: argv[0] can be a bare command
    // name, which would resolve against the working directory.
    const std::string module = query.self_exe ? query.self_exe() : std::string();
    if (!module.empty()) self() = weakly_canonical_or_self(module);

    const fs::path folder = find_catalogue(self());
    if (folder.empty()) return;
    const fs::path package = weakly_canonical_or_self(folder);
    const toml::value doc = parse_config_file(package / "regional-launch.toml");

    bool locked = false;
    // A missing key or one that is not a boolean leaves the selection unlocked instead of failing
    // the load.
    if (doc.is_table()) {
        const auto& t = doc.as_table();
        auto it = t.find("disc_selection_locked");
        locked = it != t.end() && it->second.is_boolean() && it->second.as_boolean();
    }
    std::vector<Profile> list;
    // The growing list is passed along so that each entry is checked against those before it. A
    // missing "profile" key or one that is no array throws.
    for (const toml::value& entry : toml::find(doc, "profile").as_array())
        list.push_back(checked_profile(entry, package, list));
    bool declared = false;
    for (const Profile& p : list) declared = declared || is_self(p.backend);
    if (!declared) refuse("Executable not declared in regional catalog");

    // Published only after every check. A throw above leaves the profiles and the root empty, with
    // just self() set.
    root() = package;
    disc_selection_locked() = locked;
    profiles() = std::move(list);
}

const Profile* identify(const fs::path& disc, bool backend_required) {
    const DiscPathResolution res = resolve_disc_path(disc);
    const DiscIdentity id = identify_disc(res.mount, std::string(), 0, false, false, nullptr);
    if (!id.opened || !id.iso_header || res.fell_back) return nullptr;
    std::error_code ec;
    const u64 size = fs::file_size(res.mount, ec);
    if (ec) return nullptr;
    std::string digest;
    bool hashed = false;
    for (const Profile& p : profiles()) {
        if (p.id != id.boot_serial || p.size < 0 || static_cast<u64>(p.size) != size) continue;
        // Hashing reads the whole image, so it waits for the first profile whose serial and size
        // both match and is done at most once per call. A failed hash ends the search, since every
        // further profile would need the same digest.
        if (!hashed) {
            if (!cached_file_sha256(res.mount, digest, nullptr)) return nullptr;
            hashed = true;
        }
        if (p.sha256 != digest) continue;
        if (backend_required && !fs::is_regular_file(p.backend, ec)) continue;
        return &p;
    }
    return nullptr;
}

fs::path normalised_disc(const fs::path& disc) {
    std::error_code ec;
    fs::path abs = host_absolute(disc, ec);
    return (ec ? disc : abs).lexically_normal();
}

// Without a catalogue every disc is accepted, unexamined. With one, a failure to save the choice
// also gives -1, even for this executable's own disc.
int picked(const fs::path& disc) {
    if (profiles().empty()) return 0;
    try {
        const fs::path d = normalised_disc(disc);
        const Profile* p = identify(d, true);
        if (!p) return -1;
        if (is_self(p->backend)) {
            remember(*p, d.string());
            return 0;
        }
        // Nothing is remembered yet: spawn writes the record once the other build has started.
        pending() = p;
        pending_disc() = d.string();
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional selection: %s\n", e.what());
        return -1;
    }
}

void remember(const Profile& profile, const std::string& disc) {
    if (root().empty()) throw std::runtime_error("Cannot save regional selection");
    toml::value record(toml::table{{"profile", profile.id}, {"disc", disc}});
    std::ostringstream text;
    // The TOML writer quotes and escapes the strings, so a disc path with quotes or backslashes
    // can be read back.
    text << record;
    std::string error;
    if (!psx::atomic_write_file(root() / "europe-selection.toml", text.str(), &error)) {
        // The distinction rests on the exact error text of atomic_write_file; rewording it there
        // would change which message appears here.
        throw std::runtime_error(error == "atomic replace failed" ? "Cannot commit regional selection"
                                                                  : "Cannot save regional selection");
    }
}

}  // namespace HalcyneV4::regional
