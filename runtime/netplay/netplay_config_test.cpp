/*
 * Checks the launch request as a caller would build it: defaults first, then overrides from real
 * process environment variables. The with_env helper isolates each case by unsetting the known
 * variables before and after it. The tests cover one full set of overrides, single values that are
 * accepted or left out together with their stderr output, and a registered profile that forces
 * delay mode.
 */
#include "runtime/netplay/netplay_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/netplay/netplay_profile.h"

namespace {

// Must name each variable that psx_netplay_apply_env reads; one left out could leak in from the
// shell that runs the tests and change a result.
const char* const k_vars[] = {"PSX_NETPLAY",      "PSX_NET_SLOT",          "PSX_NET_SLOTS",
                              "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",     "PSX_NET_PREDICTION",
                              "PSX_NET_SESSION_ID", "PSX_NET_BIND",        "PSX_NET_PEER",
                              "PSX_NET_TRANSPORT", "PSX_NET_FORCE_TURN",   "PSX_NET_MODE",
                              "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES"};

// The configuration after defaults and the given environment (every other variable unset).
PsxNetplayConfig with_env(const std::vector<std::pair<const char*, std::string>>& vars) {
    for (const char* v : k_vars) ::unsetenv(v);
    for (const auto& [name, value] : vars) ::setenv(name, value.c_str(), 1);
    // The reset belongs between changing the variables and reading them. It is repeated after the
    // cleanup, so that the next reader does not start from this case's state.
    psx_env_reset_for_tests();
    PsxNetplayConfig c;
    psx_netplay_config_defaults(&c);
    psx_netplay_apply_env(&c);
    for (const char* v : k_vars) ::unsetenv(v);
    psx_env_reset_for_tests();
    return c;
}

}  // namespace

TEST(NetplayConfig, Defaults) {
    PsxNetplayConfig c;
    // A non-zero fill exposes any checked field that the defaults fail to write; zeroed memory
    // would hide it.
    std::memset(&c, 0x5A, sizeof c);
    psx_netplay_config_defaults(&c);
    EXPECT_EQ(c.enabled, 0);
    EXPECT_EQ(c.slot, 0);
    EXPECT_EQ(c.slots, 2);
    EXPECT_EQ(c.input_player, -1);
    EXPECT_EQ(c.input_delay, 2);
    EXPECT_EQ(c.prediction, 4);
    EXPECT_EQ(c.session_id, 1u);
    EXPECT_STREQ(c.bind, "0.0.0.0:7777");
    EXPECT_STREQ(c.peer, "");
    EXPECT_EQ(c.transport, 0);
    EXPECT_EQ(c.mode, 0);
    // Nothing to compare here: the null calls pass by returning.
    psx_netplay_config_defaults(nullptr);
    psx_netplay_apply_env(nullptr);
}

TEST(NetplayConfig, Environment) {
    // Most values differ from the defaults, so a field that was not applied shows up. The
    // exceptions are input player -1 and the host-spectates "0", which equal them. The session id
    // lies above the signed 32-bit range, which shows that it is parsed as unsigned.
    auto c = with_env({{"PSX_NETPLAY", "yes"},
                       {"PSX_NET_SLOT", "1"},
                       {"PSX_NET_SLOTS", "4"},
                       {"PSX_NET_INPUT_PLAYER", "-1"},
                       {"PSX_NET_DELAY", "3"},
                       {"PSX_NET_PREDICTION", "8"},
                       {"PSX_NET_SESSION_ID", "4000000000"},
                       {"PSX_NET_BIND", std::string(80, 'b')},
                       {"PSX_NET_PEER", "peer:1"},
                       {"PSX_NET_TRANSPORT", "LAN"},
                       {"PSX_NET_FORCE_TURN", "1"},
                       {"PSX_NET_MODE", "rb"},
                       {"PSX_NET_GUEST_MEMCARD", "x"},
                       {"PSX_NET_HOST_SPECTATES", "0"}});
    EXPECT_EQ(c.enabled, 1);
    EXPECT_EQ(c.slot, 1);
    EXPECT_EQ(c.slots, 4);
    EXPECT_EQ(c.input_player, -1);
    EXPECT_EQ(c.input_delay, 3);
    EXPECT_EQ(c.prediction, 8);
    EXPECT_EQ(c.session_id, 4000000000u);
    // Of the 80 characters given, 63 are kept and the last byte stays the terminator.
    EXPECT_EQ(std::string(c.bind), std::string(63, 'b'));
    EXPECT_STREQ(c.peer, "peer:1");
    EXPECT_EQ(c.transport, 2);
    EXPECT_EQ(c.force_turn, 1);
    // Mode 1 survives only because no profile that forbids rollback is registered at this point.
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.guest_memcard, 1);
    EXPECT_EQ(c.host_spectates, 0);

    // A member pointer lets one table check different fields; each row sets a single variable on
    // top of the defaults.
    struct Case {
        const char* name;
        const char* value;
        i32 PsxNetplayConfig::*field;
        i32 want;
    };
    const Case cases[] = {
        {"PSX_NETPLAY", "0", &PsxNetplayConfig::enabled, 0},
        {"PSX_NETPLAY", "", &PsxNetplayConfig::enabled, 0},
        {"PSX_NET_TRANSPORT", "Ice", &PsxNetplayConfig::transport, 0},  // mixed case leaves it
        {"PSX_NET_TRANSPORT", "ice", &PsxNetplayConfig::transport, 1},
        {"PSX_NET_MODE", "delay-sync", &PsxNetplayConfig::mode, 0},
        {"PSX_NET_MODE", "rollback", &PsxNetplayConfig::mode, 1},
        {"PSX_NET_DELAY", "fast", &PsxNetplayConfig::input_delay, 2},   // not a number: kept
        {"PSX_NET_DELAY", "0x10", &PsxNetplayConfig::input_delay, 2},   // decimal only
        {"PSX_NET_SLOTS", "", &PsxNetplayConfig::slots, 2},
        {"PSX_NET_HOST_SPECTATES", "2", &PsxNetplayConfig::host_spectates, 1},
    };
    // Stderr is captured around each row because a failed number must be reported, while an
    // unknown word such as "Ice" or an empty value must stay silent.
    for (const auto& k : cases) {
        testing::internal::CaptureStderr();
        auto got = with_env({{k.name, k.value}});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.*k.field, k.want) << k.name << "=" << k.value;
        const bool unparsed = std::string(k.value) == "fast" || std::string(k.value) == "0x10";
        EXPECT_EQ(err.empty(), !unparsed) << err;
    }
    testing::internal::CaptureStderr();
    // The negative text leaves the default session id 1 and produces one exact report line.
    EXPECT_EQ(with_env({{"PSX_NET_SESSION_ID", "-5"}}).session_id, 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "halcyne: PSX_NET_SESSION_ID=-5 ignored (not a decimal number)\n");
}

TEST(NetplayConfig, ProfileWithoutRollbackKeepsDelayMode) {
    // Static, because registration keeps the address. The third value, 0, is the rollback flag;
    // the 1 after it is the save-state flag.
    static const PSXModNetplayProfile profile = {"sim",   "1", 0,       1,       0,       0,       nullptr, nullptr,
                                                 0,       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The same environment is applied before and after registration, so the change from 1 to 0 can
    // come only from the profile.
    EXPECT_EQ(with_env({{"PSX_NET_MODE", "rb"}}).mode, 1);
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    EXPECT_EQ(with_env({{"PSX_NET_MODE", "rb"}}).mode, 0);
    // The registration is process-wide and would force delay mode in later tests too.
    psx_mod_netplay_reset_for_tests();
}
