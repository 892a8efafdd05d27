// The launcher's frame loop: ImGui over the SDL window, the pictures and fonts, event handling,
// the launch commit of mod content and the orderly teardown.
#include "launcher/launcher_imgui.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/card_manager.h"
#include "launcher/card_manager_window.h"
#include "launcher/launcher_backend.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"
#include "launcher/panel_game.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_emoji_render.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_moderation.h"
#include "launcher/snes_pad_binds.h"
#include "runtime/common/env.h"

// A non-zero widget_id means a capture is under way; the pressed input is left in token as text.
LauncherModBindingCapture s_mod_binding_capture = {};
// Set by the first pad button that no capture takes, and cleared when a run begins.
bool s_pad_nav_armed = false;
// Negative when no automap step is active; otherwise pad navigation is held off.
int s_automap_i = -1;
// Only the first g_pad_count entries count. They are refilled on frames without a running commit.
LauncherGamepadInfo g_pads[8] = {};
int g_pad_count = 0;
LauncherTexture g_pad{}, g_pad_analog{}, g_pad_digital{}, g_brand{}, g_memcard{}, g_wordmark{}, g_cart[5]{}, g_tpak{};

namespace {

constexpr const char* kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                       "cart_green.tga"};
// SDL video drivers whose global mouse position can be trusted.
constexpr const char* kWhitelist[5] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
// The order matters: the loop passes the four paths to apply_scale by position.
constexpr const char* k_li_fonts[4] = {"assets/fonts/LatoLatin-Regular.ttf", "assets/fonts/NotoSansJP-Subset.ttf",
                                       "assets/fonts/NotoSansSymbols2-Regular.ttf",
                                       "assets/fonts/OpenMoji-black-glyf.ttf"};
constexpr int k_li_mods_view = 4;

LauncherBackendLoop s_li_test_loop = nullptr;
// Read by tests from the thread that plays keys into the running loop.
std::atomic<long long> s_li_frames_presented{0};
std::atomic<long long> s_li_key_events{0};
bool (*s_li_event_sink)(const SDL_Event*) = nullptr;

// The record exists only during a run, so the null check makes this false outside one.
bool li_busy() { return s_launch_commit && s_launch_commit->job.busy; }

// The status line keeps at most 255 characters of the text.
void li_copy_status(LauncherModel* m, const char* text) {
    // A null text clears the status. The terminator lands at index 255 at the latest, so the field
    // needs 256 bytes.
    const size_t n = text ? strnlen(text, 255) : 0;
    if (n) std::memcpy(m->mod_status_text, text, n);
    m->mod_status_text[n] = '\0';
}

// A failed preparation or commit is shown on the mods view.
void li_show_failure(LauncherModel* m, const LauncherModPreparation& prep) {
    // The preparation's own error goes before the job's failure text when both are present.
    li_copy_status(m, prep.prep_error[0] ? prep.prep_error : prep.job.failure);
    launcher_model_set_view(m, k_li_mods_view);
}

bool li_to_imgui(const SDL_Event* e) { return s_li_event_sink ? s_li_event_sink(e) : ImGui_ImplSDL2_ProcessEvent(e); }

