// The canonical plan text: one line per thing in a plan that changes what the game sees, so
// that equal plans hash to equal fingerprints (`fingerprint_text` of the text). Host-only
// content is left out, so it cannot split the fingerprint between peers of a shared session.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mod_system/mod_resolution.h"

namespace HalcyneV4 {

// Two lowercase hex digits per byte, no separators.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes);

// Throws when a resource path without media has no UTF-8 form.
std::string canonical_resolution(const std::vector<const ModPackage*>& packages,
                                 const std::map<std::string, ModSelection>& selections,
                                 const std::vector<ModResolution::Write>& writes,
                                 const std::vector<ModResolution::Overlay>& overlays,
                                 const std::vector<ModResolution::DerivedDisc>& derived_discs,
                                 const std::vector<ModResolution::Plugin>& plugins,
                                 const std::vector<ModResolution::Resource>& resources, const std::string& source_disc);

// The common part of the one-byte ranges at `first` and `second`, e.g. "disc_user:0x9c40-0x9c41".
std::string overlap_resource(ModPatchTarget target, std::uint64_t first, std::uint64_t second);

}  // namespace HalcyneV4
