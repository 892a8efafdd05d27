// Writers that promise whole files, killed at every file call of a write: a screenshot, a card
// formatted by the launcher, a card published over an older one and a settings file replaced
// through the common helper are each absent (or the old content) or whole afterwards, and the
// next start removes what the killed writer left.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/devices/memcard_file_internal.h"
#include "runtime/devices/sio.h"
#include "runtime/host/sw_present.h"
#include "runtime/platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<u8> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<u8>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path().filename().string());
    return out;
}

// Dates every temporary in `dir` at `at`; an hour back is what a writer killed before this
// start left.
void date_temporaries(const fs::path& dir, time_t at) {
    const struct timespec times[2] = {{at, 0}, {at, 0}};
    for (const std::string& name : temporaries(dir)) ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
}
void age_temporaries(const fs::path& dir) { date_temporaries(dir, ::time(nullptr) - 3600); }

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int s_calls_left;

// Runs `write` in a child that is killed (SIGKILL) before its n-th file call; true when the
// kill came, false when the write finished first.
template <typename Write>
bool killed_at(int n, Write write) {
    const pid_t child = ::fork();
    if (child == 0) {
        s_calls_left = n;
        g_psx_file_call_hook = [](PsxFileCall) {
            if (--s_calls_left == 0) ::raise(SIGKILL);
        };
        write();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return false;
}

std::vector<u8> formatted_card() {
    std::vector<u8> img(MEMCARD_IMAGE_SIZE);
    memcard_format(img.data());
    return img;
}

TEST(DurableWrites, AKilledWriterLeavesEveryFileWholeOrAsItWas) {
    const fs::path dir = halcyne_test::fresh_dir("durable");
    const u8 rgb[4 * 3 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<u8> png = psx_png_encode_rgb(rgb, 4, 2);
    ASSERT_FALSE(png.empty());
    const std::vector<u8> fresh = formatted_card();
    std::vector<u8> old_card = fresh, new_card = fresh;
    old_card[5000] = 0x11;
    new_card[5000] = 0x22;

    int kills = 0;
    for (int n = 1;; ++n) {
        bool any = false;
        // A screenshot: absent or whole.
        const fs::path shot = dir / ("shot" + std::to_string(n) + ".png");
        any |= killed_at(n, [&] { psx_png_write_new(shot, rgb, 4, 2, nullptr); });
        if (fs::exists(shot)) {
            EXPECT_EQ(read_bytes(shot), png) << "call " << n;
        }

        // A card the launcher formats: absent or a whole formatted card.
        const fs::path made = dir / ("made" + std::to_string(n) + ".mcd");
        any |= killed_at(n, [&] { recompui_memcard_format_file(made.c_str()); });
        if (fs::exists(made)) {
            EXPECT_EQ(read_bytes(made), fresh) << "call " << n;
        }

        // A card published over an older one: the old or the new image, its mode kept.
        const fs::path card = dir / ("card" + std::to_string(n) + ".mcd");
        write_bytes(card, old_card);
        ::chmod(card.c_str(), 0640);
        any |= killed_at(n, [&] { publish_card(card.c_str(), new_card.data(), nullptr, 0); });
        const std::vector<u8> now = read_bytes(card);
        EXPECT_TRUE(now == old_card || now == new_card) << "call " << n;
        EXPECT_EQ(mode_of(card), 0640u) << "call " << n;

        // A settings file replaced through the helper every other whole-file writer uses: the
        // old or the new text.
        const fs::path settings = dir / ("settings" + std::to_string(n) + ".toml");
        write_bytes(settings, {'o', 'l', 'd'});
        any |= killed_at(n, [&] { psx::atomic_write_file(settings, "new = 1\n", nullptr); });
        const std::vector<u8> text = read_bytes(settings);
        EXPECT_TRUE(text == (std::vector<u8>{'o', 'l', 'd'}) || text == (std::vector<u8>{'n', 'e', 'w', ' ', '=', ' ', '1', '\n'}))
            << "call " << n;

        // The next start clears the killed writers' temporaries and nothing else.
        age_temporaries(dir);
        psx_atomic_remove_stale(shot);
        psx_atomic_remove_stale(made);
        psx_atomic_remove_stale(settings);
        const MemcardSlotBinding bindings[2] = {{card.c_str(), 1}, {nullptr, 0}};
        memcard_init_slots(dir.c_str(), bindings);
        memcard_init_slots(nullptr, nullptr);
        EXPECT_TRUE(temporaries(dir).empty()) << "call " << n;
        EXPECT_EQ(read_bytes(card), now);
        if (!any) break;  // every writer finished before its n-th call: all points were tried
        ++kills;
    }
    EXPECT_GE(kills, 6) << "the kill reached every call of a write";
    fs::remove_all(dir);
}

TEST(DurableWrites, NewFilesNeverReplaceAndStaleRemovalKeepsOtherFiles) {
    const fs::path dir = halcyne_test::fresh_dir("durable_names");
    const fs::path target = dir / "x.bin";
    write_bytes(target, {1, 2, 3});
    std::string err;
    EXPECT_FALSE(psx_atomic_create_file(target, "new", 3, &err));
    EXPECT_NE(err.find("File exists"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(target), (std::vector<u8>{1, 2, 3}));
    // Only this program's temporaries of this target go.
    for (const char* name : {".x.bin.tmp.Ab12Cd", ".x.bin.tmp.Ab12C", ".x.bin.tmp.Ab12Cd.keep", ".y.bin.tmp.Ab12Cd",
                             "x.bin.tmp.Ab12Cd", ".tmp.Ab12Cd", ".x.bin.tmp.Ab-2Cd"})
        write_bytes(dir / name, {7});
    // Written after this process started: perhaps a write in flight, left alone. They are dated
    // ahead: the file clock is coarser than the start's tick, so a file written in the test's
    // first milliseconds could read as older than the process.
    date_temporaries(dir, ::time(nullptr) + 60);
    EXPECT_EQ(psx_atomic_remove_stale(target), 0);
    EXPECT_EQ(psx_atomic_remove_stale_in(dir), 0);
    age_temporaries(dir);
    EXPECT_EQ(psx_atomic_remove_stale(target), 1);
    EXPECT_EQ(temporaries(dir).size(), 6u);
    EXPECT_FALSE(fs::exists(dir / ".x.bin.tmp.Ab12Cd"));
    // The folder-wide form takes every file's temporaries, and only those; a folder or a link of
    // such a name stays.
    fs::create_directory(dir / ".z.bin.tmp.Dir123");
    fs::create_symlink(target, dir / ".w.bin.tmp.Lnk123");
    age_temporaries(dir);
    EXPECT_EQ(psx_atomic_remove_stale_in(dir), 1);
    EXPECT_FALSE(fs::exists(dir / ".y.bin.tmp.Ab12Cd"));
    for (const char* name : {".x.bin.tmp.Ab12C", ".x.bin.tmp.Ab12Cd.keep", "x.bin.tmp.Ab12Cd", ".tmp.Ab12Cd",
                             ".x.bin.tmp.Ab-2Cd", ".z.bin.tmp.Dir123", ".w.bin.tmp.Lnk123"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(read_bytes(target), (std::vector<u8>{1, 2, 3}));
    // A new file takes the umask's default mode.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(psx_atomic_create_file(dir / "new.bin", "n", 1, &err)) << err;
    ::umask(mask);
    EXPECT_EQ(mode_of(dir / "new.bin"), 0640u);
    fs::remove_all(dir);
}

}  // namespace