void li_scale_mouse(SDL_Event* e, float ratio) {
    // The second test is written as a negation so that it also rejects a NaN ratio along with zero
    // and negative ones.
    if (ratio == 1.0f || !(ratio > 0.0f)) return;
    // Converts window units to logical ones, truncating toward zero: at a ratio of 1.5, x = 300
    // becomes 200.
    auto div = [ratio](Sint32 v) { return static_cast<Sint32>(static_cast<float>(v) / ratio); };
    switch (e->type) {
        case SDL_MOUSEMOTION:
            e->motion.x = div(e->motion.x);
            e->motion.y = div(e->motion.y);
            e->motion.xrel = div(e->motion.xrel);
            e->motion.yrel = div(e->motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e->button.x = div(e->button.x);
            e->button.y = div(e->button.y);
            break;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        // SDL has carried the pointer position in wheel events since 2.26, so the fields exist
        // only from there.
        case SDL_MOUSEWHEEL:
            e->wheel.mouseX = div(e->wheel.mouseX);
            e->wheel.mouseY = div(e->wheel.mouseY);
            break;
#endif
        default:
            break;
    }
}

bool li_is_close(const SDL_Event* e) {
    return e->type == SDL_QUIT || (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE);
}

// A close while a commit runs waits for the commit's end; otherwise the launcher quits.
void li_request_close(LauncherPlatform* p) {
    if (li_busy())
        s_launch_commit->close_after_commit = true;
    else if (p)
        p->quit_requested = true;
}

// The mod option binding capture's share of the events; true when it took the event.
bool li_mod_binding_event(const SDL_Event* e) {
    LauncherModBindingCapture& c = s_mod_binding_capture;
    switch (e->type) {
        case SDL_KEYDOWN:
            // Auto-repeat is not taken, so the key held down when the capture began cannot bind
            // itself.
            if (e->key.repeat) return false;
            // Escape ends the capture and clears the token, so Escape itself cannot be bound.
            if (e->key.keysym.sym == SDLK_ESCAPE) {
                c.widget_id = 0;
                c.wheel_allowed = false;
                c.token[0] = '\0';
            } else if (e->key.keysym.scancode >= 1 && e->key.keysym.scancode <= 511) {
                std::snprintf(c.token, sizeof c.token, "key:%d", static_cast<int>(e->key.keysym.scancode));
            }
            // Taken even when the scancode was out of range and left no token, so the press does
            // not also work the screen behind.
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (e->button.button >= 1 && e->button.button <= 5)
                std::snprintf(c.token, sizeof c.token, "mouse:%d", static_cast<int>(e->button.button));
            return true;
        // Releases are swallowed too, since ImGui was not given the presses they belong to.
        case SDL_KEYUP:
        case SDL_MOUSEBUTTONUP:
            return true;
        case SDL_MOUSEWHEEL: {
            int amount = e->wheel.y;
            // A flipped wheel reports the opposite sign; negating it gives "wheel:up" one meaning
            // in both modes.
            if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
            // When the wheel is not allowed its event is still consumed, just without a token.
            if (c.wheel_allowed && amount != 0) std::snprintf(c.token, sizeof c.token, "%s", amount > 0 ? "wheel:up" : "wheel:down");
            return true;
        }
        default:
            return false;
    }
}

bool li_driver_whitelisted() {
    // Compared by prefix, so a driver name that merely starts with a listed word also passes. No
    // driver at all counts as not listed.
    const char* name = SDL_GetCurrentVideoDriver();
    if (!name) return false;
    for (const char* w : kWhitelist)
        if (std::strncmp(name, w, std::strlen(w)) == 0) return true;
    return false;
}

std::string li_img(const char* name) { return asset((std::string("assets/img/") + name).c_str()); }

}  // namespace

