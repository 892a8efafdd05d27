// settings.toml's keys, read and written by the kind of their row: one codec per kind.
#include "runtime/config/user_settings.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <toml.hpp>

#include "runtime/config/config_values.h"
#include "runtime/config/runtime_config.h"
#include "runtime/config/toml_input.h"
#include "runtime/config/user_settings_codec.h"
#include "runtime/host/setting_words.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// The numbers are the states of a flag: read_ff_mode stores "hold" as false and "toggle" as true.
// Matching is by exact word, so "Toggle" is dropped.
constexpr SettingWord k_fast_forward_modes[] = {{"hold", 0}, {"toggle", 1}};
// These must stay in lower case, because read_quendle_mode lowers the file's text before
// comparing; an entry with a capital letter could never match.
constexpr const char* k_quendle_modes[] = {"stock", "off", "medium", "permissive", "easy", "custom"};

// The cast to unsigned char is required: std::tolower is undefined for negative arguments other
// than EOF, and the bytes of non-ASCII text are negative where char is signed.
std::string lower_bytes(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One table of the document; every getter answers "not there" for a missing key or a value of
// another TOML type, so each key is taken or dropped on its own.
class Section {
public:
    explicit Section(const toml::table* t) : t_(t) {}

    // The null table is handled here once, so the getters need no check of their own for a missing
    // section. The pointer returned points into the parsed document and lives only as long as it
    // does.
    const toml::value* find(const std::string& key) const {
        if (!t_) return nullptr;
        auto it = t_->find(key);
        return it == t_->end() ? nullptr : &it->second;
    }
    bool boolean(const std::string& key, bool& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_boolean()) return false;
        out = v->as_boolean();
        return true;
    }
    bool integer(const std::string& key, i64& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_integer()) return false;
        out = v->as_integer();
        return true;
    }
    // Both limits are inclusive, and `out` keeps its old value on failure. The comparison is in
    // double because the row's limits arrive as doubles.
    bool integer_in(const std::string& key, double lo, double hi, i64& out) const {
        i64 v = 0;
        if (!integer(key, v) || static_cast<double>(v) < lo || static_cast<double>(v) > hi) return false;
        out = v;
        return true;
    }
    // A whole number is widened, so "fov_scale = 12" reads as 12.0. The reverse does not hold:
    // integer() refuses "window_width = 1000.0".
    bool number(const std::string& key, double& out) const {
        const toml::value* v = find(key);
        if (!v) return false;
        if (v->is_floating()) {
            out = v->as_floating();
        } else if (v->is_integer()) {
            out = static_cast<double>(v->as_integer());
        } else {
            return false;
        }
        return true;
    }
    bool string(const std::string& key, std::string& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_string()) return false;
        out = v->as_string().str;
        return true;
    }
    // A text from a closed list of exact words.
    template <size_t N>
    bool word(const std::string& key, const SettingWord (&words)[N], i32& out) const {
        std::string text;
        return string(key, text) && setting_word_value(words, text.c_str(), out);
    }
    // An empty text counts as absent, so `p2_device = ""` leaves the row unstated and its default
    // in place.
    bool nonempty(const std::string& key, std::string& out) const {
        std::string s;
        if (!string(key, s) || s.empty()) return false;
        out = std::move(s);
        return true;
    }

private:
    // Borrowed, not owned: the document must outlive the Section. load_user_settings keeps its
    // root alive for the whole loop over the rows.
    const toml::table* t_;
};

// What a codec reads a row from: its table, its key in it, the row and the layer it fills.
struct ReadRow {
    // Most members are references to locals of load_user_settings, so a codec may use the row
    // during its call but must not keep it.
    const Section& table;
    const std::string& key;
    SettingId id;
    const SettingInfo& info;
    SettingsValues& out;
};

// What a codec writes a row from.
struct WriteRow {
    SettingId id;
    const SettingsValues& in;
    const fs::path& folder;
};

