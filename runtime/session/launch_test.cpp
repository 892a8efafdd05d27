// The road after the launcher decision, run in-process from a temporary executable folder that
// holds the built BIOS image: the BIOS reset entry reached with the disc in the drive, the exit
// codes of each failing step, and the tables of the steps (load slot, region, exit trace).
#include "runtime/session/launch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/recomp_launcher.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_launcher_netplay_c.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/test/zip_writer.h"
#include "runtime/bus/bus.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/precise_slice.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/message_box.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/png_writer.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/platform/x11_errors.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/savestate/savestate.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_state.h"
#include "runtime/session/test/startup_test_util.h"

// Last: X11's macros (None, Bool, Status) must not meet the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::line_index;
using halcyne_test::ProgramDir;

namespace {

std::string read_all(const fs::path& p);

[[maybe_unused]] testing::Environment* const s_launch_scratch =
    testing::AddGlobalTestEnvironment(new halcyne_test::ScratchWorkingFolder);

// What the dispatch hook saw: the addresses in order, and the machine at the set-up's entry.
std::vector<u32> g_seen;
int g_disc_in_drive = -1;
int g_pal = -1;
bool g_window_at_entry = false;
bool g_sw_renderer_at_entry = false;
bool g_gl_at_entry = false;
bool g_bezel_at_entry = false;
i32 g_applied_ir_at_entry = 0;

int stop_after_setup(CPUState*, u32 phys) {
    g_seen.push_back(phys);
    if (phys == 0x1FC001ACu) {
        g_disc_in_drive = cdrom_has_disc();
        g_pal = (gpu_read_gpustat() >> 20) & 1u;
        g_window_at_entry = g_sdl_window != nullptr;
        g_sw_renderer_at_entry = sdl_renderer != nullptr && sdl_texture != nullptr;
        g_gl_at_entry = g_gl_active != 0 && gr_backend() == 1;
        g_bezel_at_entry = gl_renderer_has_bezel() != 0;
        psx_video_resolution_applied(&g_applied_ir_at_entry, nullptr, nullptr, nullptr);
        psx_request_return_to_lobby();
    }
    return 0;
}

// Whether SDL reaches an X display here (the window tests run under Xvfb).
bool x_display() {
    const bool x11 = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    SDL_Quit();
    return x11;
}

// A program folder with the built BIOS beside it; the working folder is the program's while it
// lives (the exit trace is written there).
// The BIOS is looked for in the program's folder and the folders above it, and the build tree
// holds one (build/bios): a copy meant to have none sits under the system's temporary folder.
struct TmpOutsideTheBuild {
    explicit TmpOutsideTheBuild(bool outside) {
        if (!outside) return;
        if (const char* t = std::getenv("HALCYNE_TEST_TMP")) saved = t;
        ::setenv("HALCYNE_TEST_TMP", fs::temp_directory_path().c_str(), 1);
        set = true;
    }
    ~TmpOutsideTheBuild() {
        if (set && !saved.empty()) ::setenv("HALCYNE_TEST_TMP", saved.c_str(), 1);
        if (set && saved.empty()) ::unsetenv("HALCYNE_TEST_TMP");
    }
    std::string saved;
    bool set = false;
};

// The launcher window of a windowed run presses Play at once: these runs are about the road after it.
int launch_play_at_once(LauncherPlatform*, LauncherModel*, const LauncherTheme*) { return 1; }

struct LaunchDir {
    explicit LaunchDir(const char* name, bool with_bios = true)
        : tmp(!with_bios), p(name), cwd(fs::current_path()) {
        if (with_bios) {
            fs::create_directories(p.dir / "bios");
            fs::copy_file(HALCYNE_BIOS_IMAGE_FILE, p.dir / "bios" / "dazedude.bin");
        }
        fs::current_path(p.dir);
        g_psx_func_override_hook = stop_after_setup;  // no run goes past the BIOS set-up
        g_seen.clear();
        g_disc_in_drive = g_pal = -1;
        g_window_at_entry = g_sw_renderer_at_entry = g_gl_at_entry = g_bezel_at_entry = false;
        launcher_backend_set_test_loop(launch_play_at_once);
    }
    ~LaunchDir() {
        launcher_backend_set_test_loop(nullptr);
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        fs::current_path(cwd);
    }
    fs::path disc(const char* boot_file, const char* name = "game.cue") {
        halcyne_test::TestDisc d;
        d.boot_file = boot_file;
        return d.write(p.dir / "discs" / name).cue;
    }
    TmpOutsideTheBuild tmp;
    ProgramDir p;
    fs::path cwd;
    halcyne_test::EnvScope env;
};

TEST(LaunchRoad, ReachesTheResetEntryWithTheDiscInTheDrive) {
    struct Case {
        const char* boot_file;
        int pal;
    } const cases[] = {{"SLUS_900.00", 0}, {"SLES_900.00", 1}, {"SLPS_900.00", 0}};
    for (const Case& c : cases) {
        LaunchDir d("launch_reset");
        const fs::path cue = d.disc(c.boot_file);
        const ProgramDir::Run r = d.p.run({"--headless", "--disc", cue.string()});
        EXPECT_EQ(r.rc, 0) << r.err;
        ASSERT_GE(g_seen.size(), 2u) << r.out << r.err;
        EXPECT_EQ(g_seen[0], 0x1FC00000u);
        EXPECT_EQ(g_seen[1], 0x1FC001ACu);
        EXPECT_EQ(g_disc_in_drive, 1);
        EXPECT_EQ(g_pal, c.pal) << c.boot_file;
        EXPECT_FALSE(g_window_at_entry);
        const int bios = line_index(r.out, "halcyne runtime: loading BIOS from " + (d.p.dir / "bios" / "dazedude.bin").string());
        const int backend = line_index(r.out, "halcyne: renderer backend requested: software");
        const int headless = line_index(r.out, "halcyne: headless frontend enabled");
        const int plan = line_index(r.out, "halcyne: bios_backend=");
        const int exec = line_index(r.out, "halcyne runtime: executing from PC=0xBFC00000");
        const int done = line_index(r.out, "halcyne runtime: execution completed, PC=0x");
        EXPECT_GE(bios, 0) << r.out;
        EXPECT_LT(bios, backend);
        EXPECT_LT(backend, headless);
        EXPECT_LT(headless, plan);
        EXPECT_LT(plan, exec);
        EXPECT_LT(exec, done);
        EXPECT_EQ(has(r.out, "halcyne: disc region PAL (serial "), c.pal == 1) << r.out;
        EXPECT_TRUE(fs::exists(d.p.dir / "psx_cps_exit_trace.json"));
    }
}

// A launcher that plays with no BIOS chosen (the stand-in window, scripted).
int play_without_bios(const char*, RecompLauncherCSettings* b, const RecompLauncherCGameInfo*, const char*, char*,
                      size_t) {
    b->bios_path[0] = '\0';
    return k_launcher_play;
}

TEST(LaunchRoad, LauncherPlayWithoutABiosBootsTheBuiltInImage) {
    LaunchDir d("launch_launcher_play");
    d.env.set("SDL_VIDEODRIVER", "dummy");
    const fs::path cue = d.disc("SLUS_900.00");
    write_cached_path_in(d.p.dir, "bios.cfg", d.p.dir / "elsewhere.bin");
    recomp_launcher_set_test_window(play_without_bios);
    const ProgramDir::Run r = d.p.run({"--launcher", "--headless", "--disc", cue.string()});
    recomp_launcher_set_test_window(nullptr);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_GE(line_index(r.out, "halcyne runtime: loading BIOS from " + (d.p.dir / "bios" / "dazedude.bin").string()), 0)
        << r.out;
    EXPECT_EQ(g_disc_in_drive, 1);
    EXPECT_EQ(halcyne_test::read_text(d.p.dir / "bios.cfg"), "\n");
    EXPECT_EQ(halcyne_test::read_text(d.p.dir / "disc.cfg"), "discs/game.cue\n");
    EXPECT_TRUE(fs::exists(d.p.dir / "settings.toml"));
}

// Ends a run that would never stop: one that reaches the ROM's halt loop 0xBFC08390 (where a
// boot error spun for ever) or runs too long.
u64 g_dispatches = 0;
bool g_halted = false;
int cap_the_run(CPUState*, u32 phys) {
    g_halted = g_halted || phys == 0x1FC08390u;
    if (g_halted || ++g_dispatches > 20000000u) psx_request_return_to_lobby();
    return 0;
}

// A disc the BIOS cannot boot (its track file cut short after the boot file's header): the boot
// ends in the BIOS's fatal error, and the run ends there with the bad-disc message (on standard
// error when headless) and exit code 8.
TEST(LaunchRoad, ABootThatReachesTheBiosFatalErrorEndsTheRun) {
    LaunchDir d("launch_truncated_track");
    halcyne_test::TestDisc disc;
    disc.boot_file = "TRUNC.EXE";  // after SYSTEM.CNF on the disc
    const HalcyneV4::DiscImageResult written = disc.write(d.p.dir / "discs" / "game.cue");
    u32 cnf_lba = 0;
    for (const HalcyneV4::DiscFileExtent& f : written.files)
        if (f.iso_path == "SYSTEM.CNF") cnf_lba = f.lba;
    ASSERT_GT(cnf_lba, 0u);
    ASSERT_EQ(written.tracks.size(), 1u);
    // The directories stay; SYSTEM.CNF's sector and all after it are gone, and the volume says
    // it ends there too (an image merely cut short is refused before it boots).
    fs::resize_file(written.tracks[0].bin, written.tracks[0].bin_offset + 2352u * cnf_lba);
    {
        std::fstream bin(written.tracks[0].bin, std::ios::in | std::ios::out | std::ios::binary);
        const std::streamoff pvd = static_cast<std::streamoff>(written.tracks[0].bin_offset + 16u * 2352u);
        char mode = 0;
        bin.seekg(pvd + 15);
        bin.read(&mode, 1);
        const u8 size[8] = {static_cast<u8>(cnf_lba), static_cast<u8>(cnf_lba >> 8), static_cast<u8>(cnf_lba >> 16),
                            static_cast<u8>(cnf_lba >> 24), static_cast<u8>(cnf_lba >> 24), static_cast<u8>(cnf_lba >> 16),
                            static_cast<u8>(cnf_lba >> 8), static_cast<u8>(cnf_lba)};
        bin.seekp(pvd + (mode == 2 ? 24 : 16) + 80);
        bin.write(reinterpret_cast<const char*>(size), sizeof size);
        ASSERT_TRUE(bin.good());
    }
    g_psx_func_override_hook = cap_the_run;
    g_dispatches = 0;
    g_halted = false;
    const ProgramDir::Run r = d.p.run({"--headless", "--disc", written.cue.string()});
    EXPECT_FALSE(g_halted) << "the run went on into the halt loop";
    EXPECT_LE(g_dispatches, 20000000u) << "the run did not end at the boot error";
    EXPECT_EQ(r.rc, 8) << r.err;
    EXPECT_TRUE(has(r.err, "Disc Could Not Be Booted: The console's BIOS could not boot the disc (system error B, "
                           "code 38a). Its boot file could not be read"))
        << r.err;
    EXPECT_TRUE(has(r.err, "\n\nSelected:\n" + written.cue.string() + "\n")) << r.err;
    EXPECT_FALSE(has(r.out, "execution completed")) << r.out;
}

// No disc anywhere and no --game, the game's configuration beside the program as the build puts
// it: the run goes on with an empty drive, the BIOS (its shell skipped) finds nothing to boot, and
// the run ends at its boot error with 8, saying that no disc was given (no advice about a file
// there is none of).
TEST(LaunchRoad, NoDiscAnywhereBootsAnEmptyDriveToTheBootError) {
    LaunchDir d("launch_no_disc_anywhere");
    d.p.game_toml("");
    g_psx_func_override_hook = cap_the_run;
    g_dispatches = 0;
    g_halted = false;
    const ProgramDir::Run r = d.p.run({"--headless"});
    EXPECT_FALSE(g_halted) << "the run went on into the halt loop";
    EXPECT_EQ(r.rc, 8) << r.err;
    EXPECT_TRUE(has(r.err, "Disc Could Not Be Booted: The console's BIOS found no disc to boot (system error B, code "
                           "38a). No disc image was given with --disc, remembered in disc.cfg or named in game.toml, "
                           "so the drive is empty.\n\nSelected:\n(no disc)\n\nName a disc image with --disc, or "
                           "choose one in the launcher.\n"))
        << r.err;
    EXPECT_FALSE(has(r.err, "If this is a .cue")) << r.err;
    EXPECT_FALSE(has(r.err, "no disc image selected")) << r.err;
    EXPECT_TRUE(has(r.out, "halcyne runtime: executing from PC=0xBFC00000")) << r.out;
}

TEST(LaunchRoad, ExitCodesOfTheSteps) {
    {
        LaunchDir d("launch_no_disc");
        d.p.game_toml("");
        const ProgramDir::Run r = d.p.run({"--headless", "--game", (d.p.dir / "game.toml").string()});
        EXPECT_EQ(r.rc, 4) << r.err;
        EXPECT_TRUE(has(r.err, "halcyne: no disc image selected; exiting.\n")) << r.err;
        EXPECT_FALSE(has(r.out, "loading BIOS")) << r.out;
    }
    {
        LaunchDir d("launch_missing_disc");
        const ProgramDir::Run r = d.p.run({"--headless", "--disc", (d.p.dir / "nope.cue").string()});
        EXPECT_EQ(r.rc, 5) << r.err;
    }
    {
        LaunchDir d("launch_wrong_disc");
        std::string toml = std::string(halcyne_test::k_game_head);
        toml.insert(toml.find("\n[game]\n") + 8, "strict_disc_id = true\n");
        halcyne_test::write_text(d.p.dir / "game.toml", toml);
        const fs::path cue = d.disc("SLES_123.45");
        const ProgramDir::Run r =
            d.p.run({"--headless", "--game", (d.p.dir / "game.toml").string(), "--disc", cue.string()});
        EXPECT_EQ(r.rc, 6) << r.err;
    }
    {
        LaunchDir d("launch_no_bios", false);
        const fs::path cue = d.disc("SLUS_900.00");
        const ProgramDir::Run r = d.p.run({"--headless", "--disc", cue.string()});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(has(r.err, "halcyne: no BIOS selected; exiting.\n")) << r.err;
    }
    {
        // SDL's dummy video driver has no OpenGL: the game window cannot be made.
        LaunchDir d("launch_no_window");
        d.env.set("SDL_VIDEODRIVER", "dummy");
        d.env.set("SDL_AUDIODRIVER", "dummy");
        const ProgramDir::Run r = d.p.run({"--renderer", "opengl"});
        EXPECT_EQ(r.rc, 11) << r.err;
        EXPECT_TRUE(has(r.err, "SDL_CreateWindow failed: ")) << r.err;
        SDL_Quit();
    }
    {
        // A netplay request is checked and started with the machine up: without a disc whose
        // table of contents is verified it is refused there, before the guest runs (the start
        // failure of a disc that passes: ANetplayLaunchCommitsTheSessionsMods).
        LaunchDir d("launch_netplay");
        const ProgramDir::Run r = d.p.run({"--headless", "--netplay", "--net-peer", "192.0.2.7:7777"});
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_TRUE(has(r.err, "halcyne: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint")) << r.err;
        EXPECT_TRUE(g_seen.empty());
        EXPECT_FALSE(has(r.out, "executing from PC=")) << r.out;
    }
}

// The media step with stand-ins that refuse: the mod commit ends with 10, the BIOS activation
// with 9, each after its line.
bool refuse_commit(const fs::path&, std::string& error, int) {
    error = "the selected mods do not fit this disc";
    return false;
}
bool refuse_activation(const fs::path&) { return false; }

// The process's session count from 0 (the tests before have started sessions of their own).
struct FirstSession {
    FirstSession() : saved(g_session_count) { g_session_count = 0; }
    ~FirstSession() { g_session_count = saved; }
    int saved;
};

struct MediaRun {
    PsxStepResult rc;
    std::string out, err;
    PsxLaunchMedia media;
};
MediaRun run_media(LaunchDir& d, PsxOverlayWorker& worker, const PsxLaunchMediaServices& services = {}) {
    PsxStartupRequest req;
    PsxStartupValues v;
    MediaRun m;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    m.rc = psx_launch_media(req, v, d.p.exe.c_str(), worker, &m.media, services);
    m.out = testing::internal::GetCapturedStdout();
    m.err = testing::internal::GetCapturedStderr();
    return m;
}

TEST(LaunchRoad, RefusedModCommitAndBiosActivation) {
    {
        LaunchDir d("launch_refuse_commit");
        PsxOverlayWorker worker;
        PsxLaunchMediaServices services;
        services.commit_mods = refuse_commit;
        const MediaRun m = run_media(d, worker, services);
        EXPECT_EQ(m.rc, std::optional<int>(10)) << m.err;
        EXPECT_EQ(m.err, "halcyne: cannot launch with selected mods: the selected mods do not fit this disc\n");
        EXPECT_FALSE(has(m.out, "loading BIOS")) << m.out;
    }
    {
        LaunchDir d("launch_refuse_bios");
        FirstSession first;
        PsxOverlayWorker worker;
        PsxLaunchMediaServices services;
        services.activate_bios = refuse_activation;
        const MediaRun m = run_media(d, worker, services);
        const std::string bios = (d.p.dir / "bios" / "dazedude.bin").string();
        EXPECT_EQ(m.rc, std::optional<int>(9)) << m.err;
        EXPECT_TRUE(has(m.out, "halcyne runtime: loading BIOS from " + bios)) << m.out;
        EXPECT_TRUE(has(m.err, "halcyne: BIOS activate failed for " + bios + "\n")) << m.err;
    }
}

// The resolver the mod runtime asks for the mounted disc, as the media step leaves it.
int s_resolver_calls = 0;
bool s_resolver_cleared = false;
void note_resolver(int (*selected)(), const char* (*path)()) {
    ++s_resolver_calls;
    s_resolver_cleared = !selected && !path;
}

TEST(LaunchRoad, EachMachineStartIsANewExecutionWithoutTheEarlierDiscResolver) {
    // A machine started later in the process is a new execution for the VR readiness receipt
    // (0 skipped when the count wraps), and the mod runtime no longer asks the earlier drive for
    // its disc until the new one is up.
    const ModServices& saved = mod_services();
    static ModServices noting;
    noting = saved;
    noting.set_mounted_disc_resolver = note_resolver;
    mod_services_install(noting);
    for (const u64 before : {u64{41}, ~u64{0}}) {
        LaunchDir d("launch_new_execution");
        FirstSession first;
        PsxOverlayWorker worker;
        PsxLaunchMediaServices services;
        services.activate_bios = refuse_activation;
        g_openxr_ready_execution_generation = before;
        s_resolver_calls = 0;
        s_resolver_cleared = false;
        const MediaRun m = run_media(d, worker, services);
        EXPECT_EQ(m.rc, std::optional<int>(9)) << m.err;
        EXPECT_EQ(g_openxr_ready_execution_generation, before == ~u64{0} ? 1u : before + 1) << before;
        EXPECT_EQ(s_resolver_calls, 1);
        EXPECT_TRUE(s_resolver_cleared);
    }
    mod_services_install(saved);
    g_openxr_ready_execution_generation = 0;
}

TEST(LaunchRoad, AFailedOverlayWorkerEndsWithOne) {
    struct Case {
        std::function<void()> body;
        const char* line;
    } const cases[] = {
        {[] { throw std::runtime_error("capture store refused twice"); },
         "halcyne: overlay cache init failed: capture store refused twice\n"},
        // Not a standard exception: still one line and exit 1, never std::terminate.
        {[] { throw 42; }, "halcyne: overlay cache init failed: unknown error\n"},
    };
    for (const Case& c : cases) {
        LaunchDir d("launch_worker");
        PsxOverlayWorker worker;
        worker.start(c.body);
        const MediaRun m = run_media(d, worker);
        EXPECT_EQ(m.rc, std::optional<int>(1)) << c.line;
        EXPECT_EQ(m.err, c.line);
        EXPECT_FALSE(worker.started());
    }
}

TEST(LaunchRoad, ASecondSessionPrintsTheRematchLines) {
    FirstSession session;
    LaunchDir d("launch_second_session");
    const std::string bios = "halcyne runtime: loading BIOS from " + (d.p.dir / "bios" / "dazedude.bin").string();
    const ProgramDir::Run first = d.p.run({"--headless"});
    EXPECT_EQ(first.rc, 0) << first.err;
    EXPECT_TRUE(has(first.out, bios + "\n")) << first.out;
    EXPECT_FALSE(has(first.out, " (rematch)")) << first.out;
    EXPECT_FALSE(has(first.out, "halcyne: rematch BIOS activated")) << first.out;
    const ProgramDir::Run second = d.p.run({"--headless"});
    EXPECT_EQ(second.rc, 0) << second.err;
    EXPECT_TRUE(has(second.out, bios + " (rematch)\n")) << second.out;
    const int line = line_index(second.out, "halcyne: rematch BIOS activated id=");
    ASSERT_GE(line, 0) << second.out;
    EXPECT_GT(line, line_index(second.out, bios));
    EXPECT_TRUE(has(second.out, " bundled=1 deliver_event_ret=0x")) << second.out;
    EXPECT_TRUE(has(second.out, " shell_entry=0x")) << second.out;
}

TEST(LaunchRoadDeathTest, ADiscThatDoesNotMountEndsWithEight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LaunchDir d("launch_mount");
    const fs::path cue = d.disc("SLUS_900.00");
    fs::remove(fs::path(cue).replace_extension(".bin"));
    PsxStartupRequest req;
    PsxStartupValues v;
    PsxLaunchMedia media;
    media.bios_path = d.p.dir / "bios" / "dazedude.bin";
    media.bios_text = media.bios_path.string();
    media.disc_text = cue.string();
    // The warning goes to standard error; under a display its message box would wait for a click.
    const PsxMessageBoxFn old = psx_host_set_message_box_handler([](PsxMessageBoxKind, const char*, const char*) {});
    EXPECT_EXIT(psx_machine_bring_up(req, v, media, d.p.exe.c_str()), testing::ExitedWithCode(8),
                "Disc Could Not Be Mounted: The disc image was found and verified, but the CD-ROM drive could not "
                "mount it");
    psx_host_set_message_box_handler(old);
}

// The bring-up without a disc, its lines captured.
struct BringUpRun {
    PsxStepResult rc;
    std::string out, err;
};
BringUpRun bring_up(LaunchDir& d) {
    PsxStartupRequest req;
    PsxStartupValues v;
    PsxLaunchMedia media;
    media.bios_path = d.p.dir / "bios" / "dazedude.bin";
    media.bios_text = media.bios_path.string();
    BringUpRun r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.rc = psx_machine_bring_up(req, v, media, d.p.exe.c_str());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(LaunchBringUp, SupersampleOverride) {
    struct Case {
        const char* value;
        i32 milli;
        const char* line;  // on standard output
    } const cases[] = {
        {"1.5x", 1500, "halcyne: supersample 1.5x on the internal-resolution target\n"},
        {"4.0001", 4000, "halcyne: supersample 4x on the internal-resolution target\n"},
        {"2", 2000, "halcyne: supersample 2x on the internal-resolution target\n"},
        {"0.5", 1000, "halcyne: PSX_SUPERSAMPLE=0.5 not understood (1.0..4.0)\n"},
        {"5", 1000, "halcyne: PSX_SUPERSAMPLE=5 not understood (1.0..4.0)\n"},
        {"1.5y", 1000, "halcyne: PSX_SUPERSAMPLE=1.5y not understood (1.0..4.0)\n"},
        {"x", 1000, "halcyne: PSX_SUPERSAMPLE=x not understood (1.0..4.0)\n"},
        {"101", 1000, "halcyne: PSX_SUPERSAMPLE=101 not understood (1.0..4.0)\n"},
    };
    for (const Case& c : cases) {
        LaunchDir d("bringup_ss");
        d.env.set("PSX_SUPERSAMPLE", c.value);
        const BringUpRun r = bring_up(d);
        EXPECT_FALSE(r.rc.has_value()) << c.value;
        EXPECT_EQ(g_video_ss_milli, c.milli) << c.value;
        EXPECT_TRUE(has(r.out, c.line)) << c.value << "\n" << r.out;
    }
}

TEST(LaunchBringUp, PostAntiAliasingOverride) {
    struct Case {
        const char* value;
        int mode;  // -1: not set
        bool refused;
    } const cases[] = {{"off", 0, false}, {"fxaa", 1, false}, {"fxaa_hq", 2, false}, {"FXAA", -1, true},
                       {"smaa", -1, true}};
    for (const Case& c : cases) {
        LaunchDir d("bringup_aa");
        d.env.set("PSX_AA_MODE", c.value);
        g_video_post_aa_env = -1;
        const BringUpRun r = bring_up(d);
        EXPECT_EQ(g_video_post_aa_env, c.mode) << c.value;
        const std::string line = std::string("halcyne: PSX_AA_MODE=") + c.value + " not understood (off, fxaa, fxaa_hq)\n";
        EXPECT_EQ(has(r.out, line), c.refused) << c.value << "\n" << r.out;
    }
    g_video_post_aa_env = -1;
}

TEST(LaunchBringUp, ThePrecisionLineSaysWhatWasDecided) {
    // The decision of the precision features (the environment's, a mod's request) is the one
    // the session keeps, and the line names culling and a mod's request.
    struct Case {
        const char* geometry;  // PSX_GEOMETRY_CORRECTION, or null
        const char* culling;   // PSX_PGXP_CULLING, or null
        bool mod;              // a plugin asked for precision
        const char* line;      // on standard output, or null for none
        int geometry_kept, texture_kept;
    } const cases[] = {
        {nullptr, nullptr, false, nullptr, 0, 0},
        {"1", "1", false,
         "halcyne: geometry correction on, perspective texturing off, precise culling (needs an internal resolution of "
         "2x or more to be visible)\n",
         1, 0},
        {nullptr, nullptr, true,
         "halcyne: geometry correction on, perspective texturing on (PGXP mod) (needs an internal resolution of 2x or "
         "more to be visible)\n",
         1, 1},
    };
    for (const Case& c : cases) {
        LaunchDir d("bringup_pgxp");
        d.env.set("PSX_GEOMETRY_CORRECTION", c.geometry ? std::optional<std::string>(c.geometry) : std::nullopt);
        d.env.set("PSX_PGXP_CULLING", c.culling ? std::optional<std::string>(c.culling) : std::nullopt);
        g_video_geometry_correction = g_video_perspective_texturing = 0;
        psx_pgxp_session_reset();
        if (c.mod) pgxp_mod_request(1, 0, 0);
        const BringUpRun r = bring_up(d);
        if (c.line)
            EXPECT_TRUE(has(r.out, c.line)) << r.out;
        else
            EXPECT_FALSE(has(r.out, "halcyne: geometry correction")) << r.out;
        EXPECT_EQ(g_video_geometry_correction, c.geometry_kept) << (c.line ? c.line : "none");
        EXPECT_EQ(g_video_perspective_texturing, c.texture_kept) << (c.line ? c.line : "none");
    }
    // The next tests start from a machine without precision.
    psx_pgxp_session_reset();
    PsxPgxpArmResult off{};
    psx_pgxp_session_arm(&off, nullptr, nullptr);
    g_video_geometry_correction = g_video_perspective_texturing = 0;
}

TEST(LaunchBringUp, TheLookSettingsReachTheRenderer) {
    // The precision depth, colour perspective, seam and depth threshold and the movie chroma, from
    // the settings or their variables, are what the OpenGL back end draws with.
    struct Case {
        const char* depth;  // PSX_PGXP_DEPTH, or null
        const char* colour;
        const char* seam;
        const char* threshold;
        const char* chroma;
        int set_depth, set_colour, set_seam;  // the settings before the variables
        float set_threshold;
        int want_depth, want_colour, want_seam;
        float want_threshold;
        int want_chroma;
    } const cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 4096.0f, 0, 0, 0, 4096.0f, 0},
        {nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 2048.0f, 1, 1, 1, 2048.0f, 0},
        {"1", "1", "2", "512.5", "1", 0, 0, 0, 4096.0f, 1, 1, 2, 512.5f, 1},
        {"0", "0", "0", "0", "0", 1, 1, 2, 100.0f, 0, 0, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        LaunchDir d("bringup_look");
        auto var = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        d.env.set("PSX_PGXP_DEPTH", var(c.depth));
        d.env.set("PSX_PGXP_COLOR", var(c.colour));
        d.env.set("PSX_PGXP_SEAM", var(c.seam));
        d.env.set("PSX_PGXP_DEPTH_THRESHOLD", var(c.threshold));
        d.env.set("PSX_FMV_CHROMA", var(c.chroma));
        g_video_pgxp_depth_buffer = c.set_depth;
        g_video_pgxp_color_correction = c.set_colour;
        g_video_pgxp_seam = c.set_seam;
        g_video_pgxp_depth_threshold = c.set_threshold;
        g_video_fmv_chroma = 0;
        gl_renderer_set_fmv_chroma_smoothing(1 - c.want_chroma);
        const BringUpRun r = bring_up(d);
        const std::string label = std::string(c.depth ? c.depth : "-") + " " + std::to_string(c.set_depth);
        EXPECT_FALSE(r.rc.has_value()) << label;
        EXPECT_EQ(gl_renderer_get_pgxp_depth(), c.want_depth) << label;
        EXPECT_EQ(gl_renderer_get_pgxp_color_perspective(), c.want_colour) << label;
        EXPECT_EQ(gl_renderer_get_pgxp_seam(), c.want_seam) << label;
        EXPECT_FLOAT_EQ(gl_renderer_get_pgxp_depth_threshold(), c.want_threshold) << label;
        EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), c.want_chroma) << label;
    }
    // The next tests start from the defaults.
    g_video_pgxp_depth_buffer = g_video_pgxp_color_correction = g_video_pgxp_seam = g_video_fmv_chroma = 0;
    g_video_pgxp_depth_threshold = 4096.0f;
    gl_renderer_set_pgxp_depth(0);
    gl_renderer_set_pgxp_color_perspective(0);
    gl_renderer_set_pgxp_seam(0);
    gl_renderer_set_pgxp_depth_threshold(4096.0f);
    gl_renderer_set_fmv_chroma_smoothing(0);
}

