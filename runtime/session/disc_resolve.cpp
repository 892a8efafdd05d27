#include "runtime/session/disc_resolve.h"

#include <cstdio>
#include <system_error>

#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/host_paths.h"
#include "runtime/session/mod_services.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

namespace fs = std::filesystem;

bool g_strict_disc_id = false;

namespace {

constexpr char k_disc_filters[] =
    "PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)\0*.cue;*.bin;*.img;*.iso;*.car;*.chd\0"
    "All Files (*.*)\0*.*\0";

bool exists_any(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

std::string upper_stem(const fs::path& p) { return uppercase_ascii(p.stem().string()); }

fs::path accepted_or_empty(const fs::path& p, const std::string& serial) {
    return validate_disc_for_launch(p, serial) ? p : fs::path();
}

}  // namespace

fs::path resolve_disc_for_runtime(const fs::path& configured, const char* command_line, const std::string& expected_serial,
                                  const char* argv0) {
    return resolve_disc_for_runtime_in(exe_dir_from_argv(argv0), configured, command_line, expected_serial);
}

fs::path resolve_disc_for_runtime_in(const fs::path& exe_dir, const fs::path& configured, const char* command_line,
                                     const std::string& expected_serial) {
    if (command_line && *command_line)
        return accepted_or_empty(normalize_disc_path_for_launch(command_line), expected_serial);

    if (!configured.empty()) {
        fs::path c = configured;
        if (!HalcyneV4::host_path_is_absolute(c)) {
            fs::path found = resolve_existing_runtime_path_in(exe_dir, c.string().c_str());
            if (!found.empty()) c = found;
        }
        c = normalize_disc_path_for_launch(c);
        if (exists_any(c) && validate_disc_for_launch(c, expected_serial)) return c;
    }

    fs::path remembered = resolve_persisted_disc_path(read_cached_path_in(exe_dir, "disc.cfg"), exe_dir);
    if (exists_any(remembered) && validate_disc_for_launch(remembered, expected_serial)) return remembered;

    const std::string title =
        "Select " + s_picker_game_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
    for (;;) {
        fs::path chosen;
        if (!pick_runtime_file(title.c_str(), k_disc_filters, chosen, "--disc")) return {};
        chosen = normalize_disc_path_for_launch(chosen);
        if (validate_disc_for_launch(chosen, expected_serial)) {
            write_cached_path_in(exe_dir, "disc.cfg", chosen);
            return chosen;
        }
    }
}

bool validate_disc_for_launch(const fs::path& path, const std::string& expected_serial) {
    g_disc_failure_code = 4;
    std::string error;
    if (!HalcyneV4::required_disc_content_matches(path, HalcyneV4::required_disc_sha256(), &error,
                                                  HalcyneV4::required_disc_fps())) {
        std::fprintf(stderr, "halcyne: %s\n", error.c_str());
        g_disc_failure_code = 6;
        return false;
    }
    const DiscImageCheck check = validate_disc_image(path, expected_serial);
    if (!check.opened) {
        g_disc_failure_code = 5;
        const std::string text = check.message + "\n\nSelected path:\n" + path.string();
        launcher_warning("Disc Image Not Found", text.c_str());
        return false;
    }
    if (!check.header_found || !check.serial_ok) {
        const std::string text = check.message + "\n\nThis may be the wrong game or a corrupt image.";
        if (g_strict_disc_id) {
            g_disc_failure_code = 6;
            launcher_warning("Wrong Disc Image", (text + "\n\nThis recomp refuses a disc it cannot identify.").c_str());
            return false;
        }
        launcher_warning("Disc Image Warning", (text + " The runtime will try to run it anyway.").c_str());
    }
    return true;
}

DiscImageCheck validate_disc_image(const fs::path& path, const std::string& expected_serial) {
    const std::string serial = expected_serial_for_disc(path, expected_serial);
    const HalcyneV4::DiscIdentity id = HalcyneV4::identify_disc(path, serial, 0, false, false, nullptr);
    DiscImageCheck c;
    c.opened = id.opened;
    c.header_found = id.iso_header;
    c.serial_ok = serial.empty() || id.serial_found;
    c.message = id.error;
    if (c.opened && c.header_found && !c.serial_ok && c.message.empty()) {
        c.message = "The disc header is readable, but it does not contain the expected game ID " +
                    uppercase_ascii(serial) + " in the early disc metadata.";
    }
    return c;
}

std::string expected_serial_for_disc(const fs::path& path, const std::string& default_serial) {
    if (g_disc_serials.empty()) return default_serial;
    auto it = g_disc_serials.find(upper_stem(path));
    return it == g_disc_serials.end() ? std::string() : it->second;
}

std::string region_label_from_serial(const std::string& serial) {
    if (serial.size() <= 2) return {};
    const std::string s = uppercase_ascii(serial);
    const std::string four = s.substr(0, 4), three = s.substr(0, 3);
    if (four == "SCUS" || four == "SLUS") return "(USA)";
    if (three == "LSP") return "(USA)";
    if (four == "SCES" || four == "SLES") return "(Europe)";
    if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
    return {};
}

fs::path normalize_disc_path_for_launch(const fs::path& path) {
    if (path.empty()) return {};
    return HalcyneV4::resolve_disc_path(path).mount;
}

fs::path resolve_persisted_disc_path(const fs::path& stored, const fs::path& base) {
    if (stored.empty()) return {};
    try {
        return normalize_disc_path_for_launch(HalcyneV4::host_resolve(base, stored));
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

std::string session_disc_path(const fs::path& stock) {
    const fs::path effective = mod_services().effective_disc_path();
    if (effective.empty()) return stock.string();
    std::printf("halcyne: stock disc remains %s; mounting private mod cache %s\n", stock.string().c_str(),
                effective.string().c_str());
    return effective.string();
}

int roster_index_for_disc(const std::vector<fs::path>& roster, const fs::path& path) {
    if (path.empty()) return -1;
    const std::string stem = upper_stem(path);
    for (size_t i = 0; i < roster.size(); ++i)
        if (upper_stem(roster[i]) == stem) return static_cast<int>(i);
    return -1;
}

fs::path resolve_selected_disc(const std::vector<fs::path>& roster, int selection, const fs::path& current) {
    if (roster.size() < 2 || selection < 1 || static_cast<size_t>(selection) > roster.size()) return current;
    const fs::path& entry = roster[static_cast<size_t>(selection) - 1];
    if (current.empty()) return entry;
    return upper_stem(entry) == upper_stem(current) ? current : entry;
}
