/* The contract between the runtime and an overlay shard module: code compiled outside this
 * program from captured guest code, loaded at run time. A shard cannot link against the runtime,
 * so everything it needs from the host reaches it through one table of pointers, handed to its
 * `overlay_init`. The slot order is part of the shard ABI, together with the constants below:
 * a slot is never moved, only a reserved one may be given a meaning, with a new ABI value.
 *
 * Plain C, so that shard sources compiled by a C compiler include it as they are. */
#ifndef HALCYNE_OVERLAY_SHARD_H
#define HALCYNE_OVERLAY_SHARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CPUState;

/* What `overlay_abi` must return; also part of the cache folder's sweep marker name. */
#define PSX_OVERLAY_ABI 0x00020024u
/* The code generator a shard was built by, in the codegen tag folder name. */
#define PSX_OVERLAY_CODEGEN_VERSION 19
#define PSX_OVERLAY_CODEGEN_HASH 0x2CC56CDBu
#define PSX_OVERLAY_FLAVOR 2u
/* The host platform's tag, one folder level of the cache. */
#define PSX_OVERLAY_ARCH_ABI "linux-x64"

/* The precision-geometry hooks slot 43 points to, in this order. */
typedef struct OverlayPgxpHooks {
    void (*load)(struct CPUState* cpu, uint32_t instr, uint32_t address, uint32_t value);
    void (*store)(struct CPUState* cpu, uint32_t instr, uint32_t address, uint32_t value);
    void (*alu)(struct CPUState* cpu, uint32_t instr, uint32_t result, uint32_t op1, uint32_t op2);
    void (*muldiv)(struct CPUState* cpu, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t op1, uint32_t op2);
    void (*cop2)(struct CPUState* cpu, uint32_t instr, uint32_t value, uint32_t address);
} OverlayPgxpHooks;

#ifdef __cplusplus
typedef bool OverlayShardBool;
#else
typedef _Bool OverlayShardBool;
#endif

/* The runtime state slot 7 points to: the variables the shard's inline paths read and write in
 * place of a call (the precision layer's switch, plain RAM loads and stores, block charges and the
 * common answer of the interrupt check). Each pointer names the runtime's own variable, so an
 * inline path sees what the call would see; anything the inline path cannot answer still goes
 * through its slot. */
typedef struct OverlayShardState {
    const uint32_t* pgxp_active;            /* the precision hooks are called only while set */
    uint8_t* const* ram;                    /* guest main RAM */
    const uint32_t* ram_mask;
    /* The switches that send a load through the bus. */
    const uint32_t* ls_mode;
    const uint32_t* ls_replay_active;
    const int32_t* ds_recording;
    const uint32_t* ram_read_watch_active;
    const int32_t* dma_exec_depth;
    /* Block charges: guest time, the device deadline and what takes a charge out of line. */
    uint64_t* cycle_count;
    const uint64_t* next_service_cycle;
    const uint32_t* cyc_batch;
    const uint32_t* gcs_recip_q16;
    const uint32_t* event_step_conservative;
    const uint32_t* in_device_service;
    /* Stores: the bus's own store functions and their plain-RAM forms (false: nothing done). */
    void (*bus_write_word)(uint32_t address, uint32_t value);
    void (*bus_write_half)(uint32_t address, uint32_t value);
    void (*bus_write_byte)(uint32_t address, uint32_t value);
    OverlayShardBool (*store_plain_word)(uint32_t address, uint32_t value);
    OverlayShardBool (*store_plain_half)(uint32_t address, uint32_t value);
    OverlayShardBool (*store_plain_byte)(uint32_t address, uint32_t value);
    /* The interrupt check's common answer: nothing pending and none of the knobs set that make
     * the check count otherwise; counted as the check counts it. */
    const uint32_t* i_stat;
    const uint32_t* i_mask;
    const uint32_t* call_unit_depth;
    const int* irq_suppress;
    const uint32_t* irq_budget;
    int (*const* shadow_diff_hook)(void);  /* a comparison runs while set and its flag is */
    const OverlayShardBool* shadow_in_progress;
    uint64_t* irq_skip_none;
} OverlayShardState;

