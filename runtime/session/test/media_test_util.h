// Helpers of the BIOS, disc and regional tests: recorded message boxes, a scripted open-file
// dialog, synthetic BIOS images (with a chosen CRC-32 when needed) and test discs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/common/run_mode.h"
#include "runtime/host/message_box.h"
#include "runtime/isa/digest.h"
#include "tools/discimage/disc_image.h"

namespace halcyne_test {

namespace fs = std::filesystem;

struct ShownBox {
    PsxMessageBoxKind kind;
    std::string title;
    std::string text;
};

// Records the boxes the session would show instead of showing them; the session runs with a
// window (not headless), so every warning reaches the recorder.
class BoxRecorder {
public:
    BoxRecorder() {
        boxes().clear();
        old_ = psx_host_set_message_box_handler(&record);
        saved_[0] = g_headless;
        saved_[1] = g_headless_opengl;
        saved_[2] = g_hidden_window;
        g_headless = g_headless_opengl = g_hidden_window = 0;
    }
    ~BoxRecorder() {
        psx_host_set_message_box_handler(old_);
        g_headless = saved_[0];
        g_headless_opengl = saved_[1];
        g_hidden_window = saved_[2];
    }
    static std::vector<ShownBox>& boxes() {
        static std::vector<ShownBox> v;
        return v;
    }
    static std::vector<std::string> titles() {
        std::vector<std::string> t;
        for (const ShownBox& b : boxes()) t.push_back(b.title);
        return t;
    }

private:
    static void record(PsxMessageBoxKind kind, const char* title, const char* text) {
        boxes().push_back({kind, title, text});
    }
    PsxMessageBoxFn old_ = nullptr;
    int saved_[3] = {};
};

// Stands in for $PATH with a "zenity" that answers the queued paths one per call and cancels
// once they run out; it records each call's title.
class ScriptedDialog {
public:
    explicit ScriptedDialog(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_);
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        if (old) old_path_ = old;
        ::setenv("PATH", dir_.c_str(), 1);
        const fs::path tool = dir_ / "zenity";
        std::ofstream(tool) << "#!/bin/sh\n"
                            << "d='" << dir_.string() << "'\n"
                            << "n=$(/bin/cat \"$d/calls\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$d/calls\"\n"
                            << "for a in \"$@\"; do case \"$a\" in --title=*) printf '%s\\n' \"${a#--title=}\" >> "
                               "\"$d/titles\";; esac; done\n"
                            << "line=$(/bin/sed -n \"${n}p\" \"$d/answers\" 2>/dev/null)\n"
                            << "[ -z \"$line\" ] && exit 1\n"
                            << "printf '%s\\n' \"$line\"\n";
        ::chmod(tool.c_str(), 0755);
        std::ofstream(dir_ / "answers");
        // The stand-in answers at once: the suite's unattended switch, which keeps the desktop's
        // dialogs away, is lifted while it stands.
        const char* unattended = std::getenv("HALCYNE_UNATTENDED");
        had_unattended_ = unattended != nullptr;
        if (unattended) old_unattended_ = unattended;
        ::unsetenv("HALCYNE_UNATTENDED");
    }
    ~ScriptedDialog() {
        if (had_path_)
            ::setenv("PATH", old_path_.c_str(), 1);
        else
            ::unsetenv("PATH");
        if (had_unattended_) ::setenv("HALCYNE_UNATTENDED", old_unattended_.c_str(), 1);
    }
    void answer(const fs::path& p) { std::ofstream(dir_ / "answers", std::ios::app) << p.string() << "\n"; }
    int calls() const {
        std::ifstream in(dir_ / "calls");
        int n = 0;
        in >> n;
        return n;
    }
    std::vector<std::string> titles() const {
        std::ifstream in(dir_ / "titles");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    fs::path dir_;
    bool had_path_ = false;
    std::string old_path_;
    bool had_unattended_ = false;
    std::string old_unattended_;
};

inline void write_file(const fs::path& p, const std::vector<u8>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Deterministic bytes of a given size.
inline std::vector<u8> pattern_bytes(size_t size, u32 seed) {
    std::vector<u8> v(size);
    u32 x = seed * 2654435761u + 1;
    for (u8& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<u8>(x >> 24);
    }
    return v;
}

// Rewrites the last four bytes so that the buffer's CRC-32 becomes `target` (CRC-32 is linear,
// so the register can be run backwards from the wanted result).
inline void force_crc32(std::vector<u8>& bytes, u32 target) {
    u32 table[256];
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    ASSERT_GE(bytes.size(), 4u);
    const size_t n = bytes.size() - 4;
    const u32 forward = crc32_update(0xFFFFFFFFu, bytes.data(), n);
    u32 back = ~target;
    for (int step = 0; step < 4; ++step) {
        u32 idx = 0;
        while ((table[idx] >> 24) != (back >> 24)) ++idx;
        back = ((back ^ table[idx]) << 8) | idx;
    }
    const u32 patch = forward ^ back;
    for (int i = 0; i < 4; ++i) bytes[n + i] = static_cast<u8>(patch >> (8 * i));
    ASSERT_EQ(crc32_compute(bytes.data(), bytes.size()), target);
}

// The boot executable of the test discs: a header and `text_size` bytes of text.
inline std::vector<u8> test_exe(size_t text_size, u32 seed) {
    std::vector<u8> exe = pattern_bytes(2048 + text_size, seed);
    const char magic[] = "PS-X EXE";
    std::copy(magic, magic + 8, exe.begin());
    return exe;
}

// A one-data-track disc booting `boot_file` (with serial-like name), written as <dir>/<stem>.cue
// and its bin; extra CD-DA tracks and per-track bins on request.
struct TestDisc {
    std::string volume_id = "HALCYNE";
    std::string boot_file = "SLUS_900.00";
    std::string system_cnf;  // empty: "BOOT = cdrom:\<boot_file>;1"
    std::vector<u8> exe = test_exe(4096, 7);
    std::vector<HalcyneV4::DiscFile> extra_files;
    int audio_tracks = 0;
    bool bin_per_track = false;

    HalcyneV4::DiscImageSpec spec() const {
        HalcyneV4::DiscImageSpec s;
        s.volume_id = volume_id;
        std::string cnf = system_cnf.empty() ? "BOOT = cdrom:\\" + boot_file + ";1\r\nTCB = 4\r\nEVENT = 10\r\n"
                                             : system_cnf;
        s.files.push_back({"SYSTEM.CNF", std::vector<u8>(cnf.begin(), cnf.end())});
        s.files.push_back({boot_file, exe});
        for (const auto& f : extra_files) s.files.push_back(f);
        for (int i = 0; i < audio_tracks; ++i) {
            HalcyneV4::DiscAudioTrack t;
            t.pcm = pattern_bytes(2352 * 20, 100 + i);
            s.audio_tracks.push_back(t);
        }
        s.layout = bin_per_track ? HalcyneV4::DiscBinLayout::bin_per_track : HalcyneV4::DiscBinLayout::single_bin;
        return s;
    }
    HalcyneV4::DiscImageResult write(const fs::path& cue) const {
        fs::create_directories(cue.parent_path());
        return HalcyneV4::disc_write_image(spec(), cue);
    }
};

// The lower-case hex SHA-256 of a file.
inline std::string file_sha256(const fs::path& p) {
    u8 d[32];
    if (psx_sha256_file(p, d) != PSX_FILE_HASH_OK) return {};
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    for (u8 b : d) {
        s += k_hex[b >> 4];
        s += k_hex[b & 15];
    }
    return s;
}

}  // namespace halcyne_test
