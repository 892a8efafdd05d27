/*
 * Prepares overlay capture and compilation on a background thread, and provides the small class
 * that runs such a thread and carries its exception back to whoever joins it.
 * psx_overlay_worker_run does the work in a fixed order: choose the capture store, set up history
 * and loader, look for a toolchain beside the executable, build the compile command, then let the
 * environment override it. Results leave through the OverlayPipelineOps callbacks. The helpers
 * resolve paths from the environment or env files and convert between command text and argument
 * lists.
 */
#include "runtime/session/overlay_worker.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/path_trust.h"
#include "runtime/session/startup.h"

namespace fs = std::filesystem;

// A std::thread destroyed while joinable terminates the program, so a worker nobody joined is
// joined here and its failure reported. failure_ is looked at only once the thread is not
// joinable, so the read cannot race with the worker's write.
PsxOverlayWorker::~PsxOverlayWorker() {
    if (!thread_.joinable() && !failure_) return;
    try {
        psx_overlay_worker_join_reporting(*this);
    } catch (...) {
        // Not a standard exception: nothing can be said about it at this point.
    }
}

// The thread holds this, so the object must stay in place until the join. Join before starting
// again: assigning over a joinable std::thread terminates the program.
void PsxOverlayWorker::start(std::function<void()> body) {
    failure_ = nullptr;
    thread_ = std::thread([this, body = std::move(body)] {
        // An exception leaving a thread's function would terminate the process, so it is stored
        // for join to return.
        try {
            body();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

// failure_ needs no lock, because joining orders the worker's write before this read. It is handed
// out once: a second call finds no thread and returns null.
std::exception_ptr PsxOverlayWorker::join() {
    if (thread_.joinable()) thread_.join();
    std::exception_ptr f = failure_;
    failure_ = nullptr;
    return f;
}

// Returns true when the body failed. Only standard exceptions are reported here; another kind
// passes through to the caller, which is why the destructor has its own catch.
bool psx_overlay_worker_join_reporting(PsxOverlayWorker& worker) {
    std::exception_ptr failure;
    {
        // The inner block ends the timing scope before the error is printed, so it covers the join
        // alone.
        HalcyneV4::HostLaunchTimingScope scope(HalcyneV4::k_launch_stage_overlay_join);
        failure = worker.join();
        scope.set_ok(!failure);
    }
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halcyne: overlay cache init failed: %s\n", e.what());
    }
    return true;
}

namespace {

// A fixed list, so the result does not depend on the locale and a negative char is no problem, as
// it would be for isspace.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Unset, empty or starting with 0 is off; any other text is on.
bool env_on(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && *v != '0';
}

std::string env_text(const char* name) {
    const char* v = psx_env_str(name);
    return v ? v : "";
}

// The error_code overload does not throw, so a path that cannot be examined counts as not there.
bool exists_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string dq(const fs::path& p) { return "\"" + p.string() + "\""; }

// The capture keys from the environment files: the project's two, then ".halcyne.env" in the
// executable's folder and up to seven folders above it. The walk above the executable stops at
// a folder anyone else could write to, and skips such files.
void read_env_files(const fs::path& project_root, const fs::path& exe_dir, std::string& c, std::string& r,
                    fs::path& base) {
    // Returns true, ending the search, once either value is non-empty. A key with an empty value
    // still moves base to that file's folder, but the search goes on.
    auto take = [&](const fs::path& file) {
        bool found = false;
        if (!psx_overlay_read_env_file(file, &c, &r, &found)) return false;
        if (found) base = file.parent_path();
        return !c.empty() || !r.empty();
    };
    if (take(project_root / ".halcyne.env") || take(project_root / ".env")) return;
    fs::path dir = exe_dir;
    for (int i = 0; i < 8; ++i) {
        if (!psx_path_owner_trusted(dir.c_str())) return;
        const fs::path file = dir / ".halcyne.env";
        if (psx_path_owner_trusted(file.c_str()) && take(file)) return;
        // The root folder is its own parent, so the equality ends the walk there; an empty parent
        // ends it for a relative path.
        const fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir) return;
        dir = parent;
    }
}

// Either environment variable being set skips the env files altogether. A direct capture path wins
// over a capture root, which gets the game id and file name appended. Relative paths start at the
// folder of the env file that named them, or at the project root: "caps/a.json" read from
// /p/.halcyne.env becomes /p/caps/a.json.
fs::path choose_store(const PsxOverlayValues& v, const fs::path& exe_dir) {
    std::string c = env_text("PSX_OVERLAY_CAPTURES");
    std::string r = env_text("PSX_OVERLAY_CAPTURE_ROOT");
    fs::path base = v.project_root;
    if (c.empty() && r.empty()) read_env_files(v.project_root, exe_dir, c, r, base);
    if (!c.empty()) return HalcyneV4::host_path_is_absolute(c) ? fs::path(c) : base / c;
    if (!r.empty()) return (HalcyneV4::host_path_is_absolute(r) ? fs::path(r) : base / r) / v.game_id / "overlay_captures.json";
    return exe_dir / "overlay_captures.json";
}

// The first line of the compiler note without trailing line ends and spaces, when it names a file.
std::string read_compiler_note(const fs::path& note) {
    std::ifstream in(note);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // A path that names no existing regular file reads the same as no note at all.
    return !line.empty() && exists_file(line) ? line : std::string();
}

}  // namespace

// Returns false only when the file cannot be opened, so true does not mean that a key was found.
// Outputs change only for keys present, a later line wins over an earlier one, and key_found is
// set but never cleared, so the caller initialises it.
bool psx_overlay_read_env_file(const fs::path& file, std::string* captures, std::string* capture_root,
                               bool* key_found) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first '=', so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        // Takes off one matching pair of quotes. The length test keeps a lone quote, which is both
        // first and last character, from being treated as a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string* target = key == "PSX_OVERLAY_CAPTURES"       ? captures
                              : key == "PSX_OVERLAY_CAPTURE_ROOT" ? capture_root
                                                                  : nullptr;
        // Passes over unknown keys, and also a known key whose output pointer is null.
        if (!target) continue;
        *target = value;
        if (key_found) *key_found = true;
    }
    return true;
}


