// The plugin programming interface: guest memory and allocation, the HD texture calls, named
// commands and counters for the debug server, widescreen and HUD tagging, and the host-driven
// fan-outs to the plan's plugins (vblank, disc request).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/texpack/hd_textures.h"

using HalcyneV4::mod_runtime_internal::state;
namespace ph = HalcyneV4::plugin_host;

namespace psx {

// The name is copied into the slot, so the registrant's string may go away afterwards. The array
// has room for 63 characters and the terminator.
struct ModCommandSlot {
    char name[64];
    PsxModCommandCallback callback;
};
// Slots fill from the front and the first `count` entries are in use. The mutex covers both
// fields, because commands may be registered on one thread and looked up on another.
struct ModCommandRegistry {
    std::mutex mutex;
    int count = 0;
    ModCommandSlot slots[16] = {};
};
ModCommandRegistry mod_command_registry;

}  // namespace psx

namespace {

// The name is a borrowed pointer, so the text given for a new counter must stay alive and
// unchanged for as long as the slot is in use.
struct ModCounterSlot {
    // Published by the release store of g_mod_counter_count; read by the debug server's thread.
    const char* name;
    std::atomic<u64> count;
    std::atomic<u64> last_frame;
};
ModCounterSlot g_mod_counters[128];
std::atomic<int> g_mod_counter_count{0};
// Sums the amounts that found no slot, not the number of refused names: two refused adds of 40 and
// 2 leave 42.
std::atomic<u64> g_mod_counter_overflow{0};
// Serves as the frame stamp for counters. It keeps running across the test reset, so stamps are
// meaningful as differences rather than absolute values.
std::atomic<u64> g_mod_vblanks{0};

bool in_host_output() { return ph::host_output_scope() != 0; }

// Writes vanish in the host-output scope, and for a host-output plugin under a netplay plan.
bool writes_dropped() {
    // The scope covers every caller while a host-output hook runs. The check below it catches a
    // host-output plugin called by another route, where the scope depth is zero.
    if (in_host_output()) return true;
    const auto& s = state();
    return s.netplay_plan_active && s.current_plugin && s.current_plugin->host_output;
}

// Reads the aligned word without a bus read and cuts the wanted lane out of it, lowest address in
// the lowest bits. For a half at 0x80001002 with shift mask 2, the word 0x11223344 is shifted by
// 16 and gives 0x1122. An address that cannot be peeked reads as 0.
u32 api_peek(u32 address, u32 shift_mask, u32 value_mask) {
    u32 w = 0;
    if (!psx_peek_word(address & ~3u, &w)) return 0;
    return (w >> ((address & shift_mask) * 8)) & value_mask;
}

bool plan_ready() {
    const auto& s = state();
    return s.initialized && s.committed_plan.valid;
}

// The count rises before the plan is checked, so counter stamps advance even when no plugin is
// called. Plugins then run in plan order, each as the current plugin and with no CPU state, which
// makes psx_mod_finish_function refuse any CPU they pass.
void mod_vblank() {
    g_mod_vblanks.fetch_add(1, std::memory_order_relaxed);
    const auto& s = state();
    if (!plan_ready() || s.netplay_plan_active) return;
    for (const HalcyneV4::ModResolution::Plugin& p : s.committed_plan.plugins)
        ph::call_as(&p, nullptr, [&] { HalcyneV4::mod_invoke_vblank_plugin(p.id); });
}

// Declared ahead because the hook installer takes its address before the definition further down.
void counter_add(const char* name, u32 amount);

}  // namespace

// Vblanks are counted from the first on, whether or not a plan is in force.
void mod_plugin_api_install_hooks() {
    g_psx_mod_hooks.on_vblank = mod_vblank;
    g_psx_mod_hooks.counter_add = counter_add;
}

