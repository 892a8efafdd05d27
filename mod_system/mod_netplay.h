// The mod content of a shared session: the four netplay commits (title profile, negotiated with
// the host's offer, direct, own view), the vanilla reset they all start from, the portable plan
// fingerprint machines compare, and the return to the player's own catalog afterwards.
#pragma once

#include <filesystem>
#include <string>

struct PsxLobbyMatchCaps;

namespace HalcyneV4 {

// Back to a vanilla runtime; always 1.
int mod_runtime_clear_for_netplay(std::string* error);
bool mod_runtime_commit_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path& disc, std::string& error);
// The title and negotiated commits against a given lobby offer (null: none).
bool commit_netplay_with_offer(const std::filesystem::path& disc, std::string& error, const PsxLobbyMatchCaps* offer);
bool commit_for_netplay_with_offer(const std::filesystem::path& disc, std::string& error,
                                   const PsxLobbyMatchCaps* offer);
// Keeps only the features that change this player's view (with `host_only_only`, only the
// host-only ones among them); the session stays vanilla when none is left.
void commit_netplay_own_features(const std::filesystem::path& disc, std::string* error, bool host_only_only);

// The plan re-resolved from the catalog for the disc: 64 hex digits, or empty when it is not
// fully verified.
std::string mod_runtime_plan_fingerprint_portable(const std::filesystem::path& disc, std::string* error);
std::string mod_runtime_plan_fingerprint_portable();
// True when no session fingerprint is set or the local plan matches it.
bool mod_runtime_verify_session_plan_fp(std::string* error);
void mod_runtime_end_netplay();

void mod_runtime_set_netplay_lobby_view(bool on);
bool mod_runtime_netplay_lobby_view();
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();
bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature);
bool mod_runtime_netplay_input_active();
bool mod_runtime_netplay_view_active();

}  // namespace HalcyneV4
