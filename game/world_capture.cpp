/*
 * Records how the game's world drawing routine selects and builds faces, compares that with the
 * project's own decoder, and writes the result as one text file. Nothing is recorded until
 * activation reads an output path from the environment. From then on the packet hook logs builder
 * entries and opens a draw when the return address matches the watched call site, and the face
 * hook adds faces to the latest entry and the open draw. A draw is snapshotted and compared when
 * the next call from that site arrives, so its guest memory is read at that later moment. The call
 * after the last permitted draw writes the file, as does the "write" command, and success ends
 * recording. The hooks share one global state, and its records must exist before the helpers below
 * use them.
 */
#include "game/world_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/world_decode.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_gp0_capture.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"
#include "runtime/platform/atomic_file.h"

namespace {

// The game's code and data this tool reads.
constexpr u32 k_builder_pc = 0x80010CF0u;  // the face builder
// The two code ranges are dumped as hex into the file header, so a capture carries the
// instructions it was taken from.
constexpr u32 k_builder_bytes = 1840;
constexpr u32 k_caller_base = 0x8009A480u;  // the world drawing routine's call site
constexpr u32 k_caller_bytes = 256;
// This return address is how a draw is recognised. It lies 0x9C bytes into the dumped caller
// range, so the call can be found in the capture itself.
constexpr u32 k_draw_return = 0x8009A51Cu;
constexpr u32 k_scratch = 0x1F800000u;
constexpr u32 k_scratch_bytes = 1024;
// Offset 0x3E8 of the scratchpad holds a pointer to the material records. It is read afresh for
// each recorded face and again when a draw closes, because the word can change in between.
constexpr u32 k_record_table_word = 0x1F8003E8u;
constexpr u32 k_mask_a_word = 0x800B7490u;
constexpr u32 k_mask_b_word = 0x800B7494u;
constexpr u32 k_visible_count_word = 0x800B74B4u;
constexpr u32 k_visible_list = 0x800B74B8u;
constexpr u32 k_ram_begin = 0x80000000u;
constexpr u32 k_ram_end = 0x80200000u;

// The defaults apply when the matching environment variable is absent or rejected. The maxima
// bound what a user may ask for, and with it the memory reserved at activation.
constexpr u32 k_default_draws = 3, k_max_draws = 8;
constexpr u32 k_default_faces = 32, k_max_faces = 128;
constexpr u32 k_max_entries = 64;
constexpr u32 k_max_list = 512;         // visible nodes and face addresses kept per entry or draw
constexpr u32 k_max_draw_faces = 4096;  // counted per draw
// A draw's range may span up to 0x20000 bytes and still be accepted, but no more than its first
// 4096 bytes are kept and hashed.
constexpr u32 k_max_range = 4096;
constexpr u32 k_max_range_span = 0x20000;
constexpr u32 k_records = 16, k_record_bytes = 12;
constexpr u32 k_packet_bytes = 96;
constexpr u32 k_max_missing = 16;
// The upper bound on material indices handed to the decoder. It is a fixed figure here and is not
// read from the game.
constexpr u32 k_census_materials = 1024;
constexpr u32 k_max_gp0 = 128;  // GPU command records kept per draw

// MIPS register numbers, used as indexes into the CPU state's gpr array.
enum Reg : u32 { k_a0 = 4, k_a1 = 5, k_a2 = 6, k_a3 = 7, k_s2 = 18, k_s7 = 23, k_k1 = 27, k_gp = 28, k_sp = 29, k_ra = 31 };

// 32-bit FNV-1a. Empty input gives 2166136261, not 0, so a hash of 0 beside a zero length marks
// data that was never hashed rather than an empty range.
u32 fnv1a(const u8* bytes, size_t length) {
    u32 hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Inside RAM (KSEG0) or the scratchpad, whole.
bool readable(u32 address, u32 length) {
    // Comparing against the end minus the length avoids overflow in address + length. A length
    // above 1024 moves the scratchpad bound below its start, so that test fails: for 0x20000 the
    // bound is 0x1F7E0400. Callers pass small constants or a span they have already limited.
    if (address >= k_ram_begin && address <= k_ram_end - length) return true;
    return address >= k_scratch && address <= k_scratch + k_scratch_bytes - length;
}

// Gives 0 for a misaligned or unreadable address, which lets callers follow pointers without
// checking each step. A result of 0 therefore means either a stored zero or a failed read.
u32 word_at(u32 address) { return (address & 3u) == 0 && readable(address, 4) ? psx_mod_read_word(address) : 0; }

// Unreadable bytes stay 0.
void copy_guest(u32 address, u8* out, u32 length) {
    std::memset(out, 0, length);
    if (!readable(address, length)) return;
    for (u32 i = 0; i < length; ++i) out[i] = static_cast<u8>(psx_mod_read_byte(address + i));
}

// Addresses and vertex count reached from the level pointer that the game holds in s2. Code that
// decodes a level first requires root, table and count to be nonzero.
struct Level {
    u32 level, sub, root, table, count;
};

// A null level needs no special case: the reads near address 0 fail and give 0, so each derived
// field ends up 0 as well.
Level read_level(u32 level) {
    Level l{level, 0, 0, 0, 0};
    l.sub = word_at(level + 8);
    l.root = word_at(l.sub + 20);
    l.count = word_at(level + 60);
    l.table = word_at(level + 44);
    return l;
}

// Counters are only ever incremented, so a Comparison must start zeroed. That holds because the
// records containing it are created by emplace_back() without arguments, which value-initialises
// them. The field ran separates a comparison that found nothing from one that never took place.
struct Comparison {
    int ran;
    u32 status;
    u32 matched, missing, decoded_only, triangles, duplicates, multiple, first_missing;
    // Entries used in the four arrays below. It stops at 16 while missing goes on counting, so the
    // two can differ.
    u32 missing_count;  // kept, up to 16
    u32 missing_address[k_max_missing];
    i64 missing_words[k_max_missing][4];  // -1 where unreadable
    u32 missing_regs[k_max_missing][32];
    u32 missing_owner[k_max_missing];
};

struct VisibleNode {
    u32 node, triangles, strip;
};

// One call into the builder, with the visible list as it stood at that moment. The field visible
// keeps the game's raw count, which may exceed the array, so clamp it before using it as an index.
struct EntryRecord {
    u32 index, ra, pc;
    Level level;
    u32 gpr[32];
    u32 visible, visible_overflow;
    VisibleNode visible_nodes[k_max_list];
    // faces_seen counts each face reported for this entry and face_count those stored. The stored
    // list is complete exactly when the two are equal, which is the condition for comparing the
    // entry.
    u32 faces_seen, face_count;
    u32 faces[k_max_list];
    bool compared;
    Comparison compare;
};

// One call from the watched site. open_draw fills the registers and level, the face hook fills the
// face lists, and close_draw fills the memory snapshots and comparisons. A draw still open when
// the file is written keeps zeros in that last group.
struct DrawRecord {
    u32 ra, begin, limit, a2, a3, sp, gp;
    Level level;
    u32 entry;
    u8 scratch[k_scratch_bytes];
    u32 scratch_hash;
    u32 range_len, range_hash;
    u8 range[k_max_range];
    u32 record_base, record_entries;
    u8 records[k_records * k_record_bytes];
    u32 faces_seen, face_count;
    u32 faces[k_max_list];
    // Parallel to faces: row i holds the registers at the time faces[i] was reported. This alone
    // takes 64 KB per draw, one reason the records live on the heap.
    u32 face_regs[k_max_list][32];
    Comparison native;
    Comparison visible;  // against the game's visible node list
    u32 gp0_count, gp0_dropped;  // the draw's polygon commands from the GP0 ring: kept, dropped
    Gp0CaptureRecord gp0[k_max_gp0];
};

// One face in detail, taken before its packet is built. The packet fields are filled later by
// finish_face_packet and stay zero if the packet address is unreadable.
struct FaceRecord {
    u32 index, draw, ra, s7, face, material, table_base, record_base, ok, flags, gpr27, d8, dc, packet_ptr;
    u32 gpr[32];
    u8 face_bytes[16];
    u8 record[k_record_bytes];
    u8 table[k_records * k_record_bytes];
    int packet_captured;
    u32 packet_hash;
    u8 packet[k_packet_bytes];
};

struct Records {
    std::vector<EntryRecord> entries;
    std::vector<DrawRecord> draws;
    std::vector<FaceRecord> faces;
};

// Activation replaces the whole state. enabled implies that records is set. written becomes true
// after a successful commit, while records stays allocated so the command can still report its
// counts.
struct CaptureState {
    bool enabled = false;
    bool written = false;
    std::string path;
    u32 draw_limit = k_default_draws;
    u32 face_limit = k_default_faces;
    bool census_done = false;
    // True while the last element of draws is open. It gates both the adding of faces to that draw
    // and its closing, so a draw is closed once.
    bool previous_draw = false;
    bool face_open = false;
    u32 entry_overflow = 0;
    std::unique_ptr<Records> records;
};

CaptureState g_capture;

const WorldCaptureGp0Source k_gpu_gp0 = {gpu_gp0_ring_capacity, gpu_gp0_ring_dump_frame, gpu_gp0_ring_frame_span};
// Kept outside CaptureState, so a replaced source survives a new activation.
WorldCaptureGp0Source g_gp0 = k_gpu_gp0;

// Accepts a plain decimal number from 1 to maximum; anything else gives the fallback rather than
// being clamped. With a maximum of 8, "8" gives 8, while "9", "0" and "4x" give the default. The
// first-character test is needed because strtoul itself would accept leading spaces and a sign.
u32 env_limit(const char* name, u32 maximum, u32 fallback) {
    char text[16];
    if (!psx_env_str_fresh(name, text, sizeof text) || !*text) return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || text[0] < '0' || text[0] > '9' || value < 1 || value > maximum) return fallback;
    return static_cast<u32>(value);
}

// The null check matters because the command may ask for counts before any capture has been armed.
u32 draw_count() { return g_capture.records ? static_cast<u32>(g_capture.records->draws.size()) : 0; }
u32 face_count() { return g_capture.records ? static_cast<u32>(g_capture.records->faces.size()) : 0; }

// The level as the decoder sees it: the game's masks, every node visible, tag 1.
WorldDecodeRequest level_request(const Level& l, u32 material_table) {
    WorldDecodeRequest r{};
    r.root = l.root;
    r.vertex_table = l.table;
    r.vertex_count = l.count;
    r.mask_a = word_at(k_mask_a_word);
    r.mask_b = word_at(k_mask_b_word);
    r.all_visible = 1;
    r.tag = 1;
    // Without a table the request leaves materials out altogether, so triangles are not required
    // to have a record. Entry comparisons use this form.
    if (material_table) {
        r.material_table = material_table;
        r.material_count = k_census_materials;
        r.materials_required = 1;
    }
    return r;
}

// Face addresses against the decoded triangles' preceding-word addresses.
void compare_faces(const WorldMesh& mesh, const u32* faces, u32 count, Comparison* c) {
    std::vector<u32> sources(mesh.triangle_count);
    for (u32 i = 0; i < mesh.triangle_count; ++i) sources[i] = mesh.triangles[i].source_previous;
    std::sort(sources.begin(), sources.end());
    // Sorting a copy leaves faces in drawing order, so first_missing is the earliest unmatched
    // face and not the one with the lowest address.
    std::vector<u32> seen(faces, faces + count);
    std::sort(seen.begin(), seen.end());
    c->triangles = mesh.triangle_count;
    for (u32 i = 0; i < count; ++i) {
        const auto range = std::equal_range(sources.begin(), sources.end(), faces[i]);
        const auto n = range.second - range.first;
        if (n == 0) {
            if (c->missing++ == 0) c->first_missing = faces[i];
        } else {
            ++c->matched;
            if (n > 1) ++c->multiple;
        }
        if (std::count(seen.begin(), seen.end(), faces[i]) > 1) ++c->duplicates;
    }
    for (u32 s : sources)
        if (!std::binary_search(seen.begin(), seen.end(), s)) ++c->decoded_only;
}

// Marked as compared before the early return, so an entry without a usable level is not tried
// again if the file has to be written a second time.
void compare_entry(EntryRecord& e) {
    e.compared = true;
    e.compare.ran = 1;
    const Level& l = e.level;
    if (!l.root || !l.table || !l.count) return;
    const WorldDecodeRequest request = level_request(l, 0);
    WorldMesh mesh;
    WorldDecodeResult result;
    e.compare.status = osrv_world_decode(&request, &mesh, &result);
    // The mesh is read whatever the status says, so the decoder has to leave triangle_count and
    // triangles valid on failure too. The same holds for the other decodes here.
    compare_faces(mesh, e.faces, e.face_count, &e.compare);
    std::printf(
        "osrv-vr-entry-faces: entry=%u ra=0x%08X root=0x%08X faces=%u overflow=%u matched=%u missing=%u "
        "decoded_only=%u triangles=%u status=%s first_missing=0x%08X\n",
        e.index, e.ra, l.root, e.face_count, e.faces_seen - e.face_count, e.compare.matched, e.compare.missing,
        e.compare.decoded_only, e.compare.triangles, osrv_world_status_name(e.compare.status),
        e.compare.first_missing);
    osrv_world_mesh_free(&mesh);
}

void hex(FILE* f, const u8* bytes, size_t length) {
    static constexpr char k_digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        std::fputc(k_digits[bytes[i] >> 4], f);
        std::fputc(k_digits[bytes[i] & 15], f);
    }
}

