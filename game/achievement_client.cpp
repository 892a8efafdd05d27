/*
 * Runs one global client state through free functions, with rl_ach_frame as the regular driver: it
 * counts the frame, reads host lines, evaluates the rcheevos rules and then checks the presence
 * text. Incoming bytes gather in a buffer, are cut at line breaks and pass through handle_line to
 * load_list or answer_peek. Outgoing messages are built as cJSON objects and given to send_object,
 * which frees them whether or not they are sent. Evaluation needs rl_ach_init but no connection,
 * so without a host the unlock callback still runs while the messages are dropped.
 */
#include "game/achievement_client.h"

#include <cjson/cJSON.h>
#include <rc_runtime.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/platform/local_socket.h"

namespace {

// Also bounds a host line: the bytes held plus a new chunk may reach 262144, and one byte more
// drops both.
constexpr size_t k_receive_capacity = 256 * 1024;
// Times k_read_rounds, this caps the reading of one frame at 512 KiB.
constexpr size_t k_read_chunk = 8192;
// A host that keeps writing must not hold the frame: what is left waits for the next one.
constexpr int k_read_rounds = 64;
constexpr u64 k_presence_interval = 300;
constexpr int k_connect_attempts = 4;
constexpr int k_connect_wait_ms = 1000;
constexpr int k_send_timeout_ms = 1000;

// fd is -1 without a connection, while initialised stays 1 after a failed connect, so the pair
// tells a start without a host from no start at all. game_id, version, on_unlock and unlock_user
// are kept across rl_ach_shutdown.
struct AchievementClient {
    u32 initialised = 0;
    int fd = -1;
    rc_runtime_t runtime{};
    // Set while runtime holds what rc_runtime_init built, so that it is destroyed once and not
    // before its first init.
    u32 runtime_ready = 0;
    i32 active_achievements = 0;
    i32 active_lboards = 0;
    u32 presence_active = 0;
    // The last text taken from either source, the host's script or rl_ach_presence; an equal text
    // is not sent again.
    char presence[256] = {};
    u64 presence_frame = 0;
    RlAchReadMemory read_memory = nullptr;
    void* read_user = nullptr;
    u64 frame = 0;
    u32 quiet = 0;
    char game_id[96] = {};
    char version[48] = {};
    char console[16] = {};
    std::unique_ptr<char[]> receive;
    // Between reads, the length of the unfinished line at the front of receive.
    size_t receive_fill = 0;
    RlAchUnlockCallback on_unlock = nullptr;
    void* unlock_user = nullptr;
    cJSON* natives = nullptr;
    // Raised by each definition and lowered by send_native_list, so definitions made before the
    // connection still go out.
    bool natives_waiting = false;
    std::vector<u32> triggered;  // unlocked during the current evaluation
};

AchievementClient g_ach;
std::mutex g_lock;  // around socket use only
bool s_overflow_logged = false;

void copy_cut(char* destination, size_t capacity, const char* text) {
    std::snprintf(destination, capacity, "%s", text ? text : "");
}

bool connected() { return g_ach.initialised && g_ach.fd >= 0; }

// The caller holds g_lock. The mutex is not recursive, so nothing that takes it, such as
// send_object, may run under it.
void close_socket_locked() {
    psx_local_socket_close(g_ach.fd);
    g_ach.fd = -1;
}

// Prints and frees the object; a failed write closes the connection. Nothing is queued.
void send_object(cJSON* object) {
    // Null is what message returns when memory runs out; the message is skipped, and builders can
    // pass it on unchecked.
    if (!object) return;
    char* text = cJSON_PrintUnformatted(object);
    cJSON_Delete(object);
    if (!text) return;
    std::string line(text);
    cJSON_free(text);
    // Ends the message. cJSON escapes line breaks inside strings, so the text before it holds
    // none.
    line.push_back('\n');
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_ach.fd < 0) return;
    if (!psx_local_socket_send(g_ach.fd, line.data(), line.size())) close_socket_locked();
}

cJSON* message(const char* type) {
    cJSON* object = cJSON_CreateObject();
    if (object) cJSON_AddStringToObject(object, "t", type);
    return object;
}

