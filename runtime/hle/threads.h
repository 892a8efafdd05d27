// Guest threads and system calls: TCB context save and restore, ChangeThread under the HLE
// scheduler or on host fibers, and the critical-section calls.
#pragma once

#include "psx_cpu.h"

struct PsxFiber;

inline constexpr u32 PSX_TCB_SIZE = 192;
inline constexpr u32 PSX_TCB_IN_USE = 0x4000;
inline constexpr u32 PSX_TCB_FREE = 0x1000;
inline constexpr u32 PSX_TCB_RESUME_PC = 0x88;
inline constexpr u32 PSX_HOST_THREADS = 32;

struct PsxThreadCtxEntry {
    u32 seq;
    u32 frame;
    u8 op;  // 0 save, 1 restore
    u32 tcb;
    u32 resume_pc;
    u32 sp;
    u32 ra;
    u32 sr;
    u32 epc;
};
inline constexpr u32 PSX_THREAD_CTX_RING = 256;
extern PsxThreadCtxEntry g_thread_ctx_ring[PSX_THREAD_CTX_RING];
extern u64 g_thread_ctx_ring_seq;

struct PsxHostThread {
    u32 tcb;
    PsxFiber* fiber;
    PsxFiber* return_fiber;
    u32 return_tcb;
    CPUState* cpu;
    u32 in_use;
    u32 owns_fiber;
    u32 finished;
};
extern PsxHostThread s_host_threads[PSX_HOST_THREADS];
extern PsxFiber* s_main_fiber;

// Set by an exception escape made on another fiber; the owner fiber takes it when it runs again.
extern int g_pending_exception_longjmp;

void psx_save_context_to_tcb(CPUState* cpu, u32 tcb, u32 resume_pc);
u32 psx_restore_context_from_tcb(CPUState* cpu, u32 tcb);
int psx_hle_scheduler_enabled();
void psx_hle_scheduler_set_default(int flag);
// Stack size of each thread fiber in bytes (PSX_FIBER_STACK_KB, read once).
u32 psx_fiber_stack_bytes();
[[noreturn]] void psx_thread_fiber_entry(void* entry);
// Forgets every host thread entry (does not free fibers that still run); tests and re-boot.
void psx_threads_reset();
