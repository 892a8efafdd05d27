// What plugins add to the effective disc while they are activated (data extents from their
// resources, CD audio tracks, replaced files) and the reads of its files at any time after.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "mod_system/mod_runtime_ops.h"
#include "psx_mod_plugin.h"
#include "runtime/cdrom/iso_reader.h"

namespace HalcyneV4::mod_runtime_internal {
namespace {

// A stored sector is a raw sector without its 16 bytes of sync and header: 2352 - 16 = 2336. Those
// 2336 bytes hold 8 of subheader, 2048 of user data, 4 of EDC and 276 more.
constexpr u32 k_user = 2048, k_stored = 2336, k_raw = 2352;
// 100 minutes * 60 seconds * 75 sectors = 450000.
constexpr u32 k_msf_limit = 450000;  // LBA + 150 stays below 100:00:00
// Bounds the stock disc's own tracks, the list of appended audio tracks and the length of one
// request.
constexpr u32 k_max_tracks = 98;
// Equals 360000 sectors of 2048 bytes, so rounding a size up to sectors stays well inside 32 bits.
constexpr u32 k_max_file = 737280000u;

// A derived image, once set, takes the place of the stock disc for everything that is appended or
// replaced.
std::string image_path(const RuntimeMods& s) {
    return (s.derived_disc_path.empty() ? s.disc_path : s.derived_disc_path).string();
}

bool open_image(const RuntimeMods& s, PS1::ISOReader& reader) {
    const std::string path = image_path(s);
    return !path.empty() && reader.Open(path);
}

// Where the next extent starts: after the stock image for the first one, else after the last.
bool next_extent_start(const RuntimeMods& s, PS1::ISOReader* opened, u32& stock, u32& start) {
    // Once an extent exists the disc is not opened again: the stock size was stored with that
    // extent, and extents follow each other without gaps. With 1000 stock sectors and one extent
    // of 3, the next one starts at 1003.
    if (!s.disc_extents.empty()) {
        stock = s.stock_sector_count;
        const RuntimeMods::DiscExtent& last = s.disc_extents.back();
        start = last.first_lba + last.sector_count;
        return stock != 0;
    }
    // Stays unopened when the caller passes a reader it has already opened.
    PS1::ISOReader own;
    PS1::ISOReader& reader = opened ? *opened : own;
    if (!opened && !open_image(s, reader)) return false;
    if (reader.TrackCount() > k_max_tracks) return false;
    // Sectors count from 0, so the sector count is also the first free address. A count of 0 makes
    // the call fail.
    stock = start = reader.GetSectorCount();
    return stock != 0;
}

// Adds in 64 bits, since a large count could wrap a 32-bit sum and pass. From start 449840, 10
// sectors give exactly 450000 and fit; 11 do not.
bool fits_msf(u32 start, u64 count) { return u64(start) + count + 150 <= k_msf_limit; }

// Audio tracks have an address line of their own, which starts at 150 and is unrelated to the data
// extents. With pcm set, the samples stay in the caller's memory, which must outlive the list;
// with pcm null, source_lba says where on the disc they are.
bool append_audio_track(RuntimeMods& s, u32 count, u32 source_lba, const u8* pcm, u32& first) {
    if (!s.activating || count == 0 || s.cdda_tracks.size() >= k_max_tracks) return false;
    const u32 start =
        s.cdda_tracks.empty() ? 150 : s.cdda_tracks.back().first_lba + s.cdda_tracks.back().sector_count;
    // A sum equal to the limit is refused here, so the longest first track is 449699 sectors: 150
    // + 449699 + 150 = 449999.
    if (u64(start) + count + 150 >= k_msf_limit) return false;
    s.cdda_tracks.push_back({start, count, source_lba, pcm});
    first = start;
    return true;
}

// Adds a stock audio track by reference to its sectors on the disc; no samples are read here.
bool append_disc_audio_track(RuntimeMods& s, u32 track, u32& first, u32& count) {
    if (!s.activating) return false;
    PS1::ISOReader reader;
    if (!open_image(s, reader)) return false;
    const size_t tracks = reader.TrackCount();
    // The range test comes first, so the reader is not asked about a track number the disc does
    // not have.
    if (track == 0 || track > tracks || !reader.TrackIsAudio(static_cast<int>(track))) return false;
    const u32 begin = reader.TrackStartLBA(static_cast<int>(track));
    // A track ends where the pregap of the next one begins, so that pregap is not played as part
    // of it. The last track has no successor and runs to the end of the image.
    const u32 end = track == tracks ? reader.GetSectorCount() : reader.TrackPregapLBA(static_cast<int>(track) + 1);
    // Without this test the unsigned difference would wrap to a huge length.
    if (end <= begin) return false;
    if (!append_audio_track(s, end - begin, begin, nullptr, first)) return false;
    count = end - begin;
    return true;
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void put32le(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// Highest byte first: 0x01020304 is stored as 01 02 03 04. ISO 9660 directory records keep their
// numbers in both orders, side by side.
void put32be(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (24 - 8 * i));
}

}  // namespace

// A table-driven CRC over the reflected polynomial 0xD8018001 that starts at 0 and has no final
// inversion, so an empty input gives 0 and so does a run of zero bytes.
u32 cd_edc(const u8* data, size_t length) {
    // Built once, on the first call; the language makes this initialization thread-safe.
    static const auto table = [] {
        struct Table {
            u32 v[256];
        } t{};
        // Entry i is the remainder after byte i has been shifted through eight single-bit steps,
        // which lets the loop below handle a whole byte per lookup.
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? 0xD8018001u : 0u);
            t.v[i] = c;
        }
        return t;
    }();
    u32 edc = 0;
    for (size_t i = 0; i < length; ++i) edc = (edc >> 8) ^ table.v[(edc ^ data[i]) & 0xFFu];
    return edc;
}

}  // namespace HalcyneV4::mod_runtime_internal

