// Plugin options: the committed plan's option values as texts, the live values the in-game menu
// sets through a plan plugin's option-changed callback, the calling feature's resources, and the
// one-time warning about vsync forced off by a feature that does not declare it.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace {

using mod_runtime_internal::state;
using OptionChangedCallback = PsxModOptionChangedCallback;

// Values set during play, which take precedence over those of the committed plan. An option
// without an entry here has the plan's value.
std::map<std::string, std::string>& live_option_values() {
    static std::map<std::string, std::string> values;
    return values;
}
// Keyed by plugin id and built at first use, so even a registration made during static
// initialisation finds a constructed map.
std::map<std::string, OptionChangedCallback>& option_changed_plugins() {
    static std::map<std::string, OptionChangedCallback> callbacks;
    return callbacks;
}

// The control character keeps the three parts apart: without it "ab" + "c" and "a" + "bc" would
// give the same key.
std::string live_option_key(const std::string& package, const std::string& feature, const std::string& option) {
    return package + '\x1F' + feature + '\x1F' + option;
}

bool plan_ready() {
    const auto& s = state();
    return s.initialized && s.committed_plan.valid;
}

// Copies a non-empty text that fits with its NUL; the buffer stays empty otherwise.
int options_copy_out(const std::string& text, char* buffer, size_t capacity) {
    // A text is never cut short: "on" needs a capacity of 3, and with 2 the result is 0. Since an
    // empty text also gives 0, callers cannot tell an empty value from a missing one.
    if (text.empty() || capacity < text.size() + 1) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// Goes through the plugins in plan order and cannot be stopped early; a visitor that needs a
// single answer gathers it in a captured variable.
template <class F>
void for_each_feature_plugin(const char* package, const char* feature, F&& visit) {
    for (const ModResolution::Plugin& p : state().committed_plan.plugins)
        if (p.package == package && p.feature == feature) visit(p);
}

// Looks only among the resources of the feature whose plugin is running now, so outside a plugin
// call the answer is null. With `loaded` set, a resource without bytes in memory does not count.
// The result points into the committed plan and must not be kept beyond it.
const ModResolution::Resource* current_resource(const char* id, bool loaded) {
    const auto& s = state();
    const ModResolution::Plugin* plugin = s.current_plugin;
    if (!id || !*id || !plan_ready() || !plugin) return nullptr;
    for (const ModResolution::Resource& r : s.committed_plan.resources)
        if (r.package == plugin->package && r.feature == plugin->feature && r.id == id && (!loaded || r.bytes))
            return &r;
    return nullptr;
}

}  // namespace

void reset_live_option_overrides() { live_option_values().clear(); }

namespace {
std::set<std::string> s_vsync_forced_features;
}
const std::set<std::string>& mod_vsync_forced_features() { return s_vsync_forced_features; }

}  // namespace HalcyneV4

using namespace HalcyneV4;

int psx_mod_option_value(const char* package, const char* feature, const char* option, char* buffer,
                         u32 capacity) {
    // Emptied before the arguments are checked, so a caller that ignores the result still reads a
    // terminated, empty text.
    if (buffer && capacity != 0) buffer[0] = '\0';
    if (!package || !feature || !option || !buffer || capacity == 0 || !plan_ready()) return 0;
    const auto& live = live_option_values();
    const auto it = live.find(live_option_key(package, feature, option));
    const auto& s = state();
    // A live value wins even when it is empty; the copy below then reports 0 rather than falling
    // back to the plan's value.
    const std::string value =
        it != live.end() ? it->second : s.manager.feature_option_value(s.committed_plan, package, feature, option);
    return options_copy_out(value, buffer, capacity);
}

int psx_mod_current_option_value(const char* option, char* buffer, int capacity) {
    if (buffer && capacity > 0) buffer[0] = '\0';
    const ModResolution::Plugin* plugin = state().current_plugin;
    // The capacity is signed here and unsigned in the function called below, where a negative one
    // would turn into a huge size.
    if (!plugin || capacity <= 0) return 0;
    return psx_mod_option_value(plugin->package.c_str(), plugin->feature.c_str(), option, buffer,
                                static_cast<u32>(capacity));
}

// Tells whether at least one planned plugin of the feature has registered a callback, not whether
// that callback would accept a given value.
int psx_mod_option_live_capable(const char* package, const char* feature) {
    if (!package || !feature || !plan_ready()) return 0;
    const auto& callbacks = option_changed_plugins();
    int capable = 0;
    for_each_feature_plugin(package, feature, [&](const ModResolution::Plugin& p) {
        if (callbacks.count(p.id)) capable = 1;
    });
    return capable;
}

