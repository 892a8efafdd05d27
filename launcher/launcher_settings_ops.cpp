// Audio, language, deadzone, memory cards, multitap and the other consoles' storage and accessory
// settings: one model operation per row. Gated operations do nothing while the host does not
// offer them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/nes_binds.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/devices/sio.h"
#include "runtime/platform/atomic_file.h"

namespace {

// Needs lo to be no greater than hi.
int ls_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
bool ls_empty(const char* s) { return !s || !*s; }
bool ls_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Blanks and tabs off both ends, then cut to fit.
template <size_t N>
void ls_copy_trimmed(char (&dst)[N], const char* src) {
    // Null becomes an empty text. The cut comes after the trim, so leading blanks use up none of
    // the N - 1 characters kept.
    if (!src) src = "";
    while (*src == ' ' || *src == '\t') ++src;
    size_t n = std::strlen(src);
    while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\t')) --n;
    if (n > N - 1) n = N - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Seats that can be used now. A psx game for 5 players gives 2 with the multitap off and 5 with it
// on; a player count of 0 gives 1.
int ls_seat_limit(const LauncherModel* m) {
    const int n = ls_clamp(m->player_count, 1, 8);
    return ls_psx(m) && n > 2 && !m->settings.multitap ? 2 : n;
}

// The caller has checked the port. The old summary is wiped before the callback runs, so a missing
// callback, an empty rom path or a failed inspection leaves an empty, invalid one. An empty save
// path is passed as null.
void ls_reinspect_tpak(LauncherModel* m, int port) {
    RecompLauncherCTpakSummary& summary = m->tpak_summary[port];
    std::memset(&summary, 0, sizeof summary);
    m->tpak_summary_valid[port] = false;
    const char* save = m->settings.tpak_save[port][0] ? m->settings.tpak_save[port] : nullptr;
    if (m->tpak_inspect && m->settings.tpak_rom[port][0] && m->tpak_inspect(m->settings.tpak_rom[port], save, &summary))
        m->tpak_summary_valid[port] = true;
    // The callback fills fixed arrays, so the last byte of each is forced to zero before anything
    // reads them as text.
    summary.title[sizeof summary.title - 1] = summary.save[sizeof summary.save - 1] = '\0';
    summary.id[sizeof summary.id - 1] = '\0';
}

// Also the null check for the pak operations, since a null model has 0 ports. The limit follows
// the current seats, so switching the multitap can change which ports are accepted.
bool ls_pak_port(const LauncherModel* m, int port) { return port >= 0 && port < launcher_model_pak_ports(m); }

constexpr int k_password_digits = 12;
// The record is 8 magic bytes, one byte that must be 1, 12 digits and one check byte: 8 + 1 + 12 +
// 1 = 22.
constexpr int k_password_record = 22;
const char k_password_magic[8] = {'V', 'K', 'T', 'P', 'A', 'S', 'S', '\0'};

// Each digit is weighted by its place, 1 to 12, so swapping two different digits changes the
// result. Twelve ones give 78; twelve eights give 624, which is stored as 112.
unsigned char ls_password_check(const unsigned char* digits) {
    unsigned sum = 0;
    for (int i = 0; i < k_password_digits; ++i) sum += digits[i] * static_cast<unsigned>(i + 1);
    return static_cast<unsigned char>(sum & 0xFF);
}

}  // namespace

// Each early return leaves the slot's earlier results standing, so a caller that changes the path
// must clear them first.
void lm_inspect_memcard(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1 || !m->memcard_inspect || !m->settings.memcard_path[slot][0]) return;
    RecompLauncherCMemcard card;
    std::memset(&card, 0, sizeof card);
    if (!m->memcard_inspect(m->settings.memcard_path[slot], &card)) return;
    unsigned short mask = 0;
    // Bit i stands for block i, so a card using blocks 0 and 3 gives 9.
    for (int i = 0; i < 15; ++i)
        if (card.block_used[i]) mask = static_cast<unsigned short>(mask | (1u << i));
    m->memcard_used_mask[slot] = mask;
    m->memcard_inspected[slot] = true;
    m->memcard_formatted[slot] = card.formatted != 0;
}

// ---- Audio, language and deadzone ----

