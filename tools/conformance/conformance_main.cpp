// halcyne-conformance: runs the outside test programs of the console on the whole program and
// compares what they print and leave in VRAM with what they did on real consoles.
//
//   halcyne-conformance --suite DIR --out DIR [--bios ROM] [--jobs N] [--only NAME,...]
//                       [--check LIST] [--write-list LIST] [--software-only]
//
// DIR holds tests.tsv, exe/NAME.exe and expected/NAME.log or NAME.vram.png. Each program gets a
// disc of its own (PSX.EXE behind a SYSTEM.CNF) booted through the BIOS in a process of its own.
// The table goes to standard output and OUT/results.tsv; OUT/NAME.txt is the program's text as
// compared, and a VRAM that differs is drawn to OUT/NAME.vram.png with OUT/NAME.vram-diff.png
// (the differing pixels red). Each program that leaves a VRAM to compare runs a second time with
// the OpenGL renderer at 1x in a hidden context (it needs a display; --software-only leaves that
// run out), its picture read back at the stop and compared with the same dump (OUT/NAME.gl.vram.png
// and OUT/NAME.gl.vram-diff.png). --check fails (status 1) when the run falls below the list's
// figures; --write-list writes this run's figures as a list.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/config/psx_exe.h"
#include "tools/conformance/conformance_compare.h"
#include "tools/conformance/conformance_run.h"
#include "tools/conformance/conformance_list.h"
#include "tools/conformance/conformance_spread.h"
#include "tools/discimage/disc_image.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace conformance;

