/*
 * Runs a configured compile command as a child process and feeds the shards it announces to the
 * loader while it is still running. autocompile_request starts two threads: one starts the child
 * and cuts its output into lines, the other prepares each announced path. autocompile_poll_main
 * must then be called repeatedly: it commits prepared shards and, once the run is done, joins the
 * threads and judges the result. s_state goes from 0 (idle) to 1 (running) to 2 (done, waiting for
 * the poll) and back. s_out_lock guards the queues and output buffers. Failed runs push back the
 * time of the next permitted start.
 */
#include "runtime/native/autocompile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <strings.h>
#include <thread>

#include "runtime/bus/machine_hooks.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/child_process.h"
#include "runtime/platform/host_clock.h"

extern char** environ;

namespace {

constexpr size_t k_out_tail = 8192;
constexpr size_t k_line_max = 1023;
// A longer path is counted as a parse failure, not cut. With its 20-byte prefix, a path of 767
// bytes makes a line of 787, well inside k_line_max.
constexpr size_t k_publish_path_max = 767;
constexpr size_t k_degraded_max = 599;
constexpr u64 k_retry_cap_ms = 300000;

// Configuration.
std::vector<std::string> s_cmd;  // what is executed: the interpreter resolved on PATH
std::string s_cmd_text;
std::string s_cwd;
std::string s_cache_dir;
std::string s_captures;
// Empty means no problem is known. Once text is here, later reasons are ignored until the test
// reset clears it.
char s_degraded[k_degraded_max + 1];

// Run state.
std::atomic<int> s_state{0};
// Taken by the watch thread, the prepare thread and the callers' side. It is not recursive, so
// code that holds it must not call count_failure, whose report takes it again.
std::mutex s_out_lock;
// Set once a command has been accepted by autocompile_configure. Until then polling and shutdown
// return at once and the status reports zeros for the publish counters.
bool s_out_lock_init = false;
// Serves several conditions at once: a new raw record, the end of input, an emptied ready slot, a
// finished commit and a stop. The waiter is the prepare thread, which rechecks its own predicate
// on each wake.
std::condition_variable s_publish_cv;
std::thread s_watch_thread;
std::thread s_prepare_thread;
int s_proc = -1;  // the child's pid, and its process group

// Raw bytes with no terminating zero; s_out_len gives the valid part. Carriage returns are still
// in here, unlike in s_child_line.
char s_out[k_out_tail];
size_t s_out_len = 0;
char s_child_line[k_line_max + 1];
size_t s_child_line_len = 0;
bool s_child_line_overflow = false;

bool s_shard_result_seen = false;
u32 s_shard_ok = 0, s_shard_fail = 0, s_shard_skipped = 0;
// Stays -1 from the start of a run until the child has been waited for.
std::atomic<int> s_exit_code{-1};
u32 s_publish_parse_fail_run = 0, s_publish_drops_run = 0, s_publish_load_fail_run = 0;

// One announced shard on its way through the queues. In the raw queue it has just a path; in the
// ready queue it also owns a prepared shard, which must go either to commit or to discard.
struct ShardPublication {
    ShardPublication* next = nullptr;
    OverlayPublishedShard* shard = nullptr;
    std::string path;
};
// Raw records are taken in the order the child printed them. The ready queue has list form but
// holds at most one record, because the prepare thread waits for it to be empty before adding.
ShardPublication* s_publish_raw_head = nullptr;
ShardPublication* s_publish_raw_tail = nullptr;
ShardPublication* s_publish_ready_head = nullptr;
ShardPublication* s_publish_ready_tail = nullptr;
u32 s_publish_ready_count = 0, s_publish_ready_highwater = 0;
// These mark a record that has left one queue and not yet reached the next stage. Without them, a
// poll or a discard could see two empty queues and think nothing was in flight.
u32 s_publish_preparing = 0, s_publish_commit_active = 0;
bool s_publish_input_done = false, s_publish_stop = false;
u32 s_publish_prepare_count = 0, s_publish_prepare_fail = 0, s_publish_prepare_giveup = 0,
    s_publish_prepare_retry = 0;
u64 s_publish_prepare_total_us = 0, s_publish_prepare_max_us = 0, s_publish_prepare_last_us = 0;

// Totals over the process.
u32 s_runs = 0, s_fails = 0, s_rescans = 0, s_consecutive_fails = 0, s_shard_fail_total = 0;
u64 s_retry_not_before_ms = 0;
bool s_reported_broken = false;
int s_compiler_present = -1;  // unknown until first asked

AutocompileLoaderOps s_loader_default = {overlay_loader_prepare_published, overlay_loader_commit_published,
                                         overlay_loader_discard_prepared, overlay_loader_rescan};
const AutocompileLoaderOps* s_loader = &s_loader_default;
u64 (*s_now_ms)() = psx_host_mono_ms;

// ---- Output lines ----

bool starts_with(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

// Moves p past the digits it reads. The limit is tested after each digit, so the 64-bit sum cannot
// wrap however long the number is: 4294967295 is accepted and 4294967296 is refused. No digit at
// all is also a refusal.
bool read_u32(const char*& p, const char* end, u32* out) {
    if (p == end || *p < '0' || *p > '9') return false;
    u64 v = 0;
    while (p != end && *p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<u64>(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
        ++p;
    }
    *out = static_cast<u32>(v);
    return true;
}

// Skips blanks, then needs the exact key including its '='. On success p stands on the first
// character of the value, ready for read_u32.
bool read_key(const char*& p, const char* end, const char* key) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    const size_t n = std::strlen(key);
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, key, n) != 0) return false;
    p += n;
    return true;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Blocks come from one read of at most 1,024 bytes, always less than the tail holds.
void append_tail(const char* data, size_t n) {
    // With blocks smaller than the tail, drop can never exceed s_out_len, so the subtraction in
    // the move below cannot wrap.
    static_assert(k_out_tail > 1024);
    if (n > 1024) return;
    if (s_out_len + n > k_out_tail) {
        const size_t drop = s_out_len + n - k_out_tail;
        std::memmove(s_out, s_out + drop, s_out_len - drop);
        s_out_len -= drop;
    }
    std::memcpy(s_out + s_out_len, data, n);
    s_out_len += n;
}

// Under the lock.
void handle_line() {
    const char* line = s_child_line;
    const size_t n = s_child_line_len;
    // An overlong line is not parsed at all, since a cut path would name a different file. The
    // count alone is enough to make the run fail.
    if (s_child_line_overflow) {
        ++s_publish_parse_fail_run;
    } else if (u32 ok, failed, skipped; autocompile_parse_result_line(line, n, &ok, &failed, &skipped)) {
        s_shard_ok = ok;
        s_shard_fail = failed;
        s_shard_skipped = skipped;
        s_shard_result_seen = true;
    } else if (starts_with(line, n, "PSX_SHARD_PUBLISHED ") && n > 20) {
        // 20 is the length of the prefix with its trailing space. A line with nothing after it
        // falls through without being counted.
        const size_t path_len = n - 20;
        if (path_len > k_publish_path_max) {
            ++s_publish_parse_fail_run;
        } else {
            // Running out of memory here gives null, not an exception that would end the watch
            // thread. The lost record is counted, so the run cannot pass as good.
            auto* rec = new (std::nothrow) ShardPublication;
            if (!rec) {
                ++s_publish_drops_run;
            } else {
                rec->path.assign(line + 20, path_len);
                if (s_publish_raw_tail)
                    s_publish_raw_tail->next = rec;
                else
                    s_publish_raw_head = rec;
                s_publish_raw_tail = rec;
                s_publish_cv.notify_one();
            }
        }
    }
    s_child_line_len = 0;
    s_child_line_overflow = false;
}

// Line state lives in s_child_line, so a line may be spread over several reads, or one read may
// hold many lines. Carriage returns are dropped wherever they stand. The lock must be held.
void feed_bytes(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            handle_line();
        } else if (s_child_line_len < k_line_max) {
            s_child_line[s_child_line_len++] = c;
        } else {
            // A line of 1023 characters still fits; the next character sets this flag. Later
            // characters are skipped until the newline, so parsing picks up cleanly on the
            // following line.
            s_child_line_overflow = true;
        }
    }
    append_tail(data, n);
}

