// The game menu's side of the game window: SDL keyboard and gamepad events become menu input
// codes, the events the game must not see while the menu is open are consumed, and the open
// menu is drawn with ImGui into the game's OpenGL context through a private ImGui context.
#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cfloat>

#include "launcher/psx_menu_provider.h"

namespace rui_psx {
namespace {

// Buttons now held, one bit per SDL button number. It is kept up to date while the menu is closed
// too, because the opening chord starts there.
u32 g_pad_held = 0;
// Created by the first draw of an open menu and kept when the menu closes; release_gl destroys it.
ImGuiContext* g_ctx = nullptr;
u8 g_gl_ready = 0;
// The performance counter at the previous draw, in SDL counter ticks; 0 means there was none.
u64 g_last_ns = 0;

// Unlike input(), this passes the repeat flag on and does not handle the menu toggle.
void adjust(int code, int repeat) { recomp_runtime_ui_handle_input(model(), code, 1, repeat); }

int key_down(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const bool toggle = sym == SDLK_F10 || (sym == SDLK_l && (key.keysym.mod & KMOD_CTRL));
    // A held F10 sends repeats, which must not flip the menu again. They fall through to the code
    // below: passed to the game while closed, swallowed while open.
    if (toggle && !key.repeat) {
        input(k_runtime_ui_in_menu);
        return 1;
    }
    if (!recomp_runtime_ui_is_open(model())) return 0;
    int code = -1;
    switch (sym) {
    case SDLK_BACKSPACE:
    case SDLK_ESCAPE: code = k_runtime_ui_in_back; break;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER: code = k_runtime_ui_in_accept; break;
    case SDLK_UP: code = k_runtime_ui_in_up; break;
    case SDLK_DOWN: code = k_runtime_ui_in_down; break;
    case SDLK_LEFT: code = k_runtime_ui_in_left; break;
    case SDLK_RIGHT: code = k_runtime_ui_in_right; break;
    default: break;
    }
    // A key with no menu meaning leaves the code at -1 and is still consumed, so the game does not
    // react to typing behind the menu.
    if (code >= 0) adjust(code, key.repeat ? 1 : 0);
    return 1;
}

int button_down(u8 button) {
    const u32 chord = 1u << SDL_CONTROLLER_BUTTON_BACK | 1u << SDL_CONTROLLER_BUTTON_LEFTSTICK;
    const u32 before = g_pad_held;
    // The bound keeps the shift within the 32 bits of the mask.
    if (button < 32) g_pad_held |= 1u << button;
    // Toggles only on the press that completes the chord. With Back held, pressing the left stick
    // takes the chord bits from one to two and toggles; a third button pressed while both stay
    // down finds them already complete and does not.
    if ((g_pad_held & chord) == chord && (before & chord) != chord) {
        input(k_runtime_ui_in_menu);
        return 1;
    }
    if (!recomp_runtime_ui_is_open(model())) return 0;
    int code = -1;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: code = k_runtime_ui_in_accept; break;
    case SDL_CONTROLLER_BUTTON_B: code = k_runtime_ui_in_back; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: code = k_runtime_ui_in_up; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: code = k_runtime_ui_in_down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: code = k_runtime_ui_in_left; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: code = k_runtime_ui_in_right; break;
    default: break;
    }
    if (code >= 0) adjust(code, 0);
    return 1;
}

}  // namespace

int sdl_event(const SDL_Event* event) {
    std::lock_guard<std::mutex> guard(lock());
    if (!event || !model()) return 0;
    // These events are handled before the open check: a press may be what opens the menu, and a
    // release must clear its held bit even while the menu is closed.
    switch (event->type) {
    case SDL_KEYDOWN: return key_down(event->key);
    case SDL_CONTROLLERBUTTONDOWN: return button_down(event->cbutton.button);
    case SDL_CONTROLLERBUTTONUP:
        if (event->cbutton.button < 32) g_pad_held &= ~(1u << event->cbutton.button);
        return recomp_runtime_ui_is_open(model());
    default: break;
    }
    if (!recomp_runtime_ui_is_open(model())) return 0;
    // Other types, such as mouse motion and window events, still reach the game while the menu is
    // open.
    switch (event->type) {
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERAXISMOTION: return 1;
    default: return 0;
    }
}

void draw(int width, int height) {
    std::lock_guard<std::mutex> guard(lock());
    RecompRuntimeUi* ui = model();
    if (!ui || !recomp_runtime_ui_is_open(ui) || width <= 0 || height <= 0) return;
    // The host may have an ImGui context of its own, so the current one is put back on every way
    // out from here.
    ImGuiContext* caller = ImGui::GetCurrentContext();
    if (!g_ctx) {
        g_ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(g_ctx);
        // Stops ImGui from reading or writing a settings file for this context.
        ImGui::GetIO().IniFilename = nullptr;
    }
    ImGui::SetCurrentContext(g_ctx);
    // Tracked apart from the context, so a failed backend start keeps the context and is tried
    // again at the next draw.
    if (!g_gl_ready) {
        // The game's context is core 3.3 or later.
        if (!ImGui_ImplOpenGL3_Init("#version 330")) {
            ImGui::SetCurrentContext(caller);
            return;
        }
        g_gl_ready = 1;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // the menu is driven by keys and buttons only
    const u64 now = SDL_GetPerformanceCounter();
    const u64 freq = SDL_GetPerformanceFrequency();
    // ImGui needs a positive time step, so the first draw, or a counter that has not advanced,
    // counts as 1/60 s. Otherwise ticks are divided by frequency: 160,000 ticks at 10,000,000 per
    // second give 0.016 s.
    io.DeltaTime = g_last_ns && g_last_ns < now && freq ? static_cast<float>(static_cast<double>(now - g_last_ns) / freq)
                                                       : 1.0f / 60.0f;
    g_last_ns = now;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    recomp_runtime_ui_render_imgui(ui);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(caller);
}

// Needs the game's OpenGL context to be current, as the backend deletes its GL objects here. A
// later draw builds everything again.
void release_gl() {
    std::lock_guard<std::mutex> guard(lock());
    if (!g_ctx) return;
    ImGuiContext* caller = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g_ctx);
    // The backend keeps its data in the ImGui context, so it has to shut down before that context
    // is destroyed.
    if (g_gl_ready) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(g_ctx);
    // If the private context was itself the current one, there is nothing left to go back to.
    ImGui::SetCurrentContext(caller == g_ctx ? nullptr : caller);
    g_ctx = nullptr;
    g_gl_ready = 0;
    g_last_ns = 0;
}

}  // namespace rui_psx