typedef struct OverlayShardCallbacks {
    /* 0 */ void (*dispatch_call)(struct CPUState* cpu, uint32_t target, uint32_t return_address);
    /* 1 */ void (*check_interrupts)(struct CPUState* cpu);
    /* 2 */ void (*check_interrupts_at)(struct CPUState* cpu, uint32_t branch_target);
    /* 3 */ void (*charge)(uint32_t cycles);
    /* 4 */ void (*gte_execute)(struct CPUState* cpu, uint32_t command);
    /* 5 */ int (*syscall)(struct CPUState* cpu, uint32_t code);
    /* 6 */ void (*unknown_dispatch)(struct CPUState* cpu, uint32_t address, uint32_t key);
    /* 7 */ const OverlayShardState* state;
    /* 8 */ uint32_t (*restore_state_escape)(void);
    /* 9 */ uint32_t* call_bail;
    /* 10 */ uint64_t* bail_first;
    /* 11 */ uint64_t* bail_resolved;
    /* 12 */ int32_t (*ws_backdrop_x)(int32_t v);
    /* 13 */ int (*ws_x_margin)(void);
    /* 14 */ void (*ws_sprite_tag)(struct CPUState* cpu);
    /* 15 */ int (*ws_backdrop_value)(int value, int right, int magnitude);
    /* 16 */ void (*native_bad_entry)(struct CPUState* cpu, uint32_t owner_entry, uint32_t pc);
    /* 17 */ uint32_t (*load_word_slow)(struct CPUState* cpu, uint32_t address, uint32_t dest_reg, uint32_t src_mask);
    /* 18 */ uint16_t (*load_half_slow)(struct CPUState* cpu, uint32_t address, uint32_t dest_reg, uint32_t src_mask);
    /* 19 */ uint8_t (*load_byte)(struct CPUState* cpu, uint32_t address, uint32_t dest_reg, uint32_t src_mask);
    /* 20 */ uint32_t (*lwc2_read)(struct CPUState* cpu, uint32_t address);
    /* 21 */ void (*icache_fetch)(struct CPUState* cpu, uint32_t pc);
    /* 22 */ void (*muldiv_set)(struct CPUState* cpu, uint32_t latency);
    /* 23 */ void (*muldiv_stall)(struct CPUState* cpu);
    /* 24 */ uint32_t (*mult_latency_s)(int32_t x);
    /* 25 */ uint32_t (*mult_latency_u)(uint32_t x);
    /* 26 */ void (*gte_stall)(struct CPUState* cpu);
    /* 27 */ void (*gte_read)(struct CPUState* cpu, uint32_t dest_reg);
    /* 28 */ int (*slice_block)(struct CPUState* cpu, uint32_t block_address, uint32_t instruction_count, int force);
    /* 29 */ uint32_t (*gte_read_data)(struct CPUState* cpu, uint32_t reg);
    /* 30 */ uint32_t (*gte_read_ctrl)(struct CPUState* cpu, uint32_t reg);
    /* 31 */ void (*gte_write_data)(struct CPUState* cpu, uint32_t reg, uint32_t value);
    /* 32 */ void (*gte_write_ctrl)(struct CPUState* cpu, uint32_t reg, uint32_t value);
    /* 33 */ uint32_t (*rfe_mark_escape)(void);
    /* 34 */ uint32_t (*ws_player_x_bound)(uint32_t v);
    /* 35 */ void (*gte_precision_store_word)(uint32_t address, uint32_t reg);
    /* 36 */ int (*ws_depth_bound)(int32_t imm);
    /* 37 */ int32_t (*ws_plane_nx)(int32_t nx);
    /* 38 */ uint32_t (*ws_xclip_bound)(uint32_t v);
    /* 39 */ int (*ws_cull_keep_result)(int vanilla, int forced);
    /* 40 */ int (*ws_aspect_cone_result)(uint32_t pc, int vanilla, uint32_t obj, int32_t x, int32_t z, int32_t y);
    /* 41 */ int32_t (*ws_angle_widen)(int32_t a);
    /* 42 */ int (*game_text_native_ok)(uint32_t address);
    /* 43 */ const OverlayPgxpHooks* pgxp;
    /* 44 */ int32_t (*ws_screen_x_bound)(int32_t v);
    /* 45 */ int (*mod_function_entry)(struct CPUState* cpu, uint32_t address);
    /* 46 */ uint32_t* last_store_pc;
    /* 47 */ int (*ws_masked_reject)(uint32_t v, uint32_t mask);
    /* 48 */ int (*ws_nclip_branch)(uint32_t pc, uint32_t word, int32_t v, int taken);
    /* 49 */ int32_t (*ws_cull_scale)(int32_t v, int32_t half_extent);
    /* 50 */ int32_t (*gte_nclip_exact_sign)(int32_t native, uint32_t site);
    /* 51 */ void (*mod_instruction)(struct CPUState* cpu, uint32_t pc, uint32_t word);
    /* 52 */ uint32_t (*mod_memory_address)(struct CPUState* cpu, uint32_t pc, uint32_t word, uint32_t address);
    /* 53 */ int (*mod_immediate_select)(int slot);
    /* 54 */ int (*mod_try_function_replacement)(struct CPUState* cpu, uint32_t address);
    /* 55 */ void* reserved55;
} OverlayShardCallbacks;