void launcher_loop_load_pictures(LauncherModel* m) {
    const LauncherSystemProfile* prof = m->profile;
    launcher_texture_load(&g_boxart, m->boxart_path && m->boxart_path[0] ? asset(m->boxart_path).c_str()
                                                                         : asset("assets/img/boxart.tga").c_str());
    launcher_load_pad_picture(&g_pad, li_img(prof && prof->pad_picture ? prof->pad_picture : "pad.tga").c_str());
    if (prof && prof->pad_analog_picture) launcher_texture_load(&g_pad_analog, li_img(prof->pad_analog_picture).c_str());
    if (prof && prof->pad_digital_picture)
        launcher_texture_load(&g_pad_digital, li_img(prof->pad_digital_picture).c_str());
    launcher_texture_load(&g_brand, asset("assets/img/brand_game.tga").c_str());
    // The game's own brand picture comes first; id 0 after that load means it failed, and the
    // profile's mark or the general one takes its place.
    if (g_brand.id == 0) {
        const char* mark = prof && prof->brand_picture ? prof->brand_picture : "brand_mark.tga";
        if (mark[0]) launcher_texture_load(&g_brand, li_img(mark).c_str());
    }
    if (prof && prof->wordmark_picture && prof->wordmark_picture[0])
        launcher_texture_load(&g_wordmark, li_img(prof->wordmark_picture).c_str());
    // Cartridge and pak pictures are read only for a system with pak ports; otherwise their ids
    // stay 0, which the freeing code skips.
    if (launcher_model_pak_ports(m) > 0) {
        for (int i = 0; i < 5; ++i) launcher_texture_load(&g_cart[i], li_img(kCartFiles[i]).c_str());
        launcher_texture_load(&g_tpak, asset("assets/img/tpak_empty.tga").c_str());
    }
    launcher_texture_load(&g_verdict_ok, asset("assets/img/verdict_ok.tga").c_str());
    launcher_texture_load(&g_verdict_warn, asset("assets/img/verdict_warn.tga").c_str());
    launcher_texture_load(&g_verdict_bad, asset("assets/img/verdict_bad.tga").c_str());
    launcher_texture_load(&g_verdict_none, asset("assets/img/verdict_none.tga").c_str());
    launcher_texture_load(&g_memcard, asset("assets/img/memcard.tga").c_str());
    if (!recomp_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fputs("[rui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n", stderr);
    launcher_boot_timing_mark("rui:textures_loaded");
}

void launcher_loop_free_pictures() {
    // Runs while the GL context is still current, since deleting textures needs it.
    game_panel_release_artwork();
    LauncherTexture* all[] = {&g_boxart,      &g_pad,        &g_pad_analog, &g_pad_digital, &g_brand,   &g_verdict_ok,
                              &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard,  &g_wordmark, &g_cart[0],
                              &g_cart[1],     &g_cart[2],    &g_cart[3],    &g_cart[4],     &g_tpak};
    for (LauncherTexture* t : all) {
        // Freeing clears the id alone, so the struct is reset as well to drop the old size. A
        // second call then finds nothing to delete.
        launcher_texture_free(t);
        *t = LauncherTexture{};
    }
}

namespace {

// Background preparation of the selected mod content while the player browses.
void li_idle_preparation(LauncherModel* m, LauncherModPreparation& prep) {
    if (m->game_running || !m->mod_provider) return;
    const auto* p = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    // Background work needs a provider that allows it and supplies commit, prepare and revision
    // functions; without one of them preparation is left to the launch.
    if (!launcher_mod_async_prepare(p) || !p->commit || !launcher_mod_prepare_fn(p) || !launcher_mod_revision_fn(p))
        return;
    const char* path = launcher_model_effective_rom_path(m);
    if (!path || !path[0] || prep.job.busy) return;
    if (prep.failed && prep.provider == p && prep.media_path == path) return;  // no retry until either changes
    uint64_t rev = 0;
    // A failed revision read is recorded against this provider and path, with failed set
    // afterwards, so the test above stops the same error from coming back each frame.
    if (!prep.read_revision(p, &rev)) {
        prep.observe(p, path, 0);
        prep.failed = true;
        li_show_failure(m, prep);
        return;
    }
    // Nothing to do while provider, path and revision all match the last observation. A changed
    // revision alone is enough to prepare again.
    if (prep.observed && prep.provider == p && prep.media_path == path && prep.revision == rev) return;
    if (!prep.observe(p, path, rev)) {
        li_show_failure(m, prep);
        return;
    }
    // Result 1 clears the status line and 3 shows the failure; other results leave the text as it
    // is.
    const int r = prep.request(p, path, false);
    if (r == 1)
        m->mod_status_text[0] = '\0';
    else if (r == 3)
        li_show_failure(m, prep);
}

void li_preparing_window(LauncherModPreparation& prep, const LauncherTheme* theme) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5, 0.5 places the window's middle, not its corner, on the viewport's centre.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, launcher_color(theme->bg));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Preparing game##launch_commit", nullptr, flags)) {
        ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
        float progress;
        char message[1024];
        {
            // The worker may update these fields meanwhile, so they are copied under the lock and
            // drawn after it is released. Drawing under the lock would hold the worker up.
            std::lock_guard<std::mutex> lock(prep.job.mutex);
            progress = prep.job.progress;
            std::memcpy(message, prep.job.message, sizeof message);
        }
        // A negative progress means the amount is unknown, and a moving bar is drawn instead.
        if (progress >= 0.0f)
            ImGui::ProgressBar(progress, ImVec2(-1.0f, 12.0f), "");
        else
            launcher_compat_progress_indeterminate(static_cast<float>(ImGui::GetTime()),
                                                   ImVec2(ImGui::GetContentRegionAvail().x, 12.0f));
        if (message[0]) ImGui::TextWrapped("%s", message);
        ImGui::TextWrapped("%s", launcher_i18n_text(prep.close_after_commit
                                                         ? "Closing when preparation finishes."
                                                         : "Checking and preparing your selected content. Please wait."));
        // Cancelling is offered only when the job has the progress form of commit. Storing the
        // flag is just a request: the window stays until the worker finishes.
        const bool can_cancel = prep.job.commit_with_progress != nullptr;
        if (can_cancel && !prep.job.cancel.load()) {
            if (ImGui::Button(launcher_i18n_text("Cancel"))) prep.job.cancel.store(true);
        } else if (prep.job.cancel.load()) {
            ImGui::TextUnformatted(launcher_i18n_text("Canceling preparation..."));
        }
    }
    // End must match Begin even when Begin returned false, and the colour pushed above is popped
    // after it.
    ImGui::End();
    ImGui::PopStyleColor();
}

