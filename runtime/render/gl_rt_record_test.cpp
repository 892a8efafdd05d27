// The OpenGL recording table and the render-thread executor on a real context (llvmpipe under
// Xvfb in CI). The recorder tests run the ring with a consumer that keeps the records instead of
// running them, so the payloads can be read back; the scene tests run the real executor on the
// render thread and compare the VRAM read back with the same scene drawn through the direct
// table. Tests skip when no GL context can be made (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace {

namespace rs = render_scenes;
constexpr int kW = rs::kVramW, kH = rs::kVramH;
constexpr u64 kGlRing = 0x2000000;

// A record as the consumer saw it.
struct Rec {
    u16 op;
    u16 tag;
    u32 length, size;
    std::vector<u8> payload;
    template <class P>
    P as() const {
        P v{};
        std::memcpy(&v, payload.data(), std::min(sizeof v, payload.size()));
        return v;
    }
};

std::mutex g_mu;
std::vector<Rec> g_recs;

void keep_exec(void*, const rt_record_header* h, const void* p) {
    Rec r{h->op, static_cast<u16>(h->tag), h->length, h->size, {}};
    r.payload.assign(static_cast<const u8*>(p), static_cast<const u8*>(p) + h->length);
    std::lock_guard<std::mutex> lock(g_mu);
    g_recs.push_back(std::move(r));
}

// The records keep the context where it is: nothing runs GL on the render thread.
void keep_ctx(void*, int) {}

// The real executor needs the context on whichever thread runs it.
void move_ctx(void*, int make_current) {
    SDL_GL_MakeCurrent(s_win, make_current ? static_cast<SDL_GLContext>(s_ctx) : nullptr);
}

std::vector<std::string> reasons() {
    rt_acquire_event ev[16];
    const int n = rt_acquire_events(ev, 16);
    std::vector<std::string> out;
    for (int i = n - 1; i >= 0; --i) out.emplace_back(ev[i].reason);
    return out;
}

class GlRt : public ::testing::Test {
protected:
    void SetUp() override {
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL render-thread test", vram_.data(), scale()); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        g_recs.clear();
    }
    void TearDown() override {
        stop();
        ws_nw_flat_backdrop = 0;
        gl_.close(vram_.data());
    }
    virtual int scale() { return 1; }

    // What the control code does at start: the private image, the mirror, the ring.
    void start(rt_exec_fn exec, rt_ctx_fn ctx, u64 ring = kGlRing) {
        gl_flush_batches(0);
        if (!pub_) pub_ = vram_.data();
        priv_.assign(pub_, pub_ + static_cast<size_t>(kW) * kH);
        s_rth_vram_pub = pub_;
        s_rth_vram_priv = priv_.data();
        rth_mirror_seed();
        rth_bind_vram(priv_.data());
        s_rth_on = 1;
        rt_config cfg{ring, 8, exec, ctx, nullptr, nullptr};
        ASSERT_EQ(rt_start(&cfg), 1);
        started_ = true;
    }
    // Drains and stops; the caller holds the context and the public image is bound again.
    void stop() {
        if (!started_) return;
        started_ = false;
        const bool held = rt_held() != 0;
        rt_stop();
        gl_flush_batches(0);
        if (!held && s_hd_native_authority) std::memcpy(pub_, priv_.data(), priv_.size() * 2);
        rth_bind_vram(pub_);
        pub_ = nullptr;
        s_rth_on = 0;
        s_rth_vram_priv = nullptr;
    }
    // The records the consumer kept so far (waits for the ring to drain first).
    std::vector<Rec> kept() {
        rt_drain();
        std::lock_guard<std::mutex> lock(g_mu);
        return g_recs;
    }

    const GpuBackend* rt_ = &GL_RT_BACKEND;
    std::vector<u16> vram_, priv_;
    u16* pub_ = nullptr;  // the public image: vram_ unless a test names the GPU's own
    gl_test::Context gl_;
    bool started_ = false;
};

