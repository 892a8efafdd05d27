// One record of a run's settings, resolved from named layers.
//
// Each setting is a row of settings_list.h. A layer is a sparse set of values (those it states);
// the record in force is a pure function of the layers: for each setting, the value of the
// highest layer that states it, else the row's default. Readers take `settings().video.vsync`;
// a change to a layer takes effect at `settings_commit()`, which resolves again and says which
// settings and sections changed, so the owner of a section applies it once.
//
// Layers change and resolve on the thread that runs the session (start-up, the frame loop's
// pause and menu services), which reads `settings()`; another thread (a menu, the debug server)
// takes `settings_snapshot()`, the record of the last commit, whole and never changed after.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "psx_types.h"
#include "runtime/host/settings_list.h"

// How the files and the environment write a value; each kind is one reader and one writer in
// the files and one rule for the row's variable (runtime/host/settings_env.h).
enum class SettingKind : u8 {
    flag,                   // true / false; in the environment a decimal number, on unless 0
    retired_flag,           // true / false, read but never written back
    integer,                // a whole number in [lo, hi]; in the environment the number the text
                            // begins with
    real,                   // a number in [lo, hi]; in the environment the whole text, a number in
                            // (lo, hi]
    real_leading,           // a number in [lo, hi]; in the environment the number the text begins
                            // with, inside the range (any when the row is open: lo -1e308)
    real_cut,               // a number in [lo, hi]; in the environment the number the text begins
                            // with (none: lo), cut into the range
    text,                   // a non-empty string
    optional_text,          // a non-empty string, written only when not empty
    path,                   // a path as written (relative to the file's folder); in the
                            // environment the text as set
    word_renderer,          // "software" | "opengl" | "vulkan"
    word_vsync,             // "on" | "off" | "adaptive" | "vrr" (and their other spellings); in the
                            // environment a decimal number
    word_frame_gen_method,  // "redraw" | "reprojection"
    fullscreen,             // 0..2, or a flag
    interp_fps,             // 0 or 90 and over
    aspect_w,               // the first number of "W:H"
    aspect_h,               // the second number of "W:H"
    pad_code,               // a launcher chord code
    ff_speed,               // 1.0..5.0 in tenths
    ff_mode,                // "hold" | "toggle"
    disc_number,            // 1 and over
    pad_mode,               // "analog" (or "hybrid") 1, "digital" 2
    quendle_mode,           // one of the timing profiles' names
    switch_leading_one,     // true / false; in the environment, set and beginning with '1' is on,
                            // any other text off
    switch_not_zero,        // true / false; in the environment, set and neither empty nor beginning
                            // with '0' is on
    switch_given_not_zero,  // true / false; in the environment, set and not empty: on unless it
                            // begins with '0'
    cycle_scale,            // a whole number in [lo, hi]; in the environment a larger number is cut
                            // to hi and one below 1 is ignored
    resolution,             // an internal-resolution request word or a number of lines
    lines,                  // 0 or a number of lines in [240, hi]
    thousandths,            // a number in [lo/1000, hi/1000], kept in thousandths ("1.5", "2x")
    game_word,              // one of the words game.toml's parser names for the key; in the
                            // environment the number the text begins with
    post_aa_word,           // game.toml's anti-aliasing word; in the environment "off", "fxaa" or
                            // "fxaa_hq", exactly
    dither_level,           // game.toml's dithering word; in the environment its number, the whole
                            // text a decimal
    texture_filter,         // game.toml's texture filter word; in the environment the number the
                            // text begins with, said when the whole text is not one
    deadzone_all,           // a whole number in [lo, hi], also every player's deadzone the file leaves out
};

// When a change takes effect.
enum class SettingApply : u8 { live, restart };

// The layers, lowest first. A higher layer's value wins over a lower one's.
enum class SettingsLayer : u8 {
    defaults,       // the rows' defaults; states nothing
    game_toml,      // the game's own configuration beside the program
    settings_toml,  // what the player chose in an earlier run
    launcher,       // what the player chose in the launcher this run
    command_line,   // the command line and the environment
    mods,           // values the enabled mods own
    netplay,        // values a shared session imposes on every peer
    live,           // changes from the in-game menu or the debug server
    count
};
inline constexpr int k_settings_layer_count = static_cast<int>(SettingsLayer::count);

// The name a layer is reported by ("game.toml", "settings.toml", ...).
const char* settings_layer_name(SettingsLayer layer);

enum class SettingId : u16 {
#define PSX_SETTING_ID(section, name, ...) section##_##name,
#define PSX_SETTINGS_SECTION_IDS(section, Type, LIST) LIST(PSX_SETTING_ID)
    PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_IDS)
