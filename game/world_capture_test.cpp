// The world capture as the VR plugin arms it and the debug command drives it, over a RAM fixture.

#include "game/world_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/test/world_ram_test_util.h"
#include "psx_cpu.h"
#include "psx_gp0_capture.h"
#include "mod_system/plugin/test/plugin_host_scope.h"

namespace {

using namespace world_test;
namespace fs = std::filesystem;

constexpr const char* k_command = "osrv.vr.world-capture";

// A file that can't be opened yields an empty string, so a capture that was not written shows up
// as a failed comparison, not as an error here.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The low byte of address * 7 + 1, so neighbouring bytes differ by 7 and a dump that starts one
// byte off can't match. For 0x8009A480 that is 0x80 * 7 + 1 = 0x381, giving 0x81, and the next
// byte is 0x88.
u8 code_byte(u32 address) { return static_cast<u8>(address * 7 + 1); }

// The level record at 0x80120000 with its sub-record at 0x80120100 (`root` its node tree) and an
// 8-cell grid table; returns the level's address.
u32 place_level(WorldRam& ram, u32 root, u32 table) {
    const u32 level = 0x80120000u, sub = 0x80120100u;
    ram.word(level + 8, sub);
    ram.word(sub + 20, root);
    ram.word(level + 44, table);
    // The cell count has to agree with the table, so both callers build theirs with ram.grid(8).
    ram.word(level + 60, 8);
    return level;
}

// Gives each test its own temporary folder, a registered command and a known byte pattern in the
// two code ranges that the file dumps. Activation reads process-wide environment variables, so the
// fixture sets them through arm() and clears them again in TearDown.
class WorldCapture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "world_capture_XXXXXX";
        // mkdtemp replaces the six X's in place, which is why it gets the string's writable buffer
        // and dir_ is taken from the pattern afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        path_ = dir_ / "capture.txt";
        osrv_world_capture_register();
        WorldRam ram;  // clears RAM
        // These two ranges, 256 bytes at 0x8009A480 and 1840 at 0x80010CF0, are the ones the file
        // prints as caller and builder. They must be filled after WorldRam has cleared RAM; a test
        // that makes its own WorldRam loses them and has to refill what it checks.
        for (u32 a = 0x8009A480u; a < 0x8009A580u; ++a) psx_write_byte(a, code_byte(a));
        for (u32 a = 0x80010CF0u; a < 0x80010CF0u + 1840; ++a) psx_write_byte(a, code_byte(a));
    }
    void TearDown() override {
        // The variables go first, because the activation below reads them and disarms when the
        // path is unset. In the other order the capture would stay armed for the next test.
        for (const char* v : {"OSRV_SP_WORLD_CAPTURE", "OSRV_SP_WORLD_CAPTURE_DRAWS", "OSRV_SP_WORLD_CAPTURE_FACES"})
            unsetenv(v);
        osrv_world_capture_activate();  // disarmed
        fs::remove_all(dir_);
    }
    // Activation with the variables given (null unsets); returns what it printed.
    std::string arm(const char* path, const char* draws = nullptr, const char* faces = nullptr) {
        const char* names[] = {"OSRV_SP_WORLD_CAPTURE", "OSRV_SP_WORLD_CAPTURE_DRAWS", "OSRV_SP_WORLD_CAPTURE_FACES"};
        const char* values[] = {path, draws, faces};
        // Null removes the variable while an empty string sets it to empty, two cases that the
        // limit and path tests tell apart. The last argument, 1, overwrites a value left by an
        // earlier arm() in the same test.
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        testing::internal::CaptureStdout();
        osrv_world_capture_activate();
        return testing::internal::GetCapturedStdout();
    }
    // Runs the command with a reply buffer of exactly the given capacity, so a small capacity
    // tests a reply that does not fit. The buffer starts zeroed and the reply is read up to the
    // first NUL.
    int run(const char* argument, std::string* reply, int capacity = 256) {
        std::string buffer(static_cast<size_t>(capacity), '\0');
        const int r = psx_mod_run_command(k_command, argument, buffer.data(), capacity);
        *reply = buffer.c_str();
        return r;
    }

    plugin_test::PluginHostScope scope_;
    fs::path dir_, path_;
};

