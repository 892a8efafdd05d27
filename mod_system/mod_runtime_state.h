// The one process-wide runtime mod state and the data kept beside it, shared by the runtime's
// own files. It has no lock: initialisation and commits run on the start-up (or launcher commit)
// thread while the guest is stopped, the game-start and disc hooks on the emulation thread, and
// callers keep these apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_resolution.h"

struct CPUState;

namespace HalcyneV4::mod_runtime_internal {

struct RuntimeMods {
    // Data sectors appended after the stock image; `sectors` is not owned.
    struct DiscExtent {
        std::uint32_t first_lba = 0;
        std::uint32_t sector_count = 0;
        const std::uint8_t* sectors = nullptr;
    };
    // User-data bytes laid over one sector of a replaced file's directory record.
    struct DiscFilePatch {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    struct CddaTrack {
        std::uint32_t first_lba = 0;
        std::uint32_t sector_count = 0;
        std::uint32_t source_lba = 0;
        const std::uint8_t* pcm = nullptr;  // null: read from the stock disc
    };
    using SectorIndex = std::map<std::uint32_t, std::vector<std::uint64_t>>;

    std::vector<DiscExtent> disc_extents;
    std::vector<DiscFilePatch> disc_file_patches;
    std::vector<std::vector<std::uint8_t>> replaced_file_sectors;
    std::vector<CddaTrack> cdda_tracks;
    std::uint32_t stock_sector_count = 0;
    bool activating = false;
    ModPackageManager manager{std::filesystem::path{}};
    // Its packages point into `manager`'s catalog: the two are kept and replaced together.
    ModResolution committed_plan;
    ModResolution preview_plan;
    SectorIndex raw_write_index;
    SectorIndex user_write_index;
    SectorIndex raw_overlay_index;
    SectorIndex user_overlay_index;
    std::string game_id;
    std::string last_error;
    std::string exe_sha256;
    std::string disc_sha256;
    std::filesystem::path disc_path;
    std::filesystem::path derived_disc_path;
    std::uint32_t entry_address = 0;  // physical
    bool entry_from_disc = false;     // the session named the mounted disc's entry
    bool initialized = false;
    bool plan_committed = false;
    bool main_writes_handled = false;
    // The game-start check refused the plan: a restore later in the launch does not try it again.
    bool main_writes_refused = false;
    bool disc_patches_enabled = false;
    bool disc_overlay_disabled = false;
    bool netplay_plan_active = false;
    const ModResolution::Plugin* current_plugin = nullptr;  // into committed_plan, only during a callback
    CPUState* current_cpu = nullptr;
    bool finish_requested = false;

    // What the plugins added to the disc; it goes with the plan they were activated for.
    void clear_plugin_disc_content() {
        disc_extents.clear();
        disc_file_patches.clear();
        replaced_file_sectors.clear();
        cdda_tracks.clear();
        stock_sector_count = 0;
    }
    void clear_disc_indexes() {
        raw_write_index.clear();
        user_write_index.clear();
        raw_overlay_index.clear();
        user_overlay_index.clear();
    }
};

RuntimeMods& state();
// The plan fingerprint agreed for a shared session; empty outside netplay.
std::string& session_plan_fp();
// The local catalog set aside while a netplay catalog is in force.
std::optional<ModPackageManager>& offline_manager_before_netplay();
extern void (*g_progress_hook)();

// The scope text over the 64 immediate selectors: `base` is the scope before them.
std::string fixed_immediates_scope(const std::string& base, const int (&selectors)[64]);

}  // namespace HalcyneV4::mod_runtime_internal
