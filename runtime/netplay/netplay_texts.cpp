/*
 * Turns the numbers and strings of a netplay session into decisions and player-facing sentences,
 * keeping no state of its own between calls. For the BIOS, one function settles the players'
 * offers into a decision and others turn that decision and its CRC into text; the refusal text
 * needs the same offers array again, because the decision stores only player indexes. Start
 * failures are narrowed down by code, then stage, then system error. The transport choice and the
 * seat mapping depend only on their arguments.
 */
#include "runtime/netplay/netplay_texts.h"

#include <cstdio>
#include <cstring>

#include "runtime/hle/bios_module.h"

namespace {

// The size of a PlayStation BIOS image, which the model lookup takes along with the CRC.
constexpr u32 k_bios_bytes = 512 * 1024;

// Copies through "%s", so a percent sign in the sentence stays literal and a long sentence is cut
// to fit.
void put(char* text, size_t size, const char* s) {
    if (text && size) std::snprintf(text, size, "%s", s);
}

// Gives 0 to 15, or -1 for anything else. The string terminator also gives -1, which is what stops
// the CRC parser on a short text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// CRC 0 stands for no dump, so an offer with CRC 0 does not count even if its usable flag is set.
bool usable(const NetplayBiosOffer& o) { return o.present && o.usable_dump && o.dump_crc != 0; }

// Accepts 1 to 80 printable ASCII characters. A tab, a line break, a non-ASCII byte or an 81st
// character rejects the whole text instead of cutting it.
bool printable_short(const char* s) {
    if (!s || !*s) return false;
    size_t n = 0;
    for (; s[n]; ++n)
        if (static_cast<u8>(s[n]) < 32 || static_cast<u8>(s[n]) > 126 || n >= 80) return false;
    return true;
}

}  // namespace

// Works in two passes: the first looks for one dump shared by everybody, the second weighs the
// players' wishes. The DazeDUDE verdict is stored up front, so the early returns that leave it
// untouched mean DazeDUDE; that covers null offers and a count of 0 as well.
void netplay_bios_settle(NetplayBiosDecision* out, const NetplayBiosOffer* offers, int count) {
    if (!out) return;
    *out = NetplayBiosDecision{NETPLAY_BIOS_DAZEDUDE, 0, -1, -1};
    if (!offers || count <= 0) return;
    // The first usable offer becomes the reference that later dumps are compared with.
    int reference = -1;
    bool problem = false;
    int p_first = -1, p_second = -1;
    bool all_dazedude = true;
    for (int i = 0; i < count; ++i) {
        const NetplayBiosOffer& o = offers[i];
        // Once a problem is found, the loop goes on only to finish all_dazedude. An absent player
        // is a problem but does not clear that flag: if the middle one of three sent nothing and
        // the other two have DazeDUDE, the verdict is DazeDUDE.
        if (problem && !o.present) continue;
        if (o.present && !o.dazedude_available) all_dazedude = false;
        if (problem) continue;
        if (!usable(o)) {
            problem = true;
            // Only one index is stored here. The second stays -1, and the refusal text picks its
            // sentence by that.
            p_first = i;
        } else if (reference < 0) {
            reference = i;
        } else if (o.dump_crc != offers[reference].dump_crc) {
            // Names both sides of the mismatch: CRCs A, A, B give players 0 and 2.
            problem = true;
            p_first = reference;
            p_second = i;
        }
    }
    if (problem) {
        // If every present player has DazeDUDE, the verdict stored at the top stands.
        if (!all_dazedude) *out = NetplayBiosDecision{NETPLAY_BIOS_REFUSE, 0, p_first, p_second};
        return;
    }
    // From here on each offer is usable and has the same CRC, so reference is a valid index.
    bool anyone_prefers = false, keeper = false;
    for (int i = 0; i < count; ++i) {
        // A player with both flags set counts as preferring DazeDUDE, not as a keeper.
        if (offers[i].prefer_dazedude) anyone_prefers = true;
        else if (offers[i].keep_dump && usable(offers[i])) keeper = true;
    }
    // One wish is enough to choose DazeDUDE, but a single keeper or a single player without it
    // brings back the dump.
    if (all_dazedude && anyone_prefers && !keeper) return;
    *out = NetplayBiosDecision{NETPLAY_BIOS_DUMP, offers[reference].dump_crc, -1, -1};
}

// The token is the same for whichever dump was agreed, so only the CRC tells which one it is. A
// refusal or an unknown verdict gives an empty string.
const char* netplay_bios_token(u32 verdict) {
    return verdict == NETPLAY_BIOS_DAZEDUDE ? "dazedude" : verdict == NETPLAY_BIOS_DUMP ? "scph1001" : "";
}

