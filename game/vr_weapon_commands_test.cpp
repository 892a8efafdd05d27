// The weapon tuning commands: the pose list's parsing and its all-or-nothing store, and the
// capture read-back forms, each JSON reply parsed back.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon_commands.h"

namespace vr_weapon_commands_tests {

// Feeds command text to the two weapon commands and checks three things: the return code, the
// reply text and the state left behind. The fixture owns one reply buffer and one parsed JSON
// tree, and it resets the global diagnostic and capture state around each test. pose() and space()
// run a command into that buffer, which a test then compares as text or parses with json().
// captured_frame() fills the capture directly, so the read-back forms run without the game drawing
// anything. Steps within a test build on each other: generations add up, and a snapshot has to be
// taken before it can be read.
class VrWeaponCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This state is global, so it is reset on both sides of a test. The empty-capture test
        // depends on starting at sequence 0 with node 11 selected.
        vr_state() = VrDiagnosticState{};
        vr_weapon_viewmodel_reset();
    }
    void TearDown() override {
        vr_state() = VrDiagnosticState{};
        vr_weapon_viewmodel_reset();
    }
    int pose(const char* argument) { return vr_weapon_control_command(argument, reply, sizeof reply); }
    int space(const char* argument, u32 capacity = sizeof(reply)) {
        // The whole buffer is cleared even when a smaller capacity is passed, so no text from an
        // earlier reply can be mistaken for this one. pose() does not clear it.
        std::memset(reply, 0, sizeof reply);
        return vr_weapon_space_command(argument, reply, capacity);
    }
    // The reply as JSON; fails the test when it does not parse.
    cJSON* json() {
        cJSON* root = cJSON_Parse(reply);
        EXPECT_NE(root, nullptr) << reply;
        // The fixture takes ownership of the tree here without freeing an earlier one. A test that
        // calls json() twice must delete `parsed` and set it to null in between, or the first tree
        // leaks.
        parsed = root;
        return root;
    }
    // A missing key or a value that is not a number gives -99999, which no test expects, so it
    // shows up as a plain mismatch.
    static int number(const cJSON* root, const char* key) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
        return cJSON_IsNumber(item) ? item->valueint : -99999;
    }
    // A captured frame of `count` vertices over three nodes with a snapshot taken.
    void captured_frame(u32 count) {
        VrWeaponCapture& c = vr_weapon_capture();
        c.sequence = 7;
        c.snapshot_valid = true;
        VrWeaponFrameSnapshot& s = c.snapshot;
        s.sequence = 7;
        s.frame = 3;
        s.id = 0;
        s.node_count = 3;
        s.count = count;
        s.node_counts[0] = 0;
        // Node 1 gets the larger half and node 2 the rest: 6 vertices split 3 and 3, 5 would split
        // 3 and 2. Node 0 stays empty, and the entries below use the same split.
        s.node_counts[1] = static_cast<u16>(count - count / 2);
        s.node_counts[2] = static_cast<u16>(count / 2);
        for (u32 i = 0; i < count; ++i) {
            s.entries[i].node = i < count - count / 2 ? 1 : 2;
            s.entries[i].vertex = static_cast<u16>(i);
            for (int k = 0; k < 4; ++k) {
                // Every component tells its vertex and axis, and the animated value is the rest
                // value negated: vertex 5, component 3 gives 53 and -53.
                s.entries[i].rest[k] = static_cast<i16>(i * 10 + k);
                s.entries[i].animated[k] = static_cast<i16>(-static_cast<int>(i) * 10 - k);
            }
        }
        for (u32 w = 0; w < 8; ++w) s.native[w] = 0x1000u * (w + 1);
    }
    char reply[4096] = {};
    cJSON* parsed = nullptr;
    ~VrWeaponCommandsTest() override { cJSON_Delete(parsed); }
};

