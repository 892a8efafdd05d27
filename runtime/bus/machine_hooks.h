// What the machine asks of the layers above it. The machine library (core, devices, GTE, CD-ROM,
// GPU) never includes a header of the host and feature layers; where it needs one of them it
// calls through the small tables below, one per owner. A slot starts at the answer of a machine
// that runs alone (no trace kept, no hook taking over, no session, no pack, no renderer). An
// owner fills the slots it answers from the start of a run in its install call, which the
// program's entry makes (psx_program_install_tables, mod_library_install_machine_hooks), and the
// slots it answers only while it listens (a probe, a trace, an active plugin) when it starts to,
// putting the default back when it stops.
// A slot the machine reaches on every guest access, dispatch, draw, sector or device event
// starts null instead and is null while nobody listens: its wrapper tests it, a load and a
// well-predicted branch that cost less there than a call to an empty default, and the
// interpreter, the dispatchers and the generated code test some of them as the gates of their
// fast paths.
// The wrappers carry the names the callers have always used, so one name is one operation
// whichever layer calls it.
#pragma once

#include <atomic>

#include "psx_types.h"

struct CPUState;
struct GpuBackend;

// ---- Debug server: requests, pauses, trace rings, crash records ----
struct PsxDebugHooks {
    void (*poll)() = nullptr;
    void (*wait_if_paused)() = nullptr;
    void (*event_ring_record_aux)(u16 kind, u8 detail, u32 aux) = nullptr;
    void (*audio_trace_event)(u32 kind, i32 a, u32 b) = nullptr;
    void (*audio_trace_pcm)(u32 tap, const i16* frames, i32 count) = nullptr;
    void (*log_sio_write)(u32 address, u32 value, u32 width) = nullptr;
    void (*trace_mmio_read)(u32 address, u32 value, u32 width) = nullptr;
    void (*trace_mmio_write)(u32 address, u32 value, u32 width) = nullptr;
    void (*trace_ram_read_watch)(u32 ram_offset, u32 value) = nullptr;
    void (*parity_note_write)(u32 ram_offset, u32 width, u32 guest_pc) = nullptr;
    int (*parity_is_armed)() = nullptr;
    void (*parity_record)(u32 kind, u32 pc, u32 ra, u32 sp, u32 extra, u32 (*reader)(CPUState* cpu, u32 address),
                          CPUState* cpu) = nullptr;
    void (*starvation_check)() = nullptr;
    void (*starvation_sample)() = nullptr;
    void (*device_trace_note)(int source, int value) = nullptr;
    void (*trace_dispatch)(u32 key) = nullptr;
    void (*log_thread_event)(int code, CPUState* cpu, u32 a, u32 b, u32 pc) = nullptr;
    void (*log_restore_event)(int kind, u32 pc, int status) = [](int, u32, int) {};
    void (*unknown_dispatch_record)(u32 address, u32 key, u32 ra, u32 a0, u32 a1) = [](u32, u32, u32, u32, u32) {};
    void (*crash_trace_dump)(const char* reason, const void* unused) = [](const char*, const void*) {};
    u32 (*dispatch_ring_get)(u32 index) = [](u32) { return u32{0}; };
    u64 (*dispatch_seq_get)() = [] { return u64{0}; };
    u64 (*span_begin)() = nullptr;
    void (*span_end)(int kind, u64 start, u32 detail) = nullptr;
    // Every dispatch, while a watch that needs them is armed.
    void (*dispatch_watch)(CPUState* cpu, u32 pc) = nullptr;
    void (*fatal_dump)(const char* reason) = [](const char*) {};
    int (*server_port)() = [] { return -1; };  // the port while the debug server listens, else -1
    // Tells the player why the run stops, before a fatal halt without a debug server ends it.
    void (*fatal_notice)(const char* reason) = [](const char*) {};
};
extern PsxDebugHooks g_psx_debug_hooks;
// The first fatal reason (fatal halt, fault or abort); null while none. Read by other threads.
extern std::atomic<const char*> g_psx_fatal_reason;
// Running CPU context once the debug server knows it; null before. (The RAM read watch switch,
// g_ram_read_watch_active, sits with the fast paths in psx_cycles.h.)
extern CPUState* debug_cpu_ptr;

