// The ROM's CD file system on the kernel's CD-ROM driver and the emulated drive: a guest program
// in the interpreter (generated/guest/cd_files.c) runs the ROM's drive start (CD events, drive
// initialisation, volume mount), then the CD device's open and read, while the real drive, the
// interrupt controller and DMA channel 3 answer and every interrupt reaches the driver through
// the kernel's exception path. Discs are made by the project's disc tool. Each case runs with
// the kernel and the ROM generated, and with both interpreted, and the two must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/devices/test/device_guest_test_util.h"

namespace dazedude_cd_files_test {

namespace {

// PARAMS and RESULTS indices of generated/guest/cd_files.c.
constexpr u32 k_params = 0x8017F000u;
enum { P_DEST, P_COUNT, P_NAME = 4 };
enum {
    R_START, R_OPEN, R_OPEN_ERROR, R_SIZE, R_LBA, R_SIGNATURE, R_READ, R_READ_ERROR, R_POSITION, R_AGAIN, R_AGAIN_ERROR,
    R_AGAIN_POSITION, R_VOLUME_SIGNATURE, R_OPENED, R_REPORTS, R_REPORT
};
constexpr u32 k_dest = 0x80100000u;
constexpr u32 k_rom_lo = 0x1FC00000u, k_rom_hi = 0x1FC80000u;

struct Report {
    u32 failure = 0;
    std::vector<u32> results;  // R_START .. the reports
    std::vector<u8> ram;       // the destination buffer
    u64 native = 0;            // kernel functions run generated
    u32 rom_lookups = 0;       // ROM addresses the dispatcher looked up (generated code)
};

u32 s_rom_lookups = 0;

// Runs from `pc` until control reaches `until`: code the RAM interpreter declines (the kernel,
// reached through a call gate; the ROM in a generated run) goes through the BIOS dispatcher
// until it returns. In an interpreted run the ROM lies in the interpreter's span.
void drive(CPUState* cpu, u32 pc, u32 until, int max_dispatches) {
    cpu->pc = pc;
    for (int n = 0; cpu->pc != 0 && cpu->pc != until && n < max_dispatches; ++n) {
        const u32 at = cpu->pc;
        cpu->pc = 0;
        if (!dirty_ram_dispatch(cpu, at, until)) {
            const u32 ra = cpu->gpr[31];
            psx_dispatch_call(cpu, at, ra);
            cpu->pc = ra;
        }
    }
}

// Every address the dispatcher looks up: ROM addresses are counted (and left to the generated
// functions). An interpreted run, with the ROM in the interpreter's span, makes none.
int count_rom_lookups(CPUState*, u32 phys) {
    if (phys >= k_rom_lo && phys < k_rom_hi) ++s_rom_lookups;
    return 0;
}

class DazeDudeCdFiles : public device_guest::GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        memory_init(HALCYNE_BIOS_IMAGE_FILE);
        dazedude_test::use_builtin_backend();
        saved_hook_ = g_psx_func_override_hook;
        g_psx_func_override_hook = count_rom_lookups;
    }
    void TearDown() override {
        g_psx_func_override_hook = saved_hook_;
        dirty_ram_span_set(0, 0);
        ::unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }

    Report run_case(const std::filesystem::path& cue, const std::string& name, u32 count, bool generated) {
        dazedude_test::choose_kernel_code(generated);
        reset_machine();
        dazedude_test::settle_for_road_run();
        dma_init();
        cdrom_init(cue.c_str());
        EXPECT_EQ(cdrom_has_disc(), 1);
        dazedude_test::boot_kernel_ram();
        // Refused to the generated functions, the kernel runs as code in RAM and the ROM in the
        // interpreter's span.
        s_rom_lookups = 0;
        if (!generated) {
            dirty_ram_mark_executable_range(0x500, 0x46A0);
            dirty_ram_span_set(k_rom_lo, k_rom_hi);
        }
        put(k_params, {k_dest, count, 0, 0});
        u8* ram = memory_get_ram_ptr();
        std::memset(ram + (k_params & 0x1FFFFF) + 4 * P_NAME, 0, 64);
        std::memcpy(ram + (k_params & 0x1FFFFF) + 4 * P_NAME, name.data(), std::min<size_t>(name.size(), 63));
        std::memset(ram + (k_dest & 0x1FFFFF), 0xEE, count + 4096);

        u64 kb0[8];
        psx_kernel_bless_stats(kb0);
        Report r;
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_CD_FILES_EXE, &exe));
        const u32 stop = interp_test::load_exe(cpu, exe);
        EXPECT_NE(stop, 0u);
        drive(&cpu, exe.pc0, stop, 60000000);
        dirty_ram_span_set(0, 0);
        EXPECT_EQ(cpu.pc, stop) << "the program did not reach its final break";
        EXPECT_EQ(g_unsupported_seen, 0u);
        r.failure = cpu.gpr[interp_test::v0];
        for (u32 i = 0; i < R_REPORT + 16; ++i) r.results.push_back(result(i));
        r.ram.assign(ram + (k_dest & 0x1FFFFF), ram + (k_dest & 0x1FFFFF) + count + 4096);
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        r.native = kb[3] - kb0[3];
        r.rom_lookups = s_rom_lookups;
        return r;
    }

    // The case both ways; returns the generated run.
    Report both(const std::filesystem::path& cue, const std::string& name, u32 count) {
        const Report g = run_case(cue, name, count, true);
        const Report in = run_case(cue, name, count, false);
        EXPECT_GT(g.native, 0u) << "the kernel ran as generated code";
        EXPECT_GT(g.rom_lookups, 0u) << "the ROM ran as generated code";
        EXPECT_EQ(in.native, 0u) << "the kernel ran interpreted";
        EXPECT_EQ(in.rom_lookups, 0u) << "the ROM ran interpreted";
        EXPECT_EQ(g.failure, in.failure);
        EXPECT_EQ(g.results, in.results);
        EXPECT_TRUE(g.ram == in.ram) << "the bytes read";
        return g;
    }

    int (*saved_hook_)(CPUState*, u32) = nullptr;
};

