// The netplay service of this edition: every operation answers as if no session, lobby or
// transport existed, so callers stay on their offline paths.
#include "runtime/netplay/netplay.h"

#include <cstdio>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/devices/sio.h"
#include "runtime/platform/host_clock.h"

// Each of these four macros turns a list entry into a complete function with a fixed body: the
// entry supplies the return type, the name and the parenthesised parameters. Use this one where 0
// is the right answer for the return type.
#define PSX_NETPLAY_DEFINE_ZERO(ret, name, params, args) \
    ret name params { return 0; }
// For operations whose callers must see a failure rather than a zero result.
#define PSX_NETPLAY_DEFINE_REFUSED(ret, name, params, args) \
    ret name params { return -1; }
// Returns a literal, so the caller gets a readable, non-null text that it must not modify or free.
#define PSX_NETPLAY_DEFINE_EMPTY_TEXT(ret, name, params, args) \
    ret name params { return ""; }
#define PSX_NETPLAY_DEFINE_NOTHING(ret, name, params, args) \
    ret name params {}
// Expands each list with its matching definer. A function belongs in one list only, and must not
// also be written out below, or it would be defined twice.
PSX_NETPLAY_ANSWERS_ZERO(PSX_NETPLAY_DEFINE_ZERO)
PSX_NETPLAY_ANSWERS_REFUSED(PSX_NETPLAY_DEFINE_REFUSED)
PSX_NETPLAY_ANSWERS_EMPTY_TEXT(PSX_NETPLAY_DEFINE_EMPTY_TEXT)
PSX_NETPLAY_ANSWERS_NOTHING(PSX_NETPLAY_DEFINE_NOTHING)

namespace {

// The lobby this program would talk to; no part of it connects in this edition.
constexpr const char* k_default_lobby_url = "ws://127.0.0.1:8765/";

// Skips a null or zero-sized buffer; otherwise the text is cut to fit and terminated. A size of 4
// holds "off" whole, a size of 3 gives "of".
void put_text(char* text, size_t size, const char* s) {
    if (text && size) std::snprintf(text, size, "%s", s);
}

// These records have static storage, so the pointers handed out by the accessors below stay valid
// for the whole run.
PsxLobbyMatchCaps s_match_caps;
PsxLobbyJoinInfo s_join_info;
PsxLobbyModOffer s_mod_offer;
PsxLobbyTurnCredentials s_turn_credentials;
PsxLobbyBiosOffer s_bios_offer;
PsxLobbyMemcardOffer s_memcard_offer;

}  // namespace

void psx_netplay_release_pads() { sio_netplay_canonicalize_session_pads(); }
const char* psx_netplay_transport_name() { return "none"; }

// The outputs are optional, and those supplied are always written, so a caller does not read stale
// values after the 0 result.
int psx_netplay_diag_snapshot(char* text, size_t size, int* out1, int* out2) {
    put_text(text, size, "off");
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    return 0;
}
void psx_netplay_link_diag(char* text, size_t size) { put_text(text, size, "off"); }
void psx_netplay_admit_wait_info(char* text, size_t size, int* out1, int* out2) {
    put_text(text, size, "off");
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
}
int psx_netplay_live_pad_buttons(u16* out) {
    // Pad bits are active low, as the Start test further down shows, so all ones means that no
    // button is held.
    if (out) *out = 0xFFFF;
    return 0;
}
u32 psx_netplay_running_liveness_timeout_ms() { return 1500; }
int psx_netplay_input_delay() { return 2; }
int psx_netplay_poll_admit() { return 1; }
int psx_netplay_start(const PsxNetplayConfig*) { return -1; }
int psx_netplay_transport_present() { return 0; }
int psx_netplay_local_slot() { return -1; }
int psx_netplay_local_port() { return -1; }

void psx_netplay_rb_cpu_for_present_digest(CPUState* destination, const CPUState* cpu) {
    if (!destination || !cpu) return;
    *destination = *cpu;
    // Must follow the copy, which would otherwise bring the source's pc back. The rest of the
    // state is kept as it was.
    destination->pc = 0;
}