// A JSON number is a double here, which holds every u32 exactly.
void add_number(cJSON* object, const char* name, double value) {
    if (object) cJSON_AddNumberToObject(object, name, value);
}

void send_with_id_frame(const char* type, u32 id) {
    cJSON* m = message(type);
    add_number(m, "id", id);
    add_number(m, "frame", static_cast<double>(g_ach.frame));
    send_object(m);
}

// member tells the kinds apart, "id" for an achievement and "board" for a leaderboard; with both
// pointers null only the reason goes out.
void send_broken(const char* member, const u32* id, const char* why) {
    cJSON* m = message("broken");
    if (member && id) add_number(m, member, *id);
    if (why && m) cJSON_AddStringToObject(m, "why", why);
    send_object(m);
}

void send_native_list() {
    cJSON* m = message("native_list");
    if (!m) return;
    // send_object frees what it is given, so the kept list goes out as a deep copy and can be sent
    // again once it grows.
    cJSON* list = g_ach.natives ? cJSON_Duplicate(g_ach.natives, 1) : cJSON_CreateArray();
    if (list) cJSON_AddItemToObject(m, "achievements", list);
    send_object(m);
    g_ach.natives_waiting = false;
}

// Leaves an empty runtime, from which both a start and each new list build. Clearing presence lets
// the next text go out even if it equals the last one; presence_frame stays, so a new list does
// not restart the wait between texts.
void reset_runtime() {
    if (g_ach.runtime_ready) rc_runtime_destroy(&g_ach.runtime);
    rc_runtime_init(&g_ach.runtime);
    g_ach.presence[0] = '\0';
    g_ach.runtime_ready = 1;
    g_ach.active_achievements = 0;
    g_ach.active_lboards = 0;
    g_ach.presence_active = 0;
}

// A JSON number as a u32: integral and in range only.
bool json_u32(const cJSON* item, u32* out) {
    if (!cJSON_IsNumber(item)) return false;
    const double v = item->valuedouble;
    // Tested before the cast, which is undefined out of range: 4294967295 passes, while -1, 1.5
    // and 4294967296 are refused.
    if (!std::isfinite(v) || v < 0.0 || v > 4294967295.0 || std::floor(v) != v) return false;
    *out = static_cast<u32>(v);
    return true;
}

// The text belongs to the object and dies with it; null for a missing member or one of another
// type.
const char* json_string(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : nullptr;
}

