// Loader start-up: once per process, on the start-up worker before the guest runs. Until it
// finishes the loader is inactive: dispatch declines and publication prepares nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/env.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/host_clock.h"

// Brings the native overlay loader up from its cache and its environment settings. Initialisation
// runs a fixed sequence: tables, cache location, shards, environment, image warming, hooks, and
// last the active flag, so code that tests the flag meets a fully built loader. The environment
// values land in the settings object defined here and in the interrupt knobs that the timing code
// reads on its checks. Applying them is a function of its own, which initialisation calls after
// the shards have been scanned.
OverlaySettings g_overlay_settings{};

namespace {

// Set: present, not empty, not starting with "0".
bool env_set(const char* name) { return psx_env_flag(name, false); }

// Unsigned with automatic base ("0x" hexadecimal, a leading "0" octal, else decimal).
u32 env_number(const char* text) { return static_cast<u32>(std::strtoul(text, nullptr, 0)); }

// Treats an empty variable like an unset one, so callers only test for null.
const char* env_text(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v ? v : nullptr;
}

// Takes numbers separated by spaces, tabs or commas. For "0x80010000, foo 16" it adds 0x80010000,
// skips foo and adds 16. With 16abc the number ends at the a, and abc is then skipped as a word.
void seed_block_list(const char* text) {
    int seeded = 0;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end == p) {
            // Not a number: skip the word.
            while (*p && *p != ' ' && *p != '\t' && *p != ',') ++p;
            continue;
        }
        p = end;
        // Zero is dropped, so the list cannot seed address 0.
        if (v == 0) continue;
        // The list size before the add is the yardstick: a result above it counts as a new entry.
        // 0xFFFFFFFF has to be excluded by itself, because it would also compare as larger.
        const u32 before = overlay_loader_native_block_list(nullptr, 0);
        const u32 r = overlay_loader_native_block_add(static_cast<u32>(v));
        if (r != 0xFFFFFFFFu && r > before) ++seeded;
    }
    overlay_loader_log("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", seeded, seeded == 1 ? "y" : "ies",
                       text);
}

}  // namespace

void overlay_loader_apply_env_settings() {
    g_overlay_settings.perf_diag = env_set("PSX_RUNTIME_PERF_DIAG") ? 1 : 0;
    overlay_loader_set_hot_table(g_overlay_settings.perf_diag);
    const char* warm = psx_env_str("PSX_OVERLAY_IMAGE_WARM");
    // Warming stays on when the variable is unset or empty; only a value starting with 0, N or n
    // turns it off. env_set would give the opposite default.
    g_overlay_settings.image_warm = !(warm && (warm[0] == '0' || warm[0] == 'N' || warm[0] == 'n'));

    if (const char* v = env_text("PSX_NATIVE_BLOCK")) seed_block_list(v);
    if (env_set("PSX_OVERLAY_NATIVE_OFF")) {
        overlay_loader_set_native_exec(0);
        overlay_loader_log("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    // A rate limit of 0 means that no check passes. This setting wins over the rate limit below,
    // which is read only when it is absent.
    if (env_set("PSX_OVERLAY_IRQ_SUPPRESS")) {
        overlay_loader_set_irq_suppress(1, 0);
        overlay_loader_log("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else if (const char* v = env_text("PSX_OVERLAY_IRQ_RATELIMIT")) {
        u32 n = env_number(v);
        // With 0 the knob would suppress every check, so it becomes 1: calls % 1 is 0 each time
        // and nothing is held back by the rate.
        if (n == 0) n = 1;
        overlay_loader_set_irq_suppress(1, n);
        overlay_loader_log("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", n);
    }
    // A value that parses to 0 switches the budget off, since budget_allows then passes at once.
    if (const char* v = env_text("PSX_OVERLAY_IRQ_BUDGET")) {
        const u32 n = env_number(v);
        overlay_loader_set_irq_budget(n);
        overlay_loader_log("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", n);
    }
    if (env_set("PSX_OVERLAY_IRQ_NO_CDROM")) {
        g_overlay_irq.cdrom_only = 1;
        overlay_loader_log("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (env_set("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        g_overlay_irq.defer_cdrom = 1;
        overlay_loader_log("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (env_set("PSX_OVERLAY_IRQ_POST_PUMP")) {
        g_overlay_irq.post_pump = 1;
        // All ones means that no check has run yet, so a budget cannot hold back the first pump.
        g_overlay_irq.last_check_cycle = ~0ull;
        overlay_loader_log("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (env_set("PSX_OVERLAY_DIFF")) {
        g_overlay_settings.diff_mode = 1;
        overlay_loader_log("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    if (const char* v = env_text("PSX_OVERLAY_DIFF_ADDR")) {
        g_overlay_settings.diff_addr = env_number(v);
        overlay_loader_log("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", g_overlay_settings.diff_addr);
    }
}

void overlay_loader_init(const char* cache_root, const char* game_id, u32 config_hash) {
    OverlayLoaderState& s = g_overlay_loader;
    // A repeated call does nothing once the loader is active.
    if (s.active) return;
    g_overlay_settings.perf_diag = env_set("PSX_RUNTIME_PERF_DIAG") ? 1 : 0;
    overlay_loader_ensure_tables();
    overlay_dispatch_reset();  // empty range lookup cache and miss cache
    overlay_loader_set_cache_location(cache_root, game_id, config_hash);
    // Uses the root and game id stored by the line before, so the location has to be set first.
    ds_init(s.cache_root.c_str(), s.game_id.c_str());
    overlay_loader_fill_callbacks();
    scan_cache_dir();
    load_bios_resident_shards();
    overlay_loader_apply_env_settings();
    // The warm flag is settled by the environment pass above. Warming is due five seconds from now
    // on the host's monotonic clock.
    if (g_overlay_settings.image_warm) overlay_image_warm_start(psx_host_mono_ms() + 5000);
    overlay_loader_install_native_hooks();
    s.active = 1;
}

// The start-up worker's call: the block list answers a count the worker has no use for.
void overlay_loader_native_block_add_op(u32 address) { overlay_loader_native_block_add(address); }
