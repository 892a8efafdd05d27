// halcyne-overlay-compile: the overlay compile command. Reads the capture document, translates
// the functions the interpreter entered into shard modules, compiles each, publishes it into the
// shard cache's codegen tag folder by rename and says so on its output, then prints the result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "overlay_shard.h"
#include "runtime/config/game_config.h"
#include "runtime/config/overlay_config_hash.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/child_process.h"
#include "tools/overlay_compile/overlay_compile.h"

namespace fs = std::filesystem;
using namespace HalcyneV4;

namespace {

// The status 2 returned here is also what main gives for an unreadable game config. Both end the
// run before any PSX_SHARD_RESULT line, so a caller that parses the output must look at the exit
// status too.
int usage() {
    std::fprintf(stderr,
                 "usage: halcyne-overlay-compile --captures FILE --game-toml FILE --runtime-include DIR --out-dir DIR\n"
                 "                               [--compiler gcc|tcc] [--gcc PATH] [--tcc PATH] [--recompiler PATH]\n"
                 "                               [--project-root DIR] [--cps]\n");
    return 2;
}

// A variable that is set but empty counts as unset, so the fallback still applies.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The flush comes before the stream is tested: a short text may sit in the buffer until then, and
// a full disk would otherwise go unnoticed. A file that could not be opened gives false the same
// way.
bool write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    // Options come in pairs of name and value, except --cps, which is accepted and has no effect
    // here. Names are not checked against a list, and a repeated one keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cps") continue;
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) return usage();
        opt[a] = argv[++i];
    }
    // For these two paths the environment wins over the command line.
    const std::string captures = env_or("PSX_OVERLAY_CAPTURES", opt["--captures"]);
    const std::string out_dir = env_or("PSX_OVERLAY_CACHE_DIR", opt["--out-dir"]);
    const std::string include = opt["--runtime-include"];
    const std::string tier = opt.count("--compiler") ? opt["--compiler"] : "gcc";
    if (captures.empty() || out_dir.empty() || include.empty() || (tier != "gcc" && tier != "tcc")) return usage();

    GameConfig config;
    try {
        config = load_game_config(opt.count("--game-toml") ? opt["--game-toml"] : "game.toml");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halcyne-overlay-compile: %s\n", e.what());
        return 2;
    }
    // With 32-bit values the tag takes at most 45 characters, so 64 leave room for it and its
    // terminator.
    char tag[64];
    std::snprintf(tag, sizeof tag, "cg%d_%08x_gc%08x_f%u", PSX_OVERLAY_CODEGEN_VERSION, PSX_OVERLAY_CODEGEN_HASH,
                  overlay_codegen_config_hash(config), PSX_OVERLAY_FLAVOR);
    // Generator version and hash, config hash, flavor, tier and ABI are all part of the path. A
    // change in one of them leads to another folder, so the exists test in the loop below cannot
    // take a module built under other settings for a current one.
    const fs::path folder = fs::path(out_dir) / config.id / tier / PSX_OVERLAY_ARCH_ABI / tag;

    std::ifstream in(captures, std::ios::binary);
    // Having no capture document is not an error: the result line counts nothing and the status is
    // 0.
    if (!in) {
        std::printf("halcyne-overlay-compile: no capture document at %s\nPSX_SHARD_RESULT ok=0 failed=0 skipped=0\n",
                    captures.c_str());
        return 0;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<CaptureWindow> windows;
    u32 skipped = 0;
    std::string error;
    if (!overlay_compile_read_captures(text.str(), &windows, &skipped, &error)) {
        std::printf("halcyne-overlay-compile: %s: %s\nPSX_SHARD_RESULT ok=0 failed=1 skipped=0\n", captures.c_str(),
                    error.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists leaves ec clear. On a real error each window counts as failed,
    // since none can be published.
    if (ec) {
        std::printf("halcyne-overlay-compile: cannot create %s: %s\nPSX_SHARD_RESULT ok=0 failed=%zu skipped=%u\n",
                    folder.c_str(), ec.message().c_str(), windows.size(), skipped);
        return 1;
    }
    // The tcc tier has no search to fall back on. Without --tcc the name is empty, and each window
    // that reaches the compile step is then counted as failed.
    const std::string compiler = tier == "tcc" ? opt["--tcc"] : opt.count("--gcc") ? opt["--gcc"] : psx_find_program("gcc");
    const std::string tmp = env_or("TMPDIR", "/tmp");
    u32 ok = 0, failed = 0;
    for (const CaptureWindow& w : windows) {
        const std::string name = overlay_compile_module_name(w);
        const fs::path target = folder / name;
        // The same bytes were compiled before; a module without its digest (from a build that did
        // not record one) is compiled again, as the loader refuses it.
        const fs::path digest = folder / (name.substr(0, name.size() - 3) + ".digest");
        // A window passed over here adds to none of the three counts. An error while asking reads
        // as "not there", so the window is compiled again.
        if (fs::exists(target, ec) && fs::exists(digest, ec)) continue;
        u32 unpicked = 0;
        const std::vector<PickedFunction> picked = overlay_compile_pick(w, &unpicked);
        // The skipped total mixes units: windows the reader rejected, entries without a return,
        // and functions the generator refused.
        skipped += unpicked;
        ShardSource shard;
        const bool translated = !picked.empty() && overlay_compile_translate(w, picked, &shard);
        for (const std::string& note : shard.notes) std::printf("halcyne-overlay-compile: %s\n", note.c_str());
        skipped += shard.skipped;
        // A window with nothing to compile is not a failure; its functions are already in the
        // skipped count.
        if (!translated) continue;
        const std::string stem = name.substr(0, name.size() - 3);
        // The process id in the temporary names keeps two runs on the same window from writing
        // into each other's files.
        const std::string pid = std::to_string(::getpid());
        const fs::path source = fs::path(tmp) / (stem + "-" + pid + ".cpp");
        // The module and its manifest are built inside the target folder, not in TMPDIR, because a
        // rename cannot cross file systems.
        const fs::path module_tmp = folder / ("." + stem + ".tmp-" + pid);
        const fs::path ranges_tmp = folder / ("." + stem + ".ranges.tmp-" + pid);
        if (compiler.empty() || !write_file(source, shard.source)) {
            std::printf("halcyne-overlay-compile: %s: no compiler or no room for the source\n", name.c_str());
            ++failed;
            continue;
        }
        // No start files: a module runs nothing when it is opened (the loader refuses one that
        // would). tcc knows no -nostartfiles; its -nostdlib leaves them out too.
        const std::vector<std::string> cc = {compiler, "-x", "c++", "-std=c++20", "-O1", "-shared", "-fPIC",
                                             tier == "tcc" ? "-nostdlib" : "-nostartfiles",
                                             "-fvisibility=hidden", "-fno-exceptions", "-fno-rtti", "-w",
                                             "-I", include, "-o", module_tmp.string(), source.string()};
        const PsxChildResult r = psx_run_capture(cc, 4096, 600000);
        fs::remove(source, ec);
        if (r.exit_code != 0 || !write_file(ranges_tmp, shard.ranges)) {
            std::printf("halcyne-overlay-compile: %s did not compile (exit %d)\n%s", name.c_str(), r.exit_code,
                        r.out.c_str());
            fs::remove(module_tmp, ec);
            fs::remove(ranges_tmp, ec);
            ++failed;
            continue;
        }
        // The manifest and the digest first: a module is never seen without them.
        if (!overlay_module_record_digest(module_tmp.string(), target.string())) {
            std::printf("halcyne-overlay-compile: %s: its digest could not be recorded\n", name.c_str());
            fs::remove(module_tmp, ec);
            fs::remove(ranges_tmp, ec);
            ++failed;
            continue;
        }
        // If a rename fails after the digest was recorded, a digest may stay behind without its
        // module. The exists test above asks for both, so a later run compiles that window again.
        fs::rename(ranges_tmp, folder / (stem + ".ranges"), ec);
        if (!ec) fs::rename(module_tmp, target, ec);
        if (ec) {
            fs::remove(module_tmp, ec);
            fs::remove(ranges_tmp, ec);
            ++failed;
            continue;
        }
        ++ok;
        // Output to a pipe is buffered in full, so without the flush a reader would learn of the
        // modules only in bunches or at the end.
        std::printf("PSX_SHARD_PUBLISHED %s\n", target.c_str());
        std::fflush(stdout);
    }
    std::printf("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u\n", ok, failed, skipped);
    // Skipped work does not affect the status; one failed window is enough for 1, even if others
    // were published.
    return failed ? 1 : 0;
}
