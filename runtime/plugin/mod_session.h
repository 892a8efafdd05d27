// What the mod runtime tells the session about the committed mod plan.
#pragma once

#include <filesystem>

namespace HalcyneV4 {

// The derived disc image the active mod plan mounts instead of the stock disc; empty when none.
std::filesystem::path mod_runtime_effective_disc_path();

}  // namespace HalcyneV4
