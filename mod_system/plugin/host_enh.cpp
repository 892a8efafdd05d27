// The host enhancement request store that the built-in plugins fill and the host video and audio
// code copies, the host's live appliers, the option-text parsers, and a plugin's internal
// resolution line request.
#include "mod_system/plugin/host_enh.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "psx_mod_plugin.h"
#include "runtime/host/ir_presets.h"

namespace {

// Collects what plugins ask of the host's video and audio in one store, which the host reads as a
// copy. Filling a group only records it: nothing reaches a running host until one of the apply
// functions calls the applier the host installed. The parsers keep no state and turn option text
// into the numbers the request functions take, with a fixed fallback for text they don't know. The
// internal resolution line request is kept outside the store and has its own reset.
PsxHostEnhRequests s_req{};
void (*s_applier)() = nullptr;
int (*s_resolution_applier)() = nullptr;
u32 s_requested_lines = 0;

// Exact and case-sensitive; a null text matches no word.
bool text_is(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

struct WordValue {
    const char* word;
    int value;
};
// Null, empty and unknown text all end in the fallback.
template <size_t N>
int word_value(const char* text, const WordValue (&table)[N], int fallback) {
    for (const WordValue& w : table)
        if (text_is(text, w.word)) return w.value;
    return fallback;
}

// The whole text is one base-10 integer (leading blanks and a sign allowed, nothing after it).
bool whole_integer(const char* text, long long* out) {
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Refuses text without digits, text with a tail such as "12x", and values outside long long.
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

}  // namespace

void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out) *out = s_req;
}

// Clears the requests only; the installed appliers and the requested line count stay.
void psx_host_enh_reset() { s_req = PsxHostEnhRequests{}; }

void psx_host_enh_request_crt(i32 screen_kind, i32 scanlines, i32 strength_pct) {
    s_req.crt.requested = 1;
    s_req.crt.screen_kind = screen_kind;
    s_req.crt.scanlines = scanlines;
    s_req.crt.strength_pct = strength_pct;
}

void psx_host_enh_request_image(i32 smoothing, i32 texture_filter, i32 fmv_filter) {
    s_req.image.requested = 1;
    s_req.image.smoothing = smoothing;
    s_req.image.texture_filter = texture_filter;
    s_req.image.fmv_filter = fmv_filter;
    // Puts dithering back to -1, so a dithering request must come after this call or it is lost.
    s_req.image.dithering = -1;
}

// 0 to 2 are kept and other values become -1. It does not mark the image group as requested.
void psx_host_enh_request_image_dithering(u32 value) { s_req.image.dithering = value < 3 ? static_cast<i32>(value) : -1; }

void psx_host_enh_request_audio() { s_req.enhanced_audio_requested = 1; }

void psx_host_enh_request_rewind(i32 depth, i32 interval) {
    s_req.rewind.requested = 1;
    s_req.rewind.depth = depth;
    s_req.rewind.interval = interval;
}

void psx_host_enh_request_resolution(i32 preset) {
    s_req.resolution.requested = 1;
    s_req.resolution.value = preset;
}

void psx_host_enh_request_resolution_options(i32 minimum, i32 ss_milli, i32 dynamic_mode) {
    // Fills in the options without setting the requested flag, which only
    // psx_host_enh_request_resolution raises.
    s_req.resolution.dynres_min = minimum;
    s_req.resolution.ss_milli = ss_milli;
    s_req.resolution.dynres_mode = dynamic_mode;
}

void psx_host_enh_request_post(i32 aa_mode, i32 bloom, i32 bloom_pct, i32 shader, const char* path) {
    auto& p = s_req.post;
    p.requested = 1;
    p.aa_mode = aa_mode;
    p.bloom_on = bloom;
    p.bloom_pct = bloom_pct;
    p.shader_set = shader;
    // The limit leaves room for the terminator, so a longer path is cut; a null path is stored as
    // an empty one.
    const size_t length = path ? strnlen(path, sizeof p.shader_path - 1) : 0;
    if (length) std::memcpy(p.shader_path, path, length);
    p.shader_path[length] = '\0';
}

