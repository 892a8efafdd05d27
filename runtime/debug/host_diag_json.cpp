#include "runtime/debug/host_diag_json.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/common/env.h"
#include "runtime/common/text_out.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/host/host_overlay.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/host_clock.h"
#include "runtime/savestate/savestate.h"

PsxMenuBridge g_menu_bridge{};
OpenxrReadyLoadRequest g_openxr_ready_load_request{0, 0, 0, -1, nullptr};
u64 g_openxr_ready_execution_generation = 1;

namespace {

using ull = unsigned long long;

int finish(char* buffer, size_t size, int n) {
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

u64 real_now_ms() { return psx_host_mono_ms(); }

const OpenxrReadySources k_real_sources = {psx_openxr_stats, savestate_get_status, savestate_status_json, real_now_ms};
const OpenxrReadySources* s_src = &k_real_sources;

struct LoadState {
    u64 execution;
    u64 last_sequence;
    u32 status_generation;
    bool expected, seen, done, succeeded;
    int slot;
    const char* error;
};

struct Receipt {
    bool initialised, requested, published;
    std::string path;
    u64 retry_at_ms;
    u64 submission_floor;
    u64 session_generation;
    u64 execution;
    LoadState load;
} s_rx{};

void reset_load(LoadState* l) {
    const bool expected = l->expected;
    *l = LoadState{};
    l->expected = expected;
    l->done = !expected;
    l->slot = -1;
    l->execution = g_openxr_ready_execution_generation;
}

void absorb_request(LoadState* l) {
    const OpenxrReadyLoadRequest& q = g_openxr_ready_load_request;
    if (!l->expected || q.sequence == 0 || q.execution_generation != l->execution || q.sequence == l->last_sequence)
        return;
    l->last_sequence = q.sequence;
    l->seen = true;
    l->slot = q.slot;
    l->status_generation = q.status_generation;
    l->error = q.error;
    if (q.error) {
        l->done = true;
        l->succeeded = false;
    }
}

// PSX_LOAD_SLOT: unset or empty expects no load; a slot 0..11 expects one; anything else expects
// one that is recorded at once as invalid.
void read_load_slot() {
    LoadState& l = s_rx.load;
    l = LoadState{};
    l.slot = -1;
    l.execution = g_openxr_ready_execution_generation;
    const char* v = psx_env_str("PSX_LOAD_SLOT");
    if (!v || !*v) {
        l.done = true;
        return;
    }
    l.expected = true;
    // The session's reading of the same text: decimal digits (leading zeros too) up to 11.
    int slot = 0;
    for (const char* p = v; *p && slot >= 0; ++p)
        slot = *p < '0' || *p > '9' || slot * 10 + (*p - '0') > 11 ? -1 : slot * 10 + (*p - '0');
    if (slot < 0) openxr_ready_record_load_request(-1, "state_load_request_invalid");
}

bool publish(u64 frame, int ready, const char* error, const PsxOpenXrStats& xr) {
    char err[96];
    psx_json_escape(error ? error : "", err, sizeof err);
    char state[512];
    if (s_src->savestate_json(state, sizeof state) < 0) state[0] = '\0';
    char text[2048];
    const int n = std::snprintf(
        text, sizeof text,
        "{\"schema\":2,\"ready\":%d,\"error\":\"%s\",\"frame\":%llu,\"openxr\":{\"session_generation\":%llu,"
        "\"submitted_session_generation\":%llu,\"running\":%u,\"tracking\":%u,\"submitted\":%llu,\"empty\":%llu,"
        "\"failures\":%llu},\"savestate\":{%s}}\n",
        ready, err, static_cast<ull>(frame), static_cast<ull>(xr.session_generation),
        static_cast<ull>(xr.submitted_session_generation), static_cast<unsigned>(xr.running),
        static_cast<unsigned>(xr.tracking), static_cast<ull>(xr.frames_submitted),
        static_cast<ull>(xr.empty_submissions), static_cast<ull>(xr.failures), state);
    std::string why;
    if (n > 0 && static_cast<size_t>(n) < sizeof text &&
        psx::atomic_write_file(s_rx.path, std::string_view(text, static_cast<size_t>(n)), &why)) {
        s_rx.published = true;
        return true;
    }
    if (why.empty()) why = "receipt too long";
    s_rx.retry_at_ms = s_src->now_ms() + 1000;
    std::fprintf(stderr, "halcyne: cannot publish OpenXR startup receipt '%s': %s\n", s_rx.path.c_str(), why.c_str());
    return false;
}

}  // namespace

int psx_debug_menu_host_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    std::lock_guard<std::mutex> lock(g_menu_bridge.mutex);
    const PsxMenuBridge& b = g_menu_bridge;
    const PsxMenuProvider* provider = b.attached ? b.attached : psx_menu_provider();
    char name[128];
    psx_json_escape(provider && provider->name ? provider->name : "", name, sizeof name);
    const int open = provider && provider->is_open ? provider->is_open(provider->user) : 0;
    const int n = std::snprintf(
        buffer, size,
        "\"provider\":\"%s\",\"attached\":%d,\"default_selection\":%d,\"open\":%d,\"paused\":%d,\"pause_depth\":%d,"
        "\"ui_capture\":%d,\"netplay\":%d,\"internal_resolution\":%d,\"fullscreen\":%d,\"render_thread\":%d,"
        "\"frame_generation\":%d,\"disc_count\":%d,\"disc_mounted\":%d",
        name, b.attached ? 1 : 0, b.default_selection, open ? 1 : 0, b.paused, psx_host_pause_depth(),
        psx_host_ui_capture_active(), b.netplay, b.video.internal_resolution, b.video.fullscreen,
        b.video.render_thread, b.video.frame_generation, psx_disc_tray_disc_count(),
        psx_disc_tray_mounted_disc());
    return finish(buffer, size, n);
}

