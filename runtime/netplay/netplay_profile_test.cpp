/*
 * Exercises the profile registry and the values derived from it, starting each test from an empty
 * registry. The tests move from the answers without a profile, through the validation rules, to
 * the choices made after registration. The session id and the content identity are recomputed here
 * from their byte order instead of being compared with stored constants, so a change to what is
 * hashed, or in which order, fails the test.
 */
#include "runtime/netplay/netplay_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/isa/digest.h"

namespace {

// The smallest profile the validation accepts: zero-initialisation leaves the aspect mask empty
// and the optional texts null. Tests add only what they are about.
PSXModNetplayProfile base() {
    PSXModNetplayProfile p{};
    p.id = "sim";
    p.version = "1.2";
    p.rollback_supported = 1;
    p.savestates_supported = 1;
    return p;
}

// Resets on both sides because the registry is process-wide, and because the tests register local
// profiles whose address would dangle once the body returns.
class NetplayProfile : public ::testing::Test {
protected:
    void SetUp() override { psx_mod_netplay_reset_for_tests(); }
    void TearDown() override { psx_mod_netplay_reset_for_tests(); }
};

// Writes the high half of each byte first, so 0xA3 becomes "a3", matching the "%02x" of the code
// under test.
std::string hex(const u8 d[32]) {
    static const char* k = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

}  // namespace

TEST_F(NetplayProfile, DefaultsWithoutAProfile) {
    EXPECT_EQ(psx_mod_netplay_profile(), nullptr);
    EXPECT_STREQ(psx_mod_netplay_version("fb"), "fb");
    EXPECT_EQ(psx_mod_netplay_rollback_supported(), 1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);
    psx_mod_netplay_set_active(1);
    // The request to activate is dropped when no profile is registered.
    EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
    EXPECT_EQ(psx_mod_netplay_requires_texture_banks(), 0);
    EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 1);
    EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0);
    EXPECT_EQ(psx_mod_netplay_session_id(77), 77u);
    // A well-formed identity is refused for want of a profile, while the empty text is still
    // accepted because it only clears.
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'a').c_str()), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(""), 1);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(nullptr), 0);
    char out[65];
    // Upper-case input shows that the fingerprint is normalised even when it is passed through
    // without hashing.
    const std::string upper(64, 'A');
    EXPECT_EQ(psx_mod_netplay_content_identity(upper.c_str(), out), 1);
    EXPECT_EQ(std::string(out), std::string(64, 'a'));
    EXPECT_EQ(psx_mod_netplay_content_identity(nullptr, out), 1);
    EXPECT_STREQ(out, "");
    // Ten digits are neither an empty nor a full fingerprint. The next case has the full length
    // but ends in a character that is not hexadecimal.
    EXPECT_EQ(psx_mod_netplay_content_identity("0123456789", out), 0);
    EXPECT_EQ(psx_mod_netplay_content_identity((std::string(63, 'a') + "g").c_str(), out), 0);
    EXPECT_EQ(psx_mod_netplay_content_identity("", nullptr), 0);
}

TEST_F(NetplayProfile, Validation) {
    // These outlive the loop because the profile stores pointers into them. They sit on either
    // side of the limit: 63 characters pass, 64 do not.
    const std::string v63(63, 'v'), v64(64, 'v');
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the two version strings
        // arrive as parameters.
        void (*edit)(PSXModNetplayProfile&, const std::string&, const std::string&);
        int want;
    };
    const Case cases[] = {
        {"plain", [](PSXModNetplayProfile&, const std::string&, const std::string&) {}, 1},
        {"version of 63", [](PSXModNetplayProfile& p, const std::string& a, const std::string&) { p.version = a.c_str(); }, 1},
        {"version of 64", [](PSXModNetplayProfile& p, const std::string&, const std::string& b) { p.version = b.c_str(); }, 0},
        {"no id", [](PSXModNetplayProfile& p, const std::string&, const std::string&) { p.id = ""; }, 0},
        {"no version", [](PSXModNetplayProfile& p, const std::string&, const std::string&) { p.version = nullptr; }, 0},
        {"empty aspect text", [](PSXModNetplayProfile& p, const std::string&, const std::string&) { p.renderer_plugin = ""; }, 0},
        {"half a settings pair", [](PSXModNetplayProfile& p, const std::string&, const std::string&) { p.settings_package = "pkg"; }, 0},
        {"settings pair", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             p.settings_package = "pkg";
             p.settings_feature = "feat";
         }, 1},
        {"renderer pair without the aspect text", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             // The settings pair is complete here, so the missing renderer plugin is the only
             // ground for refusal.
             p.settings_package = "pkg";
             p.settings_feature = "feat";
             p.renderer_option = "r";
             p.renderer_option_value = "gl";
         }, 0},
        {"renderer pair", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             p.renderer_plugin = "wide";
             p.settings_package = "pkg";
             p.settings_feature = "feat";
             p.renderer_option = "r";
             p.renderer_option_value = "gl";
         }, 1},
        {"loading triple", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             p.loading_package = "pkg";
             p.loading_feature = "fast";
             p.loading_plugin = "loader";
         }, 1},
        {"two of the triple", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             p.loading_package = "pkg";
             p.loading_feature = "fast";
         }, 0},
        {"triple with settings", [](PSXModNetplayProfile& p, const std::string&, const std::string&) {
             // Both groups are complete in themselves; only their combination is refused.
             p.settings_package = "pkg";
             p.settings_feature = "feat";
             p.loading_package = "pkg";
             p.loading_feature = "fast";
             p.loading_plugin = "loader";
         }, 0},
    };
    for (const Case& c : cases) {
        // Without this, a profile accepted in an earlier row would still be registered and the
        // next valid row would get 0.
        psx_mod_netplay_reset_for_tests();
        PSXModNetplayProfile p = base();
        c.edit(p, v63, v64);
        EXPECT_EQ(psx_mod_register_netplay_profile(&p), c.want) << c.what;
    }
}

