/*
 * Chooses what to mount for a picked path. resolve_disc_path starts with its three result paths
 * set to the absolute form of the choice, then branches on the extension: a .cue is parsed and
 * either kept or replaced by an image, an image is traded for a cue sheet that names it, and other
 * files pass through unchanged. The two search helpers return an empty path when nothing fits or
 * the folder cannot be listed, so callers test for emptiness instead of catching errors. No state
 * is kept between calls.
 */
#include "runtime/cdrom/disc_path.h"

#include "runtime/cdrom/cue_sheet.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

const char* const kImageExtensions[] = {".bin", ".img", ".iso", ".car"};

bool has_image_extension(const fs::path& p) {
    for (const char* ext : kImageExtensions) {
        if (path_has_extension_ci(p, ext)) return true;
    }
    return false;
}

// Wants exactly two leading separators of either kind: //host/x matches, ///x does not because its
// third character is a separator, and a bare // is too short.
bool is_network_path(const std::string& s) {
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    return s.size() > 2 && sep(s[0]) && sep(s[1]) && !sep(s[2]);
}

fs::path absolute_or_self(const fs::path& p) {
    // Network paths and paths with both a root name and a root directory are already complete, so
    // they skip fs::absolute and keep their spelling.
    if (is_network_path(p.string()) || (p.has_root_name() && p.has_root_directory())) return p;
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a;
}

// Asks the file system first, so two spellings joined by a link count as one file. If a path is
// missing or the query fails, the normalized text decides: a/./b.bin equals a/b.bin.
bool same_file_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        bool same = fs::equivalent(a, b, ec);
        if (!ec && same) return true;
    }
    return a.lexically_normal() == b.lexically_normal();
}

bool names_image(const CueSheet& sheet, const fs::path& image) {
    // A sheet that could not be mounted itself must not claim an image, or choosing the image
    // would lead to a sheet that fails.
    if (!sheet.usable()) return false;
    for (const CueFileRef& f : sheet.files) {
        if (same_file_path(f.path, image)) return true;
    }
    return false;
}

// parse_cue_sheet reads only regular files after links: a pipe, device or folder named .cue owns nothing.
fs::path find_owning_cue(const fs::path& image) {
    fs::path same_stem = image;
    same_stem.replace_extension(".cue");
    std::error_code ec;
    if (names_image(parse_cue_sheet(same_stem), image)) return same_stem;
    fs::path folder = image.parent_path();
    // Without a readable folder there is nothing to scan. The loop below uses the error_code forms
    // throughout, so a listing that fails midway ends the search instead of throwing.
    if (!fs::is_directory(folder, ec)) return {};
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // The same-stem sheet was already tried above. The match ignores case, so a sheet ending
        // in .CUE is found here. Directory order is unspecified, so which of two sheets naming the
        // image wins is not fixed.
        if (!path_has_extension_ci(p, ".cue") || p == same_stem) continue;
        if (names_image(parse_cue_sheet(p), image)) return p;
    }
    return {};
}

fs::path find_sibling_image(const fs::path& p) {
    std::error_code ec;
    for (const char* ext : kImageExtensions) {
        fs::path c = p;
        c.replace_extension(ext);
        if (fs::exists(c, ec) && !fs::is_directory(c, ec)) return c;
    }
    fs::path folder = p.parent_path();
    if (!fs::is_directory(folder, ec)) return {};
    const fs::path stem = p.stem();
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& c = it->path();
        // Reached when no exact lower-case name exists: the stem must match exactly but the
        // extension may differ in case, as in disc.BIN beside disc.cue.
        if (c.stem() == stem && has_image_extension(c)) return c;
    }
    return {};
}

std::string quoted(const fs::path& p) { return "\"" + p.filename().string() + "\""; }

}  // namespace

