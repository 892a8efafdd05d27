/*
 * Moves settings between the launcher's settings block and the game's configuration file, for
 * games whose system name is "SUPER NINTENDO". One table drives both directions: a row ties a
 * section and key to a byte offset in the block, with the kind of value, its range and the feature
 * the game must offer. Loading overwrites a field only when its line parses, so the block must
 * hold its defaults beforehand. Saving compares the block with an earlier snapshot and writes just
 * the rows that differ, which leaves the other lines of the file to whoever wrote them.
 */
#include "launcher/snes_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_ini.h"
#include "launcher/launcher_model.h"

namespace {

using SsKind = SnesSettingKind;
using SsOffer = SnesSettingOffer;
using SsBlock = RecompLauncherCSettings;

// Byte offset of an array of `i32`; the table adds `sizeof(i32)` times an index to reach one
// element.
constexpr size_t k_ss_other = offsetof(SsBlock, other_consoles);

}  // namespace

// Columns: section, key, offset, kind, min, max, text size, offer. The kind decides how the bytes
// at the offset are used, a char array of the given size for text and an `i32` for the rest, so it
// must fit the member's type. For output method, aspect and vsync the range also bounds the name
// tables in `ss_format`; widening one means adding names there. The second player's rows step over
// one element, and for the GUIDs that is the 40 bytes of the text size.
const SnesSetting kSettings[k_snes_setting_count] = {
    {"Graphics", "WindowScale", offsetof(SsBlock, window_scale), SsKind::integer, 1, 8, 0, SsOffer::always},
    {"Graphics", "Fullscreen", offsetof(SsBlock, fullscreen), SsKind::integer, 0, 2, 0, SsOffer::always},
    {"Graphics", "IgnoreAspectRatio", k_ss_other + sizeof(i32) * k_snes_stretch_to_window, SsKind::boolean, 0, 1, 0,
     SsOffer::always},
    {"Graphics", "LinearFiltering", offsetof(SsBlock, linear_filtering), SsKind::boolean, 0, 1, 0, SsOffer::always},
    {"Graphics", "OutputMethod", offsetof(SsBlock, output_method), SsKind::output_method, 0, 2, 0, SsOffer::always},
    {"Graphics", "Shader", offsetof(SsBlock, shader_path), SsKind::text, 0, 0, 512, SsOffer::shader},
    {"Graphics", "DisplayAspect", offsetof(SsBlock, display_aspect), SsKind::aspect, 0, 2, 0, SsOffer::aspects},
    {"Graphics", "FrameBlend", offsetof(SsBlock, frame_blend), SsKind::boolean, 0, 1, 0, SsOffer::frame_blend},
    {"Graphics", "VSync", offsetof(SsBlock, vsync), SsKind::vsync, 1, 3, 0, SsOffer::vsync},
    {"Graphics", "Renderer", offsetof(SsBlock, renderer_id), SsKind::text, 0, 0, 64, SsOffer::renderers},
    {"Sound", "EnableAudio", k_ss_other + sizeof(i32) * k_snes_audio_on, SsKind::boolean, 0, 1, 0, SsOffer::always},
    {"Sound", "AudioFreq", offsetof(SsBlock, audio_freq), SsKind::integer, 8000, 96000, 0, SsOffer::always},
    {"Sound", "Volume", offsetof(SsBlock, volume), SsKind::integer, 0, 100, 0, SsOffer::always},
    {"Sound", "Msu1Enabled", offsetof(SsBlock, msu1_enabled), SsKind::boolean, 0, 1, 0, SsOffer::msu1},
    {"Sound", "Msu1Dir", offsetof(SsBlock, msu1_dir), SsKind::text, 0, 0, 512, SsOffer::msu1},
    {"General", "SkipLauncher", offsetof(SsBlock, skip_launcher), SsKind::boolean, 0, 1, 0, SsOffer::always},
    {"General", "RunAhead", offsetof(SsBlock, run_ahead), SsKind::integer, 0, 4, 0, SsOffer::run_ahead},
    {"Rewind", "Enabled", offsetof(SsBlock, rewind_enabled), SsKind::boolean, 0, 1, 0, SsOffer::rewind},
    {"Rewind", "Depth", offsetof(SsBlock, rewind_depth), SsKind::integer, 1, 600, 0, SsOffer::rewind},
    {"Rewind", "Interval", offsetof(SsBlock, rewind_interval), SsKind::integer, 1, 60, 0, SsOffer::rewind},
    {"Controller", "SourceP1", offsetof(SsBlock, input_source), SsKind::integer, 0, 2, 0, SsOffer::always},
    {"Controller", "SourceP2", offsetof(SsBlock, input_source) + sizeof(i32), SsKind::integer, 0, 2, 0,
     SsOffer::always},
    {"GamepadMap", "Deadzone", offsetof(SsBlock, deadzone), SsKind::integer, 0, 100, 0, SsOffer::always},
    {"GamepadMap", "DeadzoneP2", offsetof(SsBlock, deadzone) + sizeof(i32), SsKind::integer, 0, 100, 0,
     SsOffer::always},
    {"Controller", "GuidP1", offsetof(SsBlock, gamepad_guid), SsKind::text, 0, 0, 40, SsOffer::always},
    {"Controller", "GuidP2", offsetof(SsBlock, gamepad_guid) + 40, SsKind::text, 0, 0, 40, SsOffer::always},
};

