// A local stream connection to a peer process of the same user: a Unix domain socket found by a
// session name. Every call is non-blocking except the connection itself and a send, which both
// carry time limits.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// The socket path for a session name: a value beginning with '/' is the path itself, any other
// is a name in the user's runtime folder ($XDG_RUNTIME_DIR). Empty when there is no name, no
// runtime folder, or the path does not fit a socket address.
std::string psx_local_socket_path(const char* session, const char* runtime_dir);

// Connects to the path, waiting up to `wait_ms` for room while the listener's queue is full; a
// queue still full at the end of the wait, or any other error, gives up. A wait cut short by a
// signal is tried again, `attempts` tries in all. The peer must run as our own user. Sends then
// time out after `send_timeout_ms`. The descriptor, or -1.
int psx_local_socket_connect(const std::string& path, int attempts, int wait_ms, int send_timeout_ms);

// Reads what is waiting, at most `capacity` bytes, without waiting: the count read, 0 when
// nothing is waiting, -1 when the peer hung up or the read failed.
long psx_local_socket_receive(int fd, void* buffer, size_t capacity);

// Writes all of it (no SIGPIPE); false when the peer is gone or the send timed out.
bool psx_local_socket_send(int fd, const void* data, size_t length);

void psx_local_socket_close(int fd);

// Test seams: the connect call and the peer's user id (false when it cannot be told).
struct PsxLocalSocketHooks {
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    bool (*peer_uid)(int fd, uid_t* uid);
};
extern PsxLocalSocketHooks g_psx_local_socket_hooks;
