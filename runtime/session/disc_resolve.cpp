/*
 * Decides which disc image a run uses and whether that image may be started. A candidate comes
 * from the command line, the configuration, the remembered path or the file picker, is normalized
 * to the file to mount, and goes through validate_disc_for_launch. That function runs its checks
 * from cheap to costly: file kind, truncation, sector size, required content, then header and
 * serial. A refusal is shown or printed and leaves its reason in g_disc_failure_code. The
 * remaining functions word the refusals and match discs to serials and roster entries by
 * upper-cased file stem, so folder, extension and letter case do not count.
 */
#include "runtime/session/disc_resolve.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "runtime/cdrom/cue_sheet.h"
#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/common/host_paths.h"
#include "runtime/host/mod_services.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

namespace fs = std::filesystem;

// When set, a disc with no readable header or the wrong serial is refused; otherwise the player is
// warned and the run goes on.
bool g_strict_disc_id = false;

namespace {

// Pairs of label and pattern, each ended by a null character. The literal's own terminator adds
// the second null that closes the list, so the last explicit one must stay.
constexpr char k_disc_filters[] =
    "PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)\0*.cue;*.bin;*.img;*.iso;*.car;*.chd\0"
    "All Files (*.*)\0*.*\0";

// The error code overload does not throw; a path that cannot be examined counts as absent.
bool exists_any(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

std::string upper_stem(const fs::path& p) { return uppercase_ascii(p.stem().string()); }

// `given` is the path as the player typed it, kept so that a refusal can name it beside the
// resolved one.
fs::path accepted_or_empty(const fs::path& p, const std::string& serial, const fs::path& given) {
    return validate_disc_for_launch(p, serial, given) ? p : fs::path();
}

// ---- Whether an image's files hold the disc they describe ----

constexpr u64 k_pvd_sector = 16;

std::optional<u64> file_bytes(const fs::path& p) {
    std::error_code ec;
    const u64 n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return n;
}

// The sector count of the ISO9660 volume whose first sector starts at byte `base` of the file,
// with sectors of `sector_size` bytes carrying their user data at `user_offset`.
std::optional<u64> volume_sectors(const fs::path& file, u64 base, u64 sector_size, u64 user_offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The volume size is stored in bytes 80 to 87 of the descriptor, so 88 bytes are just enough.
    u8 pvd[88] = {};
    // For a raw Mode 2 image with base 0 this is 16 * 2352 + 24 = 37656.
    in.seekg(static_cast<std::streamoff>(base + k_pvd_sector * sector_size + user_offset));
    in.read(reinterpret_cast<char*>(pvd), sizeof pvd);
    if (in.gcount() != static_cast<std::streamsize>(sizeof pvd)) return std::nullopt;
    if (!PS1::iso_is_primary_volume_descriptor(pvd)) return std::nullopt;
    return PS1::iso_volume_block_count(pvd);
}

// A 2,352-byte sector has 16 bytes of sync and header before Mode 1 data, and 8 more of subheader
// in Mode 2. A 2,336-byte sector keeps only the subheader, and a 2,048-byte one is all data.
u64 user_offset_of(u64 sector_size, bool mode1) {
    if (sector_size == 2352) return mode1 ? 16 : 24;
    if (sector_size == 2336) return 8;
    return 0;
}

std::string sectors_text(u64 n) { return std::to_string(n) + (n == 1 ? " sector" : " sectors"); }

// Returns the first sign of truncation as a sentence, or an empty string. A sheet that cannot be
// parsed and files that are missing are passed over here, so an empty result does not mean the
// image is usable.
std::string cue_cut_short(const fs::path& cue) {
    const HalcyneV4::CueSheet sheet = HalcyneV4::parse_cue_sheet(cue);
    if (!sheet.ok) return {};
    for (size_t f = 0; f < sheet.files.size(); ++f) {
        const HalcyneV4::CueFileRef& ref = sheet.files[f];
        if (!ref.exists) continue;
        const std::optional<u64> bytes = file_bytes(ref.path);
        if (!bytes) continue;
        const std::string name = "\"" + ref.name + "\"";
        // Pointers into sheet.tracks, which stays unchanged while they are used.
        std::vector<const HalcyneV4::CueTrack*> tracks;
        for (const HalcyneV4::CueTrack& t : sheet.tracks)
            if (t.file == f && t.sector_size > 0) tracks.push_back(&t);
        if (tracks.empty()) continue;
        // Must come before the remainder test: zero bytes divide evenly and would pass it.
        if (*bytes == 0) return "The track file " + name + " is empty: the image is cut short.";
        const u64 size = static_cast<u64>(tracks.front()->sector_size);
        if (*bytes % size != 0)
            return "The track file " + name + " ends inside a sector: the image is cut short.";
        const u64 held = *bytes / size;
        for (size_t i = 0; i < tracks.size(); ++i) {
            const HalcyneV4::CueTrack& t = *tracks[i];
            // A negative index 1 is treated as sector 0, before the conversion to unsigned could
            // turn it into a huge number.
            const u64 start = static_cast<u64>(t.index1 < 0 ? 0 : t.index1);
            if (start >= held)
                return "The cue sheet starts track " + std::to_string(t.number) + " at sector " + std::to_string(start) +
                       " of " + name + ", which holds " + sectors_text(held) + ": the image is cut short.";
            // Audio tracks carry no file system whose size could be compared; having a start
            // inside the file is enough.
            if (t.audio) continue;
            // The data track ends where the next track of the file begins, else with the file.
            u64 end = held;
            if (i + 1 < tracks.size()) {
                const HalcyneV4::CueTrack& next = *tracks[i + 1];
                // The next track's pregap (index 0) already belongs to it. With 1,000 sectors in
                // the file and an audio track whose index 0 is at 700, a data track starting at 0
                // holds 700 sectors, not 1,000.
                end = next.has_index0 ? next.index0 : static_cast<u64>(next.index1 < 0 ? 0 : next.index1);
            }
            const std::optional<u64> volume =
                volume_sectors(ref.path, start * size, size, user_offset_of(size, t.mode1));
            // The test end > start keeps the unsigned subtraction from wrapping when the sheet
            // lists its tracks out of order.
            if (volume && end > start && end - start < *volume)
                return "Track " + std::to_string(t.number) + " in " + name + " holds " + sectors_text(end - start) +
                       ", but its file system spans " + sectors_text(*volume) + ": the image is cut short.";
        }
    }
    return {};
}

// With no cue sheet the sector layout is found by trial: raw Mode 2, raw Mode 1, then plain
// 2,048-byte sectors. The first layout with a volume descriptor at sector 16 decides, and none at
// all gives no complaint.
std::string raw_cut_short(const fs::path& image) {
    const std::optional<u64> bytes = file_bytes(image);
    if (!bytes || *bytes == 0) return {};
    struct Layout {
        u64 size, offset;
    };
    for (const Layout l : {Layout{2352, 24}, Layout{2352, 16}, Layout{2048, 0}}) {
        const std::optional<u64> volume = volume_sectors(image, 0, l.size, l.offset);
        if (!volume) continue;
        // Rounds down, so a partly written last sector does not count as held.
        const u64 held = *bytes / l.size;
        if (held < *volume)
            return "\"" + image.filename().string() + "\" holds " + sectors_text(held) + ", but its file system spans " +
                   sectors_text(*volume) + ": the image is cut short.";
        return {};
    }
    return {};
}

}  // namespace

namespace {

// What the entry at `p` (links followed) is when it is no file: "a folder", "a device", "a pipe",
// "a socket"; empty for a regular file and for one that is not there.
const char* not_a_file_kind(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // An entry that is missing or cannot be examined is not reported here; the later checks deal
    // with it.
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return nullptr;
    if (fs::is_directory(st)) return "a folder";
    if (fs::is_fifo(st)) return "a pipe";
    if (fs::is_socket(st)) return "a socket";
    return "a device";
}

}  // namespace

// Gives the sentence for the player, or an empty string when the path and the files its cue sheet
// names are regular files or do not exist.
std::string disc_path_not_a_file(const fs::path& path) {
    if (const char* kind = not_a_file_kind(path)) {
        const std::string name = "\"" + path.filename().string() + "\"";
        // A folder opens as a stream on this system and would read as a disc without a header.
        if (std::strcmp(kind, "a folder") == 0)
            return name + " is a folder, not a disc image: choose the .cue, .chd, .iso or .bin file inside it.";
        return name + " is " + kind + ", not a disc image: choose the .cue, .chd, .iso or .bin file of the disc.";
    }
    if (!HalcyneV4::path_has_extension_ci(path, ".cue")) return {};
    // The files a cue sheet names are read as the disc too.
    const HalcyneV4::CueSheet sheet = HalcyneV4::parse_cue_sheet(path);
    for (const HalcyneV4::CueFileRef& ref : sheet.files) {
        if (!ref.exists) continue;
        if (const char* kind = not_a_file_kind(ref.path))
            return "The track file \"" + ref.name + "\" is " + kind + ", not a disc image file.";
    }
    return {};
}

// Catches files that are no image at all, such as a text file of 5,000 bytes: it divides by none
// of the sector sizes and ends before sector 16, so no volume is found. Cue sheets and CHDs are
// exempt because their own size says nothing about sectors.
std::string disc_file_not_an_image(const fs::path& image) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) return {};
    if (HalcyneV4::path_has_extension_ci(image, ".cue") || HalcyneV4::path_has_extension_ci(image, ".chd")) return {};
    const std::optional<u64> bytes = file_bytes(image);
    if (!bytes) return {};
    const std::string name = "\"" + image.filename().string() + "\"";
    // Has to precede the test for whole sectors, which a size of 0 would satisfy.
    if (*bytes == 0) return name + " is empty: it is not a disc image.";
    // Whole sectors are taken at once; only a cut file has its volume looked for.
    if (*bytes % 2352 == 0 || *bytes % 2048 == 0 || *bytes % 2336 == 0) return {};
    // A damaged image with a few bytes missing or added at its end still shows its volume
    // descriptor, and is let through here.
    for (const u64 size : {u64{2352}, u64{2336}, u64{2048}}) {
        if (volume_sectors(image, 0, size, user_offset_of(size, false)) ||
            volume_sectors(image, 0, size, user_offset_of(size, true)))
            return {};
    }
    return name + " is not a disc image: its " + std::to_string(*bytes) +
           " bytes are not a whole number of CD sectors (2,352 or 2,048 bytes each) and hold no ISO9660 volume.";
}

