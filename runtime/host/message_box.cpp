#include "runtime/host/message_box.h"

#include <SDL.h>

#include "runtime/common/env.h"

namespace {

PsxMessageBoxFn s_handler = nullptr;

// About 480 pixels in the window system's box font: it fits the smallest screen.
constexpr size_t k_box_columns = 72;

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One line of the text (no line break in it) wrapped onto `out`.
void wrap_line(std::string_view line, size_t columns, std::string& out) {
    while (true) {
        // The byte where the line's `columns`-th character ends, and the last space before it.
        size_t chars = 0, end = 0, space = std::string_view::npos;
        while (end < line.size()) {
            if (!continuation_byte(line[end])) {
                if (chars == columns) break;
                ++chars;
                if (line[end] == ' ') space = end;
            }
            ++end;
        }
        if (end >= line.size()) {
            out.append(line);
            return;
        }
        if (line[end] == ' ') space = end;
        if (space != std::string_view::npos && space > 0) {
            out.append(line.substr(0, space));
            line.remove_prefix(space + 1);
        } else {
            out.append(line.substr(0, end));
            line.remove_prefix(end);
        }
        out += '\n';
    }
}

}  // namespace

std::string psx_message_box_wrap(std::string_view text, size_t columns) {
    if (columns == 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    while (true) {
        const size_t nl = text.find('\n');
        wrap_line(text.substr(0, nl), columns, out);
        if (nl == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(nl + 1);
    }
}

void psx_host_message_box(PsxMessageBoxKind kind, const char* title, const char* text) {
    if (s_handler) {
        s_handler(kind, title ? title : "", text ? text : "");
        return;
    }
    // A run nobody sits at (a test suite, a script) has no one to answer the box: its caller has
    // said the text on standard error already.
    if (psx_env_flag("HALCYNE_UNATTENDED", false)) return;
    const Uint32 flags = kind == PsxMessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    const std::string wrapped = psx_message_box_wrap(text ? text : "", k_box_columns);
    SDL_ShowSimpleMessageBox(flags, title ? title : "", wrapped.c_str(), nullptr);
}

PsxMessageBoxFn psx_host_set_message_box_handler(PsxMessageBoxFn handler) {
    PsxMessageBoxFn old = s_handler;
    s_handler = handler;
    return old;
}
