/*
 * Holds the one registered netplay profile and the choices a session makes against it, all in
 * file-level state without locking. Registration validates the profile, keeps its address and
 * picks a starting aspect; the setters then accept only what the profile permits. From that state
 * come two values that let peers detect a mismatch: a 32-bit session id mixed from the version and
 * choices, and a SHA-256 content identity. The choices must be final before either is computed,
 * because later changes alter the results.
 */
#include "runtime/netplay/netplay_profile.h"

#include <cstdio>
#include <cstring>

#include "runtime/isa/digest.h"

namespace {

// Borrowed, not copied: the profile and its texts must outlive the registration. Null selects the
// defaults.
const PSXModNetplayProfile* title_profile = nullptr;
int profile_active = 0;
int profile_aspect = 0;
int profile_loading = 0;
// Holds 64 lowercase digits and a terminator; an empty text means no identity has been set.
char options_identity[65] = {};

bool given(const char* s) { return s != nullptr; }
bool text_ok(const char* s) { return s && *s; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both texts given and non-empty, or both absent; `present` tells which.
bool pair_ok(const char* a, const char* b, bool* present) {
    *present = given(a) || given(b);
    // Absent means null, not empty. A null beside a text fails, and so does an empty string beside
    // a text.
    return !*present || (text_ok(a) && text_ok(b));
}

bool valid(const PSXModNetplayProfile& p) {
    if (!text_ok(p.id) || !text_ok(p.version) || std::strlen(p.version) >= 64) return false;
    // Aspects stop at 2, so only mask values 0 to 7 have a meaning; this also lets the mask fit
    // the single byte hashed later.
    if (p.aspect_mask > 7) return false;
    if (given(p.renderer_plugin) && !*p.renderer_plugin) return false;
    bool settings = false, renderer_pair = false;
    if (!pair_ok(p.settings_package, p.settings_feature, &settings)) return false;
    if (!pair_ok(p.renderer_option, p.renderer_option_value, &renderer_pair)) return false;
    if (renderer_pair && (!given(p.renderer_plugin) || !settings)) return false;
    // The three booleans add up as integers, so a partial triple gives 1 or 2 and is refused.
    const int loading_given = given(p.loading_package) + given(p.loading_feature) + given(p.loading_plugin);
    if (loading_given != 0 && loading_given != 3) return false;
    if (loading_given == 3) {
        if (!text_ok(p.loading_package) || !text_ok(p.loading_feature) || !text_ok(p.loading_plugin)) return false;
        // Keeping settings and loading apart means the content identity hashes at most one of its
        // two optional blocks.
        if (settings) return false;
    }
    return true;
}

bool has_loading(const PSXModNetplayProfile& p) { return p.loading_package != nullptr; }
bool has_settings(const PSXModNetplayProfile& p) { return p.settings_package != nullptr; }

// The terminator is hashed as well, so "ab","c" and "a","bc" give different streams. Null and
// empty both contribute a single zero byte.
void hash_text(PsxSha256Context* ctx, const char* s) {
    if (!s) s = "";
    psx_sha256_update(ctx, s, std::strlen(s) + 1);
}

}  // namespace

int psx_mod_register_netplay_profile(const PSXModNetplayProfile* profile) {
    if (!profile || !valid(*profile)) return 0;
    // The first profile wins. Offering the same address again succeeds without disturbing the
    // chosen aspect; another address is refused even if its contents are equal.
    if (title_profile) return title_profile == profile ? 1 : 0;
    title_profile = profile;
    const u32 m = profile->aspect_mask;
    // Picks the lowest permitted aspect: mask 6 gives 1, mask 4 gives 2. An empty mask also gives
    // 0.
    profile_aspect = (m == 0 || (m & 1)) ? 0 : (m & 2) ? 1 : 2;
    return 1;
}

const PSXModNetplayProfile* psx_mod_netplay_profile() { return title_profile; }

const char* psx_mod_netplay_version(const char* fallback) { return title_profile ? title_profile->version : fallback; }

int psx_mod_netplay_rollback_supported() { return title_profile ? (title_profile->rollback_supported != 0) : 1; }

// The profile's save-state rule applies only while a session is active; the rollback rule above
// applies from registration on.
int psx_mod_netplay_savestates_supported() {
    return profile_active && title_profile ? (title_profile->savestates_supported != 0) : 1;
}

// Activating without a profile has no effect and is not remembered, so registration must come
// first.
void psx_mod_netplay_set_active(int active) { profile_active = active && title_profile ? 1 : 0; }
int psx_mod_netplay_is_active() { return profile_active; }

int psx_mod_netplay_set_aspect(int aspect) {
    // The range test comes before the shift, which would be undefined for a negative or too large
    // count. With an empty mask even aspect 0 is refused.
    if (!title_profile || aspect < 0 || aspect > 2 || !(title_profile->aspect_mask & (1u << aspect))) return 0;
    profile_aspect = aspect;
    return 1;
}
int psx_mod_netplay_aspect() { return profile_aspect; }

void psx_mod_netplay_set_loading(int loading) { profile_loading = loading ? 1 : 0; }
int psx_mod_netplay_loading() { return profile_loading; }

int psx_mod_netplay_loading_feature(const char* package_id, const char* feature_id) {
    if (!title_profile || !has_loading(*title_profile) || !package_id || !feature_id) return 0;
    return std::strcmp(title_profile->loading_package, package_id) == 0 &&
           std::strcmp(title_profile->loading_feature, feature_id) == 0;
}

int psx_mod_netplay_has_state_digest() { return profile_active && title_profile && title_profile->state_digest; }
u32 psx_mod_netplay_state_digest() { return psx_mod_netplay_has_state_digest() ? title_profile->state_digest() : 0; }

int psx_mod_netplay_requires_texture_banks() { return title_profile ? (title_profile->texture_banks_required != 0) : 0; }

int psx_mod_netplay_renderer_allowed(int renderer) {
    if (!title_profile || !title_profile->texture_banks_required) return 1;
    return renderer == 1;
}

// Clearing works without a profile, but storing digits needs one with a settings or loading block,
// since only those blocks hash this text. A refusal keeps the previous identity.
int psx_mod_netplay_set_options_identity(const char* text) {
    if (!text) return 0;
    if (!*text) {
        options_identity[0] = '\0';
        return 1;
    }
    if (std::strlen(text) != 64 || !title_profile) return 0;
    if (!has_settings(*title_profile) && !has_loading(*title_profile)) return 0;
    // All digits are checked before the first is stored, so a bad one cannot leave a half-replaced
    // identity.
    for (int i = 0; i < 64; ++i)
        if (!is_hex(text[i])) return 0;
    for (int i = 0; i < 64; ++i) options_identity[i] = lower(text[i]);
    options_identity[64] = '\0';
    return 1;
}

// Runs FNV-1a over the version, then mixes in the aspect and loading flag only if the profile uses
// them. XOR with the hash keeps equal bases equal for peers with the same version and choices.
// Without a profile the base passes through.
u32 psx_mod_netplay_session_id(u32 base) {
    if (!title_profile) return base;
    constexpr u32 prime = 0x01000193u;
    u32 h = 0x811C9DC5u;
    for (const char* p = title_profile->version; *p; ++p) h = (h ^ static_cast<u8>(*p)) * prime;
    if (title_profile->aspect_mask) h = (h ^ static_cast<u32>(profile_aspect)) * prime;
    if (has_loading(*title_profile)) h = (h ^ static_cast<u32>(profile_loading)) * prime;
    return base ^ h;
}

int psx_mod_netplay_content_identity(const char* plan_fingerprint, char* out) {
    if (!out) return 0;
    char fp[65] = {};
    if (plan_fingerprint) {
        const size_t n = std::strlen(plan_fingerprint);
        // The length is settled before copying: 64 digits fill the buffer up to its last byte,
        // which stays zero as the terminator.
        if (n != 0 && n != 64) return 0;
        for (size_t i = 0; i < n; ++i) {
            if (!is_hex(plan_fingerprint[i])) return 0;
            fp[i] = lower(plan_fingerprint[i]);
        }
    }
    // With no rules to mix in, the identity is the lowercased fingerprint itself, or an empty text
    // when none was given.
    if (!title_profile) {
        std::memcpy(out, fp, sizeof fp);
        return 1;
    }
    const PSXModNetplayProfile& p = *title_profile;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    hash_text(&ctx, "psx-trusted-netplay-profile-v1");
    hash_text(&ctx, fp);
    hash_text(&ctx, p.id);
    hash_text(&ctx, p.version);
    const u8 mask = static_cast<u8>(p.aspect_mask);
    // The order and width of these bytes are part of the identity; changing either makes peers
    // disagree.
    const u8 flags[6] = {mask,
                         static_cast<u8>(mask ? profile_aspect : 0),
                         static_cast<u8>(p.rollback_supported != 0),
                         static_cast<u8>(p.savestates_supported != 0),
                         static_cast<u8>(p.identity_flag != 0),
                         static_cast<u8>(p.texture_banks_required != 0)};
    psx_sha256_update(&ctx, flags, sizeof flags);
    // Aspect 0 does not use the aspect text, so an empty one stands in for it.
    hash_text(&ctx, profile_aspect == 0 ? "" : p.renderer_plugin);
    if (has_settings(p)) {
        hash_text(&ctx, p.settings_package);
        hash_text(&ctx, p.settings_feature);
        hash_text(&ctx, options_identity);
        hash_text(&ctx, p.renderer_plugin);
        hash_text(&ctx, p.renderer_option);
        hash_text(&ctx, p.renderer_option_value);
    }
    if (has_loading(p)) {
        const u8 loading = profile_loading ? 1 : 0;
        psx_sha256_update(&ctx, &loading, 1);
        hash_text(&ctx, p.loading_package);
        hash_text(&ctx, p.loading_feature);
        hash_text(&ctx, p.loading_plugin);
        hash_text(&ctx, options_identity);
    }
    u8 digest[32];
    psx_sha256_final(&ctx, digest);
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // lands at out[64].
    for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return 1;
}

void psx_mod_netplay_reset_for_tests() {
    title_profile = nullptr;
    profile_active = profile_aspect = profile_loading = 0;
    options_identity[0] = '\0';
}