fs::path resolve_disc_for_runtime(const fs::path& configured, const char* command_line, const std::string& expected_serial,
                                  const char* argv0) {
    return resolve_disc_for_runtime_in(exe_dir_from_argv(argv0), configured, command_line, expected_serial);
}

// Tries the sources in a fixed order. A disc on the command line is final: if it is refused the
// result is empty and nothing else is tried. A refused configured or remembered disc falls through
// to the next source, and an empty result from the end means the picker gave no file.
fs::path resolve_disc_for_runtime_in(const fs::path& exe_dir, const fs::path& configured, const char* command_line,
                                     const std::string& expected_serial) {
    if (command_line && *command_line)
        return accepted_or_empty(normalize_disc_path_for_launch(command_line), expected_serial, command_line);

    if (!configured.empty()) {
        fs::path c = configured;
        if (!HalcyneV4::host_path_is_absolute(c)) {
            // A relative path that is found nowhere is kept as it stands, and the existence test
            // below then drops it.
            fs::path found = resolve_existing_runtime_path_in(exe_dir, c.string().c_str());
            if (!found.empty()) c = found;
        }
        c = normalize_disc_path_for_launch(c);
        // Testing for existence first lets a missing file pass on to the next source without a
        // warning to the player.
        if (exists_any(c) && validate_disc_for_launch(c, expected_serial)) return c;
    }

    fs::path remembered = resolve_persisted_disc_path(read_cached_path_in(exe_dir, "disc.cfg"), exe_dir);
    if (exists_any(remembered) && validate_disc_for_launch(remembered, expected_serial)) return remembered;

    const std::string title =
        "Select " + s_picker_game_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
    // A refused choice opens the picker again, after the refusal has been reported.
    for (;;) {
        fs::path chosen;
        if (!pick_runtime_file(title.c_str(), k_disc_filters, chosen, "--disc")) return {};
        // Saved before normalizing, since the mounted file may be another one than the player
        // picked and the refusal should name both.
        const fs::path given = chosen;
        chosen = normalize_disc_path_for_launch(chosen);
        if (validate_disc_for_launch(chosen, expected_serial, given)) {
            // Only an accepted choice from the picker is remembered, in its normalized form; discs
            // from the command line or the configuration leave disc.cfg alone.
            write_cached_path_in(exe_dir, "disc.cfg", chosen);
            return chosen;
        }
    }
}

