/*
 * Draws mod options and author credits with ImGui and holds the logic behind them: number parsing
 * and snapping, splitting an author line into links, filtering, sorting and the callbacks for
 * picked files. Outside the audio buffer slider, an integer edit stays in a store keyed by widget
 * id until the control is let go; only then is it snapped and written to the caller's text. The
 * pick callbacks act through the provider held by the model and report failure in its status text.
 */
#include "launcher/launcher_mod_blocks.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace {

constexpr const char* k_mb_failed = "The mod operation failed.";

// Null stands for a missing model as well as a missing provider, so callers test one pointer.
const RecompLauncherCModProvider* mb_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// The option record keeps its bounds as doubles; the editor works in whole numbers.
int64_t mb_to_i64(double v) {
    // NaN passes neither comparison below, and converting it to an integer is undefined.
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    // The bound is 2^63 because a double cannot hold 2^63 - 1; that limit itself would already
    // overflow the cast.
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

// The pending number of one widget. The text is the option text the number was last loaded from or
// committed as, and a difference from the option's current text triggers a reload.
struct MbEdit {
    int64_t value = 0;
    std::string text;
    bool synced = false;
};
// Entries live as long as the process. Every integer control uses the label "##integer", so
// callers must keep the ImGui id stack distinct per option or two options would share an entry.
std::unordered_map<ImGuiID, MbEdit>& mb_edits() {
    static std::unordered_map<ImGuiID, MbEdit> s_edits;
    return s_edits;
}

void mb_dim(const char* begin, const char* end, const LauncherTheme* theme) {
    if (theme) ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->text_dim));
    ImGui::TextUnformatted(begin, end);
    if (theme) ImGui::PopStyleColor();
}

// Only ASCII letters change, which leaves the bytes of UTF-8 sequences intact.
void mb_lower(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

// Falls back to a translated general message when there is no provider, no error function or an
// empty reason.
void mod_note_error(LauncherModel* m) {
    if (!m) return;
    const RecompLauncherCModProvider* p = mb_provider(m);
    const char* why = p && p->error ? p->error(p->user) : nullptr;
    safe_copy(m->mod_status_text, why && why[0] ? why : launcher_i18n_text(k_mb_failed));
}

// Prepares the row for the control the caller draws next. From 490 units of room, a label up to
// 240 wide shares its line with the control, which starts 260 further right; otherwise the control
// goes below the label.
void mod_option_control(const char* label) {
    const float x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    const char* text = label ? label : "";
    if (avail >= 490.0f) {
        ImGui::TextWrapped("%s", text);
        if (ImGui::CalcTextSize(text).x <= 240.0f) ImGui::SameLine(x + 260.0f);
    } else {
        ImGui::TextWrapped("%s", text);
    }
    const float room = ImGui::GetContentRegionAvail().x;
    // ImGui gives zero and negative widths a special meaning, so the width never falls below 1.
    ImGui::SetNextItemWidth(room < 230.0f ? std::max(room, 1.0f) : 230.0f);
}

// Text that is not entirely a number, or overflows, becomes the minimum, but null or empty text
// becomes 0 before clamping. With the range -5 to 10, "7x" gives -5, "" gives 0 and "12" gives 10.
int64_t mod_integer_parse(const char* text, int64_t minimum, int64_t maximum) {
    if (maximum < minimum) maximum = minimum;
    int64_t v = 0;
    if (text && text[0]) {
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would be taken
        // for a new one.
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text, &end, 10);
        v = (end == text || *end != '\0' || errno == ERANGE) ? minimum : static_cast<int64_t>(parsed);
    }
    return std::clamp(v, minimum, maximum);
}

// Rounds down to a step counted from the minimum, not from zero. With 3 to 20 in steps of 5, 19 is
// 16 away, loses 1 and gives 18; the maximum 20 gives 18 too, as it lies on no step.
int64_t mod_integer_snap(int64_t value, int64_t minimum, int64_t maximum, int64_t step) {
    if (maximum < minimum) maximum = minimum;
    if (step < 1) step = 1;
    value = std::clamp(value, minimum, maximum);
    // The distance can pass the signed range (minimum -2^63, value near 2^63): count it unsigned.
    const uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(minimum);
    const uint64_t off = distance % static_cast<uint64_t>(step);
    return static_cast<int64_t>(static_cast<uint64_t>(value) - off);
}

// One decimal up to a divisor of 19, then one more per division by ten: 10 gives 1, 60 gives 2 and
// 1000 gives 3.
int mod_integer_decimals(int64_t divisor) {
    int n = 1;
    for (int64_t d = divisor; d > 19; d /= 10) ++n;
    return n;
}

