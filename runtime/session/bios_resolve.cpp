/*
 * Turns a typed path, a remembered path, the built-in image or a picked file into one BIOS file
 * and activates the matching back end before the run gets the path. Files are identified by
 * content, not by name: size and CRC-32 are compared with the registered back ends, and a known
 * retail dump can have a back end built on demand. Path lookups only produce candidates; matching
 * and activation come afterwards. Building relies on the pipeline and the executable folder that
 * the runtime entry point stores first, and matching relies on the registry being filled.
 */
#include "runtime/session/bios_resolve.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "runtime/common/host_paths.h"
#include "runtime/config/bios_config.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_module.h"
#include "runtime/isa/digest.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

namespace fs = std::filesystem;

namespace {

// A BIOS image is 512 KiB; nothing larger than a module's limit is ever read.
constexpr u64 k_bios_file_limit = 8u << 20;

const char* const k_retail_names[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};
// Tried in this order at each level of the search. The empty entry is the level's own folder, so a
// dump in `bios` wins over one lying directly beside that subfolder.
const char* const kSubdirs[] = {"bios", "", "system", "firmware", "halcyne/bios", "halcyne-v4/bios"};

// Pairs of label and pattern separated by NUL characters; the written final NUL plus the literal's
// own one end the list. Handling this as an ordinary C string would cut it after the first label.
constexpr char k_bios_filters[] = "PlayStation BIOS (*.bin)\0*.bin\0All Files (*.*)\0*.*\0";

// The error_code overload does not throw: a path that cannot be examined, for example for lack of
// permission, counts as absent.
bool exists_any(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

fs::path absolute_or_self(const fs::path& p) {
    std::error_code ec;
    fs::path a = HalcyneV4::host_absolute(p, ec);
    return ec ? p : a;
}

// False while s_bios_exe_dir is empty, and `model` is then left untouched, so callers must
// initialise it. Otherwise `model` receives the known name, or null for an unknown image.
bool retail_buildable(u32 crc, u64 size, const char** model) {
    if (s_bios_exe_dir.empty() || !psx_bios_module_supported(s_bios_exe_dir.c_str())) return false;
    const char* m = psx_bios_module_known_id(crc, size);
    if (model) *model = m;
    return m != nullptr;
}

bool activate(psx_bios_backend* b) { return psx_bios_activate(b) != 0; }

const char* image_id_of(const psx_bios_backend* b) {
    return b && b->image && b->image->image_id ? b->image->image_id : "";
}

fs::path use_bundled_bios(const fs::path& exe_dir, psx_bios_backend* bundled) {
    const std::string& rel = s_bundled_bios_rel;
    fs::path p = resolve_bios_path_in(exe_dir, rel.empty() ? nullptr : rel.c_str());
    // The order of the tests matters: the file must match the built-in back end itself, not just
    // some registered one, before anything is activated.
    if (!p.empty() && exists_any(p) && bios_backend_for_file(p, nullptr, nullptr) == bundled && activate(bundled))
        return p;
    std::string text = std::string("This build ships its own BIOS (") + image_id_of(bundled) +
                       "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n" +
                       (rel.empty() ? std::string("(default path)") : rel) + "\n\nReinstall or rebuild.";
    launcher_warning("Bundled BIOS Missing", text.c_str());
    return {};
}

fs::path prompt_for_bios(const fs::path& exe_dir) {
    const std::string accepted = bios_accepted_images();
    const std::string& game = s_picker_game_name;
    const std::string info_title = game + " \xE2\x80\x94 PlayStation BIOS needed";
    const std::string info = game +
                             " requires a PlayStation BIOS.\n\nStep 1 of 2 \xE2\x80\x94 PlayStation BIOS\n\nIn the next "
                             "window, select your PlayStation BIOS dump. This build requires the exact image it was "
                             "compiled from: " +
                             accepted + ". Usually named " + psx_expected_bios_label() +
                             " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n(This "
                             "is NOT the game disc \xE2\x80\x94 that is asked for next.)";
    launcher_info(info_title.c_str(), info.c_str());
    const std::string title = game + " \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS (" + accepted + ")";
    // A rejected file has already been explained by validate_bios_for_launch, so the loop simply
    // opens the picker again; only cancelling leaves without a BIOS. The choice is remembered
    // after validation, so a rejected pick never reaches bios.cfg from here.
    for (;;) {
        fs::path chosen;
        if (!pick_runtime_file(title.c_str(), k_bios_filters, chosen, "--bios")) return {};
        if (validate_bios_for_launch(chosen)) {
            write_cached_path_in(exe_dir, "bios.cfg", chosen);
            return chosen;
        }
    }
}

}  // namespace

namespace HalcyneV4 {

fs::path resolve_bios_rom(const fs::path& path) {
    if (path.empty()) return path;
    // A folder that happens to bear the requested name does not count as a hit; the token search
    // goes on.
    if (exists_any(path) && !is_dir(path)) return path;
    const std::string token = bios_model_token(path);
    const fs::path parent = path.parent_path();
    fs::path hit = parent.empty() ? fs::path() : resolve_bios_rom(token, parent);
    if (hit.empty()) hit = resolve_bios_rom(token, parent / "bios");
    // Returning the input unchanged means "nothing found"; resolve_bios_path_in detects a hit by
    // comparing the result with what it passed in.
    return hit.empty() ? path : hit;
}

}  // namespace HalcyneV4

fs::path resolve_bios_path(const char* text, const char* argv0) {
    if (!text || !*text) return {};
    return resolve_bios_path_in(exe_dir_from_argv(argv0), text);
}

fs::path resolve_bios_path_in(const fs::path& exe_dir, const char* text) {
    if (!text || !*text) return {};
    const fs::path s(text);
    if (exists_any(s)) return absolute_or_self(s);
    const fs::path by_token = HalcyneV4::resolve_bios_rom(s);
    if (by_token != s) return absolute_or_self(by_token);
    // Joining a folder with an absolute path just yields the absolute path, so climbing from the
    // executable's folder could find nothing new.
    if (HalcyneV4::host_path_is_absolute(s)) return s;
    if (fs::path f = find_upward(exe_dir, s); !f.empty()) return f / s;
    std::error_code ec;
    fs::path d = HalcyneV4::host_absolute(exe_dir, ec);
    if (!ec) {
        // Repeats the token lookup at each level, for a file whose name differs from the typed
        // one. At the root, parent_path() returns the root itself or nothing, which ends the
        // climb.
        for (;;) {
            const fs::path joined = d / s;
            const fs::path r = HalcyneV4::resolve_bios_rom(joined);
            if (r != joined && exists_any(r)) return r;
            const fs::path parent = d.parent_path();
            if (parent.empty() || parent == d) break;
            d = parent;
        }
    }
    if (fs::path f = find_upward(exe_dir, fs::path("halcyne-v4") / s); !f.empty()) return f / "halcyne-v4" / s;
    return s;
}

psx_bios_backend* bios_backend_for_file(const fs::path& path, u32* crc, u64* size) {
    // A FIFO or a device would block or never end; a huge file is no BIOS: neither is read.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const u64 n = fs::file_size(path, ec);
    if (ec) return nullptr;
    // Set before the limit check so that a refused file can still be described: a 9 MiB file
    // reports 9437184 bytes, while `crc` keeps the caller's value.
    if (size) *size = n;
    if (n < 1 || n > k_bios_file_limit) return nullptr;
    std::vector<u8> bytes(static_cast<size_t>(n));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    // A short read, for example of a file that shrank after its size was taken, must not be hashed
    // as if it were complete.
    if (static_cast<u64>(in.gcount()) != n) return nullptr;
    const u32 c = crc32_compute(bytes.data(), n);
    if (crc) *crc = c;
    const u32 count = psx_bios_registry_seeded_count();
    for (u32 i = 0; i < count; ++i) {
        psx_bios_backend* b = psx_bios_registry[i];
        if (b && b->image && b->image->size == n && b->image->crc32 == c) return b;
    }
    return nullptr;
}

bool validate_bios_for_launch(const fs::path& path) {
    u32 crc = 0;
    u64 size = 0;
    // A registered image needs no build, so this match comes before the retail path. It also fills
    // `crc` and `size`, which the steps below use; they stay 0 if the file could not be opened.
    if (psx_bios_backend* b = bios_backend_for_file(path, &crc, &size)) return activate(b);

    const char* model = nullptr;
    if (retail_buildable(crc, size, &model)) {
        const std::string p = path.string();
        // The notice appears only when a build lies ahead; a cached module is acquired without it.
        if (!psx_bios_module_is_cached(p.c_str(), s_bios_exe_dir.c_str())) {
            const std::string text = std::string(model) +
                                     " is not part of this build, so it will be compiled from your own image now. "
                                     "This happens once and can take a minute; the game starts when it finishes.";
            launcher_info("Preparing your BIOS", text.c_str());
        }
        char error[256] = {};
        if (psx_bios_backend* b = psx_bios_module_acquire(p.c_str(), s_bios_exe_dir.c_str(), 1, error, sizeof error))
            return activate(b);
        // Guarantees a terminator before the buffer is appended to a string, whatever the call
        // wrote into it.
        error[sizeof error - 1] = '\0';
        const std::string text = std::string("Could not build a backend for this BIOS: ") + error +
                                 "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled "
                                 "DazeDUDE.";
        launcher_warning("BIOS Not Prepared", text.c_str());
        return false;
    }

    char text[512];
    // snprintf cuts the message at 511 characters plus the terminator, so a long list of accepted
    // images may lose its end but cannot overrun the buffer.
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  static_cast<unsigned long long>(size), crc, bios_accepted_images().c_str());
    launcher_warning("BIOS Mismatch", text);
    return false;
}