TEST_F(GlRt, UploadsCarryTheirPixelsAndEmptyOnesOnlyTheRectangle) {
    start(keep_exec, keep_ctx);
    const std::vector<u16> px = rs::transfer_pattern(3, 2, 7);
    rt_->vram_transfer_in(100, 50, 3, 2, px.data());
    rt_->vram_transfer_in(10, 20, 0, 4, px.data());
    rt_->vram_transfer_in(10, 20, 5, -1, px.data());
    const std::vector<Rec> r = kept();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].op, RTOP_VRAM_TRANSFER_IN);
    EXPECT_EQ(r[0].length, 16u + 12u);
    EXPECT_EQ(r[0].size, 48u);
    const RtpUpload head = r[0].as<RtpUpload>();
    EXPECT_EQ(head.x, 100);
    EXPECT_EQ(head.y, 50);
    EXPECT_EQ(head.w, 3);
    EXPECT_EQ(head.h, 2);
    EXPECT_EQ(std::memcmp(r[0].payload.data() + 16, px.data(), 12), 0);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(r[i].op, RTOP_VRAM_TRANSFER_IN);
        EXPECT_EQ(r[i].length, 16u);
        EXPECT_EQ(r[i].size, 32u);
    }
    EXPECT_EQ(rt_held(), 0);
}

// 16 + 2wh in 32 bits wrapped for huge rectangles; in 64 bits, with the rectangle checked
// against VRAM first, no size is ever asked for them.
TEST(GlRtUploadSize, IsComputedInSixtyFourBitsAfterTheVramCheck) {
    EXPECT_EQ(gl_rt_upload_payload(0, 5), 16u);
    EXPECT_EQ(gl_rt_upload_payload(5, 0), 16u);
    EXPECT_EQ(gl_rt_upload_payload(-3, -3), 16u);
    EXPECT_EQ(gl_rt_upload_payload(1024, 512), 16u + 1024u * 512u * 2u);
    EXPECT_EQ(gl_rt_upload_payload(1025, 1), 0u);
    EXPECT_EQ(gl_rt_upload_payload(1, 513), 0u);
    EXPECT_EQ(gl_rt_upload_payload(65536, 32768), 0u);  // 2wh = 2^32: wrapped to a 16-byte record
    EXPECT_EQ(gl_rt_payload_size(RTOP_VRAM_TRANSFER_IN), -1);
    EXPECT_EQ(gl_rt_payload_size(RTOP_DRAW_PROJECTED_TRIANGLE), 216);
    EXPECT_EQ(gl_rt_payload_size(RTOP_RESERVED_35), 0);
}

// An upload the ring refuses (over half of a 1 MiB ring) or one larger than VRAM runs at once
// with the context taken back; the rest of the frame then runs directly.
TEST_F(GlRt, OversizeUploadsRunSynchronously) {
    start(keep_exec, keep_ctx, 1u << 20);
    const std::vector<u16> big = rs::transfer_pattern(1024, 512, 3);
    rt_->vram_transfer_in(0, 0, 1024, 512, big.data());
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(reasons(), std::vector<std::string>{"oversize_upload"});
    EXPECT_EQ(kept().size(), 0u);
    // Held: drawn directly, nothing recorded, the public image bound.
    rt_->fill_rect(0, 0, 16, 16, 0x1234);
    EXPECT_EQ(kept().size(), 0u);
    EXPECT_EQ(s_vram, vram_.data());
    u16 out[4] = {};
    rt_->vram_transfer_out(0, 0, 4, 1, out);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[3], 0x1234);
    stop();

    // Wider than VRAM: never sized, never recorded.
    start(keep_exec, keep_ctx);
    const std::vector<u16> wide = rs::transfer_pattern(1025, 1, 9);
    rt_->vram_transfer_in(0, 100, 1025, 1, wide.data());
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(kept().size(), 0u);
    EXPECT_EQ(reasons().back(), "oversize_upload");
    rt_->vram_transfer_out(0, 100, 4, 1, out);
    EXPECT_EQ(std::memcmp(out, wide.data() + 1024, 2), 0);  // the last pixel wrapped to column 0
    EXPECT_EQ(std::memcmp(out + 1, wide.data() + 1, 6), 0);
}

