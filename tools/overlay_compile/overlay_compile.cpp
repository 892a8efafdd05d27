/*
 * Turns captured pieces of guest RAM into C++ source for shared modules, with a text that lists
 * the address ranges each one covers. Data moves one way: JSON becomes windows, a window is cut
 * into functions, and these go through the recompiler and get exported wrappers. No state is kept
 * between calls; results and counts go into objects the caller owns. The later steps index a
 * window's bytes directly and so depend on what the reader enforces: a word-aligned load address
 * and a non-empty byte count that is a multiple of four.
 */
#include "tools/overlay_compile/overlay_compile.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "runtime/isa/digest.h"
#include "tools/recompiler/recompiler.h"

namespace HalcyneV4 {

namespace {

// The whole word is compared (register 31 in the rs field, function code 8), so a jump through
// another register does not end a function.
constexpr u32 k_jr_ra = 0x03E00008u;
constexpr u32 k_ram_limit = 0x800000u;  // physical addresses of shard ranges stay below 8 MiB

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Each character adds 6 bits, and a byte is taken off the top once 8 are there. "TW" gives 19 and
// 22, so acc is 1238 with 12 bits; 1238 >> 4 is 77, the byte "M", and 4 bits stay for the next
// round. Old bits above them are cut off by the cast to u8. Missing padding is accepted, but
// whitespace, or data after a "=", is not.
bool b64_decode(const char* text, std::vector<u8>* out) {
    u32 acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '=') {
            ++pad;
            continue;
        }
        const int v = b64_value(*p);
        if (v < 0 || pad) return false;
        acc = (acc << 6) | static_cast<u32>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<u8>(acc >> bits));
        }
    }
    return pad <= 2;
}

// "0x%08X" text as a kseg0 address inside RAM.
bool read_address(const cJSON* item, u32* out) {
    if (!cJSON_IsString(item)) return false;
    const char* s = item->valuestring;
    if (std::strncmp(s, "0x", 2) != 0 || std::strlen(s) != 10) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s + 2, &end, 16);
    // The mask keeps the top nine bits, so 0x80000000 to 0x807FFFFF pass, while 0x80800000 and the
    // kseg1 mirror at 0xA0000000 do not.
    if (*end || (v & 0xFF800000u) != 0x80000000u) return false;
    *out = static_cast<u32>(v);
    return true;
}

// An absent list counts as empty, but one bad address makes the whole window invalid.
bool read_list(const cJSON* list, std::vector<u32>* out) {
    if (!list) return true;
    if (!cJSON_IsArray(list)) return false;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        u32 a;
        if (!read_address(item, &a)) return false;
        out->push_back(a);
    }
    return true;
}

bool read_window(const cJSON* w, CaptureWindow* out) {
    const cJSON* schema = cJSON_GetObjectItemCaseSensitive(w, "schema");
    if (!cJSON_IsString(schema) || std::strcmp(schema->valuestring, "halcyne overlay capture v3") != 0) return false;
    const cJSON* size = cJSON_GetObjectItemCaseSensitive(w, "size");
    const cJSON* guard = cJSON_GetObjectItemCaseSensitive(w, "guard_bytes");
    const cJSON* bytes = cJSON_GetObjectItemCaseSensitive(w, "bytes_b64");
    if (!read_address(cJSON_GetObjectItemCaseSensitive(w, "load_addr"), &out->load_addr) || !cJSON_IsNumber(size) ||
        !cJSON_IsString(bytes) || (out->load_addr & 3))
        return false;
    const double g = cJSON_IsNumber(guard) ? guard->valuedouble : 0;
    // The range is checked while the values are still doubles, because converting one that does
    // not fit a u32 is undefined.
    if (size->valuedouble < 4 || size->valuedouble > k_ram_limit || g < 0 || g > size->valuedouble) return false;
    const u32 total = static_cast<u32>(size->valuedouble);
    const u32 length = total - static_cast<u32>(g);
    // The encoded data must hold the guard bytes too; they are cut off only afterwards. With size
    // 4102 and guard 4, 4102 bytes must decode, 4098 remain, and rounding down to whole words
    // leaves 4096.
    if (!b64_decode(bytes->valuestring, &out->bytes) || out->bytes.size() != total) return false;
    out->bytes.resize(length & ~3u);
    // A guard as large as the window leaves no bytes, which is refused here, as is a window that
    // runs past the RAM limit.
    if ((out->load_addr & 0x1FFFFFFFu) + out->bytes.size() > k_ram_limit || out->bytes.empty()) return false;
    return read_list(cJSON_GetObjectItemCaseSensitive(w, "executed_pcs"), &out->executed) &&
           read_list(cJSON_GetObjectItemCaseSensitive(w, "dispatch_entry_pcs"), &out->entries);
}