namespace HalcyneV4::plugin_host {

DiscRequestProvider& disc_request_provider() {
    // One slot for the whole process, handed out by reference so that callers can both read and
    // replace it.
    static DiscRequestProvider provider;
    return provider;
}

// Clears names as well as counts, so no slot keeps a pointer to text owned by an earlier test. The
// counter part takes no lock and expects that nothing adds or takes a snapshot meanwhile.
void counters_reset_for_tests() {
    for (ModCounterSlot& c : g_mod_counters) {
        c.name = nullptr;
        c.count.store(0);
        c.last_frame.store(0);
    }
    g_mod_counter_count.store(0);
    g_mod_counter_overflow.store(0);
    std::lock_guard<std::mutex> lock(psx::mod_command_registry.mutex);
    psx::mod_command_registry.count = 0;
    for (psx::ModCommandSlot& slot : psx::mod_command_registry.slots) slot = {};
}

}  // namespace HalcyneV4::plugin_host

int psx_mod_game_started() { return fntrace_is_game_started() ? 1 : 0; }

// In the host-output scope the guest reads become peeks, and the shift mask selects the lane: 3
// for a byte, 2 for a half, 0 for a whole word.
u32 psx_mod_read_byte(u32 address) { return in_host_output() ? api_peek(address, 3u, 0xFFu) : psx_read_byte(address); }
u32 psx_mod_read_half(u32 address) {
    return in_host_output() ? api_peek(address, 2u, 0xFFFFu) : psx_read_half(address);
}
u32 psx_mod_read_word(u32 address) {
    return in_host_output() ? api_peek(address, 0u, 0xFFFFFFFFu) : psx_read_word(address);
}
void psx_mod_read_words(u32 address, u32 count, u32* out) {
    if (!in_host_output()) return psx_read_words(address, count, out);
    // Each word is peeked on its own, so an unreadable one gives 0 without stopping the rest.
    for (u32 i = 0; i < count; ++i) out[i] = api_peek(address + 4 * i, 0u, 0xFFFFFFFFu);
}
void psx_mod_write_byte(u32 address, u32 value) {
    if (!writes_dropped()) psx_host_write_byte(address, value);
}
void psx_mod_write_half(u32 address, u32 value) {
    if (!writes_dropped()) psx_host_write_half(address, value);
}
void psx_mod_write_word(u32 address, u32 value) {
    if (!writes_dropped()) psx_host_write_word(address, value);
}
void psx_mod_write_code_word(u32 address, u32 word) {
    // Leaves before the marking too, so a dropped write does not flag memory that has not changed.
    if (writes_dropped()) return;
    psx_host_write_word(address, word);
    // The range is given as a physical address, hence the mask, and covers the four bytes just
    // stored.
    dirty_ram_mark_executable_range(address & ph::k_phys_mask, 4);
}
// A caller must be ready for 0, which is the fixed answer in the host-output scope.
u32 psx_mod_alloc_guest_memory(u32 size, u32 alignment) {
    return in_host_output() ? 0 : psx_mod_memory_alloc(size, alignment);
}
u32 psx_mod_alloc_gpu_dma_memory(u32 size, u32 alignment) {
    return in_host_output() ? 0 : psx_mod_gpu_dma_memory_alloc(size, alignment);
}

// The resource id is resolved for the plugin being called, so this has to run inside a plugin
// call; without a current plugin the lookup fails and 0 is returned. A failure of either step is
// reported on stderr.
int psx_mod_set_hd_texture_pack(const char* resource_id, int replacements, int dump) {
    char path[4096];
    if (!resource_id || !*resource_id || !psx_mod_current_resource_path(resource_id, path, sizeof path)) {
        std::fputs("halcyne: HD textures require a selected pack folder\n", stderr);
        return 0;
    }
    char error[512] = {};
    if (!gpu_hd_textures_configure(path, replacements, dump, error, sizeof error)) {
        std::fprintf(stderr, "halcyne: HD textures: %s\n", error);
        return 0;
    }
    std::printf("halcyne: HD textures: %s (replacements %s, dumping %s)\n", path, replacements ? "on" : "off",
                dump ? "on" : "off");
    std::fflush(stdout);
    return 1;
}

