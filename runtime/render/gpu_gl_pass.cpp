// The GL side of render passes: whether a pass can run, the backups of the pass rectangle on
// every surface, the undo journal for writes outside it, the restore and its proof.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "psx_cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_journal.h"
#include "runtime/enhance/render_pass_plan.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

// Runs a render pass as a transaction on video memory: begin flushes queued work and saves the
// pass rectangle on every surface, the pass draws, and the end puts everything back. A local pass
// can commit, which keeps the drawn colour and restores the rest. Writes outside the rectangle are
// saved in a journal first and undone before the rectangle is. All pass types share one begin and
// one restore, and a single active flag keeps them from nesting. The backup outlives a plain
// restore, so the next pass over the same rectangle can use it again.
i32 s_pass_local = 0;

namespace {

constexpr int kW = 1024, kH = 512;
constexpr u64 k_basis = 0x14650FB0739D0383ull;
constexpr u64 k_prime = 0x100000001B3ull;

int s_force_refuse = 0;
// Stays at -1 until the environment has been read, then holds 0 or 1.
int s_env_refuse = -1;
u64 s_journaled = 0, s_backups_reused = 0, s_committed = 0;
// Starts as a match, so callers see success while verification is off.
int s_verify_result = 1;
RenderPassGlAbort s_diag{};

// A colour (and optionally depth-stencil) texture with its framebuffer, kept while its size fits.
struct PassSurface {
    GLuint tex = 0, rb = 0, fbo = 0;
    int w = 0, h = 0;
};

// The pass backup and the key it was made for.
struct PassBackup {
    PassSurface hr, raw, wide;
    // Rows are packed at the pass width, without the 1024-word stride of video memory.
    std::vector<u16> cpu;
    int x = 0, y = 0, w = 0, h = 0, scale = 0, valid = 0;
    // The native-wide target whose strip was saved: its slot (-1 none), surface, width and scale.
    int wide_slot = -1, wide_w = 0, wide_scale = 0;
    GLuint wide_fbo = 0;
    // Bookkeeping the re-run may change.
    GlDirtyRect pack_dirty{}, cpu_dirty{}, stencil_stale{};
    i32 gpu_dirty = 0, stencil_valid = 0, last_present_path = 0, nrects = 0, force_present = 0;
    GlDirtyRect up_rects[16]{};
    u64 present_dirty[32]{};
};
PassBackup s_pb;

RenderPassJournal s_pj_cpu{};
// Entry i of these arrays belongs to entry i of the CPU journal. The surfaces outlive a pass and
// are reused when the next write at that index has the same size.
PassSurface s_pj_hr[k_render_pass_journal_entries], s_pj_raw[k_render_pass_journal_entries];

std::vector<u8> s_verify_hr, s_verify_hr_after;
std::vector<u16> s_verify_raw, s_verify_raw_after;
u64 s_verify_cpu_hash = 0;

// The environment variable is read once. It refuses passes when it is set, not blank and does not
// start with 0, so "yes" works as well as "1". The forced switch is looked at on each call.
bool refuse_switch() {
    if (s_env_refuse < 0) {
        const char* v = psx_env_str("PSX_RENDER_PASS_REFUSE");
        s_env_refuse = (v && *v && v[0] != '0') ? 1 : 0;
        if (s_env_refuse)
            std::fprintf(stderr, "halcyne: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    }
    return s_force_refuse || s_env_refuse == 1;
}

bool verify_switch() { return render_pass_verification_enabled() != 0; }

// GL calls need the context on the calling thread. It is taken back only when the render thread
// runs, the caller is another thread and the render thread is not already held.
void take_context(const char* name) {
    if (rt_running() && !rt_on_render_thread() && !rt_held()) rth_take_back(name);
}

bool context_ready() { return s_ctx != nullptr && s_raster_ok; }
bool depth24_blocks() { return gpu_display_is_depth24() && !rt_on_render_thread(); }

// Hashes the whole of CPU video memory, not just the pass rectangle, four 16-bit words at a time:
// 1024 x 512 words make 131072 steps. A stray write outside the rectangle therefore shows up too.
u64 cpu_vram_hash() {
    u64 h = k_basis;
    const u64* p = reinterpret_cast<const u64*>(s_vram);
    for (u32 i = 0; i < kW * kH / 4; ++i) h = (h ^ p[i]) * k_prime;
    return h;
}

// Keeps an object of the same size, else makes it anew.
bool make_surface(PassSurface* s, int w, int h, bool raw, bool depth_stencil) {
    // A kept surface still holds its old contents; the callers overwrite it in full before reading
    // it.
    if (s->fbo && s->w == w && s->h == h) return true;
    if (s->fbo) p_glDeleteFramebuffers(1, &s->fbo);
    if (s->tex) p_glDeleteTextures(1, &s->tex);
    if (s->rb) p_glDeleteRenderbuffers(1, &s->rb);
    *s = PassSurface{};
    p_glGenTextures(1, &s->tex);
    p_glBindTexture(GL_TEXTURE_2D, s->tex);
    gl_texture_params(s->tex);
    // Raw words are kept in an integer format, so they come back bit for bit with no conversion to
    // colour.
    if (raw)
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    else
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The copies carry stencil as well as colour. GL copies stencil only between equal
    // depth-stencil formats, so this one must follow the format of the surface being saved.
    if (depth_stencil) {
        p_glGenRenderbuffers(1, &s->rb);
        p_glBindRenderbuffer(GL_RENDERBUFFER, s->rb);
        p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    }
    if (!make_fbo(&s->fbo, s->tex, s->rb)) {
        s_diag.fbo_status = s_last_fbo_status;
        return false;
    }
    // The size is recorded only on success. A surface whose framebuffer failed stays at 0 x 0, so
    // the next call makes it anew.
    s->w = w;
    s->h = h;
    ++s_pass_image_allocs;
    return true;
}

void free_surface(PassSurface* s) {
    if (s->fbo) p_glDeleteFramebuffers(1, &s->fbo);
    if (s->tex) p_glDeleteTextures(1, &s->tex);
    if (s->rb) p_glDeleteRenderbuffers(1, &s->rb);
    *s = PassSurface{};
}

void blit(GLuint from, int fx, int fy, GLuint to, int tx, int ty, int w, int h, GLbitfield mask) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // Source and target have the same size, so nothing is scaled. GL also demands nearest
    // filtering as soon as the mask includes stencil.
    p_glBlitFramebuffer(fx, fy, fx + w, fy + h, tx, ty, tx + w, ty + h, mask, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Copies the VRAM rectangle of both surfaces into (to_backup) or out of a pair of backups.
void copy_rect(PassSurface* hr, PassSurface* raw, int x, int y, int w, int h, bool to_backup, bool hr_colour) {
    // Only the high-resolution surface is scaled; the raw one stays at native size. At scale 4, a
    // 320 x 240 rectangle at x 320 is 1280 x 960 at x 1280 there.
    const int s = s_hr_scale;
    // Matters on the way back only: without colour, the drawn picture stays while the stencil
    // returns to its saved state. Saving takes both regardless.
    const GLbitfield hr_mask = (hr_colour ? GL_COLOR_BUFFER_BIT : 0) | GL_STENCIL_BUFFER_BIT;
    if (to_backup) {
        blit(s_hr_fbo, x * s, y * s, hr->fbo, 0, 0, w * s, h * s, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        blit(s_raw_fbo, x, y, raw->fbo, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
    } else {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, hr->fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hr_fbo);
        p_glBlitFramebuffer(0, 0, w * s, h * s, x * s, y * s, (x + w) * s, (y + h) * s, hr_mask, GL_NEAREST);
        blit(raw->fbo, 0, 0, s_raw_fbo, x, y, w, h, GL_COLOR_BUFFER_BIT);
    }
}

void flush_all() {
    gl_flush_batches(kSiteReadBack);
    // Queued window and wide draws land before a copy, or they would replay over a restore.
    hiw_flush_pending_queue(kSiteReadBack);
    flush_pending_uploads();
}

// The native-wide surface that presents the display at VRAM x, when wide surfaces are on.
int wide_slot_at(int x) {
    if (g_wide_w <= 0) return -1;
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == x) return i;
    return -1;
}

// The strip of wide surface `slot` over the rows of the pass rectangle.
void copy_wide_strip(int slot, bool to_backup, bool colour) {
    // The strip covers the full width of the wide surface from its column 0, as the pass x is that
    // surface's base. Rows, width and scale come from the backup record, which must be filled in
    // before this runs.
    const int k = s_pb.wide_scale, sw = s_pb.wide_w * k, y = s_pb.y * k, h = s_pb.h * k;
    if (to_backup)
        blit(s_wide_fbo[slot], 0, y, s_pb.wide.fbo, 0, 0, sw, h, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    else
        blit(s_pb.wide.fbo, 0, 0, s_wide_fbo[slot], 0, y, sw, h,
             (colour ? GL_COLOR_BUFFER_BIT : 0) | GL_STENCIL_BUFFER_BIT);
}

// The saved strip still belongs to the surface now at its slot.
bool wide_strip_current() {
    // If the target was remade, moved or resized since the save, the strip is not written back, as
    // its rows would land in a surface they were not taken from.
    const int i = s_pb.wide_slot;
    return i >= 0 && s_pb.wide.fbo && s_wide_fbo[i] == s_pb.wide_fbo && s_wide_base[i] == s_pb.x &&
           s_wide_as[i] == s_pb.wide_scale && g_wide_w == s_pb.wide_w;
}

void verify_read(std::vector<u8>* hr, std::vector<u16>* raw) {
    const int s = s_hr_scale;
    // Four bytes for each scaled pixel: 320 x 240 at scale 2 needs 640 x 480 x 4 = 1228800 bytes.
    hr->resize(static_cast<size_t>(s_pass_w) * s * s_pass_h * s * 4);
    raw->resize(static_cast<size_t>(s_pass_w) * s_pass_h);
    // The buffers have no padding between rows. With the default alignment of 4, a raw row 321
    // words wide would take 644 bytes and not 642, and would run past the buffer.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_read_source(s_hr_fbo);
    p_glReadPixels(s_pass_x * s, s_pass_y * s, s_pass_w * s, s_pass_h * s, GL_RGBA, GL_UNSIGNED_BYTE, hr->data());
    gl_read_source(s_raw_fbo);
    p_glReadPixels(s_pass_x, s_pass_y, s_pass_w, s_pass_h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw->data());
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Saves the dirty state that goes with the saved pixels. It has to run after the flushes, which
// can change that state.
void save_bookkeeping() {
    s_pb.pack_dirty = s_pack_dirty;
    s_pb.cpu_dirty = s_cpu_dirty;
    s_pb.stencil_stale = s_stencil_stale;
    s_pb.gpu_dirty = s_gpu_dirty;
    s_pb.stencil_valid = s_stencil_valid;
    s_pb.last_present_path = s_last_present_path;
    s_pb.nrects = s_up_nrects;
    std::memcpy(s_pb.up_rects, s_up_rects, sizeof s_pb.up_rects);
    std::memcpy(s_pb.present_dirty, s_present_dirty, sizeof s_pb.present_dirty);
    s_pb.force_present = s_force_present_remaining;
}

// Leaves the backup record itself untouched, so the same record can serve another pass.
void restore_bookkeeping() {
    s_pack_dirty = s_pb.pack_dirty;
    s_cpu_dirty = s_pb.cpu_dirty;
    s_stencil_stale = s_pb.stencil_stale;
    s_gpu_dirty = s_pb.gpu_dirty;
    s_stencil_valid = s_pb.stencil_valid;
    s_last_present_path = s_pb.last_present_path;
    s_up_nrects = s_pb.nrects;
    std::memcpy(s_up_rects, s_pb.up_rects, sizeof s_pb.up_rects);
    std::memcpy(s_present_dirty, s_pb.present_dirty, sizeof s_pb.present_dirty);
    s_force_present_remaining = s_pb.force_present;
}

// Records why a begin was refused and returns 0, so callers can return its result directly.
// Reading the GL error also clears it.
int refuse_begin(const char* reason, const char* resource = nullptr) {
    s_diag.reason = reason;
    if (resource) s_diag.resource = resource;
    s_diag.gl_error = p_glGetError();
    return 0;
}

// An in-between pass either opens a generation (its image 0 the frame as it stands) or adds to
// the one the plan opened; the capture is the presented part of the rectangle, or a wide strip.
int generation_begin(int x, int y, int w, int h, int open_generation, int plan_period) {
    const int wide = wide_slot_at(x);
    i32 rect[4] = {x, y, w, h};
    int mode = 0, cw = 0, ch = 0;
    // A wide target is captured whole at its own scale, over the rows of the pass. Otherwise the
    // presented crop is captured at the output scale.
    if (s_interp_source_path == 1 && wide >= 0) {
        mode = 1;
        const int k = std::max(1, s_wide_as[wide]);
        cw = g_wide_w * k;
        ch = h * k;
    } else {
        // The presented part of the display, where the guest's display origin puts it now.
        int dx = 0, dy = 0, pw = 0, ph = 0;
        gl_present_crop(&dx, &dy, &pw, &ph);
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        const int px = info.display_x + dx, py = info.display_y + dy;
        // The crop must lie wholly inside the pass rectangle. With a pass of 320 x 240 at the
        // origin, a crop of 224 rows from row 16 ends at 240 and fits; from row 20 it ends at 244
        // and is refused.
        if (pw <= 0 || ph <= 0 || px < x || py < y || px + pw > x + w || py + ph > y + h)
            return refuse_begin("present_crop");
        rect[0] = px;
        rect[1] = py;
        rect[2] = pw;
        rect[3] = ph;
        const int g = std::max(1, s_out_scale);
        cw = pw * g;
        ch = ph * g;
    }
    s_diag.capture_w = cw;
    s_diag.capture_h = ch;
    std::memcpy(s_diag.generation_rect, rect, sizeof rect);
    const int slot = s_pgen_write;
    if (open_generation) {
        // All images of a generation must have the size the interpolation works with, so a
        // mismatch ends the pass before anything is reserved.
        if (cw != s_interp_w || ch != s_interp_h) return refuse_begin("capture_size");
        if (slot < 0) return refuse_begin("generation_state");
        const char* resource = nullptr;
        if (!pass_gen_reserve(slot, 1, cw, ch, &resource)) return refuse_begin("generation_reserve", resource);
        PassGeneration& g = s_pgen[slot];
        // The old record is cleared only after the reservation succeeded. The fresh serial tells
        // this generation from the one that used the slot before.
        g = PassGeneration{};
        g.serial = pass_gen_next_serial();
        g.guest_cycle = psx_cycle_count;
        std::memcpy(g.rect, rect, sizeof rect);
        g.capture_mode = mode;
        g.capture_w = cw;
        g.capture_h = ch;
        g.source_path = s_interp_source_path;
        g.plan_period = std::max(1, plan_period);
        g.flip_shown = gl_renderer_pass_flip_shown();
        g.image_count = 1;
        g.valid = 1;
        // Image 0 has to be taken here, before the pass draws over the frame it shows.
        pass_capture_into(pass_gen_texture(slot, 0), cw, ch, rect, mode);
        return 1;
    }
    // A later pass may add only to a generation that is valid, still open and made for exactly the
    // same rectangle.
    if (slot < 0 || !s_pgen[slot].valid || s_pgen[slot].complete || std::memcmp(s_pgen[slot].rect, rect, sizeof rect) != 0)
        return refuse_begin("generation_state");
    return 1;
}

// Begin of every type (0 in-between pass, 1 stereo, 2 local view, 3 local pair).
int transaction_begin(int type, int x, int y, int w, int h, int restored_current, int open_generation = 0,
                      int plan_period = 1) {
    // The diagnosis is cleared and then filled step by step, so a refused begin still reports the
    // state it met.
    s_diag = RenderPassGlAbort{};
    const RenderPassStatus status = render_pass_gl_renderer().unavailable[type]();
    s_diag.status = status;
    s_diag.active = s_pass_active;
    s_diag.hr_scale = s_hr_scale;
    s_diag.out_scale = s_out_scale;
    // The size a generation image must have, and whether the rectangle is a wide target's.
    s_diag.requested_w = s_interp_w;
    s_diag.requested_h = s_interp_h;
    s_diag.source_path = s_interp_source_path;
    s_diag.wide = wide_slot_at(x) >= 0 ? 1 : 0;
    // A local view may always commit, a local pair only under dual CPU authority, the other two
    // never. The local view's end refuses a pass without this mark.
    const int commit = type == 2 ? 1 : (type == 3 ? s_cpu_auth_dual : 0);
    if (type == 0) {
        s_diag.open_gen = open_generation;
        // A write slot is chosen only when a generation opens; later passes go on with the slot
        // already chosen. Bit i of the mask stands for a valid slot i, so slots 0 and 2 give 5.
        if (open_generation) {
            u32 mask = 0;
            u64 serials[k_pass_gen_slots];
            for (int i = 0; i < k_pass_gen_slots; ++i) {
                if (s_pgen[i].valid) mask |= 1u << i;
                serials[i] = s_pgen[i].serial;
            }
            s_pgen_write = render_pass_generation_write(static_cast<u32>(s_pgen_cur), mask, serials, k_pass_gen_slots);
        }
        s_diag.generation = s_pgen_write;
        s_diag.valid = s_pgen_write >= 0 ? s_pgen[s_pgen_write].valid : 0;
        s_diag.promoted = s_pgen_promote;
    }
    if (status != 0) return refuse_begin("gl_status");
    if (s_pass_active) return refuse_begin("gl_active");
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kW || y + h > kH) return refuse_begin("rect_range");
    // Takes out an error left by earlier work, so that it is not blamed on this begin.
    s_diag.gl_error_before = p_glGetError();
    gl_renderer_pass_note_begin();
    // Everything queued so far must reach the surfaces before the capture and the backup read
    // them.
    flush_all();
    flush_cpu_upload();
    if (type == 0 && !generation_begin(x, y, w, h, open_generation, plan_period)) return 0;

    const int scale = s_hr_scale;
    const int wide = wide_slot_at(x);
    const GLuint wide_fbo = wide >= 0 ? s_wide_fbo[wide] : 0;
    const int wide_scale = wide >= 0 ? s_wide_as[wide] : 0;
    // The backup is reused only if the caller says the surfaces still match it and its whole key
    // agrees. A changed scale or a replaced wide target forces a new copy even for the same
    // rectangle.
    if (restored_current && s_pb.valid && s_pb.x == x && s_pb.y == y && s_pb.w == w && s_pb.h == h &&
        s_pb.scale == scale && s_pb.wide_slot == wide && s_pb.wide_fbo == wide_fbo && s_pb.wide_scale == wide_scale &&
        (wide < 0 || s_pb.wide_w == g_wide_w)) {
        ++s_backups_reused;
    } else {
        // Marked invalid before the work starts, so a failure halfway cannot leave a half-made
        // backup that a later begin would accept.
        s_pb.valid = 0;
        if (!make_surface(&s_pb.hr, w * scale, h * scale, false, true)) return refuse_begin("backup_hr", "backup_hr");
        if (!make_surface(&s_pb.raw, w, h, true, false)) return refuse_begin("backup_raw", "backup_raw");
        copy_rect(&s_pb.hr, &s_pb.raw, x, y, w, h, true, true);
        // Forgets the earlier strip, so that a pass without a wide target does not write an old
        // one back.
        s_pb.wide_slot = -1;
        s_pb.wide_fbo = 0;
        s_pb.wide_w = s_pb.wide_scale = 0;
        if (wide >= 0) {
            if (!make_surface(&s_pb.wide, g_wide_w * wide_scale, h * wide_scale, false, true))
                return refuse_begin("backup_wide", "backup_wide");
            s_pb.wide_slot = wide;
            s_pb.wide_fbo = wide_fbo;
            s_pb.wide_w = g_wide_w;
            s_pb.wide_scale = wide_scale;
            // The strip copy reads its rows from the record, so these two are set ahead of the
            // rest of the key.
            s_pb.y = y;
            s_pb.h = h;
            copy_wide_strip(wide, true, true);
        }
        try {
            // The buffer only grows. A failed allocation becomes an ordinary refusal, with no pass
            // opened.
            s_pb.cpu.resize(std::max(s_pb.cpu.size(), static_cast<size_t>(w) * h));
        } catch (...) {
            return refuse_begin("backup_cpu");
        }
        for (int r = 0; r < h; ++r)
            std::memcpy(s_pb.cpu.data() + static_cast<size_t>(r) * w, s_vram + static_cast<size_t>(y + r) * kW + x,
                        static_cast<size_t>(w) * 2);
        save_bookkeeping();
        s_pb.x = x;
        s_pb.y = y;
        s_pb.w = w;
        s_pb.h = h;
        s_pb.scale = scale;
        s_pb.valid = 1;
    }
    s_pass_x = x;
    s_pass_y = y;
    s_pass_w = w;
    s_pass_h = h;
    if (verify_switch()) {
        // Taken after the backup and before the pass draws, as the reference for the comparison at
        // the end.
        verify_read(&s_verify_hr, &s_verify_raw);
        s_verify_cpu_hash = cpu_vram_hash();
    }
    s_pj_cpu.count = 0;
    // Set last, so each refusal above returns with no pass open and nothing to restore.
    s_pass_active = 1;
    s_pass_local = commit;
    return 1;
}

void transaction_restore(int commit) {
    // An end that follows a refused begin does nothing.
    if (!s_pass_active) return;
    flush_all();
    // 1. Journaled writes, newest first.
    for (u32 i = s_pj_cpu.count; i-- > 0;) {
        // The order matters where entries overlap: a later entry saved what an earlier write had
        // left, so the earlier one must be put back last to bring the original contents back.
        const RenderPassJournalEntry& e = s_pj_cpu.entries[i];
        copy_rect(&s_pj_hr[i], &s_pj_raw[i], e.x, e.y, e.w, e.h, false, true);
    }
    render_pass_journal_rollback(&s_pj_cpu, s_vram, kW);
    // 2. The pass rectangle.
    copy_rect(&s_pb.hr, &s_pb.raw, s_pb.x, s_pb.y, s_pb.w, s_pb.h, false, !commit);
    if (wide_strip_current()) {
        // A commit keeps the drawn colour here too, as on the high-resolution surface.
        copy_wide_strip(s_pb.wide_slot, false, !commit);
        wst_add(s_pb.wide_slot, 0, s_pb.y, s_pb.wide_w, s_pb.y + s_pb.h);
    }
    for (int r = 0; r < s_pb.h; ++r)
        std::memcpy(s_vram + static_cast<size_t>(s_pb.y + r) * kW + s_pb.x, s_pb.cpu.data() + static_cast<size_t>(r) * s_pb.w,
                    static_cast<size_t>(s_pb.w) * 2);
    // 3.
    restore_bookkeeping();
    // Cleared once the surfaces and the bookkeeping are both back, so the next begin finds a
    // consistent state.
    s_pass_active = 0;
    s_pass_local = 0;
    // 4.
    if (commit) {
        // The kept colour no longer agrees with the backup, so the next begin must copy afresh.
        s_pb.valid = 0;
        // Marks the committed rectangle for presenting in tiles of 16 x 16: one 64-bit word for 16
        // rows, one bit for 16 columns. Columns 320 to 639 set bits 20 to 39. This has to follow
        // the bookkeeping restore, which would overwrite the marks.
        const int x1 = std::min(kW - 1, s_pb.x + s_pb.w - 1), y1 = std::min(kH - 1, s_pb.y + s_pb.h - 1);
        for (int ty = s_pb.y; ty <= y1; ++ty)
            for (int tx = s_pb.x >> 4; tx <= (x1 >> 4); ++tx) s_present_dirty[ty >> 4] |= 1ull << tx;
        ++s_committed;
        s_verify_result = 1;
    } else if (verify_switch()) {
        verify_read(&s_verify_hr_after, &s_verify_raw_after);
        // The surfaces are compared within the pass rectangle only, while the hash covers all of
        // CPU memory and so also tests the journal's rollback there.
        s_verify_result = s_verify_hr == s_verify_hr_after && s_verify_raw == s_verify_raw_after &&
                          cpu_vram_hash() == s_verify_cpu_hash;
    }
}

// ---- The unavailable tables ----

RenderPassStatus pass_unavailable() {
    take_context("pass_unavailable");
    // Status 1 means that the context or the interpolation is not ready, 2 that a mode or a switch
    // forbids the pass, and 6 that no valid interpolation frame exists yet. The rate test is
    // written as a negation so that a NaN is refused as well.
    if (!context_ready() || !s_interp_enabled || s_interp_suspended || !interp_flip_source() ||
        !(interp_source_hz() > 0.0))
        return 1;
    if ((s_cpu_auth_dual && !render_pass_netplay_enabled()) || refuse_switch()) return 2;
    return s_interp_valid > 0 ? 0 : 6;
}

RenderPassStatus stereo_unavailable() {
    take_context("stereo_unavailable");
    if (!context_ready() || !s_hr_fbo || depth24_blocks()) return 1;
    // Stereo cannot run beside dual CPU authority, native HD authority or wide surfaces.
    if (s_cpu_auth_dual || s_hd_native_authority || g_wide_w > 0 || refuse_switch()) return 2;
    return 0;
}

RenderPassStatus local_view_unavailable() {
    take_context("local_view_unavailable");
    if (!context_ready() || !s_hr_fbo || depth24_blocks()) return 1;
    // The reverse of the stereo rule: a local view needs dual CPU authority.
    if (!s_cpu_auth_dual || refuse_switch()) return 2;
    return 0;
}

RenderPassStatus local_pair_unavailable() {
    take_context("local_pair_unavailable");
    if (!context_ready() || !s_hr_fbo || depth24_blocks()) return 1;
    // A local pair runs with or without dual authority, which decides only whether it is marked as
    // local.
    if (s_hd_native_authority || refuse_switch()) return 2;
    return 0;
}

int pass_begin_entry(int x, int y, int w, int h, int open_generation, int plan_period, int restored) {
    take_context("pass_begin");
    return transaction_begin(0, x, y, w, h, restored, open_generation, plan_period);
}
int stereo_begin_entry(int x, int y, int w, int h, int restored) {
    take_context("stereo_begin");
    return transaction_begin(1, x, y, w, h, restored);
}
int local_pair_begin_entry(int x, int y, int w, int h, int restored) {
    take_context("local_pair_begin");
    // Done only when the begin has a chance to succeed, so a refused pair skips this work. It
    // precedes the begin, which copies CPU video memory into the backup.
    if (!s_pass_active && local_pair_unavailable() == 0) ensure_cpu();
    return transaction_begin(3, x, y, w, h, restored);
}
void begin_diag_entry(RenderPassGlAbort* out) {
    if (out) *out = s_diag;
}
u32 leaks_entry() { return static_cast<u32>(s_pass_leaks); }

}  // namespace

// ---- Entries ----

RenderPassStatus gl_renderer_pass_unavailable() { return pass_unavailable(); }
RenderPassStatus gl_renderer_stereo_unavailable() { return stereo_unavailable(); }
RenderPassStatus gl_renderer_local_view_unavailable() { return local_view_unavailable(); }
RenderPassStatus gl_renderer_local_pair_unavailable() { return local_pair_unavailable(); }
int gl_renderer_pass_ready() { return pass_unavailable() == 0; }

int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, int plan_period, int restored_current) {
    return pass_begin_entry(x, y, w, h, open_generation, plan_period, restored_current);
}
int gl_renderer_stereo_begin(int x, int y, int w, int h, int restored_current) {
    return stereo_begin_entry(x, y, w, h, restored_current);
}
int gl_renderer_local_view_begin(int x, int y, int w, int h) {
    take_context("local_view_begin");
    // The last argument is 0, so a local view makes a new backup each time.
    return transaction_begin(2, x, y, w, h, 0);
}
int gl_renderer_local_pair_begin(int x, int y, int w, int h, int restored_current) {
    return local_pair_begin_entry(x, y, w, h, restored_current);
}
void gl_renderer_pass_end(u32 alpha_q16, int ok) {
    take_context("pass_end");
    flush_all();
    // The image is taken from the drawn surfaces, so it has to come before the restore. A failed
    // pass or a zero alpha adds no image, but the rectangle is still put back.
    if (ok && alpha_q16 != 0 && s_pass_active) pass_gen_add_image(s_pgen_write, alpha_q16);
    transaction_restore(0);
}
int gl_renderer_local_view_end(int ok) {
    take_context("local_view_end");
    if (!s_pass_active || !s_pass_local) return 0;
    // A local view that failed is rolled back in full, colour included.
    transaction_restore(ok ? 1 : 0);
    return 1;
}
void gl_pass_flush_all() { flush_all(); }
void gl_pass_restore(int commit) { transaction_restore(commit); }
void gl_renderer_pass_begin_diag(RenderPassGlAbort* out) { begin_diag_entry(out); }
u32 gl_renderer_pass_leaks() { return leaks_entry(); }
int gl_renderer_pass_verify_vram() { return s_verify_result; }
u64 gl_renderer_pass_journaled() { return s_journaled; }
u64 gl_renderer_pass_backups_reused() { return s_backups_reused; }
void gl_renderer_pass_force_refuse(int on) { s_force_refuse = on != 0 ? 1 : 0; }
int gl_renderer_pass_force_refused() { return s_force_refuse; }

int gl_pass_write_policy(int* x, int* y, int* w, int* h) {
    return render_pass_vram_policy(&s_pj_cpu, s_pass_x, s_pass_y, s_pass_w, s_pass_h, kW, kH, 1, x, y, w, h);
}

// Must run before the write it covers, as it saves what the write will replace. It fails when the
// journal is full or a surface cannot be made, and then nothing has been added.
bool gl_pass_journal_write(int x, int y, int w, int h) {
    const u32 i = s_pj_cpu.count;
    if (i >= k_render_pass_journal_entries) return false;
    const int s = s_hr_scale;
    if (!make_surface(&s_pj_hr[i], w * s, h * s, false, true) || !make_surface(&s_pj_raw[i], w, h, true, false))
        return false;
    // Queued draws may touch this rectangle, so they are landed first and become part of the saved
    // contents.
    flush_all();
    flush_cpu_upload();
    if (!render_pass_journal_add(&s_pj_cpu, s_vram, kW, x, y, w, h)) return false;
    // Uses the index read at the start, before the entry was added, so pixels and CPU words are
    // undone as a pair.
    copy_rect(&s_pj_hr[i], &s_pj_raw[i], x, y, w, h, true, true);
    ++s_journaled;
    return true;
}

// Every VRAM write path of the renderer asks here while a pass is open: 0 go ahead, 1 skip it.
int pass_refuse_write(const char* op, int x, int y, int w, int h) { return render_pass_guard(op, x, y, w, h) ? 0 : 1; }

// The next begin copies everything again, even when its caller reports the surfaces as restored.
void gl_pass_invalidate_backup() { s_pb.valid = 0; }

void gl_renderer_pass_shutdown() {
    gl_renderer_pass_gen_shutdown();
    render_pass_journal_free(&s_pj_cpu);
    for (u32 i = 0; i < k_render_pass_journal_entries; ++i) {
        free_surface(&s_pj_hr[i]);
        free_surface(&s_pj_raw[i]);
    }
    free_surface(&s_pb.hr);
    free_surface(&s_pb.raw);
    free_surface(&s_pb.wide);
    // Resetting the record comes after the three frees, because it drops the GL names they need.
    s_pb = PassBackup{};
    s_pass_active = 0;
}

const RenderPassRenderer& render_pass_gl_renderer() {
    // The four functions in the first braces must stay in the order of the pass types 0 to 3,
    // since the begin picks its availability test by type number.
    static const RenderPassRenderer k_gl = {
        {gl_renderer_pass_unavailable, gl_renderer_stereo_unavailable, gl_renderer_local_view_unavailable,
         gl_renderer_local_pair_unavailable},
        gl_renderer_pass_begin,
        gl_renderer_stereo_begin,
        gl_renderer_local_view_begin,
        gl_renderer_local_pair_begin,
        gl_renderer_pass_end,
        gl_renderer_local_view_end,
        gl_renderer_stereo_end,
        gl_renderer_pass_begin_diag,
        gl_renderer_pass_leaks,
        gl_renderer_pass_verify_vram,
        gl_renderer_pass_note_cost,
        gl_renderer_pass_service_presents,
        gl_renderer_pass_plan,
    };
    return k_gl;
}
