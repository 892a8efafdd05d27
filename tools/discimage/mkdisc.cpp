// halcyne-mkdisc <folder> <out.cue>: a mode-2 disc image holding every file of a folder.
#include <cstdio>
#include <exception>

#include "tools/discimage/disc_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "halcyne: usage: halcyne-mkdisc <folder> <out.cue>\n");
    return 2;
  }
  // Exceptions derived from std::exception, from reading the folder or writing the image, become
  // one line on stderr and exit status 1. Status 2 is kept for a wrong argument count, so scripts
  // can tell them apart.
  try {
    HalcyneV4::DiscImageSpec spec;
    spec.files = HalcyneV4::disc_files_from_folder(argv[1]);
    const HalcyneV4::DiscImageResult r = HalcyneV4::disc_write_image(spec, argv[2]);
    std::printf("halcyne: wrote %s (%u sectors, %zu files)\n", r.cue.c_str(), r.tracks.front().sectors, r.files.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halcyne: %s\n", e.what());
    return 1;
  }
  return 0;
}
