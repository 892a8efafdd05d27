// Small files the program keeps for the user and the debug server's echo of request texts: the
// remembered-path files (disc.cfg, bios.cfg) read and written again, the launcher's config.ini
// edited in place, and gcp_ring's reply to a fuzzed request line (never writing a file).
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_ini.h"
#include "runtime/common/host_paths.h"
#include "runtime/debug/debug_io.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/session/remembered_paths.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    if (!f) return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The name as the file system resolves it: "." and ".." folded, no final separator.
std::string same_name(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

int fuzz_remembered_path(const u8* data, size_t size) {
    const fs::path& dir = fresh_scratch();
    write_file(dir / "bios.cfg", std::span<const u8>(data, size));
    const fs::path read = read_cached_path_in(dir, "bios.cfg");
    const std::string text = read.string();
    if (read.empty() || text.find('\0') != std::string::npos) return 0;
    // What was read is written and read back as the same path (a "." or ".." part or a final
    // separator may be folded, which names the same file): no byte of a name is lost on the way.
    write_cached_path_in(dir, "disc.cfg", read);
    const bool line_break = text.find_first_of("\r\n") != std::string::npos;
    const fs::path again = read_cached_path_in(dir, "disc.cfg");
    // A name with a line break is not remembered, unless the break was in a part that folds away.
    if ((!line_break || !again.empty()) && same_name(again) != same_name(read)) std::abort();
    return 0;
}

int fuzz_config_ini(const u8* data, size_t size) {
    const fs::path path = fresh_scratch() / "config.ini";
    const std::string before(reinterpret_cast<const char*>(data), size);
    write_file(path, std::span<const u8>(data, size));
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Rewind", "F8");
    const std::string after = read_text(path);
    if (after.find("Rewind = F8") == std::string::npos) std::abort();
    // Every whole line that is neither a section line nor a line of the key comes through, as
    // the readers see it: less the CRs that end it.
    if (after.empty() || after.back() != '\n') std::abort();
    std::vector<std::string> out = bind_text::split_lines(after);
    for (std::string& l : out) strip_trailing_crs(l);
    for (size_t at = 0; at < before.size();) {
        const size_t end = before.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = before.substr(at, end - at);
        at = end + 1;
        strip_trailing_crs(line);
        std::string lower = line;
        for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (lower.find("rewind") != std::string::npos || lower.find('[') != std::string::npos) continue;
        if (std::find(out.begin(), out.end(), line) == out.end()) std::abort();
    }
    return 0;
}

int fuzz_debug_echo(const u8* data, size_t size) {
    // A request line as the connection thread hands it on: at most 8,191 bytes, no line feed.
    std::string line(reinterpret_cast<const char*>(data), std::min<size_t>(size, 8191));
    line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
    char scratch[8];
    if (json_get_str(line.c_str(), "path", scratch, sizeof scratch)) return 0;  // would write a file
    s_in_command = 1;
    s_resp_len = 0;
    handle_gcp_ring(1, line.c_str());
    const std::string reply = s_resp_buf ? std::string(s_resp_buf, s_resp_len) : std::string();
    s_in_command = 0;
    // Every reply is one JSON object whatever the request held, and the key it echoes is the
    // request's own text.
    cJSON* j = cJSON_Parse(reply.c_str());
    if (!j) std::abort();
    const cJSON* key = cJSON_GetObjectItemCaseSensitive(j, "key");
    char want[16] = "";
    json_get_str(line.c_str(), "key", want, sizeof want);
    if (key && (!cJSON_IsString(key) || std::strcmp(key->valuestring, want) != 0)) std::abort();
    cJSON_Delete(j);
    return 0;
}

}  // namespace halcyne_fuzz
