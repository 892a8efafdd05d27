// The module service: identification, the cache path, the toolchain probe, the build command
// with its progress lines, and the loading checks of a retail BIOS back-end module.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/hle/bios_hle.h"
#include "runtime/hle/bios_module.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/traps.h"
#include "runtime/bus/video_timing.h"
#include "runtime/platform/child_process.h"
#include "runtime/platform/module.h"
#include "runtime/platform/elf_check.h"
#include "runtime/platform/elf_exports.h"
#include "runtime/platform/path_trust.h"

// The table is filled here and read by separately built modules, which find each entry by its byte
// offset. Moving or inserting a field in the struct would make a module use the wrong entry, so
// these asserts turn such an edit into a compile error.
static_assert(offsetof(psx_bios_host_services, break_trap) == 0x10);
static_assert(offsetof(psx_bios_host_services, unaligned_access) == 0x18);
static_assert(offsetof(psx_bios_host_services, rfe_escape_check) == 0x20);
static_assert(offsetof(psx_bios_host_services, dirty_ram_dispatch) == 0x28);
static_assert(offsetof(psx_bios_host_services, dirty_ram_is_dirty) == 0x30);
static_assert(offsetof(psx_bios_host_services, dirty_ram_text_native_ok) == 0x38);
static_assert(offsetof(psx_bios_host_services, kernel_bless_dispatchable) == 0x40);
static_assert(offsetof(psx_bios_host_services, game_address_in_text) == 0x48);
static_assert(offsetof(psx_bios_host_services, fntrace_is_game_started) == 0x50);
static_assert(offsetof(psx_bios_host_services, fntrace_record) == 0x58);
static_assert(offsetof(psx_bios_host_services, debug_server_trace_dispatch) == 0x60);
static_assert(offsetof(psx_bios_host_services, segment_miss_record_kind) == 0x70);
static_assert(offsetof(psx_bios_host_services, dispatch_depth) == 0x80);
static_assert(offsetof(psx_bios_host_services, dispatch_static_hits) == 0x88);
static_assert(offsetof(psx_bios_host_services, debug_current_func_addr) == 0x90);
static_assert(offsetof(psx_bios_host_services, bail_flattened) == 0x98);
static_assert(offsetof(psx_bios_host_services, ram_mask) == 0xA0);
static_assert(offsetof(psx_bios_host_services, mod_guest_functions) == 0xB0);

namespace {

// Upper bound on the file read_image accepts. The images served are 0x80000 bytes, so it only
// keeps a wrongly chosen huge file from being read into memory whole.
constexpr size_t k_max_image = 8u * 1024 * 1024;
constexpr size_t k_max_path = 1400;
constexpr size_t k_max_command = 6142;
// Part of the cache folder's name. The builder gets its flavor as a literal 2 in
// psx_bios_module_acquire, so the two have to change together.
constexpr int k_flavor = 2;

PsxBiosModuleProgressFn s_progress_fn = nullptr;
void* s_progress_ctx = nullptr;
// Holds the latest note, cut to 511 characters. Errors returned through fail do not land here, and
// the next note overwrites the text that psx_bios_module_last_message points to.
char s_last_msg[512] = "";

void note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, fmt, ap);
    va_end(ap);
    std::printf("psx_bios_module: %s\n", s_last_msg);
    std::fflush(stdout);
}

void progress(float fraction, const char* text) {
    if (s_progress_fn) s_progress_fn(s_progress_ctx, fraction, text);
}

// Copies as much of the text as fits and always terminates it: with size 8, "module init refused"
// becomes "module " plus the zero byte. A null buffer or size 0 is allowed, for callers that want
// no text. Callers use it in a comma expression that then yields nullptr.
void fail(char* error, size_t size, const std::string& text) {
    if (error && size > 0) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(error, text.data(), n);
        error[n] = 0;
    }
}