// Accepted values run from 1 to 8 for draws and 1 to 128 for faces. Anything else falls back to
// the default of 3 or 32 and is not clamped: 9 draws give 3, not 8, and 129 faces give 32.
// Trailing letters, a hex prefix, a minus sign and an empty string count as invalid too.
TEST_F(WorldCapture, LimitsComeFromTheEnvironmentAtActivation) {
    struct Case {
        const char* draws;
        const char* faces;
        const char* reply;
    } cases[] = {
        {"9", "128", R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":128})"},
        {"0", "129", R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})"},
        {"8", "1", R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":8,"face_limit":1})"},
        {"2x", "-5", R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})"},
        {"0x2", "", R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})"},
    };
    for (const Case& c : cases) {
        const std::string printed = arm(path_.c_str(), c.draws, c.faces);
        std::string reply;
        EXPECT_EQ(run("", &reply), 0);
        EXPECT_EQ(reply, c.reply) << c.draws << " " << c.faces;
        EXPECT_EQ(printed.rfind("osrv-vr-world-capture: armed path=" + path_.string() + " draws=", 0), 0u) << printed;
    }
    EXPECT_EQ(arm(""), "") << "an empty path leaves the capture off";
    std::string reply;
    // Writing while disarmed still succeeds as a command; it answers with the state, and no file
    // appears.
    EXPECT_EQ(run("write", &reply), 0);
    EXPECT_EQ(reply, R"({"enabled":0,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})");
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(WorldCapture, WriteMakesTheFileOnceWithTheHeaderAndCodeDumps) {
    {
        // An existing file must be replaced as a whole. The inner scope closes the stream, so the
        // old text is on disk before the capture is armed.
        std::ofstream old(path_);
        old << "an older capture";
    }
    fs::permissions(path_, fs::perms(0644));
    arm(path_.c_str(), nullptr, "5");
    std::string reply;
    // Ten bytes can't hold the JSON, so the command returns -1. The full-size call after it must
    // still report the file as written.
    EXPECT_EQ(run("write", &reply, 10), -1) << "a reply that does not fit";
    EXPECT_EQ(run("write", &reply), 0);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":0,"faces":0,"draw_limit":3,"face_limit":5})");

    std::string want = "OSRV-SP-WORLD-CAPTURE 1\ndraws=0 faces=0 draw_limit=3 face_limit=5\n";
    // Builds the expected dump line: the base address in upper-case hex, then the bytes in lower
    // case with no separators. The expected bytes are computed from the address, not read back
    // from RAM, so a wrong range in the file is noticed.
    auto dump = [&](const char* name, u32 base, u32 length) {
        char head[64];
        std::snprintf(head, sizeof head, "%s_base=0x%08X %s_code=", name, base, name);
        want += head;
        for (u32 a = base; a < base + length; ++a) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", code_byte(a));
            want += two;
        }
        want += "\n";
    };
    dump("caller", 0x8009A480u, 256);
    dump("builder", 0x80010CF0u, 1840);
    EXPECT_EQ(read_file(path_), want);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put straight back. With a
    // mask of 022 the expected mode is 0644; a file left with the 0600 of a private temporary
    // would fail.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "an ordinary file, as opening the path makes one";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

    // With the file deleted, a second write would bring it back. It must not, since the first
    // write already disarmed the capture.
    fs::remove(path_);
    EXPECT_EQ(run("write", &reply), 0);
    EXPECT_FALSE(fs::exists(path_)) << "written once per activation";
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":0,"faces":0,"draw_limit":3,"face_limit":5})");
}

TEST_F(WorldCapture, AnUnwritablePathIsReportedAndStaysArmed) {
    // The parent folder does not exist and the capture does not create it, so the open fails until
    // the test makes the folder below.
    const fs::path missing = dir_ / "no such folder" / "capture.txt";
    arm(missing.c_str());
    std::string reply;
    testing::internal::CaptureStdout();
    // The argument has text after "write" and still triggers a write attempt. A failed open is not
    // a command error: the result is 0, and the reply keeps enabled at 1 and written at 0.
    EXPECT_EQ(run("write now", &reply), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "osrv-vr-world-capture: cannot open " + missing.string() + "\n");
    EXPECT_EQ(reply, R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})");
    fs::create_directory(missing.parent_path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("write", &reply), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("osrv-vr-world-capture: wrote "), std::string::npos);
    EXPECT_TRUE(fs::exists(missing)) << "a later write tries again";
}