// A netplay session leaves the OpenGL back end in dual raster; the next session's bring-up puts it
// back to its own pictures.
TEST(LaunchBringUp, EveryBringUpTurnsDualRasterOff) {
    LaunchDir d("bringup_dual");
    gl_renderer_set_cpu_auth_dual(1);
    const BringUpRun r = bring_up(d);
    EXPECT_FALSE(r.rc.has_value());
    EXPECT_EQ(gl_renderer_cpu_auth_dual(), 0);
}

TEST(LaunchBringUp, ScaleLimitOfEachRenderer) {
    struct Case {
        int renderer;
        const char* resolution;
        i32 requested;
    } const cases[] = {
        {2, "8x", 4},  // Vulkan: at most 4
        {1, "8x", 8},  // OpenGL keeps 8 (its limit is 32)
        {0, "8x", 4},  // software: at most 4
        {1, "native", 1},
    };
    for (const Case& c : cases) {
        LaunchDir d("bringup_scale");
        d.env.set("PSX_INTERNAL_RESOLUTION", c.resolution);
        g_video_renderer = c.renderer;
        const BringUpRun r = bring_up(d);
        EXPECT_EQ(g_video_requested_scale, c.requested) << c.renderer << " " << c.resolution << "\n" << r.out;
        char line[96];
        std::snprintf(line, sizeof line, "(reference 240 lines): %dx requested\n", c.requested);
        EXPECT_TRUE(has(r.out, line)) << r.out;
    }
}

