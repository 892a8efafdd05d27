/*
 * Pins the return values, filled buffers and log lines of the netplay, lobby and start-trace calls
 * in a build that reports having no lobby client. Plain fixed answers come from macro lists, so a
 * call added to a list is tested with no new code here except the expected count; calls that also
 * write outputs are checked one by one. The lobby and trace tests steer the code through
 * environment variables and reset the readers after each change, because the tests share one
 * process. Trace text is captured from stderr and compared whole, once the wall-clock values are
 * cut out.
 */
#include "runtime/netplay/netplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "runtime/common/env.h"

namespace {

// The name is kept only for the failure message. The wide signed value keeps an unsigned result
// apart from -1: a u32 of 0xFFFFFFFF would be stored as 4294967295 and fail the check for -1.
struct Answer {
    const char* name;
    long long value;
};

// Every fixed answer, called through its own table entry.
#define CALL_INT(ret, name, params, args) {#name, static_cast<long long>(name args)},
// The listed calls run while this array is initialised, not in the test body, so the test compares
// stored results.
const Answer k_zero[] = {PSX_NETPLAY_ANSWERS_ZERO(CALL_INT)};
const Answer k_refused[] = {PSX_NETPLAY_ANSWERS_REFUSED(CALL_INT)};
#undef CALL_INT

}  // namespace

TEST(NetplayService, FixedAnswers) {
    for (const Answer& a : k_zero) EXPECT_EQ(a.value, 0) << a.name;
    for (const Answer& a : k_refused) EXPECT_EQ(a.value, -1) << a.name;
// Text answers are compared by content in place, since Answer can only hold integers.
#define CHECK_EMPTY(ret, name, params, args) EXPECT_STREQ(name args, "") << #name;
    PSX_NETPLAY_ANSWERS_EMPTY_TEXT(CHECK_EMPTY)
#undef CHECK_EMPTY
#define CALL_VOID(ret, name, params, args) name args;
    PSX_NETPLAY_ANSWERS_NOTHING(CALL_VOID)
#undef CALL_VOID
    EXPECT_EQ(std::size(k_zero), 112u);
    // The loops above would pass just as well with an entry missing, so the counts guard the
    // lists; a deliberate change to a list must change its number too.
    EXPECT_EQ(std::size(k_refused), 30u);
    // The machine's own questions answer through its empty hooks.
    EXPECT_EQ(psx_netplay_active(), 0);
    EXPECT_EQ(psx_netplay_is_resimulating(), 0);
    EXPECT_EQ(psx_netplay_sim_tick(), 0u);
    EXPECT_EQ(psx_netplay_cd_bisect_active(), 0);
    EXPECT_EQ(psx_netplay_rb_sticky_bb_pc(), 0u);
    u32 pc = 5;
    EXPECT_EQ(psx_netplay_rb_recover_null_pc(nullptr, &pc), 0);
}

TEST(NetplayService, AnswersWithValues) {
    EXPECT_STREQ(psx_netplay_transport_name(), "none");
    char text[16];
    // Starting both at 7 makes the later sum of 0 show that the call overwrote them.
    int a = 7, b = 7;
    EXPECT_EQ(psx_netplay_diag_snapshot(text, sizeof text, &a, &b), 0);
    EXPECT_STREQ(text, "off");
    EXPECT_EQ(a + b, 0);
    psx_netplay_link_diag(text, sizeof text);
    EXPECT_STREQ(text, "off");
    a = b = 7;
    // Size 3 leaves room for two characters and the terminator, so "off" is cut to "of".
    psx_netplay_admit_wait_info(text, 3, &a, &b);
    EXPECT_STREQ(text, "of");
    // The old "x" shows that size 1 still writes a terminator. The same call passes null for both
    // number outputs.
    std::strcpy(text, "x");
    psx_netplay_admit_wait_info(text, 1, nullptr, nullptr);
    EXPECT_STREQ(text, "");
    u16 buttons = 0;
    EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
    // Pad bits are 0 while a button is held, so 0xFFFF is a pad with nothing pressed, whereas the
    // initial 0 would mean every button is down.
    EXPECT_EQ(buttons, 0xFFFF);
    EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 1500u);
    EXPECT_EQ(psx_netplay_input_delay(), 2);
    EXPECT_EQ(psx_netplay_poll_admit(), 1);
    PsxNetplayConfig config;
    psx_netplay_config_defaults(&config);
    // Even a configuration freshly filled with defaults is refused.
    EXPECT_EQ(psx_netplay_start(&config), -1);
    EXPECT_EQ(psx_netplay_local_slot(), -1);
    EXPECT_EQ(psx_netplay_local_port(), -1);

    CPUState cpu{}, copy{};
    // Nonzero values tell a cleared field from a copied one: the digest copy has pc set to 0 but
    // keeps the register.
    cpu.pc = 0x80012345;
    cpu.gpr[4] = 9;
    psx_netplay_rb_cpu_for_present_digest(&copy, &cpu);
    EXPECT_EQ(copy.pc, 0u);
    EXPECT_EQ(copy.gpr[4], 9u);

    EXPECT_EQ(np_sched_wire_for_sim(41), 41u);
    EXPECT_EQ(np_sched_real_delay_enabled(), 1);
    // Starts null so that the text check can only pass if the call stored a reason.
    const char* why = nullptr;
    EXPECT_EQ(np_sched_on_remote_miss(3, &why), 1);
    EXPECT_STREQ(why, "stub");
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");
}