// The child dies with the thread that started it, so the watch thread starts it and tells the
// requesting thread how that went.
struct ChildStart {
    const PsxChildOptions* options;
    std::mutex lock;
    std::condition_variable done_cv;
    int result = 0;  // 1 started, -1 not, -2 not for want of a pipe
};

// Runs for the whole life of the child: start, report, read until the output ends, wait for the
// exit code, then announce the end of input.
void watch_thread(ChildStart* start) {
    PsxStreamedChild child;
    const bool started = psx_child_start(s_cmd, *start->options, &child);
    if (started) {
        // The pid is stored before the start is reported, so a shutdown that follows a successful
        // request finds a process group to kill.
        std::lock_guard<std::mutex> lock(s_out_lock);
        s_proc = child.pid;
    }
    {
        std::lock_guard<std::mutex> lock(start->lock);
        start->result = started ? 1 : child.no_pipe ? -2 : -1;
        // Notified with the lock held: the requester cannot wake, return and destroy this object
        // before the call is finished.
        start->done_cv.notify_all();
    }
    // s_publish_input_done stays false on this path, so the prepare thread keeps waiting until the
    // requester sets the stop flag.
    if (!started) return;
    char buf[1024];
    for (;;) {
        // The blocking read happens without s_out_lock; the lock is taken for each block
        // afterwards. End of output and any error but an interrupted call both end the loop.
        const ssize_t got = ::read(child.out_fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        std::lock_guard<std::mutex> lock(s_out_lock);
        feed_bytes(buf, static_cast<size_t>(got));
    }
    const u64 span = host_span_begin();
    const int pid = child.pid;
    const int code = psx_child_wait(&child);
    host_span_end(12, span, static_cast<u32>(code));
    std::lock_guard<std::mutex> lock(s_out_lock);
    // Text left without a newline counts as a parse failure, because the child may have stopped in
    // the middle of a line.
    if (s_child_line_len || s_child_line_overflow) {
        ++s_publish_parse_fail_run;
        s_child_line_len = 0;
        s_child_line_overflow = false;
    }
    if (s_proc == pid) s_proc = -1;
    // The exit code must be in place before input is marked done: that mark lets the prepare
    // thread finish and set state 2, after which the poll reads the code.
    s_exit_code.store(code);
    s_publish_input_done = true;
    s_publish_cv.notify_all();
}

// For records that will not be committed. A raw record has no shard yet, so just the record itself
// is deleted.
void free_record(ShardPublication* rec) {
    if (rec->shard) s_loader->discard(rec->shard);
    delete rec;
}

void add_prepare_time(u64 us) {
    s_publish_prepare_total_us += us;
    s_publish_prepare_last_us = us;
    s_publish_prepare_max_us = std::max(s_publish_prepare_max_us, us);
}

// Prepares one record at a time and starts the next when the previous one has been committed, so
// prepared shards do not pile up if polling is slow. The lock is held except while the loader
// works or a retry pauses.
void publish_prepare_thread_main() {
    std::unique_lock<std::mutex> lock(s_out_lock);
    for (;;) {
        s_publish_cv.wait(lock, [] { return s_publish_stop || s_publish_raw_head || s_publish_input_done; });
        // Stop is tested before the queue, so records still waiting are left for
        // publish_discard_all.
        if (s_publish_stop) return;
        if (!s_publish_raw_head) break;  // input done and everything taken
        // Also waits out a running commit, so the loader is not asked to prepare one shard while
        // it commits another.
        s_publish_cv.wait(lock, [] { return s_publish_stop || (!s_publish_ready_count && !s_publish_commit_active); });
        if (s_publish_stop) return;
        ShardPublication* rec = s_publish_raw_head;
        s_publish_raw_head = rec->next;
        if (!s_publish_raw_head) s_publish_raw_tail = nullptr;
        rec->next = nullptr;
        // Raised before the lock is released, while the record is in neither queue.
        ++s_publish_preparing;
        lock.unlock();

        OverlayPublishedShard* shard = nullptr;
        u64 us = 0;
        // Up to three attempts with 100 ms between them, so a path that keeps failing adds 200 ms
        // of pauses. A stop request skips the pause.
        for (int attempt = 0; attempt < 3 && !shard; ++attempt) {
            if (attempt) {
                bool stop;
                {
                    std::lock_guard<std::mutex> g(s_out_lock);
                    ++s_publish_prepare_retry;
                    stop = s_publish_stop;
                }
                if (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            const u64 span = host_span_begin();
            const u64 t0 = psx_host_perf_counter();
            shard = s_loader->prepare(rec->path.c_str());
            // Overwritten on each attempt: the recorded time is that of the last attempt, without
            // the pauses or the earlier tries.
            us = (psx_host_perf_counter() - t0) / 1000;
            host_span_end(11, span, shard ? 1 : 0);
        }

        lock.lock();
        --s_publish_preparing;
        ++s_publish_prepare_count;
        add_prepare_time(us);
        if (!shard) {
            ++s_publish_prepare_fail;
            ++s_publish_prepare_giveup;
            ++s_publish_load_fail_run;
            // Giving up on one shard does not end the run. The rest are still prepared, while the
            // load failure count marks the run as failed.
            delete rec;
            s_publish_cv.notify_all();
            continue;
        }
        rec->shard = shard;
        s_publish_cv.wait(lock, [] { return s_publish_stop || !s_publish_ready_count; });
        // The record is in no queue at this point, so it has to be freed here or its prepared
        // shard would leak.
        if (s_publish_stop) {
            free_record(rec);
            return;
        }
        if (s_publish_ready_tail)
            s_publish_ready_tail->next = rec;
        else
            s_publish_ready_head = rec;
        s_publish_ready_tail = rec;
        s_publish_ready_count = 1;
        s_publish_ready_highwater = std::max<u32>(s_publish_ready_highwater, 1);
    }
    // Reached when input has ended and the raw queue is empty, not on a stop. The last prepared
    // record may still be waiting, which is why the poll looks at the ready queue before it looks
    // at the state.
    s_state.store(2);
}

// Under the lock. False while a module is being prepared or committed.
bool publish_discard_all() {
    // A record in flight belongs to another piece of code and is in neither list, so the caller is
    // refused instead of getting a half-finished clean-up.
    if (s_publish_preparing || s_publish_commit_active) return false;
    for (ShardPublication** head : {&s_publish_raw_head, &s_publish_ready_head}) {
        while (ShardPublication* rec = *head) {
            *head = rec->next;
            free_record(rec);
        }
    }
    s_publish_raw_tail = s_publish_ready_tail = nullptr;
    s_publish_ready_count = 0;
    s_publish_cv.notify_all();
    return true;
}

void autocompile_report_broken_once() {
    // The third failure in a row triggers the report. The flag is not cleared by a later good run,
    // so the console text is not repeated.
    if (s_reported_broken || s_consecutive_fails < 3) return;
    s_reported_broken = true;
    const int last = s_exit_code.load();
    autocompile_set_degraded(
        "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native code, "
        "so overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in game.toml: every "
        "path in it must resolve from the process working directory.",
        s_consecutive_fails, last);
    // Copied under the lock and printed after it is released, so slow console output does not hold
    // up the watch thread.
    std::string tail;
    {
        std::lock_guard<std::mutex> lock(s_out_lock);
        const size_t n = std::min<size_t>(s_out_len, 8191);
        tail.assign(s_out + s_out_len - n, n);
    }
    std::printf(
        "halcyne: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
        "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
        "  frame times will be far worse than this build is capable of.\n"
        "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
        "  process working directory, and the recompiler and tools/compile_overlays.py it names must exist.\n"
        "  Last compiler output:\n%s%s",
        s_consecutive_fails, last, tail.empty() ? "    (no output captured)\n" : tail.c_str(),
        !tail.empty() && tail.back() != '\n' ? "\n" : "");
    std::fflush(stdout);
}

// Doubles the wait with each failure in a row: 1000 ms after the first, 2000 after the second,
// 256000 after the ninth, then 300000 from the tenth on, since 512000 is over the cap. Must be
// called without s_out_lock.
void count_failure() {
    ++s_fails;
    const u32 c = s_consecutive_fails;
    u64 delay = k_retry_cap_ms;
    if (c == 0)
        delay = 1000;
    else if (c <= 18)
        delay = std::min<u64>(1000ull << c, k_retry_cap_ms);
    // The count stops at 31 so that it cannot wrap to zero and restart the short delays. The shift
    // above is used up to 18, far below the width of the type.
    if (c <= 30) ++s_consecutive_fails;
    s_retry_not_before_ms = s_now_ms() + delay;
    autocompile_report_broken_once();
}

bool is_temp_entry(const char* e) {
    return strncasecmp(e, "TEMP=", 5) == 0 || strncasecmp(e, "TMP=", 4) == 0 || strncasecmp(e, "TMPDIR=", 7) == 0;
}

// Inherited copies of these variables are removed so that the child does not see two values for
// one name.
bool is_own_entry(const char* e) {
    for (const char* name : {"PSX_OVERLAY_CACHE_DIR=", "PSX_OVERLAY_CAPTURES=", "PSX_OVERLAY_LIVE_AUTOCOMPILE=",
                             "PSX_OVERLAY_FLAVOR=", "PSX_OVERLAY_ARCH_ABI="})
        if (std::strncmp(e, name, std::strlen(name)) == 0) return true;
    return false;
}

// `<cache>/tmp`, made private to us, the cache folder too when missing; false when it cannot be a
// folder.
bool make_tmp_dir(const std::string& cache, const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    // A folder left by an earlier run is accepted here and keeps the mode it has. The check below
    // decides whether the name really is a folder.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name is refused even if it leads
    // to a folder.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends text as the inside of a JSON string, adding at most cap bytes counted after escaping.
void json_escape(std::string& out, const char* text, size_t n, size_t cap) {
    const size_t start = out.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char piece[8];
        if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece[2] = 0;
        } else if (c == '\n') {
            std::strcpy(piece, "\\n");
        } else if (c == '\t') {
            std::strcpy(piece, "\\t");
        } else if (c == '\r') {
            continue;
        } else if (c < 0x20 || c >= 0x80) {
            std::snprintf(piece, sizeof piece, "\\u%04x", c);
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = 0;
        }
        // Stops before a piece that does not fit, so an escape is never cut in half.
        if (out.size() - start + std::strlen(piece) > cap) break;
        out += piece;
    }
}

}  // namespace

// ---- Pure pieces ----

bool autocompile_parse_result_line(const char* line, size_t length, u32* ok, u32* failed, u32* skipped) {
    if (!starts_with(line, length, "PSX_SHARD_RESULT ")) return false;
    // 16 skips the word but not the blank after it, which read_key then skips.
    const char* p = line + 16;
    const char* end = line + length;
    // Results go to locals first, so the caller's values stay untouched when any part of the line
    // is malformed.
    u32 a, b, c;
    if (!read_key(p, end, "ok=") || !read_u32(p, end, &a) || !read_key(p, end, "failed=") || !read_u32(p, end, &b) ||
        !read_key(p, end, "skipped=") || !read_u32(p, end, &c))
        return false;
    // More name=number pairs may follow and are checked but not used. "ok=3 failed=0 skipped=1
    // extra=7" is accepted, while "skipped=1x" is refused because a blank must come after each
    // number.
    for (;;) {
        if (p != end && *p != ' ' && *p != '\t') return false;
        while (p != end && (*p == ' ' || *p == '\t')) ++p;
        if (p == end) break;
        const char* name = p;
        while (p != end && is_name_char(*p)) ++p;
        if (p == name || p == end || *p != '=') return false;
        ++p;
        u32 ignored;
        if (!read_u32(p, end, &ignored)) return false;
    }
    *ok = a;
    *failed = b;
    *skipped = c;
    return true;
}

// For messages and the length limit; the child is started from the list itself. Inner quotes are
// not escaped, so the text cannot be split back reliably. The arguments run, "a b" and an empty
// one give: run "a b" "".
std::string autocompile_command_text(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& a : command) {
        if (!text.empty()) text += ' ';
        if (a.empty() || a.find_first_of(" \t\"") != std::string::npos)
            text += "\"" + a + "\"";
        else
            text += a;
    }
    return text;
}

