#include "runtime/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>

extern char** environ;

PsxChildResult psx_run_capture(const std::vector<std::string>& argv, size_t max_output, int timeout_ms) {
    PsxChildResult r;
    if (argv.empty() || argv[0].empty()) return r;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return r;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return r;
    }
    r.started = true;

    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    char buf[4096];
    for (;;) {
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            pollfd p{fds[0], POLLIN, 0};
            const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                // A grandchild may hold the pipe open: the whole group goes.
                ::kill(-pid, SIGKILL);
                r.timed_out = true;
                break;
            }
        }
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t room = max_output - r.out.size();
        size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
        r.out.append(buf, take);
        if (take < static_cast<size_t>(n)) r.out_truncated = true;
    }
    ::close(fds[0]);

    int status = 0;
    // A child that closed its output may still run: the deadline holds for the wait too.
    while (timeout_ms >= 0 && !r.timed_out) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return r;
        }
        if (done < 0 && errno != EINTR) return r;
        if (clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        ::usleep(2000);
    }
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return r;
    }
    r.exit_code = WIFEXITED(status) && !r.timed_out ? WEXITSTATUS(status) : -1;
    return r;
}

bool psx_spawn_detached(const std::vector<std::string>& argv, const PsxDetachOptions& options) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* log = options.log_path && *options.log_path ? options.log_path : nullptr;
    const char* cwd = options.cwd && *options.cwd ? options.cwd : nullptr;
    if (!options.new_session && !log && !cwd) {
        pid_t pid = -1;
        return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
    }
    // The log is opened here so a bad path is our failure, not a silent one in the child.
    int log_fd = -1;
    if (log && (log_fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0) return false;
    int errs[2];
    if (::pipe2(errs, O_CLOEXEC) != 0) {
        if (log_fd >= 0) ::close(log_fd);
        return false;
    }
    // Two forks: the middle child leaves at once, so the program runs on as nobody's child and we
    // leave no zombie behind. Only async-signal-safe calls run between fork and exec.
    const pid_t middle = ::fork();
    if (middle == 0) {
        int e = 0;
        if (options.new_session && ::setsid() < 0) e = errno;
        const pid_t pid = e ? -1 : ::fork();
        if (pid < 0 && !e) e = errno;
        if (pid == 0) {
            // Nothing of ours stays open in a program that outlives us (a pipe held open would
            // keep whoever reads it waiting); the error pipe closes at the exec too.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            const int null_in = ::open("/dev/null", O_RDONLY);
            if (null_in < 0 || ::dup2(null_in, 0) < 0) e = errno;
            if (!e && log_fd >= 0 && (::dup2(log_fd, 1) < 0 || ::dup2(log_fd, 2) < 0)) e = errno;
            if (!e && cwd && ::chdir(cwd) != 0) e = errno;
            if (!e) {
                ::execve(args[0], args.data(), environ);
                e = errno;
            }
            (void)!::write(errs[1], &e, sizeof e);
            ::_exit(127);
        }
        if (e) (void)!::write(errs[1], &e, sizeof e);
        ::_exit(e ? 127 : 0);
    }
    ::close(errs[1]);
    if (log_fd >= 0) ::close(log_fd);
    if (middle < 0) {
        ::close(errs[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes at the exec (or when both children are gone): a word on it is a failure.
    int e = 0;
    ssize_t got;
    while ((got = ::read(errs[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(errs[0]);
    return got <= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string psx_find_program(const char* name) {
    const char* path = std::getenv("PATH");
    if (!name || !*name || !path) return {};
    std::string_view rest(path);
    while (true) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Empty and relative entries would name the working folder, which is never searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = std::string(dir) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

bool psx_child_start(const std::vector<std::string>& argv, const PsxChildOptions& options, PsxStreamedChild* child) {
    child->pid = -1;
    child->out_fd = -1;
    child->no_pipe = false;
    if (argv.empty() || argv[0].empty()) return false;
    int fds[2], errs[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        child->no_pipe = true;
        return false;
    }
    if (::pipe2(errs, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        child->no_pipe = true;
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    if (options.env) {
        env.reserve(options.env->size() + 1);
        for (const auto& e : *options.env) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
    }
    char* const* envp = options.env ? env.data() : environ;
    const char* cwd = options.cwd && *options.cwd ? options.cwd : nullptr;
    const bool keep_stdin = options.inherit_stdin;

    // fork rather than posix_spawn: the death signal can only be asked for in the child. Only
    // async-signal-safe calls run between fork and exec.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {fds[0], fds[1], errs[0], errs[1]}) ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);
        ::setpriority(PRIO_PROCESS, 0, 10);
        int e = 0;
        if (!keep_stdin) {
            const int null_in = ::open("/dev/null", O_RDONLY);
            if (null_in < 0 || ::dup2(null_in, 0) < 0) e = errno;
        }
        if (!e && (::dup2(fds[1], 1) < 0 || ::dup2(fds[1], 2) < 0)) e = errno;
        if (!e && cwd && ::chdir(cwd) != 0) e = errno;
        if (!e) {
            ::execve(args[0], args.data(), envp);
            e = errno;  // the exec failed: tell the parent
        }
        (void)!::write(errs[1], &e, sizeof e);
        ::_exit(127);
    }
    // The group is set in the child too; setting it here as well closes the window in which a
    // kill of the group would miss a child that has not run yet.
    ::setpgid(pid, pid);
    ::close(fds[1]);
    ::close(errs[1]);
    int e = 0;
    ssize_t got;
    while ((got = ::read(errs[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(errs[0]);
    if (got > 0) {  // never started
        ::close(fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    child->pid = pid;
    child->out_fd = fds[0];
    return true;
}

int psx_child_wait(PsxStreamedChild* child) {
    if (child->out_fd >= 0) ::close(child->out_fd);
    child->out_fd = -1;
    if (child->pid <= 0) return -1;
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            child->pid = -1;
            return -1;
        }
    }
    child->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void psx_child_kill_group(int pid) {
    if (pid > 0) ::kill(-pid, SIGKILL);
}

int psx_run_streamed(const std::vector<std::string>& argv, size_t chunk,
                     void (*on_output)(void* context, const char* data, size_t size), void* context) {
    if (chunk == 0) return -1;
    PsxStreamedChild child;
    PsxChildOptions options;
    options.inherit_stdin = true;
    if (!psx_child_start(argv, options, &child)) return -1;
    std::vector<char> buf(chunk);
    for (;;) {
        const ssize_t n = ::read(child.out_fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (on_output) on_output(context, buf.data(), static_cast<size_t>(n));
    }
    return psx_child_wait(&child);
}
