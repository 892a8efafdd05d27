/*
 * Answers the questions a launcher screen asks before a game starts: whether a BIOS can run, which
 * disc was picked and whether it may be launched, how a memory card is filled, and which vsync
 * code fits a swap interval. Callers pass paths and get plain records or text buffers back, filled
 * from the `g_lnch_` values, so those must be set before the checks run. Disc and BIOS checks
 * share a cache of file results under one mutex. A disc check also updates session and lobby state
 * that netplay reads later. Two slower jobs, preparing a BIOS module and converting a raw disc
 * dump, block their caller until they finish.
 */
#include "runtime/session/launcher_bridge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

#include "launcher/recomp_launcher_c.h"
#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/common/host_paths.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/devices/sio.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_module.h"
#include "runtime/isa/digest.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/path_trust.h"
#include "runtime/session/bios_resolve.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

extern char** environ;

namespace fs = std::filesystem;

std::filesystem::path g_lnch_settings_path;
std::string g_lnch_lobby_url;
// Used to find the program's folder. When it is empty, a null pointer is handed to the path
// helpers instead of an empty string.
std::string g_lnch_argv0;
std::string g_lnch_expected_serial;
u32 g_lnch_expected_crc = 0;
// Kept apart from the CRC itself, because zero is a possible CRC-32 and so cannot mean "none
// expected".
bool g_lnch_has_crc = false;
bool g_lnch_can_regen = false;
bool g_lnch_netplay_available = false;
LauncherNameRule g_lnch_name_rule;

// The configured game name is used when no disc is set or the disc fits the rule. Another disc is
// named after its boot executable, and if none can be read, after its file name without extension:
// `/discs/Foo.cue` gives "Foo".
std::string launcher_shown_name(const LauncherNameRule& rule, const fs::path& disc) {
    if (disc.empty() || game_config_fits_disc(rule.entry_pc, rule.load_address, rule.discs, disc.string()))
        return rule.game_name;
    const std::string boot = disc_boot_exe_name(disc.string());
    return boot.empty() ? disc.stem().string() : boot;
}

// An empty name still gives a usable title, "PSX - Launcher".
std::string launcher_window_title(const std::string& shown_name) {
    return (shown_name.empty() ? std::string("PSX") : shown_name) + " - Launcher";
}
std::string g_rui_keybinds_path;
std::string g_rui_config_ini_path;
// True only when the last full disc check matched for netplay and also produced a non-empty TOC
// fingerprint.
bool g_session_netplay_disc_ok = false;

const char* const kPsxRendererLabels[3] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char* const kPsxHostShortcutLabels[4] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