TEST_F(VrWeaponCommandsTest, PoseAcceptsAWholeListOrStoresNothing) {
    VrDiagnosticState& g = vr_state();
    g.control_tracking_loss = false;
    // One call covers the hexadecimal prefix, the comma separator and a negative yaw; `lost` is
    // not named and keeps its value.
    ASSERT_EQ(pose("x=0x10,yaw=-90000"), 1);
    EXPECT_STREQ(reply, "x=16 yaw_mdeg=-90000 lost=0");
    EXPECT_EQ(g.control_generation, 1u);
    ASSERT_EQ(pose("lost=1\tx=010"), 1);
    EXPECT_STREQ(reply, "x=8 yaw_mdeg=-90000 lost=1") << "octal, and yaw kept";

    // The list goes one past the limits for x (2048 either way) and for yaw (180000). "x=5
    // speed=1" begins with a good item, so storing items as they are parsed would leave x at 5
    // instead of 8.
    for (const char* bad : {"x=2049", "lost=2", "x=5 speed=1", "", " , ", "x=", "yaw=180001", "x=-2049", "x=1y",
                            "lost", "reset=1"}) {
        EXPECT_EQ(pose(bad), -1) << bad;
        EXPECT_EQ(g.control_x, 8) << bad;
        EXPECT_EQ(g.control_yaw_mdeg, -90000) << bad;
        EXPECT_TRUE(g.control_tracking_loss) << bad;
        EXPECT_EQ(g.control_generation, 2u) << bad;
    }
    ASSERT_EQ(pose("x=-2048 yaw=180000"), 1);
    EXPECT_STREQ(reply, "x=-2048 yaw_mdeg=180000 lost=1");
    ASSERT_EQ(pose("reset"), 1);
    EXPECT_STREQ(reply, "x=0 yaw_mdeg=0 lost=0");
    // The generation counts accepted commands: two before the refusals and two after give 4. A
    // reset adds to the count and does not restart it.
    EXPECT_EQ(g.control_generation, 4u);
    // A missing argument or reply buffer answers 0, which sets it apart from the -1 for text that
    // is refused.
    EXPECT_EQ(vr_weapon_control_command(nullptr, reply, sizeof reply), 0);
    EXPECT_EQ(vr_weapon_control_command("x=1", reply, 0), 0);
    EXPECT_EQ(vr_weapon_control_command("x=1", nullptr, 16), 0);

    // The service hands an accepted pose to the weapon delta.
    g.active = true;
    ASSERT_EQ(pose("x=12,yaw=4500"), 1);
    // An accepted pose waits in the control fields until the vblank service copies it into the
    // synthetic weapon fields.
    vr_diagnostic_vblank();
    EXPECT_EQ(g.weapon_synthetic_x, 12);
    EXPECT_EQ(g.weapon_synthetic_yaw_mdeg, 4500);
}

TEST_F(VrWeaponCommandsTest, NodeSelectionAndTheEmptyCapture) {
    ASSERT_EQ(space(""), 1);
    cJSON* root = json();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(root, "valid")));
    EXPECT_EQ(number(root, "sequence"), 0);

    // `node` is the selection expected after the call. The refusals come first, while the
    // selection is still 11, so a partly parsed number would show.
    struct Case {
        const char* argument;
        int result;
        u32 node;
    } cases[] = {{"node=32", -1, 11}, {"node=5x", -1, 11}, {"node=", -1, 11}, {"node=-1", -1, 11},
                 {"node=0x1F", 1, 31}, {"node=07", 1, 7}, {"node=0", 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(space(c.argument), c.result) << c.argument;
        EXPECT_EQ(g_weapon_capture_node, c.node) << c.argument;
    }
    EXPECT_EQ(space("bogus"), -1);
    EXPECT_EQ(space("vertices=0"), -1) << "no vertices snapshot yet";
    EXPECT_EQ(space("frame=0"), -1) << "no frame snapshot yet";
    ASSERT_EQ(space("bounds"), 1);
    EXPECT_STREQ(reply, "{\"valid\":false,\"sequence\":0}");
    ASSERT_EQ(space("frame-capture"), 1);
    EXPECT_STREQ(reply, "{\"requested\":true,\"sequence\":0}");
    // The command only raises a request; the sequence stays 0 because no frame has been captured
    // yet.
    EXPECT_TRUE(vr_weapon_capture().snapshot_requested);
    EXPECT_EQ(vr_weapon_space_command(nullptr, reply, 10), 0);
}

