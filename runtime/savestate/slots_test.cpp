// Save-state slot files: names and scopes, the legacy migration, thumbnails, inspection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/gpu/gpu.h"
#include "runtime/savestate/slots.h"
#include "runtime/savestate/state_container.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_bios = 0x11223344u, k_entry = 0x8001ABCDu, k_dazedude = 0xDA2EDDDEu;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A header of a legacy state with the given BIOS checksum.
std::string legacy_state(u32 bios) {
    BootStateHeader h{k_boot_state_magic, 11, bios, k_entry, 0, 0, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

class Slots : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = halcyne_test::fresh_dir("slots");
        savestate_set_disc_scope_number(0);
        savestate_set_content_scope(nullptr);
        savestate_set_title_blocked(0);
    }
    void TearDown() override {
        savestate_set_disc_scope_number(0);
        savestate_set_content_scope(nullptr);
    }
    void configure() { savestate_configure(root_.c_str(), k_bios, k_entry, "dazedude", k_dazedude); }
    std::string path(int slot, const char* ext = "pst") {
        char b[k_savestate_path_bytes];
        return savestate_format_slot_path(slot, ext, b) ? std::string(b) : std::string("(none)");
    }
    fs::path root_;
};

TEST_F(Slots, NamesFollowTheDiscAndContentScopes) {
    configure();
    const std::string dir = root_.string() + "/dazedude/";
    const std::string fp(64, 'a');
    struct Case {
        const char* what;
        i32 disc;
        const char* content;
        int slot;
        std::string want;
    } const cases[] = {
        {"slot 0", 0, nullptr, 0, dir + "state_8001ABCD_slot00.pst"},
        {"slot 11", 0, nullptr, 11, dir + "state_8001ABCD_slot11.pst"},
        {"the quick slot", 0, nullptr, 12, dir + "state_8001ABCD_quick.pst"},
        {"disc 2 of two", 2, nullptr, 3, dir + "state_8001ABCD_disc2_slot03.pst"},
        {"a content plan", 0, fp.c_str(), 1, dir + "state_8001ABCD_mods_" + fp + "_slot01.pst"},
        {"disc 2 and a plan, quick", 2, fp.c_str(), 12, dir + "state_8001ABCD_disc2_mods_" + fp + "_quick.pst"},
        {"slot 13", 0, nullptr, 13, "(none)"},
        {"slot -1", 0, nullptr, -1, "(none)"},
    };
    for (const Case& c : cases) {
        savestate_set_disc_scope_number(c.disc);
        savestate_set_content_scope(c.content);
        EXPECT_EQ(path(c.slot), c.want) << c.what;
    }
    // One upper-case digit, or any other text: the scope is invalid and every operation refused.
    for (const std::string& bad : {"A" + fp.substr(1), fp.substr(1), std::string("invalid")}) {
        EXPECT_EQ(savestate_set_content_scope(bad.c_str()), 0) << bad;
        EXPECT_EQ(path(0), "(none)");
        EXPECT_EQ(savestate_slot_exists(0), 0);
        u8 one = 1;
        EXPECT_EQ(savestate_write_slot(0, &one, 1), 0);
        char reason[64];
        EXPECT_EQ(savestate_slot_compatible(0, reason, sizeof reason), 0);
    }
    EXPECT_EQ(savestate_set_content_scope(""), 1);
    EXPECT_NE(path(0), "(none)");
}

// The folders configuration keeps: with a BIOS token the root without its trailing slashes and
// the token's folder in it, without one the root as the slot folder alone, without a root none.
TEST_F(Slots, ConfigurationKeepsTheRootAndTheSlotFolder) {
    const std::string root = root_.string();
    struct Case {
        const char* what;
        std::string root;
        const char* token;
        std::string dir, kept_root, kept_token;
    } const cases[] = {
        {"root and token", root + "//", "scph1001", root + "/scph1001", root, "scph1001"},
        {"no token", root + "/plain", "", root + "/plain", "", ""},
        {"no root", "", "dazedude", "", "", ""},
    };
    for (const Case& c : cases) {
        savestate_configure(c.root.c_str(), k_bios, k_entry, c.token, k_dazedude);
        EXPECT_EQ(savestate_dir(), c.dir) << c.what;
        EXPECT_EQ(savestate_root_dir(), c.kept_root) << c.what;
        EXPECT_EQ(savestate_bios_token(), c.kept_token) << c.what;
        if (!c.dir.empty()) EXPECT_TRUE(fs::is_directory(c.dir)) << c.what;
    }
}

TEST_F(Slots, APathPastSixHundredBytesFails) {
    const fs::path deep = root_ / std::string(200, 'd') / std::string(200, 'e') / std::string(150, 'f');
    savestate_configure(deep.c_str(), k_bios, k_entry, "", 0);  // the folder is cut to 511 characters
    char b[k_savestate_path_bytes] = "x";
    EXPECT_EQ(savestate_format_slot_path(0, "thumb", b), 1);
    savestate_set_disc_scope_number(2);
    savestate_set_content_scope(std::string(64, 'c').c_str());
    EXPECT_EQ(savestate_format_slot_path(0, "thumb", b), 0);
    EXPECT_EQ(b[0], '\0');
    EXPECT_EQ(savestate_slot_exists(0), 0);
}

