// Widescreen primitive tags: plugins and compiled overlays tag a guest packet before the game
// submits it; the tag holds for the frame it was made and the two after, and only while the
// packet still holds the command words it was tagged with. Also the primitive role table, the
// grouping of interface candidates and the census of drawn primitives.
#include "runtime/gpu/gpu_ws_tags.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/diag_file.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_engine.h"

// Records tags for guest packets and tells, while a command is drawn, whether one applies to it.
// Tagging hashes the packet's words and stores hash, key and frame in a fixed table with short
// probe runs; a lookup walks the same run from the command's source address, then tests age and
// hash. Roles share the scheme without a hash. The tables do not grow, so a crowded run overwrites
// entries. Apart from this, interface rectangles are joined into groups with a common anchor,
// drawn primitives go into a ring, and the prepass results are printed as JSON.
WsScreenTag ws_tags[kWsTags];
WsPacketTag ws_hud_anchor_tags[kWsTags], ws_background_tags[kWsTags], ws_reveal_clear_tags[kWsTags],
    ws_screen_mask_tags[kWsTags], ws_reveal_edge_tags[kWsTags];
WsPacketTagWide ws_repeat_rect_tags[kWsSmallTags], ws_feedback_rect_tags[kWsSmallTags];
WsRadialMaskTag ws_radial_screen_mask_tags[kWsTags];
WsPrimitiveRole ws_primitive_roles[kWsTags];
WsTagStats ws_hud_tag_stats, ws_background_tag_stats;
int ws_background_tags_used, ws_reveal_edge_tags_used;
int ws_screen_tags_any, ws_hud_anchor_tags_any, ws_roles_any;
u32 ws_background_tag_frame;

namespace {

u32 now() { return frame_now(); }
// The complement of ws_tag_current: age 3 is the first at which a tag no longer applies and its
// slot may be taken. A frame number ahead of the counter wraps to a huge age and counts as old
// too.
bool old_enough(u32 frame) { return now() - frame >= 3; }

bool native_wide_wider() { return ws_mode == 2 && ws_wider_than_43(); }

// Excludes the one aligned address whose packet + 4 would wrap to 0.
bool packet_address_ok(u32 packet) { return (packet & 3) == 0 && packet != 0xFFFFFFFCu; }

// Slot chosen by the probing rule: the first free slot or the one holding the key; else the
// farthest of +1..+7 that is at least 3 frames old; else the home slot.
template <typename T, typename Free, typename Key, typename Frame>
T* probe_insert(T* table, int size, u32 key, int probes, Free is_free, Key key_of, Frame frame_of) {
    const u32 home = key >> 2;
    // Stopping at a free slot relies on tables being emptied as a whole, as the clear functions
    // here do. If a single slot were freed, a key stored further along could be inserted a second
    // time.
    for (int i = 0; i < probes; ++i) {
        T& e = table[(home + static_cast<u32>(i)) % static_cast<u32>(size)];
        if (is_free(e) || key_of(e) == key) return &e;
    }
    for (int i = probes - 1; i >= 1; --i) {
        T& e = table[(home + static_cast<u32>(i)) % static_cast<u32>(size)];
        if (old_enough(frame_of(e))) return &e;
    }
    // The home entry is replaced whatever its age, so a tag still in force can be lost here.
    return &table[home % static_cast<u32>(size)];
}

// The probe count of 8 must equal that of the lookups, or entries stored at the end of a run would
// not be found.
WsPacketTag* packet_slot(WsPacketTag* table, u32 key) {
    return probe_insert(
        table, kWsTags, key, 8, [](const WsPacketTag& e) { return e.used == 0; },
        [](const WsPacketTag& e) { return e.key; }, [](const WsPacketTag& e) { return e.frame; });
}

WsPacketTagWide* wide_slot(WsPacketTagWide* table, u32 key) {
    return probe_insert(
        table, kWsSmallTags, key, 8, [](const WsPacketTagWide& e) { return e.used == 0; },
        [](const WsPacketTagWide& e) { return e.key; }, [](const WsPacketTagWide& e) { return e.frame; });
}

// Reads the words and the key of packet + 4; false when refused.
struct Packet {
    u32 words[12];
    int n;
    u32 key;
};
bool read_packet(u32 packet, Packet* p) {
    if (!packet_address_ok(packet) || !ws_hud_command_words(packet, p->words, &p->n)) return false;
    // The key is that of the first command word, after the header, which is what
    // gp0_cmd_source_addr points to when the lookups build theirs.
    p->key = psx_gpu_packet_key(packet + 4);
    return p->key != 0;
}

u8 side_byte(int v) { return v < 0 ? 255 : (v != 0 ? 1 : 0); }

template <typename T>
const T* lookup_current(const T* table, int size, u32 key, int probes) {
    for (int i = 0; i < probes; ++i) {
        const T& e = table[((key >> 2) + static_cast<u32>(i)) % static_cast<u32>(size)];
        // The first entry with the key decides. A stale one gives null without a further search,
        // since insertion keeps a key in one slot.
        if (e.used && e.key == key) return ws_tag_current(e.frame) ? &e : nullptr;
    }
    return nullptr;
}

template <typename T>
const T* guarded(const T* e) {
    return e && ws_cmd_matches(e->words, e->fingerprint) ? e : nullptr;
}

u32 source_key() { return psx_gpu_packet_key(gp0_cmd_source_addr); }

}  // namespace

