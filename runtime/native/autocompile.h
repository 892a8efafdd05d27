// Overlay autocompile: the compile command run as a background child, its output read line by
// line, the modules it announces prepared off the emulation thread and registered one per frame.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/overlay_pipeline.h"

inline constexpr size_t k_autocompile_cmd_max = 8191;

// autocompile_configure: the command's quoted text counts against the limit; the working folder
// may be null or empty (ours).
int autocompile_configured();
int autocompile_request();  // non-zero when a run was started
void autocompile_poll_main();  // once per host frame, on the main thread
int autocompile_shutdown();    // the run state it ended: 0 idle, 1 running, 2 done
const char* autocompile_degraded_reason();  // null while none
int autocompile_status_json(char* buffer, size_t size);

// The checks start-up runs once.
void autocompile_set_degraded(const char* format, ...) __attribute__((format(printf, 1, 2)));
void autocompile_report_interpreter();
void autocompile_check_path_args();

// The command's text as it counts against the limit: each argument that is empty or holds a
// blank or a double quote is put in double quotes.
std::string autocompile_command_text(const std::vector<std::string>& command);
// A "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u" line, with only further name=digits fields
// after it. False (and nothing written) when it is not one.
bool autocompile_parse_result_line(const char* line, size_t length, u32* ok, u32* failed, u32* skipped);
// The environment the child gets: ours without TEMP, TMP, TMPDIR and the variables the runtime
// sets, then those; TEMP, TMP and TMPDIR name `tmp_dir` when it is not empty. Sorted without case.
std::vector<std::string> autocompile_child_environment(const char* const* base, const std::string& cache_dir,
                                                       const std::string& captures, const std::string& tmp_dir);

// ---- For tests ----
// The line protocol over child output fed in blocks of at most 1,024 bytes, as the watch thread
// feeds it, with an end of output when `end` is set; the queue it fills is emptied afterwards.
// No run may be active.
struct AutocompileLineStats {
    u32 publications = 0;
    size_t longest_path = 0;
    u32 parse_failures = 0;
    bool result_seen = false;
    u32 ok = 0, failed = 0, skipped = 0;
    size_t tail = 0;  // bytes of output kept
};
AutocompileLineStats autocompile_feed_output_for_tests(const char* data, size_t size, size_t block, bool end);
struct OverlayPublishedShard;
struct AutocompileLoaderOps {
    OverlayPublishedShard* (*prepare)(const char* path);
    int (*commit)(OverlayPublishedShard* shard);
    void (*discard)(OverlayPublishedShard* shard);
    void (*rescan)();
};
// Null restores the loader's own operations.
void autocompile_set_loader_ops_for_tests(const AutocompileLoaderOps* ops);
// Null restores the monotonic clock.
void autocompile_set_clock_for_tests(u64 (*now_ms)());
// Forgets configuration, counters, the reason and the broken report (no run may be active).
void autocompile_reset_for_tests();
// Milliseconds before a new run may start; the consecutive failures.
u64 autocompile_retry_wait_ms();
u32 autocompile_consecutive_fails();
