// The boot road end to end: from the reset vector on the guest run loop with the real devices and
// the boot skip on, a disc made by the project's disc tool with SYSTEM.CNF and a guest program
// (generated/guest/boot_road.c) boots through the substitute BIOS (reset, kernel set-up, CD file
// system, executable load) into the program, which reads a data file through B 0x32-0x36, checks
// its argument text at 0x180 and stores its results. The program's call of 0x1F00 ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/bios_sites.h"
#include "generated/test/boot_road_util.h"

namespace dazedude_boot_road_test {

namespace {

using boot_road::g_seen;
using boot_road::make_disc;
using boot_road::read_file;
using boot_road::text;

// RESULTS indices of generated/guest/boot_road.c.
enum { R_ENTRY_SP, R_ARGS, R_FD, R_READ, R_SUM, R_CLOSE, R_FIRST, R_DONE };

using DazeDudeBootRoad = boot_road::BootRoad;

TEST_F(DazeDudeBootRoad, ADiscWithSystemCnfBootsIntoItsProgram) {
    const auto data = cdrom_test::pattern(3000, 7);
    const auto cue = make_disc("boot_road", {{"SYSTEM.CNF", text("BOOT = cdrom:\\ROAD.EXE;1 alpha beta\r\nTCB = 6\r\n"
                                                                 "EVENT = 12\r\nSTACK = 801FF800\r\n")},
                                             {"ROAD.EXE", read_file(HALCYNE_GUEST_BOOT_ROAD_EXE)},
                                             {"DATA.BIN", data}});
    ASSERT_TRUE(boot(cue)) << "the program did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_ARGS), 1u) << "the argument text at 0x180";
    EXPECT_EQ(result(R_READ), 3000u);
    u32 sum = 0;
    for (u8 b : data) sum = sum * 31u + b;
    EXPECT_EQ(result(R_SUM), sum);
    EXPECT_EQ(result(R_FIRST), data[0]);
    EXPECT_LT(0x801FF800u - result(R_ENTRY_SP), 0x100u) << "main's frame just below the configured stack";
    EXPECT_EQ(word(0xAE88), 6u);
    EXPECT_EQ(word(0xAE8C), 0x12u);
    EXPECT_EQ(word(0xAE90), 0x801FF800u);
    EXPECT_EQ(g_seen.posts, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

TEST_F(DazeDudeBootRoad, WithoutSystemCnfTheBootLoadsPsxExeWithTheDefaults) {
    const auto cue = make_disc("boot_road_default", {{"PSX.EXE", read_file(HALCYNE_GUEST_BOOT_ROAD_EXE)},
                                                     {"DATA.BIN", cdrom_test::pattern(100, 3)}});
    ASSERT_TRUE(boot(cue));
    EXPECT_EQ(result(R_READ), 100u);
    EXPECT_EQ(result(R_ARGS), 0u) << "no argument text";
    EXPECT_EQ(word(0x180), 0u);
    EXPECT_EQ(word(0xAE88), 4u);
    EXPECT_EQ(word(0xAE8C), 16u);
    EXPECT_EQ(word(0xAE90), 0x801FFF00u);
    EXPECT_EQ(g_seen.empty_entry, 0u);
}

// A program that installs its own exception exit and turns the kernel's vertical-blank acknowledge
// off (generated/guest/custom_exit.c) gets every vertical blank pending in that exit, and B 0x17
// resumes it where the interrupt came. B 0x56 hands it table C, whose entry 6 is the exception
// entry; the JAL at +0x38 is the word a game's handler patch finds different, so it writes nothing.
TEST_F(DazeDudeBootRoad, AnInstalledExceptionExitSeesTheVerticalBlanksTheKernelLeavesPending) {
    enum { R_OLD_COUNTER_FLAG, R_EXITS, R_VBLANKS, R_BAD_V0, R_MAIN_PASSES, R_RESTORED, R_C_TABLE, R_HANDLER,
           R_HANDLER_WORD, R_DONE };
    const auto cue = make_disc("custom_exit", {{"SYSTEM.CNF", text("BOOT = cdrom:\\EXIT.EXE;1\r\n")},
                                               {"EXIT.EXE", read_file(HALCYNE_GUEST_CUSTOM_EXIT_EXE)}});
    ASSERT_TRUE(boot(cue)) << "the program did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_OLD_COUNTER_FLAG), 1u) << "the boot's counter install leaves the flag set";
    EXPECT_EQ(result(R_VBLANKS), 5u);
    EXPECT_GE(result(R_EXITS), 5u);
    EXPECT_EQ(result(R_BAD_V0), 0u) << "the long return gives the exit v0 = 1";
    EXPECT_LT(result(R_MAIN_PASSES), 20000000u) << "the program's loop went on between the interrupts";
    EXPECT_EQ(result(R_RESTORED), 0u) << "C 0x0A gives back the flag the program set";
    EXPECT_EQ(word(0x4BF8), 0x4B4Cu) << "B 0x18 put the default buffer back";
    EXPECT_EQ(result(R_C_TABLE), 0x494Cu);
    EXPECT_EQ(result(R_HANDLER), 0x27ACu);
    EXPECT_EQ(result(R_HANDLER_WORD), 0x0C0009E7u) << "JAL 0x279C";
    EXPECT_EQ(g_seen.empty_entry, 0u);
}

// The game's print entry end to end: the game text and a driver above it (generated/game/guest/
// print_driver.c) booted from one executable; "x=%d\n" with 42 goes through the game's formatter
// and console routines (a carriage return before the line feed) to the kernel's write on
// descriptor 1, the boot's console, and from it to the guest text log as one line.
TEST_F(DazeDudeBootRoad, TheGamesPrintEntryReachesTheConsoleOnDescriptorOne) {
    const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_PRINT_DRIVER_EXE);
    ASSERT_FALSE(exe.empty()) << "the game image or the driver linked at 0x80100000";
    const auto cue = make_disc("game_print", {{"SYSTEM.CNF", text("BOOT = cdrom:\\PRINT.EXE;1\r\n")}, {"PRINT.EXE", exe}});
    const PsxBiosSites* sites = psx_bios_sites();
    psx_set_bios_sites(&bios_sites());
    const bool ended = boot(cue);
    psx_set_bios_sites(sites);
    psx_guest_tty_drop_line();
    ASSERT_TRUE(ended) << "the driver did not reach its end";
    EXPECT_EQ(word(0x180004), 0x600Du);
    EXPECT_EQ(g_seen.console, "x=42\r\n");
    u8 tail[5] = {};
    ASSERT_EQ(psx_guest_tty_snapshot(tail, sizeof tail, nullptr), sizeof tail);
    EXPECT_EQ(std::string(tail, tail + sizeof tail), "x=42\n") << "the line's end, once";
    EXPECT_EQ(g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

// A key that SYSTEM.CNF lacks, or a value of 0, keeps the console's default (4 threads, 16
// notification records, stack 0x801FFF00); the keys it gives still count. One boot per machine.
struct ConfigCase {
    const char* name;
    const char* cnf;
    u32 tcb, events, stack;
};
class DazeDudeBootRoadConfig : public DazeDudeBootRoad, public testing::WithParamInterface<ConfigCase> {};

TEST_P(DazeDudeBootRoadConfig, MissingOrZeroValuesKeepTheDefaults) {
    const ConfigCase& c = GetParam();
    const auto cue = make_disc(c.name, {{"SYSTEM.CNF", text(c.cnf)},
                                        {"ROAD.EXE", read_file(HALCYNE_GUEST_BOOT_ROAD_EXE)},
                                        {"DATA.BIN", cdrom_test::pattern(100, 3)}});
    ASSERT_TRUE(boot(cue)) << "the program did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_READ), 100u) << "the CD driver's events work";
    EXPECT_EQ(word(0xAE88), c.tcb);
    EXPECT_EQ(word(0xAE8C), c.events);
    EXPECT_EQ(word(0xAE90), c.stack);
    EXPECT_LT(c.stack - result(R_ENTRY_SP), 0x100u) << "main's frame just below the stack";
    EXPECT_EQ(g_seen.empty_entry, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DazeDudeBootRoadConfig,
    testing::Values(ConfigCase{"boot_road_boot_only", "BOOT = cdrom:\\ROAD.EXE;1\r\n", 4, 16, 0x801FFF00u},
                    ConfigCase{"boot_road_zeros", "BOOT = cdrom:\\ROAD.EXE;1\r\nTCB = 0\r\nEVENT = 0\r\nSTACK = 0\r\n", 4,
                               16, 0x801FFF00u},
                    ConfigCase{"boot_road_some", "EVENT = 0\nBOOT = cdrom:\\ROAD.EXE;1\nTCB = 6\n", 6, 16, 0x801FFF00u},
                    ConfigCase{"boot_road_stack", "BOOT = cdrom:\\ROAD.EXE;1\r\nSTACK = 801FF800\r\n", 4, 16,
                               0x801FF800u}),
    [](const testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

// The ROM's path lookup reads one directory sector and keeps at most 40 records: a SYSTEM.CNF
// whose record lies past them is not found, and the boot takes PSX.EXE with the defaults. (The
// records are in name order: the Q files come between PSX.EXE and SYSTEM.CNF.)
TEST_F(DazeDudeBootRoad, ASystemCnfPastTheDirectorysFirstSectorFallsBackToPsxExe) {
    std::vector<HalcyneV4::DiscFile> files;
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Q%02d.DAT", i);
        files.push_back({name, cdrom_test::pattern(16, static_cast<u32>(i))});
    }
    files.push_back({"SYSTEM.CNF", text("BOOT = cdrom:\\ROAD.EXE;1 alpha beta\r\nTCB = 6\r\n")});
    files.push_back({"PSX.EXE", read_file(HALCYNE_GUEST_BOOT_ROAD_EXE)});
    files.push_back({"DATA.BIN", cdrom_test::pattern(100, 3)});
    const auto cue = make_disc("boot_road_cnf_late", files);
    ASSERT_TRUE(boot(cue));
    EXPECT_EQ(result(R_READ), 100u);
    EXPECT_EQ(result(R_ARGS), 0u) << "SYSTEM.CNF's arguments were not read";
    EXPECT_EQ(word(0xAE88), 4u);
    EXPECT_EQ(word(0xAE8C), 16u);
}

// A header that loads past the end of RAM: the loader writes on into RAM's mirror as the guest
// code does (the text's tail lands at the bottom of RAM, over the kernel), and the run goes on
// as the guest code then does, with no host fault; it is ended by the dispatch cap.
TEST_F(DazeDudeBootRoad, AHeaderLoadingPastRamsEndRunsAsTheGuestCodeDoes) {
    std::vector<u8> exe = read_file(HALCYNE_GUEST_BOOT_ROAD_EXE);
    ASSERT_GE(exe.size(), 0x800u + 0x800u);
    const u32 load = 0x80200000u - 0x400u;  // 1 KiB before the end of 2 MiB
    std::memcpy(exe.data() + 0x18, &load, 4);
    const auto cue = make_disc("boot_road_past_end", {{"PSX.EXE", exe}, {"DATA.BIN", cdrom_test::pattern(100, 3)}});
    psx_exceptions_reset(false);
    dma_init();
    cdrom_init(cue.c_str());
    psx_bios_hle_configure(0, 1);
    cpu.write_byte = boot_road::post_byte;
    cpu.pc = 0xBFC00000u;
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    psx_scheduler_run(&cpu);
    psx_clear_return_to_lobby();
    EXPECT_FALSE(g_seen.done) << "the program's own code was not where its entry points";
    // The text's bytes after the first 1 KiB landed at RAM 0, through the mirror.
    const u8* ram = memory_get_ram_ptr();
    EXPECT_EQ(std::memcmp(ram, exe.data() + 0x800 + 0x400, 0x100), 0);
    EXPECT_EQ(std::memcmp(ram + 0x200000 - 0x400, exe.data() + 0x800, 0x400), 0);
}

// A disc without an executable: POST 0x0F after 9, and the boot error stops in the halt loop.
TEST_F(DazeDudeBootRoad, ADiscWithoutAnExecutableEndsInTheBootError) {
    const auto cue = make_disc("boot_road_none", {{"DATA.BIN", cdrom_test::pattern(100, 3)}});
    g_psx_func_override_hook = [](CPUState* c, u32 phys) {
        if (phys == 0x1FC08390u) {  // the halt loop the system error report leaves to
            g_seen.done = true;
            psx_request_return_to_lobby();
            return 1;
        }
        return boot_road::hook(c, phys);
    };
    ASSERT_TRUE(boot(cue)) << "the boot did not reach the halt loop";
    ASSERT_GE(g_seen.posts.size(), 2u);
    EXPECT_EQ(g_seen.posts.back(), 0x0Fu);
    EXPECT_EQ(g_seen.posts[g_seen.posts.size() - 2], 9u);
    EXPECT_EQ(g_seen.error_kind, 0x42u);
    EXPECT_EQ(g_seen.error_code, 0x38Au) << "no executable";
}

}  // namespace

}  // namespace dazedude_boot_road_test
