// The achievement client against a stand-in host on a real Unix socket, with the real rcheevos
// runtime evaluating synthetic guest memory.
#include "game/achievement_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/test/achievement_host_test_util.h"
#include "runtime/common/env.h"
#include "runtime/platform/local_socket.h"

namespace {

using ach_test::TestHost;

// Guest memory of 64 KiB, so valid addresses run from 0 to 65535.
std::vector<u8> g_ram(0x10000);
std::vector<u32> g_unlocked;

u32 read_ram(u32 address, u8* buffer, u32 count, void*) {
    // Subtracting instead of adding address and count cannot overflow, as the first test keeps
    // address below the size. At 65535 one byte is left, so a count of 2 fails.
    if (address >= g_ram.size() || count > g_ram.size() - address) return 0;
    std::memcpy(buffer, g_ram.data() + address, count);
    return count;
}

// The client's state is global, so each test has to leave it shut down for the next; the guest
// memory, the environment and the socket hooks are put back too.
class AchievementClient : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(g_ram.begin(), g_ram.end(), 0);
        g_unlocked.clear();
        rl_ach_on_unlock([](u32 id, void*) { g_unlocked.push_back(id); }, nullptr);
        unsetenv("RL_SESSION");
        // The client reads its settings through psx_env_str, so the reset follows each change of
        // the environment.
        psx_env_reset_for_tests();
    }
    void TearDown() override {
        rl_ach_shutdown();
        // The callback and the game's identity outlive rl_ach_shutdown and would otherwise reach
        // the next test.
        rl_ach_on_unlock(nullptr, nullptr);
        rl_ach_set_info(nullptr, nullptr);
        unsetenv("RL_SESSION");
        unsetenv("XDG_RUNTIME_DIR");
        psx_env_reset_for_tests();
        g_psx_local_socket_hooks = saved_hooks_;
    }
    // Connects the client to the host and takes its hello.
    std::string connect(TestHost& host, const char* session = nullptr) {
        setenv("RL_SESSION", session ? session : host.path().c_str(), 1);
        psx_env_reset_for_tests();
        // Connects and writes the hello before the host accepts; the listening socket queues both,
        // so one thread is enough. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 1);
        EXPECT_TRUE(host.accept_client());
        return host.line();
    }
    // Frames until the host has a line, at most `frames` of them.
    static std::string frame_until_line(TestHost& host, int frames = 1) {
        // Runs at least one frame before looking. An empty result means the host heard nothing for
        // all the frames, which the presence test uses to prove silence.
        for (int i = 0; i < frames; ++i) {
            rl_ach_frame();
            if (!host.quiet()) return host.line();
        }
        return {};
    }
    // Copied when the fixture is built, before a test body can replace a hook.
    PsxLocalSocketHooks saved_hooks_ = g_psx_local_socket_hooks;
};

TEST_F(AchievementClient, HelloNamesTheGameAndBareNamesLiveInTheRuntimeFolder) {
    TestHost host;
    rl_ach_set_info("ostrevan-halcyne", "dev");
    // The session is given as the bare name "s", so the client has to find the socket through this
    // folder.
    setenv("XDG_RUNTIME_DIR", host.dir().c_str(), 1);
    EXPECT_EQ(connect(host, "s"),
              R"({"t":"hello","sdk":1,"console":"psx","memory":true,"game":"ostrevan-halcyne","version":"dev"})");
    EXPECT_EQ(rl_ach_connected(), 1);
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 1) << "a second start keeps the connection";
}

TEST_F(AchievementClient, HelloWithoutIdentityOrReader) {
    TestHost host;
    setenv("RL_SESSION", host.path().c_str(), 1);
    psx_env_reset_for_tests();
    ASSERT_EQ(rl_ach_init("psx", nullptr, nullptr), 1);
    ASSERT_TRUE(host.accept_client());
    // With no identity set, "game" and "version" are left out instead of being sent empty.
    EXPECT_EQ(host.line(), R"({"t":"hello","sdk":1,"console":"psx","memory":false})");
    host.send(R"({"t":"peek","address":16,"size":4,"seq":1})" "\n");
    rl_ach_frame();
    EXPECT_TRUE(host.quiet()) << "no reader: peeks go unanswered";
}

