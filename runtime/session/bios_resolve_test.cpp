/*
 * Checks how a BIOS image is found, matched, activated and explained to the player, both at run
 * time and through the launcher's verdict and preparation calls. A steerable module service
 * replaces the loader's own before main runs, so a test decides through g_modules whether a retail
 * image can be built, is cached or fails. The base fixture supplies a fresh folder tree, a reset
 * back-end registry and restored session globals; tests then register synthetic images and read
 * back paths, message boxes, dialog calls and the active back end. The launcher fixture adds a
 * controlled program path. Expectations inside a test often build on files and boxes left by its
 * earlier steps, so their order matters.
 */
#include "runtime/session/bios_resolve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "launcher/recomp_launcher_c.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/bios_config.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_module.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_state.h"
#include "runtime/session/test/media_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::BoxRecorder;
using halcyne_test::ScriptedDialog;

// ---- A module service that the tests steer, installed in place of the loader's own ----
namespace {
// Shared between the captureless service functions below and the tests. The defaults describe a
// build that cannot make modules: unsupported, uncached, and failing when asked. The fixture
// assigns a fresh FakeModules before and after a test, so no setting leaks into the next one.
struct FakeModules {
    bool supported = false;
    bool cached = false;
    psx_bios_backend* built = nullptr;  // null: the build fails with `error`
    std::string error = "not built yet";
    // Counts failed requests as well as successful ones, so an unchanged value proves that a code
    // path never asked for a module.
    int acquires = 0;
    std::string last_exe_dir;
    PsxBiosModuleProgressFn progress = nullptr;
    void* progress_context = nullptr;
} g_modules;

// The entries are, in order: can this folder build modules, is this image cached, acquire a
// module, and set the progress callback. They are plain function pointers, which is why their
// state sits in g_modules instead of in captures. Support needs a non-empty executable folder as
// well as the flag.
const PsxBiosModuleService k_fake_modules = {
    [](const char* exe_dir) { return g_modules.supported && exe_dir && *exe_dir ? 1 : 0; },
    [](const char*, const char*) { return g_modules.cached ? 1 : 0; },
    [](const char*, const char* exe_dir, int build, char* error, size_t size) -> psx_bios_backend* {
        ++g_modules.acquires;
        g_modules.last_exe_dir = exe_dir ? exe_dir : "";
        // One fixed progress step is reported before the outcome is known, so a failing build
        // reports it too. A caller that relays progress sees exactly this 0.5 from the service.
        if (g_modules.progress) g_modules.progress(g_modules.progress_context, 0.5f, "compiling");
        // Without the build flag even a configured module is withheld, and the call then ends in
        // the error text like any failed build.
        if (g_modules.built && build) return g_modules.built;
        // The copy is cut to the caller's size and terminated, which PreparationFailures relies on
        // to see truncation.
        std::snprintf(error, size, "%s", g_modules.error.c_str());
        return nullptr;
    },
    [](PsxBiosModuleProgressFn callback, void* context) {
        g_modules.progress = callback;
        g_modules.progress_context = context;
    },
};
// Installed for every test of this program.
[[maybe_unused]] const bool s_fake_modules_installed = [] {
    // Runs during static initialization. g_modules and k_fake_modules are defined earlier in this
    // file, so both are ready by the time the service is installed.
    psx_bios_module_set_service_for_tests(&k_fake_modules);
    return true;
}();

}  // namespace

namespace {

// 512 KiB, 512 * 1024 bytes. The texts checked below print it as "512 KB".
constexpr u32 k_bios_size = 524288;

// A synthetic image with its descriptor and back end. The bytes are a pattern chosen by the seed,
// so different seeds stand for different BIOS images without needing a dump.
struct TestBios {
    std::vector<u8> bytes;
    psx_bios_image_desc desc{};
    psx_bios_backend backend{};

    TestBios(u32 seed, const char* id, u32 bundled) : bytes(halcyne_test::pattern_bytes(k_bios_size, seed)) {
        desc.size = k_bios_size;
        // The CRC is computed from the pattern itself, so a file written from these bytes matches
        // this descriptor, and a file with one bit flipped does not.
        desc.crc32 = crc32_compute(bytes.data(), bytes.size());
        desc.image_id = id;
        desc.bundled = bundled;
        // Points into this same object. A copied TestBios would still refer to the descriptor of
        // the one it was copied from, so register the original and keep it alive while it is in
        // use.
        backend.image = &desc;
    }
};

// The tree is root/pkg/app for the executable and root/cwd for the working folder. Keeping them
// apart lets a returned path show which of the two searches found the file.
class BiosResolve : public ::testing::Test {
protected:
    void SetUp() override {
        root = halcyne_test::fresh_dir("bios");
        exe = root / "pkg" / "app";
        fs::create_directories(exe);
        fs::create_directories(root / "cwd");
        // Saved before the change below; TearDown needs it to bring the process back, since the
        // working folder is shared by all tests of the program.
        old_cwd = fs::current_path();
        fs::current_path(root / "cwd");
        // Tests choose their own back ends, and the number and kind registered decides the
        // behaviour: none means a set-up host, only a bundled one means a build that ignores
        // choices.
        psx_bios_registry_reset();
        g_modules = FakeModules{};
        saved_rel = s_bundled_bios_rel;
        saved_allowed = s_dazedude_allowed;
        saved_name = s_picker_game_name;
        // An empty folder keeps known retail images from counting as buildable. Tests that want
        // them set this themselves, or let resolve() fill it in.
        s_bios_exe_dir.clear();
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        psx_bios_registry_reset();
        g_modules = FakeModules{};
        s_bundled_bios_rel = saved_rel;
        s_dazedude_allowed = saved_allowed;
        s_picker_game_name = saved_name;
        s_bios_exe_dir.clear();
    }

