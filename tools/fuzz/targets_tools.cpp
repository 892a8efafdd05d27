// The project's tools: the ELF-to-EXE writer and the code generator's manifest and image.
#include <exception>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/psxexe/psx_exe_writer.h"
#include "tools/recompiler/recompiler.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

int fuzz_elf_to_exe(const u8* data, size_t size) {
    try {
        HalcyneV4::psxexe_from_elf({data, size});
    } catch (const std::exception&) {
    }
    return 0;
}

int fuzz_recompiler_manifest(const u8* data, size_t size) {
    try {
        HalcyneV4::recomp_parse_manifest(std::string(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    } catch (const HalcyneV4::RecompError&) {
    }
    return 0;
}

int fuzz_recompiler_image(const u8* data, size_t size) {
    // The manifest, then the image as the tool loads it at the ROM's physical address.
    const std::vector<Part> parts = split_parts(data, size);
    const std::vector<fs::path> paths = write_parts(parts);
    try {
        const HalcyneV4::Manifest m = HalcyneV4::recomp_load_manifest(paths[0].string());
        if (paths.size() < 2) return 0;
        const HalcyneV4::GuestImage image = HalcyneV4::recomp_load_image(paths[1].string(), 0x1FC00000u);
        HalcyneV4::recomp_generate(image, m, {});
    } catch (const HalcyneV4::RecompError&) {
    }
    return 0;
}

}  // namespace halcyne_fuzz
