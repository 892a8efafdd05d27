// The overlay worker: at start-up a thread prepares the native code pipeline for overlays (the
// capture store, the loader's cache and blocklist, the compile tier and command) while the main
// thread goes on. `main` owns the thread and its failure slot; every road out of `main` joins it.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct OverlayPipelineOps;
struct PsxOverlayValues;

class PsxOverlayWorker {
public:
    PsxOverlayWorker() = default;
    // Joins a worker still running; a failure nobody examined is reported.
    ~PsxOverlayWorker();
    PsxOverlayWorker(const PsxOverlayWorker&) = delete;
    PsxOverlayWorker& operator=(const PsxOverlayWorker&) = delete;

    // Runs `body` on the worker thread; what it throws is kept in the failure slot.
    void start(std::function<void()> body);
    bool started() const { return thread_.joinable(); }
    // Waits for the worker and hands over its failure (null when it finished, or never ran).
    std::exception_ptr join();

private:
    std::thread thread_;
    std::exception_ptr failure_;
};

// Joins inside a launch-timing scope and reports a standard exception the worker ended with
// ("overlay cache init failed"); true when it failed that way. Any other exception propagates.
bool psx_overlay_worker_join_reporting(PsxOverlayWorker& worker);

// The worker's steps, against the pipeline operations given. Throws when the capture store path
// is refused twice.
void psx_overlay_worker_run(const PsxOverlayValues& values, const char* argv0, const OverlayPipelineOps& ops);

// ---- Pieces of the worker ----

// Reads the capture keys of one environment file (KEY=VALUE lines); false when it does not open.
// A key found replaces `captures` or `capture_root` (a later line wins) and sets `key_found`.
bool psx_overlay_read_env_file(const std::filesystem::path& file, std::string* captures, std::string* capture_root,
                               bool* key_found = nullptr);

// The compile command built for the bundled toolchain: the argument vector handed to the
// pipeline, and the same command as one quoted text for the log.
struct PsxCompileCommand {
    std::vector<std::string> argv;
    std::string text;
};
PsxCompileCommand psx_overlay_compile_command(const std::string& kind, const std::filesystem::path& store,
                                              const std::filesystem::path& game_toml,
                                              const std::filesystem::path& toolchain,
                                              const std::filesystem::path& cache, bool cps_mode,
                                              const std::string& compiler);
// A configured command split into arguments at blanks; double quotes group (and are dropped).
std::vector<std::string> psx_split_command_line(const std::string& text);