    // The ASSERT stops only this helper, not the test that calls it, but the failure is still
    // recorded.
    void register_builtin() { ASSERT_EQ(psx_bios_register(&builtin.backend), 1); }
    void register_user() { ASSERT_EQ(psx_bios_register(&user.backend), 1); }
    // The built-in image where the program looks for it.
    fs::path install_builtin() {
        fs::path p = exe / "bios" / "dazedude.bin";
        halcyne_test::write_file(p, builtin.bytes);
        return p;
    }
    fs::path put(const fs::path& p, const std::vector<u8>& bytes) {
        halcyne_test::write_file(p, bytes);
        return p;
    }
    // Pattern bytes adjusted until their CRC32 is the wanted one. Size and CRC are what identify a
    // known image here, so this passes for a retail dump while holding none of its contents.
    std::vector<u8> retail_image(u32 crc) {
        std::vector<u8> b = halcyne_test::pattern_bytes(k_bios_size, 99);
        halcyne_test::force_crc32(b, crc);
        return b;
    }
    // The flag tells a path the player chose from a default text. The two are treated differently:
    // a default text gives way to bios.cfg, as CandidateFallbackAndPromptOrder shows.
    fs::path resolve(const char* given, bool explicit_choice) {
        return resolve_bios_for_runtime_in(exe, given, explicit_choice);
    }

    // The third argument marks the image as bundled. Registering only this one makes a
    // built-in-only build; adding the other makes a build that also accepts a player's file.
    TestBios builtin{1, "DAZEDUDE", 1};
    TestBios user{2, "USERBIOS", 0};
    fs::path root, exe, old_cwd;
    std::string saved_rel, saved_name;
    bool saved_allowed = true;
};

}  // namespace

// The token is the stem without its extension, cut after the last dash if there is one. Thus
// a-b-c5501.rom gives C5501, a name without a dash gives its whole stem, and the dot in dir.v2/x
// belongs to the folder, so the token is X.
TEST(BiosModelToken, StemAfterLastDashUpperCased) {
    const struct {
        const char* path;
        const char* token;
    } cases[] = {
        {"bios/scph-1001.bin", "1001"}, {"SCPH1001.BIN", "SCPH1001"}, {"psx-1001.bin", "1001"},
        {"dump-.bin", ""},              {"a-b-c5501.rom", "C5501"},  {"dir.v2/x", "X"},
    };
    for (const auto& c : cases) EXPECT_EQ(HalcyneV4::bios_model_token(c.path), c.token) << c.path;
}

