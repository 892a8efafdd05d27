// Game options: the reader of game_options.toml and the persistence of the option values. The
// main thread configures and saves; the debug server's thread may read the report at any time,
// so the count is published last and the loaded values and counters are atomics.
#include "runtime/config/game_options.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <toml.hpp>

#include "runtime/bus/bus.h"
#include "runtime/common/log.h"
#include "runtime/config/config_values.h"
#include "runtime/config/game_config.h"
#include "runtime/config/toml_input.h"
#include "runtime/platform/atomic_file.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {

// Options come back in file order, and one bad entry throws away the whole list: the exception
// leaves before anything is returned. The name is read first because the later messages quote it.
std::vector<GameOption> load_game_options(const fs::path& path) {
    std::vector<GameOption> out;
    if (path.empty()) return out;
    std::error_code ec;
    // The error_code overload keeps status from throwing, so a path that cannot be examined is
    // treated like a missing file.
    const fs::file_status st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return out;
    const toml::value root = parse_config_file(path);
    if (!root.contains("option")) return out;
    for (const toml::value& e : toml::find<toml::array>(root, "option")) {
        GameOption o;
        o.name = cfg::str(e, "name");
        o.addr = parse_hex(cfg::str(e, "addr"), fmt::format("game_options [[option]] '{}' addr", o.name));
        const i64 size = cfg::integer(e, "size");
        // Checked while still 64 bits wide: after the cast, 4294967297 would pass as 1.
        if (size != 1 && size != 2)
            throw std::runtime_error(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", o.name, size));
        o.size = static_cast<u32>(size);
        if (cfg::has(e, "init_store_pc"))
            o.init_store_pc = parse_hex(cfg::str(e, "init_store_pc"), fmt::format("game_options '{}' init_store_pc", o.name));
        // The range hangs on max alone. "max = 100" without min gives 0..100, while "max = -1"
        // without min throws, since min falls back to 0.
        if (cfg::has(e, "max")) {
            o.has_range = true;
            o.max = cfg::integer(e, "max");
            o.min = cfg::has(e, "min") ? cfg::integer(e, "min") : 0;
            if (o.max < o.min)
                throw std::runtime_error(fmt::format("game_options '{}' max ({}) < min ({})", o.name, o.max, o.min));
        }
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace HalcyneV4

namespace {

// Every per-option table below has this length, and save_now sizes its stack array with it.
constexpr int k_max_options = 32;
// Written into each saved file. The reader refuses a file only when its number is greater than
// this, so a missing or lower number is accepted.
constexpr int k_format_version = 1;
constexpr const char* k_header = "# Persistent game options (issue #5). Written by the runtime on exit.\n";

// The arrays that follow are parallel: index i is the same option in each of them, and only
// indexes below g_count are in use.
std::atomic<int> g_count{0};
u32 g_addr[k_max_options];
u8 g_size[k_max_options];
char g_name[k_max_options][32];
i32 g_vmin[k_max_options];
i32 g_vmax[k_max_options];
char g_path[1024];
// Means something to a guest store only while g_loaded_valid at the same index is 1 and
// g_have_file is 1.
std::atomic<i32> g_loaded[k_max_options];
std::atomic<u8> g_loaded_valid[k_max_options];
// Set when at least one value was accepted, not merely when the file could be opened; g_dbg_fopen
// records the opening.
std::atomic<int> g_have_file{0};
std::atomic<int> g_dbg_fopen{0};
std::atomic<int> g_dbg_matched{0};
std::atomic<int> g_dbg_rejected{0};
std::atomic<int> g_dbg_ver_bad{0};

// Two-byte options are little-endian: 0x34 at the address and 0x12 after it give 0x1234.
u32 current_value(int i) {
    u32 v = psx_read_byte(g_addr[i]) & 0xFFu;
    if (g_size[i] == 2) v |= (psx_read_byte(g_addr[i] + 1) & 0xFFu) << 8;
    return v;
}

// Expects the name and range tables filled and the counters and valid flags cleared, because it
// only raises them. A file that cannot be opened leaves everything as it was.
void load_values_file(int n) {
    std::FILE* f = std::fopen(g_path, "r");
    if (!f) return;
    g_dbg_fopen.store(1);
    int matched = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') continue;
        char* eq = std::strchr(line, '=');
        // The split is at the first '=' and nothing is trimmed, so the key of "volume =5" ends in
        // a blank and matches no option.
        if (!eq) continue;
        *eq = '\0';
        // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is octal 8 and "10" is ten.
        const long long value = std::strtoll(eq + 1, nullptr, 0);
        if (std::strcmp(line, "format_version") == 0) {
            if (value > k_format_version) {
                // Nothing of a newer format is used, not even what came before this line: with
                // no file counted, no store takes a loaded value.
                g_dbg_ver_bad.store(1);
                std::fclose(f);
                return;
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(line, g_name[i]) != 0) continue;
            // The comparison is made in 64 bits, before the cast below, so 4294967296 is rejected
            // instead of wrapping to 0. A rejected line leaves a value accepted earlier for the
            // same option in place.
            if (value < g_vmin[i] || value > g_vmax[i]) {
                g_dbg_rejected.fetch_add(1);
            } else {
                g_loaded[i].store(static_cast<i32>(value));
                g_loaded_valid[i].store(1);
                // Counts accepted lines, not options: a repeated name adds one each time, and its
                // last accepted value is the one kept.
                ++matched;
            }
            break;
        }
    }
    std::fclose(f);
    g_dbg_matched.store(matched);
    g_have_file.store(matched > 0 ? 1 : 0);
}

// Appends to a caller's buffer, never past its end.
struct Out {
    char* buf;
    size_t size;
    size_t len = 0;
    void add(const std::string& s) {
        // Also covers a size of 0, where the subtraction below would wrap. With size 10 at most 9
        // characters are stored, plus the terminator.
        if (len + 1 >= size) return;
        const size_t n = std::min(s.size(), size - 1 - len);
        std::memcpy(buf + len, s.data(), n);
        len += n;
        buf[len] = '\0';
    }
};

std::string json_escaped(const char* s) {
    std::string out;
    for (; *s; ++s) {
        // As a plain signed char, a UTF-8 byte of 0x80 or more would be negative and fall into the
        // control character branch; unsigned, it is copied unchanged.
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A game id as a file name: no separators, never "." or "..".
std::string file_stem_of(const std::string& id) {
    std::string s;
    // "../../x" becomes ".._.._x", a single path component. A NUL is replaced too, as it would cut
    // the path short once passed as a C string.
    for (char c : id) s.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
    if (s.empty() || s == "." || s == "..") s.assign("game");
    return s;
}

}  // namespace

int game_options_configure(const char* path, const u32* addrs, const u32* sizes, const char* const* names,
                           const i32* mins, const i32* maxs, int count) {
    g_count.store(0);
    // The count is already 0 here, so after this return stores pass through unchanged and a save
    // writes nothing.
    if (!path || count <= 0) return count;
    const int n = count < k_max_options ? count : k_max_options;
    std::snprintf(g_path, sizeof g_path, "%s", path);
    for (int i = 0; i < n; ++i) {
        g_addr[i] = addrs[i];
        g_size[i] = sizes[i] == 2 ? 2 : 1;
        // The text is copied, so the caller's strings need not outlive the call. Names are cut to
        // 31 characters, and the same cut name is both written to and looked up in the values
        // file.
        std::snprintf(g_name[i], sizeof g_name[i], "%s", names && names[i] ? names[i] : "f");
        g_vmin[i] = mins ? mins[i] : INT32_MIN;
        g_vmax[i] = maxs ? maxs[i] : INT32_MAX;
    }
    g_have_file.store(0);
    g_dbg_fopen.store(0);
    g_count.store(n, std::memory_order_release);
    g_dbg_matched.store(0);
    g_dbg_rejected.store(0);
    g_dbg_ver_bad.store(0);
    // Without this, a value loaded by an earlier configuration would count for whichever option
    // now has the same index.
    for (int i = 0; i < n; ++i) g_loaded_valid[i].store(0);
    load_values_file(n);
    // Stays 0 when the file is missing or of a newer format, since the loader returns before
    // storing its count.
    return g_dbg_matched.load();
}

u32 psx_game_option_store(u32 address, u32 value) {
    // This test is needed besides the valid flag: values read before a newer format line keep
    // their flag, and only g_have_file holds them back.
    if (!g_have_file.load()) return value;
    const int n = g_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        // Dropping the top three bits makes the segment irrelevant: 0x80001010 and 0x00001010 both
        // compare as 0x1010.
        if ((g_addr[i] & 0x1FFFFFFFu) != (address & 0x1FFFFFFFu)) continue;
        return g_loaded_valid[i].load() ? static_cast<u32>(g_loaded[i].load()) : value;
    }
    return value;
}

int game_options_save_now() {
    const int n = g_count.load(std::memory_order_acquire);
    if (n <= 0) return 0;
    u32 values[k_max_options];
    bool any = false;
    for (int i = 0; i < n; ++i) {
        values[i] = current_value(i);
        any = any || values[i] != 0;
    }
    // Once a file was loaded, zeros are written as well; otherwise an option the game set back to
    // 0 would return with its old value.
    if (!any && !g_have_file.load()) return 0;
    std::string text = k_header;
    text += fmt::format("format_version={}\n", k_format_version);
    for (int i = 0; i < n; ++i) text += fmt::format("{}={}\n", g_name[i], values[i]);
    std::string error;
    if (!psx_atomic_write_file(g_path, text.data(), text.size(), &error)) return 0;
    return 1;
}

int game_options_debug_json(char* out, int size) {
    if (!out || size <= 0) return 0;
    // Terminates the buffer before any append, as Out::add does nothing when size is 1.
    out[0] = '\0';
    Out o{out, static_cast<size_t>(size)};
    const int n = g_count.load(std::memory_order_acquire);
    std::string path = g_path;
    for (char& c : path)
        if (c == '\\') c = '/';
    // A small buffer cuts this head; the length is then size - 1, so no entry is added after it.
    o.add(fmt::format("{{\"count\":{},\"have_file\":{},\"fopen\":{},\"matched\":{},\"rejected\":{},"
                      "\"version_rejected\":{},\"format_version\":{},\"path\":\"{}\",\"fields\":[",
                      n, g_have_file.load(), g_dbg_fopen.load(), g_dbg_matched.load(), g_dbg_rejected.load(),
                      g_dbg_ver_bad.load(), k_format_version, json_escaped(path.c_str())));
    for (int i = 0; i < n; ++i) {
        // Whole entries only, with room kept for the closing "]}".
        const std::string e = fmt::format(
            "{}{{\"name\":\"{}\",\"addr\":\"0x{:08X}\",\"size\":{},\"min\":{},\"max\":{},\"loaded\":{},\"valid\":{},"
            "\"cur\":{}}}",
            i ? "," : "", json_escaped(g_name[i]), g_addr[i], g_size[i], g_vmin[i], g_vmax[i],
            static_cast<u32>(g_loaded[i].load()), g_loaded_valid[i].load(), current_value(i));
        // The 2 is for the closing pair, and >= leaves a byte for the terminator: at length 200,
        // an entry of 100 needs a size of at least 303.
        if (o.len + e.size() + 2 >= o.size) break;
        o.add(e);
    }
    o.add("]}");
    return static_cast<int>(o.len);
}

int game_options_setup(const fs::path& game_toml, const std::string& game_id, const fs::path& state_dir) {
    std::vector<HalcyneV4::GameOption> options;
    try {
        // Of game_toml only the folder is used; the file itself is not opened here.
        options = HalcyneV4::load_game_options(game_toml.parent_path() / "game_options.toml");
    } catch (const std::exception& e) {
        psx_log_error("game_options.toml ignored: %s", e.what());
        return 0;
    }
    if (options.empty()) return 0;
    const int n = static_cast<int>(options.size());
    std::vector<u32> addrs(n), sizes(n);
    std::vector<const char*> names(n);
    std::vector<i32> mins(n), maxs(n);
    for (int i = 0; i < n; ++i) {
        const HalcyneV4::GameOption& o = options[i];
        addrs[i] = o.addr;
        sizes[i] = o.size;
        // Points into options, which must stay alive and unchanged until configure has copied the
        // names.
        names[i] = o.name.c_str();
        mins[i] = o.has_range ? static_cast<i32>(o.min) : INT32_MIN;
        maxs[i] = o.has_range ? static_cast<i32>(o.max) : INT32_MAX;
    }
    const std::string path = (state_dir / (file_stem_of(game_id) + ".options")).string();
    game_options_configure(path.c_str(), addrs.data(), sizes.data(), names.data(), mins.data(), maxs.data(), n);
    // The line names the file's options; past 32 the rest are not kept.
    psx_log_info("game options persistence armed (%d field(s)) -> %s", n, path.c_str());
    // The number kept, not the number declared: 33 options in the file give 32.
    return g_count.load();
}

void game_options_reset_for_tests() {
    g_count.store(0);
    g_path[0] = '\0';
    g_have_file.store(0);
    g_dbg_fopen.store(0);
    g_dbg_matched.store(0);
    g_dbg_rejected.store(0);
    g_dbg_ver_bad.store(0);
    for (int i = 0; i < k_max_options; ++i) {
        // Configure clears only the valid flags, and the report prints the loaded number even when
        // its flag is 0, so the numbers are cleared here.
        g_loaded[i].store(0);
        g_loaded_valid[i].store(0);
    }
}
