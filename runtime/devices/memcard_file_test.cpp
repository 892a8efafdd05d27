// Memory-card image files: format, loading, extension tails, the codec, atomic publishing,
// summaries and the launcher's new-card action.
#include <sys/wait.h>

#include <cstring>

#include "runtime/devices/memcard_file_internal.h"
#include "runtime/devices/test/sio_test_util.h"
#include "runtime/platform/atomic_file.h"

using namespace siotest;

namespace {

// The formatted image built independently from the format's rules.
std::vector<u8> golden_formatted_card() {
    // Works the checksums out by XOR instead of using constants, so a wrong constant in
    // memcard_format shows up as a difference.
    std::vector<u8> img(MEMCARD_IMAGE_SIZE, 0x00);
    auto sec = [&img](u32 n) { return img.data() + n * 128; };
    // Must run after the other bytes of the sector are set, because it folds bytes 0 to 126 into
    // byte 127.
    auto seal = [](u8* s) {
        u8 x = 0;
        for (int i = 0; i < 127; ++i) x ^= s[i];
        s[127] = x;
    };
    sec(0)[0] = 'M';
    sec(0)[1] = 'C';
    seal(sec(0));
    for (u32 n = 1; n <= 15; ++n) {
        sec(n)[0] = 0xA0;
        sec(n)[8] = sec(n)[9] = 0xFF;
        seal(sec(n));
    }
    for (u32 n = 16; n <= 35; ++n) {
        for (int i = 0; i < 4; ++i) sec(n)[i] = 0xFF;
        sec(n)[8] = sec(n)[9] = 0xFF;
        seal(sec(n));
    }
    std::memcpy(sec(63), sec(0), 128);
    for (u32 n = 64; n < 1024; ++n) std::memset(sec(n), 0xFF, 128);
    return img;
}

// Gives each test its own temporary folder. load() starts both slots afresh from that folder,
// which drops whatever was in memory, so tests call it again to see what really reached the disk.
class CardFile : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        dir_ = make_temp_dir("file");
    }
    void TearDown() override {
        // The hook is global; left set, it would also fire during the file writes of later tests.
        g_psx_file_call_hook = nullptr;
        SioFixture::TearDown();
        fs::remove_all(dir_);
    }
    fs::path card(int n) const { return dir_ / ("card" + std::to_string(n) + ".mcd"); }
    void load() { memcard_init_slots(dir_.c_str(), nullptr); }
    // Changes memory only, so a test still has to flush. Sector 100 is filled with 0xFF on a
    // formatted card, which makes 0x5A at file offset 100 * 128 = 12800 proof that the write
    // arrived.
    static void touch_sector(u32 slot) {
        u8 s[128];
        std::memset(s, 0x5A, sizeof s);
        ASSERT_EQ(memcard_write_sector(slot, 100, s), 0);
    }
    fs::path dir_;
};

TEST_F(CardFile, FormatMatchesGoldenImage) {
    // The 0x33 filler exposes any byte that memcard_format leaves unset.
    std::vector<u8> img(MEMCARD_IMAGE_SIZE, 0x33);
    memcard_format(img.data());
    EXPECT_EQ(img, golden_formatted_card());
}

TEST_F(CardFile, MissingCardsAreCreatedFormatted) {
    load();
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 1);
    EXPECT_EQ(read_file(card(2)), golden_formatted_card());
    EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(CardFile, NestedFolderIsCreated) {
    // The trailing separators check that they are trimmed, and the two levels check that parents
    // are created first.
    const fs::path nested = dir_ / "a" / "b//";
    memcard_init_slots(nested.c_str(), nullptr);
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "card1.mcd"));
}

TEST_F(CardFile, BindingsChoosePathsAndDisableSlots) {
    const fs::path custom = dir_ / "mine.mcd";
    // Slot 0 takes its own path although a folder is given; slot 1 is disabled, so not even its
    // default file may appear.
    const MemcardSlotBinding b[2] = {{custom.c_str(), 1}, {nullptr, 0}};
    memcard_init_slots(dir_.c_str(), b);
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_TRUE(fs::exists(custom));
    EXPECT_FALSE(fs::exists(card(2)));
}

TEST_F(CardFile, ExtensionTailsSurviveFlushes) {
    struct Case {
        size_t tail;
        int flush_result;
    };
    // Covers no tail, a short one, the longest accepted and one byte more. Only the last is
    // refused, yet its card still counts as present.
    for (const Case c : {Case{0, 0}, Case{10, 0}, Case{MEMCARD_EXTENSION_MAX, 0},
                         Case{MEMCARD_EXTENSION_MAX + 1, -2}}) {
        std::vector<u8> file = golden_formatted_card();
        // The bytes run 1, 14, 27 and so on, so a tail written back shifted or zeroed would not
        // compare equal.
        for (size_t i = 0; i < c.tail; ++i) file.push_back(static_cast<u8>(i * 13 + 1));
        write_file(card(1), file);
        load();
        ASSERT_EQ(memcard_is_present(0), 1) << c.tail;
        touch_sector(0);
        memcard_flush(0);
        EXPECT_EQ(memcard_last_flush_result(0), c.flush_result) << c.tail;
        const auto after = read_file(card(1));
        // Equal sizes must be established first, because std::equal below takes the second range's
        // length on trust.
        ASSERT_EQ(after.size(), file.size()) << c.tail;
        if (c.flush_result == 0) {
            EXPECT_EQ(after[100 * 128], 0x5A);
            EXPECT_TRUE(std::equal(file.begin() + MEMCARD_IMAGE_SIZE, file.end(),
                                   after.begin() + MEMCARD_IMAGE_SIZE))
                << c.tail;
        } else {
            EXPECT_EQ(after, file) << "a refused flush leaves the file as it was";
        }
        EXPECT_TRUE(temp_files(dir_).empty());
    }
}

