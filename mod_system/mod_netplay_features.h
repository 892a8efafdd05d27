// What a shared session carries of the mod features: the netplay feature list a host offers
// ("feature=option~value+option~value,feature"), a title profile's trusted settings and their
// fingerprint, the selection a title with a loading option may use, and the features that only
// change the local player's view. Nothing here changes the runtime's own catalog: edits are made on
// copies, and only a plan handed in is modified.
#pragma once

#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_resolution.h"

struct PSXModNetplayProfile;
struct PsxLobbyMatchCaps;

namespace HalcyneV4 {

// At the first "=": the feature id and its option list (empty without "=").
void feat_token_split(const std::string& token, std::string* key, std::string* value);
// An empty list wants every feature; else a token's key must equal the feature id.
bool feat_csv_wants(const std::string& list, const std::string& feature);
// Sets the options of the first token of `feature` that has an option list.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const std::string& list, std::string* error);
// The profile's settings selection stored into `plan`, from the offer (null: the player's values),
// and the trusted settings fingerprint.
bool prepare_profile_settings(const PSXModNetplayProfile* profile, const PsxLobbyMatchCaps* offer,
                              ModResolution& plan, std::string* fingerprint, std::string* error);
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* offer, std::string* fingerprint,
                                              std::string* error);
ModPackageManager title_loading_selection(const ModPackageManager& manager);
// "package/feature" of every feature whose plugins all carry a netplay role and that patches
// neither the executable nor the disc, in key order.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);

}  // namespace HalcyneV4
