// PLACEHOLDER until the environment helper exists: reads the variable on every call, no cache,
// no per-variable table. The real helper replaces these lines and deletes this file.
#include <cstdlib>

#include "runtime/core/env.h"

const char* psx_env_str(const char* name) { return name ? std::getenv(name) : nullptr; }
bool psx_env_flag(const char* name, bool fallback) {
    const char* v = psx_env_str(name);
    if (!v) return fallback;
    return v[0] == '1';
}
long long psx_env_int(const char* name, long long fallback) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return fallback;
    char* endp = nullptr;
    long long n = std::strtoll(v, &endp, 10);
    return (endp && *endp == '\0') ? n : fallback;
}
