// The netplay view (lobby list, players online, server chat), the netplay mode page, their
// footer and dialogs, hosting, joining and automatch, and the chat box the lobby room shares.
// Dormant: everything draws or does something only with the host's netplay table.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct RecompLauncherCNetplayChat;
struct LobbyRow;

// Where the network settings live, relative to the working folder.
extern const char* const kNpNetworkSettingsPath;

// A chat box's link to its log: send answers 0 when the text was taken; get fills a zeroed
// record and answers non-zero when it did.
struct ChatPanelIo {
    void* user;
    int (*send)(void* user, const char* text);
    int (*count)(void* user);
    int (*get)(void* user, int index, RecompLauncherCNetplayChat* out);
};

// A log above a one-line input with a Send button. `input` holds 256 bytes; `last_seen` and
// `refocus` are the caller's, kept between frames.
void draw_chat_panel(LauncherModel* m, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* heading, const char* empty_text, const char* hint, const char* send_failed,
                     char* input, int* last_seen, bool* refocus);

// The display-size combo of the netplay screens, when the host offers more than one size.
void np_display_size_combo(LauncherModel* m, const char* id);
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* description, float width,
                  bool is_online);
void np_connect_and_list(LauncherModel* m);
void np_refresh_host_ip(LauncherModel* m);
void np_save_network_settings(const LauncherModel* m);
// Reads the settings file into the model; false when it could not be opened.
bool np_load_network_settings(LauncherModel* m);
// -1 not a PlayStation game, 0 the first card cannot take part, 1 it can.
int np_local_memcard_has_card(const LauncherModel* m);
void np_try_launch(LauncherModel* m);

void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme& theme);
void np_join_selected(LauncherModel* m);
// Joins `row` with `password` and words a refusal into the status line. A null password is a
// join without asking one (sent as empty): a wrong password is then no reason to give.
void np_join_row(LauncherModel* m, const LobbyRow& row, const char* password);
void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme& theme);
void np_automatch_queue(LauncherModel* m, const char* key);
void np_copyable_readonly_input(const char* label, char* text, size_t capacity, const LauncherTheme& theme);

// The footer's "Host Lobby" action: checks, defaults, and the host modal opened.
void np_host_action(LauncherModel* m);
// True when "Create Lobby" may be pressed for this port text and advertised address.
bool np_host_port_ok(const char* port);
bool np_host_ip_ok(const char* ip);

// The host modal's error line.
const char* np_host_error_for_tests();

// Tests: forget that the settings file was read and the online card's check started.
void np_view_reset_for_tests();