#undef PSX_SETTINGS_SECTION_IDS
#undef PSX_SETTING_ID
        count
};
inline constexpr std::size_t k_setting_count = static_cast<std::size_t>(SettingId::count);

enum class SettingSection : u8 {
#define PSX_SETTINGS_SECTION_ENUM(section, Type, LIST) section,
    PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_ENUM)
#undef PSX_SETTINGS_SECTION_ENUM
        count
};
inline constexpr std::size_t k_setting_section_count = static_cast<std::size_t>(SettingSection::count);

// The record: one struct per section, one field per row, each at its default.
struct Settings {
#define PSX_SETTING_FIELD(section, name, type, def, ...) type name = def;
#define PSX_SETTINGS_SECTION_STRUCT(section, Type, LIST) \
    struct Type {                                        \
        LIST(PSX_SETTING_FIELD)                          \
    } section;
    PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_STRUCT)
#undef PSX_SETTINGS_SECTION_STRUCT
#undef PSX_SETTING_FIELD
};

using SettingSet = std::bitset<k_setting_count>;
using SettingSectionSet = std::bitset<k_setting_section_count>;

// What a row says of its setting, for the code that walks every setting (files, environment,
// menu rows, the debug server).
struct SettingInfo {
    const char* name;  // "video.vsync": section and field
    SettingSection section;
    SettingKind kind;
    SettingApply apply;
    double lo, hi;
    const char* user_key;  // "table.key" in settings.toml, or nullptr
    const char* game_key;  // "table.key" in game.toml, or nullptr
    const char* env;       // the overriding environment variable, or nullptr
};

// The rows, in id order; constant, so code that reaches no settings code (the launcher's menus)
// reads them too.
inline constexpr SettingInfo k_setting_infos[] = {
#define PSX_SETTING_INFO(section, name, type, def, lo, hi, apply, kind, user_key, game_key, env) \
    {#section "." #name, SettingSection::section, SettingKind::kind, SettingApply::apply,       \
     static_cast<double>(lo), static_cast<double>(hi), user_key, game_key, env},
#define PSX_SETTINGS_SECTION_INFOS(section, Type, LIST) LIST(PSX_SETTING_INFO)
    PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_INFOS)
#undef PSX_SETTINGS_SECTION_INFOS
#undef PSX_SETTING_INFO
};
static_assert(sizeof k_setting_infos / sizeof k_setting_infos[0] == k_setting_count);

// The row of `id`.
constexpr const SettingInfo& setting_info(SettingId id) { return k_setting_infos[static_cast<std::size_t>(id)]; }
// The setting whose name ("video.vsync") is `name`; false when there is none.
bool setting_by_name(const char* name, SettingId* out);

// The field of `id` in a record, typed: setting_ref<SettingId::video_vsync>(s) is s.video.vsync.
template <SettingId kId>
struct SettingTraits;
#define PSX_SETTING_TRAITS(section, name, type, ...)                              \
    template <>                                                                   \
    struct SettingTraits<SettingId::section##_##name> {                           \
        using Type = type;                                                        \
        static Type& ref(Settings& s) { return s.section.name; }                  \
        static const Type& ref(const Settings& s) { return s.section.name; }      \
    };
#define PSX_SETTINGS_SECTION_TRAITS(section, Type, LIST) LIST(PSX_SETTING_TRAITS)
PSX_SETTINGS_SECTIONS(PSX_SETTINGS_SECTION_TRAITS)
#undef PSX_SETTINGS_SECTION_TRAITS
#undef PSX_SETTING_TRAITS

template <SettingId kId>
typename SettingTraits<kId>::Type& setting_ref(Settings& s) {
    return SettingTraits<kId>::ref(s);
}
template <SettingId kId>
const typename SettingTraits<kId>::Type& setting_ref(const Settings& s) {
    return SettingTraits<kId>::ref(s);
}

// The per-player rows, player 1 first.
inline constexpr SettingId k_pad_device_ids[5] = {SettingId::controller_p1_device, SettingId::controller_p2_device,
                                                  SettingId::controller_p3_device, SettingId::controller_p4_device,
                                                  SettingId::controller_p5_device};
inline constexpr SettingId k_pad_mode_ids[5] = {SettingId::controller_p1_mode, SettingId::controller_p2_mode,
                                                SettingId::controller_p3_mode, SettingId::controller_p4_mode,
                                                SettingId::controller_p5_mode};
