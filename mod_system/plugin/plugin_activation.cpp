// Plugin activation: at every start of the game, the committed plan's plugins are reset, their
// overrides armed, their activation callbacks run and their hooks gathered into the sorted
// tables that dispatch searches.
#include <algorithm>
#include <string>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/pad_ext.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/bus/bus.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/devices/spu.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/host_overlay.h"
#include "runtime/netplay/netplay.h"
#include "runtime/texpack/hd_textures.h"

namespace HalcyneV4::plugin_host {

namespace {

// Empty means the last activation armed its overrides without an error.
// mod_runtime_activation_error hands out a pointer into this string, so that pointer holds only
// until the next activation or reset changes the text.
std::string s_override_activation_error;
// True while build_tables has put mix_plugin_pcm into the sound unit, so that
// clear_function_entry_hooks takes out the overlay only when it was set here.
bool s_mixer_installed = false;
bool s_plan_plugins_active = false;  // a plan plugin may run from vblank or sound mixing

template <class Hook>
void sort_by_address(std::vector<Hook>& table) {
    // Stability is what keeps plan order among hooks that share an address: build_tables appends
    // plugin by plugin, and equal addresses stay in that order. An unstable sort could swap two
    // plugins' hooks on one function.
    std::stable_sort(table.begin(), table.end(), [](const Hook& a, const Hook& b) { return a.address < b.address; });
}

// Activation callbacks may only use the activation-only services while this is alive.
struct ActivationWindow {
    mod_runtime_internal::RuntimeMods& s;
    explicit ActivationWindow(mod_runtime_internal::RuntimeMods& mods) : s(mods) {
        s.activating = true;
        psx_mod_immediate_begin_activation();
    }
    // Runs on an exception from a callback too, so neither the flag nor the immediate window stays
    // open after a failed activation.
    ~ActivationWindow() {
        psx_mod_immediate_end_activation();
        s.activating = false;
    }
    ActivationWindow(const ActivationWindow&) = delete;
    ActivationWindow& operator=(const ActivationWindow&) = delete;
};

bool plan_usable(const mod_runtime_internal::RuntimeMods& s) { return s.initialized && s.committed_plan.valid; }

// Returns a pointer into the plan's own vector, or null when the id is not in the plan. The
// pointer becomes the context of an armed override, so it holds only while that vector is neither
// replaced nor reallocated.
const ModResolution::Plugin* plan_entry(const ModResolution& plan, const std::string& id) {
    for (const ModResolution::Plugin& p : plan.plugins)
        if (p.id == id) return &p;
    return nullptr;
}

// 0 when every override of a plan plugin is armed, else the registration error of the first
// that is not (the name of which goes into `name`).
int arm_overrides(const mod_runtime_internal::RuntimeMods& s, std::string& name) {
    for (FunctionOverridePlugin& r : function_override_plugins()) {
        const ModResolution::Plugin* owner = plan_entry(s.committed_plan, r.plugin_id);
        // Overrides of plugins outside the plan are no error; they are passed over and stay
        // unarmed.
        if (!owner) continue;
        // Under a netplay plan the first override owned by a plan plugin yields 2 without being
        // registered. A plan whose plugins have no overrides still activates there.
        const int error = s.netplay_plan_active
                              ? 2
                              : func_override_add_package_scoped(r.name.c_str(), r.address, r.callback,
                                                                 r.guard_count ? r.guard_words : nullptr, r.guard_count,
                                                                 r.cycles, invoke_package_override,
                                                                 const_cast<ModResolution::Plugin*>(owner));
        // Overrides armed before the failing one are still armed on return, so the caller has to
        // undo them with disarm_overrides.
        if (error != 0) {
            name = r.name;
            return error;
        }
        r.armed = true;
    }
    return 0;
}

void disarm_overrides() {
    func_override_reset_package_armed();
    for (FunctionOverridePlugin& r : function_override_plugins()) r.armed = false;
}

// Only appends, so the tables must have been emptied first. Every hook keeps a pointer to its
// plugin inside `plan`, which therefore has to outlive the tables unchanged.
void build_tables(const ModResolution& plan) {
    auto& entries = active_function_entry_hooks();
    auto& guest = active_guest_functions();
    auto& instructions = active_instruction_hooks();
    for (const ModResolution::Plugin& p : plan.plugins) {
        // Masking makes the mirrors of one function equal: hooks at 0x80013B40 and 0xA0013B40 both
        // land at 0x00013B40. Guest functions and instruction hooks are stored below with the
        // address as registered.
        for (const ModFunctionEntryHook& h : mod_function_entry_hooks(p.id))
            entries.push_back({h.address & k_phys_mask, h.entry, h.filter, &p});
        for (const ModFunctionEntryHook& h : mod_guest_functions(p.id)) guest.push_back({h.address, h.entry, nullptr, &p});
        for (const ModInstructionHook& h : mod_instruction_hooks(p.id))
            instructions.push_back({h.address, h.word, h.instruction, &p, h.memory_address});
        // A plugin has at most one mixing callback. This list is not sorted, so the callbacks mix
        // in plan order.
        if (PsxModPcmCallback pcm = mod_pcm_callback(p.id)) pcm_hooks().push_back({pcm, &p});
    }
    sort_by_address(entries);
    update_function_entry_count();
    sort_by_address(guest);
    g_psx_mod_guest_functions = static_cast<u32>(guest.size());
    sort_by_address(instructions);
    for (const ActiveInstructionHook& h : instructions) g_instruction_filter.add(h.address);
    g_psx_mod_instruction_hooks = static_cast<u32>(instructions.size());
    if (!pcm_hooks().empty()) {
        spu_set_pcm_overlay(mix_plugin_pcm);
        s_mixer_installed = true;
    }
    // Has to be set before the slots are refreshed, because update_machine_slots reads it: a plan
    // plugin with no hook in any table still needs the context slots.
    s_plan_plugins_active = !plan.plugins.empty();
    update_machine_slots();
}

}  // namespace

std::vector<ActiveFunctionEntryHook>& active_function_entry_hooks() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}
std::vector<ActiveFunctionEntryHook>& active_guest_functions() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}
std::vector<ActiveInstructionHook>& active_instruction_hooks() {
    static std::vector<ActiveInstructionHook> table;
    return table;
}
std::vector<PcmHook>& pcm_hooks() {
    static std::vector<PcmHook> list;
    return list;
}
// Hooks of the game itself, not of a plan. clear_function_entry_hooks leaves them alone, so they
// outlast each activation.
std::vector<ActiveFunctionEntryHook>& game_netplay_entry_hooks() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}

