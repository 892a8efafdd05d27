/*
 * Turns the text of a post-effect preset into a pfx_chain: an ordered list of passes, each with
 * its shader source, inputs, uniforms and output settings. Text from a file and the built-in
 * presets both go through pfx_chain_parse, which reads line by line and calls a loader for the
 * source behind each shader line. The loader decides what a preset can reach: built-in names only,
 * or also files in the chain's folder. Sources are heap copies owned by the chain until
 * pfx_chain_free. Nothing here calls GL; a chain is plain data for other code to compile and run.
 */
#include "runtime/render/post_fx_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Presets and built-in shaders ----

const char FXAA_PFX[] =
    "pfx 1\npass fxaa\n  shader builtin:fxaa\n  input u_tex source\n  uniform u_quality 0\n";
// Differs from the preset above only in u_quality. Above 0.5 the shader lowers its contrast floor
// from 0.0625 to 0.0417 and raises the bound of its edge search from 8 to 12.
const char FXAA_HQ_PFX[] =
    "pfx 1\npass fxaa\n  shader builtin:fxaa\n  input u_tex source\n  uniform u_quality 1\n";

// Each blur reads "previous", so the order of the passes is the data path: bright, then a
// horizontal and a vertical blur at steps of 1, 2 and 3 texels, then composite. Composite has to
// stay last, because the parser refuses screen blending on an earlier pass. Every line needs its
// own newline, since the literals are joined into one string.
const char BLOOM_PFX[] =
    "pfx 1\n"
    "# Glow comes only from what 3D and additive primitives drew (the mask).\n"
    "# Generated in-between frames reuse the real frame's glow (bright and blur)\n"
    "# and run only the masked composite over their own picture.\n"
    "# Nothing copies the full-size image: the bright pass reads it already\n"
    "# scaled down, and the composite blends onto the window.\n"
    "pass bright\n"
    "  shader builtin:bloom_bright\n"
    "  input u_tex source_down\n"
    "  input u_mask mask\n"
    "  scale 0.25\n"
    "  format rgba16f\n"
    "  uniform u_thr 0.55\n"
    "  generated reuse\n"
#define PFX_BLUR_PASS(name, dir)   \
    "pass " name "\n"              \
    "  shader builtin:blur\n"      \
    "  input u_tex previous\n"     \
    "  scale 0.25\n"               \
    "  format rgba16f\n"           \
    "  generated reuse\n"          \
    "  uniform u_dir " dir "\n"
    PFX_BLUR_PASS("h1", "1 0") PFX_BLUR_PASS("v1", "0 1") PFX_BLUR_PASS("h2", "2 0") PFX_BLUR_PASS("v2", "0 2")
        PFX_BLUR_PASS("h3", "3 0") PFX_BLUR_PASS("v3", "0 3")
#undef PFX_BLUR_PASS
    "pass composite\n"
    "  shader builtin:bloom_composite\n"
    "  input u_bloom previous\n"
    "  input u_mask mask\n"
    "  blend screen\n"
    "  uniform u_strength 1.0\n";

