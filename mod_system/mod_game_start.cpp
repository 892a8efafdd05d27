/*
 * Writes the committed plan's executable patches into the emulated machine's RAM, at game start
 * and again after a savestate restore. install_dispatch_slot arms a hook; when the entry address
 * is dispatched, the hook removes itself, checks the plan's guards, and then writes or refuses. A
 * restore repeats the writes and then calls the plan's plugins. Both paths share the object behind
 * state(), where main_writes_handled and main_writes_refused record how game start ended.
 */
#include <cstdio>
#include <cstring>
#include <map>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"

namespace HalcyneV4 {
namespace {

using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;

// Dropping the top three bits makes mirror addresses compare equal: 0x80010000 and 0xA0010000 both
// become 0x00010000.
constexpr std::uint32_t k_physical = 0x1FFFFFFFu;

void write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) psx_host_write_byte(address + static_cast<std::uint32_t>(i), bytes[i]);
    dirty_ram_mark_executable_range(address & k_physical, static_cast<std::uint32_t>(bytes.size()));
}

void apply_main_write(const ModResolution::Write& w) {
    const std::uint32_t address = static_cast<std::uint32_t>(w.address);
    if (w.fields.empty()) {
        write_bytes(address, w.replace);
        return;
    }
    for (const ModResolution::Write::Field& f : w.fields)
        write_bytes(address + static_cast<std::uint32_t>(f.offset), f.bytes);
}

bool is_main(const ModResolution::Write& w) { return w.target == ModPatchTarget::main_exe; }

// The first guarded byte that holds neither its stock value nor (with `owned`) a value the plan
// itself writes there; false when there is none.
bool first_bad_guard(const ModResolution& plan, const std::map<std::uint32_t, std::uint8_t>* owned,
                     std::uint32_t& bad) {
    for (const ModResolution::Write& w : plan.writes) {
        if (!is_main(w)) continue;
        for (size_t i = 0; i < w.guard.size(); ++i) {
            const std::uint32_t address = static_cast<std::uint32_t>(w.address) + static_cast<std::uint32_t>(i);
            const std::uint8_t byte = static_cast<std::uint8_t>(psx_read_byte(address));
            if (byte == w.guard[i]) continue;
            // On a restore a byte may also hold its patched value. With guard 11 12 and
            // replacement 21 22, RAM 21 12 passes, while 21 33 fails at the second byte.
            if (owned) {
                const auto it = owned->find(address);
                if (it != owned->end() && it->second == byte) continue;
            }
            bad = address;
            return true;
        }
    }
    return false;
}

// Nothing written here is undone, so where guards are checked, the whole plan is checked first; a
// mismatch found halfway would leave earlier writes in RAM. The count covers executable writes,
// not disc writes.
size_t apply_main_writes(const ModResolution& plan) {
    size_t applied = 0;
    for (const ModResolution::Write& w : plan.writes) {
        if (!is_main(w)) continue;
        apply_main_write(w);
        ++applied;
    }
    return applied;
}

// The entry the installed hook waits for: every other dispatch returns after one compare.
std::uint32_t s_hook_entry = 0;

// The machine's dispatch hook: the game-start check runs at the first dispatch of the entry.
void game_start_dispatch(u32 pc) {
    if ((pc & k_physical) != s_hook_entry) return;
    RuntimeMods& s = state();
    // The live entry address is compared as well, because s_hook_entry is a copy from the time the
    // hook was installed.
    if (!s.initialized || s.main_writes_handled || (pc & k_physical) != s.entry_address) return;
    // Set before the guards are checked, so a refusal is final too and later dispatches do not try
    // again.
    s.main_writes_handled = true;
    g_psx_mod_hooks.on_dispatch = nullptr;  // nothing left to do in this launch
    const ModResolution& plan = s.committed_plan;
    std::uint32_t bad = 0;
    if (first_bad_guard(plan, nullptr, bad)) {
        s.main_writes_refused = true;
        std::fprintf(stderr, "halcyne: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     plan.fingerprint.c_str(), bad);
        return;
    }
    apply_main_writes(plan);
    if (!plan.writes.empty()) std::printf("halcyne: applied mod plan %s\n", plan.fingerprint.c_str());
}

}  // namespace

