// Guest function overrides (the dispatcher's table of 128) and function replacements (64).
#include <cstring>

#include "psx_cpu.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/bus/bus.h"
#include "runtime/hle/bios_backend.h"

using namespace HalcyneV4::plugin_host;

namespace {

constexpr int k_override_slots = 128;
constexpr int k_replacement_slots = 64;

// One override. An entry is live when its index is below s_count; the slots past that may hold
// stale data, so add() clears one before filling it.
struct FuncOverrideEntry {
    char name[64];
    // Physical address, already masked with k_phys_mask, so aliases such as 0x80010000 and
    // 0xA0010000 land on the same key. It is never 0, because add() refuses that.
    u32 address;
    PsxModOverrideCallback callback;
    // Null for entries from the plain and guarded calls; override_hook then calls the callback
    // directly.
    FuncOverrideWrapper wrapper;
    void* wrapper_context;
    u64 calls;
    u64 guard_mismatches;
    u32 guard_words[4];
    // 0 to 4 words compared with guest memory before each run; 0 means the entry has no guard.
    u32 guard_count;
    // 1 for entries that func_override_reset_package_armed removes, 0 for those it keeps.
    u32 package;
    int cycles;
};

FuncOverrideEntry s_entries[k_override_slots];
int s_count = 0;
// Address of the override whose callback is running, 0 when there is none. Since no entry can have
// address 0, the value is free to mean that.
u32 s_active_phys = 0;
// One-shot pass: the next dispatch of this address skips its override and clears the value.
u32 s_bypass_phys = 0;

struct Replacement {
    u32 address;
    PsxModReplacementCallback callback;
};
Replacement s_replacements[k_replacement_slots];
int s_replacement_count = 0;
int s_replacement_depth = 0;

// Returns 0 when added, 1 when the table is full, 2 for a zero physical address and 3 for an
// address already taken. The full check comes first, so a duplicate offered to a full table gives
// 1. Callers must have checked the callback and kept guard_count within 4, as the copy below does
// not.
int add(const char* name, u32 address, PsxModOverrideCallback callback, const u32* guard_words, u32 guard_count,
        int cycles, u32 package, FuncOverrideWrapper wrapper, void* wrapper_context) {
    if (s_count >= k_override_slots) return 1;
    const u32 phys = address & k_phys_mask;
    if (phys == 0) return 2;
    for (int i = 0; i < s_count; ++i)
        if (s_entries[i].address == phys) return 3;
    FuncOverrideEntry& e = s_entries[s_count];
    // Slots are reused after a reset, so this drops the old counters and guard words, and leaves
    // an empty name when name is null.
    e = FuncOverrideEntry{};
    if (name) {
        std::strncpy(e.name, name, sizeof e.name - 1);
        e.name[sizeof e.name - 1] = '\0';
    }
    e.address = phys;
    e.callback = callback;
    e.wrapper = wrapper;
    e.wrapper_context = wrapper_context;
    for (u32 i = 0; i < guard_count; ++i) e.guard_words[i] = guard_words[i];
    e.guard_count = guard_count;
    e.package = package;
    e.cycles = cycles;
    ++s_count;
    update_machine_slots();
    return 0;
}

bool package_args_ok(PsxModOverrideCallback callback, const u32* guard_words, u32 guard_count, int cycles) {
    return guard_count <= 4 && callback && (guard_count == 0 || guard_words) && cycles >= -1;
}

}  // namespace

int func_override_add(const char* name, u32 address, PsxModOverrideCallback callback, int cycles) {
    if (!callback || cycles < -1) return 2;
    return add(name, address, callback, nullptr, 0, cycles, 0, nullptr, nullptr);
}

int func_override_add_guarded(const char* name, u32 address, PsxModOverrideCallback callback, const u32* guard_words,
                              u32 guard_count, int cycles) {
    if (!guard_words || guard_count < 1 || guard_count > 4 || !callback || cycles < -1) return 2;
    return add(name, address, callback, guard_words, guard_count, cycles, 0, nullptr, nullptr);
}

int func_override_add_package(const char* name, u32 address, PsxModOverrideCallback callback, const u32* guard_words,
                              u32 guard_count, int cycles) {
    if (!package_args_ok(callback, guard_words, guard_count, cycles)) return 2;
    return add(name, address, callback, guard_words, guard_count, cycles, 1, nullptr, nullptr);
}

int func_override_add_package_scoped(const char* name, u32 address, PsxModOverrideCallback callback,
                                     const u32* guard_words, u32 guard_count, int cycles, FuncOverrideWrapper wrapper,
                                     void* wrapper_context) {
    if (!package_args_ok(callback, guard_words, guard_count, cycles) || !wrapper || !wrapper_context) return 2;
    return add(name, address, callback, guard_words, guard_count, cycles, 1, wrapper, wrapper_context);
}

