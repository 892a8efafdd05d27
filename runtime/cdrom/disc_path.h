// Turns the path a user picked into the image that should be mounted: a track file of a
// cue/bin set becomes its cue sheet, and a cue sheet that cannot be mounted falls back to its
// data file or a sibling image. Looks at the file system only; never opens an image.
#pragma once

#include <filesystem>
#include <string>

namespace HalcyneV4 {

struct DiscPathResolution {
    std::filesystem::path requested;
    std::filesystem::path mount;
    std::filesystem::path data_file;
    bool mounts_cue = false;
    bool redirected_to_cue = false;
    bool fell_back = false;
    std::string note;
};

DiscPathResolution resolve_disc_path(const std::filesystem::path& chosen);

}  // namespace HalcyneV4
