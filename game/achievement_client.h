// The achievement host client: announces the game to the achievement host process over a local
// socket named by RL_SESSION, takes its achievement, leaderboard and rich-presence definitions,
// evaluates them each frame against guest memory and reports back, one JSON object per line.
// Without a host it stays silent and evaluation still runs. Every call is made on the emulation
// thread.
#pragma once

#include "psx_types.h"

// Reads `count` bytes of guest memory at `address`: the bytes read, 0 on failure.
using RlAchReadMemory = u32 (*)(u32 address, u8* buffer, u32 count, void* user);
using RlAchUnlockCallback = void (*)(u32 id, void* user);

void rl_ach_set_info(const char* game_id, const char* version);
// 1 when connected to the host.
int rl_ach_init(const char* console, RlAchReadMemory read_memory, void* user);
void rl_ach_frame();
void rl_ach_event(const char* name);
void rl_ach_save_loaded();
void rl_ach_casual(const char* reason);

void rl_ach_lboard(u32 id, i32 value);
void rl_ach_presence(const char* text);
void rl_ach_native_define(u32 id, const char* title, const char* description, i32 gamerscore);
void rl_ach_native(u32 id);
void rl_ach_native_earlier(u32 id);
void rl_ach_on_unlock(RlAchUnlockCallback callback, void* user);
int rl_ach_quiet_toasts();
int rl_ach_connected();
// The active achievement count after loading the text as a "list" message; 0 when it does not
// parse.
int rl_ach_load_list(const char* json);
void rl_ach_shutdown();
