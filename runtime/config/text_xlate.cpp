// Text translation: tables from the game's "translations" folder, the dispatch hook that points
// argument registers at translated copies, the address-based label, message, separator and VRAM
// patches, and the set-up and debug entry points. One mutex guards the tables for the emulation
// thread, the main thread and the debug server's thread.
#include "runtime/config/text_xlate.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <toml.hpp>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/config/text_xlate_internal.h"
#include "runtime/config/toml_input.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/hle/bios_backend.h"

namespace fs = std::filesystem;

namespace {

// Replaces a running game's Shift-JIS text. load_tables_locked turns TOML files into entries keyed
// by a hash of their source bytes and into patches bound to addresses. While armed,
// text_xlate_dispatch hashes the strings its argument registers point at; on a hit, translate
// writes a copy below the guest stack and repoints the register. Every 512th counted call also
// retries the pending RAM patches, and VRAM uploads trigger the picture patches. A patch is
// written only where its expected bytes are found. Atomic flags and counters let the hooks skip
// work before they take g_mtx.
struct XlateEntry {
    std::string text;
    Term term = Term::Nul;
    std::vector<u8> sj;  // the text transcoded, at its first use
    bool sj_ready = false;
};

struct GlyphLabel {
    u32 addr = 0;
    // Bytes the label may fill at addr. The loader drops a label whose width is below its source's
    // length, and the pass uses the even part.
    u32 width = 0;
    // Must be found at addr before anything is written there, which tells the pass that the game
    // has put this text in place.
    std::vector<u8> src;
    std::string en;
    // Stays set until the tables are reloaded, so a label the game later restores is not written a
    // second time.
    bool patched = false;
    bool refused = false;  // its target holds native game code: never written
};

// A rectangle in VRAM halfwords. src and repl are row by row with w * h values each; the loader
// drops a patch where either count differs.
struct VramPatch {
    i32 x = 0, y = 0, w = 0, h = 0;
    std::vector<u16> src;
    std::vector<u16> repl;
    // Counts applications and ends nothing: unlike the RAM patches, this one is tried again at
    // each upload that covers it.
    u64 applied = 0;
};

// Comes from an entry that names a ram_addr. The same text also goes into g_table, so it can be
// replaced in place or at dispatch.
struct MsgInplace {
    u32 addr = 0;
    std::vector<u8> src;
    std::string text;
    Term term = Term::Nul;
    bool patched = false;
    bool refused = false;
};

// The address of a byte pair 40 81, the full-width space stored low byte first, which becomes FF
// FF, the terminator scan_record recognises.
struct MsgSep {
    u32 addr = 0;
    bool done = false;
    bool refused = false;
};

// Bytes kept for the debug listing. A record can run to 511 bytes, and CaptureRecord::len holds
// the full length.
constexpr size_t k_capture_bytes = 96;
// Once this many distinct records are held, new ones are dropped, while known ones go on counting.
constexpr size_t k_capture_limit = 60000;

struct CaptureRecord {
    u8 bytes[k_capture_bytes] = {};
    u8 stored_len = 0;
    u16 len = 0;
    u32 addr = 0;
    u32 pc = 0;
    u32 ra = 0;
    u32 first_frame = 0;
    u64 count = 0;
    Term term = Term::Nul;
    bool xl = false;
};

constexpr u32 k_ring_size = 32;
constexpr u32 k_ring_span = 516;  // a copy spans at most 514 bytes
// The first copy starts this far below sp and spans at most 514 bytes, so at least 0x900 - 514 =
// 1790 bytes of stack growth lie between sp and the copy's end.
constexpr u32 k_scratch_below_sp = 0x900;
constexpr u32 k_scratch_slot = 0x208;  // room for one copy, 8-aligned
constexpr u64 k_pass_period = 512;
// The record hash: FNV-1a with a starting value of its own.
constexpr u64 k_hash_start = 0x14650FB0739D0383ull;
constexpr u64 k_hash_prime = 0x100000001B3ull;

std::string g_dir;
// Empty, "jp" and "off" switch translation off; other values pick the text keys, with "en" as the
// fallback.
std::string g_lang = "en";
// Keyed by xlate_hash of the source bytes, which the entry itself does not keep; a later entry
// with the same key replaces the earlier one.
std::unordered_map<u64, XlateEntry> g_table;
std::vector<GlyphLabel> g_glyph_labels;
// Labels still worth trying. Patched and refused ones are not counted, so at zero run_passes no
// longer takes the lock for them.
std::atomic<int> g_glyph_pending{0};
std::vector<VramPatch> g_vram_patches;
std::atomic<int> g_vram_patch_n{0};
std::vector<MsgInplace> g_msg_inplace;
std::atomic<int> g_msg_inplace_pending{0};
std::vector<MsgSep> g_msg_seps;
std::atomic<int> g_msg_sep_pending{0};
// Captured records by hash. They outlive a table reload, which just refreshes their xl mark.
std::unordered_map<u64, CaptureRecord> g_inv;
std::atomic<bool> g_apply_armed{false};
std::atomic<bool> g_capture_on{false};
std::atomic<u64> g_calls{0};
std::atomic<u64> g_hits{0};
// Start addresses of the latest 32 copies, 0 where unused. Read and written without the lock,
// since apart from the test reset only the dispatch path touches it.
u32 g_scratch_ring[k_ring_size] = {};
std::atomic<u32> g_scratch_pos{0};
std::mutex g_mtx;
// A "vpatch" debug request waiting for the emulation thread.
std::atomic<bool> g_vpatch_queued{false};

// First four bytes of every table source, hashed into 65,536 bits: a text whose prefix is not
// there has no entry, and the hook skips it without reading, hashing or locking. The loader
// fills the idle half and then makes it the live one.
constexpr u32 k_filter_words = 1024;
std::atomic<u64> g_filter[2][k_filter_words];
std::atomic<int> g_filter_live{0};

// Takes the top 16 bits of the 32-bit product, so the result lies in 0 to 65535. Prefix 1 gives
// 0x9E37 = 40503, which is bit 55 of word 632.
inline u32 filter_bit(u32 prefix) { return (prefix * 0x9E3779B1u) >> 16; }

void filter_add(int half, const u8* b, u8 fourth) {
    // The cast on the fourth byte matters: shifted by 24 as an int, a value from 0x80 on would run
    // into the sign bit.
    const u32 bit = filter_bit(b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(fourth) << 24);
    g_filter[half][bit >> 6].fetch_or(1ull << (bit & 63), std::memory_order_relaxed);
}

// A record can only be as short as three bytes; a three-byte source is followed by either
// terminator.
void filter_add_source(int half, const std::vector<u8>& src) {
    if (src.size() >= 4) {
        filter_add(half, src.data(), src[3]);
    } else if (src.size() == 3) {
        filter_add(half, src.data(), 0x00);
        filter_add(half, src.data(), 0xFF);
    }
}

// The two switches change nowhere else, so the gate stays their union: turning translation off
// while capture is on leaves it open.
void set_flags(bool apply, bool capture) {
    g_apply_armed.store(apply);
    g_capture_on.store(capture);
    g_text_xlate_gate.store(apply || capture);
}

// -1 means not read yet. The test reset restores it, so that a test can change the environment and
// have it read again.
int s_xlate_le = -1;     // PSX_XLATE_LE, read at first use
int s_allow_nul = -1;    // PSX_XLATE_ALLOW_NUL, read at the first record with an entry

// Counters only the emulation thread advances: a plain increment, read whole by the others.
template <typename T>
T bump(std::atomic<T>& counter) {
    // A load and a store, not one atomic addition: with a second writing thread an increment could
    // get lost. The old value is returned, so the first call gets 0.
    const T n = counter.load(std::memory_order_relaxed);
    counter.store(n + 1, std::memory_order_relaxed);
    return n;
}

bool xlate_le() {
    if (s_xlate_le < 0) s_xlate_le = psx_env_flag("PSX_XLATE_LE", false) ? 1 : 0;
    return s_xlate_le == 1;
}

bool allow_nul() {
    if (s_allow_nul < 0) s_allow_nul = psx_env_flag("PSX_XLATE_ALLOW_NUL", false) ? 1 : 0;
    return s_allow_nul == 1;
}

// ---- Guest addresses ----

// Offset within the segment below 8 MiB; the segment bits are ignored.
inline bool usable(u32 a) { return (a & 0x1F800000u) == 0; }
// Drops the segment bits and folds the rest into the RAM size: 0x00010000, 0x80010000 and
// 0xA0010000 all give the same index.
inline u32 ram_index(u32 a) { return a & g_psx_ram_mask & 0x1FFFFFFFu; }
// Every byte of [a, a + n) usable: the range neither leaves nor wraps the 8 MiB window.
inline bool range_usable(u32 a, u64 n) { return usable(a) && n >= 1 && (a & 0x007FFFFFu) + n <= 0x00800000u; }

inline bool sj_lead(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Trail bytes overlap ASCII letters and the lead range, so a byte's role is known only when
// scanning from the start of the record.
inline bool sj_trail(u8 b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
inline bool sj_kana(u8 b) { return b >= 0xA1 && b <= 0xDF; }
inline bool ascii_printable(u8 b) { return b >= 0x20 && b <= 0x7E; }

// Through the bus's host store, byte by byte, so that the code caches, the text guard and the
// write watches see the change as they see any store (`ram` is the bus's own RAM).
void ram_write(u8* ram, u32 a, const u8* bytes, size_t n) {
    (void)ram;
    for (size_t i = 0; i < n; ++i) {
        const u32 at = a + static_cast<u32>(i);
        // A byte outside the window is dropped and the loop goes on; callers that must write all
        // or nothing test the range beforehand.
        if (usable(at)) psx_host_write_byte(ram_index(at), bytes[i]);
    }
}

// Compares contents only. Callers check range_usable first, because ram_index folds an address
// outside the window back into RAM.
bool ram_equals(const u8* ram, u32 a, const std::vector<u8>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (ram[ram_index(a + static_cast<u32>(i))] != bytes[i]) return false;
    return true;
}

// True when [a, a + n) shares a byte with guest code that native code was generated from:
// writing and blessing it would hide a code change from the native-code guard.
bool overlaps_native_code(u32 a, u32 n) {
    const PsxDispatchTables& t = g_psx_dispatch_tables;
    if (!t.ranges || t.range_count == 0 || n == 0) return false;
    // Half-open ranges of RAM offsets, in 64 bits so that the sums cannot wrap. Two bytes written
    // at 0x0FFE do not touch code at 0x1000; three bytes do.
    const u64 lo = ram_index(a), hi = lo + n;
    for (u32 i = 0; i < t.range_count; ++i) {
        const u64 s = ram_index(t.ranges[i].start), e = s + t.ranges[i].length;
        if (lo < e && s < hi) return true;
    }
    return false;
}

// True means the caller must not write. The flag it sets lasts until the tables are reloaded, so
// the passes neither retry the target nor log it again.
bool refuse_over_code(bool* refused, const char* what, u32 a, u32 n) {
    if (!overlaps_native_code(a, n)) return false;
    *refused = true;
    psx_log_error("translation: %s at 0x%08X (%u bytes) overlaps native game code; not written", what, a, n);
    return true;
}

// ---- Shift-JIS encoding of translations ----

constexpr u32 k_invalid_char = 0xFFFFFFFFu;

// Decodes one UTF-8 character of up to three bytes and moves i past it; i must be below the size.
// A stray, cut-off or four-byte sequence is consumed one byte at a time, each byte giving
// k_invalid_char, so a four-byte character ends up as four full-width spaces.
u32 next_char(const std::string& t, size_t& i) {
    const u8 b = static_cast<u8>(t[i]);
    const size_t left = t.size() - i - 1;
    if (b < 0x80) {
        i += 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0 && left >= 1) {
        const u32 cp = ((b & 0x1Fu) << 6) | (static_cast<u8>(t[i + 1]) & 0x3Fu);
        i += 2;
        return cp;
    }
    if ((b & 0xF0) == 0xE0 && left >= 2) {
        const u32 cp = ((b & 0x0Fu) << 12) | ((static_cast<u8>(t[i + 1]) & 0x3Fu) << 6) |
                       (static_cast<u8>(t[i + 2]) & 0x3Fu);
        i += 3;
        return cp;
    }
    i += 1;
    return k_invalid_char;
}

// Full-width punctuation for 0x21-0x2F, 0x3A-0x40 and 0x5B-0x5F.
constexpr u16 k_punct_21[15] = {0x8149, 0x8168, 0x8140, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169,
                                0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E};
constexpr u16 k_punct_3a[7] = {0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197};
// The backslash and the caret, second and fourth here, map to the full-width space 0x8140.
constexpr u16 k_punct_5b[5] = {0x816D, 0x8140, 0x816E, 0x8140, 0x8151};

// The two-byte code of a character other than 0x0A, 0x0C and 0x0D.
u16 sj_code(u32 c) {
    // Folds full-width forms to ASCII so that both spellings share the rules below: U+FF21 becomes
    // 0x41, then 0x8260.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c >= 'A' && c <= 'Z') return static_cast<u16>(0x8200 | (c + 0x1F));
    // One more than for capitals, as the small letters begin at 0x8281: 0x61 + 0x20 = 0x81.
    if (c >= 'a' && c <= 'z') return static_cast<u16>(0x8200 | (c + 0x20));
    if (c >= '0' && c <= '9') return static_cast<u16>(0x8200 | (c + 0x1F));
    if (c >= 0x21 && c <= 0x2F) return k_punct_21[c - 0x21];
    if (c >= 0x3A && c <= 0x40) return k_punct_3a[c - 0x3A];
    if (c >= 0x5B && c <= 0x5F) return k_punct_5b[c - 0x5B];
    // Whatever has no rule above, the plain space, accented letters and k_invalid_char among them,
    // becomes the full-width space.
    return 0x8140;
}

inline bool layout_char(u32 c) { return c == 0x0A || c == 0x0C || c == 0x0D; }

// ---- Periodic passes (g_mtx held) ----

void glyph_pass_locked(u8* ram) {
    // Recounted from zero in each pass: what is patched or refused drops out, and what still waits
    // for its source bytes is counted again.
    int pending = 0;
    for (GlyphLabel& g : g_glyph_labels) {
        if (g.patched || g.refused || g.en.empty() || g.width == 0) continue;
        // Until the game has placed the source text here, the label just stays pending. The range
        // test comes first, as ram_equals does not make it.
        if (!range_usable(g.addr, g.width) || g.width < g.src.size() || !ram_equals(ram, g.addr, g.src)) {
            ++pending;
            continue;
        }
        // Codes are two bytes wide, so an odd last byte stays untouched: a width of 7 takes three
        // characters.
        const u32 w = g.width & ~1u;
        std::vector<u8> bytes = sj_encode_inplace(g.en, true, w);
        // Full-width spaces, low byte first, cover what is left of the old label. With w = 8, "OK"
        // gives four bytes of text and four of padding.
        while (bytes.size() + 2 <= w) {
            bytes.push_back(0x40);
            bytes.push_back(0x81);
        }
        if (bytes.empty()) {
            ++pending;
            continue;
        }
        // Asked only once the source text has been seen here, so a label that never turns up is
        // neither refused nor logged.
        if (refuse_over_code(&g.refused, "glyph label", g.addr, w)) continue;
        ram_write(ram, g.addr, bytes.data(), bytes.size());
        // Has to follow the write, because it is handed the RAM as it now stands, translation
        // included.
        dirty_ram_text_bless(ram_index(g.addr), ram + ram_index(g.addr), static_cast<u32>(bytes.size()));
        g.patched = true;
    }
    g_glyph_pending.store(pending);
}

void msg_pass_locked(u8* ram) {
    int pending = 0;
    for (MsgInplace& m : g_msg_inplace) {
        if (m.patched || m.refused || m.text.empty() || m.src.empty()) continue;
        const size_t s = m.src.size();
        if (!range_usable(m.addr, s) || !ram_equals(ram, m.addr, m.src)) {
            ++pending;
            continue;
        }
        // Encoded without a limit and then cut by whole codes until it fits the source: for a
        // source of 5 bytes, four characters shrink from 8 bytes to 6 and then to 4.
        std::vector<u8> bytes = sj_encode_inplace(m.text, false, SIZE_MAX);
        while (bytes.size() > s) bytes.resize(bytes.size() >= 2 ? bytes.size() - 2 : 0);
        // A one-byte source has no room for a code. Marking it patched takes it out of the pending
        // count without a write.
        if (bytes.empty()) {
            m.patched = true;
            continue;
        }
        // Padding wipes the tail of a longer source. With Term::None neither padding nor
        // terminator is written, so the bytes after the text keep their old values.
        if (m.term != Term::None) {
            while (bytes.size() + 2 <= s) {
                bytes.push_back(0x40);
                bytes.push_back(0x81);
            }
        }
        const u32 l = static_cast<u32>(bytes.size());
        // Covers two bytes beyond the text, room for the longer terminator, whichever one applies.
        if (refuse_over_code(&m.refused, "in-place message", m.addr, l + 2)) continue;
        ram_write(ram, m.addr, bytes.data(), l);
        // Right behind the padded text: for a source of even length this is the first byte after
        // it, for an odd one the source's last byte.
        const u32 end = m.addr + l;
        if (m.term == Term::Ffff) {
            static const u8 k_ffff[2] = {0xFF, 0xFF};
            // Both bytes must be usable, so that half a terminator is never written.
            if (usable(end) && usable(end + 1)) ram_write(ram, end, k_ffff, 2);
        } else if (m.term == Term::Nul && usable(end)) {
            static const u8 k_nul = 0x00;
            ram_write(ram, end, &k_nul, 1);
        }
        dirty_ram_text_bless(ram_index(m.addr), ram + ram_index(m.addr), l + 2);
        m.patched = true;
    }
    g_msg_inplace_pending.store(pending);
}

void sep_pass_locked(u8* ram) {
    int pending = 0;
    for (MsgSep& s : g_msg_seps) {
        if (s.done || s.refused) continue;
        // Needs exactly 40 81 at the address. Other contents leave it pending, to be looked at
        // again in the next pass.
        if (!range_usable(s.addr, 2) || ram[ram_index(s.addr)] != 0x40 || ram[ram_index(s.addr + 1)] != 0x81) {
            ++pending;
            continue;
        }
        if (refuse_over_code(&s.refused, "message separator", s.addr, 2)) continue;
        static const u8 k_ffff[2] = {0xFF, 0xFF};
        ram_write(ram, s.addr, k_ffff, 2);
        dirty_ram_text_bless(ram_index(s.addr), ram + ram_index(s.addr), 2);
        s.done = true;
    }
    g_msg_sep_pending.store(pending);
}

int vram_patches_apply_locked(i32 x, i32 y, i32 w, i32 h, bool force) {
    int written = 0;
    for (VramPatch& p : g_vram_patches) {
        // The patch must lie wholly inside the uploaded rectangle. For an upload of x = 0, w = 64,
        // a patch at x = 60 with w = 8 ends at 68 and is passed over. With force the rectangle is
        // ignored, so callers may give zeros.
        if (!force && !(p.x >= x && p.y >= y && p.x + p.w <= x + w && p.y + p.h <= y + h)) continue;
        // All source halfwords are compared before the first one is replaced, so a region showing
        // another picture is left as it is.
        bool match = true;
        for (i32 r = 0; r < p.h && match; ++r)
            for (i32 c = 0; c < p.w; ++c)
                if (gr_vram_read(p.x + c, p.y + r) != p.src[static_cast<size_t>(r) * p.w + c]) {
                    match = false;
                    break;
                }
        if (!match) continue;
        for (i32 r = 0; r < p.h; ++r)
            for (i32 c = 0; c < p.w; ++c) gr_vram_write(p.x + c, p.y + r, p.repl[static_cast<size_t>(r) * p.w + c]);
        ++p.applied;
        ++written;
    }
    return written;
}

// The queued "vpatch" request; only the emulation thread calls this.
void serve_vpatch_request() {
    if (!g_vpatch_queued.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    // The relaxed load above merely avoids the lock in the usual case; this exchange decides. It
    // uses the request up even when translation is off.
    if (!g_vpatch_queued.exchange(false)) return;
    if (g_apply_armed.load()) vram_patches_apply_locked(0, 0, 0, 0, true);
}

// ---- Loader ----

std::string toml_string(const toml::value& t, const char* key, const char* fallback) {
    if (!t.contains(key)) return fallback;
    const toml::value& v = t.at(key);
    // A value of the wrong type counts as absent, so it yields the fallback and no exception.
    return v.is_string() ? v.as_string().str : std::string(fallback);
}

i64 toml_int(const toml::value& t, const char* key, i64 fallback) {
    if (!t.contains(key)) return fallback;
    const toml::value& v = t.at(key);
    return v.is_integer() ? static_cast<i64>(v.as_integer()) : fallback;
}

// Keeps the low 32 bits for negative values too: -1 becomes 0xFFFFFFFF, which read_vram_patches
// casts back to -1 and rejects.
inline u32 low32(i64 v) { return static_cast<u32>(static_cast<u64>(v)); }

// The text of the current language, else of "en".
std::string lang_text(const toml::value& t, const std::string& suffix) {
    const std::string key = g_lang + suffix;
    // A key that is present but empty does not fall back to "en"; it returns an empty text, and
    // the loader then drops the entry.
    if (t.contains(key)) return toml_string(t, key.c_str(), "");
    const std::string en = "en" + suffix;
    return toml_string(t, en.c_str(), "");
}

bool has_lang_text(const toml::value& t, const std::string& suffix) {
    return t.contains(g_lang + suffix) || t.contains("en" + suffix);
}

const toml::array* array_of(const toml::value& root, const char* key) {
    if (!root.contains(key)) return nullptr;
    const toml::value& v = root.at(key);
    return v.is_array() ? &v.as_array() : nullptr;
}

Term term_of(const std::string& s) {
    if (s == "ffff" || s == "FFFF") return Term::Ffff;
    if (s == "none") return Term::None;
    // Unknown words end here too. For translate, Nul means that the copy takes the terminator the
    // record was found with.
    return Term::Nul;
}

size_t read_entries(const toml::value& root, int filter_half) {
    size_t accepted = 0;
    const toml::array* a = array_of(root, "entry");
    if (!a) return 0;
    for (const toml::value& e : *a) {
        if (!e.is_table() || !e.contains("src_hex")) continue;
        std::vector<u8> src = hex_to_bytes(toml_string(e, "src_hex", ""));
        if (src.empty()) continue;
        std::string text = lang_text(e, "");
        if (text.empty()) continue;
        const Term term = term_of(toml_string(e, "term", "nul"));
        const u32 ram_addr = low32(toml_int(e, "ram_addr", 0));
        // An address adds an in-place patch beside the table entry; 0 counts as no address.
        if (e.contains("ram_addr") && ram_addr != 0) g_msg_inplace.push_back({ram_addr, src, text, term});
        // Each source in the table must be in the filter as well, or maybe_in_table would turn its
        // text away before the lookup.
        filter_add_source(filter_half, src);
        XlateEntry& slot = g_table[xlate_hash(src.data(), src.size())];
        // On a duplicate source this clears the earlier entry's cached transcoding; with sj_ready
        // still set, translate would go on using the old text.
        slot = XlateEntry{};
        slot.text = std::move(text);
        slot.term = term;
        ++accepted;
    }
    return accepted;
}

void read_glyph_labels(const toml::value& root) {
    const toml::array* a = array_of(root, "glyph_label");
    if (!a) return;
    for (const toml::value& e : *a) {
        if (!e.is_table() || !e.contains("addr") || !e.contains("src_hex")) continue;
        GlyphLabel g;
        g.addr = low32(toml_int(e, "addr", 0));
        g.src = hex_to_bytes(toml_string(e, "src_hex", ""));
        g.en = lang_text(e, "");
        g.width = low32(toml_int(e, "width", static_cast<i64>(g.src.size())));
        if (g.addr == 0 || g.src.empty() || g.en.empty() || g.width == 0 || g.width < g.src.size()) continue;
        g_glyph_labels.push_back(std::move(g));
    }
}

void read_vram_patches(const toml::value& root) {
    const toml::array* a = array_of(root, "vram_patch");
    if (!a) return;
    for (const toml::value& e : *a) {
        if (!e.is_table() || !e.contains("src_hex") || !has_lang_text(e, "_hex")) continue;
        VramPatch p;
        // The defaults of -1 here and 0 for the size make a patch with a missing key fail the test
        // below.
        p.x = static_cast<i32>(low32(toml_int(e, "x", -1)));
        p.y = static_cast<i32>(low32(toml_int(e, "y", -1)));
        p.w = static_cast<i32>(low32(toml_int(e, "w", 0)));
        p.h = static_cast<i32>(low32(toml_int(e, "h", 0)));
        // VRAM is 1024 by 512 halfwords. Subtracting on the right avoids the overflow that p.x +
        // p.w could have: x = 1000 with w = 32 fails because 32 > 24.
        if (p.x < 0 || p.y < 0 || p.w < 1 || p.h < 1 || p.w > 1024 - p.x || p.h > 512 - p.y) continue;
        const size_t n = static_cast<size_t>(p.w) * static_cast<size_t>(p.h);
        p.src = hex_to_halfwords(toml_string(e, "src_hex", ""));
        p.repl = hex_to_halfwords(lang_text(e, "_hex"));
        // Both lists must fill the rectangle exactly, since vram_patches_apply_locked indexes them
        // without a check.
        if (p.src.size() != n || p.repl.size() != n) continue;
        g_vram_patches.push_back(std::move(p));
    }
}

void read_msg_seps(const toml::value& root) {
    const toml::array* a = array_of(root, "msg_sep");
    if (!a) return;
    for (const toml::value& e : *a) {
        if (!e.is_table() || !e.contains("addr")) continue;
        const u32 addr = low32(toml_int(e, "addr", 0));
        if (addr != 0) g_msg_seps.push_back({addr});
    }
}

// Translation files of the folder in name order, so that the winner of a duplicate entry does
// not depend on the file system.
std::vector<fs::path> translation_files(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // An error ends the listing without an exception, and the files found so far are still loaded.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || it->path().extension() != ".toml") continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Rebuilds the tables with g_mtx held: empties them, reads the files into the tables and the idle
// filter half, then switches the filter and the flags. Patch states and cached transcodings start
// afresh, while captured records stay.
void load_tables_locked() {
    g_table.clear();
    g_glyph_labels.clear();
    g_vram_patches.clear();
    g_msg_inplace.clear();
    g_msg_seps.clear();
    g_glyph_pending.store(0);
    g_vram_patch_n.store(0);
    g_msg_inplace_pending.store(0);
    g_msg_sep_pending.store(0);
    for (auto& [hash, rec] : g_inv) rec.xl = false;
    const int half = 1 - g_filter_live.load();
    for (auto& w : g_filter[half]) w.store(0, std::memory_order_relaxed);

    std::error_code ec;
    // Without a folder the emptied half goes live and translation is switched off, while capture
    // keeps its state.
    if (g_dir.empty() || !fs::exists(fs::path(g_dir), ec)) {
        g_filter_live.store(half);
        set_flags(false, g_capture_on.load());
        return;
    }
    // Entries are read even when disabled, so that captured records can still be marked as having
    // a translation.
    const bool disabled = g_lang.empty() || g_lang == "jp" || g_lang == "off";
    size_t entries = 0, files = 0;
    for (const fs::path& file : translation_files(g_dir)) {
        toml::value root;
        // A file that cannot be parsed is skipped whole, so that it does not keep the others from
        // loading.
        try {
            root = HalcyneV4::parse_config_file(file);
        } catch (const std::exception&) {
            continue;
        }
        entries += read_entries(root, half);
        if (!disabled) {
            read_glyph_labels(root);
            read_vram_patches(root);
            read_msg_seps(root);
        }
        ++files;
    }
    g_glyph_pending.store(static_cast<int>(g_glyph_labels.size()));
    g_vram_patch_n.store(static_cast<int>(g_vram_patches.size()));
    g_msg_inplace_pending.store(static_cast<int>(g_msg_inplace.size()));
    g_msg_sep_pending.store(static_cast<int>(g_msg_seps.size()));
    const bool any = !g_table.empty() || !g_glyph_labels.empty() || !g_vram_patches.empty() ||
                     !g_msg_inplace.empty() || !g_msg_seps.empty();
    g_filter_live.store(half);
    set_flags(!disabled && any, g_capture_on.load());
    for (auto& [hash, rec] : g_inv) rec.xl = g_table.count(hash) != 0;
    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 entries, g_glyph_labels.size(), g_vram_patches.size(), g_msg_inplace.size(), files, g_dir.c_str(),
                 g_lang.c_str(), g_apply_armed.load() ? "on" : "off");
}

// ---- Dispatch hook ----

// The record at v starts a string: nothing text-like runs into it from below.
bool starts_string(const u8* ram, u32 v) {
    const u32 p = v - 1;
    // With nothing readable below, v counts as a start: under 0x80000000 lies 0x7FFFFFFF, which is
    // not usable.
    if (!usable(p)) return true;
    const u8 b = ram[ram_index(p)];
    if (b == 0x00) return true;
    // A single FF is not enough, since the terminator is the pair FF FF.
    return b == 0xFF && usable(v - 2) && ram[ram_index(v - 2)] == 0xFF;
}

void capture(const u8* ram, const CPUState* cpu, u32 pc, u32 v, const u8* rec, size_t len, Term term, u64 h) {
    // Both tests come before the lock, so text that is not wanted never waits for it.
    if (!starts_string(ram, v) || !sj_capture_worthy(rec, len)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    auto it = g_inv.find(h);
    if (it != g_inv.end()) {
        // For a known record the addresses follow the latest sighting, while the bytes, the
        // terminator and first_frame stay those of the first.
        ++it->second.count;
        it->second.addr = v;
        it->second.pc = pc;
        it->second.ra = cpu->gpr[31];
        return;
    }
    if (g_inv.size() >= k_capture_limit) return;
    CaptureRecord r;
    r.stored_len = static_cast<u8>(std::min(len, k_capture_bytes));
    std::memcpy(r.bytes, rec, r.stored_len);
    r.len = static_cast<u16>(len);
    r.addr = v;
    r.pc = pc;
    r.ra = cpu->gpr[31];
    r.first_frame = static_cast<u32>(s_frame_count);
    r.count = 1;
    r.term = term;
    r.xl = g_table.count(h) != 0;
    g_inv.emplace(h, r);
}

bool has_control_bytes(const u8* rec, size_t len) {
    for (size_t i = 0; i < len;) {
        const u8 b = rec[i];
        if (sj_lead(b)) {
            if (i + 1 >= len) break;
            if (sj_trail(rec[i + 1])) {
                i += 2;
                continue;
            }
        }
        // Line feed and 0x10 are tolerated. Another code below 0x20 makes translate leave a record
        // without the FF FF terminator alone, unless PSX_XLATE_ALLOW_NUL is set.
        if (b >= 0x01 && b <= 0x1F && b != 0x0A && b != 0x10) return true;
        ++i;
    }
    return false;
}

// The game's codes for the control bytes of a transcoded text, into `out` (at most 512 bytes);
// the byte count, or 0 when it is empty or does not fit.
size_t game_codes(const std::vector<u8>& sj, Term term, u8 out[512]) {
    size_t n = 0;
    auto put = [&](u8 b) {
        // Nothing is stored past the buffer, but the count goes on, which is how the test at the
        // end of the loop sees an overflow.
        if (n < 512) out[n] = b;
        ++n;
    };
    // The three layout values can be told apart byte by byte, because the codes from sj_code
    // contain no byte below 0x40.
    for (u8 b : sj) {
        if (b == 0x0A) {
            // Text ending in FF FF gets the pair FE FF for a line feed; in zero-terminated text
            // the line feed is dropped.
            if (term == Term::Ffff) put(0xFE), put(0xFF);
        } else if (b == 0x0C) {
            put(0x30), put(0xFC);
        } else if (b == 0x0D) {
            put(0x10), put(0xFC);
        } else {
            put(b);
        }
        if (n > 512) return 0;
    }
    return n;
}

// Writes the translation of one record below sp; true when register `reg` now points at it.
// `slot` counts the copies this dispatch already wrote, each placed below the previous one so
// that two translated arguments do not share one copy.
bool translate(u8* ram, CPUState* cpu, int reg, const u8* rec, size_t len, Term rec_term, u64 h, int slot) {
    u8 out[512];
    size_t l = 0;
    Term term;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        auto it = g_table.find(h);
        if (it == g_table.end()) return false;
        XlateEntry& e = it->second;
        if (!e.sj_ready) {
            sj_transcode(e.text, e.sj);
            e.sj_ready = true;
        }
        // Nul, which is also the default of an entry without a term, gives way to the terminator
        // of the record in RAM.
        term = e.term == Term::Nul ? rec_term : e.term;
        l = game_codes(e.sj, term, out);
    }
    if (rec_term != Term::Ffff && !allow_nul() && has_control_bytes(rec, len)) return false;
    if (l == 0) return false;
    const u32 sp = cpu->gpr[29];
    // With sp = 0x801FFF00, slot 0 starts at 0x801FF600 and slot 1 at 0x801FF3F8. Even 514 bytes
    // in slot 1 end at 0x801FF5FA, below slot 0.
    const u32 below = sp - k_scratch_below_sp - static_cast<u32>(slot) * k_scratch_slot;
    const u32 z = below & ~7u;
    const u32 n = static_cast<u32>(l);
    // The lower bound on sp leaves room for all four slots: from 0x80001000, slot 3 lies at
    // 0x800000E8, still inside RAM.
    if (sp < 0x80001000u || !usable(below) || !usable(z + n + 2)) return false;
    ram_write(ram, z, out, n);
    if (term == Term::Ffff) {
        const u8 ff[2] = {0xFF, 0xFF};
        ram_write(ram, z + n, ff, 2);
    } else {
        // Term::None gets a zero byte as well: what follows in the scratch area is leftover stack
        // data, so the copy needs an end of its own.
        const u8 nul = 0;
        ram_write(ram, z + n, &nul, 1);
    }
    g_scratch_ring[bump(g_scratch_pos) % k_ring_size] = z;
    // Changed last, once the copy and its terminator are written and the address is in the ring.
    cpu->gpr[reg] = z;
    bump(g_hits);
    return true;
}

// False when the four bytes at v are no table source's prefix.
bool maybe_in_table(const u8* ram, u32 v) {
    // Near the window's end four bytes cannot be read, so the full scan decides. A yes from the
    // filter is no proof either, as different prefixes can share a bit.
    if (!range_usable(v, 4)) return true;
    const u32 prefix = ram[ram_index(v)] | ram[ram_index(v + 1)] << 8 | ram[ram_index(v + 2)] << 16 |
                       static_cast<u32>(ram[ram_index(v + 3)]) << 24;
    const u32 bit = filter_bit(prefix);
    return (g_filter[g_filter_live.load(std::memory_order_relaxed)][bit >> 6].load(std::memory_order_relaxed) >>
            (bit & 63)) & 1;
}

// A callee may pass a translated pointer on, and the copy then turns up in an argument register
// again. Without this test it would be scanned as if it were the game's own text.
bool in_recent_copy(u32 v) {
    u32 hit = 0;  // no early exit: the compiler checks the ring in vector lanes
    for (u32 k = 0; k < k_ring_size; ++k) {
        const u32 z = g_scratch_ring[k];
        // For v below z the unsigned difference wraps to a huge number, so one comparison covers
        // both ends: z = 0x801FF600 matches v up to 0x801FF803.
        hit |= static_cast<u32>(z != 0) & static_cast<u32>(v - z < k_ring_span);
    }
    return hit != 0;
}

void run_passes(u8* ram) {
    serve_vpatch_request();
    if (g_glyph_pending.load() > 0) {
        std::lock_guard<std::mutex> lock(g_mtx);
        glyph_pass_locked(ram);
    }
    if (g_msg_inplace_pending.load() > 0) {
        std::lock_guard<std::mutex> lock(g_mtx);
        msg_pass_locked(ram);
    }
    if (g_msg_sep_pending.load() > 0) {
        std::lock_guard<std::mutex> lock(g_mtx);
        sep_pass_locked(ram);
    }
}

// ---- Debug JSON ----

// Appends to a caller's buffer, never past its end; the length is what was written.
struct JsonOut {
    char* buf;
    size_t size;
    size_t len = 0;
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // A full buffer swallows further output without a sign; the last byte is kept for the
        // closing zero.
        if (len + 1 >= size) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, size - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, not what it stored. With size 10 and 4 bytes
        // used, a text of 20 leaves len at 9.
        if (n > 0) len = std::min(len + static_cast<size_t>(n), size - 1);
    }
    void escaped(const std::string& s) {
        // Unsigned, so that UTF-8 bytes from 0x80 on pass through as they are; as negative numbers
        // they would be taken for control characters.
        for (unsigned char c : s) {
            if (c == '"' || c == '\\')
                printf("\\%c", c);
            else if (c < 0x20)
                printf("\\u%04x", c);
            else
                printf("%c", c);
        }
    }
};

const char* tf(bool b) { return b ? "true" : "false"; }

void stats_json(JsonOut& o) {
    size_t glyph_patched = 0, msg_patched = 0;
    unsigned long long vram_applied = 0;
    for (const GlyphLabel& g : g_glyph_labels) glyph_patched += g.patched;
    for (const MsgInplace& m : g_msg_inplace) msg_patched += m.patched;
    for (const VramPatch& p : g_vram_patches) vram_applied += p.applied;
    o.printf("{\"lang\":\"");
    o.escaped(g_lang);
    o.printf("\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,\"calls\":%llu,"
             "\"hits\":%llu,\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,\"vram_patches\":%zu,"
             "\"vram_applied\":%llu,\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,\"msg_inplace_pending\":%d}",
             tf(g_apply_armed.load()), tf(g_capture_on.load()), g_table.size(), g_inv.size(),
             static_cast<unsigned long long>(g_calls.load()), static_cast<unsigned long long>(g_hits.load()),
             g_glyph_labels.size(), glyph_patched, g_glyph_pending.load(), g_vram_patches.size(), vram_applied,
             g_msg_inplace.size(), msg_patched, g_msg_inplace_pending.load());
}

void vpatch_json(JsonOut& o) {
    // VRAM belongs to the emulation thread: the forced application is queued for it.
    const bool queued = g_apply_armed.load() && !g_vram_patches.empty();
    // Picked up by the next periodic pass, VRAM upload or poll, whichever comes first.
    if (queued) g_vpatch_queued.store(true);
    o.printf("{\"applied_now\":0,\"queued\":%s,\"patches\":[", tf(queued));
    bool first = true;
    for (const VramPatch& p : g_vram_patches) {
        // An element is begun only with this much room left, so a small buffer shortens the list
        // and does not cut an element in two.
        if (o.len + 159 >= o.size) break;
        o.printf("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%llu}", first ? "" : ",", p.x, p.y, p.w, p.h,
                 static_cast<unsigned long long>(p.applied));
        first = false;
    }
    o.printf("]}");
}

void glyph_json(JsonOut& o) {
    o.printf("[");
    bool first = true;
    for (const GlyphLabel& g : g_glyph_labels) {
        if (o.len + 255 >= o.size) break;
        o.printf("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"", first ? "" : ",", g.addr, g.width,
                 tf(g.patched));
        o.escaped(g.en);
        o.printf("\"}");
        first = false;
    }
    o.printf("]");
}

void capture_json(JsonOut& o, bool todo_only) {
    o.printf("[");
    bool first = true;
    for (const auto& [hash, r] : g_inv) {
        if (todo_only && r.xl) continue;
        // Enough for a whole record: the 96 stored bytes make 192 hex digits beside the fixed
        // fields.
        if (o.len + 511 >= o.size) break;
        o.printf("%s{\"hash\":\"%016llx\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\",\"len\":%u,\"count\":%llu,"
                 "\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
                 first ? "" : ",", static_cast<unsigned long long>(hash), r.addr, r.pc, r.ra, r.len,
                 static_cast<unsigned long long>(r.count), r.term == Term::Ffff ? "ffff" : "nul", tf(r.xl));
        for (u32 i = 0; i < r.stored_len && o.len + 4 < o.size; ++i) o.printf("%02x", r.bytes[i]);
        o.printf("\"}");
        first = false;
    }
    o.printf("]");
}

// PSX_LANG when set and not empty, else null.
const char* lang_override() {
    const char* v = psx_env_str("PSX_LANG");
    return v && *v ? v : nullptr;
}

}  // namespace

// The machine reaches this module through its text hooks (the gate, which stays closed until
// translation or capture is switched on, is the machine's).
void text_xlate_install_hooks() {
    g_psx_text_hooks.dispatch = text_xlate_dispatch;
    g_psx_text_hooks.vram_upload = text_xlate_vram_upload;
}

// ---- Codec pieces ----

std::vector<u8> hex_to_bytes(const std::string& hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<u8> out;
    out.reserve(hex.size() / 2);
    // Works on whole pairs, so an odd last digit is ignored: "82A" gives the single byte 0x82.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        // One character that is no hex digit, a space included, voids the whole string; the table
        // readers treat the empty result as a missing value.
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<u8>(hi << 4 | lo));
    }
    return out;
}

