// Every ImGui item as it is added: the observer runs right after ImGui::ItemAdd of each item with
// an id, when GImGui's LastItemData and CurrentWindow describe it. Main thread only; null stops it.
#pragma once

void launcher_imgui_item_observer(void (*observer)());
