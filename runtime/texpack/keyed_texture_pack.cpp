/*
 * Opens a texture pack from a folder, reports on it and shuts it down. Creation resolves the root,
 * scans and sorts the replacement images, enters each one in the name map and the lookup index for
 * its kind, and then reads the options and aliases. That order matters, because an alias gives way
 * to a name already present. Bad names and bad options become notes and loading goes on, while
 * exceeded scan or entry limits and unreadable folders throw, which the create function turns into
 * a message. Statistics that belong to the decode worker are read under its mutex.
 */
#include "runtime/texpack/keyed_texture_pack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "runtime/platform/psx_path.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace fs = std::filesystem;

namespace keyed_texture {

namespace {

// A threshold rather than an exact cap: the note that crosses 2048 bytes is still stored whole,
// and later ones are only counted.
constexpr size_t k_notes_kept = 2048;
// Counts files and folders of every kind, not just images, so a huge unrelated tree also ends the
// scan.
constexpr u64 k_scan_item_limit = 1048576;
constexpr int k_max_depth = 16;
// A larger file is ignored as a whole, whereas an overlong line costs only that line.
constexpr u64 k_config_limit = 1048576;
constexpr size_t k_config_line_limit = 4096;

// Changes A to Z only and does not depend on the locale, so the bytes of UTF-8 characters in a
// folder name pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Returns a view into the caller's text, which must outlive it. The carriage return is in the set
// so that lines ending in CR LF read the same as plain ones.
std::string_view trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A quoted value keeps everything between its quotes; otherwise an end-of-line comment goes.
std::string_view unquote(std::string_view s) {
    s = trim(s);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
    // A space must precede the hash sign: "on # note" becomes "on", but "a#b.png" stays whole.
    if (const size_t comment = s.find(" #"); comment != std::string_view::npos) s = trim(s.substr(0, comment));
    return s;
}

// ---- Scanning the replacements folder ----

bool candidate_name(const std::string& name) {
    // Files without one of these prefixes are passed over silently; a file that has one but does
    // not parse gets a note later. The comparison is case-sensitive.
    return name.starts_with("texupload-") || name.starts_with("texpage-") || name.starts_with("vram-write-");
}

[[noreturn]] void scan_failed(const std::error_code& ec) {
    throw std::runtime_error("cannot scan replacement directory: " + ec.message());
}

std::vector<fs::path> scan(KeyedTexturePack& pack) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error-code form reports a failure through `ec` instead of throwing. Subfolders that deny
    // access are skipped.
    fs::recursive_directory_iterator it(pack.replacements_dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) scan_failed(ec);
    u64 visited = 0;
    // The loop header has no step because advancing can fail and must be checked in the body.
    for (const fs::recursive_directory_iterator end; it != end;) {
        if (++visited > k_scan_item_limit) throw std::runtime_error("texture replacement directory scan limit exceeded");
        const fs::directory_entry& item = *it;
        std::error_code type_ec;
        // Items directly in the folder have depth 0. At depth 16 files are still collected but
        // folders are not entered; this has to be settled before the increment below, which is
        // what descends.
        if (it.depth() >= k_max_depth) {
            if (item.is_directory(type_ec)) it.disable_recursion_pending();
            note(pack, "replacement nesting exceeds 16 levels");
        }
        if (item.is_regular_file(type_ec) && candidate_name(item.path().filename().native())) {
            if (!image_extension(item.path())) {
                note(pack, "unsupported replacement image format");
            } else {
                if (files.size() >= k_max_entries)
                    throw std::runtime_error("texture replacement file limit (262144) exceeded");
                files.push_back(item.path());
            }
        }
        it.increment(ec);
        // A failed increment leaves the iterator equal to the end, so without this check a partial
        // list would pass for a complete one.
        if (ec) scan_failed(ec);
    }
    return files;
}

// Directory order is unspecified, so the sort makes entry numbers and the winner of a shared name
// the same on every run. Only the file name is parsed; subfolders merely group images. With
// a/N.png and b/N.png for one name N, the entry keeps the path in a and is marked ambiguous.
void load_replacements(KeyedTexturePack& pack) {
    std::vector<fs::path> files = scan(pack);
    std::sort(files.begin(), files.end());  // component by component: the first path wins a name
    for (const fs::path& file : files) {
        KeyedTextureKey key;
        if (!keyed_texture_parse_name(psx_path::utf8(file.filename()).c_str(), &key)) {
            note(pack, "invalid or unsupported replacement filename");
            continue;
        }
        add_entry(pack, key, psx_path::utf8(file));
    }
}

// ---- config.yaml ----

// A relative path below the replacements folder: no root, no "..". Backslashes separate folders
// as they do where packs are made, and a drive prefix counts as a root.
bool alias_path(std::string_view text, fs::path& path) {
    std::string s(text);
    // Must come before the split into parts: on a system where a backslash is an ordinary
    // character, "..\a.png" would otherwise be one harmless-looking name instead of "..", "a.png".
    std::replace(s.begin(), s.end(), '\\', '/');
    // The drive prefix is tested by hand because POSIX paths have no root names, so "C:/a.png"
    // would count as relative there.
    if (s.empty() || s[0] == '/' || (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))))
        return false;
    fs::path p;
    if (!psx_path::from_utf8(s, p) || p.has_root_name() || p.has_root_directory()) return false;
    // Compares whole components: "a/../b.png" is refused, while "a..b.png" is accepted.
    for (const fs::path& part : p) {
        if (part == "..") return false;
    }
    if (!image_extension(p)) return false;
    path = std::move(p);
    return true;
}