std::vector<u16> hex_to_halfwords(const std::string& hex) {
    const std::vector<u8> b = hex_to_bytes(hex);
    if (b.empty() || b.size() % 2 != 0) return {};
    std::vector<u16> out(b.size() / 2);
    // Low byte first: "4081" gives 0x8140.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<u16>(b[2 * i] | b[2 * i + 1] << 8);
    return out;
}

// Must agree with the running hash in scan_record: the loader files entries under this value, and
// dispatch looks them up by the other.
u64 xlate_hash(const u8* bytes, size_t length) {
    u64 h = k_hash_start;
    for (size_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * k_hash_prime;
    return h;
}

bool sj_first_byte_textish(u8 b) { return ascii_printable(b) || (b >= 0x81 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFC); }

namespace {

// The record scan over bytes that `byte` reads (false for an absent byte, at an unusable
// address); hashes the record's bytes as it stores them.
template <typename ByteAt>
bool scan_record(ByteAt byte, u8 out[512], size_t* length, Term* term, u64* hash) {
    size_t n = 0;
    u64 h = k_hash_start;
    int doubles = 0, texts = 0;
    // A terminator has to begin within the first 512 bytes, so a record holds at most 511. The
    // look at the following byte is what makes 513 the most that is read.
    for (u32 i = 0; i <= 511;) {
        u8 b = 0, next = 0;
        Term t = Term::Nul;
        // An address that cannot be read ends the record just as a zero byte does.
        bool end = !byte(i, &b) || b == 0x00;
        const bool have_next = byte(i + 1, &next);
        if (!end && b == 0xFF && have_next && next == 0xFF) {
            end = true;
            t = Term::Ffff;
        }
        if (end) {
            // Too little text to be a string: it takes two double-byte characters or three of any
            // text kind. "AB" fails, "ABC" passes.
            if (doubles < 2 && texts < 3) return false;
            *length = n;
            *term = t;
            *hash = h;
            return true;
        }
        if (sj_lead(b) && have_next && sj_trail(next)) {
            if (i >= 510) return false;  // no terminator could begin within the 512 bytes
            out[n++] = b;
            out[n++] = next;
            // The same two steps that single bytes would take, so the hash does not depend on how
            // the bytes pair up.
            h = ((h ^ b) * k_hash_prime ^ next) * k_hash_prime;
            ++doubles;
            ++texts;
            i += 2;
            continue;
        }
        // Control codes and other stray bytes join the record and its hash, but do not count as
        // text.
        out[n++] = b;
        h = (h ^ b) * k_hash_prime;
        if (sj_kana(b) || ascii_printable(b)) ++texts;
        ++i;
    }
    return false;
}

// sj_read_record, with the record hash (xlate_hash of the bytes read) as well.
bool read_record_hashed(const u8* ram, u32 v, u8 out[512], size_t* length, Term* term, u64* hash) {
    if (!ram || !usable(v) || !sj_first_byte_textish(ram[ram_index(v)])) return false;
    // The scan looks at 513 bytes at most; where they lie in one piece of the buffer it reads
    // them directly.
    const u32 base = ram_index(v);
    if (range_usable(v, 513) && static_cast<u64>(base) + 513 <= static_cast<u64>(g_psx_ram_mask) + 1) {
        const u8* p = ram + base;
        return scan_record(
            [p](u32 i, u8* b) {
                *b = p[i];
                return true;
            },
            out, length, term, hash);
    }
    return scan_record(
        [ram, v](u32 i, u8* b) {
            if (!usable(v + i)) return false;
            *b = ram[ram_index(v + i)];
            return true;
        },
        out, length, term, hash);
}

}  // namespace

bool sj_read_record(const u8* ram, u32 v, u8 out[512], size_t* length, Term* term) {
    u64 hash;
    return read_record_hashed(ram, v, out, length, term, &hash);
}

bool sj_capture_worthy(const u8* bytes, size_t len) {
    size_t j = 0, b = 0, k = 0;
    for (size_t i = 0; i + 1 < len;) {
        const u8 lead = bytes[i], trail = bytes[i + 1];
        if (sj_lead(lead) && sj_trail(trail)) {
            ++j;
            // Pairs whose lead byte lies in the rows for signs, kana and kanji; a lead byte such
            // as 0x85 or 0xF0 counts against the text.
            if ((lead >= 0x81 && lead <= 0x83) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)) ++b;
            // Row 0x83 starts with the katakana; row 0x82 from 0x4F on holds full-width digits,
            // Latin letters and hiragana.
            if (lead == 0x83 || (lead == 0x82 && trail > 0x4E)) ++k;
            i += 2;
        } else {
            ++i;
        }
    }
    // At least four fifths of the pairs must come from the common rows, and those must make up
    // half of the bytes: in 20 bytes, five such pairs pass (4 * 5 >= 20) and four do not.
    return len >= 4 && k >= 2 && 5 * b >= 4 * j && 4 * b >= len;
}

