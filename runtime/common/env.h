// Environment switches: each variable is read once, on first use, and cached for the run.
#pragma once

// How a variable's text is turned into a value. Most switches follow the leading-one rule;
// a few take words; the table in env.cpp names the exceptions.
enum class PsxEnvRule {
    LeadingOne,  // "1" or any text starting with '1' is on, "0" or a leading '0' is off
    Words,       // on/true/yes/1 and off/false/no/0, any case
    NotZero,     // the session's rule: any non-empty text is on unless it starts with '0'
};

// The value of a switch; `fallback` when unset, empty or not understood.
bool psx_env_flag(const char* name, bool fallback);
// A decimal (or 0x-prefixed hexadecimal) integer; `fallback` when unset or malformed.
long long psx_env_int(const char* name, long long fallback);
// The raw text, or null when unset. The pointer stays valid for the run.
const char* psx_env_str(const char* name);
// The text as the environment holds it now, past the cache, copied into out (cut to size);
// false when unset. For switches a user or test may change while the program runs.
bool psx_env_str_fresh(const char* name, char* out, unsigned long size);

// The parse rule a flag follows.
PsxEnvRule psx_env_rule(const char* name);
// Parses a flag's text by a rule: 1 on, 0 off, -1 not understood.
int psx_env_parse_flag(const char* text, PsxEnvRule rule);

// Forgets every cached value so tests can change the environment.
void psx_env_reset_for_tests();

// Removes a variable from the process environment, so that a child process or a later read no
// longer sees it; a pointer psx_env_str gave for it before is no longer valid.
void psx_env_remove(const char* name);

// Sets a variable in the process environment (overwriting) and in the cache, so that later reads
// through this helper and child processes both see the new text; a pointer psx_env_str gave for
// it before is no longer valid. False when the name is empty, holds '=', or the environment is
// full. Use it instead of setenv: the lock keeps it safe against the helper's other readers.
bool psx_env_set(const char* name, const char* value);

// A profile that writes variables before the program's first reads of them: a game plugin
// registers it from its constructor, and the start routine applies it before any setting is read.
using PsxEnvStartupProfile = bool (*)();
void psx_env_register_startup_profile(PsxEnvStartupProfile profile);
// Runs the registered profile once; later calls do nothing.
void psx_env_apply_startup_profile();