// T must be the field's own type. setting_field can answer null for a type that does not fit, as
// whole_text relies on, and the result is dereferenced here without a check.
template <class T>
const T& value_of(const WriteRow& w) {
    return *setting_field<T>(w.in.values, w.id);
}
// A value may sit in the layer without being stated, as read_interp_fps leaves it, so writers ask
// this instead of looking at the value.
bool stated(const WriteRow& w) { return w.in.states(w.id); }

const char* flag_text(bool b) { return b ? "true" : "false"; }
// %g with six significant digits and a point, whatever the locale.
std::string real_text(double v) { return fmt::format("{:g}", v); }
std::string quoted_text(const std::string& text) { return '"' + toml_escaped(text) + '"'; }

// A whole number into an i32 or a u32 field.
void put_whole(const ReadRow& r, i64 n) {
    // The row does not say whether its field is signed, so i32 is tried first and a false answer
    // leads to u32. The number has already passed the row's limits in read_integer.
    if (!setting_put<i32>(r.out, r.id, static_cast<i32>(n))) setting_put<u32>(r.out, r.id, static_cast<u32>(n));
}
std::string whole_text(const WriteRow& w) {
    // Null here means the field is not an i32, which leaves u32 as the one other type a
    // whole-number row may have.
    if (const i32* n = setting_field<i32>(w.in.values, w.id)) return std::to_string(*n);
    return std::to_string(static_cast<i32>(*setting_field<u32>(w.in.values, w.id)));
}

// ---- the codecs ----

void read_flag(const ReadRow& r) {
    // Only a TOML boolean is taken: "bios_hle = 1" leaves the row unstated.
    bool b = false;
    if (r.table.boolean(r.key, b)) setting_put(r.out, r.id, b);
}
bool write_flag(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = flag_text(value_of<bool>(w));
    return true;
}
// For rows that have no line of their own: a retired flag that is still read, and the aspect
// height, whose number stands in the width's line.
bool write_never(const WriteRow&, std::string&) { return false; }

// A number outside the row's limits is dropped, not clamped: window_width takes 640 to 7680, so
// 639 leaves the row unstated.
void read_integer(const ReadRow& r) {
    i64 n = 0;
    if (r.table.integer_in(r.key, r.info.lo, r.info.hi, n)) put_whole(r, n);
}
bool write_integer(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = whole_text(w);
    return true;
}

// Whole and fractional numbers are both taken, and the row's limits are not applied here, unlike
// in read_integer and read_ff_speed.
void read_real(const ReadRow& r) {
    double d = 0.0;
    if (r.table.number(r.key, d)) setting_put(r.out, r.id, d);
}
bool write_real(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = real_text(value_of<double>(w));
    return true;
}

void read_text(const ReadRow& r) {
    std::string s;
    if (r.table.nonempty(r.key, s)) setting_put(r.out, r.id, std::move(s));
}
bool write_text(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = quoted_text(value_of<std::string>(w));
    return true;
}
// An empty text gives no line even when the row is stated. This agrees with read_text, which would
// ignore an empty value on the way back.
bool write_optional_text(const WriteRow& w, std::string& out) {
    return !value_of<std::string>(w).empty() && write_text(w, out);
}

// A path inside the settings folder is written relative to it, always with '/'.
bool write_path(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    std::string s = relative_to_folder(fs::path(value_of<std::string>(w)), w.folder).string();
    // The replacement runs on the final text whether or not the path became relative, so
    // "relative\card.mcd" is written as "relative/card.mcd".
    for (char& c : s)
        if (c == '\\') c = '/';
    out = quoted_text(s);
    return true;
}

// The word list is a template argument, not a parameter, so that each instance has the plain
// signature Codec::read needs. The list must therefore have static storage.
template <const auto& kWords>
void read_word(const ReadRow& r) {
    i32 v = 0;
    if (r.table.word(r.key, kWords, v)) setting_put(r.out, r.id, v);
}
bool write_renderer(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = quoted_text(setting_word_text(k_renderer_words, value_of<i32>(w), "software"));
    return true;
}
bool write_vsync(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    const i32 v = value_of<i32>(w);
    // Negative values are folded to -1 before the lookup, so each of them is written with the word
    // for -1, "adaptive".
    out = quoted_text(setting_word_text(k_vsync_words, v < 0 ? -1 : v, "on"));
    return true;
}
bool write_frame_gen_method(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = quoted_text(setting_word_text(k_frame_gen_method_words, value_of<i32>(w), "redraw"));
    return true;
}

