#include "runtime/debug/debug_io.h"
#include "runtime/platform/signal_stack.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/guest_cycle_profile.h"

DebugIo* s_io = nullptr;
std::atomic<int> s_io_running{0};
char* s_resp_buf = nullptr;
u64 s_resp_len = 0, s_resp_cap = 0;
int s_in_command = 0;
int g_debug_server_reply_wait_ms = 30000;
int g_debug_server_idle_ms = 5000;
int g_debug_server_first_byte_ms = 1000;
int g_debug_server_token_ms = 1000;
int g_debug_server_room_floor_ms = 100;
std::atomic<u64> g_debug_server_accept_rounds{0};
std::atomic<u64> g_debug_server_accepts{0};

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<u64> s_tcp_send_stall_ms{0};

constexpr size_t k_line_max = 8191;
constexpr u64 k_reply_cap_max = 64ull << 20;

constexpr char k_pong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
constexpr char k_busy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";
constexpr char k_too_long[] = "{\"id\":0,\"ok\":false,\"error\":\"request line too long\"}\n";
constexpr char k_full[] = "{\"id\":0,\"ok\":false,\"error\":\"too many connections\"}\n";
constexpr size_t k_clients_max = 32;
// Bounds one round's accepting while every slot holds a connection that showed the token.
constexpr size_t k_accepts_per_round = 2 * k_clients_max;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool retry_error(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

void send_text(int fd, const char* text) { send_all_blocking(fd, text, std::strlen(text)); }

// Posts the line to the emulation thread and sends its reply, or the busy line when none comes
// in time. A request left unanswered stays pending: the poll still runs it and marks it answered,
// for no one, unless the next request replaced it first. Each post has its own number, so a late
// completion never stands for the next request.
void hand_off(int fd, const char* line) {
    DebugIo& io = *s_io;
    std::unique_lock<std::mutex> lock(io.mutex);
    // A line longer than the request buffer is cut at its end, as the reader bounds it.
    const std::size_t n = std::min(std::strlen(line), sizeof io.req - 1);
    std::memcpy(io.req, line, n);
    io.req[n] = 0;
    io.state = 1;
    const u64 mine = ++io.seq;
    io.req_cv.notify_all();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_debug_server_reply_wait_ms);
    while (io.state != 2 && s_io_running.load() && Clock::now() < deadline)
        io.resp_cv.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(1000)));
    if (io.state == 2 && io.seq == mine) {
        // In state 2 nothing writes the reply buffer (the poll only takes state 1), so it is
        // sent without the lock and the game's polls never wait on a slow client.
        lock.unlock();
        if (s_resp_len) send_all_blocking(fd, s_resp_buf, s_resp_len);
        lock.lock();
        io.state = 0;
        io.resp_cv.notify_all();
        return;
    }
    lock.unlock();
    send_text(fd, k_busy);
}

void serve_line(int fd, const char* line) {
    const int id = json_get_int(line, "id", 0);
    char token[64];
    if (!json_get_str(line, "token", token, sizeof token) || !debug_token_matches(token)) {
        char reply[96];
        std::snprintf(reply, sizeof reply, "{\"id\":%d,\"ok\":false,\"error\":\"unauthorized\"}\n", id);
        send_text(fd, reply);
        return;
    }
    char cmd[64];
    if (json_get_str(line, "cmd", cmd, sizeof cmd) && std::strcmp(cmd, "ping") == 0) {
        // Answered here, so it answers while the game is stalled; always with id 0.
        send_text(fd, k_pong);
        return;
    }
    hand_off(fd, line);
}

}  // namespace

