#include "runtime/debug/debug_server.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_io.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/pause_loops.h"

TEST_F(DebugServerTest, RepliesOverLoopback) {
    const std::string unknown7 = "{\"id\":7,\"ok\":false,\"error\":\"unknown command\"}\n";
    const std::string unauthorized0 = "{\"id\":0,\"ok\":false,\"error\":\"unauthorized\"}\n";
    struct Case {
        std::string request;
        std::string reply;
        bool pump;
    } cases[] = {
        {"{\"cmd\":\"nope\",\"id\":7," + t() + "}\n", unknown7, true},
        {"{\"cmd\":\"nope\"," + t() + "}\n", "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n", true},
        {"{\"cmd\":\"nope\",\"id\":\"7\"," + t() + "}\r\n", unknown7, true},
        // A bare word is the command's name; its token follows after a space.
        {"nope " + t() + "   \r\n", "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n", true},
        {"\r\n", unauthorized0, true},
        {"{\"cmd\":\"nope\",\"id\":7}\n", "{\"id\":7,\"ok\":false,\"error\":\"unauthorized\"}\n", true},
        // The quick answer comes from the connection thread (nobody pumps the poll), with id 0
        // whatever id the request carried.
        {"{\"cmd\":\"ping\",\"id\":5," + t() + "}\n", "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n", false},
        {"{\"cmd\":\"ping\"}\n", unauthorized0, false},
        {"{\"cmd\":\"ping\",\"token\":\"" + std::string(32, 'a') + "\"}\n", unauthorized0, false},
        {"{\"cmd\":\"ping\",\"token\":\"" + token.substr(0, 31) + "\"}\n", unauthorized0, false},
        // A quoted "ping" elsewhere is no ping.
        {"{\"cmd\":\"nope\",\"id\":7,\"x\":\"ping\"," + t() + "}\n", unknown7, true},
    };
    for (const Case& c : cases) {
        const u64 posted = s_io->seq;
        const std::string reply = dbgsrv_exchange(port, c.request, c.pump);
        EXPECT_EQ(reply, c.reply) << c.request;
        EXPECT_TRUE(dbgsrv_parses(reply)) << reply;
        if (reply.find("unauthorized") != std::string::npos || reply.find("pong") != std::string::npos) {
            EXPECT_EQ(s_io->seq, posted) << "handed on: " << c.request;
        }
    }
}

TEST_F(DebugServerTest, LineOverTheLimitIsRefusedNotCut) {
    // 8,191 bytes and the line end: served. One byte more: refused, nothing handed on.
    std::string fits = "{\"cmd\":\"nope\",\"id\":3," + t() + "}";
    fits.append(8191 - fits.size(), ' ');
    EXPECT_EQ(dbgsrv_exchange(port, fits + "\n"), "{\"id\":3,\"ok\":false,\"error\":\"unknown command\"}\n");
    EXPECT_EQ(std::strlen(s_io->req), 8191u);
    for (size_t extra : {size_t{1}, size_t{809}}) {
        std::string over = "{\"cmd\":\"nope\",\"id\":3," + t() + "}";
        over.append(8191 + extra - over.size(), 'x');
        const u64 posted = s_io->seq;
        const std::string reply = dbgsrv_exchange(port, over + "\n");
        EXPECT_EQ(reply, "{\"id\":0,\"ok\":false,\"error\":\"request line too long\"}\n") << extra;
        EXPECT_EQ(s_io->seq, posted) << "handed on";
    }
}

// Connections that never send a byte (the fixture's clients hold them open).
struct IdleClients {
    std::vector<int> fds;
    IdleClients(int port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<u16>(port));
            EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            fds.push_back(fd);
        }
    }
    ~IdleClients() {
        for (int fd : fds) ::close(fd);
    }
    // Whether the server has closed each of them (a read sees the end, past what it sent first).
    int closed() const {
        int n = 0;
        for (int fd : fds) n += said(fd) != "(open)";
        return n;
    }
    // What the server sent on `fd` before it closed it; "(open)" while it is open.
    static std::string said(int fd) {
        std::string got;
        char b[256];
        ssize_t n;
        while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0) got.append(b, static_cast<size_t>(n));
        return n == 0 ? got : "(open)";
    }
    // Waits (bounded by the socket's receive limit) until the server closes each.
    int wait_closed() const {
        int n = 0;
        for (int fd : fds) {
            timeval tv{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char c;
            n += ::recv(fd, &c, 1, 0) == 0;
        }
        return n;
    }
};