// Tests and the boot watch may hold the dispatcher's slot themselves: only our own check is
// taken out again.
void func_override_install() {
    if (s_count > 0)
        g_psx_func_override_hook = override_hook;
    else if (g_psx_func_override_hook == override_hook)
        g_psx_func_override_hook = nullptr;
}

// Packs the kept entries towards the front in their old order, so indices given to
// func_override_get can change. Returns how many were removed.
int func_override_reset_package_armed() {
    if (s_count == 0) return 0;
    int kept = 0;
    for (int i = 0; i < s_count; ++i)
        if (!s_entries[i].package) s_entries[kept++] = s_entries[i];
    const int removed = s_count - kept;
    s_count = kept;
    if (removed) {
        // Either address may belong to an entry that is now gone, so both are forgotten before the
        // hook and slots are brought up to date.
        s_active_phys = 0;
        s_bypass_phys = 0;
        func_override_install();
        update_machine_slots();
    }
    return removed;
}

// Returns 1 when the override handled the call and 0 when it did not: no entry, a bypass, a guard
// mismatch or a callback that returned 0.
int HalcyneV4::plugin_host::override_hook(CPUState* cpu, u32 phys) {
    FuncOverrideEntry* e = nullptr;
    for (int i = 0; i < s_count; ++i)
        if (s_entries[i].address == phys) {
            e = &s_entries[i];
            break;
        }
    if (!e) return 0;
    // Consumed on first use, so if the original function calls itself, the inner call meets the
    // override again.
    if (phys == s_bypass_phys) {
        s_bypass_phys = 0;
        return 0;
    }
    // Compares the code now in guest memory with the expected words, so other code loaded at the
    // same address does not trigger the callback. Word i is read at phys + 4 * i through the
    // 0x80000000 segment.
    for (u32 i = 0; i < e->guard_count; ++i) {
        if (psx_peek_word_untraced((phys + 4 * i) | 0x80000000u) != e->guard_words[i]) {
            ++e->guard_mismatches;
            return 0;
        }
    }
    // Overrides can nest when a callback calls into the guest. Putting back the saved value, on a
    // throw as well, lets func_override_call_original in the outer callback still find its own
    // function.
    const u32 saved = s_active_phys;
    s_active_phys = phys;
    ++e->calls;
    int result;
    try {
        result = e->wrapper ? e->wrapper(cpu, e->callback, e->wrapper_context) : e->callback(cpu);
    } catch (...) {
        s_active_phys = saved;
        throw;
    }
    s_active_phys = saved;
    if (!result) return 0;
    // Charged only for a handled call with a positive count; 0 and -1 add nothing here.
    if (e->cycles > 0) psx_cpu_charge(static_cast<u32>(e->cycles));
    return 1;
}

// Meant to be called from inside an override callback; with no override active it does nothing. It
// arms the bypass for the active address and dispatches that address again, so override_hook lets
// the call through once.
void func_override_call_original(CPUState* cpu) {
    if (!cpu || s_active_phys == 0) return;
    const u32 saved_bypass = s_bypass_phys;
    const u32 ra = cpu->gpr[31];
    s_bypass_phys = s_active_phys;
    psx_dispatch_call(cpu, s_active_phys | 0x80000000u, ra);
    cpu->gpr[31] = ra;
    // Puts back the outer bypass, which also clears this one if the dispatch never reached the
    // hook.
    s_bypass_phys = saved_bypass;
}

int func_override_guest_call(CPUState* cpu, u32 address, u32 return_address) {
    if (!cpu) return 0;
    // The guest call needs its own return address in register 31, so the caller's value is kept
    // and put back afterwards.
    const u32 ra = cpu->gpr[31];
    cpu->gpr[31] = return_address;
    psx_dispatch_call(cpu, address, return_address);
    cpu->gpr[31] = ra;
    return 0;  // the dispatcher gives no result
}

int func_override_active() { return s_active_phys != 0 ? 1 : 0; }
int func_override_count() { return s_count; }

int func_override_get_ex(int index, char* name, u32 capacity, u32* address, u64* calls, u64* guard_mismatches,
                         u32* guard_count, int* cycles) {
    if (index < 0 || index >= s_count) return 0;
    const FuncOverrideEntry& e = s_entries[index];
    if (name && capacity) {
        std::strncpy(name, e.name, capacity - 1);
        name[capacity - 1] = '\0';
    }
    if (address) *address = e.address;
    if (calls) *calls = e.calls;
    if (guard_mismatches) *guard_mismatches = e.guard_mismatches;
    if (guard_count) *guard_count = e.guard_count;
    if (cycles) *cycles = e.cycles;
    return 1;
}