#ifdef __cplusplus
#define PSX_OVERLAY_SLOT_CHECK(member, slot) \
    static_assert(offsetof(OverlayShardCallbacks, member) == (slot) * sizeof(void*), #member " sits at its slot")
#else
#define PSX_OVERLAY_SLOT_CHECK(member, slot) \
    _Static_assert(offsetof(OverlayShardCallbacks, member) == (slot) * sizeof(void*), #member " sits at its slot")
#endif
PSX_OVERLAY_SLOT_CHECK(dispatch_call, 0);
PSX_OVERLAY_SLOT_CHECK(charge, 3);
PSX_OVERLAY_SLOT_CHECK(state, 7);
PSX_OVERLAY_SLOT_CHECK(restore_state_escape, 8);
PSX_OVERLAY_SLOT_CHECK(bail_resolved, 11);
PSX_OVERLAY_SLOT_CHECK(ws_backdrop_value, 15);
PSX_OVERLAY_SLOT_CHECK(native_bad_entry, 16);
PSX_OVERLAY_SLOT_CHECK(lwc2_read, 20);
PSX_OVERLAY_SLOT_CHECK(slice_block, 28);
PSX_OVERLAY_SLOT_CHECK(gte_write_ctrl, 32);
PSX_OVERLAY_SLOT_CHECK(ws_player_x_bound, 34);
PSX_OVERLAY_SLOT_CHECK(ws_angle_widen, 41);
PSX_OVERLAY_SLOT_CHECK(pgxp, 43);
PSX_OVERLAY_SLOT_CHECK(last_store_pc, 46);
PSX_OVERLAY_SLOT_CHECK(gte_nclip_exact_sign, 50);
PSX_OVERLAY_SLOT_CHECK(mod_try_function_replacement, 54);
PSX_OVERLAY_SLOT_CHECK(reserved55, 55);
#undef PSX_OVERLAY_SLOT_CHECK
#ifdef __cplusplus
static_assert(sizeof(OverlayShardCallbacks) == 56 * sizeof(void*), "56 slots, nothing between them");
#else
_Static_assert(sizeof(OverlayShardCallbacks) == 56 * sizeof(void*), "56 slots, nothing between them");
#endif

/* The shard's exports. */
typedef uint32_t (*OverlayAbiFn)(void);
typedef uint64_t (*OverlayPairIdFn)(void);
typedef void (*OverlayInitFn)(const OverlayShardCallbacks* callbacks);
typedef void (*OverlayFlushCyclesFn)(void);
typedef void (*OverlayNativeFn)(struct CPUState* cpu);

#ifdef __cplusplus
}
#endif

#endif
