// The generator's emission: the C++ text of the generated-code contract, written from an
// analysis (analysis.h), which it reads and never changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/recompiler/analysis.h"

namespace HalcyneV4::recomp_internal {

// The BIOS functions: one file.
std::string emit_functions_file(const Analysis& a);
// The BIOS dispatch table, kernel bodies, patch ranges, image descriptor and back end (needs a
// [backend] section); throws when two entries share a dispatch key.
std::string emit_dispatch_file(const Analysis& a);
// The game functions: (file name, text) for every output file, by name.
std::vector<std::pair<std::string, std::string>> emit_game_files(const Analysis& a);
// The three game tables; throws for rows that cannot be indexed.
std::string emit_game_dispatch_file(const Analysis& a);

}  // namespace HalcyneV4::recomp_internal