// A number out of range reads as windowed; a flag is windowed or the first full-screen mode.
void read_fullscreen(const ReadRow& r) {
    // Either form states the row, so even "fullscreen = 3" overrides lower layers, with 0. A text
    // matches neither branch and leaves the row unstated.
    i64 n = 0;
    bool b = false;
    if (r.table.integer(r.key, n))
        setting_put<i32>(r.out, r.id, n >= r.info.lo && n <= r.info.hi ? static_cast<i32>(n) : 0);
    else if (r.table.boolean(r.key, b))
        setting_put<i32>(r.out, r.id, b ? 1 : 0);
}

// A rate the interpolation cannot run at is kept for display but not counted as set.
void read_interp_fps(const ReadRow& r) {
    i64 read = 0;
    if (!r.table.integer(r.key, read)) return;
    // Narrowing comes before the range test, so the test sees the value that will be stored:
    // 4294967386 is 2^32 + 90 and passes as 90.
    const i32 n = cfg::low32(read);
    // A rate of 60 goes straight into the field because setting_put would also state the row.
    // Being unstated, it is not written back by write_integer and does not override a lower layer.
    if (n == 0 || n >= 90)
        setting_put<i32>(r.out, r.id, n);
    else
        *setting_field<i32>(r.out.values, r.id) = n;
}

// "W:H" is one key of two rows: the width's row reads and writes both numbers.
void read_aspect(const ReadRow& r) {
    // Nothing is stored unless the whole text parses, so the reader states both numbers or
    // neither.
    std::string text;
    i32 w = 0, h = 0;
    if (!r.table.string(r.key, text) || !parse_aspect_ratio(text, w, h)) return;
    r.out.put<SettingId::video_aspect_ratio_w>(w);
    r.out.put<SettingId::video_aspect_ratio_h>(h);
}
// Used for the aspect height's row, which read_aspect has already filled from the width's row.
void read_nothing(const ReadRow&) {}
bool write_aspect(const WriteRow& w, std::string& out) {
    // One stated number is enough for a line; the other is then written as the layer holds it,
    // since the key has no form for half a ratio.
    if (!w.in.states(SettingId::video_aspect_ratio_w) && !w.in.states(SettingId::video_aspect_ratio_h)) return false;
    const Settings::Video& v = w.in.values.video;
    out = '"' + std::to_string(v.aspect_ratio_w) + ":" + std::to_string(v.aspect_ratio_h) + '"';
    return true;
}

// The fast-forward speed as the launcher offers it: 1.0..5.0 in tenths.
void read_ff_speed(const ReadRow& r) {
    // Limits are tested on the value as written, then it is rounded to tenths: 2.26 * 10 + 0.5 is
    // 23.1, cut to 23, giving 2.3. NaN and infinity must be stopped before the cast to i64, which
    // is undefined for them.
    double speed = 0.0;
    if (r.table.number(r.key, speed) && std::isfinite(speed) && speed >= r.info.lo && speed <= r.info.hi)
        setting_put(r.out, r.id, static_cast<double>(static_cast<i64>(speed * 10.0 + 0.5)) / 10.0);
}
bool write_ff_speed(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    const double v = value_of<double>(w);
    // Unlike the reader, the writer clamps: 0.2 is written as 1 and 7.0 as 5. A value that is not
    // finite falls back to 4. The result is therefore in the range the reader accepts.
    double speed = 4.0;
    if (std::isfinite(v))
        speed = v < 1.0 ? 1.0 : static_cast<double>(static_cast<long long>((v < 5.0 ? v : 5.0) * 10.0 + 0.5)) / 10.0;
    out = real_text(speed);
    return true;
}

