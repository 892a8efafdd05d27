/*
 * Turns game.toml into one GameConfig and refuses the file at the first broken rule.
 * load_game_config drives the work: it finds the project root, parses the text, then passes tables
 * to the readers, which fill the same struct in place. Their order matters, because paths are
 * resolved against the project root, the output stem may come from the executable text, and the
 * settings layer is built from the finished runtime and netplay parts. Errors travel as
 * exceptions, so a half-filled struct does not reach the caller. Addresses are hexadecimal strings
 * that go through parse_hex, and duplicates are found by physical address.
 */
#include "runtime/config/game_config.h"

#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "runtime/common/host_paths.h"
#include "runtime/config/config_values.h"
#include "runtime/config/game_config_toml.h"
#include "runtime/config/game_config_widescreen.h"
#include "runtime/config/project_root.h"
#include "runtime/config/psx_exe.h"
#include "runtime/config/toml_input.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;
using namespace cfg;

namespace cfg {

// Works without the C locale, so the result is the same on every host. Bytes of multi-byte UTF-8
// characters lie outside A to Z and pass through unchanged.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Adds to whatever `out` already holds. An empty array is accepted and adds nothing, so a reader
// that needs at least one entry has to check for that itself.
void hex_list(const toml::value& table, const char* key, const std::string& field, std::vector<u32>& out) {
    for (const std::string& text : toml::find<std::vector<std::string>>(table, key)) {
        out.push_back(parse_hex(text, field));
    }
}

}  // namespace cfg

// Throws when there is no digit at all or when the magnitude needs more than 32 bits. "80010000"
// and "0x80010000" give the same value, "0x1F80 main" gives 0x1F80, and a bare "0x" gives 0
// because parsing stops at the x.
u32 parse_hex(const std::string& text, const std::string& field) {
    auto fail = [&]() -> u32 {
        throw std::runtime_error(
            fmt::format("config field '{}': expected hex string, got '{}' ({})", field, text, "stoul"));
    };
    auto hex_digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; otherwise its 0 is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hex_digit(text[i + 2]) >= 0) {
        i += 2;
    }
    // The 64-bit accumulator is at most 0xFFFFFFFF before each step, so multiplying by 16 and
    // adding a digit cannot wrap before the range check sees it. Leading zeros cost nothing: the
    // limit is on the value, not on the number of digits.
    u64 value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int d = hex_digit(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<u64>(d);
        if (value > 0xFFFFFFFFull) return fail();
    }
    // Catches empty text, a lone sign and text that starts with a non-digit. The value alone could
    // not tell these from a written 0.
    if (digits == 0) return fail();
    const u32 v = static_cast<u32>(value);
    // Unsigned subtraction wraps by definition, so "-10" (sixteen) becomes 0xFFFFFFF0.
    return negative ? static_cast<u32>(0u - v) : v;
}

// Splits the MIPS instruction word into its fields and asks whether `reg` is a source operand.
// Register 0 is refused because it always reads as zero. For example, 0x28620100 has opcode 10, rs
// 3 and rt 2, so register 3 is accepted, while register 2 is only the destination and is refused.
bool draw_distance_clamp_reads(u32 expected, u32 reg) {
    if (reg < 1 || reg > 31) return false;
    const u32 opcode = expected >> 26;
    const u32 rs = (expected >> 21) & 31;
    const u32 rt = (expected >> 16) & 31;
    const u32 funct = expected & 63;
    // Opcodes 8 to 14 are ADDI to XORI, which read rs and write rt. LUI, opcode 15, reads no
    // register and so falls through to the refusal below.
    if (opcode >= 8 && opcode <= 14) return rs == reg;
    if (opcode != 0) return false;
    // Shifts by a constant (SLL, SRL, SRA) take their source from rt. A NOP is the all-zero SLL,
    // whose rt is 0, so it cannot match a register from 1 to 31.
    if (funct == 0 || funct == 2 || funct == 3) return rt == reg;
    // Register-by-register operations: the variable shifts, ADD to NOR, SLT and SLTU. Either
    // source will do. Jumps, multiplies, divides and HI/LO moves share opcode 0 but are refused.
    const bool two_operands = funct == 4 || funct == 6 || funct == 7 || (funct >= 32 && funct <= 39) ||
                              funct == 42 || funct == 43;
    return two_operands && (rs == reg || rt == reg);
}

