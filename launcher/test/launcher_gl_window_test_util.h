// A launcher window with an ImGui context rendering into its GL context (tests run under Xvfb):
// frames drawn as the loop draws them, and the last one read back as pixels.
#pragma once

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "launcher/launcher_platform.h"

struct LauncherGlWindow {
    LauncherGlWindow(const char* title, int width, int height) {
        launcher_platform_set_quit_sdl(1);
        open = launcher_platform_open(&platform, title, width, height);
        if (!open) return;
        previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplOpenGL3_Init("#version 330 core");
    }
    ~LauncherGlWindow() {
        if (!open) return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
        launcher_platform_close(&platform);
    }
    // Draws `count` frames the window's size, `draw(width)` between NewFrame and Render, and
    // returns the last one's pixels (RGBA, bottom row first; `width` x `height`).
    template <typename Draw>
    std::vector<unsigned char> frames(Draw draw, int count = 3) {
        int w = 0, h = 0;
        for (int i = 0; i < count; ++i) {
            // The window may still be settling to the size it was fitted to.
            SDL_PumpEvents();
            launcher_platform_refresh_metrics(&platform);
            w = platform.pixel_width;
            h = platform.pixel_height;
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
            io.DeltaTime = 1.0f / 60.0f;
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            draw(io.DisplaySize.x);
            ImGui::Render();
            glViewport(0, 0, w, h);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        width = w;
        height = h;
        return px;
    }
    void save(const std::string& path, const std::vector<unsigned char>& px) const {
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path.c_str(), width, height, 4, px.data(), width * 4);
        // The switch is global: other tests write pictures the right way up.
        stbi_flip_vertically_on_write(0);
    }
    LauncherGlWindow(const LauncherGlWindow&) = delete;
    LauncherGlWindow& operator=(const LauncherGlWindow&) = delete;
    LauncherPlatform platform{};
    bool open = false;
    ImGuiContext* previous = nullptr;
    ImGuiContext* context = nullptr;
    int width = 0, height = 0;
};