// Returns true only on a frame with a value to store. The value buffer may be null, otherwise it
// needs 128 bytes.
bool draw_mod_integer_option(const RecompLauncherCModOption& o, char* value, bool allow_audio_slider) {
    mod_option_control(launcher_i18n_text(o.label));
    const int64_t mn = mb_to_i64(o.minimum);
    const int64_t mx = std::max(mn, mb_to_i64(o.maximum));
    const int64_t step = std::max<int64_t>(1, mb_to_i64(o.step));
    const int64_t parsed = mod_integer_parse(o.value, mn, mx);

    // The step is also compared as a double, because 5.5 would have been cut to 5 above.
    if (allow_audio_slider && mn == 20 && mx == 180 && step == 5 && o.step == 5.0) {
        int ms = static_cast<int>(parsed);
        if (!draw_audio_buffer_slider("##audio_buffer", &ms)) return false;
        if (value) std::snprintf(value, 128, "%d", ms);
        return true;
    }

    // GetID would keep the field's id alive before the field runs, and the input's step-button
    // group would then not claim its own edit.
    const ImGuiID id = ImGui::GetCurrentWindow()->GetIDNoKeepAlive("##integer");
    MbEdit& e = mb_edits()[id];
    // During a drag the option's text stays the same, so the pending number survives from frame to
    // frame.
    if (!e.synced || e.text != o.value) {
        e.value = parsed;
        e.text = o.value;
        e.synced = true;
    }

    bool changed = false;
    bool integer_input = !o.slider;
    const int64_t d = o.display_divisor;
    if (o.slider && d <= 1) {
        // ImGui's 64-bit slider asserts that its bounds lie within half the signed range; wider
        // ones get the input field.
        if (mn >= -(int64_t{1} << 62) && mx <= (int64_t{1} << 62) - 1)
            changed = ImGui::SliderScalar("##integer", ImGuiDataType_S64, &e.value, &mn, &mx, "%lld");
        else
            integer_input = true;
    } else if (o.slider) {
        constexpr int64_t k_exact = int64_t{1} << 53;  // doubles hold every integer below this
        if (mn > -k_exact && mx < k_exact) {
            // The slider runs in displayed units: a stored range of 0 to 250 with divisor 100
            // shows as 0.00 to 2.50.
            const double lo = static_cast<double>(mn) / static_cast<double>(d);
            const double hi = static_cast<double>(mx) / static_cast<double>(d);
            double shown = static_cast<double>(e.value) / static_cast<double>(d);
            char format[16];
            std::snprintf(format, sizeof format, "%%.%df", mod_integer_decimals(d));
            if (ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo, &hi, format,
                                    ImGuiSliderFlags_AlwaysClamp)) {
                // Rounding matters here: 0.29 * 100 comes out just under 29 in doubles, and a
                // plain cast would store 28.
                e.value = static_cast<int64_t>(std::llround(shown * static_cast<double>(d)));
                changed = true;
            }
        } else {
            integer_input = true;
        }
    }
    // The field edits stored units, even for a slider option with a divisor that ended up here.
    if (integer_input) changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, &step, &step, "%lld");

    // The second test catches a change made while the item is not active, which has no later
    // release to wait for.
    const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
    if (!commit) return false;
    // Typed numbers can lie outside the range or between steps, so this applies to each commit.
    e.value = mod_integer_snap(e.value, mn, mx, step);
    char text[128];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(e.value));
    if (value) safe_copy(value, 128, text);
    // If the caller does not store the new text, the option's text differs on the next frame and
    // the entry reloads from it.
    e.text = text;
    return true;
}

