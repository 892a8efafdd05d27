// Replacing a configuration file that players also edit by hand.
#pragma once

#include <filesystem>
#include <string>

namespace HalcyneV4 {

// Writes `text` as the new content of `path` by temporary file and rename, so the old file stays
// whole when anything fails. A symbolic link keeps pointing at the file it names, which gets the
// new content. True when the new file is in place.
bool replace_config_file(const std::filesystem::path& path, const std::string& text);

}  // namespace HalcyneV4