int stack_profile_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const int seq = g_stack_prof_seq;
    const int count = seq < k_stack_prof_entries ? seq : k_stack_prof_entries;
    int n = std::snprintf(
        buffer, size, "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[",
        g_stack_frame_now, static_cast<unsigned>(g_stack_used_now_kb), static_cast<unsigned>(g_stack_used_max_kb),
        static_cast<unsigned>(k_stack_prof_stride), static_cast<unsigned>(count));
    if (n < 0 || static_cast<size_t>(n) >= size) return finish(buffer, size, n);
    size_t len = static_cast<size_t>(n);
    for (int i = 0; i < count; ++i) {
        if (size - len < 48) break;
        const StackProfSample& s = g_stack_prof[(seq - count + i) % k_stack_prof_entries];
        const int m = std::snprintf(buffer + len, size - len, "%s{\"f\":%u,\"kb\":%u}", i ? "," : "", s.frame, s.kb);
        if (m < 0 || static_cast<size_t>(m) >= size - len) break;
        len += static_cast<size_t>(m);
    }
    const int m = std::snprintf(buffer + len, size - len, "]}");
    if (m > 0 && static_cast<size_t>(m) < size - len) len += static_cast<size_t>(m);
    return static_cast<int>(len);
}

void openxr_ready_note_machine_start() {
    if (++g_openxr_ready_execution_generation == 0) g_openxr_ready_execution_generation = 1;
}

void openxr_ready_record_load_request(int slot, const char* error) {
    SavestateStatus st{};
    s_src->savestate_status(&st);
    OpenxrReadyLoadRequest& q = g_openxr_ready_load_request;
    q.slot = slot;
    q.error = error;
    q.sequence = q.sequence == UINT64_MAX ? 1 : q.sequence + 1;
    q.execution_generation = g_openxr_ready_execution_generation;
    q.status_generation = st.generation;
}

void openxr_ready_report_tick(u64 frame) {
    Receipt& r = s_rx;
    if (!r.initialised) {
        r.initialised = true;
        const char* path = psx_env_str("PSX_OPENXR_READY_FILE");
        if (path && *path) {
            std::error_code ec;
            const auto st = std::filesystem::symlink_status(path, ec);
            const char* refusal = nullptr;
            if (ec && st.type() != std::filesystem::file_type::not_found) {
                refusal = "unreadable";
            } else if (std::filesystem::exists(st)) {
                refusal = "existing";
            }
            if (refusal) {
                std::fprintf(stderr, "halcyne: refusing %s OpenXR readiness path '%s'\n", refusal, path);
            } else {
                r.requested = true;
                r.path = path;
            }
        }
        read_load_slot();
        r.execution = g_openxr_ready_execution_generation;
    }
    if (!r.requested) return;

    PsxOpenXrStats xr{};
    s_src->openxr_stats(&xr);
    LoadState& l = r.load;
    if (g_openxr_ready_execution_generation != r.execution) {
        r.execution = g_openxr_ready_execution_generation;
        reset_load(&l);
        r.published = false;
        absorb_request(&l);
        r.submission_floor = xr.frames_submitted;
    }
    absorb_request(&l);
    if (xr.session_generation != 0 && xr.session_generation != r.session_generation) {
        if (r.session_generation != 0) {
            reset_load(&l);
            absorb_request(&l);
        }
        r.session_generation = xr.session_generation;
        r.published = false;
        r.submission_floor = xr.frames_submitted;
    }
    if (l.expected && l.seen && !l.done) {
        SavestateStatus st{};
        s_src->savestate_status(&st);
        if (!st.pending && static_cast<i32>(st.generation - l.status_generation) > 0 && st.last_was_load &&
            st.last_slot == l.slot) {
            l.done = true;
            l.succeeded = st.last_ok != 0;
            r.submission_floor = xr.frames_submitted;
        }
    }

    if (r.published || s_src->now_ms() < r.retry_at_ms) return;
    if (l.expected) {
        if (!l.done) return;
        if (!l.succeeded) {
            publish(frame, 0, l.error ? l.error : "state_load_failed", xr);
            return;
        }
    }
    if (xr.session_generation != 0 && xr.session_generation == xr.submitted_session_generation && xr.enabled &&
        xr.running && xr.frames_submitted > r.submission_floor)
        publish(frame, 1, "", xr);
}

void openxr_ready_set_sources(const OpenxrReadySources* sources) { s_src = sources ? sources : &k_real_sources; }

void openxr_ready_reset_for_tests() {
    s_rx = Receipt{};
    g_openxr_ready_load_request = OpenxrReadyLoadRequest{0, 0, 0, -1, nullptr};
}
