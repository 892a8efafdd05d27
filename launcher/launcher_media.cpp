// The model's media side: the loaded disc (or a cartridge ROM of the other consoles), its size,
// the host's verdict on it, and one path per disc of a multi-disc game.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "runtime/isa/digest.h"

namespace {

// Only seen when the host has no disc verification (the PlayStation host always has one).
const char* const k_media_placeholder_serial = "SLUS-00000";

bool md_empty(const char* s) { return !s || !*s; }

// Tests by opening, so a file that exists but cannot be read counts as absent. Each call touches
// the file system.
bool md_opens(const char* path) {
    if (md_empty(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Folds ASCII letters only and ignores the locale; bytes of other characters pass unchanged, so
// accented letters still differ by case.
char md_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Accepts both separators on every platform and returns a pointer into `path`, so the result lives
// only as long as that text. `path` must not be null.
const char* md_file_part(const char* path) {
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    const char* sep = a > b ? a : b;
    return sep ? sep + 1 : path;
}

bool md_has_list(const LauncherModel* m) { return m->discs && m->disc_count > 0; }
bool md_in_range(const LauncherModel* m, int index) { return md_has_list(m) && index >= 0 && index < m->disc_count; }

const char* md_suggested(const LauncherModel* m, int index) {
    const char* p = m->discs[index].path;
    return p ? p : "";
}

// The chosen path, else the suggested one, else an empty text.
const char* md_slot_path(const LauncherModel* m, int index) {
    if (m->disc_paths[index][0]) return m->disc_paths[index];
    return md_suggested(m, index);
}

// A host that gives no number gets the position counted from 1: index 1 without a number is disc
// 2.
int md_slot_number(const LauncherModel* m, int index) {
    const int n = m->discs[index].number;
    return n > 0 ? n : index + 1;
}

// Without a profile the medium counts as a cartridge, which sends it down the hashing path instead
// of the disc verification.
bool md_media_is_disc(const LauncherModel* m) { return m->profile && m->profile->disc_media == 1; }

bool md_has_records(const LauncherModel* m) { return m->accepted_roms && m->accepted_rom_count > 0; }

bool md_has_accepted_record(const LauncherModel* m) {
    if (!md_has_records(m)) return false;
    for (int i = 0; i < m->accepted_rom_count; ++i)
        if (m->accepted_roms[i].accepted) return true;
    return false;
}

// A record's fingerprint text against the computed one: same length, letters without case.
bool md_same_hex(const char* want, const char* have) {
    return std::strlen(want) == std::strlen(have) && lps_streq_ci(want, have);
}

// A requirement record names this ROM: it gives at least one fingerprint and every one it gives
// is the ROM's.
bool md_record_matches(const RecompLauncherCAcceptedRom& r, const LauncherModel* m) {
    const char* texts[3] = {r.sha256, r.sha1, r.crc32};
    const char* have[3] = {m->media_sha256_hex, m->media_sha1_hex, m->media_crc32_hex};
    // Stays false when the record gives no fingerprint at all, so an empty record cannot match
    // every ROM.
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        if (md_empty(texts[k])) continue;
        any = true;
        if (!md_same_hex(texts[k], have[k])) return false;
    }
    return any;
}

// The first record that names the ROM, or a later accepted one when the first is not accepted.
const RecompLauncherCAcceptedRom* md_chosen_record(const LauncherModel* m) {
    if (!md_has_records(m)) return nullptr;
    const RecompLauncherCAcceptedRom* chosen = nullptr;
    for (int i = 0; i < m->accepted_rom_count; ++i) {
        const RecompLauncherCAcceptedRom& r = m->accepted_roms[i];
        if (!md_record_matches(r, m)) continue;
        // An accepted record replaces a refused one but never another accepted one. With matches A
        // (refused), B (accepted), C (accepted), the result is B.
        if (!chosen || (!chosen->accepted && r.accepted)) chosen = &r;
    }
    return chosen;
}

// has_rom_sha256 and has_rom_sha1 are used as the lengths of their lists, while has_rom_crc32 is a
// plain yes or no for a single value.
bool md_declares_kind(const LauncherModel* m) {
    return m->has_rom_crc32 || (m->rom_sha256 && m->has_rom_sha256 > 0) || (m->rom_sha1 && m->has_rom_sha1 > 0);
}

// `out` needs 2 * n + 1 characters, 65 for a SHA-256. The byte 0xAF becomes "af", high half first.
void md_hex(const u8* bytes, size_t n, char* out) {
    static const char k_digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = k_digits[bytes[i] >> 4];
        out[2 * i + 1] = k_digits[bytes[i] & 15];
    }
    out[2 * n] = '\0';
}

// The archive kind a file starts with, or null.
const char* md_archive_kind(const unsigned char* d, size_t n) {
    // The length is tested before the bytes in each check, so a file shorter than a signature is
    // not read past its end.
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    static const unsigned char k_7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    static const unsigned char k_rar[6] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
    if (n >= 6 && std::memcmp(d, k_7z, 6) == 0) return "7-Zip";
    if (n >= 6 && std::memcmp(d, k_rar, 6) == 0) return "RAR";
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    return nullptr;
}

// Cartridge identification (the other consoles): digests, the declared fingerprints, the
// requirement records, the verdict.
void md_identify_cartridge(LauncherModel* m, const unsigned char* data, size_t size) {
    size_t skip = 0;
    // A remainder of 512 bytes is taken as a header in front of the ROM: 524800 bytes leave a body
    // of 524288. The digests then equal those of the same dump without the header.
    if (size % 1024 == 512) skip = 512;
    // The "NES" mark sets the skip to its own 16 bytes and overrides a 512 found from the size, so
    // 40976 bytes give a body of 40960.
    if ((size > 16 || skip == 512) && size >= 4 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' &&
        data[3] == 0x1A)
        skip = 16;
    if (skip > size) skip = size;
    const u8* body = data + skip;
    const size_t body_size = size - skip;
    const u32 crc = recompui_crc32_compute(body, body_size);
    u8 sha256[32], sha1[20];
    recompui_sha256_compute(body, body_size, sha256);
    recompui_sha1_compute(body, body_size, sha1);
    std::snprintf(m->media_crc32_hex, sizeof m->media_crc32_hex, "%08X", crc);
    md_hex(sha256, 32, m->media_sha256_hex);
    recompui_sha1_hex(sha1, m->media_sha1_hex);
    m->media_crc_match = m->has_rom_crc32 && m->rom_crc32 == crc;
    // One hit anywhere in the list is enough. The loops only ever set the flags to true, so
    // launcher_model_set_rom must clear them before each measurement.
    if (m->rom_sha256)
        for (i64 i = 0; i < m->has_rom_sha256; ++i)
            if (std::memcmp(m->rom_sha256[i], sha256, 32) == 0) m->media_sha256_match = true;
    if (m->rom_sha1)
        for (i64 i = 0; i < m->has_rom_sha1; ++i)
            if (m->rom_sha1[i] && lps_streq_ci(m->rom_sha1[i], m->media_sha1_hex)) m->media_sha1_match = true;

    // Has to come after the three hex texts are filled, because the records are compared with
    // those texts and not with the raw digests.
    const RecompLauncherCAcceptedRom* chosen = md_chosen_record(m);
    if (chosen && chosen->name) safe_copy(m->media_identified_as, chosen->name);

    const bool declared = md_declares_kind(m);
    // With nothing declared this starts false, so a ROM cannot pass for lack of tests. Otherwise
    // each declared kind must agree: a matching CRC32 does not make up for a SHA-1 that differs.
    bool pass = declared;
    if (m->has_rom_crc32) pass = pass && m->media_crc_match;
    if (m->rom_sha256 && m->has_rom_sha256 > 0) pass = pass && m->media_sha256_match;
    if (m->rom_sha1 && m->has_rom_sha1 > 0) pass = pass && m->media_sha1_match;
    char need[640];
    lm_rom_requirement(m, need);
    const char* title = md_empty(m->title) ? "This game" : m->title;
    // Either way suffices: the declared fingerprints or an accepted record. The verdict text stays
    // empty, as there is nothing to explain.
    if (pass || (chosen && chosen->accepted)) {
        m->media_verdict = 1;
        return;
    }
    // Calls the ROM wrong only when something says which one is right, either a declared
    // fingerprint or an accepted record; otherwise a recognized ROM ends as "not verified" below.
    if (chosen && (declared || md_has_accepted_record(m))) {
        m->media_verdict = 3;
        std::snprintf(m->media_verdict_text, sizeof m->media_verdict_text, "This is %s. %s needs %s.",
                      md_empty(chosen->name) ? "a different ROM" : chosen->name, title, need);
        if (!md_empty(chosen->note)) lm_appendf(m->media_verdict_text, sizeof m->media_verdict_text, " %s", chosen->note);
        if (!md_empty(m->rom_requirement_note))
            lm_appendf(m->media_verdict_text, sizeof m->media_verdict_text, " %s", m->rom_requirement_note);
        return;
    }
    if (chosen) {  // nothing declared, no record accepted: this ROM cannot be told right or wrong
        m->media_verdict = 2;
        return;
    }
    // Looks at the whole file, not the body after the skip. It runs after the record match, so a
    // known dump keeps its own verdict, and before the check for missing requirements, so an
    // archive is reported even when the game declares none.
    if (const char* kind = md_archive_kind(data, size)) {
        m->media_verdict = 5;
        std::snprintf(m->media_verdict_text, sizeof m->media_verdict_text,
                      "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", kind,
                      m->media_word, m->media_word);
        return;
    }
    if (!declared && !md_has_accepted_record(m)) {
        m->media_verdict = 2;
        return;
    }
    m->media_verdict = 4;
    char probe[256] = "";
    // The host's probe sees the body without its header. Its text is used only if it returns true
    // and wrote something; otherwise the general explanation below is shown.
    if (m->rom_probe && m->rom_probe(m->rom_probe_user, body, body_size, probe, sizeof probe) && probe[0]) {
        probe[sizeof probe - 1] = '\0';
        std::snprintf(m->media_verdict_text, sizeof m->media_verdict_text,
                      "This file matches no known dump. %s %s needs %s.", probe, title, need);
    } else {
        std::snprintf(m->media_verdict_text, sizeof m->media_verdict_text,
                      "This file matches no known dump: it may be another revision or region, a hack, a translation or "
                      "a bad dump. %s needs %s.",
                      title, need);
    }
    if (!md_empty(m->rom_requirement_note))
        lm_appendf(m->media_verdict_text, sizeof m->media_verdict_text, " %s", m->rom_requirement_note);
}

void md_measure_cartridge(LauncherModel* m) {
    unsigned char* data = nullptr;
    size_t size = 0;
    FILE* f = std::fopen(m->media_path, "rb");
    if (!f) {
        m->media_verdict = 6;
        safe_copy(m->media_verdict_text, "This file could not be opened. It may have been moved or deleted.");
        return;
    }
    std::fclose(f);
    // The open test above separates a missing file from one that opens but fails while being read,
    // so each gets its own message. After a successful read the buffer belongs to this function
    // and is freed on both remaining paths.
    if (!lm_read_whole_file(m->media_path, &data, &size)) {
        m->media_verdict = 6;
        safe_copy(m->media_verdict_text, "This file could not be read.");
        return;
    }
    if (size == 0) {
        std::free(data);
        m->media_verdict = 6;
        safe_copy(m->media_verdict_text, "This file is empty.");
        return;
    }
    // Shows the full file size, header included. Shifting by 17 turns bytes into megabits: 524288
    // bytes give "0.50 MB (4 Mbit)".
    std::snprintf(m->media_size_text, sizeof m->media_size_text, "%.2f MB (%ld Mbit)",
                  static_cast<double>(size) / 1048576.0, static_cast<long>(size >> 17));
    md_identify_cartridge(m, data, size);
    std::free(data);
}

void md_measure_disc(LauncherModel* m) {
    FILE* f = std::fopen(m->media_path, "rb");
    if (!f) return;  // the host's verification reports a disc that does not open
    long size = 0;
    // Finds the size by seeking, so a large image is not read into memory. If the seek or ftell
    // fails the size is not positive, the text stays empty and the caller shows "--".
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size > 0)
        std::snprintf(m->media_size_text, sizeof m->media_size_text, "%.2f MB (%ld Mbit)",
                      static_cast<double>(size) / 1048576.0, size >> 17);
}

void md_match_slot(LauncherModel* m) {
    if (!md_has_list(m)) {
        m->disc_selected = -1;
        m->disc_number = 0;
        return;
    }
    // Brings the index into range before anything uses it, since disc_paths is indexed with it
    // below even when no slot matches.
    if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
    bool matched = false;
    if (m->media_path[0]) {
        char want[128];
        const int want_len = lm_path_stem(m->media_path, want);
        for (int i = 0; i < m->disc_count && !matched; ++i) {
            const char* p = md_slot_path(m, i);
            if (!p[0]) continue;
            char stem[128];
            // Compares the full path first, then the lower-case name without folder and extension,
            // so "/a/Game (Disc 2).cue" finds a slot holding "/b/game (disc 2).chd". Empty stems
            // are excluded, as two of them would count as equal. The first matching slot wins.
            if (std::strcmp(p, m->media_path) == 0 ||
                (want_len > 0 && lm_path_stem(p, stem) > 0 && std::strcmp(stem, want) == 0)) {
                m->disc_selected = i;
                matched = true;
            }
        }
    }
    // A loaded path that fits no slot becomes the path of the selected one. An empty path is not
    // stored, so clearing the medium keeps the slot's earlier choice.
    if (!matched && m->media_loaded) safe_copy(m->disc_paths[m->disc_selected], m->media_path);
    m->disc_number = md_slot_number(m, m->disc_selected);
}

// Needed before each identification: the paths that return early would otherwise leave the
// previous disc's serial, verdict and note in the model.
void md_clear_disc_verdict(LauncherModel* m) {
    m->disc_serial[0] = m->disc_region[0] = '\0';
    m->disc_identified = 0;
    m->disc_verdict = m->disc_netplay_expect = m->disc_netplay_ok = 0;
    m->disc_toc_fingerprint[0] = m->disc_note[0] = '\0';
}

void md_identify_disc(LauncherModel* m) {
    md_clear_disc_verdict(m);
    if (m->verify_disc && m->media_loaded) {
        RecompLauncherCDiscVerify v;
        // Fields the host does not fill then read as 0 or empty text.
        std::memset(&v, 0, sizeof v);
        if (m->verify_disc(m->media_path, &v)) {
            if (v.handoff) {
                m->regional_handoff = true;
                m->outcome = 2;
            }
            // The texts come from the host and may fill their arrays to the last byte, so each is
            // terminated before it is copied.
            v.serial[sizeof v.serial - 1] = v.region[sizeof v.region - 1] = '\0';
            v.toc_fingerprint[sizeof v.toc_fingerprint - 1] = v.note[sizeof v.note - 1] = '\0';
            safe_copy(m->disc_serial, v.serial);
            safe_copy(m->disc_region, v.region);
            m->disc_identified = v.identified != 0;
            m->disc_verdict = v.verdict;
            m->disc_netplay_expect = v.netplay_expect;
            m->disc_netplay_ok = v.netplay_ok;
            safe_copy(m->disc_toc_fingerprint, v.toc_fingerprint);
            safe_copy(m->disc_note, v.note);
            v.title[sizeof v.title - 1] = v.window_title[sizeof v.window_title - 1] = '\0';
            if (v.title[0]) {
                safe_copy(m->disc_title, v.title);
                // The title points into the model's own buffer and not into `v`, which ends with
                // this block.
                m->title = m->disc_title;
            }
            if (v.window_title[0]) safe_copy(m->window_title, v.window_title);
            return;
        }
    }
    // Reached when the host gives no verification or its call returns false. If the profile does
    // not know the image either, the fixed values below are used.
    if (m->profile && m->profile->disc_info && m->media_loaded) {
        // The profile's own disc description fills the note when it knows the image.
        if (m->profile->disc_info(m->media_path, m->disc_note, sizeof m->disc_note)) return;
    }
    if (!m->media_loaded) return;
    safe_copy(m->disc_serial, k_media_placeholder_serial);
    safe_copy(m->disc_region, md_empty(m->region_label) ? "NTSC-U" : m->region_label);
    m->disc_identified = 1;
    m->disc_verdict = 1;
}

// Replaces every "<token><sep><from>" not followed by a digit with "<token as written><sep><to>".
bool md_sibling_candidate(const char* source, const char* token, const char* sep, int from, int to, char* out,
                          size_t size) {
    // For token "disc", separator " " and number 1 the pattern is "disc 1". The token matches in
    // either case; separator and digits must match exactly.
    char pattern[24];
    std::snprintf(pattern, sizeof pattern, "%s%s%d", token, sep, from);
    char number[16], from_text[16];
    std::snprintf(number, sizeof number, "%d", to);
    std::snprintf(from_text, sizeof from_text, "%d", from);
    const size_t plen = std::strlen(pattern), tlen = std::strlen(token);
    size_t o = 0;
    bool replaced = false;
    for (size_t i = 0; source[i];) {
        bool hit = true;
        for (size_t k = 0; k < plen && hit; ++k) {
            const char c = source[i + k];
            // The comparison stops at the end of the source, so a pattern longer than the
            // remaining text is not read past the terminator.
            if (!c) hit = false;
            else if (k < tlen) hit = md_lower(c) == md_lower(pattern[k]);
            else hit = c == pattern[k];
        }
        // A digit after the match means a longer number: "disc 1" must not match inside "Disc 10"
        // and turn it into "Disc 20".
        const char next = hit ? source[i + plen] : '\0';
        if (hit && !(next >= '0' && next <= '9')) {
            // Copies the word from the source to keep its case. In "Game (Disc 1).cue" `keep` is
            // 5, "Disc " is copied as written and "2" follows, giving "Game (Disc 2).cue".
            const size_t keep = plen - std::strlen(from_text);
            const size_t need = keep + std::strlen(number);
            // Using >= leaves one byte for the terminator. A result that does not fit is given up,
            // since a cut path could name another file.
            if (o + need >= size) return false;
            std::memcpy(out + o, source + i, keep);
            std::memcpy(out + o + keep, number, std::strlen(number));
            o += need;
            i += plen;
            replaced = true;
        } else {
            if (o + 1 >= size) return false;
            out[o++] = source[i++];
        }
    }
    out[o] = '\0';
    // False when nothing was replaced; the output is then just the source path and must not be
    // offered for another disc.
    return replaced;
}

}  // namespace

