/*
 * Exposes ISOReader through plain functions on an opaque handle, with 0 or null for failure, and
 * merges in what the mod_runtime calls supply. Sector reads try the runtime's disc extent first,
 * then the image, and pass the result through the patch hook. The extent also shows up as one more
 * track after the image's own. The cdda functions use the runtime's separate track layout while it
 * has tracks, and otherwise fall back to the ordinary ones.
 */
#include "runtime/cdrom/iso_reader_c.h"

#include <cstring>
#include <new>

#include "runtime/cdrom/iso_reader.h"
#include "runtime/bus/machine_hooks.h"

namespace {

constexpr u32 k_cooked = 2048;
constexpr u32 k_raw = 2352;
constexpr i32 k_span_disc_read = 16;

PS1::ISOReader* reader(IsoHandle h) { return static_cast<PS1::ISOReader*>(h); }

// The tens digit wraps, so 100 gives 0x00.
u8 bcd(u32 x) { return static_cast<u8>(((x / 10) % 10) << 4 | (x % 10)); }

void put_msf(u8* out, u32 sectors) {
    out[0] = bcd(sectors / 4500);
    out[1] = bcd((sectors / 75) % 60);
    out[2] = bcd(sectors % 75);
}

// Returns the CRC without the final inversion, which the caller applies.
u16 q_crc(const u8* p, u32 n) {
    u16 crc = 0;
    for (u32 i = 0; i < n; ++i) {
        crc = static_cast<u16>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<u16>((crc << 1) ^ 0x1021) : static_cast<u16>(crc << 1);
    }
    return crc;
}

bool has_extent() { return mod_runtime_disc_extent_start() != 0; }

// The extent or the reader, timed as one host span; patches are applied by the caller.
bool read_timed(PS1::ISOReader* r, i32 lba, u8* buffer, bool raw) {
    const u64 start = host_span_begin();
    // Only a result of 1 means the extent filled the buffer; any other sends the read to the
    // image.
    bool ok = mod_runtime_read_disc_extent(static_cast<u32>(lba), raw ? 1 : 0, buffer, raw ? k_raw : k_cooked) == 1;
    if (!ok) ok = raw ? r->ReadRawSector(static_cast<u32>(lba), buffer) : r->ReadSector(static_cast<u32>(lba), buffer);
    // Runs on failure as well, so each begun span is ended.
    host_span_end(k_span_disc_read, start, static_cast<u32>(lba));
    return ok;
}

bool cdda_layout() { return mod_runtime_cdda_track_count() > 0; }

}  // namespace

// The caller owns the returned handle and must release it with iso_close. Null means an empty
// path, no memory for the reader, or an image that didn't open.
IsoHandle iso_open(const char* path) {
    if (!path || !*path) return nullptr;
    auto* r = new (std::nothrow) PS1::ISOReader();
    if (!r) return nullptr;
    if (!r->Open(path)) {
        delete r;
        return nullptr;
    }
    return r;
}

void iso_close(IsoHandle handle) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return;
    r->Close();
    delete r;
}

// Checks the size before anything is written, though only 2,048 bytes are filled however large the
// buffer is.
int iso_read_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size) {
    PS1::ISOReader* r = reader(handle);
    if (!r || !buffer || size < k_cooked || lba < 0) return 0;
    if (!read_timed(r, lba, buffer, false)) return 0;
    // Patches go on after the read, so they apply to extent sectors as well as image sectors.
    mod_runtime_patch_disc_sector(lba, 0, buffer, static_cast<i32>(k_cooked));
    return 1;
}

int iso_read_raw_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size) {
    PS1::ISOReader* r = reader(handle);
    if (!r || !buffer || size < k_raw || lba < 0) return 0;
    if (!read_timed(r, lba, buffer, true)) return 0;
    mod_runtime_patch_disc_sector(lba, 1, buffer, static_cast<i32>(k_raw));
    return 1;
}

