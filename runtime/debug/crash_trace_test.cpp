// The last-run report written in a test folder: its sections from the CPU, guest memory and the
// dispatch log, a report cut at its size limit, and the reports of a fault, an abort and a fault
// inside the native stack walk (each in a child process of a death test).
#include "runtime/debug/crash_trace.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/shard_loader.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, not an error, so a missing report shows up as
// a parse failure in report(). Binary mode keeps the size exact for the test that compares it with
// the limit.
std::string crashrep_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs in a fresh folder that becomes the working folder, with no CPU and no guest RAM.
struct CrashReportTest : ::testing::Test {
    // `dir` holds the report that a test reads back; `old` is the working folder that TearDown
    // returns to.
    fs::path dir, old;
    u8* saved_ram = nullptr;
    u32 saved_size = 0, saved_mask = 0;
    void SetUp() override {
        old = fs::current_path();
        dir = halcyne_test::fresh_dir("crash_report");
        fs::current_path(dir);
        // The guest RAM globals are saved because tests point them at a vector of their own, which
        // is gone by the time TearDown runs.
        saved_ram = g_psx_ram;
        saved_size = g_psx_ram_size;
        saved_mask = g_psx_ram_mask;
        debug_cpu_ptr = nullptr;
    }
    void TearDown() override {
        fs::current_path(old);
        g_psx_ram = saved_ram;
        g_psx_ram_size = saved_size;
        g_psx_ram_mask = saved_mask;
        debug_cpu_ptr = nullptr;
        // A freshly built PsxDebugHooks supplies the default members, so only the two hooks that a
        // test here replaces are put back.
        g_psx_debug_hooks.dispatch_seq_get = PsxDebugHooks{}.dispatch_seq_get;
        g_psx_debug_hooks.dispatch_ring_get = PsxDebugHooks{}.dispatch_ring_get;
        crash_trace_set_capacity_for_tests(0);
        crash_trace_set_walk_bounds_for_tests(0, 0);
    }
    // The report parsed (failing the test when it does not parse); free with cJSON_Delete.
    cJSON* report() {
        const std::string text = crashrep_read(dir / "psx_last_run_report.json");
        cJSON* j = cJSON_Parse(text.c_str());
        // A failure shows the first 400 characters of the text. The null is still returned, so
        // callers assert on it before they look anything up.
        EXPECT_NE(j, nullptr) << text.substr(0, 400);
        return j;
    }
};

// A missing key, a null parent or a value of another type gives "<missing>", so a wrong report
// fails the comparison with readable text instead of crashing the test.
std::string crashrep_str(const cJSON* j, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsString(v) ? v->valuestring : "<missing>";
}
// -1 stands for missing or not a number; the numbers expected in these tests are zero or more, so
// it can't pass for one of them.
double crashrep_num(const cJSON* j, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsNumber(v) ? v->valuedouble : -1;
}
// Null means that the key is absent; a JSON null comes back as an item. cJSON accepts a null
// parent, so a missing `a` makes the nested lookup null too.
const cJSON* crashrep_obj(const cJSON* j, const char* a, const char* b = nullptr) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, a);
    return b ? cJSON_GetObjectItemCaseSensitive(v, b) : v;
}

// File scope, because the hook is a plain function and can't carry the test's count itself.
u64 s_crashrep_dispatch_total = 0;
u64 crashrep_seq() { return s_crashrep_dispatch_total; }
// Each address carries the low 16 bits of its index, so an entry shows which slot it came from:
// index 99744 (0x185A0) gives 0x800085A0.
u32 crashrep_ring(u32 index) { return 0x80000000u | (index & 0xFFFFu); }

