// Controller sources and pad transforms: the registries and their checks of what plugins answer,
// and the per-port merge over a table of host operations that records what it was asked.
#include <gtest/gtest.h>

#include <string>

#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/pad_ext.h"
#include "runtime/devices/sio.h"

namespace {

// A pressed button is a cleared bit, so the tests write ~k_pe_cross, 0xBFFF in 16 bits, for "only
// cross pressed".
constexpr u16 k_pe_cross = 1u << 14, k_pe_circle = 1u << 13, k_pe_square = 1u << 15;

// Counts how often the needle occurs, so a test can tell one report from several.
int pe_count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The answers the test sources and transforms give.
struct PadExtAnswers {
    int source_calls = 0;
    // The sizes in this file (28 here, 24, 40 and 44 below) are written out as numbers, so a
    // changed structure layout makes the tests fail instead of passing unnoticed.
    PSXModControllerState state{28, 0xFFFF, 0x80, 0x80, 0x80, 0x80, 1};
    int source_result = 1;
    int transform_calls = 0;
    // A copy of the frame the transform was last given.
    PSXModPadFrame frame{};
    PSXModPadOutput output{};
    // When false, pe_transform leaves the proposed output as it received it.
    bool edit = false;
    int transform_result = 1;
};
// Global because the source callback gets nothing but the state to fill in, with no pointer
// through which a test could pass its own data.
PadExtAnswers g_pe;

// Writes the state even when it answers 0, so a test can show that the written state is then
// ignored.
int pe_source(PSXModControllerState* st) {
    ++g_pe.source_calls;
    *st = g_pe.state;
    return g_pe.source_result;
}

// Copies the frame before any edit. The edit does not depend on the result, so "wrote something
// but answered 0" can be tested too.
int pe_transform(const PSXModPadFrame* frame, PSXModPadOutput* out, const PSXModPadTransform*, u32) {
    ++g_pe.transform_calls;
    g_pe.frame = *frame;
    if (g_pe.edit) *out = g_pe.output;
    return g_pe.transform_result;
}

// A host whose local devices answer with a fixed pad.
struct PadExtFakeHost {
    // Whether the input guard is on. It is handed to capture_local, which logs a capital C for it.
    int guard = 0;
    // 0 means there is no local input, though capture_local still fills in the sample.
    int has_local = 1;
    PsxPadSample local{0xFFFF, {0x80, 0x80, 0x80, 0x80}, PAD_TYPE_DIGITAL, 1};
    int host_pad = 0;
    // One letter for each logged operation, in call order: c or C capture, s source resolved, r
    // source released, m mouse reset, f mouse folded. The merge tests compare the whole string, so
    // an extra, missing or reordered call shows.
    std::string log;
};
PadExtFakeHost g_pe_host;

// The lambdas capture nothing, so they convert to plain function pointers; what they need to know
// is in g_pe_host.
PadExtHostOps pe_ops() {
    PadExtHostOps ops{};
    ops.guard_active = [](void*, u32) { return g_pe_host.guard; };
    ops.capture_local = [](void*, u32, PsxPadSample* pad, int guard) {
        g_pe_host.log += guard ? "C" : "c";
        *pad = g_pe_host.local;
        return g_pe_host.has_local;
    };
    ops.source_sample = [](void*, u32 port, PSXModControllerState* st, int* released) {
        // Goes to the real registry, as pad_transform does, so the merge tests cover the plugin
        // services together with the resolver.
        return mod_controller_source_sample(port, st, released);
    };
    ops.source_release = [](void*, u32, PsxPadSample* pad) {
        g_pe_host.log += "r";
        *pad = PsxPadSample{0xFFFF, {0x80, 0x80, 0x80, 0x80}, PAD_TYPE_DIGITAL, 1};
        return 0;
    };
    // Sets sticks, type and validity but not the buttons; joining those with the local ones is
    // left to the resolver under test.
    ops.source_resolve = [](void*, u32, const PSXModControllerState* st, int, PsxPadSample* pad) {
        g_pe_host.log += "s";
        pad->stick[0] = static_cast<u8>(st->lx);
        pad->stick[1] = static_cast<u8>(st->ly);
        pad->stick[2] = static_cast<u8>(st->rx);
        pad->stick[3] = static_cast<u8>(st->ry);
        pad->type = st->analog ? PAD_TYPE_ANALOG : PAD_TYPE_DIGITAL;
        pad->valid = 1;
    };
    ops.mouse_reset = [](void*) { g_pe_host.log += "m"; };
    ops.mouse_fold = [](void*, int, int, u16*, u8*, u8*) { g_pe_host.log += "f"; };
    ops.host_extras = [](void*, u32, u32* flags, u8* l2, u8* r2) {
        *flags = 1 | 2;
        *l2 = 200;
        *r2 = 0;
    };
    ops.pad_transform = [](void*, u32 port, const PSXModPadFrame* frame, PSXModPadOutput* in, PSXModPadOutput* out) {
        return mod_pad_transform_run(port, frame, in, out);
    };
    // Square pressed and a stick at 0x10, unlike the local sample, so a test can tell which of the
    // two views went into the transform's frame.
    ops.host_pad = [](void*, u32, u16* buttons, u8 sticks[4]) {
        if (!g_pe_host.host_pad) return 0;
        *buttons = static_cast<u16>(~k_pe_square);
        sticks[0] = 0x10;
        sticks[1] = sticks[2] = sticks[3] = 0x80;
        return 1;
    };
    return ops;
}

class PadExtTest : public ::testing::Test {
protected:
    void SetUp() override { pe_clear(); }
    void TearDown() override { pe_clear(); }
    // Brings both ports to a state with nothing registered and nothing owed. The removals and
    // resets come first because they are what creates the owed frames; the loop then takes them,
    // and the answers and the fake host are reset last.
    static void pe_clear() {
        psx_mod_set_controller_source(0, nullptr);
        psx_mod_set_controller_source(1, nullptr);
        psx_mod_set_pad_transform(0, nullptr);
        psx_mod_set_pad_transform(1, nullptr);
        mod_controller_source_reset();
        mod_pad_transform_reset();
        // Take the owed released frames.
        PSXModControllerState st;
        PSXModPadFrame frame{44, 0, 0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 0, 0, 0};
        PSXModPadOutput out;
        for (u32 p = 0; p < 2; ++p) {
            // An empty cache makes the next sample read the slot itself and so use up the owed
            // release.
            mod_controller_source_begin_frame();
            mod_controller_source_sample(p, &st, nullptr);
            mod_pad_transform_run(p, &frame, nullptr, &out);
        }
        // The released states just taken are still cached. Without this call the first sample of a
        // test would return 1 instead of 0.
        mod_controller_source_begin_frame();
        g_pe = PadExtAnswers{};
        g_pe_host = PadExtFakeHost{};
    }
    static PSXModPadTransform pe_description(u32 allowed, u32 initial) { return {24, allowed, initial, pe_transform}; }
};

TEST_F(PadExtTest, ASourceIsAskedOncePerFrameAndLeavesAReleasedFrame) {
    PSXModControllerState st{};
    // Starts at neither 0 nor 1, so the check below shows that the call clears it even when the
    // port has no source.
    int released = 7;
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 0) << "no source";
    EXPECT_EQ(released, 0);
    // Players are 0 and 1; 2 is refused.
    ASSERT_EQ(psx_mod_set_controller_source(2, pe_source), 0);
    ASSERT_EQ(psx_mod_set_controller_source(0, pe_source), 1);
    EXPECT_EQ(mod_controller_source_present(0), 1);
    EXPECT_EQ(mod_controller_source_connected(0), 1);
    // The flag takes 0 or 1 and nothing else.
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 2), 0);
    EXPECT_EQ(psx_mod_set_controller_source_connected(1, 0), 0) << "player 1 has no source";
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 0), 1);
    EXPECT_EQ(mod_controller_source_connected(0), 0);

    g_pe.state.buttons = static_cast<u16>(~k_pe_cross);
    g_pe.state.lx = 10;
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 1);
    // The source would now answer differently, so the unchanged result below must come from the
    // cache.
    g_pe.state.buttons = 0;
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 1);
    EXPECT_EQ(g_pe.source_calls, 1) << "the second sample of the frame is the cached one";
    EXPECT_EQ(st.buttons, static_cast<u16>(~k_pe_cross));
    EXPECT_EQ(st.lx, 10u);
    EXPECT_EQ(released, 0);
    mod_controller_source_begin_frame();
    EXPECT_EQ(mod_controller_source_sample(0, &st, nullptr), 1);
    EXPECT_EQ(g_pe.source_calls, 2);
    EXPECT_EQ(st.buttons, 0u);

    // A source that does not answer gives the neutral state.
    mod_controller_source_begin_frame();
    // pe_source still writes buttons 0 and lx 10, but with a 0 answer those are dropped for the
    // neutral state.
    g_pe.source_result = 0;
    EXPECT_EQ(mod_controller_source_sample(0, &st, nullptr), 1);
    EXPECT_EQ(st.buttons, 0xFFFFu);
    EXPECT_EQ(st.lx, 0x80u);

    // Removed: one neutral released frame, then nothing.
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    EXPECT_EQ(mod_controller_source_present(0), 0);
    // Removal emptied the cache, so the released state arrives in this same host frame, without a
    // new begin_frame.
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(st.buttons, 0xFFFFu);
    EXPECT_EQ(st.analog, 1u);
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 1) << "the same frame";
    EXPECT_EQ(released, 1);
    // The debt was paid by the first sample after the removal, so the next frame finds an empty
    // port.
    mod_controller_source_begin_frame();
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 0);
    EXPECT_EQ(released, 0);

    // The session's reset ends every source the same way.
    ASSERT_EQ(psx_mod_set_controller_source(1, pe_source), 1);
    // Player 1's source was never sampled, yet the reset owes a released frame: being installed is
    // enough. Player 0, already empty, gets none.
    mod_controller_source_reset();
    EXPECT_EQ(mod_controller_source_present(1), 0);
    EXPECT_EQ(mod_controller_source_sample(1, &st, &released), 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(mod_controller_source_sample(0, &st, &released), 0);
}