TEST_F(AchievementClient, ListSkipsUnlockedAndTriggersOnceOverRam) {
    TestHost host;
    connect(host);
    // Four entries leave one rule: 8 is already unlocked, 9 has an empty trigger and -1 is no u32.
    // In a trigger, 0xH0010=1 asks whether the byte at 0x10 is 1.
    host.send(R"({"t":"list","achievements":[{"id":7,"trigger":"0xH0010=1"},{"id":8,"trigger":"0xH0011=1"},)"
              R"({"id":9,"trigger":""},{"id":-1,"trigger":"0xH0010=1"}],"unlocked":[8]})" "\n");
    EXPECT_EQ(frame_until_line(host), R"({"t":"list_ok","rules":1,"boards":0,"presence":false})");
    // rcheevos does not fire a fresh trigger until it has been false once, so frames over zeroed
    // memory come first. The list took frame 1 and these are 2 to 4, which makes the unlock frame
    // 5.
    for (int i = 0; i < 3; ++i) rl_ach_frame();
    EXPECT_TRUE(host.quiet());
    g_ram[0x10] = 1;
    g_ram[0x11] = 1;  // already unlocked: never evaluated
    EXPECT_EQ(frame_until_line(host), R"({"t":"unlock","id":7,"frame":5})");
    EXPECT_EQ(g_unlocked, std::vector<u32>{7});
    for (int i = 0; i < 5; ++i) rl_ach_frame();
    EXPECT_TRUE(host.quiet()) << "deactivated once it triggered";
    EXPECT_EQ(g_unlocked.size(), 1u);
}

