// Which disc image a run mounts: the command line, the configured path, "disc.cfg" or the
// open-file prompt, in that order; each choice is turned into the image the drive mounts (a
// track file becomes its cue sheet) and checked against the required original and the game's
// identity. Also the small disc helpers of the launch code: expected serials, region labels,
// roster positions and the path a mod's derived disc replaces.
//
// Main thread only; paths are host paths, texts UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Refuse, instead of warn about, an image whose identity cannot be confirmed (game.toml's
// "strict_disc_id"). g_disc_failure_code (session_state.h) keeps the last refusal: 4 none,
// 5 image not found or not openable, 6 content, layout or identity refused.
extern bool g_strict_disc_id;

struct DiscImageCheck {
    bool opened = false;        // the image could be opened and read
    bool header_found = false;  // it has an ISO9660 header
    bool serial_ok = false;     // the boot serial is the expected one (true when none is expected)
    std::string message;        // what is wrong, for the user; empty when nothing is
};

// The validated mount path of the run's disc, or empty (the caller exits with
// g_disc_failure_code). A command-line disc that is refused ends the search.
std::filesystem::path resolve_disc_for_runtime(const std::filesystem::path& configured, const char* command_line,
                                               const std::string& expected_serial, const char* argv0);
std::filesystem::path resolve_disc_for_runtime_in(const std::filesystem::path& exe_dir,
                                                  const std::filesystem::path& configured, const char* command_line,
                                                  const std::string& expected_serial);

// Runs the required-content check and the identity check, shows warnings and sets
// g_disc_failure_code. True when the disc may be used.
// `given`, when not empty, is the file the player named before `path` was resolved from it: a
// refusal names it (and why another file was tried).
bool validate_disc_for_launch(const std::filesystem::path& path, const std::string& expected_serial,
                              const std::filesystem::path& given = {});
DiscImageCheck validate_disc_image(const std::filesystem::path& path, const std::string& expected_serial);

// Why the image's files are shorter than the disc they describe: a track file that is empty,
// ends inside a sector or before a track its cue sheet places in it, or a data track that holds
// fewer sectors than its ISO9660 volume spans. Empty when the files hold the whole disc (and for
// images whose size is not checked here: CHD and other containers keep their own table).
std::string disc_image_cut_short(const std::filesystem::path& image);

// Why the path (links followed) cannot be read as a disc at all: a folder, a device, a pipe or a
// socket, or a cue sheet naming one as a track file. Empty for regular files and missing ones.
// Nothing is opened but a cue sheet.
std::string disc_path_not_a_file(const std::filesystem::path& path);

// Why a file given as a disc image is none at all: a file read raw (not a cue sheet or a CHD)
// that has no ISO9660 volume and is empty or not a whole number of CD sectors, as a text file
// is. Empty for anything that may be an image (an unidentified one is judged by its header).
std::string disc_file_not_an_image(const std::filesystem::path& image);

// The text the user is shown for a disc that cannot be used, with its title ("Disc Image Not
// Found", "Wrong Disc Image", or with `strict` off "Disc Image Warning" for a disc that is only
// unidentified); empty texts when the disc is usable.
struct DiscRefusal {
    std::string title;
    std::string text;
};
DiscRefusal disc_refusal_for_launch(const std::filesystem::path& path, const DiscImageCheck& check, bool strict);
// The same for the disc resolved from the file `given`: when the resolution fell back to another
// file (a cue sheet that cannot be mounted and its data file or a sibling image), the text says so
// and its selected path is the file given.
DiscRefusal disc_refusal_for_given(const std::filesystem::path& given, const std::filesystem::path& path,
                                   const DiscImageCheck& check, bool strict);

// With g_disc_serials empty, `default_serial`; else the serial listed for the path's upper-cased
// stem, or "" (no comparison) when it is not listed.
std::string expected_serial_for_disc(const std::filesystem::path& path, const std::string& default_serial);

// "(USA)", "(Europe)", "(Japan)" or "" from a serial's first characters.
std::string region_label_from_serial(const std::string& serial);

// The image the drive mounts for a chosen path.
std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path& path);
// A remembered disc path resolved against `base` and normalised; empty for an empty one.
std::filesystem::path resolve_persisted_disc_path(const std::filesystem::path& stored, const std::filesystem::path& base);

// The path the CD-ROM drive mounts: a mod's derived disc when one is in use, else `stock`.
std::string session_disc_path(const std::filesystem::path& stock);

// 0-based index of the roster entry with the path's stem (compared upper-cased), or -1.
int roster_index_for_disc(const std::vector<std::filesystem::path>& roster, const std::filesystem::path& path);
// The disc for a 1-based roster selection; the current path wins when it is the same disc.
std::filesystem::path resolve_selected_disc(const std::vector<std::filesystem::path>& roster, int selection,
                                            const std::filesystem::path& current);