TEST_F(PadExtTest, SourceStatesAreCheckedAndBadOnesReported) {
    ASSERT_EQ(psx_mod_set_controller_source(1, pe_source), 1);
    PSXModControllerState st{};
    // A valid state, so the buttons come through; analog is 0, so the four stick values are
    // replaced by 0x80.
    g_pe.state = {28, 0x1234, 10, 20, 30, 40, 0};
    EXPECT_EQ(mod_controller_source_sample(1, &st, nullptr), 1);
    EXPECT_EQ(st.buttons, 0x1234u);
    EXPECT_EQ(st.lx, 0x80u);
    EXPECT_EQ(st.ly, 0x80u);
    EXPECT_EQ(st.rx, 0x80u);
    EXPECT_EQ(st.ry, 0x80u) << "a digital state has centred sticks";

    // Each state breaks one rule: a size of 24, buttons one above 0xFFFF, a stick at 256, an
    // analog flag of 2.
    struct Case {
        PSXModControllerState state;
    } bad[] = {{{24, 0, 0x80, 0x80, 0x80, 0x80, 1}}, {{28, 0x10000, 0x80, 0x80, 0x80, 0x80, 1}},
               {{28, 0, 256, 0x80, 0x80, 0x80, 1}},  {{28, 0, 0x80, 0x80, 0x80, 0x80, 2}}};
    testing::internal::CaptureStderr();
    // All four are replaced by neutral, but they only bring the count to 4, so just the first is
    // reported. The message shows the rejected values, not the neutral ones delivered.
    for (const Case& c : bad) {
        mod_controller_source_begin_frame();
        g_pe.state = c.state;
        EXPECT_EQ(mod_controller_source_sample(1, &st, nullptr), 1);
        EXPECT_EQ(st.buttons, 0xFFFFu);
        EXPECT_EQ(st.lx, 0x80u);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pe_count_of(err, "returned an invalid state"), 1) << err;
    EXPECT_NE(err.find("halcyne: mod controller source (player 1) returned an invalid state (struct_size 24, expected "
                       "28; buttons 0x0 lx 128 ly 128 rx 128 ry 128 analog 1); delivering neutral (1 so far)\n"),
              std::string::npos)
        << err;

    // The 1st and the 601st of a run are reported.
    ASSERT_EQ(psx_mod_set_controller_source(1, pe_source), 1);  // a new source starts counting anew
    // The count has to start at 0 here. Going on from 4, the 601 answers would cover counts 4 to
    // 604 and reach a multiple of 600 only once.
    g_pe.state.struct_size = 24;
    testing::internal::CaptureStderr();
    // Counts 0 to 600, reported at 0 and at 600; the second message reads 601 because the printed
    // count includes the current answer.
    for (int i = 0; i < 601; ++i) {
        mod_controller_source_begin_frame();
        mod_controller_source_sample(1, &st, nullptr);
    }
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pe_count_of(err, "returned an invalid state"), 2);
    EXPECT_NE(err.find("(601 so far)"), std::string::npos);
}