TEST_F(CrashReportTest, WithoutACpuTheCpuIsNullAndThePeeksStartAtZero) {
    crash_trace_write_report("", nullptr);
    const std::string text = crashrep_read(dir / "psx_last_run_report.json");
    // Looked for in the raw text, since parsing would drop the indent and the line break that are
    // checked here as well.
    EXPECT_NE(text.find("  \"cpu\": null,\n"), std::string::npos);
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(crashrep_str(j, "reason"), "(unknown)");
    EXPECT_EQ(crashrep_str(crashrep_obj(j, "ram_peeks", "ra"), "addr"), "0x00000000");
    EXPECT_EQ(crashrep_str(crashrep_obj(j, "ram_peeks", "s0"), "addr"), "0x00000000");
    const cJSON* jal = crashrep_obj(j, "ram_peeks", "jal_target");
    EXPECT_EQ(crashrep_str(jal, "addr"), "0x00000000");
    EXPECT_EQ(crashrep_num(jal, "len"), 0);
    // Without a fault the "seh" key is left out altogether, not written as null.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "seh"), nullptr);
    EXPECT_TRUE(cJSON_IsObject(crashrep_obj(j, "native_stack")));
    EXPECT_TRUE(cJSON_IsArray(crashrep_obj(j, "dirty_block_tail", "entries")));
    cJSON_Delete(j);
}

// Whether the report reached its file: the write fails silently (here a folder holds its name),
// but the fatal halt's box must not name a file that is not there.
TEST_F(CrashReportTest, TheReportSaysWhetherItsFileWasWritten) {
    crash_trace_write_report("first", nullptr);
    EXPECT_TRUE(crash_trace_report_written());
    fs::remove(dir / "psx_last_run_report.json");
    // A folder can't be opened as a file for writing, so the second write fails whatever the
    // user's rights are. The first report has to go before the folder can take its name.
    fs::create_directory(dir / "psx_last_run_report.json");
    crash_trace_write_report("second", nullptr);
    EXPECT_FALSE(crash_trace_report_written());
    fs::remove(dir / "psx_last_run_report.json");
    // The flag follows the latest write in both directions: true, false, then true again once the
    // name is free.
    crash_trace_write_report("third", nullptr);
    EXPECT_TRUE(crash_trace_report_written());
}

TEST_F(CrashReportTest, AJalBeforeTheReturnAddressPeeksItsTarget) {
    std::vector<u8> ram(0x200000);
    g_psx_ram = ram.data();
    g_psx_ram_size = 0x200000;
    g_psx_ram_mask = 0x1FFFFF;
    // Bytes 1 to 64 at the jump's target make its peek recognisable, as the rest of this RAM is
    // zero apart from the instruction word.
    for (u32 i = 0; i < 64; ++i) ram[0x20000 + i] = static_cast<u8>(i + 1);
    CPUState cpu{};
    // A MIPS jump returns past its delay slot, so the jump sits 8 bytes before ra: 0x80010008
    // gives 0x80010000, which is offset 0x10000 in RAM.
    cpu.gpr[31] = 0x80010008;
    cpu.gpr[16] = 0x8000000A;
    debug_cpu_ptr = &cpu;
    // `word` is the instruction placed before ra. For 0x0C008000 the low 26 bits are 0x8000; times
    // four that is 0x20000, and the top four bits of the jump's own address make it 0x80020000. A
    // word that is no jump expects address 0 and length 0.
    struct Case {
        u32 word;
        u32 addr;
        int len;
    };
    // jal 0x80020000, j 0x80020000, then an addiu: only jumps give a target.
    for (const Case c : {Case{0x0C008000u, 0x80020000u, 64}, Case{0x08008000u, 0x80020000u, 64},
                         Case{0x24020001u, 0u, 0}}) {
        std::memcpy(&ram[0x10000], &c.word, 4);
        crash_trace_write_report("peeks", nullptr);
        cJSON* j = report();
        ASSERT_NE(j, nullptr);
        const cJSON* jal = crashrep_obj(j, "ram_peeks", "jal_target");
        char want[16];
        std::snprintf(want, sizeof want, "0x%08X", c.addr);
        EXPECT_EQ(crashrep_str(jal, "addr"), want);
        EXPECT_EQ(crashrep_num(jal, "len"), c.len);
        if (c.len) {
            EXPECT_EQ(crashrep_str(jal, "hex").substr(0, 8), "01020304");
        }
        // The peek at ra starts 0x20 bytes early, to show the code that leads up to it: 0x80010008
        // - 0x20 = 0x8000FFE8.
        EXPECT_EQ(crashrep_str(crashrep_obj(j, "ram_peeks", "ra"), "addr"), "0x8000FFE8");
        // The peek at s0 starts below the register and on a word boundary even when s0 is
        // unaligned: 0x8000000A - 0x10 = 0x7FFFFFFA, rounded down to 0x7FFFFFF8.
        EXPECT_EQ(crashrep_str(crashrep_obj(j, "ram_peeks", "s0"), "addr"), "0x7FFFFFF8");
        EXPECT_EQ(crashrep_str(crashrep_obj(j, "cpu"), "pc"), "0x00000000");
        cJSON_Delete(j);
    }
}