u32 np_sched_wire_for_sim(u32 wire) { return wire; }
int np_sched_real_delay_enabled() { return 1; }
// `why` receives a string literal, so the caller may keep the pointer but must not free it.
int np_sched_on_remote_miss(u32, const char** why) {
    if (why) *why = "stub";
    return 1;
}
const char* np_sched_admit_stall_tag() { return ""; }

const char* psx_lobby_default_url() {
    const char* v = psx_env_str("PSX_NET_LOBBY_URL");
    // An empty variable counts as unset and falls back to the built-in address.
    return v && *v ? v : k_default_lobby_url;
}

int psx_lobby_settle_session_bios(char* text, size_t size, u32* crc, char* detail, size_t detail_size) {
    // Nine bytes are the eight characters of the text plus its terminator. A smaller buffer is
    // refused before any output is touched, so the text is never cut.
    if (!text || size < 9) return -1;
    std::snprintf(text, size, "dazedude");
    if (crc) *crc = 0;
    if (detail && detail_size) detail[0] = '\0';
    return 0;
}

// Fails with an explanation in the caller's buffer; the -1 is returned even if there is no buffer
// to write to.
int psx_lobby_replay_room(const void*, char* text, size_t size) {
    put_text(text, size, "this build has no lobby client");
    return -1;
}
int psx_lobby_ingest_record(const void*, char* text, size_t size) {
    put_text(text, size, "this build has no lobby client");
    return -1;
}
int psx_lobby_json_str(char* text, size_t size) {
    if (text && size) text[0] = '\0';
    return 0;
}
int psx_lobby_mod_xfer_failed(char* text, size_t size) {
    if (text && size) text[0] = '\0';
    return 0;
}
// Accepts seats 0 to 7, so -1 and 8 both give 0.
int psx_lobby_seat_valid(int seat) { return seat >= 0 && seat <= 7 ? 1 : 0; }
int psx_lobby_spectator_slot_base() { return 64; }
const char* psx_lobby_game_version() { return "0.1.7"; }
const PsxLobbyMatchCaps* psx_lobby_match_caps() { return &s_match_caps; }
const PsxLobbyJoinInfo* psx_lobby_join_info() { return &s_join_info; }
const PsxLobbyModOffer* psx_lobby_mod_offer() { return &s_mod_offer; }
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials() { return &s_turn_credentials; }
const PsxLobbyBiosOffer* psx_lobby_bios_offer() { return &s_bios_offer; }
const PsxLobbyMemcardOffer* psx_lobby_memcard_offer() { return &s_memcard_offer; }

