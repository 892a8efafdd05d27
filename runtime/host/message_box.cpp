#include "runtime/host/message_box.h"

#include <SDL.h>

namespace {
PsxMessageBoxFn s_handler = nullptr;
}  // namespace

void psx_host_message_box(PsxMessageBoxKind kind, const char* title, const char* text) {
    if (s_handler) {
        s_handler(kind, title ? title : "", text ? text : "");
        return;
    }
    const Uint32 flags = kind == PsxMessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, title ? title : "", text ? text : "", nullptr);
}

PsxMessageBoxFn psx_host_set_message_box_handler(PsxMessageBoxFn handler) {
    PsxMessageBoxFn old = s_handler;
    s_handler = handler;
    return old;
}
