/* A shard module for the loader's tests, built in one variant per SHARD_* switch: a good one,
 * one with a pair id, one for each way a module breaks the contract, and "guest" with the
 * routines the dispatch tests run. "big" exports 4,096
 * functions (entries 0x80100000 + 16 * n) to fill the candidate table; "ctor" and "ifunc" run
 * code when they are opened, "dtor" when it is closed; "initarray" is built without start files
 * like the good ones, its constructor its only code run on opening. */
#include "overlay_shard.h"

#define EXPORT __attribute__((visibility("default")))

/* The part of the CPU context the functions touch. */
struct CPUState {
    uint32_t gpr[32];
    uint32_t pc;
};

static const OverlayShardCallbacks* s_callbacks;
static uint32_t s_pending;

EXPORT uint32_t overlay_abi(void) {
#if defined(SHARD_abi)
    return PSX_OVERLAY_ABI - 1;
#else
    return PSX_OVERLAY_ABI;
#endif
}

#if defined(SHARD_pair)
EXPORT uint64_t overlay_pair_id(void) { return 0x1234ABCDull; }
#endif

#if !defined(SHARD_noinit)
EXPORT void overlay_init(const OverlayShardCallbacks* callbacks) { s_callbacks = callbacks; }
#endif
/* What overlay_init was handed, for the tests. */
EXPORT const OverlayShardCallbacks* fixture_callbacks(void) { return s_callbacks; }

#if !defined(SHARD_noflush)
EXPORT void overlay_flush_cycles(void) {
    if (s_pending && s_callbacks) s_callbacks->charge(s_pending);
    s_pending = 0;
}
#endif

/* v0 = the function's own entry, and a few cycles batched for the flush. */
#define FUNC(hex) \
    EXPORT void func_##hex(struct CPUState* cpu) { \
        cpu->gpr[2] = 0x##hex##u; \
        s_pending += 3; \
    }

#if defined(SHARD_ctor) || defined(SHARD_ifunc) || defined(SHARD_dtor) || defined(SHARD_initarray)
/* Hostile: code that runs when the module is opened (a constructor, or the resolver of an
 * indirect function, which runs when the module is relocated or the name looked up) and leaves
 * a file at $HALCYNE_FIXTURE_RAN_FILE. */
#include <stdio.h>
#include <stdlib.h>
static void fixture_ran(void) {
    const char* p = getenv("HALCYNE_FIXTURE_RAN_FILE");
    FILE* f = p ? fopen(p, "w") : NULL;
    if (f) {
        fputs("ran\n", f);
        fclose(f);
    }
}
#if defined(SHARD_ctor) || defined(SHARD_initarray)
__attribute__((constructor)) static void fixture_ctor(void) { fixture_ran(); }
#elif defined(SHARD_dtor)
__attribute__((destructor)) static void fixture_dtor(void) { fixture_ran(); }
#else
static void fixture_ifunc_target(struct CPUState* cpu) { cpu->gpr[2] = 0x80010010u; }
static void (*fixture_resolve(void))(struct CPUState*) {
    fixture_ran();
    return fixture_ifunc_target;
}
EXPORT void func_80010010(struct CPUState* cpu) __attribute__((ifunc("fixture_resolve")));
#endif
FUNC(80010000)
#endif

#if defined(SHARD_guest)
/* The dispatch tests' routines. 0x80010000 and 0x80010030 as above; 0x80010010 calls the guest
 * routine whose address is in a0 through the interpreter (it returns to 0x80010018); 0x80010020
 * finds no resume point for 0x80010024 and says so. */
FUNC(80010000) FUNC(80010030)
EXPORT void func_80010010(struct CPUState* cpu) {
    cpu->gpr[31] = 0x80010018u;
    s_callbacks->dispatch_call(cpu, cpu->gpr[4], 0x80010018u);
    cpu->gpr[2] = 0x80010010u;
}
EXPORT void func_80010020(struct CPUState* cpu) {
    cpu->pc = 0x80010024u;
    s_callbacks->native_bad_entry(cpu, 0x80010020u, 0x80010024u);
}
#elif defined(SHARD_big)
#define BIG3(a, b, c) FUNC(8010##a##b##c##0)
#define BIG2(a, b) BIG3(a, b, 0) BIG3(a, b, 1) BIG3(a, b, 2) BIG3(a, b, 3) BIG3(a, b, 4) BIG3(a, b, 5) BIG3(a, b, 6) \
    BIG3(a, b, 7) BIG3(a, b, 8) BIG3(a, b, 9) BIG3(a, b, A) BIG3(a, b, B) BIG3(a, b, C) BIG3(a, b, D) BIG3(a, b, E) BIG3(a, b, F)
#define BIG1(a) BIG2(a, 0) BIG2(a, 1) BIG2(a, 2) BIG2(a, 3) BIG2(a, 4) BIG2(a, 5) BIG2(a, 6) BIG2(a, 7) BIG2(a, 8) \
    BIG2(a, 9) BIG2(a, A) BIG2(a, B) BIG2(a, C) BIG2(a, D) BIG2(a, E) BIG2(a, F)
BIG1(0) BIG1(1) BIG1(2) BIG1(3) BIG1(4) BIG1(5) BIG1(6) BIG1(7) BIG1(8) BIG1(9) BIG1(A) BIG1(B) BIG1(C) BIG1(D) BIG1(E)
BIG1(F)
#elif !defined(SHARD_ctor) && !defined(SHARD_ifunc) && !defined(SHARD_dtor) && !defined(SHARD_initarray)
/* Ten functions of 16 bytes each from 0x80010000; a kseg1 one for the segment folders; one at
 * the start of RAM. */
FUNC(80000000) FUNC(80010000) FUNC(80010010) FUNC(80010020) FUNC(80010030) FUNC(80010040)
FUNC(80010050) FUNC(80010060) FUNC(80010070) FUNC(80010080) FUNC(80010090)
FUNC(A0010000)
#endif
