// settings.toml as a player would write it: one key per line in a fixed order, only the keys
// whose flag is set, so that reading the file back gives the same record.
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "runtime/config/user_settings.h"
#include "runtime/config/config_file_write.h"
#include "runtime/config/video_words.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

// %g with six significant digits and a point, whatever the locale.
std::string real(double v) { return fmt::format("{:g}", v); }

// A TOML basic string's body: quote, backslash and control characters escaped.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\u{:04X}", c);
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// The fast-forward speed as the launcher offers it: 1.0..5.0 in tenths.
double speed_for_file(double v) {
    if (!std::isfinite(v)) return 4.0;
    if (v < 1.0) return 1.0;
    return static_cast<double>(static_cast<long long>((v < 5.0 ? v : 5.0) * 10.0 + 0.5)) / 10.0;
}

class Lines {
public:
    explicit Lines(fs::path folder) : folder_(std::move(folder)) {}
    Lines& operator<<(const std::string& s) {
        text_ += s;
        return *this;
    }
    Lines& operator<<(const char* s) {
        text_ += s;
        return *this;
    }
    Lines& operator<<(i32 n) {
        text_ += std::to_string(n);
        return *this;
    }
    // `head` then the text as a TOML string and the end of the line.
    void text_line(const std::string& head, const std::string& s) {
        text_ += head;
        text_ += '"';
        text_ += escaped(s);
        text_ += "\"\n";
    }
    // A path inside the settings folder is written relative to it, always with '/'.
    void path_line(const char* head, const fs::path& p) {
        std::string s = relative_to_folder(p, folder_).string();
        for (char& c : s)
            if (c == '\\') c = '/';
        text_line(head, s);
    }
    const std::string& text() const { return text_; }

private:
    fs::path folder_;
    std::string text_;
};