TEST_F(Slots, TheDiscOfAnotherScopeIsNotFoundAndEmptyFilesAreAbsent) {
    configure();
    savestate_set_disc_scope_number(1);
    const std::string state(40, 'x');  // the size of a header, not a container
    ASSERT_EQ(savestate_write_slot(4, reinterpret_cast<const u8*>(state.data()), state.size()), 1);
    EXPECT_EQ(savestate_slot_exists(4), 1);
    i64 t = 0;
    EXPECT_EQ(savestate_slot_mtime(4, &t), 1);
    EXPECT_GT(t, 0);
    u8* data = nullptr;
    size_t n = 0;
    ASSERT_EQ(savestate_read_slot(4, &data, &n), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), n), state);
    std::free(data);
    char reason[128];
    EXPECT_EQ(savestate_slot_compatible(4, reason, sizeof reason), 0);
    EXPECT_NE(std::string(reason).find("magic="), std::string::npos) << reason;

    savestate_set_disc_scope_number(2);
    EXPECT_EQ(savestate_slot_exists(4), 0) << "disc 1's file under disc 2";
    EXPECT_EQ(savestate_slot_compatible(4, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "missing");
    put(path(5), "");
    EXPECT_EQ(savestate_slot_exists(5), 0) << "a file of 0 bytes";
    EXPECT_EQ(savestate_slot_mtime(5, &t), 0);
}

TEST_F(Slots, LegacyStatesMoveOnceToTheirBiosFolder) {
    put(root_ / "state_8001ABCD_slot03.pst", legacy_state(k_dazedude));
    put(root_ / "state_8001ABCD_slot03.thumb", "thumb");
    put(root_ / "state_1A2B_slot04.pst", legacy_state(0x12345678u));
    put(root_ / "state_1A2B_slot05.pst", "xy");  // unreadable header
    put(root_ / "state_8001ABCD_quick.pst", legacy_state(k_dazedude));
    put(root_ / "state_8001ABCD_slot07.pst", legacy_state(k_dazedude));
    fs::create_directories(root_ / "dazedude");
    put(root_ / "dazedude" / "state_8001ABCD_slot07.pst", "already there");
    testing::internal::CaptureStdout();
    configure();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: savestate BIOS isolate \u2014 migrated 3 legacy .pst (skipped 1) under " +
                       root_.string()),
              std::string::npos)
        << out;
    EXPECT_EQ(slurp(root_ / "dazedude" / "state_8001ABCD_slot03.pst"), legacy_state(k_dazedude));
    EXPECT_EQ(slurp(root_ / "dazedude" / "state_8001ABCD_slot03.thumb"), "thumb");
    EXPECT_TRUE(fs::exists(root_ / "scph1001" / "state_1A2B_slot04.pst"));
    EXPECT_TRUE(fs::exists(root_ / "scph1001" / "state_1A2B_slot05.pst"));
    EXPECT_TRUE(fs::exists(root_ / "state_8001ABCD_quick.pst")) << "quick-slot files stay";
    EXPECT_EQ(slurp(root_ / "dazedude" / "state_8001ABCD_slot07.pst"), "already there") << "never replaced";
    EXPECT_TRUE(fs::exists(root_ / "state_8001ABCD_slot07.pst"));
    EXPECT_EQ(slurp(root_ / ".pst_bios_isolated"), "halcyne-pst-bios-isolated-v1\nmoved=3\nskipped=1\n");

    // A second start with the marker moves nothing.
    put(root_ / "state_8001ABCD_slot08.pst", legacy_state(k_dazedude));
    testing::internal::CaptureStdout();
    configure();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::exists(root_ / "state_8001ABCD_slot08.pst"));
}

