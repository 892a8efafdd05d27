// The netplay screens' dealings with people: the "Player Name" modal (display name and sign-in),
// the context menu on another player's name, the "Report Message" modal and the "Ignored &
// Blocked" list. Dormant: they draw only with the host's netplay table.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The report reasons in the order of the reason combo: the code sent, the label shown.
struct NetplayReportReason {
    const char* code;
    const char* label;
};
extern const NetplayReportReason kReasons[7];

// Opens the popup while its flag stands and closes it once the flag is cleared; false when the
// popup is not shown this frame. A width above 0 holds the popup to it, else it fits its contents.
// With `close` the popup has a close button, which clears `*close`.
bool np_begin_modal(const char* title, bool open, float width = 0.0f, bool* close = nullptr);

// The signed-in name when signed in, else the typed player name; never null.
const char* np_effective_name(const LauncherModel* m);

void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme& theme);
// The right-click menu of the item drawn last; `message_id` is null outside a chat line.
void np_player_menu(LauncherModel* m, const LauncherTheme& theme, const char* account_id, const char* name,
                    const char* message_id);
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& theme);
void draw_netplay_moderation_modal(LauncherModel* m, const LauncherTheme& theme);
// The three modals, in the launcher frame's order.
void draw_netplay_people_modals(LauncherModel* m, const LauncherTheme& theme);

// What the modals' buttons do.
void np_player_name_cancel(LauncherModel* m);
// True when the name was taken (the modal closes), false when it stays open with an error.
bool np_player_name_save(LauncherModel* m);
// True when the host took the report.
bool np_report_send(LauncherModel* m);