TEST_F(BiosResolve, TypedPathFollowsTheModelTokenAndTheExecutableFolder) {
    // bios/scph-1001.bin names token 1001; SCPH1001.rom has token SCPH1001: no match.
    halcyne_test::write_text(exe / "bios" / "SCPH1001.rom", "x");
    // The asked-for file does not exist either, so the path comes back unchanged instead of empty.
    EXPECT_EQ(HalcyneV4::resolve_bios_rom(exe / "bios" / "scph-1001.bin"), exe / "bios" / "scph-1001.bin");
    halcyne_test::write_text(exe / "bios" / "psx-1001.bin", "x");
    // Now psx-1001.bin shares the token 1001 and replaces the missing name, although the text
    // before the dash differs.
    EXPECT_EQ(HalcyneV4::resolve_bios_rom(exe / "bios" / "scph-1001.bin"), exe / "bios" / "psx-1001.bin");
    // A name ending in a dash has no token and matches nothing.
    EXPECT_EQ(HalcyneV4::resolve_bios_rom(exe / "bios" / "dump-.bin"), exe / "bios" / "dump-.bin");
    // The "bios" subfolder of the path's folder is searched too.
    EXPECT_EQ(HalcyneV4::resolve_bios_rom(exe / "x-1001.bin"), exe / "bios" / "psx-1001.bin");

    // No text means no path at all, unlike a text that is not found, which is handed back at the
    // end of this test.
    EXPECT_EQ(resolve_bios_path_in(exe, nullptr), fs::path());
    EXPECT_EQ(resolve_bios_path_in(exe, ""), fs::path());
    // Relative texts: the working folder first, then at and above the executable's folder.
    halcyne_test::write_text(root / "cwd" / "here.bin", "x");
    EXPECT_EQ(resolve_bios_path_in(exe, "here.bin"), root / "cwd" / "here.bin");
    // The working folder has no such file, so the search moves on to the executable's folder.
    EXPECT_EQ(resolve_bios_path_in(exe, "bios/psx-1001.bin"), exe / "bios" / "psx-1001.bin");
    halcyne_test::write_text(root / "pkg" / "shared" / "up.bin", "x");
    // Found one level up: the executable is in pkg/app, the file in pkg/shared.
    EXPECT_EQ(resolve_bios_path_in(exe, "shared/up.bin"), root / "pkg" / "shared" / "up.bin");
    // By token from a folder above the executable.
    halcyne_test::write_text(root / "pkg" / "roms" / "SCPH5501.BIN", "x");
    // Where names are case-sensitive the exact spelling is absent, but both stems give the token
    // SCPH5501, so the file on disk is returned with its own spelling.
    EXPECT_EQ(resolve_bios_path_in(exe, "roms/scph5501.bin"), root / "pkg" / "roms" / "SCPH5501.BIN");
    halcyne_test::write_text(root / "pkg" / "halcyne-v4" / "bios" / "v4.bin", "x");
    // The file lies below an extra halcyne-v4 folder that the text does not mention; the search
    // tries that subfolder on its way up.
    EXPECT_EQ(resolve_bios_path_in(exe, "bios/v4.bin"), root / "pkg" / "halcyne-v4" / "bios" / "v4.bin");
    // Nothing found: an absolute text as it is, a relative one unchanged.
    EXPECT_EQ(resolve_bios_path_in(exe, (root / "none.bin").c_str()), root / "none.bin");
    EXPECT_EQ(resolve_bios_path_in(exe, "nowhere/none.bin"), fs::path("nowhere/none.bin"));
}

