// The launcher's generate job: the code generator run over the user's disc (and BIOS), its JSON
// progress lines turned into the launcher's progress reports, its last lines kept for the message.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/hle/bios_module.h"
#include "runtime/isa/digest.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/platform/child_process.h"

// Starts the generator as a child process and returns 1 or 0 with a message for the user.
// host_prepare_generate checks the preconditions in order, settles interpreter, disc set and BIOS,
// then hands an argument list to run_generator. Output is split into lines there, and each goes
// both to handle_progress_line, which reports it and picks up the toolchain folder, and to
// cli_tail_note, which keeps the text a failure message will quote. Paths and choices live in the
// host's g_ globals, so a toolchain folder learned in one run reaches the environment of the next.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Bytes kept of one output line. Past it the reader still looks for the newline, so the next line
// starts cleanly.
constexpr size_t k_progress_line_max = 16383;
constexpr size_t k_tail_max = 479;
constexpr int k_disc_set_time_limit_ms = 120 * 1000;
// Thirty minutes unless host_set_generate_time_limit_ms changes it; zero or a negative value there
// brings this default back.
int s_generate_time_limit_ms = 30 * 60 * 1000;
CodegenVerifiedDiscHook s_verified_disc_hook = nullptr;

constexpr u32 k_retail_bios_size = 524288;

