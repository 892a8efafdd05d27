// The netplay profile of a plugin that supports shared sessions: its title's rules (rollback,
// save states, display aspects, texture banks, state digest, settings and loading texts), the
// session's choices made against it, and the content identity peers compare. Without a
// registered profile every answer is the permissive default.
#pragma once

#include "psx_types.h"

// Owned by the plugin and kept by address. Optional texts may be null.
struct PSXModNetplayProfile {
    const char* id;       // required, non-empty
    const char* version;  // required, non-empty, under 64 characters
    i32 rollback_supported;
    i32 savestates_supported;
    i32 identity_flag;  // enters only the content identity
    u32 aspect_mask;    // bits 0..2: aspects 0, 1, 2 a session may choose
    const char* renderer_plugin;  // the aspect text: used for an aspect other than 0
    u32 (*state_digest)();
    i32 texture_banks_required;
    const char* settings_package;  // the settings pair: both or neither
    const char* settings_feature;
    const char* renderer_option;  // a second pair; needs the renderer plugin and the settings pair
    const char* renderer_option_value;
    const char* loading_package;  // the loading feature: all three or none, never with settings
    const char* loading_feature;
    const char* loading_plugin;
};

// 1 when the profile is valid and kept (or is the one already kept), else 0.
int psx_mod_register_netplay_profile(const PSXModNetplayProfile* profile);
const PSXModNetplayProfile* psx_mod_netplay_profile();  // null when none is registered
const char* psx_mod_netplay_version(const char* fallback);
int psx_mod_netplay_rollback_supported();
int psx_mod_netplay_savestates_supported();
void psx_mod_netplay_set_active(int active);
int psx_mod_netplay_is_active();
int psx_mod_netplay_set_aspect(int aspect);  // 1 accepted
int psx_mod_netplay_aspect();
void psx_mod_netplay_set_loading(int loading);
int psx_mod_netplay_loading();
int psx_mod_netplay_loading_feature(const char* package_id, const char* feature_id);
int psx_mod_netplay_has_state_digest();
u32 psx_mod_netplay_state_digest();
int psx_mod_netplay_requires_texture_banks();
int psx_mod_netplay_renderer_allowed(int renderer);
// 64 hex digits (stored in lower case) or the empty text (clears); 1 stored.
int psx_mod_netplay_set_options_identity(const char* text);
u32 psx_mod_netplay_session_id(u32 base);
// The content identity as 64 lowercase hex digits in `out` (65 bytes); 0 on refusal.
int psx_mod_netplay_content_identity(const char* plan_fingerprint, char* out);

// Forgets the registration and the session's choices (tests).
void psx_mod_netplay_reset_for_tests();