// The launch-commit record of one run; cancels and joins its worker when the run ends.
struct LiCommitRecord {
    LauncherModPreparation prep;
    // Publishes the record for code that reaches it through s_launch_commit, such as li_busy and
    // the event handler.
    LiCommitRecord() { s_launch_commit = &prep; }
    ~LiCommitRecord() {
        // The order matters: ask for cancellation, wait for the worker, then withdraw the pointer.
        // The worker uses this record, and destroying a std::thread that is still joinable ends
        // the program. A job without the progress form is simply waited for.
        if (prep.job.commit_with_progress) prep.job.cancel.store(true);
        if (prep.job.worker.joinable()) prep.job.worker.join();
        s_launch_commit = nullptr;
    }
};

enum class LiStep { frame, leave };

// The completion of a busy job; decides whether the loop draws another frame.
LiStep li_commit_completion(LauncherPlatform* p, LauncherModel* m, LauncherModPreparation& prep, bool close_when_done) {
    // Until this reads true the worker may still be writing its results. The join comes before
    // succeeded and failure are looked at.
    if (!prep.job.finished.load(std::memory_order_acquire)) return LiStep::frame;
    if (prep.job.worker.joinable()) prep.job.worker.join();
    prep.job.busy = false;
    // A pending close outranks the result: the loop ends without a launch and without showing a
    // failure.
    if (close_when_done) {
        p->quit_requested = true;
        return LiStep::leave;
    }
    // Tested before succeeded, so a job that finished despite the request still counts as
    // cancelled and does not launch.
    if (prep.job.cancel.load()) {
        std::snprintf(prep.prep_error, sizeof prep.prep_error, "%s", "Preparation canceled.");
        li_show_failure(m, prep);
    } else if (!prep.job.succeeded) {
        li_show_failure(m, prep);
    } else {
        m->mod_status_text[0] = '\0';
        // A background preparation that succeeds just clears the status; one with launch_after set
        // ends the loop with outcome 1.
        if (prep.launch_after) {
            m->outcome = 1;
            return LiStep::leave;
        }
    }
    // Reached after a failure, a cancel or a plain preparation. The loop goes on unless something
    // else has already decided to leave.
    return p->quit_requested || m->outcome != 0 ? LiStep::leave : LiStep::frame;
}

LiStep li_loop_condition(LauncherPlatform* p, LauncherModel* m, LauncherModPreparation& prep) {
    const bool busy = prep.job.busy;
    // The ordinary case, with no outcome and no quit: a frame is drawn, after first collecting a
    // finished job if there is one.
    if (m->outcome == 0 && !p->quit_requested) {
        if (!busy) return LiStep::frame;
        return li_commit_completion(p, m, prep, prep.close_after_commit);
    }
    // An outcome or a quit is pending but a commit is running, so leaving waits for it. The quit
    // is passed on as a close, which keeps a successful commit from turning into a launch.
    if (busy) return li_commit_completion(p, m, prep, prep.close_after_commit || p->quit_requested);
    // A running setup job keeps the window drawn after a quit; the loop ends once the job stops.
    return m->job_running ? LiStep::frame : LiStep::leave;
}

}  // namespace

long long launcher_loop_frames_presented() { return s_li_frames_presented; }
long long launcher_loop_key_events() { return s_li_key_events; }

void launcher_loop_show_failure(LauncherModel* m, const LauncherModPreparation& prep) { li_show_failure(m, prep); }

void launcher_loop_set_event_sink(bool (*sink)(const SDL_Event*)) { s_li_event_sink = sink; }

bool launcher_loop_pad_nav(const LauncherModel* m, bool busy) {
    // ImGui reads the pads' state itself: a capture would otherwise also move the focus.
    const bool capturing = m && (m->capture.active || m->capture.hotkey || m->capture.camera);
    // Four conditions must hold together: no commit, no capture, no automap step, and a pad button
    // already seen.
    return !busy && !capturing && s_automap_i < 0 && s_pad_nav_armed;
}

