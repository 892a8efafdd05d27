// The bare machine most benchmarks run on: the bus over a ROM of zeros, a CPU context that
// reaches memory through the bus, and a BIOS back end without routines.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/hle/bios_backend.h"

namespace bench {

// Brings the bus up over a 512 KiB ROM of zeros with guest time at boot. The ROM file lives only
// while memory_init reads it. False, with the reason on stderr, when it cannot be loaded.
inline bool zero_rom_machine() {
    const auto rom = std::filesystem::temp_directory_path() /
                     ("halcyne_bench_rom_" + std::to_string(getpid()) + ".bin");
    bool written = false;
    if (std::FILE* f = std::fopen(rom.c_str(), "wb")) {
        const std::vector<u8> zero(PSX_BIOS_ROM_BYTES);
        written = std::fwrite(zero.data(), 1, zero.size(), f) == zero.size();
        written = std::fclose(f) == 0 && written;
    }
    const BiosRomLoad load = written ? memory_init(rom.c_str()) : BiosRomLoad::cannot_open;
    std::error_code ignored;
    std::filesystem::remove(rom, ignored);
    if (load != BiosRomLoad::ok) {
        std::fprintf(stderr, "halcyne: bench: cannot %s a zero ROM at %s\n", written ? "load" : "write",
                     rom.c_str());
        return false;
    }
    psx_cycles_reset_for_boot();
    return true;
}

// A CPU context whose loads and stores go through the bus.
inline void bus_cpu(CPUState* cpu) {
    cpu->pending_load_reg = PSX_NO_LOAD_REG;
    cpu->read_word = psx_read_word;
    cpu->read_half = psx_read_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_word = psx_write_word;
    cpu->write_half = psx_write_half;
    cpu->write_byte = psx_write_byte;
}

// Makes a BIOS back end without routines the only one: guest calls into the BIOS run interpreted.
inline void activate_empty_bios() {
    static psx_bios_image_desc image{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, 0, 0, "", "BENCH", 0};
    static psx_bios_backend backend{&image, DazeDUDE_psx_dispatch, DazeDUDE_psx_dispatch_call, nullptr, 0,
                                    nullptr, 0};
    psx_bios_registry_reset();
    psx_bios_register(&backend);
    psx_bios_activate(&backend);
}

}  // namespace bench