std::vector<std::string> autocompile_child_environment(const char* const* base, const std::string& cache_dir,
                                                       const std::string& captures, const std::string& tmp_dir) {
    std::vector<std::string> env;
    // The inherited temp variables are dropped when a folder of our own replaces them, and kept
    // otherwise. Our own variables are dropped even if no new value is set below.
    for (const char* const* e = base; e && *e; ++e)
        if (!is_own_entry(*e) && !(!tmp_dir.empty() && is_temp_entry(*e))) env.emplace_back(*e);
    if (!cache_dir.empty()) env.push_back("PSX_OVERLAY_CACHE_DIR=" + cache_dir);
    if (!captures.empty()) env.push_back("PSX_OVERLAY_CAPTURES=" + captures);
    env.emplace_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
    env.emplace_back("PSX_OVERLAY_FLAVOR=2");
    env.emplace_back("PSX_OVERLAY_ARCH_ABI=linux-x64");
    if (!tmp_dir.empty())
        for (const char* name : {"TEMP=", "TMP=", "TMPDIR="}) env.push_back(name + tmp_dir);
    std::sort(env.begin(), env.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return env;
}

// ---- Configuration ----

void autocompile_set_degraded(const char* format, ...) {
    // The first reason wins, since later troubles are often just results of it. Text over 599
    // characters is cut.
    if (s_degraded[0]) return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s_degraded, sizeof s_degraded, format, ap);
    va_end(ap);
}

