// Capture commit and history.
#include "runtime/native/capture_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "runtime/native/overlay_pipeline.h"
#include "runtime/platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::mutex s_commit_mutex;   // the store probe, the store write and the latest file
std::mutex s_history_mutex;  // sequence numbers and appends: one whole line at a time
std::string s_capture_path = "overlay_captures.json";
// The sequence of the newest snapshot that really reached the latest file; a failed write does not
// advance it.
u64 s_latest_commit_seq = 0;

// Guarded by s_history_mutex. Configuring replaces it whole, so numbering starts again at 1 and
// the last signature is forgotten.
struct History {
    bool enabled = false;
    std::string game_id = "UNKNOWN";
    std::string session;
    std::string persist_dir;
    std::string addendum;
    u32 sequence = 0;
    u64 last_sig = 0;
    // Tells whether last_sig holds a recorded signature yet.
    bool written = false;
};
History s_history;

bool read_file(const fs::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string sig_text(u64 sig) {
    // Sixteen digits and the terminating zero.
    char b[17];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(sig));
    return b;
}

// Stores the document under its signature; false when it could not be.
bool store_document(const std::string& document, u64 sig) {
    const fs::path folder = s_capture_path + ".d";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Two different documents can share a signature, so a taken name is compared by content. If it
    // differs or cannot be read, the next name is tried: the signature alone, then with -1, -2 and
    // so on. Existing files are not overwritten.
    for (u32 n = 0;; ++n) {
        const fs::path name = folder / (sig_text(sig) + (n ? "-" + std::to_string(n) : std::string()) + ".json");
        if (fs::exists(name, ec)) {
            std::string existing;
            if (read_file(name, &existing) && existing == document) return true;  // already stored
            continue;
        }
        std::string why;
        if (!psx_atomic_create_file(name, document.data(), document.size(), &why)) {
            std::fprintf(stderr, "halcyne: ERROR: additive capture history write failed: %s\n", name.c_str());
            return false;
        }
        return true;
    }
}

// Outside strings every whitespace byte goes; inside, every byte stays (an escape with the byte
// after it). False for a string left open.
bool minify(const std::string& in, std::string* out) {
    out->clear();
    out->reserve(in.size());
    bool in_string = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (in_string) {
            out->push_back(c);
            // The escaped byte is copied together with its backslash, so the quote in "x\" y" does
            // not end the string and the blank after it stays.
            if (c == '\\' && i + 1 < in.size()) {
                out->push_back(in[++i]);
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        if (c == '"') in_string = true;
        out->push_back(c);
    }
    return !in_string;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Appends one record, closing a torn last line first; synced before it counts.
bool append_record(const std::string& record) {
    // Opened for reading too, because the last byte is checked before anything is appended.
    const int fd = ::open(s_history.addendum.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
        // A write cut short earlier leaves a line without an end. Closing it limits the damage to
        // that line; otherwise the new record would be glued to it and both lost.
        if (ok && last != '\n') ok = ::write(fd, "\n", 1) == 1;
    }
    // A write may take only part of the record, so the rest is sent in further rounds. An
    // interrupted call is repeated.
    for (size_t done = 0; ok && done < record.size();) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // The close stands first in the condition so that the descriptor is released even when an
    // earlier step failed.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Leaves the object open after a comma; the caller adds the last field and the closing brace. The
// game id needs no escaping because capture_history_game_id limits its characters.
std::string record_head(const char* schema, u32 sequence, const char* reason, u64 sig) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "{\"schema\":\"%s\",\"game\":\"%s\",\"session\":\"%s\",\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%016llX\",",
                  schema, s_history.game_id.c_str(), s_history.session.c_str(), sequence, reason,
                  static_cast<unsigned long long>(sig));
    return b;
}

void record_history(const std::string& document, const char* reason, u64 sig) {
    std::lock_guard<std::mutex> lock(s_history_mutex);
    History& h = s_history;
    // Only the last recorded signature is compared, so A, A, B, A gives three records.
    if (!h.enabled || (h.written && h.last_sig == sig)) return;
    // Used up even when the writes below fail, so numbers may have gaps but do not repeat within a
    // session.
    const u32 sequence = ++h.sequence;
    bool copy_failed = false;
    if (!h.persist_dir.empty()) {
        char name[160];
        std::snprintf(name, sizeof name, "%s_%s_%04u_%016llX.json", h.game_id.c_str(), h.session.c_str(), sequence,
                      static_cast<unsigned long long>(sig));
        const fs::path target = fs::path(h.persist_dir) / name;
        std::string why;
        if (psx_atomic_write_file(target, document.data(), document.size(), &why)) {
            // With a persist folder the record only names the snapshot file, which is written
            // first so that no record points to a file that was never made.
            const std::string record = record_head("halcyne overlay capture addendum v2", sequence, reason, sig) +
                                       "\"snapshot\":" + json_string(target.string()) + "}\n";
            if (append_record(record)) {
                h.last_sig = sig;
                h.written = true;
            } else {
                std::fprintf(stderr, "halcyne: failed to append overlay capture history %s\n", h.addendum.c_str());
            }
            return;
        }
        std::fprintf(stderr, "halcyne: failed to persist overlay capture snapshot %s\n", target.c_str());
        // Falls through to embedding the whole document in the record. Because the signature is
        // then not remembered, the same document tries the copy again next time.
        copy_failed = true;
    }
    std::string compact;
    const bool ok = minify(document, &compact) &&
                    append_record(record_head("halcyne overlay capture addendum v1", sequence, reason, sig) +
                                  "\"captures\":" + compact + "}\n");
    if (!ok) {
        std::fprintf(stderr, "halcyne: failed to append overlay capture history %s\n", h.addendum.c_str());
        return;
    }
    if (!copy_failed) {
        h.last_sig = sig;
        h.written = true;
    }
}

}  // namespace