// With a wide surface configured, the widescreen presentation state reaches the render thread
// as op 33 right ahead of the first command and of the first after each change, once.
TEST_F(GlRt, PresentationStateGoesAheadOfTheCommandThatSawIt) {
    ws_nw_flat_backdrop = 0;
    start(keep_exec, keep_ctx);
    rt_->wide_configure(368, 24);
    rt_->fill_rect(0, 0, 8, 8, 1);
    rt_->draw_flat_rect(0, 0, 8, 8, 2);
    ws_nw_flat_backdrop = 1;
    rt_->draw_line(0, 0, 5, 5, 3);
    rt_->draw_line(0, 0, 5, 6, 3);
    const std::vector<Rec> r = kept();
    std::vector<int> ops;
    for (const Rec& x : r) ops.push_back(x.op);
    EXPECT_EQ(ops, (std::vector<int>{RTOP_WIDE_CONFIGURE, RTOP_WIDE_PRESENT_STATE, RTOP_FILL_RECT,
                                     RTOP_DRAW_FLAT_RECT, RTOP_WIDE_PRESENT_STATE, RTOP_DRAW_LINE, RTOP_DRAW_LINE}));
    ASSERT_EQ(r.size(), 7u);
    const RtpPresentState a = r[1].as<RtpPresentState>(), b = r[4].as<RtpPresentState>();
    EXPECT_EQ(a.flat_backdrop, 0);
    EXPECT_EQ(b.flat_backdrop, 1);
    EXPECT_EQ(a.viewport_w, b.viewport_w);
    EXPECT_EQ(a.bg_full, b.bg_full);
    // Only the draws are classified; with a wide width every draw carries bit 0.
    EXPECT_EQ(r[2].tag, 0);
    EXPECT_EQ(r[3].tag & kRtTagPrim, kRtTagPrim);
    EXPECT_EQ(r[5].tag & kRtTagPrim, kRtTagPrim);
    for (const Rec& x : r) EXPECT_LT(x.tag, 16);
}

TEST_F(GlRt, WithoutAWideSurfaceDrawsAreUntaggedAndNoStateIsSent) {
    start(keep_exec, keep_ctx);
    rt_->draw_flat_triangle(0, 0, 10, 0, 0, 10, 5);
    rt_->draw_textured_rect(0, 0, 8, 8, 0, 0, 0, 480, 0);
    const std::vector<Rec> r = kept();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].op, RTOP_DRAW_FLAT_TRIANGLE);
    EXPECT_EQ(r[0].tag, 0);
    EXPECT_EQ(r[0].length, 28u);
    EXPECT_EQ(r[1].op, RTOP_DRAW_TEXTURED_RECT);
    EXPECT_EQ(r[1].tag, 0);
    const RtpTexturedRect t = r[1].as<RtpTexturedRect>();
    EXPECT_EQ(t.clut_y, 480u);
    // A wide surface with the backdrop stretch off classifies nothing either.
    rt_->wide_configure(368, 24);
    g_ws_bd_stretch_on = 0;
    rt_->draw_flat_rect(0, 0, 4, 4, 1);
    g_ws_bd_stretch_on = 1;
    rt_->draw_flat_rect(0, 0, 4, 4, 1);
    const std::vector<Rec> w = kept();
    ASSERT_EQ(w.size(), 6u);  // configure, op 33, rect, rect
    EXPECT_EQ(w[4].op, RTOP_DRAW_FLAT_RECT);
    EXPECT_EQ(w[4].tag, 0);
    EXPECT_EQ(w[5].tag & kRtTagPrim, kRtTagPrim);
}

// A 24-bit display takes the context back at the first operation; it and the rest run directly.
TEST_F(GlRt, TwentyFourBitFrameTakesTheContextBack) {
    start(keep_exec, keep_ctx);
    rt_->fill_rect(0, 0, 4, 4, 0x0011);
    gpu_write_gp1(0x08000010u);
    ASSERT_NE(gpu_display_is_depth24(), 0);
    rt_->fill_rect(0, 0, 4, 4, 0x7C00);
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(reasons(), std::vector<std::string>{"depth24"});
    rt_->set_draw_offset(3, 3);
    const std::vector<Rec> r = kept();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].op, RTOP_FILL_RECT);
    EXPECT_EQ(s_off_x, 3);  // set directly
    gpu_write_gp1(0x08000000u);
}

