// The installation check of a folder the user chose for the texture pack: find the one pack
// folder at or below it that targets the game, open it, and validate every replacement image
// (name, size, decodability, scale). Keeps no state and changes no file.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/config/toml_input.h"
#include "runtime/platform/psx_path.h"
#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/keyed_texture_names.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/texture_image_decode.h"

namespace fs = std::filesystem;

namespace texpack_install {

namespace {

// Counts every directory entry met, files included, over the whole search and not per folder.
constexpr u64 k_scan_limit = 4096;
constexpr int k_max_depth = 3;  // entries at depth 0 to 3 may be pack folders
constexpr u64 k_max_image = 64ull << 20;
constexpr u64 k_max_total = 4ull << 30;
constexpr u64 k_max_images = 65536;
// Limits what one image may take when decoded, apart from the file size limit above: a small file
// can expand to a very large picture.
constexpr u64 k_decode_budget = 64ull << 20;

// Its text is meant for the user: check puts "Not installed - " in front and returns it as the
// status.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The ASCII letters and digits, upper-cased.
std::string normalized(const std::string& text) {
    // Separators and non-ASCII bytes are dropped, so "ab_12-3" and "AB123" compare equal. The
    // plain ranges keep the result independent of the locale.
    std::string out;
    for (const char c : text) {
        if (c >= 'a' && c <= 'z')
            out += char(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// A manifest, when there is one, decides alone: a folder named after the game is still refused if
// its game_ids leave the game out. Without a manifest the folder's name must match. A malformed
// manifest throws and so ends the whole check, not just this folder.
bool targets_game(const fs::path& folder, const std::string& game_id) {
    const fs::path manifest = folder / "texture-pack.toml";
    std::error_code ec;
    if (fs::is_regular_file(manifest, ec)) {
        const toml::value doc = HalcyneV4::parse_config_file(fs::absolute(manifest));
        if (!doc.is_table()) throw Failure("texture-pack.toml: the document is not a table");
        const auto& ids = toml::find(doc, "game_ids");
        if (!ids.is_array()) throw Failure("texture-pack.toml: game_ids is not an array of strings");
        const std::string want = normalized(game_id);
        bool found = false;
        // The loop does not stop at a match, so an entry of the wrong type is reported even after
        // the right ID.
        for (const auto& id : ids.as_array()) {
            if (!id.is_string()) throw Failure("texture-pack.toml: game_ids is not an array of strings");
            if (normalized(id.as_string().str) == want) found = true;
        }
        return found;
    }
    return normalized(psx_path::utf8(folder.filename())) == normalized(game_id);
}

// The directory test comes first, so manifests of folders without "replacements" are never parsed
// and cannot fail the check.
bool qualifies(const fs::path& folder, const std::string& game_id) {
    std::error_code ec;
    return fs::is_directory(folder / "replacements", ec) && targets_game(folder, game_id);
}

// Entries at depth 0 to 3 below the chosen folder can be pack folders; those at depth 4 still
// count toward the scan limit.
void search(const fs::path& folder, int depth, const std::string& game_id, u64& visited,
            std::vector<fs::path>& candidates) {
    // `visited` is shared by all levels of the recursion. Errors of the file system throw from the
    // iterator and reach check.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (++visited > k_scan_limit) throw Failure("Folder scan limit reached; select the pack folder itself.");
        // Linked folders are not followed, so a link back to a parent cannot make the search loop.
        if (depth > k_max_depth || entry.is_symlink() || !entry.is_directory()) continue;
        const std::string name = psx_path::utf8(entry.path().filename());
        if (name == "replacements" || name == "dumps") continue;
        // The search goes on below a match, so a pack nested in another gives two candidates and
        // is reported as ambiguous.
        if (qualifies(entry.path(), game_id)) candidates.push_back(entry.path());
        search(entry.path(), depth + 1, game_id, visited, candidates);
    }
}

// Lower-cases ASCII only, so ".PNG" passes; files of other types are skipped by validate_images
// and not refused.
bool image_file(const fs::path& path) {
    std::string ext = psx_path::utf8(path.extension());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

// The images below "replacements", each validated; their number.
u64 validate_images(const fs::path& replacements) {
    u64 count = 0, total = 0;
    for (auto it = fs::recursive_directory_iterator(replacements); it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& entry = *it;
        // Tested before the file type, because is_regular_file follows links: a linked file of any
        // type, or a linked folder, fails the check.
        if (entry.is_symlink()) throw Failure("Linked replacement files are not supported.");
        if (!entry.is_regular_file() || !image_file(entry.path())) continue;
        const std::string name = psx_path::utf8(entry.path().filename());
        KeyedTextureKey key{};
        // One image with a name outside the keyed format rejects the whole pack.
        if (!keyed_texture_parse_name(name.c_str(), &key)) throw Failure("Invalid replacement filename: " + name);
        const u64 size = entry.file_size();
        total += size;
        ++count;
        // Checked before the file is read, so an oversized one is never loaded into memory. Empty
        // files are refused here too.
        if (size == 0 || size > k_max_image || total > k_max_total || count > k_max_images)
            throw Failure("Replacement image exceeds installer limits.");
        std::vector<u8> bytes;
        DecodedTextureImage image;
        std::string message;
        if (!texture_image_read_file(psx_path::utf8(entry.path()), bytes) ||
            !texture_image_decode(bytes.data(), bytes.size(), k_decode_budget, image, message))
            throw Failure("Invalid image " + name + ": " + message);
        // The image must be a whole multiple of the named size. For a 16 x 16 key, 64 x 64 passes
        // with scale 4 and 24 x 24 fails. The zero tests come first because they guard the modulo.
        const bool whole = key.width && key.height && image.width % key.width == 0 && image.height % key.height == 0;
        // Both axes need the same scale, so 64 x 32 for a 16 x 16 key (4 against 2) is refused.
        // `whole` is tested first, which also guards these divisions.
        if (!whole || image.width / key.width != image.height / key.height || image.width / key.width == 0)
            throw Failure("Replacement image has an incompatible scale: " + name);
    }
    return count;
}

// Destroys the pack on every way out of check, including the exceptions thrown by the validation.
struct PackGuard {
    KeyedTexturePack* pack = nullptr;
    ~PackGuard() { keyed_texture_pack_destroy(pack); }
};

// 1 installed, 0 not; the status text in `status`.
int check(const std::string& selected, const std::string& game_id, char* pack_path, u32 pack_path_size,
          std::string& status) {
    fs::path folder;
    std::error_code ec;
    if (!psx_path::from_utf8(selected, folder) || !fs::is_directory(folder, ec)) {
        status = "No texture pack installed - selected folder is missing.";
        return 0;
    }
    try {
        // Choosing the "replacements" folder itself is accepted by stepping up to the pack around
        // it.
        if (psx_path::utf8(folder.filename()) == "replacements") folder = folder.parent_path();
        std::vector<fs::path> candidates;
        // A chosen folder that qualifies is taken without a search, so packs below it cannot make
        // the choice ambiguous.
        if (qualifies(folder, game_id)) {
            candidates.push_back(folder);
        } else {
            u64 visited = 0;
            search(folder, 0, game_id, visited, candidates);
        }
        if (candidates.empty())
            throw Failure("Incompatible or unidentified pack: no target for " + game_id +
                          ". Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml.");
        if (candidates.size() > 1) throw Failure("Several compatible packs found; select the desired pack folder.");
        const fs::path pack_folder = candidates.front();
        PackGuard guard;
        char error[1024] = {};
        if (!keyed_texture_pack_create(psx_path::utf8(pack_folder).c_str(), &guard.pack, error, sizeof error))
            throw Failure(error);
        KeyedTexturePackInfo info{};
        keyed_texture_pack_get_info(guard.pack, &info);
        const std::string notes = info.text ? info.text : "";
        // Any note from the pack counts as a failure here, even when it opened and has no
        // ambiguous names.
        if (info.ambiguous || !notes.empty()) throw Failure(notes.empty() ? "Ambiguous replacement names." : notes);
        const u64 images = validate_images(pack_folder / "replacements");
        if (!images) {
            status = "No texture pack installed";
            return 0;
        }
        // Compares the files counted on disk with the entries the pack holds: if two files end up
        // as one entry, the numbers differ and the pack is refused.
        if (images != info.entries) throw Failure("Incomplete or aliased pack: replacement/image counts differ.");
        const std::string absolute = psx_path::utf8(fs::absolute(pack_folder));
        // The extra byte is for the terminating zero. A path that does not fit is refused, since a
        // truncated one would name another folder.
        if (!pack_path || absolute.size() + 1 > pack_path_size) throw Failure("Selected path is too long.");
        std::snprintf(pack_path, pack_path_size, "%s", absolute.c_str());
        status = "Installed - " + std::to_string(images) + " validated images; target " + game_id +
                 ". Asset coverage depends on the pack.";
        return 1;
    } catch (const std::exception& e) {
        // Everything thrown above, by the file system and the TOML parser as well, ends as a
        // status text and the result 0.
        status = std::string("Not installed - ") + e.what();
        return 0;
    }
}

}  // namespace

}  // namespace texpack_install

int gpu_hd_textures_validate_install(const char* selected, const char* game_id, char* pack_path, u32 pack_path_size,
                                     char* status, u32 status_size) {
    // Cleared first, so after any failure the caller finds an empty path and not an old one.
    if (pack_path && pack_path_size) pack_path[0] = 0;
    std::string text;
    int result = 0;
    // No selection is an ordinary state with its own text, not a failed installation.
    if (!selected || !*selected) {
        text = "No texture pack installed";
    } else {
        try {
            // The outer handler covers what check does before its own try block, such as
            // converting the path. A null game ID is passed on as an empty string.
            result = texpack_install::check(selected, game_id ? game_id : "", pack_path, pack_path_size, text);
        } catch (const std::exception& e) {
            text = std::string("Not installed - ") + e.what();
            result = 0;
        }
    }
    // A status longer than the buffer is cut but still terminated, and the result does not depend
    // on it.
    if (status && status_size) std::snprintf(status, status_size, "%s", text.c_str());
    return result;
}
