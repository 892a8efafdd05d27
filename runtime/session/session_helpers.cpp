/*
 * Brings start-up problems and fatal halts to the user, and holds small text and environment
 * helpers. Warnings, information and the fatal notice pass through one routine, which writes to
 * standard error first and then, in a windowed run, opens a box that blocks until it is closed.
 * The letter-case helpers compare plain ASCII ranges, so the locale does not change their results.
 */
#include "runtime/session/session_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/crash_trace.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/host/message_box.h"

namespace {

void tell(PsxMessageBoxKind kind, const char* title, const char* message) {
    // A null string passed to %s is undefined behaviour, so null becomes empty text first.
    if (!title) title = "";
    if (!message) message = "";
    std::fprintf(stderr, "%s: %s\n", title, message);
    // Flushed before the box blocks, so the message can be read while it waits.
    std::fflush(stderr);
    if (g_headless || g_hidden_window) return;
    // The box waits for the player: the watchdog must not read that as a frozen machine.
    const int paused = freeze_heartbeat_paused();
    freeze_heartbeat_set_paused(1);
    psx_host_message_box(kind, title, message);
    freeze_heartbeat_set_paused(paused);
}

}  // namespace

void launcher_warning(const char* title, const char* message) { tell(PsxMessageBoxKind::Warning, title, message); }

void launcher_info(const char* title, const char* message) { tell(PsxMessageBoxKind::Information, title, message); }

// Builds the text from its arguments alone, with no file access. The run's report wins even when a
// dump exists; the dump is named just when the report could not be written.
std::string session_fatal_notice_text(const char* reason, const std::string& report_path, bool report_written,
                                      const std::string& dump_path) {
    std::string text = std::string("The emulation stopped and cannot go on: ") + (reason && *reason ? reason : "(fatal)");
    if (report_written) return text + "\n\nThe report of this run was written to:\n" + report_path;
    text += "\n\nThe report of this run could not be written to:\n" + report_path;
    if (dump_path.empty()) return text + "\n\nNo other report was written.";
    return text + "\n\nThe freeze report of the halt was written to:\n" + dump_path;
}

void session_fatal_notice(const char* reason) {
    // The shared routine would skip the box here too, but would still write to standard error;
    // returning early avoids that.
    if (g_headless || g_hidden_window) return;
    // With an error code the call does not throw. On failure the folder is empty and the file
    // names are shown without it.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    std::filesystem::path dump = freeze_dump_fatal_file();
    // An empty path must stay empty: joined to the folder it would become a non-empty path, and
    // the notice would name a report that was not written.
    if (!dump.empty()) dump = here / dump;
    launcher_warning("Emulation Halted", session_fatal_notice_text(reason, (here / crash_trace_report_file()).string(),
                                                                   crash_trace_report_written(), dump.string())
                                             .c_str());
}

std::string uppercase_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Stops at the first difference, so a short text is not read past its end: "ps" fails on its
// terminator at index 2. After three matches the text must end, so "psx1" is refused.
bool lps_streq_ci(const char* text) {
    if (!text) return false;
    const char* want = "psx";
    for (int i = 0; i < 3; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return text[3] == '\0';
}

u32 psx_session_env_u32(const char* name, u32 fallback) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return fallback;
    // Base 0 reads the prefixes: "0x10" gives 16 and "010" gives 8. Text that does not begin with
    // a number gives 0, not the fallback.
    return static_cast<u32>(std::strtoul(v, nullptr, 0));
}