TEST_F(CardFile, ShortFileIsNoCardAndIsLeftAlone) {
    // The file exists but is shorter than an image, so it must be neither loaded nor replaced by a
    // fresh card.
    const std::vector<u8> stub(1000, 0x77);
    write_file(card(1), stub);
    load();
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(read_file(card(1)), stub);
    u8 s[128];
    EXPECT_EQ(memcard_read_sector(0, 0, s), -1);
    // Slot 1 was created by load() and is present, so the sector number alone causes this refusal;
    // the next line tests the slot number.
    EXPECT_EQ(memcard_read_sector(1, 1024, s), -1);
    EXPECT_EQ(memcard_read_sector(2, 0, s), -1);
}

TEST_F(CardFile, FailedPublishKeepsOldFileAndDirtyImage) {
    load();
    const auto before = read_file(card(1));
    // Something else now occupies the card's name: the rename over it fails.
    fs::remove(card(1));
    // A regular file cannot be renamed over a directory, so the write fails at its last step,
    // after the temporary file was made.
    fs::create_directory(card(1));
    touch_sector(0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), -1);
    EXPECT_TRUE(temp_files(dir_).empty()) << "the failed temporary file is removed";
    i32 dirty = 0;
    memcard_debug_info(0, nullptr, nullptr, nullptr, &dirty);
    EXPECT_EQ(dirty, 1);
    fs::remove(card(1));
    // No sector is touched again: the retry works only because the failed flush left the card
    // dirty.
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const auto after = read_file(card(1));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[100 * 128], 0x5A);
}

TEST_F(CardFile, CrashBeforeRenameLeavesOldImageWhole) {
    load();
    const auto before = read_file(card(1));
    touch_sector(0);
    // The child gets its own copy of the dirty image, so its death leaves the parent's card ready
    // for a normal flush later in the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so only the child stops at the publish step. Exit status 1 would
        // mean that the flush returned without reaching it.
        g_psx_file_call_hook = [](PsxFileCall call) {
            if (call == PsxFileCall::publish) ::_exit(0);  // the power goes out after the data is on disk
        };
        memcard_flush(0);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child must stop between write and rename";
    EXPECT_EQ(read_file(card(1)), before) << "the card file is untouched";
    const auto leftovers = temp_files(dir_);
    ASSERT_EQ(leftovers.size(), 1u);
    // The leftover already has the full image length, which shows that the data was written before
    // the rename was due.
    EXPECT_EQ(read_file(dir_ / leftovers[0]).size(), MEMCARD_IMAGE_SIZE);

    // This process flushes normally: the card is replaced and it leaves no file of its own.
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    EXPECT_EQ(read_file(card(1))[100 * 128], 0x5A);
    // The flush neither adds a temporary file nor removes the one left by the child.
    EXPECT_EQ(temp_files(dir_), leftovers);
}

TEST_F(CardFile, CodecDecidesTheTail) {
    // Static variables let the lambdas read them without a capture, which they need to convert to
    // plain function pointers. They are assigned below because statics keep their values if the
    // test is repeated.
    static int s_load_result;
    static int s_save_result;
    s_load_result = 0;
    s_save_result = 3;
    auto load_cb = [](int, const u8*, const u8*, u32) { return s_load_result; };
    auto save_cb = [](int, const u8*, u8* out, u32 cap) {
        if (cap >= 3) std::memcpy(out, "EXT", 3);
        return s_save_result;
    };
    load();
    // Both cards are already loaded at this point, so installing the codec marks them as not
    // decoded.
    memcard_set_extension_codec(load_cb, save_cb);
    EXPECT_EQ(memcard_extension_codec_active(), 1);
    touch_sector(0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), -2) << "codec installed after load: not decoded";

    // Loading again runs the codec's load callback, which lifts the block. The sector touched
    // before was never written and is gone, hence the new touch.
    load();
    touch_sector(0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    auto f = read_file(card(1));
    ASSERT_EQ(f.size(), MEMCARD_IMAGE_SIZE + 3);
    EXPECT_EQ(std::memcmp(f.data() + MEMCARD_IMAGE_SIZE, "EXT", 3), 0);

    // One byte more than the buffer holds: the reported length alone must cause the refusal.
    s_save_result = static_cast<int>(MEMCARD_EXTENSION_MAX) + 1;
    touch_sector(0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), -2);

    // A codec that rejects the tail blocks the write-back only; the card itself stays present.
    s_load_result = -1;
    load();
    EXPECT_EQ(memcard_is_present(0), 1);
    touch_sector(0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    // The codec is global to the card module, so it is removed before other tests run.
    memcard_set_extension_codec(nullptr, nullptr);
    EXPECT_EQ(memcard_extension_codec_active(), 0);
}