// Two of the eight descriptions pass: 0x3 with initial 1, and 0x8 with initial 3, since 1 << 3 =
// 8. The others fail on an initial type outside the mask, an empty mask, a mask above 15, an
// initial type above 3, a size of 20 and a null callback. Each refusal prints one line, so six are
// expected.
TEST_F(PadExtTest, TransformsAreRegisteredByTheirTypeRules) {
    struct Case {
        PSXModPadTransform t;
        int result;
    } cases[] = {
        {pe_description(0x2, 0), 0},      {pe_description(0x3, 1), 1}, {pe_description(0, 0), 0},
        {pe_description(0x10, 0), 0},     {pe_description(0xF, 4), 0}, {{20, 0x3, 1, pe_transform}, 0},
        {{24, 0x3, 1, nullptr}, 0},       {pe_description(0x8, 3), 1},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_set_pad_transform(0, &c.t), c.result) << c.t.allowed_types << " " << c.t.initial_type;
        if (c.result) {
            EXPECT_EQ(mod_pad_transform_initial_type(0), static_cast<int>(c.t.initial_type));
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pe_count_of(err, "halcyne: mod pad transform (player 0) rejected"), 6);
    EXPECT_NE(err.find("rejected: struct_size 24 (expected 24), callback NULL, allowed_types 0x3, initial_type 1\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(mod_pad_transform_initial_type(0), 3) << "a refusal keeps the transform in force";
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);
    EXPECT_EQ(mod_pad_transform_initial_type(2), -1);
    const PSXModPadTransform t = pe_description(1, 0);
    // A bad player number is refused before the description is looked at.
    EXPECT_EQ(psx_mod_set_pad_transform(2, &t), 0);
}

TEST_F(PadExtTest, TransformOutputsAreCheckedAgainstTheAllowedTypes) {
    // The mask 0x3 allows types 0 and 1, so the type 2 used further down is refused though it is a
    // known type.
    const PSXModPadTransform t = pe_description(0x3, 1);
    ASSERT_EQ(psx_mod_set_pad_transform(1, &t), 1);
    const PSXModPadFrame frame{44, 1, 0xBFFF, {1, 2, 3, 4}, PAD_TYPE_ANALOG, 0, 0, 0};
    PSXModPadOutput out{};
    // Not edited: the proposed output built from the frame.
    g_pe.transform_result = 0;
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 1);
    EXPECT_EQ(out.buttons, 0xBFFFu);
    EXPECT_EQ(out.stick[3], 4u);
    EXPECT_EQ(out.struct_size, 40u);
    // A valid edit is used.
    g_pe.transform_result = 1;
    g_pe.edit = true;
    // Differs from the frame in buttons, sticks and type, so the result can only have come from
    // the callback.
    g_pe.output = {40, 0x0F0F, PAD_TYPE_DIGITAL, {9, 9, 9, 9}, 0, 0, 0};
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 1);
    EXPECT_EQ(out.buttons, 0x0F0Fu);
    // Type 2 is not allowed: the neutral output of the frame's type.
    g_pe.output.type = PAD_TYPE_JOGCON;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 1);
    // A second kind of fault, a stick at 256 with an allowed type. It shares the count with the
    // one before, so the log has a single line, about type 2.
    g_pe.output = {40, 0x0F0F, PAD_TYPE_ANALOG, {9, 256, 9, 9}, 0, 0, 0};
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.buttons, 0xFFFFu);
    EXPECT_EQ(out.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(out.stick[1], 0x80u);
    EXPECT_EQ(pe_count_of(err, "returned an invalid frame"), 1);
    EXPECT_NE(err.find("halcyne: mod pad transform (player 1) returned an invalid frame (struct_size 40, type 2, "
                       "buttons 0xf0f); delivering neutral (1 so far)\n"),
              std::string::npos)
        << err;

    // Removed: one neutral frame, then no transform.
    ASSERT_EQ(psx_mod_set_pad_transform(1, nullptr), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);
    // The callback is gone, but one neutral output is owed, and run returns 1 for it as for any
    // used output. The next call returns 0.
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 1);
    EXPECT_EQ(out.buttons, 0xFFFFu);
    EXPECT_EQ(mod_pad_transform_run(1, &frame, nullptr, &out), 0);
    EXPECT_EQ(mod_pad_transform_run(1, nullptr, nullptr, &out), 0);
}