TEST_F(NetplayProfile, RegistrationAndChoices) {
    PSXModNetplayProfile p = base();
    // Leaves aspect 0 out, so registration has to start at 1 and a later request for 0 must fail.
    p.aspect_mask = 0b110;
    p.rollback_supported = 0;
    p.savestates_supported = 0;
    p.texture_banks_required = 1;
    p.loading_package = "pkg";
    p.loading_feature = "fast";
    p.loading_plugin = "loader";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_aspect(), 1);
    EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
    EXPECT_EQ(psx_mod_netplay_set_aspect(2), 1);
    EXPECT_EQ(psx_mod_netplay_aspect(), 2);
    // Aspect 3 falls outside the range whatever the mask says.
    EXPECT_EQ(psx_mod_netplay_set_aspect(3), 0);

    // Valid in itself, but refused because another address is already registered.
    PSXModNetplayProfile other = base();
    EXPECT_EQ(psx_mod_register_netplay_profile(&other), 0);
    EXPECT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_profile(), &p);
    EXPECT_EQ(psx_mod_netplay_aspect(), 2);  // unchanged by the second registration

    EXPECT_EQ(psx_mod_netplay_rollback_supported(), 0);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);  // not active yet
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 0);
    EXPECT_EQ(psx_mod_netplay_renderer_allowed(1), 1);
    // Once texture banks are required, renderer 1 is the only one allowed.
    EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 0);
    EXPECT_EQ(psx_mod_netplay_loading_feature("pkg", "fast"), 1);
    EXPECT_EQ(psx_mod_netplay_loading_feature("pkg", "slow"), 0);
    // Any non-zero value is stored as 1, which is also the value the session id below mixes in.
    psx_mod_netplay_set_loading(5);
    EXPECT_EQ(psx_mod_netplay_loading(), 1);

    const std::string upper(64, 'C');
    EXPECT_EQ(psx_mod_netplay_set_options_identity(upper.c_str()), 1);
    // Two refusals for different reasons: one digit short, then the right length with a last
    // character that is not hexadecimal.
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(63, 'c').c_str()), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity((std::string(63, 'c') + "x").c_str()), 0);

    // FNV-1a over "1.2", then the aspect and the loading flag.
    u32 h = 0x811C9DC5u;
    // Repeats the mixing order by hand. The 2 is the aspect accepted earlier and the 1 the loading
    // flag; swapping the two steps would give another hash.
    for (char ch : std::string("1.2")) h = (h ^ static_cast<u8>(ch)) * 0x01000193u;
    h = (h ^ 2u) * 0x01000193u;
    h = (h ^ 1u) * 0x01000193u;
    EXPECT_EQ(psx_mod_netplay_session_id(0x1000), 0x1000u ^ h);
}

TEST_F(NetplayProfile, ContentIdentity) {
    PSXModNetplayProfile p = base();
    p.aspect_mask = 0b011;
    p.renderer_plugin = "wide";
    p.identity_flag = 1;
    p.settings_package = "pkg";
    p.settings_feature = "feat";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    ASSERT_EQ(psx_mod_netplay_set_aspect(1), 1);
    const std::string options(64, 'e');
    ASSERT_EQ(psx_mod_netplay_set_options_identity(options.c_str()), 1);
    // The upper-case half must be hashed in lower case, as the expected stream below spells it.
    const std::string fp = std::string(32, 'A') + std::string(32, '1');

    // The byte stream, built here from its description.
    std::vector<u8> s;
    // Appends the terminator as well, because the code under test hashes it as the separator
    // between texts.
    auto text = [&s](const std::string& t) {
        s.insert(s.end(), t.begin(), t.end());
        s.push_back(0);
    };
    text("psx-trusted-netplay-profile-v1");
    text(std::string(32, 'a') + std::string(32, '1'));
    text("sim");
    text("1.2");
    // In order: mask 3, aspect 1, rollback, save states and identity flag set, texture banks not
    // required.
    for (u8 b : {3, 1, 1, 1, 1, 0}) s.push_back(b);
    // The same text enters twice: here because the aspect is not 0, and again inside the settings
    // block after the options identity.
    text("wide");
    text("pkg");
    text("feat");
    text(options);
    text("wide");
    s.push_back(0);  // no second pair
    s.push_back(0);
    u8 digest[32];
    // Hashes the stream in one call, whereas the code under test feeds it piece by piece; SHA-256
    // gives the same digest either way.
    psx_sha256_compute(s.data(), s.size(), digest);

    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity(fp.c_str(), out), 1);
    EXPECT_EQ(std::string(out), hex(digest));
    // Two places in the stream change: the aspect byte goes from 1 to 0 and the first "wide"
    // becomes empty. The one in the settings block stays.
    ASSERT_EQ(psx_mod_netplay_set_aspect(0), 1);  // aspect 0 hashes an empty aspect text
    char out0[65];
    ASSERT_EQ(psx_mod_netplay_content_identity(fp.c_str(), out0), 1);
    EXPECT_NE(std::string(out0), std::string(out));
    EXPECT_EQ(std::string(out0).size(), 64u);
}