TEST(LaunchRoad, AFailedOpenGlContextStillOpensAWindowThroughTheSdlRenderer) {
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    LaunchDir d("launch_window");
    d.env.set("SDL_AUDIODRIVER", "dummy");
    gl_renderer_test_drop_entry_point("glBlendColor");  // a driver without a required call
    const ProgramDir::Run r = d.p.run({"--renderer", "opengl", "--window-title", "launch test"});
    gl_renderer_test_drop_entry_point(nullptr);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(g_window_at_entry);
    EXPECT_TRUE(g_sw_renderer_at_entry) << "no OpenGL context: the software presenter shows the game";
    EXPECT_FALSE(g_gl_at_entry);
    EXPECT_EQ(g_sdl_window, nullptr) << "the window goes at teardown";
    EXPECT_TRUE(has(r.out, "halcyne: renderer backend requested: opengl\n")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: GL pipeline init failed")) << r.out;
}

TEST(LaunchRoad, TheOpenGlRendererDrawsTheGameWindow) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
        SDL_Quit();
        SKIP_OR_FAIL_UNDER_CI("needs an X display");
    }
    SDL_Quit();
    LaunchDir d("launch_gl_window");
    d.env.set("SDL_AUDIODRIVER", "dummy");
    d.env.set("PSX_OVERLAY", "0");  // no in-game menu: nothing but the context takes the boot settings
    g_applied_ir_at_entry = 0;
    const ProgramDir::Run r = d.p.run({"--renderer", "opengl", "--window-title", "launch test"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(g_gl_at_entry) << "the session draws through the OpenGL back end";
    EXPECT_EQ(g_applied_ir_at_entry, 1) << "the boot video settings are taken with the context (native)";
    EXPECT_FALSE(g_sw_renderer_at_entry);
    EXPECT_EQ(g_gl_active, 0) << "the context goes at teardown";
    EXPECT_TRUE(has(r.out, "halcyne: OpenGL context created (")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: GL GPU pipeline ready (")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: GL temporal frame blending disabled (host ")) << r.out;

    // The hidden-context validation mode runs on the same back end.
    const ProgramDir::Run h = d.p.run({"--headless-opengl"});
    EXPECT_EQ(h.rc, 0) << h.err;
    EXPECT_TRUE(g_gl_at_entry);
    EXPECT_TRUE(has(h.out, "halcyne: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n"))
        << h.out;
}

// Blending learns its rates when the window's context is made, before the guest's first frame;
// the hidden validation context never blends. (The first launch of the process: later ones keep
// the first one's blending switch.)
TEST(LaunchRoad, BlendingLearnsItsRatesWithTheContext) {
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    LaunchDir d("launch_gl_blend");
    d.env.set("SDL_AUDIODRIVER", "dummy");
    d.env.set("PSX_FRAME_INTERPOLATION", "1");
    d.env.set("PSX_HOST_REFRESH_HZ", "144");
    const ProgramDir::Run h = d.p.run({"--headless-opengl"});
    EXPECT_EQ(h.rc, 0) << h.err;
    EXPECT_TRUE(has(h.out, "halcyne: GL temporal frame blending disabled (host 0.0 Hz)\n")) << h.out;
    EXPECT_FALSE(has(h.out, "frame blending enabled")) << h.out;
    const ProgramDir::Run b = d.p.run({"--renderer", "opengl", "--window-title", "launch test"});
    EXPECT_EQ(b.rc, 0) << b.err;
    EXPECT_TRUE(g_gl_at_entry);
    EXPECT_TRUE(has(b.out, "halcyne: GL temporal frame blending enabled: 144.0 presents/s from 59.940 guest frames/s"))
        << b.out;
}

// A plugin that names bezel artwork when the session activates the plugins, as the bundled
// bezel package's does.
const ModServices* s_plugins_saved = nullptr;
std::string s_bezel_named;
void activate_plugins_with_bezel() {
    s_plugins_saved->activate_plugins();
    psx_mod_set_bezel_artwork(s_bezel_named.c_str());
}

TEST(LaunchRoad, ThePluginsBezelArtworkIsOnTheOpenGlWindow) {
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    s_plugins_saved = &mod_services();
    static ModServices with_bezel;
    with_bezel = *s_plugins_saved;
    with_bezel.activate_plugins = activate_plugins_with_bezel;
    mod_services_install(with_bezel);
    {
        // Named beside the program: loaded, said, and drawn by the OpenGL presenter.
        LaunchDir d("launch_bezel");
        d.env.set("SDL_AUDIODRIVER", "dummy");
        std::vector<u8> rgba(64 * 48 * 4, 0x80);
        const std::vector<u8> png = psx_png_encode_rgba(rgba.data(), 64, 48);
        fs::create_directories(d.p.dir / "art");
        std::ofstream(d.p.dir / "art" / "frame.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        s_bezel_named = "art/frame.png";
        const ProgramDir::Run r = d.p.run({"--renderer", "opengl"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(g_gl_at_entry);
        EXPECT_TRUE(g_bezel_at_entry) << r.out;
        EXPECT_TRUE(has(r.out, "halcyne: bezel artwork 64x48 from " + (d.p.dir / "art" / "frame.png").string() + "\n"))
            << r.out;
    }
    {
        // A file that is no picture: one line, and the game runs without it.
        LaunchDir d("launch_bezel_bad");
        d.env.set("SDL_AUDIODRIVER", "dummy");
        halcyne_test::write_text(d.p.dir / "frame.png", "not a picture");
        s_bezel_named = (d.p.dir / "frame.png").string();
        const ProgramDir::Run r = d.p.run({"--renderer", "opengl"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_FALSE(g_bezel_at_entry);
        EXPECT_TRUE(has(r.out, "halcyne: bezel artwork not loaded: " + s_bezel_named + "\n")) << r.out;
    }
    mod_services_install(*s_plugins_saved);
    {
        // The last session's artwork is forgotten: with no plugin naming one, none is drawn.
        LaunchDir d("launch_bezel_forgotten");
        d.env.set("SDL_AUDIODRIVER", "dummy");
        std::vector<u8> rgba(64 * 48 * 4, 0x80);
        const std::vector<u8> png = psx_png_encode_rgba(rgba.data(), 64, 48);
        std::ofstream(d.p.dir / "frame.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        g_bezel_path = (d.p.dir / "frame.png").string();
        const ProgramDir::Run r = d.p.run({"--renderer", "opengl"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(g_gl_at_entry);
        EXPECT_FALSE(g_bezel_at_entry);
        EXPECT_FALSE(has(r.out, "halcyne: bezel artwork")) << r.out;
    }
    g_bezel_path.clear();
}

void push_key(SDL_Keycode key, SDL_Scancode sc, Uint16 mods) {
    for (int down = 1; down >= 0; --down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.windowID = SDL_GetWindowID(g_sdl_window);
        e.key.keysym.sym = key;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
}

// What the default keys did, seen from inside the run.
struct DefaultKeys {
    int fullscreen_on = -1, fullscreen_off = -1, volume = -1, fast_forward_on = -1, fast_forward_off = -1;
} g_keys;

// At the first guest dispatch the window is open: keys go through SDL's queue and each guest
// frame's host step drains them, as the guest's vblanks would.
int press_default_keys(CPUState*, u32) {
    if (g_keys.volume >= 0) return 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    gpu_vblank_tick();
    g_keys.fullscreen_on = s_window_fullscreen.mode;
    push_key(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL);
    gpu_vblank_tick();
    g_keys.fullscreen_off = s_window_fullscreen.mode;
    host_volume_adjust(100);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0);
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0);
    gpu_vblank_tick();
    g_keys.volume = host_volume_get();
    push_key(SDLK_F9, SDL_SCANCODE_F9, 0);
    gpu_vblank_tick();
    g_keys.fast_forward_on = psx_presentation_fast_forward();
    push_key(SDLK_F9, SDL_SCANCODE_F9, 0);
    gpu_vblank_tick();
    g_keys.fast_forward_off = psx_presentation_fast_forward();
    psx_request_return_to_lobby();
    return 0;
}

TEST(LaunchRoad, AFirstWindowedStartWritesTheInputFilesAndTheDefaultKeysWork) {
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    LaunchDir d("launch_first_start");
    g_psx_func_override_hook = press_default_keys;
    g_keys = DefaultKeys{};
    d.env.set("SDL_AUDIODRIVER", "dummy");
    d.env.set("PSX_FAST_FORWARD_SPEED", std::nullopt);
    ASSERT_FALSE(fs::exists(d.p.dir / "config.ini"));
    const ProgramDir::Run r = d.p.run({"--renderer", "software"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The launcher runs first and writes the gamepad defaults in its own form, which the runtime
    // reads as it reads its own.
    const std::string input = read_all(d.p.dir / "input.ini");
    EXPECT_EQ(input.rfind("; Halcyne input mapping.", 0), 0u) << input;
    EXPECT_NE(input.find("\n[mapping]\n"), std::string::npos) << input;
    EXPECT_NE(input.find("\ncross     = a\n"), std::string::npos) << input;
    EXPECT_EQ(read_all(d.p.dir / "keybinds.ini").rfind("# Halcyne Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
    EXPECT_EQ(g_keys.fullscreen_on, 1) << "Alt+Return";
    EXPECT_EQ(g_keys.fullscreen_off, 0) << "Ctrl+F";
    EXPECT_EQ(g_keys.volume, 95) << "keypad minus twice, plus once";
    EXPECT_EQ(g_keys.fast_forward_on, 1) << "F9";
    EXPECT_EQ(g_keys.fast_forward_off, 0) << "F9 again";
}

// Closing the game window ends the process with 0 from inside the host frame.
int close_the_window(CPUState*, u32) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(g_sdl_window);
    SDL_PushEvent(&e);
    gpu_vblank_tick();
    std::fputs("the run went on after the window closed\n", stderr);
    std::_Exit(3);
}

TEST(LaunchRoadDeathTest, ClosingTheWindowEndsTheRunCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    LaunchDir d("launch_close");
    d.env.set("SDL_AUDIODRIVER", "dummy");
    const auto run = [&d] {
        g_psx_func_override_hook = close_the_window;
        d.p.run({"--renderer", "software"});
        std::_Exit(4);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// Another program destroys the game window (as `xdotool windowclose` does): the run ends as it
// does when the window is closed, with 0, not through Xlib's exit on the server's BadWindow.
int destroy_the_window_from_outside(CPUState*, u32) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) std::_Exit(5);
    Display* other = XOpenDisplay(nullptr);
    if (!other) std::_Exit(6);
    XDestroyWindow(other, info.info.x11.window);
    XSync(other, False);
    XCloseDisplay(other);
    for (int i = 0; i < 8; ++i) gpu_vblank_tick();
    std::fputs("the run went on after the window was destroyed\n", stderr);
    std::_Exit(3);
}

TEST(LaunchRoadDeathTest, AWindowDestroyedByAnotherProgramEndsTheRunCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    x11_errors_install();  // as the program's entry does, before SDL takes the display
    if (!x_display()) SKIP_OR_FAIL_UNDER_CI("needs an X display");
    for (const char* renderer : {"software", "opengl"}) {
        LaunchDir d("launch_destroyed");
        d.env.set("SDL_AUDIODRIVER", "dummy");
        const auto run = [&d, renderer] {
            g_psx_func_override_hook = destroy_the_window_from_outside;
            d.p.run({"--renderer", renderer});
            std::_Exit(4);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << renderer;
    }
}

// Before the slot files are configured every request is refused. A launch earlier in this process
// configures them for good, so the requests run in a process of their own, which reports each
// mismatch on standard error and exits with 1. Every outcome is the readiness receipt's record.
TEST(LaunchSteps, LoadSlotRequests) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        bool netplay;
        int slot;
        const char* error;      // the receipt's record, null accepted, "-" none made
        const char* out_line;   // on standard output
        const char* err_line;   // on standard error
    } const cases[] = {
        {"3", false, 3, "state_load_request_refused", "", "savestate: not configured\nhalcyne: PSX_LOAD_SLOT=3 could not be staged\n"},
        {"11", false, 11, "state_load_request_refused", "", "savestate: not configured\nhalcyne: PSX_LOAD_SLOT=11 could not be staged\n"},
        {"12", false, -1, "state_load_request_invalid", "", "halcyne: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"},
        {"3x", false, -1, "state_load_request_invalid", "", "halcyne: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n"},
        {"-1", false, -1, "state_load_request_refused", "", "savestate: not configured\nhalcyne: PSX_LOAD_SLOT=-1 could not be staged\n"},
        {"4", true, 4, "state_load_unavailable_netplay",
         "halcyne: PSX_LOAD_SLOT=4 ignored (use the save-state menu after netplay starts)\n", ""},
        {"12", true, -1, "state_load_request_invalid", "", "halcyne: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"},
        {"", false, -1, "-", "", ""},
    };
    const auto requests = [&cases] {
        std::string mismatches;
        const PsxStateHooks saved = g_psx_state_hooks;
        for (const Case& c : cases) {
            halcyne_test::EnvScope env;
            env.set("PSX_LOAD_SLOT", c.value);
            g_psx_state_hooks.netplay_active = c.netplay ? +[] { return 1; } : nullptr;
            const std::string name = std::string(c.value) + (c.netplay ? " (netplay)" : "");
            g_openxr_ready_load_request = {0, 0, 0, -1, nullptr};
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            psx_session_load_slot_request();
            std::fflush(stdout);
            const std::string out = testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            const OpenxrReadyLoadRequest& q = g_openxr_ready_load_request;
            const bool recorded = std::strcmp(c.error ? c.error : "", "-") != 0;
            if (q.sequence != (recorded ? 1u : 0u))
                mismatches += name + ": " + std::to_string(q.sequence) + " requests recorded\n";
            if (recorded && q.slot != c.slot)
                mismatches += name + ": slot " + std::to_string(q.slot) + ", want " + std::to_string(c.slot) + "\n";
            if (recorded && std::strcmp(q.error ? q.error : "(none)", c.error ? c.error : "(none)") != 0)
                mismatches += name + ": error \"" + (q.error ? q.error : "(none)") + "\", want \"" +
                              (c.error ? c.error : "(none)") + "\"\n";
            if (out != c.out_line) mismatches += name + ": standard output \"" + out + "\", want \"" + c.out_line + "\"\n";
            if (err != c.err_line) mismatches += name + ": standard error \"" + err + "\", want \"" + c.err_line + "\"\n";
        }
        g_psx_state_hooks.netplay_active = nullptr;
        std::fputs(mismatches.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(mismatches.empty() ? 0 : 1);
    };
    EXPECT_EXIT(requests(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(psx_load_slot_parse("0"), 0);
    EXPECT_EQ(psx_load_slot_parse("007"), 7);
    EXPECT_EQ(psx_load_slot_parse("+1"), -1);
    EXPECT_EQ(psx_load_slot_parse(" 1"), -1);
}

// The windowed start's deadzones: each clamped to 0..32767, a negative one takes the default (the
// global) or the global (a player); the global then is player 1's, for the paths that read it.
TEST(LaunchSteps, WindowedStartDeadzones) {
    struct Case {
        i32 global, p1, p2;
        i32 want_p1, want_p2, want_global;
    } const cases[] = {
        {3277, 10000, 500, 10000, 500, 10000},
        {3277, 0, 500, 0, 500, 0},
        {-1, -5, -5, 3277, 3277, 3277},
        {8000, -1, 40000, 8000, 32767, 8000},
        {40000, 100, -1, 100, 32767, 100},
    };
    const i32 saved = controller_deadzone;
    const i32 saved_p[2] = {g_players[0].deadzone, g_players[1].deadzone};
    for (const Case& c : cases) {
        controller_deadzone = c.global;
        g_players[0].deadzone = c.p1;
        g_players[1].deadzone = c.p2;
        psx_session_settle_deadzones();
        EXPECT_EQ(g_players[0].deadzone, c.want_p1) << c.global << " " << c.p1 << " " << c.p2;
        EXPECT_EQ(g_players[1].deadzone, c.want_p2) << c.global << " " << c.p1 << " " << c.p2;
        EXPECT_EQ(controller_deadzone, c.want_global) << c.global << " " << c.p1 << " " << c.p2;
    }
    controller_deadzone = saved;
    g_players[0].deadzone = saved_p[0];
    g_players[1].deadzone = saved_p[1];
}

// The normal end's "[slice diag]" line gives the execution core's slice counters.
TEST(LaunchSteps, SliceDiagLineReadsTheCoreCounters) {
    const u64 fired = g_slice_fired, irq = g_slice_irq_taken, dirty = g_dirty_ram_insns_run;
    const u32 pc = g_slice_exit_pc, reason = g_slice_exit_reason, iter = g_slice_exit_iter;
    const u32 disp = g_slice_exit_dispatchable, d = g_slice_exit_dirty, in_text = g_slice_exit_in_text,
              want = g_slice_exit_want;
    g_slice_fired = 12;
    g_slice_irq_taken = 3;
    g_dirty_ram_insns_run = 4567;
    g_slice_exit_pc = 0x80012344u;
    g_slice_exit_reason = 2;
    g_slice_exit_iter = 9;
    g_slice_exit_dispatchable = 1;
    g_slice_exit_dirty = 1;
    g_slice_exit_in_text = 0;
    g_slice_exit_want = 5;
    EXPECT_EQ(psx_slice_diag_line(),
              "halcyne runtime: [slice diag] slice_fired=12 slice_irq_taken=3 dirty_insns=4567 exit_pc=0x80012344 "
              "reason=2 iter=9 dispatchable=1 dirty=1 in_text=0 want=5\n");
    g_slice_fired = fired;
    g_slice_irq_taken = irq;
    g_dirty_ram_insns_run = dirty;
    g_slice_exit_pc = pc;
    g_slice_exit_reason = reason;
    g_slice_exit_iter = iter;
    g_slice_exit_dispatchable = disp;
    g_slice_exit_dirty = d;
    g_slice_exit_in_text = in_text;
    g_slice_exit_want = want;
}

// A plugin's forced controller mode becomes that player's pad mode at session start; a player
// without one keeps the settings' mode.
TEST(LaunchSteps, ModControllerModesBecomeThePlayersPadModes) {
    struct Case {
        i32 override0, override1;
        i32 want0, want1;
    } const cases[] = {{1, -1, 1, 2}, {-1, 1, 2, 1}, {-1, -1, 2, 2}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        PsxStartupValues v;
        v.pad_mode[0] = v.pad_mode[1] = 2;
        g_mod_controller_mode_override[0] = c.override0;
        g_mod_controller_mode_override[1] = c.override1;
        psx_session_take_mod_pad_modes(v);
        EXPECT_EQ(v.pad_mode[0], c.want0) << c.override0 << " " << c.override1;
        EXPECT_EQ(v.pad_mode[1], c.want1) << c.override0 << " " << c.override1;
    }
    g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
}

// Before a netplay start: the session disc must give a TOC fingerprint that passes the game's
// netplay expectation (else one validated earlier serves when no disc is mounted), and a bind
// address must be set; the input player and the slot count are made to fit the two local pads.
TEST(LaunchSteps, NetplayStartNeedsAVerifiedDiscAndABind) {
    ProgramDir p("netplay_prestart");
    const fs::path cue = halcyne_test::TestDisc{}.write(p.dir / "game.cue").cue;
    const HalcyneV4::NetplayDiscExpect saved_expect = g_netplay_disc_expect;
    const std::string saved_fp = g_session_disc_fp;
    struct Case {
        const char* what;
        bool disc;
        int required_tracks;  // the game's netplay expectation (0: any)
        const char* earlier_fp;
        const char* bind;
        bool ok;
        const char* line;  // on standard error
    } const cases[] = {
        {"a verified disc", true, 0, "", "0.0.0.0:7777", true, ""},
        {"a disc the expectation refuses", true, 5, "", "0.0.0.0:7777", false,
         "halcyne: netplay refused \xE2\x80\x94 disc mount not valid for online ("},
        {"no disc, none verified before", false, 0, "", "0.0.0.0:7777", false,
         "halcyne: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint (mount the supported .cue dump)\n"},
        {"no disc, one verified before", false, 0, "ab", "0.0.0.0:7777", true, ""},
        {"an empty bind", true, 0, "", "", false,
         "halcyne: netplay refused \xE2\x80\x94 empty bind (bind='' peer='' session=1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsxStartupValues v;
        if (c.disc) v.current_disc = cue;
        g_netplay_disc_expect = {};
        g_netplay_disc_expect.track_count = c.required_tracks;
        g_session_disc_fp = c.earlier_fp;
        PsxNetplayConfig np;
        psx_netplay_config_defaults(&np);
        psx_netplay_set_address(np.bind, c.bind);
        np.input_player = 5;
        np.slots = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_netplay_prestart(np, v), c.ok);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, std::strlen(c.line)), c.line) << err;
        if (!c.ok) continue;
        EXPECT_EQ(np.input_player, -1);
        EXPECT_EQ(np.slots, 2);
        if (c.disc) {
            EXPECT_EQ(g_session_disc_fp.size(), 64u) << "the session keeps the disc's fingerprint";
        }
    }
    g_netplay_disc_expect = saved_expect;
    g_session_disc_fp = saved_fp;
}

// A netplay session's back end: OpenGL presents over the software rasterizer's VRAM (dual
// raster); Vulkan and software run the software window; each says so.
TEST(LaunchSteps, NetplayRendererBackEnd) {
    struct Case {
        int renderer;
        const char* lines;
        int renderer_after;
        int dual;
    } const cases[] = {
        {1,
         "halcyne: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)\n"
         "halcyne: renderer backend requested: opengl (netplay dual-raster)\n",
         1, 1},
        {2,
         "halcyne: netplay \xE2\x80\x94 Vulkan present not yet CPU-auth; using software window (was vulkan)\n"
         "halcyne: renderer backend requested: software (netplay sim)\n",
         0, 0},
        {0, "halcyne: renderer backend requested: software (netplay sim)\n", 0, 0},
    };
    const int saved = g_video_renderer;
    for (const Case& c : cases) {
        g_video_renderer = c.renderer;
        testing::internal::CaptureStdout();
        psx_select_renderer_backend(true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(has(out, c.lines)) << out;
        EXPECT_EQ(g_video_renderer, c.renderer_after) << c.renderer;
        EXPECT_EQ(gl_renderer_cpu_auth_dual(), c.dual) << c.renderer;
    }
    g_video_renderer = saved;
    gl_renderer_set_cpu_auth_dual(0);
    gr_set_backend(0);
}

// A running shared session enters lockstep once its first tick is admitted.
TEST(LaunchSteps, NetplayLockstepAtTheGuestStart) {
    const int idle = g_idle_skip_enabled, fmv = g_auto_skip_fmv, forced = g_netplay_vsync_forced_off;
    g_idle_skip_enabled = 1;
    g_auto_skip_fmv = 1;
    // A front end that admits the first tick at once.
    const PsxNetplayFrontOps admit{
        [] {}, [] { return 1; }, [] { return 0; }, [] { return 0u; }, [] { return 0; },
        [] { return 0u; }, [] { return 0u; }, [](u32*, u32*, u32*) { return 0; }, [] { return 0; },
        [](const void*) {}, [] { return ""; }, [] { return 0u; }, [] { return ""; }, [] { return 0; },
        [] { return 0; }};
    psx_netplay_set_front_ops(&admit);
    testing::internal::CaptureStdout();
    psx_netplay_enter_lockstep();
    const std::string out = testing::internal::GetCapturedStdout();
    psx_netplay_set_front_ops(nullptr);
    EXPECT_TRUE(has(out, "halcyne: netplay waiting for peer START + tick-0 admit\xE2\x80\xA6\n"
                         "halcyne: netplay \xE2\x80\x94 idle_skip forced off\n"
                         "halcyne: netplay lockstep armed (sim_tick=0, vsync off)\n"))
        << out;
    EXPECT_EQ(g_idle_skip_enabled, 0);
    EXPECT_EQ(g_auto_skip_fmv, 0);
    EXPECT_EQ(g_netplay_vsync_forced_off, 1);
    g_idle_skip_enabled = idle;
    g_auto_skip_fmv = fmv;
    g_netplay_vsync_forced_off = forced;
}

TEST(LaunchSteps, OnlyPalPowersOnPal) {
    EXPECT_EQ(psx_region_is_pal("PAL"), 1);
    for (const char* r : {"NTSC-J", "NTSC-U", "", "pal", "PAL "}) EXPECT_EQ(psx_region_is_pal(r), 0) << r;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExitTrace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(memory_init(HALCYNE_BIOS_IMAGE_FILE), BiosRomLoad::ok);
        fntrace_reset();
        std::memset(&cpu, 0, sizeof cpu);
        cpu.pc = 0x80010000u;
        cpu.gpr[31] = 0x80010123u;
        cpu.gpr[29] = 0x801FFF00u;
        dir = halcyne_test::fresh_dir("exit_trace");
    }
    void TearDown() override { fntrace_reset(); }
    void record(u64 count) {
        for (u64 i = 0; i < count; ++i) {
            const u32 n = static_cast<u32>(i);
            PsxFnTraceEntry& e = g_fntrace_ring[i % PSX_FNTRACE_ENTRIES];
            e = PsxFnTraceEntry{n / 2, 0x80020000u + n * 4, 0x80030000u + n, 0x100u + n, 0x200u + n, 0, 0, 0,
                                0x801FFE00u - n * 8};
        }
        g_fntrace_seq = count;
    }
    // Known words in RAM under the stack pointer, the ones the trace shows.
    void fill_stack() {
        u8* ram = memory_get_ram_ptr();
        for (u32 i = 0; i < 40; ++i) {
            const u32 w = 0xA0000000u + i;
            std::memcpy(ram + 0x1FFEC0 + 4 * i, &w, 4);
        }
    }
    std::string write() {
        EXPECT_TRUE(psx_write_exit_trace(&cpu, (dir / "t.json").c_str()));
        return read_all(dir / "t.json");
    }
    CPUState cpu{};
    fs::path dir;
};

std::string stack_lines(u32 sp, u32 (*value)(u32)) {
    std::string s;
    const u32 start = (sp - 64) & ~3u;
    for (u32 i = 0; i < 40; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", start + 4 * i,
                      value(start + 4 * i), i < 39 ? "," : "");
        s += line;
    }
    return s;
}

// The whole file for a tail (its lines as given) over the filled stack.
std::string trace_golden(const char* seq, const std::string& tail) {
    return std::string("{\n  \"final_pc\": \"0x80010000\",\n  \"final_ra\": \"0x80010123\",\n") +
           "  \"final_sp\": \"0x801FFF00\",\n  \"fntrace_seq\": " + seq + ",\n  \"tail\": [\n" + tail + "  ],\n" +
           "  \"stack\": [\n" + stack_lines(0x801FFF00u, [](u32 a) { return 0xA0000000u + (a - 0x801FFEC0u) / 4; }) +
           "  ]\n}\n";
}

TEST_F(ExitTrace, GoldenWithNoEntries) {
    fill_stack();
    EXPECT_EQ(write(), trace_golden("0", ""));
}

TEST_F(ExitTrace, GoldenWithFiveEntries) {
    fill_stack();
    record(5);
    const std::string tail =
        "    {\"seq\":0,\"frame\":0,\"target\":\"0x80020000\",\"ra\":\"0x80030000\",\"sp\":\"0x801FFE00\","
        "\"a0\":\"0x00000100\",\"a1\":\"0x00000200\"},\n"
        "    {\"seq\":1,\"frame\":0,\"target\":\"0x80020004\",\"ra\":\"0x80030001\",\"sp\":\"0x801FFDF8\","
        "\"a0\":\"0x00000101\",\"a1\":\"0x00000201\"},\n"
        "    {\"seq\":2,\"frame\":1,\"target\":\"0x80020008\",\"ra\":\"0x80030002\",\"sp\":\"0x801FFDF0\","
        "\"a0\":\"0x00000102\",\"a1\":\"0x00000202\"},\n"
        "    {\"seq\":3,\"frame\":1,\"target\":\"0x8002000C\",\"ra\":\"0x80030003\",\"sp\":\"0x801FFDE8\","
        "\"a0\":\"0x00000103\",\"a1\":\"0x00000203\"},\n"
        "    {\"seq\":4,\"frame\":2,\"target\":\"0x80020010\",\"ra\":\"0x80030004\",\"sp\":\"0x801FFDE0\","
        "\"a0\":\"0x00000104\",\"a1\":\"0x00000204\"}\n";
    EXPECT_EQ(write(), trace_golden("5", tail));
}

TEST_F(ExitTrace, GoldenWithTwoHundredEntriesKeepsTheNewest128) {
    fill_stack();
    record(200);
    std::string tail;
    for (u32 n = 72; n < 200; ++n) {
        char line[192];
        std::snprintf(line, sizeof line,
                      "    {\"seq\":%u,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                      "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                      n, n / 2, 0x80020000u + n * 4, 0x80030000u + n, 0x801FFE00u - n * 8, 0x100u + n, 0x200u + n,
                      n < 199 ? "," : "");
        tail += line;
    }
    const std::string text = write();
    EXPECT_EQ(text, trace_golden("200", tail));
    // The two ends of the tail, written out.
    EXPECT_TRUE(has(text, "\"tail\": [\n    {\"seq\":72,\"frame\":36,\"target\":\"0x80020120\",\"ra\":\"0x80030048\","
                          "\"sp\":\"0x801FFBC0\",\"a0\":\"0x00000148\",\"a1\":\"0x00000248\"},\n"))
        << text;
    EXPECT_TRUE(has(text, "{\"seq\":199,\"frame\":99,\"target\":\"0x8002031C\",\"ra\":\"0x800300C7\","
                          "\"sp\":\"0x801FF7C8\",\"a0\":\"0x000001C7\",\"a1\":\"0x000002C7\"}\n  ],\n"))
        << text;
    EXPECT_EQ(count_of(text, "{\"seq\":"), 128u);
}

TEST_F(ExitTrace, StackWordsAreReadWithoutTouchingDevices) {
    // A stack pointer in the I/O area: the words read 0, and no register is read.
    cpu.gpr[29] = 0x1F801840u;
    const std::string text = write();
    EXPECT_TRUE(has(text, stack_lines(0x1F801840u, [](u32) { return 0u; }))) << text;
    // Scratchpad and ROM are read as they are.
    EXPECT_EQ(psx_exit_trace_peek(0xBFC00000u), static_cast<u32>(memory_get_bios_rom()[0]) |
                                                    static_cast<u32>(memory_get_bios_rom()[1]) << 8 |
                                                    static_cast<u32>(memory_get_bios_rom()[2]) << 16 |
                                                    static_cast<u32>(memory_get_bios_rom()[3]) << 24);
    const u32 w = 0x12345678u;
    std::memcpy(memory_get_scratchpad_ptr() + 0x10, &w, 4);
    EXPECT_EQ(psx_exit_trace_peek(0x1F800010u), w);
    EXPECT_FALSE(psx_write_exit_trace(&cpu, (dir / "missing" / "t.json").c_str()));
}


// ---- The launcher's mod screens: a ZIP installed, its feature enabled and Play pressed through
// the provider table, as the launcher does; the game starts with that plan. ----

struct ModsAtStart {
    std::string fingerprint;
    size_t writes = 0;
    int patched_byte = -1;  // user byte 100 of sector 16 as the drive now sees it
    std::string disc;
};
ModsAtStart g_mods_at_start;

int mods_at_setup(CPUState*, u32 phys) {
    if (phys != 0x1FC001ACu) return 0;
    g_mods_at_start.fingerprint = HalcyneV4::mod_runtime_fingerprint();
    g_mods_at_start.writes = HalcyneV4::mod_runtime_internal::state().committed_plan.writes.size();
    PS1::ISOReader reader;
    u8 sector[2048];
    if (reader.Open(g_mods_at_start.disc) &&
        HalcyneV4::mod_runtime_internal::read_effective_user_sector(reader, 16, sector))
        g_mods_at_start.patched_byte = sector[100];
    psx_request_return_to_lobby();
    return 0;
}

std::string g_mods_archive;
std::string g_mods_steps;

int mods_launcher(const char*, RecompLauncherCSettings*, const RecompLauncherCGameInfo* game, const char* disc,
                  char* result, size_t size) {
    const RecompLauncherCModProvider* m = game->mod_provider;
    auto step = [](const char* what, int ok) { g_mods_steps += std::string(what) + (ok ? " ok;" : " failed;"); };
    step("install", m->install(m->user, g_mods_archive.c_str()));
    RecompLauncherCModFeature f;
    const int found = m->feature_count(m->user) == 1 && m->feature_get(m->user, 0, &f);
    step("list", found && std::strcmp(f.feature_id, "f") == 0 && f.enabled == 0);
    step("enable", m->feature_enable(m->user, "pkg", "f", 1));
    step("play", m->commit(m->user, disc));
    if (!*m->error(m->user)) g_mods_steps += "no error;";
    std::snprintf(result, size, "%s", disc);
    return k_launcher_play;
}

// The package of the launcher's mod test: one feature that patches a reserved byte of the
// primary volume descriptor (bytes 88 to 119 are zeros) to 1.
std::string launch_mod_manifest() {
    return "format_version = 13\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n[[target]]\ngame_id = \"*\"\n"
           "[[feature]]\nid = \"f\"\nname = \"F\"\n"
           "[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = " + std::to_string(16 * 2048 + 100) +
           "\nexpected = \"00\"\nreplace = \"01\"\n";
}

// A netplay launch commits for the shared session: without content negotiation a feature that
// patches the disc gives way to a vanilla session. (A run without a transport ends before the
// launcher: only the media step itself gets this far.)
TEST(LaunchRoad, ANetplayLaunchCommitsTheSessionsMods) {
    LaunchDir d("launch_netplay_mods");
    const fs::path cue = d.disc("SLUS_900.00");
    halcyne_test::write_text(d.p.dir / "mods/installed/pkg/1.0.0/manifest.toml", launch_mod_manifest());
    halcyne_test::write_text(d.p.dir / "mods/state.toml",
                             "format_version = 2\n[[feature]]\npackage_id = \"pkg\"\nid = \"f\"\nenabled = true\n");
    std::string err;
    ASSERT_TRUE(HalcyneV4::mod_runtime_initialize(d.p.dir / "mods", "SLUS_900.00", 0, {}, err)) << err;
    PsxStartupRequest req;
    req.disc_path = cue.string();
    req.netplay.enabled = 1;
    PsxStartupValues v;
    PsxOverlayWorker worker;
    PsxLaunchMedia media;
    FirstSession first;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const PsxStepResult rc = psx_launch_media(req, v, d.p.exe.c_str(), worker, &media);
    const std::string out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rc) << err;
    const int cleared = line_index(out, "halcyne: mods cleared for netplay (vanilla session)");
    EXPECT_GE(cleared, 0) << out << err;
    EXPECT_LT(cleared, line_index(out, "halcyne runtime: loading BIOS from "));
    EXPECT_TRUE(HalcyneV4::mod_runtime_internal::state().committed_plan.writes.empty());

    // The whole program: the vanilla session is set up, then the start fails and ends the run
    // before the guest runs.
    d.env.set("PSX_NETPLAY", "1");
    const ProgramDir::Run r = d.p.run({"--headless", "--disc", cue.string()});
    EXPECT_TRUE(has(r.err, "halcyne: netplay start failed")) << r.err;
    EXPECT_TRUE(has(r.out, "halcyne: mods cleared for netplay (vanilla session)")) << r.out;
    EXPECT_FALSE(has(r.out, "executing from PC=")) << r.out;
    EXPECT_EQ(r.rc, 1);
}

// A launcher that hands over a netplay launch for the disc it was given.
int netplay_launcher(const char*, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo*, const char* disc,
                     char* result, size_t size) {
    RecompLauncherCNetplayLaunch& np = settings->netplay_launch;
    np.valid = 1;
    np.slots = 2;
    np.input_player = 0;
    np.delay = 2;
    np.session = 7;
    std::snprintf(np.bind, sizeof np.bind, "0.0.0.0:7777");
    std::snprintf(np.peer, sizeof np.peer, "127.0.0.1:7778");
    std::snprintf(result, size, "%s", disc);
    return k_launcher_play;
}

// A session from the lobby whose start fails goes back to the lobby: the guest does not run and
// the process ends the game session with 0, not with the normal end.
TEST(LaunchRoad, ANetplayLaunchThatCannotStartReturnsToTheLobby) {
    LaunchDir d("launch_netplay_lobby");
    d.env.set("SDL_VIDEODRIVER", "dummy");
    const fs::path cue = d.disc("SLUS_900.00");
    recomp_launcher_set_test_window(netplay_launcher);
    const ProgramDir::Run r = d.p.run({"--launcher", "--headless", "--disc", cue.string()});
    recomp_launcher_set_test_window(nullptr);
    g_netplay_from_lobby = 0;
    EXPECT_TRUE(has(r.out, "halcyne: launcher netplay slot=0 slots=2")) << r.out;
    EXPECT_TRUE(has(r.err, "halcyne: netplay start failed")) << r.err;
    EXPECT_FALSE(has(r.out, "halcyne runtime: execution completed")) << r.out;
    EXPECT_TRUE(g_seen.empty()) << "the guest ran";
    EXPECT_EQ(r.rc, 0) << r.err;
}

TEST(LaunchRoad, ModsChosenInTheLauncherStartWithTheGame) {
    LaunchDir d("launch_launcher_mods");
    d.env.set("SDL_VIDEODRIVER", "dummy");
    const fs::path cue = d.disc("SLUS_900.00");
    const std::string manifest = launch_mod_manifest();
    using namespace HalcyneV4::zip_test;
    const Bytes archive = zip({entry("manifest.toml", text(manifest))});
    g_mods_archive = (d.p.dir / "new-mod.zip").string();
    std::ofstream(g_mods_archive, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
    g_mods_steps.clear();
    g_mods_at_start = {};
    g_mods_at_start.disc = cue.string();
    g_psx_func_override_hook = mods_at_setup;
    recomp_launcher_set_test_window(mods_launcher);
    const ProgramDir::Run r = d.p.run({"--launcher", "--headless", "--disc", cue.string()});
    recomp_launcher_set_test_window(nullptr);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(g_mods_steps, "install ok;list ok;enable ok;play ok;no error;") << r.out << r.err;
    EXPECT_EQ(g_mods_at_start.writes, 1u);
    EXPECT_EQ(g_mods_at_start.fingerprint.size(), 64u);
    EXPECT_EQ(g_mods_at_start.patched_byte, 1) << "the drive reads the plan's disc";
    EXPECT_NE(halcyne_test::read_text(d.p.dir / "mods/state.toml").find("id = \"f\"\nenabled = true"),
              std::string::npos);
}

}  // namespace