TEST_F(CrashReportTest, GuestPeeksFollowTheMemoryMap) {
    std::vector<u8> ram(0x200000, 0xAB);
    g_psx_ram = ram.data();
    g_psx_ram_size = 0x200000;
    g_psx_ram_mask = 0x1FFFFF;
    u8 out[64];
    // Masked, the address is offset 0x1FFFF0, which leaves 16 bytes before the 2 MiB end; the copy
    // stops there and doesn't wrap to the start.
    EXPECT_EQ(crash_peek_guest(0x801FFFF0u, out, 64), 16u);   // cut at the end of RAM
    EXPECT_EQ(crash_peek_guest(0x80600000u, out, 4), 4u);     // mirrored through the mask
    EXPECT_EQ(crash_peek_guest(0x1F801000u, out, 4), 0u);     // registers
    // The scratchpad ends at 0x1F8003FF, so 16 of the 64 bytes remain. When there is no scratchpad
    // pointer, nothing is copied.
    EXPECT_EQ(crash_peek_guest(0x1F8003F0u, out, 64), memory_get_scratchpad_ptr() ? 16u : 0u);
    g_psx_ram = nullptr;
    EXPECT_EQ(crash_peek_guest(0x80000000u, out, 4), 0u);
}

TEST_F(CrashReportTest, TheDispatchTailKeepsTheLast256) {
    g_psx_debug_hooks.dispatch_seq_get = crashrep_seq;
    g_psx_debug_hooks.dispatch_ring_get = crashrep_ring;
    // One total below the 256 kept entries and one far above them: the first must list just its
    // 10, the second its last 256.
    for (const u64 total : {10ull, 100000ull}) {
        s_crashrep_dispatch_total = total;
        crash_trace_write_report("tail", nullptr);
        cJSON* j = report();
        ASSERT_NE(j, nullptr);
        const cJSON* tail = crashrep_obj(j, "dispatch_tail");
        const int want = total < 256 ? static_cast<int>(total) : 256;
        EXPECT_EQ(crashrep_num(tail, "total"), static_cast<double>(total));
        EXPECT_EQ(crashrep_num(tail, "count"), want);
        const cJSON* addrs = cJSON_GetObjectItemCaseSensitive(tail, "addrs");
        ASSERT_EQ(cJSON_GetArraySize(addrs), want);
        char first[16];
        // The list runs from the oldest kept entry to the newest, so it starts at index total -
        // want: 0 for a total of 10, and 99744 for 100000.
        std::snprintf(first, sizeof first, "0x%08X", crashrep_ring(static_cast<u32>(total - want)));
        EXPECT_STREQ(cJSON_GetArrayItem(addrs, 0)->valuestring, first);
        cJSON_Delete(j);
    }
}

