/*
 * Reads environment variables through one mutex-guarded cache and turns their text into flags,
 * integers or raw strings. The first lookup of a name stores its text, or the fact that it was
 * unset, and later lookups answer from that entry even if the environment changes. A flag is
 * parsed by the rule listed for its name in a table, else by the leading-one rule. Setting and
 * removing change the environment and the cache under the same lock, while the fresh read goes
 * past the cache.
 */
#include "runtime/common/env.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Ties a variable to its parse rule; names are compared exactly, case included.
struct EnvRuleEntry {
    const char* name;
    PsxEnvRule rule;
};

// Switches whose text is not read by the leading-one rule.
constexpr EnvRuleEntry k_env_rules[] = {
    // Precision overrides of the session's arming: any text but an empty one or a leading '0' is on.
    {"PSX_GEOMETRY_CORRECTION", PsxEnvRule::NotZero},
    {"PSX_PERSPECTIVE_TEXTURING", PsxEnvRule::NotZero},
    {"PSX_PGXP_CPU_MODE", PsxEnvRule::NotZero},
    {"PSX_PGXP_CULLING", PsxEnvRule::NotZero},
    // Session run modes and the netplay request.
    {"PSX_HEADLESS", PsxEnvRule::NotZero},
    {"PSX_HIDDEN_WINDOW", PsxEnvRule::NotZero},
    {"PSX_NETPLAY", PsxEnvRule::NotZero},
    {"PSX_NET_FORCE_TURN", PsxEnvRule::NotZero},
    {"PSX_NET_GUEST_MEMCARD", PsxEnvRule::NotZero},
    {"PSX_NET_HOST_SPECTATES", PsxEnvRule::NotZero},
    // Host audio mode and the host's diagnostic readouts.
    {"HALCYNE_AUDIO_LEGACY", PsxEnvRule::NotZero},
    {"PSX_RUNTIME_PERF_DIAG", PsxEnvRule::NotZero},
    // The shard loader's inventory print.
    {"PSX_OVERLAY_CACHE_INVENTORY", PsxEnvRule::NotZero},
    // The shard loader's start-up switches.
    {"PSX_OVERLAY_NATIVE_OFF", PsxEnvRule::NotZero},
    {"PSX_OVERLAY_IRQ_SUPPRESS", PsxEnvRule::NotZero},
    {"PSX_OVERLAY_IRQ_NO_CDROM", PsxEnvRule::NotZero},
    {"PSX_OVERLAY_IRQ_DEFER_CDROM", PsxEnvRule::NotZero},
    {"PSX_OVERLAY_IRQ_POST_PUMP", PsxEnvRule::NotZero},
    {"PSX_OVERLAY_DIFF", PsxEnvRule::NotZero},
    // The shard loader's fingerprint log, read on first use.
    {"PSX_OVERLAY_FP_LOG", PsxEnvRule::NotZero},
    {"PSX_FPS_TELEMETRY", PsxEnvRule::NotZero},
    {"PSX_NETPLAY_TIMING", PsxEnvRule::NotZero},
    // Rewind: on unless the text starts with '0'.
    {"PSX_REWIND", PsxEnvRule::NotZero},
};

std::mutex s_env_mutex;
// An entry holding nullopt means "looked up and unset", which differs from having no entry.
// std::less<> allows a search by string_view without building a string.
std::map<std::string, std::optional<std::string>, std::less<>> s_env_cache;

const std::optional<std::string>& cached(const char* name) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    auto it = s_env_cache.find(std::string_view(name));
    if (it == s_env_cache.end()) {
        // The text is copied while the lock is held, because a later setenv or unsetenv may
        // invalidate the pointer getenv returns.
        const char* v = std::getenv(name);
        it = s_env_cache.emplace(name, v ? std::optional<std::string>(v) : std::nullopt).first;
    }
    return it->second;  // map nodes never move: the reference stays valid
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

PsxEnvRule psx_env_rule(const char* name) {
    for (const auto& e : k_env_rules)
        if (std::strcmp(e.name, name) == 0) return e.rule;
    return PsxEnvRule::LeadingOne;
}

