// The netplay host's table and the records it fills. No host of this edition hands the launcher
// one, so every screen behind it stays dormant; the layouts are still fixed, since a host built
// apart from the launcher fills them. Texts are NUL-terminated UTF-8 within their arrays; the
// launcher zeroes a record before it asks the host to fill one.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct RecompLauncherCSettings;

// One lobby of the list.
struct LobbyRow {
    char lobby_id[40];  // "lan:" and the host address for a LAN / Direct IP lobby
    char name[160];
    i32 players;
    i32 max_players;  // 1 or less: the launcher asks the room maximum itself
    i32 locked;
    i32 latency_ms;  // negative: unknown
    i32 kind;        // 1 two linked consoles, four players
    char country[4];
    i32 spectators_allowed;
    i32 spectator_seats;
    i32 spectators;
    i32 latency_estimated;
};

// One player on the lobby server for this game.
struct OnlinePlayer {
    char name[64];
    char account_id[40];  // empty for a signed-out player
    char country[4];
    char lobby_name[64];
    i32 in_lobby;
    i32 hosting;
    i32 is_self;
};

// An address a hosted lobby can be reached at.
struct HostAddress {
    char address[64];
    char label[64];
};

struct AutomatchQueue {
    char key[48];  // passed back to `automatch_join`
    char name[64];
    char description[128];
    char release[52];
};

// The opponent the matchmaker offers.
struct MatchInfo {
    char opponent_name[64];
    char opponent_handle[64];
    char country[4];
    char queue_name[64];
    i32 latency_ms;  // negative: unknown
    i32 auto_decline_seconds;
};

// One member of the current lobby: a seated player or a spectator.
struct RecompLauncherCNetplayMember {
    i32 position;   // seat 0..7, or the spectator base plus the spectator's row
    char name[64];  // empty: the seat is free
    char account_id[40];
    i32 has_game;
    i32 is_host;
    i32 latency_ms;
    i32 is_self;
    i32 bios_reported;
    i32 has_scph_bios;  // the member has a proprietary SCPH-1001 BIOS dump
    i32 uses_dazedude;
    i32 is_spectator;
    i32 card_capable;
    i32 has_card;
    i32 card_offered;
    char country[4];
    i32 mods_reported;
    i32 missing_mods;
    i32 missing_files;
    char missing_file_keys[256];  // "package/feature" keys joined by ";"
};

// One package of the lobby's mod plan.
struct RecompLauncherCNetplayPlanEntry {
    char package_id[96];
    char version[32];
    char display_name[64];
    i32 installed;
    char status[96];  // why the entry is unusable here; empty when fine
    i32 built_in;
    u8 reserved[4];
    char host_runs[192];  // lines naming what the host runs of the package
    char features[192];   // enabled feature ids joined by ","
};

// One line of a lobby or server chat.
struct RecompLauncherCNetplayChat {
    char sender_name[64];
    char message_id[40];
    char sender_account_id[40];
    char text[256];
    i32 from_me;
    i32 system;
    i32 sequence;
};

// A launch the host settled. The launcher reads only `valid`, `seat` and `session`; the rest is
// the host's description of the session, copied or cleared whole.
struct RecompLauncherCNetplayLaunch {
    i32 valid;  // 0: no launch
    i32 seat;   // 0-based
    i32 slots;
    i32 input_player;
    i32 delay;
    i32 prediction;
    i32 force_relay;
    u32 seat_mask;
    u32 flags;
    char bind[64];
    u8 reserved_a[40];
    u32 session;
    char peer[64];
    u8 reserved_b[40];
};