// A CPU-to-VRAM transfer writes the GPU's own VRAM (the public image) word by word and hands the
// pixels over at its end; a take-back while it is open must leave the words already written.
TEST_F(GlRt, TransferOpenAcrossATakeBackKeepsItsPixels) {
    gr_set_backend_table(&GL_BACKEND, 1);
    gpu_reset_state(0);  // the back end now works on the GPU's VRAM
    pub_ = s_vram;
    start(gl_rth_exec, move_ctx);
    gr_set_backend_table(rt_, 1);
    gpu_set_gp0_source(0xFFFFFFFFu);
    const u32 words[4] = {0x11112222u, 0x33334444u, 0x55556666u, 0x77770888u};
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0((40u << 16) | 200u);  // y 40, x 200
    gpu_write_gp0((2u << 16) | 4u);     // 4 x 2
    gpu_write_gp0(words[0]);
    gpu_write_gp0(words[1]);
    EXPECT_EQ(rt_held(), 0);
    gr_vram_read(0, 0);  // a read-out in the middle takes the context back
    EXPECT_EQ(rt_held(), 1);
    gpu_write_gp0(words[2]);
    gpu_write_gp0(words[3]);
    u16 got[8] = {};
    gr_vram_transfer_out(200, 40, 4, 2, got);
    gr_set_backend_table(nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], static_cast<u16>(i & 1 ? words[i / 2] >> 16 : words[i / 2])) << i;
}

// Queries the facade makes often are answered from the mirror, without waiting for the thread.
TEST_F(GlRt, DrawAreaAndScaleReadBackAtOnce) {
    start(keep_exec, keep_ctx);
    rt_->set_draw_area(10, 20, 300, 200);
    int a = 0, b = 0, c = 0, d = 0;
    rt_->get_draw_area(&a, &b, &c, &d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({10, 20, 300, 200}));
    EXPECT_EQ(s_area_x1, 0);  // the records were kept, not run
    s_rthm_scale = 3;         // as a recorded scale step leaves it
    EXPECT_EQ(rt_->scale(), 3);
    EXPECT_EQ(rt_->texture_filter(), s_tex_filter);
    EXPECT_EQ(rt_held(), 0);
    EXPECT_TRUE(reasons().empty());
    ASSERT_EQ(kept().size(), 1u);
    // Once the context is back the live state answers.
    rt_->vram_read(0, 0);
    EXPECT_EQ(reasons(), std::vector<std::string>{"vram_read"});
    rt_->get_draw_area(&a, &b, &c, &d);
    EXPECT_EQ(a, s_area_x1);
    EXPECT_EQ(rt_->scale(), s_out_scale);
}

// A deferred peek from the emulation side is recorded behind the drawing before it and runs on
// the render thread: the context stays there, and once drained the buffer holds the fill.
TEST_F(GlRt, DeferredPeekRunsOnTheRenderThreadInOrder) {
    start(gl_rth_exec, move_ctx);
    rt_->fill_rect(40, 30, 8, 4, 0x7C1F);
    std::vector<u16> px(8 * 4, 0);
    ASSERT_EQ(gl_renderer_fbo_peek_deferred(40, 30, 8, 4, px.data()), 1);
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(1020, 0, 8, 1, px.data()), 0);  // not inside VRAM
    rt_drain();
    EXPECT_EQ(rt_held(), 0);
    EXPECT_TRUE(reasons().empty());
    EXPECT_EQ(px, std::vector<u16>(px.size(), 0x7C1F));
    // Held by the caller, it peeks at once.
    rt_acquire("test");
    std::vector<u16> one(1, 0);
    ASSERT_EQ(gl_renderer_fbo_peek_deferred(41, 31, 1, 1, one.data()), 1);
    EXPECT_EQ(one[0], 0x7C1F);
}

// The mirror decides which wide targets the render thread will have.
TEST_F(GlRt, WideTargetsFollowTheMirrorSlots) {
    start(keep_exec, keep_ctx);
    rt_->wide_configure(368, 24);
    for (int base = 0; base < 4; ++base) EXPECT_NE(rt_->wide_set_target(base * 320), nullptr) << base;
    EXPECT_EQ(s_rthm_cur, 1);
    // Projected triangles ask the mirror too, not the render thread's surface.
    EXPECT_EQ(g_wide_cur, 0u);
    EXPECT_EQ(gl_renderer_projective_supported(), 1);
    EXPECT_EQ(rt_->wide_set_target(640), rt_->wide_set_target(640));  // found again
    EXPECT_EQ(rt_->wide_set_target(700), nullptr);                  // a fifth base: no slot
    EXPECT_EQ(s_rthm_cur, 0);
    EXPECT_EQ(gl_renderer_projective_supported(), 0);
    rt_->wide_configure(368, 30);  // same width: the offset only
    EXPECT_EQ(s_rthm_wide_off, 30);
    EXPECT_EQ(s_rthm_base[3], 960);
    rt_->wide_configure(400, 30);  // a new width frees the slots
    EXPECT_EQ(s_rthm_base[0], -1);
    EXPECT_NE(rt_->wide_set_target(700), nullptr);
    rt_->wide_configure(0, 0);
    EXPECT_EQ(s_rthm_wide_w, 0);
    EXPECT_EQ(s_rthm_base[0], -1);
    EXPECT_EQ(rt_->wide_set_target(0), nullptr);
    EXPECT_EQ(rt_held(), 0);
}

