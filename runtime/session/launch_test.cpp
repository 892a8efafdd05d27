// The road after the launcher decision, run in-process from a temporary executable folder that
// holds the built BIOS image: the BIOS reset entry reached with the disc in the drive, the exit
// codes of each failing step, and the tables of the steps (load slot, region, exit trace).
#include "runtime/session/launch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/cdrom/cdrom.h"
#include "runtime/core/bus.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/machine_hooks.h"
#include "runtime/core/scheduler.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::line_index;
using halcyne_test::ProgramDir;

namespace {

// What the dispatch hook saw: the addresses in order, and the machine at the set-up's entry.
std::vector<u32> g_seen;
int g_disc_in_drive = -1;
int g_pal = -1;
bool g_window_at_entry = false;
bool g_sw_renderer_at_entry = false;
bool g_gl_at_entry = false;

int stop_after_setup(CPUState*, u32 phys) {
    g_seen.push_back(phys);
    if (phys == 0x1FC001ACu) {
        g_disc_in_drive = cdrom_has_disc();
        g_pal = (gpu_read_gpustat() >> 20) & 1u;
        g_window_at_entry = g_sdl_window != nullptr;
        g_sw_renderer_at_entry = sdl_renderer != nullptr && sdl_texture != nullptr;
        g_gl_at_entry = g_gl_active != 0 && gr_backend() == 1;
        psx_request_return_to_lobby();
    }
    return 0;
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
        g_window_at_entry = g_sw_renderer_at_entry = g_gl_at_entry = false;
    }
    ~LaunchDir() {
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
    EXPECT_EXIT(psx_machine_bring_up(req, v, media, d.p.exe.c_str()), testing::ExitedWithCode(8),
                "Disc Could Not Be Mounted: The disc image was found and verified, but the CD-ROM drive could not "
                "mount it");
}

TEST(LaunchRoad, AFailedOpenGlContextStillOpensAWindowThroughTheSdlRenderer) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
        SDL_Quit();
        GTEST_SKIP() << "needs an X display";
    }
    SDL_Quit();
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
        GTEST_SKIP() << "needs an X display";
    }
    SDL_Quit();
    LaunchDir d("launch_gl_window");
    d.env.set("SDL_AUDIODRIVER", "dummy");
    const ProgramDir::Run r = d.p.run({"--renderer", "opengl", "--window-title", "launch test"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(g_gl_at_entry) << "the session draws through the OpenGL back end";
    EXPECT_FALSE(g_sw_renderer_at_entry);
    EXPECT_EQ(g_gl_active, 0) << "the context goes at teardown";
    EXPECT_TRUE(has(r.out, "halcyne: OpenGL context created (")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: GL GPU pipeline ready (")) << r.out;

    // The hidden-context validation mode runs on the same back end.
    const ProgramDir::Run h = d.p.run({"--headless-opengl"});
    EXPECT_EQ(h.rc, 0) << h.err;
    EXPECT_TRUE(g_gl_at_entry);
    EXPECT_TRUE(has(h.out, "halcyne: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n"))
        << h.out;
}

TEST(LaunchSteps, LoadSlotRequests) {
    struct Case {
        const char* value;
        int slot;
        const char* error;
        const char* line;  // on standard error, or null
    } const cases[] = {
        {"3", 3, "state_load_request_refused", "halcyne: PSX_LOAD_SLOT=3 could not be staged\n"},
        {"11", 11, "state_load_request_refused", "halcyne: PSX_LOAD_SLOT=11 could not be staged\n"},
        {"12", -1, "state_load_request_invalid", "halcyne: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"},
        {"3x", -1, "state_load_request_invalid", "halcyne: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n"},
        {"-1", -1, "state_load_request_refused", "halcyne: PSX_LOAD_SLOT=-1 could not be staged\n"},
        {"", -1, "", nullptr},
    };
    for (const Case& c : cases) {
        halcyne_test::EnvScope env;
        env.set("PSX_LOAD_SLOT", c.value);
        g_load_slot_record = {-1, ""};
        testing::internal::CaptureStderr();
        psx_session_load_slot_request();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_load_slot_record.slot, c.slot) << c.value;
        EXPECT_STREQ(g_load_slot_record.error, c.error) << c.value;
        EXPECT_EQ(err, c.line ? c.line : "") << c.value;
    }
    EXPECT_EQ(psx_load_slot_parse("0"), 0);
    EXPECT_EQ(psx_load_slot_parse("007"), 7);
    EXPECT_EQ(psx_load_slot_parse("+1"), -1);
    EXPECT_EQ(psx_load_slot_parse(" 1"), -1);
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
            PsxFnTraceEntry& e = g_fntrace_ring[i % PSX_FNTRACE_ENTRIES];
            e = PsxFnTraceEntry{static_cast<u32>(i / 2), 0x80020000u + static_cast<u32>(i) * 4, 0x80030000u, 1, 2,
                                0, 0, 0, 0x801FFE00u};
        }
        g_fntrace_seq = count;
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

TEST_F(ExitTrace, EmptyTailAndTheStackFromRam) {
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < 40; ++i) {
        const u32 w = 0xA0000000u + i;
        std::memcpy(ram + 0x1FFEC0 + 4 * i, &w, 4);
    }
    const std::string want = std::string("{\n  \"final_pc\": \"0x80010000\",\n  \"final_ra\": \"0x80010123\",\n") +
                             "  \"final_sp\": \"0x801FFF00\",\n  \"fntrace_seq\": 0,\n  \"tail\": [\n  ],\n" +
                             "  \"stack\": [\n" +
                             stack_lines(0x801FFF00u, [](u32 a) { return 0xA0000000u + (a - 0x801FFEC0u) / 4; }) +
                             "  ]\n}\n";
    EXPECT_EQ(write(), want);
}

TEST_F(ExitTrace, TailHoldsTheNewestEntriesOldestFirst) {
    record(5);
    std::string text = write();
    EXPECT_TRUE(has(text, "  \"fntrace_seq\": 5,\n  \"tail\": [\n    {\"seq\":0,\"frame\":0,\"target\":\"0x80020000\","
                          "\"ra\":\"0x80030000\",\"sp\":\"0x801FFE00\",\"a0\":\"0x00000001\",\"a1\":\"0x00000002\"},\n"))
        << text;
    EXPECT_TRUE(has(text, "{\"seq\":4,\"frame\":2,\"target\":\"0x80020010\",\"ra\":\"0x80030000\",\"sp\":\"0x801FFE00\","
                          "\"a0\":\"0x00000001\",\"a1\":\"0x00000002\"}\n  ],\n"))
        << text;

    record(200);
    text = write();
    EXPECT_EQ(count_of(text, "{\"seq\":"), 128u);
    EXPECT_TRUE(has(text, "\"tail\": [\n    {\"seq\":72,\"frame\":36,\"target\":\"0x80020120\"")) << text;
    EXPECT_TRUE(has(text, "{\"seq\":199,\"frame\":99,\"target\":\"0x8002031C\"")) << text;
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

}  // namespace