namespace {

// 512 KiB. A file of any other size is rejected before its contents are read.
constexpr u64 k_bios_size = 524288;

// Writes a formatted text into a fixed buffer, always terminated, truncated when longer.
template <size_t N>
void put(char (&buf)[N], const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The array size is deduced from the argument, so a bare pointer does not compile here and the
// bound cannot disagree with the buffer. The `format` attribute on the declaration lets the
// compiler check the arguments against the format string.
template <size_t N>
void put(char (&buf)[N], const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, N, fmt, ap);
    va_end(ap);
}

// Copies at most `size - 1` bytes and then terminates: ten characters into an 8-byte buffer leave
// seven plus the terminator. A null or zero-sized buffer is skipped, so callers may pass optional
// error buffers straight through. The cut is made by bytes and can split a multi-byte character.
void copy_text(char* out, size_t size, const std::string& text) {
    if (!out || size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string exe_dir_text() { return exe_dir_from_argv(g_lnch_argv0.empty() ? nullptr : g_lnch_argv0.c_str()).string(); }

// ---- The run's cache of verified files: one read per path, size and modification time ----

struct FileStamp {
    std::string path;
    u64 size = 0;
    i64 mtime = 0;
    // `std::map` needs a strict ordering over the whole key. Leaving a field out would make two
    // different states of a file count as the same entry.
    bool operator<(const FileStamp& o) const {
        return std::tie(path, size, mtime) < std::tie(o.path, o.size, o.mtime);
    }
};

// Returns false when the path cannot be resolved or the file's size or time cannot be read; `out`
// may then be partly filled and must not be used as a key. Canonical paths let two spellings of
// one file share an entry, while a changed size or modification time leads to a new one.
bool stamp_of(const fs::path& p, FileStamp* out) {
    std::error_code ec;
    const fs::path canon = fs::weakly_canonical(p, ec);
    if (ec) return false;
    out->path = canon.string();
    out->size = fs::file_size(canon, ec);
    if (ec) return false;
    out->mtime = static_cast<i64>(fs::last_write_time(canon, ec).time_since_epoch().count());
    return !ec;
}

// Guards both result maps and the read counter. It is held only for lookups and stores, not while
// a file is being read.
std::mutex s_cache_mu;
std::map<FileStamp, u32> s_bios_crcs;

// A disc result depends on more than the file: the same image judged against another serial or CRC
// can get another answer, so the expectations are part of the key. Both the mounted file and its
// data file are stamped, so replacing a `.bin` behind an unchanged `.cue` is noticed.
struct DiscKey {
    FileStamp mount, data;
    std::string expected_serial;
    u32 crc;
    bool has_crc;
    bool netplay;
    bool operator<(const DiscKey& o) const {
        return std::tie(mount, data, expected_serial, crc, has_crc, netplay) <
               std::tie(o.mount, o.data, o.expected_serial, o.crc, o.has_crc, o.netplay);
    }
};
std::map<DiscKey, HalcyneV4::DiscIdentity> s_disc_ids;
u64 s_disc_reads = 0;

HalcyneV4::DiscIdentity identify_cached(const fs::path& path, const std::string& serial,
                                        const HalcyneV4::NetplayDiscExpect* expect) {
    const HalcyneV4::DiscPathResolution res = HalcyneV4::resolve_disc_path(path);
    DiscKey key{{}, {}, serial, g_lnch_expected_crc, g_lnch_has_crc, expect != nullptr};
    // Results with a netplay expectation bypass the cache, since the contents of `expect` are not
    // in the key. Files that cannot be stamped are also identified afresh each time.
    const bool keyed = stamp_of(res.mount, &key.mount) && stamp_of(res.data_file, &key.data) && !expect;
    if (keyed) {
        std::lock_guard<std::mutex> lock(s_cache_mu);
        auto it = s_disc_ids.find(key);
        if (it != s_disc_ids.end()) return it->second;
    }
    // Runs without the lock, so a long read does not hold up other lookups. Two threads may both
    // identify the same disc; the later store then replaces the earlier one.
    HalcyneV4::DiscIdentity id =
        HalcyneV4::identify_disc(path, serial, g_lnch_expected_crc, g_lnch_has_crc, g_lnch_has_crc, expect);
    std::lock_guard<std::mutex> lock(s_cache_mu);
    ++s_disc_reads;
    // A disc that failed to open is not remembered, so the next check tries it again.
    if (keyed && id.opened) s_disc_ids[key] = id;
    return id;
}

// The image's CRC-32 and size: 0 read, 1 not found, 2 wrong size, 3 read failed.
int bios_crc(const fs::path& path, u32* crc, u64* size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    std::error_code ec;
    *size = fs::file_size(path, ec);
    if (ec) return 3;
    // `*size` is already set here, so the caller can report the actual size next to the required
    // one.
    if (*size != k_bios_size) return 2;
    FileStamp stamp;
    const bool keyed = stamp_of(path, &stamp);
    if (keyed) {
        std::lock_guard<std::mutex> lock(s_cache_mu);
        auto it = s_bios_crcs.find(stamp);
        if (it != s_bios_crcs.end()) {
            *crc = it->second;
            return 0;
        }
    }
    std::vector<u8> bytes(k_bios_size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read counts as a failure too, so a CRC over a partly filled buffer is neither
    // returned nor cached.
    if (in.bad() || static_cast<u64>(in.gcount()) != k_bios_size) return 3;
    *crc = crc32_compute(bytes.data(), bytes.size());
    if (keyed) {
        std::lock_guard<std::mutex> lock(s_cache_mu);
        s_bios_crcs[stamp] = *crc;
    }
    return 0;
}

// Looks through the seeded entries for a backend whose image matches in both size and CRC. Slots
// without a backend or an image are passed over, and null means there is no match.
psx_bios_backend* registered_for(u32 crc, u64 size) {
    const u32 n = psx_bios_registry_seeded_count();
    for (u32 i = 0; i < n; ++i) {
        psx_bios_backend* b = psx_bios_registry[i];
        if (b && b->image && b->image->size == size && b->image->crc32 == crc) return b;
    }
    return nullptr;
}

// Falls back to the path as given when resolving finds nothing, so the later open fails and the
// user sees "not found" for it.
fs::path resolved_bios(const char* path) {
    const fs::path r = resolve_bios_path(path, g_lnch_argv0.empty() ? nullptr : g_lnch_argv0.c_str());
    return r.empty() ? fs::path(path) : r;
}

// Expects a zeroed record and sets only what applies. `usable` means it can run now,
// `needs_prepare` means a further step is required first, and with neither set the BIOS is refused
// with the reason in `message`. Later steps may overwrite a message written earlier.
void bios_verdict(const char* path, RecompLauncherCBiosVerify* r) {
    const char* label = psx_expected_bios_label();
    const std::string exe_dir = exe_dir_text();
    const u32 registered = psx_bios_registry_seeded_count();
    // An empty field asks for the bundled BIOS, so the answer depends on whether that is allowed
    // and present, and if not, on whether any other backend is registered.
    if (!path || !*path) {
        if (!s_dazedude_allowed) {
            put(r->message, "PlayStation BIOS required (%s).", label);
        } else if (psx_bios_bundled()) {
            r->usable = 1;
            put(r->message, "Using bundled DazeDUDE.");
        } else if (registered > 0) {
            put(r->message, "PlayStation BIOS required (%s).", label);
        } else {
            r->usable = 1;
            put(r->message,
                "DazeDUDE will be emitted on Generate & rebuild (optional: pick %s). Play uses build-release/ after "
                "rebuild.",
                label);
        }
        return;
    }
    const bool supported = psx_bios_module_supported(exe_dir.c_str()) != 0;
    // Refuses before touching the file when no route could accept a chosen BIOS: no rebuild, no
    // module support, registered backends present, and none of them selectable.
    if (!(g_lnch_can_regen || supported || registered == 0 || psx_bios_has_selectable())) {
        put(r->message,
            "This build runs its bundled DazeDUDE only; a retail BIOS cannot be selected. Clear the BIOS field to "
            "play.");
        return;
    }
    const fs::path file = resolved_bios(path);
    u32 crc = 0;
    u64 size = 0;
    switch (bios_crc(file, &crc, &size)) {
        case 1: put(r->message, "BIOS file not found."); return;
        case 2:
            put(r->message, "BIOS must be exactly %lld bytes (got %lld). Use %s.", static_cast<long long>(k_bios_size),
                static_cast<long long>(size), label);
            return;
        case 3: put(r->message, "Failed to read BIOS file."); return;
        default: break;
    }
    const u32 expected = psx_known_bios_images[0].crc32;
    if (crc == expected) {
        put(r->message, "%s (CRC OK).", label);
    } else {
        // A mismatch alone does not refuse the BIOS. If it is registered, or nothing is registered
        // at all, it becomes usable below with this flag and message still in place.
        r->crc_mismatch = 1;
        put(r->message, "CRC32 %08X (this build expects %s, CRC32 %08X).", crc, "SCPH-1001", expected);
    }
    if (registered == 0 || registered_for(crc, size)) {
        r->usable = 1;
        return;
    }
    const char* model = supported ? psx_bios_module_known_id(crc, k_bios_size) : nullptr;
    if (model) {
        // The CRC belongs to a known model other than the expected one, so the mismatch noted
        // above no longer applies.
        r->crc_mismatch = 0;
        if (psx_bios_module_is_cached(file.string().c_str(), exe_dir.c_str())) {
            r->usable = 1;
            put(r->message, "%s (CRC OK, ready).", model);
        } else {
            r->needs_prepare = 1;
            put(r->message, "%s (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.",
                model);
        }
    } else if (g_lnch_can_regen) {
        r->needs_prepare = 1;
        put(r->message, "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use DazeDUDE).");
    } else {
        put(r->message,
            "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
            "the field for DazeDUDE.");
    }
}

// Trims and lowercases, so " Keyboard " compares equal to "keyboard". The casts to `unsigned char`
// are needed because the `<cctype>` functions are undefined for negative `char` values.
std::string lower_trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    std::string out = s.substr(b, e - b);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string s_interpreter = "/usr/bin/python3";
std::mutex s_interpreter_mu;

// The error-code overload keeps a missing or unreadable path from throwing; it simply counts as
// not a regular file.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

void ae_rui_set_sidecar_paths(const char* argv0) {
    const fs::path dir = exe_dir_from_argv(argv0);
    g_rui_keybinds_path = (dir / "keybinds.ini").string();
    g_rui_config_ini_path = (dir / "config.ini").string();
}

// Returns 0 only for a null record. A refused BIOS or a failed check still returns 1, and the
// record tells which. Exceptions are caught here so that none reaches the C-style caller, and the
// record is cleared again so no half-written verdict survives.
int ae_bios_verify(const char* path, RecompLauncherCBiosVerify* record) {
    if (!record) return 0;
    std::memset(record, 0, sizeof *record);
    try {
        bios_verdict(path, record);
    } catch (const std::exception& e) {
        std::memset(record, 0, sizeof *record);
        put(record->message, "BIOS check failed: %s", e.what());
    } catch (...) {
        std::memset(record, 0, sizeof *record);
        put(record->message, "BIOS check failed.");
    }
    return 1;
}

// Adapts the module loader's callback to the launcher's: `relay` carries the caller's function and
// its user pointer, and either may be absent.
void ae_bios_prepare_progress(void* relay, float fraction, const char* text) {
    const auto* r = static_cast<const AeBiosPrepareRelay*>(relay);
    if (r && r->progress) r->progress(r->user, fraction, text);
}

// Returns 1 once the module is acquired, or 0 with a reason in `error`, which is cleared first so
// old text cannot linger. It blocks while the work runs, and `progress` may be null.
int ae_bios_prepare(const char* path, char* error, size_t error_size, void (*progress)(void*, float, const char*),
                    void* user) {
    if (error && error_size) error[0] = '\0';
    if (!path || !*path) {
        copy_text(error, error_size, "No BIOS selected.");
        return 0;
    }
    const std::string file = resolved_bios(path).string();
    const std::string exe_dir = exe_dir_text();
    AeBiosPrepareRelay relay{progress, user};
    char why[256] = {};
    psx_bios_module_set_progress(ae_bios_prepare_progress, &relay);
    psx_bios_backend* b = psx_bios_module_acquire(file.c_str(), exe_dir.c_str(), 1, why, sizeof why);
    // `relay` lives on this stack frame, so the callback must be removed before returning on
    // either path; otherwise a later report would use a dead pointer.
    psx_bios_module_set_progress(nullptr, nullptr);
    if (!b) {
        why[sizeof why - 1] = '\0';
        copy_text(error, error_size, why);
        return 0;
    }
    if (progress) progress(user, 1.0f, "BIOS ready.");
    return 1;
}

// Returns 0 only for missing arguments; otherwise `verdict` holds the outcome: 1 to go ahead, 2
// for a CRC or netplay mismatch, 3 for refused. Later checks can only worsen a verdict to 3, so
// their order after the first judgement matters.
int ae_disc_verify(const char* path, RecompLauncherCDiscVerify* record) {
    if (!path || !*path || !record) return 0;
    g_launcher_disc_path = path;
    std::memset(record, 0, sizeof *record);
    // Before a game is running, a regional pick may settle the matter: 1 accepts the disc and asks
    // for a handoff, -1 refuses it, and any other value continues with the normal check.
    if (!fntrace_is_game_started()) {
        const int picked = HalcyneV4::regional::picked(path);
        if (picked == 1) {
            record->verdict = 1;
            record->handoff = 1;
            return 1;
        }
        if (picked == -1) {
            record->verdict = 3;
            return 1;
        }
    }
    const std::string serial = expected_serial_for_disc(path, g_lnch_expected_serial);
    const HalcyneV4::NetplayDiscExpect expect = netplay_expect_for_disc(path);
    const bool netplay = g_lnch_netplay_available;
    // Passing null when netplay is unavailable skips the netplay comparison and also lets the
    // cached result be used.
    const HalcyneV4::DiscIdentity id = identify_cached(path, serial, netplay ? &expect : nullptr);

    // Shows the serial read from the disc, or the expected one when the disc gave none.
    copy_text(record->serial, sizeof record->serial, id.boot_serial.empty() ? serial : id.boot_serial);
    copy_text(record->region, sizeof record->region, id.region);
    record->identified = id.iso_header ? 1 : 0;
    if (netplay) {
        record->netplay_expect = id.track_count;
        record->netplay_ok = id.netplay_ok ? 1 : 0;
        copy_text(record->toc_fingerprint, sizeof record->toc_fingerprint, id.toc_fingerprint);
        copy_text(record->note, sizeof record->note, id.netplay_message);
        g_session_disc_fp = id.toc_fingerprint;
        g_session_netplay_disc_ok = id.netplay_ok && !id.toc_fingerprint.empty();
        // The lobby gets the same fingerprint as the session, so both describe the disc checked
        // last.
        psx_lobby_set_disc_fp(id.toc_fingerprint.c_str());
    } else {
        // Without netplay there is nothing to fail, so the record says ok, while the session flag
        // is cleared to keep this disc from counting as matched for netplay.
        record->netplay_ok = 1;
        g_session_netplay_disc_ok = false;
        g_session_disc_fp.clear();
    }

    // The expected serial is looked for in the early disc metadata, as the launch's own check does.
    const bool serial_ok = serial.empty() || id.serial_found;
    // The tests run from worst to mildest. A CRC mismatch counts only if a CRC was expected and
    // actually computed. With netplay the last branch gives 2 - 1 = 1 for a matching disc and 2 -
    // 0 = 2 for one that differs.
    if (!id.opened || !id.iso_header || !serial_ok)
        record->verdict = 3;
    else if (g_lnch_has_crc && id.crc_computed && !id.crc_matches)
        record->verdict = 2;
    else
        record->verdict = netplay ? 2 - record->netplay_ok : 1;

    // An image cut short passes the header checks but cannot boot: it is refused here, with why.
    const std::string cut = id.opened ? disc_image_cut_short(HalcyneV4::resolve_disc_path(path).mount) : std::string();
    // Looked at only when the image is not cut short, so at most one of the two reasons is set and
    // the note is unambiguous.
    const std::string none = id.opened && cut.empty() ? disc_file_not_an_image(HalcyneV4::resolve_disc_path(path).mount)
                                                       : std::string();
    if (!cut.empty() || !none.empty()) {
        record->verdict = 3;
        copy_text(record->note, sizeof record->note, cut.empty() ? none : cut);
    }

    // The launcher names the game after the disc picked, as it did at start.
    const std::string name = launcher_shown_name(g_lnch_name_rule, path);
    copy_text(record->title, sizeof record->title, name);
    copy_text(record->window_title, sizeof record->window_title, launcher_window_title(name));

    std::string note;
    // Runs last because a required-content mismatch overrides everything above: it refuses the
    // disc, withdraws netplay and replaces the note.
    if (!HalcyneV4::required_disc_content_matches(path, HalcyneV4::required_disc_sha256(), &note,
                                                  HalcyneV4::required_disc_fps())) {
        record->verdict = 3;
        record->netplay_ok = 0;
        g_session_netplay_disc_ok = false;
        copy_text(record->note, sizeof record->note, note);
    }
    return 1;
}

// Counts identifications that went to the disc rather than the cache, failed ones included.
u64 ae_disc_verify_reads() {
    std::lock_guard<std::mutex> lock(s_cache_mu);
    return s_disc_reads;
}

fs::path ae_prepare_disc_root(const fs::path& exe_dir) {
    // The nearest folder at or above the program's that holds the script. The script is run, so
    // the walk stops at a folder anyone else could write to, and a script such a one could have
    // placed is not taken.
    const fs::path script = fs::path("tools") / "prepare_disc.py";
    std::error_code ec;
    fs::path dir = HalcyneV4::host_absolute(exe_dir, ec);
    if (ec) return {};
    dir = dir.lexically_normal();
    // A trailing slash leaves an empty last component: `/opt/game/` becomes `/opt/game`. Without
    // this the first step up would land on the same folder again. The root itself has no relative
    // part and is left alone.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
    while (psx_path_owner_trusted(dir.c_str())) {
        if (is_regular(dir / script)) {
            const bool trusted =
                psx_path_owner_trusted((dir / "tools").c_str()) && psx_path_owner_trusted((dir / script).c_str());
            // The first folder holding the script decides. If its ownership check fails, the
            // search ends with an empty result instead of trying a folder further up.
            return trusted ? dir : fs::path();
        }
        const fs::path parent = dir.parent_path();
        // The parent of the root is the root itself, so this ends the walk there.
        if (parent.empty() || parent == dir) break;
        dir = parent;
    }
    return {};
}

// Null or empty restores the default interpreter. The lock is needed because a conversion may be
// copying the string on another thread.
void ae_prepare_disc_set_interpreter(const char* path) {
    std::lock_guard<std::mutex> lock(s_interpreter_mu);
    s_interpreter = path && *path ? path : "/usr/bin/python3";
}

// Converts a raw dump by running the script and waiting for it, then writes the path of the
// resulting image to `out`. Returns 1 on success; on failure `out` stays empty, and once the
// arguments are accepted `error` says why.
int ae_prepare_disc(const char* source, char* out, size_t out_size, char* error, size_t error_size) {
    if (!source || !*source || !out || out_size == 0) return 0;
    out[0] = '\0';
    if (error && error_size) error[0] = '\0';
    if (!is_regular(source)) {
        copy_text(error, error_size, "Source dump not found.");
        return 0;
    }
    const fs::path root = ae_prepare_disc_root(exe_dir_from_argv(g_lnch_argv0.empty() ? nullptr : g_lnch_argv0.c_str()));
    if (root.empty()) {
        copy_text(error, error_size, "tools/prepare_disc.py not found near the executable.");
        return 0;
    }
    const fs::path script = root / "tools" / "prepare_disc.py";
    const fs::path out_dir = root / "qorv";
    std::error_code ec;
    fs::create_directories(out_dir, ec);

    std::string interpreter;
    {
        std::lock_guard<std::mutex> lock(s_interpreter_mu);
        interpreter = s_interpreter;
    }
    // An argument vector, never a shell: the paths cannot change what runs.
    std::string args[] = {interpreter, script.string(), source, "--out-dir", out_dir.string()};
    // These pointers refer into `args`, which must stay alive and unchanged until the spawn
    // returns. The list must end with a null pointer.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    pid_t pid = -1;
    int status = -1;
    // `posix_spawn` does not search `PATH`, so the interpreter has to be given as a path. The
    // child receives this process's environment.
    if (posix_spawn(&pid, interpreter.c_str(), nullptr, nullptr, argv, environ) == 0) {
        int w;
        // A signal can interrupt the wait while the child is still running, so it is retried;
        // giving up would leave the child unreaped and its result unknown.
        while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (w < 0) status = -1;
    }
    // A failed spawn, a failed wait and a child ended by a signal all become -1, which reads as
    // "exit -1" in the message. Only a normal exit with 0 counts as success.
    const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        char text[160];
        put(text, "prepare_disc.py failed (exit %d). Check the dump is 2448 bytes/sector.", code);
        copy_text(error, error_size, text);
        return 0;
    }
    fs::path result = out_dir / "Quorvane (USA).cue";
    // The `.cue` is preferred, and the bare `.bin` is taken only when no cue sheet was written.
    if (!is_regular(result)) result = out_dir / "Quorvane (USA).bin";
    if (!is_regular(result)) {
        copy_text(error, error_size, "prepare_disc finished but no .cue/.bin was written.");
        return 0;
    }
    copy_text(out, out_size, normalize_disc_path_for_launch(result).string());
    return 1;
}

// Returns 0 when the card cannot be summarised and then leaves the record untouched, so the caller
// must not read it.
int ae_memcard_inspect(const char* path, RecompLauncherCMemcard* record) {
    if (!path || !*path || !record) return 0;
    MemcardSummary s{};
    if (memcard_summary_path(path, &s) != 0) return 0;
    record->formatted = static_cast<i32>(s.valid);
    record->used_blocks = static_cast<i32>(s.used_entries);
    std::memcpy(record->block_used, s.in_use, sizeof record->block_used);
    return 1;
}

// Turns a swap interval into the launcher's vsync choice; `psx_launcher_swap_interval` goes the
// other way. An interval with no code of its own becomes 1, so 3 turns into code 1 and comes back
// as interval 1.
i32 psx_launcher_vsync_code(i32 swap) {
    switch (swap) {
        case 0: return 2;
        case -1: return 3;
        case 2: return 4;
        default: return 1;
    }
}

// An unknown code returns false and leaves `*swap` unchanged, so the caller's current setting
// survives.
bool psx_launcher_swap_interval(i32 code, i32* swap) {
    switch (code) {
        case 1: *swap = 1; return true;
        case 2: *swap = 0; return true;
        case 3: *swap = -1; return true;
        case 4: *swap = 2; return true;
        default: return false;
    }
}

// True only when the launch is valid and the lobby holds a present, valid join that uses a relay
// hub. The launch record alone does not say so.
bool ae_np_launch_is_ice_hub(const RecompLauncherCNetplayLaunch* launch) {
    if (!launch || !launch->valid) return false;
    const PsxLobbyJoinInfo* join = psx_lobby_join_info();
    return join && join->present && join->valid && join->relay_hub;
}

namespace HalcyneV4 {

// Gives 0 for no device, 1 for the keyboard and 2 for any other name, which is not checked against
// connected devices. Case and surrounding spaces are ignored, so " None " gives 0.
int launcher_source_from_device(const std::string& device) {
    const std::string d = lower_trimmed(device);
    if (d.empty() || d == "none") return 0;
    if (d == "keyboard") return 1;
    return 2;
}

}  // namespace HalcyneV4