std::string settings_text(const UserSettings& s, const fs::path& folder) {
    Lines o(folder);
    o << "# halcyne user settings - written by the launcher. Safe to hand-edit.\n";
    o << "# Overrides the bundled game.toml; the command line overrides this file.\n\n";
    o << "[video]\n";
    if (s.has_renderer)
        o << "renderer          = \"" << setting_word_text(k_renderer_words, s.renderer, "software") << "\"\n";
    if (s.has_window_width) o << "window_width      = " << s.window_width << "\n";
    if (s.has_fov_scale) o << "fov_scale         = " << real(s.fov_scale) << "\n";
    if (s.has_auto_skip_fmv) o << "auto_skip_fmv     = " << flag(s.auto_skip_fmv) << "\n";
    if (s.has_fast_boot) o << "fast_boot         = " << flag(s.fast_boot) << "\n";
    if (s.has_bios_hle) o << "bios_hle          = " << flag(s.bios_hle) << "\n";
    if (s.has_fullscreen) o << "fullscreen        = " << s.fullscreen << "\n";
    if (s.has_low_latency_input) o << "low_latency_input = " << flag(s.low_latency_input) << "\n";
    if (s.has_render_thread) o << "render_thread = " << flag(s.render_thread) << "\n";
    if (s.has_present_thread) o << "present_thread = " << flag(s.present_thread) << "\n";
    if (s.has_frame_generation) o << "frame_generation = " << flag(s.frame_generation) << "\n";
    if (s.has_frame_generation_method)
        o << "frame_generation_method = \""
          << setting_word_text(k_frame_gen_method_words, s.frame_generation_method, "redraw") << "\"\n";
    if (s.has_vsync) o << "vsync             = \"" << setting_word_text(k_vsync_words, s.vsync < 0 ? -1 : s.vsync, "on") << "\"\n";
    if (s.has_frame_interpolation) o << "frame_interpolation = " << flag(s.frame_interpolation) << "\n";
    if (s.has_frame_interpolation_fps) o << "frame_interpolation_fps = " << s.frame_interpolation_fps << "\n";
    if (s.has_aspect_ratio) o << "aspect_ratio      = \"" << s.aspect_ratio_w << ":" << s.aspect_ratio_h << "\"\n";
    if (s.has_adaptive_view) o << "adaptive_view     = " << flag(s.adaptive_view) << "\n";

    if (s.has_rewind_pad || s.has_save_state_menu_pad || s.has_fast_forward_pad || s.has_fast_forward_toggle_pad ||
        s.has_fast_forward_speed || s.has_fast_forward_mode)
        o << "\n[hotkeys]\n";
    if (s.has_rewind_pad) o << "rewind_pad = " << static_cast<i32>(s.rewind_pad) << "\n";
    if (s.has_save_state_menu_pad) o << "save_state_menu_pad = " << static_cast<i32>(s.save_state_menu_pad) << "\n";
    if (s.has_fast_forward_speed) o << "fast_forward_speed = " << real(speed_for_file(s.fast_forward_speed)) << "\n";
    if (s.has_fast_forward_mode) o << "fast_forward_mode = \"" << (s.fast_forward_mode ? "toggle" : "hold") << "\"\n";
    if (s.has_fast_forward_pad) o << "fast_forward_pad = " << static_cast<i32>(s.fast_forward_pad) << "\n";
    if (s.has_fast_forward_toggle_pad)
        o << "fast_forward_toggle_pad = " << static_cast<i32>(s.fast_forward_toggle_pad) << "\n";

    if (s.has_skip_launcher) o << "\n[launcher]\nskip_launcher = " << flag(s.skip_launcher) << "\n";

    const bool name = s.has_player_name && !s.player_name.empty();
    const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
    if (name || lobby) o << "\n[netplay]\n";
    if (name) o.text_line("player_name = ", s.player_name);
    if (lobby) o.text_line("lobby_url = ", s.lobby_url);

    if (s.has_bios_path) o.path_line("\n[bios]\npath = ", s.bios_path);

    if (s.has_disc_path || s.has_disc_selected) o << "\n[disc]\n";
    if (s.has_disc_path) o.path_line("path = ", s.disc_path);
    if (s.has_disc_selected) o << "selected = " << s.disc_selected << "\n";

    if (s.has_memcard_dir || s.has_card1 || s.has_card2 || s.has_enable1 || s.has_enable2) o << "\n[memcard]\n";
    if (s.has_memcard_dir) o.path_line("dir     = ", s.memcard_dir);
    if (s.has_card1) o.path_line("card1   = ", s.card1);
    if (s.has_card2) o.path_line("card2   = ", s.card2);
    if (s.has_enable1) o << "enable1 = " << flag(s.enable1) << "\n";
    if (s.has_enable2) o << "enable2 = " << flag(s.enable2) << "\n";

    bool controller = s.has_deadzone || s.has_multitap || s.has_multitap_analog || s.has_jogcon_force_feedback;
    for (int p = 0; p < 5; ++p)
        controller = controller || s.has_pad_device[p] || s.has_pad_mode[p] || s.has_pad_deadzone[p];
    if (controller) {
        o << "\n[controller]\n";
        for (int p = 0; p < 5; ++p) {
            if (s.has_pad_device[p]) o.text_line(std::string(kDevKeys[p]) + " = ", s.pad_device[p]);
            if (s.has_pad_mode[p])
                o << kModeKeys[p] << "   = \"" << (s.pad_mode[p] == 2 ? "digital" : "analog") << "\"\n";
            if (s.has_pad_deadzone[p]) o << kDzKeys[p] << " = " << s.pad_deadzone[p] << "\n";
        }
        if (s.has_multitap) o << "multitap  = " << flag(s.multitap) << "\n";
        if (s.has_multitap_analog) o << "multitap_analog = " << flag(s.multitap_analog) << "\n";
        if (s.has_jogcon_force_feedback) o << "jogcon_force_feedback = " << flag(s.jogcon_force_feedback) << "\n";
        if (s.has_deadzone || s.has_pad_deadzone[0])
            o << "deadzone  = " << (s.has_pad_deadzone[0] ? s.pad_deadzone[0] : s.deadzone) << "\n";
    }

    if (s.has_language) o.text_line("\n[localization]\nlanguage = ", s.language);

    if (s.has_quendle_mode || s.has_quendle_extra_early || s.has_quendle_extra_late) o << "\n[quendle_timing]\n";
    if (s.has_quendle_mode) o.text_line("mode = ", s.quendle_mode);
    if (s.has_quendle_extra_early) o << "extra_early = " << s.quendle_extra_early << "\n";
    if (s.has_quendle_extra_late) o << "extra_late = " << s.quendle_extra_late << "\n";
    return o.text();
}

}  // namespace

fs::path relative_to_folder(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty() || !path.is_absolute()) return path;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return path;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec) return path;
    const fs::path rel = full.lexically_relative(base);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return path;
    return rel;
}

bool save_user_settings(const fs::path& path, const UserSettings& settings) {
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);  // a folder still missing fails the write below
    }
    const std::string text = settings_text(settings, folder);
    return replace_config_file(path, text);
}

}  // namespace HalcyneV4