TEST_F(CardFile, LauncherFormatRefusesExistingFile) {
    const fs::path p = dir_ / "new.mcd";
    EXPECT_EQ(recompui_memcard_format_file(p.c_str()), 0);
    EXPECT_EQ(read_file(p), golden_formatted_card());
    const std::vector<u8> other(5, 1);
    // Five bytes are no valid card, yet the launcher's function must still respect the file, while
    // memcard_format_file below replaces it.
    write_file(p, other);
    EXPECT_EQ(recompui_memcard_format_file(p.c_str()), -1);
    EXPECT_EQ(read_file(p), other);
    EXPECT_EQ(memcard_format_file(p.c_str()), 0);
    EXPECT_EQ(read_file(p), golden_formatted_card());
}

TEST_F(CardFile, SummaryCountsUsedEntries) {
    MemcardSummary s;
    // A missing file is reported through exists and not as an error; only the null result pointer
    // below gives -1.
    EXPECT_EQ(memcard_summary_path((dir_ / "none.mcd").c_str(), &s), 0);
    EXPECT_EQ(s.exists, 0u);
    EXPECT_EQ(s.total_entries, 15u);
    EXPECT_EQ(memcard_summary_path("x", nullptr), -1);

    auto img = golden_formatted_card();
    write_file(card(1), img);
    ASSERT_EQ(memcard_summary_path(card(1).c_str(), &s), 0);
    EXPECT_EQ(s.exists, 1u);
    EXPECT_EQ(s.valid, 1u);
    EXPECT_EQ(s.used_entries, 0u);
    EXPECT_EQ(s.size, static_cast<i64>(MEMCARD_IMAGE_SIZE));
    EXPECT_GT(s.mtime, 0);

    // Sector 3 describes entry 2, and sector 7 entry 6. Both bytes have a high nibble of 5, while
    // 0xA1 in sector 8 has 10 and so stays unused despite its nonzero low nibble.
    img[3 * 128] = 0x51;
    img[7 * 128] = 0x52;
    img[8 * 128] = 0xA1;
    write_file(card(1), img);
    memcard_summary_path(card(1).c_str(), &s);
    EXPECT_EQ(s.used_entries, 2u);
    EXPECT_EQ(s.in_use[2], 1);
    EXPECT_EQ(s.in_use[6], 1);
    EXPECT_EQ(s.in_use[7], 0);

    // The first two bytes are still "MC", so the length alone makes this file invalid.
    img.resize(1000);
    write_file(card(1), img);
    memcard_summary_path(card(1).c_str(), &s);
    EXPECT_EQ(s.exists, 1u);
    EXPECT_EQ(s.valid, 0u);
}

TEST_F(CardFile, ImportExportRebindAndReload) {
    load();
    auto img = golden_formatted_card();
    // Byte 5000 lies in sector 39, which is zero on a formatted card, so the change can be told
    // apart from a fresh image.
    img[5000] = 0x99;
    EXPECT_EQ(memcard_import_raw(0, img.data()), 0);
    EXPECT_EQ(read_file(card(1)), img);
    std::vector<u8> out(MEMCARD_IMAGE_SIZE);
    EXPECT_EQ(memcard_export_raw(0, out.data()), 0);
    EXPECT_EQ(out, img);

    const fs::path other = dir_ / "elsewhere";
    // Nothing is dirty after the import, so the file in the new folder shows that rebinding forces
    // a write.
    EXPECT_EQ(memcard_rebind_dir(other.c_str()), 0);
    EXPECT_EQ(read_file(other / "card1.mcd"), img);
    EXPECT_EQ(memcard_rebind_dir(""), -1);

    // The file is changed behind the slot's back; memory must follow it only after the reload.
    write_file(other / "card1.mcd", golden_formatted_card());
    memcard_reload_bound();
    EXPECT_EQ(memcard_export_raw(0, out.data()), 0);
    EXPECT_EQ(out, golden_formatted_card());

    EXPECT_EQ(memcard_rebind_path(0, ""), 0);
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_import_raw(0, img.data()), -1) << "unbound slot";

    u8 buf[4];
    // Slot 1 is still loaded. Two bytes remain before the end of the image, so the request for
    // four is cut to two.
    EXPECT_EQ(memcard_debug_read_buffer(1, MEMCARD_IMAGE_SIZE - 2, buf, 4), 2u);
    EXPECT_EQ(memcard_debug_read_buffer(1, MEMCARD_IMAGE_SIZE, buf, 4), 0u);
    EXPECT_EQ(memcard_debug_info(2, nullptr, nullptr, nullptr, nullptr), -1);
}

}  // namespace