// Builds the same command twice, as an argument list and as quoted text, so an option added to one
// must be added to the other in the same place. The worker uses only the list, where paths with
// spaces need no quoting.
PsxCompileCommand psx_overlay_compile_command(const std::string& kind, const fs::path& store, const fs::path& game_toml,
                                              const fs::path& toolchain, const fs::path& cache, bool cps_mode,
                                              const std::string& compiler) {
    const fs::path interp = toolchain / "python" / "python";
    const fs::path script = toolchain / "compile_overlays.py";
    // The default is a relative name, so it is resolved in the working directory the command runs
    // in.
    const fs::path config = game_toml.empty() ? fs::path("game.toml") : game_toml;
    PsxCompileCommand cmd;
    cmd.argv = {interp.string(),
                script.string(),
                "--captures",
                store.string(),
                "--game-toml",
                config.string(),
                "--recompiler",
                (toolchain / "halcyne-game").string(),
                "--runtime-include",
                (toolchain / "include").string(),
                "--project-root",
                toolchain.string(),
                "--out-dir",
                cache.string()};
    cmd.text = dq(interp) + " " + dq(script) + " --captures " + dq(store) + " --game-toml " + dq(config) +
               " --recompiler " + dq(toolchain / "halcyne-game") + " --runtime-include " +
               dq(toolchain / "include") + " --project-root " + dq(toolchain) + " --out-dir " + dq(cache);
    if (cps_mode) {
        cmd.argv.push_back("--cps");
        cmd.text += " --cps";
    }
    cmd.argv.push_back("--compiler");
    cmd.argv.push_back(kind);
    cmd.text += " --compiler " + kind;
    // Without a known compiler path the --gcc option is left out; for other kinds the path is
    // ignored.
    if (kind == "gcc" && !compiler.empty()) {
        cmd.argv.push_back("--gcc");
        cmd.argv.push_back(compiler);
        cmd.text += " --gcc " + dq(compiler);
    } else if (kind == "tcc") {
        const fs::path tcc = toolchain / "tcc" / "tcc";
        cmd.argv.push_back("--tcc");
        cmd.argv.push_back(tcc.string());
        cmd.text += " --tcc " + dq(tcc);
    }
    return cmd;
}