// Edge-directed anti-aliasing: a luma contrast test, then a search along the edge for its ends
// and a blend across it, plus a sub-pixel term for thin features.
const char FXAA_FS[] = R"(uniform float u_quality;
float fx_luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float fx_at(vec2 p) { return fx_luma(textureLod(u_tex, p, 0.0).rgb); }
void main() {
    vec2 uv = v_uv;
    vec4 cm = textureLod(u_tex, uv, 0.0);
    float M = fx_luma(cm.rgb);
    float N = fx_at(uv + vec2(0.0, u_rcp.y));
    float S = fx_at(uv - vec2(0.0, u_rcp.y));
    float E = fx_at(uv + vec2(u_rcp.x, 0.0));
    float W = fx_at(uv - vec2(u_rcp.x, 0.0));
    float mx = max(M, max(max(N, S), max(E, W)));
    float mn = min(M, min(min(N, S), min(E, W)));
    float range = mx - mn;
    bool hq = u_quality > 0.5;
    float thr = hq ? 0.0417 : 0.0625;
    if (range < max(thr, mx * 0.125)) {
        o = vec4(cm.rgb, 1.0);
        return;
    }
    float NW = fx_at(uv + vec2(-u_rcp.x, u_rcp.y));
    float NE = fx_at(uv + vec2(u_rcp.x, u_rcp.y));
    float SW = fx_at(uv + vec2(-u_rcp.x, -u_rcp.y));
    float SE = fx_at(uv + vec2(u_rcp.x, -u_rcp.y));
    float eH = abs(NW + NE - 2.0 * N) + 2.0 * abs(W + E - 2.0 * M) + abs(SW + SE - 2.0 * S);
    float eV = abs(NW + SW - 2.0 * W) + 2.0 * abs(N + S - 2.0 * M) + abs(NE + SE - 2.0 * E);
    bool hz = eH >= eV;
    float l1 = hz ? S : W;
    float l2 = hz ? N : E;
    float g1 = abs(l1 - M);
    float g2 = abs(l2 - M);
    float st = hz ? u_rcp.y : u_rcp.x;
    float local;
    if (g1 >= g2) {
        st = -st;
        local = 0.5 * (l1 + M);
    } else {
        local = 0.5 * (l2 + M);
    }
    float grad = 0.25 * max(g1, g2);
    vec2 c = uv;
    if (hz) c.y += 0.5 * st; else c.x += 0.5 * st;
    vec2 along = hz ? vec2(u_rcp.x, 0.0) : vec2(0.0, u_rcp.y);
    vec2 p1 = c - along;
    vec2 p2 = c + along;
    float e1 = fx_at(p1) - local;
    float e2 = fx_at(p2) - local;
    bool d1 = abs(e1) >= grad;
    bool d2 = abs(e2) >= grad;
    int steps = hq ? 12 : 8;
    for (int i = 1; i < steps && !(d1 && d2); ++i) {
        float q = i == 1 ? 1.0 : (i <= 4 ? 1.5 : (i <= 7 ? 2.0 : 4.0));
        if (!d1) {
            p1 -= along * q;
            e1 = fx_at(p1) - local;
            d1 = abs(e1) >= grad;
        }
        if (!d2) {
            p2 += along * q;
            e2 = fx_at(p2) - local;
            d2 = abs(e2) >= grad;
        }
    }
    float dist1 = hz ? uv.x - p1.x : uv.y - p1.y;
    float dist2 = hz ? p2.x - uv.x : p2.y - uv.y;
    bool first = dist1 < dist2;
    float dmin = min(dist1, dist2);
    float en = first ? e1 : e2;
    float edge = ((en < 0.0) != (M - local < 0.0)) ? 0.5 - dmin / (dist1 + dist2) : 0.0;
    float avg = (2.0 * (N + S + E + W) + NE + NW + SE + SW) / 12.0;
    float s = clamp(abs(avg - M) / range, 0.0, 1.0);
    s = (3.0 - 2.0 * s) * s * s;
    s = 0.75 * s * s;
    float off = max(edge, s);
    vec2 f = uv;
    if (hz) f.y += off * st; else f.x += off * st;
    o = vec4(textureLod(u_tex, f, 0.0).rgb, 1.0);
}
)";

// The bright part of the masked picture, with a soft knee around the threshold.
const char BLOOM_BRIGHT_FS[] = R"(uniform float u_thr;
void main() {
    vec2 r = 0.25 / u_size;
    float m = 0.25 * (textureLod(u_mask, v_uv + r * vec2(1.0, 1.0), 0.0).r +
                      textureLod(u_mask, v_uv + r * vec2(-1.0, 1.0), 0.0).r +
                      textureLod(u_mask, v_uv + r * vec2(1.0, -1.0), 0.0).r +
                      textureLod(u_mask, v_uv + r * vec2(-1.0, -1.0), 0.0).r);
    vec3 c = textureLod(u_tex, v_uv, 0.0).rgb * m;
    float l = max(c.r, max(c.g, c.b));
    const float k = 0.15;
    float s = clamp(l - u_thr + k, 0.0, 2.0 * k);
    s = s * s / (4.0 * k + 1e-5);
    o = vec4(c * max(s, l - u_thr) / max(l, 1e-4), 1.0);
}
)";

