#include "launcher/launcher_nav.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <vector>

#include "launcher/imgui_item_hook.h"

namespace {

// Keys are their scancodes, gamepad buttons (of every pad together) follow them.
constexpr int k_nav_pad_base = SDL_NUM_SCANCODES;
constexpr int k_nav_inputs = k_nav_pad_base + SDL_CONTROLLER_BUTTON_MAX;
constexpr int k_nav_held_max = 32;
// Stick travel below this is rest (SDL's suggested dead zone).
constexpr int k_nav_stick_dead = 8000;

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

// The controls a frame adds that keys can focus, in drawing order (ImGui keeps no such list).
struct NavItem {
    ImGuiID id;
    ImGuiWindow* window;
    ImGuiID focus_scope;
    ImRect rect;  // screen space
};
std::vector<NavItem> s_items, s_prev_items;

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

void nav_observe_item() {
    const ImGuiContext& g = *GImGui;
    ImGuiWindow* w = g.CurrentWindow;
    if (!w || (g.LastItemData.InFlags & (ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav)) ||
        w->DC.NavLayerCurrent != ImGuiNavLayer_Main)
        return;
    s_items.push_back({g.LastItemData.ID, w, w->DC.NavFocusScopeIdCurrent, g.LastItemData.NavRect});
}

// The gap from [a0, a1] to [b0, b1]: positive when b lies after a, negative before it, 0 where
// they overlap.
float nav_gap(float a0, float a1, float b0, float b1) { return b0 > a1 ? b0 - a1 : b1 < a0 ? b1 - a0 : 0.0f; }

// Whether an offset (x right, y down) points the arrow's way: along it at least as far as across.
bool nav_points(ImGuiDir dir, float x, float y) {
    switch (dir) {
        case ImGuiDir_Right: return x > 0.0f && x >= std::fabs(y);
        case ImGuiDir_Left: return x < 0.0f && -x >= std::fabs(y);
        case ImGuiDir_Down: return y > 0.0f && y >= std::fabs(x);
        case ImGuiDir_Up: return y < 0.0f && -y >= std::fabs(x);
        default: return false;
    }
}

// A step aside counts as this many steps along a move: a control in line comes before one a
// little nearer but off to the side (along a footer's row rather than up into a card).
constexpr float k_nav_aside_weight = 5.0f;

// The control an arrow move goes to: among those that lie its way (farther along it than across,
// box to box, or centre to centre where the boxes overlap) the nearest by the gaps between the
// boxes, a gap aside weighing more than one along; on a tie the one whose start lines up with the
// focused one's (down from a wide field, the row's first button), then the nearer centre; else
// none. The candidates are the ones ImGui would score: the focused window's and those of its
// flattened panels, a panel's own only where it shows.
const NavItem* nav_arrow_target(const ImGuiContext& g, const ImRect& from) {
    const NavItem* best = nullptr;
    float best_gap = FLT_MAX, best_edge = FLT_MAX, best_centre = FLT_MAX;
    for (const NavItem& c : s_items) {
        if (c.id == g.NavId || c.window->RootWindowForNav != g.NavWindow->RootWindowForNav) continue;
        if (c.window != g.NavWindow && !((c.window->Flags | g.NavWindow->Flags) & ImGuiWindowFlags_NavFlattened)) continue;
        ImRect r = c.rect;
        if (c.window->ParentWindow == g.NavWindow) {
            if (!c.window->ClipRect.Overlaps(r)) continue;
            r.ClipWithFull(c.window->ClipRect);
        }
        const float dx = nav_gap(from.Min.x, from.Max.x, r.Min.x, r.Max.x);
        const float dy = nav_gap(from.Min.y, from.Max.y, r.Min.y, r.Max.y);
        const float cx = (r.Min.x + r.Max.x - from.Min.x - from.Max.x) * 0.5f;
        const float cy = (r.Min.y + r.Max.y - from.Min.y - from.Max.y) * 0.5f;
        const bool apart = dx != 0.0f || dy != 0.0f;
        if (!nav_points(g.NavMoveDir, apart ? dx : cx, apart ? dy : cy)) continue;
        const bool sideways = g.NavMoveDir == ImGuiDir_Left || g.NavMoveDir == ImGuiDir_Right;
        const float gap = std::fabs(sideways ? dx : dy) + k_nav_aside_weight * std::fabs(sideways ? dy : dx);
        const float edge = std::fabs(sideways ? r.Min.y - from.Min.y : r.Min.x - from.Min.x);
        const float centre = std::hypot(cx, cy);
        if (gap < best_gap || (gap == best_gap && (edge < best_edge || (edge == best_edge && centre < best_centre)))) {
            best = &c;
            best_gap = gap;
            best_edge = edge;
            best_centre = centre;
        }
    }
    return best;
}

// After a key move landed: a window scrolls sideways only when it has a scroll bar for it, and a
// control with nothing to focus above it in its scrolling region brings the region's top (its
// headings) into view.
void nav_after_move(ImGuiContext& g) {
    if (g.NavJustMovedToId == 0 || !g.NavWindow) return;
    for (ImGuiWindow* w : g.Windows)
        if (w->RootWindowForNav == g.NavWindow->RootWindowForNav && !(w->Flags & ImGuiWindowFlags_HorizontalScrollbar))
            w->ScrollTarget.x = FLT_MAX;
    const NavItem* landed = nullptr;
    for (const NavItem& c : s_prev_items)
        if (c.id == g.NavJustMovedToId) landed = &c;
    if (!landed) return;
    ImGuiWindow* region = landed->window;
    while (region && region->ScrollMax.y <= 0.0f && region != region->RootWindowForNav) region = region->ParentWindow;
    if (!region || region->ScrollMax.y <= 0.0f) return;
    // A control of the region's own, of a child window or of a popup opened from within it.
    for (const NavItem& c : s_prev_items)
        if (&c != landed && c.rect.Max.y <= landed->rect.Min.y && ImGui::IsWindowChildOf(c.window, region, true)) return;
    ImGui::SetScrollY(region, 0.0f);
}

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
    nav_after_move(g);
    // A control reached by Tab shows the focus cursor, so that Space and Enter press it.
    if (g.NavJustMovedToId != 0 && g.ActiveId == 0) {
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
    }
    // Every control a tab stop (disabled ones and those marked otherwise excepted).
    ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true);
    s_item_flag_pushed = true;
    s_items.clear();
    launcher_imgui_item_observer(nav_observe_item);
}

