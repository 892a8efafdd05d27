#include "runtime/platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool peer_uid_of(int fd, uid_t* uid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    *uid = cred.uid;
    return true;
}

void set_send_timeout(int fd, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

PsxLocalSocketHooks g_psx_local_socket_hooks = {::connect, peer_uid_of};

std::string psx_local_socket_path(const char* session, const char* runtime_dir) {
    if (!session || !*session) return {};
    std::string path;
    if (session[0] == '/') {
        path = session;
    } else {
        if (!runtime_dir || !*runtime_dir) return {};
        path = std::string(runtime_dir) + "/" + session;
    }
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

int psx_local_socket_connect(const std::string& path, int attempts, int wait_ms, int send_timeout_ms) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        // A blocking connect waits this long for room in a full queue (taking a slot another
        // client freed and lost again within that time), then fails with EAGAIN: a queue that
        // stayed full for the whole wait ends the attempt. A signal cutting the wait short tries
        // again.
        set_send_timeout(fd, wait_ms);
        if (g_psx_local_socket_hooks.connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            close(fd);
            if (error == EINTR) continue;
            return -1;
        }
        uid_t uid = 0;
        if (!g_psx_local_socket_hooks.peer_uid(fd, &uid) || uid != getuid()) {
            close(fd);
            return -1;
        }
        set_send_timeout(fd, send_timeout_ms);
        return fd;
    }
    return -1;
}

long psx_local_socket_receive(int fd, void* buffer, size_t capacity) {
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    const ssize_t n = recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;  // 0 bytes from a readable socket: the peer closed its end
}

bool psx_local_socket_send(int fd, const void* data, size_t length) {
    if (fd < 0) return false;
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = send(fd, at, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // EAGAIN here is the send timeout running out
        }
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void psx_local_socket_close(int fd) {
    if (fd >= 0) close(fd);
}