int func_override_get(int index, char* name, u32 capacity, u32* address, u64* calls) {
    return func_override_get_ex(index, name, capacity, address, calls, nullptr, nullptr, nullptr);
}

// Only records a request and marks the plugin; nothing enters the dispatcher table here. Returns 1
// when recorded and 0 when refused.
int psx_mod_register_function_override(const char* name, u32 address, PsxModOverrideCallback callback,
                                       const u32* guard_words, u32 guard_count, int cycles) {
    if (!name || !*name || (address & k_phys_mask) == 0 || (address & 3u) != 0 || !callback || guard_count > 4 ||
        (guard_count > 0 && !guard_words) || cycles < -1)
        return 0;
    const std::string full = name;
    const size_t colon = full.find(':');
    std::string plugin_id = full;
    // The part before the first colon is the plugin id: "a:b" gives "a", and "solo" is its own id.
    // An empty part on either side, as in ":b" or "a:", is refused.
    if (colon != std::string::npos) {
        plugin_id = full.substr(0, colon);
        if (plugin_id.empty() || colon + 1 == full.size()) return 0;
    }
    auto& requests = function_override_plugins();
    // A duplicate needs both the same full name and the same address, so "a:b" and "a:c" may both
    // ask for one address.
    for (const FunctionOverridePlugin& r : requests)
        if (r.name == full && r.address == address) return 0;
    FunctionOverridePlugin r;
    r.name = full;
    r.plugin_id = plugin_id;
    r.address = address;
    r.callback = callback;
    for (u32 i = 0; i < guard_count; ++i) r.guard_words[i] = guard_words[i];
    r.guard_count = guard_count;
    r.cycles = cycles;
    requests.push_back(std::move(r));
    (void)HalcyneV4::mod_register_function_override_marker(plugin_id);
    return 1;
}

std::vector<FunctionOverridePlugin>& HalcyneV4::plugin_host::function_override_plugins() {
    // Built on first use, so a plugin that registers during static initialisation finds a ready
    // list.
    static std::vector<FunctionOverridePlugin> requests;
    return requests;
}

// ---- Replacements ----

int psx_mod_set_function_replacement(u32 address, PsxModReplacementCallback callback) {
    if (address == 0 || (address & 3u) != 0) return 0;
    const u32 phys = address & k_phys_mask;
    for (int i = 0; i < s_replacement_count; ++i) {
        if (s_replacements[i].address != phys) continue;
        // A null callback removes the entry by moving the last one into its place, so table order
        // is not kept. With three entries, removing index 0 moves index 2 there and leaves two.
        if (callback)
            s_replacements[i].callback = callback;
        else
            s_replacements[i] = s_replacements[--s_replacement_count];
        update_machine_slots();
        return 1;
    }
    // Removing an address that has no entry counts as success, and is answered before the capacity
    // check.
    if (!callback) return 1;
    if (s_replacement_count >= k_replacement_slots) return 0;
    s_replacements[s_replacement_count++] = {phys, callback};
    update_machine_slots();
    return 1;
}

int HalcyneV4::plugin_host::try_function_replacement(CPUState* cpu, u32 address) {
    if (!cpu || s_replacement_count == 0) return 0;
    const u32 phys = address & k_phys_mask;
    for (int i = 0; i < s_replacement_count; ++i) {
        if (s_replacements[i].address != phys) continue;
        // Read before the callback runs, because the callback may overwrite register 31. A handled
        // call resumes at this address.
        const u32 ra = cpu->gpr[31];
        const int depth = s_replacement_depth;
        ++s_replacement_depth;
        int result;
        try {
            // The callback may change the table, so the entry is not read again after this call.
            result = s_replacements[i].callback(cpu, address);
        } catch (...) {
            s_replacement_depth = depth;
            throw;
        }
        // Restores the saved depth instead of decrementing, so a depth set inside the callback
        // does not leak out.
        s_replacement_depth = depth;
        if (!result) return 0;
        cpu->pc = ra;
        return 1;
    }
    return 0;
}

void psx_mod_clear_function_replacements() {
    s_replacement_count = 0;
    update_machine_slots();
}
int psx_mod_function_replacement_depth() { return s_replacement_depth; }
void psx_mod_function_replacement_restore_depth(int depth) { s_replacement_depth = depth; }
int HalcyneV4::plugin_host::replacement_count() { return s_replacement_count; }

namespace HalcyneV4::plugin_host {
void override_tables_reset_for_tests() {
    s_count = 0;
    s_active_phys = s_bypass_phys = 0;
    s_replacement_count = 0;
    s_replacement_depth = 0;
    function_override_plugins().clear();
    // Relies on s_count already being 0, which makes it release the hook if override_hook holds
    // it.
    func_override_install();
}
}  // namespace HalcyneV4::plugin_host