// rcheevos reads values of 1, 2 or 4 bytes, little-endian, through the byte reader.
unsigned runtime_peek(unsigned address, unsigned num_bytes, void*) {
    if (!g_ach.read_memory || num_bytes == 0 || num_bytes > 4) return 0;
    u8 bytes[4] = {};
    // A short read counts as a failed one, and the rule sees 0.
    if (g_ach.read_memory(address, bytes, num_bytes, g_ach.read_user) != num_bytes) return 0;
    unsigned value = 0;
    // Works from the highest byte down: bytes 34 12 give 0x12, then 0x1234.
    for (unsigned i = num_bytes; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

void runtime_event(const rc_runtime_event_t* event) {
    switch (event->type) {
        case RC_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED:
            send_with_id_frame("unlock", event->id);
            if (g_ach.on_unlock) g_ach.on_unlock(event->id, g_ach.unlock_user);
            g_ach.triggered.push_back(event->id);
            break;
        case RC_RUNTIME_EVENT_LBOARD_STARTED: send_with_id_frame("lboard_start", event->id); break;
        case RC_RUNTIME_EVENT_LBOARD_CANCELED: send_with_id_frame("lboard_cancel", event->id); break;
        case RC_RUNTIME_EVENT_LBOARD_TRIGGERED: {
            cJSON* m = message("lboard");
            add_number(m, "id", event->id);
            add_number(m, "value", event->value);
            add_number(m, "frame", static_cast<double>(g_ach.frame));
            send_object(m);
            break;
        }
        case RC_RUNTIME_EVENT_ACHIEVEMENT_DISABLED: send_broken("id", &event->id, nullptr); break;
        case RC_RUNTIME_EVENT_LBOARD_DISABLED: send_broken("board", &event->id, nullptr); break;
        case RC_RUNTIME_EVENT_ACHIEVEMENT_PROGRESS_UPDATED: {
            unsigned value = 0, target = 0;
            // A target of 0 leaves nothing to measure progress against, so no message goes out.
            if (!rc_runtime_get_achievement_measured(&g_ach.runtime, event->id, &value, &target) || target == 0) break;
            cJSON* m = message("progress");
            add_number(m, "id", event->id);
            add_number(m, "value", value);
            add_number(m, "target", target);
            send_object(m);
            break;
        }
        default: break;
    }
}

// Replaces the whole rule set, even when the new list is empty. Entries without a usable id or
// rule text are passed over in silence, while a rule rcheevos cannot parse is reported and left
// out. The result counts achievements alone; leaderboards and presence are left in g_ach for the
// caller.
int load_list(const cJSON* list) {
    reset_runtime();
    std::vector<u32> unlocked;
    const cJSON* item = nullptr;
    // Gathered first, wherever the JSON has them, because they decide which achievements are left
    // out. A missing member gives an empty loop.
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(list, "unlocked")) {
        u32 id = 0;
        if (json_u32(item, &id)) unlocked.push_back(id);
    }
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(list, "achievements")) {
        u32 id = 0;
        const char* trigger = json_string(item, "trigger");
        if (!json_u32(cJSON_GetObjectItemCaseSensitive(item, "id"), &id) || !trigger || !*trigger) continue;
        bool done = false;
        for (u32 u : unlocked) done = done || u == id;
        if (done) continue;
        if (rc_runtime_activate_achievement(&g_ach.runtime, id, trigger, nullptr, 0) == RC_OK)
            ++g_ach.active_achievements;
        else
            send_broken("id", &id, "rule didn't parse");
    }
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(list, "leaderboards")) {
        u32 id = 0;
        if (!json_u32(cJSON_GetObjectItemCaseSensitive(item, "id"), &id)) continue;
        std::string definition;
        // A ready "mem" string wins over the four parts. Without it all four are needed, and they
        // are joined into the same STA, CAN, SUB, VAL form.
        if (const char* mem = json_string(item, "mem"); mem && *mem) {
            definition = mem;
        } else {
            const char* start = json_string(item, "start");
            const char* cancel = json_string(item, "cancel");
            const char* submit = json_string(item, "submit");
            const char* value = json_string(item, "value");
            if (!start || !cancel || !submit || !value) continue;
            definition = std::string("STA:") + start + "::CAN:" + cancel + "::SUB:" + submit + "::VAL:" + value;
        }
        if (rc_runtime_activate_lboard(&g_ach.runtime, id, definition.c_str(), nullptr, 0) == RC_OK)
            ++g_ach.active_lboards;
        else
            send_broken("board", &id, "leaderboard didn't parse");
    }
    if (const char* script = json_string(list, "rich_presence"); script && *script) {
        if (rc_runtime_activate_richpresence(&g_ach.runtime, script, nullptr, 0) == RC_OK)
            g_ach.presence_active = 1;
        else
            send_broken(nullptr, nullptr, "rich presence didn't parse");
    }
    return g_ach.active_achievements;
}

// A malformed request or a failed read is still answered, with empty hex, and seq is echoed so the
// host can match the reply. Without a reader there is no answer.
void answer_peek(const cJSON* request) {
    if (!g_ach.read_memory) return;
    u32 size = 16;
    if (const cJSON* s = cJSON_GetObjectItemCaseSensitive(request, "size"); cJSON_IsNumber(s)) {
        const double v = s->valuedouble;
        // The cap keeps size within bytes[256]: 1000 and -1 both become 256.
        size = v >= 0.0 && v <= 256.0 ? static_cast<u32>(v) : 256u;  // negative sizes are huge unsigned ones
    }
    std::string hex;
    u32 address = 0;
    if (json_u32(cJSON_GetObjectItemCaseSensitive(request, "address"), &address) && size > 0) {
        u8 bytes[256];
        if (g_ach.read_memory(address, bytes, size, g_ach.read_user) == size) {
            static const char k_digits[] = "0123456789abcdef";
            for (u32 i = 0; i < size; ++i) {
                hex.push_back(k_digits[bytes[i] >> 4]);
                hex.push_back(k_digits[bytes[i] & 15]);
            }
        }
    }
    cJSON* m = message("mem");
    if (const cJSON* seq = cJSON_GetObjectItemCaseSensitive(request, "seq"); cJSON_IsNumber(seq))
        add_number(m, "seq", seq->valuedouble);
    if (m) cJSON_AddStringToObject(m, "hex", hex.c_str());
    send_object(m);
}