// True means the disc may be started, possibly after a warning. The failure code is reset to 4 on
// entry and replaced on each refusal: 5 for a path that is no file or could not be opened, 6 for
// an image that was rejected. After a true result the code has no meaning.
bool validate_disc_for_launch(const fs::path& path, const std::string& expected_serial, const fs::path& given) {
    g_disc_failure_code = 4;
    // A folder, a device or a pipe is refused before any check reads it: a device's bytes never
    // end and a pipe's opening waits for a writer.
    if (const std::string not_a_file = disc_path_not_a_file(path); !not_a_file.empty()) {
        DiscImageCheck check;
        check.message = not_a_file;
        const DiscRefusal refusal = given.empty() ? disc_refusal_for_launch(path, check, g_strict_disc_id)
                                                  : disc_refusal_for_given(given, path, check, g_strict_disc_id);
        launcher_warning(refusal.title.c_str(), refusal.text.c_str());
        g_disc_failure_code = 5;
        return false;
    }
    // An image cut short passes the header checks but cannot boot: refused as the launcher does.
    if (const std::string cut = disc_image_cut_short(path); !cut.empty()) {
        std::fprintf(stderr, "halcyne: %s\n", cut.c_str());
        g_disc_failure_code = 6;
        return false;
    }
    // Nor does a file that is no disc image at all (a text file): refused before anything starts.
    if (const std::string none = disc_file_not_an_image(path); !none.empty()) {
        launcher_warning("Not a Disc Image", (none + "\n\nSelected path:\n" + path.string()).c_str());
        g_disc_failure_code = 6;
        return false;
    }
    std::string error;
    // Passes at once when both lists are empty. Otherwise it may read the whole image, which is
    // why it stands after the cheaper checks.
    if (!HalcyneV4::required_disc_content_matches(path, HalcyneV4::required_disc_sha256(), &error,
                                                  HalcyneV4::required_disc_fps())) {
        std::fprintf(stderr, "halcyne: %s\n", error.c_str());
        g_disc_failure_code = 6;
        return false;
    }
    const DiscImageCheck check = validate_disc_image(path, expected_serial);
    const DiscRefusal refusal = given.empty() ? disc_refusal_for_launch(path, check, g_strict_disc_id)
                                              : disc_refusal_for_given(given, path, check, g_strict_disc_id);
    // An empty title stands for no objection; the structure has no separate flag.
    if (refusal.title.empty()) return true;
    launcher_warning(refusal.title.c_str(), refusal.text.c_str());
    // A disc that could not be opened is refused in either mode, while a doubtful header or serial
    // stops the run only in strict mode.
    if (!check.opened) {
        g_disc_failure_code = 5;
        return false;
    }
    if (g_strict_disc_id) {
        g_disc_failure_code = 6;
        return false;
    }
    return true;
}

