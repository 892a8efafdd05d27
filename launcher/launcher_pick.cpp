/*
 * Carries a request for a file or folder to its callback. ui_pick asks the current native layer
 * and sorts its result: 1 passes on the path, 0 passes on null, and anything else hands the same
 * request to open_builtin_picker. The built-in picker is the single global g_picker: opening fills
 * it, builtin_picker_matches reads its patterns, and builtin_picker_finish empties it before it
 * answers. The callback builders store the model and provider as bare pointers, so both must still
 * be alive when the answer comes, which can be long after ui_pick has returned.
 */
#include "launcher/launcher_pick.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/common/env.h"

char g_pick_buf[k_pick_buf_size] = {};
bool g_native_picker_failed = false;
PickerState g_picker = {};

namespace {

namespace fs = std::filesystem;

constexpr PickNativeLayer k_pk_desktop = {launcher_native_file_picker_available, launcher_try_pick_file,
                                          launcher_try_pick_save_file, launcher_try_pick_folder_in};
const PickNativeLayer* s_pk_native = &k_pk_desktop;

const char* pk_default_title(PickKind kind) {
    switch (kind) {
        case PickKind::folder:
            return "Select folder";
        case PickKind::save_file:
            return "Save file";
        default:
            return "Select file";
    }
}

// Clearing on_pick destroys the callback without calling it, so whoever still owes an answer moves
// it out first, as builtin_picker_finish does.
void pk_reset(PickerState& s) {
    s.open = s.embedded = s.focus_name = s.confirm_overwrite = false;
    s.kind = PickKind::open_file;
    safe_copy(s.title, "Select file");
    s.dir[0] = s.name[0] = s.message[0] = '\0';
    s.filters.clear();
    s.filter_label.clear();
    s.on_pick = nullptr;
}

// Existence checks never throw: an error counts as nothing there.
fs::file_status pk_status(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}
bool pk_is_file(const std::string& path) { return !path.empty() && fs::is_regular_file(pk_status(path)); }
bool pk_is_dir(const std::string& path) { return !path.empty() && fs::is_directory(pk_status(path)); }
bool pk_is_file_or_dir(const std::string& path) {
    if (path.empty()) return false;
    const fs::file_status st = pk_status(path);
    return fs::is_regular_file(st) || fs::is_directory(st);
}

// Empty when the current folder cannot be read; open_builtin_picker then opens with an empty dir.
std::string pk_current_dir() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

std::string pk_parent(const std::string& path) { return fs::path(path).parent_path().string(); }

char pk_fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string pk_folded_name(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    for (char& c : name) c = pk_fold(c);
    return name;
}

// The first start that is there: the request's own, the disc image last set, the bundle's folder,
// HOME, the current folder. A start that is a file is opened in its folder with the file named.
std::string pk_start(const LauncherModel* m, const PickRequest& r) {
    if (pk_is_file_or_dir(r.start_path)) return r.start_path;
    if (m && pk_is_file(m->media_path)) return m->media_path;
    if (const char* bundle = psx_env_str("RECOMP_APPIMAGE_PATH")) {
        const std::string folder = pk_parent(bundle);
        if (pk_is_dir(folder)) return folder;
    }
    // HOME is returned unchecked; open_builtin_picker replaces it with the current folder when it
    // is no folder.
    if (const char* home = psx_env_str("HOME")) return home;
    return pk_current_dir();
}

}  // namespace

// Only the pointer is kept, so the layer must stay alive until another one replaces it.
void ui_pick_set_native_layer(const PickNativeLayer* layer) { s_pk_native = layer ? layer : &k_pk_desktop; }

void ui_pick(LauncherModel* m, PickRequest r) {
    const PickNativeLayer& native = *s_pk_native;
    if (native.available && native.available()) {
        // The patterns, title and label point into the strings of r, so r is moved on only after
        // the native call, when nothing reads them any more.
        std::vector<const char*> patterns;
        patterns.reserve(r.filters.size());
        for (const std::string& f : r.filters) patterns.push_back(f.c_str());
        const char* const* list = patterns.empty() ? nullptr : patterns.data();
        const int count = static_cast<int>(patterns.size());
        const char* title = r.title.empty() ? nullptr : r.title.c_str();
        const char* label = r.filter_label.empty() ? nullptr : r.filter_label.c_str();
        // Stays -1 when the layer has no function for this kind, which counts as a failed dialog.
        int result = -1;
        switch (r.kind) {
            case PickKind::open_file:
                if (native.pick_file)
                    result = native.pick_file(title, list, count, label, g_pick_buf, sizeof g_pick_buf);
                break;
            case PickKind::save_file:
                if (native.pick_save_file)
                    result = native.pick_save_file(title, list, count, label, g_pick_buf, sizeof g_pick_buf);
                break;
            case PickKind::folder:
                if (native.pick_folder_in)
                    result = native.pick_folder_in(title, r.start_path.empty() ? nullptr : r.start_path.c_str(),
                                                   g_pick_buf, sizeof g_pick_buf);
                break;
        }
        if (result == 1) {
            if (r.on_pick) r.on_pick(g_pick_buf);
            return;
        }
        if (result == 0) {
            if (r.on_pick) r.on_pick(nullptr);
            return;
        }
        // Reached only after an available dialog answered neither 1 nor 0; a layer that is not
        // available leaves the flag alone. The flag is not read here, so the next request asks the
        // desktop again.
        g_native_picker_failed = true;
    }
    open_builtin_picker(m, std::move(r));
}

