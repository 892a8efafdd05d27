/*
 * Checks the session decisions and their sentences with small hand-made inputs, comparing whole
 * texts so that a change of wording also shows up. The BIOS test feeds each decision, with the
 * offers it came from, into the refusal text, the way the two functions depend on each other. The
 * remaining tests go through parsing limits, clock wrap, the order in which failure causes are
 * examined, and the transport and seat-mapping rules. No network or environment setup is needed.
 */
#include "runtime/netplay/netplay_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The model lookup knows both CRCs, so the refusal sentence shows names instead of numbers.
constexpr u32 k_scph1001 = 0x37157331u;
constexpr u32 k_scph5501 = 0x8D8CB7E4u;

// A present player with a usable dump and no wishes. The values go by position, so reordering the
// struct's fields would silently change their meaning.
NetplayBiosOffer dump(u32 crc, u32 dazedude = 0) { return NetplayBiosOffer{1, dazedude, 1, 0, crc, 0}; }

std::string refusal(const NetplayBiosDecision& d, const NetplayBiosOffer* offers, int count) {
    char text[256];
    netplay_bios_describe_refusal(&d, offers, count, text, sizeof text);
    return text;
}

}  // namespace

TEST(NetplayTexts, BiosSettle) {
    // Left uninitialised on purpose of the checks below: the verdict and index they read must come
    // from the call.
    NetplayBiosDecision d;
    netplay_bios_settle(&d, nullptr, 2);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_DAZEDUDE);
    EXPECT_EQ(d.first, -1);

    const NetplayBiosOffer same[2] = {dump(k_scph1001), dump(k_scph1001)};
    netplay_bios_settle(&d, same, 2);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_DUMP);
    EXPECT_EQ(d.dump_crc, k_scph1001);
    EXPECT_STREQ(netplay_bios_token(d.verdict), "scph1001");

    // Only player 0 has DazeDUDE, so it cannot replace the two differing dumps.
    const NetplayBiosOffer differ[2] = {dump(k_scph1001, 1), dump(k_scph5501, 0)};
    netplay_bios_settle(&d, differ, 2);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_REFUSE);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.second, 1);
    EXPECT_EQ(refusal(d, differ, 2),
              "Players use different BIOS images (SCPH-1001 and SCPH-5501), and not everyone has DazeDUDE. Use the "
              "same BIOS dump.");

    // The empty braces zero the middle offer, which makes that player absent.
    NetplayBiosOffer gap[3] = {dump(k_scph1001), NetplayBiosOffer{}, dump(k_scph1001)};
    netplay_bios_settle(&d, gap, 3);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_REFUSE);
    EXPECT_EQ(d.first, 1);
    // One player alone caused this refusal, so there is no second index and the other sentence is
    // used.
    EXPECT_EQ(d.second, -1);
    EXPECT_EQ(refusal(d, gap, 3),
              "A player has no usable BIOS dump for this game (or an older build), and not everyone has DazeDUDE.");
    // Player 1 is still absent and has no DazeDUDE flag, but only present players are asked for
    // it.
    gap[0].dazedude_available = gap[2].dazedude_available = 1;
    netplay_bios_settle(&d, gap, 3);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_DAZEDUDE);
    EXPECT_EQ(refusal(d, gap, 3), "");

    // Everyone has DazeDUDE and one prefers it, unless a player without that wish keeps a dump.
    NetplayBiosOffer prefer[2] = {dump(k_scph1001, 1), dump(k_scph1001, 1)};
    prefer[0].prefer_dazedude = 1;
    netplay_bios_settle(&d, prefer, 2);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_DAZEDUDE);
    // Player 1 keeps its dump without preferring DazeDUDE, and this outweighs the wish of player
    // 0.
    prefer[1].keep_dump = 1;
    netplay_bios_settle(&d, prefer, 2);
    EXPECT_EQ(d.verdict, NETPLAY_BIOS_DUMP);
    EXPECT_STREQ(netplay_bios_token(NETPLAY_BIOS_DAZEDUDE), "dazedude");
    // 7 is no verdict and gives an empty token.
    EXPECT_STREQ(netplay_bios_token(7), "");
}

