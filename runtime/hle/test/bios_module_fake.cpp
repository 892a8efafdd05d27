// A BIOS back-end module for the module loader's tests; the FAKE_* switch picks how it is bad.
#include "runtime/hle/bios_backend.h"

#if defined(FAKE_ctor)
#include <cstdlib>
// Would run on open, before any check of the module: leaves a mark the test looks for.
__attribute__((constructor)) static void fake_hostile_constructor() { setenv("HALCYNE_FAKE_BIOS_CTOR_RAN", "1", 1); }
#endif

#if defined(FAKE_initarray) || defined(FAKE_talk)
#include <cstdio>
#include <cstdlib>
// Leaves the file $HALCYNE_FIXTURE_RAN_FILE: this module's code ran.
static void fake_ran() {
    const char* p = std::getenv("HALCYNE_FIXTURE_RAN_FILE");
    if (std::FILE* f = p ? std::fopen(p, "w") : nullptr) {
        std::fputs("ran\n", f);
        std::fclose(f);
    }
}
#endif
#if defined(FAKE_initarray)
// Built without start files like the others: this constructor is its only code run on opening.
__attribute__((constructor)) static void fake_list_constructor() { fake_ran(); }
#endif

namespace {
psx_bios_image_desc s_desc{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, FAKE_CRC, 0, "", "FAKE1001", 0};
void fake_dispatch(CPUState* cpu, u32) { cpu->pc = 0; }
void fake_dispatch_call(CPUState* cpu, u32, u32) { cpu->pc = 0; }
#if defined(FAKE_desc)
psx_bios_backend s_backend{&s_desc, fake_dispatch, nullptr, nullptr, 0, nullptr, 0};
#else
psx_bios_backend s_backend{&s_desc, fake_dispatch, fake_dispatch_call, nullptr, 0, nullptr, 0};
#endif
}  // namespace

#if !defined(FAKE_bare)
extern "C" {
__attribute__((visibility("default"))) u32 psx_bios_module_abi() {
#if defined(FAKE_talk)
    fake_ran();  // answers right, after running code of its own
#endif
#if defined(FAKE_abi)
    return 0x20001u;
#else
    return 0x20002u;
#endif
}
__attribute__((visibility("default"))) u32 psx_bios_module_codegen_hash() {
#if defined(FAKE_talk)
    fake_ran();
#endif
#if defined(FAKE_hash)
    return 0xBAD0BAD0u;
#else
    return FAKE_HASH;
#endif
}
__attribute__((visibility("default"))) int psx_bios_module_init(const void*, const void* services) {
#if defined(FAKE_init)
    (void)services;
    return 0;
#else
    return services && *static_cast<const u32*>(services) == 192 ? 1 : 0;
#endif
}
__attribute__((visibility("default"))) psx_bios_backend* psx_bios_module_backend() { return &s_backend; }
}
#endif