u64 ws_packet_fingerprint(const u32* words, int n) {
    // Takes each word byte by byte from the low end, so the hash is the same on hosts of either
    // byte order. The final step mixes in the count.
    u64 h = kWsFpBasis;
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ (words[i] >> (8 * b) & 0xFF)) * kWsFpPrime;
    return (h ^ static_cast<u64>(n)) * kWsFpPrime;
}

bool ws_hud_command_words(u32 packet, u32 words[12], int* n) {
    const u32 a = (packet + 4) & 0x1FFFFFFFu;
    const bool past_ram = a > g_psx_ram_size - 4;
    // The address of the first word is checked on its own, because the length is known only after
    // reading it; the full range is checked again below. Memory past the end of RAM is accepted
    // where the mod arena holds it.
    if (past_ram && !psx_mod_gpu_dma_memory_contains(a, 4)) return false;
    words[0] = psx_read_word(a);
    const u32 op = words[0] >> 24;
    if (op < 0x20 || op > 0x7F) return false;
    const i32 count = gp0_command_word_count(static_cast<u8>(op));
    // Twelve words hold the longest polygon, a shaded and textured quad with a colour, vertex and
    // texture word for each of its four corners; the caller's array has that size.
    if (count < 1 || count > 12) return false;
    if (a > g_psx_ram_size - 4u * static_cast<u32>(count) &&
        !psx_mod_gpu_dma_memory_contains(a, 4u * static_cast<u32>(count)))
        return false;
    for (i32 i = 1; i < count; ++i) words[i] = psx_read_word(a + 4u * static_cast<u32>(i));
    *n = count;
    return true;
}

bool ws_cmd_has_source() { return gp0_cmd_source_addr != kGpuNoSource; }

bool ws_cmd_matches(u32 words, u64 fingerprint) {
    // Compares what the GPU received in its command buffer, not what RAM holds now, so a tag fails
    // if the packet was rewritten before it was sent.
    const int n = gp0_words_needed;
    if (n < 1 || n > 16 || words != static_cast<u32>(n)) return false;
    return ws_packet_fingerprint(gp0_cmd_buf, n) == fingerprint;
}

bool ws_tag_current(u32 frame) {
    const u32 f = now();
    // A tag of frame 10 holds in frames 10, 11 and 12, and one from a frame ahead of the counter
    // does not hold.
    return frame <= f && f - frame <= 2;
}

// ---- Screen tags ----

WsScreenTag* ws_tag_screen_packet(u32 packet, int anchor, int param1, int param2) {
    if (ws_mode == 0 || !packet_address_ok(packet)) return nullptr;
    u32 w[12];
    int n = 0;
    if (!ws_hud_command_words(packet, w, &n)) return nullptr;
    // Screen tags are keyed by the packet's header address, not by packet + 4 as the packet tags
    // are; psx_ws_prim_is_tagged steps back 4 bytes to match.
    const u32 key = psx_gpu_packet_key(packet);
    if (key == 0) return nullptr;
    WsScreenTag* e = probe_insert(
        ws_tags, kWsTags, key, 8, [](const WsScreenTag& t) { return t.key == 0; },
        [](const WsScreenTag& t) { return t.key; }, [](const WsScreenTag& t) { return t.frame; });
    *e = WsScreenTag{key, now(), anchor, param1, param2, 1, static_cast<u32>(n), ws_packet_fingerprint(w, n), 0, 0, 0, 0};
    ws_screen_tags_any = 1;
    return e;
}

void gpu_ws_tag_screen_prim(u32 packet, int anchor) { ws_tag_screen_packet(packet, anchor, 0, 0); }

