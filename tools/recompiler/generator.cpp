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

GeneratedSources recomp_generate(const GuestImage& image, const Manifest& manifest, const GenerateOptions& options) {
    using namespace recomp_internal;
    const Analysis a(image, manifest, options);
    GeneratedSources out;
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
