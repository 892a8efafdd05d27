// ISO9660 volume of the data track as 2048-byte Form 1 user data (internal to the library).
#pragma once

#include <string>
#include <vector>

#include "tools/discimage/disc_image.h"

namespace HalcyneV4 {

struct IsoVolume {
  std::vector<u8> user;      // 2048 bytes per sector from LBA 0
  std::vector<u8> submodes;  // XA submode of each sector
  std::vector<DiscFileExtent> files;
};

IsoVolume disc_iso_build(const std::string& volume_id, const std::vector<DiscFile>& files);

}  // namespace HalcyneV4