// A 9-tap Gaussian in five linear-filtered reads along u_dir.
const char BLUR_FS[] = R"(uniform vec2 u_dir;
vec3 bl_at(vec2 p) { return textureLod(u_tex, p, 0.0).rgb; }
void main() {
    vec2 d = u_dir * u_rcp;
    vec3 c = 0.2270270 * bl_at(v_uv) + 0.3162162 * (bl_at(v_uv + 1.3846154 * d) + bl_at(v_uv - 1.3846154 * d)) +
             0.0702703 * (bl_at(v_uv + 3.2307692 * d) + bl_at(v_uv - 3.2307692 * d));
    o = vec4(c, 1.0);
}
)";

// Adds the glow where the mask is set; alpha 0 keeps the window's alpha under screen blending.
const char BLOOM_COMPOSITE_FS[] = R"(uniform float u_strength;
void main() {
    if (texelFetch(u_mask, ivec2(gl_FragCoord.xy) - u_org, 0).r < 0.5) discard;
    o = vec4(clamp(textureLod(u_bloom, v_uv, 0.0).rgb * u_strength, 0.0, 1.0), 0.0);
}
)";

namespace {

struct BuiltinShader {
    const char* name;
    const char* source;
};
// Names that may follow "builtin:" in a shader line. The sources use v_uv, o, u_rcp and their
// samplers without declaring them, so the code that compiles them has to put those declarations in
// front.
const BuiltinShader k_shaders[] = {
    {"fxaa", FXAA_FS},
    {"bloom_bright", BLOOM_BRIGHT_FS},
    {"blur", BLUR_FS},
    {"bloom_composite", BLOOM_COMPOSITE_FS},
};

// Declared apart from its definition because GCC takes no attribute after the declarator of a
// definition. With it the compiler checks the arguments against the format string.
void put(char* err, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void put(char* err, size_t size, const char* fmt, ...) {
    // A null or zero-sized buffer means the caller wants no message. Otherwise the text is cut to
    // fit and ends with a zero.
    if (!err || size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err, size, fmt, ap);
    va_end(ap);
}

// Writes before + name + after. When the whole does not fit, the name loses its middle (marked
// "...") so that the words around it stay whole; the cut never splits a UTF-8 sequence.
void put_named(char* err, size_t size, const char* before, const char* name, const char* after) {
    if (!err || size == 0) return;
    if (!name) name = "";
    const size_t nb = std::strlen(before), nn = std::strlen(name), na = std::strlen(after);
    static const char kGap[] = "...";
    const size_t ng = sizeof kGap - 1;
    // The second test catches a buffer with no room for even two characters of the name; plain
    // cutting is used then. Past this point room is at least 2 and the name is longer than room,
    // so the subtractions below cannot wrap.
    if (nb + nn + na < size || nb + ng + na + 2 > size - 1) {
        put(err, size, "%s%s%s", before, name, after);
        return;
    }
    // With size 32, before "cannot open '" (13) and after "'" (1), room is 31 - 13 - 1 - 3 = 14:
    // the name keeps its first 4 and last 10 bytes, and the result fills exactly 31 characters.
    const size_t room = size - 1 - nb - na - ng;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The head cut moves back and the tail
    // cut moves forward off such bytes, so both parts only shrink and still fit in room.
    auto starts_char = [&](size_t i) { return i >= nn || (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80; };
    // The end of the name (its file) is worth more than its start.
    size_t head = room / 3;
    while (head > 0 && !starts_char(head)) --head;
    size_t tail_at = nn - (room - head);
    while (tail_at < nn && !starts_char(tail_at)) ++tail_at;
    std::snprintf(err, size, "%s%.*s%s%s%s", before, static_cast<int>(head), name, kGap, name + tail_at, after);
}

int pfx_fail(char* err, size_t size, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int pfx_fail(char* err, size_t size, int line, const char* fmt, ...) {
    // Messages come whole from their makers, sized for this prefix: only the caller's buffer bounds them.
    char msg[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    put(err, size, "line %d: %s", line, msg);
    // The result is 0 on every path, the parser's failure value, so a caller can report and leave
    // in one statement.
    return 0;
}

// The copy comes from malloc, because the chain releases its sources with std::free. Null when
// memory runs out, which the caller has to check.
char* dup_text(const char* s) {
    const size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

// Cuts by bytes and always terminates. cap must be at least 1, or cap - 1 would wrap.
void copy_cut(char* dst, size_t cap, const char* src) {
    size_t n = std::strlen(src);
    if (n >= cap) n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Reads one word of a line: blanks before it are skipped; it ends at a blank, CR, LF, '#' or
// the end; only its first `cap - 1` characters are kept.
struct Words {
    const char* p;
    const char* end;
    // An empty result means the line has no more words. A '#' or line end is not stepped over, so
    // later calls keep returning empty: "scale 0.5 # half" gives "scale", "0.5", then nothing.
    void next(char* out, size_t cap) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        size_t n = 0;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '#') {
            // Characters beyond the buffer are still consumed, so the rest of an overlong word is
            // not taken for the next one. A 40-character word in a 32-byte buffer gives its first
            // 31 characters.
            if (n + 1 < cap) out[n++] = *p;
            ++p;
        }
        out[n] = 0;
    }
};

// Walks all slots rather than pass_count of them, so the chain must have been zeroed or parsed
// before; unset pointers would be freed. Clearing each pointer makes a second call harmless.
// Names, inputs and the uses_ flags are left as they were.
void release(pfx_chain* c) {
    for (int i = 0; i < kPfxMaxPasses; ++i) {
        std::free(c->passes[i].shader);
        c->passes[i].shader = nullptr;
    }
    c->pass_count = 0;
}

bool is_number(const char* w, float* out) {
    if (!w[0]) return false;
    char* e = nullptr;
    const float v = std::strtof(w, &e);
    // The whole word has to be a number: "0.5x" is refused, and out keeps its old value.
    if (e == w || *e) return false;
    *out = v;
    return true;
}

// Stores 0 for the first word and 1 for the second. The first word is therefore the default of a
// zeroed pass. With any other word out is untouched and the result is 0.
int set_enum(const char* w, const char* a, const char* b, int* out) {
    if (std::strcmp(w, a) == 0) {
        *out = 0;
        return 1;
    }
    if (std::strcmp(w, b) == 0) {
        *out = 1;
        return 1;
    }
    return 0;
}

}  // namespace

// Frees the shader sources and empties the chain, but not the struct itself, which belongs to the
// caller. Null and repeated calls are accepted.
void pfx_chain_free(pfx_chain* chain) {
    if (chain) release(chain);
}

// Returns the static text itself, which must not be freed; pfx_builtin_only hands out a copy for
// that reason. Null for an unknown name.
const char* pfx_builtin_shader(const char* name) {
    if (!name) return nullptr;
    for (const BuiltinShader& s : k_shaders)
        if (std::strcmp(s.name, name) == 0) return s.source;
    return nullptr;
}

// A pfx_loader that never touches the disk and ignores its context. The caller owns the returned
// text and frees it with std::free.
char* pfx_builtin_only(const char* arg, void*, char* err, size_t err_size) {
    static const char kPrefix[] = "builtin:";
    if (!arg || std::strncmp(arg, kPrefix, sizeof kPrefix - 1) != 0) {
        put_named(err, err_size, "built-in presets take built-in shaders only: '", arg, "'");
        return nullptr;
    }
    // The size of kPrefix counts its terminating zero, hence the - 1: "builtin:blur" is compared
    // over 8 characters and leaves "blur".
    const char* rest = arg + sizeof kPrefix - 1;
    const char* src = pfx_builtin_shader(rest);
    if (!src) {
        put_named(err, err_size, "unknown built-in shader '", rest, "'");
        return nullptr;
    }
    char* out = dup_text(src);
    if (!out) put(err, err_size, "out of memory");
    return out;
}

namespace {

// Reads a regular file of at most kPfxMaxFileBytes from `open_path`; messages name `shown`.
char* read_text(const char* open_path, const char* shown, char* err, size_t err_size) {
    // Without O_NONBLOCK, opening a FIFO for reading would hang until something opened it for
    // writing. The check on the open descriptor below then turns away whatever is not a regular
    // file.
    const int fd = ::open(open_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        put_named(err, err_size, "cannot open '", shown, "'");
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        put_named(err, err_size, "cannot open '", shown, "'");
        return nullptr;
    }
    // Checked before the size is cast and allocated. A file of exactly the limit is still
    // accepted.
    if (st.st_size > kPfxMaxFileBytes) {
        ::close(fd);
        put_named(err, err_size, "'", shown, "' too large");
        return nullptr;
    }
    const size_t n = static_cast<size_t>(st.st_size);
    char* buf = static_cast<char*>(std::malloc(n + 1));
    if (!buf) {
        ::close(fd);
        put(err, err_size, "out of memory");
        return nullptr;
    }
    size_t got = 0;
    // read may deliver less than asked or be interrupted by a signal, so it repeats until n bytes
    // are in or the file ends early.
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    // A file that shrank after fstat, or a read error, fails as a whole instead of passing on half
    // a preset or shader. Bytes added after fstat are not read.
    if (got != n) {
        std::free(buf);
        put_named(err, err_size, "cannot open '", shown, "'");
        return nullptr;
    }
    buf[n] = 0;
    return buf;
}

// Looks for a path component that is exactly "..", with both slashes as separators. "a/../b"
// matches; "a..b" and "..." do not.
bool has_dotdot(const char* s) {
    const char* p = s;
    while (*p) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\') ++q;
        if (q - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *q ? q + 1 : q;
    }
    return false;
}

}  // namespace

char* pfx_read_file(const char* path, char* err, size_t err_size) {
    if (!path) {
        put_named(err, err_size, "cannot open '", "", "'");
        return nullptr;
    }
    return read_text(path, path, err, err_size);
}

// A pfx_loader for chains read from disk. ctx is the chain's folder as a C string; null or empty
// means the current directory. The returned text is the caller's to free.
char* pfx_file_loader(const char* arg, void* ctx, char* err, size_t err_size) {
    if (!arg) arg = "";
    if (std::strncmp(arg, "builtin:", 8) == 0) return pfx_builtin_only(arg, ctx, err, err_size);
    const char* dir = ctx ? static_cast<const char*>(ctx) : "";
    // Shader files stay inside the chain's own folder: anything else could pull any readable
    // file into the compile log.
    if (arg[0] == '/' || has_dotdot(arg)) {
        put_named(err, err_size, "shader '", arg, "' is outside the chain's folder");
        return nullptr;
    }
    char path[1024];
    const int n = dir[0] ? std::snprintf(path, sizeof path, "%s/%s", dir, arg)
                         : std::snprintf(path, sizeof path, "%s", arg);
    // A cut path could name a different file, so it is refused instead of tried.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        put_named(err, err_size, "shader path too long: '", arg, "'");
        return nullptr;
    }
    char real_dir[PATH_MAX], real_file[PATH_MAX];
    // Resolves symbolic links on both sides, so a link in the folder that leads elsewhere is
    // judged by its target. realpath also fails for a file that does not exist.
    if (!::realpath(dir[0] ? dir : ".", real_dir) || !::realpath(path, real_file)) {
        put_named(err, err_size, "cannot open '", path, "'");
        return nullptr;
    }
    const size_t dl = std::strlen(real_dir);
    const bool root = dl == 1 && real_dir[0] == '/';
    // The character after the prefix must be a slash, or a sibling folder would pass: with
    // "/fx/a", the file "/fx/ab/s" matches all five characters but has 'b' next. The root folder
    // is exempt, since its own slash is already the separator and every absolute path lies under
    // it.
    if (!root && (std::strncmp(real_file, real_dir, dl) != 0 || real_file[dl] != '/')) {
        put_named(err, err_size, "shader '", arg, "' is outside the chain's folder");
        return nullptr;
    }
    // Opens the resolved name that was just compared, while messages show the path as built from
    // the preset.
    return read_text(real_file, path, err, err_size);
}

// Returns 1 with a filled chain, or 0 with no passes and the uses_ flags clear. The chain is
// overwritten without being freed, so one that still holds sources needs pfx_chain_free first.
// Nothing in the result points into text.
int pfx_chain_parse(const char* text, const char* name, pfx_loader loader, void* loader_ctx, pfx_chain* chain,
                    char* err, size_t err_size) {
    if (!chain) return 0;
    // Zero is the default for most settings (rgba8, linear, replace, run). It also makes every
    // shader pointer null, which release relies on when parsing stops early.
    std::memset(chain, 0, sizeof *chain);
    copy_cut(chain->name, sizeof chain->name, name ? name : "");
    if (!loader) loader = pfx_builtin_only;
    if (!text) text = "";
    auto fail = [&](int line, const char* fmt, auto... args) {
        release(chain);
        chain->uses_mask = chain->uses_depth = 0;
        return pfx_fail(err, err_size, line, fmt, args...);
    };
    bool header = false;
    int line = 0;
    const char* p = text;
    const char* const end = text + std::strlen(text);
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        // Counted before anything is skipped, so blank and comment lines count too and messages
        // match an editor's numbering from 1.
        ++line;
        Words w{p, eol};
        p = eol < end ? eol + 1 : end;
        char dir[32];
        w.next(dir, sizeof dir);
        if (!dir[0]) continue;
        if (!header) {
            char ver[16];
            w.next(ver, sizeof ver);
            if (std::strcmp(dir, "pfx") != 0 || std::strcmp(ver, "1") != 0)
                return fail(line, "expected 'pfx 1' first");
            header = true;
            continue;
        }
        const bool is_pass = std::strcmp(dir, "pass") == 0;
        if (!is_pass && chain->pass_count == 0) return fail(line, "'%s' outside a pass", dir);
        // Null only on the line that opens the first pass; the other directives were turned away
        // above while there was no pass, so they can use cur unchecked.
        pfx_pass* cur = chain->pass_count ? &chain->passes[chain->pass_count - 1] : nullptr;
        if (is_pass) {
            if (chain->pass_count >= kPfxMaxPasses) return fail(line, "more than %d passes", kPfxMaxPasses);
            char pname[32];
            w.next(pname, sizeof pname);
            if (!pname[0]) return fail(line, "pass needs a name");
            // Names must be unique because inputs refer to passes by name. The comparison sees
            // names already cut to 31 characters.
            for (int i = 0; i < chain->pass_count; ++i)
                if (std::strcmp(chain->passes[i].name, pname) == 0) return fail(line, "duplicate pass '%s'", pname);
            pfx_pass& np = chain->passes[chain->pass_count++];
            // Copies the size of the field, not of the word, so pname must be at least as large as
            // np.name. The sampler and uniform names below follow the same rule.
            std::memcpy(np.name, pname, sizeof np.name);
            // The one default that is not zero.
            np.scale = 1.0f;
        } else if (std::strcmp(dir, "shader") == 0) {
            char arg[512];
            w.next(arg, sizeof arg);
            if (!arg[0]) return fail(line, "shader needs an argument");
            // The loader's message gets the room the line prefix leaves, so a long name it
            // shortens to fit is the only thing cut.
            char lerr[1024] = {0};
            const int prefix = std::snprintf(nullptr, 0, "line %d: ", line);
            const size_t left = err_size > static_cast<size_t>(prefix) + 1 ? err_size - static_cast<size_t>(prefix) : 1;
            char* src = loader(arg, loader_ctx, lerr, left < sizeof lerr ? left : sizeof lerr);
            if (!src) return fail(line, "%s", lerr);
            // A second shader line in a pass replaces the first. The old source goes only once the
            // new one has loaded; after a failed load, release frees it.
            std::free(cur->shader);
            cur->shader = src;
        } else if (std::strcmp(dir, "input") == 0) {
            if (cur->input_count >= kPfxMaxInputs) return fail(line, "more than %d inputs", kPfxMaxInputs);
            char sampler[32], src[32];
            w.next(sampler, sizeof sampler);
            w.next(src, sizeof src);
            if (!sampler[0] || !src[0]) return fail(line, "input <sampler> <source>");
            const int me = chain->pass_count - 1;
            // Stands for "not recognised". One int holds both pass indexes, from 0 up, and the
            // kPfx codes, so the two ranges must not overlap. The fixed words are tried first, so
            // a pass named "mask" can be read only through "previous".
            int code = INT_MIN;
            if (std::strcmp(src, "source") == 0) code = kPfxSource;
            else if (std::strcmp(src, "source_down") == 0) code = kPfxSourceDown;
            else if (std::strcmp(src, "mask") == 0) code = kPfxMask;
            else if (std::strcmp(src, "depth") == 0) code = kPfxDepth;
            else if (std::strcmp(src, "history") == 0) code = kPfxHistory;
            else if (std::strcmp(src, "previous") == 0) {
                if (me == 0) return fail(line, "the first pass has no previous");
                // Stored as a plain index: in the third pass me is 2, and "previous" becomes 1.
                code = me - 1;
            } else {
                // Searches earlier passes only, so no pass can read itself or a later one, and
                // running the passes in order always has the inputs ready.
                for (int i = 0; i < me; ++i)
                    if (std::strcmp(chain->passes[i].name, src) == 0) {
                        code = i;
                        break;
                    }
            }
            if (code == INT_MIN)
                return fail(line, "unknown input '%s' (source, mask, depth, history, previous or an earlier pass)",
                            src);
            pfx_input& in = cur->inputs[cur->input_count++];
            std::memcpy(in.sampler, sampler, sizeof in.sampler);
            in.source = code;
            if (code == kPfxMask) chain->uses_mask = 1;
            if (code == kPfxDepth) chain->uses_depth = 1;
        } else if (std::strcmp(dir, "scale") == 0) {
            char v[32];
            w.next(v, sizeof v);
            char* e = nullptr;
            const float s = v[0] ? std::strtof(v, &e) : 0.0f;
            // Written as a negated range so that NaN, which fails both comparisons, is refused as
            // well.
            if (!v[0] || e == v || !(s > 0.0f && s <= 4.0f)) return fail(line, "scale must be in (0, 4]");
            cur->scale = s;
        } else if (std::strcmp(dir, "format") == 0) {
            char v[16];
            w.next(v, sizeof v);
            if (!set_enum(v, "rgba8", "rgba16f", &cur->format)) return fail(line, "format must be rgba8 or rgba16f");
        } else if (std::strcmp(dir, "filter") == 0) {
            char v[16];
            w.next(v, sizeof v);
            if (!set_enum(v, "linear", "nearest", &cur->filter)) return fail(line, "filter must be linear or nearest");
        } else if (std::strcmp(dir, "blend") == 0) {
            char v[16];
            w.next(v, sizeof v);
            if (!set_enum(v, "replace", "screen", &cur->blend)) return fail(line, "blend must be replace or screen");
        } else if (std::strcmp(dir, "generated") == 0) {
            char v[16];
            w.next(v, sizeof v);
            // Ends up 1 for "reuse" and 0 for "run", despite the variable's name.
            int run = 0;
            if (!set_enum(v, "run", "reuse", &run)) return fail(line, "generated must be reuse or run");
            cur->generated = run;
        } else if (std::strcmp(dir, "uniform") == 0) {
            if (cur->uniform_count >= kPfxMaxUniforms) return fail(line, "more than %d uniforms", kPfxMaxUniforms);
            char uname[32];
            w.next(uname, sizeof uname);
            if (!uname[0]) return fail(line, "uniform needs a name");
            // Values not given stay 0 and count tells how many were: "uniform u_dir 1 0" stores
            // {1, 0, 0, 0} with count 2.
            float vals[4] = {0, 0, 0, 0};
            int n = 0;
            for (;;) {
                char v[32];
                w.next(v, sizeof v);
                if (!v[0]) break;
                // Tested before the number check, so the extra word need not even be a number.
                if (n == 4) break;  // a fifth value is ignored
                if (!is_number(v, &vals[n])) return fail(line, "bad number '%s'", v);
                ++n;
            }
            if (n == 0) return fail(line, "uniform '%s' needs 1..4 values", uname);
            pfx_uniform& u = cur->uniforms[cur->uniform_count++];
            std::memcpy(u.name, uname, sizeof u.name);
            u.count = n;
            std::memcpy(u.values, vals, sizeof u.values);
        } else {
            return fail(line, "unknown directive '%s'", dir);
        }
    }
    // Reached when the text holds only blanks and comments. The message carries the last line's
    // number, which is 0 for an empty text.
    if (!header) return fail(line, "empty preset");
    if (chain->pass_count == 0) return fail(line, "no passes");
    // A shader line may stand anywhere within its pass, so its absence shows only after the last
    // line. The message names the pass instead of a line.
    for (int i = 0; i < chain->pass_count; ++i) {
        if (!chain->passes[i].shader) {
            char name_copy[32];
            std::memcpy(name_copy, chain->passes[i].name, sizeof name_copy);
            release(chain);
            chain->uses_mask = chain->uses_depth = 0;
            put(err, err_size, "pass '%s' has no shader", name_copy);
            return 0;
        }
    }
    // The last pass makes the visible picture, so it is set to full scale and to run on generated
    // frames, overriding its own lines without an error.
    pfx_pass& last = chain->passes[chain->pass_count - 1];
    last.scale = 1.0f;
    last.generated = 0;
    // The bound leaves out the last pass, the only one where screen blending (1) is allowed.
    for (int i = 0; i + 1 < chain->pass_count; ++i) {
        if (chain->passes[i].blend == 1) {
            char name_copy[32];
            std::memcpy(name_copy, chain->passes[i].name, sizeof name_copy);
            release(chain);
            chain->uses_mask = chain->uses_depth = 0;
            put(err, err_size, "pass '%s': only the last pass may blend", name_copy);
            return 0;
        }
    }
    return 1;
}

int pfx_chain_load_file(const char* path, pfx_chain* chain, char* err, size_t err_size) {
    if (!chain) return 0;
    // Done before reading, so the chain is empty and can go to pfx_chain_free even when the file
    // cannot be read.
    std::memset(chain, 0, sizeof *chain);
    char* text = pfx_read_file(path, err, err_size);
    if (!text) return 0;
    // The folder is the path up to its last separator; '/' for a file at the root.
    char dir[1024] = {0};
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // Takes whichever separator comes later. Without one, dir stays empty and the loader uses the
    // current directory.
    const char* sep = slash && (!back || slash > back) ? slash : back;
    if (sep) {
        size_t n = static_cast<size_t>(sep - path);
        // For "/x.pfx" the separator is at index 0; keeping one character makes the folder "/"
        // instead of empty, which would mean the current directory.
        if (n == 0 && *sep == '/') n = 1;
        // A cut folder would be another folder: its shaders would resolve somewhere else.
        if (n >= sizeof dir) {
            put_named(err, err_size, "chain path too long: '", path, "'");
            std::free(text);
            return 0;
        }
        std::memcpy(dir, path, n);
        dir[n] = 0;
    }
    // dir may live on the stack, and text can be freed right after, because the loader runs only
    // during the parse and the chain keeps its own copies.
    const int ok = pfx_chain_parse(text, path, pfx_file_loader, dir, chain, err, err_size);
    std::free(text);
    return ok;
}

int pfx_chain_builtin(const char* preset, pfx_chain* chain, char* err, size_t err_size) {
    if (!chain) return 0;
    const char* text = nullptr;
    if (preset && std::strcmp(preset, "bloom") == 0) text = BLOOM_PFX;
    else if (preset && std::strcmp(preset, "fxaa") == 0) text = FXAA_PFX;
    else if (preset && std::strcmp(preset, "fxaa_hq") == 0) text = FXAA_HQ_PFX;
    // Also catches a null preset. The chain is zeroed here because the parser, which would do it,
    // is not reached.
    if (!text) {
        std::memset(chain, 0, sizeof *chain);
        put_named(err, err_size, "unknown preset '", preset, "'");
        return 0;
    }
    // The preset's name becomes the chain's name, and the built-in loader keeps these presets from
    // reading files.
    return pfx_chain_parse(text, preset, pfx_builtin_only, nullptr, chain, err, err_size);
}