void launcher_nav_end_frame() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    launcher_imgui_item_observer(nullptr);
    // An arrow or D-pad move goes to the nearest control its way, wherever it lies, or nowhere:
    // ImGui 1.86 scores a control a row closer as nearer however far aside it is, and takes only
    // those in line for a move sideways. Page and wrapping moves keep ImGui's own result.
    const ImGuiNavMoveFlags own = ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_Forwarded |
                                  ImGuiNavMoveFlags_AlsoScoreVisibleSet | ImGuiNavMoveFlags_ScrollToEdgeY;
    if (g.NavMoveSubmitted && g.NavMoveScoringItems && g.NavMoveDir != ImGuiDir_None && !(g.NavMoveFlags & own) &&
        !g.NavMoveForwardToNextFrame && g.NavWindow && g.NavId != 0 && g.NavLayer == ImGuiNavLayer_Main &&
        !s_items.empty()) {
        ImRect from = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
        for (const NavItem& c : s_items)
            if (c.id == g.NavId) from = c.rect;
        ImGuiNavItemData result;
        if (const NavItem* t = nav_arrow_target(g, from)) {
            result.Window = t->window;
            result.ID = t->id;
            result.FocusScopeId = t->focus_scope;
            result.RectRel = ImGui::WindowRectAbsToRel(t->window, t->rect);
            result.DistBox = result.DistCenter = 0.0f;
        }
        g.NavMoveResultLocal = result;
        g.NavMoveResultLocalVisible.Clear();
        g.NavMoveResultOther.Clear();
    }
    s_prev_items.swap(s_items);
    s_items.clear();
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
    s_items.clear();
    s_prev_items.clear();
}