void safe_copy(char* target, size_t capacity, const char* text) {
    bind_text::copy_out(target, capacity, text);
}

// `buf` must already hold a terminated text. Output that does not fit is cut at the end of the
// buffer, and a full buffer stays as it is, so callers can chain appends without checking each
// one.
void lm_appendf(char* buf, size_t size, const char* format, ...) {
    if (!buf || size == 0) return;
    const size_t used = std::strlen(buf);
    if (used + 1 >= size) return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf + used, size - used, format, ap);
    va_end(ap);
}

bool lps_streq_ci(const char* a, const char* b) {
    // Two nulls are equal, but null and an empty text are not.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (md_lower(*a) != md_lower(*b)) return false;
    return *a == *b;
}

// Unlike the plain comparison, two missing names do not count as the same.
bool lm_same_cache_name(const char* a, const char* b) {
    if (md_empty(a) || md_empty(b)) return false;
    return lps_streq_ci(md_file_part(a), md_file_part(b));
}

// `out` must hold 128 characters; longer names are cut to 127. Only the last extension goes, so
// "Game.v1.cue" gives "game.v1", and a name that starts with its only dot is kept whole.
int lm_path_stem(const char* path, char* out) {
    if (!out) return 0;
    out[0] = '\0';
    if (md_empty(path)) return 0;
    const char* name = md_file_part(path);
    const char* dot = std::strrchr(name, '.');
    size_t n = dot && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (n > 127) n = 127;
    for (size_t i = 0; i < n; ++i) out[i] = md_lower(name[i]);
    out[n] = '\0';
    return static_cast<int>(n);
}

