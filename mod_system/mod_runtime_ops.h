// The mod runtime's own operations over its state: committing and installing a plan, the
// effective disc that the drive and the plugin disc services read, and the derived disc image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "mod_system/mod_runtime_state.h"

namespace PS1 {
class ISOReader;
}

namespace HalcyneV4 {

using ModPrepareProgress = std::function<bool(float fraction, const std::string& status)>;

// A texture pack's verdict: whether its folder validated, and the status text shown for it.
struct TextureInstallVerdict {
    bool ok = false;
    std::string message;
};
// Verdicts by texture game id, a line feed and the folder (UTF-8); emptied when the launcher edits
// a texture-pack path.
std::map<std::string, TextureInstallVerdict>& texture_install_status();
// True when every texture-pack resource of the feature validated (or its replacements are off);
// false with the first failure's status text in `error`. Unforced checks reuse cached verdicts.
bool texture_install_check(const ModPackageManager& manager, const ModPackage& package, const std::string& feature,
                           std::string& error, bool force);

// The disc's content digest, timed as a disc hash.
bool measured_disc_digest(const std::filesystem::path& disc, std::string& digest, std::string* error);
bool mod_runtime_commit(const std::filesystem::path& disc, std::string& error, int local);
// Takes the plan over. False leaves the committed plan and everything built from it in place.
bool install_plan(mod_runtime_internal::RuntimeMods& s, ModResolution plan, bool persist, bool netplay,
                  std::string* error);
bool mod_runtime_prepare_for_launcher(const std::filesystem::path& disc, std::string* error,
                                      const ModPrepareProgress& progress);
bool prepare_resources(const std::filesystem::path& disc, std::string* error, bool measure);
bool mod_runtime_prepare_resources(const std::filesystem::path& disc, std::string* error);

// A reader open on the path: with a read session open on this thread, one kept for the session;
// without, the fallback opened on it. Null when the image cannot be opened.
PS1::ISOReader* mod_disc_read_reader(const std::string& path, PS1::ISOReader& fallback);

// A whole file of the mounted effective disc in whole sectors (`size` is its exact length); a
// `max_size` of 0 sets no limit. False, with `error` = the path, ": " and the reason, on failure.
bool mod_runtime_read_disc_file_sectors(const std::string& path, std::uint32_t max_size, std::vector<std::uint8_t>& out,
                                        std::uint32_t& first_lba, std::uint32_t& size, std::string* error);

// Keeps one image open on this thread for the reads made while it lives.
class ModDiscReadSession {
public:
    ModDiscReadSession();
    ~ModDiscReadSession();
    ModDiscReadSession(const ModDiscReadSession&) = delete;
    ModDiscReadSession& operator=(const ModDiscReadSession&) = delete;
};

}  // namespace HalcyneV4

namespace HalcyneV4::mod_runtime_internal {

// Lays the committed plan over one sector just read (raw: 2352 bytes from the sync; else the
// 2048 user bytes), whether or not the drive sees the effective disc yet.
void patch_committed_disc_sector(std::uint32_t lba, bool raw, std::uint8_t* buffer, std::uint32_t length);
// The effective user data of one sector; false when it cannot be read or a guard failed.
bool read_effective_user_sector(PS1::ISOReader& reader, std::uint32_t lba, std::uint8_t* out);
// An ISO9660 lookup over the effective view; `record` gets the user-data byte address of the
// directory record found (when given).
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, std::uint32_t& lba, std::uint32_t& size,
                         bool& directory, std::uint64_t* record = nullptr);
std::filesystem::path mounted_disc_path(const RuntimeMods& s);
// The CD-ROM EDC: reflected polynomial 0xD8018001, initial value 0, no final inversion.
std::uint32_t cd_edc(const std::uint8_t* data, size_t length);
// Puts the effective disc's entries into the drive's slots (or takes them out).
void install_disc_slots(bool on);
void install_dispatch_slot(bool on);

bool materialize_derived_disc(const RuntimeMods& s, const ModResolution& plan, std::filesystem::path& out,
                              std::string& error);
// The one file that holds an image's sectors: the path itself, or a cue sheet's data file.
std::filesystem::path raw_image_path(const std::filesystem::path& disc, std::string* error);
bool sha256_disc_range(const std::filesystem::path& disc, ModPatchTarget target, std::uint64_t offset,
                       std::uint64_t length, std::string& hex, std::string& error);
std::wstring quote_windows_argument(const std::wstring& argument);

// The launch's requests from the command line, in the order given.
struct LauncherFeatureOverride {
    std::string package, feature;
    bool enabled = false;
};
struct LauncherOptionOverride {
    std::string package, feature, option, value;
};
std::vector<LauncherFeatureOverride>& launcher_feature_overrides();
std::vector<LauncherOptionOverride>& launcher_option_overrides();

}  // namespace HalcyneV4::mod_runtime_internal
