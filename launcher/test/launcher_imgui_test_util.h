// A headless ImGui context with the default font and one open window, for tests that read back
// item rectangles and draw lists. Nothing is rendered.
#pragma once

#include <imgui.h>

struct LauncherImguiFrame {
    ImGuiContext* previous = nullptr;
    ImGuiContext* context = nullptr;

    explicit LauncherImguiFrame(float width = 1280, float height = 720) {
        previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        begin();
    }
    ~LauncherImguiFrame() {
        end();
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    void begin() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    }
    void end() {
        ImGui::End();
        ImGui::EndFrame();
    }
    // Ends the frame and opens the next one (ImGui's sizes of the last frame become known).
    void next() {
        end();
        begin();
    }
    LauncherImguiFrame(const LauncherImguiFrame&) = delete;
    LauncherImguiFrame& operator=(const LauncherImguiFrame&) = delete;
};