TEST_F(BiosResolve, MatchingAFileReadsOnlyASmallRegularFile) {
    register_builtin();
    // Marker values: an output that still holds them afterwards was not written by the call.
    u32 crc = 0xDEADBEEFu;
    u64 size = 77;
    // Opened but empty: the size is reported, the CRC never computed.
    fs::path empty = put(exe / "empty.bin", {});
    EXPECT_EQ(bios_backend_for_file(empty, &crc, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(crc, 0xDEADBEEFu);
    // A huge file is refused unread: the size is known, no CRC.
    fs::path huge = exe / "huge.bin";
    { std::ofstream(huge, std::ios::binary); }
    // Gives the file a length of 1 GiB without writing that much data, so the size limit can be
    // tested cheaply.
    fs::resize_file(huge, 1ull << 30);
    EXPECT_EQ(bios_backend_for_file(huge, &crc, &size), nullptr);
    EXPECT_EQ(size, 1ull << 30);
    EXPECT_EQ(crc, 0xDEADBEEFu);
    // A folder or a missing file is never opened: the outputs keep their values.
    size = 5;
    EXPECT_EQ(bios_backend_for_file(exe, &crc, &size), nullptr);
    EXPECT_EQ(bios_backend_for_file(exe / "missing.bin", &crc, &size), nullptr);
    EXPECT_EQ(size, 5u);
    // The exact image matches; one changed byte does not, but its CRC is reported.
    fs::path good = install_builtin();
    EXPECT_EQ(bios_backend_for_file(good, &crc, &size), &builtin.backend);
    EXPECT_EQ(crc, builtin.desc.crc32);
    std::vector<u8> changed = builtin.bytes;
    // Flips a single bit and leaves the size alone, so only the CRC can tell this file from the
    // registered image.
    changed[100] ^= 1;
    fs::path bad = put(exe / "bad.bin", changed);
    EXPECT_EQ(bios_backend_for_file(bad, &crc, &size), nullptr);
    EXPECT_EQ(crc, crc32_compute(changed.data(), changed.size()));
    EXPECT_EQ(size, k_bios_size);
}

// The text depends on three things: the registered back ends, whether modules can be built, and
// whether the executable's folder is known. The bundled image is not listed beside others; alone,
// it yields the sentence about shipping its own BIOS.
TEST_F(BiosResolve, AcceptedImagesText) {
    register_builtin();
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    // Retail builds count only once the executable folder is known.
    g_modules.supported = true;
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    s_bios_exe_dir = exe.string();
    EXPECT_EQ(bios_accepted_images(),
              "SCPH-1001 (512 KB, built on first use), SCPH-5500 (512 KB, built on first use), SCPH-5501 (512 KB, "
              "built on first use), SCPH-5552 (512 KB, built on first use)");
    // A registered retail module is listed once, by its id.
    TestBios retail{3, "SCPH-5500", 0};
    ASSERT_EQ(psx_bios_register(&retail.backend), 1);
    register_user();
    // SCPH-5500 has moved to the front without the "built on first use" note, because registered
    // images come first. The three remaining known models follow, and the bundled DAZEDUDE is left
    // out.
    EXPECT_EQ(bios_accepted_images(),
              "SCPH-5500 (512 KB), USERBIOS (512 KB), SCPH-1001 (512 KB, built on first use), SCPH-5501 (512 KB, "
              "built on first use), SCPH-5552 (512 KB, built on first use)");
    g_modules.supported = false;
    // Without module support only the registered images are left.
    EXPECT_EQ(bios_accepted_images(), "SCPH-5500 (512 KB), USERBIOS (512 KB)");
    EXPECT_STREQ(psx_expected_bios_label(), "SCPH1001.BIN");
}

TEST_F(BiosResolve, RefusedFileShowsItsSizeAndCrc) {
    BoxRecorder boxes;
    register_builtin();
    register_user();
    // The CRC32 of no bytes is 0, hence 00000000 in the text. Here the message prints a CRC for an
    // empty file, whereas bios_backend_for_file leaves its CRC output untouched.
    EXPECT_FALSE(validate_bios_for_launch(put(exe / "zero.bin", {})));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, PsxMessageBoxKind::Warning);
    EXPECT_EQ(boxes.boxes()[0].title, "BIOS Mismatch");
    EXPECT_EQ(boxes.boxes()[0].text,
              "That BIOS (0 bytes, CRC32 00000000) is not an image this build was compiled from.\n\nThis build "
              "accepts: USERBIOS (512 KB)\n\nThe compiled-in code would execute against mismatched data and crash.");
    EXPECT_EQ(psx_bios_active, nullptr) << "a refused file activates nothing";

    std::vector<u8> other = halcyne_test::pattern_bytes(1000, 5);
    EXPECT_FALSE(validate_bios_for_launch(put(exe / "other.bin", other)));
    char expect[64];
    std::snprintf(expect, sizeof expect, "That BIOS (1000 bytes, CRC32 %08X)", crc32_compute(other.data(), 1000));
    // A result of 0 from rfind with start 0 means the text begins with the expected words; the
    // rest of the message was checked above.
    EXPECT_EQ(boxes.boxes()[1].text.rfind(expect, 0), 0u) << boxes.boxes()[1].text;

    EXPECT_TRUE(validate_bios_for_launch(put(exe / "user.bin", user.bytes)));
    EXPECT_EQ(psx_bios_active, &user.backend);
    // Still two boxes, so an accepted file is activated without any message.
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST_F(BiosResolve, KnownRetailImageIsBuiltOnce) {
    BoxRecorder boxes;
    register_builtin();
    // Its descriptor carries the CRC of pattern 4, not that of the dump. The dump therefore
    // reaches the module service by its known CRC and not by matching this back end.
    TestBios module{4, "SCPH-5501", 0};
    fs::path dump = put(exe / "scph5501.bin", retail_image(0x8D8CB7E4u));
    // Both this folder and the supported flag are needed before a known retail image is treated as
    // buildable.
    s_bios_exe_dir = exe.string();
    g_modules.supported = true;
    g_modules.built = &module.backend;

    EXPECT_TRUE(validate_bios_for_launch(dump));
    EXPECT_EQ(psx_bios_active, &module.backend);
    EXPECT_EQ(g_modules.last_exe_dir, exe.string());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, PsxMessageBoxKind::Information);
    EXPECT_EQ(boxes.boxes()[0].title, "Preparing your BIOS");
    EXPECT_EQ(boxes.boxes()[0].text,
              "SCPH-5501 is not part of this build, so it will be compiled from your own image now. This happens "
              "once and can take a minute; the game starts when it finishes.");

    // Cached: no notice. A failed build explains itself.
    g_modules.cached = true;
    g_modules.built = nullptr;
    g_modules.error = "no shipped profile matches this image (size/CRC)";
    EXPECT_FALSE(validate_bios_for_launch(dump));
    // One notice from the first launch plus the failure box. The cached state suppressed a second
    // notice, even though the build then failed.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].title, "BIOS Not Prepared");
    EXPECT_EQ(boxes.boxes()[1].text,
              "Could not build a backend for this BIOS: no shipped profile matches this image (size/CRC)\n\nSee the "
              "log beside the executable. Clear the BIOS field to play on the bundled DazeDUDE.");

    // Without a supported build the same dump is a plain mismatch, and nothing is acquired.
    g_modules.supported = false;
    // Remembered here because the two validations above have already counted; only the difference
    // matters.
    const int acquires = g_modules.acquires;
    EXPECT_FALSE(validate_bios_for_launch(dump));
    EXPECT_EQ(boxes.boxes().back().title, "BIOS Mismatch");
    EXPECT_EQ(g_modules.acquires, acquires);
}

TEST_F(BiosResolve, SetupHostWithoutBackEnds) {
    BoxRecorder boxes;
    EXPECT_EQ(resolve(nullptr, false), fs::path());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Setup host \xE2\x80\x94 finish Generate & rebuild");
    // The folder is recorded even when nothing can be resolved, so later calls that read it know
    // where the program lives.
    EXPECT_EQ(s_bios_exe_dir, exe.string());
}

TEST_F(BiosResolve, BuiltInOnlyBuildIgnoresChoicesAndUsesTheBundledImage) {
    BoxRecorder boxes;
    register_builtin();
    const fs::path bundled = install_builtin();
    const fs::path chosen = put(exe / "chosen.bin", user.bytes);
    // Remembers the same file in bios.cfg as well, so the test covers both ways a choice can
    // arrive; neither may displace the bundled image.
    write_cached_path_in(exe, "bios.cfg", chosen);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve(chosen.c_str(), true), bundled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halcyne: this edition runs its built-in BIOS; ignoring --bios " + chosen.string() + "\n");
    EXPECT_EQ(psx_bios_active, &builtin.backend);
    EXPECT_TRUE(boxes.boxes().empty());
    // Without a choice nothing is said.
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve(nullptr, false), bundled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The bundled image missing or different: one warning naming where it was expected.
    fs::remove(bundled);
    EXPECT_EQ(resolve(nullptr, false), fs::path());
    // The right size at the right place but with other contents, which is refused just like a
    // missing file.
    halcyne_test::write_file(bundled, user.bytes);
    EXPECT_EQ(resolve(nullptr, false), fs::path());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].title, "Bundled BIOS Missing");
    EXPECT_EQ(boxes.boxes()[0].text,
              "This build ships its own BIOS (DAZEDUDE), but the bundled image is missing or does not match.\n\n"
              "Expected next to the executable:\nbios/dazedude.bin\n\nReinstall or rebuild.");
    // With no relative path to name, the warning prints "(default path)" in its place.
    s_bundled_bios_rel.clear();
    EXPECT_EQ(resolve(nullptr, false), fs::path());
    EXPECT_NE(boxes.boxes().back().text.find("\n(default path)\n"), std::string::npos);
}