// Serves a pending debug request on the emulation thread; returns at once when none is pending.
inline void debug_server_poll() {
    if (auto f = g_psx_debug_hooks.poll) f();
}
// Holds the emulation thread while a debugger has paused it; returns at once otherwise.
inline void debug_server_wait_if_paused() {
    if (auto f = g_psx_debug_hooks.wait_if_paused) f();
}
// Appends one record to the hardware event ring.
inline void event_ring_record_aux(u16 kind, u8 detail, u32 aux) {
    if (auto f = g_psx_debug_hooks.event_ring_record_aux) f(kind, detail, aux);
}
// Appends one record to the audio event ring (kinds 1 REG, 7 CD_PUSH from the SPU).
inline void audio_trace_event(u32 kind, i32 a, u32 b) {
    if (auto f = g_psx_debug_hooks.audio_trace_event) f(kind, a, b);
}
// Counts a chunk of stereo frames on an audio tap (0 "spu_out", 1 "cd_in", 2 device, 3 voice sums).
inline void audio_trace_pcm(u32 tap, const i16* frames, i32 count) {
    if (auto f = g_psx_debug_hooks.audio_trace_pcm) f(tap, frames, count);
}
// Write log of serial-port register writes.
inline void debug_server_log_sio_write(u32 address, u32 value, u32 width) {
    if (auto f = g_psx_debug_hooks.log_sio_write) f(address, value, width);
}
inline void debug_server_trace_mmio_read(u32 address, u32 value, u32 width) {
    if (auto f = g_psx_debug_hooks.trace_mmio_read) f(address, value, width);
}
inline void debug_server_trace_mmio_write(u32 address, u32 value, u32 width) {
    if (auto f = g_psx_debug_hooks.trace_mmio_write) f(address, value, width);
}
inline void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value) {
    if (auto f = g_psx_debug_hooks.trace_ram_read_watch) f(ram_offset, value);
}
inline void parity_trace_note_write(u32 ram_offset, u32 width, u32 guest_pc) {
    if (auto f = g_psx_debug_hooks.parity_note_write) f(ram_offset, width, guest_pc);
}
inline int parity_trace_is_armed() {
    auto f = g_psx_debug_hooks.parity_is_armed;
    return f ? f() : 0;
}
inline void parity_trace_record(u32 kind, u32 pc, u32 ra, u32 sp, u32 extra,
                                u32 (*reader)(CPUState* cpu, u32 address), CPUState* cpu) {
    if (auto f = g_psx_debug_hooks.parity_record) f(kind, pc, ra, sp, extra, reader, cpu);
}
inline void starvation_watchdog_check() {
    if (auto f = g_psx_debug_hooks.starvation_check) f();
}
inline void starvation_ring_pc_sample() {
    if (auto f = g_psx_debug_hooks.starvation_sample) f();
}
inline void device_trace_note(int source, int value) {
    if (auto f = g_psx_debug_hooks.device_trace_note) f(source, value);
}
inline void debug_server_trace_dispatch(u32 key) {
    if (auto f = g_psx_debug_hooks.trace_dispatch) f(key);
}
inline void debug_server_log_thread_event(int code, CPUState* cpu, u32 a, u32 b, u32 pc) {
    if (auto f = g_psx_debug_hooks.log_thread_event) f(code, cpu, a, b, pc);
}
inline void debug_server_log_restore_event(int kind, u32 pc, int status) {
    g_psx_debug_hooks.log_restore_event(kind, pc, status);
}
inline void psx_unknown_dispatch_record(u32 address, u32 key, u32 ra, u32 a0, u32 a1) {
    g_psx_debug_hooks.unknown_dispatch_record(address, key, ra, a0, a1);
}
inline void psx_crash_trace_dump(const char* reason, const void* unused) {
    g_psx_debug_hooks.crash_trace_dump(reason, unused);
}
inline u32 crash_trace_dispatch_ring_get(u32 index) { return g_psx_debug_hooks.dispatch_ring_get(index); }
inline u64 crash_trace_dispatch_seq_get() { return g_psx_debug_hooks.dispatch_seq_get(); }
// The freeze dump of a fatal end (written once).
inline void freeze_heartbeat_fatal_dump(const char* reason) { g_psx_debug_hooks.fatal_dump(reason); }
// Host spans: begin returns a microsecond start; spans under 50 µs are dropped.
inline u64 host_span_begin() {
    auto f = g_psx_debug_hooks.span_begin;
    return f ? f() : 0;
}
inline void host_span_end(int kind, u64 start, u32 detail) {
    if (auto f = g_psx_debug_hooks.span_end) f(kind, start, detail);
}