void sj_transcode(const std::string& text, std::vector<u8>& out) {
    const bool le = xlate_le();
    for (size_t i = 0; i < text.size();) {
        const u32 c = next_char(text, i);
        // Layout characters stay single bytes in either byte order, and game_codes later replaces
        // them with the game's own codes.
        if (layout_char(c)) {
            out.push_back(static_cast<u8>(c));
            continue;
        }
        const u16 code = sj_code(c);
        const u8 hi = static_cast<u8>(code >> 8), lo = static_cast<u8>(code);
        // 'A' is stored as 82 60, or as 60 82 with PSX_XLATE_LE set.
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
    }
}

std::vector<u8> sj_encode_inplace(const std::string& text, bool label_form, size_t max_bytes) {
    std::vector<u8> out;
    for (size_t i = 0; i < text.size();) {
        const u32 c = next_char(text, i);
        u16 code;
        // The game's layout codes, written low byte first below, so a line feed becomes FE FF. In
        // a label all three characters go to sj_code and turn into full-width spaces.
        if (!label_form && c == 0x0A)
            code = 0xFFFE;
        else if (!label_form && c == 0x0C)
            code = 0xFC30;
        else if (!label_form && c == 0x0D)
            code = 0xFC10;
        else
            code = sj_code(c);
        // Stops before a code that would not fit whole: with max_bytes = 5, two characters are
        // kept.
        if (out.size() + 2 > max_bytes) break;
        out.push_back(static_cast<u8>(code));
        out.push_back(static_cast<u8>(code >> 8));
    }
    return out;
}