// Unreadable memory comes out as zeros, so the field always has two digits per requested byte.
void guest_hex(FILE* f, u32 address, u32 length) {
    std::vector<u8> bytes(length);
    copy_guest(address, bytes.data(), length);
    hex(f, bytes.data(), length);
}

// Writes one comparison as a single line. native is the number of GPU polygon commands kept for
// the draw, passed in because it is not part of the comparison. Each missing face becomes
// address:words:gpr:owner, separated by commas.
void write_comparison(FILE* f, const char* kind, u32 draw, u32 native, const Comparison& c) {
    std::fprintf(f,
                 "%s=1 draw=%u status=%u native=%u matched=%u missing=%u decoded_only=%u triangles=%u "
                 "duplicates=%u multiple=%u first_missing=0x%08X missing_list=",
                 kind, draw, c.status, native, c.matched, c.missing, c.decoded_only, c.triangles, c.duplicates,
                 c.multiple, c.first_missing);
    for (u32 i = 0; i < c.missing_count; ++i) {
        std::fprintf(f, "%s0x%08X:", i ? "," : "", c.missing_address[i]);
        for (int k = 0; k < 4; ++k)
            std::fprintf(f, "%s%lld", k ? "/" : "", static_cast<long long>(c.missing_words[i][k]));
        std::fputs(":gpr=", f);
        for (u32 g : c.missing_regs[i]) std::fprintf(f, "%08X", g);
        std::fprintf(f, ":owner=0x%08X", c.missing_owner[i]);
    }
    std::fputc('\n', f);
}

