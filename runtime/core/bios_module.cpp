#include "runtime/core/bios_module.h"

// CRC-32 (the ZIP/PNG one) of each model's genuine 512 KiB dump.
const psx_known_bios_image psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 524288u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 524288u},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 524288u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 524288u},
};

const char* psx_bios_module_known_id(u32 crc32, u64 size) {
    for (const psx_known_bios_image& k : psx_known_bios_images)
        if (k.size == size && k.crc32 == crc32) return k.model;
    return nullptr;
}
