// Configuration files (game.toml, settings.toml and the other TOML readers) and PS-X EXE boot
// executables.
#include <algorithm>
#include <exception>
#include <vector>

#include "runtime/config/bios_config.h"
#include "runtime/config/game_config.h"
#include "runtime/config/game_options.h"
#include "runtime/config/game_toml_upsert.h"
#include "runtime/config/projection_scale.h"
#include "runtime/config/psx_exe.h"
#include "runtime/config/text_xlate.h"
#include "runtime/config/toml_input.h"
#include "runtime/config/user_settings.h"
#include "runtime/bus/bus.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

// Runs the parser over the same bytes twice, once from memory and once through a file. The file
// pass does not depend on the result of the first, so bytes the buffer parser turns down still
// reach parse_file.
int fuzz_psx_exe(const u8* data, size_t size) {
    // The first four bytes are the configured text size bound; the rest is the file.
    Script s({data, size});
    const u32 bound = s.word();
    // The min keeps the start of the range inside inputs shorter than four bytes: with size 2 it
    // is data + 2, which equals the end and gives an empty file, where a plain data + 4 would lie
    // past it.
    const std::vector<u8> bytes(data + std::min<size_t>(size, 4), data + size);
    std::string error;
    if (auto exe = Halcyne::PS1ExeParser::parse_buffer(bytes, error)) {
        // The result of validate is not looked at, so the two steps after it also run on headers
        // it rejects.
        exe->validate(error);
        Halcyne::decode_analysis_guard_bytes(exe->header, exe->header.text_size);
        Halcyne::apply_static_analysis_bound(*exe, bound, error);
    }
    const fs::path path = fresh_scratch() / "PSX.EXE";
    write_file(path, bytes);
    Halcyne::PS1ExeParser::parse_file(path, error);
    return 0;
}

int fuzz_bios_rom(const u8* data, size_t size) {
    // The ROM file a player points the settings at, loaded as start-up loads it.
    const fs::path dir = fresh_scratch();
    const fs::path path = dir / "SCPH-1001.bin";
    write_file(path, {data, size});
    HalcyneV4::bios_model_token(path);
    // The token is looked up in the folder that holds only this ROM, so the search meets the
    // fuzzed file itself.
    HalcyneV4::resolve_bios_rom(HalcyneV4::bios_model_token(path), dir);
    // The checksum is asked for only after a load that reported ok.
    if (memory_init(path.c_str()) == BiosRomLoad::ok) memory_get_bios_checksum();
    return 0;
}

int fuzz_game_toml(const u8* data, size_t size) {
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    try {
        // A standard exception counts as a normal answer to a malformed file; anything else thrown
        // still ends the run.
        HalcyneV4::load_game_config(paths[0]);
    } catch (const std::exception&) {
    }
    psx_projection_scale_load_config(paths[0]);
    // This comes last because it edits the file the two readers above take as input; run earlier,
    // it would have them read its own output instead of the fuzzed text.
    HalcyneV4::upsert_game_toml_controller_bool(paths[0], "analog", true);
    return 0;
}

int fuzz_settings_toml(const u8* data, size_t size) {
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    const HalcyneV4::UserSettingsFile settings = HalcyneV4::load_user_settings(paths[0]);
    // Only values from a successful parse are written back, under a second name, so the input file
    // stays as it was.
    if (!settings.parse_failed) HalcyneV4::save_user_settings(paths[0].parent_path() / "saved.toml", settings.values);
    return 0;
}

int fuzz_config_toml(const u8* data, size_t size) {
    const fs::path& dir = fresh_scratch();
    const fs::path path = dir / "config.toml";
    write_file(path, {data, size});
    // Each reader has its own try block, so a file that one of them rejects by throwing still
    // reaches the others.
    try {
        HalcyneV4::parse_config_file(path);
    } catch (const std::exception&) {
    }
    try {
        HalcyneV4::load_bios_config(path);
    } catch (const std::exception&) {
    }
    try {
        HalcyneV4::load_game_options(path);
    } catch (const std::exception&) {
    }
    // The same text as a translation table of a game folder.
    fs::create_directory(dir / "translations");
    write_file(dir / "translations" / "text.toml", {data, size});
    text_xlate_init(dir.c_str(), "en");
    return 0;
}

}  // namespace halcyne_fuzz