void read_ff_mode(const ReadRow& r) {
    i32 toggle = 0;
    if (r.table.word(r.key, k_fast_forward_modes, toggle)) setting_put(r.out, r.id, toggle != 0);
}
bool write_ff_mode(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    out = value_of<bool>(w) ? "\"toggle\"" : "\"hold\"";
    return true;
}

void read_disc_number(const ReadRow& r) {
    i64 read = 0;
    if (!r.table.integer(r.key, read)) return;
    // Numbers below 1 become 1 and still state the row. Only the low 32 bits count, so 4294967299,
    // which is 2^32 + 3, selects disc 3.
    const i32 n = cfg::low32(read);
    setting_put<i32>(r.out, r.id, n < 1 ? 1 : n);
}

// The older flag "pN_analog" first, then "pN_mode", which wins.
void read_pad_mode(const ReadRow& r) {
    // For the key "p1_mode" the cut leaves "p1", so the flag looked up is "p1_analog"; true stands
    // for mode 1 and false for mode 2.
    const std::size_t cut = r.key.rfind("_mode");
    bool analog = false;
    if (cut != std::string::npos && r.table.boolean(r.key.substr(0, cut) + "_analog", analog))
        setting_put<i32>(r.out, r.id, analog ? 1 : 2);
    std::string mode;
    // This must run after the flag, since the later put replaces the earlier one. An unknown word
    // is not dropped but becomes 1, and so overrides the flag too.
    if (r.table.string(r.key, mode)) setting_put<i32>(r.out, r.id, pad_mode_from_settings_string(mode, 1));
}
bool write_pad_mode(const WriteRow& w, std::string& out) {
    if (!stated(w)) return false;
    // The reader folds "hybrid" and "analog" into 1, so "hybrid" in a file comes back as "analog"
    // after a save.
    out = value_of<i32>(w) == 2 ? "\"digital\"" : "\"analog\"";
    return true;
}

void read_quendle_mode(const ReadRow& r) {
    std::string mode;
    if (!r.table.string(r.key, mode)) return;
    // The lowered text is what gets stored, so "Medium" is kept and later written as "medium". An
    // unknown word matches no entry and leaves the row unstated.
    mode = lower_bytes(std::move(mode));
    for (const char* known : k_quendle_modes)
        if (mode == known) setting_put(r.out, r.id, mode);
}

// The shared deadzone also stands for each player the file gives none; it is written from
// player 1's, the one the launcher shows.
void read_deadzone_all(const ReadRow& r) {
    // With deadzone = 5000 and p2_deadzone = 100, player 2 keeps 100 and the other four get 5000.
    // A player's own key read after this row still wins, because its put replaces the shared
    // value.
    i64 n = 0;
    if (!r.table.integer_in(r.key, r.info.lo, r.info.hi, n)) return;
    setting_put<i32>(r.out, r.id, static_cast<i32>(n));
    for (SettingId p : k_pad_deadzone_ids)
        if (!r.out.states(p)) setting_put<i32>(r.out, p, static_cast<i32>(n));
}
bool write_deadzone_all(const WriteRow& w, std::string& out) {
    // Player 1's stated value is written even if the shared row itself is not stated. If only
    // player 2's is stated, write_integer finds the shared row unstated and there is no line.
    const SettingId p1 = k_pad_deadzone_ids[0];
    if (w.in.states(p1)) {
        out = std::to_string(*setting_field<i32>(w.in.values, p1));
        return true;
    }
    return write_integer(w, out);
}

// A reader returns nothing because a refused value is simply left unstated; a writer returns false
// when its row has no line.
struct Codec {
    SettingKind kind;
    void (*read)(const ReadRow&);
    bool (*write)(const WriteRow&, std::string&);
};