TEST_F(AchievementClient, BrokenDefinitionsAreReportedAndLeftInactive) {
    TestHost host;
    connect(host);
    host.send(R"({"t":"list","achievements":[{"id":3,"trigger":"this is no rule"}],)"
              R"j("leaderboards":[{"id":4,"mem":"nonsense"}],"rich_presence":"no display here"})j" "\n");
    rl_ach_frame();
    // The reports follow the order of loading, achievements, leaderboards, then presence, and
    // "list_ok" closes them with nothing active.
    EXPECT_EQ(host.line(), R"({"t":"broken","id":3,"why":"rule didn't parse"})");
    EXPECT_EQ(host.line(), R"({"t":"broken","board":4,"why":"leaderboard didn't parse"})");
    EXPECT_EQ(host.line(), R"({"t":"broken","why":"rich presence didn't parse"})");
    EXPECT_EQ(host.line(), R"({"t":"list_ok","rules":0,"boards":0,"presence":false})");
}

TEST_F(AchievementClient, FourPartLeaderboardActsAsItsMemString) {
    TestHost host;
    connect(host);
    // Board 1 is joined from its parts into the very string board 2 gives whole, so both have to
    // act alike. Board 3 lacks three parts and is passed over without a report, which leaves two.
    host.send(R"({"t":"list","leaderboards":[)"
              R"({"id":1,"start":"0xH0020=1","cancel":"0xH0021=1","submit":"0xH0022=1","value":"0xH0023"},)"
              R"({"id":2,"mem":"STA:0xH0020=1::CAN:0xH0021=1::SUB:0xH0022=1::VAL:0xH0023"},)"
              R"({"id":3,"start":"0xH0020=1"}]})" "\n");
    EXPECT_EQ(frame_until_line(host), R"({"t":"list_ok","rules":0,"boards":2,"presence":false})");
    // Frame 2 sees the start condition false, which rcheevos needs before a leaderboard may start
    // on frame 3.
    rl_ach_frame();
    g_ram[0x20] = 1;
    rl_ach_frame();
    std::vector<std::string> started{host.line(), host.line()};
    // Sorted so that the test does not depend on which board reports first.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started[0], R"({"t":"lboard_start","id":1,"frame":3})");
    EXPECT_EQ(started[1], R"({"t":"lboard_start","id":2,"frame":3})");
    g_ram[0x20] = 0;
    // The value is read on the frame that submits, so 42 has to be in place together with the
    // submit byte.
    g_ram[0x23] = 42;
    g_ram[0x22] = 1;
    rl_ach_frame();
    std::vector<std::string> submitted{host.line(), host.line()};
    std::sort(submitted.begin(), submitted.end());
    EXPECT_EQ(submitted[0], R"({"t":"lboard","id":1,"value":42,"frame":4})");
    EXPECT_EQ(submitted[1], R"({"t":"lboard","id":2,"value":42,"frame":4})");
}

TEST_F(AchievementClient, LinesAreSplitAndJoinedAcrossReads) {
    TestHost host;
    connect(host);
    g_ram[0x30] = 0xAB;
    g_ram[0x31] = 0x05;
    // Two whole requests, a line that is not JSON, an object without "t" and half a request. The
    // two bad lines get no answer and do not disturb the others; addresses 48 and 49 are 0x30 and
    // 0x31.
    host.send(R"({"t":"peek","address":48,"size":2,"seq":5})" "\n" R"({"t":"peek","address":49,"size":1})" "\n"
              "not json\n" R"({"no":"type"})" "\n" R"({"t":"peek","addr)");
    rl_ach_frame();
    EXPECT_EQ(host.line(), R"({"t":"mem","seq":5,"hex":"ab05"})");
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":"05"})");
    EXPECT_TRUE(host.quiet()) << "half a line waits for its end";
    host.send(R"(ess":48,"size":1,"seq":6})" "\n");
    EXPECT_EQ(frame_until_line(host), R"({"t":"mem","seq":6,"hex":"ab"})");
}

TEST_F(AchievementClient, PeekSizesAndBadAddresses) {
    TestHost host;
    connect(host);
    // In order: a size over the cap, a negative size, no size, a fractional address, a read past
    // the end of memory and no address. Each is answered, the last three with empty hex.
    host.send(R"({"t":"peek","address":0,"size":1000})" "\n" R"({"t":"peek","address":0,"size":-1})" "\n"
              R"({"t":"peek","address":0})" "\n" R"({"t":"peek","address":1.5,"seq":2})" "\n"
              R"({"t":"peek","address":65535,"size":2})" "\n" R"({"t":"peek","size":2})" "\n");
    rl_ach_frame();
    // 256 bytes at two hex digits each.
    const std::string k_zeros(512, '0');
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":")" + k_zeros + R"("})");
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":")" + k_zeros + R"("})") << "negative sizes are huge";
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":")" + std::string(32, '0') + R"("})") << "16 by default";
    EXPECT_EQ(host.line(), R"({"t":"mem","seq":2,"hex":""})");
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":""})") << "a failed read";
    EXPECT_EQ(host.line(), R"({"t":"mem","hex":""})") << "no address";
}

TEST_F(AchievementClient, PresenceIsSentOnChangeAtMostEvery300Frames) {
    TestHost host;
    connect(host);
    // The script holds a bracket followed by a quote, which would end a plain raw string, hence
    // the delimiter j. Its \n stay two characters here and become line breaks when the JSON is
    // parsed.
    host.send(R"j({"t":"list","rich_presence":"Format:Num\nFormatType=VALUE\n\nDisplay:\nLevel @Num(0xH0040)"})j" "\n");
    EXPECT_EQ(frame_until_line(host), R"({"t":"list_ok","rules":0,"boards":0,"presence":true})");
    // The list took frame 1, so the last of these 299 frames is frame 300, the first on which the
    // text is due.
    EXPECT_EQ(frame_until_line(host, 299), R"({"t":"presence","text":"Level 0"})");
    g_ram[0x40] = 3;
    // Covers frames 301 to 599; the next look, on frame 600, finds the new value.
    EXPECT_EQ(frame_until_line(host, 299), "") << "not before 300 frames have passed";
    EXPECT_EQ(frame_until_line(host, 1), R"({"t":"presence","text":"Level 3"})");
    // Long enough for two more looks, on frames 900 and 1200.
    EXPECT_EQ(frame_until_line(host, 600), "") << "unchanged text is not sent";
}

