// Start-up steps without a module of their own: the entry lines and the build banner, the
// plugin-audit mode and the launcher disc-check mode.
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstring>

#include "launcher/recomp_launcher_c.h"
#include "runtime/common/host_paths.h"
#include "runtime/common/log.h"
#include "runtime/host/mod_services.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/session/build_identity.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/startup.h"

// Covers the start-up work that prints to the terminal or ends the run early: the opening lines on
// stderr, the plugin audit, the disc check and the digest-table writer. The audit lets start-up go
// on with an empty answer when its option is absent; the disc check and the table writer end in 0
// or 1. Both of those take the disc named on the command line, else the current disc in
// PsxStartupValues, so they need the game.toml step to have run first.
std::string psx_startup_locale_charset() {
    // Asked of the environment's locale without changing the program's own.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // The environment can name a locale that is not installed, and newlocale then returns null.
    // The "C" locale stands in so that the caller still has a name to print.
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc) return {};
    // The returned text belongs to the locale object, so it is copied into a string before
    // freelocale.
    std::string charset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return charset;
}

void psx_startup_entry_lines() {
    // Comes first so that the lines below go through streams that are already set up.
    psx_log_init_streams();
    std::fputs("halcyne: main() entered\n", stderr);
    const std::string charset = psx_startup_locale_charset();
    // An exact comparison: an empty name, from a failed locale lookup, also brings the warning.
    if (charset != "UTF-8")
        std::fprintf(stderr, "halcyne: UTF-8 character set not active (locale character set %s); non-ASCII file paths may fail\n",
                     charset.c_str());
    std::fprintf(stderr, "halcyne: execution=%s identity=%s\n", "ENHANCED", psx_build_identity());
    std::fflush(stderr);
}

PsxStepResult psx_startup_plugin_audit(int argc, char** argv) {
    int at = -1;
    for (int i = 1; i < argc && at < 0; ++i)
        if (std::strcmp(argv[i], "--audit-mod-plugins") == 0) at = i;
    if (at < 0) return std::nullopt;
    std::vector<std::string> folders;
    // Folders run up to the next argument that starts with "--": "--audit-mod-plugins a b --x c"
    // audits a and b.
    for (int i = at + 1; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) folders.push_back(argv[i]);
    const HalcyneV4::ModPluginAudit audit = mod_services().audit_registered_plugins(folders);
    const std::vector<std::string> registered = mod_services().registered_plugin_ids();
    std::printf("mod plugin audit: %llu manifest(s), %zu declared id(s), %zu registered id(s)\n",
                static_cast<unsigned long long>(audit.manifest_count),
                audit.declared.size(), registered.size());
    for (const std::string& e : audit.errors) std::printf("  manifest error: %s\n", e.c_str());
    for (const std::string& id : audit.undeclared) std::printf("  UNDECLARED (can never run): %s\n", id.c_str());
    // Without a folder the audit fails even if it reported nothing, so an empty run cannot pass.
    // The registered ids are printed for information and do not affect the verdict.
    const bool pass = !folders.empty() && audit.errors.empty() && audit.undeclared.empty();
    std::printf("mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    return pass ? 0 : 1;
}

PsxStepResult psx_startup_disc_check(const PsxStartupRequest& req, const char* argv0, const PsxStartupValues& v,
                                     PsxOverlayWorker& worker, PsxDiscVerify verify) {
    if (!verify) verify = ae_disc_verify;
    psx_overlay_worker_join_reporting(worker);
    // The verifier receives just a path and a record, so the expected serial and CRC are placed in
    // these globals before it is called.
    g_lnch_expected_serial = v.game_id;
    g_lnch_expected_crc = v.disc_crc;
    g_lnch_has_crc = v.has_disc_crc;
    g_lnch_argv0 = argv0 ? argv0 : "";
    const std::filesystem::path disc = req.disc_path ? normalize_disc_path_for_launch(*req.disc_path) : v.current_disc;
    RecompLauncherCDiscVerify record{};
    const int ok = verify(disc.string().c_str(), &record);
    // The terminator is forced because the field is printed with %s below; the note gets the same
    // treatment before it is read.
    record.serial[sizeof record.serial - 1] = '\0';
    std::printf("launcher-disc-check expected=%s serial=%s verdict=%d iso=%d handoff=%d crc_required=%d config=%s\n",
                v.game_id.c_str(), record.serial, record.verdict, record.identified, record.handoff,
                v.has_disc_crc ? 1 : 0, req.game_config_path ? req.game_config_path->c_str() : "");
    std::fflush(stdout);
    record.note[sizeof record.note - 1] = '\0';
    if (record.note[0]) std::fprintf(stderr, "halcyne: launcher-disc-check note: %s\n", record.note);
    // The conditional covers the whole conjunction: a nonzero return, verdict 1, an identified
    // disc and no handoff are all needed for exit code 0.
    return ok && record.verdict == 1 && record.identified && !record.handoff ? 0 : 1;
}

int psx_startup_make_digest_table(const PsxStartupRequest& req, const char* argv0, const PsxStartupValues& v) {
    const std::filesystem::path disc = req.disc_path ? normalize_disc_path_for_launch(*req.disc_path) : v.current_disc;
    const CodegenVerifiedDiscHook write = halcyne_codegen_host_verified_disc_hook();
    if (!write) {
        std::fputs("halcyne: --make-digest-table: this build has no plugin that keeps a digest table\n", stderr);
        return 1;
    }
    if (disc.empty()) {
        std::fputs("halcyne: --make-digest-table needs the game's disc: give it with --disc\n", stderr);
        return 1;
    }
    // The table is made from the game's own code: only a disc whose boot executable it is.
    if (!disc_boots_generated_game(disc.string())) {
        std::fprintf(stderr,
                     "halcyne: --make-digest-table: %s does not boot the game this build was made from; no table "
                     "written\n",
                     disc.string().c_str());
        return 1;
    }
    const std::filesystem::path folder = exe_dir_from_argv(argv0);
    const std::filesystem::path table = folder / "osrv_digests.txt";
    std::error_code ec;
    // The earliest file time stands for an absent table, so a newly created one differs from it.
    const auto before = std::filesystem::exists(table, ec) ? std::filesystem::last_write_time(table, ec)
                                                            : std::filesystem::file_time_type::min();
    write(disc.string().c_str(), folder.string().c_str());
    // Success is read from the file and not from the hook: the table must exist and carry another
    // write time than before the call.
    const bool written = std::filesystem::exists(table, ec) && std::filesystem::last_write_time(table, ec) != before;
    std::fflush(stderr);
    return written ? 0 : 1;
}
