/*
 * Checks the override requests, the override table and the replacement table through their public
 * functions, mostly by return code. The callbacks are small stubs, and no test here dispatches an
 * override, so guards, bypass and cycle charging are not exercised. Replacements are run directly
 * on a zeroed CPUState to check the program counter and depth. The exact counts expected, such as
 * 128 entries or a null hook at the start, need each test to begin with empty tables.
 */
#include <cstring>
#include <string>

#include "mod_system/plugin/test/plugin_test_util.h"

namespace {

int handled(CPUState*) { return 1; }
int replaced(CPUState*, u32) { return 1; }
int replaced_too(CPUState*, u32) { return 2; }

class FuncOverrideTest : public plugin_test::PluginHostTest {};

TEST_F(FuncOverrideTest, RequestNames) {
    EXPECT_EQ(psx_mod_register_function_override("a:b", 0x80010000u, handled, nullptr, 0, 0), 1);
    // Same address as the line before but another full name, so it is a separate request.
    EXPECT_EQ(psx_mod_register_function_override("a:c", 0x80010000u, handled, nullptr, 0, 0), 1);
    EXPECT_EQ(psx_mod_register_function_override("a:b", 0x80010000u, handled, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override(":b", 0x80010000u, handled, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("a:", 0x80010000u, handled, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("solo", 0x80010000u, handled, nullptr, 0, 0), 1);
    EXPECT_EQ(psx_mod_register_function_override("", 0x80010000u, handled, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("x", 0x80010002u, handled, nullptr, 0, 0), 0);
    // Aligned and nonzero, but nothing is left once the segment bits are masked off.
    EXPECT_EQ(psx_mod_register_function_override("x", 0xA0000000u, handled, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("x", 0x80010000u, handled, nullptr, 5, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("x", 0x80010000u, handled, nullptr, 1, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("x", 0x80010000u, handled, nullptr, 0, -2), 0);
    const auto& requests = HalcyneV4::plugin_host::function_override_plugins();
    // Only "a:b", "a:c" and "solo" got through, kept in the order they were registered.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].plugin_id, "a");
    EXPECT_EQ(requests[1].plugin_id, "a");
    EXPECT_EQ(requests[2].plugin_id, "solo");
    EXPECT_TRUE(HalcyneV4::mod_plugin_registered("a"));
    EXPECT_TRUE(HalcyneV4::mod_registered_plugin_ids().empty());
}

TEST_F(FuncOverrideTest, TableCodesAndTheHookSlot) {
    const u32 guard[4] = {1, 2, 3, 4};
    EXPECT_EQ(func_override_add("n", 0x80010000u, nullptr, 0), 2);
    EXPECT_EQ(func_override_add("n", 0x80010000u, handled, -2), 2);
    // The argument checks pass here; the 2 comes from add(), which finds a physical address of 0.
    EXPECT_EQ(func_override_add("n", 0xA0000000u, handled, 0), 2);
    EXPECT_EQ(func_override_add_guarded("n", 0x80010000u, handled, guard, 0, 0), 2);
    EXPECT_EQ(func_override_add_guarded("n", 0x80010000u, handled, nullptr, 1, 0), 2);
    EXPECT_EQ(func_override_add_package("n", 0x80010000u, handled, nullptr, 1, 0), 2);
    EXPECT_EQ(func_override_add_package_scoped("n", 0x80010000u, handled, nullptr, 0, 0, nullptr, nullptr), 2);
    EXPECT_EQ(g_psx_func_override_hook, nullptr);
    EXPECT_EQ(func_override_add("n", 0x80010000u, handled, 0), 0);
    EXPECT_EQ(g_psx_func_override_hook, nullptr) << "adding does not install";
    // Masks to 0x00010000 just as 0x80010000 does, so the address counts as taken even though this
    // is a package entry and the first is a plain one.
    EXPECT_EQ(func_override_add_package("m", 0xA0010000u, handled, nullptr, 0, 0), 3);
    func_override_install();
    EXPECT_NE(g_psx_func_override_hook, nullptr);
    // Adds 127 package entries after the plain one, which fills all 128 slots. It also shows that
    // four guard words and a cycle count of -1 are accepted.
    for (u32 i = 1; i < 128; ++i) ASSERT_EQ(func_override_add_package("p", 0x80010000u + 4 * i, handled, guard, 4, -1), 0);
    EXPECT_EQ(func_override_add("full", 0x80020000u, handled, 0), 1) << "the 129th";
    EXPECT_EQ(func_override_count(), 128);
    // The 127 package entries go and the plain one at index 0 stays.
    EXPECT_EQ(func_override_reset_package_armed(), 127);
    EXPECT_EQ(func_override_count(), 1);
    EXPECT_NE(g_psx_func_override_hook, nullptr) << "the plain override stays";
}

TEST_F(FuncOverrideTest, ListingCutsNamesToTheBuffer) {
    const std::string long_name(100, 'x');
    ASSERT_EQ(func_override_add(long_name.c_str(), 0x80010000u, handled, 7), 0);
    char name[80];
    // The outputs start at values other than the expected ones, so a field the listing failed to
    // write would show up.
    u32 address = 0, guard_count = 9;
    u64 calls = 1, mismatches = 1;
    int cycles = 0;
    ASSERT_EQ(func_override_get_ex(0, name, sizeof name, &address, &calls, &mismatches, &guard_count, &cycles), 1);
    // The entry holds 64 bytes including the terminator, so 63 of the 100 characters survive even
    // though this buffer has room for 79.
    EXPECT_EQ(std::string(name), std::string(63, 'x'));
    EXPECT_EQ(address, 0x00010000u);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(guard_count, 0u);
    EXPECT_EQ(cycles, 7);
    char small[4];
    ASSERT_EQ(func_override_get(0, small, sizeof small, nullptr, nullptr), 1);
    // A capacity of 4 leaves three characters and the terminator.
    EXPECT_STREQ(small, "xxx");
    EXPECT_EQ(func_override_get(1, name, sizeof name, &address, &calls), 0);
    EXPECT_EQ(func_override_get(-1, nullptr, 0, nullptr, nullptr), 0);
}

TEST_F(FuncOverrideTest, ReplacementTableOf64) {
    EXPECT_EQ(psx_mod_set_function_replacement(0, replaced), 0);
    EXPECT_EQ(psx_mod_set_function_replacement(0x80010002u, replaced), 0);
    EXPECT_EQ(psx_mod_set_function_replacement(0x80010000u, nullptr), 1) << "nothing to remove";
    EXPECT_EQ(g_psx_mod_hooks.try_function_replacement, nullptr);
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(psx_mod_set_function_replacement(0x80010000u + 4 * i, replaced), 1);
    EXPECT_NE(g_psx_mod_hooks.try_function_replacement, nullptr);
    EXPECT_EQ(psx_mod_set_function_replacement(0x80020000u, replaced), 0) << "the 65th";
    // The table is full, but this address matches the first entry, so its callback is swapped in
    // place and no slot is needed.
    EXPECT_EQ(psx_mod_set_function_replacement(0xA0010000u, replaced_too), 1) << "same physical address";
    // Removing one entry brings the count to 63, which lets the address refused above go in.
    ASSERT_EQ(psx_mod_set_function_replacement(0x80010004u, nullptr), 1);
    EXPECT_EQ(psx_mod_set_function_replacement(0x80020000u, replaced), 1) << "room again";
    psx_mod_clear_function_replacements();
    EXPECT_EQ(g_psx_mod_hooks.try_function_replacement, nullptr);
}

TEST_F(FuncOverrideTest, ReplacementContinuesAtTheReturnAddress) {
    CPUState cpu{};
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, 0x80010000u), 0);
    // Static, so the lambda can write to it without a capture; a lambda that captures would not
    // convert to the plain function pointer the call takes.
    static int depth_inside = -1;
    ASSERT_EQ(psx_mod_set_function_replacement(0x80010000u,
                                               [](CPUState* c, u32) {
                                                   depth_inside = psx_mod_function_replacement_depth();
                                                   c->gpr[31] = 0x12345678u;  // the remembered one is used
                                                   return 1;
                                               }),
              1);
    ASSERT_EQ(psx_mod_set_function_replacement(0x80010010u, [](CPUState*, u32) { return 0; }), 1);
    cpu.gpr[31] = 0x80001234u;
    // Registered through 0x80010000 and called through 0xA0010000: the lookup compares physical
    // addresses.
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, 0xA0010000u), 1);
    EXPECT_EQ(cpu.pc, 0x80001234u);
    // The depth is raised before the callback runs, so the callback sees 1, and it is back to 0
    // afterwards.
    EXPECT_EQ(depth_inside, 1);
    EXPECT_EQ(psx_mod_function_replacement_depth(), 0);
    // Cleared so the next check can tell that a callback returning 0 leaves the program counter
    // alone.
    cpu.pc = 0;
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, 0x80010010u), 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(psx_mod_try_function_replacement(nullptr, 0x80010000u), 0);
}

}  // namespace
