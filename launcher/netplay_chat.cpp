// The chat box shared by the lobby room and the netplay view's server chat.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_launcher_netplay_c.h"
#include "launcher/recomp_moderation.h"

namespace {

constexpr float k_cp_send_width = 72.0f;
constexpr float k_cp_send_gap = 8.0f;
// Size of the buffer behind draw_chat_panel's input pointer: the caller has to provide at least
// 256 bytes, as ImGui edits the text in place.
constexpr size_t k_cp_input_capacity = 256;

// The laid-out height of each shown line by sequence number, per log, for the wrap width and
// font size it was measured at: lines out of sight are stepped over rather than laid out again.
struct CpHeights {
    ImGuiID log = 0;
    float wrap = 0.0f, font = 0.0f;
    struct Line {
        float height;
        ImGuiID text_hash;  // a new log may number its lines from 1 again
    };
    std::unordered_map<int, Line> by_sequence;
};
std::vector<CpHeights> s_cp_heights;
constexpr size_t k_cp_height_limit = 4096;

// A height holds for one wrap width and font size, so a change of either empties the log's map and
// its lines are measured afresh. The returned reference lasts until a new log is added, which may
// move the vector.
CpHeights& cp_heights_for(ImGuiID log, float wrap, float font) {
    for (CpHeights& h : s_cp_heights)
        if (h.log == log) {
            if (h.wrap != wrap || h.font != font || h.by_sequence.size() > k_cp_height_limit) {
                h.by_sequence.clear();
                h.wrap = wrap;
                h.font = font;
            }
            return h;
        }
    s_cp_heights.push_back(CpHeights{log, wrap, font, {}});
    return s_cp_heights.back();
}

ImVec4 cp_col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void cp_colored(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, cp_col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// System lines and the player's own stay visible even if their account id is on the ignore list.
bool cp_hidden(const RecompLauncherCNetplayChat& line) {
    return !line.system && !line.from_me && recomp_moderation_is_ignored(line.sender_account_id);
}

// One shown line of the log.
void cp_draw_line(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayChat& line) {
    char text[640];
    emoji_display(line.text, text, sizeof text);
    if (line.system) {
        cp_colored(th.text_dim, text);
        return;
    }
    char name[128];
    emoji_display(line.sender_name[0] ? line.sender_name : "?", name, sizeof name);
    // The sequence number gives each line its own ID scope, as the player menu is made once per
    // line.
    ImGui::PushID(line.sequence);
    cp_colored(line.from_me ? th.ok : th.accent, name);
    if (!line.from_me) np_player_menu(m, th, line.sender_account_id, line.sender_name, line.message_id);
    ImGui::SameLine(0.0f, 6.0f);
    cp_colored(th.text, text);
    ImGui::PopID();
}

// Sends the trimmed buffer; the trailing blanks go from the buffer itself, the leading ones are
// only skipped, so a refused text stays as it was typed less its tail.
void cp_send_input(LauncherModel* m, const ChatPanelIo& io, const char* send_failed, char* input) {
    // For "  hi  " start moves to the h and n falls from 6 to 4: the buffer becomes "  hi" and
    // "hi" is sent. With blanks alone start reaches the terminator, nothing is cut and nothing is
    // sent.
    const char* start = input;
    while (*start == ' ') ++start;
    size_t n = std::strlen(input);
    while (n > static_cast<size_t>(start - input) && input[n - 1] == ' ') input[--n] = '\0';
    if (!*start) return;
    char plain[k_cp_input_capacity];
    emoji_restore(start, plain);
    // 0 means accepted and clears the input; any other result, or no send function, keeps the text
    // and sets the status.
    if (io.send && io.send(io.user, plain) == 0) {
        input[0] = '\0';
        return;
    }
    safe_copy(m->np_status, send_failed ? send_failed : "");
}

}  // namespace

void draw_chat_panel(LauncherModel* m, const LauncherTheme& th, const ChatPanelIo& io, const char* id,
                     const char* heading, const char* empty_text, const char* hint, const char* send_failed,
                     char* input, int* last_seen, bool* refocus) {
    if (!m || !input || !last_seen || !refocus) return;
    ImGui::PushID(id);
    cp_colored(th.highlight, heading);
    ImGui::Spacing();
    const int count = io.count ? io.count(io.user) : 0;
    const float log_h = std::max(ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10.0f), 80.0f);
    if (ImGui::BeginChild("##chat_log", ImVec2(0.0f, log_h), true)) {
        ImGui::PushTextWrapPos(0.0f);
        int newest = 0;
        if (count <= 0) {
            cp_colored(th.text_dim, empty_text);
        } else {
            CpHeights& heights =
                cp_heights_for(ImGui::GetCurrentWindow()->ID, ImGui::GetContentRegionAvail().x, ImGui::GetFontSize());
            // Scrolled to 300 in a window 200 high, a measured line that ends above 300 or starts
            // below 500 is stepped over.
            const float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
            const float spacing = ImGui::GetStyle().ItemSpacing.y;
            RecompLauncherCNetplayChat line;
            for (int i = 0; i < count; ++i) {
                std::memset(&line, 0, sizeof line);
                if (!io.get || io.get(io.user, i, &line) == 0) continue;
                // Terminators are forced because the host's callback fills these arrays and they
                // are read as C strings from here on.
                line.sender_name[sizeof line.sender_name - 1] = '\0';
                line.message_id[sizeof line.message_id - 1] = '\0';
                line.sender_account_id[sizeof line.sender_account_id - 1] = '\0';
                line.text[sizeof line.text - 1] = '\0';
                newest = line.sequence;
                if (cp_hidden(line)) continue;
                const float y = ImGui::GetCursorPosY();
                // The hash covers name and text, so a reused sequence number with other content is
                // measured again instead of taking the old height.
                const ImGuiID hash = ImHashStr(line.text, 0, ImHashStr(line.sender_name));
                const auto known = heights.by_sequence.find(line.sequence);
                if (known != heights.by_sequence.end() && known->second.text_hash == hash &&
                    (y + known->second.height < top || y > bottom)) {
                    // The stored height is a cursor difference and includes the spacing ImGui adds
                    // after an item. With 21 stored and a spacing of 4, the dummy is 17 high and
                    // the cursor again moves 21, so the lines below keep their place.
                    ImGui::Dummy(ImVec2(0.0f, known->second.height - spacing));
                    continue;
                }
                cp_draw_line(m, th, line);
                heights.by_sequence[line.sequence] = CpHeights::Line{ImGui::GetCursorPosY() - y, hash};
            }
        }
        // Only a new message pulls the log down, so the user may scroll up in between.
        if (newest != *last_seen) {
            // Scrolls to the last item laid out, so it has to follow the loop and stay inside the
            // child window.
            ImGui::SetScrollHereY(1.0f);
            *last_seen = newest;
        }
        ImGui::PopTextWrapPos();
    }
    // Called whatever BeginChild returned, as ImGui requires.
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - k_cp_send_width - k_cp_send_gap);
    if (*refocus) {
        // Aims at the next widget, so no other widget may come between this and the input field.
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    const bool enter = ImGui::InputTextWithHint(
        "##chat_edit", hint, input, k_cp_input_capacity,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, emoji_input_callback);
    ImGui::SameLine(0.0f, k_cp_send_gap);
    const bool pressed = ImGui::Button(launcher_i18n_text("Send"), ImVec2(k_cp_send_width, 0.0f));
    // Enter takes the focus off the field; the flag gives it back on the next frame, so several
    // messages can be typed in a row.
    if (enter) *refocus = true;
    if (enter || pressed) cp_send_input(m, io, send_failed, input);
    ImGui::PopID();
}