// The blocks run from the most permissive case to giving up. Each has its own BoxRecorder, so box
// counts start at zero, while files and the s_dazedude_allowed setting carry over from one block
// to the next.
TEST_F(BiosResolve, CandidateFallbackAndPromptOrder) {
    register_builtin();
    register_user();
    const fs::path bundled = install_builtin();
    const fs::path mine = put(root / "dumps" / "mine.bin", user.bytes);
    const fs::path wrong = put(root / "dumps" / "wrong.bin", halcyne_test::pattern_bytes(k_bios_size, 9));

    {  // An explicit, accepted choice wins; a non-explicit text is ignored for bios.cfg.
        BoxRecorder boxes;
        EXPECT_EQ(resolve(mine.c_str(), true), mine);
        EXPECT_EQ(psx_bios_active, &user.backend);
        write_cached_path_in(exe, "bios.cfg", mine);
        EXPECT_EQ(resolve("bios/DazeDUDE.BIN", false), mine);
        // Without the remembered path the same call falls through to the bundled image.
        fs::remove(exe / "bios.cfg");
        EXPECT_EQ(resolve("bios/DazeDUDE.BIN", false), bundled) << "no bios.cfg: the built-in image";
        EXPECT_TRUE(boxes.boxes().empty());
    }
    {  // A missing explicit path falls back to the built-in image when that is allowed.
        BoxRecorder boxes;
        EXPECT_EQ(resolve((root / "gone.bin").c_str(), true), bundled);
        EXPECT_TRUE(boxes.boxes().empty());
        // Refused with the fallback allowed: the warning, then the built-in image.
        EXPECT_EQ(resolve(wrong.c_str(), true), bundled);
        EXPECT_EQ(boxes.titles(), std::vector<std::string>{"BIOS Mismatch"});
    }
    // Stays off for the remaining blocks; TearDown restores the saved value.
    s_dazedude_allowed = false;
    {  // Refused without a fallback: exactly one warning, no prompt.
        BoxRecorder boxes;
        ScriptedDialog dialog(root / "dialog1");
        // An answer is ready on purpose: if the code did open the dialog, it would succeed and the
        // checks below would fail.
        dialog.answer(mine);
        EXPECT_EQ(resolve(wrong.c_str(), true), fs::path());
        EXPECT_EQ(boxes.titles(), std::vector<std::string>{"BIOS Mismatch"});
        EXPECT_EQ(dialog.calls(), 0);
    }
    {  // Missing without a fallback: the prompt; a refused pick asks again; the accepted one is remembered.
        BoxRecorder boxes;
        ScriptedDialog dialog(root / "dialog2");
        dialog.answer(wrong);
        dialog.answer(mine);
        s_picker_game_name = "Test Game";
        EXPECT_EQ(resolve((root / "gone.bin").c_str(), true), mine);
        EXPECT_EQ(dialog.calls(), 2);
        // The step title names only USERBIOS, the accepted image that is not bundled.
        const std::string title = "Test Game \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS (USERBIOS (512 KB))";
        EXPECT_EQ(dialog.titles(), (std::vector<std::string>{title, title}));
        // Two prompts but one notice: the explanation is shown before the first prompt only, and
        // the second box is the refusal of wrong.bin.
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[0].kind, PsxMessageBoxKind::Information);
        EXPECT_EQ(boxes.boxes()[0].title, "Test Game \xE2\x80\x94 PlayStation BIOS needed");
        EXPECT_EQ(boxes.boxes()[0].text,
                  "Test Game requires a PlayStation BIOS.\n\nStep 1 of 2 \xE2\x80\x94 PlayStation BIOS\n\nIn the next "
                  "window, select your PlayStation BIOS dump. This build requires the exact image it was compiled "
                  "from: USERBIOS (512 KB). Usually named SCPH1001.BIN and exactly 512 KB. Dump from your own "
                  "console or otherwise legally obtain it.\n\n(This is NOT the game disc \xE2\x80\x94 that is asked "
                  "for next.)");
        EXPECT_EQ(boxes.boxes()[1].title, "BIOS Mismatch");
        EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), mine);
        // The next run finds it there.
        EXPECT_EQ(resolve(nullptr, false), mine);
        EXPECT_EQ(dialog.calls(), 2);
    }
    {  // A cancel, or a headless run, gives up.
        BoxRecorder boxes;
        ScriptedDialog dialog(root / "dialog3");
        fs::remove(exe / "bios.cfg");
        // No answer is scripted, so the dialog counts as cancelled. It was opened once, and
        // nothing is returned.
        EXPECT_EQ(resolve(nullptr, false), fs::path());
        EXPECT_EQ(dialog.calls(), 1);
        g_headless = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(resolve(nullptr, false), fs::path());
        const std::string err = testing::internal::GetCapturedStderr();
        // Still one call: the headless run prints its advice instead of opening a dialog.
        EXPECT_EQ(dialog.calls(), 1);
        EXPECT_NE(err.find("Supply it on the command line:  --bios <path>"), std::string::npos) << err;
        EXPECT_NE(err.find("PlayStation BIOS needed: "), std::string::npos) << "the notice is still printed";
    }
}

