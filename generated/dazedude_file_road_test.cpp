// The ROM's file and device I/O end to end: a guest program in the interpreter
// (generated/guest/file_road.c) installs the devices through C 0x12, starts the drive, then
// opens, reads, seeks and closes a file of a disc made by the project's disc tool through the
// call table entries B 0x32-0x36, searches a directory through the first and next directory
// entry routines, and writes to the console through B 0x3D and B 0x35. The real drive, the
// kernel's CD-ROM driver, the interrupt controller and DMA channel 3 answer, and every interrupt
// reaches the driver through the kernel's exception path. Each case runs with the kernel and the
// ROM generated, and with both interpreted, and the two must agree.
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

namespace dazedude_file_road_test {

namespace {

// PARAMS and RESULTS indices of generated/guest/file_road.c.
constexpr u32 k_params = 0x8017F000u;
enum { P_DEST, P_DEST2, P_DEST3, P_NAME = 4 };
enum {
    R_INSTALL, R_TTY_SLOT, R_CD_SLOT, R_TTY_OPENS, R_START, R_FD, R_READ, R_POS_AFTER_READ, R_SEEK, R_READ2,
    R_KEEP, R_SEEK_TAIL, R_READ_TAIL, R_POS_AFTER_TAIL, R_READ_END, R_ERROR_END, R_CLOSE, R_STATUS_AFTER_CLOSE,
    R_READ_CLOSED, R_ERROR_CLOSED, R_MISSING, R_ERROR_MISSING, R_PUTC, R_COLUMN, R_WRITE, R_INPUT, R_INPUT_BYTES,
    R_CONTROLS, R_LOG_LEN, R_FCB0, R_FCB1, R_ENTRIES, R_FIRST, R_SEARCH_FCB, R_PRINTF, R_REPORTS, R_REPORT
};
constexpr u32 k_dest = 0x80100000u, k_dest2 = 0x80110000u, k_dest3 = 0x80120000u, k_dest_size = 0x6000;
constexpr u32 k_log = 0x80181000u, k_entry_names = 0x80182000u;
constexpr u32 k_rom_lo = 0x1FC00000u, k_rom_hi = 0x1FC80000u;

struct Report {
    u32 failure = 0;
    std::vector<u32> results;
    std::vector<u8> dest, dest2, dest3;
    std::string log;           // what reached the console device
    std::vector<std::string> entries;  // the directory search's names
    u64 native = 0;            // kernel functions run generated
    u32 rom_lookups = 0;       // ROM addresses the dispatcher looked up (generated code)
    std::vector<u32> file_io;  // file I/O keys the dispatcher looked up
};

u32 s_rom_lookups = 0;
std::vector<u32> s_file_io;

// Runs from `pc` until control reaches `until`: code the RAM interpreter declines (the kernel
// reached through a call gate; the ROM in a generated run) goes through the BIOS dispatcher.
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

// Counts the ROM addresses the dispatcher looks up and keeps the file I/O entries among them.
int count_rom_lookups(CPUState*, u32 phys) {
    if (phys >= k_rom_lo && phys < k_rom_hi) ++s_rom_lookups;
    if (phys >= 0x1FC03F00u && phys < 0x1FC050DCu) s_file_io.push_back(phys);
    return 0;
}

class DazeDudeFileRoad : public device_guest::GuestMachine {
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
        memory_set_sr_ptr(nullptr);  // the bus follows this fixture's SR, which goes with it
        dirty_ram_span_set(0, 0);
        ::unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }

    std::vector<u8> bytes(u32 at, u32 n) const {
        const u8* ram = memory_get_ram_ptr();
        return {ram + (at & 0x1FFFFF), ram + (at & 0x1FFFFF) + n};
    }