void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (!m) return;
    // While the medium is locked only the path already set gets through, so it can be measured
    // again but neither replaced nor cleared.
    if (m->media_locked && (!path || std::strcmp(path, m->media_path) != 0)) return;
    // 2, 3: the path, its file name and the cleared verdict; another disc answers a refusal.
    if (std::strcmp(path ? path : "", m->media_path) != 0) m->disc_refusal[0] = '\0';
    // The comparison with the old path has to come before this copy overwrites it. From here on
    // the steps read the model's copy and no longer use `path`.
    safe_copy(m->media_path, path);
    m->media_loaded = m->media_path[0] != '\0';
    m->status_text[0] = m->media_sha1_hex[0] = '\0';
    // A prepared file belongs to the previous medium; clearing it makes
    // launcher_model_effective_rom_path return the new path.
    m->prepared_media_path[0] = m->prepared_sha1[0] = '\0';
    safe_copy(m->media_file_label, m->media_loaded ? md_file_part(m->media_path) : "(none)");
    m->media_size_text[0] = '\0';
    m->media_crc_match = m->media_sha256_match = m->media_sha1_match = false;
    m->media_verdict = 0;
    m->media_sha256_hex[0] = m->media_crc32_hex[0] = m->media_identified_as[0] = m->media_verdict_text[0] = '\0';
    // 4-6: the size (and, for a cartridge, its identity).
    if (m->media_loaded) {
        if (md_media_is_disc(m))
            md_measure_disc(m);
        else
            md_measure_cartridge(m);
    }
    if (!m->media_size_text[0]) safe_copy(m->media_size_text, "--");
    // 7, 8.
    md_match_slot(m);
    if (md_media_is_disc(m)) md_identify_disc(m);
    // 9.
    m->msu1_offer_pending = m->offers_msu1 && !md_empty(m->msu1_patch_path) && m->media_loaded && m->media_crc_match &&
                            !m->msu1_offer_done;
    // 10: the media-aware verification sees the new path.
    if (m->bios_applies && m->verify_bios_for_media) launcher_model_refresh_bios_status(m);
}