// Readers and writers are paired freely: fullscreen, for instance, reads numbers or flags but is
// written as a plain integer. A new kind needs an entry here, or its rows are neither read nor
// written.
constexpr Codec k_codecs[] = {
    {SettingKind::flag, read_flag, write_flag},
    {SettingKind::switch_not_zero, read_flag, write_flag},
    {SettingKind::retired_flag, read_flag, write_never},
    {SettingKind::integer, read_integer, write_integer},
    {SettingKind::real, read_real, write_real},
    {SettingKind::text, read_text, write_text},
    {SettingKind::optional_text, read_text, write_optional_text},
    {SettingKind::path, read_text, write_path},
    {SettingKind::word_renderer, read_word<k_renderer_words>, write_renderer},
    {SettingKind::word_vsync, read_word<k_vsync_words>, write_vsync},
    {SettingKind::word_frame_gen_method, read_word<k_frame_gen_method_words>, write_frame_gen_method},
    {SettingKind::fullscreen, read_fullscreen, write_integer},
    {SettingKind::interp_fps, read_interp_fps, write_integer},
    {SettingKind::aspect_w, read_aspect, write_aspect},
    {SettingKind::aspect_h, read_nothing, write_never},
    {SettingKind::pad_code, read_integer, write_integer},
    {SettingKind::ff_speed, read_ff_speed, write_ff_speed},
    {SettingKind::ff_mode, read_ff_mode, write_ff_mode},
    {SettingKind::disc_number, read_disc_number, write_integer},
    {SettingKind::pad_mode, read_pad_mode, write_pad_mode},
    {SettingKind::quendle_mode, read_quendle_mode, write_text},
    {SettingKind::deadzone_all, read_deadzone_all, write_deadzone_all},
};

// Null for a kind without an entry. Both callers check for it.
const Codec* codec_of(SettingKind kind) {
    for (const Codec& c : k_codecs)
        if (c.kind == kind) return &c;
    return nullptr;
}

// A section that is missing or is not a table reads as empty.
Section section(const toml::value& root, const std::string& name) {
    // as_table throws for a value of another type, so the caller must have made sure that the root
    // is a table.
    const toml::table& top = root.as_table();
    auto it = top.find(name);
    if (it == top.end() || !it->second.is_table()) return Section(nullptr);
    return Section(&it->second.as_table());
}

}  // namespace

// The key keeps any later dots: "a.b.c" gives "a" and "b.c". On false the two outputs are left as
// they were.
bool split_user_key(const char* user_key, std::string& table, std::string& key) {
    if (!user_key) return false;
    const char* dot = std::strchr(user_key, '.');
    if (!dot) return false;
    table.assign(user_key, dot);
    key.assign(dot + 1);
    return true;
}

bool user_settings_value_text(SettingId id, const SettingsValues& in, const fs::path& folder, std::string& out) {
    const Codec* c = codec_of(setting_info(id).kind);
    return c && c->write(WriteRow{id, in, folder}, out);
}

i32 pad_mode_from_settings_string(const std::string& text, i32 fallback) {
    const std::string t = lower_bytes(text);
    if (t == "hybrid" || t == "analog") return 1;
    if (t == "digital") return 2;
    return fallback;
}

UserSettingsFile load_user_settings(const fs::path& path) {
    UserSettingsFile file;
    if (path.empty()) return file;
    std::error_code ec;
    // Existence is checked apart from parsing so that a missing file is not reported as a failed
    // one. A folder gets past this point and is refused by parse_config_file.
    const fs::file_status st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return file;

    toml::value root;
    // Catching everything also covers exceptions other than std::runtime_error, so broken content
    // reaches the caller as a flag alone.
    try {
        root = parse_config_file(path);
    } catch (...) {
        file.parse_failed = true;
        return file;
    }
    if (!root.is_table()) return file;

    std::string table, key;
    // The loop follows the rows, not the file's keys, so a key that no row names is passed over
    // without an error.
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        const SettingInfo& info = setting_info(id);
        if (!split_user_key(info.user_key, table, key)) continue;
        const Codec* c = codec_of(info.kind);
        if (!c) continue;
        const Section t = section(root, table);
        c->read(ReadRow{t, key, id, info, file.values});
    }
    return file;
}

}  // namespace HalcyneV4
