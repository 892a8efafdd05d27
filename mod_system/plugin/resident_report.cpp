// What plugins read of a prepared resident pack, the ring of resident reads they record, the
// guest memory check, and the status and event reports as JSON text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "psx_mod_plugin.h"
#include "mod_system/plugin/resident_pack.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/isa/digest.h"

namespace {

using Pack = PSXResidentPack;

// Slots in the ring. Event n lands in slot n % 8192, so event 8192 overwrites event 0 and at most
// the newest 8192 events can be reported.
constexpr u32 k_event_capacity = 8192;

struct ResidentEvent {
    u64 seq = 0;
    u64 frame = 0;
    u64 cycle = 0;
    // Kept as a bare pointer, not a copy: the text a caller passes must stay alive and unchanged
    // as long as the event can be reported, as a string literal does.
    const char* op = nullptr;
    i32 file = 0;
    u32 lba = 0;
    u32 bytes = 0;
    u32 served = 0;
};
ResidentEvent g_events[k_event_capacity];
// Events recorded since the start or the last reset, overwritten ones included. It is both the
// next sequence number and, modulo the capacity, the next slot to write.
u64 g_event_total = 0;

// Quotes and backslashes escaped, control bytes as \u00XX; the bytes of UTF-8 text (0x80 and
// above) pass unchanged, so a path or message keeps its own characters.
void json_string(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative, pass the test below 0x20 and be escaped as a control byte.
        const u8 b = static_cast<u8>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

// All or nothing: the text and its terminator must both fit, so 10 characters need a size of 11.
// Otherwise the result is 0 and the buffer is left as it was, never holding cut-off JSON.
int copy_out(const std::string& text, char* buffer, u32 size) {
    if (!buffer || text.size() + 1 > size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

u32 psx_resident_file_count(const PSXResidentPack* pack) { return pack ? static_cast<u32>(pack->files.size()) : 0; }

// The size outputs are optional, and are written only when the index is valid.
const u8* psx_resident_file(const PSXResidentPack* pack, u32 index, u32* size, u32* stored_size) {
    if (!pack || index >= pack->files.size()) return nullptr;
    const Pack::FileRec& f = pack->files[index];
    if (size) *size = f.size;
    if (stored_size) *stored_size = f.stored_size;
    return pack->blob_data(f.blob);
}

// 0 also stands for a missing pack or an index out of range, so a caller that must tell these
// apart checks the index against the file count first.
u32 psx_resident_file_lba(const PSXResidentPack* pack, u32 index) {
    return pack && index < pack->files.size() ? pack->files[index].lba : 0;
}

u32 psx_resident_file_stock(const PSXResidentPack* pack, u32 index) {
    return pack && index < pack->files.size() ? pack->files[index].stock : 0;
}

u32 psx_resident_modified_files(const PSXResidentPack* pack) { return pack ? pack->modified : 0; }

// Finds the file that holds a whole read of `bytes` bytes starting at sector `lba`. A read that
// runs past the stored data of that file is refused, not shortened or continued into the next
// file.
const u8* psx_resident_find_lba(const PSXResidentPack* pack, u32 lba, u32 bytes, u32* file_index) {
    if (!pack || pack->files.empty()) return nullptr;
    const auto& index = pack->lba_index;
    // The binary search relies on lba_index listing file numbers in ascending order of their lba.
    // It yields the first file that starts after the wanted sector, so the one before it is the
    // last that starts at or before it. With files at 100 and 200, sector 150 stops at 200 and
    // selects 100.
    const auto after = std::upper_bound(index.begin(), index.end(), lba,
                                        [pack](u32 wanted, u32 file) { return wanted < pack->files[file].lba; });
    if (after == index.begin()) return nullptr;
    const u32 file = *(after - 1);
    const Pack::FileRec& f = pack->files[file];
    // Sectors count 2048 bytes here: sector 150 in a file at 100 gives offset 102400. The product
    // is 64-bit because a large sector distance would overflow 32 bits.
    const u64 offset = u64(lba - f.lba) * 2048;
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > f.stored_size || f.stored_size - offset < bytes) return nullptr;
    if (file_index) *file_index = file;
    return pack->blob_data(f.blob) + offset;
}

u32 psx_resident_derived_count(const PSXResidentPack* pack) {
    return pack ? static_cast<u32>(pack->derived.size()) : 0;
}

// The outputs are optional and stay untouched when the index is out of range. A non-null tag16
// must have room for 16 bytes; they are raw bytes without a terminator.
const u8* psx_resident_derived(const PSXResidentPack* pack, u32 index, u32* file, u32* kind, u8* tag16, u32* size) {
    if (!pack || index >= pack->derived.size()) return nullptr;
    const Pack::DerivedRec& d = pack->derived[index];
    if (file) *file = d.file;
    if (kind) *kind = d.kind;
    if (tag16) std::memcpy(tag16, d.tag.data(), 16);
    if (size) *size = pack->blobs[d.blob].size;
    return pack->blob_data(d.blob);
}

// Hashes the ranges, end exclusive, as one continuous message in the order given, so the same
// ranges in another order give another digest. An empty range adds nothing, and a reversed one
// makes the whole check fail.
int psx_resident_guest_ranges_match(const PSXResidentGuestRange* ranges, u32 count, const char* expected_sha256) {
    if (count == 0 || !ranges || !expected_sha256) return 0;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    u8 chunk[256];
    for (u32 r = 0; r < count; ++r) {
        if (ranges[r].end < ranges[r].start) return 0;
        for (u32 at = ranges[r].start; at < ranges[r].end;) {
            // The step is capped at what is left of the range, so `at` lands exactly on the end
            // and cannot wrap, even for a range near the top of the address space.
            const u32 n = std::min<u32>(sizeof chunk, ranges[r].end - at);
            for (u32 i = 0; i < n; ++i) chunk[i] = static_cast<u8>(psx_mod_read_byte(at + i));
            psx_sha256_update(&ctx, chunk, n);
            at += n;
        }
    }
    u8 digest[32];
    psx_sha256_final(&ctx, digest);
    char hex[65];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator falls on hex[64], the final byte of the array.
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // The length test comes first so that memcmp never reads past a shorter string. The digits are
    // lower case, so an upper-case digest does not match.
    return std::strlen(expected_sha256) == 64 && std::memcmp(hex, expected_sha256, 64) == 0 ? 1 : 0;
}

u32 psx_resident_record(const char* operation, i32 file, u32 lba, u32 bytes, u32 served) {
    const u64 n = g_event_total++;
    ResidentEvent& e = g_events[n % k_event_capacity];
    e.seq = n;
    e.frame = s_frame_count;
    e.cycle = psx_get_cycle_count();
    // The report builds a string from this pointer, so a null must never be stored by a recorded
    // event.
    e.op = operation && *operation ? operation : "?";
    e.file = file;
    e.lba = lba;
    e.bytes = bytes;
    e.served = served ? 1 : 0;
    // Hands back the caller's own value, not the 0 or 1 stored in the ring, so a call can wrap the
    // result of a read.
    return served;
}

int psx_resident_status_json(char* buffer, u32 size) {
    if (!buffer) return 0;
    std::string out = "[";
    bool first = true;
    for (const auto& r : HalcyneV4::resident::records()) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        json_string(out, r->title);
        out += ",\"format\":";
        json_string(out, r->format);
        out += ",\"state\":";
        json_string(out, r->state);
        out += ",\"error\":";
        json_string(out, r->error);
        out += ",\"path\":";
        json_string(out, r->path);
        // A record may have no pack; its counts are then written as 0 while the state and error
        // text are still reported.
        const Pack* p = r->pack.get();
        char tail[256];
        std::snprintf(tail, sizeof tail,
                      ",\"files\":%u,\"modified\":%u,\"derived\":%u,\"blobs\":%u,\"bytes\":%llu,\"ms\":%.1f}",
                      p ? static_cast<unsigned>(p->files.size()) : 0u, p ? p->modified : 0u,
                      p ? static_cast<unsigned>(p->derived.size()) : 0u,
                      p ? static_cast<unsigned>(p->blobs.size()) : 0u,
                      static_cast<unsigned long long>(p ? p->data_length : 0), r->ms);
        out += tail;
    }
    out += ']';
    return copy_out(out, buffer, size);
}

int psx_resident_events_json(char* buffer, u32 size, u64 first_frame, u64 last_frame, u32 max_entries) {
    if (!buffer) return 0;
    const u64 available = std::min<u64>(g_event_total, k_event_capacity);
    std::vector<const ResidentEvent*> taken;
    // Walks from the newest event backwards, so when max_entries cuts the list short it is the
    // oldest matches that are dropped.
    for (u64 k = 0; k < available && taken.size() < max_entries; ++k) {
        // With 10000 events recorded, k = 0 reads slot 9999 % 8192 = 1807, and the last step reads
        // event 1808, the oldest one still held.
        const ResidentEvent& e = g_events[(g_event_total - 1 - k) % k_event_capacity];
        if (e.frame >= first_frame && e.frame <= last_frame) taken.push_back(&e);
    }
    char line[256];
    std::snprintf(line, sizeof line, "{\"total\":%llu,\"capacity\":%u,\"entries\":[",
                  static_cast<unsigned long long>(g_event_total), k_event_capacity);
    std::string out = line;
    // Written in reverse of the collection, so the entries come out oldest first. Index 0 is the
    // newest and is written last, which is why it alone gets no comma.
    for (size_t i = taken.size(); i-- > 0;) {
        const ResidentEvent& e = *taken[i];
        std::snprintf(line, sizeof line, "{\"seq\":%llu,\"frame\":%llu,\"cycle\":%llu,\"op\":",
                      static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.frame),
                      static_cast<unsigned long long>(e.cycle));
        out += line;
        json_string(out, e.op);
        std::snprintf(line, sizeof line, ",\"file\":%d,\"lba\":%u,\"bytes\":%u,\"served\":%u}%s", e.file, e.lba,
                      e.bytes, e.served, i ? "," : "");
        out += line;
    }
    out += "]}";
    return copy_out(out, buffer, size);
}

namespace HalcyneV4::resident {

void events_reset_for_tests() {
    // With the total at 0 the next event is number 0 again in slot 0, and a report finds no
    // entries.
    g_event_total = 0;
    for (ResidentEvent& e : g_events) e = {};
}

}  // namespace HalcyneV4::resident