void read_alias(KeyedTexturePack& pack, std::string_view key, std::string_view value,
                const std::vector<std::string_view>& lines, size_t& next) {
    // The alias key follows the same grammar as an image's file name. `next` is the caller's own
    // line index, already past the key's line.
    KeyedTextureKey alias;
    if (!keyed_texture_parse_name(std::string(key).c_str(), &alias)) {
        note(pack, "invalid alias key");
        return;
    }
    std::string_view text = value;
    // With a block marker the path stands alone on the following line. Further lines of the block
    // are not joined to it.
    if (value == "|" || value == "|-" || value == ">" || value == ">-") {
        if (next >= lines.size()) {
            note(pack, "unsupported alias block");
            return;
        }
        // The index moves on even if the line is then refused, so the caller does not read the
        // same line again as an entry.
        const std::string_view line = lines[next++];
        // At least four leading blanks are needed. A blank line gives `npos`, which is not below
        // 4, so it passes here and fails as an empty path instead.
        if (line.find_first_not_of(" \t") < 4) {
            note(pack, "unsupported alias block");
            return;
        }
        text = trim(line);
    }
    fs::path relative;
    if (!alias_path(text, relative)) {
        note(pack, "unsupported alias path");
        return;
    }
    const fs::path target = pack.replacements_dir / relative;
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) {
        note(pack, "alias target missing");
        return;
    }
    // Without this return `add_entry` would mark the existing entry ambiguous. Comparing stems
    // makes "007" and "7" in an offset the same name.
    if (pack.names.count(stem(alias))) return;  // a real file, or an earlier alias
    add_entry(pack, alias, psx_path::utf8(target));
}