void launcher_model_select_disc(LauncherModel* m, int index) {
    if (!m || !md_in_range(m, index) || index == m->disc_selected) return;
    // Set before the path, because md_match_slot falls back on the selected index when the path
    // matches no slot.
    m->disc_selected = index;
    launcher_model_set_rom(m, md_slot_path(m, index));
}

void launcher_model_set_disc_path(LauncherModel* m, int index, const char* path) {
    if (!m || !md_in_range(m, index)) return;
    safe_copy(m->disc_paths[index], path);
    if (index == m->disc_selected) {
        // md_slot_path returns a pointer into the model, which launcher_model_set_rom rewrites, so
        // the path is copied out first. An empty `path` brings back the suggested one here.
        char effective[512];
        safe_copy(effective, md_slot_path(m, index));
        launcher_model_set_rom(m, effective);
    }
}

int launcher_model_autofill_sibling_discs(LauncherModel* m) {
    if (!m || !md_has_list(m) || m->disc_count <= 1) return 0;
    int source = -1;
    for (int i = 0; i < m->disc_count && source < 0; ++i)
        if (md_opens(md_slot_path(m, i))) source = i;
    if (source < 0) return 0;
    char source_path[512];
    safe_copy(source_path, md_slot_path(m, source));
    const int source_number = md_slot_number(m, source);
    static const char* const kWords[] = {"disc", "cd"};
    static const char* const k_separators[] = {" ", ""};
    int filled = 0;
    for (int i = 0; i < m->disc_count; ++i) {
        // Slots that already open are left alone, so a path chosen by the user is not replaced
        // while its file exists.
        if (i == source || md_opens(md_slot_path(m, i))) continue;
        const int number = md_slot_number(m, i);
        if (number == source_number) continue;
        bool done = false;
        // For disc 2 the order is "disc 2", "disc2", "cd 2", "cd2". The first candidate that
        // exists on disk is stored through launcher_model_set_disc_path, which also reloads the
        // medium if that slot is the selected one.
        for (const char* word : kWords) {
            if (done || md_opens(md_slot_path(m, i))) break;
            for (const char* sep : k_separators) {
                char candidate[512];
                if (md_sibling_candidate(source_path, word, sep, source_number, number, candidate, sizeof candidate) &&
                    md_opens(candidate)) {
                    launcher_model_set_disc_path(m, i, candidate);
                    ++filled;
                    done = true;
                    break;
                }
            }
        }
    }
    return filled;
}

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    // Clamps the value for the caller without changing the model: with 3 discs a stored 5 reads as
    // 2, and -1 reads as 0.
    return m->disc_selected < 0 ? 0 : m->disc_selected >= m->disc_count ? m->disc_count - 1 : m->disc_selected;
}