TEST_F(AchievementClient, MessagesOfThePlugin) {
    TestHost host;
    connect(host);
    rl_ach_frame();
    rl_ach_event("gameplay_started");
    // A null name sends nothing, whereas a null reason below is sent as an empty text.
    rl_ach_event(nullptr);
    rl_ach_save_loaded();
    rl_ach_casual("save_state");
    rl_ach_casual(nullptr);
    // An id above the signed 32-bit range has to arrive unchanged, beside a negative value.
    rl_ach_lboard(4000000000u, -5);
    rl_ach_native_define(11, "First", nullptr, 10);
    rl_ach_native(11);
    rl_ach_native_earlier(12);
    EXPECT_EQ(host.line(), R"({"t":"event","name":"gameplay_started","frame":1})");
    EXPECT_EQ(host.line(), R"({"t":"save_loaded","frame":1})");
    EXPECT_EQ(host.line(), R"({"t":"casual","reason":"save_state"})");
    EXPECT_EQ(host.line(), R"({"t":"casual","reason":""})");
    EXPECT_EQ(host.line(), R"({"t":"lboard","id":4000000000,"value":-5,"frame":1})");
    EXPECT_EQ(host.line(),
              R"({"t":"native_list","achievements":[{"id":11,"title":"First","description":"","gamerscore":10}]})");
    EXPECT_EQ(host.line(), R"({"t":"native","id":11,"frame":1})");
    EXPECT_EQ(host.line(), R"({"t":"native","id":12,"earlier":true})");
    // Only rl_ach_native runs the callback; 12, reported as unlocked earlier, stays out.
    EXPECT_EQ(g_unlocked, std::vector<u32>{11});
    host.send(R"({"t":"quiet"})" "\n");
    // The message is already on its way, but the client reads the socket only inside a frame.
    EXPECT_EQ(rl_ach_quiet_toasts(), 0);
    rl_ach_frame();
    EXPECT_EQ(rl_ach_quiet_toasts(), 1);
}

TEST_F(AchievementClient, NativeDefinitionsWaitForTheConnection) {
    rl_ach_native_define(1, "Early", "before start", 5);
    // Events are not kept for later: the line after the hello is the native list, not this one.
    rl_ach_event("dropped before start");
    TestHost host;
    connect(host);
    EXPECT_EQ(host.line(),
              R"({"t":"native_list","achievements":[{"id":1,"title":"Early","description":"before start","gamerscore":5}]})");
    // The list went out during the start, so the first frame must not send it again.
    rl_ach_frame();
    EXPECT_TRUE(host.quiet());
}

TEST_F(AchievementClient, OfflineStartsStayQuietAndStillEvaluate) {
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 0) << "no RL_SESSION";
    EXPECT_EQ(rl_ach_connected(), 0);
    rl_ach_event("x");
    EXPECT_EQ(rl_ach_load_list(R"({"achievements":[{"id":5,"trigger":"0xH0050=1"}]})"), 1);
    rl_ach_frame();
    g_ram[0x50] = 1;
    rl_ach_frame();
    EXPECT_EQ(g_unlocked, std::vector<u32>{5}) << "unlocks still reach the callback";
    // Text that does not parse is turned away before any loaded rule is touched.
    EXPECT_EQ(rl_ach_load_list("{"), 0);
    // Each start below needs a shutdown before it, since a second rl_ach_init would only report
    // the state of the first.
    rl_ach_shutdown();

    setenv("RL_SESSION", "/nonexistent/halcyne-achievements", 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 0) << "no listener";
    rl_ach_shutdown();

    setenv("RL_SESSION", "bare-name", 1);
    unsetenv("XDG_RUNTIME_DIR");
    psx_env_reset_for_tests();
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 0) << "no runtime folder";
    rl_ach_shutdown();

    // 121 characters, while a Unix socket address on Linux has room for 108 bytes.
    setenv("RL_SESSION", ("/" + std::string(120, 'x')).c_str(), 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 0) << "longer than a socket address";
}