void set_option(KeyedTexturePack& pack, const std::string& key, std::string_view value) {
    KeyedTexturePackConfig& c = pack.config;
    struct Word {
        const char* key;
        // A pointer to member lets one loop fill whichever field the matching row names.
        u16 KeyedTexturePackConfig::*field;
    };
    static const Word words[] = {
        {"MaxVRAMWriteSplits", &KeyedTexturePackConfig::max_vram_write_splits},
        {"MaxVRAMWriteCoalesceWidth", &KeyedTexturePackConfig::max_vram_write_coalesce_width},
        {"MaxVRAMWriteCoalesceHeight", &KeyedTexturePackConfig::max_vram_write_coalesce_height},
        {"DumpTextureWidthThreshold", &KeyedTexturePackConfig::dump_texture_width_threshold},
        {"DumpTextureHeightThreshold", &KeyedTexturePackConfig::dump_texture_height_threshold},
        {"DumpVRAMWriteWidthThreshold", &KeyedTexturePackConfig::dump_vram_write_width_threshold},
        {"DumpVRAMWriteHeightThreshold", &KeyedTexturePackConfig::dump_vram_write_height_threshold},
    };
    struct Flag {
        const char* key;
        bool KeyedTexturePackConfig::*field;
    };
    static const Flag flags[] = {
        {"DumpTexturePages", &KeyedTexturePackConfig::dump_texture_pages},
        {"DumpFullTexturePages", &KeyedTexturePackConfig::dump_full_texture_pages},
        {"DumpTextureForceAlphaChannel", &KeyedTexturePackConfig::dump_texture_force_alpha_channel},
        {"DumpVRAMWriteForceAlphaChannel", &KeyedTexturePackConfig::dump_vram_write_force_alpha_channel},
        {"DumpC16Textures", &KeyedTexturePackConfig::dump_c16_textures},
        {"ReducePaletteRange", &KeyedTexturePackConfig::reduce_palette_range},
        {"ConvertCopiesToWrites", &KeyedTexturePackConfig::convert_copies_to_writes},
        {"ReplacementScaleLinearFilter", &KeyedTexturePackConfig::replacement_scale_linear_filter},
    };
    for (const Word& w : words) {
        if (key != w.key) continue;
        // The field's type bounds the value, so anything above 65535 is refused with a note.
        if (!number(value, c.*w.field)) note(pack, "invalid config.yaml integer: " + key);
        return;
    }
    for (const Flag& f : flags) {
        if (key != f.key) continue;
        const std::string v = ascii_lower(value);
        if (v == "true" || v == "1" || v == "yes" || v == "on") {
            c.*f.field = true;
        } else if (v == "false" || v == "0" || v == "no" || v == "off") {
            c.*f.field = false;
        } else {
            // An unknown word leaves the flag at its earlier value.
            note(pack, "invalid config.yaml boolean: " + key);
        }
        return;
    }
    // Reached only if neither table knew the key. The three limits live in different objects, so a
    // pointer selects the target and null means an unknown option.
    u64* limit = key == "MaxHashCacheVRAMUsageMB"        ? &pack.snapshot_budget_bytes
                 : key == "MaxReplacementCacheVRAMUsage" ? &pack.worker.decode_budget_bytes
                 : key == "MaxHashCacheEntries"          ? &pack.hash_cache_capacity
                                                         : nullptr;
    if (!limit) {
        note(pack, "unsupported config.yaml option: " + key);
        return;
    }
    // Reading 32 bits keeps the later product within 64 bits. For a megabyte option, 64 becomes
    // 67108864 bytes, subject to the default budget as a ceiling; the entry count is capped at
    // 4096.
    u32 n = 0;
    if (!number(value, n)) {
        note(pack, "invalid config.yaml cache limit: " + key);
        return;
    }
    *limit = limit == &pack.hash_cache_capacity ? std::min<u64>(n, 4096)
                                                : std::min<u64>(u64{n} * 1048576, k_default_budget_bytes);
}

void read_config(KeyedTexturePack& pack) {
    const fs::path file = fs::path(pack.root) / "config.yaml";
    std::error_code ec;
    // The file is optional: without it the pack keeps its defaults and no note is made.
    if (!fs::exists(file, ec) || ec) return;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > k_config_limit) {
        note(pack, "config.yaml exceeds 1 MiB");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps only the bytes really read, in case the file shrank after its size was taken. From
    // here on the text must not change, as the lines are views into it.
    text.resize(static_cast<size_t>(in.gcount()));

    // The line feed that ends the last line starts no line after it.
    std::vector<std::string_view> lines;
    // For "a\nb\n" this stores "a" and "b", then start is 4, the size, and the loop ends. Without
    // a final line feed, start ends one past the size.
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        const size_t stop = lf == std::string::npos ? text.size() : lf;
        lines.push_back(std::string_view(text).substr(start, stop - start));
        start = stop + 1;
    }
    bool aliases = false;
    // The index advances inside the body because an alias block may consume one more line through
    // the reference passed to `read_alias`.
    for (size_t i = 0; i < lines.size();) {
        const std::string_view raw = lines[i++];
        const std::string_view t = trim(raw);
        if (t.empty() || t[0] == '#') continue;
        if (raw.size() > k_config_line_limit) {
            note(pack, "oversized config.yaml line");
            continue;
        }
        // Splits at the first colon, so later ones stay in the value.
        const size_t colon = t.find(':');
        if (colon == std::string_view::npos) {
            note(pack, "unsupported config.yaml syntax");
            continue;
        }
        const std::string key(unquote(t.substr(0, colon)));
        const std::string_view value = unquote(t.substr(colon + 1));
        // Indentation is read from the raw line since the trimmed one has lost it. The raw line
        // cannot be empty here, because its trimmed text is not.
        const bool nested = raw[0] == ' ' || raw[0] == '\t';
        if (!nested) {
            // Each unindented key opens or closes the alias section, and indented lines belong to
            // the latest such key.
            aliases = key == "Aliases";
            if (!aliases) set_option(pack, key, value);
        } else if (!aliases) {
            note(pack, "unsupported nested config.yaml option: " + key);
        } else {
            read_alias(pack, key, value, lines, i);
        }
    }
}