namespace {

using bind_text::equal_ci;

// The reader's limit for one line. The load treats a line of 2,047 bytes or more as too long, so
// this also bounds the longest text setting that can be read back.
constexpr size_t k_ss_line_size = 2048;

// Asked on both ways: a row the game does not offer is neither read nor written, so a value the
// file has for it outlives a save. The switch has no default; a new kind of offer without a case
// here counts as not offered.
bool ss_offered(const SnesSetting& row, const RecompLauncherCGameInfo* g) {
    switch (row.offer) {
        case SsOffer::always: return true;
        case SsOffer::shader: return g->offers_shader != 0;
        case SsOffer::aspects: return g->view_mode_count != 0;
        case SsOffer::frame_blend: return g->offers_frame_blend != 0;
        case SsOffer::vsync: return g->offers_vsync != 0;
        case SsOffer::renderers: return g->offers_renderer_choice != 0;
        case SsOffer::msu1: return g->offers_msu1 != 0;
        case SsOffer::run_ahead: return g->offers_run_ahead != 0;
        case SsOffer::rewind: return g->offers_rewind != 0;
    }
    return false;
}

// Null and empty mean the same, and the fallback is relative to the working directory.
const char* ss_path(const RecompLauncherCGameInfo* g) {
    return g->config_path && *g->config_path ? g->config_path : "config.ini";
}

// The offset counts bytes, hence the step through `char*` before the cast. Valid for rows of any
// kind but text.
i32* ss_int(SsBlock* s, const SnesSetting& row) {
    return reinterpret_cast<i32*>(reinterpret_cast<char*>(s) + row.offset);
}
const i32* ss_int(const SsBlock* s, const SnesSetting& row) {
    return reinterpret_cast<const i32*>(reinterpret_cast<const char*>(s) + row.offset);
}
char* ss_text(SsBlock* s, const SnesSetting& row) { return reinterpret_cast<char*>(s) + row.offset; }
const char* ss_text(const SsBlock* s, const SnesSetting& row) { return reinterpret_cast<const char*>(s) + row.offset; }

std::string ss_trim(const std::string& t) { return bind_text::trim(t); }

// A decimal integer that fills the whole text and lies in [min, max].
bool ss_number(const std::string& v, int min, int max, int* out) {
    // Eleven characters hold the longest 32-bit number, "-2147483648".
    if (v.empty() || v.size() > 11) return false;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // `strtol` skips leading blanks and stops at the first character it cannot use. The check of
    // `*end` turns down "80%" and a lone "-", and the check of the first character turns down what
    // begins with a blank.
    if (*end != '\0' || (v[0] != '-' && v[0] != '+' && (v[0] < '0' || v[0] > '9'))) return false;
    if (n < min || n > max) return false;
    *out = static_cast<int>(n);
    return true;
}

bool ss_parse(const SnesSetting& row, std::string v, int* out) {
    // A comment behind the value is cut here, so "2 ; note" parses as 2. Text settings do not come
    // through this function and keep such characters.
    const size_t cut = v.find_first_of("#;");
    if (cut != std::string::npos) v = ss_trim(v.substr(0, cut));
    struct Word {
        const char* word;
        int value;
    };
    static const Word k_outputs[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
    // The stored number is not the digit in the file: "0" is stored as 2 and "1" as 1, while a "2"
    // or "3" in the file matches no word and is refused.
    static const Word k_vsyncs[] = {{"adaptive", 3}, {"0", 2}, {"false", 2}, {"1", 1}, {"true", 1}};
    // Several spellings lead to one value; `ss_format` writes the ratio form, so "CRT" becomes
    // "4:3" once the setting is changed and changed back.
    static const Word k_aspects[] = {{"4:3", 0},          {"CRT", 0}, {"0", 0}, {"8:7", 1},         {"SquarePixels", 1},
                                     {"1", 1},            {"1:1", 2}, {"SquareFrame", 2}, {"2", 2}};
    auto word = [&v, out](const Word* words, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (equal_ci(v, words[i].word)) {
                *out = words[i].value;
                return true;
            }
        return false;
    };
    switch (row.kind) {
        case SsKind::boolean:
            // The comma stores the value and then returns true. Digits go on to `ss_number`, where
            // the row's range of 0 to 1 refuses a "2".
            if (equal_ci(v, "true")) return *out = 1, true;
            if (equal_ci(v, "false")) return *out = 0, true;
            return ss_number(v, row.min, row.max, out);
        case SsKind::integer: return ss_number(v, row.min, row.max, out);
        case SsKind::output_method: return word(k_outputs, std::size(k_outputs));
        case SsKind::vsync: return word(k_vsyncs, std::size(k_vsyncs));
        case SsKind::aspect: return word(k_aspects, std::size(k_aspects));
        case SsKind::text: break;
    }
    return false;
}

void ss_apply(SsBlock* s, const RecompLauncherCGameInfo* g, const std::string& section, const std::string& key,
              const std::string& value) {
    // Keys without a row are passed over silently. When a key stands in the file twice the later
    // line wins if it parses: "Volume = 40" followed by "Volume = 900" leaves 40.
    for (const SnesSetting& row : kSettings) {
        if (!equal_ci(section, row.section) || !equal_ci(key, row.key) || !ss_offered(row, g)) continue;
        if (row.kind == SsKind::text) {
            // Kept whole, comment characters and all; a value too long for the field is not cut.
            if (value.size() < static_cast<size_t>(row.text_size))
                std::memcpy(ss_text(s, row), value.c_str(), value.size() + 1);
        } else {
            // Left unset, because `ss_parse` writes it whenever it returns true and the field is
            // not touched otherwise.
            int v;
            if (ss_parse(row, value, &v)) *ss_int(s, row) = v;
        }
        return;
    }
}

// The text written for a value kind.
std::string ss_format(const SnesSetting& row, int v) {
    // Each name must be a word `ss_parse` knows with the same value, or a saved setting would not
    // load again. The value indexes these arrays unchecked, so the caller has to test the row's
    // range first.
    static const char* const k_output_names[3] = {"SDL", "SDL-Software", "OpenGL"};
    static const char* const k_aspect_names[3] = {"4:3", "8:7", "1:1"};
    static const char* const k_vsync_names[3] = {"1", "0", "adaptive"};
    switch (row.kind) {
        case SsKind::output_method: return k_output_names[v];
        case SsKind::aspect: return k_aspect_names[v];
        // Vsync values start at 1: 3 takes the third name, "adaptive".
        case SsKind::vsync: return k_vsync_names[v - 1];
        default: return std::to_string(v);
    }
}

// Looks for the NUL inside the field, since `strcmp` on a field filled to its last byte would read
// on into the next member.
bool ss_ends_within(const char* text, int size) {
    return std::memchr(text, '\0', static_cast<size_t>(size)) != nullptr;
}

}  // namespace

bool launcher_settings_supported(const RecompLauncherCGameInfo* game) {
    return game && game->system_name && equal_ci(game->system_name, "SUPER NINTENDO");
}

// A file that cannot be opened leaves the block as it came in.
void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game) {
    if (!settings || !launcher_settings_supported(game)) return;
    FILE* f = std::fopen(ss_path(game), "rb");
    if (!f) return;
    std::string raw;
    std::string section;
    // Off until a complete header is seen. A header without its `]` turns it off again, so the
    // keys below are dropped and not credited to the section before.
    bool in_section = false;
    // Lines end at their line feeds, as the writer splits them: a NUL is one more byte of its
    // line, so text behind one is never read as a line of its own.
    while (bind_text::read_line(f, &raw, k_ss_line_size)) {
        const size_t text = raw.size() - (!raw.empty() && raw.back() == '\n' ? 1 : 0);
        // Too long for the reader (2,047 bytes or more before its line feed): the whole line is
        // skipped, not read in pieces.
        if (text >= k_ss_line_size - 1) continue;
        const std::string line = ss_trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            in_section = close != std::string::npos;
            // For "[Sound]" the bracket is at 6, so five characters are taken from position 1.
            // Text after the bracket is ignored.
            section = in_section ? ss_trim(line.substr(1, close - 1)).substr(0, 63) : std::string();
            continue;
        }
        // Splits at the first `=`, so a path that contains one stays whole.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !in_section) continue;
        ss_apply(settings, game, section, ss_trim(line.substr(0, eq)), ss_trim(line.substr(eq + 1)));
    }
    std::fclose(f);
}