TEST_F(PadExtTest, TheMergeJoinsASourceWithTheLocalDevices) {
    const PadExtHostOps ops = pe_ops();
    PsxPadSample pad{};
    // Only local devices: their sample, the mouse folded into port 0.
    g_pe_host.local.buttons = static_cast<u16>(~k_pe_circle);
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, static_cast<u16>(~k_pe_circle));
    EXPECT_EQ(g_pe_host.log, "cf");
    // With neither a source nor local input the port has no sample: the result is 0, and the mouse
    // is reset instead of folded.
    g_pe_host.has_local = 0;
    g_pe_host.log.clear();
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 0);
    EXPECT_EQ(g_pe_host.log, "cm");

    // A source pressing cross, the keyboard circle: both pressed.
    ASSERT_EQ(psx_mod_set_controller_source(0, pe_source), 1);
    // Pressed bits are 0, so both presses show when a bit is clear in either sample: 0xBFFF and
    // 0xDFFF join to 0x9FFF. The sticks differ from the local 0x80, which shows they were taken
    // from the source.
    g_pe.state = {28, static_cast<u16>(~k_pe_cross), 0x20, 0x30, 0x40, 0x50, 1};
    g_pe_host.has_local = 1;
    g_pe_host.log.clear();
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, static_cast<u16>(~(k_pe_cross | k_pe_circle)));
    EXPECT_EQ(pad.stick[2], 0x40);
    EXPECT_EQ(g_pe_host.log, "csf");
    // Without local input the source's buttons alone.
    mod_controller_source_begin_frame();
    g_pe_host.has_local = 0;
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, static_cast<u16>(~k_pe_cross));

    // The released frame after the source went: the host's neutral pad, no transform.
    const PSXModPadTransform t = pe_description(0xF, 0);
    // Installed only to show that it is passed over: the released frame leaves transform_calls at
    // 0.
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    g_pe_host.log.clear();
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(g_pe_host.log, "rm");
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(g_pe.transform_calls, 0);
}

