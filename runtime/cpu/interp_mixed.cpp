// Calling generated code from interpreted code: the phase and depth words around the call, the
// load/store shadow's function marks, and the host-stack limit that unwinds a call too deep to a
// shallower dispatch level.
#include <pthread.h>

#include <cstdlib>

#include "psx_cpu.h"
#include "psx_game_call.h"
#include "runtime/bus/exec_context.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/hle/bios_backend.h"

namespace {
i32 s_mixed_owner = -1;       // PSX_MIXED_OWNER, -1 unread
u64 s_mixed_stack_limit = 0;  // bytes

// Host stack in use on this thread, or 0 when the current stack is not the thread's own (a
// fiber stack), where the distance would mean nothing.
u64 host_stack_in_use() {
    thread_local char* s_base = nullptr;
    thread_local char* s_low = nullptr;
    if (!s_base) {
        pthread_attr_t attr;
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        s_low = static_cast<char*>(addr);
        s_base = s_low + size;
        if (!s_base) s_base = reinterpret_cast<char*>(1);
    }
    char here;
    char* p = &here;
    if (!s_low || p < s_low || p >= s_base) return 0;
    return static_cast<u64>(s_base - p);
}

void read_mixed_switches() {
    const char* owner = psx_env_str("PSX_MIXED_OWNER");
    s_mixed_owner = (owner && owner[0] == '0') ? 0 : 1;
    const char* kb = psx_env_str("PSX_MIXED_STACK_KB");
    long long v = 700;
    if (kb && *kb) {
        char* end = nullptr;
        v = std::strtoll(kb, &end, 10);
        if (end == kb) v = 700;
    }
    if (v < 64) v = 64;
    if (v > (1LL << 40)) v = 1LL << 40;
    s_mixed_stack_limit = static_cast<u64>(v) * 1024;
}
}  // namespace

int interp_run_compiled(CPUState* cpu, u32 address, const psx_game_dispatch_entry* e) {
    ++g_mixed_depth;
    ls_func_enter(address, cpu);
    const u32 saved_phase = g_exec_phase;
    g_exec_phase = 3;
    const int result = psx_dispatch_game_entry(cpu, address, e);
    g_exec_phase = saved_phase;
    ls_func_exit(address, cpu, result);
    --g_mixed_depth;
    return result;
}

u64 interp_host_stack_bytes() { return host_stack_in_use(); }

int interp_enter_compiled(CPUState* cpu, u32 address) {
    interp_diag_note_reentry(address);
    const psx_game_dispatch_entry* e = psx_game_native_entry(address);
    if (!e) return 0;
    if (s_mixed_owner < 0) read_mixed_switches();
    if (s_mixed_owner > 0 && host_stack_in_use() > s_mixed_stack_limit) {
        // Too deep on the host stack: unwind to a shallower dispatch level instead.
        cpu->pc = address;
        g_psx_call_bail = 1;
        return 1;
    }
    // The interpreter goes on where the code leaves: nothing runs on from inside it.
    const PsxGameDirectState outer = psx_game_direct_state();
    psx_game_direct_close();
    const int ran = interp_run_compiled(cpu, address, e);
    psx_game_direct_state_restore(outer);
    return ran;
}

void interp_reset_mixed_switches_for_tests() { s_mixed_owner = -1; }
