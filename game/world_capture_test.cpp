// The world capture as the VR plugin arms it and the debug command drives it, over a RAM fixture.

#include "game/world_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/test/world_ram_test_util.h"
#include "psx_cpu.h"
#include "mod_system/plugin/test/plugin_host_scope.h"

namespace {

using namespace world_test;
namespace fs = std::filesystem;

constexpr const char* k_command = "osrv.vr.world-capture";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

u8 code_byte(u32 address) { return static_cast<u8>(address * 7 + 1); }

class WorldCapture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "world_capture_XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        path_ = dir_ / "capture.txt";
        osrv_world_capture_register();
        WorldRam ram;  // clears RAM
        for (u32 a = 0x8009A480u; a < 0x8009A580u; ++a) psx_write_byte(a, code_byte(a));
        for (u32 a = 0x80010CF0u; a < 0x80010CF0u + 1840; ++a) psx_write_byte(a, code_byte(a));
    }
    void TearDown() override {
        for (const char* v : {"OSRV_SP_WORLD_CAPTURE", "OSRV_SP_WORLD_CAPTURE_DRAWS", "OSRV_SP_WORLD_CAPTURE_FACES"})
            unsetenv(v);
        osrv_world_capture_activate();  // disarmed
        fs::remove_all(dir_);
    }
    // Activation with the variables given (null unsets); returns what it printed.
    std::string arm(const char* path, const char* draws = nullptr, const char* faces = nullptr) {
        const char* names[] = {"OSRV_SP_WORLD_CAPTURE", "OSRV_SP_WORLD_CAPTURE_DRAWS", "OSRV_SP_WORLD_CAPTURE_FACES"};
        const char* values[] = {path, draws, faces};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        testing::internal::CaptureStdout();
        osrv_world_capture_activate();
        return testing::internal::GetCapturedStdout();
    }
    int run(const char* argument, std::string* reply, int capacity = 256) {
        std::string buffer(static_cast<size_t>(capacity), '\0');
        const int r = psx_mod_run_command(k_command, argument, buffer.data(), capacity);
        *reply = buffer.c_str();
        return r;
    }

    plugin_test::PluginHostScope scope_;
    fs::path dir_, path_;
};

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
        EXPECT_EQ(run("", &reply), 1);
        EXPECT_EQ(reply, c.reply) << c.draws << " " << c.faces;
        EXPECT_EQ(printed.rfind("osrv-vr-world-capture: armed path=" + path_.string() + " draws=", 0), 0u) << printed;
    }
    EXPECT_EQ(arm(""), "") << "an empty path leaves the capture off";
    std::string reply;
    EXPECT_EQ(run("write", &reply), 1);
    EXPECT_EQ(reply, R"({"enabled":0,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})");
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(WorldCapture, WriteMakesAPrivateFileOnceWithTheHeaderAndCodeDumps) {
    {
        std::ofstream old(path_);
        old << "an older capture";
    }
    fs::permissions(path_, fs::perms(0644));
    arm(path_.c_str(), nullptr, "5");
    std::string reply;
    EXPECT_EQ(run("write", &reply, 10), -1) << "a reply that does not fit";
    EXPECT_EQ(run("write", &reply), 1);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":0,"faces":0,"draw_limit":3,"face_limit":5})");

    std::string want = "OSRV-SP-WORLD-CAPTURE 1\ndraws=0 faces=0 draw_limit=3 face_limit=5\n";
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

    fs::remove(path_);
    EXPECT_EQ(run("write", &reply), 1);
    EXPECT_FALSE(fs::exists(path_)) << "written once per activation";
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":0,"faces":0,"draw_limit":3,"face_limit":5})");
}

TEST_F(WorldCapture, AnUnwritablePathIsReportedAndStaysArmed) {
    const fs::path missing = dir_ / "no such folder" / "capture.txt";
    arm(missing.c_str());
    std::string reply;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("write now", &reply), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "osrv-vr-world-capture: cannot open " + missing.string() + "\n");
    EXPECT_EQ(reply, R"({"enabled":1,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})");
    fs::create_directory(missing.parent_path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("write", &reply), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("osrv-vr-world-capture: wrote "), std::string::npos);
    EXPECT_TRUE(fs::exists(missing)) << "a later write tries again";
}