TEST(NetplayTexts, BiosCrcTexts) {
    // The rejected texts have seven digits, nine digits, a word after the blank, nothing at all,
    // and eight characters of which the x is no hex digit.
    const struct {
        const char* text;
        u32 want;
    } parse[] = {{" 1a2B3c4D\r\n", 0x1A2B3C4Du}, {"\t00000001", 1u}, {"1a2b3c4", 0u}, {"1a2b3c4d5", 0u},
                 {"1a2b3c4d x", 0u},          {"", 0u},            {"0x1a2b3c", 0u}};
    for (const auto& c : parse) EXPECT_EQ(netplay_bios_parse_crc(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(netplay_bios_parse_crc(nullptr), 0u);
    char text[32];
    netplay_bios_format_crc(0, text, sizeof text);
    EXPECT_STREQ(text, "");
    // Padded with zeros to eight digits, the only length the parser accepts.
    netplay_bios_format_crc(0xAB, text, sizeof text);
    EXPECT_STREQ(text, "000000ab");
    // Four CRCs have a model name; the last is unknown and falls back to its number.
    const struct {
        u32 crc;
        const char* name;
    } models[] = {{0x37157331u, "SCPH-1001"}, {0xFF3EEB8Cu, "SCPH-5500"}, {0x8D8CB7E4u, "SCPH-5501"},
                  {0xD786F0B9u, "SCPH-5552"}, {0x12345678u, "BIOS 12345678"}};
    for (const auto& m : models) {
        netplay_bios_describe_crc(m.crc, text, sizeof text);
        EXPECT_STREQ(text, m.name);
    }
}

TEST(NetplayTexts, ExitReasonsAndBootMismatch) {
    EXPECT_STREQ(netplay_exit_reason_text("netplay_peer_disconnect"),
                 "The match ended: the other player left or stopped responding.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_admit_stall"),
                 "The match ended: the players' games stopped running in step.");
    EXPECT_EQ(netplay_exit_reason_text("netplay_unknown"), nullptr);
    EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
    // A start of 0 means no mismatch is running, however late the clock is.
    EXPECT_EQ(netplay_boot_mismatch_final(0, 100000, 10), 0);
    // 9 ms stay below the limit of 10, and the next case reaches it exactly, which already counts.
    EXPECT_EQ(netplay_boot_mismatch_final(100, 109, 10), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(100, 110, 10), 1);
    EXPECT_EQ(netplay_boot_mismatch_final(0xFFFFFFF0u, 5, 20), 1);  // across the wrap
}

TEST(NetplayTexts, StartFailure) {
    auto text = [](int code, int lib, const char* bind, const char* peer, int stage, int err, const char* sys) {
        char out[400];
        netplay_start_failure_text(code, lib, bind, peer, stage, err, sys, out, sizeof out);
        return std::string(out);
    };
    // Code, stage and error would select the "port in use" sentence, but the missing library is
    // checked first.
    EXPECT_EQ(text(-3, 0, "0.0.0.0:7777", "", 1, 98, ""),
              "This build has no netplay: it was built without the netplay library.");
    // An empty host before the colon is shown as 0.0.0.0.
    EXPECT_EQ(text(-3, 1, ":7777", "", 1, 98, ""),
              "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 98). Another program or the operating "
              "system holds that port. Choose another port and start again.");
    EXPECT_EQ(text(-3, 1, "10.0.0.1:80", "", 1, 10013, ""),
              "Netplay could not open UDP port 80 on 10.0.0.1 (system error 10013). The operating system does not "
              "allow this port. Choose another port and start again.");
    EXPECT_EQ(text(-3, 1, "10.9.9.9:80", "", 1, 99, ""),
              "Netplay could not listen on 10.9.9.9 (system error 99). That address is not one of this computer's "
              "addresses. Check the listen address and start again.");
    // Error 5 has no sentence of its own, so the general one carries the number and the system's
    // text.
    EXPECT_EQ(text(-3, 1, "h:1", "", 1, 5, "I/O error"), "Netplay could not open UDP port 1 on h (system error 5: I/O error).");
    // The tab makes the system text unprintable; it is dropped and the number remains.
    EXPECT_EQ(text(-3, 1, "h:1", "", 3, 5, "bad\ttext"), "Netplay could not open a network socket (system error 5).");
    // 81 characters are one more than the limit, so the text is left out entirely.
    EXPECT_EQ(text(-3, 1, "h:1", "", 3, 5, std::string(81, 'x').c_str()),
              "Netplay could not open a network socket (system error 5).");
    EXPECT_EQ(text(-3, 1, "nonsense", "", 2, 0, ""),
              "Netplay could not start: \"nonsense\" is not an address and a port to listen on.");
    // A null peer appears as an empty pair of quotes.
    EXPECT_EQ(text(-3, 1, "a:1", nullptr, 4, 0, ""),
              "Netplay could not start: the other player's address \"\" could not be used.");
    // Stage 9 has no sentence of its own, so only the listen address is named.
    EXPECT_EQ(text(-3, 1, "a:1", "", 9, 0, ""), "Netplay could not start its connection on a:1.");
    EXPECT_EQ(text(-4, 1, "a:1", "", 0, 0, ""), "Netplay could not start the online connection.");
    EXPECT_EQ(text(-7, 1, "a:1", "", 0, 0, ""), "Netplay could not start (code -7).");
    netplay_start_failure_text(-3, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, 0);  // no output: nothing
}

TEST(NetplayTexts, TransportChoice) {
    const struct {
        // The failure message prints the seven inputs as one run of digits in this order. Two rows
        // show the priority: with f3 set and f5 clear, transport 2 still gives 0 because it is
        // decided earlier, while transport 0 gives -1.
        int t, f1, f2, f3, f4, f5, f6, want;
    } cases[] = {
        {1, 1, 0, 0, 0, 0, 1, 2},  {2, 1, 0, 0, 0, 0, 1, -1}, {1, 1, 0, 0, 0, 0, 0, -1}, {0, 0, 1, 0, 0, 0, 0, 0},
        {2, 0, 0, 1, 0, 0, 1, 0},  {0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0, 0, 1, 1, 0, 0},  {1, 0, 0, 0, 0, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(psx_transport_decide(c.t, c.f1, c.f2, c.f3, c.f4, c.f5, c.f6), c.want)
            << c.t << c.f1 << c.f2 << c.f3 << c.f4 << c.f5 << c.f6;
}

TEST(NetplayTexts, HubSeatMapping) {
    const i32 seats[2] = {0, 1};
    i32 slots[8] = {};
    int error = -1;
    // Counted from zero, seats 0 and 1 take slots 1 and 2, which fills a slot_count of 3.
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 3, 1, seats, 2, slots, &error), 0);
    EXPECT_EQ(error, ICE_HUB_MAP_OK);
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[1], 2);
    // The same seats with one slot more leave slot 3 without a connection.
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 4, 1, seats, 2, slots, &error), -1);
    EXPECT_EQ(error, ICE_HUB_MAP_UNFILLED);
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 3, 0, seats, 2, slots, &error), -1);  // seat 0 holds no slot
    EXPECT_EQ(error, ICE_HUB_MAP_NO_SLOT);
    const i32 twice[2] = {1, 1};
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 3, 1, twice, 2, slots, &error), -1);
    EXPECT_EQ(error, ICE_HUB_MAP_DUPLICATE);
    // The first id belongs to slot 0 and is not searched. Slots follow the position of the id, not
    // the order of connections, so 17 gets slot 2 and 42 gets slot 1.
    const i32 ids[3] = {0, 42, 17};
    const i32 by_id[2] = {17, 42};
    EXPECT_EQ(psx_ice_hub_map_seats(ids, 1, 3, 0, by_id, 2, slots, &error), 0);
    EXPECT_EQ(slots[0], 2);
    EXPECT_EQ(slots[1], 1);
    const i32 unknown[1] = {5};
    EXPECT_EQ(psx_ice_hub_map_seats(ids, 1, 3, 0, unknown, 1, slots, &error), -1);
    EXPECT_EQ(error, ICE_HUB_MAP_NO_SLOT);
    // Lookup by id was asked for without an id table.
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 1, 3, 0, seats, 2, slots, &error), -1);
    EXPECT_EQ(error, ICE_HUB_MAP_BAD_ARGS);
    // 33 is one above the slot limit, and the null error pointer shows that the code is optional.
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 33, 0, seats, 2, slots, nullptr), -1);
    EXPECT_STREQ(psx_ice_hub_map_error_text(ICE_HUB_MAP_NO_SLOT), "a connected seat holds no session slot");
    EXPECT_STREQ(psx_ice_hub_map_error_text(ICE_HUB_MAP_OK), "ok");
    EXPECT_STREQ(psx_ice_hub_map_error_text(9), "unknown");
}
