// Thin SDL glue for the one audio output stream: open with a pull callback or in push (queue)
// mode, pause, queue, clear and the stream's own lock. Every wrapper does nothing (or answers
// -1/0) while no stream is open. SDL stays behind this file.
#pragma once

#include "psx_types.h"

using psx_audio_callback = void (*)(void* userdata, u8* buffer, int bytes);

struct psx_audio_spec {
    int freq;
    int format;  // SDL audio format code
    u8 channels;
    u8 reserved;
    u16 samples;
    psx_audio_callback callback;  // null: push mode
    void* userdata;
};

// Opens the default playback device; 0 on failure (null request, a stream already open, or
// SDL refused). The obtained spec gets the device's freq, format and channels, the requested
// samples and nothing else. The device starts paused.
u32 psx_sdl_audio_open(const psx_audio_spec* want, psx_audio_spec* have);
// SDL's device callback in pull mode: asks the installed callback for the buffer in slices of
// at most 16,384 bytes; silence once no callback is installed.
void psx_sdl_audio_feed(void* userdata, u8* stream, int bytes);
int psx_sdl_audio_resume(u32 device);
void psx_sdl_audio_set_paused(u32 device, int paused);
void psx_sdl_audio_close(u32 device);
void psx_sdl_audio_clear();
u32 psx_sdl_audio_queued_size();
int psx_sdl_audio_queue(u32 device, const void* data, u32 bytes);
void psx_sdl_audio_lock(u32 device);
void psx_sdl_audio_unlock(u32 device);