// Chooses wording only and shows nothing. Opening is judged first, because the header and serial
// results mean nothing for an image that was not read.
DiscRefusal disc_refusal_for_launch(const fs::path& path, const DiscImageCheck& check, bool strict) {
    if (!check.opened) return {"Disc Image Not Found", check.message + "\n\nSelected path:\n" + path.string()};
    if (check.header_found && check.serial_ok) return {};
    const std::string text = check.message + "\n\nThis may be the wrong game or a corrupt image.";
    if (strict) return {"Wrong Disc Image", text + "\n\nThis recomp refuses a disc it cannot identify."};
    return {"Disc Image Warning", text + " The runtime will try to run it anyway."};
}

DiscRefusal disc_refusal_for_given(const fs::path& given, const fs::path& path, const DiscImageCheck& check,
                                   bool strict) {
    // The usual refusal stands unless resolving the given path fell back to another file.
    DiscRefusal r = disc_refusal_for_launch(path, check, strict);
    if (r.title.empty() || given.empty()) return r;
    const HalcyneV4::DiscPathResolution res = HalcyneV4::resolve_disc_path(given);
    if (!res.fell_back) return r;
    // What was refused is another file than the one given: the player is told both.
    const std::string tail = "\n\nSelected path:\n" + path.string();
    // The path line is cut from the end so that it can be replaced. The result reads: the note
    // about the fallback, the reason, then the path the player asked for. The size test must come
    // first, or the subtraction would wrap for a short text.
    if (r.text.size() >= tail.size() && r.text.compare(r.text.size() - tail.size(), tail.size(), tail) == 0)
        r.text.resize(r.text.size() - tail.size());
    r.text = res.note + "\n\n" + r.text + "\n\nSelected path:\n" + res.requested.string();
    return r;
}