using HalcyneV4::mod_runtime_internal::RuntimeMods;
using HalcyneV4::mod_runtime_internal::state;
namespace mri = HalcyneV4::mod_runtime_internal;

// Puts part of a resource behind the disc as data sectors. The bytes are not copied: the extent
// points into the resource, which must stay in place for as long as the extent is listed.
// Exceptions end here as a 0 result and do not reach the plugin.
int psx_mod_append_disc_extent(const char* resource_id, u64 offset, u32 sector_count, u32* first_lba) {
    try {
        // Cleared before the other checks, so a refused call reports address 0.
        if (first_lba) *first_lba = 0;
        RuntimeMods& s = state();
        if (!first_lba || !s.activating || sector_count == 0 || !resource_id || !*resource_id) return 0;
        const u8* bytes = nullptr;
        u64 size = 0;
        if (!psx_mod_current_resource_bytes(resource_id, &bytes, &size)) return 0;
        const u64 length = u64(sector_count) * mri::k_stored;
        // The offset is compared first, so the subtraction cannot wrap, and no sum of offset and
        // length is formed that could overflow.
        if (offset > size || size - offset < length) return 0;
        u32 stock = 0, start = 0;
        if (!mri::next_extent_start(s, nullptr, stock, start)) return 0;
        if (!mri::fits_msf(start, sector_count)) return 0;
        const u8* sectors = bytes + offset;
        // All sectors are checked before anything is recorded, so one bad sector refuses the whole
        // request without a trace.
        for (u32 i = 0; i < sector_count; ++i) {
            const u8* sub = sectors + u64(i) * mri::k_stored;
            // A Mode 2 sector begins with a 4-byte subheader that is stored twice, and the two
            // copies must agree.
            if (std::memcmp(sub, sub + 4, 4) != 0) return 0;
        }
        s.disc_extents.push_back({start, sector_count, sectors});
        // Set after the push, which can throw. Later calls to next_extent_start take the stock
        // size from here.
        s.stock_sector_count = stock;
        *first_lba = start;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Adds several tracks as one unit: either all of them are listed or the list goes back to its
// former length. A track comes from a plugin resource or from the stock disc, and the two kinds
// can be mixed.
int psx_mod_append_cdda_tracks(const PSXCddaTrackSpec* specs, u32 count, u32* first_lbas, u32* sector_counts) {
    // The count bounds the clearing of both output arrays, so a bad count returns before they are
    // touched.
    if (count == 0 || count > mri::k_max_tracks || !first_lbas || !sector_counts) return 0;
    const auto zero = [&] {
        std::memset(first_lbas, 0, sizeof(u32) * count);
        std::memset(sector_counts, 0, sizeof(u32) * count);
    };
    zero();
    RuntimeMods& s = state();
    if (!s.activating || !specs || s.cdda_tracks.size() + count > mri::k_max_tracks) return 0;
    // Marks where this request begins; the rollback cuts the list back to here.
    const size_t before = s.cdda_tracks.size();
    bool ok = true;
    try {
        for (u32 i = 0; i < count && ok; ++i) {
            const PSXCddaTrackSpec& spec = specs[i];
            // No resource means a stock track. Its length comes from the disc, so a request that
            // also gives an offset or a sector count is refused.
            if (!spec.resource) {
                ok = spec.offset == 0 && spec.sectors == 0 &&
                     mri::append_disc_audio_track(s, spec.disc_track, first_lbas[i], sector_counts[i]);
                continue;
            }
            const u8* bytes = nullptr;
            u64 size = 0;
            // The order matters: bytes and size mean something only after the lookup succeeds, and
            // the subtraction needs the offset test before it. Five sectors need 11760 bytes, so a
            // resource of 9408 bytes is refused.
            ok = spec.disc_track == 0 && spec.sectors > 0 && *spec.resource &&
                 psx_mod_current_resource_bytes(spec.resource, &bytes, &size) && spec.offset <= size &&
                 size - spec.offset >= u64(spec.sectors) * mri::k_raw &&
                 mri::append_audio_track(s, spec.sectors, 0, bytes + spec.offset, first_lbas[i]);
            if (ok) sector_counts[i] = spec.sectors;
        }
    } catch (...) {
        ok = false;
    }
    if (ok) return 1;
    // Drops the tracks that earlier specs of this same request had added. Shrinking needs no
    // memory, so the rollback cannot fail for lack of it.
    s.cdda_tracks.resize(before);
    // Good specs before the failing one have already filled in their outputs, so these are cleared
    // again.
    zero();
    return 0;
}

// The old file's sectors stay as they are. The new content becomes an extent behind the disc, and
// a patch over the file's directory record points there. The data is copied, so the caller may
// free its buffer after the call.
int psx_mod_replace_disc_file(const char* path, const void* data, u32 size, u32* first_lba) {
    try {
        if (first_lba) *first_lba = 0;
        RuntimeMods& s = state();
        if (!s.activating || !s.current_plugin || !path || !*path || size == 0 || size > mri::k_max_file || !data ||
            !first_lba)
            return 0;
        PS1::ISOReader reader;
        if (!mri::open_image(s, reader)) return 0;
        u32 lba = 0, old_size = 0;
        bool directory = false;
        u64 record = 0;
        // The lookup sees earlier replacements, so a file can be replaced again. It also yields
        // the position of the directory record, which the patch needs.
        if (!mri::find_effective_file(reader, path, lba, old_size, directory, &record) || directory) return 0;
        u32 stock = 0, start = 0;
        if (!mri::next_extent_start(s, &reader, stock, start)) return 0;
        // Rounds up to whole sectors: 5000 bytes give (5000 + 2047) / 2048 = 3.
        const u32 n = static_cast<u32>((u64(size) + mri::k_user - 1) / mri::k_user);
        if (!mri::fits_msf(start, n)) return 0;

        // A patch over the record's extent and length fields: the same 16 bytes of an earlier
        // replacement are taken over, any other overlap refuses.
        const u64 patch_at = record + 2, patch_end = patch_at + 16;
        RuntimeMods::DiscFilePatch* same = nullptr;
        for (RuntimeMods::DiscFilePatch& p : s.disc_file_patches) {
            const u64 end = p.offset + p.bytes.size();
            // Both ranges exclude their end, so patches that merely touch do not count as
            // overlapping.
            if (end <= patch_at || p.offset >= patch_end) continue;
            if (p.offset != patch_at || p.bytes.size() != 16) return 0;
            same = &p;
        }

        // Zero-filled, which provides the padding after the file's last byte and the 276 bytes
        // behind the EDC.
        std::vector<u8> sectors(size_t(n) * mri::k_stored, 0);
        const u8* in = static_cast<const u8*>(data);
        // The 4-byte subheader written twice; the 8 in the third byte marks the sector as data.
        static constexpr u8 k_subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
        for (u32 i = 0; i < n; ++i) {
            u8* sector = sectors.data() + size_t(i) * mri::k_stored;
            std::memcpy(sector, k_subheader, 8);
            const u64 from = u64(i) * mri::k_user;
            // The last sector takes what is left: for 5000 bytes the third one gets 5000 - 4096 =
            // 904.
            const u64 take = size - from < mri::k_user ? size - from : mri::k_user;
            std::memcpy(sector + 8, in + from, static_cast<size_t>(take));
            // The EDC covers the subheader and the user data, 8 + 2048 = 2056 bytes, and is stored
            // right behind them. It must come after both copies.
            mri::put32le(sector + 2056, mri::cd_edc(sector, 2056));
        }
        // Address and then length, each in little-endian and then big-endian order, as the
        // directory record stores them.
        std::vector<u8> fields(16);
        mri::put32le(fields.data(), start);
        mri::put32be(fields.data() + 4, start);
        mri::put32le(fields.data() + 8, size);
        mri::put32be(fields.data() + 12, size);

        // Room first, so that nothing below can fail half-way.
        s.replaced_file_sectors.reserve(s.replaced_file_sectors.size() + 1);
        s.disc_extents.reserve(s.disc_extents.size() + 1);
        // Skipped when an earlier patch is reused, since growing the list would leave the pointer
        // to that patch dangling.
        if (!same) s.disc_file_patches.reserve(s.disc_file_patches.size() + 1);
        s.replaced_file_sectors.push_back(std::move(sectors));
        // Points into the buffer that the state now owns. That buffer stays where it is when the
        // outer list grows, because moving a vector hands over its storage.
        s.disc_extents.push_back({start, n, s.replaced_file_sectors.back().data()});
        if (same)
            same->bytes = std::move(fields);
        else
            s.disc_file_patches.push_back({patch_at, std::move(fields)});
        s.stock_sector_count = stock;
        *first_lba = start;
        return 1;
    } catch (...) {
        return 0;
    }
}

namespace {

// The mounted disc's reader and the file's place on it; false for no disc, no reader, no such
// file, a directory or a size out of range.
enum class DiscLookup { ok, no_disc, no_reader, not_found, bad_size };
// The reader may refer to the caller's fallback object, so the caller must keep that object alive
// while it uses the reader. For bad_size the length is already filled in, and the sector reader
// below puts it into its message.
DiscLookup look_up(const char* path, PS1::ISOReader& fallback, PS1::ISOReader*& reader, u32& lba, u32& size) {
    const std::string disc = mri::mounted_disc_path(state()).string();
    if (disc.empty()) return DiscLookup::no_disc;
    reader = HalcyneV4::mod_disc_read_reader(disc, fallback);
    if (!reader) return DiscLookup::no_reader;
    bool directory = false;
    if (!mri::find_effective_file(*reader, path, lba, size, directory) || directory) return DiscLookup::not_found;
    if (size == 0 || size > mri::k_max_file) return DiscLookup::bad_size;
    return DiscLookup::ok;
}

}  // namespace

// Works in two steps: a null destination with capacity 0 asks for the size, and a second call with
// a large enough buffer reads the file. The content is that of the effective disc, so replaced
// files read as their replacement.
int psx_mod_read_disc_file(const char* path, void* destination, u32 capacity, u32* size) {
    try {
        if (!size) return 0;
        *size = 0;
        if (!path || !*path || (!destination && capacity != 0)) return 0;
        PS1::ISOReader fallback;
        PS1::ISOReader* reader = nullptr;
        u32 lba = 0, length = 0;
        if (look_up(path, fallback, reader, lba, length) != DiscLookup::ok) return 0;
        if (!destination) {
            *size = length;
            return 1;
        }
        // The reported size stays 0 here; the size query is the way to learn how much room is
        // needed.
        if (capacity < length) return 0;
        u8* out = static_cast<u8*>(destination);
        // Sectors pass through this buffer because the last one is usually partly filled, and
        // reading it straight into the destination could write past the file's length.
        u8 sector[mri::k_user];
        const u32 sectors = static_cast<u32>((u64(length) + mri::k_user - 1) / mri::k_user);
        for (u32 i = 0; i < sectors; ++i) {
            if (i % 1024 == 0 && mri::g_progress_hook) mri::g_progress_hook();  // every 2 MiB
            // A sector that cannot be read ends the call with size 0, but the destination may
            // already hold the sectors before it.
            if (!mri::read_effective_user_sector(*reader, lba + i, sector)) return 0;
            const u64 from = u64(i) * mri::k_user;
            const u64 take = length - from < mri::k_user ? length - from : mri::k_user;
            std::memcpy(out + from, sector, static_cast<size_t>(take));
        }
        if (mri::g_progress_hook) mri::g_progress_hook();
        *size = length;
        return 1;
    } catch (...) {
        if (size) *size = 0;
        return 0;
    }
}

// Gives the place on the effective disc, so for a replaced file the address is that of its
// appended extent.
int psx_mod_disc_file_extent(const char* path, u32* first_lba, u32* size) {
    try {
        if (first_lba) *first_lba = 0;
        if (size) *size = 0;
        if (!path || !*path || !first_lba || !size) return 0;
        PS1::ISOReader fallback;
        PS1::ISOReader* reader = nullptr;
        u32 lba = 0, length = 0;
        if (look_up(path, fallback, reader, lba, length) != DiscLookup::ok) return 0;
        *first_lba = lba;
        *size = length;
        return 1;
    } catch (...) {
        return 0;
    }
}

namespace HalcyneV4 {

// Reads a file for the host, in whole sectors and with a reason on failure. The output is padded
// to a multiple of 2048 while size gives the exact length: 3000 bytes fill 4096.
bool mod_runtime_read_disc_file_sectors(const std::string& path, u32 max_size, std::vector<u8>& out, u32& first_lba,
                                        u32& size, std::string* error) {
    out.clear();
    first_lba = 0;
    size = 0;
    // Resets all outputs, so a read that breaks off half-way leaves no partial data behind. The
    // error pointer may be null.
    const auto fail = [&](const std::string& reason) {
        if (error) *error = path + ": " + reason;
        out.clear();
        first_lba = 0;
        size = 0;
        return false;
    };
    try {
        PS1::ISOReader fallback;
        PS1::ISOReader* reader = nullptr;
        u32 lba = 0, length = 0;
        switch (look_up(path.c_str(), fallback, reader, lba, length)) {
        case DiscLookup::no_disc: return fail("no disc mounted");
        case DiscLookup::no_reader: return fail("cannot open disc");
        case DiscLookup::not_found: return fail("not found on the disc");
        case DiscLookup::bad_size: return fail("unsupported size " + std::to_string(length));
        case DiscLookup::ok: break;
        }
        // A max_size of 0 sets no limit beyond the one look_up already applies.
        if (max_size != 0 && length > max_size) return fail("unsupported size " + std::to_string(length));
        const u32 sectors = static_cast<u32>((u64(length) + mri::k_user - 1) / mri::k_user);
        out.resize(size_t(sectors) * mri::k_user);
        for (u32 i = 0; i < sectors; ++i)
            if (!mri::read_effective_user_sector(*reader, lba + i, out.data() + size_t(i) * mri::k_user))
                return fail("unreadable sector " + std::to_string(lba + i));
        // Filled in after the last sector has been read, so these values are non-zero only on
        // success.
        first_lba = lba;
        size = length;
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
}

}  // namespace HalcyneV4