const char* autocompile_degraded_reason() { return s_degraded[0] ? s_degraded : nullptr; }

void autocompile_configure(const std::vector<std::string>& command, const char* cwd) {
    const std::string text = autocompile_command_text(command);
    s_cwd = cwd ? cwd : "";
    if (text.size() > k_autocompile_cmd_max) {
        std::fprintf(stderr,
                     "halcyne: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile "
                     "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying "
                     "on truncation.\n",
                     text.size(), k_autocompile_cmd_max);
        // An empty command is what switches the feature off: autocompile_configured gives 0 and
        // requests are refused.
        s_cmd.clear();
        s_cmd_text.clear();
        return;
    }
    s_cmd = command;
    s_cmd_text = text;
    s_out_lock_init = true;
    if (!s_cmd.empty()) {
        // The interpreter check comes first because it may replace s_cmd[0], and because its
        // reason then takes precedence over a missing path argument.
        autocompile_report_interpreter();
        autocompile_check_path_args();
    }
}

void autocompile_set_cache_paths(const char* cache_dir, const char* captures) {
    s_cache_dir = cache_dir ? cache_dir : "";
    s_captures = captures ? captures : "";
}

int autocompile_configured() { return s_cmd.empty() ? 0 : 1; }

void autocompile_report_interpreter() {
    if (s_cmd.empty() || s_cmd[0].empty()) return;
    // Whole paths: a cut one names another file (a folder above the toolchain's interpreter).
    const std::string first = s_cmd[0];
    std::string resolved;
    // A name with a slash is taken as a path and not searched for on PATH. With "/game" as the
    // working directory, "bin/tool" is tested as "/game/bin/tool" but kept as "bin/tool".
    if (first.find('/') != std::string::npos) {
        const std::string path = first[0] == '/' || s_cwd.empty() ? first : s_cwd + "/" + first;
        if (::access(path.c_str(), X_OK) == 0) resolved = first;
    } else {
        resolved = psx_find_program(first.c_str());
    }
    if (resolved.empty()) {
        // The command stays configured after this, so requests are still tried and counted as
        // failures.
        autocompile_set_degraded("overlay autocompile interpreter \"%s\" does not resolve on PATH; every compile run "
                                 "will fail and overlay execution will stay in the interpreter.",
                                 first.c_str());
        std::printf("halcyne: overlay autocompile interpreter '%s' does not resolve on PATH — every compile run will "
                    "fail.\n",
                    first.c_str());
        return;
    }
    std::printf("halcyne: overlay autocompile interpreter: %s\n", resolved.c_str());
    // The child is started without a search: it runs what was found here.
    s_cmd[0] = resolved;
}