// The netplay host's table. Word 0 is the host's own word, passed first to every call; words 1 to
// 124 are the operations in this order, any of which may be null (the caller then does less).
// Calls come from the launcher's main thread while it draws and must not block. A text the host
// returns is read before the table is called again; texts passed in live only for the call.
struct RecompLauncherCNetplayCallbacks {
    void* user;
    const char* (*lobby_server_address)(void* user);                // 1
    void (*set_lobby_server_address)(void* user, const char* url);  // 2
    void (*connect)(void* user);                                    // 3
    int (*is_connected)(void* user);                                // 4
    void (*pump)(void* user);                                       // 5
    void (*set_player_name)(void* user, const char* name);          // 6
    const char* (*saved_player_name)(void* user);                   // 7
    void (*request_lobby_list)(void* user);                         // 8
    int (*lobby_count)(void* user);                                 // 9
    int (*lobby_get)(void* user, int index, LobbyRow* out);         // 10
    int (*local_address)(void* user, char* out, size_t capacity);   // 11
    int (*public_ip)(void* user, char* out, size_t capacity);       // 12
    int (*host_lobby)(void* user, const char* name, const char* endpoint, const char* password,
                      const RecompLauncherCSettings* settings, int lan_only, int players);             // 13
    int (*join_lobby)(void* user, const LobbyRow* row, const char* password, const char* guest_bind);  // 14
    void (*leave_lobby)(void* user, int zero);                                                         // 15
    int (*in_lobby)(void* user);                                                                       // 16
    int (*is_host)(void* user);                                                                        // 17
    int (*member_count)(void* user);                                                                   // 18
    int (*member_get)(void* user, int index, RecompLauncherCNetplayMember* out);                       // 19
    int (*move_member)(void* user, int from, int to);                                                  // 20
    const void* reserved_21;
    const void* reserved_22;
    void (*set_mods_ready)(void* user, int ready);                            // 23
    int (*start_match)(void* user, const RecompLauncherCSettings* settings);  // 24
    int (*launch_ready)(void* user);                                          // 25
    void (*launch_ack)(void* user);                                           // 26
    int (*launch_get)(void* user, RecompLauncherCNetplayLaunch* out);         // 27: does not consume
    int (*host_address_get)(void* user, int index, HostAddress* out);         // 28
    void (*kick_member)(void* user, int position);                            // 29
    const char* (*last_error)(void* user);                                    // 30
    void (*clear_last_error)(void* user);                                     // 31
    int (*input_delay)(void* user);                                           // 32
    void (*set_input_delay)(void* user, int frames);                          // 33
    int (*flag_a)(void* user);                                                // 34
    const void* reserved_35;
    int (*room_max_players)(void* user);  // 36
    int (*flag_b)(void* user);            // 37
    const void* reserved_38;
    int (*rollback_enabled)(void* user);                   // 39
    void (*set_rollback_enabled)(void* user, u8 enabled);  // 40
    int (*input_prediction)(void* user);                   // 41
    void (*set_input_prediction)(void* user, int frames);  // 42
    int (*multitap_analog)(void* user);                    // 43
    void (*set_multitap_analog)(void* user, u8 on);        // 44
    int (*is_connecting)(void* user);                      // 45
    const void* reserved_46;
    const void* reserved_47;
    const void* reserved_48;
    const void* reserved_49;
    void (*cancel_downloads)(void* user);                                          // 50
    int (*download_progress)(void* user);                                          // 51
    int (*transfer_error)(void* user, char* out, size_t capacity);                 // 52
    int (*link_mode)(void* user);                                                  // 53
    int (*room_layout)(void* user);                                                // 54
    void (*set_room_layout)(void* user, int layout);                               // 55
    void (*mods_changed)(void* user);                                              // 56
    int (*plan_count)(void* user);                                                 // 57
    int (*plan_get)(void* user, int index, RecompLauncherCNetplayPlanEntry* out);  // 58
    int (*plan_unavailable_count)(void* user);                                     // 59
    int (*download_all)(void* user);                                               // 60
    int (*downloads_supported)(void* user);                                        // 61
    int (*download_mod)(void* user, int index);                                    // 62
    int (*mod_download_progress)(void* user, int index);                           // 63
    int (*request_seat)(void* user, int position);                                 // 64
    int (*request_swap)(void* user, int position);                                 // 65
    int (*incoming_swap)(void* user, char* name, size_t capacity, i32* position);  // 66
    void (*answer_swap)(void* user, int accept);                                   // 67
    int (*swap_status)(void* user);                                                // 68
    void (*clear_swap_status)(void* user);                                         // 69
    int (*spectators_allowed)(void* user);                                         // 70
    void (*set_spectators_allowed)(void* user, u8 allowed);                        // 71
    int (*spectators_supported)(void* user);                                       // 72
    int (*spectator_slots)(void* user);                                            // 73
    const void* reserved_74;
    const void* reserved_75;
    int (*spectator_base)(void* user, int zero);                                     // 76
    void (*set_card_offer)(void* user, int has_card, int offer);                     // 77
    int (*guest_cards_allowed)(void* user);                                          // 78
    void (*set_guest_cards_allowed)(void* user, u8 allowed);                         // 79
    int (*chat_send)(void* user, const char* text);                                  // 80
    int (*chat_count)(void* user);                                                   // 81
    int (*chat_get)(void* user, int index, RecompLauncherCNetplayChat* out);         // 82
    int (*host_may_spectate)(void* user);                                            // 83
    int (*online_count)(void* user);                                                 // 84
    int (*online_get)(void* user, int index, OnlinePlayer* out);                     // 85
    int (*server_chat_send)(void* user, const char* text);                           // 86
    int (*server_chat_count)(void* user);                                            // 87
    int (*server_chat_get)(void* user, int index, RecompLauncherCNetplayChat* out);  // 88
    int (*name_rejected)(void* user, const char* name);                              // 89
    int (*signin_available)(void* user);                                             // 90
    int (*signin_start)(void* user);                                                 // 91
    int (*signin_state)(void* user);                           // 92: 0 signed out, 1 waiting, 2 signed in, 3 failed
    const char* (*signed_in_name)(void* user);                 // 93
    const char* (*account_handle)(void* user);                 // 94
    const char* (*signin_error)(void* user);                   // 95
    void (*sign_out)(void* user);                              // 96
    int (*display_name_submit)(void* user, const char* name);  // 97
    int (*report_message)(void* user, const char* const* message_ids, int count, const char* reason,
                          const char* note);                                 // 98
    void (*set_block_list)(void* user, const char* account_ids);             // 99
    void (*set_list_scope)(void* user, int scope);                           // 100: 1 LAN, 2 online
    int (*automatch_supported)(void* user);                                  // 101
    int (*automatch_queue_count)(void* user);                                // 102
    int (*automatch_queue_get)(void* user, int index, AutomatchQueue* out);  // 103
    int (*automatch_join)(void* user, const char* key);                      // 104
    void (*automatch_leave)(void* user);                                     // 105
    int (*automatch_state)(void* user);                                      // 106
    int (*automatch_queue_seconds)(void* user);                              // 107
    int (*automatch_waiting)(void* user);                                    // 108
    int (*match_info)(void* user, MatchInfo* out);                           // 109
    void (*match_respond)(void* user, int accept);                           // 110
    const char* (*automatch_message)(void* user);                            // 111
    int (*connection_type_count)(void* user);                                // 112
    const char* (*connection_type_get)(void* user, int index, i32* id);      // 113
    int (*connection_type_current)(void* user);                              // 114
    void (*set_connection_type)(void* user, i32 id);                         // 115
    int (*room_player_limit)(void* user, int lan, int game_max);             // 116: game_max 0 when the game has none
    int (*rollback_allowed)(void* user, int players);                        // 117: -1 unknown
    int (*ingest_launch_record)(void* user, const char* text, char* error, size_t capacity);  // 118: 0 accepted
    const void* reserved_119;
    void (*apply_saved_flag_2)(void* user, int one);             // 120
    int (*match_relay)(void* user, char* out, size_t capacity);  // 121
    void (*set_local_ready)(void* user, u8 can_launch);          // 122
    int (*relay_hint)(void* user, int zero);                     // 123
    void (*apply_saved_flag_1)(void* user, int one);             // 124
};