DiscPathResolution resolve_disc_path(const fs::path& chosen) {
    DiscPathResolution r;
    r.requested = absolute_or_self(chosen);
    r.mount = r.data_file = r.requested;
    if (chosen.empty() || path_has_extension_ci(r.requested, ".chd")) return r;

    if (path_has_extension_ci(r.requested, ".cue")) {
        // A sheet that is a pipe, a device or a folder is kept as chosen, for the disc check to
        // refuse by what it is, rather than replaced by an image beside it.
        std::error_code ec;
        // fs::status follows links, so a link to a device is judged as the device. A missing path
        // does not stop here; it goes on to the parse and can still fall back to a sibling image.
        const fs::file_status st = fs::status(r.requested, ec);
        if (fs::exists(st) && !fs::is_regular_file(st)) {
            r.note = "The cue sheet " + quoted(r.requested) + " could not be read.";
            return r;
        }
        CueSheet sheet = parse_cue_sheet(r.requested);
        if (sheet.usable()) {
            r.mounts_cue = true;
            r.data_file = sheet.files[sheet.data_file_index()].path;
            return r;
        }
        fs::path replacement;
        size_t di = sheet.data_file_index();
        // Fallback order: the sheet's own data file, then its first existing BINARY file, then an
        // image sharing the sheet's stem. The size test comes first because a sheet without FILE
        // entries has no valid index.
        if (di < sheet.files.size() && sheet.files[di].binary && sheet.files[di].exists) {
            replacement = sheet.files[di].path;
        } else {
            for (const CueFileRef& f : sheet.files) {
                if (f.binary && f.exists) {
                    replacement = f.path;
                    break;
                }
            }
        }
        if (replacement.empty()) replacement = find_sibling_image(r.requested);
        const std::string cue = quoted(r.requested);
        if (!replacement.empty()) {
            r.mount = absolute_or_self(replacement);
            r.data_file = r.mount;
            r.fell_back = true;
            r.note = "The cue sheet " + cue +
                     (sheet.error.empty() ? " does not resolve to a usable BINARY payload"
                                          : " is refused (" + sheet.error + ")") +
                     "; falling back to " + quoted(r.mount) + ". CD audio tracks described by the cue will not be available.";
            return r;
        }
        // Reached only with no replacement, and the first matching reason wins. A sheet with both
        // refused and missing files therefore lists just the refused ones.
        if (!sheet.error.empty()) {
            r.note = "The cue sheet " + cue + " is refused (" + sheet.error + ").";
        } else if (!sheet.ok) {
            r.note = "The cue sheet " + cue + " could not be read.";
        } else if (sheet.has_non_binary_file()) {
            r.note = "The cue sheet " + cue +
                     " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and "
                     "cannot be mounted.";
        } else if (sheet.files.empty()) {
            r.note = "The cue sheet " + cue + " names no FILE.";
        } else if (sheet.has_refused_file()) {
            std::string list;
            for (const CueFileRef& f : sheet.files) {
                if (!f.refused) continue;
                if (!list.empty()) list += ", ";
                list += "\"" + f.name + "\"";
            }
            r.note = "The cue sheet " + cue + " names track files outside its own folder, which are refused: " + list +
                     ". Absolute and network paths are not allowed in a cue sheet.";
        } else {
            std::string list;
            for (const CueFileRef& f : sheet.files) {
                if (f.exists) continue;
                if (!list.empty()) list += ", ";
                list += "\"" + f.name + "\"";
            }
            r.note = "The cue sheet " + cue + " references files that are not next to it: " + list + ".";
        }
        return r;
    }

    if (has_image_extension(r.requested)) {
        fs::path cue = find_owning_cue(r.requested);
        if (cue.empty()) return r;
        // find_owning_cue returns only a path, so the sheet is parsed again for its data file and
        // track count. data_file comes from the sheet and can differ from the track that was
        // chosen.
        CueSheet sheet = parse_cue_sheet(cue);
        r.mount = absolute_or_self(cue);
        r.data_file = sheet.files.empty() ? r.requested : sheet.files[sheet.data_file_index()].path;
        r.mounts_cue = r.redirected_to_cue = true;
        if (sheet.tracks.size() > 1) {
            r.note = "Mounting " + quoted(r.mount) + " instead of " + quoted(r.requested) + " so the disc's " +
                     std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
        }
    }
    return r;
}

}  // namespace HalcyneV4
