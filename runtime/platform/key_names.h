// The text the binding files keep for a keyboard key, and the key a text names: SDL's name of the
// scancode where that name reads back as the same key and holds no comma (a file may list two
// keys split by one), else "Scancode <n>", so every key the host can report survives a restart.
// Shared by the game's and the launcher's binding stores.
#pragma once

#include <SDL_keyboard.h>

#include <cstring>
#include <string>

#include "psx_types.h"

// The text of scancode `code` (1 .. SDL_NUM_SCANCODES - 1); empty for any other code. `comma_ok`:
// for files whose values hold one key each, where a name with a comma reads back whole.
inline std::string psx_key_text(i32 code, bool comma_ok = false) {
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return {};
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    // Some keys have no name, some share one (the second Return): those are kept by number.
    if (name && *name && (comma_ok || !std::strchr(name, ',')) &&
        SDL_GetScancodeFromName(name) == static_cast<SDL_Scancode>(code))
        return name;
    return "Scancode " + std::to_string(code);
}

// The scancode a text names (SDL's name in any case, or "Scancode <n>"); 0 when neither.
inline i32 psx_key_code(const char* text) {
    if (!text || !*text) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(text);
    if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<i32>(sc);
    const size_t n = 9;  // "Scancode "
    if (SDL_strncasecmp(text, "Scancode ", n) != 0 || !text[n]) return 0;
    i32 code = 0;
    for (const char* p = text + n; *p; ++p) {
        if (*p < '0' || *p > '9' || code >= SDL_NUM_SCANCODES) return 0;
        code = code * 10 + (*p - '0');
    }
    return code > 0 && code < SDL_NUM_SCANCODES ? code : 0;
}