bool is_regular(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Like the three helpers below, it falls back to a default when no pipeline is set or the pipeline
// lacks the entry. The value becomes a folder of the cache path and an argument of the builder.
const char* arch_abi() {
    const PsxBiosModulePipeline* p = psx_bios_module_pipeline();
    return p && p->arch_abi ? p->arch_abi() : "linux-x64";
}
// Names the cache folder and is compared with the hash each module carries, so a changed code
// generator looks in a new folder and also refuses an old module met elsewhere. Without a pipeline
// the value is 0 on both sides.
u32 codegen_hash() {
    const PsxBiosModulePipeline* p = psx_bios_module_pipeline();
    return p && p->codegen_hash ? p->codegen_hash() : 0;
}
const void* pipeline_callbacks() {
    const PsxBiosModulePipeline* p = psx_bios_module_pipeline();
    return p && p->callbacks ? p->callbacks() : nullptr;
}
bool pipeline_toolchain() {
    const PsxBiosModulePipeline* p = psx_bios_module_pipeline();
    return p && p->toolchain_available && p->toolchain_available() != 0;
}

struct Toolchain {
    std::string dir, python, script, builder, tcc, gcc;
    bool have_tcc = false, have_gcc = false;
};

// Fills in the tool paths below the root and reports whether a build has what it needs: the
// Python, the script, the builder and at least one compiler. Files count by existing; whether they
// can be executed only shows when the build starts.
bool probe(const char* root, Toolchain* t) {
    if (!root || !*root) return false;
    t->dir = std::string(root) + "/overlay_toolchain";
    t->python = t->dir + "/python/python";
    t->script = t->dir + "/bios_module_build.py";
    t->builder = t->dir + "/halcyne-bios";
    t->tcc = t->dir + "/tcc/tcc";
    if (!is_regular(t->python) || !is_regular(t->script) || !is_regular(t->builder)) return false;
    t->have_tcc = is_regular(t->tcc);
    // The optional compiler.txt names a gcc on its first line. The line end and trailing spaces
    // are stripped, so "/opt/my gcc \r\n" gives "/opt/my gcc", with the inner space kept.
    if (std::FILE* f = std::fopen((t->dir + "/compiler.txt").c_str(), "rb")) {
        char line[1024] = "";
        if (std::fgets(line, sizeof line, f)) {
            std::string s = line;
            const size_t eol = s.find('\n');
            if (eol != std::string::npos) s.resize(eol);
            while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
            // Only an existing file is ever named to the builder.
            if (!s.empty() && is_regular(s)) t->gcc = s;
        }
        std::fclose(f);
    }
    // The pipeline may report a toolchain without giving a path. Then have_gcc is true while gcc
    // stays empty, and the build passes "--compiler gcc" without a "--gcc" argument.
    t->have_gcc = !t->gcc.empty() || pipeline_toolchain();
    return t->have_gcc || t->have_tcc;
}

// Reads the whole file, since the CRC is taken over all of it. An empty file counts as a failure,
// just like one that cannot be opened.
bool read_image(const char* path, std::vector<u8>* out) {
    if (!path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    out->clear();
    u8 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out->insert(out->end(), buf, buf + n);
        // The test follows the insert, so at most one buffer of 65536 bytes goes beyond the limit
        // before the loop stops. The size check at the end then rejects the file.
        if (out->size() > k_max_image) break;
    }
    std::fclose(f);
    return !out->empty() && out->size() <= k_max_image;
}

void make_parents(const std::string& path) {
    if (path.size() > 1199) return;
    // Creates one folder per slash: "/a/b/c.so" makes "/a" and "/a/b". Starting at 1 skips the
    // leading slash, and the file name itself is never created. Results are ignored because a
    // folder that already exists also makes mkdir fail.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
}

// The builder's output, cut into lines.
struct LineSplitter {
    // The unfinished line, kept between calls because a chunk of output may end in the middle of
    // one: feeding "a\nb" reports "a" and leaves "b" waiting.
    std::string pending;
    void feed(const char* data, size_t n) {
        std::fwrite(data, 1, n, stdout);
        std::fflush(stdout);
        for (size_t i = 0; i < n; ++i) {
            if (data[i] == '\n') {
                psx_bios_module_progress_line(pending.c_str());
                pending.clear();
            } else {
                pending += data[i];
                // An overlong line is reported in pieces of 1023 characters, so output without
                // newlines cannot grow the buffer without bound.
                if (pending.size() >= 1023) {
                    psx_bios_module_progress_line(pending.c_str());
                    pending.clear();
                }
            }
        }
    }
    // Must be called once the builder has exited; otherwise a last line without a newline, which
    // may be the published marker, would never reach the progress callback.
    void end() {
        if (!pending.empty()) psx_bios_module_progress_line(pending.c_str());
        pending.clear();
    }
};

void on_output(void* ctx, const char* data, size_t n) { static_cast<LineSplitter*>(ctx)->feed(data, n); }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Out-of-line forms of the inline hooks, for the table.
void trace_dispatch(u32 key) { debug_server_trace_dispatch(key); }
void log_probe() {}  // no probe table in this build
int dispatch_guest_function(CPUState* cpu, u32 a) { return psx_mod_dispatch_guest_function(cpu, a); }

// While set, it takes over set_progress, supported, is_cached and acquire. The cache path, the
// line classifier and psx_bios_module_load keep working as they are.
const PsxBiosModuleService* s_service = nullptr;

}  // namespace