// FNV-1a style: xor the byte, then multiply by the 64-bit FNV prime, wrapping on overflow. Stored
// files are named by this value, so a change to the start value or the order would give known
// documents new names. Empty input gives the start value.
u64 capture_signature(const void* data, size_t size) {
    u64 v = 0x14650FB0739D0383ull;
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; ++i) v = (v ^ p[i]) * 0x100000001B3ull;
    return v;
}

// Returns 0 for a null path or a file that cannot be read. An empty file gives the non-zero start
// value, so the two can be told apart.
u64 capture_file_sig(const char* path) {
    std::string bytes;
    if (!path || !read_file(path, &bytes)) return 0;
    return capture_signature(bytes.data(), bytes.size());
}

void capture_commit_set_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_commit_mutex);
    s_capture_path = path.empty() ? "overlay_captures.json" : path;
}

const std::string& capture_commit_path() { return s_capture_path; }

// Makes an id fit for file names and JSON: other bytes become underscores, so "AB 1.2" turns into
// "AB_1_2", and at most 63 characters are kept. Null or empty gives UNKNOWN.
std::string capture_history_game_id(const char* game_id) {
    std::string out;
    for (const char* p = game_id ? game_id : ""; *p && out.size() < 63; ++p) {
        const char c = *p;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out.empty() ? "UNKNOWN" : out;
}

// The history file sits beside the capture file: "/data/caps.json" gives
// "/data/overlay_captures.addendum.jsonl", and a bare file name gives the current folder.
std::string capture_history_file() {
    const std::string& p = s_capture_path;
    const size_t cut = p.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "." : p.substr(0, std::min<size_t>(cut, 511));
    return folder + "/overlay_captures.addendum.jsonl";
}

u64 capture_commit_document(const std::string& document, const char* reason, u64 sequence) {
    const u64 sig = capture_signature(document.data(), document.size());
    // Zero is the failure result, so a document with that signature is refused before anything is
    // written.
    if (sig == 0) return 0;
    bool stored;
    {
        std::lock_guard<std::mutex> lock(s_commit_mutex);
        stored = store_document(document, sig);
        // An older snapshot never replaces a newer latest capture.
        if (sequence >= s_latest_commit_seq) {
            std::string why;
            if (psx_atomic_write_file(s_capture_path, document.data(), document.size(), &why)) {
                s_latest_commit_seq = sequence;
            } else {
                std::fprintf(stderr, "halcyne: ERROR: latest capture write failed: %s\n", s_capture_path.c_str());
            }
        }
    }
    // Only the additive store decides the result; a failed latest file is reported on stderr but
    // does not stop the commit.
    if (!stored) return 0;
    // Called after the commit lock is released, so the two mutexes are not held together and a
    // slow sync does not block other commits to the store.
    record_history(document, reason, sig);
    return sig;
}

void overlay_capture_configure_history(int enabled, const char* persist_dir, const char* game_id) {
    std::lock_guard<std::mutex> lock(s_history_mutex);
    History& h = s_history;
    h = History{};
    h.enabled = enabled != 0;
    h.game_id = capture_history_game_id(game_id);
    if (persist_dir && *persist_dir) h.persist_dir = std::string(persist_dir).substr(0, 599);
    // Taken from the capture path as it is now, so that path has to be set before this call; a
    // later change does not move the history file.
    h.addendum = capture_history_file().substr(0, 599);
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc);
    // The process id separates two runs that start in the same second.
    h.session = std::string(when) + "-p" + std::to_string(::getpid());
    if (h.enabled)
        std::printf("halcyne: durable overlay capture history enabled (%s%s%s)\n", h.addendum.c_str(),
                    h.persist_dir.empty() ? "" : "; immutable dir=", h.persist_dir.c_str());
}

// The capture path is left as it is; only the sequence and the history state are cleared.
void capture_commit_reset_for_tests() {
    {
        std::lock_guard<std::mutex> lock(s_commit_mutex);
        s_latest_commit_seq = 0;
    }
    std::lock_guard<std::mutex> lock(s_history_mutex);
    s_history = History{};
}