// The face builder's entry, its faces and the world drawing routine's calls over a level in RAM,
// compared with the decoder's triangles.
TEST_F(WorldCapture, RecordsEntriesFacesAndDrawsAndComparesThemWithTheDecodedLevel) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    // Two triangles, at strip and strip + 4. These are the addresses the decoder yields and the
    // recorded faces are matched against.
    const u32 strip = ram.strip(record(0, 1, 2), {next(3), k_strip_end});
    const u32 root = ram.leaf(2, strip);
    const u32 level = place_level(ram, root, table);
    ram.word(0x800B74B4u, 1);  // the game's visible node list: the root leaf
    ram.word(0x800B74B8u, root);
    // The WorldRam above cleared the fixture's pattern. The first draw's range lies in these bytes
    // and is checked against code_byte below.
    for (u32 a = 0x8009A480u; a < 0x8009A580u; ++a) psx_write_byte(a, code_byte(a));

    const u32 render = 0x80131000u, packets = 0x80130000u;
    ram.word(render + 0xD8, 0x11111111u);
    ram.word(render + 0xDC, 0x22222222u);
    for (u32 i = 0; i < 96; ++i) psx_write_byte(packets + i, static_cast<u8>(i));
    arm(path_.c_str(), "2", "2");
    CPUState cpu{};
    cpu.gpr[18] = level;
    cpu.gpr[27] = render;  // k1: the builder's render parameter record
    cpu.gpr[4] = packets;  // a0: its packet cursor
    // This return address differs from the 0x8009A51C of the draws below, and the call is recorded
    // as an entry, not a draw.
    cpu.gpr[31] = 0x80099000u;
    cpu.pc = 0x80010CF0u;
    osrv_world_capture_packet(&cpu);  // the builder's entry
    auto face = [&](u32 address) {
        // Register 23 (s7) is 8 bytes past the face's source when the hook runs, so the capture
        // subtracts 8: a value of 0x8015000C is reported as 0x80150004.
        cpu.gpr[23] = address + 8;
        cpu.gpr[31] = 0x80011008u;
        osrv_world_capture_face(&cpu);
    };
    face(strip);
    face(strip + 4);
    face(0x80150000u);  // not a decoded face; over the face limit
    cpu.pc = 0x8009A4F0u;
    cpu.gpr[31] = 0x8009A51Cu;
    // a0 and a1 hold the start and the end of the draw's packet range. Here they are 16 bytes
    // apart, which gives range_len=16 in the file.
    cpu.gpr[4] = 0x8009A480u;
    cpu.gpr[5] = 0x8009A490u;
    testing::internal::CaptureStdout();
    osrv_world_capture_packet(&cpu);  // the first draw
    face(strip + 4);
    face(0x80150004u);
    // The face lambda overwrote ra with 0x80011008, so the draw's return address has to be
    // restored before the next call.
    cpu.gpr[31] = 0x8009A51Cu;
    osrv_world_capture_packet(&cpu);  // the second draw closes the first
    osrv_world_capture_packet(&cpu);  // the draw limit: the file is written
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("osrv-vr-world-census: status=ok root=0x" + [&] {
        char h[9];
        std::snprintf(h, sizeof h, "%08X", root);
        return std::string(h);
    }()), std::string::npos) << printed;
    EXPECT_NE(printed.find(" nodes=1 leaves=1 triangles=2 tokens=2 "), std::string::npos) << printed;
    EXPECT_NE(printed.find("osrv-vr-native-faces: draw=0 status=ok native=0"), std::string::npos) << printed;
    // Draw 0 saw strip + 4, which is decoded, and 0x80150004, which is not: one matched, one
    // missing. The triangle at strip was not drawn during it, hence decoded_only=1. The three
    // faces before the draw do not count here.
    EXPECT_NE(printed.find("faces=2 overflow=0 matched=1 missing=1 decoded_only=1 triangles=2 first_missing=0x80150004"),
              std::string::npos)
        << printed;
    char node_line[160];
    std::snprintf(node_line, sizeof node_line,
                  "osrv-vr-visible-node: draw=0 i=0 node=0x%08X faces=2 list=0x800B74B8 status=ok triangles=2 "
                  "first_source=0x%08X last_source=0x%08X owner=0x800B74B8\n",
                  root, strip, strip + 8);
    EXPECT_NE(printed.find(node_line), std::string::npos) << printed;
    // The node's parent: the list word that points at it is a child slot of its candidates.
    char parent[120];
    // The list word at 0x800B74B8 is at offset 0x18 from 0x800B74A0, so that candidate shows the
    // root as c18. The first candidate, 0x800B7498, has the same word at offset 0x20.
    std::snprintf(parent, sizeof parent, " base=0x800B74A0:faces=0:c18=0x%08X:c1c=0x00000000:c20=0x00000000", root);
    EXPECT_NE(printed.find("\n  parent_base=0x800B7498 parent_bytes="), std::string::npos) << printed;
    EXPECT_NE(printed.find(parent), std::string::npos) << printed;
    EXPECT_NE(printed.find("osrv-vr-visible-faces: draw=0 status=ok native=0 matched=1 missing=1 decoded_only=1 "
                           "triangles=2 materials=0 first_missing=0x80150004\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("osrv-vr-entry-faces: entry=0 ra=0x80099000 "), std::string::npos) << printed;
    // The entry holds the faces of the draws made during it as well.
    EXPECT_NE(printed.find("faces=5 overflow=0 matched=3 missing=2 decoded_only=0 triangles=2 status=ok "
                           "first_missing=0x80150000"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("osrv-vr-world-capture: wrote " + path_.string() + " draws=2 faces=2"), std::string::npos);

    const std::string file = read_file(path_);
    EXPECT_EQ(file.rfind("OSRV-SP-WORLD-CAPTURE 1\ndraws=2 faces=2 draw_limit=2 face_limit=2\n", 0), 0u);
    EXPECT_NE(file.find("\ndraw=0 ra=0x8009A51C begin=0x8009A480 limit=0x8009A490 "), std::string::npos);
    std::string range = "\ndraw=0 range_len=16 range_hash=0x";
    EXPECT_NE(file.find(range), std::string::npos);
    char bytes[40] = {};
    // Each call writes two digits and a NUL that the next call overwrites, so 16 bytes need 33
    // characters of the 40.
    for (u32 i = 0; i < 16; ++i) std::snprintf(bytes + 2 * i, 3, "%02x", code_byte(0x8009A480u + i));
    EXPECT_NE(file.find(std::string(" range=") + bytes + "\n"), std::string::npos);
    EXPECT_NE(file.find("\nnative_faces=1 draw=0 status=0 native=0 matched=1 missing=1 "), std::string::npos);
    // The 256 hex digits are 32 registers of 8 digits. The four words are zero because nothing was
    // placed at 0x80150004 after RAM was cleared.
    EXPECT_TRUE(std::regex_search(file, std::regex("missing_list=0x80150004:0/0/0/0:gpr=[0-9A-F]{256}:owner=0x")))
        << "each missing face with its words and registers";
    EXPECT_NE(file.find("\nvisible_faces=1 draw=0 status=0 native=0 matched=1 missing=1 decoded_only=1 triangles=2 "),
              std::string::npos);
    EXPECT_NE(file.find("\nentry=0 ra=0x80099000 pc=0x80010CF0 level=0x80120000 sub=0x80120100 "), std::string::npos);
    EXPECT_NE(file.find(" faces=5 selected=5 overflow=0 compare=1 status=0 matched=3 missing=2 "), std::string::npos);
    EXPECT_NE(file.find("\nface=1 draw=0 ra=0x80011008 s7="), std::string::npos);
    EXPECT_NE(file.find(" gpr27=0x80131000 d8=0x11111111 dc=0x22222222 packet_ptr=0x80130000\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("\nface=0 packet_captured=1 packet_hash=0x"), std::string::npos) << file;
    EXPECT_NE(file.find(" packet=000102030405"), std::string::npos) << file;
    EXPECT_EQ(file.find("\nface=2 "), std::string::npos) << "the face limit";

    std::string reply;
    EXPECT_EQ(run("", &reply), 0);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":2,"faces":2,"draw_limit":2,"face_limit":2})");
    osrv_world_capture_packet(&cpu);
    EXPECT_EQ(run("", &reply), 0);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":2,"faces":2,"draw_limit":2,"face_limit":2})")
        << "recording stops after the write";
}

// The native comparison takes the draw's polygon commands from the GP0 ring's newest frame and
// the one before: those whose first word came from the draw's packet range, up to 128 kept.
std::vector<Gp0CaptureRecord> s_ring[2];  // frames 6 and 7
u32 ring_capacity() { return 512; }
void ring_span(u32* first, u32* last) {
    *first = 6;
    *last = 7;
}
// Copies whole records as raw bytes, at most capacity of them, and returns the number copied. A
// frame other than 6 or 7 returns 0, which also keeps the index into s_ring within its two
// entries.
u32 ring_dump(u32 frame, void* out, u32 capacity) {
    if (frame < 6 || frame > 7) return 0;
    const std::vector<Gp0CaptureRecord>& r = s_ring[frame - 6];
    const u32 n = std::min<u32>(capacity, static_cast<u32>(r.size()));
    std::memcpy(out, r.data(), n * sizeof(Gp0CaptureRecord));
    return n;
}

TEST_F(WorldCapture, TheNativeComparisonKeepsTheDrawsPolygonCommandsFromTheGp0Ring) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    const u32 strip = ram.strip(record(0, 1, 2), {k_strip_end});
    const u32 root = ram.leaf(1, strip);
    const u32 level = place_level(ram, root, table);
    constexpr u32 k_begin = 0x80140000u, k_limit = 0x80141000u;
    // n is 7 although all 12 words are filled, and the file is expected to print all 12. Opcode,
    // source and index are mixed into each word, so a word from the wrong record or position does
    // not match.
    auto command = [](u8 op, u32 src) {
        Gp0CaptureRecord r{};
        r.op = op;
        r.src = src;
        r.n = 7;
        for (u32 i = 0; i < 12; ++i) r.w[i] = (static_cast<u32>(op) << 24) | (src & 0xFFFFu) << 4 | i;
        return r;
    };
    // Only the first of these five qualifies. 0xE1 and 0x40 lie in the range but are not polygon
    // commands, which run from 0x20 to 0x3F. 0x30 sits exactly on the limit, which is exclusive,
    // and 0x20 starts 4 bytes before the range.
    s_ring[0] = {command(0x2C, k_begin), command(0xE1, k_begin + 4), command(0x30, k_limit),
                 command(0x20, k_begin - 4), command(0x40, k_begin + 8)};
    // s_ring is static and outlives the test, so without the clear a repeated run would append to
    // the old records.
    s_ring[1].clear();
    // With the one kept from frame 6 this makes 131 qualifying commands, 3 more than the 128 kept.
    // The last source is 0x80140214, still below the limit.
    for (u32 i = 0; i < 130; ++i) s_ring[1].push_back(command(0x34, k_begin + 0x10 + 4 * i));
    const WorldCaptureGp0Source ring = {ring_capacity, ring_dump, ring_span};
    osrv_world_capture_set_gp0_source(&ring);

    arm(path_.c_str(), "1");
    CPUState cpu{};
    cpu.gpr[18] = level;
    cpu.gpr[31] = 0x8009A51Cu;
    cpu.gpr[4] = k_begin;
    cpu.gpr[5] = k_limit;
    testing::internal::CaptureStdout();
    osrv_world_capture_packet(&cpu);  // the draw
    osrv_world_capture_packet(&cpu);  // closes it; the draw limit writes the file
    const std::string printed = testing::internal::GetCapturedStdout();
    // ring is a local, so the GPU's own source must be back before the test returns. This has to
    // come after both packet calls, as the comparison reads the ring during them.
    osrv_world_capture_set_gp0_source(nullptr);
    EXPECT_NE(printed.find("osrv-vr-native-faces: draw=0 status=ok native=128 "), std::string::npos) << printed;
    EXPECT_NE(printed.find("osrv-vr-visible-faces: draw=0 status=ok native=128 "), std::string::npos) << printed;

    const std::string file = read_file(path_);
    EXPECT_NE(file.find("\nnative_faces=1 draw=0 status=0 native=128 "), std::string::npos);
    EXPECT_NE(file.find("\nvisible_faces=1 draw=0 status=0 native=128 "), std::string::npos);
    std::string first = "\ngp0=0 src=0x80140000 op=0x2C n=7 words=";
    for (u32 i = 0; i < 12; ++i) {
        char w[9];
        std::snprintf(w, sizeof w, "%08X", 0x2C000000u | 0x0000u << 4 | i);
        first += w;
    }
    EXPECT_NE(file.find(first + "\n"), std::string::npos) << "the older frame first";
    EXPECT_NE(file.find("\ngp0=1 src=0x80140010 op=0x34 n=7 words="), std::string::npos);
    // Index 127 is the 127th record of frame 7, at 0x80140010 + 4 * 126 = 0x80140208. The rejected
    // commands use up no index.
    EXPECT_NE(file.find("\ngp0=127 src=0x80140208 op=0x34 "), std::string::npos);
    EXPECT_EQ(file.find("\ngp0=128 "), std::string::npos);
    EXPECT_NE(file.find("\ngp0_overflow=3 draw=0\n"), std::string::npos);
    EXPECT_EQ(file.find("op=0xE1"), std::string::npos) << "only polygon commands";
    EXPECT_EQ(file.find("src=0x80141000"), std::string::npos) << "only from inside the draw's range";
    EXPECT_EQ(file.find("src=0x8013FFFC"), std::string::npos);
}

}  // namespace
