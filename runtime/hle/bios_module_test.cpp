/*
 * Exercises the module service against small fake modules and a shell script that plays the
 * toolchain's Python, so no real BIOS or compiler is needed. The base fixture installs a fake
 * pipeline and a table of known images, writes an image whose CRC matches the first row, and
 * records the progress calls. Tests then go through acquire, which runs identification, cache,
 * build and loading in turn, or hand one module file straight to the loader. Error texts are
 * compared literally, so rewording one in the loader means changing it here too.
 */
#include "runtime/hle/bios_module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/hle/bios_hle.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/isa/digest.h"
#include "runtime/platform/module.h"
#include "runtime/platform/test/elf_craft_test_util.h"

using namespace psx_test;
namespace fs = std::filesystem;

namespace {

constexpr u32 k_fake_crc = 0xD37043E7u;  // of the image below; the fake modules carry it
// The "good" fake has to return this value to load; the "hash" fake returns bad0bad0 and is
// refused.
constexpr u32 k_hash = 0xC0DE0001u;

// The second row matches no image used here. It makes the lookup choose between rows.
const psx_known_bios_image k_rows[2] = {{"FAKE1001", "FAKE-1001", k_fake_crc, 524288u},
                                        {"FAKE2002", "FAKE-2002", 0x11111111u, 524288u}};

u32 fake_hash() { return k_hash; }
const char* fake_abi() { return "linux-x64"; }
// The two null entries mean that init receives no pipeline callbacks and that no system compiler
// is reported. Whether gcc is found therefore depends on compiler.txt alone, whatever the machine
// has installed.
const PsxBiosModulePipeline k_pipeline{fake_abi, fake_hash, nullptr, nullptr};

std::string fake_module(const char* variant) {
    return std::string(HALCYNE_FAKE_BIOS_MODULES) + "/bios_module_fake_" + variant + ".so";
}

struct Progress {
    std::vector<std::pair<float, std::string>> seen;
};
// Stores a copy of the text, because the pointer refers to a string that is gone once the progress
// call returns.
void on_progress(void* ctx, float f, const char* text) { static_cast<Progress*>(ctx)->seen.push_back({f, text}); }

void write_file(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the mode is changed or the file is run.
    std::ofstream(p, std::ios::binary) << text;
    if (executable) ::chmod(p.c_str(), 0755);
}

class BiosModule : public CoreTest {
protected:
    // The pipeline must be set before the cache path is computed at the end, since its ABI name
    // and hash are part of that path.
    void SetUp() override {
        CoreTest::SetUp();
        psx_bios_module_set_known_images(k_rows, 2);
        psx_bios_module_set_pipeline(&k_pipeline);
        psx_bios_module_set_progress(on_progress, &progress_);
        // Quotes and spaces in the root and in the image's name show that paths reach the builder
        // whole, without a shell splitting them.
        root_ = temp_dir("bios_module root \"quoted\"");
        image_ = root_ / "my \"bios\" dump.bin";
        std::string img(524288, '\0');
        // A fixed pattern gives a fixed CRC: byte 0 is 7, byte 1 is 38, byte 8 is 255 and byte 9
        // wraps to 30. The length is 0x80000, the size acquire asks for when it searches the
        // registry.
        for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        write_file(image_, img);
        // Stops here if pattern and constant drift apart; otherwise each test would fail later
        // with an unrelated "no shipped profile" text.
        ASSERT_EQ(crc32_compute(img.data(), img.size()), k_fake_crc);
        char p[1400];
        ASSERT_EQ(psx_bios_module_cache_path(root_.c_str(), "FAKE1001", k_fake_crc, p, sizeof p), 1);
        cache_ = p;
    }
    // The service keeps raw pointers to the progress_ member and the tables, so they are cleared
    // before the fixture goes away.
    void TearDown() override {
        psx_bios_module_set_progress(nullptr, nullptr);
        psx_bios_module_set_pipeline(nullptr);
        psx_bios_module_set_known_images(nullptr, 0);
        CoreTest::TearDown();
    }
    // The toolchain: the "Python" is a shell script standing in for the build script. It logs its
    // arguments, prints progress lines and copies `module` to the --out path, then exits `code`.
    void make_toolchain(const std::string& module, int code = 0, const std::string& extra = "") {
        const fs::path tc = root_ / "overlay_toolchain";
        write_file(tc / "bios_module_build.py", "# the build script\n");
        write_file(tc / "halcyne-bios", "builder\n");
        // Because the pipeline reports no compiler, this file alone makes the toolchain complete
        // and makes the build choose tcc.
        write_file(tc / "tcc" / "tcc", "#!/bin/sh\n", true);
        // The root holds quotes and spaces: the script finds it from its own path.
        std::string sh = "#!/bin/sh\nd=\"$(dirname \"$0\")/../..\"\nout=\nprev=\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                         "[ \"$prev\" = --out ] && out=\"$a\"; prev=\"$a\"; done > \"$d/args.txt\"\n"
                         "echo 'dump: reading the image'\necho 'opcode 0x2F skipped'\necho\n"
                         "echo '  compile: unit 1'\necho 'a plain line'\n";
        // The extra commands run after the fixed output and before the copy, so what they print
        // shows up between those lines and the published marker.
        sh += extra;
        // With an empty name nothing is copied, which gives a builder that can exit with 0 and
        // still leave no module.
        if (!module.empty()) sh += "cp '" + module + "' \"$out\"\n";
        // The marker is printed without a newline on purpose: it reaches the progress only if the
        // loader flushes the last unfinished line.
        sh += "printf 'PSX_BIOS_MODULE_PUBLISHED %s' \"$out\"\nexit " + std::to_string(code) + "\n";
        write_file(tc / "python" / "python", sh, true);
    }
    // The script writes one argument per line, leaving out its own name, so the first entry is the
    // build script's path.
    std::vector<std::string> builder_args() {
        std::ifstream in(root_ / "args.txt");
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    // Returns an empty string on success and the error text otherwise. A result of "untouched"
    // would mean that a failure left the buffer unwritten.
    std::string acquire(int build, psx_bios_backend** out = nullptr) {
        char err[256] = "untouched";
        psx_bios_backend* b = psx_bios_module_acquire(image_.c_str(), root_.c_str(), build, err, sizeof err);
        if (out) *out = b;
        return b ? "" : err;
    }

    fs::path root_, image_;
    std::string cache_;
    Progress progress_;
};

TEST_F(BiosModule, CachePathAndIdentification) {
    char want[1400];
    std::snprintf(want, sizeof want, "%s/cache/bios/linux-x64/bm2_c0de0001_f2/FAKE1001_D37043E7.so", root_.c_str());
    EXPECT_EQ(cache_, want);
    // Too small for the path, so the function must report 0 and not a shortened path.
    char tiny[16];
    EXPECT_EQ(psx_bios_module_cache_path(root_.c_str(), "FAKE1001", 1, tiny, sizeof tiny), 0);
    EXPECT_EQ(psx_bios_module_cache_path(nullptr, "FAKE1001", 1, want, sizeof want), 0);
    EXPECT_EQ(psx_bios_module_cache_path(root_.c_str(), "FAKE1001", 1, want, 0), 0);
    // The root alone would fit into 1400 bytes, but the folders and file name after it do not.
    const std::string long_root(1390, 'r');
    EXPECT_EQ(psx_bios_module_cache_path(long_root.c_str(), "FAKE1001", 1, want, sizeof want), 0);

    EXPECT_STREQ(psx_bios_module_known_id(k_fake_crc, 524288), "FAKE-1001");
    // The CRC is right and the size is one byte off: both have to match.
    EXPECT_EQ(psx_bios_module_known_id(k_fake_crc, 524289), nullptr);
    // Unknown images, wrong sizes, unreadable files.
    write_file(image_, std::string(524288, 'x'));
    // Here the size is right and the CRC is wrong. The next case has the wrong size, and both give
    // the same text.
    EXPECT_EQ(acquire(1), "no shipped profile matches this image (size/CRC)");
    write_file(image_, std::string(1000, 'x'));
    EXPECT_EQ(acquire(1), "no shipped profile matches this image (size/CRC)");
    write_file(image_, "");
    EXPECT_EQ(acquire(1), "cannot read the BIOS file");
    fs::remove(image_);
    EXPECT_EQ(acquire(1), "cannot read the BIOS file");
    EXPECT_EQ(psx_bios_module_is_cached(image_.c_str(), root_.c_str()), 0);
    psx_bios_registry_reset();
    // The image file is already gone at this point, so the text also shows that the bundled check
    // comes before the file is read.
    psx_bios_registry_count = 0;
    EXPECT_EQ(acquire(1), "no bundled backend (setup host)");
}

TEST_F(BiosModule, EachLoadErrorHasItsText) {
    const fs::path text = root_ / "text.so";
    write_file(text, "not a library");
    // The cases follow the order of the loader's checks, from a missing file to an incomplete
    // descriptor. Each fake is meant to pass the earlier checks and fail at its own.
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {(root_ / "absent.so").string(), "module file missing"},
        {root_.string(), "module file missing"},
        {text.string(), "module refused unopened (it is not an ELF file)"},
        {fake_module("bare"), "not a BIOS module (exports missing)"},
        {fake_module("abi"), "ABI tag 00020001 != host 00020002"},
        {fake_module("hash"), "codegen hash bad0bad0 != host c0de0001"},
        {fake_module("init"), "module init refused the callback tables"},
        {fake_module("desc"), "module descriptor incomplete"},
    };
    for (const Case& c : cases) {
        char err[256] = "";
        EXPECT_EQ(psx_bios_module_load(c.path.c_str(), err, sizeof err), nullptr) << c.path;
        // A match at position 0 means that the message starts with the expected text; what follows
        // is left open.
        EXPECT_EQ(std::string(err).rfind(c.error, 0), 0u) << err;
    }
    char small[8];
    // Eight bytes leave room for seven characters and the terminator.
    EXPECT_EQ(psx_bios_module_load(fake_module("init").c_str(), small, sizeof small), nullptr);
    EXPECT_STREQ(small, "module ");
    // A ninth back end does not fit the registry.
    static psx_bios_image_desc descs[8];
    // Static because the registry keeps the pointers after this function has returned.
    static psx_bios_backend others[8];
    // Starts at the current count, since back ends may be registered already, and fills only the
    // free slots.
    while (psx_bios_registry_count < PSX_BIOS_REGISTRY_MAX) {
        const u32 i = psx_bios_registry_count;
        descs[i].image_id = "OTHER";
        others[i].image = &descs[i];
        ASSERT_EQ(psx_bios_register(&others[i]), 1);
    }
    char err[256] = "";
    // The module is valid in every other respect, so only the full registry can stop it. The
    // loader must close it again.
    EXPECT_EQ(psx_bios_module_load(fake_module("good").c_str(), err, sizeof err), nullptr);
    EXPECT_STREQ(err, "backend registry full");
}

TEST_F(BiosModule, AModuleWhoseOpeningRunsItsCodeIsNeverOpened) {
    ::unsetenv("HALCYNE_FAKE_BIOS_CTOR_RAN");
    // Compared after the refusal: a module that is turned away must leave the registry as it was.
    const u32 before = psx_bios_registry_count;
    char err[256] = "";
    EXPECT_EQ(psx_bios_module_load(fake_module("ctor").c_str(), err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err).rfind("module refused unopened (it has a constructor", 0), 0u) << err;
    // The constructor would set this variable in the test's own process, so its absence shows that
    // the file was never opened.
    EXPECT_EQ(std::getenv("HALCYNE_FAKE_BIOS_CTOR_RAN"), nullptr) << "the module's constructor ran";
    EXPECT_EQ(psx_bios_registry_count, before);
    // The cached copy of such a module is rebuilt, not opened.
    fs::create_directories(fs::path(cache_).parent_path());
    fs::copy_file(fake_module("ctor"), cache_, fs::copy_options::overwrite_existing);
    make_toolchain(fake_module("good"));
    psx_bios_backend* b = nullptr;
    // The loader refuses the cached copy and deletes it, and the script then puts the good module
    // at the same path.
    EXPECT_EQ(acquire(1, &b), "");
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(std::getenv("HALCYNE_FAKE_BIOS_CTOR_RAN"), nullptr) << "the module's constructor ran";
}

// A constructor list hidden from a reader unlike the loader's (the module's code leaves a file
// when it runs), and functions that answer the loader's questions by running code of their own.
class HostileBiosModule : public BiosModule {
protected:
    void SetUp() override {
        BiosModule::SetUp();
        // The module's code writes this file when it runs. The path is passed through the
        // environment, so it must be set before anything is opened.
        ran_ = root_ / "ran.txt";
        ::setenv("HALCYNE_FIXTURE_RAN_FILE", ran_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("HALCYNE_FIXTURE_RAN_FILE");
        BiosModule::TearDown();
    }
    // Expects the load to fail without registering anything and returns the full text for an exact
    // comparison.
    std::string refusal(const std::string& so) {
        char err[256] = "";
        const u32 before = psx_bios_registry_count;
        EXPECT_EQ(psx_bios_module_load(so.c_str(), err, sizeof err), nullptr) << so;
        EXPECT_EQ(psx_bios_registry_count, before) << so;
        return err;
    }
    fs::path ran_;
};

TEST_F(HostileBiosModule, AHiddenConstructorListIsFoundAndNothingRuns) {
    const std::vector<u8> plain = elf_craft::read_file(fake_module("initarray"));
    EXPECT_EQ(refusal(fake_module("initarray")), "module refused unopened (it has a constructor (.init_array))");
    // Indexed by n alongside k_hide_cases, so it needs one entry per case in the same order. A new
    // hiding case needs its text here.
    const char* says[] = {"it has a constructor (.init_array)",
                          "its dynamic section's size ends before its terminating entry",
                          "its dynamic section's file offset is not where its address loads",
                          "a load segment maps more of its file than its memory size"};
    size_t n = 0;
    for (const elf_craft::HideCase& c : elf_craft::k_hide_cases) {
        const std::vector<u8> crafted = elf_craft::hide_constructor(plain, c.how);
        // An empty result means that the crafting itself failed, which would make the checks below
        // meaningless.
        ASSERT_FALSE(crafted.empty()) << c.name;
        const std::string so = (root_ / (std::string("crafted_") + std::to_string(n) + ".so")).string();
        elf_craft::write_file(so, crafted);
        EXPECT_EQ(refusal(so), std::string("module refused unopened (") + says[n] + ")") << c.name;
        EXPECT_FALSE(fs::exists(ran_)) << c.name;
        // As the cached module: deleted and rebuilt, never opened.
        fs::create_directories(fs::path(cache_).parent_path());
        elf_craft::write_file(cache_, crafted);
        // Building is not allowed, so the call stops right after rejecting and deleting the cached
        // file, before any toolchain is looked for.
        EXPECT_EQ(acquire(0), "not built yet") << c.name;
        EXPECT_FALSE(fs::exists(cache_)) << c.name;
        EXPECT_FALSE(fs::exists(ran_)) << c.name;
        // Opened plainly, the loader finds the list and runs it: the copy hides a real constructor.
        PsxModule* m = psx_module_open(so.c_str(), nullptr);
        // This is the counter-check: without it, a crafted file whose constructor had been broken
        // would also pass the tests above.
        ASSERT_NE(m, nullptr) << c.name;
        psx_module_close(m);
        EXPECT_TRUE(fs::exists(ran_)) << c.name;
        // Removed so that the next case starts without a trace of this one.
        fs::remove(ran_);
        ++n;
    }
}

TEST_F(HostileBiosModule, ItsTagAndHashAreReadFromTheFileNotAskedOfItsCode) {
    // Functions that would return the right answers, after running code of their own.
    EXPECT_EQ(refusal(fake_module("talk")), "module refused unopened (its ABI tag is not a constant its file holds)");
    EXPECT_FALSE(fs::exists(ran_));
    // The constants of the others are read as they are: the wrong ones named, the good one loads.
    EXPECT_EQ(refusal(fake_module("abi")), "ABI tag 00020001 != host 00020002");
    EXPECT_EQ(refusal(fake_module("hash")), "codegen hash bad0bad0 != host c0de0001");
    char err[256] = "";
    // Shows that the constant reader accepts an ordinary module and does not simply refuse
    // everything.
    EXPECT_NE(psx_bios_module_load(fake_module("good").c_str(), err, sizeof err), nullptr) << err;
}

TEST_F(BiosModule, AModuleOthersCanWriteIsNeverOpened) {
    const fs::path folder = root_ / "shared";
    const fs::path so = folder / "good.so";
    fs::create_directories(folder);
    fs::copy_file(fake_module("good"), so, fs::copy_options::overwrite_existing);
    // Each case adds write permission in one place and leaves the other at 0755, so a refusal can
    // be pinned to that one bit. In 0775 the group may write, in 0757 everyone else.
    struct Case {
        const char* what;
        mode_t file, dir;
    } cases[] = {{"group-writable module", 0775, 0755}, {"world-writable module", 0757, 0755},
                 {"group-writable folder", 0755, 0775}, {"world-writable folder", 0755, 0777}};
    for (const Case& c : cases) {
        ::chmod(so.c_str(), c.file);
        ::chmod(folder.c_str(), c.dir);
        const u32 before = psx_bios_registry_count;
        char err[256] = "";
        EXPECT_EQ(psx_bios_module_load(so.c_str(), err, sizeof err), nullptr) << c.what;
        EXPECT_EQ(std::string(err).rfind("module not trusted", 0), 0u) << c.what << ": " << err;
        EXPECT_EQ(psx_bios_registry_count, before) << c.what;
    }
    ::chmod(so.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    char err[256] = "";
    // The same file in the same folder loads once both are back at 0755, so the permissions alone
    // caused the refusals.
    EXPECT_NE(psx_bios_module_load(so.c_str(), err, sizeof err), nullptr) << err;
}

TEST_F(BiosModule, BuildsOnceWithProgressThenReusesTheRegisteredBackEnd) {
    EXPECT_EQ(psx_bios_module_supported(root_.c_str()), 0);
    // Without permission to build, the answer comes before the toolchain is searched; the next
    // call, with permission, gets as far as noticing that it is missing.
    EXPECT_EQ(acquire(0), "not built yet");
    EXPECT_EQ(acquire(1), "no overlay toolchain beside the executable (or no compiler)");
    make_toolchain(fake_module("good"));
    EXPECT_EQ(psx_bios_module_supported(root_.c_str()), 1);
    EXPECT_EQ(psx_bios_module_supported(""), 0);

    psx_bios_backend* b = nullptr;
    ASSERT_EQ(acquire(1, &b), "");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->image->image_id, "FAKE1001");
    EXPECT_EQ(psx_bios_module_is_cached(image_.c_str(), root_.c_str()), 1);
    // The argument vector: the quoted, spaced paths arrive whole.
    const fs::path tc = root_ / "overlay_toolchain";
    // Compared as a list, so the order counts as well. The script's path comes first because the
    // shell's "$@" leaves out the program name.
    EXPECT_EQ(builder_args(),
              (std::vector<std::string>{(tc / "bios_module_build.py").string(), "--dump", image_.string(), "--toolchain",
                                        tc.string(), "--stem", "FAKE1001", "--out", cache_, "--flavor", "2",
                                        "--arch-abi", "linux-x64", "--compiler", "tcc", "--tcc",
                                        (tc / "tcc" / "tcc").string()}));
    // The script also prints an opcode line and an empty line, which must not appear here. The two
    // failed calls above add nothing either, as they return before the first progress report.
    const std::vector<std::pair<float, std::string>> want = {
        {0.02f, "Starting the BIOS build\xE2\x80\xA6"},
        {0.05f, "dump: reading the image"},
        {0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {-1.0f, "a plain line"},
        {1.0f, "BIOS backend ready."},
    };
    EXPECT_EQ(progress_.seen, want);
    EXPECT_NE(std::string(psx_bios_module_last_message()).find("loaded "), std::string::npos);

    // Registered: the next acquisition does not look at the cache.
    fs::remove(cache_);
    psx_bios_backend* again = nullptr;
    // Building is not allowed and the cached file is gone, so only the registry can supply the
    // result.
    EXPECT_EQ(acquire(0, &again), "");
    EXPECT_EQ(again, b);
}

// The builder reads our standard input, not an empty one: its line reaches the progress.
TEST_F(BiosModule, TheBuilderSharesOurStandardInput) {
    make_toolchain(fake_module("good"), 0, "IFS= read -r given; echo \"given: $given\"\n");
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    // The count of 16 includes the newline, which ends the script's read.
    ASSERT_EQ(::write(in[1], "from the player\n", 16), 16);
    ::close(in[1]);
    // Standard input is replaced for the whole process, so the old one is kept and put back before
    // the result is checked.
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ::dup2(in[0], 0);
    ::close(in[0]);
    const std::string result = acquire(1);
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(result, "");
    bool seen = false;
    for (const auto& [fraction, text] : progress_.seen) seen = seen || text == "given: from the player";
    EXPECT_TRUE(seen);
}

TEST_F(BiosModule, AStaleCachedModuleIsDeletedAndRebuilt) {
    fs::create_directories(fs::path(cache_).parent_path());
    fs::copy_file(fake_module("hash"), cache_);
    // The file's presence is enough here, although its hash is wrong. The next call finds that
    // out.
    EXPECT_EQ(psx_bios_module_is_cached(image_.c_str(), root_.c_str()), 1);
    EXPECT_EQ(acquire(0), "not built yet");
    EXPECT_FALSE(fs::exists(cache_));
    EXPECT_NE(std::string(psx_bios_module_last_message()).find("rejected: codegen hash"), std::string::npos);
    // This form of copy_file fails if the target exists, so it also relies on the deletion just
    // checked.
    fs::copy_file(fake_module("hash"), cache_);
    make_toolchain(fake_module("good"));
    psx_bios_backend* b = nullptr;
    EXPECT_EQ(acquire(1, &b), "");
    EXPECT_NE(b, nullptr);
}

TEST_F(BiosModule, BuilderFailures) {
    // The exit code is reported before the loader looks for the file, so a missing module goes
    // unmentioned here.
    make_toolchain("", 3);
    EXPECT_EQ(acquire(1), "bios_module_build.py exited 3 (see log above)");
    make_toolchain("", 0);
    EXPECT_EQ(acquire(1), "builder reported success but wrote no module");
    make_toolchain(fake_module("init"), 0);
    EXPECT_EQ(acquire(1), "freshly built module rejected: module init refused the callback tables");
    // A Python that is no program at all never starts.
    make_toolchain(fake_module("good"));
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
    // escape.
    write_file(root_ / "overlay_toolchain" / "python" / "python", "\x7F" "ELF garbage", true);
    EXPECT_EQ(acquire(1), "bios_module_build.py exited -1 (see log above)");
    // The toolchain's files count by being there: one that may not be run is found, and its
    // build then cannot start.
    make_toolchain(fake_module("good"));
    ::chmod((root_ / "overlay_toolchain" / "python" / "python").c_str(), 0644);
    ::chmod((root_ / "overlay_toolchain" / "tcc" / "tcc").c_str(), 0644);
    EXPECT_EQ(psx_bios_module_supported(root_.c_str()), 1);
    EXPECT_EQ(acquire(1), "bios_module_build.py exited -1 (see log above)");
}

TEST_F(BiosModule, TheCompilerNoteMustNameAProgram) {
    make_toolchain(fake_module("good"));
    const fs::path tc = root_ / "overlay_toolchain";
    // The named file does not exist, so the note is ignored. With tcc removed as well, no compiler
    // remains.
    write_file(tc / "compiler.txt", (root_ / "no-such-gcc").string() + " \r\n");
    fs::remove(tc / "tcc" / "tcc");
    EXPECT_EQ(psx_bios_module_supported(root_.c_str()), 0) << "a missing compiler is no compiler";
    write_file(root_ / "my gcc", "#!/bin/sh\n", true);
    // Trailing space and carriage return must be stripped, the space inside the name kept and the
    // second line ignored.
    write_file(tc / "compiler.txt", (root_ / "my gcc").string() + " \r\nsecond line\n");
    EXPECT_EQ(psx_bios_module_supported(root_.c_str()), 1);
    ASSERT_EQ(acquire(1), "");
    const auto args = builder_args();
    // Guards the index two from the end used next.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--gcc");
    EXPECT_EQ(args.back(), (root_ / "my gcc").string());
}

TEST(BiosModuleProgress, LinesAreClassifiedByTheirPrefix) {
    Progress p;
    psx_bios_module_set_progress(on_progress, &p);
    // Covers leading spaces, every fixed text, a blank line, the filtered opcode line and a
    // trailing carriage return. Together with the long line below, eight lines go in and six
    // reports come out.
    for (const char* line : {"  compile: x", "emit: y", "self-check: z", "PSX_BIOS_MODULE_PUBLISHED /a/b.so",
                             "   ", "x opcode 0x2F y", "plain\r"})
        psx_bios_module_progress_line(line);
    psx_bios_module_progress_line(std::string(300, 'q').c_str());
    // Clears the pointer to the local recorder before it goes out of scope.
    psx_bios_module_set_progress(nullptr, nullptr);
    const std::vector<std::pair<float, std::string>> want = {
        {0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {0.15f, "Recompiling your BIOS image\xE2\x80\xA6"},
        {0.9f, "Checking the built backend\xE2\x80\xA6"},
        {1.0f, "BIOS backend ready."},
        {-1.0f, "plain"},
        {-1.0f, std::string(199, 'q')},
    };
    EXPECT_EQ(p.seen, want);
}

TEST(BiosModuleServices, TheTableHasItsFixedSizeAndIsZeroedFirst) {
    psx_bios_host_services t;
    // Filling the memory with a nonzero pattern first makes a field that was never written stand
    // out; reserved would then not be 0.
    std::memset(&t, 0xAB, sizeof t);
    psx_bios_module_fill_callbacks(&t);
    EXPECT_EQ(t.size, 192u);
    EXPECT_EQ(t.reserved, 0u);
    EXPECT_EQ(t.bios_hle_hook, &g_psx_bios_hle_hook);
    EXPECT_EQ(t.ram_mask, &g_psx_ram_mask);
    EXPECT_NE(t.mod_dispatch_guest_function, nullptr);
    const auto* words = reinterpret_cast<const u64*>(&t);
    // Word 0 holds size and reserved, which are checked above. The remaining 23 words of the 192
    // bytes are one entry each, and none may be null.
    for (size_t i = 1; i < sizeof t / 8; ++i) EXPECT_NE(words[i], 0u) << "entry " << i;
}

}  // namespace