int iso_read_subq(IsoHandle handle, i32 lba, u8* buffer, u32 size, int* valid) {
    PS1::ISOReader* r = reader(handle);
    if (!r || !buffer || !valid || size < 12 || lba < 0) return 0;
    const u32 ext = mod_runtime_disc_extent_start();
    const u32 l = static_cast<u32>(lba);
    // Sectors of the extent aren't in the reader's track table, so their Q bytes are made here, as
    // a data track numbered one past the image's last. Its relative time counts from ext: 75
    // sectors in reads 00:01:00.
    if (ext != 0 && l >= ext && l < mod_runtime_disc_sector_count(ext)) {
        buffer[0] = 0x41;
        buffer[1] = bcd(static_cast<u32>(r->TrackCount()) + 1);
        buffer[2] = 0x01;
        put_msf(buffer + 3, l - ext);
        put_msf(buffer + 6, l + 150);
        buffer[9] = 0;
        const u16 crc = static_cast<u16>(~q_crc(buffer, 10));
        buffer[10] = static_cast<u8>(crc);
        buffer[11] = static_cast<u8>(crc >> 8);
        *valid = 1;
        return 1;
    }
    bool ok_flag = false;
    const bool ok = r->ReadSubChannelQ(l, buffer, &ok_flag);
    *valid = ok_flag ? 1 : 0;
    return ok ? 1 : 0;
}

i32 iso_sector_count(IsoHandle handle) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return 0;
    return static_cast<i32>(mod_runtime_disc_sector_count(r->GetSectorCount()));
}

// A null handle reports one track, while the other queries answer it with 0.
i32 iso_track_count(IsoHandle handle) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return 1;
    return static_cast<i32>(r->TrackCount()) + (has_extent() ? 1 : 0);
}

i32 iso_track_start_lba(IsoHandle handle, i32 track) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return 0;
    // This number exists only while there is an extent; the reader would return 0 for it.
    if (has_extent() && track == static_cast<i32>(r->TrackCount()) + 1)
        return static_cast<i32>(mod_runtime_disc_extent_start());
    return static_cast<i32>(r->TrackStartLBA(track));
}

i32 iso_track_pregap_lba(IsoHandle handle, i32 track) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return 0;
    if (has_extent() && track == static_cast<i32>(r->TrackCount()) + 1)
        return static_cast<i32>(mod_runtime_disc_extent_start());
    return static_cast<i32>(r->TrackPregapLBA(track));
}

int iso_track_is_audio(IsoHandle handle, i32 track) {
    PS1::ISOReader* r = reader(handle);
    if (!r) return 0;
    // The extent's track is not in the reader's table, so it is reported as data.
    return r->TrackIsAudio(track) ? 1 : 0;
}

i32 iso_cdda_track_count(IsoHandle handle) {
    if (cdda_layout()) return mod_runtime_cdda_track_count();
    if (!reader(handle)) return 1;
    return iso_track_count(handle);
}

i32 iso_cdda_track_start_lba(IsoHandle handle, i32 track) {
    if (cdda_layout()) return static_cast<i32>(mod_runtime_cdda_track_start(track));
    return iso_track_start_lba(handle, track);
}

i32 iso_cdda_track_pregap_lba(IsoHandle handle, i32 track) {
    // Gives the same position as the start, so tracks of this layout have no pregap.
    if (cdda_layout()) return static_cast<i32>(mod_runtime_cdda_track_start(track));
    return iso_track_pregap_lba(handle, track);
}

int iso_cdda_track_is_audio(IsoHandle handle, i32 track) {
    // In this layout track 1 is data and the tracks from 2 up to the count are audio.
    if (cdda_layout()) return track >= 2 && track <= mod_runtime_cdda_track_count() ? 1 : 0;
    return iso_track_is_audio(handle, track);
}

i32 iso_cdda_sector_count(IsoHandle handle) {
    // Index 0 stands for no track; its value is used as the length of the whole layout.
    if (cdda_layout()) return static_cast<i32>(mod_runtime_cdda_track_start(0));
    return iso_sector_count(handle);
}

int iso_read_cdda_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size) {
    if (!buffer || size < k_raw || lba < 0) return 0;
    if (cdda_layout()) {
        i32 redirect = 0;
        // A result of 1 means the buffer is filled, and 2 that the sector must come from the image
        // at the LBA in redirect. Anything else fails.
        const int rc = mod_runtime_read_cdda_sector(static_cast<u32>(lba), buffer, size, &redirect);
        if (rc == 1) return 1;
        PS1::ISOReader* r = reader(handle);
        if (rc != 2 || !r || redirect < 0) return 0;
        // Goes straight to the reader, so neither the extent nor the patch hook touches a
        // redirected sector.
        return r->ReadRawSector(static_cast<u32>(redirect), buffer) ? 1 : 0;
    }
    return iso_read_raw_sector(handle, lba, buffer, size);
}
