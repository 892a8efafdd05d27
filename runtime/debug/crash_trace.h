// The last-run report, "psx_last_run_report.json": written by every way the process ends (the
// normal exit, a termination signal, a hang-up or quit from the terminal, a fault, an abort and
// the fatal halt) and saying why, from where, and what the guest and the host were doing.
#pragma once

#include <cstddef>

#include "psx_types.h"

// Installs, in this order: SIGINT and SIGTERM (the session's own shutdown, "signal_sigint" /
// "signal_sigterm"), SIGABRT, the fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE: reason "seh"),
// SIGHUP ("console_close") and SIGQUIT ("console_ctrl_break"), then the exit handler. Returns
// the exit handler's registration result (0 when registered). Once per process.
int psx_crash_trace_install_handlers();
// Why and from where the process ends; kept until the process ends (a literal). Null is ignored,
// and so is every origin after a signal asked for the shutdown.
void psx_crash_trace_set_exit_origin(const char* origin);
// Without a window a signal's shutdown is handed to the emulation thread: true once, to the first
// caller after the signal, which then ends the process itself (the exit handlers and the static
// destructors must not run beside a running machine).
bool psx_crash_trace_take_soft_exit();
// The report's file name; it is written in the current directory.
const char* crash_trace_report_file();
// Whether the latest write of the report reached its file (the write's failure is silent).
bool crash_trace_report_written();
// Writes the report (the machine reaches it as psx_crash_trace_dump). `fault`, when not null, is the CrashFault of a fault signal.
void crash_trace_write_report(const char* reason, const void* fault);
// Copies up to `length` bytes of guest memory at `address` (RAM through its mask, the 1 KiB
// scratchpad); other addresses give 0 bytes. Returns the bytes copied.
u32 crash_peek_guest(u32 address, u8* destination, u32 length);
// Appends {"addr":"0x%08X","len":%d,"hex":"..."} for up to 1,024 bytes at `address`.
struct SigText;
void crash_append_peek(SigText& text, u32 address, u32 length);
// When the guest word at `address` is a J or JAL: true, with the jump's target.
bool crash_jump_target(u32 address, u32* target);

// A fault as the handler saw it.
struct CrashFault {
    int signo;
    const void* info;     // siginfo_t
    const void* context;  // ucontext_t
};

// Tests: the report buffer's size (0 puts back the full 8 MiB), and the stack the native walk
// takes as the thread's (0, 0 puts back the thread's own).
void crash_trace_set_capacity_for_tests(size_t bytes);
void crash_trace_set_walk_bounds_for_tests(unsigned long lo, unsigned long hi);
