// The deferred rebuild: the launcher's rebuild and PGO jobs write a shell script into the build
// folder and the program ends; the script, started in a session of its own, waits for this
// process to go, rebuilds with the generator and starts the new executable with "--launcher".
// The program never rebuilds the executable it runs from.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "launcher/recomp_launcher.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/platform/child_process.h"
#include "runtime/session/codegen_launch.h"

namespace fs = std::filesystem;

namespace {

// The path and its flag are kept apart so that an empty string can stand for a launcher with no
// pending path, while a cleared flag means the launcher itself is asked.
std::string s_rb_pending_for_tests;
bool s_rb_pending_set_for_tests = false;

// Both names are fixed and joined to g_build_dir, so a later job overwrites the script of an
// earlier one.
constexpr const char* k_rb_helper_name = "recomp_deferred_rebuild.sh";
constexpr const char* k_rb_helper_log = "recomp_deferred_rebuild.log";

void rb_report(RecompLauncherCProgress progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// Returns 0, the jobs' failure result, so a job can end with "return rb_fail(...)". A null or
// zero-sized buffer is skipped, and a long text is cut to fit.
int rb_fail(char* message, size_t size, const std::string& text) {
    if (message && size) std::snprintf(message, size, "%s", text.c_str());
    return 0;
}

// Steps 3 and 4 of both jobs: a toolchain (downloaded only where an address is set) and an
// interpreter for the script.
bool rb_tools_ready(char* message, size_t size, RecompLauncherCProgress progress, void* user) {
    if (!host_ensure_toolchain_with_progress(1, nullptr, message, size, progress, user)) return false;
    host_resolve_and_activate_toolchain();
    // Python is looked for after the toolchain is activated, because the toolchain may bring its
    // own CPython. The script runs the generator through it, so without one the job stops before a
    // script is written.
    if (!find_python()) {
        rb_fail(message, size,
                "No usable Python. Install the portable toolchain step (includes CPython under python/), or set "
                "CORVATH_PYTHON.");
        return false;
    }
    return true;
}

// The common end of both jobs. A result of 1 means that the script is written and the relaunch is
// set to run it, not that anything was built.
int rb_schedule(bool pgo, const char* disc, char* out, size_t out_size, char* message, size_t size,
                RecompLauncherCProgress progress, void* user) {
    rb_report(progress, user, 0.40f,
              pgo ? "Scheduling PGO optimize after exit\xE2\x80\xA6" : "Scheduling rebuild after exit\xE2\x80\xA6");
    if (!write_deferred_rebuild_helper(pgo, disc, message, size)) return 0;
    // Set only once the script is written. The jobs clear it at their start, so after a failed job
    // the relaunch starts the pending path instead of a script.
    g_relaunch_is_helper = 1;
    // The launcher gets the script's path here, not an executable's. This copy may be cut to
    // out_size, but the relaunch runs g_helper_path itself.
    if (out && out_size) std::snprintf(out, out_size, "%s", g_helper_path.c_str());
    rb_report(progress, user, 1.0f,
              pgo ? "Exiting so the PGO train + rebuild can run\xE2\x80\xA6"
                  : "Exiting so the rebuild can run safely\xE2\x80\xA6");
    return 1;
}

// Stores one setting in up to three places: beside the executable, in the current directory (the
// bare name is relative) and in the project root. The root matters because the new process is
// started there when a root is known.
void rb_write_choice_near(const std::string& exe, const char* name, const char* text) {
    write_sidecar_near_exe(exe, name, text);
    write_line_file(name, text);
    std::string path;
    if (!g_project_root.empty() && join_path(&path, g_project_root, name)) write_line_file(path, text);
}

// _exit skips atexit handlers and static destructors and need not flush C streams, so the flush
// has to come first or buffered output could be lost.
[[noreturn]] void rb_exit(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace

// The shell expands nothing inside single quotes, so only the quote itself needs care: it closes
// the word, adds an escaped quote and opens the word again. For example it's becomes 'it'\''s',
// and an empty text becomes '', which is still one word.
std::string shell_single_quote(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Builds the text and writes no file. The values are the codegen globals as they stand at this
// call, so root, build folder, target and interpreter must be settled before it. The body reads
// them as "$NAME", so spaces in a path do not split it.
std::string deferred_rebuild_script(bool pgo, const std::string& disc, long parent_pid) {
    std::vector<std::pair<const char*, std::string>> values = {
        {"PARENT_PID", std::to_string(parent_pid)},
        {"PYTHON", g_python},
        {"CLI", g_cli_path},
        {"ROOT", g_project_root},
        {"CONFIG", g_game_toml},
        {"BUILD_DIR", g_build_dir},
        {"TARGET", g_cmake_target},
        {"EXE_BASE", g_exe_basename},
        {"EXE", g_exe_path},
        {"DISPLAY", g_display},
    };
    std::string marker;
    // GEN_MARKER, DISC and TC_BIN are added only when they have a value. The script tests
    // GEN_MARKER and TC_BIN with -n, so leaving one out skips its step; DISC is read by the PGO
    // command alone.
    if (join_path(&marker, g_project_root, cfg_game_dispatch_relpath())) values.push_back({"GEN_MARKER", marker});
    if (pgo && !disc.empty()) values.push_back({"DISC", disc});
    if (!g_toolchain_bin.empty()) values.push_back({"TC_BIN", g_toolchain_bin});

    std::string s = "#!/bin/sh\n";
    // The display name is cut at its first newline, since a second line would fall outside the
    // shell comment and be run as a command. Without a newline, find gives npos and the minimum
    // with the size makes erase remove nothing.
    s += "# " + std::string(g_display).erase(std::min<size_t>(g_display.find('\n'), g_display.size())) + " - " +
         (pgo ? "PGO optimize" : "rebuilding") + "\n";
    // Values the environment may hold are cleared first: only the lines below count.
    s += "unset TC_BIN GEN_MARKER DISC\n";
    for (const auto& [name, value] : values) s += std::string(name) + "=" + shell_single_quote(value) + "\n";
    // kill -0 sends no signal and only tests the process id, so the loop polls once a second until
    // the parent has gone. The toolchain's folder then goes in front of PATH, so that its tools
    // are found before the system's.
    s += "echo \"Waiting for $DISPLAY to exit...\"\n"
         "while kill -0 \"$PARENT_PID\" 2>/dev/null; do\n"
         "  sleep 1\n"
         "done\n"
         "echo \"Ensuring toolchain...\"\n"
         "cd \"$ROOT\" || exit 1\n"
         "if [ -n \"$TC_BIN\" ]; then PATH=\"$TC_BIN:$PATH\"; export PATH; fi\n"
         "if ! \"$PYTHON\" \"$CLI\" ensure-toolchain --project-root \"$ROOT\"; then\n"
         "  echo\n"
         "  echo \"Toolchain missing. Download cmake-clang-v1 or set\"\n"
         "  echo \"CORVATH_TOOLCHAIN_DIR / pass --toolchain-zip on rebuild.\"\n"
         "  exit 1\n"
         "fi\n";
    if (pgo)
        s += "echo \"PGO optimize (instrument + train + rebuild)...\"\n"
             "if ! \"$PYTHON\" \"$CLI\" rebuild --project-root \"$ROOT\" --config \"$CONFIG\" --build-dir \"$BUILD_DIR\" "
             "--target \"$TARGET\" --exe-basename \"$EXE_BASE\" --disc \"$DISC\" --force-pgo --pgo-video; then\n";
    else
        s += "echo \"Building...\"\n"
             "if ! \"$PYTHON\" \"$CLI\" rebuild --project-root \"$ROOT\" --config \"$CONFIG\" --build-dir \"$BUILD_DIR\" "
             "--target \"$TARGET\" --exe-basename \"$EXE_BASE\" --no-pgo --prune-after build-intermediates; then\n";
    // EXE is the default, replaced by the name in halcyne_exe_name-$TARGET.txt if that is a bare
    // file name present in the build folder. With game-b in it, EXE_FINAL becomes
    // $BUILD_DIR/game-b; an empty line, a name with a slash, "." or ".." keeps EXE. The final exec
    // puts the program in the shell's place, so no shell stays behind.
    s += "  echo\n"
         "  echo \"Build failed. Fix the errors above, then rebuild manually.\"\n"
         "  exit 1\n"
         "fi\n"
         "EXE_FINAL=\"$EXE\"\n"
         "PUBLISHED=\n"
         "if [ -f \"$BUILD_DIR/halcyne_exe_name-$TARGET.txt\" ]; then\n"
         "  IFS= read -r PUBLISHED < \"$BUILD_DIR/halcyne_exe_name-$TARGET.txt\" || true\n"
         "fi\n"
         "case \"$PUBLISHED\" in\n"
         "  ''|*/*|.|..) ;;\n"
         "  *) if [ -f \"$BUILD_DIR/$PUBLISHED\" ]; then EXE_FINAL=\"$BUILD_DIR/$PUBLISHED\"; fi ;;\n"
         "esac\n"
         "if [ -n \"$GEN_MARKER\" ] && [ ! -f \"$GEN_MARKER\" ]; then\n"
         "  echo\n"
         "  echo \"Build finished but the generated game code is missing:\"\n"
         "  echo \"  $GEN_MARKER\"\n"
         "  echo \"Launching now would reopen setup in a loop. Please report\"\n"
         "  echo \"this to the port maintainer: the boot-EXE name in\"\n"
         "  echo \"game.toml disagrees with GEN_MARKER in CMakeLists.txt.\"\n"
         "  exit 1\n"
         "fi\n"
         "if [ ! -f \"$EXE_FINAL\" ]; then\n"
         "  echo\n"
         "  echo \"Build finished but the game executable is missing:\"\n"
         "  echo \"  $EXE_FINAL\"\n"
         "  exit 1\n"
         "fi\n"
         "echo \"Starting $DISPLAY...\"\n"
         "exec \"$EXE_FINAL\" --launcher\n";
    return s;
}

// g_helper_path is cleared first and set last, so after a failure it is empty and no script from
// an earlier job can be started.
int write_deferred_rebuild_helper(bool pgo, const char* disc, char* message, size_t size) {
    g_helper_path.clear();
    std::string path;
    if (g_build_dir.empty() || !join_path(&path, g_build_dir, k_rb_helper_name) || path.size() >= k_codegen_path_max)
        return rb_fail(message, size, "Failed to form helper path.");
    if (!mkdir_p(g_build_dir)) return rb_fail(message, size, "Failed to create build dir: " + g_build_dir);
    // The process id is fixed into the text, so the script fits only this run of the program. A
    // null disc is taken as empty, which leaves DISC out.
    const std::string text = deferred_rebuild_script(pgo, disc ? disc : "", static_cast<long>(::getpid()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.good()) return rb_fail(message, size, "Failed to write rebuild helper: " + path);
    }
    g_helper_path = path;
    return 1;
}

// The disc parameter is unnamed because a plain rebuild has no use for it; the signature matches
// host_pgo_optimize.
int host_rebuild_game(const char*, char* out, size_t out_size, char* message, size_t size,
                      RecompLauncherCProgress progress, void* user) {
    g_relaunch_is_helper = 0;
    if (!g_ready || g_build_dir.empty()) return rb_fail(message, size, "CMake build environment is not available.");
    if (g_project_root.empty()) return rb_fail(message, size, "Project root is not available.");
    if (!rb_tools_ready(message, size, progress, user)) return 0;
    return rb_schedule(false, nullptr, out, out_size, message, size, progress, user);
}

int host_pgo_optimize(const char* disc, char* out, size_t out_size, char* message, size_t size,
                      RecompLauncherCProgress progress, void* user) {
    g_relaunch_is_helper = 0;
    if (!g_ready || g_build_dir.empty()) return rb_fail(message, size, "CMake build environment is not available.");
    // With target and executable names known, an empty root is looked up before the sources are
    // checked. This comes ahead of the disc test, so a user who has not generated the game is sent
    // to the wizard rather than asked for a disc.
    if (!g_cmake_target.empty() && !g_exe_basename.empty() && (!g_project_root.empty() || discover_project_root()) &&
        host_sources_missing())
        return rb_fail(message, size,
                       "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
    if (!disc || !*disc || !is_file(disc))
        return rb_fail(message, size, "Select a playable disc image before optimizing FMV.");
    // The root can still be empty here, as the lookup above is skipped when a name is missing and
    // may also fail.
    if (g_project_root.empty()) return rb_fail(message, size, "Project root is not available.");
    if (!rb_tools_ready(message, size, progress, user)) return 0;
    return rb_schedule(true, disc, out, out_size, message, size, progress, user);
}

void host_set_pending_relaunch_for_tests(const char* path) {
    s_rb_pending_set_for_tests = path != nullptr;
    s_rb_pending_for_tests = path ? path : "";
}

// Does not return: every path ends in rb_exit, with 1 when no path is known or the start fails,
// and 0 once the child is started. The disc and BIOS choices are stored before the start, so the
// files are in place when the new process runs.
void halcyne_codegen_host_relaunch_or_exit(const char* disc) {
    char pending[512] = "";
    const int known = s_rb_pending_set_for_tests
                          ? std::snprintf(pending, sizeof pending, "%s", s_rb_pending_for_tests.c_str()) > 0
                          : recomp_launcher_relaunch_exe(pending, sizeof pending);
    // A pending path is required even when the script is to run, although that road does not use
    // its text.
    if (!known || !pending[0]) {
        std::fputs("halcyne-codegen: relaunch requested but no path\n", stderr);
        rb_exit(1);
    }
    // After a scheduled job the pending path may be the script, so g_exe_path is preferred as the
    // place beside which the settings go.
    const std::string reference = g_exe_path.empty() ? std::string(pending) : g_exe_path;
    if (disc && *disc) rb_write_choice_near(reference, "disc.cfg", disc);

    std::string bios;
    // A usable BIOS from the wizard comes first. The body is empty because the condition has
    // already filled bios.
    if (!g_wizard_bios.empty() && absolutize_existing_file(&bios, g_wizard_bios)) {
    } else if (g_wizard_bios_explicit) {
        // An explicit choice without a usable file does not fall back to a saved one: bios stays
        // empty, and the block that stores a BIOS below is skipped.
        bios.clear();
        rb_write_choice_near(reference, "bios.cfg", nullptr);
        std::string in_build;
        if (!g_build_dir.empty() && join_path(&in_build, g_build_dir, "bios.cfg")) write_line_file(in_build, nullptr);
    } else {
        // With no wizard choice a saved bios.cfg is used, from the current directory first and
        // then from the project root. A line that names no existing file falls through to the next
        // place.
        std::string line, in_root;
        if (read_line_file("bios.cfg", &line) && absolutize_existing_file(&bios, line)) {
        } else if (!g_project_root.empty() && join_path(&in_root, g_project_root, "bios.cfg") &&
                   read_line_file(in_root, &line) && absolutize_existing_file(&bios, line)) {
        } else {
            bios.clear();
        }
    }
    if (!bios.empty()) {
        g_wizard_bios = bios;
        rb_write_choice_near(reference, "bios.cfg", bios.c_str());
    }

    PsxDetachOptions options;
    options.new_session = true;
    options.cwd = g_project_root.empty() ? nullptr : g_project_root.c_str();
    std::vector<std::string> argv;
    // Declared outside the branch because options.log_path points into it; a string local to the
    // branch would be gone before the spawn.
    std::string log;
    if (g_relaunch_is_helper && !g_helper_path.empty()) {
        std::fputs("halcyne-codegen: starting deferred rebuild helper\n", stderr);
        argv = {"/bin/sh", g_helper_path};
        // What the script prints goes beside it: no console is there to show it.
        if (!g_build_dir.empty() && join_path(&log, g_build_dir, k_rb_helper_log)) options.log_path = log.c_str();
    } else {
        std::fprintf(stderr, "halcyne-codegen: relaunching %s\n", pending);
        argv = {pending, "--launcher"};
    }
    if (!psx_spawn_detached(argv, options)) {
        std::fputs("halcyne-codegen: could not start the relaunch\n", stderr);
        rb_exit(1);
    }
    rb_exit(0);
}
