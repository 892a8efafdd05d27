// The frame trace's command: the newest records as JSON or as a trace-event document.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"
#include "runtime/enhance/frame_trace.h"

namespace {

// Answers the frame trace request by wrapping an exporter's text in a reply that also carries the
// trace counters. The exporter runs twice, first to measure and then to fill a heap buffer, and
// the result goes out as one line. A failed export or allocation yields an error reply with the
// same id.
void frame_trace_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

}  // namespace

void handle_frame_trace(int id, const char* line) {
    int max = json_get_int(line, "max", 240);
    if (max < 0) max = 0;
    char format[16] = "json";
    json_get_str(line, "format", format, sizeof format);
    char escaped_format[40];
    // The reply echoes the client's own text, so it is escaped first. A name other than "chrome"
    // is echoed as sent but exported as plain JSON.
    json_escape_string(escaped_format, sizeof escaped_format, format);
    const bool chrome = std::strcmp(format, "chrome") == 0;
    auto* export_fn = chrome ? psx_frame_trace_to_chrome_json : psx_frame_trace_to_json;
    // With no buffer the call yields just the text length, so the allocation adds one byte for the
    // terminator.
    const int len = export_fn(nullptr, 0, static_cast<unsigned>(max));
    if (len <= 0) return frame_trace_fail(id, "frame trace export failed");
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (!text) return frame_trace_fail(id, "out of memory");
    export_fn(text, len + 1, static_cast<unsigned>(max));
    std::string reply;
    char head[320];
    std::snprintf(head, sizeof head,
                  "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,"
                  "\"missing\":%llu,\"format\":\"%s\",\"max\":%d,\"trace\":",
                  id, psx_frame_trace_enabled(), psx_frame_trace_capacity(),
                  static_cast<unsigned long long>(psx_frame_trace_committed()),
                  static_cast<unsigned long long>(psx_frame_trace_dropped()),
                  static_cast<unsigned long long>(psx_frame_trace_missing()), escaped_format, max);
    reply.reserve(std::strlen(head) + static_cast<size_t>(len) + 2);
    reply += head;
    reply += text;
    reply += '}';
    std::free(text);
    debug_server_send_line(reply.c_str());
}