void gpu_ws_tag_tiled_strip(u32 packet, int anchor, int span, int tile_width) {
    if (tile_width < 1 || tile_width > 256 || span < tile_width || span > 4096) return;
    ws_tag_screen_packet(packet, anchor, span, tile_width);
}

void gpu_ws_tag_stretched_prim(u32 packet, int lo, int hi, int anchor_lo, int anchor_hi) {
    if (lo >= hi) return;
    // The stretch range is filled in after the entry is made, because making it sets those fields
    // to zero. anchor_lo also serves as the plain anchor.
    if (WsScreenTag* e = ws_tag_screen_packet(packet, anchor_lo, 0, 0)) {
        e->stretch_lo = lo;
        e->stretch_hi = hi;
        e->stretch_anchor_lo = anchor_lo;
        e->stretch_anchor_hi = anchor_hi;
    }
}

void psx_ws_sprite_tag(CPUState* cpu) {
    if (!cpu || ws_mode == 0 || ws_anchor_addr == 0) return;
    const u32 packet = cpu->gpr[4];
    const u32 key = psx_gpu_packet_key(packet);
    if (key == 0) return;
    const u32 word = cpu->read_word ? cpu->read_word(ws_anchor_addr) : psx_read_word(ws_anchor_addr);
    WsScreenTag* e = probe_insert(
        ws_tags, kWsTags, key, 8, [](const WsScreenTag& t) { return t.key == 0; },
        [](const WsScreenTag& t) { return t.key; }, [](const WsScreenTag& t) { return t.frame; });
    e->key = key;
    e->frame = now();
    e->anchor = static_cast<i16>(word & 0xFFFF);
    e->period = e->tile_width = 0;
    // A check of 0 marks an entry without stored words, which psx_ws_prim_is_tagged accepts by
    // address and age alone.
    e->check = 0;
    ws_screen_tags_any = 1;
    ws_last_tag_stamp = static_cast<i32>(now());
}

int psx_ws_prim_is_tagged() {
    if (!ws_screen_tags_any || ws_mode == 0 || !ws_cmd_has_source()) return 0;
    // The first pass looks for a key made from the packet header, the second for one made from the
    // command word itself. An entry with stored words counts in the first pass and in mode 1
    // alone.
    for (int pass = 0; pass < 2; ++pass) {
        const u32 key = psx_gpu_packet_key(pass == 0 ? gp0_cmd_source_addr - 4 : gp0_cmd_source_addr);
        for (u32 i = 0; i < 8; ++i) {
            const WsScreenTag& e = ws_tags[((key >> 2) + i) % kWsTags];
            if (e.key != key || key == 0 || now() - e.frame > 2) continue;
            if (e.check == 0) return 1;
            if (pass == 0 && ws_mode == 1 && ws_cmd_matches(e.words, e.fingerprint)) return 1;
        }
    }
    return 0;
}

// ---- Packet tags ----

namespace {

void hud_tag(u32 packet, int anchor, int projected) {
    WsTagStats& s = ws_hud_tag_stats;
    ++s.calls;
    Packet p;
    const bool mode_ok = native_wide_wider() || ws_xnum != ws_xden;
    if (!mode_ok || !read_packet(packet, &p)) {
        ++s.rejected;
        return;
    }
    WsPacketTag* e = packet_slot(ws_hud_anchor_tags, p.key);
    *e = WsPacketTag{p.key, now(), side_byte(anchor), 1, static_cast<u8>(projected ? 1 : 0),
                     static_cast<u32>(p.n), ws_packet_fingerprint(p.words, p.n)};
    s.last_tag_frame = now();
    ws_hud_anchor_tags_any = 1;
}

// The common form of the native-wide packet tags; null when refused.
WsPacketTag* nw_tag(WsPacketTag* table, u32 packet, bool (*accept)(const Packet&), u8 value) {
    if (!native_wide_wider()) return nullptr;
    Packet p;
    if (!read_packet(packet, &p) || !accept(p)) return nullptr;
    // The slot is taken after all tests have passed, so a refused packet does not evict another
    // tag. What value means depends on the table.
    WsPacketTag* e = packet_slot(table, p.key);
    *e = WsPacketTag{p.key, now(), value, 1, 0, static_cast<u32>(p.n), ws_packet_fingerprint(p.words, p.n)};
    return e;
}

u32 op_of(const Packet& p) { return p.words[0] >> 24; }

bool accept_background(const Packet& p) {
    const u32 op = op_of(p);
    // Bit 1 of the opcode is semi-transparency, so this takes opaque polygons and opaque textured
    // rectangles of variable size.
    return (op >= 0x20 && op <= 0x3F && !(op & 2)) || op == 0x64 || op == 0x65;
}
bool accept_sprite(const Packet& p) { return op_of(p) == 0x64 || op_of(p) == 0x65; }
bool accept_mask(const Packet& p) { return (op_of(p) == 0x28 || op_of(p) == 0x2A) && p.n == 5; }
bool accept_edge(const Packet& p) {
    const u32 op = op_of(p);
    if (op >= 0x28 && op <= 0x2B) return p.n == 5;
    if (op >= 0x2C && op <= 0x2F && p.n == 9) {
        // In a textured quad words 2, 4, 6 and 8 carry the texture coordinates in their low
        // halves. If they are equal, the quad samples a single texel and shows one flat colour,
        // like the untextured quads accepted above.
        const u32 t = p.words[2] & 0xFFFF;
        return (p.words[4] & 0xFFFF) == t && (p.words[6] & 0xFFFF) == t && (p.words[8] & 0xFFFF) == t;
    }
    return false;
}
bool accept_radial(const Packet& p) {
    const u32 op = op_of(p);
    return ((op == 0x28 || op == 0x2A) && p.n == 5) || ((op == 0x38 || op == 0x3A) && p.n == 8);
}

}  // namespace

