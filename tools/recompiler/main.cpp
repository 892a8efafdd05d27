// halcyne-recompiler: translates a guest image and its manifest into generated C++.
//
//   halcyne-recompiler --image FILE --base ADDRESS --manifest FILE --functions OUT.cpp|FOLDER
//                      [--dispatch OUT.cpp] [--include HEADER]... [--prefix NAME]
//                      [--table-symbol NAME] [--check] [--cps]
//
// --check compares the outputs with the existing files instead of writing them and fails on the
// first byte of difference. --cps names the trampoline form, the only one this generator emits.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/recompiler/recompiler.h"

using namespace HalcyneV4;

namespace {

// Hands back 2, which main returns as the exit status, so a bad command line can be told from a
// failed generation or a difference under --check, both of which exit with 1.
int usage(const char* why) {
    std::fprintf(stderr, "halcyne: recompiler: %s\n", why);
    std::fprintf(stderr,
                 "usage: halcyne-recompiler --image FILE --base ADDRESS --manifest FILE --functions OUT.cpp\n"
                 "                          [--dispatch OUT.cpp] [--include HEADER]... [--prefix NAME]\n"
                 "                          [--table-symbol NAME] [--check] [--cps]\n");
    return 2;
}

// Accepts a null pointer because the value helper in main yields one when an option is the last
// argument. On failure *out is left untouched.
bool parse_u32(const char* s, u32* out) {
    if (!s || !*s) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the text choose its own notation: 0x80010000 is hexadecimal, 4096 is decimal and
    // a leading zero means octal. The pointer left in end must reach the terminator, so "0x8001zz"
    // is refused instead of being read as 0x8001.
    const unsigned long long v = std::strtoull(s, &end, 0);
    // strtoull accepts a minus sign and wraps the result, so "-18446744073709551615" would come
    // back as 1; the test on the first character keeps that out.
    if (errno || *end || v > 0xFFFFFFFFull || s[0] == '-') return false;
    *out = static_cast<u32>(v);
    return true;
}

// *ok tells a file that could not be opened from an empty one, since both return an empty string.
std::string read_file(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::string s;
    if (!in) return s;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the fail bit, yet gcount still counts the
        // bytes it delivered, so the append has to come before the loop condition is tested again.
        s.append(chunk, static_cast<size_t>(in.gcount()));
    }
    return s;
}

// Writes through a temporary file in the same folder, so a reader never sees half a file.
void write_file(const std::string& path, const std::string& text) {
    // The process id in the name keeps two generators running at once on the same output from
    // writing into each other's temporary file.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw RecompError(path + ": cannot create: " + std::strerror(errno));
    // The data is forced to disk before the rename below, so the final name is not moved onto
    // contents that are still only buffered. The && chain stops at the first step that fails.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                    ::fsync(::fileno(f)) == 0;
    // fclose stands first in the condition so that the handle is closed even when an earlier step
    // failed; it can also report a late write error of its own.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(tmp.c_str());
        throw RecompError(path + ": write failed");
    }
    std::error_code ec;
    // Rename replaces an existing file in one step. If it fails, the old output stays as it was
    // and only the temporary file is removed.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw RecompError(path + ": cannot replace: " + ec.message());
    }
}