// The checks run in a fixed order and the first failure wins. The text carries no file name or
// address, so the caller adds both.
std::string mod_immediate_site_error(const ModImmediateSite& site) {
    if (site.address % 4 != 0) return "address is not instruction-aligned";
    // The mask tests bits 23 to 28, which leaves the low 8 MB of each 512 MB segment; the upper
    // limit shuts out KSEG2. Thus 0x80010000 passes, while the scratchpad at 0x1F800000 and the
    // BIOS at 0xBFC00000 fail the mask.
    if ((site.address & 0x1F800000u) != 0 || site.address > 0xBFFFFFFFu) return "address is not main RAM";
    const u32 opcode = site.expected >> 26;
    // LUI is allowed here, unlike in the clamp rule, because only its immediate matters. Opcode 39
    // is the gap between the loads, which end at LWR (38), and the stores, which start at SB (40).
    const bool itype = (opcode >= 8 && opcode <= 15) || (opcode >= 32 && opcode <= 43 && opcode != 39);
    if (!itype) return "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)";
    if (site.group > 63) return "group must be 0..63";
    if (site.values.empty()) return "values must list at least one immediate";
    if (site.values.size() > 15) return "at most 15 values";
    return {};
}

// A missing table or a missing `clamp` array is not an error and gives an empty list. One bad
// entry rejects the whole file.
std::vector<DrawDistanceClampSite> parse_draw_distance_clamps(const toml::value& root, const std::string& file) {
    std::vector<DrawDistanceClampSite> out;
    if (!has(root, "draw_distance")) return out;
    const toml::value& dd = toml::find(root, "draw_distance");
    if (!has(dd, "clamp")) return out;
    std::set<u32> seen;
    for (const toml::value& e : toml::find(dd, "clamp").as_array()) {
        DrawDistanceClampSite site;
        site.address = parse_hex(str(e, "address"), "draw_distance.clamp.address");
        site.expected = parse_hex(str(e, "expected"), "draw_distance.clamp.expected");
        // Both numbers stay 64 bits wide until their ranges are checked. Narrowing first would
        // turn a reg of 4294967297 into a valid-looking 1.
        const i64 reg = integer(e, "reg");
        const i64 max = integer(e, "max");
        if (site.address % 4 != 0) {
            throw std::runtime_error(
                fmt::format("{}: draw-distance clamp address 0x{:08X} is not instruction-aligned", file, site.address));
        }
        // The insert both tests and records the site. 0x80010000 and 0xA0010000 both reduce to
        // 0x00010000, so the second one is refused; the stored address keeps its segment as
        // written.
        if (!seen.insert(phys(site.address)).second) {
            throw std::runtime_error(
                fmt::format("{}: duplicate draw-distance clamp address 0x{:08X}", file, site.address));
        }
        if (reg < 1 || reg > 31) {
            throw std::runtime_error(
                fmt::format("{}: draw-distance clamp at 0x{:08X}: reg must be 1..31", file, site.address));
        }
        if (max < INT32_MIN || max > INT32_MAX) {
            throw std::runtime_error(fmt::format(
                "{}: draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", file, site.address));
        }
        site.reg = static_cast<u32>(reg);
        site.max = static_cast<i32>(max);
        // Comes after the range check on reg, so the register compared here is exactly the number
        // in the file.
        if (!draw_distance_clamp_reads(site.expected, site.reg)) {
            throw std::runtime_error(
                fmt::format("{}: draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU instruction "
                            "that reads reg {}",
                            file, site.address, site.expected, site.reg));
        }
        out.push_back(site);
    }
    return out;
}

