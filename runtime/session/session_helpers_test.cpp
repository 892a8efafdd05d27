#include "runtime/session/session_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/common/run_mode.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/host/message_box.h"

namespace {

struct ShBox {
    std::string title;
    int paused;  // the freeze watch's pause while the box was shown
};
std::vector<ShBox> s_sh_boxes;

void sh_record(PsxMessageBoxKind, const char* title, const char*) {
    s_sh_boxes.push_back({title, freeze_heartbeat_paused()});
}

}  // namespace

// A run that waits on its own box (a disc it could not boot, a fatal halt, a notice) is not
// frozen: the freeze watch is paused while the box is shown, and left as it was afterwards.
TEST(SessionBoxes, TheFreezeWatchIsPausedWhileABoxWaits) {
    const int headless = g_headless, hidden = g_hidden_window;
    g_headless = 0;
    g_hidden_window = 0;
    const PsxMessageBoxFn old = psx_host_set_message_box_handler(sh_record);
    testing::internal::CaptureStderr();
    for (int before : {0, 1}) {
        s_sh_boxes.clear();
        freeze_heartbeat_set_paused(before);
        launcher_warning("Disc Could Not Be Booted", "The console's BIOS found no disc to boot.");
        EXPECT_EQ(freeze_heartbeat_paused(), before);
        launcher_info("Preparing your BIOS", "Generating.");
        EXPECT_EQ(freeze_heartbeat_paused(), before);
        session_fatal_notice("a reason");
        EXPECT_EQ(freeze_heartbeat_paused(), before);
        ASSERT_EQ(s_sh_boxes.size(), 3u);
        for (const ShBox& b : s_sh_boxes) EXPECT_EQ(b.paused, 1) << b.title << " (paused before: " << before << ")";
    }
    testing::internal::GetCapturedStderr();
    freeze_heartbeat_set_paused(0);
    psx_host_set_message_box_handler(old);
    g_headless = headless;
    g_hidden_window = hidden;
}

// The halt's box names the file that was written: the run's report, else the fatal freeze
// report, else it says none was.
TEST(SessionBoxes, TheHaltBoxNamesTheReportThatWasWritten) {
    const std::string head = "The emulation stopped and cannot go on: stuck\n\n";
    EXPECT_EQ(session_fatal_notice_text("stuck", "/w/psx_last_run_report.json", true, "/d/dump.json"),
              head + "The report of this run was written to:\n/w/psx_last_run_report.json");
    EXPECT_EQ(session_fatal_notice_text("stuck", "/w/psx_last_run_report.json", false, "/d/dump.json"),
              head + "The report of this run could not be written to:\n/w/psx_last_run_report.json\n\n"
                     "The freeze report of the halt was written to:\n/d/dump.json");
    EXPECT_EQ(session_fatal_notice_text("stuck", "/w/psx_last_run_report.json", false, ""),
              head + "The report of this run could not be written to:\n/w/psx_last_run_report.json\n\n"
                     "No other report was written.");
    EXPECT_EQ(session_fatal_notice_text(nullptr, "r", true, ""),
              "The emulation stopped and cannot go on: (fatal)\n\nThe report of this run was written to:\nr");
}