// 0 when equal; otherwise prints the first differing line.
int compare(const std::string& path, const std::string& want) {
    bool ok = false;
    const std::string have = read_file(path, &ok);
    if (!ok) {
        std::fprintf(stderr, "halcyne: recompiler: %s: missing (regenerate it)\n", path.c_str());
        return 1;
    }
    if (have == want) return 0;
    // i ends at the first differing byte, or at the end of the shorter text when one is a prefix
    // of the other. That second case prints "(end of file)" for the shorter side.
    size_t i = 0;
    while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
    size_t line = 1;
    for (size_t k = 0; k < i; ++k) line += want[k] == '\n';
    auto line_at = [](const std::string& s, size_t pos) {
        // The search starts one byte before pos, so a difference that falls on a newline belongs
        // to the line this newline ends, not to the next one.
        size_t b = s.rfind('\n', pos == 0 ? 0 : pos - 1);
        b = (b == std::string::npos || pos == 0) ? 0 : b + 1;
        size_t e = s.find('\n', b);
        return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    };
    std::fprintf(stderr,
                 "halcyne: recompiler: %s differs from the generated text at line %zu (byte %zu)\n"
                 "  committed: %s\n  generated: %s\n",
                 path.c_str(), line, i, i < have.size() ? line_at(have, i).c_str() : "(end of file)",
                 i < want.size() ? line_at(want, i).c_str() : "(end of file)");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image_path, manifest_path, functions_path, dispatch_path, prefix, table_symbol;
    u32 base = 0;
    // A flag of its own is needed because 0 is a valid base and could not mark a missing --base.
    bool have_base = false, check = false;
    GenerateOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read an option's value
        // as an option. Call it once per option.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--image") {
            const char* v = value();
            if (!v) return usage("--image needs a file");
            image_path = v;
        } else if (a == "--base") {
            if (!parse_u32(value(), &base)) return usage("--base needs a 32-bit address");
            have_base = true;
        } else if (a == "--manifest") {
            const char* v = value();
            if (!v) return usage("--manifest needs a file");
            manifest_path = v;
        } else if (a == "--functions") {
            const char* v = value();
            if (!v) return usage("--functions needs a file");
            functions_path = v;
        } else if (a == "--dispatch") {
            const char* v = value();
            if (!v) return usage("--dispatch needs a file");
            dispatch_path = v;
        } else if (a == "--include") {
            const char* v = value();
            // A quote, a newline or a backslash has no place in a quoted header name, so such a
            // value is refused here, before generation starts.
            if (!v || !*v || std::strpbrk(v, "\"\n\\")) return usage("--include needs a header name");
            opt.extra_includes.emplace_back(v);
        } else if (a == "--prefix") {
            const char* v = value();
            if (!v) return usage("--prefix needs a name");
            prefix = v;
        } else if (a == "--table-symbol") {
            const char* v = value();
            if (!v) return usage("--table-symbol needs a name");
            table_symbol = v;
        } else if (a == "--check") {
            check = true;
        } else if (a == "--cps") {
            // Trampolined transfers are the only form emitted.
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }
    if (image_path.empty() || !have_base || manifest_path.empty() || functions_path.empty())
        return usage("--image, --base, --manifest and --functions are required");
    try {
        Manifest m = recomp_load_manifest(manifest_path);
        auto ident = [](const std::string& s) {
            if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
            for (char c : s)
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
            return true;
        };
        // The command line wins over the manifest, but only after the manifest has passed its own
        // checks. An empty --prefix counts as not given and leaves the manifest's prefix in place.
        if (!prefix.empty()) {
            if (!ident(prefix)) return usage("--prefix needs an identifier");
            m.prefix = prefix;
        }
        if (!table_symbol.empty()) {
            if (!ident(table_symbol)) return usage("--table-symbol needs an identifier");
            m.table_symbol = table_symbol;
        }
        const GuestImage img = recomp_load_image(image_path, base);
        // Both overrides must already be in m, since the generator works from it.
        const GeneratedSources out = recomp_generate(img, m, opt);
        for (const std::string& line : out.report) std::printf("halcyne: recompiler: %s\n", line.c_str());
        // Tested before anything is written, so asking for a dispatch file that was not generated
        // leaves the existing outputs alone.
        if (!dispatch_path.empty() && out.dispatch.empty())
            throw RecompError(manifest_path + ": --dispatch needs a [backend] section or game regions");
        // A game manifest names its output files: --functions is then their folder.
        auto file_path = [&](const std::string& name) { return (std::filesystem::path(functions_path) / (name + ".cpp")).string(); };
        if (!out.files.empty()) {
            std::error_code ec;
            // Only writing needs the folder to exist. Under --check a missing folder shows up as
            // missing files, each reported by compare.
            if (!check && !std::filesystem::is_directory(functions_path, ec))
                throw RecompError(functions_path + ": not a folder (the manifest names its output files)");
        }
        if (check) {
            // The results are or-ed together instead of returning at the first 1, so one run
            // reports each output that differs.
            int rc = 0;
            if (out.files.empty()) rc |= compare(functions_path, out.functions);
            for (const auto& [name, text] : out.files) rc |= compare(file_path(name), text);
            if (!dispatch_path.empty()) rc |= compare(dispatch_path, out.dispatch);
            return rc;
        }
        // With named files, functions_path is a folder, so out.functions is written only when the
        // manifest names none.
        if (out.files.empty()) write_file(functions_path, out.functions);
        for (const auto& [name, text] : out.files) write_file(file_path(name), text);
        if (!dispatch_path.empty()) write_file(dispatch_path, out.dispatch);
    } catch (const RecompError& e) {
        std::fprintf(stderr, "halcyne: recompiler: %s\n", e.what());
        return 1;
    }
    return 0;
}
