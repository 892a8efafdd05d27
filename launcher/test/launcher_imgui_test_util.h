// A headless ImGui context with the default font, and one with one open window a frame, for tests
// that read back item rectangles, draw lists and logged text. Nothing is rendered.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

// A fresh ImGui context with no renderer, current while it lives: display size set and the
// default font's atlas built.
struct LauncherImguiContext {
    ImGuiContext* previous = nullptr;
    ImGuiContext* context = nullptr;

    explicit LauncherImguiContext(float width, float height, float dt = 1.0f / 60.0f) {
        previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = dt;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~LauncherImguiContext() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    LauncherImguiContext(const LauncherImguiContext&) = delete;
    LauncherImguiContext& operator=(const LauncherImguiContext&) = delete;
};

struct LauncherImguiFrame {
    LauncherImguiContext imgui;

    explicit LauncherImguiFrame(float width = 1280, float height = 720) : imgui(width, height) { begin(); }
    ~LauncherImguiFrame() { end(); }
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
    // Draws `draw` into this frame, then opens the next one; returns the text ImGui logged from
    // `draw` (what was logged before a popup or tooltip ended the log included).
    template <typename Draw>
    std::string text_of(Draw draw) {
        ImGui::LogToBuffer();
        draw();
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        next();
        return text;
    }
    LauncherImguiFrame(const LauncherImguiFrame&) = delete;
    LauncherImguiFrame& operator=(const LauncherImguiFrame&) = delete;
};