// Rebuilds the filter and the count from both entry tables, so it must follow every change to
// either one. One plan hook and one netplay hook give a count of 2.
void update_function_entry_count() {
    g_entry_filter.clear();
    for (const ActiveFunctionEntryHook& h : active_function_entry_hooks()) g_entry_filter.add(h.address);
    for (const ActiveFunctionEntryHook& h : game_netplay_entry_hooks()) g_entry_filter.add(h.address);
    g_psx_mod_function_entry_hooks =
        static_cast<u32>(active_function_entry_hooks().size() + game_netplay_entry_hooks().size());
}

// The callbacks share one buffer in turn, so each one works on what those before it left. call_as
// runs each under its owning plugin.
void mix_plugin_pcm(i16* samples, u32 frames) {
    const auto& hooks = pcm_hooks();
    for (size_t i = 0; i < hooks.size(); ++i)
        call_as(hooks[i].owner, nullptr, [&] { hooks[i].callback(samples, frames); });
}

void override_tables_reset_for_tests();

void reset_for_tests() {
    override_tables_reset_for_tests();
    counters_reset_for_tests();
    disc_request_provider() = {};
    // Must come before clear_function_entry_hooks, which recounts both entry tables; in the other
    // order the count and filter would still hold the netplay hooks.
    game_netplay_entry_hooks().clear();
    clear_function_entry_hooks();
    s_override_activation_error.clear();
    psx_mod_immediate_set_sites(nullptr, 0);
    psx_mod_immediate_reset();
    const ModFunctionEntryContext zero{};
    context_restore(&zero);
    // The slots were already refreshed while clearing the hooks, but the immediate patches have
    // been reset since then.
    update_machine_slots();
}