// The line has no terminating zero, hence the length. Whatever is not an object with a string "t",
// or has a type not listed below, is dropped without a reply.
void handle_line(const char* text, size_t length) {
    cJSON* object = cJSON_ParseWithLength(text, length);
    if (!object) return;
    const char* type = json_string(object, "t");
    if (!cJSON_IsObject(object) || !type) {
        cJSON_Delete(object);
        return;
    }
    if (std::strcmp(type, "list") == 0) {
        // Failed rules are reported from inside load_list, so the host gets its "broken" lines
        // before "list_ok".
        const int rules = load_list(object);
        cJSON* m = message("list_ok");
        add_number(m, "rules", rules);
        add_number(m, "boards", g_ach.active_lboards);
        if (m) cJSON_AddBoolToObject(m, "presence", g_ach.presence_active != 0);
        send_object(m);
    } else if (std::strcmp(type, "quiet") == 0) {
        g_ach.quiet = 1;
    } else if (std::strcmp(type, "peek") == 0) {
        answer_peek(object);
    }
    cJSON_Delete(object);
}

void receive_messages() {
    char chunk[k_read_chunk];
    // The socket and the buffer are tested again each round, because a reply that fails to go out
    // closes the connection.
    for (int round = 0; round < k_read_rounds && g_ach.fd >= 0 && g_ach.receive; ++round) {
        long n = 0;
        {
            // Held for the read alone: handle_line may answer through send_object, which takes the
            // same lock and would deadlock.
            std::lock_guard<std::mutex> hold(g_lock);
            if (g_ach.fd < 0) return;
            n = psx_local_socket_receive(g_ach.fd, chunk, sizeof chunk);
            if (n < 0) close_socket_locked();
        }
        // 0 means nothing more is waiting; below 0 the connection has just been closed.
        if (n <= 0) return;
        const size_t got = static_cast<size_t>(n);
        if (g_ach.receive_fill + got > k_receive_capacity) {
            if (!s_overflow_logged) {
                std::fputs("halcyne: achievement host sent over 256 KiB without a line break; dropped\n", stderr);
                s_overflow_logged = true;
            }
            // What still arrives of the overlong line is then taken as a line of its own and
            // dropped when it does not parse.
            g_ach.receive_fill = 0;
            continue;
        }
        char* buffer = g_ach.receive.get();
        std::memcpy(buffer + g_ach.receive_fill, chunk, got);
        g_ach.receive_fill += got;
        size_t start = 0;
        // The older bytes hold no line break, so the search starts at the new ones. With 10 held
        // and 20 read, a break at index 14 hands over bytes 0 to 13, and the 15 bytes after it
        // move to the front.
        for (size_t i = g_ach.receive_fill - got; i < g_ach.receive_fill; ++i) {
            if (buffer[i] != '\n') continue;
            handle_line(buffer + start, i - start);
            start = i + 1;
            if (!g_ach.receive) return;  // shut down while handling
        }
        if (start > 0) {
            std::memmove(buffer, buffer + start, g_ach.receive_fill - start);
            g_ach.receive_fill -= start;
        }
    }
}

}  // namespace

// Read when the hello is built, so it has to come before rl_ach_init. Texts are cut to 95 and 47
// characters; null empties a field, which the hello then leaves out.
void rl_ach_set_info(const char* game_id, const char* version) {
    copy_cut(g_ach.game_id, sizeof g_ach.game_id, game_id);
    copy_cut(g_ach.version, sizeof g_ach.version, version);
}