TEST_F(DebugServerTest, IdleConnectionsNeverHoldUpARequest) {
    // Deadlines far beyond the test: the idle clients stay open while the requests are answered.
    g_debug_server_idle_ms = 600000;
    g_debug_server_first_byte_ms = 600000;
    g_debug_server_token_ms = 600000;
    const IdleClients idle(port, 10);
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"ping\"," + t() + "}\n", false),
              "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"nope\",\"id\":8," + t() + "}\n"),
              "{\"id\":8,\"ok\":false,\"error\":\"unknown command\"}\n");
    EXPECT_EQ(idle.closed(), 0) << "the idle connections were served first";
    // A client sending its request in pieces, with the others idle, is answered whole.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u16>(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string first = "{\"cmd\":\"ping\",", rest = t() + "}\n";
    ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"ping\"," + t() + "}\n", false),
              "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    char buf[256];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(reply, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
}

TEST_F(DebugServerTest, SilentConnectionsAreClosedByTheFirstByteDeadline) {
    g_debug_server_idle_ms = 600000;  // only the first-byte deadline can close them
    g_debug_server_first_byte_ms = 100;
    const IdleClients idle(port, 10);
    EXPECT_EQ(idle.wait_closed(), 10);
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"ping\"," + t() + "}\n", false),
              "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
}

