/*
 * Turns the text of a row's environment variable into a typed value stated in a settings layer.
 * settings_read_env() clears what the layer held for the row and hands the text to read_text(),
 * which parses it by the row's kind. Values go in through setting_put(), which refuses a type
 * other than the row's own, so each case must pass exactly the type its rows are declared with. A
 * false return means this call stated nothing.
 */
#include "runtime/host/settings_env.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/ir_presets.h"
#include "runtime/host/setting_words.h"

namespace {

// Accepts any char value and ignores the locale, whereas std::isspace is undefined for a negative
// char.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal number, the whole text (trailing blanks allowed); an empty text is unset, any other
// that is not one is said.
bool whole_decimal(const SettingInfo& info, const char* text, long* out) {
    if (!*text) return false;
    char* end = nullptr;
    // strtol never clears errno, so an ERANGE left from earlier would refuse a good number. "12 "
    // gives 12, while "12x" stops at the x and is refused.
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == text || *end || errno == ERANGE) {
        std::fprintf(stderr, "halcyne: %s=\"%s\" not understood; ignored\n", info.env, text);
        return false;
    }
    *out = n;
    return true;
}

// A decimal number that is the whole text and fits an int.
bool whole_int(const char* text, int* out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Unlike whole_decimal(), this allows no trailing blank, so "1 " fails. The int bounds matter
    // where long is wider than int.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// The whole text a decimal number (trailing white space allowed), finite, in (lo, hi].
bool whole_real(const char* text, double lo, double hi, double* out) {
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    if (end == text || errno == ERANGE) return false;
    while (is_space(*end)) ++end;
    // strtod also reads "nan" and "inf". A NaN would pass both range tests, since its comparisons
    // are false, so isfinite has to refuse it.
    if (*end || !std::isfinite(d) || d <= lo || d > hi) return false;
    *out = d;
    return true;
}

template <class T>
bool put(SettingsValues& layer, SettingId id, T value) {
    return setting_put<T>(layer, id, std::move(value));
}

bool put_number(SettingsValues& layer, SettingId id, long n) { return put<i32>(layer, id, static_cast<i32>(n)); }

// The kind's rule on a variable that is set.
bool read_text(SettingId id, const SettingInfo& info, const char* text, SettingsValues& layer) {
    char* end = nullptr;
    switch (info.kind) {
    case SettingKind::flag: {
        long n = 0;
        return whole_decimal(info, text, &n) && put(layer, id, n != 0);
    }
    case SettingKind::word_vsync: {
        long n = 0;
        return whole_decimal(info, text, &n) && put_number(layer, id, n);
    }
    case SettingKind::interp_fps: {
        long n = 0;
        return whole_decimal(info, text, &n) && (n == 0 || n >= 90) && put_number(layer, id, n);
    }
    case SettingKind::real: {
        double d = 0.0;
        if (whole_real(text, info.lo, info.hi, &d)) return put(layer, id, d);
        std::fprintf(stderr, "halcyne: %s=\"%s\" ignored (must be a number > %g and <= %g)\n", info.env, text, info.lo,
                     info.hi);
        return false;
    }
    case SettingKind::real_leading: {
        if (!*text) return false;
        const double d = std::strtod(text, &end);
        const bool bounded = info.lo > -1e308;
        return end != text && (!bounded || (d >= info.lo && d <= info.hi)) && put(layer, id, d);
    }
    case SettingKind::real_cut: {
        if (!*text) return false;
        double d = std::atof(text);
        // The negated test also sends a NaN to lo. With a range of 0.5 to 2, "abc" reads as 0 and
        // is raised to 0.5, and "9" is cut to 2.
        if (!(d > info.lo)) d = info.lo;
        if (d > info.hi) d = info.hi;
        return put(layer, id, static_cast<float>(d));
    }
    case SettingKind::integer:
    case SettingKind::game_word: {
        if (!*text) return false;
        const long n = std::strtol(text, &end, 10);
        return end != text && put_number(layer, id, n);
    }
    case SettingKind::cycle_scale: {
        const long long n = std::strtoll(text, &end, 10);
        if (end == text || n <= 0) return false;
        // Compared before narrowing, so a number too big for an i32 is cut to hi and does not
        // wrap; for a still longer text strtoll gives the largest long long, which is cut the same
        // way.
        return put<i32>(layer, id, static_cast<i32>(n > info.hi ? static_cast<long long>(info.hi) : n));
    }
    // The three switches differ on an empty text: the first two state off, which hides lower
    // layers, while switch_given_not_zero states nothing and lets them through.
    case SettingKind::switch_leading_one: return put(layer, id, text[0] == '1');
    case SettingKind::switch_not_zero: return put(layer, id, text[0] != '\0' && text[0] != '0');
    case SettingKind::switch_given_not_zero: return *text && put(layer, id, text[0] != '0');
    case SettingKind::path: return put(layer, id, std::string(text));
    case SettingKind::resolution: {
        i32 v = 0;
        if (psx_ir_parse(text, &v)) return put(layer, id, v);
        psx_log_info("%s=%s not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)", info.env,
                     text);
        return false;
    }
    case SettingKind::thousandths: {
        i32 v = 0;
        if (psx_parse_supersample(text, &v)) return put(layer, id, v);
        psx_log_info("%s=%s not understood (%.1f..%.1f)", info.env, text, info.lo / 1000.0, info.hi / 1000.0);
        return false;
    }
    case SettingKind::post_aa_word: {
        i32 mode = 0;
        // The match is exact, case included: "fxaa_hq" gives 2 and "FXAA" is refused.
        if (HalcyneV4::setting_word_value(HalcyneV4::k_post_aa_words, text, mode)) return put<i32>(layer, id, mode);
        psx_log_info("%s=%s not understood (off, fxaa, fxaa_hq)", info.env, text);
        return false;
    }
    case SettingKind::word_frame_gen_method: {
        if (!*text) return false;
        i32 v = 0;
        if (HalcyneV4::setting_word_value(HalcyneV4::k_frame_gen_method_words, text, v)) return put<i32>(layer, id, v);
        std::fprintf(stderr, "halcyne: %s=%s ignored (redraw|reprojection)\n", info.env, text);
        return false;
    }
    case SettingKind::dither_level: {
        int v = 0;
        if (whole_int(text, &v)) return put<i32>(layer, id, v);
        psx_log_info("%s=%s not understood (0 off, 1 native, 2 fine)", info.env, text);
        return false;
    }
    case SettingKind::texture_filter: {
        // The number the text begins with is taken even when more follows, as the renderer always
        // took it; the line says the text was not a number.
        int v = 0;
        if (!whole_int(text, &v)) psx_log_info("%s=%s not understood (0 nearest, 1 bilinear, 3 xbr)", info.env, text);
        return *text && put<i32>(layer, id, std::atoi(text));
    }
    default: return false;
    }
}

}  // namespace

bool settings_read_env(SettingId id, SettingsValues& layer) {
    const SettingInfo& info = setting_info(id);
    if (!info.env) return false;
    // Dropped before the variable is read, so an unset or refused one leaves no older value
    // behind. This also removes a value put there by other means, which therefore has to be put
    // after this call. A row without a variable has already returned and keeps its value.
    layer.drop(id);
    const char* text = psx_env_str(info.env);
    return text && read_text(id, info, text, layer);
}

// Writes into the run's own layer; the record in force follows only at the next settings_commit().
bool settings_read_env(SettingId id) { return settings_read_env(id, settings_layer(SettingsLayer::command_line)); }