// ---- Native code pipeline: compiled overlay shards, their shadow runs and captures ----
// The guest registers a native-call fingerprint records.
struct OverlayRegsSnap {
    u32 gpr[32];
    u32 hi;
    u32 lo;
};
struct PsxNativeHooks {
    int (*shadow_diff_active)() = nullptr;
    void (*note_code_write)() = nullptr;
    void (*active_write_check)(u32 ram_offset, u32 length) = nullptr;
    void (*shadow_scheduler_escape_fixup)() = nullptr;
    void (*shadow_escape_fixup)(u64 epoch) = nullptr;
    int (*shadow_thread_switch_bail)() = nullptr;
    int (*dispatch)(CPUState* cpu, u32 address) = nullptr;
    int (*call_native)(CPUState* cpu, u32 address) = nullptr;
    bool (*is_candidate)(u32 physical_address) = nullptr;
    void (*resync_after_restore)() = [] {};
    u32 (*resident_crc_at)(u32 physical_address, u32* out) = [](u32, u32* out) {
        if (out) *out = 0;
        return u32{0};
    };
    bool (*fp_enabled)() = nullptr;
    void (*fp_log)(u32 address, const OverlayRegsSnap* record, const CPUState* cpu, int native) = nullptr;
    void (*capture_before_dma)(u32 address, u32 bytes) = nullptr;
    void (*capture_on_dma)(u32 address, u32 bytes, const u8* host_data) = nullptr;
};
extern PsxNativeHooks g_psx_native_hooks;
// Set by the loader while a native shard runs; flushes the shard's locally counted cycles.
extern void (*g_overlay_flush_pending_cycles)();
extern u32 g_call_unit_depth;  // above 0 while a native call unit is open

