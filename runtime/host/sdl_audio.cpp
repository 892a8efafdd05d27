/*
 * Keeps at most one SDL output device open and feeds it either by pulling from a callback or by
 * queued data. Opening records the device, which stays paused until it is resumed. Calls that take
 * a device id compare it with the recorded one, so a stale id does nothing or returns -1. Closing
 * lets the device thread finish before the callback is forgotten.
 */
#include "runtime/host/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The open stream's device (0 when none) and the pull callback with its userdata; each a single
// atomic store, so the device thread never sees half of a change.
std::atomic<SDL_AudioDeviceID> s_device{0};
std::atomic<psx_audio_callback> s_callback{nullptr};
std::atomic<void*> s_userdata{nullptr};

constexpr int k_feed_slice = 16384;

void forget_callback() {
    s_callback.store(nullptr);
    s_userdata.store(nullptr);
}

}  // namespace

void psx_sdl_audio_feed(void*, u8* stream, int bytes) {
    int done = 0;
    while (done < bytes) {
        // Loaded anew for each slice, so a callback cleared midway ends the loop and the remainder
        // is filled with silence.
        const psx_audio_callback cb = s_callback.load();
        if (!cb) break;
        const int n = std::min(bytes - done, k_feed_slice);
        cb(s_userdata.load(), stream + done, n);
        done += n;
    }
    if (done < bytes) std::memset(stream + done, 0, static_cast<size_t>(bytes - done));
}

u32 psx_sdl_audio_open(const psx_audio_spec* want, psx_audio_spec* have) {
    if (!want || s_device.load() != 0) return 0;
    SDL_AudioSpec req{};
    req.freq = want->freq;
    req.format = static_cast<SDL_AudioFormat>(want->format);
    req.channels = want->channels;
    req.samples = want->samples;
    // The userdata goes first because the feed loads the callback first: whoever sees the callback
    // finds its userdata in place. Without a callback SDL opens the device for queueing.
    if (want->callback) {
        s_userdata.store(want->userdata);
        s_callback.store(want->callback);
        req.callback = psx_sdl_audio_feed;
    }
    SDL_AudioSpec got{};
    // The rate may follow the device (the resampling ring converts); format and channels are
    // converted by SDL so the callback always sees what was asked for.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &req, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        forget_callback();
        return 0;
    }
    s_device.store(dev);
    if (have) {
        *have = psx_audio_spec{};
        have->freq = got.freq;
        have->format = got.format;
        have->channels = got.channels;
        // Reports the buffer size asked for, not the one SDL obtained.
        have->samples = want->samples;
    }
    return dev;
}

int psx_sdl_audio_resume(u32 device) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev == 0 || device != dev) return -1;
    SDL_PauseAudioDevice(dev, 0);
    return 0;
}

void psx_sdl_audio_set_paused(u32 device, int paused) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev != 0 && device == dev) SDL_PauseAudioDevice(dev, paused ? 1 : 0);
}

void psx_sdl_audio_close(u32 device) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev == 0 || device != dev) return;
    // Must come before the callback is forgotten, which keeps callback and userdata paired while
    // the device thread may still use them.
    SDL_CloseAudioDevice(dev);  // waits for a running callback
    s_device.store(0);
    forget_callback();
}

void psx_sdl_audio_clear() {
    if (const SDL_AudioDeviceID dev = s_device.load()) SDL_ClearQueuedAudio(dev);
}

u32 psx_sdl_audio_queued_size() {
    const SDL_AudioDeviceID dev = s_device.load();
    return dev ? SDL_GetQueuedAudioSize(dev) : 0;
}

int psx_sdl_audio_queue(u32 device, const void* data, u32 bytes) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev == 0 || device != dev || !data) return -1;
    // SDL refuses queued data on a device opened with a callback, which gives -1 here.
    return SDL_QueueAudio(dev, data, bytes) == 0 ? 0 : -1;
}

// Holds off the callback until the matching unlock, so the two calls must be paired.
void psx_sdl_audio_lock(u32 device) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev != 0 && device == dev) SDL_LockAudioDevice(dev);
}

void psx_sdl_audio_unlock(u32 device) {
    const SDL_AudioDeviceID dev = s_device.load();
    if (dev != 0 && device == dev) SDL_UnlockAudioDevice(dev);
}
