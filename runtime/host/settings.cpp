/*
 * Holds the run's layers, the record resolved from them and a shared copy of that record. Fields
 * are reached by id through tables and a switch expanded from the settings list, so id, row and
 * field stay in step. A caller changes a layer, then settings_commit() resolves them all, notes
 * which rows differ, replaces the record and publishes a copy. Only the published pointer is
 * guarded by a lock, so other threads must go through settings_snapshot().
 */
#include "runtime/host/settings.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

namespace {

// One value's copy and comparison, by row.
struct SettingOps {
    void (*copy)(Settings& to, const Settings& from);
    bool (*equal)(const Settings& a, const Settings& b);
};

// The rows expand from the same list in the same order as SettingId, so an id is the index of its
// row; the assert below checks only their number.
constexpr SettingOps k_ops[] = {
#define PSX_SETTING_OPS(section, name, ...)                                                   \
    {[](Settings& to, const Settings& from) { to.section.name = from.section.name; },        \
     [](const Settings& a, const Settings& b) { return a.section.name == b.section.name; }},
#define PSX_SETTINGS_SECTION_OPS(section, Type, LIST) LIST(PSX_SETTING_OPS)
    PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_OPS)
#undef PSX_SETTINGS_SECTION_OPS
#undef PSX_SETTING_OPS
};
static_assert(std::size(k_ops) == k_setting_count);

constexpr const char* k_layer_names[] = {"defaults",     "game.toml", "settings.toml", "launcher",
                                         "command line", "mods",      "netplay",       "live"};
static_assert(std::size(k_layer_names) == k_settings_layer_count);

struct RunSettings {
    SettingsValues layers[k_settings_layer_count];
    Settings in_force;
    // A copy of in_force for the other threads, replaced whole at each change; the lock is held
    // only to swap or copy the pointer, never by the session thread's reads.
    std::mutex published_lock;
    std::shared_ptr<const Settings> published = std::make_shared<const Settings>();
};

void publish(RunSettings& r) {
    // The copy is made before the lock is taken, so readers wait for no more than a pointer swap.
    // next then holds the old record and, being declared before the guard, lets go of it after the
    // unlock; a snapshot still held keeps that record alive.
    std::shared_ptr<const Settings> next = std::make_shared<const Settings>(r.in_force);
    std::lock_guard<std::mutex> lock(r.published_lock);
    r.published.swap(next);
}

RunSettings& run() {
    static RunSettings s_run;
    return s_run;
}

const SettingsValues* const* run_layers() {
    static const SettingsValues* s_layers[k_settings_layer_count];
    for (int i = 0; i < k_settings_layer_count; ++i) s_layers[i] = &run().layers[i];
    return s_layers;
}

}  // namespace

const char* settings_layer_name(SettingsLayer layer) {
    const auto i = static_cast<std::size_t>(layer);
    return i < std::size(k_layer_names) ? k_layer_names[i] : "?";
}

bool setting_by_name(const char* name, SettingId* out) {
    if (!name) return false;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        if (std::strcmp(k_setting_infos[i].name, name) == 0) {
            if (out) *out = static_cast<SettingId>(i);
            return true;
        }
    }
    return false;
}

bool setting_equal(SettingId id, const Settings& a, const Settings& b) {
    return k_ops[static_cast<std::size_t>(id)].equal(a, b);
}

void setting_copy(SettingId id, Settings& to, const Settings& from) { k_ops[static_cast<std::size_t>(id)].copy(to, from); }

Settings settings_with(const Settings& in_force, const SettingsValues& change) {
    Settings out = in_force;
    for (std::size_t i = 0; i < k_setting_count; ++i)
        if (change.stated.test(i)) setting_copy(static_cast<SettingId>(i), out, change.values);
    return out;
}

void SettingsValues::put_from(SettingId id, const Settings& from) {
    setting_copy(id, values, from);
    stated.set(static_cast<std::size_t>(id));
}

SettingsLayer settings_source(const SettingsValues* const* layers, int count, SettingId id) {
    // Walks down from the highest layer, so the first hit is the one settings_resolve() would
    // take; a null layer pointer counts as stating nothing.
    for (int l = count - 1; l >= 0; --l)
        if (layers[l] && layers[l]->states(id)) return static_cast<SettingsLayer>(l);
    return SettingsLayer::defaults;
}