// Non-zero while a shard and the interpreter run the same guest code side by side.
inline int psx_overlay_shadow_diff_active() {
    auto f = g_psx_native_hooks.shadow_diff_active;
    return f ? f() : 0;
}
inline void overlay_loader_note_code_write() {
    if (auto f = g_psx_native_hooks.note_code_write) f();
}
inline void overlay_loader_active_write_check(u32 ram_offset, u32 length) {
    if (auto f = g_psx_native_hooks.active_write_check) f(ram_offset, length);
}
inline void overlay_loader_shadow_scheduler_escape_fixup() {
    if (auto f = g_psx_native_hooks.shadow_scheduler_escape_fixup) f();
}
inline void overlay_loader_shadow_escape_fixup(u64 epoch) {
    if (auto f = g_psx_native_hooks.shadow_escape_fixup) f(epoch);
}
// Non-zero (and the call-bail flag set) while a shadow comparison run is in progress.
inline int overlay_loader_shadow_native_thread_switch_bail() {
    auto f = g_psx_native_hooks.shadow_thread_switch_bail;
    return f ? f() : 0;
}
// Native shard dispatch: non-zero when native code ran (pc holds the continuation).
inline int overlay_loader_dispatch(CPUState* cpu, u32 address) {
    auto f = g_psx_native_hooks.dispatch;
    return f ? f(cpu, address) : 0;
}
inline int overlay_loader_call_native(CPUState* cpu, u32 address) {
    auto f = g_psx_native_hooks.call_native;
    return f ? f(cpu, address) : 0;
}
// A query only: it changes nothing (the interpreter asks it at every branch with its fast gate open).
inline bool overlay_loader_is_candidate(u32 physical_address) {
    auto f = g_psx_native_hooks.is_candidate;
    return f ? f(physical_address) : false;
}
inline void overlay_loader_resync_validation_after_restore() {
    g_psx_native_hooks.resync_after_restore();
}
inline u32 psx_overlay_resident_crc_at(u32 physical_address, u32* out) {
    return g_psx_native_hooks.resident_crc_at(physical_address, out);
}
// Native-call fingerprints.
inline bool overlay_fp_enabled() {
    auto f = g_psx_native_hooks.fp_enabled;
    return f ? f() : false;
}
void overlay_regs_snap(OverlayRegsSnap* record, const CPUState* cpu);
inline void overlay_fp_log(u32 address, const OverlayRegsSnap* record, const CPUState* cpu, int native) {
    if (auto f = g_psx_native_hooks.fp_log) f(address, record, cpu, native);
}
// Capture around DMA: before DMA overwrites a RAM window, and after CD data landed in it.
inline void overlay_capture_before_dma(u32 address, u32 bytes) {
    if (auto f = g_psx_native_hooks.capture_before_dma) f(address, bytes);
}
inline void overlay_capture_on_dma(u32 address, u32 bytes, const u8* host_data) {
    if (auto f = g_psx_native_hooks.capture_on_dma) f(address, bytes, host_data);
}

// ---- Plugin host and mod runtime: guest-function hooks, instruction hooks, disc overlay ----
// The plugin call context the run loop and exception delivery save and put back.
struct ModFunctionEntryContext {
    u32 hook_depth;
    u32 replacement_depth;
    void* plugin;
    CPUState* plugin_cpu;
    u32 finish;
};
struct PsxModHooks {
    int (*function_entry)(CPUState* cpu, u32 address) = nullptr;
    int (*try_function_replacement)(CPUState* cpu, u32 address) = nullptr;
    int (*dispatch_guest_function)(CPUState* cpu, u32 address) = nullptr;
    bool (*function_entry_active)() = nullptr;
    void (*on_dispatch)(u32 address) = nullptr;
    void (*entry_context_save)(ModFunctionEntryContext* out) = nullptr;
    void (*entry_context_restore)(const ModFunctionEntryContext* in) = nullptr;
    void (*instruction)(CPUState* cpu, u32 pc, u32 word) = nullptr;
    u32 (*memory_address)(CPUState* cpu, u32 pc, u32 word, u32 address) = nullptr;
    u32 (*immediate_patch)(u32 pc, u32 word) = nullptr;
    void (*on_vblank)() = [] {};
    u32 (*texture_packet_bank)(u32 source, const u32* words, i32 count) = nullptr;
    int (*texture_packet_precision)(u32 source, float q[3], float xy[6]) = nullptr;
    void (*counter_add)(const char* name, u32 amount) = nullptr;
    i32 (*host_output_scope)() = nullptr;
    u32 (*disc_extent_start)() = [] { return u32{0}; };
    u32 (*disc_sector_count)(u32 n) = [](u32 n) { return n; };
    int (*read_disc_extent)(u32 lba, i32 raw, u8* buffer, u32 size) = [](u32, i32, u8*, u32) { return 0; };
    void (*patch_disc_sector)(i32 lba, i32 raw, u8* buffer, i32 size) = [](i32, i32, u8*, i32) {};
    i32 (*cdda_track_count)() = [] { return i32{0}; };
    u32 (*cdda_track_start)(i32 index) = [](i32) { return u32{0}; };
    int (*read_cdda_sector)(u32 lba, u8* buffer, u32 size, i32* redirect) = [](u32, u8*, u32, i32*) { return 0; };
};
extern PsxModHooks g_psx_mod_hooks;
// The gates the dispatchers and the interpreter test before they call a hook.
extern u32 g_psx_mod_guest_functions;      // registered guest-function implementations
extern u32 g_psx_mod_function_entry_hooks;  // non-zero when any function-entry hook is registered
extern u32 g_psx_mod_instruction_hooks;     // instruction and memory-address hooks
extern u32 g_psx_mod_immediate_live;        // selectable immediates