void gpu_ws_tag_hud_prim(u32 packet, int anchor) { hud_tag(packet, anchor, 0); }
void gpu_ws_tag_hud_prim_projected(u32 packet, int anchor) { hud_tag(packet, anchor, 1); }

void gpu_ws_tag_background_prim(u32 packet) {
    WsTagStats& s = ws_background_tag_stats;
    ++s.calls;
    if (!nw_tag(ws_background_tags, packet, accept_background, 0)) {
        ++s.rejected;
        return;
    }
    // Stays set after the tags expire, until a table clear;
    // gpu_ws_background_requires_full_composite reads it.
    ws_background_tags_used = 1;
    ws_background_tag_frame = now();
    s.last_tag_frame = now();
}

void gpu_ws_tag_black_reveal_rect(u32 packet) { nw_tag(ws_reveal_clear_tags, packet, accept_sprite, 0); }
void gpu_ws_tag_screen_mask_quad(u32 packet) { nw_tag(ws_screen_mask_tags, packet, accept_mask, 0); }

void gpu_ws_tag_reveal_edge_quad(u32 packet, int sides) {
    sides &= 3;
    if (sides == 0) return;
    // Bit 0 alone gives 255, bit 1 alone gives 1, and both give 0. Higher bits have been masked
    // off, and no side at all makes no tag.
    const u8 value = sides == 1 ? 255 : sides == 2 ? 1 : 0;
    if (nw_tag(ws_reveal_edge_tags, packet, accept_edge, value)) ws_reveal_edge_tags_used = 1;
}

void gpu_ws_tag_radial_screen_mask_quad(u32 packet, float scale) {
    // A NaN would pass both range comparisons, so finiteness is tested as well.
    if (!std::isfinite(scale) || scale < 1.0f || scale > 64.0f || !native_wide_wider()) return;
    Packet p;
    if (!read_packet(packet, &p) || !accept_radial(p)) return;
    WsRadialMaskTag* e = probe_insert(
        ws_radial_screen_mask_tags, kWsTags, p.key, 8, [](const WsRadialMaskTag& t) { return t.tag.used == 0; },
        [](const WsRadialMaskTag& t) { return t.tag.key; }, [](const WsRadialMaskTag& t) { return t.tag.frame; });
    e->tag = WsPacketTag{p.key, now(), 0, 1, 0, static_cast<u32>(p.n), ws_packet_fingerprint(p.words, p.n)};
    e->scale = scale;
}

void gpu_ws_tag_repeat_rect(u32 packet, int period) {
    if (period < 1 || period > 4096 || !native_wide_wider()) return;
    Packet p;
    if (!read_packet(packet, &p) || !accept_sprite(p) || p.n < 4) return;
    const u32 w = p.words[3] & 0xFFFF, h = p.words[3] >> 16, u = p.words[2] & 0xFF;
    // Words 2 and 3 hold the texture start and the size. The tile must end within the 256 texels
    // of a page: u 200 with width 56 is accepted, with 57 refused.
    if (w < 1 || w > 256 || w + u > 256 || h < 1 || h > 511) return;
    WsPacketTagWide* e = wide_slot(ws_repeat_rect_tags, p.key);
    *e = WsPacketTagWide{p.key, now(), static_cast<u32>(period), 1, static_cast<u32>(p.n),
                         ws_packet_fingerprint(p.words, p.n)};
}