// Has to run again after the entry address changes, or the hook keeps waiting for the old one.
void mod_runtime_internal::install_dispatch_slot(bool on) {
    const RuntimeMods& s = state();
    s_hook_entry = s.entry_address;
    g_psx_mod_hooks.on_dispatch = on && s.initialized && !s.main_writes_handled ? game_start_dispatch : nullptr;
}

void mod_runtime_on_savestate_loaded() {
    RuntimeMods& s = state();
    if (!s.initialized || !s.committed_plan.valid || s.netplay_plan_active) return;
    // The guards failed at game start: the restored RAM must not get writes over them either.
    if (s.main_writes_refused) return;
    const ModResolution& plan = s.committed_plan;
    // Once game start has applied the plan, the writes are repeated without a guard check,
    // whatever the restored RAM holds.
    if (!s.main_writes_handled) {
        std::map<std::uint32_t, std::uint8_t> owned;
        // Later writes replace earlier map entries, so an overlapped byte is owned with the value
        // that apply_main_writes leaves last.
        for (const ModResolution::Write& w : plan.writes) {
            if (!is_main(w)) continue;
            const std::uint32_t base = static_cast<std::uint32_t>(w.address);
            if (w.fields.empty()) {
                for (size_t i = 0; i < w.replace.size(); ++i) owned[base + static_cast<std::uint32_t>(i)] = w.replace[i];
            } else {
                for (const ModResolution::Write::Field& f : w.fields)
                    for (size_t i = 0; i < f.bytes.size(); ++i)
                        owned[base + static_cast<std::uint32_t>(f.offset + i)] = f.bytes[i];
            }
        }
        std::uint32_t bad = 0;
        if (first_bad_guard(plan, &owned, bad)) {
            std::fprintf(stderr,
                         "halcyne: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                         plan.fingerprint.c_str(), bad);
            // main_writes_handled stays false and the hook stays as it was, so a later dispatch of
            // the entry checks again, then against the stock values alone.
            return;
        }
    }
    const size_t applied = apply_main_writes(plan);
    s.main_writes_handled = true;
    g_psx_mod_hooks.on_dispatch = nullptr;
    for (const ModResolution::Plugin& p : plan.plugins) {
        // Points into the committed plan for the length of the call, so the plan has to stay in
        // place while the plugin runs.
        s.current_plugin = &p;
        mod_invoke_savestate_plugin(p.id);
        s.current_plugin = nullptr;
    }
    if (applied > 0) std::printf("halcyne: reapplied mod plan %s after savestate restore\n", plan.fingerprint.c_str());
}

}  // namespace HalcyneV4

void mod_runtime_enable_disc_patches() {
    HalcyneV4::mod_runtime_internal::state().disc_patches_enabled = true;
    HalcyneV4::mod_runtime_internal::install_disc_slots(true);
}

int mod_runtime_snapshot_package_active(const char* name) {
    const HalcyneV4::mod_runtime_internal::RuntimeMods& s = HalcyneV4::mod_runtime_internal::state();
    if (!name || !s.initialized || !s.committed_plan.valid || s.netplay_plan_active) return 0;
    // In a netplay session with a profile, the profile's id alone decides; without a profile the
    // committed packages are searched.
    if (psx_mod_netplay_is_active()) {
        if (const PSXModNetplayProfile* profile = psx_mod_netplay_profile())
            return profile->id && std::strcmp(profile->id, name) == 0 ? 1 : 0;
    }
    for (const HalcyneV4::ModPackage* p : s.committed_plan.packages)
        if (p && p->id == name) return 1;
    return 0;
}
