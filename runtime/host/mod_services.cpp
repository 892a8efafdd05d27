// The mod services table in force, and its defaults: the answers of a run without mods or
// plugins.
#include "runtime/host/mod_services.h"

#include <cstring>

#include "runtime/bus/bus.h"

namespace {

namespace fs = std::filesystem;

// The table's entry hands back a reference, so the default needs a path object that outlives the
// call. The static is built on first use and stays empty.
const fs::path& no_path() {
    static const fs::path s_empty;
    return s_empty;
}

// Failure travels in the errors list: both id lists stay empty and manifest_count stays 0, so a
// caller must look at `errors` to tell this answer from an audit that found nothing.
HalcyneV4::ModPluginAudit no_audit(const std::vector<std::string>&) {
    HalcyneV4::ModPluginAudit audit;
    audit.errors.emplace_back("this program has no mod library");
    return audit;
}

// Fails without touching the archive or the folder. The reason is optional: a null `why` skips it.
bool no_archive_reader(const fs::path&, const fs::path&, std::string* why) {
    if (why) *why = "this program has no archive reader";
    return false;
}

// Shared by the four netplay commits. With no mods there is nothing to plan, so each succeeds and
// leaves the error string as the caller passed it.
bool no_plan(const fs::path&, std::string&) { return true; }

// Success with an empty blob, while a null out pointer gives 0 and writes nothing. This must agree
// with snapshot_validate in the table below, which accepts only length 0: what this captures
// validates, and a blob holding plugin data is refused.
int no_snapshot_capture(u8** data, size_t* length) {
    if (!data || !length) return 0;
    *data = nullptr;
    *length = 0;
    return 1;
}

// Copies the whole text with its NUL or nothing at all. "[]" needs 3 bytes: size 3 succeeds, size
// 2 returns 0 before any write.
int copy_text(const char* text, char* buffer, u32 size) {
    const size_t n = std::strlen(text) + 1;
    if (!buffer || n > size) return 0;
    std::memcpy(buffer, text, n);
    return 1;
}

// Designated initializers must follow the member order of ModServices. A new member needs an entry
// here too, because one left out becomes a null pointer without a compile error.
constexpr ModServices k_none = {
    .initialize = [](const fs::path&, const std::string&, u32, const fs::path&, std::string&) { return true; },
    .set_hide_hidden_features = [](bool) {},
    .set_netplay_content_negotiation = [](bool) {},
    .set_netplay_lobby_view = [](bool) {},
    .override_feature = [](const char*, const char*, int) { return 0; },
    .override_option = [](const char*, const char*, const char*, const char*) { return 0; },
    .audit_registered_plugins = no_audit,
    .registered_plugin_ids = [] { return std::vector<std::string>{}; },
    .effective_disc_path = no_path,
    .extract_zip_archive = no_archive_reader,
    .set_game_entry = [](u32) {},
    .commit = [](const fs::path&, std::string&, int) { return true; },
    .commit_netplay = no_plan,
    .commit_netplay_view = no_plan,
    .commit_for_netplay = no_plan,
    .commit_for_direct_netplay = no_plan,
    .end_netplay = [] {},
    .savestate_scope = [](std::string& scope, std::string& error) {
        // Both strings are cleared because the caller may pass ones still holding earlier text. An
        // empty scope with true means "no mods", which differs from the false of a failed query.
        scope.clear();
        error.clear();
        return true;
    },
    .set_progress_hook = [](void (*)()) {},
    .set_mounted_disc_resolver = [](int (*)(), const char* (*)()) {},
    .enable_disc_patches = [] {},
    .on_savestate_loaded = [] {},
    .activate_plugins = [] {},
    .activation_error = []() -> const char* { return nullptr; },
    .func_override_install = [] {},
    .texture_banks_begin_session = [](int) { return 1; },
    .reset_render_passes = [] {},
    .reset_host_enh_requests = [] {},
    .reset_internal_resolution_request = [] {},
    .set_live_applier = [](void (*)()) {},
    .set_resolution_applier = [](int (*)()) {},
    .immediate_set_sites = [](const HalcyneV4::ModImmediateSite*, int) { return 0; },
    .immediate_select = [](int) { return 0; },
    .immediate_reset = [] {},
    .immediate_begin_session = [](int online) { return online != 0 ? 1 : 0; },
    .immediate_session_valid = [] { return 1; },
    .feature_set_option = [](const char*, const char*, const char*, const char*) { return 0; },
    .set_option_live = [](const char*, const char*, const char*, const char*) { return 0; },
    .feature_enable = [](const char*, const char*, int) { return 0; },
    .save_selection = [] { return 0; },
    .option_live_host_only = [](const char*, const char*) { return 0; },
    .option_live_capable = [](const char*, const char*) { return 0; },
    .launcher_provider = []() -> const RecompLauncherCModProvider* { return nullptr; },
    .host_enh_requests = [](PsxHostEnhRequests* out) {
        // Value-initialization zeroes the whole record, so each `requested` field reads 0 and the
        // shader path is empty.
        if (out) *out = PsxHostEnhRequests{};
    },
    .internal_resolution_request = []() -> u32 { return 0; },
    .disc_request = [](int* value) {
        if (value) *value = 0;
        return 0;
    },
    .note_vsync_forced_off = [] {},
    .controller_source_begin_frame = [] {},
    .controller_source_present = [](u32) { return 0; },
    .controller_source_connected = [](u32) { return 0; },
    .controller_source_sample = [](u32, PSXModControllerState*, int*) { return 0; },
    .pad_transform_initial_type = [](u32) { return -1; },
    .pad_transform_run = [](u32, const PSXModPadFrame*, PSXModPadOutput*, PSXModPadOutput*) { return 0; },
    .texture_bank_pixels = [](u32, int*, int*) -> const u16* { return nullptr; },
    .texture_bank_batchable = [](int, int, int) { return 0; },
    .guest_read_word = psx_read_word,
    .guest_read_half = psx_read_half,
    .guest_write_word = psx_host_write_word,
    .guest_write_half = psx_host_write_half,
    .snapshot_ready = [] { return 1; },
    .snapshot_layout_cookie = []() -> u32 { return 0; },
    .snapshot_layout_cookie_matches = [](u32 value) { return value == 0 ? 1 : 0; },
    .snapshot_capture = no_snapshot_capture,
    .snapshot_validate = [](const u8*, size_t length) { return length == 0 ? 1 : 0; },
    .snapshot_read = [](const u8*, size_t) {},
    .snapshot_notify_loaded = [](const u8*, size_t) {},
    .function_entry_has_hook = [](u32) { return 0; },
    .func_override_count = [] { return 0; },
    .func_override_get_ex = [](int, char*, u32, u32*, u64*, u64*, u32*, int*) { return 0; },
    .counters_snapshot = [](const char**, u64*, u64*, int, u64* overflow) {
        // Zero entries are reported, so the arrays stay unwritten; the overflow count is still
        // cleared for a caller that reads it regardless.
        if (overflow) *overflow = 0;
        return 0;
    },
    .resident_status_json = [](char* buffer, u32 size) { return copy_text("[]", buffer, size); },
    .resident_events_json = [](char* buffer, u32 size, u64, u64, u32) {
        // The frame range and the entry limit are ignored, since the list is empty for any of
        // them.
        return copy_text("{\"total\":0,\"capacity\":0,\"entries\":[]}", buffer, size);
    },
    .run_command = [](const char*, const char*, char* reply, int capacity) {
        // Terminating the reply needs room for one byte, hence the capacity test. The -1 is the
        // answer for an unregistered name, which here is every name.
        if (reply && capacity > 0) reply[0] = '\0';
        return -1;
    },
};

// Initialized with a constant address, so the table is usable even from other files' static
// initializers.
const ModServices* s_services = &k_none;

}  // namespace

// A reference held across an install keeps naming the earlier table, so fetch it again after one.
const ModServices& mod_services() { return *s_services; }
// Gives the built-in table whatever is installed; passing it to mod_services_install undoes an
// earlier install.
const ModServices& mod_services_defaults() { return k_none; }

// Stores the address, not a copy, so a temporary would leave a dangling pointer. The pointer is
// neither atomic nor locked, so install before other threads read it.
void mod_services_install(const ModServices& services) { s_services = &services; }