// Finds problems at configuration time that would otherwise show up as failed runs. It warns and
// leaves the command as it is.
void autocompile_check_path_args() {
    for (const char* option : {"--recompiler", "--runtime-include"}) {
        std::string value;
        bool found = false;
        const size_t n = std::strlen(option);
        for (size_t i = 0; i < s_cmd.size() && !found; ++i) {
            const std::string& a = s_cmd[i];
            if (a == option) {
                found = true;
                if (i + 1 < s_cmd.size()) value = s_cmd[i + 1];
            } else if (a.compare(0, n, option) == 0 && a.size() > n && a[n] == '=') {
                found = true;
                value = a.substr(n + 1);
            }
        }
        // Covers both an absent option and one that is last on the line with no value after it.
        if (value.empty()) continue;
        const std::string resolved = value[0] == '/' || s_cwd.empty() ? value : s_cwd + "/" + value;
        struct stat st {};
        if (::stat(resolved.c_str(), &st) == 0) continue;
        autocompile_set_degraded(
            "overlay autocompile cannot start: %s \"%s\" does not exist (resolved to \"%s\"). Every compile will fail "
            "and overlay execution will stay in the interpreter. Fix the path in [runtime] overlay_autocompile_cmd, "
            "or build the recompiler where it points.",
            option, value.c_str(), resolved.c_str());
        std::printf("halcyne: WARNING: overlay autocompile %s \"%s\" does not exist (resolved to \"%s\").\n"
                    "  Every overlay compile will fail and execution will stay in the interpreter.\n"
                    "  Query the debug server's autocompile_status (\"degraded_reason\") to see this without a "
                    "console.\n",
                    option, value.c_str(), resolved.c_str());
    }
}