// Writes draws, then entries, then faces, as key=value lines. Some keys differ from the field
// names: an entry's "faces" is the stored count and "selected" the seen count, and a face's
// "index" is its material.
void write_records(FILE* f, const Records& r) {
    for (u32 i = 0; i < r.draws.size(); ++i) {
        const DrawRecord& d = r.draws[i];
        std::fprintf(f,
                     "draw=%u ra=0x%08X begin=0x%08X limit=0x%08X a2=0x%08X a3=0x%08X sp=0x%08X gp=0x%08X "
                     "level=0x%08X sub=0x%08X root=0x%08X count=%u table=0x%08X\n",
                     i, d.ra, d.begin, d.limit, d.a2, d.a3, d.sp, d.gp, d.level.level, d.level.sub, d.level.root,
                     d.level.count, d.level.table);
        std::fprintf(f, "draw=%u scratch_len=%u scratch_hash=0x%08X scratch=", i, k_scratch_bytes, d.scratch_hash);
        hex(f, d.scratch, k_scratch_bytes);
        std::fprintf(f, "\ndraw=%u range_len=%u range_hash=0x%08X range=", i, d.range_len, d.range_hash);
        hex(f, d.range, d.range_len);
        std::fprintf(f, "\ndraw=%u record_base=0x%08X record_entries=%u records=", i, d.record_base, d.record_entries);
        // record_entries is 0 when the table was unreadable, which leaves the value after
        // "records=" empty.
        hex(f, d.records, d.record_entries * k_record_bytes);
        std::fputc('\n', f);
        // A draw that was never closed has ran at 0 and gets no comparison lines. A closed draw
        // without a usable level gets the native line but not the visible one.
        if (d.native.ran) write_comparison(f, "native_faces", i, d.gp0_count, d.native);
        if (d.visible.ran)
            std::fprintf(f,
                         "visible_faces=1 draw=%u status=%u native=%u matched=%u missing=%u decoded_only=%u "
                         "triangles=%u first_missing=0x%08X\n",
                         i, d.visible.status, d.gp0_count, d.visible.matched, d.visible.missing,
                         d.visible.decoded_only, d.visible.triangles, d.visible.first_missing);
        for (u32 k = 0; k < d.gp0_count; ++k) {
            const Gp0CaptureRecord& g = d.gp0[k];
            std::fprintf(f, "gp0=%u src=0x%08X op=0x%02X n=%u words=", k, g.src, g.op, g.n);
            for (u32 w : g.w) std::fprintf(f, "%08X", w);
            std::fputc('\n', f);
        }
        if (d.gp0_dropped) std::fprintf(f, "gp0_overflow=%u draw=%u\n", d.gp0_dropped, i);
    }
    for (const EntryRecord& e : r.entries) {
        std::fprintf(f,
                     "entry=%u ra=0x%08X pc=0x%08X level=0x%08X sub=0x%08X root=0x%08X table=0x%08X count=%u "
                     "faces=%u selected=%u overflow=%u compare=%d status=%u matched=%u missing=%u decoded_only=%u "
                     "triangles=%u first_missing=0x%08X visible=%u visible_overflow=%u visible_entries=",
                     e.index, e.ra, e.pc, e.level.level, e.level.sub, e.level.root, e.level.table, e.level.count,
                     e.face_count, e.faces_seen, e.faces_seen - e.face_count, e.compare.ran, e.compare.status,
                     e.compare.matched, e.compare.missing, e.compare.decoded_only, e.compare.triangles,
                     e.compare.first_missing, e.visible, e.visible_overflow);
        // The raw count can be larger than the array. With 600 visible nodes the line reports
        // visible=600 and visible_overflow=88, and lists 512 of them.
        const u32 kept = std::min(e.visible, k_max_list);
        for (u32 i = 0; i < kept; ++i)
            std::fprintf(f, "%s%08X:%u:%08X", i ? "," : "", e.visible_nodes[i].node, e.visible_nodes[i].triangles,
                         e.visible_nodes[i].strip);
        std::fputs(" gpr=", f);
        for (u32 g : e.gpr) std::fprintf(f, "%08X", g);
        std::fputc('\n', f);
    }
    for (const FaceRecord& c : r.faces) {
        std::fprintf(f,
                     "face=%u draw=%u ra=0x%08X s7=0x%08X face=0x%08X index=%u table_base=0x%08X "
                     "record_base=0x%08X ok=%u flags=0x%08X gpr27=0x%08X d8=0x%08X dc=0x%08X packet_ptr=0x%08X\n",
                     c.index, c.draw, c.ra, c.s7, c.face, c.material, c.table_base, c.record_base, c.ok, c.flags,
                     c.gpr27, c.d8, c.dc, c.packet_ptr);
        std::fprintf(f, "face=%u gpr=", c.index);
        for (u32 g : c.gpr) std::fprintf(f, "%08X", g);
        std::fprintf(f, "\nface=%u face_bytes=", c.index);
        hex(f, c.face_bytes, sizeof c.face_bytes);
        std::fputs(" record=", f);
        hex(f, c.record, sizeof c.record);
        std::fputs(" table=", f);
        hex(f, c.table, sizeof c.table);
        std::fputc('\n', f);
        if (c.packet_captured) {
            std::fprintf(f, "face=%u packet_captured=%d packet_hash=0x%08X packet=", c.index, c.packet_captured,
                         c.packet_hash);
            hex(f, c.packet, sizeof c.packet);
            std::fputc('\n', f);
        }
    }
}