void gpu_ws_tag_feedback_rect(u32 packet) {
    if (!native_wide_wider()) return;
    Packet p;
    if (!read_packet(packet, &p) || op_of(p) < 0x64 || op_of(p) > 0x67) return;
    WsPacketTagWide* e = wide_slot(ws_feedback_rect_tags, p.key);
    *e = WsPacketTagWide{p.key, now(), 1, 1, static_cast<u32>(p.n), ws_packet_fingerprint(p.words, p.n)};
}

// ---- Lookups for the current command ----

bool ws_background_tag_hit() {
    const int n = gp0_words_needed;
    const u32 p = gp0_cmd_source_addr & 0x1FFFFFFFu;
    if (n < 1 || n > 12 || (p & 3) != 0 || p >= 0x200000u) return false;
    WsTagStats& s = ws_background_tag_stats;
    for (u32 i = 0; i < 8; ++i) {
        const WsPacketTag& e = ws_background_tags[((p >> 2) + i) % kWsTags];
        if (!e.used || e.key != p) continue;
        // Expired and changed tags are told apart here for the statistics, which the shared lookup
        // helpers cannot do.
        if (!ws_tag_current(e.frame)) {
            ++s.stale;
            return false;
        }
        if (!ws_cmd_matches(e.words, e.fingerprint)) {
            ++s.mismatch;
            return false;
        }
        ++s.hits;
        s.last_hit_frame = now();
        return true;
    }
    return false;
}

const WsPacketTag* ws_reveal_edge_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    return guarded(lookup_current(ws_reveal_edge_tags, kWsTags, source_key(), 8));
}

const WsRadialMaskTag* ws_radial_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    const u32 key = source_key();
    for (u32 i = 0; i < 8; ++i) {
        // The key and used mark sit inside the nested tag, out of reach of lookup_current, so the
        // same walk is written out here.
        const WsRadialMaskTag& e = ws_radial_screen_mask_tags[((key >> 2) + i) % kWsTags];
        if (e.tag.used && e.tag.key == key)
            return ws_tag_current(e.tag.frame) && ws_cmd_matches(e.tag.words, e.tag.fingerprint) ? &e : nullptr;
    }
    return nullptr;
}

const WsPacketTagWide* ws_repeat_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    return guarded(lookup_current(ws_repeat_rect_tags, kWsSmallTags, source_key(), 8));
}

const WsPacketTag* ws_screen_mask_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    return guarded(lookup_current(ws_screen_mask_tags, kWsTags, source_key(), 8));
}

const WsPacketTag* ws_reveal_clear_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    return guarded(lookup_current(ws_reveal_clear_tags, kWsTags, source_key(), 8));
}

const WsPacketTagWide* ws_feedback_lookup() {
    if (!ws_cmd_has_source()) return nullptr;
    return guarded(lookup_current(ws_feedback_rect_tags, kWsSmallTags, source_key(), 8));
}

// Empties the packet tag tables but leaves screen tags, roles and ws_hud_anchor_tags_any as they
// are. Clearing used is enough, since insertion and lookup test it before the key.
void ws_tag_tables_free() {
    for (WsPacketTag* t : {ws_hud_anchor_tags, ws_background_tags, ws_reveal_clear_tags, ws_screen_mask_tags,
                           ws_reveal_edge_tags})
        for (int i = 0; i < kWsTags; ++i) t[i].used = 0;
    for (WsRadialMaskTag& e : ws_radial_screen_mask_tags) e.tag.used = 0;
    for (WsPacketTagWide& e : ws_repeat_rect_tags) e.used = 0;
    for (WsPacketTagWide& e : ws_feedback_rect_tags) e.used = 0;
    ws_background_tags_used = ws_reveal_edge_tags_used = 0;
}

void ws_tags_clear_used() {
    for (WsScreenTag& e : ws_tags) e.key = 0;
    for (WsPacketTag* t : {ws_hud_anchor_tags, ws_background_tags, ws_reveal_clear_tags, ws_screen_mask_tags,
                           ws_reveal_edge_tags})
        for (int i = 0; i < kWsTags; ++i) t[i].used = 0;
    for (WsRadialMaskTag& e : ws_radial_screen_mask_tags) e.tag.used = 0;
    for (WsPacketTagWide& e : ws_repeat_rect_tags) e.used = 0;
    for (WsPacketTagWide& e : ws_feedback_rect_tags) e.used = 0;
    ws_background_tags_used = ws_reveal_edge_tags_used = 0;
    ws_screen_tags_any = ws_hud_anchor_tags_any = 0;
}

