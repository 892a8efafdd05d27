// The code-generation host's entries: what it offers the launcher's set-up wizard, whether the
// generated sources are there, the note that stops a generate loop, and the set-up self-check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/session/codegen_launch.h"

namespace fs = std::filesystem;

namespace {

// Names separated by a bar, tried from left to right. One that is present is enough.
constexpr const char* k_bios_backend_names = "DazeDUDE|SCPH1001";

// The two members without which no build can be described. The other members may be null; the
// descriptions, for example, have fallback texts.
bool config_usable(const CodegenHostConfig* config) {
    return config && config->cmake_target && config->exe_basename;
}

// An empty result means the path could not be joined. Callers treat it as "not there", so a failed
// join never turns into a look at some other folder.
std::string under_root(const std::string& rel) {
    std::string path;
    return join_path(&path, g_project_root, rel) ? path : std::string();
}

bool game_dispatch_missing() {
    const std::string path = under_root(cfg_game_dispatch_relpath());
    // A path of k_codegen_path_max characters or more counts as missing, even if the file exists.
    return path.empty() || path.size() >= k_codegen_path_max || !is_file(path);
}

// A backend N is there when its generated read source exists and its dispatch source registers
// "N_psx_bios_backend".
bool bios_backend_present(const std::string& name) {
    const std::string full = under_root("generated/" + name + "_read_selected.cpp");
    const std::string dispatch = under_root("generated/" + name + "_dispatch.cpp");
    // The dispatch source is not tested here: if it cannot be opened, the loop below reads nothing
    // and the answer is false as well.
    if (full.empty() || dispatch.empty() || !is_file(full)) return false;
    std::ifstream in(dispatch, std::ios::binary);
    const std::string mark = name + "_psx_bios_backend";
    std::string line;
    // Read 4,095 characters at a time: the rest of a longer line is the next piece read.
    while (std::getline(in, line))
        for (size_t at = 0; at == 0 || at < line.size(); at += 4095)
            if (line.substr(at, 4095).find(mark) != std::string::npos) return true;
    return false;
}

bool force_flag() {
    const char* text = psx_env_str(cfg_force_setup_env());
    return text && psx_env_parse_flag(text, PsxEnvRule::NotZero) == 1;
}

// The generated dispatch sources found, by name, joined with ", ".
std::string dispatch_listing() {
    std::string listing;
    std::error_code ec;
    const std::string folder = under_root("generated");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The suffix has 13 characters. The length is tested first because name.size() - 13 would
        // wrap around for a shorter name.
        if (name.size() < 13 || name.compare(name.size() - 13, 13, "_dispatch.cpp") != 0) continue;
        if (!listing.empty()) listing += ", ";
        listing += name;
    }
    // Also the answer when the folder is missing or unreadable, since errors go to ec and simply
    // end the loop.
    if (listing.empty()) return "no *_dispatch.cpp at all";
    // Capped so that the listing leaves room for the other words in the 1024-byte note it is put
    // into.
    return listing.size() > 511 ? listing.substr(0, 511) : listing;
}

// Quoted as the report's texts are: backslash and double quote escaped; control bytes below 0x20 as
// \u escapes, the only others a JSON text cannot hold raw, so the report stays one JSON object
// whatever the paths hold.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned char so that UTF-8 bytes from 0x80 up are not negative; as plain char they
    // could fall below 0x20 and be escaped by mistake.
    for (const unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A line scan, not a TOML parser: tables are ignored, and if the key occurs more than once the
// last one decides. An unreadable file gives false.
bool overlay_cache_configured() {
    std::ifstream in(g_game_toml.empty() ? under_root(cfg_config_file()) : g_game_toml, std::ios::binary);
    bool value = false;
    std::string line;
    while (in && std::getline(in, line)) {
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (line.compare(i, 13, "overlay_cache") != 0) continue;
        i += 13;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Rejects longer keys with the same beginning: for overlay_cache_dir the character after
        // the 13 matched ones is an underscore, not an equals sign.
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        value = line.compare(i, 4, "true") == 0;
    }
    return value;
}

}  // namespace

int bios_backends_missing() {
    const std::string names = k_bios_backend_names;
    size_t start = 0;
    // With "DazeDUDE|SCPH1001", 17 characters long, start goes 0, 9, 18: the second name ends at
    // the text's end, and 18 is past it, which ends the loop.
    while (start <= names.size()) {
        size_t bar = names.find('|', start);
        if (bar == std::string::npos) bar = names.size();
        const std::string name = names.substr(start, bar - start);
        if (!name.empty() && name.size() <= 511 && bios_backend_present(name)) return 0;
        start = bar + 1;
    }
    return 1;
}

bool host_sources_missing() { return game_dispatch_missing() || bios_backends_missing(); }