// Derives each slot from the present tables and counts, with null where nothing is hooked. It
// keeps no state of its own, so it has to be called again after any of its inputs changes.
void update_machine_slots() {
    PsxModHooks& h = g_psx_mod_hooks;
    const bool entries = !active_function_entry_hooks().empty() || !game_netplay_entry_hooks().empty();
    const bool guest = !active_guest_functions().empty();
    const bool instructions = !active_instruction_hooks().empty();
    const bool replacements = replacement_count() > 0;
    h.function_entry = entries ? function_entry : nullptr;
    h.host_output_scope = entries ? host_output_scope : nullptr;
    h.dispatch_guest_function = guest ? dispatch_guest_function : nullptr;
    h.instruction = instructions ? instruction : nullptr;
    h.memory_address = instructions ? memory_address : nullptr;
    h.try_function_replacement = replacements ? try_function_replacement : nullptr;
    h.immediate_patch = g_psx_mod_immediate_live ? immediate_patch : nullptr;
    // Context saving is needed wherever plugin code may run, not just for the table hooks. One
    // armed override, or a plan plugin without hooks, is enough to keep these three slots filled.
    const bool plugin_code = entries || guest || instructions || replacements || func_override_count() > 0 ||
                             s_plan_plugins_active;
    h.function_entry_active = plugin_code ? function_entry_active : nullptr;
    h.entry_context_save = plugin_code ? context_save : nullptr;
    h.entry_context_restore = plugin_code ? context_restore : nullptr;
}

}  // namespace HalcyneV4::plugin_host

namespace HalcyneV4 {

void clear_function_entry_hooks() {
    using namespace plugin_host;
    if (s_mixer_installed) {
        spu_set_pcm_overlay(nullptr);
        s_mixer_installed = false;
    }
    pcm_hooks().clear();
    active_function_entry_hooks().clear();
    // A recount rather than a zero, since the game's netplay hooks remain and must still be found.
    update_function_entry_count();
    active_guest_functions().clear();
    g_psx_mod_guest_functions = 0;
    active_instruction_hooks().clear();
    g_instruction_filter.clear();
    g_psx_mod_instruction_hooks = 0;
    s_plan_plugins_active = false;
    update_machine_slots();
}

}  // namespace HalcyneV4

void mod_runtime_activate_plugins() {
    using namespace HalcyneV4;
    using namespace HalcyneV4::plugin_host;
    HostLaunchTimingScope timing(k_launch_stage_plugin_activation);
    // The resets from here to the plan check run even without a usable plan, so nothing of the
    // last session carries over into a start without plugins.
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    mod_reset_plugin_sessions();
    // The last session's plugins give up the pads: each port they held sees one released frame.
    mod_controller_source_reset();
    mod_pad_transform_reset();
    s_override_activation_error.clear();
    disarm_overrides();
    disc_request_provider() = {};
    psx_projection_reset_session();
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_ram_reset_size_request();
    psx_mod_clear_function_replacements();
    gpu_hd_textures_shutdown();

    mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    // The tables of the last activation stand until the callbacks have run: whatever replaced
    // the plan since then has emptied them.
    if (!plan_usable(s)) return;
    s.disc_extents.clear();
    s.disc_file_patches.clear();
    s.replaced_file_sectors.clear();
    s.cdda_tracks.clear();
    s.stock_sector_count = 0;

    std::string name;
    // Arming comes before the callbacks, so a conflict ends the activation before any plugin code
    // has run in it.
    if (const int error = arm_overrides(s, name)) {
        s_override_activation_error =
            "Cannot arm function override " + name + " (registration error " + std::to_string(error) + ")";
        s.last_error = s_override_activation_error;
        // Later activations now stop at the plan check until the plan is marked valid again.
        s.committed_plan.valid = false;
        disarm_overrides();
        clear_function_entry_hooks();
        return;
    }
    func_override_install();

    {
        // The inner scope closes the window before the tables are built.
        ActivationWindow window(s);
        for (const ModResolution::Plugin& p : s.committed_plan.plugins) {
            HostLaunchTimingScope callback_timing(k_launch_stage_plugin_callback);
            callback_timing.set_package(p.package.c_str());
            callback_timing.set_feature(p.feature.c_str());
            call_as(&p, nullptr, [&] { mod_invoke_activation_plugin(p.id); });
        }
    }

    // The callbacks may have registered further hooks, so the tables are gathered only now. They
    // are emptied first because build_tables appends; a second start of the same plan would
    // otherwise double every hook.
    clear_function_entry_hooks();
    // Checked again because the callbacks ran in between. If the plan is no longer usable, the
    // tables stay empty.
    if (!plan_usable(s)) return;
    build_tables(s.committed_plan);
}

const char* mod_runtime_activation_error() {
    const std::string& e = HalcyneV4::plugin_host::s_override_activation_error;
    return e.empty() ? nullptr : e.c_str();
}