std::string bios_accepted_images() {
    std::string out;
    auto add = [&out](const std::string& entry) {
        if (!out.empty()) out += ", ";
        out += entry;
    };
    const u32 count = psx_bios_registry_seeded_count();
    for (u32 i = 0; i < count; ++i) {
        const psx_bios_backend* b = psx_bios_registry[i];
        if (!b || !b->image || b->image->bundled) continue;
        add(std::string(image_id_of(b)) + " (" + std::to_string(b->image->size / 1024) + " KB)");
    }
    if (!s_bios_exe_dir.empty() && psx_bios_module_supported(s_bios_exe_dir.c_str())) {
        for (const psx_known_bios_image& k : psx_known_bios_images) {
            // Searches the text built so far, so a known model already named by a registered
            // image's id is not offered a second time as "built on first use".
            if (out.find(k.model) != std::string::npos) continue;
            add(std::string(k.model) + " (" + std::to_string(k.size / 1024) + " KB, built on first use)");
        }
    }
    return out.empty() ? "(this build ships its own BIOS)" : out;
}

const char* psx_expected_bios_label() { return "SCPH1001.BIN"; }

fs::path resolve_bios_for_runtime(const char* given, const char* argv0, bool explicit_choice) {
    return resolve_bios_for_runtime_in(exe_dir_from_argv(argv0), given, explicit_choice);
}