bool launcher_loop_handle_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e) {
    if (!e) return false;
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP || e->type == SDL_TEXTINPUT) ++s_li_key_events;
    // Scaled in place before anyone reads the event, so captures and ImGui see the same logical
    // coordinates.
    if (p) li_scale_mouse(e, p->window_units_per_logical);
    const bool close = li_is_close(e);
    if (close) li_request_close(p);
    // During a commit events go to ImGui alone, enough to press Cancel; no binding can change
    // under the worker.
    if (li_busy()) return li_to_imgui(e);
    // A close is exempt, so an open capture cannot swallow it.
    if (!close && s_mod_binding_capture.widget_id != 0 && li_mod_binding_event(e)) return false;
    if (m && try_capture(m, e)) return false;
    // Comes after the captures, so a button pressed to be bound does not also switch on pad
    // navigation.
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_JOYBUTTONDOWN) s_pad_nav_armed = true;
    // A second change of a key or button within one frame reaches ImGui in the next.
    if (launcher_nav_hold_event(e, li_to_imgui)) return true;
    return li_to_imgui(e);
}

void launcher_load_pad_picture(LauncherTexture* texture, const char* path) {
    unsigned char header[18] = {};
    size_t got = 0;
    if (FILE* f = path ? std::fopen(path, "rb") : nullptr) {
        got = std::fread(header, 1, sizeof header, f);
        std::fclose(f);
    }
    // A TGA header is 18 bytes and byte 16 is its bits per pixel. At 32 the picture brings its own
    // alpha; otherwise the corner colour is made transparent with a tolerance of 24. A missing or
    // short file takes the second path too, whose loader leaves an empty texture on failure.
    if (got == sizeof header && header[16] == 32)
        launcher_texture_load(texture, path);
    else
        launcher_texture_load_colorkey(texture, path, 24);
}

int launcher_loop_final_outcome(LauncherPlatform* p, LauncherModel* m) {
    // An outcome chosen on screen stands; the quit flag is turned into one only when none was set.
    if (p && p->quit_requested && m->outcome == 0) {
        if (m->game_running) {
            // Closing the launcher returns to the running game whatever the commit gives; a
            // failure keeps the game's previous plan and is logged rather than lost.
            if (!mod_commit_launch(m))
                std::fprintf(stderr, "halcyne: %s\n", m->mod_status_text[0] ? m->mod_status_text : "mod commit failed");
            m->outcome = 1;
        } else if (!m->job_running) {
            m->outcome = 2;
        }
    }
    // A setup job still running overrides whatever was decided above, and the run reports 0.
    if (m->job_running) m->outcome = 0;
    // Pad bindings are prepared for outcomes 1 and 3 only, from the pads in g_pads.
    if (m->outcome == 1 || m->outcome == 3) launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
    return m->outcome;
}

void launcher_backend_set_test_loop(LauncherBackendLoop loop) { s_li_test_loop = loop; }