// Callers may have no progress callback, so the null test sits here once.
void report(CodegenProgress progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// Returns 0, the failure result of host_prepare_generate, so a check can fill the message and
// leave in one statement. Text longer than the caller's buffer is cut, and a null or zero-sized
// buffer is skipped.
int fail(char* message, size_t size, const std::string& text) {
    if (message && size) std::snprintf(message, size, "%s", text.c_str());
    return 0;
}

// "rror" and "ailed" lack their first letter so that one entry matches both "Error" and "error",
// or "Failed" and "failed".
bool has_error_word(const std::string& text) {
    for (const char* w : {"rror", "ailed", "FAILED", "Traceback", "fatal", "Fatal"})
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// The decimal number after "pct": (blanks skipped); -1 when absent or not a number.
double json_pct(const std::string& line) {
    // A plain text search, not a JSON parse: the six characters of the key and colon are skipped,
    // then blanks. A line holding "pct": 0.5 gives 0.5, while "pct":null leaves strtod with
    // nothing consumed and gives -1.
    const size_t at = line.find("\"pct\":");
    if (at == std::string::npos) return -1.0;
    const char* p = line.c_str() + at + 6;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    return end == p ? -1.0 : v;
}

// A candidate retail BIOS: exactly the image's size and checksum.
bool retail_bios_matches(const std::string& path) {
    std::error_code ec;
    // The size is compared before anything is read, so a large unrelated file costs no more than a
    // stat. The trailing ec test covers a file that vanishes between the two calls.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != k_retail_bios_size || ec) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(k_retail_bios_size);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    return crc32_compute(bytes.data(), bytes.size()) == host_expected_bios_crc32();
}

// Searches the project root first, then the program's folder, each with up to five parents, and
// returns the first match or an empty string. With both bases, 6 folders, 6 subfolders and 4
// names, it makes at most 288 tries.
std::string find_retail_bios() {
    static const char* const k_names[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};
    static const char* const k_subs[] = {"bios", "", "system", "firmware", "halcyne/bios", "halcyne-v4/bios"};
    std::vector<std::string> bases;
    if (!g_project_root.empty()) bases.push_back(g_project_root);
    std::string exe_dir;
    if (!g_exe_path.empty() && dirname_copy(&exe_dir, k_codegen_path_max, g_exe_path)) bases.push_back(exe_dir);
    for (const std::string& base : bases) {
        std::string folder = base;
        for (int level = 0; level < 6; ++level) {
            for (const char* sub : k_subs) {
                std::string in = folder;
                // The empty subfolder name stands for the folder itself, so it skips the join.
                if (*sub && !join_path(&in, folder, sub)) continue;
                for (const char* name : k_names) {
                    std::string candidate;
                    if (!join_path(&candidate, in, name) || candidate.size() >= 1300) continue;
                    if (retail_bios_matches(candidate)) {
                        std::string absolute;
                        return absolutize_existing_file(&absolute, candidate) ? absolute : candidate;
                    }
                }
            }
            std::string parent;
            // dirname_copy gives "/" for "/" and "." for ".", so an unchanged parent means the top
            // has been reached.
            if (!dirname_copy(&parent, k_codegen_path_max, folder) || parent == folder) break;
            folder = parent;
        }
    }
    return {};
}

// The BIOS the generator is given; false with a message when the staged one is gone.
bool choose_bios(char* message, size_t size) {
    // A BIOS already staged wins over the remembered files and the search. It must still exist,
    // and this is the one case that fails: going on with another image would silently replace the
    // user's choice.
    if (!g_wizard_bios.empty()) {
        std::string absolute;
        if (!absolutize_existing_file(&absolute, g_wizard_bios)) {
            fail(message, size, "Staged BIOS not found: " + g_wizard_bios);
            return false;
        }
        g_wizard_bios = absolute;
        return true;
    }
    // An explicit choice with an empty path means "no BIOS", which is valid: the generator then
    // runs without --bios, and no search may override it.
    if (g_wizard_bios_explicit) return true;
    std::vector<std::string> remembered;
    std::string path, folder;
    if (!g_project_root.empty() && join_path(&path, g_project_root, "bios.cfg")) remembered.push_back(path);
    if (!g_exe_path.empty() && dirname_copy(&folder, k_codegen_path_max, g_exe_path) &&
        join_path(&path, folder, "bios.cfg"))
        remembered.push_back(path);
    remembered.push_back("bios.cfg");
    bool any = false;
    // The first file whose line names an existing BIOS wins: project root, then program folder,
    // then working directory. A file that exists but names nothing usable still sets any, which
    // blocks the search below.
    for (const std::string& cfg : remembered) {
        if (!is_file(cfg)) continue;
        any = true;
        std::string line, absolute;
        if (read_line_file(cfg, &line) && absolutize_existing_file(&absolute, line)) {
            g_wizard_bios = absolute;
            return true;
        }
    }
    if (any) return true;  // a remembered choice, even of nothing usable, stops the search
    const std::string adopted = find_retail_bios();
    // Finding no BIOS is not an error; g_wizard_bios stays empty and the generate goes on.
    if (adopted.empty()) return true;
    g_wizard_bios = adopted;
    // The adopted path is written to the same three places the loop above reads, so the next run
    // finds it without searching.
    if (!g_project_root.empty() && join_path(&path, g_project_root, "bios.cfg"))
        write_line_file(path, adopted.c_str());
    write_line_file("bios.cfg", adopted.c_str());
    write_sidecar_near_exe(g_exe_path, "bios.cfg", adopted.c_str());
    std::fprintf(stderr, "halcyne-codegen: setup adopted retail BIOS %s\n", adopted.c_str());
    return true;
}

void record_disc_set(CodegenProgress progress, void* user) {
    // Does nothing for a single disc or while a needed path is unknown. Nothing here can fail the
    // generate: the boot disc alone is enough to go on.
    if (g_wizard_disc_count <= 1 || g_python.empty() || g_cli_path.empty() || g_game_toml.empty()) return;
    const size_t cut = g_cli_path.find_last_of("/\\");
    const std::string script =
        (cut == std::string::npos ? std::string() : g_cli_path.substr(0, cut)) + "/tools/new_project_layout/update_disc_set.py";
    if (script.size() >= 1200 || !is_file(script)) return;
    std::vector<std::string> argv = {g_python, script, "--game-toml", g_game_toml};
    size_t length = 0;
    for (int i = 0; i < g_wizard_disc_count && i < k_codegen_max_discs; ++i) {
        if (g_wizard_discs[i].empty()) return;  // a gap in the set: nothing is recorded
        argv.push_back(g_wizard_discs[i]);
    }
    // Every argument counts as its length plus 3, so a 10-byte one adds 13. A total above 4095
    // skips the recording; host_prepare_generate applies the same sum but fails on it.
    for (const std::string& a : argv) length += a.size() + 3;
    if (length > 4095) return;
    if (!progress) {
        psx_run_capture(argv, 0, k_disc_set_time_limit_ms);
        return;
    }
    report(progress, user, 0.03f, "Recording the disc set\xE2\x80\xA6");
    const PsxChildResult r = psx_run_capture(argv, 0, k_disc_set_time_limit_ms);
    // Failing to start, running out of time and a non-zero exit are treated alike: a notice, then
    // the generate continues.
    if (!r.started || r.timed_out || r.exit_code != 0)
        report(progress, user, 0.03f, "Could not record every disc \xE2\x80\x94 continuing with the boot disc.");
}

// Our environment, with the toolchain folder the generator reported on an earlier run and the
// build folder whose tools it runs.
std::vector<std::string> generator_env() {
    std::vector<std::string> env;
    // The compared lengths, 22 and 18, take in the "=", so a variable whose name merely begins the
    // same way is kept. An inherited entry is dropped only when a known folder replaces it, which
    // leaves one value per name.
    auto replaced = [](const char* entry) {
        return (!g_toolchain_dir.empty() && std::strncmp(entry, "HALCYNE_TOOLCHAIN_DIR=", 22) == 0) ||
               (!g_build_dir.empty() && std::strncmp(entry, "HALCYNE_BUILD_DIR=", 18) == 0);
    };
    for (char** e = environ; e && *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    if (!g_toolchain_dir.empty()) env.push_back("HALCYNE_TOOLCHAIN_DIR=" + g_toolchain_dir);
    if (!g_build_dir.empty()) env.push_back("HALCYNE_BUILD_DIR=" + g_build_dir);
    return env;
}

// The exit code starts at 1 so that a run that never started cannot pass for a success.
struct GeneratorRun {
    bool started = false;
    bool timed_out = false;
    int exit_code = 1;
};

// Runs the generator in the project root, every output line to the progress reader and the tail.
GeneratorRun run_generator(const std::vector<std::string>& argv, CliTailNote* tail, CodegenProgress progress,
                           void* user) {
    GeneratorRun run;
    // options keeps only a pointer to this vector, so it has to be alive when the child is
    // started.
    const std::vector<std::string> env = generator_env();
    PsxChildOptions options;
    options.env = &env;
    options.cwd = g_project_root.c_str();
    options.inherit_stdin = true;  // the generator reads the caller's standard input
    PsxStreamedChild child;
    if (!psx_child_start(argv, options, &child)) return run;
    run.started = true;
    // The steady clock keeps a change of the system time from shortening or stretching the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_generate_time_limit_ms);
    std::string line;
    // The only place a line is handed on; clearing it afterwards lets the same buffer collect the
    // next one.
    auto finish_line = [&] {
        handle_progress_line(line, progress, user);
        cli_tail_note(tail, line);
        line.clear();
    };
    char chunk[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            // The whole group is killed, since the generator may have started tools of its own.
            // The code still falls through to psx_child_wait, which collects the exit status.
            psx_child_kill_group(child.pid);
            break;
        }
        pollfd p{child.out_fd, POLLIN, 0};
        // Waits at most a second, or less when less time is left, then goes round to check the
        // deadline again. Reading only after poll reports data keeps a silent child from blocking
        // past the limit.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        const ssize_t got = ::read(child.out_fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the output, reached once no process holds the write end; a read error
        // ends the loop the same way.
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            // Dropped so that lines ending in CR LF reach the JSON reader without a stray
            // character.
            if (c == '\r') continue;
            if (c == '\n') {
                finish_line();
                continue;
            }
            if (line.size() < k_progress_line_max) line += c;  // the rest of an overlong line is dropped
        }
    }
    // Output may end without a newline, and that last piece is often the error text worth keeping.
    if (!line.empty()) finish_line();
    const int status = psx_child_wait(&child);
    // A killed run or a failed wait counts as exit 1, so an exit code of 0 comes only from a child
    // that finished by itself.
    run.exit_code = run.timed_out ? 1 : (status < 0 ? 1 : status);
    return run;
}

std::string cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

}  // namespace

