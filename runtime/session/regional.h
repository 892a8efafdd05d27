// Regional packages: several builds of this program side by side, one per regional edition of
// the disc. The package-wide catalogue "regional-launch.toml" says which disc image belongs to
// which executable (its back end); "europe-selection.toml" beside it remembers the last choice.
// At start-up the disc is identified against the catalogue and either kept here or handed to
// the sibling build as a new process.
//
// Main thread only. The state below is loaded once at start-up and read afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"

struct PsxExeDirQuery;

namespace HalcyneV4::regional {

struct Profile {
    std::string id;                 // boot serial as SYSTEM.CNF gives it
    std::string sha256;             // of the image file, 64 lower-case hex digits
    i64 size = 0;                   // of the image file, bytes
    std::filesystem::path backend;  // absolute, weakly canonical, inside the package
};

// Module state, constructed on first use.
std::vector<Profile>& profiles();
std::filesystem::path& root();          // folder of regional-launch.toml; empty: no catalogue
std::filesystem::path& self();          // this executable, weakly canonical
bool& disc_selection_locked();
std::string& selected_disc();           // a disc of this executable chosen at start-up
const Profile*& pending();              // a hand-off waiting for the launcher to end
std::string& pending_disc();
std::vector<std::string>& launch_flags();  // arguments passed on to a back end

// Finds "regional-launch.toml" in this executable's folder or up to three above it and loads it.
// No catalogue is no failure (the state stays empty); a bad one throws std::runtime_error with
// the first rule broken (or the TOML reader's own error). The query supplies this executable's
// path (the program uses the real one).
void load(const char* program_path);
void load(const char* program_path, const PsxExeDirQuery& query);

// The first profile whose serial, size and SHA-256 match the image the path mounts (and, with
// `backend_required`, whose back end exists), or null.
const Profile* identify(const std::filesystem::path& disc, bool backend_required);

// The launcher's disc choice: 0 no catalogue or this executable's disc (remembered), 1 another
// executable's (left pending for handoff), -1 unknown disc or failure (printed). Never throws.
int picked(const std::filesystem::path& disc);

// Writes europe-selection.toml (replaced whole); throws "Cannot save regional selection" or
// "Cannot commit regional selection".
void remember(const Profile& profile, const std::string& disc);

// The first step of the program: -1 to go on with normal start-up in this process (with
// selected_disc() set when the disc is this executable's), else the process exit code (a probe
// ran, or the disc was handed to a sibling build).
int startup(int argc, char** argv);
int startup(int argc, char** argv, const PsxExeDirQuery& query);

// Starts the profile's back end with "--disc", the disc and launch_flags(), not waited for, and
// remembers the choice: 0 started, 1 not. A failure to remember is thrown.
int spawn(const Profile& profile, const std::string& disc);

// Starts the pending back end: its spawn result, 1 when nothing is pending or on failure.
int handoff();

}  // namespace HalcyneV4::regional