// Walks from the executable's folder outwards. Candidates are judged by content as well as by
// name, so a well-named file can be passed over in favour of one further away.
TEST_F(BiosResolve, DiscoveryPrefersTheNearestUsableRetailDump) {
    register_builtin();
    register_user();
    // Inside the executable's tree: bios/ before the folder itself; names in their fixed order.
    put(exe / "SCPH1001.BIN", user.bytes);
    put(exe / "bios" / "scph-1001.bin", user.bytes);
    // Two files qualify here, and the bios subfolder wins over the executable's own folder.
    EXPECT_EQ(discover_retail_bios_near_in(exe), exe / "bios" / "scph-1001.bin");
    put(exe / "bios" / "SCPH1001.BIN", user.bytes);
    // Within one folder the name order decides: SCPH1001.BIN is tried before scph-1001.bin.
    EXPECT_EQ(discover_retail_bios_near_in(exe), exe / "bios" / "SCPH1001.BIN");
    // A copy of the built-in image is no retail dump; the parent's dump is found instead.
    for (const char* p : {"SCPH1001.BIN", "bios/scph-1001.bin", "bios/SCPH1001.BIN"}) put(exe / p, builtin.bytes);
    put(root / "pkg" / "firmware" / "scph1001.bin", user.bytes);
    EXPECT_EQ(discover_retail_bios_near_in(exe), root / "pkg" / "firmware" / "scph1001.bin");
    // A known retail image counts only when it can be built.
    const fs::path retail = put(exe / "halcyne" / "bios" / "SCPH-1001.BIN", retail_image(0x37157331u));
    EXPECT_EQ(discover_retail_bios_near_in(exe), root / "pkg" / "firmware" / "scph1001.bin");
    g_modules.supported = true;
    s_bios_exe_dir = exe.string();
    // The same file that was passed over above is now chosen over the parent's dump, because it is
    // nearer and can be built.
    EXPECT_EQ(discover_retail_bios_near_in(exe), retail);
    EXPECT_EQ(psx_bios_active, nullptr) << "discovery activates nothing";
    EXPECT_EQ(g_modules.acquires, 0) << "and builds nothing";
}

// With nothing registered there is no back end to match, so size and CRC must both be those of the
// SCPH-1001 image.
TEST_F(BiosResolve, DiscoveryWithoutBackEndsLooksForTheScph1001Dump) {
    put(exe / "bios" / "SCPH1001.BIN", retail_image(0x8D8CB7E4u));  // another model
    // Four bytes too long, 524292 in all, and then given the expected CRC, so the size check alone
    // has to reject it.
    std::vector<u8> longer = halcyne_test::pattern_bytes(k_bios_size + 4, 3);
    halcyne_test::force_crc32(longer, 0x37157331u);
    put(exe / "system" / "SCPH1001.BIN", longer);  // right CRC, wrong size
    EXPECT_EQ(discover_retail_bios_near_in(exe), fs::path());
    const fs::path dump = put(exe / "system" / "scph-1001.bin", retail_image(0x37157331u));
    EXPECT_EQ(discover_retail_bios_near_in(exe), dump);
}