// Which physical addresses may have a hook: one bit per word address folded to 64 Ki bits. The
// plugin host sets the bit of every hooked address, so where it is clear a hook call would find
// nothing: the interpreter keeps its fast paths there (and the host answers a miss without
// searching). The fold keeps the low 18 address bits, so a virtual address of any segment finds
// the bit of its physical one, and a 4 KiB page's 1,024 bits are 16 whole words in a row.
struct PsxModAddressFilter {
    u64 bits[1024] = {};
    u64 pages = 0;  // bit p: some word of folded page p (of 64) has its bit set
    static u32 index(u32 address) { return (address >> 2) & 0xFFFFu; }
    static u32 page(u32 address) { return (address >> 12) & 63u; }
    void clear() {
        for (u64& w : bits) w = 0;
        pages = 0;
    }
    void add(u32 address) {
        bits[index(address) >> 6] |= u64{1} << (index(address) & 63u);
        pages |= u64{1} << page(address);
    }
    bool maybe(u32 address) const { return (bits[index(address) >> 6] >> (index(address) & 63u)) & 1u; }
    // Whether any word of the address's 4 KiB page may have a hook. (The interpreter asks it
    // whenever its fast gate opens again, so after every full step.)
    bool page_maybe(u32 address) const { return (pages >> page(address)) & 1u; }
};
extern PsxModAddressFilter g_psx_mod_entry_filter;        // function-entry hooks
extern PsxModAddressFilter g_psx_mod_instruction_filter;  // instruction and memory-address hooks
// Whether a function-entry hook, or an instruction or memory-address hook, may be at the address.
inline bool psx_mod_entry_hook_maybe(u32 address) {
    return g_psx_mod_function_entry_hooks != 0 && g_psx_mod_entry_filter.maybe(address);
}
inline bool psx_mod_instruction_hook_maybe(u32 address) {
    return g_psx_mod_instruction_hooks != 0 && g_psx_mod_instruction_filter.maybe(address);
}
// Function overrides: non-zero when an override ran in place of the guest function.
extern int (*g_psx_func_override_hook)(CPUState* cpu, u32 physical_address);

