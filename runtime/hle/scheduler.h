// The guest run loop: its escape point, resumes, launcher returns and thread hand-backs.
#pragma once

#include <csetjmp>
#include <cstddef>

#include "psx_cpu.h"

// Results of psx_scheduler_run.
inline constexpr int PSX_SCHED_END = 0;           // the guest has nothing left to run
inline constexpr int PSX_SCHED_LOBBY = 4;         // the session asked to return to the launcher
inline constexpr int PSX_SCHED_NO_BACKEND = -1;   // no BIOS back end is active: nothing ran

// Escape kinds.
inline constexpr u32 PSX_ESC_NONE = 0;
inline constexpr u32 PSX_ESC_RESTORE_TCB = 1;
inline constexpr u32 PSX_ESC_RESUME_PC = 2;
inline constexpr u32 PSX_ESC_STOP = 3;
inline constexpr u32 PSX_ESC_LOBBY = 4;

struct PsxSchedEscape {
    u32 kind;
    u32 tcb;
    u32 resume_pc;
};

struct PsxSchedEscapeEntry {
    u32 seq;
    u32 frame;
    u32 kind;
    u32 a;
    u32 b;
    u32 c;
    u32 pc;
    u32 ra;
    u32 sp;
};
inline constexpr u32 PSX_SCHED_ESCAPE_RING = 256;

extern std::jmp_buf g_scheduler_jmpbuf;
extern PsxSchedEscape g_sched_escape;
extern u32 g_in_scheduler_run;
extern u32 g_sched_return_tcb;
extern u32 g_sched_top_level_resume;
extern u32 g_sched_restore_edge_check;
extern u32 g_return_to_lobby_req;
extern PsxSchedEscapeEntry g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
extern u64 g_sched_escape_seq;

int psx_scheduler_run(CPUState* cpu);
[[noreturn]] void psx_scheduler_resume_at(u32 pc);
[[noreturn]] void psx_scheduler_rfe_resume(CPUState* cpu, u32 pc, u32 tag);
// 0 when pc can be handed to psx_scheduler_resume_at; otherwise writes why (one line) and returns
// -1. The state loader asks first, so a bad saved PC refuses the state instead of halting.
int psx_scheduler_check_resume_pc(u32 pc, char* message, size_t message_size);
int psx_scheduler_can_resume_at(u32 pc);
u32 psx_scheduler_top_level_resume_active();
void psx_scheduler_top_level_resume_clear();
void psx_request_return_to_lobby();
u32 psx_return_to_lobby_requested();
void psx_clear_return_to_lobby();
int psx_is_dispatchable(u32 pc);

// Escapes to the run loop with the escape record as it stands (thread switches). Does not return.
[[noreturn]] void psx_scheduler_escape();
// Adds an escape-ring entry.
void psx_sched_escape_ring_add(CPUState* cpu, u32 kind, u32 a, u32 b, u32 c);
// Set when an escape was requested from a fiber other than the one the run loop lives on.
extern u32 g_sched_escape_pending_cross_fiber;

// Guest TCB access (kernel words 0x108, 0x110, 0x114), through the CPU's memory entry points.
u32 psx_sched_current_tcb(CPUState* cpu);
void psx_sched_set_current_tcb(CPUState* cpu, u32 tcb);
int psx_sched_tcb_valid(CPUState* cpu, u32 tcb);
void psx_sched_save_context(CPUState* cpu, u32 tcb, u32 resume_pc);
