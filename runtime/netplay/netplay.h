// The netplay layer of an edition without a transport or a lobby client: the whole surface the
// rest of the program asks, answering so that every caller takes its offline path, plus the
// few live operations (launch configuration, lobby address, seat and BIOS answers). The queries
// the machine itself makes (session active, resimulation, sim tick, sticky block PC, CD bisect,
// rollback snapshot polls) are the machine's state hooks, which nobody fills in this edition.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/netplay/netplay_texts.h"
#include "runtime/savestate/start_trace.h"

// ---- Fixed answers: X(return type, name, parameters, arguments a caller may pass) ----
#define PSX_NETPLAY_ANSWERS_ZERO(X) \
    X(int, psx_netplay_is_running, (), ()) \
    X(int, psx_netplay_is_host, (), ()) \
    X(int, psx_netplay_is_spectator, (), ()) \
    X(int, psx_netplay_host_spectates, (), ()) \
    X(int, psx_netplay_peer_seats, (), ()) \
    X(int, psx_netplay_ice_failed, (), ()) \
    X(int, psx_netplay_input_player, (), ()) \
    X(int, psx_netplay_content_note, (), ()) \
    X(int, psx_netplay_seat_count, (), ()) \
    X(int, psx_netplay_sim_pad, (), ()) \
    X(int, psx_netplay_local_view, (), ()) \
    X(int, psx_netplay_local_view_shed, (), ()) \
    X(int, psx_netplay_ice_stash_from_lobby, (), ()) \
    X(int, psx_netplay_ice_stash_held, (), ()) \
    X(int, psx_netplay_needs_local_sample, (), ()) \
    X(int, psx_netplay_input_desync, (), ()) \
    X(int, psx_netplay_peer_disconnected, (), ()) \
    X(int, psx_netplay_request_save, (int), (0)) \
    X(int, psx_netplay_request_load, (int), (0)) \
    X(int, psx_netplay_in_load_barrier, (), ()) \
    X(int, psx_netplay_consume_load_apply_failed, (), ()) \
    X(int, psx_netplay_remote_lead, (), ()) \
    X(int, psx_netplay_catchup_budget, (), ()) \
    X(int, psx_netplay_resolved_through, (), ()) \
    X(int, psx_netplay_hash_confirm_through, (), ()) \
    X(int, psx_netplay_rollback_mode, (), ()) \
    X(int, np_sched_pre_admit, (), ()) \
    X(int, psx_netplay_rb_active, (), ()) \
    X(int, psx_netplay_rb_is_resimulating, (), ()) \
    X(int, psx_netplay_rb_phase, (), ()) \
    X(int, psx_netplay_rb_snap_count, (), ()) \
    X(int, psx_netplay_rb_episode_count, (), ()) \
    X(int, psx_netplay_rb_episode_target, (), ()) \
    X(u64, psx_netplay_rb_take_replay_ticks, (), ()) \
    X(int, psx_netplay_rb_replay_ticks_total, (), ()) \
    X(int, psx_netplay_rb_confirmed_frontier, (), ()) \
    X(int, psx_netplay_rb_confirmed_remaining, (), ()) \
    X(int, psx_netplay_rb_try_admit, (), ()) \
    X(int, psx_netplay_rb_load_pending, (), ()) \
    X(int, psx_netplay_rb_baseline_fork_cap, (), ()) \
    X(int, psx_netplay_rb_rtt_estimate_ms, (), ()) \
    X(int, psx_netplay_rb_top_level_resume_active, (), ()) \
    X(int, psx_netplay_rb_begin_rewind, (), ()) \
    X(int, psx_netplay_rb_tip_extend, (), ()) \
    X(int, psx_netplay_rb_tip_holding, (), ()) \
    X(int, psx_netplay_rb_tip_runway, (), ()) \
    X(int, psx_netplay_rb_tip_hold_invent_slack, (), ()) \
    X(int, psx_netplay_rb_tip_hold_rereplay_pending, (), ()) \
    X(int, psx_netplay_rb_tip_hold_rereplay_from, (), ()) \
    X(int, psx_netplay_rb_rewind_suppressed, (), ()) \
    X(int, psx_netplay_rb_lockstep_no_invent, (), ()) \
    X(int, psx_netplay_rb_ignore_peer_frame_commit, (), ()) \
    X(int, psx_netplay_rb_abort_resim_core_mismatch, (), ()) \
    X(int, psx_netplay_rb_take_promote_sweep, (), ()) \
    X(int, psx_netplay_rb_fmv_defer_rewind, (), ()) \
    X(int, psx_netplay_rb_fmv_media_active, (), ()) \
    X(int, psx_netplay_rb_fmv_settle_active, (), ()) \
    X(int, psx_netplay_rb_fmv_desync_hold, (), ()) \
    X(int, psx_netplay_rb_fmv_episode_unsafe, (), ()) \
    X(int, psx_netplay_rb_fmv_unlock_grace_active, (), ()) \
    X(int, psx_netplay_rb_post_fmv_heal_eligible, (), ()) \
    X(int, psx_netplay_rb_media_kf_probe_match, (), ()) \
    X(int, psx_netplay_rb_media_kf_on_ready, (), ()) \
    X(int, psx_netplay_rb_media_kf_busy, (), ()) \
    X(int, psx_netplay_rb_boot_dig0_gate, (), ()) \
    X(int, psx_netplay_rb_boot_dig0_mismatch_since_ms, (), ()) \
    X(int, psx_lobby_connected, (), ()) \
    X(int, psx_lobby_connecting, (), ()) \
    X(int, psx_lobby_in_lobby, (), ()) \
    X(int, psx_lobby_is_host, (), ()) \
    X(int, psx_lobby_member_is_host, (), ()) \
    X(int, psx_lobby_local_is_spectator, (), ()) \
    X(int, psx_lobby_local_ready, (), ()) \
    X(int, psx_lobby_all_ready, (), ()) \
    X(int, psx_lobby_handoff_active, (), ()) \
    X(int, psx_lobby_launch_pending, (), ()) \
    X(int, psx_lobby_list_count, (), ()) \
    X(int, psx_lobby_list_get, (), ()) \
    X(int, psx_lobby_online_count, (), ()) \
    X(int, psx_lobby_online_get, (), ()) \
    X(int, psx_lobby_member_count, (), ()) \
    X(int, psx_lobby_member_get, (), ()) \
    X(int, psx_lobby_chat_count, (), ()) \
    X(int, psx_lobby_chat_get, (), ()) \
    X(int, psx_lobby_server_chat_count, (), ()) \
    X(int, psx_lobby_server_chat_get, (), ()) \
    X(int, psx_lobby_poll_signal, (), ()) \
    X(int, psx_lobby_need_mods_count, (), ()) \
    X(int, psx_lobby_need_mods_get, (), ()) \
    X(int, psx_lobby_need_mods_can_transfer, (), ()) \
    X(int, psx_lobby_encode_match_caps, (), ()) \
    X(int, psx_lobby_decode_match_caps, (), ()) \
    X(int, psx_lobby_relay_host_pref, (), ()) \
    X(int, psx_lobby_host_relay_status, (), ()) \
    X(int, psx_lobby_relay_via_ice_pref, (), ()) \
    X(int, psx_lobby_ice_available, (), ()) \
    X(int, psx_lobby_host_ice_status, (), ()) \
    X(int, psx_lobby_ice_take_guest_agent, (), ()) \
    X(int, psx_lobby_allow_spectators_pref, (), ()) \
    X(int, psx_lobby_allow_spectators, (), ()) \
    X(int, psx_lobby_max_spectators, (), ()) \
    X(int, psx_lobby_spectator_count, (), ()) \
    X(int, psx_lobby_seat_swap_incoming, (), ()) \
    X(int, psx_lobby_seat_swap_outgoing, (), ()) \
    X(int, psx_lobby_automatch_available, (), ()) \
    X(int, psx_lobby_automatch_state, (), ()) \
    X(int, psx_lobby_automatch_queued_secs, (), ()) \
    X(int, psx_lobby_automatch_pool, (), ()) \
    X(int, psx_lobby_automatch_ruleset_count, (), ()) \
    X(int, psx_lobby_automatch_ruleset_get, (), ()) \
    X(int, psx_lobby_automatch_found_get, (), ()) \
    X(int, psx_lobby_automatch_room, (), ())