const char* host_loop_breaker_note() {
    // Cleared first, so that an exit below leaves no note from an earlier call.
    g_loop_breaker_note.clear();
    std::string line;
    const std::string stamp = under_root(".halcyne_last_generate");
    if (stamp.empty() || !read_line_file(stamp, &line)) return nullptr;
    if (line.size() > 63) line.resize(63);
    char* end = nullptr;
    const long long then = std::strtoll(line.c_str(), &end, 10);
    const long long now = static_cast<long long>(std::time(nullptr));
    // The note is given only for a stamp that is a positive number, not in the future, and at most
    // 21,600 seconds (six hours) old. A stamp 21,601 seconds old gives none.
    if (end == line.c_str() || then <= 0 || now < then || now - then > 21600) return nullptr;
    const bool d = game_dispatch_missing();
    const bool b = bios_backends_missing() != 0;
    if (!d && !b) return nullptr;
    char note[1024];
    std::snprintf(note, sizeof note,
                  "A Generate completed here recently, yet the launcher still cannot find %s%s%s. generated/ contains: "
                  "%s. Running Generate again will very likely loop \xE2\x80\x94 %s.",
                  d ? cfg_game_dispatch_relpath() : "", d && b ? " and " : "",
                  b ? "the BIOS backends under generated/" : "", dispatch_listing().c_str(),
                  d ? "please report this to the port maintainer: the project's boot-EXE names disagree"
                    : "Generate produced the game code but no BIOS backend, which normally means it had no retail "
                      "BIOS to work from. Select the PlayStation BIOS dump this port requires (named in the README; "
                      "it must be exactly 512 KB) in the launcher, then run Generate again");
    g_loop_breaker_note = note;
    std::fprintf(stderr, "halcyne-codegen: %s\n", note);
    // Points into the global string, so it holds only until that string is next changed, as by
    // another call of this function.
    return g_loop_breaker_note.c_str();
}

int halcyne_codegen_host_sources_missing(const CodegenHostConfig* config) {
    // Without a usable config or a project root the question cannot be answered, and the result is
    // 0, the same as for "nothing missing".
    if (!config_usable(config)) return 0;
    g_cfg = config;
    if (g_project_root.empty() && !discover_project_root()) return 0;
    return host_sources_missing() ? 1 : 0;
}

// Returns 1 once the wizard can offer a generate, and 0 if it cannot. The fields are filled in
// stages, so an early return leaves the later ones as the caller had them.
int halcyne_codegen_host_apply(RecompLauncherCGameInfo* game, const CodegenHostConfig* config) {
    if (!game || !config_usable(config)) return 0;
    host_reset_state();
    g_cfg = config;
    g_display = cfg_display_name();
    g_cmake_target = config->cmake_target;
    g_exe_basename = config->exe_basename;
    const bool force = force_flag();

    // Set ahead of the early exits, so the launcher sees a code-generation host even when the rest
    // fails.
    game->codegen_setup = 1;
    if (!discover_project_root()) {
        if (force) game->setup_required = game->offers_setup = 1;
        return 0;
    }
    if (!resolve_cli_path(g_project_root, &g_cli_path)) {
        // No generator can be run here, yet missing sources still bring up the set-up page, so the
        // player is not sent into a game that cannot start.
        if (force || host_sources_missing()) game->setup_required = game->offers_setup = 1;
        return 0;
    }
    g_game_toml = under_root(cfg_config_file());
    // Unlike the two exits above, this one does not ask for set-up, not even when it is forced.
    if (g_game_toml.empty() || !is_file(g_game_toml)) return 0;

    g_ready = 1;
    host_resolve_and_activate_toolchain();
    host_locate_interpreter();

    game->persist_setup = host_persist_setup;
    game->persist_user = nullptr;
    load_game_toml_disc_roster();
    if (g_num_discs >= 2) {
        // Static because game->discs keeps pointing at it after the return. The entries borrow
        // their paths from g_disc_paths, which must stay unchanged while the launcher uses them.
        // Numbers start at 1: index 0 becomes disc 1.
        static RecompLauncherCDiscEntry s_roster[k_codegen_max_discs];
        for (int k = 0; k < g_num_discs; ++k) s_roster[k] = {k + 1, nullptr, g_disc_paths[k].c_str()};
        game->disc_count = g_num_discs;
        game->discs = s_roster;
        game->persist_setup_discs = host_persist_setup_discs;
    }
    game->offers_generate = 1;
    game->prepare_generate = host_prepare_generate;
    game->generate_title = "Generate BIOS + game C & rebuild";
    game->generate_progress_text = "Generating BIOS + game sources\xE2\x80\xA6";
    game->generate_done_text = "Sources ready \xE2\x80\x94 building\xE2\x80\xA6";

    // With a known build folder the launcher can rebuild and relaunch by itself. Otherwise it
    // offers only the generate step and tells the player to rebuild by hand.
    if (resolve_build_paths()) {
        game->generate_label = "Generate & rebuild\xE2\x80\xA6";
        game->offers_toolchain = 1;
        game->generate_note = config->desc_deferred_rebuild
                                  ? config->desc_deferred_rebuild
                                  : "Uses your disc with the local halcyne SDK to regenerate generated/, then quits "
                                    "and rebuilds via a helper so the running program is not locked.";
        game->build_after_prepare = 1;
        game->relaunch_after_build = 1;
        game->rebuild_progress_text = "Scheduling rebuild\xE2\x80\xA6";
        game->rebuild_exit_text = "Exiting for the rebuild \xE2\x80\x94 a helper will finish the build\xE2\x80\xA6";
        game->pgo_progress_text = "Scheduling FMV PGO optimize\xE2\x80\xA6";
        game->pgo_exit_text = "Exiting for PGO train + rebuild\xE2\x80\xA6";
        game->rebuild = host_rebuild_game;
        game->pgo_optimize = host_pgo_optimize;
        game->toolchain_is_ready = host_toolchain_is_ready;
        game->ensure_toolchain = host_ensure_toolchain_with_progress;
        game->toolchain_update_available = host_toolchain_update_available;
        game->toolchain_repair_note = host_toolchain_repair_note;
    } else {
        game->generate_label = "Generate sources\xE2\x80\xA6";
        game->generate_note = config->desc_generate_only
                                  ? config->desc_generate_only
                                  : "Regenerates generated/ with the local halcyne SDK. Build dir could not be "
                                    "resolved \xE2\x80\x94 rebuild manually, then relaunch.";
        // Replaces the general text set above, which promises a build that does not follow in this
        // case.
        game->generate_done_text = "Sources generated. Rebuild manually, then relaunch.";
    }

    if (host_sources_missing()) {
        game->setup_required = game->offers_setup = 1;
        if (!force) {
            // Comes after both branches because it overrides whichever generate_note they chose. A
            // forced set-up keeps the ordinary note.
            if (const char* note = host_loop_breaker_note()) game->generate_note = note;
        }
        return 1;
    }
    // Everything is there, so the stamp of the last generate has served its purpose. A forced
    // set-up shows the page anyway and leaves the stamp alone.
    if (!force)
        host_clear_generate_stamp();
    else
        game->setup_required = game->offers_setup = 1;
    return 1;
}