int rl_ach_init(const char* console, RlAchReadMemory read_memory, void* user) {
    const char* session = psx_env_str("RL_SESSION");
    // A second start neither reconnects nor changes the reader; rl_ach_shutdown has to come first.
    if (g_ach.initialised) return connected() ? 1 : 0;
    // Set before the connection is tried, so a start without a host still counts frames and
    // evaluates rules.
    g_ach.initialised = 1;
    g_ach.fd = -1;
    g_ach.read_memory = read_memory;
    g_ach.read_user = user;
    copy_cut(g_ach.console, sizeof g_ach.console, console);
    reset_runtime();
    if (!session || !*session) return 0;
    const std::string path = psx_local_socket_path(session, psx_env_str("XDG_RUNTIME_DIR"));
    const int fd = path.empty() ? -1 : psx_local_socket_connect(path, k_connect_attempts, k_connect_wait_ms,
                                                                k_send_timeout_ms);
    if (fd < 0) return 0;
    g_ach.receive.reset(new (std::nothrow) char[k_receive_capacity]);
    g_ach.receive_fill = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_ach.fd = fd;
        // Without a buffer no host line could be taken in, so the socket is given up and the
        // client goes on as if there were no host.
        if (!g_ach.receive) {
            close_socket_locked();
            return 0;
        }
    }
    cJSON* hello = message("hello");
    add_number(hello, "sdk", 1);
    if (hello) {
        cJSON_AddStringToObject(hello, "console", g_ach.console);
        cJSON_AddBoolToObject(hello, "memory", read_memory != nullptr);
        if (g_ach.game_id[0]) cJSON_AddStringToObject(hello, "game", g_ach.game_id);
        if (g_ach.version[0]) cJSON_AddStringToObject(hello, "version", g_ach.version);
    }
    send_object(hello);
    if (g_ach.natives_waiting) send_native_list();
    return connected() ? 1 : 0;
}

// The count rises first, so the first frame is 1 and all messages of this call that carry a frame
// agree. Host lines come before the evaluation, so a list takes effect in the frame that reads it.
void rl_ach_frame() {
    if (!g_ach.initialised) return;
    ++g_ach.frame;
    receive_messages();
    if (g_ach.natives_waiting && connected()) send_native_list();
    // Presence alone also needs the pass, because rc_runtime_do_frame updates the script's values
    // too.
    if ((g_ach.active_achievements > 0 || g_ach.active_lboards > 0 || g_ach.presence_active) && g_ach.read_memory) {
        g_ach.triggered.clear();
        rc_runtime_do_frame(&g_ach.runtime, runtime_event, runtime_peek, nullptr, nullptr);
        // Deactivated after the evaluation pass, which still walks the runtime's table.
        for (u32 id : g_ach.triggered) {
            rc_runtime_deactivate_achievement(&g_ach.runtime, id);
            if (g_ach.active_achievements > 0) --g_ach.active_achievements;
        }
        g_ach.triggered.clear();
    }
    // Counted from 0 after a start, so the script's first text is due on frame 300. The mark moves
    // at each look, whether or not the text changed.
    if (g_ach.presence_active && g_ach.read_memory && g_ach.frame - g_ach.presence_frame >= k_presence_interval) {
        g_ach.presence_frame = g_ach.frame;
        char text[256] = {};
        if (rc_runtime_get_richpresence(&g_ach.runtime, text, sizeof text, runtime_peek, nullptr, nullptr) > 0 &&
            text[0] && std::strncmp(text, g_ach.presence, 255) != 0) {
            copy_cut(g_ach.presence, sizeof g_ach.presence, text);
            cJSON* m = message("presence");
            if (m) cJSON_AddStringToObject(m, "text", g_ach.presence);
            send_object(m);
        }
    }
}

void rl_ach_event(const char* name) {
    if (!g_ach.initialised || !name) return;
    cJSON* m = message("event");
    if (m) cJSON_AddStringToObject(m, "name", name);
    add_number(m, "frame", static_cast<double>(g_ach.frame));
    send_object(m);
}

void rl_ach_save_loaded() {
    if (!g_ach.initialised) return;
    cJSON* m = message("save_loaded");
    add_number(m, "frame", static_cast<double>(g_ach.frame));
    send_object(m);
}

void rl_ach_casual(const char* reason) {
    if (!g_ach.initialised) return;
    cJSON* m = message("casual");
    if (m) cJSON_AddStringToObject(m, "reason", reason ? reason : "");
    send_object(m);
}

