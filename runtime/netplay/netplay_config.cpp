/*
 * Builds a netplay launch request in two passes over one PsxNetplayConfig.
 * psx_netplay_config_defaults must run first, because it clears the whole record;
 * psx_netplay_apply_env then overwrites the fields whose variables hold usable text. Numbers are
 * parsed strictly, while switches and keywords are matched on their text. The registered title
 * profile has the last word on the mode.
 */
#include "runtime/netplay/netplay_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/netplay/netplay_profile.h"

namespace {

// Folds an empty variable into null, so callers test one condition for "not given".
const char* env_text(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v ? v : nullptr;
}

void report_ignored(const char* name, const char* text) {
    std::fprintf(stderr, "halcyne: %s=%s ignored (not a decimal number)\n", name, text);
}

void env_signed(const char* name, i32* field) {
    const char* v = env_text(name);
    if (!v) return;
    // strtoll sets errno on failure but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    // `end == v` means no digits were found. "0x10" parses as 0 and stops at the 'x', so the check
    // for trailing text refuses it. The range test is needed because long long is wider than the
    // field.
    if (errno != 0 || end == v || *end != '\0' || n < INT32_MIN || n > INT32_MAX) {
        report_ignored(name, v);
        return;
    }
    *field = static_cast<i32>(n);
}

void env_unsigned(const char* name, u32* field) {
    const char* v = env_text(name);
    if (!v) return;
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    // strtoull accepts a minus sign and wraps: "-18446744073709551615" would come out as 1 and
    // pass the range test, so the sign is refused on the text itself.
    if (errno != 0 || end == v || *end != '\0' || v[0] == '-' || n > UINT32_MAX) {
        report_ignored(name, v);
        return;
    }
    *field = static_cast<u32>(n);
}

// A switch that is on unless its text starts with "0"; null when the variable does not count.
bool switch_on(const char* v) { return v[0] != '0'; }

bool is_any(const char* v, const char* a, const char* b) { return std::strcmp(v, a) == 0 || std::strcmp(v, b) == 0; }

}  // namespace

void psx_netplay_set_address(char (&field)[64], const char* text) {
    // Clearing all 64 bytes first supplies the terminator, since at most 63 are copied, and leaves
    // no tail of a longer earlier address.
    std::memset(field, 0, sizeof field);
    if (text) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

void psx_netplay_config_defaults(PsxNetplayConfig* c) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    c->slots = 2;
    c->input_player = -1;
    c->input_delay = 2;
    c->prediction = 4;
    c->session_id = 1;
    psx_netplay_set_address(c->bind, "0.0.0.0:7777");
}

void psx_netplay_apply_env(PsxNetplayConfig* c) {
    if (!c) return;
    // This can only turn netplay on; "0" leaves the field as it was.
    if (const char* v = env_text("PSX_NETPLAY"); v && switch_on(v)) c->enabled = 1;
    env_signed("PSX_NET_SLOT", &c->slot);
    env_signed("PSX_NET_SLOTS", &c->slots);
    env_signed("PSX_NET_INPUT_PLAYER", &c->input_player);
    env_signed("PSX_NET_DELAY", &c->input_delay);
    env_signed("PSX_NET_PREDICTION", &c->prediction);
    env_unsigned("PSX_NET_SESSION_ID", &c->session_id);
    if (const char* v = env_text("PSX_NET_BIND")) psx_netplay_set_address(c->bind, v);
    if (const char* v = env_text("PSX_NET_PEER")) psx_netplay_set_address(c->peer, v);
    // A word that matches neither spelling leaves the transport unchanged and prints nothing.
    if (const char* v = env_text("PSX_NET_TRANSPORT")) {
        if (is_any(v, "ice", "ICE")) c->transport = 1;
        if (is_any(v, "lan", "LAN")) c->transport = 2;
    }
    if (const char* v = env_text("PSX_NET_FORCE_TURN"); v && switch_on(v)) c->force_turn = 1;
    if (const char* v = env_text("PSX_NET_MODE")) {
        if (is_any(v, "rollback", "rb")) c->mode = 1;
        if (is_any(v, "delay", "delay-sync")) c->mode = 0;
    }
    // Unlike PSX_NETPLAY, this switch and the next work both ways: text starting with "0" clears
    // the field.
    if (const char* v = env_text("PSX_NET_GUEST_MEMCARD")) c->guest_memcard = switch_on(v) ? 1 : 0;
    if (const char* v = env_text("PSX_NET_HOST_SPECTATES")) c->host_spectates = switch_on(v) ? 1 : 0;
    // A title whose profile forbids rollback plays in delay mode.
    if (!psx_mod_netplay_rollback_supported()) c->mode = 0;
}
