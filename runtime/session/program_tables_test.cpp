// The program's entry installs every table through which a lower floor reaches a higher one:
// after the installation main runs, no slot of any table answers as its absent floor.
#include "runtime/session/program_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/netplay_input.h"
#include "runtime/host/savestate_presenters.h"

namespace {

// The slots (every member is an entry point) that still hold the default's entry point.
template <class Table>
std::vector<size_t> unfilled_slots(const Table& installed, const Table& defaults) {
    using Slot = void (*)();
    // The walk moves in strides of one function pointer, so slot i starts at byte i *
    // sizeof(Slot): slot 3 is at byte 24 where pointers take 8 bytes. Every member of a table must
    // therefore be a plain function pointer, or the strides no longer line up with the members.
    static_assert(sizeof(Table) % sizeof(Slot) == 0, "a table holds entry points only");
    std::vector<size_t> unfilled;
    for (size_t i = 0; i < sizeof(Table) / sizeof(Slot); ++i) {
        Slot a = nullptr;
        Slot b = nullptr;
        // The slots have different signatures, so their bytes are copied into one common pointer
        // type instead of being read through a cast reference. The copies are only compared, never
        // called.
        std::memcpy(&a, reinterpret_cast<const char*>(&installed) + i * sizeof(Slot), sizeof(Slot));
        std::memcpy(&b, reinterpret_cast<const char*>(&defaults) + i * sizeof(Slot), sizeof(Slot));
        // A null slot counts as unfilled even where the default is not null, since calling it
        // would crash. Otherwise a slot is unfilled when it still holds the very address the
        // default holds.
        if (a == nullptr || a == b) unfilled.push_back(i);
    }
    return unfilled;
}

// Turns the slot indices into lines such as "FrameServices slot 4". A fully filled table gives an
// empty string, so the results for several tables can be joined and compared with "" once.
template <class Table>
std::string describe(const char* name, const Table& installed, const Table& defaults) {
    std::string text;
    for (size_t i : unfilled_slots(installed, defaults))
        text += std::string(name) + " slot " + std::to_string(i) + "\n";
    return text;
}

// The tables and hooks are global to the process, so this fixture has to undo all it changes. A
// table added to the installation needs a line in each of the three steps here: save, reset to
// default, and restore.
class ProgramTablesTest : public ::testing::Test {
protected:
    // The tables in force before, put back after: other tests of this executable keep theirs.
    void SetUp() override {
        saved_debug_ = debug_observers();
        saved_session_ = session_services();
        saved_client_ = frame_session_client();
        saved_presenters_ = savestate_presenters();
        saved_netplay_ = netplay_input();
        saved_frame_ = frame_services();
        // Only the address is kept here, not a copy as with the other tables, so the restore hands
        // back whatever that object holds by then.
        saved_mods_ = &mod_services();
        saved_state_ = g_psx_state_hooks;
        saved_render_ = g_psx_render_hooks;
        saved_texpack_ = g_psx_texpack_hooks;
        saved_text_ = g_psx_text_hooks;
        saved_mod_hooks_ = g_psx_mod_hooks;
        saved_precision_ = g_gpu_precision_renderer;
        // The debug hooks are saved, reset and restored through this one member, the only one the
        // test checks; the rest of that struct is left alone throughout.
        saved_fatal_notice_ = g_psx_debug_hooks.fatal_notice;
        // Every table back at its defaults: what follows is the installation's doing alone.
        debug_observers_install(DebugObservers{});
        session_services_install(SessionServices{});
        frame_session_client_install(FrameSessionClient{});
        savestate_presenters_install(SavestatePresenters{});
        netplay_input_install(NetplayInput{});
        frame_services_install(FrameServices{});
        // The baseline for the mod services comes from a function, not from a value-initialised
        // struct. The test compares against the same function, so this reset state counts as
        // unfilled in every slot.
        mod_services_install(mod_services_defaults());
        g_psx_state_hooks = PsxStateHooks{};
        g_psx_render_hooks = PsxRenderHooks{};
        g_psx_texpack_hooks = PsxTexpackHooks{};
        g_psx_text_hooks = PsxTextHooks{};
        g_psx_mod_hooks = PsxModHooks{};
        g_gpu_precision_renderer = GpuPrecisionRenderer{};
        g_psx_debug_hooks.fatal_notice = PsxDebugHooks{}.fatal_notice;
    }
    // GoogleTest runs this even after a failed assertion in the test body, so a failing
    // installation does not leak its tables into later tests.
    void TearDown() override {
        debug_observers_install(saved_debug_);
        session_services_install(saved_session_);
        frame_session_client_install(saved_client_);
        savestate_presenters_install(saved_presenters_);
        netplay_input_install(saved_netplay_);
        frame_services_install(saved_frame_);
        mod_services_install(*saved_mods_);
        g_psx_state_hooks = saved_state_;
        g_psx_render_hooks = saved_render_;
        g_psx_texpack_hooks = saved_texpack_;
        g_psx_text_hooks = saved_text_;
        g_psx_mod_hooks = saved_mod_hooks_;
        g_gpu_precision_renderer = saved_precision_;
        g_psx_debug_hooks.fatal_notice = saved_fatal_notice_;
    }

