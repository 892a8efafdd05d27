#include "launcher/imgui_item_hook.h"

#include <imgui.h>
#include <imgui_internal.h>

// ImGui 1.86 keeps no list of the items a frame submits and calls nothing of ours per item: every
// widget registers through ImGui::ItemAdd, whose calls the link redirects here (the launcher's
// link options name it). The original is referenced weakly, so that a program which links the
// launcher but never draws with ImGui does not pull ImGui in through this file.
#define LIH_ITEM_ADD _ZN5ImGui7ItemAddERK6ImRectjPS1_i
#define LIH_CAT2(a, b) a##b
#define LIH_CAT(a, b) LIH_CAT2(a, b)

extern "C" bool LIH_CAT(__real_, LIH_ITEM_ADD)(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                               ImGuiItemFlags extra_flags) __attribute__((weak));

namespace {
void (*s_observer)() = nullptr;
}

extern "C" bool LIH_CAT(__wrap_, LIH_ITEM_ADD)(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                               ImGuiItemFlags extra_flags) {
    const bool shown = LIH_CAT(__real_, LIH_ITEM_ADD)(bb, id, nav_bb, extra_flags);
    if (id != 0 && s_observer) s_observer();
    return shown;
}

void launcher_imgui_item_observer(void (*observer)()) { s_observer = observer; }
