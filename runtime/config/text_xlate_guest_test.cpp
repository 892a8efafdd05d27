// A guest program passes a Shift-JIS string to a kernel text routine through the dispatcher: with
// a translations folder the routine reads the translation, and the game's own string stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/common/env.h"
#include "runtime/config/test/config_test_util.h"
#include "runtime/config/text_xlate.h"
#include "runtime/config/text_xlate_internal.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace {

using namespace psx_test;

constexpr u32 k_text_routine = 0x800000A0u;
const std::string k_konnichiwa = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";

std::string g_seen;  // what the routine read at a0

void fn_text_routine(CPUState* c) {
    fn_enter();
    g_seen.clear();
    for (u32 a = c->gpr[4]; g_seen.size() < 600; ++a) {
        const u8 b = static_cast<u8>(psx_read_byte(a));
        if (b == 0) break;
        g_seen.push_back(static_cast<char>(b));
    }
    fn_transfer(c, c->gpr[31]);
    fn_exit();
}

class XlateGuestTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        text_xlate_install_hooks();  // as the program's entry does
        unsetenv("PSX_LANG");
        psx_env_reset_for_tests();
        text_xlate_reset_for_tests();
        install({{k_text_routine & 0x1FFFFFFFu, 0, fn_text_routine}});
        dir_ = config_test::fresh_dir();
    }
    void TearDown() override {
        text_xlate_reset_for_tests();
        InterpTest::TearDown();
    }
    // Runs the program from its entry to its final break; returns main's result.
    u32 run_program() {
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_XLATE_CALL_EXE, &exe));
        const u32 stop = interp_test::load_exe(cpu, exe);
        EXPECT_NE(stop, 0u);
        g_seen = "(not called)";
        cpu.gpr[31] = stop;
        psx_dispatch_call(&cpu, exe.pc0, stop);
        return cpu.gpr[2];
    }
    std::filesystem::path dir_;
};

TEST_F(XlateGuestTest, RoutineReadsTheTranslationAndTheGameStringStays) {
    config_test::write_file(dir_ / "translations" / "text.toml",
                            "[[entry]]\nsrc_hex = \"82b182f182c982bf82cd\"\nen = \"Hello\"\n");
    text_xlate_init(dir_.c_str(), "en");
    const u32 own = run_program();
    std::vector<u8> hello;
    sj_transcode("Hello", hello);
    EXPECT_EQ(g_seen, std::string(hello.begin(), hello.end()));
    std::string stays;
    for (u32 a = own; stays.size() < k_konnichiwa.size(); ++a) stays.push_back(static_cast<char>(psx_read_byte(a)));
    EXPECT_EQ(stays, k_konnichiwa);
}

TEST_F(XlateGuestTest, WithoutTranslationsTheRoutineReadsTheGameString) {
    text_xlate_init(dir_.c_str(), "en");
    run_program();
    EXPECT_EQ(g_seen, k_konnichiwa);
}

}  // namespace
