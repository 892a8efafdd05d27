// A stand-in achievement host for the client's tests: a Unix socket listener in a scratch folder
// that accepts the client and trades lines with it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace ach_test {

class TestHost {
public:
    // Listens at <scratch>/<name> with room for `backlog` waiting connections.
    explicit TestHost(const char* name = "s", int backlog = 4) {
        char pattern[] = "/tmp/hach.XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        path_ = dir_ + "/" + name;
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listen_fd_, backlog) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
        }
    }
    ~TestHost() {
        hang_up();
        if (listen_fd_ >= 0) ::close(listen_fd_);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }
    int listen_fd() const { return listen_fd_; }
    int fd() const { return fd_; }

    bool accept_client() {
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd_ >= 0;
    }
    // The next line the client sent, without its '\n'; empty after two seconds without one.
    std::string line() {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string out = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return out;
            }
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || poll(&p, 1, 2000) != 1) return {};
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            pending_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Whether nothing further has arrived (nothing buffered and nothing readable now).
    bool quiet() {
        if (pending_.find('\n') != std::string::npos) return false;
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
    bool send(const std::string& text) {
        size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    void hang_up() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string dir_, path_, pending_;
    int listen_fd_ = -1;
    int fd_ = -1;
};

}  // namespace ach_test
