// Whose input the host's input devices read, as netplay (runtime/netplay) answers it. The netplay
// floor gives its filled table (netplay_floor_input) to the program's entry, which installs it;
// until then the defaults answer as a run without netplay: inactive, no local port.
#pragma once

struct NetplayInput {
    int (*netplay_active)() = [] { return 0; };
    int (*netplay_resimulating)() = [] { return 0; };
    int (*netplay_local_port)() = [] { return -1; };
    int (*netplay_input_player)() = [] { return 0; };
};

extern constinit NetplayInput g_netplay_input;

// The table in force. Read on every input poll: one load.
inline const NetplayInput& netplay_input() { return g_netplay_input; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void netplay_input_install(const NetplayInput& table);