// Operations and queries for which a plain 0 could be read as success or as a real value, such as
// a latency of 0 ms or slot 0. These entries return int and take no parameters, like nearly all of
// the zero list, so a name moved between the two lists keeps its declaration and the compiler
// reports nothing; check the callers' tests before moving one.
#define PSX_NETPLAY_ANSWERS_REFUSED(X) \
    X(int, psx_lobby_connect, (), ()) \
    X(int, psx_lobby_create, (), ()) \
    X(int, psx_lobby_join, (), ()) \
    X(int, psx_lobby_leave, (), ()) \
    X(int, psx_lobby_kick, (), ()) \
    X(int, psx_lobby_move_member, (), ()) \
    X(int, psx_lobby_set_ready, (), ()) \
    X(int, psx_lobby_request_start, (), ()) \
    X(int, psx_lobby_ready_message, (), ()) \
    X(int, psx_lobby_start_message, (), ()) \
    X(int, psx_lobby_send_chat, (), ()) \
    X(int, psx_lobby_report_chat, (), ()) \
    X(int, psx_lobby_send_server_chat, (), ()) \
    X(int, psx_lobby_set_blocks, (), ()) \
    X(int, psx_lobby_send_signal, (), ()) \
    X(int, psx_lobby_request_turn_credentials, (), ()) \
    X(int, psx_lobby_set_match_caps, (), ()) \
    X(int, psx_lobby_member_latency_ms, (), ()) \
    X(int, psx_lobby_spectator_slot, (), ()) \
    X(int, psx_lobby_local_wire_slot, (), ()) \
    X(int, psx_lobby_ice_take_hub, (), ()) \
    X(int, psx_lobby_mod_xfer_start, (), ()) \
    X(int, psx_lobby_mod_xfer_progress, (), ()) \
    X(int, psx_lobby_seat_move_self, (), ()) \
    X(int, psx_lobby_seat_swap_request, (), ()) \
    X(int, psx_lobby_seat_swap_respond, (), ()) \
    X(int, psx_lobby_automatch_request_rulesets, (), ()) \
    X(int, psx_lobby_automatch_queue, (), ()) \
    X(int, psx_lobby_automatch_cancel, (), ()) \
    X(int, psx_lobby_automatch_accept, (), ())