int launcher_model_disc_number(const LauncherModel* m, int index) {
    return m && md_in_range(m, index) ? md_slot_number(m, index) : 0;
}

const char* launcher_model_disc_label(LauncherModel* m, int index) {
    if (!m || !md_in_range(m, index)) return "";
    if (!md_empty(m->discs[index].label)) return m->discs[index].label;
    // Each index has its own scratch text, so the labels of several discs can be held at the same
    // time.
    std::snprintf(m->disc_label_scratch[index], sizeof m->disc_label_scratch[index], "Disc %d",
                  md_slot_number(m, index));
    return m->disc_label_scratch[index];
}

const char* launcher_model_disc_path(const LauncherModel* m, int index) {
    return m && md_in_range(m, index) ? md_slot_path(m, index) : "";
}

// Takes the name from the host's suggested path even when the user chose another file for the
// slot.
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int index) {
    return m && md_in_range(m, index) ? md_file_part(md_suggested(m, index)) : "";
}

int launcher_model_disc_ready(const LauncherModel* m, int index) {
    return m && md_in_range(m, index) && md_opens(md_slot_path(m, index)) ? 1 : 0;
}

int launcher_model_discs_ready_count(const LauncherModel* m) {
    if (!m || !md_has_list(m)) return 0;
    int n = 0;
    // Opens one file per disc on every call, so the count follows the disk but costs file access
    // each time.
    for (int i = 0; i < m->disc_count; ++i) n += launcher_model_disc_ready(m, i);
    return n;
}