int autocompile_check_toolchain_hash(const char* include_dir, u32 runtime_hash) {
    // The result is 0 only for a proven mismatch. Whatever prevents the comparison, such as no
    // folder, a zero hash or an unreadable header, gives 1.
    if (!include_dir || !*include_dir || !runtime_hash) return 1;
    char path[1024];
    if (std::snprintf(path, sizeof path, "%s/overlay_codegen_hash.h", include_dir) >= static_cast<int>(sizeof path))
        return 1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Looks at the first mention of the name within the first 1023 bytes of the header.
    const char* name = std::strstr(buf, "PSX_OVERLAY_CODEGEN_HASH");
    if (!name) return 1;
    const char* p = name + std::strlen("PSX_OVERLAY_CODEGEN_HASH");
    char* end = nullptr;
    // Base 0 accepts both hexadecimal with 0x and decimal. If no number follows the name, end
    // equals p and nothing can be compared.
    const unsigned long value = std::strtoul(p, &end, 0);
    if (end == p) return 1;
    if (value == runtime_hash) return 1;
    autocompile_set_degraded(
        "stale overlay toolchain: %s names codegen hash 0x%08lx but this runtime was built with 0x%08x, so compiled "
        "shards would land in a cache directory the runtime never reads and every overlay would stay interpreted. "
        "Restage overlay_toolchain/ from the framework this runtime was built against (halcyne_cli.py rebuild, or "
        "tools/release_stage.py).",
        path, value, runtime_hash);
    return 0;
}

int autocompile_toolchain_available() {
    int& cached = s_compiler_present;
    // A negative answer is cached as well, so a compiler installed while the process runs is not
    // noticed.
    if (cached >= 0) return cached;
    cached = 0;
    const char* path = std::getenv("PATH");
    const char* p = path ? path : "";
    while (*p && !cached) {
        const char* colon = std::strchr(p, ':');
        const size_t len = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
        // Empty entries are skipped. The length limit leaves room in file for the slash, the
        // longest name and the final zero: 479 + 1 + 5 + 1 is 486 of 512 bytes.
        if (len == 0 || len > 479) {
            if (!colon) break;
            p = colon + 1;
            continue;
        }
        for (const char* exe : {"gcc", "cc", "clang"}) {
            char file[512];
            std::snprintf(file, sizeof file, "%.*s/%s", static_cast<int>(len), p, exe);
            if (FILE* f = std::fopen(file, "rb")) {
                std::fclose(f);
                cached = 1;
                break;
            }
        }
        if (!colon) break;
        p = colon + 1;
    }
    return cached;
}

// ---- Runs ----

int autocompile_request() {
    // State 2 also refuses, so a finished run must be polled to its end before another can start.
    // The time check enforces the wait set by count_failure.
    if (s_cmd.empty() || s_state.load() != 0 || s_now_ms() < s_retry_not_before_ms) return 0;
    {
        std::lock_guard<std::mutex> lock(s_out_lock);
        // Removes records left by a stopped run. All run counters are then reset before any thread
        // exists that could change them.
        if (!publish_discard_all()) return 0;
        s_publish_parse_fail_run = s_publish_drops_run = s_publish_load_fail_run = 0;
        s_publish_prepare_count = s_publish_prepare_fail = s_publish_prepare_giveup = s_publish_prepare_retry = 0;
        s_publish_prepare_total_us = s_publish_prepare_max_us = s_publish_prepare_last_us = 0;
        s_publish_ready_highwater = 0;
        s_publish_commit_active = 0;
        s_publish_stop = false;
        s_publish_input_done = false;
        s_child_line_len = 0;
        s_child_line_overflow = false;
        s_out_len = 0;
        s_exit_code.store(-1);
        s_shard_result_seen = false;
        s_shard_ok = s_shard_fail = s_shard_skipped = 0;
    }
    const u64 span = host_span_begin();
    std::string tmp;
    if (!s_cache_dir.empty()) {
        tmp = s_cache_dir + "/tmp";
        if (!make_tmp_dir(s_cache_dir, tmp)) {
            // Counted as a failure so that a cache folder that cannot be used is retried with
            // growing delays. s_runs stays unchanged because no child was started.
            count_failure();
            return 0;
        }
    }
    const std::vector<std::string> env = autocompile_child_environment(environ, s_cache_dir, s_captures, tmp);
    PsxChildOptions options;
    options.env = &env;
    options.cwd = s_cwd.c_str();
    // Set before the threads exist. Done later, it could overwrite the 2 that a very short run has
    // already stored.
    s_state.store(1);
    // Holds a pointer to options, which in turn points at env and s_cwd. These locals stay alive
    // because this function waits for the start result before it returns.
    ChildStart start{&options, {}, {}, 0};
    // Used when no child is running, so nothing blocks the watch thread and the joins can finish.
    // The joinable tests cover a thread that was never created.
    auto stop_threads = [] {
        {
            std::lock_guard<std::mutex> lock(s_out_lock);
            s_publish_stop = true;
            s_publish_cv.notify_all();
        }
        if (s_prepare_thread.joinable()) s_prepare_thread.join();
        if (s_watch_thread.joinable()) s_watch_thread.join();
        s_state.store(0);
    };
    auto fail_start = [&] {
        stop_threads();
        count_failure();
        return 0;
    };
    try {
        // The prepare thread goes first: if creating the second thread throws, no child exists yet
        // and stopping the first is enough.
        s_prepare_thread = std::thread(publish_prepare_thread_main);
        s_watch_thread = std::thread(watch_thread, &start);
    } catch (const std::system_error&) {
        return fail_start();
    }
    {
        std::unique_lock<std::mutex> lock(start.lock);
        // The predicate also covers a report that was made before the wait began.
        start.done_cv.wait(lock, [&] { return start.result != 0; });
    }
    if (start.result == -2) {
        // No pipe for its output: the request is refused, and no failure is counted.
        stop_threads();
        return 0;
    }
    if (start.result < 0) return fail_start();
    ++s_runs;
    host_span_end(9, span, 1);
    return 1;
}