void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* label,
                  PickCallback on_pick) {
    PickRequest r;
    r.kind = PickKind::open_file;
    // A std::string must not be built from null, so null becomes empty here and ui_pick turns
    // empty back into null for the native layer.
    r.title = title ? title : "";
    r.filters = std::move(patterns);
    r.filter_label = label ? label : "";
    r.on_pick = std::move(on_pick);
    ui_pick(m, std::move(r));
}

void ui_pick_folder(LauncherModel* m, const char* title, PickCallback on_pick) {
    PickRequest r;
    r.kind = PickKind::folder;
    r.title = title ? title : "";
    r.on_pick = std::move(on_pick);
    ui_pick(m, std::move(r));
}

PickCallback bios_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (path) launcher_model_request_bios_path(m, path);
    };
}

PickCallback rom_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (path) launcher_model_set_rom(m, path);
    };
}

PickCallback disc_slot_pick_callback(LauncherModel* m, int slot) {
    return [m, slot](const char* path) {
        if (path) launcher_model_set_disc_path(m, slot, path);
    };
}

PickCallback mod_resource_pick_callback(LauncherModel* m, const RecompLauncherCModProvider* provider,
                                        const char* package, const char* feature, const char* resource,
                                        const char* label, bool import, ModResourceDone done) {
    // The texts are copied because the callback can run after the caller's strings are gone; null
    // becomes empty.
    return [m, provider, package = std::string(package ? package : ""), feature = std::string(feature ? feature : ""),
            resource = std::string(resource ? resource : ""), label = std::string(label ? label : ""), import,
            done = std::move(done)](const char* path) {
        if (!path) {
            if (done) done(nullptr, false);
            return;
        }
        if (import) {
            launcher_model_import_mod_resource(m, package.c_str(), feature.c_str(), resource.c_str(), path);
            if (done) done(path, false);
            return;
        }
        // A missing provider or function counts as a refusal; otherwise any nonzero answer means
        // accepted.
        const bool ok = provider && provider->feature_resource_set_path &&
                        provider->feature_resource_set_path(provider->user, package.c_str(), feature.c_str(),
                                                            resource.c_str(), path) != 0;
        if (ok) {
            if (m)
                std::snprintf(m->mod_status_text, sizeof m->mod_status_text,
                              launcher_i18n_text("%s verified. Changes apply on PLAY."), label.c_str());
        } else {
            mod_note_error(m);
        }
        if (done) done(path, ok);
    };
}

void open_builtin_picker(LauncherModel* m, PickRequest r) {
    pk_reset(g_picker);
    PickerState& s = g_picker;
    s.open = true;
    s.kind = r.kind;
    s.embedded = r.embedded;
    s.filters = std::move(r.filters);
    s.on_pick = std::move(r.on_pick);
    s.filter_label = r.filter_label;
    safe_copy(s.title, r.title.empty() ? pk_default_title(r.kind) : r.title.c_str());

    std::string start = pk_start(m, r);
    if (pk_is_file(start)) {
        // The name field takes the whole path, not just the file name: a start of /games/disc.cue
        // gives dir /games and name /games/disc.cue. A folder request leaves the name empty, since
        // a file cannot be its answer.
        if (r.kind != PickKind::folder) safe_copy(s.name, start.c_str());
        start = pk_parent(start);
    }
    // Catches a missing HOME and also a bare file name: a start of disc.cue has an empty parent,
    // so the current folder, where that file lies, is used.
    if (!pk_is_dir(start)) start = pk_current_dir();
    safe_copy(s.dir, start.c_str());
    s.focus_name = true;
}

void builtin_picker_finish(const char* path) {
    // The callback is moved out before the reset, which would destroy it, and called last, so a
    // picker it opens is not wiped. The path must not point into g_picker: the reset empties name
    // and dir before the callback reads it.
    PickCallback callback = std::move(g_picker.on_pick);
    pk_reset(g_picker);
    if (callback) callback(path);
}

bool builtin_picker_matches(const char* path) {
    const std::vector<std::string>& filters = g_picker.filters;
    if (filters.empty()) return true;
    const std::string name = pk_folded_name(path ? path : "");
    for (const std::string& raw : filters) {
        std::string pattern = raw;
        for (char& c : pattern) c = pk_fold(c);
        // Must come before the suffix test, which would let *.* admit only names ending in a dot
        // and an asterisk.
        if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
        if (pattern[0] == '*') {
            // With *.bin, n is 4 and the last four characters of track 01.bin are compared with
            // .bin. The size test comes first because name.size() - n would wrap for a shorter
            // name.
            const size_t n = pattern.size() - 1;
            if (name.size() >= n && name.compare(name.size() - n, n, pattern, 1, n) == 0) return true;
        } else if (pattern == name) {
            return true;
        }
    }
    return false;
}

bool picker_entry_less(const PickerEntry& a, const PickerEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    const std::string x = pk_folded_name(a.path), y = pk_folded_name(b.path);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so bytes above 127 sort after the ASCII letters whether or
        // not char is signed.
        const unsigned char cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (cx != cy) return cx < cy;
    }
    // When one name begins the other, the shorter goes first: ab before abc. Names that differ
    // only in case give false both ways, as std::sort needs for equivalent entries.
    return x.size() < y.size();
}