// ---- Opening ----

void open(KeyedTexturePack& pack, const char* root_text) {
    fs::path given;
    if (!psx_path::from_utf8(root_text, given))
        throw fs::filesystem_error("texture pack root is not UTF-8 text",
                                   std::make_error_code(std::errc::illegal_byte_sequence));
    std::error_code ec;
    // Fixes the location now, so a later change of working directory does not move the pack.
    given = fs::absolute(given, ec);
    if (ec) throw std::runtime_error("texture pack root is not a directory");
    given = given.lexically_normal();
    // A trailing slash leaves an empty file name, which would defeat the folder-name comparison
    // below.
    if (!given.has_filename() && given.has_relative_path()) given = given.parent_path();  // "a/b/" is "a/b"
    const fs::file_status st = fs::status(given, ec);
    if (fs::exists(st) && !fs::is_directory(st)) throw std::runtime_error("texture pack root is not a directory");

    fs::path root = given;
    // Either the pack root or the replacements folder itself may be given. "/p/Replacements"
    // yields the root "/p" and dumps in "/p/dumps".
    if (ascii_lower(given.filename().native()) == "replacements") {
        pack.replacements_dir = given;
        root = given.parent_path();
    } else {
        pack.replacements_dir = given / "replacements";
    }
    pack.root = psx_path::utf8(root);
    pack.dumps_dir = root / "dumps";

    const fs::file_status rs = fs::status(pack.replacements_dir, ec);
    // A missing folder also sets the error code, so it is excluded first: a pack without
    // replacements still opens, with no entries from files.
    if (rs.type() != fs::file_type::not_found && ec)
        throw std::runtime_error("cannot inspect replacement directory: " + ec.message());
    if (fs::is_directory(rs)) load_replacements(pack);
    read_config(pack);
}

void fail(const char* message, char* error, size_t error_size) {
    // The "%s" format keeps percent signs in a path literal, and a message that is too long is cut
    // but still terminated.
    if (error && error_size) std::snprintf(error, error_size, "%s", message);
}

}  // namespace

void note(KeyedTexturePack& pack, std::string_view text) {
    // Counted before the length check, so the total includes notes whose text is dropped.
    ++pack.note_count;
    if (pack.notes.size() >= k_notes_kept) return;
    if (!pack.notes.empty()) pack.notes += "; ";
    pack.notes += text;
}

void add_entry(KeyedTexturePack& pack, const KeyedTextureKey& key, const std::string& path) {
    std::string name = stem(key);
    if (const auto found = pack.names.find(name); found != pack.names.end()) {
        Entry& first = pack.entries[found->second];
        // An entry is counted once however many duplicates follow: three files with one name give
        // one entry and an ambiguous count of 1.
        if (!first.ambiguous) ++pack.ambiguous_count;
        first.ambiguous = true;
        return;
    }
    if (pack.entries.size() >= k_max_entries) throw std::runtime_error("texture replacement entry limit (262144) exceeded");
    // Every index stores this zero-based position, so the entry must be appended exactly once, at
    // the end. The public interface numbers entries from 1.
    const u64 index = pack.entries.size();
    pack.names.emplace(std::move(name), index);
    if (key.kind == k_keyed_kind_texupload) {
        pack.upload_index[key.mode][key.hash].push_back(index);
    } else {
        // Packs four 16-bit values into one key without overlap. Offset 4,0 with size 8x2 gives
        // 0x0004000000080002. The widening has to precede the shifts.
        const u64 rect_key = u64{key.offset_x} << 48 | u64{key.offset_y} << 32 | u64{key.width} << 16 | key.height;
        // The first entry for a rectangle creates it; later ones rewrite the same four numbers and
        // join the list for their hash.
        PageRect& rect = pack.page_index[key.mode][rect_key];
        rect.x = key.offset_x;
        rect.y = key.offset_y;
        rect.width = key.width;
        rect.height = key.height;
        rect.entries[key.hash].push_back(index);
    }
    pack.entries.push_back(Entry{key, path, false});
}

}  // namespace keyed_texture

