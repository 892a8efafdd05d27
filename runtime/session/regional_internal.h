// Shared between the regional catalogue and the regional start-up.
#pragma once

#include <filesystem>

namespace HalcyneV4::regional {

// True when the path is this executable (equal, or the same file).
bool is_self(const std::filesystem::path& exe);
// The path made absolute and lexically normal, as discs are remembered and handed on.
std::filesystem::path normalised_disc(const std::filesystem::path& disc);
// Empties every piece of module state (load starts with it).
void reset_state();

}  // namespace HalcyneV4::regional