// The face builder's entry, its faces and the world drawing routine's calls over a level in RAM,
// compared with the decoder's triangles.
TEST_F(WorldCapture, RecordsEntriesFacesAndDrawsAndComparesThemWithTheDecodedLevel) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    const u32 strip = ram.strip(record(0, 1, 2), {next(3), k_strip_end});
    const u32 root = ram.leaf(2, strip);
    const u32 level = 0x80120000u, sub = 0x80120100u;
    ram.word(level + 8, sub);
    ram.word(sub + 20, root);
    ram.word(level + 44, table);
    ram.word(level + 60, 8);
    ram.word(0x800B74B4u, 1);  // the game's visible node list: the root leaf
    ram.word(0x800B74B8u, root);
    for (u32 a = 0x8009A480u; a < 0x8009A580u; ++a) psx_write_byte(a, code_byte(a));

    arm(path_.c_str(), "2", "2");
    CPUState cpu{};
    cpu.gpr[18] = level;
    cpu.gpr[31] = 0x80099000u;
    cpu.pc = 0x80010CF0u;
    osrv_world_capture_packet(&cpu);  // the builder's entry
    auto face = [&](u32 address) {
        cpu.gpr[23] = address + 8;
        cpu.gpr[31] = 0x80011008u;
        osrv_world_capture_face(&cpu);
    };
    face(strip);
    face(strip + 4);
    face(0x80150000u);  // not a decoded face; over the face limit
    cpu.pc = 0x8009A4F0u;
    cpu.gpr[31] = 0x8009A51Cu;
    cpu.gpr[4] = 0x8009A480u;
    cpu.gpr[5] = 0x8009A490u;
    testing::internal::CaptureStdout();
    osrv_world_capture_packet(&cpu);  // the first draw
    face(strip + 4);
    face(0x80150004u);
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
    EXPECT_NE(printed.find("faces=2 overflow=0 matched=1 missing=1 decoded_only=1 triangles=2 first_missing=0x80150004"),
              std::string::npos)
        << printed;
    char node_line[160];
    std::snprintf(node_line, sizeof node_line,
                  "osrv-vr-visible-node: draw=0 i=0 node=0x%08X faces=2 list=0x800B74B8 status=ok triangles=2 "
                  "first_source=0x%08X last_source=0x%08X owner=0x800B74B8\n",
                  root, strip, strip + 8);
    EXPECT_NE(printed.find(node_line), std::string::npos) << printed;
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
    for (u32 i = 0; i < 16; ++i) std::snprintf(bytes + 2 * i, 3, "%02x", code_byte(0x8009A480u + i));
    EXPECT_NE(file.find(std::string(" range=") + bytes + "\n"), std::string::npos);
    EXPECT_NE(file.find("\nnative_faces=1 draw=0 status=0 native=0 matched=1 missing=1 "), std::string::npos);
    EXPECT_NE(file.find("missing_list=0x80150004:"), std::string::npos);
    EXPECT_NE(file.find("\nvisible_faces=1 draw=0 status=0 native=0 matched=1 missing=1 decoded_only=1 triangles=2 "),
              std::string::npos);
    EXPECT_NE(file.find("\nentry=0 ra=0x80099000 pc=0x80010CF0 level=0x80120000 sub=0x80120100 "), std::string::npos);
    EXPECT_NE(file.find(" faces=5 selected=5 overflow=0 compare=1 status=0 matched=3 missing=2 "), std::string::npos);
    EXPECT_NE(file.find("\nface=1 draw=0 ra=0x80011008 s7="), std::string::npos);
    EXPECT_EQ(file.find("\nface=2 "), std::string::npos) << "the face limit";

    std::string reply;
    EXPECT_EQ(run("", &reply), 1);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":2,"faces":2,"draw_limit":2,"face_limit":2})");
    osrv_world_capture_packet(&cpu);
    EXPECT_EQ(run("", &reply), 1);
    EXPECT_EQ(reply, R"({"enabled":0,"written":1,"draws":2,"faces":2,"draw_limit":2,"face_limit":2})")
        << "recording stops after the write";
}

}  // namespace
