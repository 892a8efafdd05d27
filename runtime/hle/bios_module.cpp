/*
 * Identifies a BIOS dump by size and CRC-32 against a replaceable table of known images, and holds
 * the pipeline pointer for the module service. Lookups read whichever table was set last.
 */
#include "runtime/hle/bios_module.h"

#include <cstring>

// CRC-32 (the ZIP/PNG one) of each model's genuine 512 KiB dump.
const psx_known_bios_image psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 524288u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 524288u},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 524288u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 524288u},
};

namespace {
const psx_known_bios_image* s_rows = psx_known_bios_images;
u32 s_row_count = PSX_KNOWN_BIOS_IMAGE_COUNT;
const PsxBiosModulePipeline* s_pipeline = nullptr;
}  // namespace

// The rows are borrowed, not copied, so they must outlive their use; count is ignored when rows is
// null.
void psx_bios_module_set_known_images(const psx_known_bios_image* rows, u32 count) {
    s_rows = rows ? rows : psx_known_bios_images;
    s_row_count = rows ? count : PSX_KNOWN_BIOS_IMAGE_COUNT;
}

// The row of a known image, or null; used by the module service too.
const psx_known_bios_image* psx_bios_module_known_row(u32 crc32, u64 size) {
    // Size and checksum must both match, and the first matching row wins.
    for (u32 i = 0; i < s_row_count; ++i)
        if (s_rows[i].size == size && s_rows[i].crc32 == crc32) return &s_rows[i];
    return nullptr;
}

const char* psx_bios_module_known_id(u32 crc32, u64 size) {
    const psx_known_bios_image* k = psx_bios_module_known_row(crc32, size);
    return k ? k->model : nullptr;
}

void psx_bios_module_set_pipeline(const PsxBiosModulePipeline* pipeline) { s_pipeline = pipeline; }
const PsxBiosModulePipeline* psx_bios_module_pipeline() { return s_pipeline; }

bool psx_bios_image_is_scph1001() {
    // Reads the shipped table, not s_rows, so substituted rows do not change the answer.
    const psx_known_bios_image& k = psx_known_bios_images[0];
    return psx_bios_image.size == k.size && psx_bios_image.crc32 == k.crc32 && k.crc32 != 0;
}
