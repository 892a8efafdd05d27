#include "runtime/config/bios_config.h"

#include <cctype>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <toml.hpp>

#include "runtime/common/host_paths.h"
#include "runtime/config/config_values.h"
#include "runtime/config/game_config.h"
#include "runtime/config/project_root.h"
#include "runtime/config/toml_input.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;
using namespace cfg;

namespace {

u32 hex_key(const toml::value& t, const char* key, const char* field) { return parse_hex(str(t, key), field); }
u32 hex_key_or(const toml::value& t, const char* key, const char* field, u32 fallback) {
    return has(t, key) ? hex_key(t, key, field) : fallback;
}

const toml::array* array_or_null(const toml::value& t, const char* key) {
    return has(t, key) ? &toml::find<toml::array>(t, key) : nullptr;
}

// Something other than a folder is there.
bool names_file(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::directory;
}

fs::path resolve_rom(const fs::path& root, const std::string& text) {
    const fs::path p = host_resolve(root, text);
    if (p.empty() || names_file(p)) return p;
    const std::string token = bios_model_token(p);
    fs::path found = resolve_bios_rom(token, p.parent_path());
    if (found.empty()) found = resolve_bios_rom(token, p.parent_path() / "bios");
    return found.empty() ? p : found;
}

void read_address_model(const toml::value& am, const std::string& file, BiosProfile& b) {
    if (has(am, "normalize_mask") &&
        hex_key(am, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu) {
        throw std::runtime_error(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", file));
    }
    const toml::array* copies = array_or_null(am, "copy");
    if (!copies) return;
    for (const toml::value& e : *copies) {
        BiosCopyRegion r;
        r.name = str(e, "name");
        r.rom_lo = hex_key(e, "rom_lo", "address_model.copy.rom_lo");
        r.rom_hi = hex_key(e, "rom_hi", "address_model.copy.rom_hi");
        r.ram_lo = hex_key(e, "ram_lo", "address_model.copy.ram_lo");
        r.runtime_base = hex_key(e, "runtime_base", "address_model.copy.runtime_base");
        const std::string key = str(e, "dispatch_key");
        if (key != "ram" && key != "rom") {
            throw std::runtime_error(fmt::format(
                "{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", file, r.name, key));
        }
        r.dispatch_ram = key == "ram";
        r.kernel_bless = has(e, "kernel_bless") ? boolean(e, "kernel_bless") : false;
        b.copy_regions.push_back(std::move(r));
    }
}

}  // namespace

std::string bios_model_token(const fs::path& path) {
    std::string stem = path.stem().string();
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos) stem = stem.substr(dash + 1);
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem;
}

fs::path resolve_bios_rom(const std::string& token, const fs::path& folder) {
    if (token.empty()) return {};
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string ext = lower(it->path().extension().string());
        if ((ext == ".bin" || ext == ".rom") && bios_model_token(it->path()) == token) return it->path();
    }
    return {};
}