// Written through an atomic stream, so the file is never seen half-written (an uncommitted
// stream removes its temporary).
void flush_capture() {
    CaptureState& s = g_capture;
    if (!s.enabled || s.written) return;
    PsxAtomicStream stream;
    FILE* f = psx_atomic_stream_open(&stream, s.path, nullptr) ? psx_atomic_stream_stdio(&stream) : nullptr;
    if (!f) {
        std::printf("osrv-vr-world-capture: cannot open %s\n", s.path.c_str());
        std::fflush(stdout);
        return;
    }
    Records& r = *s.records;
    // Entry comparisons wait until now because an entry's face list keeps growing until the next
    // entry. Entries that overflowed are passed over, since faces that were not stored would
    // wrongly count as decoded_only.
    for (EntryRecord& e : r.entries)
        if (!e.compared && e.face_count > 0 && e.faces_seen == e.face_count) compare_entry(e);
    std::fprintf(f, "OSRV-SP-WORLD-CAPTURE 1\n");
    std::fprintf(f, "draws=%u faces=%u draw_limit=%u face_limit=%u\n", draw_count(), face_count(), s.draw_limit,
                 s.face_limit);
    std::fprintf(f, "caller_base=0x%08X caller_code=", k_caller_base);
    guest_hex(f, k_caller_base, k_caller_bytes);
    std::fprintf(f, "\nbuilder_base=0x%08X builder_code=", k_builder_pc);
    guest_hex(f, k_builder_pc, k_builder_bytes);
    std::fputc('\n', f);
    write_records(f, r);
    if (!psx_atomic_stream_commit(&stream, nullptr)) {
        std::printf("osrv-vr-world-capture: cannot open %s\n", s.path.c_str());
        std::fflush(stdout);
        return;
    }
    // Either flag stops the hooks from recording; they are set only after the commit has
    // succeeded.
    s.written = true;
    s.enabled = false;
    std::printf("osrv-vr-world-capture: wrote %s draws=%u faces=%u\n", s.path.c_str(), draw_count(), face_count());
    std::fflush(stdout);
}

