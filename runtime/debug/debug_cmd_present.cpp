// Renderer and presentation status: frame interpolation, the batching sites, dynamic
// resolution, frame generation, the render thread, the Vulkan frame timings, HD texture uploads,
// HD video and the render passes with their last failure. They change nothing.
#include <cstdlib>

#include "runtime/cpu/interp.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/texpack/hd_textures.h"

namespace {

using ull = unsigned long long;

// Where handle_render_pass_stats gets its pass counters. It is never null, as the setter puts the
// default back when given null.
void (*s_pass_stats)(RenderPassStats*) = render_pass_get_stats;

// The text goes between the quotes unescaped, so callers must pass plain words without quotes or
// backslashes.
void presentcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// An owner's members after "ok", or `fallback` (may be null) when it writes none; a report cut
// by the buffer counts as none, it would not parse.
void send_owner_members(int id, size_t size, int (*write)(char*, size_t), const char* fallback) {
    DebugReplyText members(size);
    if (!members.ok()) return presentcmd_fail(id, "oom");
    const int n = write(members.out.buf, size);
    // The writer's result is taken as a length, as with snprintf. A result of 600 for a 512-byte
    // buffer means the text was cut, so the fallback is used, just as for zero or a negative
    // result.
    const char* tail = n > 0 && static_cast<size_t>(n) < size ? members.out.buf : fallback;
    // The comma is sent only when members follow. With id 7 and no tail the reply is
    // {"id":7,"ok":true}, and with the frame generation fallback it is
    // {"id":7,"ok":true,"enabled":0}.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, tail ? "," : "", tail ? tail : "");
}

// Appends [id,count] pairs for one kind; the caller writes the surrounding brackets and uses kind
// 0 for "tex" and 1 for "flat".
void batch_site_list(TextOut& o, int kind) {
    i32 ids[128];
    u64 counts[128];
    const int n = gl_renderer_batch_sites(kind, ids, counts, 128);
    // The count is checked against the arrays too, in case more sites are reported than fit. The
    // length limit belongs to the 8192-byte reply of handle_batch_sites: a pair takes at most 35
    // characters, so 64 spare bytes hold the last pair and the closing text. Change both sizes
    // together.
    for (int i = 0; i < n && i < 128 && o.len < 8128; ++i)
        o.put("%s[%d,%llu]", i ? "," : "", ids[i], static_cast<ull>(counts[i]));
}

void last_failure_json(TextOut& o, const RenderPassStats& s) {
    // The reason pointer doubles as the "has failed" flag. Without one the value is a bare null,
    // so a client can tell no failure from a failure whose fields are all zero.
    if (!s.abort_reason) {
        o.put("null");
        return;
    }
    const RenderPassGlAbort& g = s.abort_gl;
    char reason[128], gl_reason[128], resource[128];
    // The three texts are escaped into buffers of their own because they end up inside quotes.
    // Missing GL texts become empty strings, as a null must not reach %s.
    json_escape_string(reason, sizeof reason, s.abort_reason);
    json_escape_string(gl_reason, sizeof gl_reason, g.reason ? g.reason : "");
    json_escape_string(resource, sizeof resource, g.resource ? g.resource : "");
    // Two layers in one object: the outer fields come from the pass record and the nested "gl"
    // object from the renderer's own abort record, so each has its own reason, status and
    // rectangle.
    o.put("{\"reason\":\"%s\",\"attempt\":%llu,\"plan\":%llu,\"guest_cycle\":%llu,\"status\":%u,\"alpha_q16\":%u,"
          "\"struct_size\":%u,\"rect\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u},\"gl\":{\"reason\":\"%s\","
          "\"resource\":\"%s\",\"status\":%u,\"active\":%d,\"open_gen\":%d,\"generation\":%d,\"valid\":%d,"
          "\"promoted\":%d,\"hr_scale\":%d,\"out_scale\":%d,\"source_path\":%d,\"wide\":%d,\"requested_w\":%d,"
          "\"requested_h\":%d,\"capture_w\":%d,\"capture_h\":%d,\"generation_rect\":{\"x\":%d,\"y\":%d,\"w\":%d,"
          "\"h\":%d},\"fbo_status\":%u,\"gl_error_before\":%u,\"gl_error\":%u}}",
          reason, static_cast<ull>(s.abort_attempt), static_cast<ull>(s.abort_plan),
          static_cast<ull>(s.abort_guest_cycle), s.abort_status, s.abort_alpha_q16, s.abort_struct_size,
          s.abort_rect[0], s.abort_rect[1], s.abort_rect[2], s.abort_rect[3], gl_reason, resource, g.status, g.active,
          g.open_gen, g.generation, g.valid, g.promoted, g.hr_scale, g.out_scale, g.source_path, g.wide,
          g.requested_w, g.requested_h, g.capture_w, g.capture_h, g.generation_rect[0], g.generation_rect[1],
          g.generation_rect[2], g.generation_rect[3], g.fbo_status, g.gl_error_before, g.gl_error);
}

}  // namespace

