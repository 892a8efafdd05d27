#include "launcher/launcher_nav.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>

namespace {

// Keys are their scancodes, gamepad buttons (of every pad together) follow them.
constexpr int k_nav_pad_base = SDL_NUM_SCANCODES;
constexpr int k_nav_inputs = k_nav_pad_base + SDL_CONTROLLER_BUTTON_MAX;
constexpr int k_nav_held_max = 32;
// Stick travel below this is rest (SDL's suggested dead zone).
constexpr int k_nav_stick_dead = 8000;
// Half the reach of a move's second try across its direction: more than any window.
constexpr float k_nav_wide = 100000.0f;

// The ImGui navigation input each gamepad button drives (-1 none), as ImGui's SDL back end maps a
// polled pad; the shoulders drive two.
struct NavPadMap {
    int button;
    ImGuiNavInput first, second;
};
constexpr NavPadMap k_nav_pad_map[] = {
    {SDL_CONTROLLER_BUTTON_A, ImGuiNavInput_Activate, -1},
    {SDL_CONTROLLER_BUTTON_B, ImGuiNavInput_Cancel, -1},
    {SDL_CONTROLLER_BUTTON_X, ImGuiNavInput_Menu, -1},
    {SDL_CONTROLLER_BUTTON_Y, ImGuiNavInput_Input, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ImGuiNavInput_DpadLeft, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ImGuiNavInput_DpadRight, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ImGuiNavInput_DpadUp, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ImGuiNavInput_DpadDown, -1},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ImGuiNavInput_FocusPrev, ImGuiNavInput_TweakSlow},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ImGuiNavInput_FocusNext, ImGuiNavInput_TweakFast},
};

SDL_Event s_held[k_nav_held_max];
int s_held_count = 0;
// Inputs whose state changed in the current frame's events, and that frame's ImGui number.
std::bitset<k_nav_inputs> s_changed;
int s_batch_frame = -1;

u32 s_pad_down = 0, s_pad_prev = 0, s_pad_pressed = 0;
bool s_pad_seen = false;
int s_stick_x = 0, s_stick_y = 0;
bool s_enter_was_down = false, s_enter_for_nav = false;
bool s_item_flag_pushed = false;
// The focused control was drawn in the last frame (a closed dialog's is not).
bool s_nav_id_alive = false;
// An arrow move that found nothing, tried once more over the whole width (or height) beside the
// focused control.
ImGuiDir s_nav_wide_dir = ImGuiDir_None;

int nav_frame_now() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

// The input an event moves (-1: none).
int nav_input_of(const SDL_Event* e) {
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            const int scancode = static_cast<int>(e->key.keysym.scancode);
            return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? scancode : -1;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return e->cbutton.button < SDL_CONTROLLER_BUTTON_MAX ? k_nav_pad_base + e->cbutton.button : -1;
        default:
            return -1;
    }
}

// The gamepad state an event leaves (keys are ImGui's own).
void nav_note(const SDL_Event* e) {
    switch (e->type) {
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (e->cbutton.button < 32) {
                const u32 bit = 1u << e->cbutton.button;
                s_pad_down = e->type == SDL_CONTROLLERBUTTONDOWN ? s_pad_down | bit : s_pad_down & ~bit;
            }
            s_pad_seen = true;
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (e->caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) s_stick_x = e->caxis.value;
            if (e->caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) s_stick_y = e->caxis.value;
            s_pad_seen = true;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            s_pad_down = 0;
            s_stick_x = s_stick_y = 0;
            break;
        default:
            break;
    }
}

// A new frame began since the held events were taken: their presses have been seen.
void nav_new_batch(bool (*deliver)(const SDL_Event*)) {
    const int now = nav_frame_now();
    if (now == s_batch_frame) return;
    launcher_nav_release_held(deliver);
}