int autocompile_busy() { return s_state.load() != 0 ? 1 : 0; }

// Does one step per call: either a single commit or, when nothing is left, the closing of the run.
// This bounds the loader work done in one call.
void autocompile_poll_main() {
    if (!s_out_lock_init) return;
    std::unique_lock<std::mutex> lock(s_out_lock);
    if (ShardPublication* rec = s_publish_ready_head) {
        s_publish_ready_head = rec->next;
        if (!s_publish_ready_head) s_publish_ready_tail = nullptr;
        --s_publish_ready_count;
        // Raised before the lock is released, which holds back the prepare thread and blocks a
        // discard during the commit.
        ++s_publish_commit_active;
        lock.unlock();
        OverlayPublishedShard* shard = rec->shard;
        // Ownership passes to commit, so deleting the record afterwards must not involve the
        // shard. The lock is free meanwhile and output can still be read.
        rec->shard = nullptr;
        const int registered = s_loader->commit(shard);
        delete rec;
        lock.lock();
        // A shard that registers nothing counts as a load failure and makes the whole run fail.
        if (registered <= 0) ++s_publish_load_fail_run;
        --s_publish_commit_active;
        s_publish_cv.notify_all();
        ++s_rescans;
        return;
    }
    // The ready queue is known to be empty here. The other tests make sure no shard is still on
    // its way before the run is closed.
    if (s_state.load() != 2 || s_publish_raw_head || s_publish_preparing || s_publish_commit_active) return;
    lock.unlock();
    const u64 span = host_span_begin();
    // By state 2 both threads have finished their work, so these joins are short.
    if (s_prepare_thread.joinable()) s_prepare_thread.join();
    if (s_watch_thread.joinable()) s_watch_thread.join();
    host_span_end(10, span, 0);
    lock.lock();
    if (!s_shard_result_seen) {
        // An unterminated last line never reached the line handler: the tail still has it.
        const char* last = nullptr;
        // Keeps the last occurrence, so the newest result is used if the word appears more than
        // once. The bound keeps the 16-byte compare inside the valid part of the tail.
        for (const char* p = s_out; p + 16 <= s_out + s_out_len; ++p)
            if (std::memcmp(p, "PSX_SHARD_RESULT", 16) == 0) last = p;
        if (last) {
            const char* stop = last;
            const char* end = s_out + s_out_len;
            while (stop != end && *stop != '\n' && stop - last < 255) ++stop;
            std::string text(last, stop);
            // The tail holds raw bytes, so the carriage return that feed_bytes drops must be
            // removed here, or the parser would refuse the line.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            u32 ok, failed, skipped;
            if (autocompile_parse_result_line(text.data(), text.size(), &ok, &failed, &skipped)) {
                s_shard_ok = ok;
                s_shard_fail = failed;
                s_shard_skipped = skipped;
                s_shard_result_seen = true;
            }
        }
    }
    if (s_shard_result_seen) s_shard_fail_total += s_shard_fail;
    // Exit code 0 alone is not enough: the child must also have reported its counts with no
    // failure, and each announced shard must have been read, prepared and committed.
    const bool good = s_shard_result_seen && s_shard_fail == 0 && !s_publish_drops_run && !s_publish_load_fail_run &&
                      !s_publish_parse_fail_run && s_exit_code.load() == 0;
    s_state.store(0);
    lock.unlock();
    // Called after bad runs too, since such a run may still have produced some usable shards. It
    // runs without the lock and after the state is idle again.
    s_loader->rescan();
    ++s_rescans;
    if (good) {
        s_consecutive_fails = 0;
        s_retry_not_before_ms = 0;
    } else {
        count_failure();
    }
}

// Stops a run at any point and returns the state it was in: 0 if nothing was going on, 1 if
// running, 2 if finished but not yet polled.
int autocompile_shutdown() {
    if (!s_out_lock_init) return 0;
    int pid;
    {
        std::lock_guard<std::mutex> lock(s_out_lock);
        s_publish_stop = true;
        s_publish_cv.notify_all();
        pid = s_proc;
    }
    // Has to come before the joins: the watch thread may be blocked in a read that ends when the
    // child's side of the pipe is closed.
    psx_child_kill_group(pid);
    if (s_prepare_thread.joinable()) s_prepare_thread.join();
    if (s_watch_thread.joinable()) s_watch_thread.join();
    {
        std::lock_guard<std::mutex> lock(s_out_lock);
        // Done after the joins, when the prepare thread can no longer have a record in flight.
        publish_discard_all();
    }
    return s_state.exchange(0);
}