TEST_F(CrashReportTest, TheLoaderStatusAndTheBlockLogComeFromTheirOwners) {
    // These globals belong to the whole process, so they are saved here and put back right after
    // the write, before an ASSERT can leave the test early.
    const int active = g_overlay_loader.active;
    const i32 valid = g_overlay_loader.valid_count;
    const u32 crc = g_overlay_dispatch.last_crc;
    const int found = g_overlay_dispatch.cache_found;
    g_overlay_loader.active = 1;
    g_overlay_loader.valid_count = 3;
    g_overlay_dispatch.last_crc = 0xDEADBEEFu;
    g_overlay_dispatch.cache_found = 1;
    // The counter says 7 while a single record is filled in, which tells the two numbers apart:
    // the report must give a total of 7 and a count of 1.
    g_dirty_ram_block_log_seq = 7;
    g_dirty_ram_block_log = {};
    g_dirty_ram_block_log.seq = 7;
    g_dirty_ram_block_log.target = 0x80012340u;
    g_dirty_ram_block_log.ra = 0x80011110u;
    g_dirty_ram_block_log.frame = 42;
    crash_trace_write_report("status", nullptr);
    g_overlay_loader.active = active;
    g_overlay_loader.valid_count = valid;
    g_overlay_dispatch.last_crc = crc;
    g_overlay_dispatch.cache_found = found;
    g_dirty_ram_block_log_seq = 0;
    g_dirty_ram_block_log = {};
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    const cJSON* ol = crashrep_obj(j, "overlay_loader");
    EXPECT_EQ(crashrep_num(ol, "active"), 1);
    EXPECT_EQ(crashrep_num(ol, "valid_count"), 3);
    // The CRC and the found flag sit in the loader's section of the report but come from
    // g_overlay_dispatch.
    EXPECT_EQ(crashrep_str(ol, "last_crc"), "0xDEADBEEF");
    EXPECT_EQ(crashrep_num(ol, "last_file_found"), 1);
    const cJSON* tail = crashrep_obj(j, "dirty_block_tail");
    EXPECT_EQ(crashrep_num(tail, "total"), 7);
    EXPECT_EQ(crashrep_num(tail, "count"), 1);
    const cJSON* e = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tail, "entries"), 0);
    EXPECT_EQ(crashrep_num(e, "seq"), 7);
    EXPECT_EQ(crashrep_str(e, "target"), "0x80012340");
    EXPECT_EQ(crashrep_str(e, "ra"), "0x80011110");
    EXPECT_EQ(crashrep_num(e, "frame"), 42);
    cJSON_Delete(j);
}

TEST_F(CrashReportTest, TheAutocompileReasonKeeps638CharactersWithControlsAsSpaces) {
    // The degraded state is shared by the process: cleared first so that nothing earlier shows,
    // and again after the write so that nothing leaks into later tests.
    autocompile_reset_for_tests();
    const std::string tail(500, 'x');
    autocompile_set_degraded("no\tcompiler %s", tail.c_str());
    crash_trace_write_report("degraded", nullptr);
    autocompile_reset_for_tests();
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(crashrep_num(j, "autocompile_degraded"), 1);
    // All 512 characters must arrive, 12 before the tail and 500 in it, with the tab turned into a
    // space.
    EXPECT_EQ(crashrep_str(j, "autocompile_degraded_reason"), "no compiler " + tail);
    cJSON_Delete(j);
}

TEST_F(CrashReportTest, AReportPastItsLimitIsCutYetParses) {
    // A limit that the CPU section already overflows: the header stays, the rest goes.
    CPUState cpu{};
    debug_cpu_ptr = &cpu;
    crash_trace_set_capacity_for_tests(1200);
    crash_trace_write_report("a reason with \"quotes\" and \\ and \x01 control", nullptr);
    const std::string text = crashrep_read(dir / "psx_last_run_report.json");
    EXPECT_LT(text.size(), 1200u);
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    // Quotes and the backslash survive through escaping, while the control byte becomes a space,
    // hence the two spaces before "control".
    EXPECT_EQ(crashrep_str(j, "reason"), "a reason with \"quotes\" and \\ and  control");
    EXPECT_TRUE(cJSON_IsNull(crashrep_obj(j, "native_stack")));
    // A null pointer here means that the whole section is gone, unlike the run without a CPU,
    // where the key is present with a JSON null.
    EXPECT_EQ(crashrep_obj(j, "cpu"), nullptr);
    EXPECT_EQ(crashrep_obj(j, "dispatch_tail"), nullptr);
    cJSON_Delete(j);
}