// Follows the same pattern as the clamp reader, but leaves the rules for a single site to
// mod_immediate_site_error and adds the file name and address to its message.
std::vector<ModImmediateSite> parse_mod_immediate_sites(const toml::value& root, const std::string& file) {
    std::vector<ModImmediateSite> out;
    if (!has(root, "mod_immediate")) return out;
    const toml::value& mi = toml::find(root, "mod_immediate");
    if (!has(mi, "sites")) return out;
    std::set<std::pair<u32, u32>> seen;
    for (const toml::value& e : toml::find(mi, "sites").as_array()) {
        ModImmediateSite site;
        site.address = parse_hex(str(e, "address"), "mod_immediate.sites.address");
        site.expected = parse_hex(str(e, "expected"), "mod_immediate.sites.expected");
        // A group of -1 becomes 0xFFFFFFFF here, which the limit of 63 then refuses.
        site.group = static_cast<u32>(low32(integer(e, "group")));
        for (const toml::value& v : toml::find(e, "values").as_array()) {
            const i64 imm = v.as_integer();
            // Signed and unsigned spellings of a 16-bit immediate are both accepted, so -1 and
            // 65535 are each stored as 0xFFFF.
            if (imm < -32768 || imm > 65535) {
                throw std::runtime_error(fmt::format("{}: mod_immediate site 0x{:08X}: value {} does not fit 16 bits",
                                                     file, site.address, imm));
            }
            site.values.push_back(static_cast<u16>(imm));
        }
        const std::string problem = mod_immediate_site_error(site);
        if (!problem.empty()) {
            throw std::runtime_error(fmt::format("{}: mod_immediate site 0x{:08X}: {}", file, site.address, problem));
        }
        // The key is the address together with the expected word. Two entries may therefore name
        // the same address as long as they expect different instructions there; only an exact
        // repeat is refused.
        if (!seen.insert({phys(site.address), site.expected}).second) {
            throw std::runtime_error(fmt::format("{}: duplicate mod_immediate site 0x{:08X}", file, site.address));
        }
        out.push_back(std::move(site));
    }
    return out;
}

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A missing key gives an empty list, but a key that is present with an empty array throws. The
// hashes are stored in lower case, so two spellings of one hash end up equal.
std::vector<std::string> read_hash_list(const toml::value& game, const char* key) {
    std::vector<std::string> out;
    if (!has(game, key)) return out;
    out = toml::find<std::vector<std::string>>(game, key);
    if (out.empty()) throw std::runtime_error(fmt::format("game.{} must not be empty", key));
    for (std::string& h : out) {
        bool ok = h.size() == 64;
        for (char c : h) ok = ok && is_hex_digit(c);
        if (!ok) throw std::runtime_error(fmt::format("game.{} requires 64 hexadecimal characters per hash", key));
        h = lower(std::move(h));
    }
    return out;
}