void text_xlate_reset_for_tests() {
    std::lock_guard<std::mutex> lock(g_mtx);
    g_dir.clear();
    g_lang = "en";
    g_table.clear();
    g_glyph_labels.clear();
    g_vram_patches.clear();
    g_msg_inplace.clear();
    g_msg_seps.clear();
    g_inv.clear();
    g_glyph_pending.store(0);
    g_vram_patch_n.store(0);
    g_msg_inplace_pending.store(0);
    g_msg_sep_pending.store(0);
    set_flags(false, false);
    for (auto& half : g_filter)
        for (auto& w : half) w.store(0, std::memory_order_relaxed);
    g_calls.store(0);
    g_hits.store(0);
    std::memset(g_scratch_ring, 0, sizeof g_scratch_ring);
    g_scratch_pos.store(0);
    g_vpatch_queued.store(false);
    s_xlate_le = -1;
    s_allow_nul = -1;
}

// ---- Entry points ----

void text_xlate_dispatch(CPUState* cpu, u32 pc) {
    const bool apply = g_apply_armed.load(std::memory_order_relaxed);
    const bool capture_on = g_capture_on.load(std::memory_order_relaxed);
    if (!apply && !capture_on) return;
    u8* ram = memory_get_ram_ptr();
    if (!ram) return;
    const u64 n = bump(g_calls);
    // The first counted call is number 0, so the passes run at once and then at every 512th call.
    if (apply && n % k_pass_period == 0) run_passes(ram);
    int copies = 0;
    // Registers 4 to 7 are $a0 to $a3, the first four arguments; a string passed on the stack is
    // not looked at.
    for (int reg = 4; reg <= 7; ++reg) {
        const u32 v = cpu->gpr[reg];
        if (!usable(v) || !sj_first_byte_textish(ram[ram_index(v)])) continue;
        // The filter knows only table sources. Capture also wants texts without an entry, so it is
        // bypassed while capture is on.
        if (!capture_on && !maybe_in_table(ram, v)) continue;
        if (in_recent_copy(v)) continue;
        u8 rec[512];
        size_t len = 0;
        Term term = Term::Nul;
        u64 h = 0;
        if (!read_record_hashed(ram, v, rec, &len, &term, &h)) continue;
        if (capture_on) capture(ram, cpu, pc, v, rec, len, term, h);
        // Only a copy really written moves the next one down a slot.
        if (apply && translate(ram, cpu, reg, rec, len, term, h, copies)) ++copies;
    }
}

