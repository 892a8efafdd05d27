/*
 * Stores the callbacks and hooks of each plugin id in one map and answers lookups from it. An
 * exported entry turns a C string id into a std::string and passes it to the matching bool
 * function, which checks id, callback and address before it touches the map, so a refused
 * registration leaves no new entry. Single callbacks are kept in slots that fill once, while hooks
 * collect in lists with their own rules on duplicates. Queries and invokers go through find, so
 * asking about an unknown id does not create it.
 */
#include "mod_system/plugin/plugin_registry.h"

#include "mod_system/mod_rules.h"

namespace HalcyneV4 {

namespace {

// Drops the segment bits, so the aliases of one location compare equal: 0x80013B40 and 0xA0013B40
// both become 0x00013B40.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;

// The pointer stays valid while other ids are added, since std::map does not move its elements;
// clearing the registry ends it.
RegisteredPlugin* find(const std::string& id) {
    auto& plugins = registered_plugins();
    const auto it = plugins.find(id);
    return it == plugins.end() ? nullptr : &it->second;
}

// The pointer to member picks the slot, so all single callbacks share one set of rules. The first
// registration wins: a second activation callback for the same id is refused and the first stays.
template <class Callback>
bool set_slot(const std::string& id, Callback callback, Callback RegisteredPlugin::*slot) {
    if (!valid_id(id) || !callback) return false;
    RegisteredPlugin& plugin = registered_plugins()[id];
    // A filled slot means that the entry existed before this call, so this refusal leaves no empty
    // entry behind either.
    if (plugin.*slot) return false;
    plugin.*slot = callback;
    return true;
}

// Entry hooks and filters share one list, so a plugin can have one or the other at an address but
// not both. Other plugins are not looked at and may hook the same address.
bool add_entry_or_filter(const std::string& id, u32 address, PsxModEntryCallback entry, PsxModFilterCallback filter) {
    if (!valid_id(id) || address == 0 || (!entry && !filter)) return false;
    if (const RegisteredPlugin* existing = find(id))
        for (const ModFunctionEntryHook& h : existing->function_entry_hooks)
            if ((h.address & k_phys_mask) == (address & k_phys_mask)) return false;
    // The address is kept as given, segment bits included, which is why the comparison above masks
    // both sides. The other hook kinds store the physical address.
    registered_plugins()[id].function_entry_hooks.push_back({address, entry, filter});
    return true;
}

// Word-aligned, in KUSEG..KSEG1, physical address in main RAM.
bool instruction_address_ok(u32 address) { return address <= 0xBFFFFFFFu && (address & 0x1F800003u) == 0; }

// The top six bits are the MIPS primary opcode: 0x8C820000 gives 0x23, LW, and passes, while
// 0x24420001 gives 0x09, ADDIU, and does not. The cases 0x32 and 0x3A are the coprocessor 2
// transfers LWC2 and SWC2.
bool load_or_store(u32 word) {
    switch (word >> 26) {
        case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
        case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E: case 0x32: case 0x3A: return true;
        default: return false;
    }
}

// Leaves the override marker out, because the list of ids must not show an id that has only that.
// A new slot or hook list has to be added here too, or an id that uses nothing else would count as
// unregistered.
bool has_callback(const RegisteredPlugin& p) {
    return p.savestate || p.activation || p.session_reset || p.vblank || p.pcm || !p.function_entry_hooks.empty() ||
           !p.guest_functions.empty() || !p.instruction_hooks.empty();
}

}  // namespace

std::map<std::string, RegisteredPlugin>& registered_plugins() {
    static std::map<std::string, RegisteredPlugin> plugins;
    return plugins;
}

bool mod_register_activation_plugin(const std::string& id, PsxModCallback callback) {
    return set_slot(id, callback, &RegisteredPlugin::activation);
}
bool mod_register_session_reset_plugin(const std::string& id, PsxModCallback callback) {
    return set_slot(id, callback, &RegisteredPlugin::session_reset);
}
bool mod_register_vblank_plugin(const std::string& id, PsxModCallback callback) {
    return set_slot(id, callback, &RegisteredPlugin::vblank);
}
bool mod_register_pcm_plugin(const std::string& id, PsxModPcmCallback callback) {
    return set_slot(id, callback, &RegisteredPlugin::pcm);
}
bool mod_register_savestate_plugin(const std::string& id, PsxModCallback callback) {
    return set_slot(id, callback, &RegisteredPlugin::savestate);
}

bool mod_register_function_entry_plugin(const std::string& id, u32 address, PsxModEntryCallback callback) {
    return callback && add_entry_or_filter(id, address, callback, nullptr);
}
bool mod_register_function_filter_plugin(const std::string& id, u32 address, PsxModFilterCallback callback) {
    return callback && add_entry_or_filter(id, address, nullptr, callback);
}

// Guest functions live in the physical window 0x0F000000 to 0x0FFFFFFF, outside main RAM, and each
// address there has a single owner across all plugins.
bool mod_register_guest_function_plugin(const std::string& id, u32 address, PsxModEntryCallback callback) {
    if (!valid_id(id) || !callback) return false;
    // The upper limit is tested before masking: 0xCF000000 would mask to 0x0F000000 and pass the
    // window check below.
    if ((address & 3u) != 0 || address > 0xBFFFFFFFu) return false;
    const u32 phys = address & k_phys_mask;
    if (phys < 0x0F000000u || phys > 0x0FFFFFFFu) return false;
    // The scan covers the whole registry, not just this id. Stored addresses are already physical,
    // so they compare directly with phys.
    for (const auto& [other, plugin] : registered_plugins())
        for (const ModFunctionEntryHook& h : plugin.guest_functions)
            if (h.address == phys) return false;
    registered_plugins()[id].guest_functions.push_back({phys, callback, nullptr});
    return true;
}

bool mod_register_instruction_plugin(const std::string& id, u32 address, u32 word, PsxModInstructionCallback callback) {
    // In main RAM here means below 8 MB: 0x807FFFFC passes, while 0x80800000 has a bit of the
    // 0x1F800003 mask set and is refused.
    if (!valid_id(id) || !callback || !instruction_address_ok(address)) return false;
    const u32 phys = address & k_phys_mask;
    // Any hook of this plugin at the address blocks the new one, memory-address hooks included,
    // and a different word makes no difference.
    if (const RegisteredPlugin* existing = find(id))
        for (const ModInstructionHook& h : existing->instruction_hooks)
            if (h.address == phys) return false;
    registered_plugins()[id].instruction_hooks.push_back({phys, word, callback, nullptr});
    return true;
}

bool mod_register_memory_address_plugin(const std::string& id, u32 address, u32 word,
                                        PsxModMemoryAddressCallback callback) {
    if (!load_or_store(word)) return false;
    if (!valid_id(id) || !callback || !instruction_address_ok(address)) return false;
    const u32 phys = address & k_phys_mask;
    // Only a memory-address hook with the same address and word counts as a duplicate. So this
    // hook may join an instruction hook registered earlier, while the reverse order is refused by
    // mod_register_instruction_plugin.
    if (const RegisteredPlugin* existing = find(id))
        for (const ModInstructionHook& h : existing->instruction_hooks)
            if (h.memory_address && h.address == phys && h.word == word) return false;
    registered_plugins()[id].instruction_hooks.push_back({phys, word, nullptr, callback});
    return true;
}

// Needs no callback: the marker alone makes mod_plugin_registered true for the id. Setting it a
// second time is refused, like a filled slot.
bool mod_register_function_override_marker(const std::string& id) {
    if (!valid_id(id)) return false;
    RegisteredPlugin& plugin = registered_plugins()[id];
    if (plugin.function_override_marker) return false;
    plugin.function_override_marker = true;
    return true;
}

bool mod_plugin_registered(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p && (has_callback(*p) || p->function_override_marker);
}

std::vector<std::string> mod_registered_plugin_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, plugin] : registered_plugins())
        if (has_callback(plugin)) ids.push_back(id);
    return ids;
}

