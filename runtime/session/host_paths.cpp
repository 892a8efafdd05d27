#include "runtime/session/host_paths.h"

namespace HalcyneV4 {

namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool host_path_is_absolute(const std::filesystem::path& p) {
    const std::string& s = p.native();
    if (s.size() >= 3 && is_sep(s[0]) && is_sep(s[1]) && !is_sep(s[2])) return true;
    // On this host a root directory alone is the full root (there are no drive names).
    return p.is_absolute();
}

std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec) {
    ec.clear();
    if (host_path_is_absolute(p)) return p;
    return std::filesystem::absolute(p, ec);
}

std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& p) {
    if (host_path_is_absolute(p)) return p;
    std::filesystem::path joined = base / p;
    if (host_path_is_absolute(joined)) return joined;
    return std::filesystem::absolute(joined);
}

}  // namespace HalcyneV4
