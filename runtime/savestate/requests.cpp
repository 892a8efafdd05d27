/*
 * Queues one save and one load of a slot at a time and carries them out later, when the execution
 * core calls the poll installed as a machine hook. The request functions only check and record;
 * the poll waits until no callback or host call stands in the way, finds a PC to resume at, and
 * does the save before the load. A load first captures the running machine so that a failed one
 * can be undone, and a successful one ends by resuming the guest at the restored PC. The state is
 * shared in plain variables without locks, so requests and poll must stay on one thread.
 */
#include "runtime/savestate/requests.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/session_services.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/slots.h"
#include "runtime/savestate/state_container.h"

namespace {

// Slot numbers, with -1 for nothing queued. Slot 0 is a real slot, so tests must ask for >= 0 and
// not for a nonzero value.
int s_save_pending = -1;
int s_load_pending = -1;
int s_save_defer_slot = -1;
double s_save_defer_t0 = 0;
u8* s_load_blob = nullptr;
size_t s_load_blob_len = 0;
u32 s_last_save_pc = 0;
int s_save_failed = 0, s_load_failed = 0, s_load_completed = 0;

// Goes up once for each save or load that ends, failed or not, so a reader can tell a new result
// from an earlier one with the same values. A cancelled request leaves it as it is.
u32 s_status_generation = 0;
u32 s_status_polls = 0;
int s_status_last_ok = 0;
int s_status_last_load = 0;
int s_status_last_slot = -1;
const char* s_status_wait = "";

double monotonic_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double (*s_clock)() = monotonic_ms;
void (*s_resume)(u32 pc) = [](u32 pc) { psx_scheduler_resume_at(pc); };

void drop_blob() {
    std::free(s_load_blob);
    s_load_blob = nullptr;
    s_load_blob_len = 0;
}

void update_pending() { g_psx_savestate_pending = (s_save_pending >= 0 || s_load_pending >= 0) ? 1 : 0; }

// Requests end when the title block is set or the content scope changes: no callback.
void cancel_requests() {
    // A save that is being deferred counts as unfinished too. The failure flag lets a caller that
    // waits for the request learn that it will not be served.
    if (s_save_pending >= 0 || s_save_defer_slot >= 0) s_save_failed = 1;
    if (s_load_pending >= 0) s_load_failed = 1;
    s_save_pending = s_load_pending = s_save_defer_slot = -1;
    s_last_save_pc = 0;
    g_psx_savestate_pending = 0;
    drop_blob();
}

void refuse(int is_load, int slot, const char* text) {
    std::fprintf(stderr, "savestate: %s\n", text);
    session_services().savestate_refused(is_load, slot, text);
}

// The checks every request makes first; 0 when it is refused.
int request_checks(int is_load, int slot, bool netplay_check) {
    // The protocol entry points pass false here, so they can queue a request while a session is
    // active; the plain ones are turned away.
    if (netplay_check && psx_netplay_active()) {
        std::fprintf(stderr, psx_netplay_is_host() ? "savestate: during netplay use host Shift+F / F (synced path)\n"
                                                   : "savestate: netplay guest cannot save/load (host-only)\n");
        return 0;
    }
    if (!savestate_content_scope_valid()) {
        refuse(is_load, slot, "Save states require a verified content plan");
        return 0;
    }
    if (savestate_title_blocked()) {
        refuse(is_load, slot, "Save states are unavailable in this game mode");
        return 0;
    }
    if (!psx_mod_netplay_savestates_supported()) {
        refuse(is_load, slot, "Save states are unavailable in this netplay mode");
        return 0;
    }
    return 1;
}

int request_save(int slot, bool netplay_check) {
    if (!request_checks(0, slot, netplay_check)) return 0;
    if (!savestate_configured()) {
        std::fprintf(stderr, "savestate: not configured\n");
        session_services().savestate_refused(0, slot, "Save states are not available yet");
        return 0;
    }
    if (slot < 0 || slot > k_savestate_quick_slot) return 0;
    s_save_failed = 0;
    s_status_wait = "boundary";
    s_last_save_pc = 0;
    // A new save also restarts the deferral: its two seconds count from its own first failed poll,
    // not from that of the save it replaces.
    s_save_defer_slot = -1;
    s_save_pending = slot;
    s_status_polls = 0;
    g_psx_savestate_pending = 1;
    s_status_last_load = 0;
    s_status_last_slot = slot;
    return 1;
}

int request_load(int slot, bool netplay_check) {
    if (!request_checks(1, slot, netplay_check)) return 0;
    if (!savestate_configured()) {
        std::fprintf(stderr, "savestate: not configured\n");
        session_services().savestate_refused(1, slot, "Save states are not available yet");
        return 0;
    }
    if (slot < 0 || slot > k_savestate_quick_slot) return 0;
    // A finished load has to restart the guest at the PC from the state, which goes through this
    // scheduler. A save needs no such restart and has no such check.
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr,
                     "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load "
                     "states.\n");
        session_services().savestate_refused(1, slot, "Cannot load: this run uses the legacy thread scheduler");
        return 0;
    }
    s_load_failed = 0;
    s_status_wait = "boundary";
    s_load_completed = 0;
    s_load_pending = slot;
    s_status_polls = 0;
    g_psx_savestate_pending = 1;
    s_status_last_load = 1;
    s_status_last_slot = slot;
    return 1;
}