// Reads little-endian whatever the host's order. There is no bounds check: the caller must keep
// all four bytes inside the window.
u32 word_at(const CaptureWindow& w, u32 address) {
    const u32 off = address - w.load_addr;
    return static_cast<u32>(w.bytes[off]) | static_cast<u32>(w.bytes[off + 1]) << 8 |
           static_cast<u32>(w.bytes[off + 2]) << 16 | static_cast<u32>(w.bytes[off + 3]) << 24;
}

std::string hex8(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The generator's input for one window: the window as the game form's text, keyed by its guest
// addresses.
Manifest window_manifest(const CaptureWindow& w, const std::vector<PickedFunction>& fns) {
    Manifest m;
    m.source_name = "overlay capture " + hex8(w.load_addr);
    // The exported wrappers call shard_func_ plus the address, so this prefix and the text built
    // in overlay_compile_translate must change together.
    m.prefix = "shard_";
    Region r;
    r.name = "overlay";
    r.form = recomp_find_form("game");
    // The region's bounds are physical, with phys_hi exclusive, while run_lo and the function
    // entries stay guest addresses. window_image uses the same physical base, so that region and
    // image line up.
    r.phys_lo = w.load_addr & 0x1FFFFFFFu;
    r.phys_hi = r.phys_lo + static_cast<u32>(w.bytes.size());
    r.run_lo = w.load_addr;
    r.key = KeyForm::Guest;
    r.file = "shard";
    m.regions.push_back(r);
    for (const PickedFunction& p : fns) {
        FunctionSpec f;
        f.entry = p.entry;
        f.end = p.end;
        m.functions.push_back(f);
    }
    return m;
}

GuestImage window_image(const CaptureWindow& w) {
    GuestImage img;
    img.bytes = w.bytes;
    img.base = w.load_addr & 0x1FFFFFFFu;
    img.name = "overlay_" + hex8(w.load_addr);
    return img;
}

bool generate(const CaptureWindow& w, const std::vector<PickedFunction>& fns, std::string* text, std::string* why) {
    GenerateOptions options;
    // This header maps the runtime names in the generated code to the callback table; a shard has
    // no runtime to link against.
    options.extra_includes = {"overlay_shard_prelude.h"};
    options.shard = true;
    try {
        const GeneratedSources out = recomp_generate(window_image(w), window_manifest(w, fns), options);
        if (out.files.size() != 1) return false;
        *text = out.files.front().second;
        return true;
    } catch (const RecompError& e) {
        *why = e.what();
        return false;
    }
}

}  // namespace

bool overlay_compile_read_captures(const std::string& text, std::vector<CaptureWindow>* windows, u32* skipped,
                                   std::string* error) {
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    if (!root) {
        *error = "not a JSON text";
        return false;
    }
    const bool array = cJSON_IsArray(root);
    if (!array && !cJSON_IsObject(root)) {
        cJSON_Delete(root);
        *error = "neither a capture window nor a list of them";
        return false;
    }
    // A window is added only once it has been read completely; a half-filled one is dropped and
    // counted.
    auto take = [&](const cJSON* w) {
        CaptureWindow cw;
        if (cJSON_IsObject(w) && read_window(w, &cw))
            windows->push_back(std::move(cw));
        else
            ++*skipped;
    };
    if (array) {
        const cJSON* w = nullptr;
        cJSON_ArrayForEach(w, root) take(w);
    } else {
        take(root);
    }
    cJSON_Delete(root);
    return true;
}