// How far apart two boxes are: the gaps between them across and along, 0 where they overlap.
float nav_gap(const ImRect& a, const ImRect& b) {
    const float dx = std::max({0.0f, a.Min.x - b.Max.x, b.Min.x - a.Max.x});
    const float dy = std::max({0.0f, a.Min.y - b.Max.y, b.Min.y - a.Max.y});
    return dx + dy;
}

ImRect nav_result_rect(const ImGuiNavItemData& r) { return ImGui::WindowRectRelToAbs(r.Window, r.RectRel); }

float nav_stick(int value, int sign) {
    const float v = static_cast<float>(value * sign - k_nav_stick_dead) / static_cast<float>(32767 - k_nav_stick_dead);
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

bool launcher_nav_hold_event(const SDL_Event* e, bool (*deliver)(const SDL_Event*)) {
    if (!e) return false;
    nav_new_batch(deliver);
    const int input = nav_input_of(e);
    // Without ImGui there are no frames to spread the changes over.
    if (input < 0 || !ImGui::GetCurrentContext()) {
        nav_note(e);
        return false;
    }
    // One change of an input a frame; later ones (and everything after them for that input, to
    // keep their order) wait for the next frame.
    bool waiting = s_changed[static_cast<size_t>(input)];
    for (int i = 0; i < s_held_count && !waiting; ++i) waiting = nav_input_of(&s_held[i]) == input;
    if (waiting && s_held_count < k_nav_held_max) {
        s_held[s_held_count++] = *e;
        return true;
    }
    s_changed[static_cast<size_t>(input)] = true;
    nav_note(e);
    return false;
}

void launcher_nav_release_held(bool (*deliver)(const SDL_Event*)) {
    s_changed.reset();
    s_batch_frame = nav_frame_now();
    const int count = s_held_count;
    SDL_Event held[k_nav_held_max];
    std::copy(s_held, s_held + count, held);
    s_held_count = 0;
    for (int i = 0; i < count; ++i) {
        const int input = nav_input_of(&held[i]);
        if (input >= 0 && s_changed[static_cast<size_t>(input)]) {
            s_held[s_held_count++] = held[i];
            continue;
        }
        if (input >= 0) s_changed[static_cast<size_t>(input)] = true;
        nav_note(&held[i]);
        if (deliver) deliver(&held[i]);
    }
}

void launcher_nav_before_frame() {
    ImGuiIO& io = ImGui::GetIO();
    // Enter presses the focused control when it went down outside a text field (a field takes
    // its own Enter, and the Enter that ends an edit presses nothing else).
    const bool enter = ImGui::IsKeyDown(io.KeyMap[ImGuiKey_Enter]) || ImGui::IsKeyDown(io.KeyMap[ImGuiKey_KeyPadEnter]);
    if (enter && !s_enter_was_down) s_enter_for_nav = !io.WantTextInput;
    if (!enter) s_enter_for_nav = false;
    s_enter_was_down = enter;
    if (s_enter_for_nav && (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard))
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;

    s_pad_pressed = s_pad_down & ~s_pad_prev;
    s_pad_prev = s_pad_down;
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) || !s_pad_seen) return;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    for (const NavPadMap& p : k_nav_pad_map) {
        if (!(s_pad_down & (1u << p.button))) continue;
        io.NavInputs[p.first] = 1.0f;
        if (p.second >= 0) io.NavInputs[p.second] = 1.0f;
    }
    auto stick = [&io](ImGuiNavInput input, float v) { io.NavInputs[input] = std::max(io.NavInputs[input], v); };
    stick(ImGuiNavInput_LStickLeft, nav_stick(s_stick_x, -1));
    stick(ImGuiNavInput_LStickRight, nav_stick(s_stick_x, 1));
    stick(ImGuiNavInput_LStickUp, nav_stick(s_stick_y, -1));
    stick(ImGuiNavInput_LStickDown, nav_stick(s_stick_y, 1));
}