// Returns the full length of the text even when the buffer is too small, so a call with a null
// buffer measures it. A short buffer gets a cut, zero-terminated copy that is not complete JSON.
int autocompile_status_json(char* buffer, size_t size) {
    std::string out = "{\"degraded\":";
    out += s_degraded[0] ? "1" : "0";
    out += ",\"degraded_reason\":\"";
    json_escape(out, s_degraded, std::strlen(s_degraded), 712);
    const int state = s_state.load();
    const u64 now = s_now_ms();
    // The comparison comes first because the subtraction is unsigned and would wrap once the retry
    // time has passed.
    const u64 retry = s_retry_not_before_ms > now ? s_retry_not_before_ms - now : 0;
    char head[512];
    std::snprintf(head, sizeof head,
                  "\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,\"rescans\":%u,\"last_exit\":%d,"
                  "\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,\"shard_skipped\":%u,"
                  "\"shard_fail_total\":%u,\"shard_result_seen\":%d",
                  autocompile_configured(), state == 1 ? "running" : state == 2 ? "done" : "idle", s_runs, s_fails,
                  s_rescans, s_exit_code.load(), s_consecutive_fails, static_cast<unsigned long long>(retry),
                  s_shard_ok, s_shard_fail, s_shard_skipped, s_shard_fail_total, s_shard_result_seen ? 1 : 0);
    out += head;
    u32 ready = 0, high = 0, preparing = 0, count = 0, fail = 0, retry_n = 0, giveup = 0;
    u64 total = 0, max = 0, last = 0;
    std::string tail;
    if (s_out_lock_init) {
        // Values are copied under the lock and formatted after it is released, so the threads are
        // held up briefly and the publish numbers belong to one moment.
        std::lock_guard<std::mutex> lock(s_out_lock);
        ready = s_publish_ready_count;
        high = s_publish_ready_highwater;
        preparing = s_publish_preparing;
        count = s_publish_prepare_count;
        fail = s_publish_prepare_fail;
        retry_n = s_publish_prepare_retry;
        giveup = s_publish_prepare_giveup;
        total = s_publish_prepare_total_us;
        max = s_publish_prepare_max_us;
        last = s_publish_prepare_last_us;
        const size_t n = std::min<size_t>(s_out_len, 900);
        tail.assign(s_out + s_out_len - n, n);
    }
    std::snprintf(head, sizeof head,
                  ",\"publish_ready\":%u,\"publish_ready_highwater\":%u,\"publish_preparing\":%u,"
                  "\"publish_prepare_count\":%u,\"publish_prepare_fail\":%u,\"publish_prepare_retry\":%u,"
                  "\"publish_prepare_giveup\":%u,\"publish_prepare_total_us\":%llu,\"publish_prepare_max_us\":%llu,"
                  "\"publish_prepare_last_us\":%llu,\"output_tail\":\"",
                  ready, high, preparing, count, fail, retry_n, giveup, static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(max), static_cast<unsigned long long>(last));
    out += head;
    // Escaping can make the 900 bytes up to six times longer. If each needed six characters, the
    // cap would stop the text after 340 of them, keeping the older end.
    json_escape(out, tail.data(), tail.size(), 2040);
    out += "\"}";
    if (buffer && size) {
        const size_t n = std::min(out.size(), size - 1);
        std::memcpy(buffer, out.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(out.size());
}

// ---- For tests ----

AutocompileLineStats autocompile_feed_output_for_tests(const char* data, size_t size, size_t block, bool end) {
    // Drives the line handling without a child or threads, starting from an empty buffer and tail
    // so that results do not depend on earlier input.
    std::lock_guard<std::mutex> lock(s_out_lock);
    s_child_line_len = 0;
    s_child_line_overflow = false;
    s_out_len = 0;
    s_publish_parse_fail_run = 0;
    s_shard_result_seen = false;
    s_shard_ok = s_shard_fail = s_shard_skipped = 0;
    // Zero would keep the loop below from advancing, and append_tail ignores blocks over 1024.
    block = std::clamp<size_t>(block, 1, 1024);
    for (size_t at = 0; at < size; at += block) feed_bytes(data + at, std::min(block, size - at));
    // Applies the same end rule as the watch thread: a leftover without a newline is a parse
    // failure.
    if (end && (s_child_line_len || s_child_line_overflow)) ++s_publish_parse_fail_run;
    AutocompileLineStats st;
    for (const ShardPublication* r = s_publish_raw_head; r; r = r->next) {
        ++st.publications;
        st.longest_path = std::max(st.longest_path, r->path.size());
    }
    st.parse_failures = s_publish_parse_fail_run;
    st.result_seen = s_shard_result_seen;
    st.ok = s_shard_ok;
    st.failed = s_shard_fail;
    st.skipped = s_shard_skipped;
    st.tail = s_out_len;
    // The records were needed for counting alone. With no prepare thread to take them, they would
    // otherwise stay queued for the next call.
    publish_discard_all();
    s_child_line_len = 0;
    s_child_line_overflow = false;
    return st;
}

// Null brings back the real loader. Change it while no run is active, because the prepare thread
// reads this pointer without a lock.
void autocompile_set_loader_ops_for_tests(const AutocompileLoaderOps* ops) { s_loader = ops ? ops : &s_loader_default; }
void autocompile_set_clock_for_tests(u64 (*now_ms)()) { s_now_ms = now_ms ? now_ms : psx_host_mono_ms; }
// Clears configuration and totals but not s_state, the queues, the threads or the replaced loader
// and clock. A run must be shut down before this is called.
void autocompile_reset_for_tests() {
    s_cmd.clear();
    s_cmd_text.clear();
    s_cwd.clear();
    s_cache_dir.clear();
    s_captures.clear();
    s_degraded[0] = 0;
    s_runs = s_fails = s_rescans = s_consecutive_fails = s_shard_fail_total = 0;
    s_retry_not_before_ms = 0;
    s_reported_broken = false;
    s_compiler_present = -1;
    s_exit_code.store(-1);
    s_out_len = 0;
}
u64 autocompile_retry_wait_ms() {
    const u64 now = s_now_ms();
    return s_retry_not_before_ms > now ? s_retry_not_before_ms - now : 0;
}
u32 autocompile_consecutive_fails() { return s_consecutive_fails; }
