// Whether a disc image is the dump this build was generated from: its content digest (SHA-256)
// and track-layout fingerprint against the lists of game.toml; the disc a shared session would
// announce; and the text-image guard that tells the execution core which boot-executable bytes
// the generated code was made from.
//
// The digest functions keep no state but a digest cache behind a lock, so the mod runtime may
// call them from any thread; the rest is main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "psx_types.h"
#include "runtime/cdrom/disc_identity.h"

namespace HalcyneV4 {

// Required content digests and TOC fingerprints (64 lower-case hex digits each); start-up fills
// them from game.toml's "required_disc_sha256" and "required_disc_fps", then they are only read.
std::vector<std::string>& required_disc_sha256();
std::vector<std::string>& required_disc_fps();

// The SHA-256 (lower-case hex) of a disc image's content: the raw sectors of a CHD, else the
// bytes of the data file the path resolves to. False with one of four error texts. `digest` is
// cleared first; an empty path gives true with an empty digest.
bool disc_content_sha256(const std::filesystem::path& path, std::string& digest, std::string* error);

// True when the image satisfies every non-empty list (the layout is checked first, so an image
// of the wrong layout is refused unread); false with a user-facing text otherwise.
bool required_disc_content_matches(const std::filesystem::path& path, const std::vector<std::string>& sha256_list,
                                   std::string* error, const std::vector<std::string>& fingerprint_list);
// The same against the session's required lists.
bool required_original_disc_matches(const std::filesystem::path& path, std::string* error);

// SHA-256 (lower-case hex) of one file, hashed once per run for each path, size and modification
// time. False when the file cannot be opened (`*result` 1) or read to its end (2).
bool cached_file_sha256(const std::filesystem::path& path, std::string& digest, int* result);
// How many digests were computed by reading an image (not answered from the cache).
u64 disc_digest_reads();

}  // namespace HalcyneV4

// The disc expectation of a shared session (from game.toml's netplay section), and each listed
// disc's own TOC fingerprint by upper-cased file stem (g_disc_netplay_fps, session_state.h).
// The expectation's fingerprint points into storage that lives for the run.
extern HalcyneV4::NetplayDiscExpect g_netplay_disc_expect;

// The session expectation, with the disc's own fingerprint when one is listed for its stem.
HalcyneV4::NetplayDiscExpect netplay_expect_for_disc(const std::filesystem::path& path);

// Hands the execution core the boot executable's bytes after its 2,048-byte header as the
// reference for native code, loaded at `load_address`: from the local executable when it has
// more than a header, else from the disc (the same file name, or SYSTEM.CNF's boot file). Prints
// what was armed, or a warning when nothing could be. At most RAM size bytes are taken.
void arm_text_image_guard(const std::string& local_exe, u32 load_address, const std::string& disc_path);

// The entry PC and load address in the header of the boot executable SYSTEM.CNF names on the
// disc; false when the disc, SYSTEM.CNF, the file or its "PS-X EXE" header cannot be read.
bool disc_boot_exe_header(const std::string& disc_path, u32* entry_pc, u32* load_address);
// (The loaded image of that boot executable, which the game's digest table is made from:
// disc_boot_exe_image, psx_game_services.h.)
// Whether the disc's boot executable is the game's, the one the generated game code was made
// from (its code ranges compared); false when it cannot be read.
bool disc_boots_generated_game(const std::string& disc_path);
// Its entry PC alone; 0 when it cannot be read.
u32 disc_boot_entry_pc(const std::string& disc_path);
// The name of the boot file SYSTEM.CNF names (e.g. "DEMO.EXE"); empty when it cannot be read.
std::string disc_boot_exe_name(const std::string& disc_path);

// Whether game.toml's program (its entry PC and load address, 0 when not given) is the one the
// disc boots: a disc of its own list, or one whose boot executable has that entry and load
// address. A disc without a readable boot executable keeps the configuration: nothing there says
// it holds another program.
bool game_config_fits_disc(u32 entry_pc, u32 load_address, const std::vector<std::filesystem::path>& discs,
                           const std::string& disc_path);
