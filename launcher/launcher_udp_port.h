// Local UDP port checks before the netplay host is asked to create or join a lobby, and the port
// of an endpoint text ("address:port"). Launcher thread only.
#pragma once

#include <cstddef>

constexpr int k_netplay_default_port = 7777;
constexpr int k_netplay_guest_first_port = 7778;
constexpr int k_netplay_guest_port_count = 32;

// POSIX sockets need no start-up: 0 on the first call, 1 after.
int lng_net_startup();
// 1 when an IPv4 UDP socket could be bound to 0.0.0.0:port just now.
int launcher_udp_port_available(int port);
// The first bindable port of `count` (32 when not positive) from `port` (7777 when outside
// 1..65535), never past 65535; -1 when none.
int launcher_udp_find_free_port(int port, int count);
// "0.0.0.0:<first free guest port>" into out; 0, or -1 with no free port or no room (16 bytes).
int launcher_udp_prepare_guest_bind(char* out, size_t capacity);
// The port after the last ':' when 1..65535, else 7777.
int launcher_endpoint_port(const char* endpoint);
// Rewrites the endpoint as its host part (up to 63 characters; "0.0.0.0" when empty) and `port`.
// 0, or -1 for a null text, a capacity below 4, a bad port or a result that does not fit.
int launcher_endpoint_set_port(char* endpoint, size_t capacity, int port);