Settings settings_resolve(const SettingsValues* const* layers, int count) {
    // Starts at the list's defaults, so a row that no layer states is already right. If game.toml
    // (1) and the launcher (3) both state video.vsync, the walk down from 7 stops at 3.
    Settings out;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        for (int l = count - 1; l >= 0; --l) {
            if (layers[l] && layers[l]->states(id)) {
                setting_copy(id, out, layers[l]->values);
                break;
            }
        }
    }
    return out;
}

const Settings& settings() { return run().in_force; }

std::shared_ptr<const Settings> settings_snapshot() {
    RunSettings& r = run();
    std::lock_guard<std::mutex> lock(r.published_lock);
    return r.published;
}

SettingsValues& settings_layer(SettingsLayer layer) { return run().layers[static_cast<std::size_t>(layer)]; }

const SettingsValues& settings_layer_values(SettingsLayer layer) {
    return run().layers[static_cast<std::size_t>(layer)];
}

SettingsChange settings_commit() {
    RunSettings& r = run();
    // The defaults layer states nothing: the record's own initial values are the defaults.
    r.layers[0].clear();
    // Resolved into a separate record, because the loop below compares it with the old values
    // still in r.in_force.
    Settings next = settings_resolve(run_layers(), k_settings_layer_count);
    SettingsChange change;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        if (setting_equal(id, r.in_force, next)) continue;
        change.settings.set(i);
        change.sections.set(static_cast<std::size_t>(k_setting_infos[i].section));
    }
    r.in_force = std::move(next);
    // Has to follow the assignment, since publish() copies r.in_force. With no change the
    // published copy already matches, and snapshots go on sharing it.
    if (change.any()) publish(r);
    return change;
}

SettingsLayer settings_source_of(SettingId id) { return settings_source(run_layers(), k_settings_layer_count, id); }

void settings_reset() {
    RunSettings& r = run();
    for (SettingsValues& layer : r.layers) layer = SettingsValues{};
    r.in_force = Settings{};
    publish(r);
}

// A u32 above 2147483647 comes out negative: 4294967295 reads as -1, and setting_put_number()
// turns -1 back into 4294967295.
i32 setting_number(const Settings& s, SettingId id) {
    if (const i32* n = setting_field<i32>(s, id)) return *n;
    if (const u32* n = setting_field<u32>(s, id)) return static_cast<i32>(*n);
    if (const bool* f = setting_field<bool>(s, id)) return *f ? 1 : 0;
    return 0;
}

// setting_put() states nothing on a type mismatch, so the chain falls through to the row's own
// type and stops there; a text or real row ends in false.
bool setting_put_number(SettingsValues& layer, SettingId id, i32 n) {
    return setting_put<i32>(layer, id, n) || setting_put<u32>(layer, id, static_cast<u32>(n)) ||
           setting_put<bool>(layer, id, n != 0);
}

template <class T>
T* setting_field(Settings& s, SettingId id) {
    switch (id) {
// if constexpr keeps the return only where the row's type is T; the address of any other field
// would not compile as a T*.
#define PSX_SETTING_FIELD_CASE(section, name, type, ...)              \
    case SettingId::section##_##name:                                  \
        if constexpr (std::is_same_v<type, T>) return &s.section.name; \
        return nullptr;
#define PSX_SETTINGS_SECTION_FIELDS(section, Type, LIST) LIST(PSX_SETTING_FIELD_CASE)
        PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_FIELDS)
#undef PSX_SETTINGS_SECTION_FIELDS
#undef PSX_SETTING_FIELD_CASE
    default: return nullptr;
    }
}
// The template's body is here and not in the header, so callers elsewhere link against these
// instances; asking for a further type needs its own line.
template bool* setting_field<bool>(Settings&, SettingId);
template i32* setting_field<i32>(Settings&, SettingId);
template u32* setting_field<u32>(Settings&, SettingId);
template float* setting_field<float>(Settings&, SettingId);
template double* setting_field<double>(Settings&, SettingId);
template std::string* setting_field<std::string>(Settings&, SettingId);
