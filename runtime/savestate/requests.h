// Save-state requests: the host asks for a slot to be saved or loaded, and the work is done from
// the execution core's interrupt check at the first point where the guest can be resumed safely
// (`savestate_poll`, installed as the machine's state hook). Emulation thread only.
#pragma once

#include <cstddef>

#include "psx_cpu.h"

// 1 when queued; refusals are told to the session.
// Fills the machine's state hook through which the execution core serves a pending request at
// a safe point, and cancels the requests when the save-state scope changes.
void savestate_requests_install_hooks();
int savestate_request_save(int slot);
int savestate_request_load(int slot);
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
// A copy of an in-memory container for the next load. Reachable by no debug request.
int savestate_request_load_blob_protocol(const u8* data, size_t length);

// The first acceptable candidate for the PC the guest resumes at; 0 when none is.
u32 savestate_resolve_resume_pc(const CPUState* cpu, u32 hint);

int savestate_pending();
int savestate_take_load_completed();
int savestate_take_load_failed();
int savestate_take_save_failed();
u32 savestate_last_save_pc();

// Tests: a millisecond clock in place of the monotonic one, and a resume that returns.
void savestate_set_clock_for_tests(double (*ms)());
void savestate_set_resume_for_tests(void (*resume)(u32 pc));