// (psx_mod_function_entry and psx_mod_try_function_replacement are declared in psx_cpu.h.)
inline int psx_mod_dispatch_guest_function(CPUState* cpu, u32 address) {
    auto f = g_psx_mod_hooks.dispatch_guest_function;
    return f ? f(cpu, address) : 0;
}
inline bool psx_mod_function_entry_active() {
    auto f = g_psx_mod_hooks.function_entry_active;
    return f ? f() : false;
}
inline void mod_runtime_on_dispatch(u32 address) {
    if (auto f = g_psx_mod_hooks.on_dispatch) f(address);
}
inline void mod_runtime_function_entry_context_save(ModFunctionEntryContext* out) {
    if (auto f = g_psx_mod_hooks.entry_context_save) {
        f(out);
    } else if (out) {
        *out = ModFunctionEntryContext{};
    }
}
inline void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* in) {
    if (auto f = g_psx_mod_hooks.entry_context_restore) f(in);
}
inline void psx_mod_instruction(CPUState* cpu, u32 pc, u32 word) {
    if (auto f = g_psx_mod_hooks.instruction) f(cpu, pc, word);
}
inline u32 psx_mod_memory_address(CPUState* cpu, u32 pc, u32 word, u32 address) {
    auto f = g_psx_mod_hooks.memory_address;
    return f ? f(cpu, pc, word, address) : address;
}
inline u32 psx_mod_immediate_patch(u32 pc, u32 word) {
    auto f = g_psx_mod_hooks.immediate_patch;
    return f ? f(pc, word) : word;
}
// Plugin runtime services of the GPU: vblank hooks, texture banks, precision records.
inline void mod_runtime_on_vblank() { g_psx_mod_hooks.on_vblank(); }
inline u32 mod_texture_packet_bank(u32 source, const u32* words, i32 count) {
    auto f = g_psx_mod_hooks.texture_packet_bank;
    return f ? f(source, words, count) : 0;
}
inline int mod_texture_packet_precision(u32 source, float q[3], float xy[6]) {
    auto f = g_psx_mod_hooks.texture_packet_precision;
    return f ? f(source, q, xy) : 0;
}
// Adds the amount to the named plugin counter; a null or empty name is ignored. (A plugin entry
// too, declared in psx_mod_plugin.h.)
void psx_mod_counter_add(const char* name, u32 amount);
// 0 outside the host-output scope; a non-zero code while plugin writes are dropped.
inline i32 psx_mod_host_output_scope() {
    auto f = g_psx_mod_hooks.host_output_scope;
    return f ? f() : 0;
}
// Mod disc overlay consulted by the drive's disc access: an extent of extra sectors after the
// disc's own data, committed sector patches, and a replacement CD-audio layout.
inline u32 mod_runtime_disc_extent_start() { return g_psx_mod_hooks.disc_extent_start(); }
inline u32 mod_runtime_disc_sector_count(u32 n) { return g_psx_mod_hooks.disc_sector_count(n); }
inline int mod_runtime_read_disc_extent(u32 lba, i32 raw, u8* buffer, u32 size) {
    return g_psx_mod_hooks.read_disc_extent(lba, raw, buffer, size);
}
inline void mod_runtime_patch_disc_sector(i32 lba, i32 raw, u8* buffer, i32 size) {
    g_psx_mod_hooks.patch_disc_sector(lba, raw, buffer, size);
}
inline i32 mod_runtime_cdda_track_count() { return g_psx_mod_hooks.cdda_track_count(); }
inline u32 mod_runtime_cdda_track_start(i32 index) { return g_psx_mod_hooks.cdda_track_start(index); }
inline int mod_runtime_read_cdda_sector(u32 lba, u8* buffer, u32 size, i32* redirect) {
    return g_psx_mod_hooks.read_cdda_sector(lba, buffer, size, redirect);
}

// ---- Save states, rewind, the determinism self-check and netplay ----
struct PsxStateHooks {
    void (*savestate_poll)(CPUState* cpu, u32 resume_pc) = nullptr;
    void (*rewind_poll)(CPUState* cpu, u32 pc) = nullptr;
    bool (*selfcheck_enabled)() = nullptr;
    void (*selfcheck_poll)(CPUState* cpu, u32 pc) = nullptr;
    void (*boot_state_capture)(CPUState* cpu) = [](CPUState*) {};
    void (*set_disc_scope)(i32 n) = [](i32) {};
    int (*netplay_active)() = nullptr;
    u32 (*rb_sticky_bb_pc)() = nullptr;
    int (*cd_bisect_active)() = nullptr;
    u32 (*sim_tick)() = nullptr;
    void (*poll_snap)(CPUState* cpu, u32 pc) = nullptr;
    int (*rb_recover_null_pc)(CPUState* cpu, u32* out_pc) = [](CPUState*, u32*) { return 0; };
    int (*is_resimulating)() = nullptr;
};
extern PsxStateHooks g_psx_state_hooks;
// Set by the state loader when the loaded state carried the CPU timing fields.
extern u32 g_boot_state_cpu_timing_restored;
extern u32 g_psx_savestate_pending;  // a save or load waits for a safe point