int keyed_texture_pack_create(const char* root, KeyedTexturePack** out, char* error, size_t error_size) {
    // Cleared first so that each failure below leaves the caller with null.
    if (out) *out = nullptr;
    if (!out || !root || !*root) {
        keyed_texture::fail("texture pack root is unset", error, error_size);
        return 0;
    }
    // Declared outside the try block but owning throughout, so a pack that is half loaded when an
    // exception arrives is freed on return. Nothing is thrown past this flat interface.
    std::unique_ptr<KeyedTexturePack> pack;
    try {
        pack = std::make_unique<KeyedTexturePack>();
        keyed_texture::open(*pack, root);
    } catch (const std::exception& e) {
        keyed_texture::fail(e.what(), error, error_size);
        return 0;
    } catch (...) {
        keyed_texture::fail("texture pack allocation failed", error, error_size);
        return 0;
    }
    *out = pack.release();
    return 1;
}

void keyed_texture_pack_destroy(KeyedTexturePack* pack) {
    if (!pack) return;
    // Comes first because the flush waits for the worker to write the dumps, so the worker must
    // still be running. Its errors are not reported.
    keyed_texture_pack_flush_dumps(pack, nullptr, 0);
    keyed_texture::Worker& w = pack->worker;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        // Set under the mutex so that the worker cannot test the flag, miss the wake-up and then
        // sleep forever. The join must precede the delete, since the thread uses state inside the
        // pack.
        w.stop = true;
    }
    w.wake.notify_all();
    if (w.thread.joinable()) w.thread.join();
    delete pack;
}

void keyed_texture_pack_get_info(KeyedTexturePack* pack, KeyedTexturePackInfo* info) {
    if (!info) return;
    *info = KeyedTexturePackInfo{};
    if (!pack) return;
    // The text is rebuilt on each call, which is why a pointer from an earlier call does not last.
    pack->info_text = pack->notes;
    if (!pack->dump_error.empty()) pack->info_text += "; " + pack->dump_error;
    {
        // The worker changes these counters and its error text on its own thread, so they are
        // copied under its lock.
        keyed_texture::Worker& w = pack->worker;
        std::lock_guard<std::mutex> lock(w.mutex);
        info->decoded_images = w.decoded_images;
        info->decode_evictions = w.decode_evictions;
        info->decoded_bytes = w.decoded_bytes;
        if (!w.error.empty()) pack->info_text += "; " + w.error;
    }
    info->root = pack->root.c_str();
    // Taken after the last append, as growing the string could move its storage.
    info->text = pack->info_text.c_str();
    info->entries = pack->entries.size();
    info->ambiguous = pack->ambiguous_count;
    info->notes = pack->note_count;
    info->dumps_queued = pack->dumps_queued;
    for (const keyed_texture::SourceHandle& source : pack->sources) {
        // Leaves out sources owned by another pack and those with nothing recorded to dump.
        if (source->owner != pack || !source->pending || source->records.empty()) continue;
        ++info->pending_dump_sources;
        info->pending_usage_records += source->records.size();
    }
    info->snapshot_bytes = pack->snapshot_bytes;
}

void keyed_texture_pack_get_config(const KeyedTexturePack* pack, KeyedTexturePackConfig* out) {
    if (!out) return;
    *out = pack ? pack->config : KeyedTexturePackConfig{};
}

int keyed_texture_pack_linear_filter(const KeyedTexturePack* pack) {
    return pack && pack->config.replacement_scale_linear_filter ? 1 : 0;
}

u64 keyed_texture_pack_revision(const KeyedTexturePack* pack) { return pack ? pack->revision : 0; }

void keyed_texture_pack_reset_dump(KeyedTexturePack* pack) {
    if (!pack) return;
    // Flushing first writes what is pending under the old history. Errors that this raises are
    // cleared below with the earlier ones.
    keyed_texture_pack_flush_dumps(pack, nullptr, 0);
    // Installs a new object instead of emptying the old one, so any other holder of the shared
    // history keeps its contents.
    pack->dump_history = std::make_shared<keyed_texture::DumpHistory>();
    pack->dump_error.clear();
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    pack->worker.error.clear();
}
