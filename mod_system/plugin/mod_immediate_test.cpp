/*
 * Checks how sites are taken into the table, how a fetched word is patched, and when a selector
 * may be set. Each test installs sites, sets selectors through a short activation window, and then
 * looks at the patched word or the live flag. Sites outlive a reset while selectors do not, so the
 * order of steps inside a test matters.
 */
#include <string>
#include <vector>

#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/config/game_config.h"

namespace {

using HalcyneV4::ModImmediateSite;

constexpr u32 k_addiu = 0x24420005u;  // addiu v0, v0, 5

ModImmediateSite site(u32 address, u32 expected, u32 group, std::vector<u16> values) {
    ModImmediateSite s;
    s.address = address;
    s.expected = expected;
    s.group = group;
    s.values = std::move(values);
    return s;
}

// The helper opens and closes the window around a single call, because a selector set outside it
// is refused.
class ModImmediateTest : public plugin_test::PluginHostTest {
protected:
    // Sets selectors as an activation callback would.
    static int select(u32 slot, u32 selector) {
        psx_mod_immediate_begin_activation();
        const int r = psx_mod_set_immediate_selector(slot, selector);
        psx_mod_immediate_end_activation();
        return r;
    }
};

TEST_F(ModImmediateTest, LongListIsCutAndBadSitesDropped) {
    std::vector<ModImmediateSite> sites;
    for (u32 i = 0; i < 5000; ++i) sites.push_back(site(0x80010000u + 4 * i, k_addiu, 0, {1}));
    // Four entries among the first 4096 are spoiled: a group one past the last slot, an empty
    // list, 16 values where 15 fit, and an empty list at the last index kept.
    sites[0].group = 64;
    sites[1].values.clear();
    sites[2].values.assign(16, 1);
    sites[4095].values.clear();
    testing::internal::CaptureStderr();
    // The list is cut before bad sites are dropped, so 4096 - 4 = 4092 remain and entries from
    // beyond the cut do not fill the gaps.
    EXPECT_EQ(psx_mod_immediate_set_sites(sites.data(), 5000), 4092);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halcyne: [[mod_immediate.sites]] lists 5000 sites; keeping the first 4096\n");
    EXPECT_EQ(psx_mod_immediate_site_count(), 4092);
    EXPECT_EQ(psx_mod_immediate_set_sites(nullptr, 3), 0);
    EXPECT_EQ(psx_mod_immediate_set_sites(sites.data(), -1), 0);
}

TEST_F(ModImmediateTest, PatchRule) {
    const u32 other = 0x24630007u;  // addiu v1, v1, 7
    // Both addresses are the same physical one, so the table holds two sites there that differ in
    // word and group.
    const std::vector<ModImmediateSite> sites = {site(0x80010000u, k_addiu, 3, {0x1111, 0x2222}),
                                                 site(0x00010000u, other, 4, {0x4444})};
    ASSERT_EQ(psx_mod_immediate_set_sites(sites.data(), 2), 2);
    // Sites alone change nothing: without a nonzero selector the hook stays null.
    EXPECT_EQ(g_psx_mod_immediate_live, 0u);
    EXPECT_EQ(g_psx_mod_hooks.immediate_patch, nullptr);
    ASSERT_EQ(select(3, 2), 1);
    EXPECT_EQ(g_psx_mod_immediate_live, 1u);
    // Cached, uncached and user views of the site; the top 16 bits stay.
    for (u32 view : {0x80010000u, 0xA0010000u, 0x00010000u})
        EXPECT_EQ(psx_mod_immediate_patch(view, k_addiu), 0x24422222u) << std::hex << view;
    EXPECT_EQ(psx_mod_immediate_patch(0x80010000u, 0x24420006u), 0x24420006u) << "other word";
    EXPECT_EQ(psx_mod_immediate_patch(0x80010004u, k_addiu), k_addiu) << "other address";
    EXPECT_EQ(psx_mod_immediate_patch(0x80010000u, other), other) << "its group's selector is 0";
    ASSERT_EQ(select(4, 1), 1);
    EXPECT_EQ(psx_mod_immediate_patch(0x80010000u, other), 0x24634444u) << "the fetched word picks the site";
    // The setter accepts 3 although the site has two values, because it checks the general limit
    // of 15; the patch then leaves the word as it was.
    ASSERT_EQ(select(3, 3), 1);
    EXPECT_EQ(psx_mod_immediate_patch(0x80010000u, k_addiu), k_addiu) << "selector above the count";
    EXPECT_EQ(psx_mod_immediate_select(3), 3);
    EXPECT_EQ(psx_mod_immediate_selector(3), 3);
    EXPECT_EQ(psx_mod_immediate_select(64), 0);
    EXPECT_EQ(psx_mod_immediate_select(-1), 0);
}

TEST_F(ModImmediateTest, SelectorWindowAndOnlineSessions) {
    const ModImmediateSite one = site(0x80010000u, k_addiu, 0, {9});
    EXPECT_EQ(select(0, 1), 0) << "no site: stored, but 0";
    EXPECT_EQ(psx_mod_immediate_select(0), 1);
    EXPECT_EQ(g_psx_mod_immediate_live, 0u);
    // The selector stored above is still there, so installing the site makes patching live without
    // a new selection.
    ASSERT_EQ(psx_mod_immediate_set_sites(&one, 1), 1);
    EXPECT_EQ(g_psx_mod_immediate_live, 1u) << "sites and a selector";

    psx_mod_immediate_reset();
    EXPECT_EQ(g_psx_mod_immediate_live, 0u);
    EXPECT_EQ(psx_mod_immediate_site_count(), 1) << "sites are kept";
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "outside an activation window";
    EXPECT_EQ(select(64, 1), 0);
    EXPECT_EQ(select(0, 16), 0);

    EXPECT_EQ(psx_mod_immediate_begin_session(1), 1);
    // Selecting 0 in an online session is allowed and does not spoil it; the nonzero selector
    // below does.
    EXPECT_EQ(select(0, 0), 1);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
    EXPECT_EQ(select(0, 1), 0);
    EXPECT_EQ(psx_mod_immediate_select(0), 0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 0);
    // The return value is the online flag, not success, and the new session clears the earlier
    // refusal.
    EXPECT_EQ(psx_mod_immediate_begin_session(0), 0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
    EXPECT_EQ(select(0, 1), 1);
}

}  // namespace