// Any argument beginning with "write" flushes first, even when there is no reply buffer. Returns 0
// when the whole JSON text fits, and -1 when the buffer is absent or too small.
int capture_command(const char* argument, char* reply, u32 capacity) {
    if (argument && std::strncmp(argument, "write", 5) == 0) flush_capture();
    const CaptureState& s = g_capture;
    if (!reply || capacity == 0) return -1;
    const int n = std::snprintf(reply, capacity,
                                "{\"enabled\":%d,\"written\":%d,\"draws\":%u,\"faces\":%u,\"draw_limit\":%u,"
                                "\"face_limit\":%u}",
                                s.enabled ? 1 : 0, s.written ? 1 : 0, draw_count(), face_count(), s.draw_limit,
                                s.face_limit);
    // snprintf returns the length the full text needs without its terminator, so n equal to
    // capacity already means it was cut.
    return n >= 0 && static_cast<u32>(n) < capacity ? 0 : -1;
}

// The gate for the public hooks. The helpers that dereference records without a check rely on it
// having passed.
bool recording() { return g_capture.enabled && !g_capture.written && g_capture.records; }

// The first word of [begin, end) in RAM that points at `address`, 0 when none does.
u32 find_owner_in(u32 begin, u32 end, u32 address) {
    // Rounds the start up to a word and clamps both ends to RAM, so 0x80010002 starts at
    // 0x80010004. This makes the direct reads below aligned and in range; an empty or inverted
    // range gives 0.
    begin = std::max((begin + 3u) & ~3u, k_ram_begin);
    end = std::min(end, k_ram_end);
    for (u32 a = begin; a + 4 <= end; a += 4)
        if (psx_mod_read_word(a) == address) return a;
    return 0;
}

// The first word in the game's data area that points at `address`, 0 when none does.
u32 find_owner(u32 address) { return find_owner_in(0x800A0000u, 0x80100000u, address); }

// The node whose child slot at +0x18, +0x1C or +0x20 is `owner`: the bytes from the lowest such
// node to the end of the highest, then each candidate's face count and child slots.
void print_parent(u32 owner) {
    // The owner could be any of three slots, so three node starts are possible. For owner
    // 0x800A0100 they are 0x800A00E8, 0x800A00E4 and 0x800A00E0. The length, 8 + 36 = 44 bytes,
    // runs from the lowest start to the end of a 36-byte node at the highest.
    const u32 base = owner - 0x20, length = 0x20 - 0x18 + 36;
    if (!owner || (owner & 3u) || !readable(base, length)) return;
    std::printf("  parent_base=0x%08X parent_bytes=", base);
    for (u32 i = 0; i < length; ++i) std::printf("%02x", psx_mod_read_byte(base + i) & 0xFFu);
    for (u32 slot : {0x18u, 0x1Cu, 0x20u}) {
        const u32 node = owner - slot;
        std::printf(" base=0x%08X:faces=%u:c18=0x%08X:c1c=0x%08X:c20=0x%08X", node, word_at(node + 12),
                    word_at(node + 0x18), word_at(node + 0x1C), word_at(node + 0x20));
    }
    std::printf("\n");
}

// The material table the level's records come from: the draw's, the latest face's, or the
// scratchpad's current one.
u32 census_table(const DrawRecord& d) {
    if (d.record_base) return d.record_base;
    const Records& r = *g_capture.records;
    if (!r.faces.empty() && r.faces.back().table_base) return r.faces.back().table_base;
    return word_at(k_record_table_word);
}

// A node's triangles decoded alone: status, count and the first and last source addresses.
struct NodeDecode {
    u32 status, triangles, first, last;
};

NodeDecode decode_node(u32 node, const WorldVisibleRequest& base) {
    WorldVisibleRequest q = base;
    q.nodes = &node;
    q.node_count = 1;
    WorldMesh mesh;
    WorldDecodeResult result;
    // Braced initialisers are evaluated left to right, so the decode fills mesh before
    // triangle_count is read. Reordering the fields of NodeDecode would break this.
    NodeDecode n{osrv_world_decode_visible(&q, &mesh, &result), mesh.triangle_count, 0, 0};
    if (mesh.triangle_count) {
        n.first = mesh.triangles[0].source;
        n.last = mesh.triangles[mesh.triangle_count - 1].source;
    }
    // The source addresses are copied out above because freeing the mesh ends the life of its
    // triangles.
    osrv_world_mesh_free(&mesh);
    return n;
}