inline constexpr SettingId k_pad_deadzone_ids[5] = {
    SettingId::controller_p1_deadzone, SettingId::controller_p2_deadzone, SettingId::controller_p3_deadzone,
    SettingId::controller_p4_deadzone, SettingId::controller_p5_deadzone};
// The same rows as fields of the record's controller section.
inline constexpr std::string Settings::Controller::* k_pad_device_fields[5] = {
    &Settings::Controller::p1_device, &Settings::Controller::p2_device, &Settings::Controller::p3_device,
    &Settings::Controller::p4_device, &Settings::Controller::p5_device};
inline constexpr i32 Settings::Controller::* k_pad_mode_fields[5] = {
    &Settings::Controller::p1_mode, &Settings::Controller::p2_mode, &Settings::Controller::p3_mode,
    &Settings::Controller::p4_mode, &Settings::Controller::p5_mode};
inline constexpr i32 Settings::Controller::* k_pad_deadzone_fields[5] = {
    &Settings::Controller::p1_deadzone, &Settings::Controller::p2_deadzone, &Settings::Controller::p3_deadzone,
    &Settings::Controller::p4_deadzone, &Settings::Controller::p5_deadzone};

// A sparse set of values: `values` holds a value for each setting in `stated`; the others are
// not looked at.
struct SettingsValues {
    Settings values;
    SettingSet stated;

    template <SettingId kId>
    void put(typename SettingTraits<kId>::Type value) {
        setting_ref<kId>(values) = std::move(value);
        stated.set(static_cast<std::size_t>(kId));
    }
    // Takes the value of `id` from a record.
    void put_from(SettingId id, const Settings& from);
    bool states(SettingId id) const { return stated.test(static_cast<std::size_t>(id)); }
    void drop(SettingId id) { stated.reset(static_cast<std::size_t>(id)); }
    void clear() { stated.reset(); }
};

// What a commit changed.
struct SettingsChange {
    SettingSet settings;
    SettingSectionSet sections;
    bool any() const { return settings.any(); }
    bool changed(SettingId id) const { return settings.test(static_cast<std::size_t>(id)); }
    bool changed(SettingSection s) const { return sections.test(static_cast<std::size_t>(s)); }
};

// The record the layers give: for each setting, the highest layer that states it, else the
// default. Pure: the same layers give the same record.
Settings settings_resolve(const SettingsValues* const* layers, int count);
// The layer that gives `id` its value in `layers` (SettingsLayer::defaults when none states it).
SettingsLayer settings_source(const SettingsValues* const* layers, int count, SettingId id);

// The record in force, on the session thread.
const Settings& settings();
// The record in force as the last commit (or reset) published it, for any thread: a later
// commit publishes a new record and leaves this one as it is.
std::shared_ptr<const Settings> settings_snapshot();
// A layer of the run, to change; a change takes effect at the next settings_commit().
SettingsValues& settings_layer(SettingsLayer layer);
const SettingsValues& settings_layer_values(SettingsLayer layer);
// Resolves the run's layers again; the record in force becomes the result.
SettingsChange settings_commit();
// Which layer gives `id` its value in force.
SettingsLayer settings_source_of(SettingId id);
// Every layer emptied and the record back at the defaults (a new run, a test).
void settings_reset();

// The record `in_force` with a change's values put on it: the candidate record of a change asked
// for the live layer, which is the highest, so the change's values are what it resolves to.
Settings settings_with(const Settings& in_force, const SettingsValues& change);

// Whether two records hold the same value of `id`; copies one value.
bool setting_equal(SettingId id, const Settings& a, const Settings& b);
void setting_copy(SettingId id, Settings& to, const Settings& from);

// The field of `id` in a record when the row's type is T, else nullptr: for the code that walks
// the rows (files, environment, the launcher's block) and so knows a row only by its id.
// Defined for bool, i32, u32, float, double and std::string.
template <class T>
T* setting_field(Settings& s, SettingId id);
template <class T>
const T* setting_field(const Settings& s, SettingId id) {
    return setting_field<T>(const_cast<Settings&>(s), id);
}
// A whole-number or on/off row's value as a number (on 1, off 0), and back: for the code that
// shows rows as numbers (the launcher's block, the in-game menu). 0 and false for other rows.
i32 setting_number(const Settings& s, SettingId id);
bool setting_put_number(SettingsValues& layer, SettingId id, i32 n);
// Puts `value` into a layer when `id`'s type is T; false (and nothing stated) otherwise.
template <class T>
bool setting_put(SettingsValues& layer, SettingId id, T value) {
    T* field = setting_field<T>(layer.values, id);
    if (!field) return false;
    *field = std::move(value);
    layer.stated.set(static_cast<std::size_t>(id));
    return true;
}