std::vector<PickedFunction> overlay_compile_pick(const CaptureWindow& window, u32* unpicked) {
    // The set removes duplicate entries and sorts them, so functions come out in address order.
    std::set<u32> entries(window.entries.begin(), window.entries.end());
    if (std::find(window.executed.begin(), window.executed.end(), window.load_addr) != window.executed.end())
        entries.insert(window.load_addr);
    const u32 end = window.load_addr + static_cast<u32>(window.bytes.size());
    std::vector<PickedFunction> out;
    for (u32 e : entries) {
        if (e < window.load_addr || e >= end || (e & 3)) {
            ++*unpicked;
            continue;
        }
        // The scan stops at the first return or at the last word, which cannot serve as one
        // because its delay slot would lie outside the window. From entry 0x80100000 with the
        // return at 0x80100008, the end is 0x80100010. An entry at 0x80100004 gets that same end,
        // so picked ranges may overlap.
        u32 a = e;
        while (a + 4 < end && word_at(window, a) != k_jr_ra) a += 4;
        if (a + 4 >= end) {
            ++*unpicked;
            continue;
        }
        out.push_back({e, a + 8});
    }
    return out;
}

bool overlay_compile_translate(const CaptureWindow& window, const std::vector<PickedFunction>& picked,
                               ShardSource* out) {
    // One at a time first, so that a function the generator refuses leaves the others.
    std::vector<PickedFunction> good;
    std::string text, why;
    for (const PickedFunction& p : picked) {
        if (generate(window, {p}, &text, &why)) {
            good.push_back(p);
        } else {
            ++out->skipped;
            out->notes.push_back("func_" + hex8(p.entry) + " left to the interpreter: " + why);
        }
    }
    if (good.empty()) return false;
    // The texts of the single trials are thrown away: the shard needs one source with all accepted
    // functions, and generating them together can still fail.
    if (!generate(window, good, &text, &why)) {
        // Set, not added to, because the trials have already counted some: with 5 picked and 2
        // refused, the result is 5 and not 7.
        out->skipped = static_cast<u32>(picked.size());
        out->notes.push_back("the window's functions together: " + why);
        return false;
    }
    out->source = text;
    out->source += "\n// ---- The shard's exports ----\n";
    // These lines define the variables that the prelude only declares extern. overlay_init has to
    // run before any exported function, as it fills in the table and the state copy they read.
    out->source += "PSX_SHARD_LOCAL const OverlayShardCallbacks* g_psx_shard_cb;\n";
    out->source += "PSX_SHARD_LOCAL OverlayShardState g_psx_shard_st;\n";
    out->source += "PSX_SHARD_LOCAL u32 g_psx_shard_last_fn_entry;\nPSX_SHARD_LOCAL u32 g_psx_shard_bb_defer;\n";
    out->source += "PSX_SHARD_EXPORT uint32_t overlay_abi(void) { return PSX_OVERLAY_ABI; }\n";
    out->source += "PSX_SHARD_EXPORT void overlay_init(const OverlayShardCallbacks* callbacks) {\n"
                   "    g_psx_shard_cb = callbacks;\n    g_psx_shard_st = *callbacks->state;\n}\n";
    out->source += "// Every cycle is charged as it is spent: nothing waits for a flush.\n";
    out->source += "PSX_SHARD_EXPORT void overlay_flush_cycles(void) {}\n";
    const u32 phys = window.load_addr & 0x1FFFFFFFu;
    char line[160];
    out->ranges = "# halcyne overlay provenance orphan-v1\n";
    for (const PickedFunction& p : good) {
        const std::string h = hex8(p.entry);
        out->source += "PSX_SHARD_EXPORT void func_" + h + "(CPUState* cpu) { shard_func_" + h + "(cpu); }\n";
        const u32 off = p.entry - window.load_addr;
        const u32 len = p.end - p.entry;
        // The F line has the entry and the CRC of that function's own bytes, delay slot included;
        // the R line has its start and its length in hex. An entry 0x80100040 ending at 0x80100060
        // in a window at 0x80100000 gives off 0x40 and "R 80100040 20".
        std::snprintf(line, sizeof line, "F %08X %08X\nR %08X %X\n", p.entry,
                      crc32_compute(window.bytes.data() + off, len), (phys + off) | 0x80000000u, len);
        out->ranges += line;
        out->functions.push_back(p.entry);
    }
    return true;
}

// The command cuts the last three characters off to name the files beside the module, so the
// suffix has to stay that long. Changed bytes give a new CRC and thus normally a new name, which
// lets an existing file stand for finished work.
std::string overlay_compile_module_name(const CaptureWindow& window) {
    return hex8(window.load_addr & 0x1FFFFFFFu) + "_" + hex8(crc32_compute(window.bytes.data(), window.bytes.size())) +
           ".so";
}

}  // namespace HalcyneV4
