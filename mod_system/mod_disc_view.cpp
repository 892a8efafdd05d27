/*
 * Shows a mounted disc as it looks with the committed mod plan applied: sectors are patched as
 * they are read, and added extents and audio tracks are served beside them. Drive reads arrive
 * through hook slots, whose handlers stay inert until disc_patches_enabled is set, while file
 * lookups read through an ISOReader. Both routes patch through patch_committed_disc_sector, which
 * checks a sector's guards before applying its writes. They share state(), where one failed guard
 * sets disc_overlay_disabled and stops later patching. The mounted-disc resolver keeps the plan
 * off a swapped disc, and a per-thread session reuses an open reader.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/netplay/netplay.h"

namespace fs = std::filesystem;

namespace HalcyneV4::mod_runtime_internal {
namespace {

// A raw sector is 16 bytes of sync and header plus the 2336 stored ones, so extents keep only what
// the LBA cannot supply.
constexpr std::uint32_t k_raw = 2352, k_user = 2048, k_stored = 2336;

int (*g_mounted_disc_index)() = nullptr;
const char* (*g_mounted_disc_path)() = nullptr;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The part of [start, start + size) inside [window, window + length) goes to the same place in
// the buffer.
void lay_over(std::uint64_t start, const std::uint8_t* bytes, std::uint64_t size, std::uint64_t window,
              std::uint8_t* buffer, std::uint32_t length) {
    // Ranges are half-open stream offsets. For 2248 bytes at 12188 and the window 12288..14336, lo
    // and hi are the window's own ends, so payload bytes 100..2147 land at buffer offset 0.
    const std::uint64_t lo = start > window ? start : window;
    const std::uint64_t end = start + size, window_end = window + length;
    const std::uint64_t hi = end < window_end ? end : window_end;
    if (lo >= hi) return;
    std::memcpy(buffer + (lo - window), bytes + (lo - start), static_cast<size_t>(hi - lo));
}

// One pass over the window [lba * length, + length) of the raw or the user stream; false when a
// guard failed (the overlay is off from then on).
bool patch_pass(RuntimeMods& s, std::uint32_t lba, bool raw, std::uint8_t* buffer, std::uint32_t length) {
    const ModResolution& plan = s.committed_plan;
    // Plan addresses count bytes from the start of the stream, so length must be the stream's
    // sector size. The cast keeps the product from wrapping at 32 bits.
    const std::uint64_t window = static_cast<std::uint64_t>(lba) * length, window_end = window + length;
    // File patches go in before the guards are compared, so a guard on the same bytes has to match
    // the patched ones.
    if (!raw)
        for (const RuntimeMods::DiscFilePatch& p : s.disc_file_patches)
            lay_over(p.offset, p.bytes.data(), p.bytes.size(), window, buffer, length);

    const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
    const RuntimeMods::SectorIndex& writes = raw ? s.raw_write_index : s.user_write_index;
    // The extent is taken from the guard, and a write crossing the window's edge is neither
    // checked nor applied.
    const auto inside = [&](const ModResolution::Write& w) {
        return w.target == target && w.address >= window && w.address + w.guard.size() <= window_end;
    };
    if (const auto it = writes.find(lba); it != writes.end()) {
        // Every guard of the sector holds before any byte of it changes.
        for (const std::uint64_t i : it->second) {
            if (i >= plan.writes.size()) continue;
            const ModResolution::Write& w = plan.writes[i];
            if (!inside(w)) continue;
            const std::uint64_t at = w.address - window;
            for (size_t k = 0; k < w.guard.size(); ++k) {
                if (buffer[at + k] == w.guard[k]) continue;
                std::fprintf(stderr,
                             "halcyne: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc "
                             "overlay disabled)\n",
                             plan.fingerprint.c_str(), lba, static_cast<size_t>(at));
                s.disc_overlay_disabled = true;
                return false;
            }
        }
        // The same filters as above select exactly the writes just verified; where two overlap,
        // the later in the index wins.
        for (const std::uint64_t i : it->second) {
            if (i >= plan.writes.size()) continue;
            const ModResolution::Write& w = plan.writes[i];
            if (!inside(w)) continue;
            const std::uint64_t at = w.address - window;
            // A replacement may be shorter than its guard, leaving the tail as it was, but a
            // longer one is dropped because it would reach bytes no guard checked.
            if (w.fields.empty()) {
                if (w.replace.size() <= w.guard.size()) std::memcpy(buffer + at, w.replace.data(), w.replace.size());
                continue;
            }
            for (const ModResolution::Write::Field& f : w.fields)
                if (f.offset + f.bytes.size() <= w.guard.size())
                    std::memcpy(buffer + at + f.offset, f.bytes.data(), f.bytes.size());
        }
    }
    // Overlays have no guard and come last, so they cover file patches and writes alike.
    const RuntimeMods::SectorIndex& overlays = raw ? s.raw_overlay_index : s.user_overlay_index;
    if (const auto it = overlays.find(lba); it != overlays.end()) {
        for (const std::uint64_t i : it->second) {
            if (i >= plan.overlays.size()) continue;
            const ModResolution::Overlay& o = plan.overlays[i];
            lay_over(o.offset, o.payload.data(), o.payload.size(), window, buffer, length);
        }
    }
    return true;
}

std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

void build_raw_extent_sector(std::uint32_t lba, const std::uint8_t* stored, std::uint8_t* out) {
    out[0] = 0x00;
    std::memset(out + 1, 0xFF, 10);
    out[11] = 0x00;
    // Disc time runs 150 frames ahead of the LBA, at 75 frames a second and 4500 a minute. LBA
    // 1000 gives 1150, hence 00:15:25; past LBA 449849 the minute no longer fits two digits.
    const std::uint32_t a = lba + 150;
    out[12] = bcd(a / 4500);
    out[13] = bcd((a / 75) % 60);
    out[14] = bcd(a % 75);
    out[15] = 0x02;
    std::memcpy(out + 16, stored, k_stored);
}

const RuntimeMods::DiscExtent* extent_for(const RuntimeMods& s, std::uint32_t lba) {
    for (const RuntimeMods::DiscExtent& e : s.disc_extents)
        if (lba >= e.first_lba && lba - e.first_lba < e.sector_count) return &e;
    return nullptr;
}

// After a disc swap the plan's guards describe another image: the mounted disc must be the
// one the plan was committed for (or its derived image). Remembered per mounted path.
bool mounted_disc_is_committed(const RuntimeMods& s) {
    if (!g_mounted_disc_path) return true;
    static std::string last_key;
    static bool last_match = true;
    const char* answer = g_mounted_disc_path();
    const std::string text = answer ? answer : "";
    // Called for each sector the drive patches, so the file system is asked again only when one of
    // the three paths changes. The newlines make the key non-empty, so the first call cannot match
    // last_key.
    const std::string key = text + '\n' + s.disc_path.string() + '\n' + s.derived_disc_path.string();
    if (key == last_key) return last_match;
    const auto same = [&text](const fs::path& p) {
        std::error_code ec;
        return !p.empty() && !text.empty() && fs::equivalent(text, p, ec) && !ec;
    };
    last_key = key;
    last_match = same(s.disc_path) || same(s.derived_disc_path);
    return last_match;
}

// The drive's entries.
u32 drive_extent_start() {
    const RuntimeMods& s = state();
    return s.disc_patches_enabled && !s.disc_extents.empty() ? s.stock_sector_count : 0;
}

u32 drive_sector_count(u32 stock) {
    const RuntimeMods& s = state();
    if (!s.disc_patches_enabled || s.disc_extents.empty() || s.stock_sector_count == 0) return stock;
    // Takes the last extent as the furthest, so disc_extents has to be sorted by LBA. The sum is
    // 64-bit so that the cap can see an overflow.
    const RuntimeMods::DiscExtent& last = s.disc_extents.back();
    const std::uint64_t end = static_cast<std::uint64_t>(last.first_lba) + last.sector_count;
    const u32 capped = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(end);
    return capped > stock ? capped : stock;
}

int drive_read_extent(u32 lba, i32 raw, u8* buffer, u32 size) {
    const RuntimeMods& s = state();
    if (!buffer || size < (raw ? k_raw : k_user) || !s.disc_patches_enabled || s.disc_extents.empty() ||
        s.stock_sector_count == 0)
        return 0;
    const RuntimeMods::DiscExtent* e = extent_for(s, lba);
    if (!e || !e->sectors) return 0;
    const std::uint8_t* stored = e->sectors + static_cast<size_t>(lba - e->first_lba) * k_stored;
    // The 2336 stored bytes begin with an 8-byte subheader, which a user read skips.
    if (raw)
        build_raw_extent_sector(lba, stored, buffer);
    else
        std::memcpy(buffer, stored + 8, k_user);
    return 1;
}

void drive_patch_sector(i32 lba, i32 raw, u8* buffer, i32 size) {
    const RuntimeMods& s = state();
    // The disc check comes last because it can reach the file system. Without it a swapped disc
    // could fail the guards and turn the overlay off for the right disc too.
    if (!s.disc_patches_enabled || lba < 0 || size <= 0 || !mounted_disc_is_committed(s)) return;
    patch_committed_disc_sector(static_cast<std::uint32_t>(lba), raw != 0, buffer, static_cast<std::uint32_t>(size));
}

i32 drive_cdda_track_count() {
    const RuntimeMods& s = state();
    if (!s.disc_patches_enabled || s.cdda_tracks.empty()) return 0;
    return 1 + static_cast<i32>(s.cdda_tracks.size());
}

u32 drive_cdda_track_start(i32 index) {
    const RuntimeMods& s = state();
    const i32 count = drive_cdda_track_count();
    if (count == 0) return 0;
    if (index == 0) {
        const RuntimeMods::CddaTrack& t = s.cdda_tracks.back();
        return t.first_lba + t.sector_count;
    }
    // Track 1 starts at LBA 0, the same answer an unknown index gets; track 2 is the first list
    // entry.
    if (index == 1 || index < 0 || index > count) return 0;
    return s.cdda_tracks[static_cast<size_t>(index - 2)].first_lba;
}

// Returns 0 when nothing is served, 1 when buffer was filled, and 2 when the audio lies at
// *source, with buffer untouched.
int drive_read_cdda_sector(u32 lba, u8* buffer, u32 size, i32* source) {
    const RuntimeMods& s = state();
    if (!buffer || !source || size < k_raw || drive_cdda_track_count() == 0) return 0;
    for (const RuntimeMods::CddaTrack& t : s.cdda_tracks) {
        if (lba < t.first_lba || lba - t.first_lba >= t.sector_count) continue;
        if (t.pcm) {
            std::memcpy(buffer, t.pcm + static_cast<size_t>(lba - t.first_lba) * k_raw, k_raw);
            return 1;
        }
        *source = static_cast<i32>(t.source_lba + (lba - t.first_lba));
        return 2;
    }
    return 0;
}

struct ReadSessionState {
    int depth = 0;
    std::string path;
    std::unique_ptr<PS1::ISOReader> reader;
};
ReadSessionState& read_session() {
    thread_local ReadSessionState session;
    return session;
}

}  // namespace

void install_disc_slots(bool on) {
    PsxModHooks& h = g_psx_mod_hooks;
    // A default-constructed hook table supplies the values that switch each slot back off, and
    // slots not listed here keep their handlers.
    const PsxModHooks absent;
    h.disc_extent_start = on ? drive_extent_start : absent.disc_extent_start;
    h.disc_sector_count = on ? drive_sector_count : absent.disc_sector_count;
    h.read_disc_extent = on ? drive_read_extent : absent.read_disc_extent;
    h.patch_disc_sector = on ? drive_patch_sector : absent.patch_disc_sector;
    h.cdda_track_count = on ? drive_cdda_track_count : absent.cdda_track_count;
    h.cdda_track_start = on ? drive_cdda_track_start : absent.cdda_track_start;
    h.read_cdda_sector = on ? drive_read_cdda_sector : absent.read_cdda_sector;
}

void patch_committed_disc_sector(std::uint32_t lba, bool raw, std::uint8_t* buffer, std::uint32_t length) {
    RuntimeMods& s = state();
    if (!s.initialized || s.disc_overlay_disabled || !buffer || length == 0) return;
    if (!raw) {
        patch_pass(s, lba, false, buffer, length);
        return;
    }
    if (!patch_pass(s, lba, true, buffer, length)) return;
    // Mode 2 Form 1 (submode bit 0x20 clear) has its 2048 user bytes at 24, which needs 24 + 2048
    // = 2072 bytes. Mode 1 is left to the caller.
    if (length >= 2072 && buffer[15] == 2 && (buffer[18] & 0x20) == 0) patch_pass(s, lba, false, buffer + 24, k_user);
}

// Unlike the drive entries this does not look at disc_patches_enabled, so lookups see the plan
// before the drive does. A false result can still leave out written.
bool read_effective_user_sector(PS1::ISOReader& reader, std::uint32_t lba, std::uint8_t* out) {
    RuntimeMods& s = state();
    if (const RuntimeMods::DiscExtent* e = extent_for(s, lba); e && e->sectors) {
        std::memcpy(out, e->sectors + static_cast<size_t>(lba - e->first_lba) * k_stored + 8, k_user);
        patch_committed_disc_sector(lba, false, out, k_user);
        return !s.disc_overlay_disabled;
    }
    std::uint8_t raw[k_raw];
    if (reader.ReadRawSector(lba, raw)) {
        const bool mode1 = raw[15] == 1;
        if (!mode1 && !(raw[15] == 2 && (raw[18] & 0x20) == 0)) return false;
        patch_committed_disc_sector(lba, true, raw, k_raw);
        // patch_committed_disc_sector runs no user pass on a raw Mode 1 sector, so it is done here
        // on the extracted bytes.
        if (mode1) {
            std::memcpy(out, raw + 16, k_user);
            patch_committed_disc_sector(lba, false, out, k_user);
        } else {
            std::memcpy(out, raw + 24, k_user);
        }
        return !s.disc_overlay_disabled;
    }
    if (!reader.ReadSector(lba, out)) return false;
    patch_committed_disc_sector(lba, false, out, k_user);
    return !s.disc_overlay_disabled;
}

// Walks the directory tree from the volume descriptor through patched sectors, one path component
// per turn. The outputs are written only on success; the root gives record 0.
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, std::uint32_t& lba, std::uint32_t& size,
                         bool& directory, std::uint64_t* record) {
    std::uint8_t sector[k_user];
    if (!read_effective_user_sector(reader, 16, sector)) return false;
    if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return false;
    // The root's record sits at 156 in the descriptor, with its LBA at +2 and its size at +10.
    std::uint32_t cur_lba = le32(sector + 158), cur_size = le32(sector + 166);
    bool cur_dir = true;
    std::uint64_t cur_record = 0;

    const auto upper = [](std::string t) {
        for (char& c : t)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return t;
    };
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of("/\\", pos);
        if (end == std::string::npos) end = path.size();
        std::string component = upper(path.substr(pos, end - pos));
        pos = end + 1;
        // "NAME;1" asks for the same record as "NAME".
        if (const size_t semi = component.find(';'); semi != std::string::npos) component.resize(semi);
        if (component.empty()) continue;
        if (!cur_dir) return false;
        // Rounds up: 3000 bytes take (3000 + 2047) / 2048 = 2 sectors.
        const std::uint32_t sectors = static_cast<std::uint32_t>(cur_size + 2047u) / 2048u;
        if (sectors == 0) return false;
        bool found = false;
        for (std::uint32_t k = 0; k < sectors && !found; ++k) {
            if (!read_effective_user_sector(reader, cur_lba + k, sector)) return false;
            for (std::uint32_t at = 0; at < k_user && !found;) {
                const std::uint32_t length = sector[at];
                // Records do not cross sectors, so a zero length ends this sector and the search
                // goes on in the next.
                if (length == 0) break;
                // The order matters: the first two tests prove that byte at + 32 is in the buffer
                // before the third reads it.
                if (length < 34 || at + length > k_user || length < sector[at + 32] + 33u) return false;
                const std::uint32_t name_length = sector[at + 32];
                const char* name = reinterpret_cast<const char*>(sector + at + 33);
                const bool self_or_parent = name_length == 1 && (name[0] == 0 || name[0] == 1);
                if (!self_or_parent) {
                    std::string text(name, name_length);
                    if (const size_t semi = text.find(';'); semi != std::string::npos) text.resize(semi);
                    if (upper(text) == component) {
                        // Taken before cur_lba is overwritten, since it needs the LBA of the
                        // directory that holds the record.
                        cur_record = (static_cast<std::uint64_t>(cur_lba) + k) * k_user + at;
                        const std::uint8_t* r = sector + at;
                        cur_lba = le32(r + 2);
                        cur_size = le32(r + 10);
                        cur_dir = (r[25] & 0x02) != 0;
                        found = true;
                    }
                }
                at += length;
            }
        }
        if (!found) return false;
    }
    lba = cur_lba;
    size = cur_size;
    directory = cur_dir;
    if (record) *record = cur_record;
    return true;
}

fs::path mounted_disc_path(const RuntimeMods& s) {
    if (g_mounted_disc_path) {
        const char* answer = g_mounted_disc_path();
        if (!answer || !*answer) return {};
        const fs::path mounted = answer;
        std::error_code ec;
        // A resolver naming the original disc is answered with the derived image; a different disc
        // keeps its own path.
        if (!s.derived_disc_path.empty() && fs::equivalent(mounted, s.disc_path, ec) && !ec) return s.derived_disc_path;
        return mounted;
    }
    return s.derived_disc_path.empty() ? s.disc_path : s.derived_disc_path;
}

}  // namespace HalcyneV4::mod_runtime_internal

namespace HalcyneV4 {

// Outside a session the caller's reader is opened anew. Inside one the session owns the result,
// which stays valid until another path is asked for or the outermost session ends.
PS1::ISOReader* mod_disc_read_reader(const std::string& path, PS1::ISOReader& fallback) {
    mod_runtime_internal::ReadSessionState& session = mod_runtime_internal::read_session();
    if (session.depth == 0) return fallback.Open(path) ? &fallback : nullptr;
    if (session.reader && session.path == path) return session.reader.get();
    session.reader.reset();
    session.path.clear();
    auto reader = std::make_unique<PS1::ISOReader>();
    if (!reader->Open(path)) return nullptr;
    session.path = path;
    session.reader = std::move(reader);
    return session.reader.get();
}

ModDiscReadSession::ModDiscReadSession() { ++mod_runtime_internal::read_session().depth; }

ModDiscReadSession::~ModDiscReadSession() {
    mod_runtime_internal::ReadSessionState& session = mod_runtime_internal::read_session();
    if (--session.depth == 0) {
        session.reader.reset();
        session.path.clear();
    }
}

const fs::path& mod_runtime_effective_disc_path() { return mod_runtime_internal::state().derived_disc_path; }

}  // namespace HalcyneV4

// Null pointers remove the resolver, after which the mounted disc counts as the committed one with
// index 0.
void mod_runtime_set_mounted_disc_resolver(int (*index)(), const char* (*path)()) {
    HalcyneV4::mod_runtime_internal::g_mounted_disc_index = index;
    HalcyneV4::mod_runtime_internal::g_mounted_disc_path = path;
}

int psx_mod_mounted_disc() {
    const auto index = HalcyneV4::mod_runtime_internal::g_mounted_disc_index;
    return index ? index() : 0;
}