// The comparison is case-sensitive, so a scheme in capitals is refused, as is null.
bool mod_author_url_allowed(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Cuts the text into consecutive byte ranges, with link -1 for plain text. "Red, Blue" with a link
// named "Blue" gives 0 to 5 plain and 5 to 9 linked. At full capacity the rest stays uncovered.
int mod_author_pieces(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                      ModAuthorPiece* out, int capacity) {
    if (!author || !author[0] || !out || capacity <= 0) return 0;
    const std::string text = author;
    int count = 0;
    size_t p = 0;
    auto push = [&](size_t b, size_t e, int link) {
        if (count < capacity) out[count++] = ModAuthorPiece{static_cast<int>(b), static_cast<int>(e), link};
    };
    while (p < text.size() && count < capacity) {
        size_t best = std::string::npos;
        int best_link = -1;
        for (int i = 0; links && i < link_count; ++i) {
            const RecompLauncherCModAuthorLink& l = links[i];
            // An empty name would match at p with no length, and the scan would stop advancing.
            if (!l.name[0] || !l.url[0]) continue;
            const size_t at = text.find(std::string(l.name, strnlen(l.name, sizeof l.name)), p);
            // The earliest match wins; for names starting at the same byte the first in the list
            // does, even if a later one is longer.
            if (at != std::string::npos && at < best) {
                best = at;
                best_link = i;
            }
        }
        if (best_link < 0) {
            push(p, text.size(), -1);
            break;
        }
        if (best > p) push(p, best, -1);
        const size_t end = best + strnlen(links[best_link].name, sizeof links[best_link].name);
        push(best, end, best_link);
        p = end;
    }
    return count;
}

void draw_linkified_mod_author(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme* theme) {
    if (!author || !author[0]) return;
    const char* by = launcher_i18n_text("by: ");
    mb_dim(by, by + std::strlen(by), theme);
    // Every piece covers at least one byte, so this many cover any author field; a longer text
    // ends in one plain piece.
    ModAuthorPiece pieces[256];
    // One of the 256 entries is held back for the tail appended below.
    int n = mod_author_pieces(author, links, link_count, pieces, 255);
    const int length = static_cast<int>(std::strlen(author));
    if (n > 0 && pieces[n - 1].end < length) {
        const int from = pieces[n - 1].end;
        pieces[n++] = ModAuthorPiece{from, length, -1};
    }
    for (int i = 0; i < n; ++i) {
        ImGui::SameLine(0.0f, 0.0f);
        const ModAuthorPiece& piece = pieces[i];
        const char* b = author + piece.begin;
        const char* e = author + piece.end;
        const char* url = piece.link >= 0 ? links[piece.link].url : nullptr;
        // A link whose address is not allowed is still shown, as plain text.
        if (!url || !mod_author_url_allowed(url)) {
            mb_dim(b, e, theme);
            continue;
        }
        // The same name can occur twice in one line, so the index keeps the ids apart.
        ImGui::PushID(i);
        if (launcher_compat_text_link(b, e)) SDL_OpenURL(url);
        ImGui::PopID();
    }
}

// The fields are joined by spaces into one string, so a query can match across the end of one and
// the start of the next. An empty query matches everything.
bool mod_text_matches(const char* query, const RecompLauncherCModPackage& p) {
    if (!query || !query[0]) return true;
    auto field = [](const char* s, size_t cap) { return std::string(s, strnlen(s, cap)); };
    std::string hay = field(p.name, sizeof p.name) + " " + field(p.id, sizeof p.id) + " " +
                      field(p.author, sizeof p.author) + " " + field(p.description, sizeof p.description);
    std::string needle = query;
    mb_lower(hay);
    mb_lower(needle);
    return hay.find(needle) != std::string::npos;
}

// Orders by group and name, with the two ids breaking ties. Comparison is by bytes, capitals
// first, and equal items give false, as sorting requires.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    auto cmp = [](const char* x, size_t xn, const char* y, size_t yn) {
        return std::string_view(x, strnlen(x, xn)).compare(std::string_view(y, strnlen(y, yn)));
    };
    const RecompLauncherCModFeature& x = a.feature;
    const RecompLauncherCModFeature& y = b.feature;
    if (int c = cmp(x.group, sizeof x.group, y.group, sizeof y.group)) return c < 0;
    if (int c = cmp(x.feature_name, sizeof x.feature_name, y.feature_name, sizeof y.feature_name)) return c < 0;
    if (int c = cmp(x.package_id, sizeof x.package_id, y.package_id, sizeof y.package_id)) return c < 0;
    return cmp(x.feature_id, sizeof x.feature_id, y.feature_id, sizeof y.feature_id) < 0;
}

// The callback keeps the bare model pointer, so the model must outlive it. A null path leaves the
// status untouched.
PickCallback mod_install_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (!path || !m) return;
        const RecompLauncherCModProvider* p = mb_provider(m);
        if (p && p->install && p->install(p->user, path))
            safe_copy(m->mod_status_text, launcher_i18n_text("Package installed. Changes apply when you press PLAY."));
        else
            mod_note_error(m);
    };
}

PickCallback mod_text_option_pick_callback(LauncherModel* m, const char* package, const char* feature,
                                           const char* option) {
    // The ids are copied because the callback can run after the caller's strings are gone.
    return [m, package = std::string(package ? package : ""), feature = std::string(feature ? feature : ""),
            option = std::string(option ? option : "")](const char* path) {
        if (!path || !path[0] || !m) return;
        if (!launcher_mod_text_path_set(mb_provider(m), package.c_str(), feature.c_str(), option.c_str(), path)) {
            mod_note_error(m);
            return;
        }
        // Refreshed only after the store succeeded, so a check that depends on this option sees
        // the new path.
        if (m->bios_applies && m->verify_bios_for_media) launcher_model_refresh_bios_status(m);
    };
}
