// The local socket layer: session names to paths, a listener whose queue stays full, and
// connections refused at once.
#include "runtime/platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int s_connect_calls = 0;

// Counts the tries and still makes the real connection, so tests can tell one failed try from
// several.
int counting_connect(int fd, const sockaddr* address, socklen_t length) {
    ++s_connect_calls;
    return ::connect(fd, address, length);
}

// A real listening socket in a temporary folder of its own, so tests do not meet on one path.
// Nothing is accepted unless the test does it.
struct Listener {
    std::string dir, path;
    int fd = -1;
    std::vector<int> waiting;
    explicit Listener(int backlog) {
        char pattern[] = "/tmp/hsock.XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/s";
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
    }
    // Connects clients that are never accepted until the queue refuses one.
    void fill() {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, so a full queue answers EAGAIN at once instead of hanging the test.
            const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                EXPECT_EQ(errno, EAGAIN);
                close(c);
                return;
            }
            // Kept open until the destructor, because these pending clients are what keeps the
            // queue full.
            waiting.push_back(c);
        }
        // The loop finds the queue's limit by trying, as the kernel decides how many clients a
        // backlog admits; 64 successes mean the limit was not reached and the test's premise is
        // gone.
        ADD_FAILURE() << "the queue never filled";
    }
    ~Listener() {
        for (int c : waiting) close(c);
        close(fd);
        std::filesystem::remove_all(dir);
    }
};

class LocalSocket : public ::testing::Test {
protected:
    void SetUp() override {
        s_connect_calls = 0;
        g_psx_local_socket_hooks.connect = counting_connect;
    }
    void TearDown() override { g_psx_local_socket_hooks = saved_; }
    // Initialised when the fixture is constructed, before SetUp swaps the connect hook, so
    // TearDown puts back both original hooks whatever a test replaced.
    PsxLocalSocketHooks saved_ = g_psx_local_socket_hooks;
};

TEST_F(LocalSocket, SessionNamesToPaths) {
    // With "/run/" in front this makes 125 characters, more than the 108 bytes Linux gives
    // sun_path, so the last case yields an empty path.
    const std::string long_name(120, 'n');
    struct Case {
        const char* session;
        const char* runtime_dir;
        std::string path;
    } cases[] = {
        {"/run/user/1000/ach", nullptr, "/run/user/1000/ach"},
        {"ach", "/run/user/1000", "/run/user/1000/ach"},
        {"ach", nullptr, ""},
        {"ach", "", ""},
        {"", "/run/user/1000", ""},
        {nullptr, "/run/user/1000", ""},
        {long_name.c_str(), "/run", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_local_socket_path(c.session, c.runtime_dir), c.path) << (c.session ? c.session : "(null)");
}

TEST_F(LocalSocket, AQueueFullForTheWholeWaitEndsTheAttempt) {
    Listener listener(0);
    listener.fill();
    // The blocking connect gives up after the 20 ms send timeout with EAGAIN. Only EINTR leads to
    // another try, so three of the four attempts stay unused.
    EXPECT_EQ(psx_local_socket_connect(listener.path, 4, 20, 1000), -1);
    EXPECT_EQ(s_connect_calls, 1) << "the wait ran out: no second try";
}

TEST_F(LocalSocket, AWaitCutShortIsTriedAtMostFourTimes) {
    Listener listener(4);
    // Stands in for a signal on every wait. The lambda captures nothing, which lets it become a
    // plain function pointer; the counter is reachable because it is a namespace variable.
    g_psx_local_socket_hooks.connect = [](int, const sockaddr*, socklen_t) {
        ++s_connect_calls;
        errno = EINTR;
        return -1;
    };
    EXPECT_EQ(psx_local_socket_connect(listener.path, 4, 20, 1000), -1);
    EXPECT_EQ(s_connect_calls, 4);
}

TEST_F(LocalSocket, OtherFailuresGiveUpAtOnce) {
    // The missing folder makes the real connect fail with an error other than EINTR, so the count
    // stops at one.
    EXPECT_EQ(psx_local_socket_connect("/nonexistent/halcyne/s", 4, 20, 1000), -1);
    EXPECT_EQ(s_connect_calls, 1);
    // An empty path returns before a socket is created, which is why the count below has not
    // moved.
    EXPECT_EQ(psx_local_socket_connect("", 4, 20, 1000), -1);
    EXPECT_EQ(s_connect_calls, 1) << "no path: no connection tried";
}

TEST_F(LocalSocket, ConnectsAndReadsWhatIsWaitingUntilTheHangUp) {
    Listener listener(4);
    // The connection completes while still in the listener's queue, so a single thread can connect
    // first and accept afterwards. The real peer check passes because both ends belong to this
    // process.
    const int fd = psx_local_socket_connect(listener.path, 4, 20, 1000);
    ASSERT_GE(fd, 0);
    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char buffer[16];
    EXPECT_EQ(psx_local_socket_receive(fd, buffer, sizeof buffer), 0) << "nothing waiting";
    ASSERT_TRUE(psx_local_socket_send(fd, "ping", 4));
    EXPECT_EQ(read(peer, buffer, sizeof buffer), 4);
    ASSERT_EQ(write(peer, "pong!", 5), 5);
    // The stream keeps what did not fit: 3 of the 5 bytes are taken here and the other 2 by the
    // next call.
    EXPECT_EQ(psx_local_socket_receive(fd, buffer, 3), 3) << "at most the capacity";
    EXPECT_EQ(psx_local_socket_receive(fd, buffer, sizeof buffer), 2);
    close(peer);
    // With the data drained, a closed peer makes the socket readable with 0 bytes, which the
    // receive reports as -1, unlike the 0 for nothing waiting.
    EXPECT_EQ(psx_local_socket_receive(fd, buffer, sizeof buffer), -1) << "the peer hung up";
    EXPECT_FALSE(psx_local_socket_send(fd, "x", 1)) << "no SIGPIPE, just a failure";
    psx_local_socket_close(fd);
}

TEST_F(LocalSocket, AnotherUsersPeerIsRefused) {
    Listener listener(4);
    // The listener has room and the connect succeeds, so the -1 comes from the user check alone.
    g_psx_local_socket_hooks.peer_uid = [](int, uid_t* uid) {
        *uid = getuid() + 1;
        return true;
    };
    EXPECT_EQ(psx_local_socket_connect(listener.path, 4, 20, 1000), -1);
    // Here the lookup itself fails, and the connection is dropped without comparing any user id.
    g_psx_local_socket_hooks.peer_uid = [](int, uid_t*) { return false; };
    EXPECT_EQ(psx_local_socket_connect(listener.path, 4, 20, 1000), -1) << "an unknown peer";
}

}  // namespace