// The draw's faces against the leaves of the game's visible node list, decoded as listed.
void compare_visible(DrawRecord& d, u32 index, u32 material_table) {
    Comparison& c = d.visible;
    c.ran = 1;
    const u32 count = std::min(word_at(k_visible_count_word), k_max_list);
    std::vector<u32> nodes(count);
    for (u32 i = 0; i < count; ++i) nodes[i] = word_at(k_visible_list + 4 * i);
    WorldVisibleRequest q{};
    q.vertex_table = d.level.table;
    q.vertex_count = d.level.count;
    q.tag = 1;
    if (material_table) {
        q.material_table = material_table;
        q.material_count = k_census_materials;
        q.materials_required = 1;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 node = nodes[i];
        const NodeDecode n = decode_node(node, q);
        const u32 owner = find_owner(node);
        std::printf(
            "osrv-vr-visible-node: draw=%u i=%u node=0x%08X faces=%u list=0x%08X status=%s triangles=%u "
            "first_source=0x%08X last_source=0x%08X owner=0x%08X\n",
            index, i, node, word_at(node + 12), k_visible_list + 4 * i, osrv_world_status_name(n.status), n.triangles,
            n.first, n.last, owner);
        print_parent(owner);
    }
    // nodes must outlive the decode because the request holds just a pointer into it.
    q.nodes = nodes.data();
    q.node_count = count;
    WorldMesh mesh;
    WorldDecodeResult result;
    c.status = osrv_world_decode_visible(&q, &mesh, &result);
    compare_faces(mesh, d.faces, d.face_count, &c);
    std::printf(
        "osrv-vr-visible-faces: draw=%u status=%s native=%u matched=%u missing=%u decoded_only=%u triangles=%u "
        "materials=%u first_missing=0x%08X\n",
        index, osrv_world_status_name(c.status), d.gp0_count, c.matched, c.missing, c.decoded_only, c.triangles,
        mesh.triangles_with_material, c.first_missing);
    std::printf("osrv-vr-visible-sources: draw=%u sources=", index);
    for (u32 i = 0; i < mesh.triangle_count; ++i) std::printf("%s%08X", i ? "," : "", mesh.triangles[i].source_previous);
    std::printf(" native=");
    for (u32 i = 0; i < d.face_count; ++i) std::printf("%s%08X", i ? "," : "", d.faces[i]);
    std::printf("\n");
    osrv_world_mesh_free(&mesh);
}

// The polygon commands of the ring's newest frame and the one before whose first word came from
// the draw's packet range, up to 128; the rest are counted as dropped.
void collect_gp0(DrawRecord& d) {
    const u32 capacity = g_gp0.capacity();
    if (capacity == 0) return;
    u32 first = 0, last = 0;
    g_gp0.frame_span(&first, &last);
    std::vector<Gp0CaptureRecord> frame(capacity);
    // The older frame comes first, so kept commands stay in frame order. With a span of 5 to 7 the
    // frames are 6 and 7; when first equals last the loop starts at the second element and reads
    // one frame.
    const u32 frames[2] = {last - 1, last};
    for (u32 k = last > first ? 0 : 1; k < 2; ++k) {
        // Clamping the returned count keeps the loop inside the buffer whatever the source
        // reports.
        const u32 n = std::min(g_gp0.dump_frame(frames[k], frame.data(), capacity), capacity);
        for (u32 i = 0; i < n; ++i) {
            const Gp0CaptureRecord& r = frame[i];
            // GP0 opcodes 0x20 to 0x3F are the polygon commands. The limit is exclusive, so a
            // command starting exactly there belongs to something else.
            if (r.op < 0x20 || r.op > 0x3F || r.src < d.begin || r.src >= d.limit) continue;
            if (d.gp0_count < k_max_gp0)
                d.gp0[d.gp0_count++] = r;
            else
                ++d.gp0_dropped;
        }
    }
}

// Compares the draw's faces with a decode of the whole level, then with the visible list. The GPU
// commands are collected before the level check, so they are kept even when the level cannot be
// decoded.
void capture_compare(DrawRecord& d, u32 index) {
    Comparison& c = d.native;
    c.ran = 1;
    collect_gp0(d);
    const Level& l = d.level;
    if (!l.root || !l.table || !l.count) return;
    const WorldDecodeRequest request = level_request(l, census_table(d));
    WorldMesh mesh;
    WorldDecodeResult result;
    c.status = osrv_world_decode(&request, &mesh, &result);
    compare_faces(mesh, d.faces, d.face_count, &c);
    // compare_faces keeps totals and one address, so the lookup is rebuilt here to detail the
    // first 16 missing faces in drawing order. A missing face that was drawn twice takes two
    // places.
    std::vector<u32> sources(mesh.triangle_count);
    for (u32 i = 0; i < mesh.triangle_count; ++i) sources[i] = mesh.triangles[i].source_previous;
    std::sort(sources.begin(), sources.end());
    for (u32 i = 0; i < d.face_count && c.missing_count < k_max_missing; ++i) {
        const u32 face = d.faces[i];
        if (std::binary_search(sources.begin(), sources.end(), face)) continue;
        const u32 k = c.missing_count++;
        c.missing_address[k] = face;
        for (u32 w = 0; w < 4; ++w)
            c.missing_words[k][w] = (face & 3u) == 0 && readable(face + 4 * w, 4) ? psx_mod_read_word(face + 4 * w) : -1;
        std::memcpy(c.missing_regs[k], d.face_regs[i], sizeof c.missing_regs[k]);
        // The range the decoder reported as its source is searched first, being the more telling
        // place for a reference; the general data area is the fallback.
        c.missing_owner[k] = find_owner_in(mesh.source_begin, mesh.source_end, face);
        if (!c.missing_owner[k]) c.missing_owner[k] = find_owner(face);
    }
    std::printf(
        "osrv-vr-native-faces: draw=%u status=%s native=%u ra=0x%08X root=0x%08X faces=%u overflow=%u matched=%u "
        "missing=%u decoded_only=%u triangles=%u first_missing=0x%08X\n",
        index, osrv_world_status_name(c.status), d.gp0_count, d.ra, l.root, d.face_count, d.faces_seen - d.face_count, c.matched,
        c.missing, c.decoded_only, c.triangles, c.first_missing);
    osrv_world_mesh_free(&mesh);
    compare_visible(d, index, request.material_table);
    std::fflush(stdout);
}