void ws_roles_clear() {
    for (WsPrimitiveRole& e : ws_primitive_roles) e = WsPrimitiveRole{};
    ws_roles_any = 0;
}

// ---- Role table ----

namespace {

WsPrimitiveRole* role_slot(u32 key, bool* same_frame) {
    WsPrimitiveRole* e = probe_insert(
        ws_primitive_roles, kWsTags, key, 4, [](const WsPrimitiveRole& r) { return r.key == 0; },
        [](const WsPrimitiveRole& r) { return r.key; }, [](const WsPrimitiveRole& r) { return r.frame; });
    *same_frame = e->key == key && e->frame == now();
    ws_roles_any = 1;
    return e;
}

}  // namespace

void gpu_ws_tag_hud_primitive(u32 packet, int anchor) {
    const u32 key = psx_gpu_packet_key(packet);
    if (key == 0) return;
    bool same = false;
    WsPrimitiveRole* e = role_slot(key, &same);
    if (!same) e->world = 0;
    e->key = key;
    e->frame = now();
    e->hud = side_byte(anchor);
}

void gpu_ws_tag_world_primitive(u32 packet, int flag) {
    const u32 key = psx_gpu_packet_key(packet);
    if (key == 0) return;
    bool same = false;
    WsPrimitiveRole* e = role_slot(key, &same);
    if (!same) e->hud = 0;
    e->key = key;
    e->frame = now();
    e->world = flag != 0 ? 1 : 0;
}

const WsPrimitiveRole* ws_role_lookup(u32 key) {
    if (key == 0 || !ws_roles_any) return nullptr;
    // Roles carry no fingerprint, so a packet rewritten at the same address within the two frames
    // keeps its role. The four probes match those of role_slot.
    for (u32 i = 0; i < 4; ++i) {
        const WsPrimitiveRole& e = ws_primitive_roles[((key >> 2) + i) % kWsTags];
        if (e.key == key) return ws_tag_current(e.frame) ? &e : nullptr;
    }
    return nullptr;
}

// ---- Queries ----

int gpu_ws_background_requires_full_composite() {
    if (!native_wide_wider()) return 0;
    return (ws_background_tags_used || ws_nw_flat_backdrop || ws_nw_phase_backdrop) ? 1 : 0;
}

void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background) {
    if (hud) *hud = ws_hud_tag_stats;
    if (background) *background = ws_background_tag_stats;
}

void gpu_ws_get_role_stats(void* hud, void* world) {
    if (hud) std::memset(hud, 0, 48);
    if (world) std::memset(world, 0, 48);
}

// ---- Interface groups ----

namespace {

// t is six times the centre, which keeps the thirds in whole numbers. With W 320 the limits are
// 640 and 1280: x 300 and w 16 give 1848 and so 320, x 100 gives 648 and so 160. A value on a
// limit goes to the middle.
int third_anchor(long long t, int W) {
    if (t < 2LL * W) return 0;
    if (t > 4LL * W) return W;
    return W / 2;
}

int gap(int a, int aw, int b, int bw) {
    if (a + aw >= b && b + bw >= a) return 0;  // overlapping or touching
    return a < b ? b - (a + aw) : a - (b + bw);
}

int find_root(int* parent, int i) {
    int r = i;
    while (parent[r] != r) r = parent[r];
    while (parent[i] != r) {
        const int next = parent[i];
        parent[i] = r;
        i = next;
    }
    return r;
}

}  // namespace

int ws_ui_anchor_for_bounds(int x, int w, int W) { return third_anchor(6LL * x + 3LL * w, W); }

