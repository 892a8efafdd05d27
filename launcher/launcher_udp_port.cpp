/*
 * Probes local UDP ports by binding them for a moment, and reads or rewrites the port in an
 * endpoint text. The search tries one port after another through the probe, and the guest bind
 * text is built from the search's result. Nothing stays reserved: a port reported free can be
 * taken by another program before it is used.
 */
#include "launcher/launcher_udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A plain flag without a lock, so calls must stay on one thread.
bool s_net_started = false;

}  // namespace

int lng_net_startup() {
    if (s_net_started) return 1;
    s_net_started = true;
    return 0;
}

int launcher_udp_port_available(int port) {
    if (port < 1 || port > 65535) return 0;
    lng_net_startup();
    // Close-on-exec keeps a child process started meanwhile from inheriting the probe socket and
    // holding the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    // Binding to all addresses also fails when another socket holds the port on just one of them.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound ? 1 : 0;
}

int launcher_udp_find_free_port(int port, int count) {
    if (port < 1 || port > 65535) port = k_netplay_default_port;
    if (count <= 0) count = k_netplay_guest_port_count;
    // Stops at the last port even when `count` reaches further: from 65530 at most six ports are
    // tried.
    for (int i = 0; i < count && port + i <= 65535; ++i)
        if (launcher_udp_port_available(port + i)) return port + i;
    return -1;
}

int launcher_udp_prepare_guest_bind(char* out, size_t capacity) {
    if (!out || capacity < 16) return -1;
    const int port = launcher_udp_find_free_port(k_netplay_guest_first_port, k_netplay_guest_port_count);
    if (port < 0) return -1;
    const int n = std::snprintf(out, capacity, "0.0.0.0:%d", port);
    return n > 0 && static_cast<size_t>(n) < capacity ? 0 : -1;
}

int launcher_endpoint_port(const char* endpoint) {
    if (!endpoint || !*endpoint) return k_netplay_default_port;
    // The last colon is used, so "[::1]:9000" gives 9000.
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1]) return k_netplay_default_port;
    // strtol's own reading: leading blanks and a sign, up to the first non-digit.
    const long v = std::strtol(colon + 1, nullptr, 10);
    // A number too large for long is clamped by strtol, so it lands outside the range and gives
    // the default.
    return v >= 1 && v <= 65535 ? static_cast<int>(v) : k_netplay_default_port;
}

int launcher_endpoint_set_port(char* endpoint, size_t capacity, int port) {
    if (!endpoint || capacity < 4 || port < 1 || port > 65535) return -1;
    char host[64];
    const char* colon = std::strrchr(endpoint, ':');
    size_t n = colon ? static_cast<size_t>(colon - endpoint) : std::strlen(endpoint);
    if (n > sizeof host - 1) n = sizeof host - 1;
    std::memcpy(host, endpoint, n);
    host[n] = '\0';
    char text[96];
    // A host of 63 characters, the colon and five digits make 69, well within `text`.
    const int len = std::snprintf(text, sizeof text, "%s:%d", host[0] ? host : "0.0.0.0", port);
    // The result is built aside and checked first, so a refused call leaves the endpoint as it
    // was. Equal length is refused too, because the terminator needs a byte.
    if (len < 0 || static_cast<size_t>(len) >= capacity) return -1;
    std::memcpy(endpoint, text, static_cast<size_t>(len) + 1);
    return 0;
}