int launcher_model_cycle_freq(LauncherModel* m) {
    if (!m) return 0;
    i32& f = m->settings.audio_freq;
    // The order is 32000, 44100, 48000, 32040 and back to 32000. A value outside the cycle also
    // goes to 32000.
    f = f == 32000 ? 44100 : f == 44100 ? 48000 : f == 48000 ? 32040 : 32000;
    return f;
}

const char* launcher_model_freq_label(const LauncherModel* m) {
    // The buffer is shared by all calls: the returned text changes with the next call, so copy it
    // to keep it.
    static char s_label[16];
    std::snprintf(s_label, sizeof s_label, "%d Hz", m ? m->settings.audio_freq : 0);
    return s_label;
}

void launcher_model_volume_delta(LauncherModel* m, int d) {
    if (m) m->settings.volume = ls_clamp(m->settings.volume + d, 0, 100);
}

void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
    if (m) safe_copy(m->settings.audio_device, name);
}

const char* launcher_model_audio_device_label(const LauncherModel* m) {
    if (!m || !m->settings.audio_device[0]) return "(system default)";
    return m->settings.audio_device;
}

void launcher_model_toggle_spu_hq(LauncherModel* m) {
    if (m) m->settings.spu_hq = m->settings.spu_hq ? 0 : 1;
}

void launcher_model_cycle_language(LauncherModel* m) {
    if (!m || m->language_count <= 0) return;
    // The sum is made in long long so that the largest int does not overflow. A negative stored
    // index is folded back into range: -5 with 3 languages gives -1, then 2.
    const long long next = (static_cast<long long>(m->settings.language_index) + 1) % m->language_count;
    m->settings.language_index = static_cast<int>(next < 0 ? next + m->language_count : next);
}

const char* launcher_model_language_label(const LauncherModel* m) {
    if (!m || !m->languages || m->language_count <= 0) return "";
    // A stored index outside the table is clamped here, not wrapped as in the cycle, and a null
    // entry shows as an empty text.
    const char* label = m->languages[ls_clamp(m->settings.language_index, 0, m->language_count - 1)];
    return label ? label : "";
}

int launcher_model_cycle_deadzone_pct(LauncherModel* m) {
    if (!m) return 0;
    // Rounds down to a multiple of 5 before stepping, so 12 goes to 15. From 50 the step gives 55,
    // which wraps to 0.
    int d = ls_clamp(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
    if (d >= 51) d = 0;
    // Both entries are kept equal; the cycle and the label read only the first.
    m->settings.deadzone[0] = m->settings.deadzone[1] = d;
    return d;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
    static char s_label[8];
    std::snprintf(s_label, sizeof s_label, "%d%%", m ? ls_clamp(m->settings.deadzone[0], 0, 50) : 0);
    return s_label;
}

// ---- Memory cards ----

void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1) return;
    safe_copy(m->settings.memcard_path[slot], path);
    // Cleared before the inspection, which may return without touching them. A path that is empty
    // or cannot be inspected then shows nothing from the previous card.
    m->memcard_created[slot] = m->memcard_inspected[slot] = m->memcard_formatted[slot] = false;
    m->memcard_used_mask[slot] = 0;
    lm_inspect_memcard(m, slot);
}

void launcher_model_new_memcard(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1 || ls_empty(path)) return;
    // Create-only: an existing file of that name is never overwritten.
    if (recompui_memcard_format_file(path) != 0) return;
    launcher_model_set_memcard_path(m, slot, path);
    // Set last, because setting the path clears this flag.
    m->memcard_created[slot] = true;
}

// Returns a bit mask with one bit per block, not a number of blocks. An inspection result comes
// first; a card just created, or one the host's callback gave no result for, reads as 0.
unsigned launcher_model_memcard_blocks_used(const LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    if (m->memcard_inspected[slot]) return m->memcard_used_mask[slot];
    if (m->memcard_created[slot] || m->memcard_inspect) return 0;
    // A profile's own inspection is a table entry that no profile of this edition fills.
    return slot == 0 ? 37u : 9u;
}

// A slot count of 0 or less in the model means no cap, and n comes back as it was.
int launcher_model_memcard_slot_count(const LauncherModel* m, int n) {
    if (m && m->memcard_slots > 0 && n > m->memcard_slots) return m->memcard_slots;
    return n;
}

