/*
 * Gathers the ids of the developer-channel features first, then erases those features and each
 * record whose feature field holds a gathered id, so no list is tested against a half-edited one.
 */
#include "mod_system/mod_strip.h"

#include <algorithm>
#include <set>

namespace HalcyneV4 {

namespace {

template <typename Record>
void drop_owned(std::vector<Record>& records, const std::set<std::string>& gone) {
    std::erase_if(records, [&](const Record& r) { return gone.count(r.feature) != 0; });
}

}  // namespace

bool strip_developer_features(ModPackage& package) {
    std::set<std::string> gone;
    for (const ModFeature& f : package.features) {
        if (f.channel == ModChannel::developer) gone.insert(f.id);
    }
    // With nothing gathered, the eight lists need no scan.
    if (!gone.empty()) {
        std::erase_if(package.features, [&](const ModFeature& f) { return gone.count(f.id) != 0; });
        drop_owned(package.options, gone);
        drop_owned(package.constraints, gone);
        drop_owned(package.requirements, gone);
        drop_owned(package.patches, gone);
        drop_owned(package.overlays, gone);
        drop_owned(package.plugins, gone);
        drop_owned(package.resources, gone);
    }
    // A package that came in without features also gives false.
    return !package.features.empty();
}

}  // namespace HalcyneV4