    Report run_case(const std::filesystem::path& cue, const std::string& name, bool generated) {
        dazedude_test::choose_kernel_code(generated);
        reset_machine();
        dazedude_test::settle_for_road_run();
        dma_init();
        cdrom_init(cue.c_str());
        EXPECT_EQ(cdrom_has_disc(), 1);
        dazedude_test::boot_kernel_ram();
        s_rom_lookups = 0;
        s_file_io.clear();
        if (!generated) {
            dirty_ram_mark_executable_range(0x500, 0x46A0);
            dirty_ram_span_set(k_rom_lo, k_rom_hi);
        }
        put(k_params, {k_dest, k_dest2, k_dest3, 0});
        u8* ram = memory_get_ram_ptr();
        std::memset(ram + (k_params & 0x1FFFFF) + 4 * P_NAME, 0, 64);
        std::memcpy(ram + (k_params & 0x1FFFFF) + 4 * P_NAME, name.data(), std::min<size_t>(name.size(), 63));
        for (u32 d : {k_dest, k_dest2, k_dest3}) std::memset(ram + (d & 0x1FFFFF), 0xEE, k_dest_size);

        u64 kb0[8];
        psx_kernel_bless_stats(kb0);
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_FILE_ROAD_EXE, &exe));
        const u32 stop = interp_test::load_exe(cpu, exe);
        EXPECT_NE(stop, 0u);
        drive(&cpu, exe.pc0, stop, 60000000);
        dirty_ram_span_set(0, 0);
        EXPECT_EQ(cpu.pc, stop) << "the program did not reach its final break";
        EXPECT_EQ(g_unsupported_seen, 0u);
        Report r;
        r.failure = cpu.gpr[interp_test::v0];
        for (u32 i = 0; i < R_REPORT + 16; ++i) r.results.push_back(result(i));
        r.dest = bytes(k_dest, k_dest_size);
        r.dest2 = bytes(k_dest2, k_dest_size);
        r.dest3 = bytes(k_dest3, k_dest_size);
        const auto log = bytes(k_log, std::min<u32>(result(R_LOG_LEN), 0x1000));
        r.log.assign(log.begin(), log.end());
        for (u32 i = 0; i < std::min<u32>(result(R_ENTRIES), 8); ++i) {
            const auto b = bytes(k_entry_names + 32 * i, 32);
            r.entries.emplace_back(reinterpret_cast<const char*>(b.data()));
        }
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        r.native = kb[3] - kb0[3];
        r.rom_lookups = s_rom_lookups;
        r.file_io = s_file_io;
        return r;
    }

    // The case both ways; returns the generated run.
    Report both(const std::filesystem::path& cue, const std::string& name) {
        const Report g = run_case(cue, name, true);
        const Report in = run_case(cue, name, false);
        EXPECT_GT(g.native, 0u) << "the kernel ran as generated code";
        EXPECT_GT(g.rom_lookups, 0u) << "the ROM ran as generated code";
        EXPECT_EQ(in.native, 0u) << "the kernel ran interpreted";
        EXPECT_EQ(in.rom_lookups, 0u) << "the ROM ran interpreted";
        EXPECT_EQ(g.failure, in.failure);
        EXPECT_EQ(g.results, in.results);
        EXPECT_TRUE(g.dest == in.dest && g.dest2 == in.dest2 && g.dest3 == in.dest3) << "the bytes read";
        EXPECT_EQ(g.log, in.log);
        EXPECT_EQ(g.entries, in.entries);
        return g;
    }

    int (*saved_hook_)(CPUState*, u32) = nullptr;
};

std::filesystem::path make_disc(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files) {
    HalcyneV4::DiscImageSpec spec;
    spec.volume_id = "HALCYNE";
    spec.files = files;
    const auto data = HalcyneV4::disc_build_data_track(spec);
    const auto dir = cdrom_test::cache_dir() / name;
    std::filesystem::create_directories(dir);
    return HalcyneV4::disc_write_image(spec, data, dir / (name + ".cue")).cue;
}

bool all_ee(const std::vector<u8>& v, size_t from) {
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(), [](u8 b) { return b == 0xEE; });
}

