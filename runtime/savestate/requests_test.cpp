// Save-state requests and the safe-point poll, with a clock the test moves and a resume that
// returns: refusals, wait reasons, the deferral, saves and loads through the poll.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/bus/machine_hooks.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/slots.h"
#include "runtime/savestate/test/plugin_snapshot.h"
#include "runtime/savestate/test/state_machine.h"

using namespace state_test;
namespace fs = std::filesystem;

namespace {

// Milliseconds the test moves by hand. It is not put back between tests, since the code looks only
// at differences.
double s_now = 1000.0;
u32 s_resumed = 0;
int s_resumes = 0;

// Fixture with an empty slot folder of its own, the fake clock and a resume that only records its
// PC. Requests live in static variables of the code under test, so setup and teardown both have to
// clear what another test could leave.
class Requests : public StateMachine {
protected:
    void SetUp() override {
        StateMachine::SetUp();
        dir_ = halcyne_test::fresh_dir("requests");
        savestate_set_content_scope(nullptr);
        savestate_set_disc_scope_number(0);
        savestate_configure(dir_.c_str(), k_bios, k_entry, "dazedude", 0);
        savestate_set_clock_for_tests([] { return s_now; });
        savestate_set_resume_for_tests([](u32 pc) {
            s_resumed = pc;
            ++s_resumes;
        });
        s_resumes = 0;
        // Reading these flags clears them, so a result left by an earlier test cannot pass for one
        // of this test.
        savestate_take_load_completed();
        savestate_take_load_failed();
        savestate_take_save_failed();
        host_osd_reset();
    }
    void TearDown() override {
        savestate_set_content_scope(nullptr);  // cancels anything left queued
        savestate_set_clock_for_tests(nullptr);
        savestate_set_resume_for_tests(nullptr);
        g_psx_guest_time_frozen = 0;
        g_psx_mod_hooks.function_entry_active = nullptr;
        StateMachine::TearDown();
    }
    // Cuts the value out of the status text: the search string is 8 characters long, so the value
    // begins at at + 8 and runs to the next quote. Empty when nothing is pending.
    std::string wait_reason() {
        char b[256];
        savestate_status_json(b, sizeof b);
        const std::string s = b;
        const size_t at = s.find("\"wait\":\"");
        return s.substr(at + 8, s.find('"', at + 8) - at - 8);
    }
    std::string slot_file(int slot) {
        char p[k_savestate_path_bytes];
        return savestate_format_slot_path(slot, "pst", p) ? std::string(p) : std::string();
    }
    fs::path dir_;
};

TEST_F(Requests, SlotsOutsideTheRangeAreRefusedSilently) {
    // 13 is one past the quick slot, 12, which is the highest valid number.
    for (int slot : {13, -1, 100}) {
        EXPECT_EQ(savestate_request_save(slot), 0) << slot;
        EXPECT_EQ(savestate_request_load(slot), 0) << slot;
    }
    EXPECT_EQ(g_psx_savestate_pending, 0u);
    EXPECT_STREQ(host_osd_last_text(), "");
}

// During netplay a request is refused before any other check, with a line and no callback; this
// edition's session is never the host, so the line is the guest's.
TEST_F(Requests, DuringNetplayARequestIsRefusedWithTheGuestsLine) {
    const auto before = g_psx_state_hooks.netplay_active;
    g_psx_state_hooks.netplay_active = [] { return 1; };
    for (int load : {0, 1}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(load ? savestate_request_load(2) : savestate_request_save(2), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "savestate: netplay guest cannot save/load (host-only)\n");
    }
    g_psx_state_hooks.netplay_active = before;
    EXPECT_EQ(g_psx_savestate_pending, 0u);
    EXPECT_STREQ(host_osd_last_text(), "") << "no callback";
}

TEST_F(Requests, AnInvalidContentScopeRefusesWithItsText) {
    // The bad scope is rejected and leaves the scope invalid, so the next request fails its scope
    // check before anything is queued.
    EXPECT_EQ(savestate_set_content_scope("ABC"), 0);
    EXPECT_EQ(savestate_request_save(1), 0);
    EXPECT_STREQ(host_osd_last_text(), "Save states require a verified content plan");
}

TEST_F(Requests, EachWaitReasonHoldsTheRequest) {
    start_walk(5);
    ASSERT_EQ(savestate_request_save(1), 1);
    EXPECT_EQ(wait_reason(), "boundary");
    g_psx_mod_hooks.function_entry_active = [] { return true; };
    // The polls meet the gates in their order: a plugin callback, then frozen guest time. Each
    // held poll leaves the request queued, so no file exists until both are lifted and the last
    // poll saves.
    savestate_poll(&cpu, cpu.pc);
    EXPECT_EQ(wait_reason(), "mod_callback");
    g_psx_mod_hooks.function_entry_active = nullptr;
    g_psx_guest_time_frozen = 1;
    savestate_poll(&cpu, cpu.pc);
    EXPECT_EQ(wait_reason(), "host_continuation");
    EXPECT_FALSE(fs::exists(slot_file(1)));
    g_psx_guest_time_frozen = 0;
    savestate_poll(&cpu, cpu.pc);
    EXPECT_TRUE(fs::exists(slot_file(1)));
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(savestate_last_save_pc(), cpu.pc);
    // Slot numbers on screen start at 1, so slot 1 shows as 2.
    EXPECT_STREQ(host_osd_last_text(), "Saved slot 2");
}

TEST_F(Requests, NoSafePcForTwoSecondsFailsTheSaveOnce) {
    start_walk(5);
    // With the hint and the CPU's PC both 0 a save cannot pass its PC check, whatever other
    // candidates are recorded.
    cpu.pc = 0;
    cpu.gpr[31] = 0;
    ASSERT_EQ(savestate_request_save(0), 1);
    ::testing::internal::CaptureStderr();
    // The first poll starts the deferral. 1999 ms later is still under the 2000 ms limit; 2 ms
    // more makes 2001 and the save fails. The fourth poll finds nothing queued, so the failure is
    // printed once.
    savestate_poll(&cpu, 0);
    s_now += 1999;
    savestate_poll(&cpu, 0);
    EXPECT_EQ(savestate_pending(), 1);
    s_now += 2;
    savestate_poll(&cpu, 0);
    savestate_poll(&cpu, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    auto count = [&](const char* what) {
        int n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("savestate: deferring slot 0"), 1) << err;
    EXPECT_EQ(count("savestate: SAVE FAILED slot 0"), 1) << err;
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Save failed slot 1");
    EXPECT_FALSE(fs::exists(slot_file(0)));
}

TEST_F(Requests, ASaveAndALoadInOnePollAndASecondSaveReplacesTheFirst) {
    start_walk(5);
    const u32 pc = cpu.pc;
    ASSERT_EQ(savestate_request_save(1), 1);
    // The second save overwrites the queued slot 1 before any poll, so slot 1 is never written.
    ASSERT_EQ(savestate_request_save(3), 1);
    ASSERT_EQ(savestate_request_load(3), 1);
    // The save runs first, so the load finds the file of slot 3 written a moment before in the
    // same poll. The recorded resume PC is then the one just saved.
    savestate_poll(&cpu, pc);
    EXPECT_FALSE(fs::exists(slot_file(1))) << "replaced by slot 3";
    EXPECT_TRUE(fs::exists(slot_file(3)));
    EXPECT_EQ(s_resumes, 1);
    EXPECT_EQ(s_resumed, pc);
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Loaded slot 4");
}

TEST_F(Requests, AChangedContentScopeCancelsWithoutACallback) {
    start_walk(5);
    ASSERT_EQ(savestate_request_load(2), 1);
    // A valid new scope reaches the requests through the scope listener. The load ends as failed
    // through its flag alone, with nothing on screen.
    EXPECT_EQ(savestate_set_content_scope(std::string(64, 'b').c_str()), 1);
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(g_psx_savestate_pending, 0u);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_STREQ(host_osd_last_text(), "");
}

TEST_F(Requests, AMissingSlotFileFailsTheLoadAndTheGuestRunsOnUnchanged) {
    start_walk(5);
    // The whole machine is compared before and after, because a failed load puts back its rollback
    // copy and must leave no trace.
    const std::vector<u8> before = capture();
    ASSERT_EQ(savestate_request_load(7), 1);
    ::testing::internal::CaptureStderr();
    savestate_poll(&cpu, cpu.pc);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: LOAD FAILED slot 7 " + slot_file(7)), std::string::npos) << err;
    EXPECT_EQ(s_resumes, 0);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Load failed slot 8");
    EXPECT_TRUE(same_machine(capture(), before));
    finish_walk();
}

// A slot file that is no file (a pipe, whose opening waits for a writer; a link to a device; a
// folder) fails the load at once, as a slot that cannot be read, and the guest runs on unchanged.
TEST_F(Requests, ASlotFileThatIsNoFileFailsTheLoadAsAnEmptySlot) {
    start_walk(5);
    const std::vector<u8> before = capture();
    // No save has run in this fresh folder, so the parent folder of the slot file may not exist
    // yet.
    fs::create_directories(fs::path(slot_file(7)).parent_path());
    const struct {
        const char* what;
        void (*make)(const std::string&);
    } cases[] = {
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case: remove takes away a pipe, the link itself and not the device,
        // or an empty folder, and does nothing when the name is free.
        fs::remove(slot_file(7));
        c.make(slot_file(7));
        host_osd_reset();
        ASSERT_EQ(savestate_request_load(7), 1);
        ::testing::internal::CaptureStderr();
        savestate_poll(&cpu, cpu.pc);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("boot_state: reject \u2014 not a regular file " + slot_file(7) + "\n"), std::string::npos)
            << err;
        EXPECT_NE(err.find("savestate: LOAD FAILED slot 7 " + slot_file(7)), std::string::npos) << err;
        EXPECT_EQ(s_resumes, 0);
        EXPECT_EQ(savestate_take_load_failed(), 1);
        EXPECT_STREQ(host_osd_last_text(), "Load failed slot 8");
        EXPECT_TRUE(same_machine(capture(), before));
    }
    finish_walk();
}

// A state of another program put under this one's name (another disc booting at another entry)
// is refused, said as a failed load on screen, and the guest runs on unchanged.
TEST_F(Requests, AStateOfAnotherDiscIsRefusedAsAFailedLoad) {
    start_walk(5);
    ASSERT_EQ(savestate_request_save(12), 1);
    savestate_poll(&cpu, cpu.pc);
    const std::string theirs = slot_file(12);
    ASSERT_TRUE(fs::exists(theirs));
    // The new entry changes both the slot file names and the value a state is checked against.
    // Copying the old file to the new name gets past the first, so the load must fail on the
    // second.
    savestate_configure(dir_.c_str(), k_bios, k_entry + 0x100, "dazedude", 0);
    const std::string mine = slot_file(12);
    ASSERT_NE(mine, theirs) << "each entry names its own slot files";
    fs::copy_file(theirs, mine);
    const std::vector<u8> before = capture();
    ASSERT_EQ(savestate_request_load(12), 1);
    ::testing::internal::CaptureStderr();
    savestate_poll(&cpu, cpu.pc);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: LOAD FAILED slot 12 " + mine), std::string::npos) << err;
    EXPECT_EQ(s_resumes, 0);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Quick load failed");
    EXPECT_TRUE(same_machine(capture(), before));
    finish_walk();
}

TEST_F(Requests, APluginsStateTravelsInASlotAndAChangedProviderSetRefusesIt) {
    const PluginSnapshotScope plugin(40);
    start_walk(5);
    const std::vector<u8> saved_state = PluginSnapshotScope::data();
    ASSERT_EQ(savestate_request_save(2), 1);
    savestate_poll(&cpu, cpu.pc);
    ASSERT_TRUE(fs::exists(slot_file(2)));
    std::ifstream f(slot_file(2), std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(header_of(file).version, 12u);
    std::vector<u8> blob;
    // Sections follow the header one after the other, and each read moves the offset to the next,
    // so they are walked in order to reach the plugin one.
    u64 at = sizeof(BootStateHeader);
    for (u32 i = 0; i < header_of(file).section_count; ++i) {
        BootStateSectionView v;
        const char* why = nullptr;
        ASSERT_TRUE(boot_state_read_section(file.data(), file.size(), &at, &v, &why)) << why;
        if (v.id == BS_PLUGINS) blob.assign(v.data, v.data + v.length);
    }
    // The bytes split as 16 + 12 = 28 before the provider's name, 10 for the name, then the 40
    // bytes of its data from 38 on, 78 in all.
    ASSERT_EQ(blob.size(), 16u + 12u + 10u + 40u);
    EXPECT_EQ(std::memcmp(blob.data(), "MSNP", 4), 0);
    EXPECT_EQ(std::memcmp(blob.data() + 28, "state-test", 10), 0);
    EXPECT_EQ(std::vector<u8>(blob.begin() + 38, blob.end()), saved_state);

    finish_walk();
    PluginSnapshotScope::data().assign(40, 0xEE);  // the plugin moves on too
    ASSERT_EQ(savestate_request_load(2), 1);
    savestate_poll(&cpu, cpu.pc);
    EXPECT_EQ(savestate_take_load_completed(), 1);
    // The data handed back must be the bytes saved, not the 0xEE written over them since.
    EXPECT_EQ(PluginSnapshotScope::read_back(), saved_state);
    EXPECT_EQ(PluginSnapshotScope::notified(), 1);

    // Another provider takes part now: the slot was written under another layout.
    PluginSnapshotScope::add_second_provider();
    // Emptied so that bytes from the first load cannot stand for a second delivery; after the
    // refusal it must still differ from the saved data.
    PluginSnapshotScope::read_back().clear();
    const std::vector<u8> before = capture();
    ASSERT_EQ(savestate_request_load(2), 1);
    ::testing::internal::CaptureStderr();
    savestate_poll(&cpu, cpu.pc);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("enhancement_memory_layout_or_execution_profile_or_host_provider"), std::string::npos) << err;
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_NE(PluginSnapshotScope::read_back(), saved_state);
    // Still 1: the refused load gave the plugin no notice.
    EXPECT_EQ(PluginSnapshotScope::notified(), 1);
    EXPECT_TRUE(same_machine(capture(), before));
}

}  // namespace