// ---- The launcher's BIOS verdicts and preparation ----

namespace {

// The verdicts read the executable's folder from the program path the hand-off keeps.
class LauncherBios : public BiosResolve {
protected:
    void SetUp() override {
        // Must come first: it creates the executable folder that the program path below is built
        // from.
        BiosResolve::SetUp();
        saved_argv0 = g_lnch_argv0;
        saved_regen = g_lnch_can_regen;
        g_lnch_argv0 = (exe / "halcyne").string();
        g_lnch_can_regen = false;
        // Replaces the lookup of the running program's path, which would otherwise lead to the
        // test binary's folder instead of the fixture's.
        psx_exe_dir_query_override(&query());
        self() = g_lnch_argv0;
    }
    // Undoes this class's changes before the base class removes its own, the reverse of SetUp.
    void TearDown() override {
        psx_exe_dir_query_override(nullptr);
        g_lnch_argv0 = saved_argv0;
        g_lnch_can_regen = saved_regen;
        BiosResolve::TearDown();
    }
    RecompLauncherCBiosVerify verify(const fs::path& p) {
        RecompLauncherCBiosVerify r;
        // Fills the result with a non-zero pattern, so a field that ae_bios_verify forgets to
        // write shows up as garbage instead of passing as zero.
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(ae_bios_verify(p.c_str(), &r), 1);
        EXPECT_EQ(r.not_applicable, 0);
        return r;
    }
    // Kept in a static because read_self is a plain function pointer and cannot reach the fixture
    // object.
    static std::string& self() {
        static std::string s;
        return s;
    }
    static std::string read_self() { return self(); }
    static const PsxExeDirQuery& query() {
        static const PsxExeDirQuery q = {read_self, nullptr};
        return q;
    }
    std::string saved_argv0;
    bool saved_regen = false;
};

std::vector<std::pair<float, std::string>> g_progress;
// The user pointer must be an int counter. Counting through it proves that the launcher's own
// context arrives, not just that some callback ran.
void record_progress(void* user, float fraction, const char* text) {
    *static_cast<int*>(user) += 1;
    g_progress.emplace_back(fraction, text);
}

}  // namespace

TEST_F(LauncherBios, EmptyPathVerdicts) {
    // No back end at all: the set-up host emits DazeDUDE on rebuild.
    RecompLauncherCBiosVerify r = verify("");
    EXPECT_EQ(r.usable, 1);
    EXPECT_STREQ(r.message,
                 "DazeDUDE will be emitted on Generate & rebuild (optional: pick SCPH1001.BIN). Play uses "
                 "build-release/ after rebuild.");
    // A built-in image.
    register_builtin();
    r = verify("");
    EXPECT_EQ(r.usable, 1);
    EXPECT_STREQ(r.message, "Using bundled DazeDUDE.");
    EXPECT_EQ(r.crc_mismatch, 0);
    // Not allowed to stand in.
    s_dazedude_allowed = false;
    // The bundled image is still registered; the permission alone turns the verdict around.
    r = verify("");
    EXPECT_EQ(r.usable, 0);
    EXPECT_STREQ(r.message, "PlayStation BIOS required (SCPH1001.BIN).");
    // Only retail back ends registered.
    s_dazedude_allowed = true;
    psx_bios_registry_reset();
    register_user();
    r = verify("");
    EXPECT_EQ(r.usable, 0);
    EXPECT_STREQ(r.message, "PlayStation BIOS required (SCPH1001.BIN).");
    // Without a result to fill in, the call reports failure instead of writing.
    EXPECT_EQ(ae_bios_verify("", nullptr), 0);
}