// ---- Frame costs: the executor run on the test thread, which holds the context ----

class GlRtCosts : public GlRt {
protected:
    void SetUp() override {
        GlRt::SetUp();
        if (IsSkipped()) return;
        s_rthf_qok = -1;  // decided again for each test
        s_rthf_open = 0;
        s_rthf_head = s_rthf_tail = 0;
        s_rthf_want = 1;
        base_[0] = s_rthf_frames.load();
        base_[1] = s_rthf_gpu_frames.load();
        base_[2] = s_rthf_dropped.load();
        base_[3] = s_rthf_cost_ns.load();
    }
    void TearDown() override {
        s_rthf_want = 0;
        unsetenv("PSX_DYNRES_GPU_TIMER");
        psx_env_reset_for_tests();
        GlRt::TearDown();
    }
    void exec(int op, const void* payload, u32 length) {
        const rt_record_header h{static_cast<u32>(rt_record_size(length)), static_cast<u16>(op), 0, length, 0};
        gl_rth_exec(nullptr, &h, payload);
    }
    void frame(int fills) {
        for (int i = 0; i < fills; ++i) {
            const RtpRect f{i * 8, 0, 8, 8, 0x1F};
            exec(RTOP_FILL_RECT, &f, sizeof f);
        }
        const RtpWord zero{0};
        exec(RTOP_FRAME_MARK, &zero, sizeof zero);
    }
    u64 frames() const { return s_rthf_frames.load() - base_[0]; }
    u64 gpu_frames() const { return s_rthf_gpu_frames.load() - base_[1]; }
    u64 dropped() const { return s_rthf_dropped.load() - base_[2]; }
    u64 base_[4] = {};
};

TEST_F(GlRtCosts, CpuOnlyWhenTheGpuTimerIsSwitchedOff) {
    setenv("PSX_DYNRES_GPU_TIMER", "0", 1);
    psx_env_reset_for_tests();
    const RtpWord zero{0};
    exec(RTOP_FRAME_MARK, &zero, sizeof zero);  // nothing open: nothing counted
    EXPECT_EQ(frames(), 0u);
    EXPECT_EQ(s_rthf_open, 0);
    frame(3);
    frame(1);
    EXPECT_EQ(s_rthf_qok, 0);
    EXPECT_EQ(s_rthf_q[0][0], 0u);  // no queries made
    EXPECT_EQ(frames(), 2u);
    EXPECT_EQ(gpu_frames(), 0u);
    EXPECT_EQ(s_rthf_open, 0);
    // A frame that gave the context up is dropped and adds nothing.
    const u64 cost = s_rthf_cost_ns.load();
    const RtpRect f{0, 0, 8, 8, 0x1F};
    exec(RTOP_FILL_RECT, &f, sizeof f);
    s_rthf_taint = 1;
    exec(RTOP_FRAME_MARK, &zero, sizeof zero);
    EXPECT_EQ(dropped(), 1u);
    EXPECT_EQ(frames(), 2u);
    EXPECT_EQ(s_rthf_cost_ns.load(), cost);
    // Not wanted: no measurement opens.
    s_rthf_want = 0;
    frame(2);
    EXPECT_EQ(frames(), 2u);
}

TEST_F(GlRtCosts, GpuTimesArriveInOrderAndATaintedFrameAbandonsThePending) {
    if (!p_glGenQueries || !p_glGetQueryObjectui64v) GTEST_SKIP() << "no timer queries";
    frame(2);
    ASSERT_EQ(s_rthf_qok, 1);
    EXPECT_EQ(s_rthf_head, 1u);
    for (int i = 0; i < 3; ++i) frame(2);
    p_glFinish();
    frame(1);  // collects whatever has finished, in order
    EXPECT_EQ(s_rthf_head, 5u);
    EXPECT_EQ(frames(), gpu_frames());
    EXPECT_EQ(frames(), s_rthf_tail);
    EXPECT_GE(frames(), 4u);
    // A tainted frame with a query abandons every pending slot (three already measured ones
    // stand in for slots still running).
    s_rthf_tail = s_rthf_head - 3;
    const RtpRect f{0, 0, 8, 8, 0x1F};
    exec(RTOP_FILL_RECT, &f, sizeof f);
    ASSERT_EQ(s_rthf_has_q, 1);
    s_rthf_taint = 1;
    const RtpWord zero{0};
    exec(RTOP_FRAME_MARK, &zero, sizeof zero);
    EXPECT_EQ(s_rthf_tail, s_rthf_head);
    EXPECT_EQ(dropped(), 1u);
}