TEST_F(AchievementClient, AnotherUsersSocketIsRefused) {
    TestHost host;
    // Reports a peer id that cannot equal the test's own, so the start fails although a host is
    // listening. TearDown puts the real hook back.
    g_psx_local_socket_hooks.peer_uid = [](int, uid_t* uid) {
        *uid = getuid() + 1;
        return true;
    };
    setenv("RL_SESSION", host.path().c_str(), 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(rl_ach_init("psx", read_ram, nullptr), 0);
    EXPECT_EQ(rl_ach_connected(), 0);
}

TEST_F(AchievementClient, HostHangUpClosesTheConnection) {
    TestHost host;
    connect(host);
    host.hang_up();
    // The client learns of the hang-up when it next reads, so one frame is needed before the state
    // changes.
    rl_ach_frame();
    EXPECT_EQ(rl_ach_connected(), 0);
    rl_ach_event("after");  // nothing to send it on
    rl_ach_frame();
    EXPECT_EQ(rl_ach_connected(), 0);
}

TEST_F(AchievementClient, AHostThatNeverReadsCostsOneSendTimeout) {
    TestHost host;
    connect(host);
    const int small = 4096;
    setsockopt(host.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string name(64 * 1024, 'n');
    int sent = 0;
    // No frame runs here, so only a failed send can close the connection. The cap of 1000 events,
    // about 64 MB, ends the loop if that never happens.
    while (rl_ach_connected() && sent < 1000) {
        rl_ach_event(name.c_str());
        ++sent;
    }
    EXPECT_EQ(rl_ach_connected(), 0) << "a write that times out closes the connection";
    EXPECT_LT(sent, 1000);
}

TEST_F(AchievementClient, AnOverlongBacklogIsDropped) {
    TestHost host;
    connect(host);
    std::atomic<bool> sent{false};
    // The host writes from its own thread because a socket cannot be counted on to hold 300 KiB;
    // the frames below drain it meanwhile.
    std::thread writer([&] {
        // With full chunks of 8192 bytes, 32 fill the buffer exactly and the 33rd drops it all.
        // The remaining x's end at the line break as a line that does not parse, and the request
        // after it has to be answered.
        host.send(std::string(300 * 1024, 'x') + "\n" + R"({"t":"peek","address":0,"size":1,"seq":9})" "\n");
        sent = true;
    });
    while (!sent) {
        rl_ach_frame();
        std::this_thread::yield();
    }
    writer.join();
    const std::string answer = frame_until_line(host, 10);
    EXPECT_EQ(answer, R"({"t":"mem","seq":9,"hex":"00"})");
    EXPECT_EQ(rl_ach_connected(), 1);
}

TEST_F(AchievementClient, AFloodingHostDoesNotHoldTheFrame) {
    TestHost host;
    connect(host);
    // Checked before the thread starts: a fatal failure returns from the test, and destroying a
    // thread that was not joined ends the process.
    ASSERT_GE(host.fd(), 0) << "no client connected";
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread writer([&] {
        std::string lines;
        for (int i = 0; i < 512; ++i) lines += R"({"t":"quiet"})" "\n";
        while (!stop) {
            // Not waiting lets the loop see stop even when the socket is full. A partly sent batch
            // may cut a line, which the client then drops as unreadable.
            if (::send(host.fd(), lines.data(), lines.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) ++batches;
        }
    });
    // A writer that cannot send fails the test instead of spinning both threads for ever.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (batches == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    if (batches > 0) rl_ach_frame();  // returns although more keeps coming
    stop = true;
    writer.join();
    ASSERT_GT(batches, 0) << "the host could not send";
    // Shows that the frame handled lines of the flood and did not merely return early.
    EXPECT_EQ(rl_ach_quiet_toasts(), 1);
}

}  // namespace
