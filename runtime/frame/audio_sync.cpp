// Audio-driven pacing settings. The session switches them off at every session start and
// nothing in this edition switches them on, so the branches that read them stay dormant.
#include "runtime/frame/host_audio.h"

namespace {

struct AudioSync {
    int enabled = 0;
    int target = 70;
    int diagnostics = 0;
} s_audio_sync;

}  // namespace

void psx_audio_sync_set_enabled(int on) {
    s_audio_sync.enabled = on != 0;
    if (!s_audio_sync.enabled) {
        s_audio_sync.target = 70;
        s_audio_sync.diagnostics = 0;
    }
}

int psx_audio_sync_enabled() { return s_audio_sync.enabled; }

int psx_audio_sync_set_target(unsigned ms) {
    if (ms < 20 || ms > 180 || ms % 5 != 0) return 0;
    s_audio_sync.target = static_cast<int>(ms);
    return 1;
}

int psx_audio_sync_target(int fallback) { return s_audio_sync.enabled ? s_audio_sync.target : fallback; }

int psx_audio_sync_set_diagnostics(int on) {
    s_audio_sync.diagnostics = on != 0;
    return s_audio_sync.diagnostics;
}

int psx_audio_sync_diagnostics() { return s_audio_sync.enabled && s_audio_sync.diagnostics ? 1 : 0; }