// Zero, misaligned addresses and the exception vectors are not places where the interrupted
// program can go on. For example 0x80010002 fails on its low two bits, and 0x80000080 is the
// general exception vector in RAM.
bool acceptable_pc(u32 pc) {
    return pc != 0 && pc != 0x80000000u && (pc & 3u) == 0 && pc != 0x80000080u && pc != 0xBFC00180u &&
           psx_is_dispatchable(pc);
}

void finish(int ok) {
    ++s_status_generation;
    s_status_last_ok = ok;
    update_pending();
}

void save_failed(int slot) {
    s_last_save_pc = 0;
    s_save_failed = 1;
    finish(0);
    session_services().savestate_notify(0, slot, 0);
}

// Returns false while the save is deferred (the poll then ends).
bool poll_save(CPUState* cpu, u32 hint) {
    const int slot = s_save_pending;
    const u32 pc = savestate_resolve_resume_pc(cpu, hint);
    const bool safe = psx_irq_resume_context_snapshot_safe_at(pc);
    const u32 cpu_pc = cpu ? cpu->pc : 0;
    // Without a hint the resolver may have fallen back to an address such as the return address,
    // so the result must then match the CPU's own PC. The mask drops the segment bits: 0x80010000
    // and 0xA0010000 both become 0x00010000 and count as equal.
    const bool ok = pc != 0 && psx_is_dispatchable(pc) && safe &&
                    (hint != 0 || (cpu_pc != 0 && (pc & 0x1FFFFFFFu) == (cpu_pc & 0x1FFFFFFFu)));
    if (!ok) {
        const u32 compiled = psx_compiled_irq_resume_pc(), last = psx_last_irq_check_pc();
        const u32 sticky = psx_netplay_rb_sticky_bb_pc(), ra = cpu ? cpu->gpr[31] : 0u;
        const int site = static_cast<int>(psx_irq_resume_context_snapshot_site());
        if (s_save_defer_slot != slot) {
            s_save_defer_slot = slot;
            s_save_defer_t0 = s_clock();
            std::fprintf(stderr,
                         "savestate: deferring slot %d \u2014 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
                         "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                         slot, hint, cpu_pc, compiled, last, sticky, ra, safe ? 1 : 0, site);
        }
        // Below 2000 ms the request stays queued for the next poll: 1999 ms still waits, 2000 ms
        // fails. The limit is noticed only when a poll comes.
        if (s_clock() - s_save_defer_t0 < 2000.0) return false;
        s_save_pending = s_save_defer_slot = -1;
        std::fprintf(stderr,
                     "savestate: SAVE FAILED slot %d \u2014 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
                     "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                     slot, hint, cpu_pc, compiled, last, sticky, ra, safe ? 1 : 0, site);
        save_failed(slot);
        return true;
    }
    s_save_pending = s_save_defer_slot = -1;
    update_pending();
    if (hint == 0) std::fprintf(stderr, "savestate: slot %d resume_pc was 0 \u2014 using fallback pc=0x%08X\n", slot, pc);
    char path[k_savestate_path_bytes];
    if (!savestate_format_slot_path(slot, "pst", path)) {
        std::fprintf(stderr, "savestate: SAVE FAILED slot %d (no slot file name)\n", slot);
        save_failed(slot);
        return true;
    }
    u32 bios = 0, entry = 0;
    savestate_get_integrity(&bios, &entry);
    CPUState copy = *cpu;
    copy.pc = pc;
    if (!boot_state_save(&copy, bios, entry, path)) {
        std::fprintf(stderr, "savestate: %s slot %d @ pc=0x%08X -> %s\n", "SAVE FAILED", slot, pc, path);
        save_failed(slot);
        return true;
    }
    s_last_save_pc = pc;
    s_save_failed = 0;
    savestate_capture_thumb(slot);
    savestate_write_residency(slot);
    finish(1);
    std::fprintf(stderr, "savestate: %s slot %d @ pc=0x%08X -> %s\n", "SAVED", slot, pc, path);
    session_services().savestate_notify(0, slot, 1);
    return true;
}

void poll_load(CPUState* cpu, u32 hint) {
    const u32 pc = savestate_resolve_resume_pc(cpu, hint);
    // The load stays queued and is tried again at the next poll; unlike a save it has no time
    // limit.
    if (!psx_irq_resume_context_snapshot_safe_at(pc)) return;
    const int slot = s_load_pending;
    s_load_pending = -1;
    update_pending();
    const double t0 = s_clock();
    u32 bios = 0, entry = 0;
    savestate_get_integrity(&bios, &entry);
    u8* rollback = nullptr;
    size_t rollback_len = 0;
    // Captured by reference, since the rollback buffer is filled only further down. A load may
    // fail after it has begun to change the machine, so the earlier state is loaded back before
    // the buffer is freed.
    auto failed = [&] {
        s_load_failed = 1;
        session_services().savestate_notify(1, slot, 0);
        boot_state_load_buffer_quiet(rollback, rollback_len, bios, entry, cpu);
        std::free(rollback);
        finish(0);
    };
    // Without a rollback the load is not attempted. Nothing has changed yet, so there is nothing
    // to put back and the lambda above is not used.
    if (!boot_state_save_buffer_raw(cpu, bios, entry, &rollback, &rollback_len)) {
        drop_blob();
        s_load_failed = 1;
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (cannot capture rollback)\n", slot);
        session_services().savestate_notify(1, slot, 0);
        finish(0);
        return;
    }
    const bool blob = s_load_blob != nullptr;
    if (blob) {
        const size_t n = s_load_blob_len;
        const u32 ok = boot_state_load_buffer_checked(s_load_blob, n, bios, entry, cpu, savestate_resume_pc_ok);
        drop_blob();
        if (!ok) {
            std::fprintf(stderr, "savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", n, entry);
            failed();
            return;
        }
    } else {
        char path[k_savestate_path_bytes];
        if (!savestate_format_slot_path(slot, "pst", path)) {
            std::fprintf(stderr, "savestate: LOAD FAILED slot %d (no path)\n", slot);
            failed();
            return;
        }
        if (!boot_state_load_checked(path, bios, entry, cpu, savestate_resume_pc_ok)) {
            std::fprintf(stderr, "savestate: LOAD FAILED slot %d %s\n", slot, path);
            failed();
            return;
        }
    }
    // From here on the load stands. The buffer has to go now, as the resume at the end need not
    // return.
    std::free(rollback);
    const double t1 = s_clock();
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    ++s_status_generation;
    s_load_completed = 1;
    update_pending();
    s_status_last_ok = 1;
    session_services().savestate_loaded();
    // A blob is queued under slot 0 just to mark it pending, so restoring residency for it would
    // take the data of an unrelated slot.
    if (!blob) savestate_restore_residency(slot);
    const double t2 = s_clock();
    std::fprintf(stderr, "savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
                 slot, cpu->pc, t1 - t0, t2 - t1, t2 - t0, blob ? " [blob]" : "");
    session_services().savestate_notify(1, slot, 1);
    s_resume(cpu->pc);
}

void poll(CPUState* cpu, u32 hint) {
    if (s_save_pending < 0 && s_load_pending < 0) return;
    ++s_status_polls;
    if (psx_mod_function_entry_active()) {
        s_status_wait = "mod_callback";
        return;
    }
    if (!mod_services().snapshot_ready()) {
        s_status_wait = "mod_snapshot";
        return;
    }
    if (psx_snapshot_host_call_depth() != 0 || g_psx_guest_time_frozen) {
        s_status_wait = "host_continuation";
        return;
    }
    s_status_wait = "resume_pc";
    // The save goes first, so a load of the same slot queued with it reads the new file. A
    // deferred save holds the load back as well; a failed one does not.
    if (s_save_pending >= 0 && !poll_save(cpu, hint)) return;
    if (s_load_pending >= 0) poll_load(cpu, hint);
}

}  // namespace

void savestate_requests_install_hooks() {
    g_psx_state_hooks.savestate_poll = poll;
    savestate_set_scope_change_listener(cancel_requests);
}

int savestate_request_save(int slot) { return request_save(slot, true); }
int savestate_request_load(int slot) { return request_load(slot, true); }
int savestate_request_save_protocol(int slot) { return request_save(slot, false); }
int savestate_request_load_protocol(int slot) {
    // A blob left from an earlier request would otherwise be loaded in place of the slot file.
    drop_blob();
    return request_load(slot, false);
}

int savestate_request_load_blob_protocol(const u8* data, size_t length) {
    if (!request_checks(1, -1, false)) return 0;
    if (!savestate_configured()) {
        std::fprintf(stderr, "savestate: load_blob \u2014 not configured\n");
        return 0;
    }
    if (!data || length == 0 || length > k_boot_state_max_bytes) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "savestate: load_blob requires the HLE scheduler\n");
        return 0;
    }
    // The copy is made before the old blob is dropped, so when memory runs out an already queued
    // blob load stays as it was.
    u8* copy = static_cast<u8*>(std::malloc(length));
    if (!copy) {
        std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", length);
        return 0;
    }
    std::memcpy(copy, data, length);
    drop_blob();
    s_load_blob = copy;
    s_load_blob_len = length;
    s_load_failed = 0;
    s_load_completed = 0;
    s_load_pending = 0;
    g_psx_savestate_pending = 1;
    return 1;
}

