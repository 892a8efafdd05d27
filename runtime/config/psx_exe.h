// PS-X EXE boot executables: the 2048-byte header and the payload that follows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "psx_types.h"

namespace Halcyne {

// The header as it sits in the file (little-endian words, no padding).
struct PS1ExeHeader {
    char magic[8];           // "PS-X EXE", no terminator
    u8 zero_fill[8];
    u32 entry_point;
    u32 initial_gp;
    u32 load_address;
    u32 text_size;
    u32 data_address;
    u32 data_size;
    u32 bss_address;
    u32 bss_size;
    u32 stack_base;
    u32 stack_offset;
    u8 reserved[20];
    char marker[1940];       // region marker text and padding
    char analysis_tag[8];    // "HLCYGRD1" declares a guard byte count
    u32 guard_byte_count;
    u8 tail[20];
};
static_assert(sizeof(PS1ExeHeader) == 2048, "PS-X EXE header is 2048 bytes");

constexpr size_t k_ps1_exe_header_size = 2048;
// The header and one instruction word.
constexpr size_t k_ps1_exe_min_size = k_ps1_exe_header_size + 4;
constexpr u32 k_ps1_main_ram_window = 0x800000;

struct PS1Executable {
    PS1ExeHeader header{};
    std::vector<u8> text;
    u32 analysis_guard_bytes = 0;

    // Header rules plus the payload length and the BSS region.
    bool validate(std::string& error) const;
};

// Every failure replaces `error` with one message and gives an empty result or false. A success
// leaves `error` alone, except for the warning about an entry point outside the loaded range.
class PS1ExeParser {
public:
    static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& error);
    static std::optional<PS1Executable> parse_buffer(const std::vector<u8>& bytes, std::string& error);
    static bool validate_header(const PS1ExeHeader& header, std::string& error);
};

// The declared guard byte count, or 0 when none is declared or it leaves no instruction word.
u32 decode_analysis_guard_bytes(const PS1ExeHeader& header, u32 text_size);

// Narrows a parsed executable to the configured game.text_size `bound`.
bool apply_static_analysis_bound(PS1Executable& exe, u32 bound, std::string& error);

}  // namespace Halcyne