TEST_F(VrWeaponCommandsTest, FrameRangesEndAtTheVertexCountAndRefuseWhatDoesNotFit) {
    captured_frame(6);
    ASSERT_EQ(space("frame"), 1);
    cJSON* root = json();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(number(root, "vertex_count"), 6);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "nodes")), 3);
    EXPECT_EQ(number(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "nodes"), 1), "count"), 3);
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "native_gte"), 7)->valuestring, "00008000");
    // The pointer is cleared after the delete because the destructor deletes `parsed` again;
    // deleting null does nothing.
    cJSON_Delete(parsed);
    parsed = nullptr;

    // A reply holds at most four of these six vertices, so frame=4 returns the last two. A start
    // equal to the total is a valid empty range, and 7 is refused.
    struct Case {
        const char* argument;
        int count;
    } cases[] = {{"frame=0", 4}, {"frame=4", 2}, {"frame=6", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(space(c.argument), 1) << c.argument;
        // Each pass parses into a local tree and frees it itself, leaving `parsed` alone.
        cJSON* r = cJSON_Parse(reply);
        ASSERT_NE(r, nullptr) << reply;
        EXPECT_EQ(number(r, "count"), c.count) << c.argument;
        EXPECT_EQ(number(r, "total"), 6);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(r, "local")), c.count);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(r, "indices")), c.count);
        if (c.count == 2) {
            EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "nodes"), 0)->valueint, 2);
            EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "animated"), 1), 3)->valueint, -53);
        }
        cJSON_Delete(r);
    }
    EXPECT_EQ(space("frame=7"), -1);
    EXPECT_EQ(space("frame=-1"), -1);
    // A frame reply that is too long is refused whole, while a vertices reply is cut to fit.
    EXPECT_EQ(space("frame", 40), -1) << "a frame reply that does not fit";
    EXPECT_EQ(space("frame=0", 40), -1);
    ASSERT_EQ(space("frame-capture"), 1);
    ASSERT_EQ(space("frame"), 1);
    EXPECT_STREQ(reply, "{\"valid\":false,\"sequence\":7}") << "a new request drops the snapshot";
}

TEST_F(VrWeaponCommandsTest, TheFullCaptureTakesTheVerticesSnapshot) {
    VrWeaponCapture& c = vr_weapon_capture();
    c.valid = c.tracked_valid = true;
    c.sequence = 2;
    c.node_count = 14;
    c.node_vertex_count = 5;
    for (u32 v = 0; v < 5; ++v)
        for (int k = 0; k < 4; ++k) {
            c.node_rest[v][k] = static_cast<i16>(v + k);
            c.node_animated[v][k] = static_cast<i16>(100 + v);
        }
    c.tracked[0] = 0xDEADBEEFu;
    c.eye_pose.projection_h_divisor = 133;
    // The full read also copies the node's vertices into the snapshot that "vertices=" reads, so
    // it has to come first.
    ASSERT_EQ(space(""), 1);
    cJSON* root = json();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(root, "valid")));
    EXPECT_EQ(number(root, "node"), 11);
    EXPECT_EQ(number(root, "h"), 133);
    EXPECT_EQ(number(root, "view_h_ref"), 133);
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "tracked_gte"), 0)->valuestring, "DEADBEEF");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "delta_r")), 9);
    cJSON_Delete(parsed);
    parsed = nullptr;

    // Starting at vertex 4 of 5 leaves one vertex, whose animated components are 100 + 4 = 104.
    ASSERT_EQ(space("vertices=4"), 1);
    root = json();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(number(root, "count"), 1);
    EXPECT_EQ(number(root, "total"), 5);
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "animated"), 0), 0)->valueint, 104);
    EXPECT_EQ(space("vertices=6"), -1);
    EXPECT_EQ(space("vertices=0", 30), 1) << "a long vertices reply is cut";
    // A capacity of 30 leaves 29 characters and the terminator.
    EXPECT_EQ(std::strlen(reply), 29u);
    ASSERT_EQ(space("node=3"), 1);
    EXPECT_EQ(space("vertices=0"), -1) << "a new node drops the snapshot";
}

}  // namespace vr_weapon_commands_tests
