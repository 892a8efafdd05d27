/*
 * Swaps or re-inserts discs on the emulated CD drive and keeps a ring log of the requests. Each
 * request runs through psx_disc_tray_cycle, which checks the roster, the range and netplay in that
 * order, acts if allowed, and logs the outcome even when it refused. The automatic poll is a gate
 * in front of that same function. A successful change to another disc also drops the rewind
 * history, notes the save-slot change and calls the host hook.
 */
#include "runtime/frame/disc_tray.h"

#include <atomic>

#include "psx_cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

std::atomic<void (*)(void*, int, const char*)> s_hook{nullptr};
std::atomic<void*> s_hook_ctx{nullptr};
int s_episode_disc = 0;
int s_attempted = 0;
PsxDiscTrayEvent s_log[k_disc_tray_log_size];
u64 s_log_total = 0;

void log_event(int origin, int requested, int from, int to, int result, int dropped) {
    // The total only grows and doubles as the sequence number, so event 32 lands in slot 0 and
    // overwrites event 0.
    s_log[s_log_total % k_disc_tray_log_size] = {s_log_total, psx_cycle_count, origin, requested, from, to, result, dropped};
    ++s_log_total;
}

}  // namespace

int psx_disc_tray_disc_count() {
    const int n = cdrom_disc_roster_count();
    return n < 2 ? 0 : n;
}

int psx_disc_tray_mounted_disc() { return cdrom_disc_roster_count() < 2 ? 0 : cdrom_disc_selected(); }

const char* psx_disc_tray_disc_path(int n) { return cdrom_disc_roster_count() < 2 ? nullptr : cdrom_disc_roster_path(n); }

int psx_disc_tray_cycle(int t, int origin) {
    const int count = cdrom_disc_roster_count();
    const bool netplay = psx_netplay_active() != 0;
    int from = 0, to = 0, result = k_tray_ok, dropped = 0;
    // Below two discs there is no number to select: only target 0 can succeed, and from and to
    // stay 0 in the log.
    if (count < 2) {
        if (t != 0) result = k_tray_no_roster;
        else if (netplay) result = k_tray_netplay;
        else debug_force_cd_reinsert();
    } else {
        from = cdrom_disc_selected();
        // A refused swap leaves the disc where it was.
        if (t < 0 || t > count) {
            result = k_tray_out_of_range;
            to = from;
        } else if (netplay) {
            result = k_tray_netplay;
            to = from;
        } else if (t == 0) {
            debug_force_cd_reinsert();
            to = from;
        } else {
            const int ok = cdrom_disc_select(t);
            // Read back instead of assumed to be t, so the log shows the real selection after a
            // failed open too.
            to = cdrom_disc_selected();
            if (!ok) {
                dropped = psx_rewind_discard_history();
                result = k_tray_open_failed;
            } else if (t == from) {
                // Reopening the disc already selected keeps the rewind history and does not call
                // the hook.
                psx_savestate_menu_note_slots_changed();
            } else {
                dropped = psx_rewind_discard_history();
                psx_savestate_menu_note_slots_changed();
                if (auto hook = s_hook.load(std::memory_order_acquire))
                    hook(s_hook_ctx.load(std::memory_order_acquire), t, cdrom_disc_roster_path(t));
            }
        }
    }
    log_event(origin, t, from, to, result, dropped);
    return result;
}

int psx_disc_tray_auto_poll(int d, int enabled) {
    // A different d starts a new episode with a fresh attempt, so polling 3, 3, 3 tries once even
    // if that try fails. A d of 0 or less also ends the episode.
    if (d != s_episode_disc) {
        s_episode_disc = d;
        s_attempted = 0;
    }
    if (d <= 0 || !enabled || s_attempted) return -1;
    if (cdrom_disc_roster_count() >= 2 && d == cdrom_disc_selected()) return -1;
    s_attempted = 1;
    return psx_disc_tray_cycle(d, k_tray_auto);
}

void psx_disc_tray_set_host_hook(void* context, void (*hook)(void*, int, const char*)) {
    // The context is stored before the hook, so a thread that loads the new hook also sees its
    // context.
    s_hook_ctx.store(hook ? context : nullptr, std::memory_order_release);
    s_hook.store(hook, std::memory_order_release);
}

void psx_disc_tray_reset_session() {
    s_attempted = 0;
    s_episode_disc = 0;
}

u64 psx_disc_tray_log(const PsxDiscTrayEvent** ring) {
    if (ring) *ring = s_log;
    return s_log_total;
}

const char* psx_disc_tray_result_name(int result) {
    switch (result) {
        case 0: return "ok";
        case 1: return "no_roster";
        case 2: return "out_of_range";
        case 3: return "netplay";
        case 4: return "open_failed";
        default: return "unknown";
    }
}

const char* psx_disc_tray_origin_name(int origin) {
    switch (origin) {
        case 1: return "menu";
        case 2: return "hotkey_reinsert";
        case 3: return "debug_select";
        case 4: return "debug_reinsert";
        case 5: return "debug_menu";
        case 6: return "auto";
        default: return "unknown";
    }
}