// A host built apart from the launcher fills these: they must not move (x86-64).
static_assert(sizeof(LobbyRow) == 240);
static_assert(offsetof(LobbyRow, country) == 220);
static_assert(sizeof(OnlinePlayer) == 184);
static_assert(sizeof(HostAddress) == 128);
static_assert(sizeof(AutomatchQueue) == 292);
static_assert(sizeof(MatchInfo) == 204);
static_assert(offsetof(RecompLauncherCNetplayMember, position) == 0);
static_assert(offsetof(RecompLauncherCNetplayMember, name) == 4);
static_assert(offsetof(RecompLauncherCNetplayMember, account_id) == 68);
static_assert(offsetof(RecompLauncherCNetplayMember, has_game) == 108);
static_assert(offsetof(RecompLauncherCNetplayMember, is_host) == 112);
static_assert(offsetof(RecompLauncherCNetplayMember, latency_ms) == 116);
static_assert(offsetof(RecompLauncherCNetplayMember, is_self) == 120);
static_assert(offsetof(RecompLauncherCNetplayMember, bios_reported) == 124);
static_assert(offsetof(RecompLauncherCNetplayMember, has_scph_bios) == 128);
static_assert(offsetof(RecompLauncherCNetplayMember, uses_dazedude) == 132);
static_assert(offsetof(RecompLauncherCNetplayMember, is_spectator) == 136);
static_assert(offsetof(RecompLauncherCNetplayMember, card_capable) == 140);
static_assert(offsetof(RecompLauncherCNetplayMember, has_card) == 144);
static_assert(offsetof(RecompLauncherCNetplayMember, card_offered) == 148);
static_assert(offsetof(RecompLauncherCNetplayMember, country) == 152);
static_assert(offsetof(RecompLauncherCNetplayMember, mods_reported) == 156);
static_assert(offsetof(RecompLauncherCNetplayMember, missing_mods) == 160);
static_assert(offsetof(RecompLauncherCNetplayMember, missing_files) == 164);
static_assert(offsetof(RecompLauncherCNetplayMember, missing_file_keys) == 168);
static_assert(sizeof(RecompLauncherCNetplayMember) == 424);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, package_id) == 0);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, version) == 96);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, display_name) == 128);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, installed) == 192);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, status) == 196);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, built_in) == 292);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, host_runs) == 300);
static_assert(offsetof(RecompLauncherCNetplayPlanEntry, features) == 492);
static_assert(sizeof(RecompLauncherCNetplayPlanEntry) == 684);
static_assert(offsetof(RecompLauncherCNetplayChat, text) == 144);
static_assert(offsetof(RecompLauncherCNetplayChat, sequence) == 408);
static_assert(sizeof(RecompLauncherCNetplayChat) == 412);
static_assert(offsetof(RecompLauncherCNetplayLaunch, valid) == 0);
static_assert(offsetof(RecompLauncherCNetplayLaunch, seat) == 4);
static_assert(offsetof(RecompLauncherCNetplayLaunch, session) == 140);
static_assert(sizeof(RecompLauncherCNetplayLaunch) == 248);
constexpr int k_netplay_table_words = 125;
static_assert(sizeof(RecompLauncherCNetplayCallbacks) == k_netplay_table_words * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_server_address) == 1 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, move_member) == 20 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, launch_get) == 27 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, last_error) == 30 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, room_max_players) == 36 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, cancel_downloads) == 50 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, spectator_base) == 76 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_block_list) == 99 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, ingest_launch_record) == 118 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, relay_hint) == 123 * sizeof(void*));
static_assert(offsetof(RecompLauncherCNetplayCallbacks, apply_saved_flag_1) == 124 * sizeof(void*));