struct FilesDisc {
    std::filesystem::path cue;
    HalcyneV4::DiscDataTrack data;

    const u8* user(u32 lba) const { return data.raw.data() + static_cast<size_t>(lba) * 2352 + 24; }
    u32 word(u32 lba, u32 off) const {
        u32 v;
        std::memcpy(&v, user(lba) + off, 4);
        return v;
    }
    // The mount's volume signature: the volume space size XOR the words of the path table's
    // first sector.
    u32 signature() const {
        const u32 table = word(16, 0x8C);
        u32 s = word(16, 0x50);
        for (u32 i = 0; i < 512; ++i) s ^= word(table, 4 * i);
        return s;
    }
    const HalcyneV4::DiscFileExtent& file(const std::string& path) const {
        for (const auto& f : data.files)
            if (f.iso_path == path) return f;
        ADD_FAILURE() << path;
        return data.files.front();
    }
};

FilesDisc make_files_disc(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files) {
    HalcyneV4::DiscImageSpec spec;
    spec.volume_id = "HALCYNE";
    spec.files = files;
    FilesDisc d;
    d.data = HalcyneV4::disc_build_data_track(spec);
    const auto dir = cdrom_test::cache_dir() / name;
    std::filesystem::create_directories(dir);
    d.cue = HalcyneV4::disc_write_image(spec, d.data, dir / (name + ".cue")).cue;
    return d;
}

// A file of 50 sectors in a subdirectory, a file behind it that a sector too many would show.
TEST_F(DazeDudeCdFiles, OpenAndReadOfA100KiBFileReturnItsBytes) {
    constexpr u32 size = 100 * 1024;
    const auto content = cdrom_test::pattern(size, 37);
    const FilesDisc disc = make_files_disc("cd_files", {{"SYSTEM.CNF", cdrom_test::pattern(60, 1)},
                                                        {"DATA/BIG.BIN", content},
                                                        {"DATA/NEXT.BIN", cdrom_test::pattern(5000, 2)}});
    const auto& big = disc.file("DATA/BIG.BIN");
    ASSERT_LT(big.lba, disc.file("DATA/NEXT.BIN").lba);
    const Report r = both(disc.cue, "\\data\\big.bin", size);
    ASSERT_EQ(r.failure, 0u) << "the step that failed";
    const auto& v = r.results;
    EXPECT_EQ(v[R_START], 1u) << "the drive start's mount";
    EXPECT_EQ(v[R_OPENED], 5u) << "the CD events";
    EXPECT_EQ(v[R_VOLUME_SIGNATURE], disc.signature());
    EXPECT_EQ(v[R_OPEN], 0u);
    EXPECT_EQ(v[R_OPEN_ERROR], 0u);
    EXPECT_EQ(v[R_SIZE], size);
    EXPECT_EQ(v[R_LBA], big.lba);
    EXPECT_EQ(v[R_SIGNATURE], disc.signature());
    EXPECT_EQ(v[R_READ], size);
    EXPECT_EQ(v[R_READ_ERROR], 0u);
    EXPECT_EQ(v[R_POSITION], size);
    EXPECT_EQ(v[R_AGAIN], 0xFFFFFFFFu) << "a read at the file's end";
    EXPECT_EQ(v[R_AGAIN_ERROR], 22u);
    EXPECT_EQ(v[R_AGAIN_POSITION], size);
    EXPECT_EQ(v[R_REPORTS], 0u) << "no error report: " << std::hex << v[R_REPORT] << " " << v[R_REPORT + 1];
    ASSERT_EQ(r.ram.size(), size + 4096);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), r.ram.begin())) << "the file's bytes";
    EXPECT_TRUE(std::all_of(r.ram.begin() + size, r.ram.end(), [](u8 b) { return b == 0xEE; })) << "nothing past them";
}

}  // namespace

}  // namespace dazedude_cd_files_test