// Gives 0 when the table has no entry with this token.
unsigned host_expected_bios_crc32() {
    for (const psx_known_bios_image& image : psx_known_bios_images)
        if (std::strcmp(image.token, "SCPH1001") == 0) return image.crc32;
    return 0;
}

void host_set_generate_time_limit_ms(int ms) { s_generate_time_limit_ms = ms > 0 ? ms : 30 * 60 * 1000; }

// Finds the first "key":" in the line, with no blank allowed around the colon, wherever it stands.
// A backslash is dropped and the character after it kept, so an escaped quote does not end the
// value. Text past limit is discarded while the scan goes on. On false, out is untouched.
bool json_get_string(const std::string& line, const char* key, std::string* out, size_t limit) {
    const std::string pattern = std::string("\"") + key + "\":\"";
    const size_t at = line.find(pattern);
    if (at == std::string::npos) return false;
    std::string value;
    for (size_t i = at + pattern.size(); i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') break;
        if (c == '\\') {
            if (++i >= line.size()) break;
            c = line[i];
        }
        if (value.size() < limit) value += c;
    }
    *out = value;
    return true;
}

// Lines that are not JSON objects, or have no event, are ignored here; cli_tail_note still sees
// them.
void handle_progress_line(const std::string& line, CodegenProgress progress, void* user) {
    if (line.empty() || line[0] != '{') return;
    std::string event;
    if (!json_get_string(line, "event", &event, 63)) return;
    // Handled before the progress test below, because the toolchain folder must be learned even
    // when nobody listens for progress.
    if (event == "result") {
        std::string bin;
        if (!json_get_string(line, "toolchain_bin", &bin, 1399) || bin.empty()) return;
        if (!is_dir(bin)) return;
        const std::string& folder = bin;
        g_cli_toolchain_bin = folder;
        std::string parent;
        // The variable names the folder above the tools: a toolchain_bin of /opt/tc/bin sets
        // /opt/tc.
        if (dirname_copy(&parent, k_codegen_dir_max, folder)) {
            g_toolchain_dir = parent;
            // Every child started from now on (the rebuild script among them) sees it.
            psx_env_set("HALCYNE_TOOLCHAIN_DIR", parent.c_str());
        }
        return;
    }
    if (!progress) return;
    std::string text;
    if (event == "log" || event == "error") {
        // A fraction of -1 says the message carries no position.
        if (json_get_string(line, "message", &text, 239) && !text.empty()) progress(user, -1.0f, text.c_str());
        return;
    }
    if (event == "phase") {
        std::string phase;
        json_get_string(line, "message", &text, 239);
        json_get_string(line, "phase", &phase, 63);
        // The percentage is passed on as received, or -1 when the line has none. The phase name is
        // shown only if the message is empty, and with neither the callback gets a null text.
        const float pct = static_cast<float>(json_pct(line));
        const std::string& shown = text.empty() ? phase : text;
        progress(user, pct, shown.empty() ? nullptr : shown.c_str());
    }
}