// The list is returned by value, so a caller can walk it even if the registry changes meanwhile.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->function_entry_hooks : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->guest_functions : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->instruction_hooks : std::vector<ModInstructionHook>{};
}
PsxModPcmCallback mod_pcm_callback(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    // Null stands both for an unknown id and for a plugin without a pcm callback.
    return p ? p->pcm : nullptr;
}

void mod_invoke_activation_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->activation) p->activation();
}
void mod_invoke_vblank_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->vblank) p->vblank();
}
void mod_invoke_savestate_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->savestate) p->savestate();
}

void mod_reset_plugin_sessions() {
    // A callback may register new ids during this walk, as inserting keeps std::map iterators
    // valid, but it must not clear the registry.
    for (const auto& [id, plugin] : registered_plugins())
        if (plugin.session_reset) plugin.session_reset();
}

// Also drops what static registrars added before main, and those do not run again in the same
// process.
void mod_clear_plugins_for_tests() { registered_plugins().clear(); }

}  // namespace HalcyneV4

// The exported entries: a null id is refused before anything else.
namespace {
template <class F>
int exported(const char* id, F&& registration) {
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    return id && registration(std::string(id)) ? 1 : 0;
}
}  // namespace

int psx_mod_register_activation_plugin(const char* id, PsxModCallback callback) {
    return exported(id, [&](const std::string& s) { return HalcyneV4::mod_register_activation_plugin(s, callback); });
}
int psx_mod_register_session_reset_plugin(const char* id, PsxModCallback callback) {
    return exported(id, [&](const std::string& s) { return HalcyneV4::mod_register_session_reset_plugin(s, callback); });
}
int psx_mod_register_vblank_plugin(const char* id, PsxModCallback callback) {
    return exported(id, [&](const std::string& s) { return HalcyneV4::mod_register_vblank_plugin(s, callback); });
}
int psx_mod_register_pcm_plugin(const char* id, PsxModPcmCallback callback) {
    return exported(id, [&](const std::string& s) { return HalcyneV4::mod_register_pcm_plugin(s, callback); });
}
int psx_mod_register_savestate_plugin(const char* id, PsxModCallback callback) {
    return exported(id, [&](const std::string& s) { return HalcyneV4::mod_register_savestate_plugin(s, callback); });
}
int psx_mod_register_function_entry_plugin(const char* id, u32 address, PsxModEntryCallback callback) {
    if (address == 0 || !callback) return 0;
    return exported(id, [&](const std::string& s) {
        return HalcyneV4::mod_register_function_entry_plugin(s, address, callback);
    });
}
int psx_mod_register_function_filter_plugin(const char* id, u32 address, PsxModFilterCallback callback) {
    if (address == 0 || !callback) return 0;
    return exported(id, [&](const std::string& s) {
        return HalcyneV4::mod_register_function_filter_plugin(s, address, callback);
    });
}
int psx_mod_register_guest_function_plugin(const char* id, u32 address, PsxModEntryCallback callback) {
    // Address and callback are passed on unchecked, because the inner function tests them together
    // with the id.
    return exported(id, [&](const std::string& s) {
        return HalcyneV4::mod_register_guest_function_plugin(s, address, callback);
    });
}
int psx_mod_register_instruction_plugin(const char* id, u32 address, u32 word, PsxModInstructionCallback callback) {
    return exported(id, [&](const std::string& s) {
        return HalcyneV4::mod_register_instruction_plugin(s, address, word, callback);
    });
}
int psx_mod_register_memory_address_plugin(const char* id, u32 address, u32 word,
                                           PsxModMemoryAddressCallback callback) {
    return exported(id, [&](const std::string& s) {
        return HalcyneV4::mod_register_memory_address_plugin(s, address, word, callback);
    });
}
