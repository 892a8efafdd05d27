// The UDP port probe against real sockets, and the endpoint texts' port rules.
#include "launcher/launcher_udp_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A UDP socket holding a port the kernel chose, for as long as it lives.
struct HeldPort {
    // The address is zeroed, so its port is 0, which asks the kernel to pick a free one;
    // getsockname then tells which. If any step fails `port` stays 0, and the test using it stops
    // at its assertion.
    HeldPort() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
            port = ntohs(a.sin_port);
        }
    }
    ~HeldPort() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

}  // namespace

TEST(UdpPort, StartupIsOnce) {
    // The first result is not checked, because another test in the same process may already have
    // started the flag.
    lng_net_startup();
    EXPECT_EQ(lng_net_startup(), 1);
}

TEST(UdpPort, AHeldPortIsNotAvailableAndIsSkipped) {
    HeldPort held;
    ASSERT_GT(held.port, 0);
    EXPECT_EQ(launcher_udp_port_available(held.port), 0);
    // The search moves past the held port (the next one may be taken by another program too).
    const int found = launcher_udp_find_free_port(held.port, 8);
    EXPECT_NE(found, held.port);
    if (found > 0) { EXPECT_GT(found, held.port); }
    // A count of 1 leaves only the held port to try, so the search has to give up.
    EXPECT_EQ(launcher_udp_find_free_port(held.port, 1), -1);
}

TEST(UdpPort, PortsOutsideTheRangeAreNeverBound) {
    // Includes 65536 and 70000, which would turn into 0 and 4464 if cut to 16 bits and so probe
    // the wrong port.
    for (int port : {0, -1, 65536, 70000}) EXPECT_EQ(launcher_udp_port_available(port), 0) << port;
}

TEST(UdpPort, TheSearchStopsAtTheLastPort) {
    // Hold everything from 65530 that is free, so that the search must try all six and no more.
    int fds[6];
    // Whether a bind succeeds does not matter: either this test or another program then holds the
    // port, and the search must find none of the six free.
    for (int i = 0; i < 6; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(INADDR_ANY);
        s.sin_port = htons(static_cast<unsigned short>(65530 + i));
        ::bind(fds[i], reinterpret_cast<sockaddr*>(&s), sizeof s);  // a port held elsewhere stays held
    }
    // A count of 32 would run on to 65561, so this also proves that the upper bound ends the
    // search.
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1) << "65530..65535 only, never past the last port";
    ::close(fds[5]);
    // Port 65535 is the only one given back, so it is the only one that can be found; -1 remains
    // possible when another program holds it.
    const int found = launcher_udp_find_free_port(65530, 32);
    EXPECT_TRUE(found == -1 || found == 65535) << found;
    for (int i = 0; i < 5; ++i) ::close(fds[i]);
}

TEST(UdpPort, GuestBindNeedsSixteenBytes) {
    char small[15];
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
    char out[32];
    // The content is checked only on success, since all 32 guest ports may be taken on the machine
    // running the test.
    if (launcher_udp_prepare_guest_bind(out, sizeof out) == 0) {
        const int port = launcher_endpoint_port(out);
        EXPECT_EQ(std::string(out, 8), "0.0.0.0:");
        EXPECT_GE(port, k_netplay_guest_first_port);
        EXPECT_LT(port, k_netplay_guest_first_port + k_netplay_guest_port_count);
    }
}

TEST(UdpPort, EndpointPortRules) {
    // The number is read as strtol reads it: a leading blank or plus sign is accepted and letters
    // after the digits are ignored, so "h: 42x" gives 42. "h:-5" is read as -5 and falls back to
    // 7777 because it is out of range.
    const struct {
        const char* endpoint;
        int port;
    } cases[] = {
        {"10.0.0.2:7780", 7780},
        {"10.0.0.2:", 7777},
        {"10.0.0.2:70000", 7777},
        {"10.0.0.2", 7777},
        {"", 7777},
        {nullptr, 7777},
        {"[::1]:9000", 9000},
        {"h: 42x", 42},
        {"h:+43", 43},
        {"h:-5", 7777},
        {"h:0", 7777},
        {"a:1:65535", 65535},
        {"h:99999999999999999999", 7777},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_endpoint_port(c.endpoint), c.port) << (c.endpoint ? c.endpoint : "null");
}

TEST(UdpPort, EndpointSetPortRules) {
    const struct {
        const char* before;
        // The capacity passed to the call, not the size of the real buffer, which is 128 bytes in
        // each case; small values can thus be tried without a small array.
        size_t capacity;
        int port;
        int result;
        // On failure this repeats `before`, since a refused call must leave the text alone.
        const char* after;
    } cases[] = {
        {":7777", 64, 7780, 0, "0.0.0.0:7780"},
        {"192.168.1.5", 64, 7780, 0, "192.168.1.5:7780"},
        {"192.168.1.5:7777", 64, 7780, 0, "192.168.1.5:7780"},
        {"host:1:2", 64, 9, 0, "host:1:9"},
        {"", 64, 7780, 0, "0.0.0.0:7780"},
        {"192.168.1.5:7777", 64, 0, -1, "192.168.1.5:7777"},
        {"192.168.1.5:7777", 64, 65536, -1, "192.168.1.5:7777"},
        {"192.168.1.5:7777", 3, 7780, -1, "192.168.1.5:7777"},
        {"192.168.1.5:7777", 16, 7780, -1, "192.168.1.5:7777"},  // 16 characters need 17 bytes
        {"192.168.1.5:7777", 17, 7780, 0, "192.168.1.5:7780"},
    };
    for (const auto& c : cases) {
        char text[128];
        // Each case works on its own copy because the function rewrites the text in place.
        std::snprintf(text, sizeof text, "%s", c.before);
        EXPECT_EQ(launcher_endpoint_set_port(text, c.capacity, c.port), c.result) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 7780), -1);
    // The host part is cut to 63 characters.
    char long_host[128];
    // 80 characters without a colon, so the whole text is taken as the host. The first 63 are
    // kept, and with ":7780" the result is 68 characters long.
    std::snprintf(long_host, sizeof long_host, "%s", std::string(80, 'h').c_str());
    EXPECT_EQ(launcher_endpoint_set_port(long_host, sizeof long_host, 7780), 0);
    EXPECT_EQ(std::string(long_host), std::string(63, 'h') + ":7780");
}