// ---- Start-button traces ----
namespace {

// A trace option read on first use: `state` is -1 until then, and 0 or 1 afterwards.
struct Switch {
    const char* variable;
    const char* message;  // null: none
    int state = -1;
};
Switch s_bisect{"PSX_START_BISECT",
                "halcyne: start-bisect ON (PSX_START_BISECT=1 — every SDL/cap/stage/sio Start sample; hold Start 1s "
                "offline + online; compare streams)\n"};
Switch s_no_gc_update{"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT",
                      "halcyne: start-bisect NO GameControllerUpdate in admit spin\n"};
Switch s_no_tiphold{"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "halcyne: start-bisect NO TipHold capture refresh\n"};
Switch s_no_catchup{"PSX_START_BISECT_NO_CATCHUP", "halcyne: start-bisect NO catch-up budget\n"};
Switch s_no_replay{"PSX_START_BISECT_NO_REPLAY_PRODUCE", "halcyne: start-bisect NO Replay tip produce\n"};
// Without a message this switch turns on silently.
Switch s_spin{"PSX_START_BISECT_SPIN", nullptr};
Switch s_consumer{"PSX_START_CONSUMER",
                  "halcyne: start-consumer ON (PSX_START_CONSUMER=1 — per-sim Start bit at SIO apply; hold Start "
                  "offline + online; compare game-visible timelines)\n"};

// The first call reads the variable and prints the message if the switch is on; later calls return
// the stored state, so the message appears once and a later change to the variable is not noticed.
// Only the exact text "1" counts: "yes" and "01" leave it off.
int on(Switch& s) {
    if (s.state < 0) {
        const char* v = psx_env_str(s.variable);
        s.state = v && std::strcmp(v, "1") == 0 ? 1 : 0;
        if (s.state && s.message) std::fputs(s.message, stderr);
    }
    return s.state;
}

u32 s_bisect_lines = 0;
u32 s_consumer_lines = 0;
u32 s_consumer_frame = 0;
// The last sample logged for a slot. `seen` separates a slot with no sample yet from one that
// really had tick 0 with Start up.
struct SlotSeen {
    bool seen;
    u32 tick;
    int start;
};
// The size must match the slot range checked in psx_start_consumer_note.
SlotSeen s_slots[3];

// Keeps three cases apart: a negative value means the stage has no sample, which is not the same
// as a released button.
const char* sample(int v) { return v < 0 ? "na" : v ? "1" : "0"; }

}  // namespace

int psx_start_bisect_enabled() { return on(s_bisect); }
int psx_start_bisect_no_gc_update_in_admit() { return on(s_no_gc_update); }
int psx_start_bisect_no_tiphold_capture() { return on(s_no_tiphold); }
int psx_start_bisect_no_catchup() { return on(s_no_catchup); }
int psx_start_bisect_no_replay_produce() { return on(s_no_replay); }
int psx_start_bisect_spin_log() { return on(s_spin); }
int psx_start_consumer_enabled() { return on(s_consumer); }

void psx_start_bisect_log(const char* path, u32 sim_tick, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim) {
    if (!on(s_bisect)) return;
    // Counted before printing, so the first line is n=1, and only while the switch is on, so the
    // numbers in the log have no gaps.
    ++s_bisect_lines;
    std::fprintf(stderr,
                 "halcyne: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 s_bisect_lines, "offline", path ? path : "?", static_cast<u32>(psx_host_mono_ms()), sim_tick,
                 sample(sdl), sample(cap), sample(deb), sample(sio), latch ? 1 : 0, tip_hold ? 1 : 0, resim ? 1 : 0);
}

// Numbers frames from 1 and advances on each call, so it should be called once per frame. A result
// of 0 means the trace is off.
u32 psx_start_consumer_offline_frame() { return on(s_consumer) ? ++s_consumer_frame : 0; }

// Logs one slot's Start state, leaving out exact repeats. The first sample of a slot is logged
// with edge "-"; after that a line appears when the tick or the state differs from the last logged
// one.
void psx_start_consumer_note(int slot, u32 sim_tick, u16 buttons) {
    if (!on(s_consumer) || slot < 0 || slot > 2) return;
    SlotSeen& s = s_slots[slot];
    // Bit 3 is clear while Start is held: 0xFFF7 gives 1 and 0xFFFF gives 0.
    const int start = (buttons & 0x0008) == 0 ? 1 : 0;
    const char* edge = "-";
    if (s.seen) {
        // The state is compared before the tick, so a press and a release within the same tick are
        // both logged.
        if (start != s.start) edge = start ? "↓" : "↑";
        else if (s.tick == sim_tick) return;  // the same tick and the same state: nothing new
    }
    ++s_consumer_lines;
    std::fprintf(stderr,
                 "halcyne: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                 "resim=%d\n",
                 s_consumer_lines, "offline", sim_tick, slot, start, edge, buttons,
                 static_cast<u32>(psx_host_mono_ms()), 0);
    // Stored after the edge has been worked out, since `s` refers to the previous sample until
    // here.
    s = SlotSeen{true, sim_tick, start};
}

// Returns the switches to unread, so the next use reads the variables again and may print its
// message once more. Counters and slot history go too, so numbering restarts at 1 and the next
// sample has no edge.
void psx_start_trace_reset_for_tests() {
    for (Switch* s : {&s_bisect, &s_no_gc_update, &s_no_tiphold, &s_no_catchup, &s_no_replay, &s_spin, &s_consumer})
        s->state = -1;
    s_bisect_lines = s_consumer_lines = s_consumer_frame = 0;
    for (SlotSeen& s : s_slots) s = SlotSeen{};
}