int psx_mod_set_hd_texture_dump(int enabled) {
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // A missing or empty root means that no pack is active, so there is nowhere to dump to.
    if (!diag.root || !*diag.root) return 0;
    gpu_hd_textures_set_dump_enabled(enabled);
    return 1;
}

int psx_mod_reload_hd_texture_pack() {
    char error[512] = {};
    // A nonzero result is passed on as it is; the error text is printed just for zero.
    if (const int result = gpu_hd_textures_reload(error, sizeof error)) return result;
    std::fprintf(stderr, "halcyne: HD textures: %s\n", error);
    return 0;
}

int psx_mod_register_command(const char* name, PsxModCommandCallback callback) {
    if (!name || !*name || !callback) return 0;
    const size_t length = std::strlen(name);
    // 63 characters is the longest name that fits with its terminator. A longer one is refused
    // rather than cut, since two cut names could become equal.
    if (length >= 64) return 0;
    auto& r = psx::mod_command_registry;
    std::lock_guard<std::mutex> lock(r.mutex);
    // The search comes before the capacity test, so a known name can get a new callback even when
    // all 16 slots are taken.
    for (int i = 0; i < r.count; ++i)
        if (std::strcmp(r.slots[i].name, name) == 0) {
            r.slots[i].callback = callback;
            return 1;
        }
    if (r.count >= 16) return 0;
    std::memcpy(r.slots[r.count].name, name, length + 1);
    r.slots[r.count].callback = callback;
    ++r.count;
    return 1;
}

// Returns the callback's own result, or -1 when there is no usable reply buffer or no such
// command. Null and empty arguments look the same to the callback.
int psx_mod_run_command(const char* name, const char* argument, char* reply, int capacity) {
    if (!reply || capacity <= 0) return -1;
    PsxModCommandCallback callback = nullptr;
    {
        // The lock is held just long enough to copy the callback. Calling it under the lock would
        // deadlock a command that registers or runs another one, as std::mutex is not recursive.
        auto& r = psx::mod_command_registry;
        std::lock_guard<std::mutex> lock(r.mutex);
        for (int i = 0; name && i < r.count; ++i)
            if (std::strcmp(r.slots[i].name, name) == 0) callback = r.slots[i].callback;
    }
    // Done before the unknown-name return, so the caller sees an empty reply instead of stale
    // text.
    reply[0] = '\0';
    if (!callback) return -1;
    const int result = callback(argument ? argument : "", reply, static_cast<u32>(capacity));
    // Ends the reply even if the callback filled the whole buffer; with a capacity of 16, at most
    // 15 characters remain.
    reply[capacity - 1] = '\0';
    return result;
}