// ---- The executor: scenes through the recording table run on the render thread ----

// The GPU writes a CPU-to-VRAM transfer into its own VRAM, the public image, before handing the
// pixels to the back end; the scenes call the table directly, so this table does that first.
void gpu_like_transfer_in(int x, int y, int w, int h, const u16* src) {
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            s_rth_vram_pub[((y + r) & (kH - 1)) * kW + ((x + c) & (kW - 1))] = src[r * w + c];
    GL_RT_BACKEND.vram_transfer_in(x, y, w, h, src);
}
const GpuBackend kRtAsGpu = [] {
    GpuBackend t = GL_RT_BACKEND;
    t.vram_transfer_in = gpu_like_transfer_in;
    return t;
}();

class GlRtScene : public GlRt, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    int scale() override { return std::get<0>(GetParam()); }
    const rs::Scene& scene() const {
        static const std::vector<rs::Scene> v = rs::scenes();
        return v[static_cast<size_t>(std::get<1>(GetParam()))];
    }
    void begin_scene() {
        vram_ = rs::start_image();
        GL_BACKEND.init(vram_.data());
        rs::reset_state(&GL_BACKEND);
        gl_renderer_flush_cpu_uploads();
    }
    std::vector<u16> read_back(const GpuBackend* t) {
        std::vector<u16> v(static_cast<size_t>(kW) * kH);
        t->vram_transfer_out(0, 0, kW, kH, v.data());
        return v;
    }
};

TEST_P(GlRtScene, MatchesTheDirectTable) {
    const rs::Scene& s = scene();
    begin_scene();
    rs::draw_scene(&GL_BACKEND, s);
    const std::vector<u16> want = read_back(&GL_BACKEND);
    std::vector<u16> want_gpu(want.size());
    ASSERT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, want_gpu.data()), 1);

    begin_scene();
    start(gl_rth_exec, move_ctx);
    rs::draw_scene(&kRtAsGpu, s);
    if (!s.gp0) {
        EXPECT_TRUE(reasons().empty());
    }
    // Read through the recording table: the take-back drains the ring first.
    const std::vector<u16> got = read_back(rt_);
    EXPECT_EQ(reasons().back(), "vram_transfer_out");
    std::vector<u16> got_gpu(got.size());
    ASSERT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, got_gpu.data()), 1);
    stop();
    const std::string tag = std::string("rt_") + s.name + "_x" + std::to_string(scale());
    const rs::Compare c = rs::compare(got.data(), want.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
    EXPECT_TRUE(c.ok()) << rs::describe(c, tag, got.data(), want.data(), kW, kH, kW);
    const rs::Compare g = rs::compare(got_gpu.data(), want_gpu.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
    EXPECT_TRUE(g.ok()) << "GPU image: " << rs::describe(g, tag + "_gpu", got_gpu.data(), want_gpu.data(), kW, kH, kW);
}

INSTANTIATE_TEST_SUITE_P(Scenes, GlRtScene,
                         ::testing::Combine(::testing::Values(1, 4),
                                            ::testing::Range(0, static_cast<int>(rs::scenes().size()))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& i) {
                             static const std::vector<rs::Scene> v = rs::scenes();
                             return std::string(v[static_cast<size_t>(std::get<1>(i.param))].name) + "_x" +
                                    std::to_string(std::get<0>(i.param));
                         });

}  // namespace

