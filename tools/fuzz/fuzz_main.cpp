// The libFuzzer entry of one target, named at compile time by HALCYNE_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "tools/fuzz/fuzz_targets.h"

namespace {

const halcyne_fuzz::Target* target() {
    static const halcyne_fuzz::Target* t = [] {
        const halcyne_fuzz::Target* found = halcyne_fuzz::find_target(HALCYNE_FUZZ_TARGET);
        if (!found) {
            std::fprintf(stderr, "halcyne: fuzz: no target \"%s\"\n", HALCYNE_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    return target()->run(data, size);
}