// Replaces the source of the pass counters alone; the GL, planning and span parts of the reply
// still come from their usual getters. Null restores the default.
void debug_render_pass_set_source(void (*stats)(RenderPassStats* out)) {
    s_pass_stats = stats ? stats : render_pass_get_stats;
}

void handle_gl_interp(int id, const char*) {
    // Both structures start zeroed, so a field that its getter leaves alone reads as 0 in the
    // reply.
    GlInterpolationDiag d{};
    gl_renderer_interpolation_diag(&d);
    GlInterpolationSourceDiag src{};
    gl_renderer_interpolation_source_diag(&src);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,"
                          "\"target_hz\":%.3f,\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%u,\"captures\":%llu,"
                          "\"duplicates\":%llu}",
                          id, d.enabled, d.suspended, d.history, d.host_hz, d.target_hz, static_cast<ull>(d.swaps),
                          src.flip ? "flip" : "vblank", src.flip_period, static_cast<ull>(src.captures),
                          static_cast<ull>(src.duplicates));
}

void handle_batch_sites(int id, const char*) {
    // Both lists share this buffer, so a long "tex" list leaves less room for "flat", which may
    // then be shortened or empty while the brackets still close.
    DebugReplyText text(8192);
    if (!text.ok()) return presentcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"tex\":[", id);
    batch_site_list(o, 0);
    o.put("],\"flat\":[");
    batch_site_list(o, 1);
    o.put("]}");
    text.send();
}

// Without a fallback, a missing or cut status gives a bare "ok" reply, so a client must expect the
// members to be absent.
void handle_dynres(int id, const char*) { send_owner_members(id, 2048, psx_dynres_status_json, nullptr); }

// The fallback lets a client read "enabled" even when there is no status text to send.
void handle_frame_gen(int id, const char*) { send_owner_members(id, 4096, gl_renderer_frame_gen_json, "\"enabled\":0"); }

void handle_render_thread(int id, const char*) {
    send_owner_members(id, 4096, gl_renderer_render_thread_json, "\"active\":0");
}

void handle_vk_perf(int id, const char* line) {
    // The count is brought into 0 to 256 in two steps, here and at the call, because the buffer is
    // sized for 256 records.
    int count = json_get_int(line, "count", 60);
    if (count < 0) count = 0;
    // Room for all 256 records (about 210 bytes each) and the 256 the writer keeps spare.
    constexpr size_t size = 256 * 256 + 256;
    DebugReplyText frames(size);
    if (!frames.ok()) return presentcmd_fail(id, "oom");
    const int n = vk_perf_json(frames.out.buf, size, count > 256 ? 256 : count);
    // The writer supplies the whole array with its brackets, so the substitute for no output is an
    // empty array and not an empty string.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"vk_perf\":%s}", id, n > 0 ? frames.out.buf : "[]");
}