void psx_host_enh_set_live_applier(void (*applier)()) { s_applier = applier; }
void psx_host_enh_set_resolution_applier(int (*applier)()) { s_resolution_applier = applier; }

int psx_host_enh_apply_live() {
    if (!s_applier) return 0;
    s_applier();
    // Tells that an applier was installed and called, not what it achieved.
    return 1;
}

// Gives 1 only if an applier is installed and itself reports success.
int psx_host_enh_apply_resolution_live() { return s_resolution_applier && s_resolution_applier() != 0 ? 1 : 0; }

int psx_host_enh_parse_screen_kind(const char* text) {
    static constexpr WordValue k[] = {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_tristate(const char* text) {
    static constexpr WordValue k[] = {{"on", 1}, {"off", 0}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_strength(const char* text) {
    long long v = 0;
    // Out-of-range numbers are not clamped: "0", "101" and unreadable text all give 50.
    return whole_integer(text, &v) && v >= 1 && v <= 100 ? static_cast<int>(v) : 50;
}

int psx_host_enh_parse_smoothing(const char* text) {
    static constexpr WordValue k[] = {{"smooth", 1}, {"sharp", 0}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_dithering(const char* text) {
    static constexpr WordValue k[] = {{"off", 0}, {"native", 1}, {"fine", 2}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_texture_filter(const char* text) {
    static constexpr WordValue k[] = {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_fmv_filter(const char* text) {
    static constexpr WordValue k[] = {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}};
    return word_value(text, k, -1);
}

int psx_host_enh_parse_rewind_depth(const char* text) {
    long long v = 0;
    return whole_integer(text, &v) && (v == 50 || v == 100 || v == 150 || v == 200) ? static_cast<int>(v) : 50;
}

int psx_host_enh_parse_rewind_interval(const char* text) {
    long long v = 0;
    // The fallback 15 is not among the accepted values, so the text "15" reaches it the same way
    // as unreadable text.
    return whole_integer(text, &v) && (v == 1 || v == 4 || v == 8 || v == 12) ? static_cast<int>(v) : 15;
}

int psx_host_enh_parse_internal_resolution(const char* text) {
    // Tried before the preset table, so "default" gives 0 whatever the table holds.
    if (text_is(text, "default")) return 0;
    for (const PsxIrPreset& p : k_psx_ir_presets)
        if (text_is(text, p.key)) return p.value;
    return -104;
}

int psx_host_enh_parse_resolution_min(const char* text) {
    // The host's own reading (any letter case, or a line count); only "auto" means no minimum.
    i32 v = 0;
    // Unreadable text and a parsed -2 also give 0, the value for no minimum.
    return text && psx_ir_parse(text, &v) && v != -2 ? v : 0;
}

int psx_host_enh_parse_supersample(const char* text) {
    if (!text || !*text) return 0;
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused too.
    if (end == text || *end != '\0' || errno == ERANGE || !(x >= 1.0 && x <= 4.0)) return 0;
    // Thousandths, rounded to the nearest: "1.5" gives 1500. Without the added 0.5 a product just
    // under a whole number would lose one.
    return static_cast<int>(x * 1000.0 + 0.5);
}

int psx_host_enh_parse_post_aa(const char* text) {
    static constexpr WordValue k[] = {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}};
    return word_value(text, k, -1);
}

int psx_mod_set_internal_resolution(u32 lines) {
    // 0 withdraws the request; otherwise 120 to 8192 lines are accepted, both ends included. A
    // refused value leaves the earlier request in place.
    if (lines != 0 && (lines < 120 || lines > 8192)) return 0;
    s_requested_lines = lines;
    return 1;
}
u32 psx_mod_internal_resolution_request() { return s_requested_lines; }
void psx_mod_internal_resolution_reset() { s_requested_lines = 0; }
