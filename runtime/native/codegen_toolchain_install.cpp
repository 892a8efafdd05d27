// Installing a toolchain pack into the shared cache (from a zip the user picked, or downloaded
// from the release address the user set: nothing is fetched without one), the launcher's
// toolchain job, and the update check against the latest release.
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

#include "runtime/host/mod_services.h"
#include "runtime/isa/digest.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/platform/child_process.h"

namespace fs = std::filesystem;

namespace {

// The local name for the downloaded zip inside its temporary folder. It plays no part in choosing
// the address, which comes whole from the environment.
constexpr const char* k_tci_asset_name = "cmake-clang-v1-linux-x64.zip";
// Written into the folder an install creates, and looked for by the cleanup at the end of an
// install to tell its own folders from foreign ones.
constexpr const char* k_tci_install_marker = ".halcyne-pack";
constexpr int k_tci_download_time_limit_ms = 30 * 60 * 1000;
// Wider than the 15 seconds curl is given through --max-time, so curl normally gives up by itself
// and this limit catches a child that hangs regardless.
constexpr int k_tci_release_query_time_limit_ms = 30 * 1000;
// Bounds the captured output of the release queries and also the text toolchain_release_tag
// searches, so a tag that starts beyond this point is not found.
constexpr size_t k_tci_release_answer_max = 8191;

// The callback is optional. The fractions form one rising scale across the nested functions: the
// ensure job uses 0.02 to 0.05, the download 0.10 and the install 0.45 to 0.92. Keep a new step
// between its neighbours or the bar jumps back. No 1.0 is sent; the return value marks the end.
void tci_report(CodegenProgress progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// Returns 0, the failure value of the callers here, so they can write the message and leave in one
// statement. A null or zero-sized buffer is accepted, and a long text is cut to fit.
int tci_fail(char* message, size_t size, const std::string& text) {
    if (message && size) std::snprintf(message, size, "%s", text.c_str());
    return 0;
}

// Joins a folder and a name; the empty string means join_path refused. Callers that go on to
// delete or create the result test for empty or build on a path already tested.
std::string tci_under(const std::string& folder, const std::string& name) {
    std::string path;
    return join_path(&path, folder, name) ? path : std::string();
}

// Removes a folder, or only the link when it is one.
void tci_remove(const std::string& path) {
    // Errors are dropped here, so a caller learns of a leftover only when its next step on that
    // path fails. The link test must not follow the link: "latest" and the project's "toolchain"
    // can be links to a live pack.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        fs::remove(path, ec);
    else
        fs::remove_all(path, ec);
}

// Gives the root of the pack held by a folder: the folder itself when cmake is directly there,
// else the root that unwrapping finds. Empty means no pack, and callers use that as their test.
std::string tci_pack_in(const std::string& folder) {
    if (pack_root_has_cmake_direct(folder)) return folder;
    std::string root;
    return unwrap_toolchain_pack_root(folder, &root) ? root : std::string();
}

// A zip keeps no file modes we read: the pack's programs are made executable by their place.
void tci_mark_programs(const std::string& pack) {
    // A folder the pack lacks sets ec when the iterator is built, which skips the loop and goes on
    // to the next place.
    for (const char* rel : {"bin", "python", "python/bin"}) {
        std::error_code ec;
        for (fs::directory_iterator it(tci_under(pack, rel), ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            // The top of "python" mixes the interpreter with other files, so there only names
            // starting with "python" get the bit: "python/python3" does, "python/LICENSE" does
            // not. In "bin" and "python/bin" each regular file gets it.
            if (std::strcmp(rel, "python") == 0 && name.rfind("python", 0) != 0) continue;
            // Adds the execute bits to the existing mode, leaving the read and write bits as they
            // were.
            fs::permissions(it->path(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        }
    }
}

// Completes the "cmake will not run" messages: with a minimum version in force, a pack that is too
// old is another possible cause.
const char* tci_min_note() { return toolchain_min_version_off() ? "" : " (or is below CORVATH_TOOLCHAIN_MIN_VERSION)"; }

// Only web addresses reach curl: no local files, no other protocols, no option-like text.
bool tci_web_address(const std::string& url) {
    // The match is case-sensitive and needs the scheme at the very start. An unset variable
    // arrives as the empty string and is refused here too, so callers need no separate test.
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) return false;
    // Unsigned matters: where char is signed, bytes from 0x80 up would be negative and count as
    // control characters.
    for (const unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// An unset variable and an empty one look the same to callers.
std::string tci_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Expects a 32-byte SHA-256 digest and gives 64 lowercase digits, high half first: the byte 0xA7
// becomes "a7". The lowercase matters because the result is compared as plain text.
std::string tci_hex(const u8* digest) {
    static const char* const k_digits = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 32; ++i) {
        hex += k_digits[digest[i] >> 4];
        hex += k_digits[digest[i] & 15];
    }
    return hex;
}

// Resolve, activate, ready: the check every step of the ensure job ends with.
bool tci_ready_now() {
    // The result is ignored on purpose of the next line: whatever was resolved, the readiness
    // check gives the verdict.
    host_resolve_and_activate_toolchain();
    return host_portable_cmake_ready() != 0;
}

// Forgets what was remembered about the active toolchain, so that the next resolve starts afresh.
// The globals are empty afterwards; both callers resolve again straight away, and a new caller
// must do the same.
void tci_repair() {
    heal_broken_toolchain_pointers();
    const std::string stamp = g_project_root.empty() ? std::string() : tci_under(g_project_root, "toolchain/.halcyne-bin");
    if (!stamp.empty()) write_line_file(stamp, nullptr);
    g_toolchain_bin.clear();
    g_cli_toolchain_bin.clear();
    g_cmake.clear();
}

// Runs the install and then asks again whether cmake is ready, since an install can succeed and
// still leave a pack the readiness check rejects. A failed install has already written its own
// message, which is kept.
int tci_install_then_check(const char* zip, CodegenProgress progress, void* user, char* message,
                           size_t size) {
    if (!host_install_toolchain_from_zip(zip, progress, user, message, size)) return 0;
    if (host_portable_cmake_ready()) return 1;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Toolchain zip installed but cmake will not run%s. Check that the zip is a cmake-clang-v1 pack for "
                  "this system, or set CORVATH_TOOLCHAIN_DIR to a pack whose bin/cmake passes --version.",
                  tci_min_note());
    return tci_fail(message, size, text);
}

// The same two stages as for a zip, but the advice names the "latest" entry in the cache, because
// the user has no zip of their own to check.
int tci_download_then_check(CodegenProgress progress, void* user, char* message, size_t size) {
    if (!host_download_and_install_toolchain(progress, user, message, size)) return 0;
    if (host_portable_cmake_ready()) return 1;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Downloaded toolchain is present but cmake will not run%s. Check %s/latest/bin/cmake --version, "
                  "or set CORVATH_TOOLCHAIN_DIR.",
                  tci_min_note(), shared_toolchain_cache().c_str());
    return tci_fail(message, size, text);
}

}  // namespace

// The result is one path component, so text from inside a zip cannot steer the install out of the
// cache. For example, version "2.1+rc/3" gives "2.1_rc_3", while ".." gives "offline".
std::string toolchain_pack_folder_name(const std::string& version_file_text) {
    std::string version;
    if (!read_pack_version_text(version_file_text, &version)) return "offline";
    for (char& c : version) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are replaced whatever the locale says about them, so the name stays
        // plain ASCII.
        if (!std::isalnum(u) || u >= 0x80) {
            if (c != '-' && c != '.' && c != '_') c = '_';
        }
    }
    // Dots alone would name this folder or its parent.
    if (version.empty() || version == "latest" || version.find_first_not_of('.') == std::string::npos) return "offline";
    return version;
}

// Takes either a JSON release answer or a bare address. On failure *tag is left untouched.
bool toolchain_release_tag(const std::string& answer, std::string* tag) {
    const std::string text = answer.size() > k_tci_release_answer_max ? answer.substr(0, k_tci_release_answer_max) : answer;
    std::string found;
    const size_t key = text.find("\"tag_name\"");
    if (key != std::string::npos) {
        // Skips the 10 characters of the quoted key, then takes the text between the next two
        // quotes: {"tag_name": "v1.4"} gives v1.4. Escapes are not decoded. Once the key is
        // present the address form is not tried, so a cut-off value ends in false.
        const size_t open = text.find('"', key + 10);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close != std::string::npos) found = text.substr(open + 1, close - open - 1);
    } else {
        const size_t at = text.find("/releases/tag/");
        if (at == std::string::npos) return false;
        // 14 is the length of "/releases/tag/". The tag runs to the first quote, blank, line end,
        // "#" or "?", or to the end of the text: ".../releases/tag/v1.4?x=1" gives v1.4.
        const size_t start = at + 14;
        const size_t end = text.find_first_of("\"\n\r #'?", start);
        found = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    if (found.empty()) return false;
    *tag = found;
    return true;
}

bool toolchain_download_address(const std::string& text, std::string* url, std::string* sha256_hex) {
    // The last mark counts, so an address that itself contains "#sha256=" keeps its earlier part.
    const size_t mark = text.rfind("#sha256=");
    if (mark == std::string::npos) return false;
    std::string hex = text.substr(mark + 8);
    if (hex.size() != 64) return false;
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Lowercased to match the form tci_hex produces; a digest given in capitals would
        // otherwise never compare equal.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The digest part is cut off before the address is checked and handed to curl. Both outputs
    // are written only after every check has passed.
    const std::string address = text.substr(0, mark);
    if (!tci_web_address(address)) return false;
    *url = address;
    *sha256_hex = hex;
    return true;
}

// Unpacks into a staging folder, moves the pack to a folder named after its version, points
// "latest" and the project at it, activates it, and last of all removes older packs. Returns 1 on
// success; on 0 the message says which step failed.
int host_install_toolchain_from_zip(const char* zip, CodegenProgress progress, void* user, char* message,
                                    size_t size) {
    const std::string cache = shared_toolchain_cache();
    if (cache.empty()) return tci_fail(message, size, "Cannot resolve shared toolchain directory.");
    mkdir_p(cache);
    // Staging lies inside the cache so that the later rename normally stays on one filesystem. The
    // leading dot keeps it out of the cleanup loop.
    const std::string staging = tci_under(cache, ".staging-host");
    if (staging.empty() || staging.size() >= 1400) return tci_fail(message, size, "Staging path too long.");
    tci_report(progress, user, 0.45f, "Extracting portable cmake/clang\xE2\x80\xA6");
    if (!zip || !*zip || !is_file(zip)) return tci_fail(message, size, std::string("Toolchain zip not found: ") + (zip ? zip : ""));
    // Files left by an earlier attempt would otherwise mix with the new pack.
    tci_remove(staging);
    if (!mkdir_p(staging)) return tci_fail(message, size, "Bad extract destination.");
    std::string why;
    // A failed unpack leaves the staging folder for the next attempt, which clears it first.
    if (!mod_services().extract_zip_archive(zip, staging, &why))
        return tci_fail(message, size, "Failed to extract toolchain zip (" + why + ").");

    // The pack sits at the top of the zip or one folder down.
    std::string pack;
    if (pack_root_has_cmake_direct(staging)) {
        pack = staging;
    } else {
        std::string bin;
        // The pack root is the parent of the bin folder found: for ".staging-host/pack/bin" it is
        // ".staging-host/pack".
        if (resolve_toolchain_bin_under(staging, &bin)) dirname_copy(&pack, k_codegen_dir_max, bin);
    }
    // Nothing is installed from here on in this branch. The loop only picks the message, by
    // looking whether a visible subfolder holds a pack further down.
    if (pack.empty()) {
        bool deeper = false;
        std::error_code ec;
        for (fs::directory_iterator it(staging, ec), end; !ec && it != end && !deeper; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            deeper = !name.empty() && name[0] != '.' && it->is_directory(ec) && !tci_pack_in(it->path().string()).empty();
        }
        if (!deeper) return tci_fail(message, size, "Toolchain zip missing bin/cmake.");
        tci_remove(staging);
        return tci_fail(message, size, "Extracted toolchain but cmake was not found.");
    }

    std::string version_text;
    {
        std::ifstream in(tci_under(pack, "corvath-toolchain.json"), std::ios::binary);
        // Reads at most 2047 bytes. read() sets the fail state on a shorter file, so gcount() then
        // gives the true length; a missing file leaves the text empty, and the folder name becomes
        // "offline".
        version_text.assign(2047, '\0');
        in.read(version_text.data(), 2047);
        version_text.resize(in ? 2047 : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    const std::string destination = tci_under(cache, toolchain_pack_folder_name(version_text));
    if (destination.empty() || destination.size() > 1399) return tci_fail(message, size, "Install path too long.");

    tci_report(progress, user, 0.70f, "Installing into shared toolchain cache\xE2\x80\xA6");
    // Reinstalling the same version replaces its folder. It has to go first, because a rename onto
    // a folder with content fails.
    tci_remove(destination);
    std::error_code ec;
    fs::rename(pack, destination, ec);
    // A rename cannot cross filesystems, among other causes of failure; the fallback copies
    // instead. Either way, the search for the pack in the destination below decides whether to go
    // on.
    if (ec) {
        std::error_code copy_ec;
        fs::create_directories(destination, copy_ec);
        fs::copy(pack, destination, fs::copy_options::recursive | fs::copy_options::overwrite_existing, copy_ec);
    }
    // Clears what the move left: the outer folder of a nested pack, or the source of a copy. When
    // the pack was the staging folder itself, a successful rename has already taken it away.
    tci_remove(staging);
    const std::string installed = tci_pack_in(destination);
    if (installed.empty()) return tci_fail(message, size, "Installed toolchain missing bin/cmake.");
    // Must come before activation, which has to run bin/cmake.
    tci_mark_programs(installed);
    write_line_file(tci_under(destination, k_tci_install_marker), "cmake-clang-v1");

    const std::string latest = tci_under(cache, "latest");
    tci_remove(latest);
    // When no link can be made, "latest" becomes a full copy, which takes the space of a second
    // pack but keeps the path usable.
    if (!junction_dir(latest, installed)) {
        fs::create_directories(latest, ec);
        fs::copy(installed, latest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }

    tci_report(progress, user, 0.85f, "Activating toolchain\xE2\x80\xA6");
    if (!g_project_root.empty()) {
        const std::string project = tci_under(g_project_root, "toolchain");
        // Our own link follows the new install; a folder holding a pack of its own stays.
        std::error_code st;
        // A project folder with no pack in it is replaced as well, together with its contents.
        if (tci_pack_in(project).empty() || fs::is_symlink(fs::symlink_status(project, st))) {
            tci_remove(project);
            junction_dir(project, installed);
        }
        // Makes sure the folder exists for the stamp file, for instance when linking failed. A
        // project that keeps its own pack still gets a stamp naming the new bin folder.
        mkdir_p(project);
        write_line_file(tci_under(project, ".halcyne-bin"), tci_under(installed, "bin").c_str());
    }
    // "latest" is a second chance, useful when it is a copy. Returning here leaves the older packs
    // in place, so the cleanup must stay after this check.
    if (!activate_installed_pack_root(installed) && !activate_installed_pack_root(latest))
        return tci_fail(message, size,
                        "Extracted toolchain but cmake is missing or will not run (bin/cmake --version failed).");

    tci_report(progress, user, 0.92f, "Removing older toolchain installs\xE2\x80\xA6");
    // Only what an install left here goes: folders that hold a pack or our marker, and set-aside
    // broken packs. Anything else in the folder is not ours to remove.
    if (is_dir(cache) && path_is_under_dir(installed, cache)) {
        for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string path = it->path().string();
            std::string lower;
            for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::error_code st;
            if (name.empty() || name[0] == '.' || lower == "latest" || fs::is_symlink(it->symlink_status(st)) ||
                !it->is_directory(st))
                continue;
            // Tested both ways because the pack root may sit below its version folder: with the
            // pack at "2.0/pack", the folder "2.0" must survive.
            if (path_is_under_dir(installed, path) || path_is_under_dir(path, installed)) continue;
            const bool ours = !tci_pack_in(path).empty() || is_file(tci_under(path, k_tci_install_marker)) ||
                              (name.size() > 7 && name.compare(name.size() - 7, 7, ".broken") == 0);
            if (ours) tci_remove(path);
        }
    }
    return 1;
}

// Fetches the zip into a temporary folder, checks it against the digest given with the address,
// and hands it to the zip install. An address without a digest is refused before anything is
// fetched.
int host_download_and_install_toolchain(CodegenProgress progress, void* user, char* message, size_t size) {
    const std::string named = tci_env("CORVATH_TOOLCHAIN_DOWNLOAD_URL");
    if (named.empty())
        return tci_fail(message, size,
                        "No toolchain download address is set (CORVATH_TOOLCHAIN_DOWNLOAD_URL). Pick a cmake-clang-v1 "
                        "zip, or set CORVATH_TOOLCHAIN_DIR.");
    std::string url, expected;
    if (!toolchain_download_address(named, &url, &expected))
        return tci_fail(message, size,
                        "CORVATH_TOOLCHAIN_DOWNLOAD_URL must be an http(s) address followed by #sha256= and the pack's "
                        "64-digit SHA-256.");
    std::error_code ec;
    const std::string temp = fs::temp_directory_path(ec).string();
    if (ec || temp.empty() || temp.size() > 511) return tci_fail(message, size, "No temporary folder.");
    std::string work = tci_under(temp, "halcyne-tc-XXXXXX");
    // mkdtemp replaces the X characters in place and creates the folder for this user alone, so
    // "work" holds the real name only after this call.
    if (work.empty() || !::mkdtemp(work.data())) return tci_fail(message, size, "Bad download destination.");
    const std::string zip = tci_under(work, k_tci_asset_name);

    tci_report(progress, user, 0.10f, "Downloading portable cmake/clang\xE2\x80\xA6");
    int result = 0;
    const std::string curl = psx_find_program("curl");
    // With -f an HTTP error becomes a non-zero exit instead of a saved error page, and -L follows
    // redirects. The protocol list applies to those redirects too, so one cannot lead to a file
    // address.
    const PsxChildResult r = curl.empty()
                                 ? PsxChildResult{}
                                 : psx_run_capture({curl, "-fsSL", "--retry", "3", "--retry-delay", "2", "--proto",
                                                    "=http,https", "-o", zip, url},
                                                   0, k_tci_download_time_limit_ms);
    if (!r.started || r.timed_out || r.exit_code != 0) {
        char text[160];
        // Shows curl's own code when there is one, such as 22 for an HTTP error under -f; a child
        // that timed out or did not start is shown as 1.
        std::snprintf(text, sizeof text, "Toolchain download failed (curl exit %ld). Check network / curl.",
                      static_cast<long>(r.started && !r.timed_out && r.exit_code > 0 ? r.exit_code : 1));
        tci_fail(message, size, text);
    } else if (is_file(zip)) {
        u8 digest[32];
        // The digest is checked before the zip is opened, so a damaged or exchanged file never
        // reaches the unpacker. A file that cannot be hashed counts as a mismatch.
        if (psx_sha256_file(zip, digest) != PSX_FILE_HASH_OK || tci_hex(digest) != expected)
            tci_fail(message, size, "The downloaded toolchain does not match its SHA-256; nothing was installed.");
        else
            result = host_install_toolchain_from_zip(zip.c_str(), progress, user, message, size);
    }
    // Must follow the install, which reads the zip from this folder. Failed downloads pass through
    // here as well.
    fs::remove_all(work, ec);
    return result;
}

// Mode 2 forces an update, mode 0 forbids downloading, and other modes download when needed. A
// given zip wins over a download in each mode, so mode 0 with a zip still installs. Returns 1 when
// a usable toolchain is active.
int host_ensure_toolchain_with_progress(int mode, const char* zip, char* message, size_t size,
                                        CodegenProgress progress, void* user) {
    if (g_project_root.empty()) return tci_fail(message, size, "Project root is not available.");
    migrate_legacy_halcyne_toolchain();
    const bool have_zip = zip && *zip;
    // An update skips the "already ready" shortcut, since a working but older pack is the usual
    // case here.
    if (mode == 2) {
        tci_report(progress, user, 0.03f, "Preparing toolchain update\xE2\x80\xA6");
        tci_repair();
        // The repair has just cleared the active paths. Resolving again restores a usable pack in
        // case the install or download below fails.
        host_resolve_and_activate_toolchain();
        if (have_zip) {
            tci_report(progress, user, 0.05f, "Installing toolchain from zip\xE2\x80\xA6");
            return tci_install_then_check(zip, progress, user, message, size);
        }
        tci_report(progress, user, 0.05f, "Downloading toolchain update\xE2\x80\xA6");
        return tci_download_then_check(progress, user, message, size);
    }
    // The quick way out: a ready toolchain needs no repair, install or network. The same test runs
    // again after the repair, which may be enough by itself.
    if (tci_ready_now()) return 1;
    tci_report(progress, user, 0.02f, "Checking for an existing portable toolchain\xE2\x80\xA6");
    tci_report(progress, user, 0.03f, "Repairing broken toolchain cache if needed\xE2\x80\xA6");
    tci_repair();
    if (tci_ready_now()) return 1;
    if (have_zip) {
        tci_report(progress, user, 0.05f, "Installing toolchain from zip\xE2\x80\xA6");
        return tci_install_then_check(zip, progress, user, message, size);
    }
    if (mode == 0)
        return tci_fail(message, size,
                        "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
                        "CORVATH_TOOLCHAIN_DIR.");
    tci_report(progress, user, 0.05f, "Downloading latest portable cmake/clang\xE2\x80\xA6");
    return tci_download_then_check(progress, user, message, size);
}

// Asking for the version also resolves and activates a toolchain, so the active paths may change.
// The pack root is the parent of the active bin folder. A null buffer is allowed: the result then
// just says whether a version is known.
int host_local_toolchain_version(char* out, size_t size) {
    if (out && size) out[0] = '\0';
    std::string root, version;
    if (!host_resolve_and_activate_toolchain() || !dirname_copy(&root, k_codegen_dir_max, g_toolchain_bin) ||
        !read_pack_version(root, &version))
        return 0;
    if (out && size) std::snprintf(out, size, "%s", version.c_str());
    return 1;
}

int host_remote_toolchain_version(char* out, size_t size) {
    if (out && size) out[0] = '\0';
    const std::string curl = psx_find_program("curl");
    if (curl.empty()) return 0;
    std::string answer;
    const std::string release = tci_env("CORVATH_TOOLCHAIN_RELEASE_URL");
    // With no usable release address the answer stays empty, no tag is found in it, and the
    // release page is tried next.
    if (tci_web_address(release)) {
        const PsxChildResult r =
            psx_run_capture({curl, "-fsSL", "--proto", "=http,https", "--connect-timeout", "5", "--max-time", "15", "-A",
                             "halcyne-codegen", "-H", "Accept: application/json", release},
                            k_tci_release_answer_max, k_tci_release_query_time_limit_ms);
        if (r.started && !r.timed_out && r.exit_code == 0) answer = r.out;
    }
    std::string tag;
    if (!toolchain_release_tag(answer, &tag)) {
        // The release page redirects to ".../releases/tag/TAG": the address it ends at names it.
        const std::string page = tci_env("CORVATH_TOOLCHAIN_RELEASE_PAGE_URL");
        if (!tci_web_address(page)) return 0;
        const PsxChildResult r =
            psx_run_capture({curl, "-fsSIL", "--proto", "=http,https", "--connect-timeout", "5", "--max-time", "15",
                             "-A", "halcyne-codegen", "-o", "/dev/null", "-w", "%{url_effective}", page},
                            k_tci_release_answer_max, k_tci_release_query_time_limit_ms);
        if (!r.started || r.timed_out || r.exit_code != 0 || !toolchain_release_tag(r.out, &tag)) return 0;
    }
    if (out && size) std::snprintf(out, size, "%s", tag.c_str());
    // Unlike the local query, this one needs a buffer: with none, or with room for the terminator
    // alone, it returns 0.
    return out && size && out[0] ? 1 : 0;
}

// Returns 1 only when both versions are known and the local one is lower, so 0 covers "up to
// date", "unknown" and "check switched off" alike. The buffers receive whichever versions were
// found, even when the result is 0.
int host_toolchain_update_available(char* local, size_t local_size, char* remote, size_t remote_size) {
    if (local && local_size) local[0] = '\0';
    if (remote && remote_size) remote[0] = '\0';
    const char* skip = std::getenv("CORVATH_TOOLCHAIN_SKIP_UPDATE");
    // An empty value, or one starting with "0", leaves the check on; "1" or "yes" turns it off.
    if (skip && *skip && skip[0] != '0') return 0;
    if (g_project_root.empty()) return 0;
    migrate_legacy_halcyne_toolchain();
    // Versions longer than 63 characters are cut before they are compared. Both queries empty
    // their buffer first, so neither is read uninitialised.
    char have[64], latest[64];
    const int known_local = host_local_toolchain_version(have, sizeof have);
    const int known_remote = host_remote_toolchain_version(latest, sizeof latest);
    if (local && local_size && known_local) std::snprintf(local, local_size, "%s", have);
    if (remote && remote_size && known_remote) std::snprintf(remote, remote_size, "%s", latest);
    return known_local && known_remote && version_cmp(have, latest) < 0 ? 1 : 0;
}