// The result becomes the exit code: 0 when the sources are present, 2 when some are missing, 1
// when no report could be made. An unready toolchain shows only in the report, not in the code.
int host_selfcheck_report(const CodegenHostConfig* config, std::FILE* out) {
    if (!config_usable(config)) {
        std::fprintf(out, "{\"error\": \"no codegen host config linked\"}\n");
        std::fflush(out);
        return 1;
    }
    g_cfg = config;
    if (g_project_root.empty() && !discover_project_root()) {
        std::fprintf(out, "{\"error\": \"project root not found\"}\n");
        std::fflush(out);
        return 1;
    }
    if (g_game_toml.empty()) g_game_toml = under_root(cfg_config_file());
    const bool dispatch_present = !game_dispatch_missing();
    const bool backends_present = !bios_backends_missing();
    const bool missing = !dispatch_present || !backends_present;
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", host_expected_bios_crc32());
    // A report for scripts changes nothing: the toolchain is looked up and checked as it stands, with
    // none of the readiness check's repairs of the caches.
    g_tc_repair_note.clear();
    g_toolchain_bin.clear();
    host_resolve_and_activate_toolchain();
    const bool toolchain_ready = host_portable_cmake_ready() != 0;
    // The values are finished JSON: texts are already quoted by json_text, while true and false go
    // in bare. Quote a new text member the same way, because the loop below prints values as they
    // are.
    const std::vector<std::pair<const char*, std::string>> members = {
        {"display_name", json_text(cfg_display_name())},
        {"project_root", json_text(g_project_root)},
        {"expected_bios_stem", json_text("SCPH1001")},
        {"expected_bios_id", json_text("SCPH-1001")},
        {"expected_bios_crc32", json_text(crc)},
        {"game_dispatch", json_text(cfg_game_dispatch_relpath())},
        {"game_dispatch_present", dispatch_present ? "true" : "false"},
        {"bios_backends_present", backends_present ? "true" : "false"},
        {"sources_missing", missing ? "true" : "false"},
        {"overlay_cache_configured", overlay_cache_configured() ? "true" : "false"},
        {"toolchain_ready", toolchain_ready ? "true" : "false"},
        {"toolchain_note", json_text(g_tc_repair_note)},
    };
    std::fprintf(out, "{\n");
    for (size_t i = 0; i < members.size(); ++i)
        std::fprintf(out, "  \"%s\": %s%s\n", members[i].first, members[i].second.c_str(),
                     i + 1 < members.size() ? "," : "");
    std::fprintf(out, "}\n");
    std::fflush(out);
    return missing ? 2 : 0;
}

// Does nothing unless the self-check argument is given. When it is, the process ends here, so call
// this before starting any work that needs an orderly shutdown.
void halcyne_codegen_host_forward_if_built(const CodegenHostConfig* config, int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc && argv && !asked; ++i) asked = argv[i] && std::strcmp(argv[i], "--setup-selfcheck") == 0;
    if (!asked) return;
    std::exit(host_selfcheck_report(config, stdout));
}