// An item is seven integers: family, x, w, y, h, then the two results, anchor and root. Items with
// the same root form a group and share one anchor. When dense is set, each item is its own group
// at the middle of W and the pairwise comparison is skipped.
void ws_ui_group_assign(i32* items, int count, int W, int dense, int in_place) {
    if (!items || count <= 0 || W <= 0) return;
    auto item = [items](int i) { return items + 7 * i; };
    if (dense) {
        for (int i = 0; i < count; ++i) {
            item(i)[5] = W >> 1;
            item(i)[6] = i;
        }
        return;
    }
    int* work = static_cast<int*>(std::malloc(static_cast<size_t>(count) * 8));
    if (!work) {
        for (int i = 0; i < count; ++i) {
            i32* it = item(i);
            it[5] = in_place ? it[1] + it[2] / 2 : third_anchor(6LL * it[1] + 3LL * it[2], W);
            it[6] = i;
        }
        return;
    }
    int* parent = work;
    int* span_lo = work + count;
    for (int i = 0; i < count; ++i) parent[i] = i;
    for (int i = 0; i < count; ++i) {
        const i32* a = item(i);
        for (int j = i + 1; j < count; ++j) {
            const i32* b = item(j);
            const bool x_overlap = a[1] < b[1] + b[2] && b[1] < a[1] + a[2];
            const int hg = gap(a[1], a[2], b[1], b[2]), vg = gap(a[3], a[4], b[3], b[4]);
            bool join;
            // One above the other, a vertical gap of 4 or a shared family is enough. Side by side,
            // a shared family may be 24 apart; different families join just with the next item in
            // the list, within 24 across and 4 down. Widths of 16 at x 10 and 40 leave a gap of
            // 14.
            if (x_overlap) join = vg <= 4 || a[0] == b[0];
            else if (a[0] == b[0]) join = hg <= 24;
            else join = j == i + 1 && hg <= 24 && vg <= 4;
            if (!join) continue;
            const int ri = find_root(parent, i), rj = find_root(parent, j);
            if (ri != rj) parent[rj] = ri;
        }
    }
    for (int i = 0; i < count; ++i) item(i)[6] = find_root(parent, i);
    // The smallest x per root in span_lo, the largest x + w per root in parent (done with).
    for (int i = 0; i < count; ++i) span_lo[i] = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i) {
        const int r = item(i)[6];
        if (item(i)[1] < span_lo[r]) span_lo[r] = item(i)[1];
    }
    for (int i = 0; i < count; ++i) parent[i] = static_cast<int>(0x80000000u);
    for (int i = 0; i < count; ++i) {
        const int r = item(i)[6], right = item(i)[1] + item(i)[2];
        if (right > parent[r]) parent[r] = right;
    }
    for (int i = 0; i < count; ++i) {
        const int r = item(i)[6];
        const long long lo = span_lo[r], hi = parent[r];
        // Three times lo + hi is six times the centre, the scale third_anchor expects: 284 to 316
        // gives 1800, past 1280, so the group goes to the right edge at W 320. In place, the
        // anchor is the group's own middle.
        item(i)[5] = in_place ? static_cast<int>(lo + (hi - lo) / 2) : third_anchor(3 * (lo + hi), W);
    }
    std::free(work);
}

// ---- Census ----

int ws_census_on;
u64 ws_census_seq;

namespace {

constexpr u64 kCensusRecords = 2097152;
WsCensusRecord* s_census;

}  // namespace

void ws_census_note(u8 op) {
    if (!ws_census_on || op < 0x20 || op > 0x7F) return;
    if (!s_census) {
        // The ring is allocated at the first noted command; if that fails, the census switches
        // itself off and does not retry with each command.
        s_census = static_cast<WsCensusRecord*>(std::calloc(kCensusRecords, sizeof(WsCensusRecord)));
        if (!s_census) {
            ws_census_on = 0;
            return;
        }
    }
    int x = 0, y = 0, lo = 0, hi = 0;
    // Coordinates are signed 11-bit values; shifting left by 21 and back copies the sign, so 0x7F0
    // becomes -16.
    auto vertex = [](u32 w, int* vx, int* vy) {
        *vx = static_cast<i32>(w << 21) >> 21;
        *vy = static_cast<i32>((w >> 16) << 21) >> 21;
    };
    vertex(gp0_cmd_buf[1], &x, &y);
    lo = hi = x;
    if (op < 0x40) {
        const int textured = (op & 4) ? 1 : 0, shaded = (op & 0x10) ? 1 : 0;
        // Vertex i stands at word 1 + i * stride. A shaded, textured quad has stride 3 and its
        // vertices at words 1, 4, 7 and 10.
        const int stride = 1 + textured + shaded, n = (op & 8) ? 4 : 3;
        for (int i = 1; i < n; ++i) {
            int vx, vy;
            vertex(gp0_cmd_buf[1 + i * stride], &vx, &vy);
            lo = vx < lo ? vx : lo;
            hi = vx > hi ? vx : hi;
        }
    }
    // The sequence number keeps growing and its remainder picks the slot, so a full ring
    // overwrites its oldest record.
    WsCensusRecord& r = s_census[ws_census_seq % kCensusRecords];
    r.frame = frame_now();
    r.source = gp0_cmd_source_addr;
    r.cam_x = static_cast<i16>(psx_read_word(0x1F800174u) >> 16);
    r.cam_y = static_cast<i16>(psx_read_word(0x1F800184u) >> 16);
    r.x = static_cast<i16>(x);
    r.y = static_cast<i16>(y);
    r.x_min = static_cast<i16>(lo);
    r.x_max = static_cast<i16>(hi);
    r.base_x = static_cast<i16>(draw_area_left);
    r.opcode = op;
    r.tagged = (ws_mode != 0 && ws_cmd_has_source() && psx_ws_prim_is_tagged()) ? 1 : 0;
    ++ws_census_seq;
}

