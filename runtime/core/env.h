// Environment switches, each read once and cached.
#pragma once

bool psx_env_flag(const char* name, bool fallback);
long long psx_env_int(const char* name, long long fallback);
const char* psx_env_str(const char* name);
