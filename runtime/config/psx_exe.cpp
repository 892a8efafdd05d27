/*
 * Reads PS-X EXE images and rejects those whose header, length or BSS placement does not fit main
 * RAM. A file goes through parse_file, which judges the header and length before loading the rest,
 * then through parse_buffer, which splits header from payload and ends in validate. The header
 * rules live in two helpers that these paths share. A separate step can later shorten a parsed
 * image to a configured analysis bound. Failures return false or an empty optional with the reason
 * in `error`.
 */
#include "runtime/config/psx_exe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace Halcyne {

static_assert(std::endian::native == std::endian::little, "header words are read in place");

namespace {

// Clears the top three address bits, so 0x00010000, 0x80010000 and 0xA0010000 all become
// 0x00010000.
constexpr u32 k_phys_mask = 0x1FFFFFFF;

// Returns null for the five other values of the top three bits; in_main_ram_window relies on that
// null to refuse such addresses.
const char* segment_name(u32 address) {
    switch (address & 0xE0000000u) {
    case 0x00000000u: return "KUSEG";
    case 0x80000000u: return "KSEG0";
    case 0xA0000000u: return "KSEG1";
    default: return nullptr;
    }
}

bool in_main_ram_window(u32 address) {
    return segment_name(address) != nullptr && (address & k_phys_mask) < k_ps1_main_ram_window;
}

// The magic as text: at most eight characters, ending early at a zero byte.
std::string magic_text(const PS1ExeHeader& h) {
    size_t n = 0;
    while (n < sizeof(h.magic) && h.magic[n] != '\0') ++n;
    return std::string(h.magic, n);
}

bool check_magic(const PS1ExeHeader& h, std::string& error) {
    if (std::memcmp(h.magic, "PS-X EXE", 8) == 0) return true;
    error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'", magic_text(h));
    return false;
}

// Rules after the magic: load address, size, load region, entry point, segments, entry warning.
bool check_layout(const PS1ExeHeader& h, std::string& error) {
    const u32 load = h.load_address;
    const u32 size = h.text_size;
    const u32 entry = h.entry_point;
    if (!in_main_ram_window(load)) {
        error = fmt::format(
            "Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, "
            "KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
            load);
        return false;
    }
    if (size == 0) {
        error = "Invalid file size: 0 bytes";
        return false;
    }
    if (size > k_ps1_main_ram_window) {
        error = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)", size);
        return false;
    }
    // The size is already limited to the window, so this sum cannot wrap. A load address of
    // 0x80700000 with 0x200000 bytes gives 0x900000 and fails against the limit 0x80800000.
    if ((load & k_phys_mask) + size > k_ps1_main_ram_window) {
        const u32 limit = (load & 0xE0000000u) + k_ps1_main_ram_window;
        error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})", load,
                            static_cast<u32>(load + size), limit);
        return false;
    }
    if (!in_main_ram_window(entry)) {
        error = fmt::format("Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", entry);
        return false;
    }
    // Both addresses have passed in_main_ram_window by now, so segment_name cannot return null for
    // the message.
    if ((entry & 0xE0000000u) != (load & 0xE0000000u)) {
        error = fmt::format(
            "Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in different segments; "
            "an image has one link segment",
            entry, segment_name(entry), load, segment_name(load));
        return false;
    }
    // The region check above keeps load + size inside the segment, so the sum cannot wrap.
    if (entry < load || entry >= load + size) {
        error = fmt::format(
            "Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
            "This may indicate overlay-based loading.",
            entry, load, load + size);
    }
    return true;
}

}  // namespace

bool PS1ExeParser::validate_header(const PS1ExeHeader& header, std::string& error) {
    return check_magic(header, error) && check_layout(header, error);
}

// Runs the header rules again, so it also suits an image that was changed after parsing, then
// checks the payload length and the BSS region. An image without BSS passes at the first two steps
// alone.
bool PS1Executable::validate(std::string& error) const {
    if (!PS1ExeParser::validate_header(header, error)) return false;
    const u32 size = header.text_size;
    if (text.size() != size) {
        error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", size, text.size());
        return false;
    }
    if (header.bss_size == 0) return true;

    const u32 load = header.load_address;
    const u32 bss = header.bss_address;
    // The comparison uses physical addresses, so BSS and code may be named through different
    // segments. With code at 0x80010000 and 0x800 bytes, c0 is 0x10000 and c1 is 0x10800: BSS at
    // 0x10800 or above passes, BSS at 0x10700 needs zero bytes from payload offset 0x700 on.
    const u32 b = bss & k_phys_mask;
    const u32 c0 = load & k_phys_mask;
    const u32 c1 = static_cast<u32>(load + size) & k_phys_mask;
    if (b >= c1) return true;
    if (b < c0) {
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", bss,
                            static_cast<u32>(bss + header.bss_size), load, static_cast<u32>(load + size));
        return false;
    }
    // A region that starts inside the payload is accepted only over zero bytes to its end.
    for (size_t i = b - c0; i < text.size(); ++i) {
        if (text[i] != 0) {
            error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})",
                                bss, static_cast<u32>(bss + header.bss_size), load,
                                static_cast<u32>(load + size));
            return false;
        }
    }
    return true;
}

