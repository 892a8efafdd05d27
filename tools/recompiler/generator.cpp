// The generator: the forms, and the analysis of an image (analysis.h) followed by the emission
// of its C++ (emitter.h).
#include "tools/recompiler/analysis.h"
#include "tools/recompiler/emitter.h"
#include "tools/recompiler/recompiler.h"

namespace HalcyneV4 {

const std::vector<FormRules>& recomp_forms() {
    // name, cost, stall first, SLTIU zero-extended, delay slot single, fall-off checks twice,
    // jump register before delay, overflow sets pc, guard before charge, load-delay sites, game
    static const std::vector<FormRules> forms = {
        {"rom-boot", 5, true, false, false, false, false, false, false, false},
        {"rom-fs", 5, false, false, false, true, false, false, false, false},
        {"kernel-low", 1, false, false, false, true, false, false, false, false},
        {"kernel-high", 1, false, false, true, false, true, false, true, true},
        {"rom-lib", 5, false, false, true, false, true, false, true, false},
        {"rom-lib-late", 5, false, true, false, false, false, true, false, false},
        {"shell", 1, false, true, false, false, false, true, false, false},
        {"game", 1, false, false, false, false, true, false, false, false, true},
    };
    return forms;
}

const FormRules* recomp_find_form(std::string_view name) {
    for (const auto& f : recomp_forms())
        if (name == f.name) return &f;
    return nullptr;
}

namespace {

std::vector<std::string> split_loop_report(const recomp_internal::Analysis& a) {
    using recomp_internal::strf;
    const auto loops = a.split_loops();
    size_t open = 0;
    for (const auto& l : loops) open += l.left.empty() ? 1 : 0;
    std::vector<std::string> lines;
    lines.push_back(strf("%s: %zu loops cross a routine boundary: %zu could be one routine, %zu are left",
                         a.manifest().source_name.c_str(), loops.size(), open, loops.size() - open));
    for (const auto& l : loops)
        lines.push_back(strf("  back edge 0x%08X to 0x%08X (routines 0x%08X-0x%08X): %s", l.branch, l.target, l.head_entry,
                             l.tail_entry, l.left.empty() ? "could be one routine" : l.left.c_str()));
    return lines;
}

}  // namespace

GeneratedSources recomp_generate(const GuestImage& image, const Manifest& manifest, const GenerateOptions& options) {
    using namespace recomp_internal;
    const Analysis a(image, manifest, options);
    GeneratedSources out;
    out.report = split_loop_report(a);
    if (a.game_form()) {
        out.files = emit_game_files(a);
        // A shard's functions are found by their exports, not through the game's tables.
        if (!options.shard) out.dispatch = emit_game_dispatch_file(a);
    } else {
        out.functions = emit_functions_file(a);
        if (manifest.backend.present) out.dispatch = emit_dispatch_file(a);
    }
    return out;
}

}  // namespace HalcyneV4