void rl_ach_lboard(u32 id, i32 value) {
    if (!g_ach.initialised) return;
    cJSON* m = message("lboard");
    add_number(m, "id", id);
    add_number(m, "value", value);
    add_number(m, "frame", static_cast<double>(g_ach.frame));
    send_object(m);
}

// Goes out at once, without the wait of the script's text. Only the 255 characters the buffer
// keeps are compared, so a longer text is not sent again on each call.
void rl_ach_presence(const char* text) {
    if (!g_ach.initialised || !text || std::strncmp(text, g_ach.presence, 255) == 0) return;
    copy_cut(g_ach.presence, sizeof g_ach.presence, text);
    cJSON* m = message("presence");
    if (m) cJSON_AddStringToObject(m, "text", g_ach.presence);
    send_object(m);
}

// May be called before rl_ach_init. While connected, each call sends the whole list again, so a
// second definition sends both. An id given twice is listed twice.
void rl_ach_native_define(u32 id, const char* title, const char* description, i32 gamerscore) {
    if (!g_ach.natives) g_ach.natives = cJSON_CreateArray();
    cJSON* item = cJSON_CreateObject();
    if (!g_ach.natives || !item) {
        cJSON_Delete(item);
        return;
    }
    cJSON_AddNumberToObject(item, "id", id);
    cJSON_AddStringToObject(item, "title", title ? title : "");
    cJSON_AddStringToObject(item, "description", description ? description : "");
    cJSON_AddNumberToObject(item, "gamerscore", gamerscore);
    // The array owns the item from here, and rl_ach_shutdown frees both.
    cJSON_AddItemToArray(g_ach.natives, item);
    g_ach.natives_waiting = true;
    if (connected()) send_native_list();
}

// The callback runs with or without a host, as for a triggered achievement. Nothing is remembered,
// so two calls report twice.
void rl_ach_native(u32 id) {
    if (!g_ach.initialised) return;
    send_with_id_frame("native", id);
    if (g_ach.on_unlock) g_ach.on_unlock(id, g_ach.unlock_user);
}

// Marked "earlier" and sent without a frame; unlike rl_ach_native it does not run the unlock
// callback.
void rl_ach_native_earlier(u32 id) {
    if (!g_ach.initialised) return;
    cJSON* m = message("native");
    add_number(m, "id", id);
    if (m) cJSON_AddBoolToObject(m, "earlier", 1);
    send_object(m);
}

// Kept across rl_ach_shutdown, so user has to stay valid until the callback is replaced or
// cleared.
void rl_ach_on_unlock(RlAchUnlockCallback callback, void* user) {
    g_ach.on_unlock = callback;
    g_ach.unlock_user = user;
}

int rl_ach_quiet_toasts() { return g_ach.quiet ? 1 : 0; }

int rl_ach_connected() { return connected() ? 1 : 0; }

// Rules loaded before rl_ach_init are lost, since it resets the runtime. Text that is no JSON
// object leaves the loaded rules in place.
int rl_ach_load_list(const char* json) {
    if (!json) return 0;
    cJSON* object = cJSON_Parse(json);
    if (!cJSON_IsObject(object)) {
        cJSON_Delete(object);
        return 0;
    }
    const int rules = load_list(object);
    cJSON_Delete(object);
    return rules;
}

// Needed before another rl_ach_init can connect or take a new reader. Native definitions are freed
// as well and have to be made again.
void rl_ach_shutdown() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        close_socket_locked();
    }
    if (g_ach.runtime_ready) rc_runtime_destroy(&g_ach.runtime);
    // Keeps the next reset_runtime from destroying the same runtime twice.
    g_ach.runtime_ready = 0;
    cJSON_Delete(g_ach.natives);
    g_ach.natives = nullptr;
    g_ach.receive.reset();
    g_ach.receive_fill = 0;
    g_ach.natives_waiting = false;
    g_ach.initialised = 0;
    g_ach.active_achievements = g_ach.active_lboards = 0;
    g_ach.presence_active = 0;
    g_ach.presence[0] = '\0';
    g_ach.presence_frame = 0;
    g_ach.read_memory = nullptr;
    g_ach.read_user = nullptr;
    g_ach.frame = 0;
    g_ach.quiet = 0;
    g_ach.console[0] = '\0';
}