void netplay_bios_format_crc(u32 crc, char* text, size_t size) {
    if (!text || !size) return;
    // Zero becomes an empty text, which the parser reads back as 0. Other values are padded to
    // eight digits and need nine bytes; a text cut shorter parses as 0.
    if (crc == 0) text[0] = '\0';
    else std::snprintf(text, size, "%08x", crc);
}

// Blanks around the digits are allowed. A result of 0 means either bad text or a real "00000000";
// callers cannot tell them apart.
u32 netplay_bios_parse_crc(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    u32 v = 0;
    for (int i = 0; i < 8; ++i, ++p) {
        const int d = hex_value(*p);
        // A short text ends here: the eighth step of "1a2b3c4" meets the terminator, so p does not
        // run past it.
        if (d < 0) return 0;
        v = (v << 4) | static_cast<u32>(d);
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    // Anything left over rejects the text, such as the ninth digit of "1a2b3c4d5".
    return *p ? 0 : v;
}

void netplay_bios_describe_crc(u32 crc, char* text, size_t size) {
    if (!text || !size) return;
    if (const char* model = psx_bios_module_known_id(crc, k_bios_bytes)) std::snprintf(text, size, "%s", model);
    else std::snprintf(text, size, "BIOS %08x", crc);
}

void netplay_bios_describe_refusal(const NetplayBiosDecision* decision, const NetplayBiosOffer* offers, int count,
                                   char* text, size_t size) {
    if (!text || !size) return;
    text[0] = '\0';
    // The text is already empty at this point, so any verdict but a refusal yields an empty
    // string.
    if (!decision || decision->verdict != NETPLAY_BIOS_REFUSE) return;
    const int a = decision->first, b = decision->second;
    // Two valid indexes mean two different dumps. A second index of -1 leads to the other
    // sentence, and the range checks also guard the array reads below.
    if (offers && a >= 0 && a < count && b >= 0 && b < count) {
        char da[32], db[32];
        netplay_bios_describe_crc(offers[a].dump_crc, da, sizeof da);
        netplay_bios_describe_crc(offers[b].dump_crc, db, sizeof db);
        std::snprintf(text, size,
                      "Players use different BIOS images (%s and %s), and not everyone has DazeDUDE. Use the same "
                      "BIOS dump.",
                      da, db);
    } else {
        put(text, size,
            "A player has no usable BIOS dump for this game (or an older build), and not everyone has DazeDUDE.");
    }
}

// The result points to a string literal that lives as long as the program; the caller must not
// free it.
const char* netplay_exit_reason_text(const char* key) {
    static const struct {
        const char* key;
        const char* text;
    } k_reasons[] = {
        {"netplay_boot_mismatch",
         "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
        {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
        {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
        {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
        {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
        {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    };
    if (!key) return nullptr;
    for (const auto& r : k_reasons)
        if (std::strcmp(r.key, key) == 0) return r.text;
    return nullptr;
}

// The library check comes first and hides every other cause. After it the code selects, and for -3
// the stage selects further.
void netplay_start_failure_text(int code, int library_present, const char* bind, const char* peer, int stage,
                                int system_error, const char* system_text, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    char host[64] = {}, port[64] = {};
    if (bind) {
        if (const char* colon = std::strrchr(bind, ':'); colon && colon - bind < 64) {
            const size_t hn = static_cast<size_t>(colon - bind);
            if (hn == 0) std::snprintf(host, sizeof host, "0.0.0.0");
            else std::snprintf(host, sizeof host, "%.*s", static_cast<int>(hn), bind);
            std::snprintf(port, sizeof port, "%s", colon + 1);
        }
    }
    // A null pointer must not reach "%s", so missing addresses become empty strings.
    const char* bind_text = bind ? bind : "";
    const char* peer_text = peer ? peer : "";
    // Large enough for the longest case: 80 characters of system text and an 11-character number
    // make 108 characters with the fixed words.
    char suffix[128];
    if (printable_short(system_text)) std::snprintf(suffix, sizeof suffix, "(system error %d: %s)", system_error, system_text);
    else std::snprintf(suffix, sizeof suffix, "(system error %d)", system_error);

    if (!library_present) {
        put(out, size, "This build has no netplay: it was built without the netplay library.");
    } else if (code == -3 && stage == 1) {
        // One cause has different numbers on different platforms, with the Winsock ones above
        // 10000, so each test lists the variants together. The widths in the formats fit a
        // five-digit port and a dotted IPv4 address of 15 characters.
        const int e = system_error;
        if (e == 13 || e == 10013)
            std::snprintf(out, size,
                          "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system does "
                          "not allow this port. Choose another port and start again.",
                          port, host, e);
        else if (e == 48 || e == 98 || e == 10048)
            std::snprintf(out, size,
                          "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or the "
                          "operating system holds that port. Choose another port and start again.",
                          port, host, e);
        else if (e == 49 || e == 99 || e == 10049)
            std::snprintf(out, size,
                          "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                          "computer's addresses. Check the listen address and start again.",
                          host, e);
        else std::snprintf(out, size, "Netplay could not open UDP port %.5s on %.15s %s.", port, host, suffix);
    } else if (code == -3 && stage == 3) {
        std::snprintf(out, size, "Netplay could not open a network socket %s.", suffix);
    } else if (code == -3 && stage == 2) {
        std::snprintf(out, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                      bind_text);
    } else if (code == -3 && stage == 4) {
        std::snprintf(out, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                      peer_text);
    } else if (code == -3) {
        std::snprintf(out, size, "Netplay could not start its connection on %.60s.", bind_text);
    } else if (code == -4) {
        put(out, size, "Netplay could not start the online connection.");
    } else {
        std::snprintf(out, size, "Netplay could not start (code %d).", code);
    }
}

// Unsigned subtraction keeps the elapsed time right when the clock wraps: from 0xFFFFFFF0 to 5 is
// 21 ms.
int netplay_boot_mismatch_final(u32 start_ms, u32 now_ms, u32 limit_ms) {
    return start_ms != 0 && now_ms - start_ms >= limit_ms ? 1 : 0;
}

// The first matching line decides, so the order is the priority. With f1 set, transport 1 and f6
// give 2, while the same without f6 gives -1. When no other flag is set, transport 1 without f6
// falls back to 0.
int psx_transport_decide(int transport, int f1, int f2, int f3, int f4, int f5, int f6) {
    if (f1) return f6 && transport != 2 ? 2 : -1;
    if (f2 || transport == 2) return 0;
    if (f3 || f4) return f5 ? 0 : -1;
    return transport == 1 && f6 ? 1 : 0;
}

// Resolves the seats one by one, then checks that no slot was left over. Slot 0 is not handed out
// but is included in slot_count, so a count of 3 needs exactly two seats. A failure can leave
// out_slots partly written; read it only after a result of 0.
int psx_ice_hub_map_seats(const i32* slot_ids, int use_ids, int slot_count, int seats_from_zero, const i32* seats,
                          int seat_count, i32* out_slots, int* error) {
    if (error) *error = ICE_HUB_MAP_OK;
    auto fail = [error](int code) {
        if (error) *error = code;
        return -1;
    };
    // The upper bound of 32 on slot_count matches the taken array and keeps its index in range.
    if (!seats || !out_slots || seat_count < 1 || seat_count > 8 || slot_count < 2 || slot_count > 32 ||
        (use_ids && !slot_ids))
        return fail(ICE_HUB_MAP_BAD_ARGS);
    bool taken[32] = {};
    for (int i = 0; i < seat_count; ++i) {
        const i32 seat = seats[i];
        if (seat < 0) return fail(ICE_HUB_MAP_NO_SLOT);
        for (int j = 0; j < i; ++j)
            if (seats[j] == seat) return fail(ICE_HUB_MAP_DUPLICATE);
        int slot = -1;
        if (use_ids) {
            // Starts at 1, so an id stored for slot 0 is not matched. With ids 0, 42, 17, seat 17
            // gets slot 2.
            for (int k = 1; k < slot_count && slot < 0; ++k)
                if (slot_ids[k] == seat) slot = k;
            if (slot < 0) return fail(ICE_HUB_MAP_NO_SLOT);
        } else {
            // Widened to 64 bits so that adding 1 to the largest seat number cannot overflow.
            // Counted from zero, seat 0 becomes slot 1; otherwise seat 0 is refused.
            const i64 s = seats_from_zero ? static_cast<i64>(seat) + 1 : seat;
            if (s == 0 || s >= slot_count) return fail(ICE_HUB_MAP_NO_SLOT);
            slot = static_cast<int>(s);
        }
        if (taken[slot]) return fail(ICE_HUB_MAP_DUPLICATE);
        taken[slot] = true;
        out_slots[i] = slot;
    }
    // Too few connections show up here: two seats for a slot_count of 4 leave slot 3 empty.
    for (int k = 1; k < slot_count; ++k)
        if (!taken[k]) return fail(ICE_HUB_MAP_UNFILLED);
    return 0;
}

const char* psx_ice_hub_map_error_text(int code) {
    switch (code) {
    case ICE_HUB_MAP_OK: return "ok";
    case ICE_HUB_MAP_BAD_ARGS: return "bad arguments";
    case ICE_HUB_MAP_NO_SLOT: return "a connected seat holds no session slot";
    case ICE_HUB_MAP_DUPLICATE: return "two connections for one seat";
    case ICE_HUB_MAP_UNFILLED: return "a session slot has no connection";
    default: return "unknown";
    }
}