// Candidates are tried in order of preference, with the return address last; the snapshot PC leads
// when a snapshot site is set. A null cpu puts in 0, which is never acceptable. With no snapshot,
// hint 0 and a dispatchable cpu->pc of 0x80010000, the result is 0x80010000.
u32 savestate_resolve_resume_pc(const CPUState* cpu, u32 hint) {
    u32 list[7];
    int n = 0;
    if (psx_irq_resume_context_snapshot_site() != 0) list[n++] = psx_irq_resume_context_snapshot_pc();
    list[n++] = hint;
    list[n++] = cpu ? cpu->pc : 0;
    list[n++] = psx_compiled_irq_resume_pc();
    list[n++] = psx_last_irq_check_pc();
    list[n++] = psx_netplay_rb_sticky_bb_pc();
    list[n++] = cpu ? cpu->gpr[31] : 0;
    for (int i = 0; i < n; ++i)
        if (acceptable_pc(list[i])) return list[i];
    return 0;
}

int savestate_pending() { return s_save_pending >= 0 || s_load_pending >= 0 ? 1 : 0; }
int savestate_take_load_completed() { return std::exchange(s_load_completed, 0); }
int savestate_take_load_failed() { return std::exchange(s_load_failed, 0); }
int savestate_take_save_failed() { return std::exchange(s_save_failed, 0); }
u32 savestate_last_save_pc() { return s_last_save_pc; }

void savestate_get_status(SavestateStatus* out) {
    if (!out) return;
    *out = SavestateStatus{s_status_generation, savestate_pending(), s_status_last_ok, s_status_last_load,
                           s_status_last_slot};
}

// Writes the fields without enclosing braces, for use inside a larger object. The result is the
// length of the full text, which is size or more when the buffer was too short; a formatting error
// gives 0.
int savestate_status_json(char* buffer, size_t size) {
    const int pending = savestate_pending();
    const int n = std::snprintf(buffer, size,
                                "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d,"
                                "\"polls\":%u,\"wait\":\"%s\"",
                                s_status_generation, pending, s_status_last_ok, s_status_last_load ? "load" : "save",
                                s_status_last_slot, s_status_polls, pending ? s_status_wait : "");
    return n < 0 ? 0 : n;
}

void savestate_set_clock_for_tests(double (*ms)()) { s_clock = ms ? ms : monotonic_ms; }
void savestate_set_resume_for_tests(void (*resume)(u32 pc)) {
    s_resume = resume ? resume : [](u32 pc) { psx_scheduler_resume_at(pc); };
}