inline void savestate_poll(CPUState* cpu, u32 resume_pc) {
    if (auto f = g_psx_state_hooks.savestate_poll) f(cpu, resume_pc);
}
inline void psx_rewind_poll(CPUState* cpu, u32 pc) {
    if (auto f = g_psx_state_hooks.rewind_poll) f(cpu, pc);
}
inline bool psx_selfcheck_enabled() {
    auto f = g_psx_state_hooks.selfcheck_enabled;
    return f ? f() : false;
}
inline void psx_selfcheck_poll(CPUState* cpu, u32 pc) {
    if (auto f = g_psx_state_hooks.selfcheck_poll) f(cpu, pc);
}
inline void boot_state_trigger_capture(CPUState* cpu) {
    g_psx_state_hooks.boot_state_capture(cpu);
}
// Save-state name scope of the mounted disc: n > 0 gives the token "_disc<n>", else none.
inline void savestate_set_disc_scope(i32 n) {
    g_psx_state_hooks.set_disc_scope(n);
}
// Whether a netplay session is running.
inline int psx_netplay_active() {
    auto f = g_psx_state_hooks.netplay_active;
    return f ? f() : 0;
}
// The rollback's sticky block PC; 0 when no rollback runs.
inline u32 psx_netplay_rb_sticky_bb_pc() {
    auto f = g_psx_state_hooks.rb_sticky_bb_pc;
    return f ? f() : 0;
}
// CD command bisect logging and the simulation tick.
inline int psx_netplay_cd_bisect_active() {
    auto f = g_psx_state_hooks.cd_bisect_active;
    return f ? f() : 0;
}
inline u32 psx_netplay_sim_tick() {
    auto f = g_psx_state_hooks.sim_tick;
    return f ? f() : 0;
}
inline void psx_netplay_poll_snap(CPUState* cpu, u32 pc) {
    if (auto f = g_psx_state_hooks.poll_snap) f(cpu, pc);
}
inline int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc) {
    return g_psx_state_hooks.rb_recover_null_pc(cpu, out_pc);
}
inline int psx_netplay_is_resimulating() {
    auto f = g_psx_state_hooks.is_resimulating;
    return f ? f() : 0;
}

// ---- Render layer: the OpenGL and Vulkan tables ----
// (Texture banks and the other things a back end can do beyond drawing are slots of its table.)
struct PsxRenderHooks {
    const GpuBackend* (*gl_backend)() = nullptr;
    const GpuBackend* (*vk_backend)() = nullptr;
};
extern PsxRenderHooks g_psx_render_hooks;

// The OpenGL table (the recording one while the render thread runs, else the direct one) and the
// Vulkan table; null while no such renderer exists, and the GPU facade falls back to software.
inline const GpuBackend* gl_backend_get() {
    auto f = g_psx_render_hooks.gl_backend;
    return f ? f() : nullptr;
}
inline const GpuBackend* vk_backend_get() {
    auto f = g_psx_render_hooks.vk_backend;
    return f ? f() : nullptr;
}

// ---- Texture packs: tracking of VRAM uploads, copies and draws ----
struct PsxTexpackHooks {
    int (*active)() = nullptr;
    int (*dump_enabled)() = nullptr;
    void (*set_vram)(u16* vram) = [](u16*) {};
    void (*invalidate)(int x, int y, int w, int h) = nullptr;
    void (*begin_upload)(int x, int y, int w, int h) = nullptr;
    void (*track_upload)(int x, int y, int w, int h, const u16* pixels) = nullptr;
    void (*begin_copy)(int sx, int sy, int dx, int dy, int w, int h) = nullptr;
    void (*end_copy)() = nullptr;
    void (*observe_draw)(u32 texpage, u32 clut_x, u32 clut_y, const int rect[4], u32 texture_window,
                         int semi) = nullptr;
};
extern PsxTexpackHooks g_psx_texpack_hooks;

