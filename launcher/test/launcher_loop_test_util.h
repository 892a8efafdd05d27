// Playing input into the running frame loop from a thread of its own: the player waits for frames
// rather than time, so a key's press and release land in frames of their own however slow a
// frame is on a loaded machine.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "launcher/launcher_imgui.h"

// Waits until the loop has presented `frames` more frames, or has ended (`loop_done`, set by the
// thread running it); false when 30 s pass first. The count starting over with a new run of the
// loop counts no frame.
inline bool launcher_test_wait_frames(int frames, const std::atomic<bool>& loop_done) {
    long long last = launcher_loop_frames_presented();
    long long seen = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen < frames && !loop_done) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const long long now = launcher_loop_frames_presented();
        if (now > last) seen += now - last;
        last = now;
    }
    return true;
}

// Waits until the loop has handled `events` more key events than `before` (presses, releases,
// text), or has ended; false when 30 s pass first. A key sent to the display reaches the loop
// when the display gets round to it, which on a loaded machine can be frames later.
inline bool launcher_test_wait_key_events(long long before, long long events, const std::atomic<bool>& loop_done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (launcher_loop_key_events() < before + events && !loop_done) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