void psx_bios_module_set_service_for_tests(const PsxBiosModuleService* service) { s_service = service; }

void psx_bios_module_set_progress(PsxBiosModuleProgressFn callback, void* context) {
    if (s_service) return s_service->set_progress(callback, context);
    s_progress_fn = callback;
    s_progress_ctx = context;
}

const char* psx_bios_module_last_message() { return s_last_msg; }

void psx_bios_module_progress_line(const char* line) {
    if (!line) return;
    while (*line == ' ') ++line;
    // Blank lines and lines containing this opcode text anywhere are dropped without a callback.
    // LineSplitter relies on the former: a line of exactly 1023 characters is reported at once,
    // and its newline then delivers an empty one.
    if (!*line || std::strstr(line, "opcode 0x2F")) return;
    struct Prefix {
        const char* prefix;
        float fraction;
        const char* text;
    };
    // A null text means that the builder's own line is shown, as for "dump:". The other rows
    // replace the line with fixed wording.
    static const Prefix k_prefixes[] = {
        {"dump:", 0.05f, nullptr},
        {"emit:", 0.15f, "Recompiling your BIOS image\xE2\x80\xA6"},
        {"compile:", 0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {"self-check:", 0.9f, "Checking the built backend\xE2\x80\xA6"},
        {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
    };
    // A line that matches no prefix keeps -1, which tells the callback that there is text to show
    // but no new position.
    float fraction = -1.0f;
    const char* text = line;
    for (const Prefix& p : k_prefixes)
        if (std::strncmp(line, p.prefix, std::strlen(p.prefix)) == 0) {
            fraction = p.fraction;
            if (p.text) text = p.text;
            break;
        }
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    if (shown.size() > 199) shown.resize(199);
    progress(fraction, shown.c_str());
}

// Says whether a build could be started, not whether it would succeed. It needs a bundled back end
// as well as the toolchain.
int psx_bios_module_supported(const char* root) {
    if (s_service) return s_service->supported(root);
    Toolchain t;
    return psx_bios_bundled() && root && *root && probe(root, &t) ? 1 : 0;
}

int psx_bios_module_cache_path(const char* root, const char* stem, u32 crc, char* buffer, size_t size) {
    if (!root || !stem || !buffer || size == 0) return 0;
    // The smaller of the caller's buffer and k_max_path is the limit, so a larger buffer does not
    // allow a longer path.
    const size_t cap = size < k_max_path ? size : k_max_path;
    // The folder carries whatever makes a module unusable for another host, the file name the
    // image: hash C0DE0001 and CRC D37043E7 give "bm2_c0de0001_f2/FAKE1001_D37043E7.so". The hash
    // is printed in lower case and the CRC in upper case.
    const int n = std::snprintf(buffer, cap, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.so", root, arch_abi(), 2,
                                codegen_hash(), k_flavor, stem, crc);
    // snprintf returns the length it wanted to write, so a value at or above the limit means the
    // path was cut. The buffer then holds a partial path that must not be used.
    return n >= 0 && static_cast<size_t>(n) < cap ? 1 : 0;
}

// Looks only for the file. A module that psx_bios_module_load would refuse still counts as cached
// until psx_bios_module_acquire tries it and deletes it.
int psx_bios_module_is_cached(const char* bios, const char* root) {
    if (s_service) return s_service->is_cached(bios, root);
    std::vector<u8> img;
    if (!read_image(bios, &img)) return 0;
    const psx_known_bios_image* k = psx_bios_module_known_row(crc32_compute(img.data(), img.size()), img.size());
    char path[k_max_path];
    if (!k || !psx_bios_module_cache_path(root, k->token, k->crc32, path, sizeof path)) return 0;
    return is_regular(path) ? 1 : 0;
}

void psx_bios_module_fill_callbacks(psx_bios_host_services* t) {
    if (!t) return;
    // Fields that are not assigned below, such as reserved, must read as zero whatever the memory
    // held before.
    std::memset(t, 0, sizeof *t);
    t->size = sizeof *t;
    t->arith_overflow = psx_arith_overflow;
    t->break_trap = psx_break;
    t->unaligned_access = psx_unaligned_access;
    t->rfe_escape_check = psx_rfe_escape_check;
    t->dirty_ram_dispatch = dirty_ram_dispatch;
    t->dirty_ram_is_dirty = dirty_ram_is_dirty;
    t->dirty_ram_text_native_ok = dirty_ram_text_native_ok;
    t->kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
    t->game_address_in_text = psx_game_address_in_text;
    t->fntrace_is_game_started = fntrace_is_game_started;
    t->fntrace_record = fntrace_record;
    t->debug_server_trace_dispatch = trace_dispatch;
    t->debug_server_log_probe = log_probe;
    t->segment_miss_record_kind = psx_segment_miss_record_kind;
    // From here on most entries are addresses of the host's own variables, so a module works on
    // the same state as the host and not on copies taken at load time.
    t->bios_hle_hook = &g_psx_bios_hle_hook;
    t->dispatch_depth = &g_psx_dispatch_depth;
    t->dispatch_static_hits = &g_dispatch_static_hits;
    t->debug_current_func_addr = &g_debug_current_func_addr;
    t->bail_flattened = &g_psx_bail_flattened;
    t->ram_mask = &g_psx_ram_mask;
    t->frame_count = &s_frame_count;
    t->mod_guest_functions = &g_psx_mod_guest_functions;
    t->mod_dispatch_guest_function = dispatch_guest_function;
}

psx_bios_backend* psx_bios_module_load(const char* path, char* error, size_t size) {
    if (!path || !is_regular(path)) return fail(error, size, "module file missing"), nullptr;
    // Opening runs the module's code: only a file of this user (or root) in a folder of theirs,
    // neither writable by anyone else.
    const std::string folder = std::string(path).substr(0, std::string(path).find_last_of('/') + 1);
    if (!psx_path_owner_trusted(path) || !psx_path_owner_trusted(folder.empty() ? "." : folder.c_str()))
        return fail(error, size, "module not trusted (another user owns it or its folder, or can write to them)"),
               nullptr;
    // Nor one whose opening or closing would run its code before any of these checks. What it says
    // of itself is read from its file, never asked of its code: its exports, and the constants its
    // ABI tag and code-generator hash functions return.
    std::vector<u8> bytes;
    PsxElfImage im;
    // A null refusal means no objection so far; otherwise it holds the reason. The constructor
    // check runs only when parsing succeeded, because it needs a filled image.
    const char* refusal =
        psx_elf_file_read(path, &bytes) ? psx_elf_image_parse(bytes.data(), bytes.size(), &im) : "it cannot be read";
    if (!refusal) refusal = psx_elf_image_runs_code(im);
    if (refusal) return fail(error, size, std::string("module refused unopened (") + refusal + ")"), nullptr;
    std::vector<PsxElfExport> exports;
    psx_elf_exports_parse(bytes.data(), bytes.size(), &exports);
    const PsxElfExport* abi_fn = psx_elf_export_find(exports, "psx_bios_module_abi");
    const PsxElfExport* hash_fn = psx_elf_export_find(exports, "psx_bios_module_codegen_hash");
    // Only the presence of init and backend matters here. Their addresses are looked up again once
    // the module is open.
    if (!abi_fn || !hash_fn || !psx_elf_export_find(exports, "psx_bios_module_init") ||
        !psx_elf_export_find(exports, "psx_bios_module_backend"))
        return fail(error, size, "not a BIOS module (exports missing)"), nullptr;
    char text[128];
    u32 abi = 0, hash = 0;
    if (!psx_elf_image_return_word(im, abi_fn->value, &abi))
        return fail(error, size, "module refused unopened (its ABI tag is not a constant its file holds)"), nullptr;
    if (abi != PSX_BIOS_MODULE_ABI) {
        std::snprintf(text, sizeof text, "ABI tag %08x != host %08x", abi, PSX_BIOS_MODULE_ABI);
        return fail(error, size, text), nullptr;
    }
    if (!psx_elf_image_return_word(im, hash_fn->value, &hash))
        return fail(error, size, "module refused unopened (its codegen hash is not a constant its file holds)"), nullptr;
    // The cache path already contains the hash, but a file can be copied or left under the wrong
    // name, so the module's own value decides.
    if (hash != codegen_hash()) {
        std::snprintf(text, sizeof text, "codegen hash %08x != host %08x", hash, codegen_hash());
        return fail(error, size, text), nullptr;
    }
    std::string why;
    PsxModule* m = psx_module_open(path, &why);
    if (!m) return fail(error, size, "dlopen failed (" + why + ")"), nullptr;
    // Every failure after the opening must go through here so that the handle is closed. The
    // reason is a std::string of the host's own, so it outlives the module.
    auto release = [&](const std::string& reason) {
        psx_module_close(m);
        fail(error, size, reason);
        return static_cast<psx_bios_backend*>(nullptr);
    };
    auto init = reinterpret_cast<PsxBiosModuleInitFn>(psx_module_symbol(m, "psx_bios_module_init"));
    auto backend = reinterpret_cast<PsxBiosModuleBackendFn>(psx_module_symbol(m, "psx_bios_module_backend"));
    if (!init || !backend) return release("not a BIOS module (exports missing)");
    // Valid for the run: a module keeps the pointer.
    static psx_bios_host_services s_services;
    psx_bios_module_fill_callbacks(&s_services);
    // The descriptor is asked for only after init has accepted the tables; a zero result ends the
    // load.
    if (!init(pipeline_callbacks(), &s_services)) return release("module init refused the callback tables");
    psx_bios_backend* b = backend();
    if (!b || !b->image || !b->dispatch || !b->dispatch_call) return release("module descriptor incomplete");
    // Registration is the last step that can fail, so the registry never holds a back end whose
    // module was closed again. On success the handle is deliberately not closed, as the descriptor
    // and its functions belong to the module.
    if (!psx_bios_register(b)) return release("backend registry full");
    note("loaded %s (%s, CRC %08X)", path, b->image->image_id ? b->image->image_id : "?", b->image->crc32);
    return b;
}

// Tries the cheapest source first: a registered back end, then the cached file, then a build. A
// null result always comes with a text in error, if there is a buffer for it.
psx_bios_backend* psx_bios_module_acquire(const char* bios, const char* root, int allow_build, char* error,
                                          size_t size) {
    if (s_service) return s_service->acquire(bios, root, allow_build, error, size);
    if (!psx_bios_bundled()) return fail(error, size, "no bundled backend (setup host)"), nullptr;
    std::vector<u8> img;
    if (!read_image(bios, &img)) return fail(error, size, "cannot read the BIOS file"), nullptr;
    const u32 crc = crc32_compute(img.data(), img.size());
    const psx_known_bios_image* k = psx_bios_module_known_row(crc, img.size());
    if (!k) return fail(error, size, "no shipped profile matches this image (size/CRC)"), nullptr;
    // A module is registered once per run. Without this search a second call would load it again
    // and use up another registry slot.
    for (u32 i = 0; i < psx_bios_registry_count; ++i) {
        const psx_bios_image_desc* d = psx_bios_registry[i]->image;
        if (d && d->crc32 == crc && d->size == 0x80000u) return psx_bios_registry[i];
    }
    char path[k_max_path];
    if (!psx_bios_module_cache_path(root, k->token, crc, path, sizeof path))
        return fail(error, size, "cache path too long"), nullptr;
    if (is_regular(path)) {
        char why[512];
        if (psx_bios_backend* b = psx_bios_module_load(path, why, sizeof why)) return b;
        // The rejected file is deleted even when building is not allowed, so the next
        // psx_bios_module_is_cached answers 0.
        note("cached module %s rejected: %s (rebuilding)", path, why);
        ::unlink(path);
    }
    if (!allow_build) return fail(error, size, "not built yet"), nullptr;
    Toolchain t;
    if (!probe(root, &t)) return fail(error, size, "no overlay toolchain beside the executable (or no compiler)"), nullptr;
    make_parents(path);

    // gcc wins when both compilers are there; tcc is the fallback and always needs its path
    // passed.
    const bool use_gcc = t.have_gcc;
    const char* compiler = use_gcc ? "gcc" : "tcc";
    std::vector<std::string> argv = {t.python,   t.script, "--dump",   bios,        "--toolchain", t.dir,
                                     "--stem",   k->token, "--out",    path,        "--flavor",    "2",
                                     "--arch-abi", arch_abi(), "--compiler", compiler};
    if (!use_gcc) {
        argv.push_back("--tcc");
        argv.push_back(t.tcc);
    } else if (!t.gcc.empty()) {
        argv.push_back("--gcc");
        argv.push_back(t.gcc);
    }
    // The command as shown: paths in double quotes. It is never run through a shell.
    std::string shown = in_quotes(t.python) + " " + in_quotes(t.script) + " --dump " + in_quotes(bios) + " --toolchain " +
                        in_quotes(t.dir) + " --stem " + k->token + " --out " + in_quotes(path) + " --flavor 2 --arch-abi " +
                        arch_abi() + " --compiler " + compiler;
    if (!use_gcc)
        shown += " --tcc " + in_quotes(t.tcc);
    else if (!t.gcc.empty())
        shown += " --gcc " + in_quotes(t.gcc);
    // The limit is measured on the displayed form, quotes included, and is checked before anything
    // is started.
    if (shown.size() > k_max_command) return fail(error, size, "build command too long"), nullptr;

    note("building %s backend from %s with %s (one-time; this can take a while)", k->token, bios, compiler);
    progress(0.02f, "Starting the BIOS build\xE2\x80\xA6");
    std::printf("psx_bios_module: %s\n", shown.c_str());
    std::fflush(stdout);
    LineSplitter lines;
    const int code = psx_run_streamed(argv, 511, on_output, &lines);
    lines.end();
    // A builder that could not be started at all arrives here too, with code -1.
    if (code != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "bios_module_build.py exited %d (see log above)", code);
        return fail(error, size, text), nullptr;
    }
    if (!is_regular(path)) return fail(error, size, "builder reported success but wrote no module"), nullptr;
    // A fresh module passes the same checks as a cached one. If it is rejected, the file stays
    // until the next call finds it in the cache, deletes it and builds again.
    char why[512];
    if (psx_bios_backend* b = psx_bios_module_load(path, why, sizeof why)) return b;
    return fail(error, size, std::string("freshly built module rejected: ") + why), nullptr;
}