TEST_F(LauncherBios, FileVerdicts) {
    // Without any back end every readable 512 KiB image is usable; the CRC is still told.
    const fs::path short_file = put(exe / "short.bin", halcyne_test::pattern_bytes(k_bios_size - 1, 5));
    // One byte short, 524287 instead of 524288. The size is judged before any CRC, so the message
    // speaks of the size only.
    RecompLauncherCBiosVerify r = verify(short_file);
    EXPECT_EQ(r.usable, 0);
    EXPECT_STREQ(r.message, "BIOS must be exactly 524288 bytes (got 524287). Use SCPH1001.BIN.");
    EXPECT_STREQ(verify(exe / "missing.bin").message, "BIOS file not found.");

    const fs::path other = put(exe / "other.bin", user.bytes);
    r = verify(other);
    EXPECT_EQ(r.usable, 1);
    // Usable and mismatched at once: the flag compares with SCPH-1001 only and does not decide
    // whether the image can be played.
    EXPECT_EQ(r.crc_mismatch, 1);
    char text[160];
    std::snprintf(text, sizeof text, "CRC32 %08X (this build expects SCPH-1001, CRC32 %08X).", user.desc.crc32,
                  psx_known_bios_images[0].crc32);
    EXPECT_STREQ(r.message, text);

    // A registered image is usable whatever its CRC; an unknown one cannot be added...
    register_builtin();
    register_user();
    r = verify(other);
    EXPECT_EQ(r.usable, 1);
    EXPECT_STREQ(r.message, text);
    psx_bios_registry_reset();
    register_builtin();
    g_modules.supported = true;
    r = verify(other);
    EXPECT_EQ(r.usable, 0);
    // Module support does not help here, since the image is not one of the known retail models.
    EXPECT_EQ(r.needs_prepare, 0);
    EXPECT_STREQ(r.message,
                 "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or "
                 "clear the field for DazeDUDE.");
    // ...unless the build can regenerate itself.
    g_lnch_can_regen = true;
    r = verify(other);
    EXPECT_EQ(r.needs_prepare, 1);
    EXPECT_STREQ(r.message,
                 "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use DazeDUDE).");

    // A build that runs its built-in image only refuses any path.
    g_lnch_can_regen = false;
    g_modules.supported = false;
    r = verify(other);
    EXPECT_EQ(r.usable, 0);
    EXPECT_EQ(r.needs_prepare, 0);
    EXPECT_STREQ(r.message,
                 "This build runs its bundled DazeDUDE only; a retail BIOS cannot be selected. Clear the BIOS field to "
                 "play.");
}

TEST_F(LauncherBios, KnownRetailImageIsPreparedThenReady) {
    register_builtin();
    g_modules.supported = true;
    const psx_known_bios_image& k = psx_known_bios_images[0];
    const fs::path dump = put(exe / "SCPH1001.BIN", retail_image(k.crc32));
    RecompLauncherCBiosVerify r = verify(dump);
    EXPECT_EQ(r.usable, 0);
    // Not usable yet, but offered for preparation: the CRC is known and modules can be built,
    // while nothing is cached.
    EXPECT_EQ(r.needs_prepare, 1);
    EXPECT_EQ(r.crc_mismatch, 0);
    EXPECT_EQ(std::string(r.message),
              std::string(k.model) +
                  " (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.");

    // Preparing relays the builder's progress and ends with "BIOS ready.".
    TestBios module{4, k.model, 0};
    g_modules.built = &module.backend;
    g_progress.clear();
    int calls = 0;
    char error[64] = "stale";
    EXPECT_EQ(ae_bios_prepare(dump.c_str(), error, sizeof error, record_progress, &calls), 1);
    // Success empties the buffer, so a stale message from an earlier attempt cannot be shown.
    EXPECT_STREQ(error, "");
    EXPECT_EQ(g_modules.last_exe_dir, exe.string());
    // The 0.5 step comes from the service, the closing 1.0 from the preparation itself.
    ASSERT_EQ(g_progress.size(), 2u);
    EXPECT_EQ(g_progress[0], std::make_pair(0.5f, std::string("compiling")));
    EXPECT_EQ(g_progress[1], std::make_pair(1.0f, std::string("BIOS ready.")));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(g_modules.progress, nullptr) << "the relay is removed again";

    // Only the cached flag changes, and the verdict moves from "prepare" to "ready" without a back
    // end being registered.
    g_modules.cached = true;
    r = verify(dump);
    EXPECT_EQ(r.usable, 1);
    EXPECT_EQ(r.needs_prepare, 0);
    EXPECT_EQ(std::string(r.message), std::string(k.model) + " (CRC OK, ready).");
}

TEST_F(LauncherBios, PreparationFailures) {
    char error[24] = "stale";
    EXPECT_EQ(ae_bios_prepare("", error, sizeof error, nullptr, nullptr), 0);
    EXPECT_STREQ(error, "No BIOS selected.");
    // A null path with no error buffer must fail without trying to write a message.
    EXPECT_EQ(ae_bios_prepare(nullptr, nullptr, 0, nullptr, nullptr), 0);
    g_modules.error = "no shipped profile matches this image";
    // The file need not exist: the path goes on to the service, whose own error text comes back.
    EXPECT_EQ(ae_bios_prepare("dump.bin", error, sizeof error, nullptr, nullptr), 0);
    // The buffer of 24 holds 23 characters and the terminator, so "matches" is cut after "matc".
    EXPECT_STREQ(error, "no shipped profile matc") << "truncated to the caller's buffer";
    // Without a launcher progress function the relay calls nothing.
    AeBiosPrepareRelay relay{nullptr, nullptr};
    ae_bios_prepare_progress(&relay, 0.5f, "x");
    ae_bios_prepare_progress(nullptr, 0.5f, "x");
}