namespace {

// ---- Native-wide surfaces through the render thread ----

constexpr int kWideW = 428, kMargin = 54, kRows = 240;

// Two bases with full-band clears, margin clears, geometry reaching into the margins, a
// feedback rectangle, and the flat-backdrop state switched halfway (sent as op 33).
void wide_scene(const GpuBackend* t) {
    ws_nw_flat_backdrop = 0;
    t->wide_configure(kWideW, kMargin);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, kRows, rs::rgb15(0, 0, 6));
    t->wide_clear(0, 0, kRows, rs::rgb15(0, 0, 6));
    t->draw_flat_rect(0, 0, 320, 200, rs::rgb15(2, 4, 8));
    t->wide_clear_margins(0, 200, 40, rs::rgb15(20, 0, 20), 3);
    t->draw_flat_triangle(-50, 10, 60, 20, 0, 90, rs::rgb15(31, 0, 0));
    ws_nw_flat_backdrop = 1;
    t->draw_gouraud_triangle(250, 30, rs::rgb15(31, 0, 0), 370, 60, rs::rgb15(0, 31, 0), 280, 150,
                             rs::rgb15(0, 0, 31));
    t->draw_textured_rect(100, 100, 64, 64, 0, 0, rs::kClutX, rs::kClut4Y, rs::kPage4);
    t->draw_line(-30, 195, 350, 180, rs::rgb15(31, 31, 31));
    ws_nw_flat_backdrop = 0;
    t->set_semi_transparency(1, 1);
    t->draw_flat_rect(150, 20, 100, 40, rs::rgb15(8, 8, 8));
    t->set_semi_transparency(0, 0);
    t->set_draw_area(320, 0, 639, 239);
    t->wide_set_target(320);
    t->fill_rect(320, 0, 320, kRows, rs::rgb15(4, 0, 0));
    t->wide_clear(320, 0, kRows, rs::rgb15(4, 0, 0));
    t->draw_flat_triangle(280, 40, 400, 40, 300, 160, rs::rgb15(0, 31, 0));
    t->wide_feedback_rect(0, -50, 0, 290, 120, 30, 80, 128, 128, 128, 0, -1);
    t->wide_disable_target();
}

class GlRtWide : public GlRt, public ::testing::WithParamInterface<int> {
protected:
    int scale() override { return GetParam(); }
    std::vector<u32> read(const GpuBackend* t, int base) {
        const int W = kWideW * GetParam();
        std::vector<u32> out(static_cast<size_t>(W) * kRows * GetParam(), 0);
        if (t->render_wide_display(out.data(), W * 4, base, 0, kRows, static_cast<int>(out.size())) !=
            W * kRows * GetParam())
            return {};
        return out;
    }
    void begin() {
        vram_ = rs::start_image();
        GL_BACKEND.init(vram_.data());
        rs::reset_state(&GL_BACKEND);
        gl_renderer_flush_cpu_uploads();
    }
};

INSTANTIATE_TEST_SUITE_P(Scales, GlRtWide, ::testing::Values(1, 4));

TEST_P(GlRtWide, SurfacesMatchTheDirectTable) {
    gl_renderer_set_wide_fast(1);
    begin();
    wide_scene(&GL_BACKEND);
    const std::vector<u32> want0 = read(&GL_BACKEND, 0), want320 = read(&GL_BACKEND, 320);
    ASSERT_FALSE(want0.empty());
    ASSERT_FALSE(want320.empty());
    GL_BACKEND.wide_configure(0, 0);

    begin();
    start(gl_rth_exec, move_ctx);
    wide_scene(rt_);
    EXPECT_TRUE(reasons().empty());
    const std::vector<u32> got0 = read(rt_, 0), got320 = read(rt_, 320);
    EXPECT_EQ(reasons(), std::vector<std::string>({"render_wide_display"}));
    stop();
    ASSERT_EQ(got0.size(), want0.size());
    ASSERT_EQ(got320.size(), want320.size());
    const int W = kWideW * GetParam(), H = kRows * GetParam();
    const std::string tag = "rt_wide_x" + std::to_string(GetParam());
    for (const auto& [got, want, name] :
         {std::tuple{&got0, &want0, "_base0"}, std::tuple{&got320, &want320, "_base320"}}) {
        const rs::Compare c = rs::compare_rgb(got->data(), want->data(), W, H, 0.0);
        if (!c.ok()) {
            rs::write_png32(tag + name + "_got.png", got->data(), W, H);
            rs::write_png32(tag + name + "_want.png", want->data(), W, H);
        }
        EXPECT_TRUE(c.ok()) << tag << name << ": " << c.differing << " differ:" << c.first;
    }
    GL_BACKEND.wide_configure(0, 0);
}

}  // namespace