int psx_env_parse_flag(const char* text, PsxEnvRule rule) {
    // Empty text is -1 under each rule, so a variable set to "" gives the caller's fallback, and
    // t[0] below has a character to read.
    if (!text || !*text) return -1;
    std::string_view t(text);
    switch (rule) {
        case PsxEnvRule::LeadingOne:
            if (t[0] == '1') return 1;
            if (t[0] == '0') return 0;
            return -1;
        case PsxEnvRule::NotZero:
            // Only the first character counts: "0yes" is off, while "off" and " 0" are on.
            return t[0] == '0' ? 0 : 1;
        case PsxEnvRule::Words:
            for (const char* on : {"1", "on", "true", "yes"})
                if (equals_nocase(t, on)) return 1;
            for (const char* off : {"0", "off", "false", "no"})
                if (equals_nocase(t, off)) return 0;
            return -1;
    }
    return -1;
}

bool psx_env_flag(const char* name, bool fallback) {
    const auto& v = cached(name);
    if (!v) return fallback;
    int r = psx_env_parse_flag(v->c_str(), psx_env_rule(name));
    return r < 0 ? fallback : r == 1;
}

long long psx_env_int(const char* name, long long fallback) {
    const auto& v = cached(name);
    if (!v || v->empty()) return fallback;
    // Decimal, a leading zero included ("010" is ten); hexadecimal only after "0x".
    const char* p = v->c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The sign is skipped only to find the base prefix. strtoll starts again from the beginning of
    // the text, so "-0x10" is read in base 16 and gives -16.
    if (*p == '+' || *p == '-') ++p;
    const int base = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') ? 16 : 10;
    // strtoll returns a clamped limit on overflow and reports it through errno, so errno must be
    // zero beforehand for the check below to mean anything.
    errno = 0;
    char* end = nullptr;
    long long r = std::strtoll(v->c_str(), &end, base);
    if (errno != 0 || end == v->c_str()) return fallback;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Trailing spaces are accepted, but any other leftover rejects the whole text: "12 " is 12,
    // "12abc" is the fallback.
    return *end ? fallback : r;
}

const char* psx_env_str(const char* name) {
    const auto& v = cached(name);
    return v ? v->c_str() : nullptr;
}

bool psx_env_str_fresh(const char* name, char* out, unsigned long size) {
    std::lock_guard<std::mutex> lock(s_env_mutex);  // psx_env_remove may change the environment
    const char* v = std::getenv(name);
    if (out && size) {
        // One byte is kept for the terminator: with a size of 4, "0long" is copied as "0lo". An
        // unset variable leaves an empty string in the buffer.
        const size_t n = v ? std::min<size_t>(std::strlen(v), size - 1) : 0;
        if (n) std::memcpy(out, v, n);
        out[n] = '\0';
    }
    return v != nullptr;
}

void psx_env_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    s_env_cache.clear();
}

void psx_env_remove(const char* name) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    unsetenv(name);
    // Storing nullopt instead of erasing the entry keeps later cached lookups at "unset" without
    // asking the environment again.
    s_env_cache.insert_or_assign(std::string(name), std::nullopt);
}

bool psx_env_set(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=') || !value) return false;
    std::lock_guard<std::mutex> lock(s_env_mutex);
    // The cache is touched only after setenv succeeds, so on failure it keeps its earlier entry.
    if (setenv(name, value, 1) != 0) return false;
    s_env_cache.insert_or_assign(std::string(name), std::optional<std::string>(value));
    return true;
}

namespace {
PsxEnvStartupProfile s_startup_profile = nullptr;
bool s_startup_profile_applied = false;
}  // namespace

void psx_env_register_startup_profile(PsxEnvStartupProfile profile) { s_startup_profile = profile; }

void psx_env_apply_startup_profile() {
    if (s_startup_profile_applied || !s_startup_profile) return;
    // Marked before the call, so a profile that reaches this function again returns at once
    // instead of recursing. With nothing registered the mark stays clear, and a later registration
    // can still be applied.
    s_startup_profile_applied = true;
    s_startup_profile();
}