void text_xlate_vram_upload(int x, int y, int w, int h) {
    serve_vpatch_request();
    if (g_vram_patch_n.load(std::memory_order_relaxed) <= 0 || !g_apply_armed.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    vram_patches_apply_locked(x, y, w, h, false);
}

// Lets a queued request be served when neither a periodic pass nor an upload comes along; it has
// to be called on the emulation thread.
void text_xlate_poll() { serve_vpatch_request(); }

void text_xlate_init(const char* game_folder, const char* language) {
    std::lock_guard<std::mutex> lock(g_mtx);
    // PSX_LANG wins over the argument, and without either the language stays as it was.
    if (const char* env = lang_override())
        g_lang = env;
    else if (language && *language)
        g_lang = language;
    // Without a folder name the earlier folder is kept and its tables are read again.
    if (game_folder && *game_folder) g_dir = (fs::path(game_folder) / "translations").string();
    const int capture = psx_env_parse_flag(psx_env_str("PSX_XLATE_CAPTURE"), PsxEnvRule::LeadingOne);
    // A negative result leaves the capture switch alone.
    if (capture >= 0) set_flags(g_apply_armed.load(), capture == 1);
    load_tables_locked();
}

void text_xlate_set_language(const char* language) {
    const char* env = lang_override();
    // Here null becomes an empty language, which switches translation off unless PSX_LANG is set.
    const std::string lang = env ? env : language ? language : "";
    std::lock_guard<std::mutex> lock(g_mtx);
    // An unchanged language returns before the reload, which would discard the patch states.
    if (lang == g_lang) return;
    g_lang = lang;
    load_tables_locked();
}

int text_xlate_debug_json(const char* request, char* out, int size) {
    if (!out || size <= 0) return 0;
    const std::string req = request ? request : "stats";
    JsonOut o{out, static_cast<size_t>(size)};
    out[0] = '\0';
    // Held for the whole answer, since the builders walk the tables. load_tables_locked and the
    // JSON functions take no lock themselves; locking this mutex twice on one thread is not
    // allowed.
    std::lock_guard<std::mutex> lock(g_mtx);
    if (req == "reload") {
        load_tables_locked();
        o.printf("{\"reloaded\":true,\"entries\":%zu}", g_table.size());
    } else if (req == "stats") {
        stats_json(o);
    } else if (req == "vpatch") {
        vpatch_json(o);
    } else if (req == "glyph") {
        glyph_json(o);
    } else {
        capture_json(o, req == "todo");
    }
    return static_cast<int>(o.len);
}
