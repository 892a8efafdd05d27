// Child programs run by argument vector, never through a shell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PsxChildResult {
    bool started = false;   // the program could be started at all
    int exit_code = -1;     // its exit status; -1 when a signal ended it
    std::string out;        // its standard output, at most the asked size
    bool out_truncated = false;
    bool timed_out = false;  // the deadline passed: the child's process group was killed
};

// Runs argv[0] (a path; no search) with the given arguments in its own process group, standard
// input from /dev/null, standard error shared with ours, and waits for it. Standard output is
// kept up to `max_output` bytes; the rest is read and dropped so the child never blocks. With a
// `timeout_ms` of 0 or more, a child still running after that long is killed with its group.
PsxChildResult psx_run_capture(const std::vector<std::string>& argv, size_t max_output, int timeout_ms = -1);

// How a detached child is started. By default it runs in our working folder, our session and
// with our standard streams.
struct PsxDetachOptions {
    bool new_session = false;      // its own session (setsid): it outlives our terminal and group
    const char* log_path = nullptr;  // null or empty: our streams; else stdout and stderr appended here
    const char* cwd = nullptr;       // null or empty: ours
};
// Starts argv[0] (a path; no search) with the given arguments and does not wait for it: it runs
// on independently with our environment. False when it could not be started (with a log or a
// folder asked for, also when the log cannot be opened or the folder entered).
bool psx_spawn_detached(const std::vector<std::string>& argv, const PsxDetachOptions& options = {});

// The first executable regular file of that name in the folders of $PATH (read at each call,
// not cached: it is no switch), or the empty text.
std::string psx_find_program(const char* name);

// A child started with its standard output and error on one pipe, standard input from /dev/null
// (or ours, when asked), in its own process group (whose id is its pid) at nice 10. It is killed
// when the thread that started it ends.
struct PsxStreamedChild {
    int pid = -1;
    int out_fd = -1;       // the read end of its output pipe; -1 once closed
    bool no_pipe = false;  // set when the start failed because its pipes could not be made
};
struct PsxChildOptions {
    const std::vector<std::string>* env = nullptr;  // "NAME=value" entries; null: ours
    const char* cwd = nullptr;                      // null or empty: ours
    bool inherit_stdin = false;                     // our standard input instead of /dev/null
};
// Starts argv[0] (a path; no search). False when it could not be started (the exec failed too).
bool psx_child_start(const std::vector<std::string>& argv, const PsxChildOptions& options, PsxStreamedChild* child);
// Closes the output pipe if still open and waits for the child: its exit status, -1 when a signal
// ended it or it cannot be waited for.
int psx_child_wait(PsxStreamedChild* child);
// Kills the child's whole process group, grandchildren included.
void psx_child_kill_group(int pid);

// psx_child_start with our environment and our standard input, then every chunk read (at most `chunk` bytes) goes to
// on_output as it arrives. The exit status, or -1 when the child could not be started or a signal
// ended it.
int psx_run_streamed(const std::vector<std::string>& argv, size_t chunk,
                     void (*on_output)(void* context, const char* data, size_t size), void* context);
