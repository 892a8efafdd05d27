// A stand-in achievement host for the program's end-to-end test: listens at a socket path, takes
// one client, answers its hello with a scripted line and writes every line it receives to a log.
// Usage: achievement_test_host <socket path> <log file> <line after hello> <seconds>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Serves one client over a Unix socket under a single deadline: it listens, waits for the
// connection, logs each complete line and sends the scripted reply once, after the first. The
// client closing, a failed receive or the time running out all end the loop with status 0.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <socket path> <log file> <line after hello> <seconds>\n", argv[0]);
        return 2;
    }
    const std::string reply = std::string(argv[3]) + "\n";
    // Fixed once, so waiting for the client and all later reads share the same seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    const auto left_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped at zero because poll takes a negative timeout as waiting forever.
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, since strcpy also writes the terminating null.
    if (std::strlen(argv[1]) >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, argv[1]);
    // A socket file left at this path would make bind fail.
    unlink(argv[1]);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        std::perror("achievement_test_host: listen");
        return 1;
    }
    FILE* log = std::fopen(argv[2], "w");
    if (!log) return 1;
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, left_ms()) != 1) return 1;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return 1;
    std::string pending;
    bool answered = false;
    for (;;) {
        pollfd q{fd, POLLIN, 0};
        const int wait = left_ms();
        // Zero is tested before poll, which would still report waiting data and let a busy client
        // outlast the deadline.
        if (wait == 0 || poll(&q, 1, wait) != 1) break;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        // One receive may hold several lines or part of one: "ab\ncd" logs "ab" and keeps "cd"
        // until its newline arrives.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::fprintf(log, "%s\n", pending.substr(0, end).c_str());
            // Flushed per line so the log can be followed while the host runs.
            std::fflush(log);
            if (!answered) {
                answered = true;
                if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return 1;
            }
        }
    }
    std::fclose(log);
    close(fd);
    close(listener);
    unlink(argv[1]);
    return 0;
}