    DebugObservers saved_debug_;
    SessionServices saved_session_;
    FrameSessionClient saved_client_;
    SavestatePresenters saved_presenters_;
    NetplayInput saved_netplay_;
    FrameServices saved_frame_;
    const ModServices* saved_mods_ = nullptr;
    PsxStateHooks saved_state_;
    PsxRenderHooks saved_render_;
    PsxTexpackHooks saved_texpack_;
    PsxTextHooks saved_text_;
    PsxModHooks saved_mod_hooks_;
    GpuPrecisionRenderer saved_precision_{};
    void (*saved_fatal_notice_)(const char*) = nullptr;
};

// The mod side is installed first and the other floors after it. Each table in force is then
// compared with a fresh default.
TEST_F(ProgramTablesTest, EntryInstallationFillsEverySlotOfEveryTable) {
    // What the program's main does before anything runs.
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();

    // The gaps of all tables are gathered before the single expectation, so one run names every
    // missing slot instead of just the first table's.
    std::string unfilled;
    unfilled += describe("DebugObservers", debug_observers(), DebugObservers{});
    unfilled += describe("SessionServices", session_services(), SessionServices{});
    unfilled += describe("FrameSessionClient", frame_session_client(), FrameSessionClient{});
    unfilled += describe("SavestatePresenters", savestate_presenters(), SavestatePresenters{});
    unfilled += describe("NetplayInput", netplay_input(), NetplayInput{});
    unfilled += describe("FrameServices", frame_services(), FrameServices{});
    unfilled += describe("ModServices", mod_services(), mod_services_defaults());
    unfilled += describe("GpuPrecisionRenderer", g_gpu_precision_renderer, GpuPrecisionRenderer{});
    EXPECT_EQ(unfilled, "") << "slots the entry's installation leaves at the absent floor's answer";

    // The machine's hooks its owners answer from the start of a run. (The others an owner fills
    // only while it listens: a probe, a trace, an active plugin, a native pipeline.)
    const PsxStateHooks state{};
    const PsxRenderHooks render{};
    const PsxTexpackHooks texpack{};
    const PsxTextHooks text{};
    const PsxModHooks mods{};
    const PsxDebugHooks debug{};
    struct Slot {
        const char* name;
        bool filled;
    };
    // The comparisons are evaluated while this array is built, so it has to come after the
    // installation calls. Members are picked by name because a walk over the whole hook structs
    // would also report those that may rightly stay at their defaults. A hook that must be present
    // from the start needs a row here.
    const Slot slots[] = {
        {"state.savestate_poll", g_psx_state_hooks.savestate_poll != state.savestate_poll},
        {"state.rewind_poll", g_psx_state_hooks.rewind_poll != state.rewind_poll},
        {"state.boot_state_capture", g_psx_state_hooks.boot_state_capture != state.boot_state_capture},
        {"state.set_disc_scope", g_psx_state_hooks.set_disc_scope != state.set_disc_scope},
        {"render.gl_backend", g_psx_render_hooks.gl_backend != render.gl_backend},
        {"render.vk_backend", g_psx_render_hooks.vk_backend != render.vk_backend},
        {"texpack.set_vram", g_psx_texpack_hooks.set_vram != texpack.set_vram},
        {"text.dispatch", g_psx_text_hooks.dispatch != text.dispatch},
        {"text.vram_upload", g_psx_text_hooks.vram_upload != text.vram_upload},
        {"debug.fatal_notice", g_psx_debug_hooks.fatal_notice != debug.fatal_notice},
        {"mod.on_vblank", g_psx_mod_hooks.on_vblank != mods.on_vblank},
        {"mod.counter_add", g_psx_mod_hooks.counter_add != mods.counter_add},
        {"mod.texture_packet_bank", g_psx_mod_hooks.texture_packet_bank != mods.texture_packet_bank},
        {"mod.texture_packet_precision", g_psx_mod_hooks.texture_packet_precision != mods.texture_packet_precision},
    };
    // EXPECT rather than ASSERT keeps the loop going, so each missing hook is reported under its
    // name.
    for (const Slot& slot : slots) EXPECT_TRUE(slot.filled) << slot.name;
}

// The check itself: a table at its defaults is unfilled in every slot, and a slot given an
// entry point of its own counts as filled.
TEST(ProgramTablesCheck, SeesEachSlotLeftAtItsDefault) {
    FrameServices table;
    const size_t slots = sizeof(FrameServices) / sizeof(void (*)());
    // A default table compared with another default table must report every index; this guards
    // against a check that passes because it sees nothing.
    EXPECT_EQ(unfilled_slots(table, FrameServices{}).size(), slots);
    // A lambda without captures converts to a function pointer, and its address differs from the
    // default's.
    table.presentation_fast_forward = [] { return 1; };
    // Index 3 is the one missing from the list, so this expects presentation_fast_forward to be
    // the fourth of five members. Adding or reordering members of FrameServices means updating
    // these numbers.
    EXPECT_EQ(unfilled_slots(table, FrameServices{}), (std::vector<size_t>{0, 1, 2, 4}));
}

}  // namespace