void launcher_model_toggle_memcard(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return;
    // Only a positive value counts as on, so a negative one toggles to 1.
    m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] > 0 ? 0 : 1;
}

// ---- Multitap and players ----

bool launcher_model_multitap_available(const LauncherModel* m) { return m && m->player_count > 2 && ls_psx(m); }

// The stored flag alone is not enough: it is ignored where the game or the profile has no use for
// a multitap.
bool launcher_model_multitap_enabled(const LauncherModel* m) {
    return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return;
    m->settings.multitap = m->settings.multitap ? 0 : 1;
    // The player being configured must stay a visible seat. With seat index 4 selected, switching
    // off lowers the limit to 2 and moves the selection to 1.
    const int limit = m->settings.multitap ? ls_clamp(m->player_count, 1, 8) : 2;
    if (m->config_player >= limit) m->config_player = limit - 1;
}

int launcher_model_visible_player_count(const LauncherModel* m) { return m ? ls_seat_limit(m) : 1; }

bool launcher_model_multitap_analog_available(const LauncherModel* m) {
    // Lost only when both hold: analog is not allowed and the forced pad mode is 2. Either one
    // alone leaves it available.
    return m && m->player_count > 2 && ls_psx(m) && !(!m->analog_allowed && m->forced_pad_mode == 2);
}

bool launcher_model_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m) {
    if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

// Never less than 2 or more than 8.
int launcher_model_netplay_room_max_players(const LauncherModel* m, int lan) {
    if (!m) return 2;
    const int game_max = m->player_count > 1 ? ls_clamp(m->player_count, 2, 8) : 2;
    // Without a host's table the player count decides; with one, the host's limit when it names one.
    if (!np_available(m) || !m->netplay->room_player_limit) return game_max;
    const int limit =
        m->netplay->room_player_limit(m->netplay->user, lan ? 1 : 0, m->player_count > 0 ? m->player_count : 0);
    // An answer of 1 or less counts as no limit named. A larger one replaces the game's own
    // maximum and may exceed it: a game for 4 with a host limit of 6 gives 6.
    return limit > 1 ? ls_clamp(limit, 2, 8) : game_max;
}

// ---- Other consoles ----

bool launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->offers_virtual_stylus; }

// Zero counts as on, so a setting nobody has touched is enabled once the host offers it. The
// toggle writes -1 for off and 1 for on.
bool launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
    return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
    if (!m || !m->offers_virtual_stylus) return;
    m->settings.virtual_stylus = m->settings.virtual_stylus >= 0 ? -1 : 1;
}

// The smaller of the usable seats and pak_port_count, at most 4. A profile with own_pak_ports
// skips the count: 8 seats with a count of 2 give 2 ports, or 4 for such a profile.
int launcher_model_pak_ports(const LauncherModel* m) {
    if (!m) return 0;
    int n = ls_seat_limit(m);
    if (!(m->profile && m->profile->own_pak_ports) && n > m->pak_port_count) n = m->pak_port_count;
    return ls_clamp(n, 0, 4);
}

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path) {
    if (!ls_pak_port(m, port)) return;
    safe_copy(m->settings.tpak_rom[port], path);
    // Choosing a rom also switches the pak on, even after an explicit off. An empty path leaves
    // the switch as it is.
    if (!ls_empty(path)) m->settings.tpak_enabled[port] = 1;
    ls_reinspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path) {
    if (!ls_pak_port(m, port)) return;
    safe_copy(m->settings.tpak_save[port], path);
    // The inspection takes rom and save together, so a new save path makes the old summary out of
    // date.
    ls_reinspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int port) {
    if (!ls_pak_port(m, port)) return;
    m->settings.tpak_rom[port][0] = m->settings.tpak_save[port][0] = '\0';
    // Back to 0, not -1: the state follows the rom path again, and with the path now empty that
    // means off.
    m->settings.tpak_enabled[port] = 0;
    ls_reinspect_tpak(m, port);
}