int psx_mod_option_live_host_only(const char* package, const char* feature) {
    if (!package || !feature || !plan_ready()) return 0;
    // `seen` is needed because without a single planned plugin `all_host_only` would stay 1 and
    // the answer would be yes.
    int seen = 0, all_host_only = 1;
    for_each_feature_plugin(package, feature, [&](const ModResolution::Plugin& p) {
        seen = 1;
        if (!p.host_only) all_host_only = 0;
    });
    return seen && all_host_only;
}

// Returns 1 when a callback accepted the value, 0 when it was not taken, and -1 when a netplay
// session rules it out because the feature is not host-only. A value that is not taken leaves the
// option as it was.
int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value) {
    if (!package || !feature || !option || !value) return 0;
    auto& s = state();
    if (psx_netplay_active()) {
        const ModFeature* f = s.manager.selected_feature(package, feature);
        if (!f || !f->host_only) return -1;
    }
    if (!plan_ready()) return 0;
    bool planned = false;
    for_each_feature_plugin(package, feature, [&](const ModResolution::Plugin&) { planned = true; });
    if (!planned || !psx_mod_option_live_capable(package, feature)) return 0;

    auto& live = live_option_values();
    const std::string key = live_option_key(package, feature, option);
    const auto before = live.find(key);
    const bool had = before != live.end();
    // A copy, because the assignment below overwrites the stored text that is needed for going
    // back.
    const std::string old = had ? before->second : std::string();
    live[key] = value;

    // The callbacks already read the new value through psx_mod_option_value.
    bool accepted = false;
    const auto& callbacks = option_changed_plugins();
    for_each_feature_plugin(package, feature, [&](const ModResolution::Plugin& p) {
        const auto cb = callbacks.find(p.id);
        if (cb == callbacks.end()) return;
        const OptionChangedCallback call = cb->second;
        // Each callback runs with its own plugin as the current one, so it can ask for its options
        // without naming its feature. All of the feature's callbacks are called, even after one
        // has accepted, and one nonzero answer is enough.
        if (plugin_host::call_as(&p, nullptr, [&] { return call(option, value); }) != 0) accepted = true;
    });
    if (accepted) return 1;
    // Nobody accepted. With "low" live and "high" refused, "low" comes back; if there was no live
    // value, the entry is removed so that the plan's value shows through again.
    if (had)
        live[key] = old;
    else
        live.erase(key);
    return 0;
}

int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedCallback callback) {
    if (!id || !*id || !callback) return 0;
    // A second registration under the same id replaces the first.
    option_changed_plugins()[id] = callback;
    return 1;
}

void mod_runtime_note_vsync_forced_off() {
    const ModResolution::Plugin* plugin = state().current_plugin;
    if (!plugin || plugin->package.empty() || plugin->feature.empty()) return;
    const std::string text = plugin->package + "/" + plugin->feature;
    // The feature is recorded before its manifest is looked at, so the set also holds those that
    // declare it. A repeated call ends here, which keeps the warning to one per feature.
    if (!s_vsync_forced_features.insert(text).second) return;
    const ModPackage* package = state().manager.selected_package(plugin->package);
    // A declared vsync setting ends the function silently. If the package is not found, the
    // message is still printed.
    if (package)
        for (const ModFeature& f : package->features)
            if (f.id == plugin->feature && f.vsync_off) return;
    std::printf("halcyne: mod %s forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; the "
                "launcher can show that only from now on, not before the first session\n",
                text.c_str());
    std::fflush(stdout);
}

int psx_mod_current_resource_path(const char* id, char* buffer, int capacity) {
    if (buffer && capacity > 0) buffer[0] = '\0';
    if (!buffer || capacity <= 0) return 0;
    // The path is given even when the resource's bytes are not in memory.
    const ModResolution::Resource* r = current_resource(id, false);
    return r ? options_copy_out(psx_path::utf8(r->path), buffer, static_cast<size_t>(capacity)) : 0;
}

int psx_mod_current_resource_bytes(const char* id, const u8** data, u64* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!data || !size) return 0;
    // The bytes are lent, not copied: the caller frees nothing and must not use the pointer after
    // the plan's resource is gone.
    const ModResolution::Resource* r = current_resource(id, true);
    if (!r) return 0;
    *data = r->bytes->data();
    *size = r->bytes->size();
    return 1;
}