// Quotes group text and are dropped, and there are no escape characters: --x="a b" gives the
// single argument --x=a b. A quote that is never closed keeps the rest of the text in the last
// argument.
std::vector<std::string> psx_split_command_line(const std::string& text) {
    std::vector<std::string> out;
    std::string arg;
    bool in_arg = false, in_quotes = false;
    for (char ch : text) {
        if (ch == '"') {
            in_quotes = !in_quotes;
            // Opens an argument even if nothing follows inside the quotes, so "" yields an empty
            // argument instead of vanishing.
            in_arg = true;
        } else if (!in_quotes && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {
            if (in_arg) out.push_back(arg);
            arg.clear();
            in_arg = false;
        } else {
            arg += ch;
            in_arg = true;
        }
    }
    if (in_arg) out.push_back(arg);
    return out;
}

// Throws when even the fallback store path is refused. The scope is marked ok only on the last
// line, so leaving by an exception never reports success.
void psx_overlay_worker_run(const PsxOverlayValues& v, const char* argv0, const OverlayPipelineOps& ops) {
    HalcyneV4::HostLaunchTimingScope scope(HalcyneV4::k_launch_stage_overlay_worker);

    // 1. The capture store.
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path cache = exe_dir / "cache";
    const fs::path fallback_store = exe_dir / "overlay_captures.json";
    fs::path store = choose_store(v, exe_dir);
    {
        std::error_code ec;
        const fs::path parent = store.parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (ec) {
            std::fprintf(stderr, "halcyne: cannot create overlay capture store %s: %s\n", parent.string().c_str(),
                         ec.message().c_str());
            // A folder that cannot be created is not fatal: the store moves beside the executable
            // and the run goes on.
            store = fallback_store;
        } else {
            store = store.lexically_normal();
        }
    }
    // The path can be refused as too long, so the shorter choice beside the executable is tried
    // before giving up. Everything after this uses the path that was accepted.
    if (!ops.capture_set_path(store.string().c_str())) {
        store = fallback_store;
        if (!ops.capture_set_path(store.string().c_str()))
            throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    ops.capture_set_enabled(1);
    std::printf("halcyne: additive overlay capture store = %s (+ .d history)\n", store.string().c_str());

    // 2. History, loader and blocklist.
    std::string history;
    // history stays empty when it is switched off, has no folder or the folder cannot be created;
    // the call below then passes null but keeps the on/off flag as configured.
    if (v.capture_history && !v.capture_persist_dir.empty()) {
        const fs::path dir = HalcyneV4::host_path_is_absolute(v.capture_persist_dir)
                                 ? fs::path(v.capture_persist_dir)
                                 : v.project_root / v.capture_persist_dir;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            std::fprintf(stderr, "halcyne: cannot create overlay capture history %s: %s\n", dir.string().c_str(),
                         ec.message().c_str());
        else
            history = dir.string();
    }
    ops.capture_configure_history(v.capture_history ? 1 : 0, history.empty() ? nullptr : history.c_str(),
                                  v.game_id.c_str());
    ops.loader_init(cache.string().c_str(), v.game_id.c_str(), v.config_hash);
    // What a killed run left half-written where the pipeline writes: the capture store's folder
    // and its history, the persistent history and the loader's data shards (under the cache, one
    // folder per game, named as the loader names it: one folder level).
    const std::string shard_game = v.game_id.substr(0, 63);
    // An id such as "a/b" or ".." would lead the clean-up to another folder, and an empty one
    // would drop the game level, so in those cases the shard folder is left out.
    const bool one_level = !shard_game.empty() && shard_game != "." && shard_game != ".." &&
                           shard_game.find_first_of("/\\") == std::string::npos;
    // An empty path stands for an entry that does not apply and is skipped.
    for (const fs::path& dir : {store.parent_path(), fs::path(store.string() + ".d"), fs::path(history),
                                one_level ? cache / shard_game / "datashards" : fs::path()})
        if (!dir.empty()) psx_atomic_remove_stale_in(dir);
    for (u32 address : v.native_block) ops.loader_native_block_add(address);
    if (!v.native_block.empty())
        std::printf("halcyne: overlay native blocklist seeded with %zu entr%s\n", v.native_block.size(),
                    v.native_block.size() == 1 ? "y" : "ies");
    // Off until a compile command has been configured; without one, or with the off switch set, it
    // stays off.
    ops.autocapture_set_enabled(0);

    // 3. The toolchain beside the executable.
    const fs::path toolchain = exe_dir / "overlay_toolchain";
    // Needs the bundled interpreter and headers whose hash matches the loader's. The environment
    // switch is tested first, so when it is on the hash check is not run.
    const bool toolchain_ready =
        exists_file(toolchain / "python" / "python") &&
        (env_on("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN") ||
         ops.check_toolchain_hash((toolchain / "include").string().c_str(), ops.loader_codegen_hash()));
    const std::string compiler = read_compiler_note(toolchain / "compiler.txt");
    int gcc_ok = 0;
    // The compiler is looked for only if something could use it; otherwise gcc_ok stays 0 without
    // calling the probe.
    if (v.has_autocompile_cmd || toolchain_ready) gcc_ok = (ops.toolchain_available() || !compiler.empty()) ? 1 : 0;
    const char* backend = v.backend.empty() ? nullptr : v.backend.c_str();
    const int tier = ops.backend_resolve(backend, gcc_ok);

    // 4. The compile command.
    std::vector<std::string> command;
    // Tier 3 is the tcc tier. In either branch a configured command comes before the bundled
    // toolchain, and with neither the command stays empty.
    if (tier == 3) {
        if (v.has_autocompile_cmd_tcc) {
            command = psx_split_command_line(v.autocompile_cmd_tcc);
        } else if (toolchain_ready) {
            command = psx_overlay_compile_command("tcc", store, v.game_toml, toolchain, cache, g_psx_cps_mode != 0, compiler).argv;
            std::printf("halcyne: tcc tier using bundled toolchain (%s)\n", toolchain.string().c_str());
        } else {
            std::printf("halcyne: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        toolchain.string().c_str());
        }
    } else if (v.has_autocompile_cmd) {
        command = psx_split_command_line(v.autocompile_cmd);
    } else if (toolchain_ready) {
        command = psx_overlay_compile_command("gcc", store, v.game_toml, toolchain, cache, g_psx_cps_mode != 0, compiler).argv;
        std::printf("halcyne: gcc tier using bundled toolchain (%s) with %s\n", toolchain.string().c_str(),
                    compiler.empty() ? "gcc from PATH" : compiler.c_str());
    }

    // 5. Environment overrides, then the pipeline's configuration.
    const std::string env_cmd = env_text("PSX_OVERLAY_AUTOCOMPILE_CMD");
    // Replaces whatever was chosen above, whatever the tier, and also supplies a command where
    // there was none.
    if (!env_cmd.empty()) {
        command = psx_split_command_line(env_cmd);
        std::printf("halcyne: overlay autocompile command overridden by environment\n");
    }
    // Tested before the command, so the off switch wins even over a command from the environment.
    if (env_on("PSX_OVERLAY_AUTOCOMPILE_OFF")) {
        std::printf("halcyne: overlay autocompile disabled by environment\n");
    } else if (!command.empty()) {
        ops.set_cache_paths(cache.string().c_str(), store.string().c_str());
        const std::string env_cwd = env_text("PSX_OVERLAY_AUTOCOMPILE_CWD");
        // The working directory matters for relative names, such as the game.toml default in the
        // built command.
        const std::string cwd = env_cwd.empty() ? v.project_root.string() : env_cwd;
        ops.configure(command, cwd.c_str());
        ops.autocapture_set_enabled(1);
        std::printf("halcyne: overlay autocompile enabled (%s); cache=%s; captures=%s\n", ops.backend_name(tier),
                    cache.string().c_str(), store.string().c_str());
    }
    // Runs whether or not autocompile was set up, with the same backend name and gcc_ok that the
    // tier was resolved from.
    ops.code_provider_init(backend, gcc_ok);
    scope.set_ok(true);
}