// Keeps the latest text in last and the latest that looks like an error in last_error. An "error"
// event counts whatever its wording; other messages and plain lines must contain one of the error
// words. A JSON line without a message changes nothing.
void cli_tail_note(CliTailNote* note, const std::string& line) {
    std::string text;
    if (!line.empty() && line[0] == '{') {
        if (!json_get_string(line, "message", &text, k_tail_max) || text.empty()) return;
        note->last = text;
        if (line.find("\"event\":\"error\"") != std::string::npos) {
            note->last_error = text;
            return;
        }
    } else {
        if (line.empty()) return;
        text = cut(line, k_tail_max);
        note->last = text;
    }
    if (has_error_word(text)) note->last_error = text;
}

void halcyne_codegen_host_set_verified_disc_hook(CodegenVerifiedDiscHook hook) { s_verified_disc_hook = hook; }
CodegenVerifiedDiscHook halcyne_codegen_host_verified_disc_hook() { return s_verified_disc_hook; }

// Returns 1 with the disc path in out, or 0 with a message. The order matters: the folder check
// precedes everything that writes into the project, and the interpreter must be known before
// record_disc_set and the generator, which both run on it.
int host_prepare_generate(const char* disc, char* out, size_t out_size, char* message, size_t message_size,
                          CodegenProgress progress, void* user) {
    if (!g_ready) return fail(message, message_size, "Local codegen tools are not available.");
    if (!disc || !*disc) return fail(message, message_size, "No disc selected.");
    if (!host_preflight_project_root(message, message_size)) return 0;

    // A pack installed since the last look is preferred, its interpreter with it.
    host_resolve_and_activate_toolchain();
    host_locate_interpreter();
    if (g_python.empty()) {
        if (g_project_root.empty()) return fail(message, message_size, "Project root is not available.");
        // The pack brings an interpreter of its own: set one up (downloading when allowed), then look again.
        if (!host_ensure_toolchain_with_progress(1, nullptr, message, message_size, progress, user)) return 0;
        host_resolve_and_activate_toolchain();
        host_locate_interpreter();
        // Looked up a second time because installing the toolchain can succeed and still leave no
        // interpreter that is accepted.
        if (g_python.empty())
            return fail(message, message_size,
                        "No usable Python. Install the portable toolchain step (includes CPython under python/), or "
                        "set CORVATH_PYTHON.");
    }
    report(progress, user, 0.02f, "Starting halcyne generate\xE2\x80\xA6");
    // Runs first because the generator is given the same g_game_toml as its --config.
    record_disc_set(progress, user);
    if (!choose_bios(message, message_size)) return 0;

    // The BIOS pointer is never null, so the choice is always stored. An empty one removes
    // bios.cfg and sets g_wizard_bios_explicit, which makes later calls skip the search.
    host_persist_setup(nullptr, disc, g_wizard_bios.c_str());
    std::fprintf(stderr, "halcyne-codegen: generate disc=%s bios=%s\n", disc,
                 g_wizard_bios.empty() ? "(DazeDUDE)" : g_wizard_bios.c_str());

    // Only the file name is passed: generated/SLUS_900.01_dispatch.c becomes
    // SLUS_900.01_dispatch.c.
    const std::string marker = fs::path(cfg_game_dispatch_relpath()).filename().string();
    std::vector<std::string> argv = {g_python, g_cli_path, "generate", "--project-root", g_project_root,
                                     "--config", g_game_toml, "--disc", disc};
    if (!g_wizard_bios.empty()) {
        argv.push_back("--bios");
        argv.push_back(g_wizard_bios);
    }
    argv.insert(argv.end(), {"--gen-marker", marker, "--json-progress"});
    size_t length = 0;
    for (const std::string& a : argv) length += a.size() + 3;
    if (length > 4095) return fail(message, message_size, "Failed to spawn halcyne generate.");

    CliTailNote tail;
    const GeneratorRun run = run_generator(argv, &tail, progress, user);
    if (!run.started) return fail(message, message_size, "Failed to spawn halcyne generate.");
    // The last line that looked like an error explains more than the last line printed, which
    // serves as the fallback.
    const std::string& why = !tail.last_error.empty() ? tail.last_error : tail.last;
    // Tested before the exit code, which run_generator sets to 1 on a timeout and which would give
    // the general message instead.
    if (run.timed_out)
        return fail(message, message_size,
                    "halcyne generate took longer than " + std::to_string(s_generate_time_limit_ms / 1000) +
                        " s and was stopped.");
    // Exit code 3 is the generator's sign that the disc did not verify, and gets a message of its
    // own.
    if (run.exit_code == 3)
        return fail(message, message_size,
                    why.empty() ? std::string("Disc verification failed (wrong dump).")
                                : "Disc verification failed: " + why);
    if (run.exit_code != 0) {
        // The quoted text is at most 479 bytes and the words around it fewer than 50, so 640 holds
        // the whole message.
        char text[640];
        if (why.empty())
            std::snprintf(text, sizeof text, "%s failed (exit %ld).", "halcyne generate", static_cast<long>(run.exit_code));
        else
            std::snprintf(text, sizeof text, "%s failed (exit %ld): %s", "halcyne generate",
                          static_cast<long>(run.exit_code), why.c_str());
        return fail(message, message_size, text);
    }
    // Called only after exit code 0, with the disc and the folder of the program.
    if (s_verified_disc_hook) {
        const fs::path folder = !g_exe_path.empty() ? fs::path(g_exe_path).parent_path() : exe_dir_from_argv(nullptr);
        s_verified_disc_hook(disc, folder.string().c_str());
    }
    // Holds the time of the last successful generate in seconds; host_clear_generate_stamp removes
    // it.
    std::string stamp;
    if (join_path(&stamp, g_project_root, ".halcyne_last_generate"))
        write_line_file(stamp, std::to_string(static_cast<long long>(std::time(nullptr))).c_str());
    if (out && out_size) std::snprintf(out, out_size, "%s", disc);
    report(progress, user, 1.0f, "Generate complete");
    return 1;
}