inline int gpu_hd_textures_active() {
    auto f = g_psx_texpack_hooks.active;
    return f ? f() : 0;
}
inline int gpu_hd_textures_dump_enabled() {
    auto f = g_psx_texpack_hooks.dump_enabled;
    return f ? f() : 0;
}
inline void gpu_hd_textures_set_vram(u16* vram) { g_psx_texpack_hooks.set_vram(vram); }
inline void gpu_hd_textures_invalidate(int x, int y, int w, int h) {
    if (auto f = g_psx_texpack_hooks.invalidate) f(x, y, w, h);
}
inline void gpu_hd_textures_begin_upload(int x, int y, int w, int h) {
    if (auto f = g_psx_texpack_hooks.begin_upload) f(x, y, w, h);
}
inline void gpu_hd_textures_track_upload(int x, int y, int w, int h, const u16* pixels = nullptr) {
    if (auto f = g_psx_texpack_hooks.track_upload) f(x, y, w, h, pixels);
}
inline void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h) {
    if (auto f = g_psx_texpack_hooks.begin_copy) f(sx, sy, dx, dy, w, h);
}
inline void gpu_hd_textures_end_copy() {
    if (auto f = g_psx_texpack_hooks.end_copy) f();
}
inline void gpu_hd_textures_observe_draw(u32 texpage, u32 clut_x, u32 clut_y, const int rect[4],
                                         u32 texture_window, int semi) {
    if (auto f = g_psx_texpack_hooks.observe_draw) f(texpage, clut_x, clut_y, rect, texture_window, semi);
}

// ---- Render passes: the journal and device-read guard the memory bus consults during a pass ----
// Handed to the render-pass journal for each store made while a pass is active.
struct RenderPassStoreTarget {
    u8* ram;
    u32 ram_size;
    u8* scratchpad;
    u32 scratchpad_size;
    u32 isolated;  // 1 when the store was consumed by cache isolation
    void (*mmio_write)(u32 address, u32 value, u32 width);
};
struct PsxRenderPassHooks {
    bool (*mmio_read_allowed)(u32 address, i32 width) = nullptr;
    i32 (*store_to)(RenderPassStoreTarget* target, u32 address, u32 value, u32 width) = nullptr;
    // A guest thread switch asked for while a pass runs; unwinds the pass instead of returning.
    void (*thread_switch)() = [] {};
};
extern PsxRenderPassHooks g_psx_render_pass_hooks;

// True when no pass is active or the address is not a register whose read has side effects.
// Without a journal, device reads are refused while a pass runs (serial port, CD-ROM, MDEC, SPU).
bool render_pass_mmio_read_allowed(u32 address, i32 width);
// -1 when carried out (or consumed by isolation), else the refusal reason 0..5; without a
// journal every store made during a pass is refused as out of range (5).
inline i32 render_pass_store_to(RenderPassStoreTarget* target, u32 address, u32 value, u32 width) {
    auto f = g_psx_render_pass_hooks.store_to;
    return f ? f(target, address, value, width) : 5;
}

inline void render_pass_guest_thread_switch() { g_psx_render_pass_hooks.thread_switch(); }

// ---- Text translation: the dispatch hook and the VRAM patches ----
struct PsxTextHooks {
    void (*dispatch)(CPUState* cpu, u32 address) = nullptr;
    void (*vram_upload)(int x, int y, int w, int h) = [](int, int, int, int) {};
};
extern PsxTextHooks g_psx_text_hooks;
// True while translation or capture is on; the dispatch hook costs this one load otherwise.
extern std::atomic<bool> g_text_xlate_gate;

// Called on every guest function dispatch with the function's address: argument registers that
// point at translated text are pointed at a translated copy below the stack pointer.
inline void text_xlate_on_dispatch(CPUState* cpu, u32 address) {
    if (g_text_xlate_gate.load(std::memory_order_relaxed))
        if (auto f = g_psx_text_hooks.dispatch) f(cpu, address);
}
// Called by the GPU after each CPU-to-VRAM transfer has been committed.
inline void text_xlate_on_vram_upload(int x, int y, int w, int h) { g_psx_text_hooks.vram_upload(x, y, w, h); }