// Under a disc scope, the files of the slot folder named "state_*.pst" without a disc token are
// counted and said once at configuration: the scope never lists them.
TEST_F(Slots, StatesWithoutADiscTokenAreSaidUnderADiscScope) {
    const fs::path dir = root_ / "dazedude";
    fs::create_directories(dir);
    put(root_ / ".pst_bios_isolated", "done");
    for (const char* name : {"state_8001ABCD_slot00.pst", "state_.pst", "state_8001ABCD_quick.pst",
                             "state_8001ABCD_disc2_slot00.pst", "state_8001ABCD_slot00.thumb", "other.pst"})
        put(dir / name, "x");
    savestate_set_disc_scope_number(2);
    testing::internal::CaptureStdout();
    configure();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "halcyne: 3 savestate(s) in " + dir.string() +
                  " predate per-disc naming and are not listed; nothing in them says which disc they were taken "
                  "on, so rename with the disc token to use one.\n");
    // Without a disc scope nothing is said.
    savestate_set_disc_scope_number(0);
    testing::internal::CaptureStdout();
    configure();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Slots, ThumbnailsOfADisabledDisplayAreOpaqueBlack) {
    configure();
    gpu_init();  // the display starts disabled
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_NE(info.disabled, 0);
    ASSERT_EQ(savestate_capture_thumb(2), 1);
    EXPECT_EQ(fs::file_size(path(2, "thumb")), 49164u);
    std::vector<u32> px(128 * 96, 1);
    ASSERT_EQ(savestate_read_thumb(2, px.data(), 128, 96), 1);
    for (u32 p : px) ASSERT_EQ(p, 0xFF000000u);
    EXPECT_EQ(savestate_read_thumb(2, px.data(), 64, 48), 0);
    // A cut file is refused.
    const std::string whole = slurp(path(2, "thumb"));
    put(path(2, "thumb"), whole.substr(0, whole.size() - 1));
    EXPECT_EQ(savestate_read_thumb(2, px.data(), 128, 96), 0);

    // A thumbnail that cannot be written whole (past the process's file-size limit) leaves none:
    // the slot's earlier picture goes.
    put(path(2, "thumb"), whole);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_IGN);
        ::_exit(savestate_capture_thumb(2) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(path(2, "thumb")));
}

// A slot file is read whole up to 16 MiB; a larger one is no slot file.
TEST_F(Slots, ReadingASlotStopsAtSixteenMebibytes) {
    configure();
    for (const auto& [size, ok] : {std::pair<u64, int>{16u << 20, 1}, {(16u << 20) + 1, 0}}) {
        put(path(3), "");
        fs::resize_file(path(3), size);
        u8* data = nullptr;
        size_t n = 0;
        EXPECT_EQ(savestate_read_slot(3, &data, &n), ok) << size;
        EXPECT_EQ(n, ok ? size : 0u);
        std::free(data);
    }
}

// A slot's files that are no files (a pipe, whose opening waits for a writer; a link to a
// device; a folder) are a slot that cannot be read: nothing opens them to read, and each read
// answers at once as for a missing file. So does a legacy state that is one, at the move.
TEST_F(Slots, SlotFilesThatAreNoFilesAreSlotsThatCannotBeRead) {
    ASSERT_EQ(::mkfifo((root_ / "state_8001ABCD_slot09.pst").c_str(), 0600), 0);
    configure();
    EXPECT_TRUE(fs::exists(root_ / "scph1001" / "state_8001ABCD_slot09.pst")) << "moved as a state it cannot read";
    const struct {
        int slot;
        const char* what;
    } cases[] = {{2, "a pipe"}, {3, "a link to a device"}, {4, "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* ext : {"pst", "thumb", "hdres"}) {
            const std::string p = path(c.slot, ext);
            if (c.slot == 2) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            if (c.slot == 3) fs::create_symlink("/dev/zero", p);
            if (c.slot == 4) fs::create_directories(p);
        }
        EXPECT_EQ(savestate_slot_exists(c.slot), 0);
        u8* data = nullptr;
        size_t n = 0;
        EXPECT_EQ(savestate_read_slot(c.slot, &data, &n), 0);
        EXPECT_EQ(data, nullptr);
        char reason[64];
        EXPECT_EQ(savestate_slot_compatible(c.slot, reason, sizeof reason), 0);
        EXPECT_STREQ(reason, "missing");
        std::vector<u32> px(128 * 96, 1);
        EXPECT_EQ(savestate_read_thumb(c.slot, px.data(), 128, 96), 0);
        savestate_restore_residency(c.slot);  // nothing to restore, and it returns
    }
}

// What stops a written slot file is said step by step: the open, the write, the close.
TEST_F(Slots, AWrittenSlotThatCannotBeMadeSaysWhichStepFailed) {
    configure();
    const u8 bytes[4] = {1, 2, 3, 4};
    // The slot folder is a file: the temporary beside the slot cannot be opened.
    fs::remove_all(root_ / "dazedude");
    put(root_ / "dazedude", "not a folder");
    testing::internal::CaptureStderr();
    EXPECT_EQ(savestate_write_slot(0, bytes, sizeof bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "savestate: write_slot fopen('" + path(0) + "') failed: " + std::strerror(ENOTDIR) + "\n");
    fs::remove(root_ / "dazedude");

    // A write past the process's file-size limit (the child ignores the signal, so the write
    // fails with EFBIG after the limit's 4,096 bytes); the old file stays whole.
    ASSERT_EQ(savestate_write_slot(1, bytes, sizeof bytes), 1);
    const fs::path log = root_ / "child.err";
    const std::vector<u8> big(64 * 1024, 7);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* err = std::freopen(log.c_str(), "w", stderr);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_IGN);
        const int r = savestate_write_slot(1, big.data(), big.size());
        std::fflush(err);
        ::_exit(r == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(log), "savestate: write_slot fwrite('" + path(1) + "') 4096/65536 failed: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(slurp(path(1)), std::string("\x01\x02\x03\x04", 4));
}

}  // namespace
