// Pick requests for the BIOS and the disc.
#include "launcher/launcher_pick_requests.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/launcher_model.h"
#include "runtime/common/env.h"

namespace {

// Null, empty and unreadable paths all give false, and the error_code form keeps a failed check
// from throwing.
bool pr_regular_file(const char* path) {
    std::error_code ec;
    return path && path[0] && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void request_bios_picker(LauncherModel* m, const char* title, bool embedded) {
    if (!m) return;
    PickRequest r;
    r.kind = PickKind::open_file;
    r.title = title && title[0] ? title : "Select BIOS file";
    if (m->bios_patterns && m->bios_pattern_count > 0) {
        // Null entries are skipped; if every entry is null, filters stays empty, which admits
        // every file.
        for (int i = 0; i < m->bios_pattern_count; ++i)
            if (m->bios_patterns[i]) r.filters.emplace_back(m->bios_patterns[i]);
        r.filter_label = m->bios_filter_label && m->bios_filter_label[0] ? m->bios_filter_label : "BIOS image";
    } else {
        r.filters = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // Not checked for existence here: the built-in picker passes over a start that is missing.
    if (m->bios_path[0]) r.start_path = m->bios_path;
    r.embedded = embedded;
    r.on_pick = bios_pick_callback(m);
    ui_pick(m, std::move(r));
}

PickRequest rom_pick_request(const LauncherModel* m, const char* title, const char* const* patterns,
                             int pattern_count, const char* description, bool embedded) {
    PickRequest r;
    r.kind = PickKind::open_file;
    r.title = title && title[0] ? title : "Select game file";
    if (patterns)
        for (int i = 0; i < pattern_count; ++i)
            if (patterns[i]) r.filters.emplace_back(patterns[i]);
    // A null description leaves the label empty, which ui_pick passes to the native layer as null.
    if (description) r.filter_label = description;
    // Checked here, unlike the BIOS path, so that a disc file that is gone gives way to the hint.
    if (m && pr_regular_file(m->media_path)) {
        r.start_path = m->media_path;
    } else if (const char* hint = psx_env_str("RECOMP_DISC_HINT"); pr_regular_file(hint)) {
        r.start_path = hint;
    }
    r.embedded = embedded;
    return r;
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int pattern_count,
                        const char* description, bool embedded) {
    // The callback would carry the null model along to launcher_model_set_rom, so no picker opens
    // without one.
    if (!m) return;
    PickRequest r = rom_pick_request(m, title, patterns, pattern_count, description, embedded);
    r.on_pick = rom_pick_callback(m);
    ui_pick(m, std::move(r));
}