// Returns 0, meaning no guard bytes, unless the tag matches and the count is a multiple of 4 from
// 4 to 4096. At least one 4-byte word must remain beside the guard: with 2048 bytes of text, 2044
// is accepted and 2048 is not.
u32 decode_analysis_guard_bytes(const PS1ExeHeader& header, u32 text_size) {
    if (std::memcmp(header.analysis_tag, "HLCYGRD1", 8) != 0) return 0;
    const u32 g = header.guard_byte_count;
    if (g == 0 || g > 4096 || (g % 4) != 0) return 0;
    if (static_cast<u64>(text_size) < static_cast<u64>(g) + 4) return 0;
    return g;
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<u8>& bytes, std::string& error) {
    // This test has to come before the copy below, which reads a whole header from the buffer.
    if (bytes.size() < k_ps1_exe_min_size) {
        error = fmt::format("Buffer too small: {} bytes (minimum {} bytes)", bytes.size(), k_ps1_exe_min_size);
        return std::nullopt;
    }
    PS1Executable exe;
    std::memcpy(&exe.header, bytes.data(), k_ps1_exe_header_size);
    if (!check_magic(exe.header, error) || !check_layout(exe.header, error)) return std::nullopt;
    // Computed in 64 bits and compared for equality, so trailing bytes are refused just like
    // missing ones. The payload copied below then has exactly text_size bytes.
    const u64 expected = k_ps1_exe_header_size + static_cast<u64>(exe.header.text_size);
    if (bytes.size() != expected) {
        error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", expected,
                            exe.header.text_size, bytes.size());
        return std::nullopt;
    }
    exe.text.assign(bytes.begin() + k_ps1_exe_header_size, bytes.end());
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, exe.header.text_size);
    // The header rules have already passed, so what this call adds is the BSS check.
    if (!exe.validate(error)) return std::nullopt;
    return exe;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& error) {
    // Only regular files: a folder or a pipe has no length to judge (and a pipe may block).
    std::error_code ec;
    std::ifstream in;
    // A NUL inside a configured path would silently name a shorter one.
    const bool clean = path.native().find('\0') == std::string::npos;
    // The error_code overload does not throw. A bad path, a missing file and a folder all leave
    // the stream closed and end in the one message below.
    if (clean && std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        error = fmt::format("Failed to open file: {}", path.string());
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // tellg gives -1 on failure; that becomes length 0 and is reported as too small.
    const u64 length = end > 0 ? static_cast<u64>(end) : 0;
    if (length < k_ps1_exe_min_size) {
        error = fmt::format("File too small: {} bytes (minimum {} bytes)", length, k_ps1_exe_min_size);
        return std::nullopt;
    }
    // The header alone decides whether the file is worth reading: a wrong magic, a bad layout or
    // a length other than the one the header declares (at most 2048 + 8 MiB) stops here.
    PS1ExeHeader header;
    in.seekg(0, std::ios::beg);
    if (!in.read(reinterpret_cast<char*>(&header), sizeof(header))) {
        error = "Failed to read file";
        return std::nullopt;
    }
    // A mere warning from this first pass stays in the local string, since parse_buffer runs the
    // same rules and reports it again.
    std::string header_error;
    if (!check_magic(header, header_error) || !check_layout(header, header_error)) {
        error = std::move(header_error);
        return std::nullopt;
    }
    const u64 expected = k_ps1_exe_header_size + static_cast<u64>(header.text_size);
    // Must precede the allocation below, which takes its size from the file's length.
    if (length != expected) {
        error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", expected,
                            header.text_size, length);
        return std::nullopt;
    }
    std::vector<u8> bytes(static_cast<size_t>(length));
    in.seekg(0, std::ios::beg);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = "Failed to read file";
        return std::nullopt;
    }
    // The whole file has been read anew, so the checks are repeated on the bytes that are actually
    // kept.
    return parse_buffer(bytes, error);
}

// Accepts a bound equal to the text size or to that size rounded up to a page, both without
// changing the image, or a smaller page-aligned bound, which cuts it. For a text size of 0x1234,
// 0x2000 is accepted as is, 0x1000 truncates if the entry point lies below it, and 0x1800 is
// refused.
bool apply_static_analysis_bound(PS1Executable& exe, u32 bound, std::string& error) {
    PS1ExeHeader& h = exe.header;
    if (bound == 0) {
        error = "game.text_size must be nonzero";
        return false;
    }
    if (bound % 4 != 0) {
        error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", bound);
        return false;
    }
    // The sum is widened because the bound has no upper limit yet; 0xFFFFFFFC would wrap in 32
    // bits and could pass.
    if (static_cast<u64>(h.load_address & k_phys_mask) + bound > k_ps1_main_ram_window) {
        error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", bound);
        return false;
    }
    // Takes the smaller of the two sizes, because the part of a rounded-up bound beyond text_size
    // has no payload for an entry point to lie in.
    const u64 covered = static_cast<u64>(h.load_address) + std::min(bound, h.text_size);
    if (h.entry_point < h.load_address || h.entry_point >= covered) {
        error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", bound, h.entry_point);
        return false;
    }
    if (bound > h.text_size) {
        // Adding 0xFFF and clearing the low 12 bits rounds up to 4 KiB: 0x1234 becomes 0x2000, and
        // 0x1000 stays 0x1000.
        const u64 page_rounded = (static_cast<u64>(h.text_size) + 0xFFF) & ~static_cast<u64>(0xFFF);
        if (bound == page_rounded) return true;
        error = fmt::format(
            "game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical page-rounded reservation",
            bound, h.text_size);
        return false;
    }
    if (bound == h.text_size) return true;
    if (bound % 4096 != 0) {
        error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", bound);
        return false;
    }
    if (exe.text.size() != h.text_size) {
        error = fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.text.size(),
                            h.text_size);
        return false;
    }
    // Nothing has been changed before this point, so a refused bound leaves the image as it was.
    // Header and payload shrink together because validate demands equal sizes. The guard count was
    // accepted for the full text and is not carried over to the shorter one.
    h.text_size = bound;
    exe.text.resize(bound);
    exe.analysis_guard_bytes = 0;
    return true;
}

}  // namespace Halcyne