// The death tests' children write the report and die by the signal; the parent reads it.
// The child runs the whole test again, so the folder is named without a process id: the
// parent makes it, the child only enters it.
struct CrashReportDeathTest : CrashReportTest {
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The base SetUp runs first because it records the old working folder; only then is `dir`
        // replaced by the fixed name.
        CrashReportTest::SetUp();
        const char* env = std::getenv("HALCYNE_TEST_TMP");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(env && *env ? env : fs::temp_directory_path().c_str()) /
              (std::string("crash_death_") + info->name());
        // The flag is empty in the parent alone. Clearing the folder there removes a report left
        // by an earlier run, which could otherwise be read as this child's.
        if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        fs::current_path(dir);
    }
};

void crashrep_null_write() {
    psx_crash_trace_install_handlers();
    // volatile keeps the store in the program; without it the compiler could drop a write that
    // nothing reads.
    volatile int* p = nullptr;
    *p = 1;
}

TEST_F(CrashReportDeathTest, ANullWriteReportsTheFault) {
    // The statement runs in the child only, so the parent never installs the handlers. The child
    // must die of the signal itself: a handler that wrote the report and exited normally would
    // fail here.
    EXPECT_EXIT(crashrep_null_write(), ::testing::KilledBySignal(SIGSEGV), "");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(crashrep_str(j, "reason"), "seh");
    const cJSON* seh = crashrep_obj(j, "seh");
    ASSERT_TRUE(cJSON_IsObject(seh));
    // SIGSEGV is 11 on Linux, printed as eight hex digits.
    EXPECT_EQ(crashrep_str(seh, "code"), "0x0000000B");
    EXPECT_EQ(crashrep_str(seh, "access"), "write");
    // The expected text is a literal 0x followed by (nil), which is how glibc's %p prints a null
    // pointer.
    EXPECT_EQ(crashrep_str(seh, "fault_addr"), "0x(nil)");
    EXPECT_NE(crashrep_str(seh, "module").find("runtime_debug_tests"), std::string::npos) << crashrep_str(seh, "module");
    EXPECT_GT(cJSON_GetArraySize(crashrep_obj(seh, "stack_scan")), 0);
    EXPECT_GT(crashrep_num(crashrep_obj(j, "native_stack"), "total_frames"), 0);
    cJSON_Delete(j);
}

void crashrep_abort() {
    psx_crash_trace_install_handlers();
    std::abort();
}

TEST_F(CrashReportDeathTest, AnAbortReportsItsSignal) {
    EXPECT_EXIT(crashrep_abort(), ::testing::KilledBySignal(SIGABRT), "");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    // SIGABRT is 6 on Linux. An abort is reported by its signal number and, not being one of the
    // fault signals, has no "seh" section.
    EXPECT_EQ(crashrep_str(j, "reason"), "signal_6");
    EXPECT_EQ(crashrep_obj(j, "seh"), nullptr);
    cJSON_Delete(j);
}

void crashrep_fault_in_walk() {
    psx_crash_trace_install_handlers();
    // A stack that runs on into unmapped memory: the walk faults past the checkpoint.
    int here = 0;
    // Rounded down to 8 bytes so that the bounds are aligned. They reach from 1 MiB below this
    // local to 1 TiB above it, far past the real end of the stack.
    const unsigned long at = reinterpret_cast<unsigned long>(&here) & ~7ul;
    crash_trace_set_walk_bounds_for_tests(at - (1ul << 20), at + (1ul << 40));
    crash_trace_write_report("walk", nullptr);
}

TEST_F(CrashReportDeathTest, AFaultInsideTheWalkLeavesTheCheckpoint) {
    EXPECT_EXIT(crashrep_fault_in_walk(), ::testing::KilledBySignal(SIGSEGV), "");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    // The reason is still the one passed to the write: the fault raised during the walk must not
    // replace the report with one of its own.
    EXPECT_EQ(crashrep_str(j, "reason"), "walk");
    // The null stands where the walk's result would have gone, while the other sections were
    // already in the file before the walk began.
    EXPECT_TRUE(cJSON_IsNull(crashrep_obj(j, "native_stack")));
    EXPECT_TRUE(cJSON_IsObject(crashrep_obj(j, "overlay_loader")));
    cJSON_Delete(j);
}

}  // namespace