bool launcher_model_tpak_enabled(const LauncherModel* m, int port) {
    if (!ls_pak_port(m, port)) return false;
    const i32 e = m->settings.tpak_enabled[port];
    // Three states: positive is on, negative is off, and 0 is on exactly when a rom path is set.
    return e > 0 || (e == 0 && m->settings.tpak_rom[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel* m, int port) {
    if (!ls_pak_port(m, port)) return;
    // Flips the state as shown and stores it as 1 or -1. It no longer depends on the rom path
    // after that.
    m->settings.tpak_enabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

// Any failure gives -1, which keeps it apart from 0 for an empty file.
long long launcher_native_save_size(const char* path) {
    if (ls_empty(path)) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

// A callback takes precedence over the fixed path, even if it returns null. Import and clear rely
// on the null returned for a null model, as they do not check the model themselves.
const char* launcher_model_native_save_path(const LauncherModel* m) {
    if (!m) return nullptr;
    if (m->native_save_path_for) return m->native_save_path_for(m->native_save_user, m->media_path);
    return m->native_save_path;
}

void launcher_model_import_sram(LauncherModel* m, const char* source) {
    const char* save = launcher_model_native_save_path(m);
    // The two paths are compared as text, so importing the save onto itself does nothing.
    if (ls_empty(save) || ls_empty(source) || std::strcmp(save, source) == 0) return;
    lm_import_file_atomic(source, save);
}

void launcher_model_clear_sram(LauncherModel* m) {
    const char* save = launcher_model_native_save_path(m);
    if (ls_empty(save)) return;
    char backup[600];
    const int n = std::snprintf(backup, sizeof backup, "%s.bak", save);
    // A cut name would point at some other file, so the call stops. The buffer allows save paths
    // of up to 595 characters plus .bak and the terminator.
    if (n < 0 || n >= static_cast<int>(sizeof backup)) return;
    unsigned char* data = nullptr;
    size_t size = 0;
    // The buffer belongs to this function from here on and is freed whether or not the backup
    // succeeds. If the save cannot be read, nothing on disc has changed.
    if (!lm_read_whole_file(save, &data, &size)) return;
    // The save goes only once its copy is durably on disc.
    const bool copied = psx_atomic_write_file(backup, data, size, nullptr);
    std::free(data);
    if (copied) lm_remove_utf8(save);
}

void launcher_model_toggle_msu1(LauncherModel* m) {
    if (m && m->offers_msu1) m->settings.msu1_enabled = m->settings.msu1_enabled ? 0 : 1;
}

// Not tied to offers_msu1, unlike the toggle: the folder is stored even when the host does not
// offer the feature.
void launcher_model_set_msu1_dir(LauncherModel* m, const char* dir) {
    if (m) safe_copy(m->settings.msu1_dir, dir);
}

void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
    if (m && m->offers_solar) ls_copy_trimmed(m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
    if (m && m->offers_solar) ls_copy_trimmed(m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* m, int v) {
    // Any nonzero value is stored as 1.
    if (m && m->offers_solar) m->settings.solar_source = v ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* m, int v) {
    if (m && m->offers_solar) m->settings.solar_manual_step = ls_clamp(v, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* m, int v) {
    if (m && m->offers_solar) m->settings.solar_full_sun = ls_clamp(v, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel* m) {
    if (m && m->offers_integer_scale) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel* m) {
    // The PlayStation description offers its texture packs through `offers_hd_textures`.
    if (m && (m->offers_hdpack || m->offers_hd_textures)) m->settings.hdpack_enabled = m->settings.hdpack_enabled ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* dir) {
    if (m) safe_copy(m->settings.hdpack_dir, dir);
}

// ---- Game password ----

void launcher_model_password_reload(LauncherModel* m) {
    if (!m) return;
    // Cleared first, so each early return below leaves an empty display and never the previous
    // password.
    m->password_display[0] = '\0';
    // A record path rules out the text file completely, even when the record is missing or
    // damaged.
    if (!ls_empty(m->password_record_path)) {
        FILE* f = std::fopen(m->password_record_path, "rb");
        if (!f) return;
        unsigned char r[k_password_record];
        // An offset of 0 or less needs no seek, as the file was just opened at its start.
        bool ok = m->password_record_offset <= 0 || std::fseek(f, m->password_record_offset, SEEK_SET) == 0;
        ok = ok && std::fread(r, 1, sizeof r, f) == sizeof r;
        std::fclose(f);
        if (!ok || std::memcmp(r, k_password_magic, 8) != 0 || r[8] != 1) return;
        const unsigned char* d = r + 9;
        // The digits are stored as the numbers 1 to 8, not as characters. The range is checked
        // before the check byte, so each one prints as a single figure.
        for (int i = 0; i < k_password_digits; ++i)
            if (d[i] < 1 || d[i] > 8) return;
        if (r[21] != ls_password_check(d)) return;
        std::snprintf(m->password_display, sizeof m->password_display, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2],
                      d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        return;
    }
    if (ls_empty(m->password_text_path)) return;
    FILE* f = std::fopen(m->password_text_path, "rb");
    if (!f) return;
    char line[128];
    // Only the first line is used, up to 127 characters, without its line ending.
    if (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        safe_copy(m->password_display, line);
    }
    std::fclose(f);
}

void launcher_model_password_commit(LauncherModel* m, const char* text) {
    if (!m) return;
    if (ls_empty(m->password_record_path)) {
        if (ls_empty(m->password_text_path)) return;
        // A null text writes a lone newline, which reads back as an empty password.
        std::string line = text ? text : "";
        line += '\n';
        psx_atomic_write_file(m->password_text_path, line.data(), line.size(), nullptr);
        // Reads the file back, so the display shows what is stored even if the write failed.
        launcher_model_password_reload(m);
        return;
    }
    // The whole text is parsed before the file is opened, so an unacceptable password leaves the
    // file untouched.
    unsigned char digits[k_password_digits];
    int count = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        // Blanks and dashes are skipped, so a password typed as displayed, such as 1234-5678-1234,
        // is accepted.
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-') continue;
        // Refuses 0, 9, any other character and a thirteenth digit.
        if (c < '1' || c > '8' || count == k_password_digits) return;
        digits[count++] = static_cast<unsigned char>(c - '0');
    }
    if (count != k_password_digits) return;

    const long offset = m->password_record_offset > 0 ? m->password_record_offset : 0;
    long target = m->password_record_size > 0 ? m->password_record_size : 2048;
    // The file must at least reach the end of the record: offset 2040 with the default 2048 gives
    // 2040 + 22 = 2062.
    if (target < offset + k_password_record) target = offset + k_password_record;
    // This mode keeps what the file already holds. The fallback creates the file, and would empty
    // an existing one, so it has to come second.
    FILE* f = std::fopen(m->password_record_path, "r+b");
    if (!f) f = std::fopen(m->password_record_path, "w+b");
    if (!f) return;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0;
    static const unsigned char k_zeros[256] = {};
    // Fills up to the target with zeros, at most 256 bytes at a time: a new file of 2048 takes 8
    // writes. A file that is already larger keeps its size.
    while (ok && size < target) {
        const long piece = target - size < 256 ? target - size : 256;
        ok = std::fwrite(k_zeros, 1, static_cast<size_t>(piece), f) == static_cast<size_t>(piece);
        size += piece;
    }
    unsigned char r[k_password_record];
    std::memcpy(r, k_password_magic, 8);
    r[8] = 1;
    std::memcpy(r + 9, digits, k_password_digits);
    r[21] = ls_password_check(digits);
    // Only these 22 bytes are replaced; the rest of the file stays as it was.
    ok = ok && std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(r, 1, sizeof r, f) == sizeof r;
    // Closing flushes the record, so it must come before the reload opens the same file.
    std::fclose(f);
    launcher_model_password_reload(m);
}

// ---- Light gun ----

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
    if (!m || !m->offers_zapper) return;
    m->zapper_mouse_on = !m->zapper_mouse_on;
    // Shared bindings store both light gun flags in one call. Per-game bindings go to the settings
    // as 1 or -1, never 0.
    if (!m->bindings_per_game)
        launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
    else
        m->settings.zapper_mouse = m->zapper_mouse_on ? 1 : -1;
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
    if (!m || !m->offers_zapper) return;
    m->zapper_crosshair_on = !m->zapper_crosshair_on;
    if (!m->bindings_per_game)
        launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
    else
        m->settings.zapper_crosshair = m->zapper_crosshair_on ? 1 : -1;
}