// The [game] table; returns the exe (or rom) text as written, which the output stem needs.
std::string read_game(const toml::value& game, GameConfig& c) {
    // string() returns a temporary, and binding it to a const reference keeps it alive until the
    // function ends.
    const std::string& file = c.config_path.string();
    c.name = str(game, "name");
    if (has(game, "id")) c.id = str(game, "id");
    if (has(game, "region")) c.region = str(game, "region");
    if (has(game, "players")) c.players = low32(integer(game, "players"));

    std::string exe_text;
    // `exe` wins when both keys are present, and `rom` is then not looked at.
    if (has(game, "exe")) {
        exe_text = str(game, "exe");
    } else if (has(game, "rom")) {
        exe_text = str(game, "rom");
    } else {
        throw std::runtime_error(fmt::format("{}: [game] missing 'exe' or 'rom' field", file));
    }
    c.exe = host_resolve(c.project_root, exe_text);

    // The executable's header fills in whatever code address the table leaves out.
    std::optional<Halcyne::PS1Executable> parsed;
    // With all four keys present the executable is not parsed here at all. One missing key is
    // enough to parse it, yet keys that are written still win over the header.
    if (!(has(game, "load_address") && has(game, "entry_pc") && has(game, "text_size") && has(game, "stack_base"))) {
        // A failed parse is not reported by itself. It matters only below: load_address and
        // text_size then throw if missing, while entry_pc and stack_base have fallbacks.
        std::string ignored;
        parsed = Halcyne::PS1ExeParser::parse_file(c.exe, ignored);
    }
    if (has(game, "load_address")) {
        c.load_address = parse_hex(str(game, "load_address"), "game.load_address");
    } else if (parsed) {
        c.load_address = parsed->header.load_address;
    } else {
        throw std::runtime_error(
            "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
    }
    if (has(game, "entry_pc")) {
        c.entry_pc = parse_hex(str(game, "entry_pc"), "game.entry_pc");
    } else {
        // Without a header the program is taken to start at its load address, which is why
        // load_address has to be settled first.
        c.entry_pc = parsed ? parsed->header.entry_point : c.load_address;
    }
    if (has(game, "text_size")) {
        c.text_size = parse_hex(str(game, "text_size"), "game.text_size");
    } else if (parsed) {
        // Rounds the header size up to a whole 4 KB: 0x12345 becomes 0x13000, and 0x13000 stays as
        // it is. A size written in the table is used without rounding.
        c.text_size = (parsed->header.text_size + 0xFFFu) & ~0xFFFu;
    } else {
        throw std::runtime_error(
            "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
    }
    if (has(game, "stack_base")) {
        c.stack_base = parse_hex(str(game, "stack_base"), "game.stack_base");
    } else if (parsed && parsed->header.stack_base != 0) {
        c.stack_base = parsed->header.stack_base;
    }

    // The `discs` array takes precedence over the single `disc` and keeps its order.
    if (has(game, "discs")) {
        for (const std::string& d : toml::find<std::vector<std::string>>(game, "discs")) {
            c.discs.push_back(host_resolve(c.project_root, d));
        }
    } else if (has(game, "disc")) {
        c.discs.push_back(host_resolve(c.project_root, str(game, "disc")));
    }
    if (has(game, "disc_serials")) c.disc_serials = toml::find<std::vector<std::string>>(game, "disc_serials");
    if (has(game, "disc_crc")) {
        // The separate flag is needed because 0 is a possible CRC and could not stand for "not
        // set".
        c.has_disc_crc = true;
        c.disc_crc = parse_hex(str(game, "disc_crc"), "game.disc_crc");
    }
    if (has(game, "disc_sha1")) c.disc_sha1 = lower(str(game, "disc_sha1"));
    c.required_disc_sha256 = read_hash_list(game, "required_disc_sha256");
    c.required_disc_fps = read_hash_list(game, "required_disc_fps");
    if (has(game, "strict_disc_id")) c.strict_disc_id = boolean(game, "strict_disc_id");
    return exe_text;
}

[[noreturn]] void netplay_fail(const std::string& message) { throw std::runtime_error(message); }

// Without the table the defaults stay. local_viewport is read before the keys that depend on it,
// since their checks look at the value already stored.
void read_netplay(const toml::value& root, GameConfig::Netplay& n) {
    if (!has(root, "netplay")) return;
    const toml::value& t = toml::find(root, "netplay");
    if (has(t, "content_negotiation")) n.content_negotiation = boolean(t, "content_negotiation");
    if (has(t, "require_cue")) n.require_cue = boolean(t, "require_cue");
    if (has(t, "required_tracks")) n.required_tracks = low32(integer(t, "required_tracks"));
    if (has(t, "required_leadout_lba")) {
        n.required_leadout_lba = low32(integer(t, "required_leadout_lba"));
        // Sector 0 is an ordinary number, so a flag records that the key was written.
        n.has_required_leadout_lba = true;
    }
    if (has(t, "required_disc_fp")) n.required_disc_fp = lower(str(t, "required_disc_fp"));
    if (has(t, "required_disc_fps")) {
        for (std::string& fp : toml::find<std::vector<std::string>>(t, "required_disc_fps")) {
            n.required_disc_fps.push_back(lower(std::move(fp)));
        }
    }
    if (has(t, "local_viewport")) {
        n.local_viewport = lower(str(t, "local_viewport"));
        // An empty string is accepted and means the same as leaving the key out, but the options
        // that require a viewport will then refuse to load.
        if (!n.local_viewport.empty() && n.local_viewport != "vertical_split") {
            netplay_fail(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", n.local_viewport));
        }
    }
    if (has(t, "local_viewport_aspect")) {
        n.local_viewport_aspect = lower(str(t, "local_viewport_aspect"));
        const std::string& a = n.local_viewport_aspect;
        if (!a.empty()) {
            if (a != "16:9" && a != "21:9" && a != "fixed" && a != "adaptive") {
                netplay_fail(fmt::format("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or "
                                         "\"adaptive\", got '{}'",
                                         a));
            }
            if (n.local_viewport.empty()) netplay_fail("[netplay] local_viewport_aspect requires local_viewport");
        }
    }
    if (has(t, "local_viewport_width_sites")) {
        hex_list(t, "local_viewport_width_sites", "netplay.local_viewport_width_sites", n.local_viewport_width_sites);
    }
    if (has(t, "local_viewport_renderer")) {
        n.local_viewport_renderer = lower(str(t, "local_viewport_renderer"));
        const std::string& r = n.local_viewport_renderer;
        // Unlike the viewport and aspect keys, this one does not accept an empty string.
        if (r != "native_wide" && r != "projection") {
            netplay_fail(fmt::format(
                "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got '{}'", r));
        }
        if (n.local_viewport.empty()) netplay_fail("[netplay] local_viewport_renderer requires local_viewport");
    }
    const std::vector<u32>& sites = n.local_viewport_width_sites;
    if (!sites.empty()) {
        // The renderer check above has already demanded a viewport, so passing this line proves
        // that both are set.
        if (n.local_viewport_renderer != "projection") {
            netplay_fail("[netplay] local_viewport_width_sites requires projection renderer");
        }
        if (sites.size() > 16) netplay_fail("[netplay] local_viewport_width_sites supports at most 16 sites");
        std::set<u32> seen;
        for (u32 site : sites) {
            // One mask covers two rules: bits 23 to 28 must be clear for main RAM, and the two
            // lowest bits for word alignment. 0x80012346 fails on the second.
            if ((site & 0x1F800003u) != 0) {
                netplay_fail("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
            }
            if (!seen.insert(phys(site)).second) netplay_fail("[netplay] duplicate local_viewport_width_sites address");
        }
    }
    const bool has_addr = has(t, "local_viewport_state_addr");
    const bool has_values = has(t, "local_viewport_state_values");
    // On two booleans, unequal means exactly one of the keys is present.
    if (has_addr != has_values) {
        netplay_fail("[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
    }
    if (has_addr) {
        if (n.local_viewport.empty()) netplay_fail("[netplay] local_viewport_state_addr requires local_viewport");
        n.local_viewport_state_addr = parse_hex(str(t, "local_viewport_state_addr"), "netplay.local_viewport_state_addr");
        hex_list(t, "local_viewport_state_values", "netplay.local_viewport_state_values",
                 n.local_viewport_state_values);
        // hex_list lets an empty array through, so it is caught here.
        if (n.local_viewport_state_values.empty()) {
            netplay_fail("[netplay] local_viewport_state_values must not be empty");
        }
    }
}

// Expects that the caller has already checked for `seeds`, and that project_root and config_path
// are set.
void read_recompiler(const toml::value& rec, const std::string& exe_text, GameConfig& c) {
    const std::string& file = c.config_path.string();
    GameConfig::Recompiler& r = c.recompiler;
    r.seeds = host_resolve(c.project_root, str(rec, "seeds"));
    if (has(rec, "bios_thunks")) r.bios_thunks = host_resolve(c.project_root, str(rec, "bios_thunks"));
    if (has(rec, "bios_config")) r.bios_config = host_resolve(c.project_root, str(rec, "bios_config"));
    r.out_dir = host_resolve(c.project_root, has(rec, "out_dir") ? str(rec, "out_dir") : std::string("generated"));
    if (has(rec, "strict")) r.strict = boolean(rec, "strict");
    if (has(rec, "discovery")) r.discovery = str(rec, "discovery");
    // Runs even when the key is missing; the default "whole-image" passes. The comparison is
    // case-sensitive.
    if (r.discovery != "whole-image" && r.discovery != "reachable") {
        throw std::runtime_error(fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", file));
    }
    if (has(rec, "out_stem")) {
        r.out_stem = str(rec, "out_stem");
    } else {
        // Works on the text from the table, not the resolved path, and splits at either kind of
        // slash on every host. "bin/GAME.EXE" hands "GAME.EXE" to derive_out_stem, and a name
        // without a slash goes in whole.
        const size_t sep = exe_text.find_last_of("/\\");
        r.out_stem = derive_out_stem(sep == std::string::npos ? exe_text : exe_text.substr(sep + 1));
    }
    if (!has(rec, "patch")) return;
    // Both sets span the whole array, so ids and physical addresses must each be unique across all
    // patches.
    std::set<std::string> ids;
    std::set<u32> addresses;
    for (const toml::value& e : toml::find(rec, "patch").as_array()) {
        RecompilerPatch p;
        p.id = str(e, "id");
        p.address = parse_hex(str(e, "address"), "recompiler.patch.address");
        p.expected = parse_hex(str(e, "expected"), "recompiler.patch.expected");
        p.replacement = parse_hex(str(e, "replacement"), "recompiler.patch.replacement");
        if (has(e, "note")) p.note = str(e, "note");
        if (p.id.empty()) throw std::runtime_error("recompiler.patch.id must not be empty");
        if (p.address % 4 != 0) {
            throw std::runtime_error(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned",
                                                 file, p.id, p.address));
        }
        if (!ids.insert(p.id).second) {
            throw std::runtime_error(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", file, p.id));
        }
        if (!addresses.insert(phys(p.address)).second) {
            throw std::runtime_error(fmt::format(
                "{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)", file,
                phys(p.address)));
        }
        r.patch.push_back(std::move(p));
    }
}

// Reads more keys of the same table as read_recompiler and fills the same struct.
void read_recompiler_lists(const toml::value& rec, GameConfig::Recompiler& r) {
    if (has(rec, "mod_instruction_sites")) {
        hex_list(rec, "mod_instruction_sites", "recompiler.mod_instruction_sites", r.mod_instruction_sites);
        for (u32 site : r.mod_instruction_sites) {
            // The same main RAM and alignment limits as for immediate sites, folded into one test.
            if (site > 0xBFFFFFFFu || (site & 0x1F800003u) != 0) {
                throw std::runtime_error("mod instruction site must be aligned main RAM");
            }
        }
    }
    if (has(rec, "mod_function_entry_funcs")) {
        hex_list(rec, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs", r.mod_function_entry_funcs);
    }
    if (has(rec, "hot_funcs")) hex_list(rec, "hot_funcs", "recompiler.hot_funcs", r.hot_funcs);
    if (has(rec, "load_charge_batch")) r.load_charge_batch = boolean(rec, "load_charge_batch");
    if (has(rec, "load_charge_batch_funcs")) {
        hex_list(rec, "load_charge_batch_funcs", "recompiler.load_charge_batch_funcs", r.load_charge_batch_funcs);
    }
    // Turning batching on without naming functions applies it to the hot ones, so hot_funcs must
    // be read earlier. An empty array in the file also triggers this. With the switch off, the
    // list stays as written.
    if (r.load_charge_batch && r.load_charge_batch_funcs.empty()) r.load_charge_batch_funcs = r.hot_funcs;
}

// The five addresses describe one routine and only make sense together, so they are taken all or
// not at all. A missing table leaves func at 0.
void read_load_accel(const toml::value& root, const std::string& file, GameConfig::LoadAccel::VsyncQuery& q) {
    if (!has(root, "load_accel")) return;
    const toml::value& la = toml::find(root, "load_accel");
    if (!has(la, "vsync_query")) return;
    const toml::value& t = toml::find(la, "vsync_query");
    static const char* const k_keys[] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                         "timer1_cache_addr"};
    int present = 0;
    for (const char* k : k_keys) present += has(t, k) ? 1 : 0;
    // Returning here also skips the event_horizon keys below, which have no effect without the
    // five addresses.
    if (present == 0) return;
    if (present != 5) {
        throw std::runtime_error(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, "
                                             "timer1_ptr_addr, and timer1_cache_addr must be set together",
                                             file));
    }
    // This array, k_keys and k_fields run in parallel: entry i of each must name the same field,
    // and a new address means extending all three as well as both counts of 5.
    u32* const fields[] = {&q.func, &q.counter_addr, &q.gpustat_ptr_addr, &q.timer1_ptr_addr, &q.timer1_cache_addr};
    static const char* const k_fields[] = {"load_accel.vsync_query.func", "load_accel.vsync_query.counter_addr",
                                           "load_accel.vsync_query.gpustat_ptr_addr",
                                           "load_accel.vsync_query.timer1_ptr_addr",
                                           "load_accel.vsync_query.timer1_cache_addr"};
    for (int i = 0; i < 5; ++i) *fields[i] = parse_hex(str(t, k_keys[i]), k_fields[i]);
    if (has(t, "event_horizon_sites")) {
        hex_list(t, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites", q.event_horizon_sites);
    }
    if (has(t, "event_horizon_extra_sites")) {
        hex_list(t, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites",
                 q.event_horizon_extra_sites);
    }
    if (has(t, "event_horizon_any")) q.event_horizon_any = boolean(t, "event_horizon_any");
}

}  // namespace

GameConfig load_game_config(const fs::path& path) {
    GameConfig c;
    // Made absolute before anything else, so the project root search and the error messages work
    // from the full path.
    c.config_path = host_path_is_absolute(path) ? path : fs::absolute(path);
    const std::string file = c.config_path.string();
    if (!fs::exists(c.config_path)) throw std::runtime_error(fmt::format("game config not found: {}", file));
    // Must come before the table readers, which resolve their relative paths against it.
    c.project_root = find_project_root(c.config_path);

    const toml::value root = parse_config_file(c.config_path);

    // [game] is preferred when a file has both tables.
    const char* game_key = has(root, "game") ? "game" : has(root, "program") ? "program" : nullptr;
    if (!game_key) throw std::runtime_error(fmt::format("{}: missing [game] (or [program]) block", file));
    const std::string exe_text = read_game(toml::find(root, game_key), c);

    read_netplay(root, c.netplay);

    if (!has(root, "recompiler")) throw std::runtime_error(fmt::format("{}: missing [recompiler] block", file));
    const toml::value& rec = toml::find(root, "recompiler");
    // Checked here so that a missing key is reported with the file name, before read_recompiler
    // asks for it.
    if (!has(rec, "seeds")) throw std::runtime_error(fmt::format("{}: [recompiler] missing 'seeds' field", file));
    read_recompiler(rec, exe_text, c);

    if (has(root, "video")) {
        const toml::value& video = toml::find(root, "video");
        if (has(video, "offer_vulkan")) c.video.offer_vulkan = boolean(video, "offer_vulkan");
    }
    if (has(root, "data_shards")) {
        const toml::value& shards = toml::find(root, "data_shards");
        if (has(shards, "funcs")) hex_list(shards, "funcs", "data_shards.funcs", c.data_shards.funcs);
    }

    read_recompiler_lists(rec, c.recompiler);
    read_load_accel(root, file, c.load_accel.vsync_query);
    read_widescreen(root, c);

    c.runtime = parse_runtime_block(root, c.project_root);
    // Needs the finished runtime and netplay parts, so it has to stay after both have been read.
    c.settings = game_toml_settings(root, c.runtime, c.netplay);
    c.draw_distance.clamp = parse_draw_distance_clamps(root, file);
    // The mere presence of the table is refused, whatever it holds, so an old file fails with an
    // explanation instead of having its presets silently ignored.
    if (has(root, "quality")) {
        throw std::runtime_error(fmt::format(
            "{}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
            "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
            "Filtering mods, docs/config_schema.md)",
            file));
    }
    c.mod_immediate.sites = parse_mod_immediate_sites(root, file);
    return c;
}

}  // namespace HalcyneV4