// The snapshot has to be the block as it was before the user's changes. A value the load refused,
// such as a volume of 900, thus stays in the file until that setting itself is changed.
void launcher_settings_save(const RecompLauncherCSettings* settings, const RecompLauncherCSettings* snapshot,
                            const RecompLauncherCGameInfo* game) {
    if (!settings || !snapshot || !launcher_settings_supported(game)) return;
    const char* path = ss_path(game);
    for (const SnesSetting& row : kSettings) {
        if (!ss_offered(row, game)) continue;
        if (row.kind == SsKind::text) {
            const char* now = ss_text(settings, row);
            const char* was = ss_text(snapshot, row);
            if (!ss_ends_within(now, row.text_size) || !ss_ends_within(was, row.text_size)) continue;
            // A line break inside the value would start a new line in the file, so such a text is
            // not written.
            if (std::strcmp(now, was) == 0 || std::strpbrk(now, "\r\n")) continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
        } else {
            const int now = *ss_int(settings, row);
            // The range test comes before `ss_format` because that function uses the value as an
            // index.
            if (now == *ss_int(snapshot, row) || now < row.min || now > row.max) continue;
            launcher_ini_kv_write(path, row.section, row.key, ss_format(row, now).c_str());
        }
    }
    // These two keys have no row in the table, so the load does not read them; they follow from
    // the source. Changing player 1 from 1 to 2 writes `SourceP1 = 2` above and `EnableGamepad1 =
    // true` here, and a change from 0 to 1 writes "false".
    for (int p = 0; p < 2; ++p) {
        if (settings->input_source[p] == snapshot->input_source[p]) continue;
        launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                              settings->input_source[p] == 2 ? "true" : "false");
    }
}