int gpu_ws_census_set(int on) {
    ws_census_on = on ? 1 : 0;
    return ws_census_on;
}

u64 gpu_ws_census_seq() { return ws_census_seq; }

int gpu_ws_census_write(u32 first, u32 last, std::FILE* out) {
    if (!s_census) return 0;
    bool ok = std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", out) >= 0;
    const u64 kept = ws_census_seq < kCensusRecords ? ws_census_seq : kCensusRecords;
    int rows = 0;
    // Starts at the oldest record still held: after 2097155 notes that is number 3.
    for (u64 i = ws_census_seq - kept; ok && i < ws_census_seq; ++i) {
        const WsCensusRecord& r = s_census[i % kCensusRecords];
        if (r.frame < first || r.frame > last) continue;
        ok = std::fprintf(out, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.source, r.cam_x, r.cam_y,
                          r.x, r.y, r.x_min, r.x_max, r.base_x, r.opcode, r.tagged) > 0;
        ++rows;
    }
    return ok ? rows : -1;
}

int gpu_ws_census_dump(u32 first, u32 last, const char* name) {
    if (!s_census) return 0;
    std::string path;
    const int fd = psx_diagnostics_open(name, false, &path);
    if (fd < 0) return -1;
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    const int rows = gpu_ws_census_write(first, last, f);
    // Closing comes first in the test, so it happens even after a failed write, and buffered data
    // that cannot be stored is noticed. A failed dump removes its file.
    const bool ok = std::fclose(f) == 0 && rows >= 0;
    if (!ok) {
        ::unlink(path.c_str());
        return -1;
    }
    return rows;
}

// ---- Interface groups as JSON for the debug server ----

int psx_ws_ui_groups_json(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int pos = 0;
    auto put = [&](const char* fmt, auto... args) {
        if (pos >= size) return;
        const int r = std::snprintf(buffer + pos, static_cast<size_t>(size - pos), fmt, args...);
        // snprintf reports the length it wanted. A text that was cut sets pos to size - 1, the
        // terminating zero, so later pieces add nothing and the result stays a valid string.
        if (r > 0) pos = r < size - pos ? pos + r : size - 1;
    };
    const bool squash = ws_xnum != ws_xden;
    const int active = squash && (ws_mode == 0 || (!ws_native_predicate_true() && !gpu_ws_present_native_43()));
    const int rank = ws_ui_prepass_rank == 0xFFFF ? -1 : ws_ui_prepass_rank;
    const WsUiRejects& r = ws_ui_reject;
    put("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
        "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u,"
        "\"stale\":%u},\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\",\"backing_panels\":%u,"
        "\"enclosed_parts\":%u,\"n\":%u,",
        active, ws_auto_ui_squash, ws_auto_ui_dense, rank, ws_disp_x(), ws_disp_w(), 24, r.opcode, r.not_axis,
        r.degenerate, r.too_big, r.cap, r.rank, r.stale, ws_ui_stale_why[1], ws_ui_stale_why[2], ws_ui_stale_why[3],
        ws_ui_stale_why[4], ws_ui_stale_why[5], ws_ui_stale_addr, r.backing_panels, r.enclosed_parts,
        static_cast<u32>(ws_ui_prepass_count));
    put("\"rank_dropped\":[");
    for (int i = 0; i < ws_ui_rankdrop_count && size - pos >= 120; ++i) {
        const WsUiRankDrop& d = ws_ui_rankdrop[i];
        put("%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "", d.command,
            d.rank, d.x, d.w, d.y, d.h);
    }
    put("],\"items\":[");
    for (int i = 0; i < ws_ui_prepass_count && size - pos >= 220; ++i) {
        const WsUiCandidate& c = ws_ui_prepass[i];
        const int mid = c.y + c.h / 2;
        const u32 band = mid < 0 ? 0 : static_cast<u32>(mid / 24) & 31;
        // In the output key holds the candidate's family and src its packet key, while family is 1
        // for opcodes below 0x60 and 2 for the rest.
        put("%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
            "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
            i ? "," : "", static_cast<u32>(i), c.command, c.family, static_cast<u32>(c.root), c.x, c.w, c.y, c.h, band,
            c.command < 0x60 ? 1u : 2u, c.anchor, c.key);
    }
    put("]");
    return pos;
}