namespace {

// Finds the counter by name or takes the next free slot. The count is loaded and later stored as
// `used + 1` without a compare-exchange, so adds must come from one thread at a time; the snapshot
// may run on another.
void counter_add(const char* name, u32 amount) {
    if (!name || !*name) return;
    const int used = g_mod_counter_count.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i) {
        ModCounterSlot& c = g_mod_counters[i];
        // Equal pointers settle the usual repeat call cheaply; the text comparison joins equal
        // names that live at different addresses.
        if (c.name == name || std::strcmp(c.name, name) == 0) {
            c.count.fetch_add(amount, std::memory_order_relaxed);
            c.last_frame.store(g_mod_vblanks.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return;
        }
    }
    // Reached after the search, so counters that already have a slot go on counting when the table
    // is full.
    if (used >= 128) {
        g_mod_counter_overflow.fetch_add(amount, std::memory_order_relaxed);
        return;
    }
    ModCounterSlot& c = g_mod_counters[used];
    c.name = name;
    c.count.store(amount, std::memory_order_relaxed);
    c.last_frame.store(g_mod_vblanks.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Stored last and with release order: a reader that acquires the new count also sees the name
    // and the first values written above.
    g_mod_counter_count.store(used + 1, std::memory_order_release);
}

}  // namespace

// Returns the number of slots in use even if it exceeds `capacity`, so a caller can tell that its
// arrays were too small. Any output pointer may be null. Values are loaded one by one, so adds
// made meanwhile can show in some entries and not in others.
int psx_mod_counters_snapshot(const char** names, u64* counts, u64* last_frames, int capacity, u64* overflow) {
    const int used = g_mod_counter_count.load(std::memory_order_acquire);
    for (int i = 0; i < used && i < capacity; ++i) {
        if (names) names[i] = g_mod_counters[i].name;
        if (counts) counts[i] = g_mod_counters[i].count.load(std::memory_order_relaxed);
        if (last_frames) last_frames[i] = g_mod_counters[i].last_frame.load(std::memory_order_relaxed);
    }
    if (overflow) *overflow = g_mod_counter_overflow.load(std::memory_order_relaxed);
    return used;
}

int psx_mod_widescreen_x_margin() { return psx_ws_x_margin(); }
int psx_mod_widescreen_view_x_margin() { return gpu_ws_configured_x_reveal(); }
int psx_mod_set_widescreen_view_anchor(int enable, int anchor) { return gpu_ws_set_manual_view_anchor(enable, anchor); }
void psx_mod_tag_hud_primitive(u32 packet, int flag) { gpu_ws_tag_hud_primitive(packet, flag); }
void psx_mod_anchor_hud_primitive(u32 packet, int value) { gpu_ws_tag_hud_prim(packet, value); }
void psx_mod_anchor_hud_primitive_projected(u32 packet, int value) { gpu_ws_tag_hud_prim_projected(packet, value); }
int psx_mod_set_gte_sxy_tracking(int enable) { return gpu_ws_set_gte_sxy_tracking(enable); }
int psx_mod_gte_sxy_recent(int x, int y) { return gpu_ws_gte_sxy_recent(x, y); }
void psx_mod_tag_screen_mask_quad(u32 packet) { gpu_ws_tag_screen_mask_quad(packet); }
void psx_mod_tag_reveal_edge_quad(u32 packet, u32 value) {
    // Keeps the low two bits, so the value passed on is 0 to 3; 6 becomes 2.
    gpu_ws_tag_reveal_edge_quad(packet, static_cast<int>(value & 3u));
}
void psx_mod_tag_radial_screen_mask_quad(u32 packet, float value) { gpu_ws_tag_radial_screen_mask_quad(packet, value); }
void psx_mod_tag_world_primitive(u32 packet, int flag) { gpu_ws_tag_world_primitive(packet, flag); }
void psx_mod_tag_feedback_rect(u32 packet) { gpu_ws_tag_feedback_rect(packet); }
int psx_mod_set_adaptive_backdrop_preload(int enable) { return gpu_ws_set_adaptive_backdrop_preload(enable); }
u32 psx_mod_display_width() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return static_cast<u32>(info.width);
}
u32 psx_mod_display_height() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return static_cast<u32>(info.height);
}

// Null clears the slot unconditionally. A provider is taken just from a plugin during activation,
// with a plan in force and no netplay; otherwise the call is ignored and the earlier provider
// stays.
void psx_mod_set_disc_request_provider(int (*provider)(int* insert)) {
    ph::DiscRequestProvider& slot = ph::disc_request_provider();
    if (!provider) {
        slot = {};
        return;
    }
    const auto& s = state();
    if (!plan_ready() || !s.activating || !s.current_plugin || s.netplay_plan_active || psx_netplay_active()) return;
    // The owner is stored as a pointer and later becomes the current plugin for the callback, so
    // it must stay valid as long as the provider does.
    slot = {provider, s.current_plugin};
}

int mod_runtime_disc_request(int* request) {
    if (!request) return 0;
    *request = 0;
    // Works on a copy, so a callback that clears or replaces the slot does not affect the call in
    // progress.
    const ph::DiscRequestProvider provider = ph::disc_request_provider();
    if (!provider.callback || !plan_ready() || state().netplay_plan_active || psx_netplay_active() ||
        !psx_mod_game_started())
        return 0;
    return ph::call_as(provider.owner, nullptr, [&] { return provider.callback(request); });
}