DiscImageCheck validate_disc_image(const fs::path& path, const std::string& expected_serial) {
    if (std::string not_a_file = disc_path_not_a_file(path); !not_a_file.empty()) {
        DiscImageCheck c;
        // `opened` stays unset here, so the refusal is worded like that of an image that cannot be
        // opened.
        c.message = std::move(not_a_file);
        return c;
    }
    const std::string serial = expected_serial_for_disc(path, expected_serial);
    const HalcyneV4::DiscIdentity id = HalcyneV4::identify_disc(path, serial, 0, false, false, nullptr);
    DiscImageCheck c;
    c.opened = id.opened;
    c.header_found = id.iso_header;
    // With no serial expected, any disc counts as having the right one.
    c.serial_ok = serial.empty() || id.serial_found;
    c.message = id.error;
    // A message is made up here only when identification gave none, so a more exact error is not
    // overwritten.
    if (c.opened && c.header_found && !c.serial_ok && c.message.empty()) {
        c.message = "The disc header is readable, but it does not contain the expected game ID " +
                    uppercase_ascii(serial) + " in the early disc metadata.";
    }
    return c;
}

// Once a table of serials exists, the default is no longer used: a disc whose stem is not listed
// gets an empty serial, and validate_disc_image then skips the serial comparison. With an empty
// table the default applies to every disc.
std::string expected_serial_for_disc(const fs::path& path, const std::string& default_serial) {
    if (g_disc_serials.empty()) return default_serial;
    auto it = g_disc_serials.find(upper_stem(path));
    return it == g_disc_serials.end() ? std::string() : it->second;
}

std::string region_label_from_serial(const std::string& serial) {
    // The shortest prefix compared has three letters. For a serial of exactly three, substr(0, 4)
    // just returns those three.
    if (serial.size() <= 2) return {};
    const std::string s = uppercase_ascii(serial);
    const std::string four = s.substr(0, 4), three = s.substr(0, 3);
    if (four == "SCUS" || four == "SLUS") return "(USA)";
    if (three == "LSP") return "(USA)";
    if (four == "SCES" || four == "SLES") return "(Europe)";
    if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
    return {};
}

fs::path normalize_disc_path_for_launch(const fs::path& path) {
    if (path.empty()) return {};
    return HalcyneV4::resolve_disc_path(path).mount;
}

// A stored relative path is taken from `base`. A file system error gives an empty path, so a stale
// disc.cfg leads on to the picker instead of ending the start with an exception.
fs::path resolve_persisted_disc_path(const fs::path& stored, const fs::path& base) {
    if (stored.empty()) return {};
    try {
        return normalize_disc_path_for_launch(HalcyneV4::host_resolve(base, stored));
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

// A disc supplied by the mod services replaces the stock one for mounting, and the change is
// printed; the stock path itself is not altered.
std::string session_disc_path(const fs::path& stock) {
    const fs::path effective = mod_services().effective_disc_path();
    if (effective.empty()) return stock.string();
    std::printf("halcyne: stock disc remains %s; mounting private mod cache %s\n", stock.string().c_str(),
                effective.string().c_str());
    return effective.string();
}

// Returns the first entry with the same stem, or -1. Game.cue and game.chd in different folders
// count as the same disc, so two entries that share a stem cannot be told apart.
int roster_index_for_disc(const std::vector<fs::path>& roster, const fs::path& path) {
    if (path.empty()) return -1;
    const std::string stem = upper_stem(path);
    for (size_t i = 0; i < roster.size(); ++i)
        if (upper_stem(roster[i]) == stem) return static_cast<int>(i);
    return -1;
}

// `selection` counts from 1. A roster of fewer than two discs or a number out of range keeps the
// current disc.
fs::path resolve_selected_disc(const std::vector<fs::path>& roster, int selection, const fs::path& current) {
    if (roster.size() < 2 || selection < 1 || static_cast<size_t>(selection) > roster.size()) return current;
    const fs::path& entry = roster[static_cast<size_t>(selection) - 1];
    if (current.empty()) return entry;
    // For the same stem the current path wins, so a disc opened from another folder or in another
    // format is not swapped for the roster's copy. With disc2.chd current and Disc2.cue selected,
    // disc2.chd stays.
    return upper_stem(entry) == upper_stem(current) ? current : entry;
}

// Picks the check by extension. Other kinds, such as .chd and .car, are not examined and give an
// empty string, as does a path that is no regular file.
std::string disc_image_cut_short(const fs::path& image) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) return {};
    if (HalcyneV4::path_has_extension_ci(image, ".cue")) return cue_cut_short(image);
    for (const char* ext : {".bin", ".img", ".iso"})
        if (HalcyneV4::path_has_extension_ci(image, ext)) return raw_cut_short(image);
    return {};
}