fs::path resolve_bios_for_runtime_in(const fs::path& exe_dir, const char* given, bool explicit_choice) {
    // What the BIOS module service asks of the native code pipeline.
    static const PsxBiosModulePipeline k_pipeline{
        overlay_loader_arch_abi, overlay_loader_codegen_hash,
        [] { return static_cast<const void*>(overlay_loader_callbacks()); }, autocompile_toolchain_available};
    psx_bios_module_set_pipeline(&k_pipeline);
    // Must precede the module checks below: retail_buildable and bios_accepted_images treat an
    // empty folder as "cannot build".
    s_bios_exe_dir = exe_dir.string();
    // Looking up the built-in back end also fills the registry on first use.
    psx_bios_backend* bundled = psx_bios_bundled();
    const bool fallback = bundled != nullptr && s_dazedude_allowed;

    if (psx_bios_registry_seeded_count() == 0) {
        launcher_warning("Setup host \xE2\x80\x94 finish Generate & rebuild",
                         "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & "
                         "rebuild in the launcher. After that succeeds, open this same shortcut again \xE2\x80\x94 "
                         "it starts the game from build-release/ (where bios/, mods/, and settings live).\n\nOr run "
                         "build-release/<game>.exe directly.");
        return {};
    }

    // True only if no other BIOS could be used: nothing selectable is registered, no module can be
    // built, and the built-in image is present and allowed.
    const bool builtin_only =
        !psx_bios_has_selectable() && !psx_bios_module_supported(s_bios_exe_dir.c_str()) && fallback;
    if (builtin_only) {
        // The choice is kept as given but cannot be honoured: say so, so the user knows what ran.
        if (explicit_choice && given && *given)
            std::fprintf(stderr, "halcyne: this edition runs its built-in BIOS; ignoring --bios %s\n", given);
        return use_bundled_bios(exe_dir, bundled);
    }

    fs::path candidate;
    if (explicit_choice && given && *given) {
        candidate = resolve_bios_path_in(exe_dir, given);
    } else if (exists_any(exe_dir / "bios.cfg")) {
        candidate = read_cached_path_in(exe_dir, "bios.cfg");
    }
    // A candidate that no longer exists is passed over without a message, and the run goes on to
    // the built-in image or the prompt.
    if (!candidate.empty() && exists_any(candidate)) {
        if (validate_bios_for_launch(candidate)) return candidate;
        // With a fallback, a rejected candidate leads to the built-in image. Without one the run
        // stops here; the prompt is reached only when there was no existing candidate to reject.
        if (!fallback) return {};
    }
    if (fallback) return use_bundled_bios(exe_dir, bundled);
    return prompt_for_bios(exe_dir);
}