// Runs once per activation, on the first draw with a usable level. It reports how the whole level
// decodes, independent of any recorded faces.
void run_census(const DrawRecord& d) {
    g_capture.census_done = true;
    const u32 table = census_table(d);
    const WorldDecodeRequest request = level_request(d.level, table);
    WorldMesh mesh;
    WorldDecodeResult r;
    const u32 status = osrv_world_decode(&request, &mesh, &r);
    std::printf(
        "osrv-vr-world-census: status=%s root=0x%08X table=0x%08X count=%u masks=0x%08X,0x%08X nodes=%u leaves=%u "
        "triangles=%u tokens=%u materials=%u records=0x%08X/%u bounds=%d,%d,%d..%d,%d,%d "
        "reject=0x%08X/0x%08X/%u\n",
        osrv_world_status_name(status), d.level.root, d.level.table, d.level.count, request.mask_a, request.mask_b,
        r.nodes_visited, r.leaves, mesh.triangle_count, r.triangles, mesh.triangles_with_material, table,
        request.material_count, mesh.min[0], mesh.min[1], mesh.min[2], mesh.max[0], mesh.max[1], mesh.max[2],
        status ? r.address : 0, status ? r.node : 0, status ? r.detail : 0);
    std::fflush(stdout);
    osrv_world_mesh_free(&mesh);
}

void close_draw() {
    Records& r = *g_capture.records;
    if (!g_capture.previous_draw || r.draws.empty()) return;
    g_capture.previous_draw = false;
    DrawRecord& d = r.draws.back();
    const u32 span = d.limit - d.begin;
    // The order test is needed because the unsigned span wraps when limit is below begin. A
    // rejected range leaves range_len and range_hash at 0.
    if (d.limit >= d.begin && span <= k_max_range_span && readable(d.begin, span)) {
        d.range_len = std::min(span, k_max_range);
        copy_guest(d.begin, d.range, d.range_len);
        d.range_hash = fnv1a(d.range, d.range_len);
    }
    copy_guest(k_scratch, d.scratch, k_scratch_bytes);
    d.scratch_hash = fnv1a(d.scratch, k_scratch_bytes);
    // Must be set before capture_compare, which takes the material table from here first.
    d.record_base = word_at(k_record_table_word);
    if (d.record_base && readable(d.record_base, k_records * k_record_bytes)) {
        d.record_entries = k_records;
        copy_guest(d.record_base, d.records, k_records * k_record_bytes);
    }
    capture_compare(d, static_cast<u32>(r.draws.size() - 1));
}

void record_entry(const CPUState* cpu) {
    Records& r = *g_capture.records;
    // At 64 entries no more are added. This also keeps the vector within its reserved size, so the
    // large elements are never moved.
    if (r.entries.size() >= k_max_entries) {
        ++g_capture.entry_overflow;
        return;
    }
    EntryRecord& e = r.entries.emplace_back();
    e.index = static_cast<u32>(r.entries.size() - 1);
    e.ra = cpu->gpr[k_ra];
    e.pc = cpu->pc;
    e.level = read_level(cpu->gpr[k_s2]);
    std::memcpy(e.gpr, cpu->gpr, sizeof e.gpr);
    e.visible = word_at(k_visible_count_word);
    const u32 kept = std::min(e.visible, k_max_list);
    e.visible_overflow = e.visible - kept;
    for (u32 i = 0; i < kept; ++i) {
        const u32 node = word_at(k_visible_list + 4 * i);
        e.visible_nodes[i].node = node;
        // 28 bytes are just enough to cover the last word read, at +24. A node that fails the test
        // keeps zeros for both values.
        if ((node & 3u) == 0 && readable(node, 28)) {
            e.visible_nodes[i].triangles = psx_mod_read_word(node + 12);
            e.visible_nodes[i].strip = psx_mod_read_word(node + 24);
        }
    }
}

void open_draw(const CPUState* cpu) {
    // Called after close_draw has dealt with the previous draw, since the face hook always works
    // on the last element. a0 and a1 are taken as the start and the exclusive end of the draw's
    // packet range.
    Records& r = *g_capture.records;
    DrawRecord& d = r.draws.emplace_back();
    d.ra = cpu->gpr[k_ra];
    d.begin = cpu->gpr[k_a0];
    d.limit = cpu->gpr[k_a1];
    d.a2 = cpu->gpr[k_a2];
    d.a3 = cpu->gpr[k_a3];
    d.sp = cpu->gpr[k_sp];
    d.gp = cpu->gpr[k_gp];
    d.level = read_level(cpu->gpr[k_s2]);
    d.entry = r.entries.empty() ? 0 : static_cast<u32>(r.entries.size() - 1);
    g_capture.previous_draw = true;
    if (!g_capture.census_done && d.level.root && d.level.table && d.level.count) run_census(d);
}

// Copies the packet of the last recorded face once the builder has had time to write it. It runs
// on the done hook or on the next face, whichever comes first; clearing face_open makes the second
// call harmless.
void finish_face_packet() {
    if (!g_capture.face_open) return;
    g_capture.face_open = false;
    FaceRecord& f = g_capture.records->faces.back();
    if (!f.packet_ptr || !readable(f.packet_ptr, k_packet_bytes)) return;
    copy_guest(f.packet_ptr, f.packet, k_packet_bytes);
    f.packet_hash = fnv1a(f.packet, k_packet_bytes);
    f.packet_captured = 1;
}

}  // namespace