TEST(NetplayService, Lobby) {
    ::unsetenv("PSX_NET_LOBBY_URL");
    // Each change of the environment is followed by this reset before the next lookup; keep the
    // two together.
    psx_env_reset_for_tests();
    // Held as a string copy, so the later lookups with other settings cannot change what is
    // compared at the end.
    const std::string url = psx_lobby_default_url();
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(url.rfind("ws://", 0), 0u);
    EXPECT_NE(url.find(":8765"), std::string::npos);
    ::setenv("PSX_NET_LOBBY_URL", "ws://lobby.example:1/", 1);
    psx_env_reset_for_tests();
    EXPECT_STREQ(psx_lobby_default_url(), "ws://lobby.example:1/");
    ::setenv("PSX_NET_LOBBY_URL", "", 1);
    psx_env_reset_for_tests();
    // A variable that is set but empty gives the same default as one that is not set.
    EXPECT_EQ(psx_lobby_default_url(), url);
    ::unsetenv("PSX_NET_LOBBY_URL");
    psx_env_reset_for_tests();

    // Nine bytes are exactly the eight letters of "dazedude" and the terminator.
    char bios[9], detail[8] = "x";
    u32 crc = 5;
    EXPECT_EQ(psx_lobby_settle_session_bios(bios, sizeof bios, &crc, detail, sizeof detail), 0);
    EXPECT_STREQ(bios, "dazedude");
    EXPECT_EQ(crc, 0u);
    EXPECT_STREQ(detail, "");
    // One byte less cannot hold the token with its terminator, and the call answers -1.
    EXPECT_EQ(psx_lobby_settle_session_bios(bios, 8, &crc, nullptr, 0), -1);
    char text[64];
    EXPECT_EQ(psx_lobby_replay_room(nullptr, text, sizeof text), -1);
    EXPECT_STREQ(text, "this build has no lobby client");
    EXPECT_EQ(psx_lobby_ingest_record(nullptr, text, sizeof text), -1);
    EXPECT_STREQ(text, "this build has no lobby client");
    // The buffer still holds the message from the call before, so an empty string shows that it
    // was cleared.
    EXPECT_EQ(psx_lobby_json_str(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "x");
    EXPECT_EQ(psx_lobby_mod_xfer_failed(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // Runs one step past both ends: seats 0 to 7 are valid, -1 and 8 are not.
    for (int seat = -1; seat <= 8; ++seat) EXPECT_EQ(psx_lobby_seat_valid(seat), seat >= 0 && seat <= 7) << seat;
    EXPECT_EQ(psx_lobby_spectator_slot_base(), 64);
    EXPECT_STREQ(psx_lobby_game_version(), "0.1.7");
    EXPECT_EQ(psx_lobby_match_caps()->present, 0);
    EXPECT_EQ(psx_lobby_match_caps()->entry_count, 0);
    EXPECT_EQ(psx_lobby_join_info()->present + psx_lobby_mod_offer()->present +
                  psx_lobby_turn_credentials()->present + psx_lobby_bios_offer()->present +
                  psx_lobby_memcard_offer()->present,
              0);
}

namespace {
// Runs body with one variable set and returns what it wrote to stderr. The resets before it let
// the opening notice and the n= counter start afresh; those after it keep the setting from leaking
// into later tests. Body is a plain function pointer, so the lambdas passed here cannot capture
// anything.
std::string traced(const char* variable, const char* value, void (*body)()) {
    ::setenv(variable, value, 1);
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    testing::internal::CaptureStderr();
    body();
    const std::string out = testing::internal::GetCapturedStderr();
    ::unsetenv(variable);
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    return out;
}
// The lines without their wall-clock field.
std::string without_wall(std::string s) {
    // Keeps the key and erases its value: "wall_ms=12 sim=7" becomes "wall_ms= sim=7". The search
    // resumes one character on, so the key that was kept is not found again.
    for (size_t p = s.find("wall_ms="); p != std::string::npos; p = s.find("wall_ms=", p + 1)) {
        const size_t e = s.find_first_of(" \n", p);
        // The 8 is the length of "wall_ms=".
        s.erase(p + 8, e - p - 8);
    }
    return s;
}
}  // namespace

TEST(NetplayService, StartBisect) {
    // The trailing space matters: "1 " does not switch the trace on, and the log call then prints
    // nothing.
    EXPECT_EQ(traced("PSX_START_BISECT", "1 ",
                     [] {
                         EXPECT_EQ(psx_start_bisect_enabled(), 0);
                         psx_start_bisect_log("sample", 1, 1, 1, 1, 1, 0, 0, 0);
                     }),
              "");
    EXPECT_EQ(without_wall(traced("PSX_START_BISECT", "1",
                                  [] {
                                      EXPECT_EQ(psx_start_bisect_enabled(), 1);
                                      // A null path prints as "?", a negative sample prints as
                                      // "na" (-1 for deb here, -5 for sio in the next call), and a
                                      // latch of 2 prints as 1.
                                      psx_start_bisect_log(nullptr, 7, 1, 0, -1, 1, 2, 0, 1);
                                      psx_start_bisect_log("sample", 8, 0, 0, 0, -5, 0, 1, 0);
                                  })),
              "halcyne: start-bisect ON (PSX_START_BISECT=1 — every SDL/cap/stage/sio Start sample; hold Start 1s "
              "offline + online; compare streams)\n"
              "halcyne: start-bisect n=1 mode=offline path=? wall_ms= sim=7 sdl=1 cap=0 deb=na sio=1 latch=1 "
              "tip_hold=0 resim=1\n"
              "halcyne: start-bisect n=2 mode=offline path=sample wall_ms= sim=8 sdl=0 cap=0 deb=0 sio=na latch=0 "
              "tip_hold=1 resim=0\n");
    EXPECT_EQ(traced("PSX_START_BISECT_NO_CATCHUP", "1",
                     [] {
                         // Asked twice, yet the expected output holds the notice once.
                         EXPECT_EQ(psx_start_bisect_no_catchup(), 1);
                         EXPECT_EQ(psx_start_bisect_no_catchup(), 1);
                     }),
              "halcyne: start-bisect NO catch-up budget\n");
    // This switch answers 1 without printing a notice.
    EXPECT_EQ(traced("PSX_START_BISECT_SPIN", "1", [] { EXPECT_EQ(psx_start_bisect_spin_log(), 1); }), "");
}

TEST(NetplayService, StartConsumer) {
    // With the trace off the frame counter stays at 0; with it on, the calls below count 1, 2.
    EXPECT_EQ(psx_start_consumer_offline_frame(), 0u);
    const std::string out = without_wall(traced("PSX_START_CONSUMER", "1", [] {
        EXPECT_EQ(psx_start_consumer_offline_frame(), 1u);
        EXPECT_EQ(psx_start_consumer_offline_frame(), 2u);
        // Start is the bit of value 8 and reads 0 while held, so 0xFFFF prints start=0 and 0xFFF7
        // prints start=1.
        psx_start_consumer_note(0, 5, 0xFFFF);  // first sample: "-"
        psx_start_consumer_note(0, 5, 0xFFFF);  // same tick, same state: nothing
        psx_start_consumer_note(0, 6, 0xFFF7);  // pressed in a later tick
        psx_start_consumer_note(0, 6, 0xFFFF);  // released in the same tick
        psx_start_consumer_note(0, 7, 0xFFFF);  // a new tick, unchanged
        psx_start_consumer_note(3, 7, 0xFFF7);  // not a traced slot
    }));
    // Six notes give four lines. The repeated sample and the one for slot 3 print nothing and use
    // up no number, so n runs from 1 to 4 without a gap.
    EXPECT_EQ(out,
              "halcyne: start-consumer ON (PSX_START_CONSUMER=1 — per-sim Start bit at SIO apply; hold Start "
              "offline + online; compare game-visible timelines)\n"
              "halcyne: start-consumer n=1 mode=offline sim=5 slot=0 start=0 edge=- buttons=ffff wall_ms= resim=0\n"
              "halcyne: start-consumer n=2 mode=offline sim=6 slot=0 start=1 edge=↓ buttons=fff7 wall_ms= resim=0\n"
              "halcyne: start-consumer n=3 mode=offline sim=6 slot=0 start=0 edge=↑ buttons=ffff wall_ms= resim=0\n"
              "halcyne: start-consumer n=4 mode=offline sim=7 slot=0 start=0 edge=- buttons=ffff wall_ms= resim=0\n");
}
