// The boot shell's disc probe on the real machine: the shell image copied to RAM 0x80030000, its
// probe start and CD-ROM service routine called the way the main routine calls them (once per
// frame with its frames-per-second word, and with 0 from the vertical-blank wait's polls), while
// the real drive, DMA channel 3 and the interrupt controller answer and guest time runs on between
// the calls. The routines run as generated functions, or interpreted from the same RAM for the
// comparison. Discs are made by the project's disc tool. A recording wrapper round the context's
// memory callbacks logs every controller and DMA access the shell makes. The kernel's counted
// compare (A 0x18), whose table entry is still empty, is stood in through the dispatch override.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "tools/discimage/disc_image.h"

namespace dazedude_shell_probe_test {

namespace {

constexpr u32 k_shell_ram = 0x30000;
constexpr u32 k_shell_rom = 0xA500;
constexpr u32 k_shell_size = 0x13D44;
constexpr u32 k_ret = 0x80004000u;  // a return address outside the shell, never run
constexpr u32 k_sp = 0x801FFE00u;

constexpr u32 k_start = 0x80030D18u, k_given_up = 0x80030D50u, k_found = 0x80030D80u;
constexpr u32 k_service = 0x80030DB0u;
constexpr u32 k_state = 0x80043D8Cu, k_sector = 0x80043D90u, k_errors = 0x80044590u;
constexpr u32 k_backoff = 0x80044594u;
constexpr u32 k_fps = 60;
constexpr u32 k_frame_cycles = 33868800 / 60;
constexpr u32 k_polls = 3;  // service calls with a0 = 0 inside each frame's wait

// One access of the controller, DMA or memory-control registers, in program order.
struct Access {
    bool write;
    u32 address, value;
    bool operator==(const Access&) const = default;
};

struct Log {
    std::vector<Access> io;
    u32 force_flag_bits = 0;  // ORed into the next type-3 flag read in probe state 3, then cleared
    std::vector<std::string> compares;  // identifiers the stand-in compare matched
    u32 compare_calls = 0;
};
Log g_log;

bool logged(u32 address) {
    const u32 p = address & 0x1FFFFFFFu;
    return (p >= 0x1F801800u && p <= 0x1F801803u) || (p >= 0x1F8010B0u && p <= 0x1F8010B8u) || p == 0x1F8010F0u ||
           p == 0x1F8010F4u || p == 0x1F801018u || p == 0x1F801020u;
}
u32 rec_read_byte(u32 a) {
    u32 v = psx_read_byte(a);
    if ((a & 0x1FFFFFFFu) == 0x1F801803u && g_log.force_flag_bits && (v & 7) == 3 &&
        psx_read_word(k_state) == 3) {
        v |= g_log.force_flag_bits;
        g_log.force_flag_bits = 0;
    }
    if (logged(a)) g_log.io.push_back({false, a & 0x1FFFFFFFu, v & 0xFF});
    return v;
}
void rec_write_byte(u32 a, u32 v) {
    if (logged(a)) g_log.io.push_back({true, a & 0x1FFFFFFFu, v & 0xFF});
    psx_write_byte(a, v);
}
u32 rec_read_word(u32 a) {
    const u32 v = psx_read_word(a);
    if (logged(a)) g_log.io.push_back({false, a & 0x1FFFFFFFu, v});
    return v;
}
void rec_write_word(u32 a, u32 v) {
    if (logged(a)) g_log.io.push_back({true, a & 0x1FFFFFFFu, v});
    psx_write_word(a, v);
}

// The kernel's counted compare at the call vector: v0 = 0 exactly when the first a2 bytes match.
int compare_stand_in(CPUState* c, u32 phys) {
    if (phys != 0xA0 || c->gpr[9] != 0x18) return 0;
    ++g_log.compare_calls;
    int r = 0;
    std::string s;
    for (u32 i = 0; i < c->gpr[6] && r == 0; ++i) {
        const u8 a = static_cast<u8>(psx_read_byte(c->gpr[4] + i)), b = static_cast<u8>(psx_read_byte(c->gpr[5] + i));
        r = int(a) - int(b);
        s += char(a);
        if (a == 0) break;
    }
    if (r == 0) g_log.compares.push_back(s);
    c->gpr[2] = u32(r);
    return 1;
}

std::vector<u8> text(const std::string& s) { return {s.begin(), s.end()}; }

// A disc of the given files; `edit` may change the raw data track before it is written.
template <typename Edit>
std::filesystem::path make_disc(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files, Edit edit,
                                u32* root_lba = nullptr) {
    HalcyneV4::DiscImageSpec spec;
    spec.files = files;
    auto data = HalcyneV4::disc_build_data_track(spec);
    // The volume descriptor's user data: find its identifier in sector 16.
    u8* pvd = nullptr;
    u8* s16 = data.raw.data() + 16 * 2352;
    for (u32 off = 0; off + 7 <= 2352 && !pvd; ++off)
        if (std::memcmp(s16 + off, "\x01" "CD001\x01", 7) == 0) pvd = s16 + off;
    EXPECT_NE(pvd, nullptr);
    if (root_lba && pvd) std::memcpy(root_lba, pvd + 158, 4);
    if (pvd) edit(pvd);
    const auto dir = cdrom_test::cache_dir() / name;
    std::filesystem::create_directories(dir);
    return HalcyneV4::disc_write_image(spec, data, dir / (name + ".cue")).cue;
}
std::filesystem::path make_disc(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files,
                                u32* root_lba = nullptr) {
    return make_disc(name, files, [](u8*) {}, root_lba);
}

u8 bcd(u32 v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

class DazeDudeShellProbe : public device_guest::GuestMachine {
protected:
    DazeDudeShellProbe() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_log = {};
        g_psx_func_override_hook = compare_stand_in;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }

    // The machine with the drive holding `cue` (none: an empty drive), the kernel and the shell
    // image in RAM, the shell's zero-initialised data clear, the recorder on the callbacks.
    void power(const std::filesystem::path* cue) {
        reset_machine();
        dazedude_test::settle_for_road_run();
        dma_init();
        // An image that cannot be opened leaves the drive empty.
        cdrom_init(cue ? cue->c_str() : (cdrom_test::cache_dir() / "none.cue").c_str());
        EXPECT_EQ(cdrom_has_disc(), cue ? 1 : 0);
        dazedude_test::boot_kernel_ram();
        std::memcpy(memory_get_ram_ptr() + k_shell_ram, memory_get_bios_rom() + k_shell_rom, k_shell_size);
        cpu.read_byte = rec_read_byte;
        cpu.write_byte = rec_write_byte;
        cpu.read_word = rec_read_word;
        cpu.write_word = rec_write_word;
        g_log = {};
        history.clear();
        frame_of_state.clear();
        frame_count = 0;
    }

    // Runs the routine at `fn` with a0 until it returns to k_ret, as the dispatcher would: the
    // override first, then the shell's generated functions by the image key of their RAM address,
    // or the interpreter on the same RAM.
    u32 call(u32 fn, u32 a0 = 0) {
        cpu.gpr[4] = a0;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ret;
        if (!generated_) dirty_ram_span_set(k_shell_ram, k_shell_ram + k_shell_size);
        u32 pc = fn;
        for (int n = 0; pc != k_ret; ++n) {
            if (n > 100000) {
                ADD_FAILURE() << "no return from 0x" << std::hex << fn;
                break;
            }
            const u32 p = pc & 0x1FFFFFFFu;
            if (g_psx_func_override_hook && g_psx_func_override_hook(&cpu, p)) {
                pc = cpu.gpr[31];
                continue;
            }
            if (p < k_shell_ram || p >= k_shell_ram + k_shell_size) {
                ADD_FAILURE() << "left the shell for 0x" << std::hex << pc;
                break;
            }
            cpu.pc = 0;
            if (generated_) {
                PsxGeneratedFn f = dazedude_test::find_fn(p - k_shell_ram + 0x1FC0A500u);
                if (!f) {
                    ADD_FAILURE() << "no generated function at 0x" << std::hex << pc;
                    break;
                }
                f(&cpu);
                pc = cpu.pc;
                continue;
            }
            u32 next = 0;
            pc = exec_one_fetched(&cpu, pc, fetch_word(pc), &next) == 0 ? next : cpu.pc;
        }
        if (!generated_) {
            dirty_ram_span_set(0, 0);
            dirty_ram_ld_delay_flush(cpu.gpr);
        }
        cpu.pc = 0;
        psx_cyc_batch_flush();
        EXPECT_EQ(cpu.gpr[29], k_sp) << std::hex << fn;
        return cpu.gpr[2];
    }
    static void run_time(u32 cycles) {
        while (cycles) {
            const u32 step = std::min<u32>(cycles, 16384);
            psx_advance_cycles(step);
            cycles -= step;
        }
    }
    void note_state() {
        const u32 s = word(k_state);
        if (history.empty() || history.back() != s) {
            history.push_back(s);
            frame_of_state.push_back(frame_count);
        }
    }

    // One frame of the main routine: the wait's polls, then its own call and the two queries.
    struct Frame {
        u32 given_up, found;
    };
    Frame frame() {
        for (u32 i = 0; i < k_polls; ++i) {
            run_time(k_frame_cycles / (k_polls + 1));
            call(k_service, 0);
            note_state();
        }
        run_time(k_frame_cycles / (k_polls + 1));
        call(k_service, k_fps);
        ++frame_count;
        note_state();
        return {call(k_given_up), call(k_found)};
    }
    // Frames until `done` holds or `limit` frames have run; true when it held.
    template <typename Done>
    bool frames_until(Done done, u32 limit) {
        for (u32 n = 0; n < limit; ++n) {
            frame();
            if (done()) return true;
        }
        return false;
    }
    void start() {
        call(k_start);
        note_state();
    }

    // The commands written (command register at index 0), in order, with their parameters.
    struct Command {
        u32 code;
        std::vector<u32> params;
        bool operator==(const Command&) const = default;
    };
    static std::vector<Command> commands(const std::vector<Access>& io) {
        std::vector<Command> v;
        std::vector<u32> params;
        u32 index = 0;
        for (const Access& a : io) {
            if (!a.write) continue;
            if (a.address == 0x1F801800u) index = a.value & 3;
            if (index == 0 && a.address == 0x1F801802u) params.push_back(a.value);
            if (index == 0 && a.address == 0x1F801801u) {
                v.push_back({a.value, params});
                params.clear();
            }
        }
        return v;
    }

    bool generated_ = true;
    std::vector<u32> history;         // the probe states in the order they were seen
    std::vector<u32> frame_of_state;  // the frame count at which each was seen
    u32 frame_count = 0;
};

const std::vector<u32> k_chain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

TEST_F(DazeDudeShellProbe, ADiscWithSystemCnfIsFoundThroughTheWholeChain) {
    u32 root = 0;
    const auto cue = make_disc("probe_cnf", {{"SYSTEM.CNF", text("BOOT = cdrom:\\MAIN.EXE;1\r\n")},
                                             {"MAIN.EXE", cdrom_test::pattern(4096, 1)}},
                               &root);
    // Interpreted first, for the comparison: the same states and commands.
    generated_ = false;
    power(&cue);
    start();
    ASSERT_TRUE(frames_until([&] { return word(k_state) == 14; }, 600)) << "state " << word(k_state);
    const std::vector<u32> interpreted_history = history;
    const std::vector<Command> interpreted_commands = commands(g_log.io);
    std::vector<u8> interpreted_data(memory_get_ram_ptr() + 0x43D44, memory_get_ram_ptr() + 0x45088);

    generated_ = true;
    power(&cue);
    EXPECT_EQ(call(k_given_up), 1u) << "before the probe start";
    start();
    g_log.force_flag_bits = 0x18;  // GetTN's acknowledge also carries bits 3 and 4
    ASSERT_TRUE(frames_until([&] { return word(k_state) == 14; }, 600)) << "state " << word(k_state);
    EXPECT_EQ(history, k_chain);
    EXPECT_EQ(interpreted_history, k_chain);
    EXPECT_EQ(word(k_errors), 0u);
    EXPECT_EQ(word(k_backoff), 0u);
    EXPECT_EQ(g_log.compares, (std::vector<std::string>{"SYSTEM.CNF;1"}));
    EXPECT_EQ(call(k_found), 1u);
    EXPECT_EQ(call(k_given_up), 0u);
    EXPECT_TRUE(std::equal(interpreted_data.begin(), interpreted_data.end(), memory_get_ram_ptr() + 0x43D44))
        << "the shell's data as the interpreted run left it";

    // The commands as the drive received them: the root directory's Setloc from its record.
    const u32 n = root + 150;
    const std::vector<Command> want = {
        {0x0A, {}}, {0x0A, {}}, {0x13, {}}, {0x1A, {}}, {0x0E, {0x00}}, {0x02, {0x00, 0x02, 0x16}}, {0x06, {}},
        {0x09, {}}, {0x02, {bcd(n / 4500), bcd(n % 4500 / 75), bcd(n % 75)}}, {0x06, {}}, {0x09, {}}};
    EXPECT_EQ(commands(g_log.io), want);
    EXPECT_EQ(interpreted_commands, want);

    // The buffer holds the root directory's first sector as the drive read it.
    const u8* ram = memory_get_ram_ptr();
    EXPECT_EQ(ram[(k_sector & 0x1FFFFF) + 32], 1u) << "the first record is '.'";
    EXPECT_EQ(ram[(k_sector & 0x1FFFFF) + 33], 0u);
    u32 extent = 0;
    std::memcpy(&extent, ram + (k_sector & 0x1FFFFF) + 2, 4);
    EXPECT_EQ(extent, root) << "'.' names its own directory";

    // Every flag read with a type is acknowledged first: index 1, 0x07; bits 3 and 4 after it.
    u32 index = 0, forced = 0, fetches = 0, flag_reads = 0, dma_acks = 0;
    for (size_t i = 0; i < g_log.io.size(); ++i) {
        const Access& a = g_log.io[i];
        if (a.write && a.address == 0x1F801800u) index = a.value;
        if (!a.write && a.address == 0x1F801803u && index == 1 && (a.value & 7)) {
            ++flag_reads;
            ASSERT_GE(g_log.io.size(), i + 3);
            EXPECT_EQ(g_log.io[i + 1], (Access{true, 0x1F801800u, 1})) << i;
            EXPECT_EQ(g_log.io[i + 2], (Access{true, 0x1F801803u, 0x07})) << i;
            if (a.value & 0x18) {
                ++forced;
                ASSERT_GE(g_log.io.size(), i + 11);
                EXPECT_EQ(a.value & 0x1F, 0x1Bu);
                EXPECT_EQ(g_log.io[i + 3], (Access{true, 0x1F801800u, 1}));
                EXPECT_EQ(g_log.io[i + 4], (Access{true, 0x1F801803u, 0x18}));
                // Then the GetTN step behind the acknowledge handler: three bytes dropped, GetID.
                EXPECT_EQ(g_log.io[i + 5], (Access{true, 0x1F801800u, 0}));
                for (size_t k = i + 6; k < i + 9; ++k)
                    EXPECT_TRUE(!g_log.io[k].write && g_log.io[k].address == 0x1F801801u) << k - i;
                EXPECT_EQ(g_log.io[i + 9], (Access{true, 0x1F801800u, 0}));
                EXPECT_EQ(g_log.io[i + 10], (Access{true, 0x1F801801u, 0x1A}));
            }
        }
        // Every command's group: index 0 written right before its parameters (or before the
        // command byte when it has none).
        if (a.write && a.address == 0x1F801801u) {
            size_t k = i;
            while (k > 0 && g_log.io[k - 1].write && g_log.io[k - 1].address == 0x1F801802u) --k;
            ASSERT_GT(k, 0u);
            EXPECT_EQ(g_log.io[k - 1], (Access{true, 0x1F801800u, 0})) << "command 0x" << std::hex << a.value;
        }
        // The sector fetch: buffer, 512 words, start; DICR with channel 3 and master enable set.
        if (a.write && a.address == 0x1F8010B0u) {
            ++fetches;
            EXPECT_EQ(a.value, 0x80043D90u);
            ASSERT_GE(g_log.io.size(), i + 3);
            EXPECT_EQ(g_log.io[i + 1], (Access{true, 0x1F8010B4u, 0x00010200u}));
            EXPECT_EQ(g_log.io[i + 2], (Access{true, 0x1F8010B8u, 0x11000000u}));
        }
        // DICR: the enables set by each fetch, channel 3's flag written back once its DMA has ended.
        if (a.write && a.address == 0x1F8010F4u) {
            EXPECT_EQ(a.value & 0x00880000u, 0x00880000u);
            EXPECT_EQ(a.value & 0x77000000u, 0u) << "no other flag";
            dma_acks += (a.value & 0x88000000u) == 0x88000000u;
        }
    }
    EXPECT_EQ(forced, 1u);
    EXPECT_EQ(fetches, 2u);
    EXPECT_EQ(dma_acks, 2u);
    EXPECT_GE(flag_reads, 13u) << "an interrupt for every step";

    // Over: later calls read the state only.
    g_log.io.clear();
    frame();
    EXPECT_TRUE(g_log.io.empty());
    EXPECT_EQ(word(k_state), 14u);
}

TEST_F(DazeDudeShellProbe, ADiscWithOnlyPsxExeIsFoundToo) {
    const auto cue = make_disc("probe_exe", {{"DATA.BIN", cdrom_test::pattern(100, 2)},
                                             {"PSX.EXE", cdrom_test::pattern(4096, 3)}});
    power(&cue);
    start();
    ASSERT_TRUE(frames_until([&] { return word(k_state) == 14; }, 600)) << "state " << word(k_state);
    EXPECT_EQ(history, k_chain);
    EXPECT_EQ(g_log.compares, (std::vector<std::string>{"PSX.EXE;1"}));
}

// A root directory without a boot file and a volume descriptor with a wrong identifier: state 1
// with a back-off of one second's calls, then the whole probe again.
TEST_F(DazeDudeShellProbe, NoBootFileOrABrokenDescriptorRetriesAfterABackOff) {
    struct Case {
        const char* name;
        bool no_boot_file;
        u8 byte, value;  // the descriptor byte changed
        u32 fails_in;    // the state the probe falls back from
    };
    for (const Case& c : {Case{"probe_none", true, 0, 0x01, 13}, Case{"probe_vd_type", false, 0, 0xFF, 0},
                          Case{"probe_vd_id", false, 1, 0x42, 9}}) {
        SCOPED_TRACE(c.name);
        std::vector<HalcyneV4::DiscFile> files = {{"DATA.BIN", cdrom_test::pattern(100, 2)}};
        if (!c.no_boot_file) files.push_back({"SYSTEM.CNF", text("BOOT = cdrom:\\PSX.EXE;1\r\n")});
        const auto cue = make_disc(c.name, files, [&](u8* pvd) { pvd[c.byte] = c.value; });
        power(&cue);
        start();
        if (c.fails_in == 0) {  // the descriptor type is not tested
            ASSERT_TRUE(frames_until([&] { return word(k_state) == 14; }, 600));
            EXPECT_EQ(history, k_chain);
            continue;
        }
        // Up to the failing state, back to 1, and Init's completion again.
        ASSERT_TRUE(frames_until([&] { return history.size() > c.fails_in + 1; }, 900)) << "state " << word(k_state);
        std::vector<u32> want(k_chain.begin(), k_chain.begin() + c.fails_in);
        want.push_back(1);
        want.push_back(2);
        EXPECT_EQ(std::vector<u32>(history.begin(), history.begin() + c.fails_in + 2), want);
        EXPECT_EQ(word(k_errors), 0u);
        // The failing call left counter 1; the 60th frame call after it restarted with Init.
        const auto cmds = commands(g_log.io);
        const auto inits = std::count_if(cmds.begin(), cmds.end(), [](const Command& m) { return m.code == 0x0A; });
        EXPECT_EQ(inits, 4) << "Init twice, then twice again";
        const u32 failed_at = frame_of_state[c.fails_in];
        const u32 resumed_at = frame_of_state[c.fails_in + 1];
        EXPECT_GE(resumed_at - failed_at, k_fps) << "the back-off ran a second of frame calls";
        EXPECT_LE(resumed_at - failed_at, k_fps + 30);
        EXPECT_EQ(g_log.compare_calls, 0u) << "DATA.BIN;1 is of neither compared length";
    }
}

// An empty drive: Init and GetTN answer, GetID fails. The error count rises once a back-off, the
// given-up query answers 1 from the 10th error on, and the 21st error restarts the whole probe.
TEST_F(DazeDudeShellProbe, AnEmptyDriveCountsErrorsGivesUpAtTenAndRestartsOnThe21st) {
    power(nullptr);
    start();
    u32 last = 0;
    bool restarted = false;
    std::vector<u32> error_frames;
    for (u32 n = 0; n < 2000 && !restarted; ++n) {
        const Frame f = frame();
        const u32 errors = word(k_errors);
        if (errors != last && errors != 0) error_frames.push_back(frame_count);
        if (last == 21) {  // after the 21st error: state 1 until Init's completion clears the count
            restarted = errors == 0;
            if (restarted) {
                EXPECT_GE(word(k_state), 2u);
            } else {
                EXPECT_EQ(errors, 21u);
                EXPECT_EQ(word(k_state), 1u);
            }
            continue;
        }
        ASSERT_GE(errors, last) << "the count is not reset while GetID keeps failing";
        ASSERT_LE(errors, last + 1) << "one error per back-off";
        EXPECT_EQ(f.given_up, errors >= 10 ? 1u : 0u) << errors;
        EXPECT_EQ(f.found, 0u);
        if (errors == 21) {
            EXPECT_EQ(word(k_state), 1u) << "the 21st error";
            EXPECT_NE(word(k_backoff), 0u);
        } else if (errors > 0) {
            EXPECT_EQ(word(k_state), 4u) << errors;
        }
        last = errors;
    }
    ASSERT_TRUE(restarted) << "errors " << word(k_errors) << ", state " << word(k_state);
    ASSERT_EQ(error_frames.size(), 21u);
    for (size_t i = 1; i < error_frames.size(); ++i)
        EXPECT_GE(error_frames[i] - error_frames[i - 1], k_fps) << "a back-off of a second's frame calls, " << i;
    // While a back-off runs, neither the polls (a0 = 0) nor the frame calls read the flag register:
    // after each error's flag read the next one comes only after GetID has been issued again.
    u32 index = 0;
    bool backing_off = false;
    u32 errors_seen = 0;
    for (const Access& a : g_log.io) {
        if (a.write && a.address == 0x1F801800u) index = a.value;
        if (a.write && a.address == 0x1F801801u && index == 0 && (a.value == 0x1A || a.value == 0x0A))
            backing_off = false;
        if (!a.write && a.address == 0x1F801803u && index == 1) {
            EXPECT_FALSE(backing_off) << "a flag read during the back-off after error " << errors_seen;
            if ((a.value & 7) == 5) {
                backing_off = true;
                ++errors_seen;
            }
        }
    }
    EXPECT_EQ(errors_seen, 21u);
    // GetID once from GetTN's acknowledge, then again after each back-off but the last.
    const auto cmds = commands(g_log.io);
    EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const Command& m) { return m.code == 0x1A; }), 21);
    EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const Command& m) { return m.code == 0x0A; }), 4);
}

}  // namespace

}  // namespace dazedude_shell_probe_test