namespace {

constexpr int k_run_seconds = 600;  // a run that takes longer than this has hung

struct Program {
    std::string name, exe;
    bool has_log = false, has_vram = false;
    bool opengl = false;  // the run with the OpenGL renderer
    u32 entry = 0;
    pid_t pid = 0;
    std::chrono::steady_clock::time_point started;
    fs::path work;
    bool timed_out = false;
    std::string trouble;  // why it could not run
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "halcyne-conformance: %s\nusage: halcyne-conformance --suite DIR --out DIR [--bios ROM] [--jobs N] "
                 "[--only NAME,...] [--check LIST] [--write-list LIST] [--software-only]\n",
                 why);
    std::exit(2);
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A name from the suite's list becomes a file name in the output folder: nothing that could
// reach outside it.
bool plain_name(const std::string& s) {
    return !s.empty() && s[0] != '.' && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

std::vector<Program> read_suite(const fs::path& suite) {
    std::ifstream f(suite / "tests.tsv");
    if (!f) usage(("no tests.tsv in " + suite.string()).c_str());
    std::vector<Program> out;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream s(line);
        for (std::string c; std::getline(s, c, '\t');) cols.push_back(c);
        if (cols.size() < 5) continue;
        if (!plain_name(cols[0]) || !plain_name(cols[2])) {
            std::fprintf(stderr, "halcyne-conformance: tests.tsv: skipped a line whose names are not plain file names: %s\n",
                         line.c_str());
            continue;
        }
        Program p;
        p.name = cols[0];
        p.exe = cols[2];
        p.has_log = cols[3] == "yes";
        p.has_vram = cols[4] == "yes";
        out.push_back(p);
    }
    return out;
}

// The run's environment: the caller's without the switches of the program, so a developer's
// shell does not change what the programs see.
std::vector<std::string> child_environment(const fs::path& work) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("PSX_", 0) == 0 || v.rfind("LNG_", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("HOME=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + work.string());
    env.push_back("XDG_DATA_HOME=" + (work / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (work / "config").string());
    return env;
}

// The program's disc in its work folder; false with the reason in `trouble`.
bool make_disc(const fs::path& suite, Program* p, fs::path* cue) {
    std::string why;
    const fs::path exe = suite / "exe" / p->exe;
    const auto parsed = Halcyne::PS1ExeParser::parse_file(exe.string(), why);
    if (!parsed) {
        p->trouble = exe.string() + ": " + why;
        return false;
    }
    p->entry = parsed->header.entry_point;
    try {
        HalcyneV4::DiscImageSpec spec;
        const std::string raw = read_file(exe);
        spec.files.push_back({"PSX.EXE", std::vector<u8>(raw.begin(), raw.end())});
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n";
        spec.files.push_back({"SYSTEM.CNF", std::vector<u8>(cnf.begin(), cnf.end())});
        *cue = p->work / (p->name + ".cue");
        HalcyneV4::disc_write_image(spec, *cue);
    } catch (const std::exception& e) {
        p->trouble = std::string("disc: ") + e.what();
        return false;
    }
    return true;
}

bool start(const fs::path& suite, const fs::path& bios, Program* p) {
    std::error_code ec;
    fs::remove_all(p->work, ec);
    fs::create_directories(p->work / "cards", ec);
    // The edition's BIOS is found beside the program, as a player's is.
    fs::create_directories(p->work / "bios", ec);
    fs::create_hard_link(bios, p->work / "bios" / "dazedude.bin", ec);
    if (ec) fs::copy_file(bios, p->work / "bios" / "dazedude.bin", ec);
    if (ec) {
        p->trouble = "cannot put the BIOS in " + p->work.string() + ": " + ec.message();
        return false;
    }
    fs::path cue;
    if (!make_disc(suite, p, &cue)) return false;
    char entry[16];
    std::snprintf(entry, sizeof entry, "0x%08X", p->entry);
    std::vector<std::string> args = {"halcyne-conformance", "--run-one", cue.string(), p->work.string(),
                                     (p->work / "run").string(), entry, p->opengl ? "opengl" : "software"};
    std::vector<std::string> env = child_environment(p->work);
    // The OpenGL picture at the console's own size, whatever the session would pick.
    if (p->opengl) env.push_back("PSX_INTERNAL_RESOLUTION=1");
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (p->work / "run.log").string();
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, p->work.c_str());
    const int rc = posix_spawn(&p->pid, "/proc/self/exe", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        p->trouble = std::string("cannot start the run: ") + std::strerror(rc);
        p->pid = 0;
        return false;
    }
    p->started = std::chrono::steady_clock::now();
    return true;
}

void run_all(const fs::path& suite, const fs::path& bios, std::vector<Program*>& programs, int jobs) {
    size_t next = 0, running = 0, finished = 0;
    std::vector<Program*> live;
    while (finished < programs.size()) {
        while (running < static_cast<size_t>(jobs) && next < programs.size()) {
            Program* p = programs[next++];
            if (start(suite, bios, p)) {
                live.push_back(p);
                ++running;
            } else {
                ++finished;
            }
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            auto it = std::find_if(live.begin(), live.end(), [&](Program* p) { return p->pid == done; });
            if (it != live.end()) {
                Program* p = *it;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    char why[64];
                    if (WIFSIGNALED(status))
                        std::snprintf(why, sizeof why, "the run ended on signal %d", WTERMSIG(status));
                    else
                        std::snprintf(why, sizeof why, "the run exited with status %d", WEXITSTATUS(status));
                    if (p->trouble.empty()) p->trouble = p->timed_out ? "the run hung" : why;
                }
                live.erase(it);
                --running;
                ++finished;
                std::fprintf(stderr, "halcyne-conformance: %zu/%zu %s%s\n", finished, programs.size(), p->name.c_str(),
                             p->opengl ? " (OpenGL)" : "");
            }
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        for (Program* p : live)
            if (!p->timed_out && now - p->started > std::chrono::seconds(k_run_seconds)) {
                p->timed_out = true;
                kill(p->pid, SIGKILL);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::map<std::string, std::string> read_run_file(const fs::path& p) {
    std::map<std::string, std::string> out;
    std::ifstream f(p);
    std::string k, v;
    while (f >> k && std::getline(f >> std::ws, v)) out[k] = v;
    return out;
}

bool write_png(const fs::path& path, const std::vector<u8>& rgb) {
    return stbi_write_png(path.string().c_str(), k_vram_width, k_vram_height, 3, rgb.data(), k_vram_width * 3) != 0;
}

// The run's VRAM against the console's dump; the pictures go to OUT/NAME{tag}.vram.png and
// OUT/NAME{tag}.vram-diff.png when it differs. `dithered`: the run's dither marks, or null.
VramDiff compare_dump(const fs::path& suite, const fs::path& out, const Program& p, const std::string& tag,
                      const std::vector<u8>* dithered) {
    const size_t pixels = static_cast<size_t>(k_vram_width) * k_vram_height;
    const std::string raw = read_file(p.work / "run.vram");
    int w = 0, h = 0, n = 0;
    const fs::path ref = suite / "expected" / (p.name + ".vram.png");
    u8* px = stbi_load(ref.string().c_str(), &w, &h, &n, 3);
    VramDiff d;
    if (!px || w != k_vram_width || h != k_vram_height || raw.size() != pixels * 2) {
        d.differ = pixels;
    } else {
        std::vector<u16> v(pixels);
        std::memcpy(v.data(), raw.data(), raw.size());
        const std::vector<u8> ours = vram_rgb(v);
        std::vector<u8> diff;
        d = vram_compare(std::vector<u8>(px, px + pixels * 3), ours, dithered, &diff);
        if (d.differ) {
            write_png(out / (p.name + tag + ".vram.png"), ours);
            write_png(out / (p.name + tag + ".vram-diff.png"), diff);
        }
    }
    if (px) stbi_image_free(px);
    return d;
}

// The line of the run's log that says it went wrong (a fatal halt or a stop), or nothing.
std::string log_trouble(const Program& p) {
    const std::string log = read_file(p.work / "run.log");
    for (const char* mark : {"halcyne: FATAL: ", "the run stopped at "})
        if (const size_t at = log.find(mark); at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
    return {};
}

// The OpenGL run of the program: its picture, or why there is none.
void judge_gl(const fs::path& suite, const fs::path& out, const Program& p, Result* r) {
    const auto run = read_run_file(p.work / "run.run");
    std::string trouble = p.trouble;
    if (trouble.empty()) trouble = log_trouble(p);
    if (trouble.empty() && !(run.count("entered") && run.at("entered") == "1")) trouble = "no entry";
    if (trouble.empty() && run.count("stop") && run.at("stop") == "bios-report") trouble = "stopped in the BIOS's fatal report";
    if (trouble.empty() && (!run.count("renderer") || run.at("renderer") != "1"))
        trouble = "the OpenGL renderer did not draw (no display or no GL context: see " + (p.work / "run.log").string() + ")";
    r->gl_trouble = trouble;
    if (!trouble.empty()) return;
    r->gl_ran = true;
    r->gl_differ = compare_dump(suite, out, p, ".gl", nullptr).differ;
}

Result judge(const fs::path& suite, const fs::path& out, const Program& p) {
    Result r;
    r.name = p.name;
    r.has_log = p.has_log;
    r.has_vram = p.has_vram;
    const auto run = read_run_file(p.work / "run.run");
    r.entered = run.count("entered") && run.at("entered") == "1";
    r.stop = run.count("stop") ? run.at("stop") : "none";
    r.trouble = p.trouble;
    if (r.stop == "bios-report" && r.trouble.empty())
        r.trouble = "stopped in the BIOS's fatal report" + (run.count("report") ? " (" + run.at("report") + ")" : std::string());
    if (std::string why = log_trouble(p); !why.empty()) r.trouble = why;
    const std::vector<std::string> text = normalise_text(read_file(p.work / "run.tty"));
    {
        std::ofstream f(out / (p.name + ".txt"));
        for (const std::string& l : text) f << l << "\n";
    }
    r.fails = fail_lines(text);
    if (p.has_log) {
        const std::vector<std::string> want = normalise_text(read_file(suite / "expected" / (p.name + ".log")));
        r.lines_expected = want.size();
        r.lines_matched = lines_matched(want, text);
        r.text_equal = want == text;
        r.spread = spread_of(p.name);
        if (r.spread != Spread::none) r.lines_in_spread = lines_within_spread(want, text, r.spread);
    }
    if (p.has_vram) {
        r.vram_pixels = static_cast<size_t>(k_vram_width) * k_vram_height;
        const std::string marks = read_file(p.work / "run.dither");
        const std::vector<u8> dithered(marks.begin(), marks.end());
        const VramDiff d = compare_dump(suite, out, p, "", &dithered);
        r.vram_differ = d.differ;
        r.vram_by_dither = d.by_dither;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--run-one") == 0) {
        RunOne one;
        one.disc = argv[2];
        one.work = argv[3];
        one.out_prefix = argv[4];
        one.entry = static_cast<u32>(std::strtoul(argv[5], nullptr, 0));
        one.opengl = std::strcmp(argv[6], "opengl") == 0;
        return run_one(one);
    }
    fs::path suite, out, bios, check, write_list;
#ifdef HALCYNE_BIOS_IMAGE_FILE
    bios = HALCYNE_BIOS_IMAGE_FILE;
#endif
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::set<std::string> only;
    bool software_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        if (a == "--suite" && has) suite = argv[++i];
        else if (a == "--out" && has) out = argv[++i];
        else if (a == "--bios" && has) bios = argv[++i];
        else if (a == "--check" && has) check = argv[++i];
        else if (a == "--write-list" && has) write_list = argv[++i];
        else if (a == "--software-only") software_only = true;
        else if (a == "--jobs" && has) jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && has) {
            std::stringstream s(argv[++i]);
            for (std::string n; std::getline(s, n, ',');) only.insert(n);
        } else usage(("unknown argument " + a).c_str());
    }
    if (suite.empty() || out.empty()) usage("--suite and --out are needed");
    if (bios.empty() || !fs::exists(bios)) usage("no BIOS image: give one with --bios");
    std::error_code ec;
    suite = fs::absolute(suite, ec);
    out = fs::absolute(out, ec);
    bios = fs::absolute(bios, ec);
    fs::create_directories(out, ec);
    if (ec) usage(("cannot make " + out.string() + ": " + ec.message()).c_str());

    std::vector<Program> all = read_suite(suite);
    std::vector<Program*> chosen;
    for (Program& p : all) {
        if (!only.empty() && !only.count(p.name)) continue;
        p.work = out / "runs" / p.name;
        chosen.push_back(&p);
    }
    for (const std::string& n : only)
        if (std::none_of(all.begin(), all.end(), [&](const Program& p) { return p.name == n; }))
            usage(("no program " + n + " in the suite").c_str());
    // The OpenGL runs beside the software ones, in folders of their own.
    std::vector<Program> gl_runs;
    gl_runs.reserve(chosen.size());
    if (!software_only)
        for (const Program* p : chosen)
            if (p->has_vram) {
                Program g = *p;
                g.opengl = true;
                g.work = out / "runs-gl" / p->name;
                gl_runs.push_back(g);
            }
    std::vector<Program*> runs = chosen;
    for (Program& g : gl_runs) runs.push_back(&g);
    run_all(suite, bios, runs, jobs);

    std::vector<Result> results;
    for (const Program* p : chosen) {
        results.push_back(judge(suite, out, *p));
        for (const Program& g : gl_runs)
            if (g.name == p->name) judge_gl(suite, out, g, &results.back());
    }
    const std::string table = results_table(results);
    std::fputs(table.c_str(), stdout);
    std::ofstream(out / "results.tsv") << results_tsv(results);
    if (!write_list.empty()) std::ofstream(write_list) << list_of(results);
    if (!check.empty()) {
        std::string why;
        const auto list = read_list(read_file(check), &why);
        if (!list) usage((check.string() + ": " + why).c_str());
        const std::vector<std::string> broken = check_against(*list, results, only.empty(), !software_only);
        if (software_only)
            std::fprintf(stderr, "halcyne-conformance: the software rasterizer alone: the OpenGL figures are not judged\n");
        for (const std::string& b : broken) std::fprintf(stderr, "halcyne-conformance: %s\n", b.c_str());
        if (!broken.empty()) return 1;
        std::printf("halcyne-conformance: every figure of %s holds\n", check.string().c_str());
    }
    return 0;
}