TEST_F(DebugServerTest, ConnectionsThatNeverShowTheTokenAreClosedByItsDeadline) {
    g_debug_server_idle_ms = 600000;  // only the token deadline can close them
    g_debug_server_token_ms = 100;
    struct Case {
        const char* what;
        std::string sent;
    } cases[] = {{"one byte", "{"}, {"a line without a token", "{\"cmd\":\"ping\",\"id\":1,"},
                 {"a wrong token", "{\"cmd\":\"ping\",\"token\":\"" + std::string(32, 'a') + "\","}};
    for (const Case& c : cases) {
        const IdleClients idle(port, 4);
        for (int fd : idle.fds) ::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
        EXPECT_EQ(idle.wait_closed(), 4) << c.what;
    }
    // One that showed it is kept until its line is whole.
    const IdleClients shown(port, 1);
    const std::string first = "{\"cmd\":\"ping\"," + t() + ",", rest = "\"id\":2}\n";
    ::send(shown.fds[0], first.data(), first.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::send(shown.fds[0], rest.data(), rest.size(), MSG_NOSIGNAL);
    timeval tv{20, 0};
    ::setsockopt(shown.fds[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    char buf[256];
    for (ssize_t n; (n = ::recv(shown.fds[0], buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(reply, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
}

// Strangers reconnecting as fast as they are closed, each sending one byte, more of them than
// there are slots: every real request is still answered, refused at most for want of room on
// the way, never cut off.
TEST_F(DebugServerTest, ASlotFloodWithoutTheTokenNeverLocksOutARealRequest) {
    std::atomic<bool> stop{false};
    std::atomic<int> flood_connections{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 40; ++i) {
        flood.emplace_back([&] {
            while (!stop.load()) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                timeval tv{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(static_cast<u16>(port));
                if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    ++flood_connections;
                    ::send(fd, "{", 1, MSG_NOSIGNAL);
                    char c;
                    while (!stop.load() && ::recv(fd, &c, 1, 0) < 0 && errno == EAGAIN) {
                    }
                }
                ::close(fd);
            }
        });
    }
    // The slots are full of strangers before the real requests come.
    for (int i = 0; i < 6000 && flood_connections.load() < 80; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(flood_connections.load(), 80);
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        const bool pumped = i % 2 == 1;
        const std::string line = pumped ? "{\"cmd\":\"nope\",\"id\":9," + t() + "}\n" : "{\"cmd\":\"ping\"," + t() + "}\n";
        const std::string reply = dbgsrv_exchange_past_refusals([&] { return dbgsrv_request(port, line); }, pumped);
        EXPECT_EQ(reply, pumped ? "{\"id\":9,\"ok\":false,\"error\":\"unknown command\"}\n"
                                : "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n")
            << "request " << i;
        answered += reply.find("\"ok\":") != std::string::npos && reply.find("busy") == std::string::npos;
    }
    stop = true;
    for (std::thread& th : flood) th.join();
    EXPECT_EQ(answered, 20);
}

// A connection younger than the floor is never closed to make room: the newcomer is refused.
// Past the floor, the oldest that has not shown the token makes room.
TEST_F(DebugServerTest, NoConnectionYoungerThanTheFloorIsClosedForANewcomer) {
    g_debug_server_idle_ms = g_debug_server_first_byte_ms = g_debug_server_token_ms = 600000;
    g_debug_server_room_floor_ms = 600000;
    const u64 accepts = g_debug_server_accepts.load();
    const IdleClients held(port, 32);
    for (int i = 0; i < 20000 && g_debug_server_accepts.load() - accepts < 32; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_debug_server_accepts.load() - accepts, 32u) << "every slot taken in earlier rounds";
    const std::string ping = "{\"cmd\":\"ping\"," + t() + "}\n";
    EXPECT_EQ(dbgsrv_exchange(port, ping, false), k_dbgsrv_refused);
    EXPECT_EQ(held.closed(), 0);
    g_debug_server_room_floor_ms = 0;
    EXPECT_EQ(dbgsrv_exchange(port, ping, false), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    // The one closed for the newcomer is told so first, as a refused newcomer is: a client can
    // tell that a retry would do.
    std::vector<std::string> ends;
    for (int fd : held.fds)
        if (std::string got = IdleClients::said(fd); got != "(open)") ends.push_back(got);
    EXPECT_EQ(ends, std::vector<std::string>{k_dbgsrv_refused});
}

namespace {

// Strangers in a process of their own, each reconnecting as soon as the server closes or refuses
// it, sending nothing; the process ends with the object (and with the test's).
struct StrangerFlood {
    pid_t pid = -1;
    StrangerFlood(int port, int count) {
        pid = ::fork();
        if (pid != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(600);
        // None of the test's sockets: a copy here would keep one the server closes open.
        ::close_range(3, ~0u, 0);
        constexpr int k_max = 64;
        count = std::min(count, k_max);
        int fds[k_max];
        bool connecting[k_max];
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u16>(port));
        auto open_one = [&](int i) {
            fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connecting[i] = ::connect(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
        };
        for (int i = 0; i < count; ++i) open_one(i);
        for (;;) {
            pollfd p[k_max];
            for (int i = 0; i < count; ++i) p[i] = {fds[i], static_cast<short>(connecting[i] ? POLLOUT : POLLIN), 0};
            if (::poll(p, static_cast<nfds_t>(count), 100) < 0) continue;
            for (int i = 0; i < count; ++i) {
                if (!p[i].revents) continue;
                int err = 0;
                socklen_t len = sizeof err;
                if (connecting[i] && !(p[i].revents & (POLLERR | POLLHUP)) &&
                    ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                    connecting[i] = false;
                    continue;
                }
                ::close(fds[i]);
                open_one(i);
            }
        }
    }
    ~StrangerFlood() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

// One request from a client that sends its line `delay_ms` after its connect() returned, unless
// the server has refused it by then: everything the server sent until it closed.
std::string late_request(int port, const std::string& line, int delay_ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u16>(port));
    std::string reply = "connect failed";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        reply.clear();
        pollfd p{fd, POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, delay_ms)) < 0 && errno == EINTR) {
        }
        if (r == 0) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buf[256];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

}  // namespace

// More strangers reconnecting from another process than there are slots (fewer of them waiting
// than the listen queue holds): a client whose line comes 50 ms after its connect() is answered
// every time it gets in, and never cut off before its line arrives. The floor is raised well
// past those 50 ms, so a late wake-up on a loaded machine stays inside it.
TEST_F(DebugServerTest, AClientWhoseLineComesLateIsAnsweredUnderAReconnectFlood) {
    g_debug_server_idle_ms = g_debug_server_first_byte_ms = g_debug_server_token_ms = 600000;
    g_debug_server_room_floor_ms = 1000;
    const u64 accepts = g_debug_server_accepts.load();
    const StrangerFlood flood(port, 44);
    ASSERT_GT(flood.pid, 0);
    for (int i = 0; i < 20000 && g_debug_server_accepts.load() - accepts < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(g_debug_server_accepts.load() - accepts, 200u) << "the strangers hold every slot and reconnect";
    const std::string ping = "{\"cmd\":\"ping\",\"id\":5," + t() + "}\n";
    for (int i = 0; i < 10; ++i) {
        const std::string reply = dbgsrv_exchange_past_refusals([&] { return late_request(port, ping, 50); }, false);
        EXPECT_EQ(reply, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n") << "request " << i;
    }
}

// A client that is slow to send its line, the oldest when strangers flood the server, is closed to
// make room for them, but not without a word: it reads "too many connections" before the end, as
// a refused newcomer does, and can tell that a retry would do.
TEST_F(DebugServerTest, AClientClosedToMakeRoomUnderAFloodIsToldSo) {
    g_debug_server_idle_ms = g_debug_server_first_byte_ms = g_debug_server_token_ms = 600000;
    const u64 accepts = g_debug_server_accepts.load();
    const IdleClients slow(port, 1);
    for (int i = 0; i < 20000 && g_debug_server_accepts.load() == accepts; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_debug_server_accepts.load() - accepts, 1u) << "the slow client holds a slot";
    const StrangerFlood flood(port, 44);
    ASSERT_GT(flood.pid, 0);
    timeval tv{20, 0};
    ::setsockopt(slow.fds[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string said;
    char b[256];
    for (ssize_t n; (n = ::recv(slow.fds[0], b, sizeof b, 0)) > 0;) said.append(b, static_cast<size_t>(n));
    EXPECT_EQ(said, k_dbgsrv_refused);
}

// Connections that queue while the connection thread waits on a request are all taken in its
// next round, so none waits in the backlog behind the others.
TEST_F(DebugServerTest, EveryWaitingConnectionIsAcceptedInOneRound) {
    auto held = std::async(std::launch::async, dbgsrv_request, port, "{\"cmd\":\"nope\",\"id\":6," + t() + "}\n");
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard<std::mutex> lock(s_io->mutex);
            if (s_io->state == 1) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const u64 rounds = g_debug_server_accept_rounds.load(), accepts = g_debug_server_accepts.load();
    constexpr int k_waiting = 12;  // within the listen backlog
    std::vector<int> fds;
    for (int i = 0; i < k_waiting; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u16>(port));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string line = "{\"cmd\":\"ping\",\"id\":" + std::to_string(100 + i) + "," + t() + "}\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    EXPECT_EQ(g_debug_server_accepts.load(), accepts) << "the connection thread was not held";
    while (held.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) debug_server_poll();
    EXPECT_EQ(held.get(), "{\"id\":6,\"ok\":false,\"error\":\"unknown command\"}\n");
    for (int i = 0; i < k_waiting; ++i) {
        timeval tv{20, 0};
        ::setsockopt(fds[i], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string reply;
        char buf[256];
        for (ssize_t n; (n = ::recv(fds[i], buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(reply, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
        ::close(fds[i]);
    }
    EXPECT_EQ(g_debug_server_accepts.load() - accepts, static_cast<u64>(k_waiting));
    EXPECT_EQ(g_debug_server_accept_rounds.load() - rounds, 1u);
}

TEST_F(DebugServerTest, BusyWhenNotPumpedThenOwnReply) {
    g_debug_server_reply_wait_ms = 300;
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"nope\",\"id\":1," + t() + "}\n", false),
              "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n");
    // The request stays pending: the next poll still runs it and marks it answered, for nobody.
    EXPECT_EQ(s_io->state, 1);
    debug_server_poll();
    EXPECT_EQ(s_io->state, 2);
    EXPECT_EQ(std::string(s_resp_buf, s_resp_len), "{\"id\":1,\"ok\":false,\"error\":\"unknown command\"}\n");
    // The next request gets its own answer.
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"nope\",\"id\":2," + t() + "}\n"),
              "{\"id\":2,\"ok\":false,\"error\":\"unknown command\"}\n");
}

TEST_F(DebugServerTest, IdleClientIsCut) {
    g_debug_server_idle_ms = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dbgsrv_exchange(port, ""), "");
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"half"), "") << "a line without its end";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(dbgsrv_exchange(port, "{\"cmd\":\"nope\",\"id\":4," + t() + "}\n"),
              "{\"id\":4,\"ok\":false,\"error\":\"unknown command\"}\n");
}

namespace {
struct DbgsrvEnded {
    int code;
};
int s_dbgsrv_shutdowns = 0;
}  // namespace

TEST_F(DebugServerTest, QuitAnswersThenEndsTheSession) {
    const PsxPauseHooks hooks{[] { return 0u; }, [](u32) {}, [] { ++s_dbgsrv_shutdowns; },
                              [](int code) { throw DbgsrvEnded{code}; }};
    psx_pause_set_hooks(&hooks);
    s_dbgsrv_shutdowns = 0;
    auto client = std::async(std::launch::async, dbgsrv_request, port, "quit " + t() + "   \r\n");
    int ended = -1;
    try {
        while (client.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) debug_server_poll();
    } catch (const DbgsrvEnded& e) {
        ended = e.code;
    }
    psx_pause_set_hooks(nullptr);
    EXPECT_EQ(client.get(), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(s_dbgsrv_shutdowns, 1);
}

TEST_F(DebugServerTest, TokenFileIsPrivateNewEachStartAndRemoved) {
    const std::string path = debug_server_token_path();
    EXPECT_EQ(path, (runtime_dir / "halcyne" / ("debug-" + std::to_string(port) + ".token")).string());
    EXPECT_EQ(dbgsrv_mode(path), 0600u);
    EXPECT_EQ(dbgsrv_mode((runtime_dir / "halcyne").string()), 0700u);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    debug_server_shutdown();
    EXPECT_FALSE(std::filesystem::exists(path));
    debug_server_init(port);
    EXPECT_NE(dbgsrv_slurp(path), token);
    EXPECT_EQ(dbgsrv_mode(path), 0600u);
    // The file the user names instead.
    debug_server_shutdown();
    const std::string named = (runtime_dir / "mine" / "t.txt").string();
    setenv("PSX_DEBUG_TOKEN_FILE", named.c_str(), 1);
    psx_env_reset_for_tests();
    debug_server_init(port);
    EXPECT_EQ(debug_server_token_path(), named);
    EXPECT_EQ(dbgsrv_mode(named), 0600u);
    EXPECT_EQ(dbgsrv_slurp(named).size(), 32u);
    unsetenv("PSX_DEBUG_TOKEN_FILE");
}

TEST_F(DebugServerTest, PortRulesAndBindFailure) {
    int running = 0, p = 0, err = -1;
    // A second start while listening changes nothing, not even the port.
    debug_server_init(port + 1);
    debug_server_get_status(&running, &p, &err);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(p, port);
    EXPECT_EQ(err, 0);
    debug_server_shutdown();
    // Port 0 keeps the current port; a port in use fails with the bind line.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ::testing::internal::CaptureStdout();
    debug_server_init(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::close(blocker);
    debug_server_get_status(&running, &p, &err);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(p, port);
    EXPECT_EQ(err, EADDRINUSE);
    EXPECT_NE(out.find("halcyne: debug server bind(" + std::to_string(port) + ") FAILED\n"), std::string::npos) << out;
    EXPECT_EQ(g_psx_debug_hooks.poll, nullptr);
}

TEST_F(DebugServerTest, EnvironmentSwitchOverridesTheRequest) {
    int running = 0;
    debug_server_shutdown();
    debug_server_request(0);
    struct Case {
        const char* env;
        int requested;
        int running;
    } cases[] = {{"1", 0, 1}, {"0", 1, 0}, {"01", 1, 1}, {"yes", 0, 0}, {nullptr, 1, 1}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        if (c.env) {
            setenv("PSX_DEBUG_SERVER", c.env, 1);
        } else {
            unsetenv("PSX_DEBUG_SERVER");
        }
        psx_env_reset_for_tests();
        debug_server_request(c.requested);
        debug_server_apply_request(port);
        debug_server_get_status(&running, nullptr, nullptr);
        EXPECT_EQ(running, c.running) << (c.env ? c.env : "unset") << " requested " << c.requested;
    }
    unsetenv("PSX_DEBUG_SERVER");
    debug_server_request(0);
}

TEST(DebugServerReply, LinesJoinCapAndDropOutsideCommands) {
    s_in_command = 0;
    s_resp_len = 0;
    debug_server_send_line("ignored");
    EXPECT_EQ(s_resp_len, 0u);
    s_in_command = 1;
    debug_server_send_line("{\"a\":1,");
    debug_server_send_fmt("\"b\":%d,", 2);
    debug_server_send_line("\"c\":3}");
    ASSERT_NE(s_resp_buf, nullptr);
    const std::string three(s_resp_buf, s_resp_len);
    EXPECT_EQ(three, "{\"a\":1,\n\"b\":2,\n\"c\":3}\n");
    EXPECT_TRUE(dbgsrv_parses(three));
    // A line that would pass 64 MiB is dropped; a short one after it still fits.
    const std::string huge((64u << 20), 'x');
    debug_server_send_line(huge.c_str());
    EXPECT_EQ(s_resp_len, three.size());
    debug_server_send_fmt("%s", std::string(100000, 'y').c_str());  // past the stack buffer
    debug_server_send_line("end");
    EXPECT_EQ(s_resp_len, three.size() + 100001 + 4);
    EXPECT_EQ(std::string(s_resp_buf + s_resp_len - 4, 4), "end\n");
    s_in_command = 0;
    std::free(s_resp_buf);
    s_resp_buf = nullptr;
    s_resp_len = s_resp_cap = 0;
}

TEST(DebugServerCommands, NamesAreUnique) {
    std::set<std::string> names;
    int n = 0;
    for (const DebugCommand* c = debug_server_commands(); c->name; ++c, ++n) {
        EXPECT_TRUE(names.insert(c->name).second) << c->name;
        EXPECT_NE(c->handler, nullptr) << c->name;
    }
    EXPECT_GE(n, 1);
    EXPECT_TRUE(names.count("quit"));
}