void launcher_nav_begin_frame() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui 1.86 starts a Tab at the first control unless a field is being edited: go on from the
    // focused one while it is still there.
    if (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) &&
        !(g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) && g.NavTabbingDir == 0 && g.NavId != 0 && s_nav_id_alive)
        g.NavTabbingDir = +1;
    // The second try of a move that found nothing: every control beside the focused one counts,
    // however far up or down (left or right) it lies, the nearest first.
    if (s_nav_wide_dir != ImGuiDir_None) {
        if (g.NavMoveSubmitted && g.NavMoveDir == s_nav_wide_dir && (g.NavMoveFlags & ImGuiNavMoveFlags_Forwarded)) {
            // Widened about its centre, so that the nearest one still wins a tie.
            ImRect& r = g.NavScoringRect;
            if (s_nav_wide_dir == ImGuiDir_Left || s_nav_wide_dir == ImGuiDir_Right) {
                const float c = (r.Min.y + r.Max.y) * 0.5f;
                r.Min.y = c - k_nav_wide;
                r.Max.y = c + k_nav_wide;
            } else {
                const float c = (r.Min.x + r.Max.x) * 0.5f;
                r.Min.x = c - k_nav_wide;
                r.Max.x = c + k_nav_wide;
            }
        }
        s_nav_wide_dir = ImGuiDir_None;
    }
    // A control reached by Tab shows the focus cursor, so that Space and Enter press it.
    if (g.NavJustMovedToId != 0 && g.ActiveId == 0) {
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
    }
    // Every control a tab stop (disabled ones and those marked otherwise excepted).
    ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true);
    s_item_flag_pushed = true;
}

void launcher_nav_end_frame() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // An arrow or D-pad move takes the nearest control, wherever it lies: ImGui 1.86 takes one of
    // the focused window's own first however far it is (from PLAY, up would skip every panel).
    // Nearest by the gaps between the boxes: ImGui's own score counts a control a row closer as
    // nearer however far aside it is, so from a card's button up would cross to another panel.
    if (g.NavMoveSubmitted && g.NavMoveDir != ImGuiDir_None && !(g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) &&
        g.NavWindow) {
        const ImGuiNavItemData& own = g.NavMoveResultLocal;
        const ImGuiNavItemData& other = g.NavMoveResultOther;
        if (own.ID != 0 && other.ID != 0) {
            const ImRect cur = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
            const float own_gap = nav_gap(nav_result_rect(own), cur), other_gap = nav_gap(nav_result_rect(other), cur);
            if (other_gap < own_gap || (other_gap == own_gap && other.DistCenter < own.DistCenter))
                g.NavMoveResultLocal = other;
        } else if (own.ID == 0 && other.ID == 0 && !(g.NavMoveFlags & ImGuiNavMoveFlags_Forwarded) &&
                   !g.NavMoveForwardToNextFrame && g.NavId != 0) {
            // Nothing in line: once more over the whole width or height beside it.
            s_nav_wide_dir = g.NavMoveDir;
            ImGui::NavMoveRequestForward(g.NavMoveDir, g.NavMoveClipDir, g.NavMoveFlags, g.NavMoveScrollFlags);
        }
    }
    s_nav_id_alive = g.NavId != 0 && g.NavIdIsAlive;
    if (!s_item_flag_pushed) return;
    ImGui::PopItemFlag();
    s_item_flag_pushed = false;
}

u32 launcher_nav_pad_pressed() { return s_pad_pressed; }

void launcher_nav_reset() {
    s_held_count = 0;
    s_changed.reset();
    s_batch_frame = -1;
    s_pad_down = s_pad_prev = s_pad_pressed = 0;
    s_pad_seen = false;
    s_stick_x = s_stick_y = 0;
    s_enter_was_down = s_enter_for_nav = false;
    s_item_flag_pushed = false;
    s_nav_id_alive = false;
    s_nav_wide_dir = ImGuiDir_None;
}
