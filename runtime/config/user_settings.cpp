#include "runtime/config/user_settings.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include <toml.hpp>

#include "runtime/config/runtime_config.h"
#include "runtime/config/toml_input.h"
#include "runtime/config/video_words.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

const char* const kDevKeys[5] = {"p1_device", "p2_device", "p3_device", "p4_device", "p5_device"};
const char* const kAnalogKeys[5] = {"p1_analog", "p2_analog", "p3_analog", "p4_analog", "p5_analog"};
const char* const kModeKeys[5] = {"p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
const char* const kDzKeys[5] = {"p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone", "p5_deadzone"};

namespace {

constexpr i64 k_max_pad_code = 2098151;  // 1000 + 0x1FFFFF

constexpr SettingWord k_fast_forward_modes[] = {{"hold", 0}, {"toggle", 1}};

std::string lower_bytes(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One table of the document; every getter answers "not there" for a missing key or a value of
// another TOML type, so each key is taken or dropped on its own.
class Section {
public:
    explicit Section(const toml::table* t) : t_(t) {}

    const toml::value* find(const char* key) const {
        if (!t_) return nullptr;
        auto it = t_->find(key);
        return it == t_->end() ? nullptr : &it->second;
    }
    bool boolean(const char* key, bool& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_boolean()) return false;
        out = v->as_boolean();
        return true;
    }
    bool integer(const char* key, i64& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_integer()) return false;
        out = v->as_integer();
        return true;
    }
    bool integer_in(const char* key, i64 lo, i64 hi, i64& out) const {
        i64 v = 0;
        if (!integer(key, v) || v < lo || v > hi) return false;
        out = v;
        return true;
    }
    bool number(const char* key, double& out) const {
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
    bool string(const char* key, std::string& out) const {
        const toml::value* v = find(key);
        if (!v || !v->is_string()) return false;
        out = v->as_string().str;
        return true;
    }
    // A text from a closed list of exact words.
    template <size_t N>
    bool word(const char* key, const SettingWord (&words)[N], i32& out) const {
        std::string text;
        if (!string(key, text)) return false;
        for (const SettingWord& w : words) {
            if (text == w.text) {
                out = w.value;
                return true;
            }
        }
        return false;
    }
    bool nonempty(const char* key, std::string& out) const {
        std::string s;
        if (!string(key, s) || s.empty()) return false;
        out = std::move(s);
        return true;
    }

    // Setters that raise the member's flag only when the key was taken.
    void take_bool(const char* key, bool& member, bool& flag) const {
        if (boolean(key, member)) flag = true;
    }
    void take_int(const char* key, i64 lo, i64 hi, i32& member, bool& flag) const {
        i64 v = 0;
        if (!integer_in(key, lo, hi, v)) return;
        member = static_cast<i32>(v);
        flag = true;
    }
    void take_code(const char* key, u32& member, bool& flag) const {
        i64 v = 0;
        if (!integer_in(key, 0, k_max_pad_code, v)) return;
        member = static_cast<u32>(v);
        flag = true;
    }
    void take_text(const char* key, std::string& member, bool& flag) const {
        if (nonempty(key, member)) flag = true;
    }
    void take_path(const char* key, fs::path& member, bool& flag) const {
        std::string s;
        if (!nonempty(key, s)) return;
        member = fs::path(s);
        flag = true;
    }

private:
    const toml::table* t_;
};

// A section that is missing or is not a table reads as empty.
Section section(const toml::value& root, const char* name) {
    const toml::table& top = root.as_table();
    auto it = top.find(name);
    if (it == top.end() || !it->second.is_table()) return Section(nullptr);
    return Section(&it->second.as_table());
}

void read_video(const Section& v, UserSettings& s) {
    if (v.word("renderer", k_renderer_words, s.renderer)) s.has_renderer = true;
    v.take_int("window_width", 640, 7680, s.window_width, s.has_window_width);
    if (v.number("fov_scale", s.fov_scale)) s.has_fov_scale = true;
    v.take_bool("auto_skip_fmv", s.auto_skip_fmv, s.has_auto_skip_fmv);
    v.take_bool("turbo_loads", s.turbo_loads, s.has_turbo_loads);
    v.take_bool("fast_boot", s.fast_boot, s.has_fast_boot);
    v.take_bool("bios_hle", s.bios_hle, s.has_bios_hle);
    i64 n = 0;
    bool b = false;
    if (v.integer("fullscreen", n)) {
        s.fullscreen = n >= 0 && n <= 2 ? static_cast<i32>(n) : 0;
        s.has_fullscreen = true;
    } else if (v.boolean("fullscreen", b)) {
        s.fullscreen = b ? 1 : 0;
        s.has_fullscreen = true;
    }
    v.take_bool("low_latency_input", s.low_latency_input, s.has_low_latency_input);
    v.take_bool("render_thread", s.render_thread, s.has_render_thread);
    v.take_bool("present_thread", s.present_thread, s.has_present_thread);
    v.take_bool("frame_generation", s.frame_generation, s.has_frame_generation);
    if (v.word("frame_generation_method", k_frame_gen_method_words, s.frame_generation_method))
        s.has_frame_generation_method = true;
    if (v.word("vsync", k_vsync_words, s.vsync)) s.has_vsync = true;
    v.take_bool("frame_interpolation", s.frame_interpolation, s.has_frame_interpolation);
    if (v.integer_in("frame_interpolation_fps", INT32_MIN, INT32_MAX, n)) {
        // A rate the interpolation cannot run at is kept for display but not counted as set.
        s.frame_interpolation_fps = static_cast<i32>(n);
        if (n == 0 || n >= 90) s.has_frame_interpolation_fps = true;
    }
    std::string text;
    if (v.string("aspect_ratio", text) && parse_aspect_ratio(text, s.aspect_ratio_w, s.aspect_ratio_h))
        s.has_aspect_ratio = true;
    v.take_bool("adaptive_view", s.adaptive_view, s.has_adaptive_view);
}

void read_hotkeys(const Section& h, UserSettings& s) {
    h.take_code("rewind_pad", s.rewind_pad, s.has_rewind_pad);
    h.take_code("save_state_menu_pad", s.save_state_menu_pad, s.has_save_state_menu_pad);
    double speed = 0.0;
    if (h.number("fast_forward_speed", speed) && std::isfinite(speed) && speed >= 1.0 && speed <= 5.0) {
        s.fast_forward_speed = static_cast<double>(static_cast<i64>(speed * 10.0 + 0.5)) / 10.0;
        s.has_fast_forward_speed = true;
    }
    i32 toggle = 0;
    if (h.word("fast_forward_mode", k_fast_forward_modes, toggle)) {
        s.fast_forward_mode = toggle != 0;
        s.has_fast_forward_mode = true;
    }
    h.take_code("fast_forward_pad", s.fast_forward_pad, s.has_fast_forward_pad);
    h.take_code("fast_forward_toggle_pad", s.fast_forward_toggle_pad, s.has_fast_forward_toggle_pad);
}

void read_disc(const Section& d, UserSettings& s) {
    d.take_path("path", s.disc_path, s.has_disc_path);
    i64 n = 0;
    if (d.integer("selected", n) && n <= INT32_MAX) {
        s.disc_selected = n < 1 ? 1 : static_cast<i32>(n);
        s.has_disc_selected = true;
    }
}

void read_memcard(const Section& m, UserSettings& s) {
    m.take_path("dir", s.memcard_dir, s.has_memcard_dir);
    m.take_path("card1", s.card1, s.has_card1);
    m.take_path("card2", s.card2, s.has_card2);
    m.take_bool("enable1", s.enable1, s.has_enable1);
    m.take_bool("enable2", s.enable2, s.has_enable2);
}

void read_quendle(const Section& q, UserSettings& s) {
    std::string mode;
    if (q.string("mode", mode)) {
        mode = lower_bytes(std::move(mode));
        for (const char* known : {"stock", "off", "medium", "permissive", "easy", "custom"}) {
            if (mode == known) {
                s.quendle_mode = mode;
                s.has_quendle_mode = true;
            }
        }
    }
    q.take_int("extra_early", 0, 60, s.quendle_extra_early, s.has_quendle_extra_early);
    q.take_int("extra_late", 0, 60, s.quendle_extra_late, s.has_quendle_extra_late);
}

void read_controller(const Section& c, UserSettings& s) {
    for (int p = 0; p < 5; ++p) {
        c.take_text(kDevKeys[p], s.pad_device[p], s.has_pad_device[p]);
        bool analog = false;
        if (c.boolean(kAnalogKeys[p], analog)) {
            s.pad_mode[p] = analog ? 1 : 2;
            s.has_pad_mode[p] = true;
        }
        std::string mode;
        if (c.string(kModeKeys[p], mode)) {
            s.pad_mode[p] = pad_mode_from_settings_string(mode, 1);
            s.has_pad_mode[p] = true;
        }
        c.take_int(kDzKeys[p], 0, 32767, s.pad_deadzone[p], s.has_pad_deadzone[p]);
    }
    c.take_bool("multitap", s.multitap, s.has_multitap);
    c.take_bool("multitap_analog", s.multitap_analog, s.has_multitap_analog);
    c.take_bool("jogcon_force_feedback", s.jogcon_force_feedback, s.has_jogcon_force_feedback);
    c.take_int("deadzone", 0, 32767, s.deadzone, s.has_deadzone);
    if (s.has_deadzone) {
        for (int p = 0; p < 5; ++p) {
            if (s.has_pad_deadzone[p]) continue;
            s.pad_deadzone[p] = s.deadzone;
            s.has_pad_deadzone[p] = true;
        }
    }
}

}  // namespace

i32 pad_mode_from_settings_string(const std::string& text, i32 fallback) {
    const std::string t = lower_bytes(text);
    if (t == "hybrid" || t == "analog") return 1;
    if (t == "digital") return 2;
    return fallback;
}

UserSettings load_user_settings(const fs::path& path) {
    UserSettings s;
    if (path.empty()) return s;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return s;

    toml::value root;
    try {
        root = parse_config_file(path);
    } catch (...) {
        UserSettings failed;
        failed.parse_failed = true;
        return failed;
    }
    if (!root.is_table()) return s;

    read_video(section(root, "video"), s);
    read_hotkeys(section(root, "hotkeys"), s);
    section(root, "launcher").take_bool("skip_launcher", s.skip_launcher, s.has_skip_launcher);
    const Section netplay = section(root, "netplay");
    netplay.take_text("player_name", s.player_name, s.has_player_name);
    netplay.take_text("lobby_url", s.lobby_url, s.has_lobby_url);
    section(root, "bios").take_path("path", s.bios_path, s.has_bios_path);
    read_disc(section(root, "disc"), s);
    read_memcard(section(root, "memcard"), s);
    section(root, "localization").take_text("language", s.language, s.has_language);
    read_quendle(section(root, "quendle_timing"), s);
    read_controller(section(root, "controller"), s);
    return s;
}

}  // namespace HalcyneV4
