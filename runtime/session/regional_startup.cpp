/*
 * Decides at program start whether this process goes on or a sibling build takes over. The
 * catalogue is loaded, the arguments are sorted, and the disc from the command line or the last
 * record is identified; its profile then settles who runs. Arguments meant for a sibling travel
 * through launch_flags(), which loading empties, so parsing has to follow loading and precede any
 * spawn.
 */
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <toml.hpp>

#include "runtime/common/host_paths.h"
#include "runtime/config/toml_input.h"
#include "runtime/platform/child_process.h"
#include "runtime/session/regional.h"
#include "runtime/session/regional_internal.h"

namespace fs = std::filesystem;

namespace HalcyneV4::regional {

namespace {

struct PreParsed {
    std::string disc;
    // Kept apart from the text so that an empty "--disc" value still counts as given and does not
    // bring back the remembered disc.
    bool disc_given = false;
    bool probe = false;
    bool select_only = false;
    bool exec_probe = false;
    bool ui_route = false;
};

// Reads the options of this step; everything else (and "--disc"/"--game" without a value) is
// collected for a back end in order. The real command line sees every argument again.
PreParsed pre_parse(int argc, char** argv) {
    PreParsed r;
    std::vector<std::string>& flags = launch_flags();
    flags.clear();
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i] ? argv[i] : "";
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--disc") == 0 && has_value) {
            const char* v = argv[++i];
            r.disc = v ? v : "";
            r.disc_given = true;
        } else if (std::strcmp(a, "--game") == 0 && has_value) {
            // The value is skipped with its option, so neither reaches a back end, which gets its
            // disc through "--disc".
            ++i;
        } else if (std::strcmp(a, "--regional-probe") == 0) {
            r.probe = true;
        } else if (std::strcmp(a, "--regional-select-only") == 0) {
            r.select_only = true;
        } else if (std::strcmp(a, "--regional-exec-probe") == 0) {
            r.exec_probe = true;
            flags.emplace_back(a);
        } else if (std::strcmp(a, "--regional-ui-route-probe") == 0) {
            // The back end receives the plain exec probe instead of this option, so it reports its
            // profile and exits rather than routing once more.
            r.ui_route = true;
            r.exec_probe = true;
            flags.emplace_back("--regional-exec-probe");
        } else {
            flags.emplace_back(a);
        }
    }
    return r;
}

// The disc of the last choice, or empty (an unreadable record is reported and ignored).
std::string remembered_disc() {
    const fs::path record = root() / "europe-selection.toml";
    std::error_code ec;
    if (!fs::exists(record, ec)) return {};
    try {
        // A file that does not parse and a record without "disc" end in the same handler; the only
        // loss is the remembered choice.
        return toml::find<std::string>(parse_config_file(record), "disc");
    } catch (const std::exception&) {
        std::fprintf(stderr, "Ignoring unreadable European selection record\n");
        return {};
    }
}

int run_startup(int argc, char** argv, const PsxExeDirQuery& query) {
    load(argc > 0 ? argv[0] : nullptr, query);
    if (profiles().empty()) return -1;
    const PreParsed opt = pre_parse(argc, argv);
    const bool probing = opt.probe || opt.select_only;

    std::string disc = opt.disc;
    if (!opt.disc_given) disc = remembered_disc();
    // With no disc at all a probe has nothing to report and fails, while a normal start goes on.
    if (disc.empty()) return probing ? 1 : -1;

    const fs::path d = normalised_disc(disc);
    const Profile* p = identify(d, true);
    if (!p) {
        std::fprintf(stderr, "Unsupported European disc or missing backend\n");
        // A disc named on the command line must work, so failure ends the process. A remembered
        // one may have been moved or deleted since, and must not block a normal start.
        return probing || opt.disc_given ? 1 : -1;
    }
    // Only the select-only option writes the record; a plain probe leaves it as it was.
    if (opt.select_only) remember(*p, d.string());
    if (probing) {
        std::printf("regional profile=%s backend=%s\n", p->id.c_str(), p->backend.filename().string().c_str());
        std::fflush(stdout);
        return 0;
    }
    if (is_self(p->backend)) {
        if (opt.exec_probe) {
            std::printf("regional entered=%s\n", p->id.c_str());
            std::fflush(stdout);
            return 0;
        }
        selected_disc() = d.string();
        remember(*p, d.string());
        return -1;
    }
    // Takes the launcher's own route, through the pending state, instead of spawning directly. Any
    // result but 1 means there is no hand-off to make.
    if (opt.ui_route) return picked(d) == 1 ? handoff() : 1;
    return spawn(*p, d.string());
}

}  // namespace

int startup(int argc, char** argv) { return startup(argc, argv, psx_exe_dir_query_default()); }

int startup(int argc, char** argv, const PsxExeDirQuery& query) {
    // Exceptions stop here, so a broken catalogue ends the program with exit code 1 instead of
    // starting it without one.
    try {
        return run_startup(argc, argv, query);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional launcher: %s\n", e.what());
        return 1;
    }
}

int spawn(const Profile& profile, const std::string& disc) {
    // An argument vector reaches the back end unchanged: no quoting, no shell.
    std::vector<std::string> args = {profile.backend.string(), "--disc", disc};
    // With launch flags {"--x", "7"} and disc /d/a.cue, the back end sees: its own path, --disc,
    // /d/a.cue, --x, 7.
    args.insert(args.end(), launch_flags().begin(), launch_flags().end());
    // Buffered text is written out first, so it appears ahead of anything the new process prints
    // to the same streams.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!psx_spawn_detached(args)) return 1;
    // Recorded only after a successful start, so a failed one leaves the previous choice in place.
    remember(profile, disc);
    return 0;
}

int handoff() {
    const Profile* p = pending();
    if (!p) return 1;
    try {
        return spawn(*p, pending_disc());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional handoff: %s\n", e.what());
        return 1;
    }
}

}  // namespace HalcyneV4::regional