int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
    // Checked before the arguments, so a test loop may be run with null pointers.
    if (s_li_test_loop) return s_li_test_loop(platform, model, theme);
    if (!platform || !model || !theme) return 0;
    LauncherPlatform* p = platform;
    LauncherModel* m = model;
    // Created first and destroyed last, so s_launch_commit stays set through the teardown and the
    // final outcome. An early return also joins the worker.
    auto record = std::make_unique<LiCommitRecord>();
    LauncherModPreparation& prep = record->prep;
    launcher_boot_timing_mark("rui:backend_run:begin");

    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    // These globals outlive a run; resetting them keeps a second run from inheriting a
    // half-finished capture or armed pad navigation.
    s_mod_binding_capture = LauncherModBindingCapture{};
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // With no file name ImGui neither reads nor saves its window layout.
    io.IniFilename = nullptr;
    s_pad_nav_armed = false;
    s_automap_i = -1;
    launcher_nav_reset();
    const char* nav_always_env = psx_env_str("LNG_NAV_ALWAYS");
    const bool nav_always = nav_always_env && nav_always_env[0] == '1';
    g_th = theme;
    ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("rui:imgui_gl_ready");

    launcher_loop_load_pictures(m);
    std::string fonts[4];
    // The strings live as long as the loop because apply_scale is given their text again whenever
    // the scale changes.
    for (int i = 0; i < 4; ++i) fonts[i] = asset(k_li_fonts[i]);
    launcher_debug_init();
    recomp_moderation_load(asset("").c_str());

    // Read as SDL_atoi reads it: the leading number counts, whatever follows it.
    const char* smoke_env = psx_env_str("LNG_SMOKE_FRAMES");
    const long long smoke_limit = smoke_env ? SDL_atoi(smoke_env) : 0;
    long long frames = 0;
    // Zero matches no real scale, so the first pass builds the fonts.
    float applied_scale = 0.0f;
    bool fonts_built = false, first_swap = false;
    std::string window_title;
    s_li_frames_presented = 0;

    while (li_loop_condition(p, m, prep) == LiStep::frame) {
        // Sampled once so that one pass treats the frame the same way throughout; the file dialog
        // check near the end asks li_busy again, since a commit can start in between.
        const bool busy = prep.job.busy;
        // 1. The smoke-test frame limit.
        if (smoke_limit > 0 && ++frames > smoke_limit) {
            if (busy) {
                prep.close_after_commit = true;
            } else {
                p->quit_requested = true;
                if (!m->job_running) break;
            }
        }
        // 2. Events: wait at most 16 ms, then drain the queue.
        SDL_Event event;
        // Events held back from the last frame go to ImGui before new ones are read, which keeps a
        // press ahead of its release.
        launcher_nav_release_held(li_to_imgui);
        if (SDL_WaitEventTimeout(&event, 16)) {
            launcher_loop_handle_event(p, m, &event);
            while (SDL_PollEvent(&event)) launcher_loop_handle_event(p, m, &event);
        }
        // A window another program destroyed was closed as surely as by its close box.
        if (launcher_platform_window_gone(p)) li_request_close(p);
        // 3. A close with unsaved memory card drafts waits for the manager's answer.
        if (!busy && p->quit_requested && card_manager_ui::on_close_request()) p->quit_requested = false;
        // 4-5. Metrics and fonts; the window's title follows the disc chosen.
        launcher_platform_refresh_metrics(p);
        if (p->window && m->window_title[0] && window_title != m->window_title) {
            window_title = m->window_title;
            SDL_SetWindowTitle(p->window, m->window_title);
        }
        // Done between ImGui frames, because the font atlas must not be rebuilt while a frame is
        // open.
        if (p->display_scale != applied_scale || emoji_atlas_dirty()) {
            apply_scale(theme, p->display_scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(),
                        fonts[3].c_str());
            applied_scale = p->display_scale;
            if (!fonts_built) launcher_boot_timing_mark("rui:fonts_built");
            fonts_built = true;
        }
        // 6. Gamepads.
        if (!busy) {
            // The 8 is the length of g_pads. The steps after it use the fresh list, so the poll
            // comes first.
            g_pad_count = launcher_input_poll(g_pads, 8, m->offers_gyro ? 1 : 0);
            launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
            launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
            launcher_capture_frame_step(m);
        }
        // 7-9. The ImGui frame.
        ImGui_ImplOpenGL3_NewFrame();
        // Set before the SDL back end's NewFrame, which looks at this flag when it reads the pads.
        if (launcher_loop_pad_nav(m, busy))
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();
        if (launcher_debug_mouse_held()) io.MouseDown[0] = true;
        launcher_capture_mask_mouse();
        const float ratio = p->window_units_per_logical;
        // Replaces the size the back end took from the window: at a ratio of 1.5 a window 1920
        // units wide is laid out as 1280. Must come before ImGui::NewFrame, which uses these
        // values.
        if (p->window && ratio != 1.0f && p->logical_width > 0 && p->logical_height > 0) {
            if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
                io.DisplaySize = ImVec2(0, 0);
            } else {
                io.DisplaySize = ImVec2(static_cast<float>(p->logical_width), static_cast<float>(p->logical_height));
                io.DisplayFramebufferScale = ImVec2(p->display_scale, p->display_scale);
                const bool focused = SDL_GetKeyboardFocus() == p->window;
                // With a listed driver the position is worked out from the desktop: pointer at
                // 400, window at 100 and ratio 1.5 give 200. Otherwise the back end's own position
                // is divided, if it is valid.
                if (focused && li_driver_whitelisted()) {
                    int gx = 0, gy = 0, wx = 0, wy = 0;
                    SDL_GetGlobalMouseState(&gx, &gy);
                    SDL_GetWindowPosition(p->window, &wx, &wy);
                    launcher_compat_mouse_pos(static_cast<float>(gx - wx) / ratio, static_cast<float>(gy - wy) / ratio);
                } else if (ImGui::IsMousePosValid(&io.MousePos)) {
                    // The back end read the position in window units.
                    launcher_compat_mouse_pos(io.MousePos.x / ratio, io.MousePos.y / ratio);
                }
            }
        }
        launcher_nav_before_frame();
        ImGui::NewFrame();
        launcher_nav_begin_frame();
        if (nav_always) launcher_compat_nav_cursor_always();
        // 10. Draw.
        if (busy) {
            // Closing during a commit also asks the worker to stop when it can; one that cannot be
            // cancelled runs to its end.
            if ((prep.close_after_commit || p->quit_requested) && prep.job.commit_with_progress) prep.job.cancel.store(true);
            const ImGuiViewport* vp = ImGui::GetMainViewport();
            draw_crt_background(vp->Pos, vp->Size);
            li_preparing_window(prep, theme);
        } else if (m->job_running) {
            draw_setup_wizard_modal(m, theme);
        } else {
            draw_ui(m, theme, static_cast<float>(p->logical_width));
        }
        // The memory card manager over the launcher screens (its modal also closes here when a
        // file dialog's callback cleared `open` between frames).
        if (!busy && (card_manager_ui::g_state.open || ImGui::IsPopupOpen(card_manager_ui::k_window_title)))
            card_manager_ui::draw(m);
        // 11. Render.
        launcher_nav_end_frame();
        // Builds the draw data without touching GL, so the work of step 12 can sit between this
        // and the drawing in step 13.
        ImGui::Render();
        // 12. Commit start and idle preparation. The card manager's own window alone does not hold
        // it back: the manager waits out a preparation (it is not drawn while one runs).
        const bool card_manager_only = card_manager_ui::only_popup();
        // Idle preparation starts only in quiet moments: media loaded, no job or outcome, none of
        // the views 3 and 7 to 9, no item being held and no popup other than the card manager.
        if (!(busy || m->outcome != 0 || p->quit_requested) && m->media_loaded && !m->job_running && m->view != 3 &&
            !(m->view >= 7 && m->view <= 9) && !ImGui::IsAnyItemActive() &&
            (card_manager_only || !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)))
            li_idle_preparation(m, prep);
        if (prep.job.start_requested) {
            // Cleared before starting, so one request starts one job.
            prep.job.start_requested = false;
            // A quit raised earlier in this pass becomes a close after the commit, so the job ends
            // the loop instead of launching.
            if (p->quit_requested) prep.close_after_commit = true;
            prep.job.start();
        }
        // 13. Present.
        glViewport(0, 0, p->pixel_width, p->pixel_height);
        glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // 14. The scripted driver.
        if (busy) {
            // With a commit running a scripted step is not carried out; a pending one closes the
            // launcher once the commit ends.
            if (launcher_debug_step_pending(p)) prep.close_after_commit = true;
        } else if (m->job_running) {
            if (launcher_debug_step_pending(p)) p->quit_requested = true;
        } else {
            launcher_debug_step(p, m);
        }
        // 15-17.
        launcher_model_start_pending_mod_import(m);
        launcher_platform_present(p);
        // Raised after presenting, so a test that sees the count rise knows the frame has been
        // shown.
        ++s_li_frames_presented;
        // The memory card manager's file dialog, outside the frame and never while a launch is
        // being prepared; then its cleared close request.
        if (!li_busy()) card_manager_ui::run_pending_pick();
        // Step 3 withdrew the quit while drafts were unsaved; this raises it again when the
        // manager has its answer.
        if (card_manager_ui::g_state.exit_ready) p->quit_requested = true;
        if (!first_swap) launcher_boot_timing_mark("rui:first_swap");
        first_swap = true;
    }

    // Teardown.
    launcher_boot_timing_mark("rui:action_requested");
    // The pictures are freed while GL is usable, then the back ends go in reverse order of their
    // setup, and the ImGui context last because both shut down through it.
    card_manager_ui::shutdown();
    launcher_input_shutdown();
    launcher_boot_timing_mark("rui:input_closed");
    launcher_loop_free_pictures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    g_th = nullptr;
    launcher_boot_timing_mark("rui:backend_closed");
    return launcher_loop_final_outcome(p, m);
}