void osrv_world_capture_activate() {
    CaptureState& s = g_capture;
    s = CaptureState{};
    char path[4097];
    const bool set = psx_env_str_fresh("OSRV_SP_WORLD_CAPTURE", path, sizeof path);
    // The limits are read before the path is checked, so the command reports them even when
    // nothing is armed.
    s.draw_limit = env_limit("OSRV_SP_WORLD_CAPTURE_DRAWS", k_max_draws, k_default_draws);
    s.face_limit = env_limit("OSRV_SP_WORLD_CAPTURE_FACES", k_max_faces, k_default_faces);
    // A path cut at the buffer's end would name another file.
    if (!set || !*path || std::strlen(path) >= sizeof path - 1) return;
    s.enabled = true;
    s.path = path;
    s.records = std::make_unique<Records>();
    // Reserving the full limits up front, together with the size checks before each append, means
    // these vectors never reallocate.
    s.records->entries.reserve(k_max_entries);
    s.records->draws.reserve(s.draw_limit);
    s.records->faces.reserve(s.face_limit);
    std::printf("osrv-vr-world-capture: armed path=%s draws=%u faces=%u\n", path, s.draw_limit, s.face_limit);
    std::fflush(stdout);
}

void osrv_world_capture_register() { psx_mod_register_command("osrv.vr.world-capture", capture_command); }

void osrv_world_capture_packet(const CPUState* cpu) {
    if (!cpu || !recording()) return;
    // The entry is recorded before the draw is handled, so open_draw can store its index.
    if (cpu->pc == k_builder_pc || cpu->pc == 0) record_entry(cpu);
    if (cpu->gpr[k_ra] != k_draw_return) return;
    // Closing comes before the limit check so that the last draw is completed too. With a limit of
    // 3, calls one to three open draws 0 to 2, and the fourth closes draw 2 and writes the file.
    close_draw();
    if (draw_count() < g_capture.draw_limit)
        open_draw(cpu);
    else
        flush_capture();
}

// Adds the face to the entry and draw tallies first. The face limit further down restricts just
// the detailed records, so the comparisons still see faces beyond it.
void osrv_world_capture_face(const CPUState* cpu) {
    if (!cpu || !recording()) return;
    Records& r = *g_capture.records;
    // s7 stands 8 bytes past the face's first word at this point. The resulting address is what
    // compare_faces matches against source_previous.
    const u32 face = cpu->gpr[k_s7] - 8;
    if (!r.entries.empty()) {
        EntryRecord& e = r.entries.back();
        if (e.face_count < k_max_list) e.faces[e.face_count++] = face;
        ++e.faces_seen;
    }
    if (g_capture.previous_draw && !r.draws.empty()) {
        DrawRecord& d = r.draws.back();
        // The first 512 faces are stored with their registers, and counting goes on to 4096, so
        // the reported overflow cannot exceed 3584.
        if (d.faces_seen < k_max_draw_faces) {
            if (d.face_count < k_max_list) {
                std::memcpy(d.face_regs[d.face_count], cpu->gpr, sizeof d.face_regs[0]);
                d.faces[d.face_count++] = face;
            }
            ++d.faces_seen;
        }
    }
    // Must run before a new record is appended, because it works on the last face. Being ahead of
    // the limit check, it also completes the final recorded face.
    finish_face_packet();
    if (r.faces.size() >= g_capture.face_limit) return;
    FaceRecord& f = r.faces.emplace_back();
    f.index = static_cast<u32>(r.faces.size() - 1);
    f.draw = r.draws.empty() ? 0 : static_cast<u32>(r.draws.size() - 1);
    f.ra = cpu->gpr[k_ra];
    f.s7 = cpu->gpr[k_s7];
    f.face = face;
    f.gpr27 = cpu->gpr[k_k1];
    std::memcpy(f.gpr, cpu->gpr, sizeof f.gpr);
    copy_guest(face, f.face_bytes, sizeof f.face_bytes);
    // The face's second word is its strip record's: material index above, flags below.
    const u32 second = word_at(face + 4);
    f.material = second >> 16;
    f.flags = second & 0xFFFFu;
    f.table_base = word_at(k_record_table_word);
    // For a second word of 0x00120034 the material is 18 and the flags are 0x34, so the record
    // lies 12 * 18 = 216 bytes into the table. The table copy below covers 16 records, or 192
    // bytes, which is why the face's own record is saved separately.
    f.record_base = f.table_base + k_record_bytes * f.material;
    f.ok = f.table_base != 0 && readable(f.record_base, k_record_bytes) ? 1 : 0;
    if (f.ok) copy_guest(f.record_base, f.record, k_record_bytes);
    copy_guest(f.table_base, f.table, sizeof f.table);
    // The builder's k1 holds its render parameter record (colour substitution switch and table at
    // +0xD8, +0xDC); a0 is its packet cursor, where this face's packet goes.
    f.d8 = word_at(f.gpr27 + 0xD8);
    f.dc = word_at(f.gpr27 + 0xDC);
    // Only the address is saved here, since the packet is not built yet; face_open asks
    // finish_face_packet to copy it later.
    f.packet_ptr = cpu->gpr[k_a0];
    g_capture.face_open = true;
}

void osrv_world_capture_face_done() {
    if (recording()) finish_face_packet();
}

// Replaces the GPU ring as the source of commands, and null restores it. The struct is copied, so
// the caller need not keep it, but its function pointers must stay valid while it is in use.
void osrv_world_capture_set_gp0_source(const WorldCaptureGp0Source* source) { g_gp0 = source ? *source : k_gpu_gp0; }