BiosProfile load_bios_config(const fs::path& path) {
    BiosProfile b;
    b.config_path = host_path_is_absolute(path) ? path : fs::absolute(path);
    const std::string file = b.config_path.string();
    std::error_code ec;
    if (!fs::exists(b.config_path, ec)) throw std::runtime_error(fmt::format("config file not found: {}", file));
    b.project_root = find_project_root(b.config_path);

    const toml::value root = parse_config_file(b.config_path);
    if (has(root, "runtime")) {
        throw std::runtime_error(fmt::format(
            "{}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime "
            "options belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
            "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
            "kernel-call HLE tier.)",
            file));
    }

    const char* program_key = has(root, "program") ? "program" : has(root, "game") ? "game" : nullptr;
    if (!program_key) throw std::runtime_error(fmt::format("{}: missing [program] (or [game]) block", file));
    const toml::value& prog = toml::find(root, program_key);
    b.name = str(prog, "name");
    b.id = has(prog, "id") ? str(prog, "id") : std::string();
    const char* rom_key = has(prog, "rom") ? "rom" : has(prog, "exe") ? "exe" : nullptr;
    if (!rom_key) throw std::runtime_error(fmt::format("{}: [program] missing 'rom' or 'exe' field", file));
    const std::string rom_text = str(prog, rom_key);
    b.rom_path = resolve_rom(b.project_root, rom_text);
    b.load_address = hex_key(prog, "load_address", "program.load_address");
    b.entry_pc = hex_key_or(prog, "entry_pc", "program.entry_pc", b.load_address);
    b.text_size = hex_key(prog, "text_size", "program.text_size");
    if (has(prog, "image")) {
        const toml::value& image = toml::find(prog, "image");
        b.sha256 = has(image, "sha256") ? str(image, "sha256") : std::string();
        b.redistributable = has(image, "redistributable") ? boolean(image, "redistributable") : false;
    }

    if (!has(root, "recompiler")) throw std::runtime_error(fmt::format("{}: missing [recompiler] block", file));
    const toml::value& rec = toml::find(root, "recompiler");
    if (!has(rec, "seeds")) throw std::runtime_error(fmt::format("{}: [recompiler] missing 'seeds' field", file));
    b.seeds_path = host_resolve(b.project_root, str(rec, "seeds"));
    b.out_dir = host_resolve(b.project_root, has(rec, "out_dir") ? str(rec, "out_dir") : std::string("generated"));
    b.strict = has(rec, "strict") ? boolean(rec, "strict") : true;
    if (has(rec, "out_stem")) {
        b.out_stem = str(rec, "out_stem");
    } else {
        // The file-name part of the text as written, after its last separator of either kind.
        const size_t sep = rom_text.find_last_of("/\\");
        b.out_stem = derive_out_stem(sep == std::string::npos ? rom_text : rom_text.substr(sep + 1));
    }

    if (const toml::array* vectors = array_or_null(rec, "bios_vectors")) {
        for (const toml::value& e : *vectors) {
            BiosVectorTable v;
            v.ram_addr = hex_key(e, "ram_addr", "bios_vectors.ram_addr");
            v.index_reg = low32(integer(e, "index_reg"));
            v.table_rom_addr = hex_key(e, "table_rom_addr", "bios_vectors.table_rom_addr");
            v.table_count = low32(integer(e, "table_count"));
            v.table_ram_addr = hex_key_or(e, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
            b.bios_vectors.push_back(v);
        }
    }
    if (const toml::array* aliases = array_or_null(rec, "bios_aliases")) {
        for (const toml::value& e : *aliases) {
            b.bios_aliases.push_back({hex_key(e, "ram_addr", "bios_aliases.ram_addr"),
                                      hex_key(e, "target_key", "bios_aliases.target_key")});
        }
    }
    if (has(rec, "address_model")) read_address_model(toml::find(rec, "address_model"), file, b);
    if (const toml::array* slots = array_or_null(rec, "install_slots")) {
        for (const toml::value& e : *slots) {
            BiosInstallSlot s;
            s.ram_addr = hex_key(e, "ram_addr", "install_slots.ram_addr");
            s.len = hex_key_or(e, "len", "install_slots.len", 16);
            const std::string resume = has(e, "resume") ? str(e, "resume") : std::string("jalr");
            if (resume == "jalr") {
                s.resume = 0;
            } else if (resume == "fallthrough") {
                s.resume = 1;
            } else if (resume == "none") {
                s.resume = 2;
            } else {
                throw std::runtime_error(fmt::format(
                    "{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'", file,
                    s.ram_addr, resume));
            }
            b.install_slots.push_back(s);
        }
    }
    if (has(rec, "runtime_exports")) {
        const toml::value& ex = toml::find(rec, "runtime_exports");
        b.shell_entry_phys = hex_key_or(ex, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
        b.deliver_event_ret = hex_key_or(ex, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
    }
    return b;
}

}  // namespace HalcyneV4