TEST_F(DazeDudeFileRoad, DescriptorCallsReadAFileAndTheConsoleGetsItsOutput) {
    constexpr u32 size = 10000;
    const auto content = cdrom_test::pattern(size, 41);
    const auto cue = make_disc("file_road", {{"SYSTEM.CNF", cdrom_test::pattern(60, 1)},
                                             {"DATA/FILE.BIN", content},
                                             {"DATA/AFTER.BIN", cdrom_test::pattern(3000, 2)}});
    const Report r = both(cue, "cdrom:\\DATA\\FILE.BIN;1");
    ASSERT_EQ(r.failure, 0u) << "the step that failed";
    const auto& v = r.results;

    // Installation: the console first (the lowest slot), then the CD device; descriptors 0 and 1
    // open on the console, as the stream reopen leaves them.
    EXPECT_EQ(v[R_INSTALL], 0x97u) << "A(0x97)'s result, a tail call";
    EXPECT_EQ(v[R_TTY_SLOT], 0u);
    EXPECT_EQ(v[R_CD_SLOT], 1u);
    EXPECT_EQ(v[R_TTY_OPENS], 2u);
    EXPECT_EQ(v[R_FCB0], 0x1001u) << "opened with flags 1, marked by the device";
    EXPECT_EQ(v[R_FCB1], 0x1002u);
    EXPECT_EQ(v[R_START], 1u);

    // The file: descriptor 2; two sectors, back to 2048 for one, the tail from 8192.
    EXPECT_EQ(v[R_FD], 2u);
    EXPECT_EQ(v[R_READ], 4096u);
    EXPECT_EQ(v[R_POS_AFTER_READ], 4096u);
    EXPECT_TRUE(std::equal(content.begin(), content.begin() + 4096, r.dest.begin()));
    EXPECT_TRUE(all_ee(r.dest, 4096));
    EXPECT_EQ(v[R_SEEK], 2048u);
    EXPECT_EQ(v[R_READ2], 2048u);
    EXPECT_TRUE(std::equal(content.begin() + 2048, content.begin() + 4096, r.dest2.begin()));
    EXPECT_TRUE(all_ee(r.dest2, 2048));
    EXPECT_EQ(v[R_KEEP], 4096u) << "whence 2 keeps the position";
    EXPECT_EQ(v[R_SEEK_TAIL], 8192u);
    EXPECT_EQ(v[R_READ_TAIL], size - 8192);
    EXPECT_EQ(v[R_POS_AFTER_TAIL], size);
    EXPECT_TRUE(std::equal(content.begin() + 8192, content.end(), r.dest3.begin()));
    EXPECT_EQ(v[R_READ_END], 0xFFFFFFFFu) << "a read at the file's end";
    EXPECT_EQ(v[R_ERROR_END], 22u);
    EXPECT_EQ(v[R_CLOSE], 2u);
    EXPECT_EQ(v[R_STATUS_AFTER_CLOSE], 0u);
    EXPECT_EQ(v[R_READ_CLOSED], 0xFFFFFFFFu);
    EXPECT_EQ(v[R_ERROR_CLOSED], 9u);
    EXPECT_EQ(v[R_MISSING], 0xFFFFFFFFu);
    EXPECT_EQ(v[R_ERROR_MISSING], 2u) << "the CD device's error word: not found";

    // The search of the directory the last open left in the cache, the root (that of \NOPE.BIN):
    // the parent record, then the root's two entries.
    EXPECT_EQ(v[R_FIRST], 1u);
    EXPECT_EQ(v[R_SEARCH_FCB], 0x6238u + 44 * 2) << "the lowest free FCB, not marked used";
    EXPECT_EQ(r.entries, (std::vector<std::string>{"\x01", "DATA", "SYSTEM.CNF;1"}));

    // The console: the tab to column 8, the line feed as one carriage return; then the direct
    // write; the read of descriptor 0 takes the device's input; then the formatted output, when
    // the image holds the formatter.
    const bool formatter = dazedude_test::find_fn(0x1FC088F0u) != nullptr;
    const std::string printed = formatter ? "n=42 ok\r" : "";
    EXPECT_EQ(r.log, std::string("road    ok\r") + "xyz" + printed);
    EXPECT_EQ(v[R_PRINTF], formatter ? 8u : 0u) << "the characters handed to the output";
    EXPECT_EQ(v[R_COLUMN], 0u);
    EXPECT_EQ(v[R_PUTC], 1u) << "the last write's result";
    EXPECT_EQ(v[R_WRITE], 3u);
    EXPECT_EQ(v[R_INPUT], 2u);
    EXPECT_EQ(v[R_INPUT_BYTES], static_cast<u32>('h' | 'i' << 8));
    // Every descriptor transfer ran the open-file scan: one control per console descriptor.
    EXPECT_EQ(v[R_CONTROLS], 2u * (4 + 11 + 1 + 1 + static_cast<u32>(printed.size())))
        << "four CD reads, eleven characters, a write, a read, the formatted output's characters";
    EXPECT_EQ(v[R_REPORTS], 0u) << "no error report: " << std::hex << v[R_REPORT] << " " << v[R_REPORT + 1];

    // The generated run went through the entries of the call tables.
    for (u32 key : {0x1FC04080u, 0x1FC046C0u, 0x1FC04790u, 0x1FC04840u, 0x1FC04974u, 0x1FC04AA8u, 0x1FC04D1Cu,
                    0x1FC045E0u, 0x1FC04B84u, 0x1FC04B2Cu, 0x1FC03F00u, 0x1FC03FB0u}) {
        EXPECT_NE(std::find(r.file_io.begin(), r.file_io.end(), key), r.file_io.end()) << std::hex << key;
    }
}

}  // namespace

}  // namespace dazedude_file_road_test