void io_thread_main() {
    pthread_setname_np(pthread_self(), "psx-dbg-io");
    psx_signal_stack_install();
    // Every open connection is read at once, so idle ones never hold up a real request; each has
    // a short deadline for its first byte and for showing the run's token, and a longer one for
    // its whole line. Connections that showed the token are read first and never make room, nor
    // do ones younger than the floor: a client's line gets that long to arrive however fast
    // strangers reconnect.
    struct Client {
        int fd = -1;
        Clock::time_point opened;
        bool shown = false;
        u64 round = 0;  // of the poll round that accepted it
        size_t held = 0;
        char line[k_line_max + 2];
    };
    std::vector<Client> clients(k_clients_max);
    std::vector<pollfd> polled;
    u64 round = 0;
    auto drop = [](Client& c) {
        ::close(c.fd);
        c.fd = -1;
        c.held = 0;
        c.shown = false;
    };
    auto blocking = [](int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    };
    // Reads what a connection sent; serves and closes it once its line is whole.
    auto read_client = [&](Client& c) {
        const ssize_t n = ::recv(c.fd, c.line + c.held, k_line_max + 1 - c.held, 0);
        if (n == 0 || (n < 0 && !retry_error(errno))) return drop(c);
        if (n > 0) c.held += static_cast<size_t>(n);
        char* nl = static_cast<char*>(std::memchr(c.line, '\n', c.held));
        if (nl && static_cast<size_t>(nl - c.line) <= k_line_max) {
            *nl = '\0';
            if (nl > c.line && nl[-1] == '\r') nl[-1] = '\0';
            // The reply goes out on a blocking socket within the send limits.
            blocking(c.fd);
            serve_line(c.fd, c.line);
            return drop(c);
        }
        if (c.held > k_line_max) {
            blocking(c.fd);
            send_text(c.fd, k_too_long);
            return drop(c);
        }
        if (!c.shown && n > 0) {
            // The token may stand in the part of the line already here.
            c.line[c.held] = '\0';
            char token[64];
            c.shown = json_get_str(c.line, "token", token, sizeof token) && debug_token_matches(token);
        }
        const long long age = ms_since(c.opened);
        if (age >= g_debug_server_idle_ms || (c.held == 0 && age >= g_debug_server_first_byte_ms) ||
            (!c.shown && age >= g_debug_server_token_ms))
            drop(c);
    };
    while (s_io_running.load()) {
        polled.clear();
        polled.push_back({s_listen, POLLIN, 0});
        for (const Client& c : clients)
            if (c.fd >= 0) polled.push_back({c.fd, POLLIN, 0});
        const int r = ::poll(polled.data(), polled.size(), 50);
        if (r < 0 && !retry_error(errno)) ::usleep(5000);
        if (r > 0 && (polled[0].revents & POLLIN)) {
            ++round;
            // Every connection waiting is taken each round, so strangers reconnecting faster than
            // one a round never leave a real request queued behind them in the backlog. Room is
            // made only from connections of earlier rounds, which have had their read, and at
            // least the floor old; without such room the newcomer is refused.
            for (size_t taken = 0; taken < k_accepts_per_round; ++taken) {
                Client* slot = nullptr;
                for (Client& c : clients)
                    if (c.fd < 0 && !slot) slot = &c;
                // All taken: the oldest connection that has not shown the token makes room (one
                // that sent bytes without it before one that has sent nothing yet), so strangers
                // holding every slot never lock out a real request for long.
                auto before = [](const Client& a, const Client& b) {
                    return (a.held > 0) != (b.held > 0) ? a.held > 0 : a.opened < b.opened;
                };
                if (!slot)
                    for (Client& c : clients)
                        if (!c.shown && c.round != round && ms_since(c.opened) >= g_debug_server_room_floor_ms &&
                            (!slot || before(c, *slot)))
                            slot = &c;
                const int fd = ::accept4(s_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                ++g_debug_server_accepts;
                if (!slot) {
                    send_text(fd, k_full);
                    ::close(fd);
                    continue;
                }
                // The connection closed to make room is told why, as a refused newcomer is, so a
                // client can tell that a retry would do.
                if (slot->fd >= 0) {
                    send_text(slot->fd, k_full);
                    drop(*slot);
                }
                slot->fd = fd;
                slot->opened = Clock::now();
                slot->round = round;
                slot->held = 0;
                slot->shown = false;
            }
            ++g_debug_server_accept_rounds;
        }
        for (Client& c : clients)
            if (c.fd >= 0 && c.shown) read_client(c);
        for (Client& c : clients)
            if (c.fd >= 0 && !c.shown) read_client(c);
    }
    for (Client& c : clients)
        if (c.fd >= 0) drop(c);
}

void send_all_blocking(int fd, const char* data, size_t size) {
    const Clock::time_point start = Clock::now();
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    size_t sent = 0;
    while (sent < size && ms_since(start) <= 15000) {
        const size_t piece = size - sent < (1u << 20) ? size - sent : (1u << 20);
        const ssize_t n = ::send(fd, data + sent, piece, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
        starvation_watchdog_heartbeat();
    }
    s_tcp_send_stall_ms.fetch_add(static_cast<u64>(ms_since(start)));
}

u64 debug_server_get_tcp_stall_ms() { return s_tcp_send_stall_ms.load(); }
u64 debug_server_get_tcp_drops() { return 0; }

void debug_server_send_line(const char* text) {
    if (!s_in_command || !text) return;
    const size_t len = std::strlen(text);
    const u64 needed = s_resp_len + len + 2;
    if (s_resp_cap < needed) {
        u64 cap = s_resp_cap ? s_resp_cap : 65536;
        while (cap < needed) cap *= 2;
        if (cap > k_reply_cap_max) return;  // dropped: the reply would pass 64 MiB
        char* grown = static_cast<char*>(std::realloc(s_resp_buf, cap));
        if (!grown) return;
        s_resp_buf = grown;
        s_resp_cap = cap;
    }
    std::memcpy(s_resp_buf + s_resp_len, text, len);
    s_resp_buf[s_resp_len + len] = '\n';
    s_resp_buf[s_resp_len + len + 1] = '\0';
    s_resp_len += len + 1;
}

void debug_server_send_fmt(const char* format, ...) {
    char stack[65536];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(stack, sizeof stack, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof stack) {
        debug_server_send_line(stack);
    } else if (n >= 0) {
        if (char* big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1))) {
            std::vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
            debug_server_send_line(big);
            std::free(big);
        }
    }
    va_end(again);
}