const char* launcher_model_rom_path(const LauncherModel* m) { return m->media_path; }

const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    if (!m) return "";
    // A prepared file takes precedence over the chosen one for as long as its path is set.
    return m->prepared_media_path[0] ? m->prepared_media_path : m->media_path;
}

bool launcher_model_rom_verified(const LauncherModel* m) { return m->media_loaded && m->media_verdict == 1; }

bool launcher_model_rom_has_fingerprint(const LauncherModel* m) {
    return m && (md_declares_kind(m) || md_has_accepted_record(m));
}

// `out` must hold 640 characters, the size used by every write below. It stays empty when the game
// states no requirement, which callers can test by its first character.
void lm_rom_requirement(const LauncherModel* m, char* out) {
    out[0] = '\0';
    if (!m) return;
    bool named = false;
    for (int i = 0; md_has_records(m) && i < m->accepted_rom_count; ++i) {
        const RecompLauncherCAcceptedRom& r = m->accepted_roms[i];
        if (!r.accepted) continue;
        // Accepted records are joined with " or ", each with only the first fingerprint it has in
        // the order SHA-256, SHA-1, CRC32.
        lm_appendf(out, 640, "%s%s", named ? " or " : "", md_empty(r.name) ? "the supported ROM" : r.name);
        if (!md_empty(r.sha256))
            lm_appendf(out, 640, " (SHA-256 %s)", r.sha256);
        else if (!md_empty(r.sha1))
            lm_appendf(out, 640, " (SHA-1 %s)", r.sha1);
        else if (!md_empty(r.crc32))
            lm_appendf(out, 640, " (CRC32 %s)", r.crc32);
        named = true;
    }
    // The declared fingerprints are a substitute for missing accepted records. Only the first
    // entry of a list is shown, even if several are allowed.
    if (named) return;
    if (m->rom_sha256 && m->has_rom_sha256 > 0) {
        char hex[65];
        md_hex(m->rom_sha256[0], 32, hex);
        std::snprintf(out, 640, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (m->rom_sha1 && m->has_rom_sha1 > 0 && m->rom_sha1[0]) {
        std::snprintf(out, 640, "the ROM it was built from (SHA-1 %s)", m->rom_sha1[0]);
    } else if (m->has_rom_crc32) {
        std::snprintf(out, 640, "the ROM it was built from (CRC32 %08X)", m->rom_crc32);
    }
}

int launcher_model_rom_headline(const LauncherModel* m, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    const char* w = m->media_word ? m->media_word : "ROM";
    const char* f;
    // Each format holds exactly one %s, for the media word; a new one must keep to that, as
    // snprintf below passes a single argument. Verdict 0 still tells a loaded medium from none.
    switch (m->media_verdict) {
        case 1: f = "%s verified"; break;
        case 2: f = "%s not verified"; break;
        case 3: f = "Wrong %s"; break;
        case 4: f = "%s not recognized"; break;
        case 5: f = "Archive, not a %s"; break;
        case 6: f = "%s unreadable"; break;
        default: f = m->media_loaded ? "%s not recognized" : "No %s loaded"; break;
    }
    const int n = std::snprintf(buf, size, f, w);
    // snprintf returns the length the full text would have had. "ROM verified" has 12 characters,
    // so with a buffer of 8 the result is 7, the length actually stored.
    return n < 0 ? 0 : static_cast<size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

int launcher_model_rom_report(const LauncherModel* m, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    lm_appendf(buf, size, "%s: %s\n", m->title ? m->title : "", headline);
    lm_appendf(buf, size, "File: %s\n", m->media_loaded ? m->media_path : "(none)");
    // One test covers all three lines, because md_identify_cartridge fills the digests together
    // and a disc leaves them empty.
    if (m->media_sha256_hex[0]) {
        lm_appendf(buf, size, "SHA-256: %s\n", m->media_sha256_hex);
        lm_appendf(buf, size, "SHA-1: %s\n", m->media_sha1_hex);
        lm_appendf(buf, size, "CRC32: %s\n", m->media_crc32_hex);
    }
    if (m->media_identified_as[0]) lm_appendf(buf, size, "Identified as: %s\n", m->media_identified_as);
    char need[640];
    lm_rom_requirement(m, need);
    if (need[0]) lm_appendf(buf, size, "Required: %s\n", need);
    if (m->media_verdict_text[0]) lm_appendf(buf, size, "%s\n", m->media_verdict_text);
    // Measures the text as stored, so a report cut by a small buffer returns its cut length.
    return static_cast<int>(std::strlen(buf));
}