fs::path discover_retail_bios_near(const char* argv0) { return discover_retail_bios_near_in(exe_dir_from_argv(argv0)); }

fs::path discover_retail_bios_near_in(const fs::path& exe_dir) {
    const psx_known_bios_image& scph1001 = psx_known_bios_images[0];
    fs::path dir = absolute_or_self(exe_dir);
    for (;;) {
        for (const char* sub : kSubdirs) {
            for (const char* name : k_retail_names) {
                const fs::path p = *sub ? dir / sub / name : dir / name;
                if (!is_regular(p)) continue;
                u32 crc = 0;
                u64 size = 0;
                const psx_bios_backend* b = bios_backend_for_file(p, &crc, &size);
                bool accepted;
                if (psx_bios_registry_seeded_count() > 0) {
                    // A match with the built-in image is refused because this search is for a
                    // retail dump; an unregistered file passes only if a module can be built for
                    // it.
                    accepted = b ? !b->image->bundled : retail_buildable(crc, size, nullptr);
                } else {
                    // With an empty registry there is nothing to match against, so only the first
                    // known retail image is recognised, by its size and CRC-32.
                    accepted = size == scph1001.size && crc == scph1001.crc32;
                }
                if (!accepted) continue;
                std::error_code ec;
                fs::path canon = fs::weakly_canonical(p, ec);
                return ec ? absolute_or_self(p) : canon;
            }
        }
        const fs::path parent = dir.parent_path();
        // Stops before the root folder: from /home/u/game the search covers that folder, /home/u
        // and /home, but not /. The root is searched only if the executable itself lies there.
        if (parent.empty() || parent == dir || parent == parent.root_path()) break;
        dir = parent;
    }
    return {};
}