TEST_F(PadExtTest, TheMergeRunsTheTransformUnderTheInputGuard) {
    const PadExtHostOps ops = pe_ops();
    const PSXModPadTransform t = pe_description(0xF, 0);
    ASSERT_EQ(psx_mod_set_pad_transform(1, &t), 1);
    PsxPadSample pad{};
    // A digital local pad: the frame carries the host's analog view, its extras and triggers.
    g_pe_host.host_pad = 1;
    g_pe_host.local.buttons = static_cast<u16>(~k_pe_circle);
    // The transform sees the frame but its 0 answer changes nothing. So the frame shows square,
    // from the host's view, while the final pad keeps the local circle.
    g_pe.transform_result = 0;
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(g_pe.frame.struct_size, 44u);
    EXPECT_EQ(g_pe.frame.player, 1u);
    EXPECT_EQ(g_pe.frame.buttons, static_cast<u16>(~k_pe_square));
    EXPECT_EQ(g_pe.frame.stick[0], 0x10u);
    // The host extras give flags 1 | 2 = 3 and a left trigger of 200, and both reach the frame
    // unchanged.
    EXPECT_EQ(g_pe.frame.flags, 3u);
    EXPECT_EQ(g_pe.frame.left_trigger, 200u);
    EXPECT_EQ(pad.buttons, static_cast<u16>(~k_pe_circle)) << "a 0 answer leaves the sample";

    // A NeGcon output takes its values into the stick bytes.
    g_pe.transform_result = 1;
    g_pe.edit = true;
    // Four different values show where each one goes: stick[0] stays in byte 0, negcon_3 (0x23)
    // goes to byte 1, negcon_1 (0x21) to byte 2 and negcon_2 (0x22) to byte 3.
    g_pe.output = {40, 0x7FFF, PAD_TYPE_NEGCON, {0x11, 0, 0, 0}, 0x21, 0x22, 0x23};
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(pad.type, PAD_TYPE_NEGCON);
    EXPECT_EQ(pad.buttons, 0x7FFF);
    EXPECT_EQ(pad.stick[0], 0x11);
    EXPECT_EQ(pad.stick[1], 0x23);
    EXPECT_EQ(pad.stick[2], 0x21);
    EXPECT_EQ(pad.stick[3], 0x22);
    // The stick values 1 to 4 are valid in the output, but a digital pad does not carry them to
    // the final sample.
    g_pe.output = {40, 0x7FFF, PAD_TYPE_DIGITAL, {1, 2, 3, 4}, 0, 0, 0};
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(pad.stick[0], 0x80) << "a digital pad has centred sticks";

    // With the guard on: no host view, no triggers, and a used output gives a neutral pad of its
    // type; a 0 answer leaves the (guarded) local sample.
    g_pe_host.guard = 1;
    // Buttons 0x0000 would mean everything pressed. Under the guard just the type gets through:
    // buttons become 0xFFFF, byte 0 goes to the centre and the NeGcon bytes to 0.
    g_pe.output = {40, 0x0000, PAD_TYPE_NEGCON, {0x11, 0, 0, 0}, 0x21, 0x22, 0x23};
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(g_pe.frame.buttons, static_cast<u16>(~k_pe_circle));
    EXPECT_EQ(g_pe.frame.left_trigger, 0u);
    EXPECT_EQ(pad.type, PAD_TYPE_NEGCON);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.stick[0], 0x80);
    EXPECT_EQ(pad.stick[1], 0);
    EXPECT_EQ(pad.stick[3], 0);
    // A callback that keeps the proposed output still has it used: neutral, of the local type.
    g_pe.transform_result = 0;
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.type, PAD_TYPE_DIGITAL);
    // No transform at all leaves the guarded local sample.
    ASSERT_EQ(psx_mod_set_pad_transform(1, nullptr), 1);
    // The removal owes one neutral output. It is taken here directly, so that the next resolve
    // finds a port with no transform at all; a zeroed frame will do, as only its type is read.
    PSXModPadFrame owed{};
    PSXModPadOutput taken{};
    ASSERT_EQ(mod_pad_transform_run(1, &owed, nullptr, &taken), 1) << "the released frame";
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(pad.buttons, static_cast<u16>(~k_pe_circle));
    ASSERT_EQ(psx_mod_set_pad_transform(1, &t), 1);

    // A sample from a source is flagged; port 0 under the guard resets the mouse.
    g_pe_host.guard = 0;
    // The source answers with nothing pressed, so the circle in the frame comes from the local
    // devices. Flag 8 marks the source and is added to the host's 3. host_pad is still on, yet its
    // square does not appear.
    ASSERT_EQ(psx_mod_set_controller_source(1, pe_source), 1);
    EXPECT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(g_pe.frame.flags, 3u | 8u);
    EXPECT_EQ(g_pe.frame.buttons, 0xFFFFu & static_cast<u16>(~k_pe_circle)) << "no host view for a source's sample";
    g_pe_host.guard = 1;
    g_pe_host.log.clear();
    // Port 0 has neither source nor transform here. The capital C shows that the capture was told
    // of the guard, and the mouse is reset where an unguarded port 0 would fold it.
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(g_pe_host.log, "Cm");

    EXPECT_EQ(pad_ext_resolve(nullptr, 0, &pad), 0);
    EXPECT_EQ(pad_ext_resolve(&ops, 2, &pad), 0);
    // Eleven reasons, all 0, count as live; one that is set ends that. Setting the last, index 10,
    // shows that the check reaches the end of the array.
    const u32 reasons[11] = {};
    u32 one[11] = {};
    one[10] = 1;
    EXPECT_EQ(pad_ext_live(reasons), 1);
    EXPECT_EQ(pad_ext_live(one), 0);
    EXPECT_EQ(pad_ext_live(nullptr), 0);
}

TEST_F(PadExtTest, TheResetEndsTransformsWithOneNeutralFrame) {
    const PSXModPadTransform t = pe_description(0x1, 0);
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    mod_pad_transform_reset();
    EXPECT_EQ(mod_pad_transform_initial_type(0), -1);
    // The buttons and sticks are not neutral, so the checks below show that only the type is taken
    // from the frame. The reset has cleared the transform's own description by then.
    const PSXModPadFrame frame{44, 0, 0x1234, {1, 2, 3, 4}, PAD_TYPE_ANALOG, 0, 0, 0};
    PSXModPadOutput out{};
    EXPECT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 1);
    EXPECT_EQ(out.buttons, 0xFFFFu);
    EXPECT_EQ(out.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(out.stick[0], 0x80u);
    EXPECT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 0);
    // The owed output is built without the plugin, so a callback is not entered again after the
    // reset.
    EXPECT_EQ(g_pe.transform_calls, 0);
}

}  // namespace