// A const char* can be null as well as empty, and the declaration does not tell the two apart.
// That callers may print or compare the text without a null test rests on the list a name stands
// in.
#define PSX_NETPLAY_ANSWERS_EMPTY_TEXT(X) \
    X(const char*, psx_lobby_display_name, (), ()) \
    X(const char*, psx_lobby_player_id, (), ()) \
    X(const char*, psx_lobby_host_player_id, (), ()) \
    X(const char*, psx_lobby_disc_fp, (), ()) \
    X(const char*, psx_lobby_ice_launch_error, (), ()) \
    X(const char*, psx_lobby_automatch_error, (), ())

// Actions without a result, so a caller cannot learn from the call that nothing was done. The last
// entry has no backslash: one appended after it needs a backslash added to the line before. A //
// comment inside the list would swallow the entries behind it, because continued lines are joined
// before comments are removed.
#define PSX_NETPLAY_ANSWERS_NOTHING(X) \
    X(void, psx_netplay_shutdown, (), ()) \
    X(void, psx_netplay_cold_reset, (), ()) \
    X(void, psx_netplay_bind_cpu, (CPUState*), (nullptr)) \
    X(void, psx_netplay_bind_guest_saves, (), ()) \
    X(void, psx_netplay_pump, (), ()) \
    X(void, psx_netplay_stage_local, (), ()) \
    X(void, psx_netplay_finish_frame, (), ()) \
    X(void, psx_netplay_wait_recv, (), ()) \
    X(void, psx_netplay_catchup_consume_frame, (), ()) \
    X(void, psx_netplay_touch_peer_liveness, (), ()) \
    X(void, psx_netplay_pad_trace_dev, (), ()) \
    X(void, psx_netplay_on_rb_snap_loaded, (), ()) \
    X(void, psx_netplay_present_local_view, (), ()) \
    X(void, psx_netplay_local_view_clear, (), ()) \
    X(void, psx_netplay_diag_tick, (), ()) \
    X(void, psx_netplay_ice_stash_discard, (), ()) \
    X(void, psx_netplay_hc_fork_recovery_restart, (), ()) \
    X(void, psx_netplay_hc_fork_recovery_clear, (), ()) \
    X(void, psx_netplay_cd_bisect_arm, (), ()) \
    X(void, psx_netplay_rb_bind, (), ()) \
    X(void, psx_netplay_rb_start, (), ()) \
    X(void, psx_netplay_rb_shutdown, (), ()) \
    X(void, psx_netplay_rb_cold_reset, (), ()) \
    X(void, psx_netplay_rb_poll, (), ()) \
    X(void, psx_netplay_rb_pump, (), ()) \
    X(void, psx_netplay_rb_flush_resume, (), ()) \
    X(void, psx_netplay_rb_request_snap, (), ()) \
    X(void, psx_netplay_rb_finish_frame, (), ()) \
    X(void, psx_netplay_rb_ownership_step, (), ()) \
    X(void, psx_netplay_rb_poll_replay_stall, (), ()) \
    X(void, psx_netplay_rb_clear_fmv_desync_hold, (), ()) \
    X(void, psx_netplay_rb_request_post_fmv_heal_kf, (), ()) \
    X(void, psx_netplay_rb_boot_dig0_note_local, (), ()) \
    X(void, psx_netplay_rb_boot_dig0_note_peer, (), ()) \
    X(void, psx_netplay_rb_tip_hold_block_quiet, (), ()) \
    X(void, np_sched_bind, (), ()) \
    X(void, np_sched_reset_session, (), ()) \
    X(void, np_sched_sync_delay_from_session, (), ()) \
    X(void, np_sched_note_remote_hit, (), ()) \
    X(void, np_sched_post_admit, (), ()) \
    X(void, np_sched_set_admit_stall, (), ()) \
    X(void, np_sched_clear_admit_stall, (), ()) \
    X(void, np_sched_note_mispredict, (), ()) \
    X(void, np_sched_note_episode_boundary, (), ()) \
    X(void, np_sched_arm_absurd_invent_catchup, (), ()) \
    X(void, psx_netplay_timesync_on_episode_boundary, (), ()) \
    X(void, psx_lobby_disconnect, (), ()) \
    X(void, psx_lobby_pump, (), ()) \
    X(void, psx_lobby_request_list, (), ()) \
    X(void, psx_lobby_set_display_name, (), ()) \
    X(void, psx_lobby_set_game_identity, (), ()) \
    X(void, psx_lobby_set_disc_fp, (const char*), (nullptr)) \
    X(void, psx_lobby_set_max_slots, (), ()) \
    X(void, psx_lobby_set_relay_host_pref, (), ()) \
    X(void, psx_lobby_host_relay_release_port, (), ()) \
    X(void, psx_lobby_set_relay_via_ice_pref, (), ()) \
    X(void, psx_lobby_ice_discard, (), ()) \
    X(void, psx_lobby_ice_destroy_agent, (), ()) \
    X(void, psx_lobby_set_allow_spectators, (), ()) \
    X(void, psx_lobby_set_mod_offer, (), ()) \
    X(void, psx_lobby_mod_xfer_cancel, (), ()) \
    X(void, psx_lobby_set_local_match_caps, (), ()) \
    X(void, psx_lobby_resume_waiting_room_rtt, (), ()) \
    X(void, psx_lobby_clear_signals, (), ()) \
    X(void, psx_lobby_set_ice_signal_accept, (), ()) \
    X(void, psx_lobby_set_bios_offer, (), ()) \
    X(void, psx_lobby_set_memcard_offer, (), ()) \
    X(void, psx_lobby_automatch_refuse_local, (), ()) \
    X(void, psx_lobby_seat_swap_clear, (), ()) \
    X(void, psx_lobby_chat_clear, (), ()) \
    X(void, psx_lobby_set_last_error, (), ()) \
    X(void, psx_lobby_clear_launch_pending, (), ())

