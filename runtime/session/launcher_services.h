// Services of other subsystems that the launcher hand-off and its callbacks call (the lobby
// client, the code pipeline's set-up, the mod runtime's lobby view, the host volume). Until their
// owners exist, the placeholders in launcher_defaults.cpp stand in: no lobby, no generate or
// rebuild job, nothing to relaunch.
#pragma once

#include "psx_types.h"

struct RecompLauncherCGameInfo;

// ---- Lobby client ----
struct PsxLobbyJoinInfo {
    i32 present;
    i32 valid;
    i32 relay_hub;
};
// 1 with the record filled (zeroed by the stub client).
int psx_lobby_join_info(PsxLobbyJoinInfo* out);
void psx_lobby_set_disc_fp(const char* fingerprint);

// ---- Code pipeline ----
// May install the generate/rebuild job slots in the description; 1 when it did.
int psx_game_codegen_setup_apply(RecompLauncherCGameInfo* game);
// Starts the rebuilt executable with the disc and ends this process; returns only on failure.
void psx_game_codegen_relaunch_or_exit(const char* disc);

// ---- Mod runtime ----
namespace HalcyneV4 {
void mod_runtime_set_netplay_lobby_view(bool on);
}

// ---- Host volume (0..100) ----
void host_volume_set(int volume);
