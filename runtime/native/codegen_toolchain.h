// The portable toolchain of the code-generation host: finding, activating and checking a pack,
// installing one from a zip or a download, and the update check.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/native/codegen_host.h"

extern std::string g_toolchain_bin;  // the active pack's bin folder; empty: Debian's tools on PATH
extern std::string g_cmake;
extern std::string g_tc_repair_note;

// ---- Finding and activating ----
// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share); empty when neither is known.
std::string toolchain_data_home();
std::vector<std::string> collect_toolchain_cache_bases();
// Where packs are installed: the first cache base naming "corvath", else the first; empty: none.
std::string shared_toolchain_cache();
bool path_is_under_dir(const std::string& path, const std::string& folder);
bool pack_root_has_cmake_direct(const std::string& folder);
bool resolve_toolchain_bin_under(const std::string& folder, std::string* out);
bool unwrap_toolchain_pack_root(const std::string& folder, std::string* out);
bool resolve_toolchain_bin(std::string* out);
void activate_toolchain_path();
bool host_resolve_and_activate_toolchain();

// ---- Versions ----
// The "version" string of a pack's version file text; false when missing or empty.
bool read_pack_version_text(const std::string& text, std::string* out);
bool read_pack_version(const std::string& pack_root, std::string* out);
bool read_pack_version_limited(const std::string& pack_root, size_t limit, std::string* out);
int version_cmp(const char* a, const char* b);
bool toolchain_min_version_off();
int active_toolchain_meets_min();

// ---- Health ----
bool find_cmake();
bool cmake_path_runs(const std::string& cmake);
// The smoke test of a bin folder (the empty text: the tools on PATH); 1 when healthy.
int toolchain_bin_is_healthy(const std::string& bin);
int host_toolchain_is_ready();
const char* host_toolchain_repair_note();
bool path_is_toolchain_latest_leaf(const std::string& path);
void heal_broken_toolchain_pointers();
void discard_unhealthy_active_toolchain();
bool junction_dir(const std::string& link, const std::string& target);
void migrate_legacy_halcyne_toolchain();
int activate_installed_pack_root(const std::string& folder);

// ---- The interpreter ----
bool python_exe_under_py_root(const std::string& folder, std::string* out);
bool find_toolchain_python(std::string* out);
bool find_python();

// ---- Installation and updates ----
int host_ensure_toolchain_with_progress(int mode, const char* zip, char* message, size_t message_size,
                                        CodegenProgress progress, void* user);
int host_install_toolchain_from_zip(const char* zip, CodegenProgress progress, void* user, char* message,
                                    size_t message_size);
int host_download_and_install_toolchain(CodegenProgress progress, void* user, char* message,
                                        size_t message_size);
int host_toolchain_update_available(char* local, size_t local_size, char* remote, size_t remote_size);
int host_local_toolchain_version(char* out, size_t size);
int host_remote_toolchain_version(char* out, size_t size);
// The folder name a pack's version file text gives: unsafe characters become "_"; "offline"
// when there is no version or it is "latest".
std::string toolchain_pack_folder_name(const std::string& version_file_text);
// The release tag in a release answer: the "tag_name" member, else the text after
// "/releases/tag/"; false when none.
bool toolchain_release_tag(const std::string& answer, std::string* tag);
// A download address "URL#sha256=HEX": the address and the 64-digit digest; false otherwise.
bool toolchain_download_address(const std::string& text, std::string* url, std::string* sha256_hex);