// Turns a list entry into a prototype: X(int, psx_netplay_request_save, (int), (0)) becomes int
// psx_netplay_request_save (int); and the sample arguments are dropped. The parentheses around the
// parameters come from the list and also keep commas inside them from splitting the macro
// argument. In C++ an empty pair means no parameters, so a call that passes something does not
// compile.
#define PSX_NETPLAY_DECLARE(ret, name, params, args) ret name params;
// Each list expands to a single source line, so a compiler message about an entry points here and
// not at the entry itself. Only the helper macro is undefined afterwards; the four lists stay
// defined, so a file that includes this header can expand them with an X of its own.
PSX_NETPLAY_ANSWERS_ZERO(PSX_NETPLAY_DECLARE)
PSX_NETPLAY_ANSWERS_REFUSED(PSX_NETPLAY_DECLARE)
PSX_NETPLAY_ANSWERS_EMPTY_TEXT(PSX_NETPLAY_DECLARE)
PSX_NETPLAY_ANSWERS_NOTHING(PSX_NETPLAY_DECLARE)
#undef PSX_NETPLAY_DECLARE

// ---- Answers that carry values ----
void psx_netplay_release_pads();  // both ports to the shared-session start state
const char* psx_netplay_transport_name();  // "none"
// The text is "off", four bytes with its terminator, so a buffer of at least that size holds it
// whole.
int psx_netplay_diag_snapshot(char* text, size_t size, int* out1, int* out2);  // "off", 0
void psx_netplay_link_diag(char* text, size_t size);                            // "off"
// Takes the same arguments as psx_netplay_diag_snapshot but returns nothing, so whatever a caller
// learns comes through the text and the two integers.
void psx_netplay_admit_wait_info(char* text, size_t size, int* out1, int* out2);
// Pad bits are active low: a held button clears its bit, so one held button on bit 0 would read
// 0xFFFE. Zero would mean that every button is down, which is why the idle value is 0xFFFF. The
// returned 0 is separate from the buttons.
int psx_netplay_live_pad_buttons(u16* out);  // 0xFFFF (nothing pressed), returns 0
// Unsigned milliseconds, so a negative number cannot serve as a mark for "no timeout".
u32 psx_netplay_running_liveness_timeout_ms();
int psx_netplay_input_delay();
// Not part of the zero list, because here 0 would mean that the tick has to wait, and a caller
// looping until it is admitted would not get on.
int psx_netplay_poll_admit();  // 1: the next tick may always run
// -1: no session starts, so no local slot or port either.
int psx_netplay_start(const PsxNetplayConfig* config);
// Whether this build has a transport a session could start on: 0, so a request can be refused
// before anything else of the run (the launcher included) is set up.
int psx_netplay_transport_present();
// Minus one and not 0, since a numbering from 0 makes 0 a real slot. Test for it before using the
// result as an index.
int psx_netplay_local_slot();
// The same rule as for the slot: a negative answer means there is no port, and it must not reach
// an array index.
int psx_netplay_local_port();
// A copy of `cpu` with pc 0, the form the per-frame digests hash.
void psx_netplay_rb_cpu_for_present_digest(CPUState* destination, const CPUState* cpu);
u32 np_sched_wire_for_sim(u32 wire);
int np_sched_real_delay_enabled();
// Stores a pointer in the caller's variable and copies no text, hence no buffer size. What it
// points to has to outlive the call, as a string literal does, and the caller must not free it.
int np_sched_on_remote_miss(u32 tick, const char** why);  // *why = "stub", returns 1
const char* np_sched_admit_stall_tag();