void handle_hd_uploads(int id, const char* line) {
    const int x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
    DebugReplyText uploads(16384);
    if (!uploads.ok()) return presentcmd_fail(id, "oom");
    // The size passed here must match the allocation above. The writer supplies bare list items,
    // since the brackets are part of the reply format, and the returned number is sent as "count".
    const unsigned n = gpu_hd_textures_debug_uploads_at(x, y, uploads.out.buf, 16384);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[%s]}", id, static_cast<int>(n),
                          uploads.out.buf);
}

// The HD video's state lives with the GL context: take it back from the render thread first.
void handle_fmv_hd(int id, const char*) {
    // This has to come before the state is read; after it the status text is built on the calling
    // thread.
    gl_renderer_render_thread_sync("fmv_hd");
    send_owner_members(id, 512, gl_renderer_fmv_hd_debug_json, nullptr);
}

// Collects all snapshots first, then builds the nested objects in local buffers and last joins
// everything into one reply. The getters run one after another, so counters from different sources
// may be a moment apart.
void handle_render_pass_stats(int id, const char*) {
    RenderPassStats s{};
    // Goes through the replaceable pointer, while the getters below are called directly.
    s_pass_stats(&s);
    GlPassDiag g{};
    gl_renderer_pass_diag(&g);
    GlPassPlanDiag p{};
    gl_renderer_pass_plan_diag(&p);
    u64 image_bytes = 0;
    // The number of textures and their bytes come from the same call, so the two figures belong
    // together.
    const u32 image_textures = gl_renderer_pass_image_textures(&image_bytes);
    DirtyRamSpanFailure span{};
    dirty_ram_span_last_failure(&span);

    char failure[2048];
    TextOut f{failure, static_cast<int>(sizeof failure)};
    failure[0] = '\0';
    // Built separately because it is either an object or a bare null, and is later inserted
    // without quotes.
    last_failure_json(f, s);
    char admission[768];
    std::snprintf(admission, sizeof admission,
                  "{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,\"present_ms\":%.3f,"
                  "\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,\"frame_ms\":%.3f,"
                  "\"cost_ms\":%.3f,\"budget_ms\":%.3f,\"wanted\":%u,\"planned\":%u}",
                  static_cast<ull>(p.plans), static_cast<ull>(p.frame), static_cast<ull>(p.zero_credit_refusals),
                  p.idle_ms, p.present_ms, p.prior_pass_ms, p.present_reserve_ms, p.spare_ms, p.frame_ms, p.cost_ms,
                  p.budget_ms, p.wanted, p.planned);
    // Escaping can lengthen the text, so it gets a roomy buffer of its own; a missing detail
    // becomes an empty string.
    char detail[1152];
    json_escape_string(detail, sizeof detail, s.abort_detail ? s.abort_detail : "");

    // The three prepared pieces take at most 2048 + 768 + 1152 = 3968 bytes, which leaves 4224 of
    // the 8192 for the counters and key names. Enlarging a piece uses up that margin.
    DebugReplyText text(8192);
    if (!text.ok()) return presentcmd_fail(id, "oom");
    TextOut& o = text.out;
    // This block and those after it end in a comma, and the last one closes the object. A new
    // block has to go before the last and keep its trailing comma.
    o.put("{\"id\":%d,\"ok\":true,\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,"
          "\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,\"nesting_repairs\":%llu,"
          "\"device_reads\":%llu,\"last_device_read\":\"0x%08X\",\"last_device_read_width\":%u,\"verify_checks\":%llu,"
          "\"verify_mismatch\":%llu,",
          id, static_cast<ull>(s.plans), static_cast<ull>(s.planned), static_cast<ull>(s.wanted),
          static_cast<ull>(s.refused), static_cast<ull>(s.passes), static_cast<ull>(s.aborted),
          static_cast<ull>(s.discarded), static_cast<ull>(s.watchdog), static_cast<ull>(s.vram_leaks),
          static_cast<ull>(s.nesting_repairs), static_cast<ull>(s.device_reads), s.last_device_read,
          s.last_device_read_width, static_cast<ull>(s.verify_checks), static_cast<ull>(s.verify_mismatch));
    // The array positions carry the meaning: 0 is spu, 1 cd, 2 timer, 3 dma, 4 gpu and 5
    // everything else. The order must match the code that counts the drops.
    o.put("\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,\"dma\":%llu,\"gpu\":%llu,\"other\":%llu},",
          static_cast<ull>(s.dropped[0]), static_cast<ull>(s.dropped[1]), static_cast<ull>(s.dropped[2]),
          static_cast<ull>(s.dropped[3]), static_cast<ull>(s.dropped[4]), static_cast<ull>(s.dropped[5]));
    o.put("\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,\"avg_end_ms\":%.3f,"
          "\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%d,",
          s.last_pass_ms, s.avg_pass_ms, s.avg_begin_ms, s.avg_guest_ms, s.avg_end_ms, s.avg_restore_ms,
          static_cast<ull>(s.guest_cycles_last), s.disabled);
    // These come from the renderer's pass diagnostics and not from the pass counters above, so a
    // replaced stats source does not change them.
    o.put("\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
          "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
          "\"cost_rewarms\":%llu,\"frame_images\":%llu,",
          static_cast<ull>(g.promotions), static_cast<ull>(g.pass_presents), static_cast<ull>(g.blended_presents),
          static_cast<ull>(g.expired), static_cast<ull>(g.late_presents), static_cast<ull>(g.unmatched_flips),
          static_cast<ull>(g.early_presents), static_cast<ull>(g.cost_us), static_cast<ull>(g.cost_rewarms),
          static_cast<ull>(g.frame_images));
    // Apart from the two image figures, these values are fetched while the reply is being written,
    // so they may be slightly newer than the snapshots.
    o.put("\"journaled\":%llu,\"image_textures\":%u,\"image_bytes\":%llu,\"status\":%u,\"backups_reused\":%llu,",
          static_cast<ull>(gl_renderer_pass_journaled()), image_textures, static_cast<ull>(image_bytes),
          psx_mod_render_pass_status(), static_cast<ull>(gl_renderer_pass_backups_reused()));
    o.put("\"pass_attempts\":%llu,\"argument_refused\":%llu,\"status_refused\":%llu,\"begin_refused\":%llu,"
          "\"checkpoint_refused\":%llu,\"spans\":%llu,\"span_failures\":%llu,\"local_views\":%llu,"
          "\"local_attempts\":%llu,\"local_status\":%u,",
          static_cast<ull>(s.pass_attempts), static_cast<ull>(s.argument_refused), static_cast<ull>(s.status_refused),
          static_cast<ull>(s.begin_refused), static_cast<ull>(s.checkpoint_refused), static_cast<ull>(s.spans),
          static_cast<ull>(s.span_failures), static_cast<ull>(s.local_views), static_cast<ull>(s.local_attempts),
          psx_mod_render_local_view_status());
    // The first two values are finished JSON and go in unquoted; the detail is escaped text and
    // needs its quotes.
    o.put("\"admission\":%s,\"last_failure\":%s,\"last_abort_detail\":\"%s\",", admission, failure, detail);
    // Some keys differ from the field names: "stop" is the span's end, "after" the address it
    // returned to and "insns" its instruction count. Without a recorded failure the zeroed
    // structure supplies whatever the getter does not fill.
    o.put("\"span_fail\":{\"reason\":%u,\"pc\":\"0x%08X\",\"start\":\"0x%08X\",\"stop\":\"0x%08X\",\"ra\":\"0x%08X\","
          "\"after\":\"0x%08X\",\"insns\":%llu}}",
          span.reason, span.pc, span.start, span.end, span.ra, span.returned_to, static_cast<ull>(span.instructions));
    text.send();
}