// ---- Lobby ----
struct PsxLobbyMatchCapsEntry {
    // The three texts are arrays inside the entry, not pointers, so copying an entry copies its
    // text too. With the terminator counted, this one holds up to 95 characters; an entry takes 96
    // + 96 + 392 = 584 bytes.
    char package[96];
    char version[96];
    char features[392];  // a netplay feature list
};
// Self-contained, without pointers, so plain assignment copies the whole of it. With a four-byte
// i32 it takes 4 + 72 + 4 + 4 * 584 = 2,416 bytes, which is worth remembering before putting
// copies on the stack.
struct PsxLobbyMatchCaps {
    i32 present;
    // The 64 digits and their terminator need 65 bytes, which leaves seven spare.
    char fingerprint[72];  // the host's plan or settings fingerprint (64 hex digits)
    // Has to stay within 0 to 4, the length of the array below. It is signed and nothing in the
    // type enforces the limit, so code that fills it from outside data must check it before
    // looping.
    i32 entry_count;
    PsxLobbyMatchCapsEntry entries[4];
};
// The flag present is apart from valid, so "nothing here" and "something here, but not valid" can
// be told from each other. A zero-initialised object reads as not present.
struct PsxLobbyJoinInfo {
    i32 present;
    i32 valid;
    i32 relay_hub;
};
// This struct and the three after it have the same single field but are separate types, so the
// compiler refuses a pointer to one kind of offer where another is expected.
struct PsxLobbyModOffer {
    i32 present;
};
struct PsxLobbyTurnCredentials {
    i32 present;
};
struct PsxLobbyBiosOffer {
    i32 present;
};
struct PsxLobbyMemcardOffer {
    i32 present;
};
// PSX_NET_LOBBY_URL when set and not empty, else the built-in address (never connected to).
const char* psx_lobby_default_url();
// With a text of at least 9 bytes: "dazedude", crc 0, detail emptied, returns 0; else -1.
int psx_lobby_settle_session_bios(char* text, size_t size, u32* crc, char* detail, size_t detail_size);
// "this build has no lobby client" in `text`, returns -1.
int psx_lobby_replay_room(const void* room, char* text, size_t size);
// The record is an untyped pointer without a length: any object pointer converts to it silently,
// and the compiler cannot notice a wrong one. The size belongs to the text buffer, not to the
// record.
int psx_lobby_ingest_record(const void* record, char* text, size_t size);
// Emptying a text means storing a terminator in its first byte, which takes a size of at least 1.
int psx_lobby_json_str(char* text, size_t size);  // empties the text, returns 0
int psx_lobby_mod_xfer_failed(char* text, size_t size);
// Eight seats: 7 is the last one and 8 is out of range. The parameter is signed, so the -1 that
// psx_netplay_local_slot gives is also outside the range.
int psx_lobby_seat_valid(int seat);  // seats 0..7
// Well above the seats 0..7, so a spectator's slot number cannot be mistaken for a seat: the first
// spectator slot is 64, which psx_lobby_seat_valid does not count as a seat.
int psx_lobby_spectator_slot_base();  // 64
const char* psx_lobby_game_version();
// Hands out a pointer to const, so the call copies none of the structure and a caller cannot
// change it through the result. Look at present before reading the fingerprint or the entries.
const PsxLobbyMatchCaps* psx_lobby_match_caps();
// Read present first; valid and relay_hub describe a join only when there is one.
const PsxLobbyJoinInfo* psx_lobby_join_info();
// The answer is in the present field of the structure, not in the pointer itself: testing the
// pointer alone does not tell whether there is an offer. The three getters below follow the same
// pattern.
const PsxLobbyModOffer* psx_lobby_mod_offer();
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials();
const PsxLobbyBiosOffer* psx_lobby_bios_offer();
const PsxLobbyMemcardOffer* psx_lobby_memcard_offer();
